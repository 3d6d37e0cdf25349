#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv::server {

// A frame for a device held by another node, with what it means for the request it belongs to.
struct RoutedFrame {
    enum class Effect : char {
        incoming = 'i',  // a new request: the receiving node learns it
        accepted = 'a',  // the host accepted
        refused = 'r',   // the host refused
        relay = 't',     // "sdp" or "ice": keeps an accepted request alive
        bye = 'b',       // the request ends soon
        none = 'n',      // an "error" about the request
    };

    std::string type;  // the frame's type tag
    std::string to;    // the recipient device
    std::string req;
    Effect effect = Effect::none;
    std::string controllerId;
    std::string hostId;
    std::string origin;  // the sending node
    int hops = 0;        // forwarded once when the recipient moved meanwhile
    std::string text;    // the frame for the recipient, as it goes on the wire

    std::string encode() const;
    // No value when the text is not a routed frame.
    static std::optional<RoutedFrame> decode(std::string_view text);
};

// The other nodes of the service, as the signaling hub sees them; nothing when the node is alone.
// Every operation is asynchronous: the callbacks run on the cluster's own thread, never inside the
// call. A failure of the shared store (Redis) reads as "offline" or "not delivered".
class ClusterLink {
public:
    // Calls from the other nodes, handed to the hub.
    struct Inbound {
        std::function<void(RoutedFrame)> frame;
        std::function<void(const std::string& pvId, bool online, std::int64_t lastSeenMs)> presence;
        std::function<void(const std::string& pvId)> replaced;
        // The devices this node holds now, with the socket of each, to keep their leases.
        std::function<std::vector<std::pair<std::string, std::uint64_t>>()> heldDevices;
    };

    virtual ~ClusterLink() = default;

    virtual const std::string& nodeId() const = 0;
    virtual void start(Inbound inbound) = 0;
    virtual void stop() = 0;

    // This node holds the device now, on socket `holder`. `done` gets the node that held it before
    // ("" none; this node's own name when another socket here held it).
    virtual void claim(const std::string& pvId, std::uint64_t holder,
                       std::function<void(std::string previousNode)> done) = 0;
    // Socket `holder` of this node let the device go. `done(true)` when it still held it (the device
    // is offline now).
    virtual void release(const std::string& pvId, std::uint64_t holder, std::function<void(bool wasHeld)> done) = 0;
    // The node holding each device ("" offline), in order.
    virtual void locate(std::vector<std::string> pvIds, std::function<void(std::vector<std::string>)> done) = 0;
    // `done(false)` when no node listens under that name any more.
    virtual void send(const std::string& node, const RoutedFrame& frame, std::function<void(bool delivered)> done) = 0;
    // Tells the old node to close its socket of the device (code 4000).
    virtual void replace(const std::string& node, const std::string& pvId) = 0;
    virtual void announcePresence(const std::string& pvId, bool online, std::int64_t lastSeenMs) = 0;
    // One attempt of a limit shared by all nodes: no value when allowed, else the seconds to wait.
    virtual void attempt(const std::string& key, int maxAttempts, std::int64_t windowMs,
                         std::function<void(std::optional<std::int64_t> wait)> done) = 0;
};

}  // namespace pv::server
