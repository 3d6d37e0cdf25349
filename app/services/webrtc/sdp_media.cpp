/*
 * Extracts, via the GStreamer SDP parser, a summary of each m-section of an SDP text: kind, mid,
 * direction, codecs with their rtpmap and fmtp, stream id and SSRCs. parseSdpMedia seeds each
 * section's codec list from the m= line's numeric formats. readAttribute then fills those codecs
 * and the other fields attribute by attribute, and streamIdOf picks the stream. The resulting
 * SdpMedia values answer which side sends and which payload type to use for an encoding.
 */
#include "app/services/webrtc/sdp_media.h"

#include <gst/sdp/sdp.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace pv {

namespace {

int toInt(std::string_view text)
{
    // Stays -1 when from_chars reads no digits, so "webrtc-datachannel" gives -1. Reading stops at
    // the first non-digit, so "48000/2" gives 48000.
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

std::string_view view(const gchar* text)
{
    return text ? std::string_view(text) : std::string_view();
}

// "<pt> <rest>" of an rtpmap or fmtp value.
struct PayloadValue {
    int payloadType = -1;
    std::string_view rest;
};

PayloadValue payloadValue(std::string_view value)
{
    const auto space = value.find(' ');
    // A value without a space gives payload type -1, which readAttribute ignores.
    if (space == std::string_view::npos) return {};
    return {toInt(value.substr(0, space)), value.substr(space + 1)};
}

void readAttribute(SdpMedia& m, std::string_view key, std::string_view value)
{
    if (key == "mid") {
        m.mid = std::string(value);
    } else if (key == "sendrecv" || key == "sendonly" || key == "recvonly" || key == "inactive") {
        m.direction = std::string(key);
    } else if (key == "rtpmap" || key == "fmtp") {
        const PayloadValue pv = payloadValue(value);
        auto codec = std::find_if(m.codecs.begin(), m.codecs.end(),
                                  [&](const SdpMedia::Codec& c) { return c.payloadType == pv.payloadType; });
        // rtpmap or fmtp lines for a payload type missing from the m= line are dropped, so only
        // listed codecs are filled.
        if (pv.payloadType < 0 || codec == m.codecs.end()) return;
        if (key == "rtpmap") {
            const auto slash = pv.rest.find('/');
            // E.g. "111 opus/48000/2": rest is "opus/48000/2", which gives encoding "OPUS" and
            // clock rate 48000.
            codec->encoding = upper(pv.rest.substr(0, slash));
            if (slash != std::string_view::npos) codec->clockRate = toInt(pv.rest.substr(slash + 1));
        } else {
            codec->fmtp = std::string(pv.rest);
        }
    } else if (key == "ssrc") {
        std::uint32_t ssrc = 0;
        // from_chars stops at the space, so "1234 cname:x" and "1234 msid:s t" both give 1234, and
        // the second line adds nothing.
        std::from_chars(value.data(), value.data() + value.size(), ssrc);
        if (std::find(m.ssrcs.begin(), m.ssrcs.end(), ssrc) == m.ssrcs.end()) m.ssrcs.push_back(ssrc);
    }
}

// The stream of a section: a=msid, else the msid of an a=ssrc line.
std::string streamIdOf(const GstSDPMedia* media)
{
    if (const gchar* msid = gst_sdp_media_get_attribute_val(media, "msid")) {
        const std::string_view v(msid);
        // "s1 t1" gives "s1", the text before the first space.
        return std::string(v.substr(0, v.find(' ')));
    }
    for (guint i = 0;; ++i) {
        const gchar* ssrc = gst_sdp_media_get_attribute_val_n(media, "ssrc", i);
        if (!ssrc) return {};
        const std::string_view v(ssrc);
        if (const auto at = v.find(" msid:"); at != std::string_view::npos) {
            // Skips the six characters of " msid:", so "1234 msid:s1 t1" gives "s1". A section
            // with neither form gives an empty id.
            const std::string_view id = v.substr(at + 6);
            return std::string(id.substr(0, id.find(' ')));
        }
    }
}

}  // namespace

bool SdpMedia::peerSends(bool sdpIsRemote) const
{
    // A remote "sendonly"/"sendrecv" section means the peer sends.
    const bool sends = direction == "sendrecv" || direction == "sendonly";
    // In a local SDP the directions invert: "recvonly" means this side receives, so the peer
    // sends, and "sendonly" means the peer does not send.
    return sdpIsRemote ? sends : (direction == "sendrecv" || direction == "recvonly");
}

std::optional<int> SdpMedia::payloadTypeFor(std::string_view encoding) const
{
    const std::string wanted = upper(encoding);
    std::optional<int> first;
    for (const Codec& c : codecs) {
        if (c.encoding != wanted) continue;
        // For H264 the first codec with packetization-mode=1 is returned at once; otherwise the
        // first matching codec is. E.g. 96 (mode 0) and 98 (mode 1) give 98, while 96 alone gives
        // 96.
        if (wanted == "H264" && c.fmtp.find("packetization-mode=1") != std::string::npos) return c.payloadType;
        if (!first) first = c.payloadType;
    }
    return first;
}

std::vector<SdpMedia> parseSdpMedia(std::string_view sdp)
{
    GstSDPMessage* parsed = nullptr;
    gst_sdp_message_new(&parsed);
    // Frees the parsed message on every exit path from this function.
    const std::unique_ptr<GstSDPMessage, GstSDPResult (*)(GstSDPMessage*)> message(parsed, &gst_sdp_message_free);
    // Unreadable lines are skipped by the parser; what it read is all there is.
    gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(sdp.data()), static_cast<guint>(sdp.size()),
                                 message.get());

    std::vector<SdpMedia> out;
    for (guint i = 0; i < gst_sdp_message_medias_len(message.get()); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(message.get(), i);
        SdpMedia m;
        m.kind = std::string(view(gst_sdp_media_get_media(media)));
        for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
            const int pt = toInt(view(gst_sdp_media_get_format(media, f)));
            if (pt >= 0) m.codecs.push_back({pt, {}, 0, {}});
        }
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(media, a);
            readAttribute(m, view(attribute->key), view(attribute->value));
        }
        m.streamId = streamIdOf(media);
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace pv
