/*
 * Converts webrtcbin's "get-stats" reply into a flat list of StatsReport entries and merges in the
 * figures the layer measures itself. buildStatsReports passes each nested structure through
 * convert, which turns field names into camelCase keys and GValues into Json. It then drops ICE
 * entries when the layer has a selected pair, RTP entries whose SSRC is not one of the layer's
 * streams, and codec entries without a payload type. Next it completes or adds one RTP entry and
 * one codec entry for each layer stream, appends ICE entries built from the selected pair, and
 * stamps every report with the layer's timestamp.
 */
#include "app/services/webrtc/gst_stats.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace pv::gst {

namespace {

bool isIceType(const std::string& type)
{
    // These ICE types are the entries that are replaced by the layer's selected pair when it has
    // one.
    return type == "transport" || type == "candidate-pair" || type == "local-candidate" || type == "remote-candidate";
}

// Only GValue types with a direct JSON form are converted, and enums become their nick. Any other
// type, or a null string, gives null, which convert then leaves out.
Json toJson(const GValue* v)
{
    const GType t = G_VALUE_TYPE(v);
    if (t == G_TYPE_STRING) return g_value_get_string(v) ? Json(g_value_get_string(v)) : Json();
    if (t == G_TYPE_BOOLEAN) return Json(static_cast<bool>(g_value_get_boolean(v)));
    if (t == G_TYPE_INT) return Json(g_value_get_int(v));
    if (t == G_TYPE_UINT) return Json(g_value_get_uint(v));
    if (t == G_TYPE_INT64) return Json(g_value_get_int64(v));
    if (t == G_TYPE_UINT64) return Json(g_value_get_uint64(v));
    if (t == G_TYPE_DOUBLE) return Json(g_value_get_double(v));
    if (t == G_TYPE_FLOAT) return Json(g_value_get_float(v));
    if (G_TYPE_IS_ENUM(t)) {
        // The out value is built while the class is still referenced, so the nick is read before
        // g_type_class_unref releases the class.
        GEnumClass* klass = static_cast<GEnumClass*>(g_type_class_ref(t));
        const GEnumValue* ev = g_enum_get_value(klass, g_value_get_enum(v));
        Json out = ev ? Json(ev->value_nick) : Json();
        g_type_class_unref(klass);
        return out;
    }
    return {};
}

// The report type comes from the structure name. The id comes from the structure's "id" field, or
// else from the field name the structure sits under in the reply.
StatsReport convert(const std::string& fieldName, const GstStructure* s)
{
    StatsReport r;
    r.type = gst_structure_get_name(s);
    const gchar* id = gst_structure_get_string(s, "id");
    r.id = id ? id : fieldName;
    const int n = gst_structure_n_fields(s);
    for (int i = 0; i < n; ++i) {
        const std::string name = gst_structure_nth_field_name(s, i);
        // "type" and "id" are already held in r.type and r.id, so they are not copied into values.
        if (name == "type" || name == "id") continue;
        Json value = toJson(gst_structure_get_value(s, name.c_str()));
        if (!value.is_null()) r.values[camelCase(name)] = std::move(value);
    }
    // The type of webrtcbin's candidate entries can be swapped; their id cannot.
    if (r.id.starts_with("ice-candidate-local"))
        r.type = "local-candidate";
    else if (r.id.starts_with("ice-candidate-remote"))
        r.type = "remote-candidate";
    return r;
}

// Returns nullopt for a missing or non-numeric key, so comparing it with an ssrc or payload type
// fails instead of matching zero.
std::optional<std::int64_t> integer(const Json& values, const char* key)
{
    auto it = values.find(key);
    if (it == values.end() || !it->is_number()) return std::nullopt;
    return it->get<std::int64_t>();
}

std::string mimeType(MediaKind kind)
{
    return kind == MediaKind::video ? "video/H264" : "audio/opus";
}

Json candidateValues(const LayerStats::Candidate& c)
{
    return {{"address", c.address}, {"port", c.port}, {"protocol", c.protocol}, {"candidateType", c.type}};
}

}  // namespace

// Each '-' or '_' is dropped and the character after it is uppercased, so "fraction_lost" becomes
// "fractionLost" and "a--b" becomes "aB". A trailing separator simply disappears.
std::string camelCase(const std::string& dashed)
{
    std::string out;
    bool upper = false;
    for (char c : dashed) {
        if (c == '-' || c == '_') {
            upper = true;
        } else {
            out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
    }
    return out;
}

std::vector<StatsReport> buildStatsReports(const GstStructure* raw, const LayerStats& layer)
{
    std::vector<StatsReport> reports;
    // A null reply gives no webrtcbin entries, but the layer's own reports are still built below.
    const int n = raw ? gst_structure_n_fields(raw) : 0;
    for (int i = 0; i < n; ++i) {
        const gchar* name = gst_structure_nth_field_name(raw, i);
        const GValue* v = gst_structure_get_value(raw, name);
        // Only nested structures are reports; other top-level fields of the reply are skipped.
        if (G_VALUE_TYPE(v) != GST_TYPE_STRUCTURE) continue;
        StatsReport r = convert(name, gst_value_get_structure(v));
        // With a selected pair, webrtcbin's ICE entries are dropped because replacements are
        // appended further down. Without a selected pair, they are kept with the type corrected in
        // convert.
        if (layer.selectedPair && isIceType(r.type)) continue;
        // webrtcbin lists RTP entries for SSRCs of its own receive-only transceivers and labels them
        // with another transceiver's kind; only streams the layer sends or decodes are kept.
        const auto ssrc = integer(r.values, "ssrc");
        // An entry without an ssrc gives nullopt, which never equals a stream's ssrc, so it is
        // dropped. With an empty outbound list, every outbound-rtp entry is dropped.
        if (r.type == "outbound-rtp" &&
            std::none_of(layer.outbound.begin(), layer.outbound.end(), [&](const auto& o) { return ssrc == o.ssrc; }))
            continue;
        if (r.type == "inbound-rtp" &&
            std::none_of(layer.inbound.begin(), layer.inbound.end(), [&](const auto& i) { return ssrc == i.ssrc; }))
            continue;
        // A codec entry without a payload type could never be matched by codecFor.
        if (r.type == "codec" && !r.values.contains("payloadType")) continue;
        reports.push_back(std::move(r));
    }

    // Codecs by payload type; the layer knows which payload type is which codec.
    auto codecFor = [&](MediaKind kind, int pt) -> std::string {
        // Reuses the first codec entry with this payload type and fills in its mimeType if it has
        // none. Otherwise it appends a new entry: for example, video with pt 96 gives "codec-96"
        // with clockRate 90000, and audio gets 48000.
        for (auto& r : reports) {
            if (r.type == "codec" && integer(r.values, "payloadType") == pt) {
                if (!r.values.contains("mimeType")) r.values["mimeType"] = mimeType(kind);
                return r.id;
            }
        }
        StatsReport c{"codec-" + std::to_string(pt),
                      "codec",
                      {{"payloadType", pt},
                       {"mimeType", mimeType(kind)},
                       {"clockRate", kind == MediaKind::video ? 90000 : 48000}}};
        reports.push_back(std::move(c));
        return reports.back().id;
    };
    // Looks up the entry by type and ssrc, or appends one holding only the ssrc, for example
    // "inbound-rtp-1234". The returned reference points into reports, so any later push_back
    // invalidates it.
    auto rtpReport = [&](const char* type, std::uint32_t ssrc) -> StatsReport& {
        for (auto& r : reports) {
            if (r.type == type && integer(r.values, "ssrc") == static_cast<std::int64_t>(ssrc)) return r;
        }
        reports.push_back({std::string(type) + "-" + std::to_string(ssrc), type, {{"ssrc", ssrc}}});
        return reports.back();
    };

    // The entry of one of the layer's streams, with the kind and codec the layer knows.
    auto streamReport = [&](const char* type, std::uint32_t ssrc, MediaKind kind, int pt) -> StatsReport& {
        // codecFor runs before rtpReport because it may push_back, which would leave r dangling. A
        // negative pt, such as the default -1, means the stream gets no codecId.
        const std::string codecId = pt >= 0 ? codecFor(kind, pt) : std::string();
        StatsReport& r = rtpReport(type, ssrc);
        r.values["kind"] = toString(kind);
        // The layer's kind replaces webrtcbin's label, and mediaType is removed so no second label
        // contradicts it.
        r.values.erase("mediaType");
        if (!codecId.empty()) r.values["codecId"] = codecId;
        return r;
    };
    for (const auto& in : layer.inbound) {
        StatsReport& r = streamReport("inbound-rtp", in.ssrc, in.kind, in.payloadType);
        // webrtcbin's byte count is preferred, and the layer's rtpBytes is used only when it is
        // missing. The frame figures always come from the layer.
        if (!integer(r.values, "bytesReceived")) r.values["bytesReceived"] = in.rtpBytes;
        r.values["framesDecoded"] = in.framesDecoded;
        if (in.kind == MediaKind::video) {
            r.values["frameWidth"] = in.width;
            r.values["frameHeight"] = in.height;
            r.values["framesPerSecond"] = in.framesPerSecond;
        }
    }
    for (const auto& out : layer.outbound) {
        StatsReport& r = streamReport("outbound-rtp", out.ssrc, out.kind, out.payloadType);
        // Setting 0 ensures every outbound entry carries bytesSent, even when webrtcbin has not
        // reported one yet.
        if (!integer(r.values, "bytesSent")) r.values["bytesSent"] = 0;
        if (out.kind == MediaKind::video) {
            r.values["framesEncoded"] = out.framesSent;
            r.values["frameWidth"] = out.width;
            r.values["frameHeight"] = out.height;
            r.values["framesPerSecond"] = out.framesPerSecond;
        }
    }

    if (layer.selectedPair) {
        const auto& [local, remote] = *layer.selectedPair;
        // The fixed ids chain the entries together: transport points to the pair, and the pair
        // points to the local and remote candidates and to the transport.
        reports.push_back({"transport", "transport", {{"selectedCandidatePairId", "candidate-pair-selected"}}});
        Json pair = {{"transportId", "transport"},
                     {"localCandidateId", "local-candidate-selected"},
                     {"remoteCandidateId", "remote-candidate-selected"},
                     {"state", "succeeded"},
                     {"nominated", true}};
        // currentRoundTripTime is included only once the layer has measured a round trip.
        if (layer.roundTripTime) pair["currentRoundTripTime"] = *layer.roundTripTime;
        reports.push_back({"candidate-pair-selected", "candidate-pair", std::move(pair)});
        reports.push_back({"local-candidate-selected", "local-candidate", candidateValues(local)});
        reports.push_back({"remote-candidate-selected", "remote-candidate", candidateValues(remote)});
    }
    // One time base for all (webrtcbin stamps with the monotonic clock).
    for (auto& r : reports) r.values["timestamp"] = layer.timestampMs;
    return reports;
}

}  // namespace pv::gst
