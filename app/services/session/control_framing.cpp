/*
 * Turns JSON objects into encrypted binary data-channel messages and back. Both directions turn
 * failures into a debug log line instead of an exception, and receive reports them as an empty
 * result.
 */
#include "app/services/session/control_framing.h"

#include "app/engine/debug_log.h"
#include "app/services/webrtc/data_channel.h"
#include "app/util/json_reader.h"

#include <exception>
#include <string>

namespace pv {
namespace {

std::string text(const Json& message)
{
    // Compact output (indent -1). Invalid UTF-8 inside strings is replaced instead of making dump
    // throw.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void ControlFraming::send(DataChannel* channel, SessionCipher* cipher, const Json& message)
{
    if (!channel || !cipher || channel->state() != DataChannelState::open) return;
    try {
        const Bytes frame = cipher->encryptText(text(message));
        channel->send(QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size())));
    } catch (const std::exception& e) {
        debugLog(std::string("peraview: control send failed: ") + e.what());
    }
}

std::size_t ControlFraming::frameSize(const Json& message)
{
    // The frame is the text's byte length plus SessionCipher::minFrameSize; for example, a
    // 100-byte text gives 100 + minFrameSize bytes.
    return text(message).size() + SessionCipher::minFrameSize;
}

std::optional<Json> ControlFraming::receive(SessionCipher* cipher, const QByteArray& frame)
{
    if (!cipher) {
        // The counter keeps growing past the limit, so framesBeforeKey() reports the total while
        // only the first five are logged.
        if (++framesBeforeKey_ <= loggedFramesBeforeKey) {
            debugLog("peraview: control frame before session key (" + std::to_string(frame.size()) + " bytes)");
        }
        return std::nullopt;
    }
    try {
        const ByteView bytes(reinterpret_cast<const std::uint8_t*>(frame.constData()),
                             static_cast<std::size_t>(frame.size()));
        // Decryption failures and text that does not parse as a JSON object both end in the catch
        // below.
        return parseJsonObject(cipher->decryptText(bytes));
    } catch (const std::exception& e) {
        debugLog(std::string("peraview: control frame rejected: ") + e.what());
        return std::nullopt;
    }
}

}  // namespace pv
