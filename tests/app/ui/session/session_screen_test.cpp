// The session screen, its panels, the host banners and the history screen on a controller on fakes,
// offscreen, driven with Qt's test input. Also writes pictures of them in both themes and languages.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "app/l10n/l10n_binding.h"
#include "app/protocol/answer_message.h"
#include "app/protocol/bye_message.h"
#include "app/protocol/connect_message.h"
#include "app/services/session/session_engine.h"
#include "app/services/store/local_store.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_page_stack.h"
#include "app/theme/pv_theme.h"
#include "app/ui/history/history_row.h"
#include "app/ui/history/history_screen.h"
#include "app/ui/host/host_banner.h"
#include "app/ui/host/host_camera_pip.h"
#include "app/services/webrtc/media_stream.h"
#include "app/ui/session/chat_panel.h"
#include "app/ui/session/floating_session_tools.h"
#include "app/ui/session/files_panel.h"
#include "app/ui/session/remote_view.h"
#include "app/ui/session/session_screen.h"
#include "app/ui/session/session_tool_chip.h"
#include "app/ui/session/session_toolbar.h"
#include "app/ui/shell/app_shell.h"
#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_modal_route.h"
#include "app/ui/widgets/pv_snack_host.h"
#include "tests/app/ui/shell/shell_window_fixture.h"
#include "tests/support/run_task.h"
#include "tests/support/webrtc/fake_data_channel.h"
#include "tests/support/webrtc/fake_media_stream_track.h"

namespace pv::test {
namespace {

using namespace std::chrono_literals;

// The remote ID used for every outgoing session. The end view shows it as "987 654 324".
constexpr const char* hostId = "987654324";

class SessionScreenTest : public ShellWindowTest {
protected:
    // open() must run before a session is made. The default 1040 width is above the 900 at which
    // the toolbar switches to its wide labels.
    void open(const QString& lang = QStringLiteral("en"), bool dark = false, QSize size = {1040, 700})
    {
        start();
        openWindow(lang, dark, size);
    }

    // An outgoing session the host accepted with `granted`, its channels open and connected.
    SessionEngine* connected(std::vector<SessionRight> granted = {SessionRight::control, SessionRight::files})
    {
        // Each call starts a new outgoing request and opens a new session screen on it.
        SessionEngine* e = c->connectTo(hostId, "pw1234");
        shell_->openSession(e);
        settle();
        AnswerMessage answer;
        // The answer carries the req of the last ConnectMessage sent, so it refers to the request
        // just made.
        answer.req = signaling.sentOf<ConnectMessage>().back().req;
        answer.accepted = true;
        answer.rights = std::move(granted);
        // The host key comes from this fixture's key pair. The first test expects a fingerprint
        // dialog once the session is live.
        answer.hostPubkey = hostKeys.publicKeyBase64();
        signaling.deliver(answer);
        settle();
        // Every data channel of the latest fake peer connection is opened first, and only then is
        // the connection itself marked connected.
        for (const auto& channel : rtc.last()->channels) channel->setStateForTests(DataChannelState::open);
        rtc.last()->setStateForTests(PeerConnectionState::connected);
        settle();
        return e;
    }
    // Returns null whenever the top page is not a session screen, which is how the tests see a
    // closed screen.
    SessionScreen* screen() const { return qobject_cast<SessionScreen*>(shell_->pages()->top()); }
    void closeRoutes()
    {
        // Routes are closed one at a time with an empty result, settling after each, until none is
        // left.
        while (PvModalRoute* r = route()) {
            r->close(QVariant());
            settle();
        }
    }
    std::vector<std::string> toolKeys() const
    {
        std::vector<std::string> keys;
        // Hidden chips are skipped, so the list shows what the user sees, in toolbar order.
        for (SessionToolChip* chip : screen()->toolbar()->chips())
            if (!chip->isHidden()) keys.push_back(chip->action().key);
        return keys;
    }
    // A fresh device key pair for each test, used as the host's public key in answers.
    DeviceKeyPair hostKeys = crypto.generateDeviceKeyPair();
};

TEST_F(SessionScreenTest, FromTheRequestToTheLiveViewWithTheFingerprintOnce)
{
    open();
    SessionEngine* e = c->connectTo(hostId, "pw1234");
    shell_->openSession(e);
    settle();
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(screen()->bodyText(), QStringLiteral("Waiting for acceptance on the remote device"));
    EXPECT_EQ(screen()->toolbar()->statusText(), QStringLiteral("Connecting"));
    save(QStringLiteral("session-connecting-light-en"));

    // connected() starts its own request and screen. Dialogs left over from this first screen are
    // closed before that.
    closeRoutes();
    SessionEngine* live = connected();
    (void)live;
    settle();
    ASSERT_NE(screen()->remoteView(), nullptr);
    EXPECT_TRUE(screen()->bodyText().isEmpty());
    EXPECT_EQ(screen()->toolbar()->statusText(), QStringLiteral("Direct connection, 0 ms"));
    EXPECT_TRUE(screen()->fingerprintShown());
    ASSERT_NE(route(), nullptr);
    EXPECT_NE(route()->findChild<QWidget*>(QStringLiteral("fingerprintDialog")), nullptr);
    closeRoutes();
    // Emitting changed again stands in for a later state update of the latest session. The
    // fingerprint dialog must not come back.
    emit c->clientSessions().back()->changed();
    settle();
    EXPECT_EQ(route(), nullptr) << "the fingerprint is asked for once";
}

TEST_F(SessionScreenTest, TheToolsFollowTheRightsAndTheWindowWidth)
{
    open();
    SessionEngine* e = connected({SessionRight::control, SessionRight::files});
    closeRoutes();
    const std::vector<std::string> full{"view", "quality", "files", "chat", "microphone", "camera",
                                        "ctrl_alt_del", "privacy", "actions", "screenshot"};
    EXPECT_EQ(toolKeys(), full);
    save(QStringLiteral("session-live-light-en"));

    // View only keeps the control right but drops what needs control.
    e->setViewOnly(true);
    settle();
    EXPECT_EQ(toolKeys(), (std::vector<std::string>{"view", "quality", "files", "chat", "microphone", "camera",
                                                    "screenshot"}));
    EXPECT_EQ(screen()->toolbar()->chip("view")->action().label, QStringLiteral("View"));

    struct Case {
        int width;
        const char* end;
        int panel;
    };
    // The threshold is 900 and includes 900 itself: at 899 the end button reads "End" and panels
    // are 280 wide, and at 900 it reads "End session" and panels are 320 wide.
    for (const Case& k : {Case{899, "End", 280}, Case{900, "End session", 320}}) {
        window_->resize(k.width, 700);
        // The shell is resized by hand to the window's rect so its layout sees the new width.
        shell_->setGeometry(window_->rect());
        settle();
        EXPECT_EQ(screen()->toolbar()->endLabel(), QString::fromLatin1(k.end)) << k.width;
        EXPECT_EQ(screen()->panelWidth(), k.panel) << k.width;
    }
}

TEST_F(SessionScreenTest, WithoutTheControlRightNoToolNeedsIt)
{
    open(QStringLiteral("fr"), true);
    connected({SessionRight::files});
    closeRoutes();
    // Without control the list loses view, ctrl_alt_del, privacy and actions, while files stays
    // because that right was granted.
    EXPECT_EQ(toolKeys(), (std::vector<std::string>{"quality", "files", "chat", "microphone", "camera", "screenshot"}));
    EXPECT_EQ(screen()->toolbar()->statusText(), QStringLiteral("Connecté en direct, 0 ms"));
    save(QStringLiteral("session-live-dark-fr"));
}

TEST_F(SessionScreenTest, PanelsToggleAndReplaceEachOther)
{
    open();
    SessionEngine* e = connected();
    closeRoutes();
    // Only one panel can be open at a time. Opening chat destroys the files panel, and toggling
    // the open panel again closes it.
    screen()->togglePanel(SessionScreen::Panel::files);
    settle();
    EXPECT_EQ(screen()->openPanel(), SessionScreen::Panel::files);
    ASSERT_NE(screen()->filesPanel(), nullptr);
    EXPECT_TRUE(screen()->toolbar()->chip("files")->action().active);
    save(QStringLiteral("session-files-light-en"));

    screen()->togglePanel(SessionScreen::Panel::chat);
    settle();
    EXPECT_EQ(screen()->openPanel(), SessionScreen::Panel::chat);
    EXPECT_EQ(screen()->filesPanel(), nullptr);
    ChatPanel* chat = screen()->chatPanel();
    ASSERT_NE(chat, nullptr);
    // Spaces only: nothing sent, the text stays.
    QTest::keyClicks(chat->input(), QStringLiteral("   "));
    QTest::keyClick(chat->input(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(e->state().chat.empty());
    // A message that is only spaces is not sent, and the field keeps it.
    EXPECT_EQ(chat->input()->text(), QStringLiteral("   "));
    chat->input()->clear();
    QTest::keyClicks(chat->input(), QStringLiteral("  hello  "));
    QTest::keyClick(chat->input(), Qt::Key_Return);
    settle();
    ASSERT_EQ(e->state().chat.size(), 1u);
    // Surrounding spaces are trimmed before sending, and the field is cleared after a send.
    EXPECT_EQ(e->state().chat.front().text, "hello");
    EXPECT_TRUE(chat->input()->text().isEmpty());
    save(QStringLiteral("session-chat-light-en"));

    screen()->togglePanel(SessionScreen::Panel::chat);
    settle();
    EXPECT_EQ(screen()->openPanel(), SessionScreen::Panel::none);
    EXPECT_EQ(screen()->chatPanel(), nullptr);
}

// A notice while the chat is open must not cover the chat's text field nor swallow the click on it.
TEST_F(SessionScreenTest, NoticesStandOverThePictureAndLetClicksThrough)
{
    open();
    SessionEngine* e = connected();
    closeRoutes();
    screen()->togglePanel(SessionScreen::Panel::chat);
    settle();
    ASSERT_NE(screen()->chatPanel(), nullptr);
    // The "clipboard" session event shows a snack on the host of the remote view.
    emit e->sessionEvent(QStringLiteral("clipboard"));
    settle();
    PvSnackHost* snacks = PvSnackHost::of(screen()->remoteView());
    ASSERT_NE(snacks, nullptr);
    EXPECT_EQ(snacks->currentMessage(), QStringLiteral("Clipboard synced"));
    QWidget* bar = snacks->barForTests();
    ASSERT_NE(bar, nullptr);
    QWidget* input = screen()->chatPanel()->input();
    // The bar and the input have different parents, so both are mapped to window coordinates
    // before they are compared.
    const QRect barOnWindow(bar->mapTo(window_.get(), QPoint()), bar->size());
    const QRect inputOnWindow(input->mapTo(window_.get(), QPoint()), input->size());
    EXPECT_FALSE(barOnWindow.intersects(inputOnWindow));
    // Besides not overlapping, the bar lets mouse events pass to whatever is beneath it.
    EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    save(QStringLiteral("session-chat-notice-light-en"));
}

// On a touchscreen the picture takes fingers as gestures (a tap clicks on the host); the pointer
// mode follows the setting.
TEST_F(SessionScreenTest, OnATouchscreenThePictureTakesFingersAsGestures)
{
    // The touchscreen exists before the view is built, and the test expects the view to start in
    // touch mode.
    QPointingDevice* touchscreen = QTest::createTouchDevice();
    open();
    SessionEngine* e = connected();
    (void)e;
    closeRoutes();
    RemoteView* view = screen()->remoteView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->touchMode());
    EXPECT_TRUE(view->testAttribute(Qt::WA_AcceptTouchEvents));
    // The control channel is where input reaches the host. Counting its messages from before the
    // tap means only what the tap sent is counted.
    FakeDataChannel* control = nullptr;
    for (const auto& channel : rtc.last()->channels)
        if (channel->label() == "control") control = channel.get();
    ASSERT_NE(control, nullptr);
    const std::size_t before = control->sent.size();
    // Straight to the view: offscreen there is no window for the window system to aim touches at.
    const QPointF at = view->rect().center();
    // Each event carries one point, with id 0, at the view's centre, given in both local and
    // global coordinates.
    const auto finger = [&](QEvent::Type type, QEventPoint::State state) {
        QTouchEvent event(type, touchscreen, Qt::NoModifier, {QEventPoint(0, state, at, view->mapToGlobal(at))});
        QCoreApplication::sendEvent(view, &event);
    };
    finger(QEvent::TouchBegin, QEventPoint::Pressed);
    finger(QEvent::TouchEnd, QEventPoint::Released);
    settle();
    // Only the count is checked; what the message holds is not.
    EXPECT_GT(control->sent.size(), before) << "the tap reached the host";
}

// The floating tools: the mark expands into a strip that collapses 6 s after the last click; a
// drag snaps the mark to the nearest edge, and at a corner the strip still lies inside the view.
class FloatingToolsTest : public SessionScreenTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FloatingToolsTest, ExpandCollapseAndSnapToAnEdge)
{
    const bool dark = GetParam();
    // The dark instance also uses French, so the two instances give two differently named
    // pictures.
    open(dark ? QStringLiteral("fr") : QStringLiteral("en"), dark);
    AppSettings settings = c->settings();
    // The setting is changed before connected(), so the session screen is built with floating
    // tools.
    settings.floatingSessionTools = true;
    runTask(c->updateSettings(settings));
    connected();
    closeRoutes();
    FloatingSessionTools* tools = screen()->floatingTools();
    ASSERT_NE(tools, nullptr);
    ASSERT_TRUE(tools->dock().has_value());
    // As with DockSnapper::initial, the mark starts on the right edge.
    EXPECT_EQ(tools->dock()->edge, DockEdge::right) << tools->dock()->toString().toStdString() << " in " << tools->width() << "x" << tools->height();
    EXPECT_FALSE(tools->isExpanded());

    tools->toggle();
    settle();
    EXPECT_TRUE(tools->isExpanded());
    EXPECT_TRUE(QRectF(tools->rect()).contains(tools->stripRect()));
    save(dark ? QStringLiteral("session-floating-dark-fr") : QStringLiteral("session-floating-light-en"));
    // At 5.9 s the strip is still open, and it closes by 6.1 s.
    clock.advance(5900ms);
    settle();
    EXPECT_TRUE(tools->isExpanded());
    clock.advance(200ms);
    settle();
    EXPECT_FALSE(tools->isExpanded()) << "collapsed 6 s after the last click";

    // A drag from the right edge to near the top left corner, released there.
    QWidget* mark = tools->childAt(tools->markRect().center().toPoint());
    ASSERT_NE(mark, nullptr);
    const QPointF from = mark->rect().center();
    // The target (60,40) in the tools' coordinates is converted through global coordinates into
    // the mark's coordinates.
    const QPointF to = mark->mapFromGlobal(tools->mapToGlobal(QPointF(60, 40)));
    const auto send = [&](QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, local, mark->mapToGlobal(local), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(mark, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Ten steps with the left button held. Step i is at from + (to − from)·i/10, so the last step
    // is exactly on the target.
    for (int i = 1; i <= 10; ++i) send(QEvent::MouseMove, from + (to - from) * i / 10, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    settle();
    ASSERT_TRUE(tools->dock().has_value());
    // Near the corner either edge may be the nearest, depending on the mark's size, so both are
    // accepted.
    EXPECT_TRUE(tools->dock()->edge == DockEdge::left || tools->dock()->edge == DockEdge::top)
        << tools->dock()->toString().toStdString();
    EXPECT_TRUE(QRectF(tools->rect()).contains(tools->markRect()));
    tools->toggle();
    settle();
    EXPECT_TRUE(QRectF(tools->rect()).contains(tools->stripRect())) << "the strip stays inside the view";
    save(dark ? QStringLiteral("session-floating-corner-dark-fr") : QStringLiteral("session-floating-corner-light-en"));
}

INSTANTIATE_TEST_SUITE_P(BothThemes, FloatingToolsTest, ::testing::Bool());

TEST_F(SessionScreenTest, TheFilesPanelWithoutAFileServiceListsNothingAndCannotSend)
{
    open();
    SessionEngine* e = c->connectTo(hostId, "pw1234");
    settle();
    QWidget host;
    // host is declared before panel, so panel is destroyed first and leaves host's children. host
    // therefore never deletes an object that lives on the stack.
    FilesPanel panel(e, clock, &fileChooser, &host);
    settle();
    // This session was never answered, so the panel lists nothing, is not busy, and keeps both
    // send and up disabled.
    EXPECT_FALSE(panel.busy());
    EXPECT_TRUE(panel.entries().empty());
    auto* send = panel.findChild<PvButton*>(QStringLiteral("sendFileButton"));
    ASSERT_NE(send, nullptr);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(panel.findChild<PvButton*>(QStringLiteral("upButton"))->isEnabled());
    // Uploads at the roots go to the first folder listed, "C:\" when none is.
    EXPECT_EQ(panel.uploadTarget(), "C:\\");
}

TEST_F(SessionScreenTest, EndEndsTellsTheHostAndClosesTheScreen)
{
    open();
    SessionEngine* e = connected();
    closeRoutes();
    QPointer<SessionEngine> watched(e);
    // The spy counts closeRequested from the live screen, and the click must emit it exactly once.
    QSignalSpy closed(screen(), &SessionScreen::closeRequested);
    QTest::mouseClick(screen()->toolbar()->findChild<QWidget*>(QStringLiteral("sessionEnd")), Qt::LeftButton);
    // Several settles give deferred work, such as sending the bye and removing the page, time to
    // finish.
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(signaling.sentOf<ByeMessage>().empty());
    EXPECT_TRUE(c->clientSessions().empty());
    EXPECT_EQ(screen(), nullptr);
}

TEST_F(SessionScreenTest, ClosingWhileTheRequestIsOutSaysByeAndForgetsTheSession)
{
    open();
    SessionEngine* e = c->connectTo(hostId, "pw1234");
    shell_->openSession(e);
    settle();
    screen()->requestClose();
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_FALSE(signaling.sentOf<ByeMessage>().empty());
    EXPECT_TRUE(c->clientSessions().empty());
    EXPECT_EQ(screen(), nullptr);
}

TEST_F(SessionScreenTest, TheEndViewNamesTheReasonAndTheDurationRoundedUp)
{
    open(QStringLiteral("fr"));
    SessionEngine* e = connected();
    closeRoutes();
    // 61 s pass before the bye arrives, so the end view rounds the duration up to 2 min.
    clock.advance(61s);
    ByeMessage bye;
    // The bye carries this session's request id.
    bye.req = e->state().requestId;
    bye.reason = "ended_by_host";
    signaling.deliver(bye);
    for (int i = 0; i < 5; ++i) settle();
    // Either end phase is accepted. The message is taken from the bye's reason.
    ASSERT_TRUE(e->phase() == SessionPhase::ended || e->phase() == SessionPhase::failed) << sessionPhaseName(e->phase());
    EXPECT_EQ(screen()->bodyText(), QStringLiteral("Session terminée par l'hôte"));
    EXPECT_EQ(screen()->durationText(), QStringLiteral("Session avec 987 654 324, 2 min"));
    save(QStringLiteral("session-ended-light-fr"));

    QTest::mouseClick(screen()->findChild<QWidget*>(QStringLiteral("sessionClose")), Qt::LeftButton);
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_EQ(screen(), nullptr);
    EXPECT_TRUE(c->clientSessions().empty());
    // Closing the end view forgets the session and leaves one history record.
    EXPECT_EQ(c->history().size(), 1u);
}

TEST_F(SessionScreenTest, ARefusedRequestShowsNoDuration)
{
    open();
    SessionEngine* e = c->connectTo(hostId, "pw1234");
    shell_->openSession(e);
    settle();
    AnswerMessage refusal;
    refusal.req = e->state().requestId;
    // A refusal arrives before the session has any duration, so none is shown.
    refusal.accepted = false;
    refusal.reason = "declined";
    signaling.deliver(refusal);
    settle();
    EXPECT_EQ(screen()->bodyText(), QStringLiteral("The request was refused."));
    EXPECT_TRUE(screen()->durationText().isEmpty());
    save(QStringLiteral("session-refused-dark-en"));
}

TEST_F(SessionScreenTest, ALiveHostedSessionHasABannerWhoseStopEndsIt)
{
    open(QStringLiteral("fr"));
    AppSettings s = c->settings();
    // Auto-accept is turned on before the request arrives, so the request below, sent with the
    // current session password, is accepted without a prompt.
    s.autoAcceptSessionPassword = true;
    s.miniWhenHosted = false;
    runTask(c->updateSettings(s));
    deliver(request(callerId, c->sessionPassword()));
    ASSERT_EQ(c->hostSessions().size(), 1u);
    // The banner appears once the host's peer connection is connected.
    rtc.last()->setStateForTests(PeerConnectionState::connected);
    settle();
    ASSERT_EQ(shell_->banners().size(), 1u);
    HostBanner* banner = shell_->banners().front();
    EXPECT_TRUE(banner->text().startsWith(QStringLiteral("Votre écran est contrôlé par"))) << banner->text().toStdString();
    save(QStringLiteral("host-banner-light-fr"));

    // Stop ends the hosted session and removes its banner.
    QTest::mouseClick(banner->findChild<QWidget*>(QStringLiteral("bannerStop")), Qt::LeftButton);
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_TRUE(c->hostSessions().empty());
    EXPECT_TRUE(shell_->banners().empty());
}

// The controller's camera over the host's shell: shown mirrored while it sends, closed by the host
// user until the camera stops and starts again.
TEST_F(SessionScreenTest, TheControllersCameraShowsMirroredOnTheHostUntilClosed)
{
    open(QStringLiteral("en"), true);
    AppSettings s = c->settings();
    s.autoAcceptSessionPassword = true;
    s.miniWhenHosted = false;
    runTask(c->updateSettings(s));
    deliver(request(callerId, c->sessionPassword()));
    ASSERT_EQ(c->hostSessions().size(), 1u);
    SessionEngine* e = c->hostSessions().front();
    rtc.last()->setStateForTests(PeerConnectionState::connected);
    settle();
    HostCameraPip* pip = window_->findChild<HostCameraPip*>(QStringLiteral("hostCameraPip"));
    ASSERT_NE(pip, nullptr);
    EXPECT_FALSE(pip->isVisible()) << "no camera yet";

    // A picture red on its left half, blue on its right: mirrored, blue comes first.
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = picture.width() / 2; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(0, 0, 255));
    const auto startCamera = [&] {
        auto track = std::make_shared<FakeMediaStreamTrack>(MediaKind::video, "camera", true);
        // Each start builds a new track and stream. The frame is pushed after the stream is set.
        e->cameraRenderer().setStream(std::make_shared<MediaStream>("cam", std::vector<std::shared_ptr<MediaStreamTrack>>{track}));
        track->pushFrameForTests(picture);
        settle();
    };
    startCamera();
    ASSERT_TRUE(pip->isVisible());
    // The picture-in-picture lies entirely within its parent.
    EXPECT_TRUE(QRect(QPoint(), pip->parentWidget()->size()).contains(pip->geometry()));
    const QImage shown = pip->grab().toImage();
    const QRgb left = shown.pixel(30, shown.height() / 2);
    const QRgb right = shown.pixel(shown.width() - 30, shown.height() / 2);
    EXPECT_GT(qBlue(left), qRed(left)) << "mirrored";
    EXPECT_GT(qRed(right), qBlue(right));
    save(QStringLiteral("host-camera-dark-en"));

    // Dismissing hides it. Clearing the stream and starting a new one is what shows it again.
    pip->dismiss();
    settle();
    EXPECT_FALSE(pip->isVisible());
    e->cameraRenderer().setStream(nullptr);
    settle();
    startCamera();
    EXPECT_TRUE(pip->isVisible()) << "a camera that starts again shows again";
}

TEST_F(SessionScreenTest, TheHistoryListsSessionsAndClearsAtOnce)
{
    struct Case {
        std::int64_t seconds;
        const char* minutes;
    };
    // Minutes round up: 0→0, 1→1, 60→1, 61→2, and 3541 s (59.02 min) → 60.
    for (const Case& k : {Case{0, "0 min"}, Case{1, "1 min"}, Case{60, "1 min"}, Case{61, "2 min"}, Case{3541, "60 min"}})
        EXPECT_EQ(HistoryRow::minutes(k.seconds), QString::fromLatin1(k.minutes)) << k.seconds;

    std::vector<SessionRecord> old;
    SessionRecord named{.id = "a", .remotePvId = "123456782", .remoteName = "Ann"};
    named.startedAt = clock.now() - 2h;
    named.durationS = 61;
    named.transport = Transport::relay;
    SessionRecord unnamed{.id = "b", .remotePvId = "987654324", .direction = SessionDirection::incoming};
    unnamed.startedAt = clock.now() - 3h;
    old = {named, unnamed};
    // A named record shows the name, then the grouped ID, and an unnamed one shows only the ID.
    EXPECT_EQ(HistoryRow::title(named), QStringLiteral("Ann, 123 456 782"));
    EXPECT_EQ(HistoryRow::title(unnamed), QStringLiteral("987 654 324"));
    // The records are saved to a store built on the fixture's own backends before open() calls
    // start(), so the history screen lists both.
    runTask(LocalStore(preferences, secure, protection, clock).saveHistory(old));
    open();
    // Page index 2 of the shell holds the history screen.
    shell_->select(2);
    settle();
    auto* history = window_->findChild<HistoryScreen*>();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->rowCount(), 2);
    save(QStringLiteral("history-light-en"));
    // The theme and language are switched on the open window, without rebuilding it.
    PvTheme::dark().apply(window_.get());
    setInterfaceLanguage(window_.get(), QStringLiteral("fr"));
    settle();
    save(QStringLiteral("history-dark-fr"));

    // A single click clears everything without a confirmation step: the rows are gone and the
    // clear button hides.
    QTest::mouseClick(history->clearButton(), Qt::LeftButton);
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_TRUE(c->history().empty());
    EXPECT_EQ(history->rowCount(), 0);
    EXPECT_TRUE(history->clearButton()->isHidden());
}

}  // namespace
}  // namespace pv::test
