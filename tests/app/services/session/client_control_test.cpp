// The controller side: what its operations send and what it makes of the host's messages.
#include "tests/app/services/session/session_test_fixture.h"

#include "app/protocol/bye_message.h"
#include "app/util/base64.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>

#include <chrono>

namespace pv::test {
namespace {

using namespace std::chrono_literals;
using R = SessionRight;

class ClientControlTest : public SessionTest {};

TEST_F(ClientControlTest, InputIsSentOnlyWhileControlIsPossible)
{
    // With control granted, the only message sent so far is hello. takeSentTags and
    // takeSentControl both drain what they return, so later checks see only newer messages.
    auto engine = startedClient({R::control}, {R::control});
    EXPECT_EQ(takeSentTags(), std::vector<std::string>{"hello"});

    const auto sendAll = [&engine] {
        engine->mouseMove(0.5, 0.25);
        engine->mouseButton(MouseButton::middle, true, 0.5, 0.25);
        engine->mouseButton(MouseButton::middle, false, 0.5, 0.25);
        engine->wheel(0.5, 0.25, 0, -40);
        engine->key(4, "a", {"shift"}, true);
        engine->key(4, std::nullopt, {}, false);
        engine->keyCombo("task_manager");
    };
    sendAll();
    // Each input becomes one control message tagged by t. Button presses split into mouse_down and
    // mouse_up, and a key without text goes out with null text and an empty mods array.
    EXPECT_EQ(takeSentControl(), (std::vector<Json>{
                                     {{"t", "mouse_move"}, {"x", 0.5}, {"y", 0.25}},
                                     {{"t", "mouse_down"}, {"x", 0.5}, {"y", 0.25}, {"button", "middle"}},
                                     {{"t", "mouse_up"}, {"x", 0.5}, {"y", 0.25}, {"button", "middle"}},
                                     {{"t", "wheel"}, {"x", 0.5}, {"y", 0.25}, {"dx", 0.0}, {"dy", -40.0}},
                                     {{"t", "key_down"}, {"code", 4}, {"text", "a"}, {"mods", {"shift"}}},
                                     {{"t", "key_up"}, {"code", 4}, {"text", nullptr}, {"mods", Json::array()}},
                                     {{"t", "key_combo"}, {"name", "task_manager"}},
                                 }));

    // In view-only mode the same inputs send nothing, but screenshot requests and chat still go.
    // The sent chat is stored with true as its second field, while the host's messages below are
    // stored with false.
    engine->setViewOnly(true);
    EXPECT_FALSE(engine->canControl());
    sendAll();
    engine->requestScreenshot();
    engine->sendChat("hi");
    EXPECT_EQ(takeSentTags(), (std::vector<std::string>{"screenshot", "chat"}));
    EXPECT_EQ(engine->state().chat, (std::vector<ChatMessage>{{"hi", true}}));
}

TEST_F(ClientControlTest, NothingGoesOutBeforeTheChannelIsOpen)
{
    auto engine = makeEngine(SessionRole::client);
    engine->sendChat("too early");  // no channel, no key: dropped without error
    // Passing false and then forcing the channel closed leaves no usable channel. The move is
    // dropped, and hello stays the only tag sent.
    auto connected = startedClient({R::control}, {R::control}, false);
    control->setStateForTests(DataChannelState::closed);
    connected->mouseMove(0.1, 0.1);
    EXPECT_EQ(takeSentTags(), std::vector<std::string>{"hello"});
}

TEST_F(ClientControlTest, HostMessagesUpdateTheState)
{
    auto engine = startedClient({R::control, R::clipboard}, {R::control, R::clipboard});
    QSignalSpy events(engine.get(), &SessionEngine::sessionEvent);
    QSignalSpy shots(engine.get(), &SessionEngine::screenshotReceived);

    deliverControl({{"t", "host_info"}, {"platform", "linux"}});
    deliverControl({{"t", "screens"},
                    {"items",
                     {{{"index", 0}, {"name", "A"}, {"width", 800}, {"height", 600}, {"primary", true}},
                      {{"index", 1}, {"width", 1024}, {"height", 768}}}}});
    deliverControl({{"t", "chat"}, {"text", "one"}, {"ts", 5}});
    // A chat message without text is still stored, as an empty message, and still counts as
    // unread.
    deliverControl({{"t", "chat"}});
    deliverControl({{"t", "clipboard"}, {"mime", "text/plain"}, {"data", "host text"}});
    deliverControl({{"t", "screenshot_data"}, {"png", base64::encode(Bytes{1, 2, 3})}});
    // screenshot_data without png emits no screenshotReceived, and the unknown tag after it is
    // ignored.
    deliverControl({{"t", "screenshot_data"}});
    deliverControl({{"t", "something_new"}});

    const SessionState& s = engine->state();
    EXPECT_EQ(s.remotePlatform, "linux");
    // The second screen has no name and no primary flag, so it gets an empty name and false.
    EXPECT_EQ(s.screens, (std::vector<ScreenInfo>{{0, "A", 800, 600, true}, {1, "", 1024, 768, false}}));
    EXPECT_EQ(s.chat, (std::vector<ChatMessage>{{"one", false}, {"", false}}));
    EXPECT_EQ(s.unreadChat, 2);
    engine->markChatRead();
    EXPECT_EQ(engine->state().unreadChat, 0);
    EXPECT_EQ(clipboard.writes, std::vector<std::string>{"host text"});
    // Of all these messages, only the clipboard write raises sessionEvent.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0][0].toString(), "clipboard");
    ASSERT_EQ(shots.size(), 1);
    EXPECT_EQ(shots[0][0].toByteArray(), QByteArray("\x01\x02\x03", 3));

    // The received clipboard text is not sent back by the next poll.
    clipboard.text = "host text";
    // Advancing 2 s runs a clipboard poll. The polled text equals the text just received, so
    // nothing new goes out and only the undrained hello remains.
    clock.advance(2s);
    settle();
    EXPECT_EQ(takeSentTags(), std::vector<std::string>{"hello"});
}

TEST_F(ClientControlTest, RightsWithoutControlForceViewOnlyAndNeverClearIt)
{
    auto engine = startedClient({R::control}, {R::control});
    // Unknown names and non-string entries are dropped from the rights list. Losing control
    // switches the engine to view-only.
    deliverControl({{"t", "rights"}, {"rights", {"files", "bogus", 3}}});
    EXPECT_EQ(engine->state().rights, std::vector<SessionRight>{R::files});
    EXPECT_TRUE(engine->state().viewOnly);
    // Getting control back does not lift view-only; only setViewOnly(false) does.
    deliverControl({{"t", "rights"}, {"rights", {"control"}}});
    EXPECT_TRUE(engine->state().viewOnly);
    EXPECT_FALSE(engine->canControl());
    engine->setViewOnly(false);
    EXPECT_TRUE(engine->canControl());
}

TEST_F(ClientControlTest, CursorNeedsItsKeysAndDefaultsTheScreenWidth)
{
    auto engine = startedClient({R::control}, {R::control});
    const std::string png = base64::encode(Bytes{0x89, 'P'});
    deliverControl({{"t", "cursor"}, {"id", 7}, {"w", 32}, {"h", 32}, {"hx", 1}, {"hy", 2}, {"png", png}});
    // The cursor id is not stored. The last field, the screen width sw, is 0 when the message does
    // not carry it.
    const RemoteCursor first{Bytes{0x89, 'P'}, 32, 32, 1, 2, 0};
    EXPECT_EQ(engine->state().remoteCursor, first);

    // Each message fails for one reason: w missing, w given as a string, png text that is not
    // Base64, or png missing. Each leaves the previous cursor in place.
    for (const Json& bad : {Json{{"t", "cursor"}, {"h", 32}, {"hx", 1}, {"hy", 2}, {"png", png}},
                            Json{{"t", "cursor"}, {"w", "32"}, {"h", 32}, {"hx", 1}, {"hy", 2}, {"png", png}},
                            Json{{"t", "cursor"}, {"w", 32}, {"h", 32}, {"hx", 1}, {"hy", 2}, {"png", "%%%"}},
                            Json{{"t", "cursor"}, {"w", 32}, {"h", 32}, {"hx", 1}, {"hy", 2}}}) {
        deliverControl(bad);
    }
    EXPECT_EQ(engine->state().remoteCursor, first);

    deliverControl({{"t", "cursor"}, {"w", 16}, {"h", 16}, {"hx", 0}, {"hy", 0}, {"sw", 2560.7}, {"png", png}});
    // An sw of 2560.7 is truncated to 2560.
    EXPECT_EQ(engine->state().remoteCursor->sw, 2560);
}

TEST_F(ClientControlTest, ControlUnavailableOnlyThreeSecondsAfterConnectedWithoutChannel)
{
    auto engine = startedClient({R::control}, {R::control}, false);
    control->setStateForTests(DataChannelState::closed);
    pc()->setStateForTests(PeerConnectionState::connected);
    // 2,999 ms after connecting nothing is flagged. At exactly 3,000 ms, control becomes
    // unavailable and one log line reports the rights.
    clock.advance(2'999ms);
    EXPECT_FALSE(engine->controlUnavailable());
    EXPECT_FALSE(engine->state().controlWatchDone);
    clock.advance(1ms);
    EXPECT_TRUE(engine->controlUnavailable());
    EXPECT_TRUE(logged(logs.lines,
                       "peraview: client: control channel still not open 3 s after connection "
                       "(rights=control)"));

    // With the channel open, or without control, control is not "unavailable".
    auto open = startedClient({R::control}, {R::files, R::control});
    // With the channel open the watch still completes after 3 s, but control is not flagged
    // unavailable.
    clock.advance(3s);
    EXPECT_TRUE(open->state().controlWatchDone);
    EXPECT_FALSE(open->controlUnavailable());
}

TEST_F(ClientControlTest, LinkTokenRequestGetsTheTokenARefusalOrNothingOnceTheHostsUserHadTimeToDecide)
{
    auto engine = startedClient({R::control}, {R::control});
    takeSentControl();

    // Each request sends one link_request. The reply is delivered before the task is run, and
    // runTask then yields what that reply carried.
    auto granted = engine->requestLinkToken();
    EXPECT_EQ(takeSentTags(), std::vector<std::string>{"link_request"});
    deliverControl({{"t", "link_token"}, {"device_token", "tok"}, {"refused", false}});
    EXPECT_EQ(runTask(std::move(granted)), "tok");

    auto refused = engine->requestLinkToken();
    deliverControl({{"t", "link_token"}, {"device_token", "tok"}, {"refused", true}});
    // A refused reply gives nullopt even though it carries a token.
    EXPECT_EQ(runTask(std::move(refused)), std::nullopt);

    auto unanswered = engine->requestLinkToken();
    // With no reply for 64 s plus 1 s, the request ends with nullopt. The unrelated screens
    // message in between does not answer it.
    clock.advance(64s);
    deliverControl({{"t", "screens"}});
    clock.advance(1s);
    EXPECT_EQ(runTask(std::move(unanswered)), std::nullopt);

    // notifyLinked sends linked. The tags show the two later link requests and linked, because the
    // first request was already drained.
    engine->notifyLinked();
    EXPECT_EQ(takeSentTags(), (std::vector<std::string>{"link_request", "link_request", "linked"}));
}

TEST_F(ClientControlTest, HostEndEndsWithEndedByHostWithoutNotice)
{
    auto engine = startedClient({R::control}, {R::control});
    takeSentControl();
    // An end from the host takes the host's reason, and no bye goes out over signaling.
    deliverControl({{"t", "end"}, {"reason", "ended_by_host"}});
    EXPECT_EQ(engine->phase(), SessionPhase::ended);
    EXPECT_EQ(engine->state().endReason, "ended_by_host");
    EXPECT_TRUE(signaling.sentOf<ByeMessage>().empty());
}

TEST_F(ClientControlTest, RemoteScreenIsShownInTheRemoteRenderer)
{
    auto engine = startedClient({R::control}, {R::control});
    int changes = 0;
    QObject::connect(engine.get(), &SessionEngine::changed, [&changes] { ++changes; });
    // An audio track named screen does not count as video. Only the video track sets hasVideo, and
    // the two tracks together raise exactly one changed signal.
    pc()->addRemoteTrackForTests(MediaKind::audio, "screen");
    EXPECT_FALSE(engine->remoteRenderer().hasVideo());
    pc()->addRemoteTrackForTests(MediaKind::video, "screen");
    EXPECT_TRUE(engine->remoteRenderer().hasVideo());
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace pv::test
