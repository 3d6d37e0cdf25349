#pragma once

#include "app/util/json.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Any failure of a WebRTC operation. what() is the text the caller logs after its "… failed: " prefix.
class RtcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class MediaKind { audio, video };
std::string_view toString(MediaKind kind);

// The standard connection states, as the engine logs and switches on them.
enum class PeerConnectionState { newState, connecting, connected, disconnected, failed, closed };
std::string_view toString(PeerConnectionState state);

enum class DataChannelState { connecting, open, closing, closed };
std::string_view toString(DataChannelState state);

enum class TransceiverDirection { sendRecv, sendOnly, recvOnly, inactive };

// A peer connection's configuration. `iceServers` is the list exactly as the signaling service sends
// it: objects with a "urls" list (stun:/turn:/turns: URIs) and optional "username" and "credential".
struct RtcConfiguration {
    Json iceServers = Json::array();
    std::string iceTransportPolicy = "all";  // "all" or "relay"
    std::string bundlePolicy = "max-bundle";
    std::string sdpSemantics = "unified-plan";

    // Local addresses ICE may gather on; empty means every interface. Tests restrict it to 127.0.0.1.
    std::vector<std::string> localAddresses;
    // No connection this long after both descriptions were set: the state becomes "failed".
    std::chrono::milliseconds connectTimeout{30'000};
    // Nothing heard from the peer this long while connected: "disconnected", then "failed". "failed"
    // is final, so it waits out the session's 30-s reconnect grace that starts at "disconnected": a
    // peer heard again within that grace recovers.
    std::chrono::milliseconds silenceUntilDisconnected{5'000};
    std::chrono::milliseconds silenceUntilFailed{35'000};

    // Reads the configuration map the session engine builds ({"iceServers", "sdpSemantics",
    // "iceTransportPolicy", "bundlePolicy"}); absent keys keep their defaults. Throws RtcError on a
    // value of the wrong type or an unsupported semantics/bundle policy.
    static RtcConfiguration fromJson(const Json& config);
};

struct SessionDescription {
    std::string type;  // "offer" or "answer"
    std::string sdp;
    bool operator==(const SessionDescription&) const = default;
};

struct IceCandidate {
    std::string candidate;  // "candidate:…" without the "a=" prefix
    std::string sdpMid;
    int sdpMLineIndex = 0;
    bool operator==(const IceCandidate&) const = default;
};

// How the connection weighs a channel's messages against the others' when it has several to send
// (announced to the peer when the channel opens).
enum class DataChannelPriority { veryLow, low, medium, high };

struct DataChannelInit {
    bool ordered = true;
    std::optional<int> maxRetransmits;  // none: no limit
    DataChannelPriority priority = DataChannelPriority::low;
};

// One encoding of a sender; an absent value means "no limit" / "unchanged".
struct RtpEncodingParameters {
    std::optional<int> maxBitrate;  // bit/s
    std::optional<int> minBitrate;  // bit/s
    std::optional<double> maxFramerate;
    std::optional<double> scaleResolutionDownBy;
    bool operator==(const RtpEncodingParameters&) const = default;
};

struct RtpParameters {
    std::vector<RtpEncodingParameters> encodings;
    bool operator==(const RtpParameters&) const = default;
};

// One statistics report in the standard shape: camelCase keys, e.g. type "inbound-rtp" with
// {"kind": "video", "frameWidth": 1920, …}.
struct StatsReport {
    std::string id;
    std::string type;
    Json values = Json::object();
};

// A screen that display capture can show.
struct DesktopSource {
    std::string id;
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const DesktopSource&) const = default;
};

}  // namespace pv
