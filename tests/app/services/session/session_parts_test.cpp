// The engine's small parts on their own: initials, the control framing, the pointer mover, the
// screenshot pieces.
#include "app/engine/completion.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/session/coalescing_mover.h"
#include "app/services/session/control_framing.h"
#include "app/services/session/initials.h"
#include "app/services/session/screenshot_parts.h"
#include "tests/support/engine/debug_log_capture.h"
#include "tests/support/webrtc/fake_data_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <random>
#include <stdexcept>

namespace pv {
namespace {

// Runs of spaces, tabs and newlines between words are skipped, empty or blank input gives "?", and
// a letter outside ASCII is uppercased as one whole character, as with "é" to "É" and "𝒜" kept
// intact while the next word's "c" becomes "C".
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
    // Streaming the input name adds it to the failure message, so a failing row can be told apart
    // from the others.
    for (const auto& [name, expected] : cases) EXPECT_EQ(initials(name), expected) << name;
}

TEST(ControlFraming, FramesBeforeTheKeyAreLoggedFiveTimesThenOnlyCounted)
{
    DebugLogCapture logs;
    ControlFraming framing;
    // Each frame has a different length, 40 to 46 bytes, so the log lines can be matched one by
    // one: only the first five are logged while the counter still reaches seven.
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(framing.receive(nullptr, QByteArray(40 + i, 'x')));
    EXPECT_EQ(framing.framesBeforeKey(), 7);
    EXPECT_EQ(logs.lines, (std::vector<std::string>{"peraview: control frame before session key (40 bytes)",
                                                    "peraview: control frame before session key (41 bytes)",
                                                    "peraview: control frame before session key (42 bytes)",
                                                    "peraview: control frame before session key (43 bytes)",
                                                    "peraview: control frame before session key (44 bytes)"}));
}

// The key and direction are the same for both ciphers except the direction, so `reader` can only
// open what `cipher` sealed if send encrypts for the matching side.
TEST(ControlFraming, SendsOneEncryptedFrameOnlyOnAnOpenChannelWithAKey)
{
    const Bytes key(32, 7);
    SessionCipher cipher(key, SessionCipher::controllerDirection);
    SessionCipher reader(key, SessionCipher::hostDirection);
    FakeDataChannel channel("control", true);
    const Json hello{{"t", "hello"}};

    ControlFraming::send(&channel, &cipher, hello);  // still connecting
    ControlFraming::send(nullptr, &cipher, hello);
    // The channel is opened only after the first two sends, so the first shows that a frame on a
    // connecting channel is dropped and not queued for later.
    channel.setStateForTests(DataChannelState::open);
    ControlFraming::send(&channel, nullptr, hello);
    EXPECT_TRUE(channel.sent.empty());

    ControlFraming::send(&channel, &cipher, hello);
    ASSERT_EQ(channel.sent.size(), 1u);
    ControlFraming framing;
    // A fresh framing object decrypts the single sent frame back into the same JSON, which ties
    // send and receive to one wire format.
    EXPECT_EQ(framing.receive(&reader, channel.sent[0]), hello);

    DebugLogCapture logs;
    // The fake channel reports this error from its send; the engine logs it and returns, since the
    // test goes on past the call.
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
    // No events are processed here, so the first move, its failure and the log all happen inside
    // push itself.
    mover.push(0.1, 0.1);
    EXPECT_FALSE(mover.isRunning());
    EXPECT_EQ(logs.lines, std::vector<std::string>{"peraview: mouseMove failed: channel gone"});
    fail = false;
    // The second push starts a new loop because the failed one ended, and `moves` shows each
    // position was passed through exactly once.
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
    // The first push starts a move that waits on `answer`, and the second arrives while it is
    // still waiting.
    mover->push(0.1, 0.1);
    mover->push(0.2, 0.2);
    // The mover is destroyed before the pending move completes; completing it afterward and
    // pumping events must not inject the queued 0.2, 0.2 position, so the count stays at one.
    mover.reset();
    answer.complete(1);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

// A fixed seed gives the same bytes each run, and different seeds keep the two screenshots
// distinct; only the low byte of each generated number is kept.
Bytes noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST(ScreenshotParts, BrokenSequencesAreDiscardedAndTheNextScreenshotStillArrives)
{
    ScreenshotParts host;
    const Bytes a = noise(180'000, 1), b = noise(120'000, 2);
    // Ids come from the host object and count up per screenshot, 1 then 2, and a larger image is
    // split into more messages: 180,000 bytes give four, 120,000 give three.
    const std::vector<Json> pa = host.messagesFor(a), pb = host.messagesFor(b);
    ASSERT_EQ(pa.size(), 4u);
    ASSERT_EQ(pb.size(), 3u);
    EXPECT_EQ(pa[0]["id"], 1);
    EXPECT_EQ(pb[0]["id"], 2);
    Json badBase64 = pa[1];
    // Replacing one piece's data with text that is not valid base64 makes the whole screenshot
    // unreadable.
    badBase64["png"] = "%%%";

    struct Case {
        const char* what;
        std::vector<Json> pieces;
        std::size_t cap;
        std::vector<Bytes> published;
        std::string log;  // "" for none
    };
    const std::size_t cap = ScreenshotParts::defaultMaxPngBytes;
    const std::vector<Case> cases = {
        {"in order", pa, cap, {a}, ""},
        {"a piece out of order",
         {pa[0], pa[2], pa[1], pa[3]},
         cap,
         {},
         "screenshot 1 discarded: piece 2 of screenshot 1 out of order"},
        {"a new screenshot before the last piece",
         {pa[0], pa[1], pb[0], pb[1], pb[2], pa[2], pa[3]},
         cap,
         {b},
         "screenshot 1 discarded: screenshot 2 started before its last piece"},
        {"over the size cap", pa, 150'000, {}, "screenshot 1 discarded: more than 150000 bytes"},
        {"an unreadable piece", {pa[0], badBase64, pa[2], pa[3]}, cap, {}, "screenshot 1 discarded: unreadable piece"},
        {"the rest of a discarded one is ignored",
         {pa[0], pa[2], pa[3], pb[0], pb[1], pb[2]},
         cap,
         {b},
         "screenshot 1 discarded: piece 2 of screenshot 1 out of order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DebugLogCapture logs;
        // Each case uses a fresh controller with its own cap, so no half-built screenshot carries
        // over from the previous row.
        ScreenshotParts controller(c.cap);
        std::vector<Bytes> published;
        for (const Json& piece : c.pieces) {
            if (std::optional<Bytes> png = controller.receive(piece)) published.push_back(std::move(*png));
        }
        EXPECT_EQ(published, c.published);
        if (c.log.empty()) {
            EXPECT_TRUE(logs.lines.empty());
        } else {
            ASSERT_EQ(logs.lines.size(), 1u);
            // Only the start of the line is compared, so the logged text may carry more after the
            // expected reason.
            EXPECT_TRUE(logs.lines[0].starts_with("peraview: " + c.log)) << logs.lines[0];
        }
    }

    // The host does not send what the controller would discard.
    DebugLogCapture logs;
    ScreenshotParts smallHost(150'000);
    // The host checks the limit before splitting: with a 150,000-byte cap, the 180,000-byte image
    // produces no messages at all.
    EXPECT_TRUE(smallHost.messagesFor(a).empty());
    EXPECT_EQ(logs.lines,
              std::vector<std::string>{"peraview: screenshot not sent: 180000 bytes exceed the 150000-byte limit"});
}

}  // namespace
}  // namespace pv
