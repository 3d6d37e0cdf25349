#pragma once

#include <gtest/gtest.h>

#include "app/engine/binary_messenger.h"
#include "app/engine/manual_clock.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/native/input_injector.h"
#include "app/services/session/session_engine.h"
#include "tests/support/engine/debug_log_capture.h"
#include "tests/support/engine/fake_clipboard.h"
#include "tests/support/engine/recording_input_service.h"
#include "tests/support/signaling/fake_signaling_link.h"
#include "tests/support/webrtc/fake_rtc_factory.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv::test {

struct Device {
    std::string id;
    DeviceKeyPair keys;
    std::string name;
};

// One engine on fakes (signaling, WebRTC, clipboard, a recording native input service, a manual clock),
// and the other side played by the test: it knows the session key, so it encrypts the frames it
// delivers and decrypts what the engine sends.
class SessionTest : public ::testing::Test {
protected:
    SessionTest();

    std::unique_ptr<SessionEngine> makeEngine(SessionRole role, SessionOptions options = {});

    // The request a controller (`controller`, session password "pw") sends, as the host receives it.
    IncomingMessage incomingRequest(std::vector<SessionRight> rights) const;
    // A host engine that accepted the request with `granted`; its channels arrived open and the peer
    // connection is connected unless told otherwise.
    std::unique_ptr<SessionEngine> startedHost(std::vector<SessionRight> granted, bool connect = true,
                                               SessionOptions options = {});
    // A controller engine whose request for `requested` the host answered with `granted`; its channels are
    // open and the peer connection is connected unless told otherwise.
    std::unique_ptr<SessionEngine> startedClient(std::vector<SessionRight> requested, std::vector<SessionRight> granted,
                                                 bool connect = true);
    AnswerMessage acceptance(const std::string& req, std::vector<SessionRight> granted) const;

    // What the other side does and sees on the control channel.
    void deliverControl(const Json& message);
    void deliverRaw(const QByteArray& frame);
    // Every message the engine sent on the control channel so far, decrypted; clears them.
    std::vector<Json> takeSentControl();
    // Tags of takeSentControl().
    std::vector<std::string> takeSentTags();
    // Lets posted work run (channel deliveries, native answers, resumed coroutines).
    static void settle();

    FakePeerConnection* pc() const { return rtc.last(); }

    ManualClock clock;
    FakeSignalingLink signaling;
    FakeRtcFactory rtc;
    BinaryMessenger messenger;
    InputInjector input{messenger};
    RecordingInputService native{messenger};
    FakeClipboard clipboard;
    CryptoService crypto;
    DebugLogCapture logs;
    Device controller;
    Device host;
    Bytes nonce;                        // the controller's nonce of the current session
    std::optional<SessionCipher> peer;  // the other side's cipher
    std::shared_ptr<FakeDataChannel> control;
    std::vector<std::shared_ptr<FakeDataChannel>> channels;  // control, files, stats
};

// Whether some log line contains the text.
bool logged(const std::vector<std::string>& lines, const std::string& text);

}  // namespace pv::test
