/*
 * Exercises AppController end to end on the fixture's fakes, moving time forward by hand through
 * the manual clock. The tests cover startup and registration, the lockout after wrong passwords,
 * and the way incoming requests are refused, held for the user or auto-accepted with reduced
 * rights. They also cover the hosting window, outgoing sessions, history storage, presence and
 * link confirmations. Most of them call start first and then settle after each delivery, so the
 * controller has handled the message before the assertions run.
 */
#include "tests/app/state/app_controller_fixture.h"

#include "app/models/session_right.h"
#include "app/protocol/presence_message.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/ids/session_passwords.h"
#include "app/services/session/session_engine.h"
#include "app/services/store/local_store.h"
#include "app/services/telemetry/telemetry.h"
#include "tests/support/run_task.h"

namespace pv::test {
namespace {

using namespace std::chrono_literals;

TEST_F(AppControllerTest, StartsUpRegistersAndTakesTheServicesId)
{
    std::vector<bool> readyWhenNotified;
    // Records ready() at each change notification; the last one must already see the controller
    // ready.
    QObject::connect(c.get(), &AppController::changed, [&] { readyWhenNotified.push_back(c->ready()); });
    start();

    EXPECT_TRUE(c->ready());
    EXPECT_EQ(c->myId(), myId);
    EXPECT_TRUE(c->myIdConfirmed());
    EXPECT_EQ(c->sessionPassword().size(), SessionPasswords::length);
    EXPECT_EQ(c->deviceName(), "PC-7");
    EXPECT_EQ(c->platform(), "linux");
    EXPECT_EQ(c->fingerprint(), crypto.hardwareFingerprint("linux", "machine-7"));
    // The hardware id is expected to be exactly 64 characters long.
    EXPECT_EQ(c->hardwareId().size(), 64u);
    ASSERT_EQ(signaling.registrations.size(), 1u);
    const RegisterMessage& r = signaling.registrations.front();
    EXPECT_EQ(r.device.name, "PC-7");
    EXPECT_EQ(r.device.osVersion, "6.1.0");
    EXPECT_EQ(r.hardwareId, c->hardwareId());
    // A fresh store has no device token to send; only after registration is the service's token
    // stored.
    EXPECT_FALSE(r.deviceToken.has_value());  // a fresh install has none
    // What the service gave is kept for the next start.
    EXPECT_EQ(runTask(c->store().loadPvId()), std::optional<std::string>(myId));
    EXPECT_EQ(runTask(c->store().loadDeviceToken()), std::optional<std::string>("device-token-1"));
    ASSERT_TRUE(runTask(c->store().loadDeviceKeyPair()).has_value());
    ASSERT_FALSE(readyWhenNotified.empty());
    EXPECT_TRUE(readyWhenNotified.back());
}

TEST_F(AppControllerTest, OfflineStartMakesAnIdOfItsOwnAndTheServiceLaterWins)
{
    // The first connection fails, so the controller must become ready with an id it made itself,
    // which stays unconfirmed.
    signaling.connectError = ErrorMessage("closed", "unreachable");
    start();
    EXPECT_TRUE(c->ready());
    EXPECT_TRUE(PvIds::isValid(c->myId()));
    EXPECT_FALSE(c->myIdConfirmed());
    EXPECT_EQ(runTask(c->store().loadPvId()), std::optional<std::string>(c->myId()));

    RegisteredMessage later;
    later.pvId = myId;
    // A registration arriving later replaces the self-made id, in memory and in the store.
    signaling.deliver(later);
    settle();
    EXPECT_EQ(c->myId(), myId);
    EXPECT_TRUE(c->myIdConfirmed());
    EXPECT_EQ(runTask(c->store().loadPvId()), std::optional<std::string>(myId));
}

TEST_F(AppControllerTest, ASecondStartKeepsTheKeysAndSendsTheStoredToken)
{
    start();
    const Bytes key = runTask(c->store().loadDeviceKeyPair())->publicKey;
    // The old controller is disposed and allowed to settle, so the new one reads what the first
    // one stored in the shared fakes.
    c->dispose();
    for (int i = 0; i < 20; ++i) settle();
    makeController();
    start();
    ASSERT_EQ(signaling.registrations.size(), 2u);
    EXPECT_EQ(signaling.registrations[1].deviceToken, std::optional<std::string>("device-token-1"));
    // The second registration must reuse the stored key pair and send the stored token.
    EXPECT_EQ(signaling.registrations[1].pubkey, signaling.registrations[0].pubkey);
    EXPECT_EQ(runTask(c->store().loadDeviceKeyPair())->publicKey, key);
}

TEST_F(AppControllerTest, ADeviceNameInTheSettingsIsAnnouncedAndMissingDeviceInfoFallsBack)
{
    AppSettings s;
    s.deviceName = "Reception";
    // Settings are written through a separate store on the same backends before start, so init
    // reads them.
    runTask(LocalStore(preferences, secure, protection, clock).saveSettings(s));
    // With no device details the query fails: the failure is logged and the settings' name is
    // used.
    device.detailsValue.reset();
    start();
    EXPECT_EQ(c->deviceName(), "Reception");
    EXPECT_TRUE(std::any_of(logs.lines.begin(), logs.lines.end(), [](const std::string& l) { return l.starts_with("device info failed: "); }));
    // The machine identifier then comes from the store, made once and kept.
    const std::string stored = runTask(c->store().machineId());
    EXPECT_EQ(c->fingerprint(), crypto.hardwareFingerprint("linux", stored));
}

TEST_F(AppControllerTest, TheFifthWrongPasswordLocksAndOnlyAPasswordResetsTheCounter)
{
    start();
    // Four failures are counted but do not lock.
    for (int i = 0; i < 4; ++i) deliver(request(callerId, "wrong"));
    EXPECT_EQ(c->failedAttempts(), 4);
    EXPECT_FALSE(c->lockedUntil().has_value());
    deliver(request(callerId, "wrong"));
    EXPECT_EQ(c->failedAttempts(), 5);
    ASSERT_TRUE(c->lockedUntil().has_value());
    // The fifth failure locks for one minute from now.
    EXPECT_EQ(*c->lockedUntil() - c->now(), std::chrono::microseconds(1min));
    EXPECT_EQ(lastRefusal(), "bad_password");

    // While locked even the right password is refused, unchecked and uncounted.
    deliver(request(callerId, c->sessionPassword()));
    EXPECT_EQ(lastRefusal(), "bad_password");
    EXPECT_EQ(c->failedAttempts(), 5);
    EXPECT_EQ(logEvents().back(), "refused/locked_after_failures");
    EXPECT_TRUE(c->incoming().empty());

    // After the minute the next failure locks for five.
    clock.advance(61s);
    deliver(request(callerId, "wrong"));
    EXPECT_EQ(*c->lockedUntil() - c->now(), std::chrono::microseconds(5min));
    EXPECT_EQ(runTask(c->store().failedAttempts()), 6);

    // A trusted request carries no proof: the counter stays.
    clock.advance(6min);
    AppSettings trusting = c->settings();
    trusting.trustAccountDevices = true;
    runTask(c->updateSettings(trusting));
    deliver(request("987654324", "", {SessionRight::control}, "trusted"));
    EXPECT_EQ(c->failedAttempts(), 6);

    // The right password resets it.
    deliver(request(callerId, c->sessionPassword()));
    EXPECT_EQ(c->failedAttempts(), 0);
    EXPECT_EQ(runTask(c->store().failedAttempts()), 0);
}

TEST_F(AppControllerTest, RefusalsBeforeTheProofAreAnsweredAndLogged)
{
    start();
    AppSettings s = c->settings();
    // An allow list without the caller blocks it before its proof is checked, so no failed attempt
    // is counted.
    s.allowList = {"111111118"};
    runTask(c->updateSettings(s));
    deliver(request(callerId, c->sessionPassword()));
    EXPECT_EQ(lastRefusal(), "blocked");
    // With incoming sessions off, the refusal reason changes to incoming_disabled.
    s.acceptsIncoming = false;
    runTask(c->updateSettings(s));
    deliver(request(callerId, c->sessionPassword()));
    EXPECT_EQ(lastRefusal(), "incoming_disabled");
    EXPECT_EQ(c->failedAttempts(), 0);
    const auto events = logEvents();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "refused/blocked");
    EXPECT_EQ(events.back(), "refused/incoming_disabled");
}

TEST_F(AppControllerTest, ARightSessionPasswordWaitsForTheUserAndBringsTheWindowForward)
{
    start();
    c->didChangeAppLifecycleState(false);
    deliver(request(callerId, c->sessionPassword()));
    ASSERT_EQ(c->incoming().size(), 1u);
    EXPECT_FALSE(c->incoming().front().knownContact);
    // The request waits for the user: nothing is answered yet.
    EXPECT_TRUE(answers().empty());
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.topmost);
    // The notification shows the caller's name and its id in spaced groups.
    EXPECT_EQ(notify.calls, std::vector<std::string>{"show Alice|123 456 782"});
    // Always-on-top lasts two seconds.
    clock.advance(2s);
    EXPECT_FALSE(window.topmost);
    EXPECT_EQ(logEvents().back(), "request/Alice");
}

TEST_F(AppControllerTest, AutoAcceptStartsAtOnceWithoutTheRecordRight)
{
    start();
    AppSettings s = c->settings();
    s.autoAcceptSessionPassword = true;
    runTask(c->updateSettings(s));
    const std::string password = c->sessionPassword();
    // Auto-accept grants control and audio but drops the requested record right.
    deliver(request(callerId, password, {SessionRight::control, SessionRight::record, SessionRight::audio}));
    ASSERT_EQ(c->hostSessions().size(), 1u);
    EXPECT_TRUE(c->incoming().empty());
    const std::vector<SessionRight> granted = c->hostSessions().front()->state().rights;
    EXPECT_EQ(granted, (std::vector<SessionRight>{SessionRight::control, SessionRight::audio}));
    ASSERT_FALSE(answers().empty());
    EXPECT_TRUE(answers().back().accepted);
    // The password served one session.
    EXPECT_NE(c->sessionPassword(), password);
    const auto events = logEvents();
    // The log holds the auto-accept first, then the granted rights joined by commas.
    EXPECT_EQ(events[events.size() - 2], "auto_accepted/session");
    EXPECT_EQ(events.back(), "accepted/control,audio");
}

TEST_F(AppControllerTest, ThePasswordIsRenewedBeforeTheHostEngineStarts)
{
    start();
    deliver(request(callerId, c->sessionPassword()));
    ASSERT_EQ(c->incoming().size(), 1u);
    const std::string before = c->sessionPassword();
    std::string seenWhenEngineAppeared;
    // Stores the password seen at the first change that shows a host engine.
    QObject::connect(c.get(), &AppController::changed, [&] {
        if (seenWhenEngineAppeared.empty() && !c->hostSessions().empty()) seenWhenEngineAppeared = c->sessionPassword();
    });
    auto accept = c->acceptIncoming(c->incoming().front().message, {SessionRight::control});
    // The check runs before the accept task is awaited, so renewing the password and creating the
    // engine both happen in acceptIncoming's synchronous part.
    EXPECT_FALSE(seenWhenEngineAppeared.empty());
    EXPECT_NE(seenWhenEngineAppeared, before);
    runTask(std::move(accept));
}

TEST_F(AppControllerTest, AnotherControllerMakesTheNextSessionAWatcherAndTheSameCallerReplacesItsSession)
{
    start();
    AppSettings s = c->settings();
    s.autoAcceptSessionPassword = true;
    s.miniWhenHosted = false;
    runTask(c->updateSettings(s));
    deliver(request(callerId, c->sessionPassword(), {SessionRight::control, SessionRight::files}));
    ASSERT_EQ(c->hostSessions().size(), 1u);
    QPointer<SessionEngine> first = c->hostSessions().front();
    EXPECT_TRUE(c->hasController());

    // While the first caller controls, a second caller asking for control and audio gets only
    // audio.
    deliver(request("987654324", c->sessionPassword(), {SessionRight::control, SessionRight::audio}));
    ASSERT_EQ(c->hostSessions().size(), 2u);
    EXPECT_EQ(c->hostSessions().back()->state().rights, std::vector<SessionRight>{SessionRight::audio});

    // The same caller asking again replaces its own session, so the count stays at two and the
    // other caller's session moves to the front.
    deliver(request(callerId, c->sessionPassword(), {SessionRight::control}));
    settle();
    ASSERT_EQ(c->hostSessions().size(), 2u);
    EXPECT_EQ(c->hostSessions().front()->state().remote.pvId, "987654324");
    // The replaced one was ended by this side and went away.
    EXPECT_TRUE(!first || first->phase() == SessionPhase::ended);
    // Control and files both leave nothing to an observer.
    EXPECT_EQ(AppController::observerRights({SessionRight::control, SessionRight::files}), std::vector<SessionRight>{});
}

TEST_F(AppControllerTest, AFourthCallerWhileThreeSessionsConnectIsBusy)
{
    start();
    AppSettings s = c->settings();
    s.autoAcceptSessionPassword = true;
    runTask(c->updateSettings(s));
    // Three auto-accepted sessions are live; a fourth caller is refused as busy and no engine is
    // added.
    for (const char* id : {"111111118", "222222226", "333333334"}) deliver(request(id, c->sessionPassword()));
    ASSERT_EQ(c->liveHostSessions().size(), 3u);
    deliver(request(callerId, c->sessionPassword()));
    EXPECT_EQ(lastRefusal(), "busy");
    EXPECT_EQ(c->hostSessions().size(), 3u);
}

TEST_F(AppControllerTest, ARequestLeftAloneExpiresAndTheNotificationGoes)
{
    start();
    c->didChangeAppLifecycleState(false);
    IncomingMessage m = request(callerId, c->sessionPassword());
    // With a 30 s expiry, the request is still waiting at 29 s and expires at 30 s.
    m.expiresIn = 30;
    deliver(m);
    ASSERT_EQ(c->incoming().size(), 1u);
    int notifications = 0;
    QObject::connect(c.get(), &AppController::changed, [&] { ++notifications; });
    clock.advance(29s);
    EXPECT_EQ(c->incoming().size(), 1u);
    // At least 28 change notifications are expected over the 29 seconds.
    EXPECT_GE(notifications, 28);  // the countdown redraws every second
    clock.advance(1s);
    EXPECT_TRUE(c->incoming().empty());
    EXPECT_EQ(lastRefusal(), "timeout");
    EXPECT_EQ(logEvents().back(), "expired");
    // On expiry the caller gets a timeout answer, the log records it and the notification is
    // withdrawn.
    EXPECT_EQ(notify.calls.back(), "cancel");
}

TEST_F(AppControllerTest, RefusingByTheUserAnswersDeclined)
{
    start();
    deliver(request(callerId, c->sessionPassword()));
    ASSERT_EQ(c->incoming().size(), 1u);
    // A refusal by the user answers "declined" and removes the request.
    runTask(c->refuseIncoming(c->incoming().front()));
    EXPECT_TRUE(c->incoming().empty());
    EXPECT_EQ(lastRefusal(), "declined");
    EXPECT_EQ(logEvents().back(), "declined");
}

TEST_F(AppControllerTest, HostingShrinksTheWindowUntilARequestOrTheEnd)
{
    start();
    AppSettings s = c->settings();
    s.autoAcceptSessionPassword = true;
    runTask(c->updateSettings(s));
    deliver(request(callerId, c->sessionPassword()));
    ASSERT_EQ(c->hostSessions().size(), 1u);
    EXPECT_TRUE(c->hostWindowActive());
    // While hosting, the window shrinks to a 400 by 76 strip and stays visible.
    EXPECT_EQ(window.rect.size(), QSize(400, 76));
    EXPECT_TRUE(window.visible);

    // A request brings the full window back.
    AppSettings ask = c->settings();
    ask.autoAcceptSessionPassword = false;
    runTask(c->updateSettings(ask));
    // A waiting request leaves the strip; refusing it returns to the strip.
    deliver(request("987654324", c->sessionPassword()));
    EXPECT_FALSE(c->hostWindowActive());
    runTask(c->refuseIncoming(c->incoming().front()));
    EXPECT_TRUE(c->hostWindowActive());

    // Expanding keeps it large until the hosting is over.
    c->expandHostWindow();
    EXPECT_FALSE(c->hostWindowActive());
    runTask(c->hostSessions().front()->end("ended_by_host"));
    settle();
    EXPECT_FALSE(c->hostExpanded());
}

TEST_F(AppControllerTest, OutgoingSessionsAskTheDefaultRightsAndAreFoundWhileLive)
{
    start();
    // A dashed id is accepted, and without explicit rights the four default rights are asked.
    SessionEngine* e = c->connectTo("987-654-324", "pw1234");
    ASSERT_NE(e, nullptr);
    settle();
    EXPECT_EQ(e->state().rights, (std::vector<SessionRight>{SessionRight::control, SessionRight::files,
                                                             SessionRight::clipboard, SessionRight::audio}));
    SessionEngine* filesOnly = c->connectTo("111111118", "pw", "session", std::vector<SessionRight>{SessionRight::files});
    EXPECT_EQ(filesOnly->state().rights, std::vector<SessionRight>{SessionRight::files});
    // Two outgoing requests give a session_requested count of 2.
    EXPECT_EQ(c->telemetry().counters().front(), (std::pair<std::string, std::int64_t>{"session_requested", 2}));
    EXPECT_EQ(c->clientSessions().size(), 2u);
}

TEST_F(AppControllerTest, ASessionThatNeverConnectedLeavesOnlyALogLineAndIsArchivedOnce)
{
    start();
    SessionEngine* e = c->connectTo("987654324", "pw1234");
    settle();
    AnswerMessage refusal;
    // A refusal carrying the session's request id fails it before it ever connected.
    refusal.req = e->state().requestId;
    refusal.accepted = false;
    refusal.reason = "bad_password";
    signaling.deliver(refusal);
    settle();
    EXPECT_EQ(e->phase(), SessionPhase::failed);
    // A session that never connected adds no history record, only a log line.
    EXPECT_TRUE(c->history().empty());
    EXPECT_EQ(logEvents().back(), "failed/bad_password");
    const auto count = logEvents().size();
    // Emitting changed again archives nothing more: a failed session is archived once.
    emit e->changed();  // later changes archive nothing again
    settle();
    EXPECT_EQ(logEvents().size(), count);
    EXPECT_EQ(c->telemetry().counters().back(), (std::pair<std::string, std::int64_t>{"session_failed", 1}));
}

TEST_F(AppControllerTest, TheStoredHistoryKeeps250Records)
{
    // 250 stored records, 1 to 250 hours old, so old-249 is the oldest.
    std::vector<SessionRecord> old;
    for (int i = 0; i < 250; ++i) {
        SessionRecord r;
        r.id = "old-" + std::to_string(i);
        r.remotePvId = "111111118";
        r.startedAt = clock.now() - std::chrono::hours(i + 1);
        old.push_back(r);
    }
    runTask(LocalStore(preferences, secure, protection, clock).saveHistory(old));
    start();
    AppSettings s = c->settings();
    s.autoAcceptSessionPassword = true;
    runTask(c->updateSettings(s));
    deliver(request(callerId, c->sessionPassword()));
    SessionEngine* e = c->hostSessions().front();
    // The connection made for the session is set to connected, and 12 s later the host ends it,
    // giving durationS 12.
    rtc.last()->setStateForTests(PeerConnectionState::connected);
    settle();
    clock.advance(12s);
    runTask(e->end("ended_by_host"));
    settle();
    // In memory the new record joins all 250 old ones; the store keeps 250, so old-249 is dropped
    // and old-248 is last.
    EXPECT_EQ(c->history().size(), 251u);
    EXPECT_EQ(c->history().front().remotePvId, callerId);
    EXPECT_EQ(c->history().front().direction, SessionDirection::incoming);
    EXPECT_EQ(c->history().front().durationS, 12);
    const auto stored = runTask(c->store().loadHistory());
    ASSERT_EQ(stored.size(), 250u);
    EXPECT_EQ(stored.front().remotePvId, callerId);
    EXPECT_EQ(stored.back().id, "old-248");
}

TEST_F(AppControllerTest, PresenceUpdatesTheContactsAndSubscribesOnConnect)
{
    start();
    Contact a;
    a.pvId = callerId;
    a.name = "bob";
    Contact b;
    b.pvId = "987654324";
    b.name = "Alice";
    runTask(c->saveContact(a));
    runTask(c->saveContact(b));
    ASSERT_EQ(c->contacts().size(), 2u);
    // "Alice" sorts before "bob" even though lowercase letters sort after uppercase by character
    // code.
    EXPECT_EQ(c->contacts().front().name, "Alice");  // sorted by name, case-insensitively
    ASSERT_FALSE(signaling.presenceSubscriptions.empty());
    // The subscription lists the contacts' ids in that sorted order.
    EXPECT_EQ(signaling.presenceSubscriptions.back(), (std::vector<std::string>{"987654324", callerId}));

    PresenceMessage presence;
    presence.items.push_back(PresenceItem{callerId, true, std::nullopt});
    signaling.deliver(presence);
    settle();
    // Index 1 is bob, whose id is the caller's, the only one reported online.
    EXPECT_TRUE(c->contacts()[1].online);
    EXPECT_FALSE(c->contacts()[0].online);

    signaling.setStatus(SignalingStatus::connected);
    // Reconnecting subscribes to the same list again.
    EXPECT_EQ(signaling.presenceSubscriptions.back(), (std::vector<std::string>{"987654324", callerId}));
}

TEST_F(AppControllerTest, ALinkRequestWaitsForTheHostUserAndIsRefusedAfterAMinute)
{
    start();
    AppSettings s = c->settings();
    s.trustAccountDevices = true;
    s.autoAcceptSessionPassword = true;
    runTask(c->updateSettings(s));
    deliver(request(callerId, c->sessionPassword()));
    ASSERT_EQ(c->hostSessions().size(), 1u);
    // The engine's callback is what the controller side of the session reaches.
    std::optional<std::optional<std::string>> token;
    auto ask = [&]() -> QCoro::Task<> {
        token = co_await c->deviceTokenForLinkForTests(c->hostSessions().front());
    };
    EXPECT_TRUE(c->hostWindowActive());
    auto pending = ask();
    // The question shows up in linkConfirmations.
    settle();
    ASSERT_EQ(c->linkConfirmations().size(), 1u);
    EXPECT_EQ(c->linkConfirmations().front().peerId, callerId);
    // The question is asked in the full window, not in the hosting strip.
    EXPECT_FALSE(c->hostWindowActive());
    c->answerLinkConfirmation(c->linkConfirmations().front().id, true);
    settle();
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(*token, std::optional<std::string>("device-token-1"));
    // Answering yes gives the registration's device token and returns the window to the strip.
    EXPECT_TRUE(c->hostWindowActive());

    token.reset();
    auto unanswered = ask();
    settle();
    // Left unanswered for linkConfirmationWait, the question resolves to no token and is removed.
    clock.advance(AppController::linkConfirmationWait);
    settle();
    ASSERT_TRUE(token.has_value());
    EXPECT_FALSE(token->has_value());
    EXPECT_TRUE(c->linkConfirmations().empty());
}

TEST_F(AppControllerTest, DisposeEndsEverythingOnce)
{
    start();
    c->connectTo("987654324", "pw1234");
    c->dispose();
    // Calling dispose a second time must not fail. After it, signaling is disposed and no client
    // session remains.
    c->dispose();
    EXPECT_TRUE(signaling.disposed);
    EXPECT_TRUE(c->clientSessions().empty());
}

}  // namespace
}  // namespace pv::test
