/*
 * Splits a PNG into control messages on the host and puts it back together on the controller.
 * messagesFor sends a single "screenshot_data" message when its framed size fits the data-channel
 * limit; otherwise it Base64-encodes the PNG and cuts it into numbered pieces that share one id.
 * receive decodes each piece and appends it only while pieces arrive in order under the current
 * id. discard logs, then clears the partial screenshot, so later pieces of that id find nothing to
 * join and are dropped.
 */
#include "app/services/session/screenshot_parts.h"

#include "app/engine/debug_log.h"
#include "app/services/session/control_framing.h"
#include "app/services/webrtc/data_channel.h"
#include "app/util/base64.h"

#include <exception>
#include <limits>
#include <utility>

namespace pv {
namespace {

constexpr auto messageLimit = static_cast<std::size_t>(DataChannel::maxMessageSize);

}  // namespace

ScreenshotParts::ScreenshotParts(std::size_t maxPngBytes) : maxPngBytes_(maxPngBytes) {}

std::vector<Json> ScreenshotParts::messagesFor(ByteView png)
{
    if (png.size() > maxPngBytes_) {
        debugLog("peraview: screenshot not sent: " + std::to_string(png.size()) + " bytes exceed the " +
                 std::to_string(maxPngBytes_) + "-byte limit");
        return {};
    }
    const Json whole = ControlScreenshotData{.png = Bytes(png.begin(), png.end())}.toJson();
    // The framed size of the whole message decides. A PNG that fits never uses a screenshot
    // number, so nextId_ only counts screenshots sent in pieces.
    if (ControlFraming::frameSize(whole) <= messageLimit) return {whole};

    const std::int64_t id = nextId_++;
    std::string encoded = base64::encode(png);
    // Room for the Base64 next to the largest envelope, cut at whole 4-character groups so that
    // every piece decodes on its own.
    const ControlScreenshotPart largestEnvelope{
        .id = id, .seq = std::numeric_limits<std::int64_t>::max(), .last = false, .png = ""};
    // The envelope is measured with the largest possible seq, so no real piece's envelope is
    // longer. Example: a room of 1003 characters gives 1003 / 4 * 4 = 1000, so no 4-character
    // Base64 group is split between pieces.
    const std::size_t pieceChars = (messageLimit - ControlFraming::frameSize(largestEnvelope.toJson())) / 4 * 4;
    std::vector<Json> parts;
    std::int64_t seq = 0;
    // Example: 2500 Base64 characters with pieceChars 1000 give pieces at 0, 1000 and 2000. Only
    // the third has last set, because 2000 + 1000 >= 2500.
    for (std::size_t at = 0; at < encoded.size(); at += pieceChars) {
        parts.push_back(ControlScreenshotPart{
            .id = id, .seq = seq++, .last = at + pieceChars >= encoded.size(), .png = encoded.substr(at, pieceChars)}
                            .toJson());
    }
    return parts;
}

std::optional<Bytes> ScreenshotParts::receive(const Json& message)
{
    try {
        return receive(ControlScreenshotPart::fromJson(message));
    } catch (const std::exception& e) {
        discard(std::string("unreadable piece (") + e.what() + ")");
        return std::nullopt;
    }
}

std::optional<Bytes> ScreenshotParts::receive(const ControlScreenshotPart& part)
{
    const std::int64_t id = part.id, seq = part.seq;
    Bytes piece;
    try {
        piece = base64::decode(part.png);
    } catch (const std::exception& e) {
        discard(std::string("unreadable piece (") + e.what() + ")");
        return std::nullopt;
    }

    // Seq 0 always opens a new screenshot, first discarding any unfinished one.
    if (seq == 0) {
        if (id_) discard("screenshot " + std::to_string(id) + " started before its last piece");
        id_ = id;
        nextSeq_ = 0;
        png_.clear();
    } else if (!id_ || *id_ != id || seq != nextSeq_) {
        if (id_) {
            discard("piece " + std::to_string(seq) + " of screenshot " + std::to_string(id) + " out of order");
        }
        return std::nullopt;  // nothing to add it to
    }
    // The cap is checked before appending, so png_ never grows past maxPngBytes_.
    if (png_.size() + piece.size() > maxPngBytes_) {
        discard("more than " + std::to_string(maxPngBytes_) + " bytes");
        return std::nullopt;
    }
    png_.insert(png_.end(), piece.begin(), piece.end());
    ++nextSeq_;
    if (!part.last) return std::nullopt;
    id_.reset();
    // The exchange hands the bytes out and leaves png_ empty for the next screenshot.
    return std::exchange(png_, {});
}

void ScreenshotParts::discard(const std::string& why)
{
    if (!id_) {
        debugLog("peraview: screenshot piece dropped: " + why);
        return;
    }
    debugLog("peraview: screenshot " + std::to_string(*id_) + " discarded: " + why);
    id_.reset();
    nextSeq_ = 0;
    png_ = Bytes{};
}

}  // namespace pv
