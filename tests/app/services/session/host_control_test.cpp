// What a host engine does with the controller's control messages.
#include "tests/app/services/session/session_test_fixture.h"

#include "app/protocol/bye_message.h"
#include "app/util/base64.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>

#include <chrono>
#include <random>

namespace pv::test {
namespace {

using namespace std::chrono_literals;
using R = SessionRight;

// Builds the {x, y} argument map of a native mouseMove call, with doubles for both coordinates.
MethodValue xy(double x, double y)
{
    return MethodValue::map({{"x", x}, {"y", y}});
}

class HostControlTest : public SessionTest {};

TEST_F(HostControlTest, ControlMessagesBecomeNativeCallsWithTheirArguments)
{
    // Clearing native.calls and draining sent control messages removes everything start-up
    // produced, so only the effects of the messages below are compared.
    auto engine = startedHost({R::control});
    native.calls.clear();
    takeSentControl();

    deliverControl({{"t", "mouse_down"}, {"x", 0.25}, {"y", 0.5}, {"button", "right"}});
    // A button name of back arrives at the native side as left.
    deliverControl({{"t", "mouse_up"}, {"x", 0.25}, {"y", 0.5}, {"button", "back"}});
    // Integer JSON coordinates and deltas become doubles in the native call.
    deliverControl({{"t", "wheel"}, {"x", 1}, {"y", 0}, {"dx", 0}, {"dy", -120}});
    deliverControl({{"t", "key_down"}, {"code", 4}, {"text", "a"}, {"mods", {"shift", "ctrl"}}});
    deliverControl({{"t", "key_up"}, {"code", 4}, {"text", nullptr}, {"mods", Json::array()}});
    deliverControl({{"t", "key_combo"}, {"name", "ctrl_alt_del"}});
    deliverControl({{"t", "block_input"}, {"on", true}});
    deliverControl({{"t", "mouse_move"}});  // a missing coordinate counts as 0

    const std::vector<MethodCall> expected = {
        {"mouseButton", MethodValue::map({{"x", 0.25}, {"y", 0.5}, {"button", "right"}, {"down", true}})},
        {"mouseButton", MethodValue::map({{"x", 0.25}, {"y", 0.5}, {"button", "left"}, {"down", false}})},
        {"wheel", MethodValue::map({{"x", 1.0}, {"y", 0.0}, {"dx", 0.0}, {"dy", -120.0}})},
        {"key", MethodValue::map({{"code", std::int32_t{4}},
                                  {"text", "a"},
                                  {"mods", MethodValue::list({"shift", "ctrl"})},
                                  {"down", true}})},
        {"key", MethodValue::map(
                    {{"code", std::int32_t{4}}, {"text", nullptr}, {"mods", MethodValue::List{}}, {"down", false}})},
        {"keyCombo", MethodValue::map({{"name", "ctrl_alt_del"}})},
        {"blockInput", MethodValue::map({{"on", true}})},
        {"mouseMove", xy(0, 0)},
    };
    ASSERT_EQ(native.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(native.calls[i].method, expected[i].method);
        EXPECT_EQ(native.calls[i].argument, expected[i].argument) << i;
    }
    EXPECT_TRUE(takeSentControl().empty());  // input is never answered
}

TEST_F(HostControlTest, ViewOnlyHostIgnoresInputButServesScreensQualityScreenshotsAndChat)
{
    // Without the control right, every input message, privacy and block_input reach no native
    // call, and privacy stays off. A link request still gets an answer: a refusal rather than
    // silence.
    auto engine = startedHost({R::files, R::clipboard});
    native.calls.clear();
    takeSentControl();

    for (const Json& m : {Json{{"t", "mouse_move"}, {"x", 0.5}, {"y", 0.5}},
                          Json{{"t", "mouse_down"}, {"x", 0.5}, {"y", 0.5}, {"button", "left"}},
                          Json{{"t", "wheel"}, {"dy", 40}}, Json{{"t", "key_down"}, {"code", 4}},
                          Json{{"t", "key_combo"}, {"name", "lock"}}, Json{{"t", "privacy"}, {"on", true}},
                          Json{{"t", "block_input"}, {"on", true}}, Json{{"t", "link_request"}}}) {
        deliverControl(m);
    }
    EXPECT_TRUE(native.calls.empty());
    EXPECT_FALSE(engine->state().privacy);
    // The link request is answered, but refused.
    EXPECT_EQ(takeSentControl(),
              (std::vector<Json>{Json{{"t", "link_token"}, {"device_token", nullptr}, {"refused", true}}}));

    // Screen selection, quality, screenshots and chat need no control right. The screenshot is
    // answered with screenshot_data holding the Base64 of the PNG bytes the native side returns.
    deliverControl({{"t", "select_screen"}, {"index", 1}});
    deliverControl({{"t", "quality"}, {"mode", "fluid"}});
    deliverControl({{"t", "screenshot"}});
    deliverControl({{"t", "chat"}, {"text", "hello"}, {"ts", 1}});
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"selectScreen", "screenshot"}));
    EXPECT_EQ(engine->state().screenIndex, 1);
    EXPECT_EQ(engine->state().quality, QualityMode::fluid);
    EXPECT_EQ(engine->state().chat, (std::vector<ChatMessage>{{"hello", false}}));
    EXPECT_EQ(engine->state().unreadChat, 0);  // the host keeps no unread count
    EXPECT_EQ(takeSentControl(),
              (std::vector<Json>{Json{{"t", "screenshot_data"}, {"png", base64::encode(Bytes{0x89, 'P', 'N', 'G'})}}}));

    // The current index, a negative one and one past the end change nothing.
    for (int index : {1, -1, 2}) deliverControl({{"t", "select_screen"}, {"index", index}});
    // Only the first selection, the one that changed the index, reached the native side.
    EXPECT_EQ(native.callsOf("selectScreen").size(), 1u);
}

TEST_F(HostControlTest, MovesDuringAnInFlightMoveCoalesceIntoTheLastOne)
{
    auto engine = startedHost({R::control});
    native.calls.clear();
    // hold keeps mouseMove calls unanswered until releaseHeld, so one move can be kept in flight
    // while others arrive.
    native.hold = {"mouseMove"};

    deliverControl({{"t", "mouse_move"}, {"x", 0.0}, {"y", 0.0}});
    for (int i = 1; i <= 10; ++i) deliverControl({{"t", "mouse_move"}, {"x", i / 10.0}, {"y", i / 20.0}});
    ASSERT_EQ(native.calls.size(), 1u);  // one in flight, nothing queued behind it
    // The first release finishes the first move and starts the coalesced one, which is held again;
    // the second release finishes it. Of the ten moves sent meanwhile, only the last one is
    // injected: i = 10 gives (1.0, 0.5).
    native.releaseHeld();
    settle();
    native.releaseHeld();
    settle();
    const auto moves = native.callsOf("mouseMove");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].argument, xy(1.0, 0.5));

    // A click drops the move still waiting: the pointer never jumps back after it.
    deliverControl({{"t", "mouse_move"}, {"x", 0.1}, {"y", 0.1}});
    deliverControl({{"t", "mouse_move"}, {"x", 0.2}, {"y", 0.2}});
    // The 0.1 move is in flight and the 0.2 move is waiting. The click discards the waiting move,
    // so after release the native calls end with that 0.1 move and then the button press.
    deliverControl({{"t", "mouse_down"}, {"x", 0.9}, {"y", 0.9}, {"button", "left"}});
    native.releaseHeld();
    settle();
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"mouseMove", "mouseMove", "mouseMove", "mouseButton"}));
    EXPECT_EQ(native.calls.back().argument,
              MethodValue::map({{"x", 0.9}, {"y", 0.9}, {"button", "left"}, {"down", true}}));
}

TEST_F(HostControlTest, AnEndedSessionInjectsNoMoveStillWaiting)
{
    auto engine = startedHost({R::control});
    native.calls.clear();
    native.hold = {"mouseMove"};
    deliverControl({{"t", "mouse_move"}, {"x", 0.1}, {"y", 0.1}});  // in flight
    deliverControl({{"t", "mouse_move"}, {"x", 0.2}, {"y", 0.2}});  // waiting behind it
    // Ending the session runs releaseAll and blockInput. Once the held move returns, the move
    // still waiting is not injected.
    runTask(engine->end("ended_by_host"));
    native.releaseHeld();
    settle();
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"mouseMove", "releaseAll", "blockInput"}));
}

TEST_F(HostControlTest, ScreenshotsTooLargeForOneMessageGoInPiecesAndComeBackWhole)
{
    Bytes png;
    // Keeps the fixture's default answer, so every other method still gets its usual reply.
    const auto answer = native.answer;
    native.answer = [&png, answer](const MethodCall& call, MethodResult& r) {
        if (call.method == "screenshot")
            r.success(png);
        else
            answer(call, r);
    };
    // A fixed seed makes the random PNG bytes identical on every run.
    std::mt19937 random(7);
    // 49,107 bytes is the largest PNG whose "screenshot_data" fills one 65,536-byte message exactly:
    // 28 bytes of cipher, 32 of JSON and 65,476 of Base64.
    for (const std::size_t size : {std::size_t(49'107), std::size_t(49'108), std::size_t(400'000)}) {
        SCOPED_TRACE(size);
        png.resize(size);
        for (auto& byte : png) byte = static_cast<std::uint8_t>(random());
        // A fresh host per size, so each run starts with an empty record of sent frames.
        auto hostEngine = startedHost({R::files});
        takeSentControl();
        deliverControl({{"t", "screenshot"}});

        std::size_t largest = 0;
        // Raw frame sizes are read from control->sent before takeSentControl drains it and returns
        // only decoded JSON.
        for (const QByteArray& frame : control->sent) largest = std::max(largest, std::size_t(frame.size()));
        const std::vector<Json> sent = takeSentControl();
        // At 49,107 bytes the single message fills maxMessageSize exactly. Above that the picture
        // is split into screenshot_part messages numbered from 0, with last true only on the final
        // part, and every frame stays within the limit.
        if (size == 49'107) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0]["t"], "screenshot_data");
            EXPECT_EQ(largest, std::size_t(DataChannel::maxMessageSize));
        } else {
            ASSERT_GE(sent.size(), 2u);
            EXPECT_LE(largest, std::size_t(DataChannel::maxMessageSize));
            for (std::size_t i = 0; i < sent.size(); ++i) {
                EXPECT_EQ(sent[i]["t"], "screenshot_part");
                EXPECT_EQ(sent[i]["seq"], i);
                EXPECT_EQ(sent[i]["last"], i + 1 == sent.size());
            }
        }

        // A controller engine on the same fixture receives the recorded messages. It must emit
        // exactly one screenshotReceived holding the original bytes.
        auto controllerEngine = startedClient({R::control}, {R::control});
        QSignalSpy shots(controllerEngine.get(), &SessionEngine::screenshotReceived);
        for (const Json& message : sent) deliverControl(message);
        ASSERT_EQ(shots.size(), 1);
        EXPECT_EQ(shots[0][0].toByteArray(),
                  QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
    }
}

TEST_F(HostControlTest, ClipboardGoesOutOnceAndAReceivedTextIsNotEchoed)
{
    auto engine = startedHost({R::clipboard});
    takeSentControl();
    QSignalSpy events(engine.get(), &SessionEngine::sessionEvent);

    clipboard.text = "copied";
    clock.advance(2s);
    // Two polls see the same text, and only one clipboard message is sent.
    clock.advance(2s);  // copied again: same text
    settle();
    EXPECT_EQ(takeSentControl(),
              (std::vector<Json>{Json{{"t", "clipboard"}, {"mime", "text/plain"}, {"data", "copied"}}}));

    // The received text is written to the local clipboard and raises one clipboard event. The next
    // poll does not send it back.
    deliverControl({{"t", "clipboard"}, {"mime", "text/plain"}, {"data", "from controller"}});
    EXPECT_EQ(clipboard.writes, std::vector<std::string>{"from controller"});
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0][0].toString(), "clipboard");
    clock.advance(2s);
    settle();
    EXPECT_TRUE(takeSentControl().empty());

    // Too long: 262,144 characters or more are never synchronised, and a text whose message does not fit
    // one data-channel message (64 KiB) is left out with a log line; shorter texts still go.
    logs.lines.clear();
    // The log was cleared just before, so the single expected line shows that the maxCharacters
    // case is skipped without logging. The 100,000-character text passes the character limit but
    // is logged as too big, and only the 60,000-character text is sent.
    for (const std::size_t length :
         {std::size_t(ClipboardSync::maxCharacters), std::size_t(100'000), std::size_t(60'000)}) {
        clipboard.text = std::string(length, 'x');
        clock.advance(2s);
        settle();
    }
    const auto sent = takeSentControl();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["data"].get<std::string>().size(), 60'000u);
    EXPECT_EQ(logs.lines, std::vector<std::string>{
                              "peraview: clipboard not synchronised: 100000 bytes do not fit one control message"});
}

TEST_F(HostControlTest, ClipboardNeedsTheClipboardOrControlRight)
{
    // The files right alone allows neither reading the clipboard on a poll nor writing a received
    // text; reads stays 0.
    auto engine = startedHost({R::files});
    takeSentControl();
    clipboard.text = "secret";
    clock.advance(2s);
    deliverControl({{"t", "clipboard"}, {"data", "pushed"}});
    EXPECT_EQ(clipboard.reads, 0);
    EXPECT_TRUE(clipboard.writes.empty());
    EXPECT_TRUE(takeSentControl().empty());
}

TEST_F(HostControlTest, LinkTokenIsGivenOnlyWithControlAndLinkingIsReported)
{
    int tokenCalls = 0, linkedCalls = 0;
    SessionOptions options;
    // Counts the calls so the test can prove when the host asks for a token and when it reports
    // linking.
    options.deviceTokenForLink = [&tokenCalls]() -> QCoro::Task<std::optional<std::string>> {
        ++tokenCalls;
        co_return "device-token";
    };
    options.onLinkedByPeer = [&linkedCalls]() -> QCoro::Task<> {
        ++linkedCalls;
        co_return;
    };
    auto engine = startedHost({R::control}, true, options);
    takeSentControl();
    QSignalSpy events(engine.get(), &SessionEngine::sessionEvent);

    // With control, the host fetches the token, sends it with refused false and raises
    // link_token_sent. A later linked message calls onLinkedByPeer once and raises linked_by_peer.
    deliverControl({{"t", "link_request"}});
    EXPECT_EQ(takeSentControl(),
              (std::vector<Json>{Json{{"t", "link_token"}, {"device_token", "device-token"}, {"refused", false}}}));
    deliverControl({{"t", "linked"}});
    EXPECT_EQ(linkedCalls, 1);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0][0].toString(), "link_token_sent");
    EXPECT_EQ(events[1][0].toString(), "linked_by_peer");

    // Without control the request is refused and the token is not even asked for.
    auto viewer = startedHost({R::files, R::clipboard}, true, options);
    takeSentControl();
    QSignalSpy viewerEvents(viewer.get(), &SessionEngine::sessionEvent);
    deliverControl({{"t", "link_request"}});
    EXPECT_EQ(takeSentControl(),
              (std::vector<Json>{Json{{"t", "link_token"}, {"device_token", nullptr}, {"refused", true}}}));
    // tokenCalls is still 1 from the first host, so the viewer never called deviceTokenForLink.
    EXPECT_EQ(tokenCalls, 1);
    EXPECT_EQ(viewerEvents.size(), 0);
}

TEST_F(HostControlTest, PrivacyRecordingHelloAndEnd)
{
    auto engine = startedHost({R::control});
    takeSentControl();
    native.calls.clear();
    QSignalSpy events(engine.get(), &SessionEngine::sessionEvent);

    // privacy updates the state and passes on:true to the native side.
    deliverControl({{"t", "privacy"}, {"on", true}});
    EXPECT_TRUE(engine->state().privacy);
    EXPECT_EQ(native.calls.back().argument, MethodValue::map({{"on", true}}));
    deliverControl({{"t", "record"}, {"on", true}});
    // A record message without on counts as off. Each change raises its own recording event.
    deliverControl({{"t", "record"}});
    EXPECT_FALSE(engine->state().peerRecording);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0][0].toString(), "recording_on");
    EXPECT_EQ(events[1][0].toString(), "recording_off");

    // hello is answered with host_info, screens and rights, in that order. The screens come from
    // the native listScreens answer.
    deliverControl({{"t", "hello"}});
    const auto state = takeSentControl();
    ASSERT_EQ(state.size(), 3u);
    EXPECT_EQ(state[0], (Json{{"t", "host_info"}, {"platform", "linux"}}));
    EXPECT_EQ(state[1]["items"].size(), 2u);
    EXPECT_EQ(state[1]["items"][1]["name"], "Two");
    EXPECT_EQ(state[2], (Json{{"t", "rights"}, {"rights", {"control"}}}));

    deliverControl({{"t", "unknown_tag"}});
    // The unknown tag is ignored. An end from the controller always ends with ended_by_client,
    // whatever reason it carries, and sends nothing on the control channel and no bye.
    deliverControl({{"t", "end"}, {"reason", "whatever"}});
    EXPECT_EQ(engine->phase(), SessionPhase::ended);
    EXPECT_EQ(engine->state().endReason, "ended_by_client");
    EXPECT_TRUE(takeSentControl().empty());
    EXPECT_TRUE(signaling.sentOf<ByeMessage>().empty());
}

TEST_F(HostControlTest, TamperedFramesAreDroppedAndTheSessionGoesOn)
{
    auto engine = startedHost({R::control});
    native.calls.clear();

    // One flipped bit in an encrypted frame, a 10-byte frame and a frame that decrypts to an array
    // are each rejected with their own log line. That gives three rejection lines.
    Bytes frame = peer->encryptText(R"({"t":"key_combo","name":"lock"})");
    frame[14] ^= 0x01;
    deliverRaw(QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size())));
    deliverRaw(QByteArray(10, 'x'));
    const Bytes notAnObject = peer->encryptText("[1,2]");
    deliverRaw(
        QByteArray(reinterpret_cast<const char*>(notAnObject.data()), static_cast<qsizetype>(notAnObject.size())));
    // An object with a field of the wrong type fails only that message and is logged as a failed
    // message, not as a rejected frame.
    deliverControl({{"t", "wheel"}, {"x", "not a number"}});
    EXPECT_TRUE(native.calls.empty());
    int rejected = 0;
    for (const auto& line : logs.lines) rejected += line.starts_with("peraview: control frame rejected: ");
    EXPECT_EQ(rejected, 3);
    EXPECT_TRUE(logged(logs.lines, "peraview: control message wheel failed: "));

    // After all these failures the next valid message is injected, and the session stays
    // connected.
    deliverControl({{"t", "key_combo"}, {"name", "lock"}});
    EXPECT_EQ(native.methods(), std::vector<std::string>{"keyCombo"});
    EXPECT_EQ(engine->phase(), SessionPhase::connected);
}

TEST_F(HostControlTest, InputIsLoggedOnTheFirstMessageThenEveryTenSeconds)
{
    auto engine = startedHost({R::files});
    // Keeps only the log lines that report received input.
    const auto inputLines = [this] {
        std::vector<std::string> out;
        for (const auto& line : logs.lines) {
            if (line.find("input(s) received") != std::string::npos) out.push_back(line);
        }
        return out;
    };
    // The first input is logged at once with count 1, and chat is not counted. key_down, wheel and
    // key_combo bring the count to 4, logged when 10 s have passed since the first line.
    // control=false reflects the files-only rights.
    deliverControl({{"t", "mouse_move"}, {"x", 0.5}, {"y", 0.5}});
    deliverControl({{"t", "chat"}, {"text", "not input"}});
    deliverControl({{"t", "key_down"}, {"code", 4}});
    clock.advance(9s);
    deliverControl({{"t", "wheel"}});
    clock.advance(1s);
    deliverControl({{"t", "key_combo"}, {"name", "lock"}});
    EXPECT_EQ(inputLines(), (std::vector<std::string>{
                                "peraview: host: 1 input(s) received from 123456782 (last mouse_move, control=false, "
                                "injector=true)",
                                "peraview: host: 4 input(s) received from 123456782 (last key_combo, control=false, "
                                "injector=true)"}));
}

}  // namespace
}  // namespace pv::test
