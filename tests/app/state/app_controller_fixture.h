#pragma once

#include <gtest/gtest.h>

#include "app/engine/binary_messenger.h"
#include "app/engine/manual_clock.h"
#include "app/protocol/answer_message.h"
#include "app/protocol/incoming_message.h"
#include "app/services/account/signed_out_account_api.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/desktop/notify_channel.h"
#include "app/services/telemetry/telemetry_upload.h"
#include "tests/support/webrtc/fake_rtc_factory.h"
#include "app/state/app_controller.h"
#include "tests/support/account/fake_account_api.h"
#include "tests/support/engine/debug_log_capture.h"
#include "tests/support/engine/fake_app_links.h"
#include "tests/support/engine/fake_clipboard.h"
#include "tests/support/engine/fake_data_protection.h"
#include "tests/support/engine/fake_device_info.h"
#include "tests/support/engine/fake_file_chooser.h"
#include "tests/support/engine/fake_preferences.h"
#include "tests/support/engine/fake_secure_storage.h"
#include "tests/support/engine/fake_tray_facility.h"
#include "tests/support/engine/fake_window_facility.h"
#include "tests/support/engine/recording_input_service.h"
#include "tests/support/signaling/fake_signaling_link.h"

#include <memory>
#include <string>
#include <vector>

namespace pv::test {

// What the counters would send.
class RecordingTelemetryUpload final : public TelemetryUpload {
public:
    QCoro::Task<> post(Json payload) override
    {
        posts.push_back(payload);
        co_return;
    }
    std::vector<Json> posts;
};

// Notifications shown and withdrawn, in order ("show <title>|<text>", "cancel").
class RecordingNotifyChannel final : public NotifyChannel {
public:
    void showIncoming(const QString& title, const QString& text) override
    {
        calls.push_back("show " + title.toStdString() + "|" + text.toStdString());
    }
    void cancelIncoming() override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

// An application controller on fakes: preferences and secure storage in memory, a manual clock, the
// fake signaling connection (registering as `myId`), the WebRTC fakes, a recording native input
// service, a fake window and device.
class AppControllerTest : public ::testing::Test {
protected:
    static constexpr const char* myId = "482913670";
    static constexpr const char* callerId = "123456782";

    AppControllerTest();
    ~AppControllerTest() override;

    // Runs init() and lets the registration complete.
    void start();
    void makeController();
    // A request from `from` proving `password` for this device (or of kind "trusted" without a proof).
    IncomingMessage request(const std::string& from, const std::string& password,
                            std::vector<SessionRight> rights = {SessionRight::control, SessionRight::files},
                            const std::string& kind = "session");
    // Delivers it as the service would and lets the controller handle it.
    void deliver(const IncomingMessage& message);
    // The answers this device sent, in order.
    std::vector<AnswerMessage> answers() const { return signaling.sentOf<AnswerMessage>(); }
    std::string lastRefusal() const;
    std::vector<std::string> logEvents();
    static void settle();

    ManualClock clock;
    FakePreferences preferences;
    FakeSecureStorage secure{clock};
    FakeDataProtection protection;
    BinaryMessenger messenger;
    RecordingInputService native{messenger};
    FakeSignalingLink signaling;
    FakeRtcFactory rtc;
    FakeClipboard clipboard;
    FakeWindowFacility window;
    FakeTrayFacility tray;
    FakeAppLinks links;
    FakeDeviceInfo device;
    FakeFileChooser fileChooser;
    RecordingNotifyChannel notify;
    RecordingTelemetryUpload upload;
    // The account service the controller gets (owned by the controller once made).
    FakeAccountApi* account = nullptr;
    CryptoService crypto;
    DebugLogCapture logs;
    DeviceKeyPair callerKeys = crypto.generateDeviceKeyPair();
    std::unique_ptr<AppController> c;
    int requestCount = 0;
};

}  // namespace pv::test
