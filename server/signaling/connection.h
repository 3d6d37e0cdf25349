#pragma once

#include "server/signaling/signaling_peer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pv::server {

// One open WebSocket as the signaling logic sees it. Implemented by the network session (and by a
// recording fake in tests).
// Contract: every operation is thread-safe, never blocks and never calls back into the caller
// synchronously, so the hub may call them while holding its lock (which keeps per-socket order).
class Connection {
public:
    virtual ~Connection() = default;

    // Unique for the life of the process.
    virtual std::uint64_t id() const = 0;
    // The peer's address, for log lines.
    virtual const std::string& remote() const = 0;

    // Queues one text frame. A socket whose queue is full is dropped (it cannot keep up); frames
    // after close() are discarded.
    virtual void send(std::shared_ptr<const std::string> text) = 0;
    void send(std::string text) { send(std::make_shared<const std::string>(std::move(text))); }

    // Sends a close frame with this code and reason after the frames already queued; later calls
    // do nothing.
    virtual void close(std::uint16_t code, std::string reason) = 0;

    // Reads the next frame. The hub calls it once after each onText() that answered false (the
    // frame needed a step that does not finish at once: the store, the other nodes).
    virtual void resume() = 0;

    // The hub's state of this socket (see SignalingPeer for who may touch it).
    SignalingPeer peer;
};

}  // namespace pv::server
