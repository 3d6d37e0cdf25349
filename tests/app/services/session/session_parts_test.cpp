// The engine's small parts on their own: initials, the control framing, the pointer mover.
#include "app/engine/completion.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/session/coalescing_mover.h"
#include "app/services/session/control_framing.h"
#include "app/services/session/initials.h"
#include "app/services/webrtc/fake/fake_data_channel.h"
#include "tests/support/engine/debug_log_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

namespace pv {
namespace {

TEST(Initials, FirstLettersOfTheFirstTwoWords)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  blue   green red ", "BG"},
        {"", "?"},
        {" \t\n ", "?"},
        {"éclair", "É"},
        {"ana", "A"},
        {"ana lima", "AL"},
        {"𝒜b c", "𝒜C"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(initials(name), expected) << name;
}

TEST(ControlFraming, FramesBeforeTheKeyAreLoggedFiveTimesThenOnlyCounted)
{
    DebugLogCapture logs;
    ControlFraming framing;
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(framing.receive(nullptr, QByteArray(40 + i, 'x')));
    EXPECT_EQ(framing.framesBeforeKey(), 7);
    EXPECT_EQ(logs.lines, (std::vector<std::string>{"peraview: control frame before session key (40 bytes)",
                                                    "peraview: control frame before session key (41 bytes)",
                                                    "peraview: control frame before session key (42 bytes)",
                                                    "peraview: control frame before session key (43 bytes)",
                                                    "peraview: control frame before session key (44 bytes)"}));
}

TEST(ControlFraming, SendsOneEncryptedFrameOnlyOnAnOpenChannelWithAKey)
{
    const Bytes key(32, 7);
    SessionCipher cipher(key, SessionCipher::controllerDirection);
    SessionCipher reader(key, SessionCipher::hostDirection);
    FakeDataChannel channel("control", true);
    const Json hello{{"t", "hello"}};

    ControlFraming::send(&channel, &cipher, hello);  // still connecting
    ControlFraming::send(nullptr, &cipher, hello);
    channel.setStateForTests(DataChannelState::open);
    ControlFraming::send(&channel, nullptr, hello);
    EXPECT_TRUE(channel.sent.empty());

    ControlFraming::send(&channel, &cipher, hello);
    ASSERT_EQ(channel.sent.size(), 1u);
    ControlFraming framing;
    EXPECT_EQ(framing.receive(&reader, channel.sent[0]), hello);

    DebugLogCapture logs;
    channel.sendError = "too large";
    ControlFraming::send(&channel, &cipher, hello);
    EXPECT_EQ(logs.lines, std::vector<std::string>{"peraview: control send failed: too large"});
}

TEST(CoalescingMover, AFailedMoveStopsTheLoopAndTheNextPushStartsAnother)
{
    DebugLogCapture logs;
    std::vector<std::pair<double, double>> moves;
    bool fail = true;
    CoalescingMover mover([&](double x, double y) -> QCoro::Task<> {
        moves.emplace_back(x, y);
        if (fail) throw std::runtime_error("channel gone");
        co_return;
    });
    mover.push(0.1, 0.1);
    EXPECT_FALSE(mover.isRunning());
    EXPECT_EQ(logs.lines, std::vector<std::string>{"peraview: mouseMove failed: channel gone"});
    fail = false;
    mover.push(0.2, 0.2);
    EXPECT_EQ(moves, (std::vector<std::pair<double, double>>{{0.1, 0.1}, {0.2, 0.2}}));
}

TEST(CoalescingMover, DestroyedWhileAMoveIsInFlightInjectsNothingMore)
{
    Completion<int> answer;
    int calls = 0;
    auto mover = std::make_unique<CoalescingMover>([&](double, double) -> QCoro::Task<> {
        ++calls;
        co_await answer;
    });
    mover->push(0.1, 0.1);
    mover->push(0.2, 0.2);
    mover.reset();
    answer.complete(1);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace pv
