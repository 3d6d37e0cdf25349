#pragma once

#include "app/protocol/control_messages.h"
#include "app/util/bytes.h"
#include "app/util/json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pv {

// A screenshot on the control channel. One that fits one data-channel message once encrypted goes
// as "screenshot_data" {"png"}; a larger one (a full screen usually is) goes as numbered pieces
// "screenshot_part" {"id", "seq" from 0, "last", "png": Base64 of that piece}, each within the
// message limit. The host splits (messagesFor), the controller puts the pieces back together
// (receive). Peers that do not know "screenshot_part" ignore it.
//
// Main thread only; one per engine.
class ScreenshotParts final {
public:
    // Larger screenshots are neither sent nor assembled.
    static constexpr std::size_t defaultMaxPngBytes = 32 * 1024 * 1024;

    explicit ScreenshotParts(std::size_t maxPngBytes = defaultMaxPngBytes);

    // Host: the control messages that carry `png`, in sending order; the pieces get the next
    // screenshot number. Empty (and logged) when the PNG is over the size cap.
    std::vector<Json> messagesFor(ByteView png);

    // Controller: takes one "screenshot_part" message; gives the whole PNG with its last piece.
    // Pieces must come in order under one id: a piece out of order, a new id before the last piece
    // of the previous one, an unreadable piece or a total over the cap discards the partial
    // screenshot (logged); later pieces of a discarded screenshot are ignored.
    std::optional<Bytes> receive(const ControlScreenshotPart& piece);
    // The same for a piece still in JSON; one that does not read as a piece is unreadable.
    std::optional<Bytes> receive(const Json& message);

private:
    void discard(const std::string& why);

    std::size_t maxPngBytes_;
    std::int64_t nextId_ = 1;  // host: number of the next screenshot sent in pieces
    // Controller: the screenshot being assembled.
    std::optional<std::int64_t> id_;
    std::int64_t nextSeq_ = 0;
    Bytes png_;
};

}  // namespace pv
