#include "app/services/webrtc/sdp_media.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace pv {

namespace {

int toInt(std::string_view text)
{
    int v = -1;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

}  // namespace

bool SdpMedia::peerSends(bool sdpIsRemote) const
{
    // A remote "sendonly"/"sendrecv" section means the peer sends.
    const bool sends = direction == "sendrecv" || direction == "sendonly";
    return sdpIsRemote ? sends : (direction == "sendrecv" || direction == "recvonly");
}

std::optional<int> SdpMedia::payloadTypeFor(std::string_view encoding) const
{
    const std::string wanted = upper(encoding);
    std::optional<int> first;
    for (const Codec& c : codecs) {
        if (c.encoding != wanted) continue;
        if (wanted == "H264" && c.fmtp.find("packetization-mode=1") != std::string::npos) return c.payloadType;
        if (!first) first = c.payloadType;
    }
    return first;
}

std::vector<SdpMedia> parseSdpMedia(std::string_view sdp)
{
    std::vector<SdpMedia> out;
    size_t pos = 0;
    while (pos < sdp.size()) {
        size_t end = sdp.find('\n', pos);
        if (end == std::string_view::npos) end = sdp.size();
        std::string_view line = sdp.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (line.starts_with("m=")) {
            SdpMedia m;
            const auto space = line.find(' ');
            m.kind = std::string(line.substr(2, space - 2));
            // m=<kind> <port> <proto> <fmt…>
            size_t field = 0, p = 2;
            while (p <= line.size()) {
                size_t q = line.find(' ', p);
                if (q == std::string_view::npos) q = line.size();
                if (field >= 3) {
                    const int pt = toInt(line.substr(p, q - p));
                    if (pt >= 0) m.codecs.push_back({pt, {}, 0, {}});
                }
                ++field;
                p = q + 1;
            }
            out.push_back(std::move(m));
            continue;
        }
        if (out.empty() || !line.starts_with("a=")) continue;
        SdpMedia& m = out.back();
        const std::string_view attr = line.substr(2);
        if (attr.starts_with("mid:")) {
            m.mid = std::string(attr.substr(4));
        } else if (attr == "sendrecv" || attr == "sendonly" || attr == "recvonly" || attr == "inactive") {
            m.direction = std::string(attr);
        } else if (attr.starts_with("rtpmap:") || attr.starts_with("fmtp:")) {
            const bool isMap = attr.starts_with("rtpmap:");
            const std::string_view body = attr.substr(isMap ? 7 : 5);
            const auto space = body.find(' ');
            if (space == std::string_view::npos) continue;
            const int pt = toInt(body.substr(0, space));
            auto codec =
                std::find_if(m.codecs.begin(), m.codecs.end(), [pt](const auto& c) { return c.payloadType == pt; });
            if (codec == m.codecs.end()) continue;
            const std::string_view value = body.substr(space + 1);
            if (isMap) {
                const auto slash = value.find('/');
                codec->encoding = upper(value.substr(0, slash));
                if (slash != std::string_view::npos) codec->clockRate = toInt(value.substr(slash + 1));
            } else {
                codec->fmtp = std::string(value);
            }
        } else if (attr.starts_with("msid:")) {
            const std::string_view body = attr.substr(5);
            m.streamId = std::string(body.substr(0, body.find(' ')));
        } else if (attr.starts_with("ssrc:")) {
            const std::string_view body = attr.substr(5);
            std::uint32_t ssrc = 0;
            std::from_chars(body.data(), body.data() + body.size(), ssrc);
            if (std::find(m.ssrcs.begin(), m.ssrcs.end(), ssrc) == m.ssrcs.end()) m.ssrcs.push_back(ssrc);
            if (m.streamId.empty()) {
                if (auto at = body.find(" msid:"); at != std::string_view::npos) {
                    const std::string_view v = body.substr(at + 6);
                    m.streamId = std::string(v.substr(0, v.find(' ')));
                }
            }
        }
    }
    return out;
}

}  // namespace pv
