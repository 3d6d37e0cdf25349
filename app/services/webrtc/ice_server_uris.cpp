/*
 * Converts a WebRTC-style iceServers list into the stun and turn URI lists that webrtcbin takes,
 * checking each entry as it goes. Each server's username and credential are read once and applied
 * to every one of its URLs. "url" is accepted when "urls" is absent, either as a single text or as
 * a list. Any malformed entry throws RtcError, so nothing is returned for a bad list.
 */
#include "app/services/webrtc/ice_server_uris.h"

#include "app/services/webrtc/rtc_types.h"

#include <cctype>
#include <string_view>

namespace pv {

namespace {

std::string percentEscape(std::string_view text)
{
    // Unreserved characters are kept and every other byte becomes %XX in uppercase hex, so "a:b"
    // becomes "a%3Ab" and "+" becomes "%2B".
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits are written first, then the low four.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string textField(const Json& server, const char* key)
{
    auto it = server.find(key);
    // A missing or null username or credential becomes empty, and only TURN URLs reject that.
    if (it == server.end() || it->is_null()) return {};
    if (!it->is_string()) throw RtcError(std::string("ICE server: \"") + key + "\" is not a text");
    return it->get<std::string>();
}

std::vector<std::string> urlsOf(const Json& server)
{
    auto it = server.find("urls");
    if (it == server.end()) it = server.find("url");
    if (it == server.end()) throw RtcError("ICE server without \"urls\"");
    if (it->is_string()) return {it->get<std::string>()};
    if (!it->is_array()) throw RtcError("ICE server: \"urls\" is not a list");
    std::vector<std::string> urls;
    for (const Json& u : *it) {
        if (!u.is_string()) throw RtcError("ICE server: a URL is not a text");
        urls.push_back(u.get<std::string>());
    }
    return urls;
}

}  // namespace

IceServerUris iceServerUris(const Json& iceServers)
{
    if (!iceServers.is_array()) throw RtcError("ICE servers: not a list");
    IceServerUris out;
    for (const Json& server : iceServers) {
        if (!server.is_object()) throw RtcError("ICE server: not an object");
        const std::string username = textField(server, "username");
        const std::string credential = textField(server, "credential");
        for (const std::string& url : urlsOf(server)) {
            const auto colon = url.find(':');
            // For example, "stun:host:3478" gives scheme "stun" and rest "host:3478". A URL
            // without a colon has an empty scheme and rest, and throws below.
            const std::string scheme = colon == std::string::npos ? "" : url.substr(0, colon);
            std::string rest = colon == std::string::npos ? "" : url.substr(colon + 1);
            // An optional "//" after the scheme is removed so both URL forms produce the same
            // rest.
            if (rest.starts_with("//")) rest.erase(0, 2);
            if (rest.empty()) throw RtcError("ICE server URL without host: " + url);
            if (scheme == "stun" || scheme == "stuns") {
                out.stun.push_back("stun://" + rest);
            } else if (scheme == "turn" || scheme == "turns") {
                if (username.empty() || credential.empty())
                    throw RtcError("TURN server without username and credential: " + url);
                out.turn.push_back(scheme + "://" + percentEscape(username) + ":" + percentEscape(credential) + "@" +
                                   rest);
            } else {
                throw RtcError("ICE server URL of unknown scheme: " + url);
            }
        }
    }
    return out;
}

}  // namespace pv
