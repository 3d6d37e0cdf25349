#pragma once

#include <QByteArray>

#include "app/services/crypto/session_cipher.h"
#include "app/util/json.h"

#include <cstddef>
#include <optional>

namespace pv {

class DataChannel;

// The control channel's framing: one JSON object per binary message, its text encrypted with the
// session cipher. No sequence numbers, no acknowledgements. Main thread only; one per engine.
class ControlFraming final {
public:
    // Number of frames before the key that are logged; later ones are only counted.
    static constexpr int loggedFramesBeforeKey = 5;

    // Encrypts and sends when the channel exists and is open and the key exists; otherwise drops the
    // message silently. A send error is logged, never thrown.
    static void send(DataChannel* channel, SessionCipher* cipher, const Json& message);
    // Size of the binary message that carries `message` once encrypted; it must not exceed
    // DataChannel::maxMessageSize.
    static std::size_t frameSize(const Json& message);

    // The message of one received frame, or none when it was dropped: no key yet (counted, and
    // logged for the first few), or undecryptable, not JSON or not an object (logged).
    std::optional<Json> receive(SessionCipher* cipher, const QByteArray& frame);

    int framesBeforeKey() const { return framesBeforeKey_; }

private:
    int framesBeforeKey_ = 0;
};

}  // namespace pv
