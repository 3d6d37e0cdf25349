#pragma once

#include <gtest/gtest.h>

#include "app/engine/binary_messenger.h"
#include "app/engine/manual_clock.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/native/input_injector.h"
#include "app/services/session/control_channel.h"
#include "app/services/session/session_core.h"
#include "app/services/session/session_side.h"
#include "app/services/webrtc/video_renderer.h"
#include "tests/support/engine/debug_log_capture.h"
#include "tests/support/engine/fake_clipboard.h"
#include "tests/support/engine/recording_input_service.h"
#include "tests/support/run_task.h"
#include "tests/support/signaling/fake_signaling_link.h"
#include "tests/support/webrtc/fake_rtc_factory.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv::test {

// Whether some log line contains the text (session_test_fixture.cpp).
bool logged(const std::vector<std::string>& lines, const std::string& text);

// The engine as one part of a session sees it: records what the part asks of it (phases, the end,
// failures, notices), keeps the phase rules (a final phase is never left).
class FakeSessionCore final : public SessionCore {
public:
    FakeSessionCore(SessionServices services, SessionRole role)
        : SessionCore(services, SessionIdentity{"987654324", {}, "Office PC"}, {}, role)
    {
    }

    void listen() override { ++listens; }
    void notify() override { ++notifications; }
    void setPhase(SessionPhase phase) override
    {
        if (isFinal(state.phase) || state.phase == phase) return;
        state.phase = phase;
        phases.push_back(phase);
    }
    QCoro::Task<> end(std::string reason, bool) override
    {
        ends.push_back(reason);
        setPhase(SessionPhase::ended);
        co_return;
    }
    void fail(const std::string& reason) override
    {
        failures.push_back(reason);
        setPhase(SessionPhase::failed);
    }
    void publish(const QString& event) override { events.push_back(event.toStdString()); }
    void publishScreenshot(const QByteArray& png) override { screenshots.push_back(png); }
    VideoRenderer& remoteRenderer() override { return remote; }
    VideoRenderer& cameraRenderer() override { return camera; }

    int listens = 0, notifications = 0;
    std::vector<SessionPhase> phases;
    std::vector<std::string> ends, failures, events;
    std::vector<QByteArray> screenshots;
    VideoRenderer remote, camera;
};

// A role with adjustable answers, for the parts that ask the side.
class TestSide final : public SessionSide {
public:
    TestSide(SessionCore& core, ControlChannel& control) : SessionSide(core, control, nullptr) {}
    void controlOpened() override { ++opened; }
    void showRemoteVideo(std::shared_ptr<MediaStream> stream) override { videos.push_back(std::move(stream)); }
    bool restartsIce() const override { return restarts; }
    bool answersOffers() const override { return answers; }
    SessionStatsCalculator::Direction statisticsDirection() const override
    {
        return SessionStatsCalculator::Direction::inbound;
    }

    bool restarts = false, answers = false;
    int opened = 0;
    std::vector<std::shared_ptr<MediaStream>> videos;

protected:
    std::string endedByPeerReason() const override { return "ended_by_peer"; }
};

// One part on its own, on the fakes the engine tests use, with the other side's key at hand.
class PartTest : public ::testing::Test {
protected:
    explicit PartTest(SessionRole role)
        : native(messenger), core(SessionServices{crypto, input, signaling, rtc, clock, clipboard}, role)
    {
    }

    // Both sides get the session key.
    void keyUp()
    {
        const Bytes key(32, 7);
        const bool host = core.state.role == SessionRole::host;
        core.cipher.emplace(key, host ? SessionCipher::hostDirection : SessionCipher::controllerDirection);
        peer.emplace(key, host ? SessionCipher::controllerDirection : SessionCipher::hostDirection);
    }
    // An open "control" channel on which the other side speaks.
    std::shared_ptr<FakeDataChannel> openControl()
    {
        auto channel = std::make_shared<FakeDataChannel>("control", true);
        channel->setStateForTests(DataChannelState::open);
        return channel;
    }
    void deliver(FakeDataChannel& channel, const Json& message)
    {
        const Bytes frame = peer->encryptText(message.dump());
        channel.receiveForTests(QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size())));
        settle();
    }
    // What this side sent on a channel, decrypted; clears it.
    std::vector<Json> takeSent(FakeDataChannel& channel);
    static void settle();

    ManualClock clock;
    FakeSignalingLink signaling;
    FakeRtcFactory rtc;
    BinaryMessenger messenger;
    InputInjector input{messenger};
    RecordingInputService native;
    FakeClipboard clipboard;
    CryptoService crypto;
    DebugLogCapture logs;
    FakeSessionCore core;
    std::optional<SessionCipher> peer;  // the other side's
};

}  // namespace pv::test
