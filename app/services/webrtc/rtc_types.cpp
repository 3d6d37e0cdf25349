/*
 * Turns the layer's enums into the lowercase names the standard uses, and reads a peer connection
 * configuration from a JSON map, checking each string option against the values the layer accepts.
 * fromJson starts from a default RtcConfiguration and overwrites only keys that are present and
 * non-null. It then validates the result, so an empty object yields the defaults.
 */
#include "app/services/webrtc/rtc_types.h"

namespace pv {

std::string_view toString(MediaKind kind)
{
    return kind == MediaKind::audio ? "audio" : "video";
}

std::string_view toString(PeerConnectionState state)
{
    switch (state) {
        case PeerConnectionState::newState:
            return "new";
        case PeerConnectionState::connecting:
            return "connecting";
        case PeerConnectionState::connected:
            return "connected";
        case PeerConnectionState::disconnected:
            return "disconnected";
        case PeerConnectionState::failed:
            return "failed";
        case PeerConnectionState::closed:
            return "closed";
    }
    // Reached only for a value outside the listed enumerators, e.g. one cast from an integer.
    return "new";
}

std::string_view toString(DataChannelState state)
{
    switch (state) {
        case DataChannelState::connecting:
            return "connecting";
        case DataChannelState::open:
            return "open";
        case DataChannelState::closing:
            return "closing";
        case DataChannelState::closed:
            return "closed";
    }
    return "closed";
}

namespace {

std::string stringAt(const Json& config, const char* key, std::string fallback)
{
    auto it = config.find(key);
    // Absent and null are treated alike. A present non-string, such as {"bundlePolicy": 5}, throws
    // instead of falling back.
    if (it == config.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw RtcError(std::string("configuration: \"") + key + "\" is not a string");
    return it->get<std::string>();
}

}  // namespace

RtcConfiguration RtcConfiguration::fromJson(const Json& config)
{
    if (!config.is_object()) throw RtcError("configuration: not an object");
    RtcConfiguration c;
    if (auto it = config.find("iceServers"); it != config.end() && !it->is_null()) {
        if (!it->is_array()) throw RtcError("configuration: \"iceServers\" is not a list");
        // The list is stored as sent; its entries are not checked here.
        c.iceServers = *it;
    }
    c.iceTransportPolicy = stringAt(config, "iceTransportPolicy", c.iceTransportPolicy);
    c.bundlePolicy = stringAt(config, "bundlePolicy", c.bundlePolicy);
    c.sdpSemantics = stringAt(config, "sdpSemantics", c.sdpSemantics);
    // Validation runs after all reads, so a default that was not overridden passes. E.g.
    // {"iceTransportPolicy": "relay"} gives relay with max-bundle and unified-plan.
    if (c.iceTransportPolicy != "all" && c.iceTransportPolicy != "relay")
        throw RtcError("configuration: unknown iceTransportPolicy \"" + c.iceTransportPolicy + "\"");
    if (c.sdpSemantics != "unified-plan")
        throw RtcError("configuration: unsupported sdpSemantics \"" + c.sdpSemantics + "\"");
    if (c.bundlePolicy != "max-bundle" && c.bundlePolicy != "balanced" && c.bundlePolicy != "max-compat")
        throw RtcError("configuration: unknown bundlePolicy \"" + c.bundlePolicy + "\"");
    return c;
}

}  // namespace pv
