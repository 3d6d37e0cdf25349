/*
 * Rewrites SDP so the H.264 payload types come first on video media lines. preferH264 splits the
 * text at "\r\n" and makes two passes. The first collects H.264 payload numbers from rtpmap lines
 * in first-seen order. The second rebuilds each "m=video" line through reorderVideoLine and copies
 * every other line unchanged.
 */
#include "app/protocol/sdp_codecs.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace pv {
namespace {

// Always returns at least one part. Empty parts are kept, so joining with the same separator
// restores the text exactly; for example "a\r\n" gives "a" and "".
std::vector<std::string_view> split(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        if (at == std::string_view::npos) {
            parts.push_back(text);
            return parts;
        }
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
}

// "a=rtpmap:(\d+) H264/90000" at the start of the line: the payload number.
std::optional<std::string_view> h264PayloadOf(std::string_view line)
{
    constexpr std::string_view prefix = "a=rtpmap:";
    constexpr std::string_view codec = " H264/90000";
    if (!line.starts_with(prefix)) return std::nullopt;
    line.remove_prefix(prefix.size());
    // The payload number is the run of digits right after the prefix, and the H.264 suffix must
    // follow it directly. "a=rtpmap:96 H264/90000" yields "96"; "a=rtpmap:96 VP8/90000" yields
    // nothing.
    const auto digits = std::find_if(line.begin(), line.end(), [](char c) { return c < '0' || c > '9'; });
    const auto count = static_cast<std::size_t>(digits - line.begin());
    if (count == 0 || !line.substr(count).starts_with(codec)) return std::nullopt;
    return line.substr(0, count);
}

std::string reorderVideoLine(std::string_view line, const std::vector<std::string_view>& h264)
{
    const auto fields = split(line, " ");
    // The media, port and protocol fields come before the payload list. A line with no payloads is
    // returned as it is.
    if (fields.size() <= 3) return std::string(line);
    std::vector<std::string_view> payloads(fields.begin() + 3, fields.end());
    std::vector<std::string_view> reordered;
    // H.264 numbers that are present on this line come first, in rtpmap order. Example: payloads
    // 96 97 98 with the H.264 list 98 become 98 96 97.
    for (const auto pt : h264) {
        if (std::find(payloads.begin(), payloads.end(), pt) != payloads.end()) reordered.push_back(pt);
    }
    for (const auto pt : payloads) {
        if (std::find(h264.begin(), h264.end(), pt) == h264.end()) reordered.push_back(pt);
    }
    std::string out = std::string(fields[0]) + " " + std::string(fields[1]) + " " + std::string(fields[2]);
    for (const auto pt : reordered) out += " " + std::string(pt);
    return out;
}

}  // namespace

std::string preferH264(std::string_view sdp)
{
    const auto lines = split(sdp, "\r\n");
    std::vector<std::string_view> h264;
    for (const auto line : lines) {
        // Two video sections usually map the same number: it is listed once.
        const auto pt = h264PayloadOf(line);
        if (pt && std::find(h264.begin(), h264.end(), *pt) == h264.end()) h264.push_back(*pt);
    }
    if (h264.empty()) return std::string(sdp);

    std::string out;
    out.reserve(sdp.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += "\r\n";
        out += lines[i].starts_with("m=video") ? reorderVideoLine(lines[i], h264) : std::string(lines[i]);
    }
    return out;
}

}  // namespace pv
