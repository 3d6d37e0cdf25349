// A full session between two profiles of the real program on one X display: the controller sees a
// known pattern of the host's screen in its window, clicks and types onto it, both sides chat, a file
// dropped on the picture lands in the host's Downloads, the host stops the session from its banner,
// and both histories list it.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include "app/services/ids/pv_ids.h"
#include "tests/e2e/program_fixture.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <mutex>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

// X11 last: its macros (Bool, Status, None) break Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace pv::test {
namespace {

using namespace std::chrono_literals;

// A window of four coloured quarters on the display, which records the clicks and the text typed
// into it (it takes the keyboard focus when clicked).
class PatternWindow final {
public:
    static constexpr QRgb colours[4] = {0xffe62828, 0xff28c83c, 0xff2850e6, 0xfff0d21e};

    explicit PatternWindow(QRect where) : rect_(where)
    {
        d_ = XOpenDisplay(nullptr);
        if (!d_) return;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0;
        a.event_mask = ExposureMask | ButtonPressMask | KeyPressMask;
        w_ = XCreateWindow(d_, DefaultRootWindow(d_), where.x(), where.y(), static_cast<unsigned>(where.width()),
                           static_cast<unsigned>(where.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
        XMapRaised(d_, w_);
        XSync(d_, False);
        thread_ = std::thread([this] { run(); });
    }
    ~PatternWindow()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (d_) XCloseDisplay(d_);
    }
    // The centre of quarter i (0 top left, 1 top right, 2 bottom left, 3 bottom right), on the screen.
    QPoint centre(int i) const
    {
        const int w = rect_.width() / 2, h = rect_.height() / 2;
        return rect_.topLeft() + QPoint((i % 2) * w + w / 2, (i / 2) * h + h / 2);
    }
    int clicks() const
    {
        std::lock_guard lock(m_);
        return clicks_;
    }
    std::string typed() const
    {
        std::lock_guard lock(m_);
        return typed_;
    }

private:
    void paint()
    {
        GC gc = XCreateGC(d_, w_, 0, nullptr);
        const int w = rect_.width() / 2, h = rect_.height() / 2;
        for (int i = 0; i < 4; ++i) {
            XSetForeground(d_, gc, colours[i] & 0xffffff);
            XFillRectangle(d_, w_, gc, (i % 2) * w, (i / 2) * h, static_cast<unsigned>(w), static_cast<unsigned>(h));
        }
        XFreeGC(d_, gc);
        XFlush(d_);
    }
    void run()
    {
        while (!stop_) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == Expose) {
                    paint();
                } else if (e.type == ButtonPress) {
                    XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
                    std::lock_guard lock(m_);
                    ++clicks_;
                } else if (e.type == KeyPress) {
                    char buf[16];
                    KeySym sym;
                    const int n = XLookupString(&e.xkey, buf, sizeof buf, &sym, nullptr);
                    std::lock_guard lock(m_);
                    typed_.append(buf, static_cast<std::size_t>(std::max(n, 0)));
                }
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    QRect rect_;
    Display* d_ = nullptr;
    Window w_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex m_;
    int clicks_ = 0;
    std::string typed_;
};

QSize displaySize()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) return {};
    const QSize s(DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
    XCloseDisplay(d);
    return s;
}

// Where a point of the host's screen appears in the remote view (the picture letterboxed in it).
QPoint shownAt(const QRect& view, QSize screen, QPoint hostPoint)
{
    const double scale = std::min(double(view.width()) / screen.width(), double(view.height()) / screen.height());
    const double left = view.x() + (view.width() - screen.width() * scale) / 2;
    const double top = view.y() + (view.height() - screen.height() * scale) / 2;
    return {int(left + hostPoint.x() * scale), int(top + hostPoint.y() * scale)};
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 70 && std::abs(qGreen(a) - qGreen(b)) < 70 && std::abs(qBlue(a) - qBlue(b)) < 70;
}

// A press at `from`, a slow move to `to` and a release there: a drag and drop with real input.
void dragAndDrop(QPoint from, QPoint to)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XTestFakeMotionEvent(d, -1, from.x(), from.y(), CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(100ms);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    for (int i = 1; i <= 40; ++i) {
        const QPoint p = from + (to - from) * i / 40;
        XTestFakeMotionEvent(d, -1, p.x(), p.y(), CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(30ms);
    }
    std::this_thread::sleep_for(400ms);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

QByteArray sha256(const std::filesystem::path& path)
{
    QFile f(QString::fromStdString(path.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

TEST_F(ProgramTest, TwoProfilesHoldAFullSessionThroughTheirWindows)
{
    // The host has its own HOME, whose Downloads folder the XDG user dirs name.
    const std::filesystem::path hostHome = dir / "host-home";
    std::filesystem::create_directories(hostHome / "Downloads");
    std::filesystem::create_directories(dir / "home" / "config");
    std::ofstream(dir / "home" / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    ProgramProcess::Options hostOptions = options("host", "fr", "light");
    hostOptions.env["HOME"] = hostHome.string();
    ProgramProcess host(hostOptions);
    ProgramProcess controller(options("ctl", "en", "dark"));
    const AtspiNode hostApp = tree.application(host.pid());
    const AtspiNode ctlApp = tree.application(controller.pid());
    ASSERT_TRUE(hostApp && ctlApp);
    const std::string hostId = registeredId(host);
    const std::string ctlId = registeredId(controller);
    ASSERT_FALSE(hostId.empty()) << host.logText();
    ASSERT_FALSE(ctlId.empty()) << controller.logText();
    ASSERT_TRUE(tree.findByName(hostApp, "Partager l'invitation", "push button"));
    ASSERT_TRUE(tree.findByName(ctlApp, "Share invitation", "push button"));
    place(host.pid(), 0, 0);
    place(controller.pid(), 1120, 0);

    // The host's password, through its invitation: Share invitation, then Copy.
    raise(host.pid());
    const AtspiNode share = tree.findByName(hostApp, "Partager l'invitation", "push button");
    ASSERT_TRUE(share) << tree.dump(hostApp);
    clickAt(share.extents());
    ASSERT_TRUE(waitFor([&] { return tree.findAll(hostApp, [](const AtspiNode& n) { return n.name() == "Copier"; }).size() >= 2; }))
        << tree.dump(hostApp);
    const AtspiNode copy = tree.findLastByName(hostApp, "Copier", "push button");  // the dialog's, not the ID box's
    ASSERT_TRUE(copy) << tree.dump(hostApp);
    saveScreenshot("invitation-light-fr");
    clickAt(copy.extents());
    std::string invitation;
    ASSERT_TRUE(waitFor([&] { return (invitation = clipboardText()).find("mot de passe") != std::string::npos; }))
        << invitation << host.logText();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("mot de passe ([A-Za-z0-9]{6})\\)")).match(QString::fromStdString(invitation));
    ASSERT_TRUE(m.hasMatch()) << invitation;
    const std::string password = m.captured(1).toStdString();
    EXPECT_NE(invitation.find("peraview://" + hostId), std::string::npos);

    // The controller types the ID and the password.
    raise(controller.pid());
    const AtspiNode idField = tree.findByName(ctlApp, "Remote device ID", "text");
    ASSERT_TRUE(idField) << tree.dump(ctlApp);
    clickAt(idField.extents());
    typeText(hostId);
    pressKey("Return");
    const AtspiNode passwordField = tree.findByName(ctlApp, "Remote device password", "text");
    ASSERT_TRUE(passwordField) << tree.dump(ctlApp);
    typeText(password);
    saveScreenshot("connect-sheet-typed-dark-en");
    const auto asked = std::chrono::steady_clock::now();
    pressKey("Return");

    // The host shows its request dialog and accepts.
    const AtspiNode accept = tree.findByName(hostApp, "Accepter", "push button", 20s);
    ASSERT_TRUE(accept) << tree.dump(hostApp) << host.logText();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    std::printf("[figure] connect to the host's request dialog: %lld ms\n", static_cast<long long>(ms.count()));
    EXPECT_TRUE(tree.findByName(hostApp, "Autoriser le contrôle du clavier et de l'écran", "check box"));
    raise(host.pid());
    saveScreenshot("request-dialog-light-fr");
    // A known picture on the host's screen, away from both windows.
    PatternWindow pattern(QRect(40, 780, 640, 200));
    clickAt(accept.extents());

    // The controller's window shows the host's screen; its fingerprint is asked for once.
    const AtspiNode ok = tree.findByName(ctlApp, "OK", "push button", 30s);
    ASSERT_TRUE(ok) << tree.dump(ctlApp) << controller.logText();
    EXPECT_TRUE(tree.find(
        hostApp, [](const AtspiNode& n) { return n.name().rfind("Votre écran est contrôlé par", 0) == 0; }, 30s))
        << tree.dump(hostApp) << host.logText();
    saveScreenshot("session-fingerprint-dark-en");
    clickAt(ok.extents());
    const AtspiNode view = tree.findByName(ctlApp, "Remote screen", {}, 10s);
    ASSERT_TRUE(view) << tree.dump(ctlApp);
    const QRect viewRect = view.extents();
    const QSize screen = displaySize();
    const std::filesystem::path shot = dir / "shot.png";
    bool seen = false;
    const auto shownBy = std::chrono::steady_clock::now() + 20s;
    while (!seen && std::chrono::steady_clock::now() < shownBy) {
        std::this_thread::sleep_for(300ms);
        if (!pv::test::screenshot(shot.string())) continue;
        const QImage image(QString::fromStdString(shot.string()));
        seen = true;
        for (int i = 0; i < 4; ++i)
            seen = seen && near(image.pixel(shownAt(viewRect, screen, pattern.centre(i))), PatternWindow::colours[i]);
    }
    EXPECT_TRUE(seen) << "the pattern is not in the controller's window";
    const auto live = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    std::printf("[figure] connect to the host's pattern in the controller's window: %lld ms\n",
                static_cast<long long>(live.count()));
    saveScreenshot("session-live-e2e");

    // A click on the pattern's picture lands on the pattern; typed text follows it there.
    const QPoint target = shownAt(viewRect, screen, pattern.centre(0));
    clickAt(QRect(target, QSize(1, 1)));
    EXPECT_TRUE(waitFor([&] { return pattern.clicks() > 0; }, 10s)) << host.logText();
    // The keyboard focus is now the pattern's (the host's input went there): the keys go to the
    // controller's window directly, so the host's typing does not come back to it.
    const std::string ctlWindow = windowId(controller.pid());
    ASSERT_FALSE(ctlWindow.empty());
    [[maybe_unused]] const int typed = std::system(("xdotool type --window " + ctlWindow + " --delay 80 hello").c_str());
    EXPECT_TRUE(waitFor([&] { return pattern.typed().find("hello") != std::string::npos; }, 10s))
        << "typed: " << pattern.typed() << "\n" << host.logText();

    // Chat from the controller's panel to the host's banner, and back.
    raise(controller.pid());
    const AtspiNode chatTool = tree.findByName(ctlApp, "Chat", "push button");
    ASSERT_TRUE(chatTool) << tree.dump(ctlApp);
    clickAt(chatTool.extents());
    const AtspiNode ctlInput = tree.findByName(ctlApp, "Write a message", "text");
    ASSERT_TRUE(ctlInput) << tree.dump(ctlApp);
    clickAt(ctlInput.extents());
    typeText("Hi from the controller");
    pressKey("Return");
    const AtspiNode expand = tree.findByName(hostApp, "Agrandir la fenêtre");
    ASSERT_TRUE(expand) << tree.dump(hostApp);
    clickAt(expand.extents());
    // The window grows back from its compact form: wait until the banner's Chat button stands still.
    raise(host.pid());
    AtspiNode hostChat;
    QRect last;
    ASSERT_TRUE(waitFor(
        [&] {
            std::this_thread::sleep_for(300ms);
            hostChat = tree.findByName(hostApp, "Chat", "push button", 0ms);
            const QRect now = hostChat ? hostChat.extents() : QRect();
            const bool still = !now.isEmpty() && now == last;
            last = now;
            return still;
        },
        10s))
        << tree.dump(hostApp);
    clickAt(hostChat.extents());
    EXPECT_TRUE(tree.findByName(hostApp, "Hi from the controller")) << tree.dump(hostApp);
    const AtspiNode hostInput = tree.findByName(hostApp, "Écrire un message", "text");
    ASSERT_TRUE(hostInput) << tree.dump(hostApp);
    clickAt(hostInput.extents());
    typeText("Bonjour du poste");
    pressKey("Return");
    EXPECT_TRUE(tree.findByName(ctlApp, "Bonjour du poste")) << tree.dump(ctlApp);
    saveScreenshot("session-chat-e2e");
    const AtspiNode closeChat = tree.findLastByName(hostApp, "Fermer", "push button");
    if (closeChat) clickAt(closeChat.extents());

    // A file dropped on the picture arrives in the host's Downloads, whole.
    const std::filesystem::path payload = dir / "payload.bin";
    {
        std::mt19937 random(7);
        std::ofstream out(payload, std::ios::binary);
        for (int i = 0; i < 3 * 1024 * 1024 / 4; ++i) {
            const std::uint32_t v = random();
            out.write(reinterpret_cast<const char*>(&v), sizeof v);
        }
    }
    const pid_t source = ::fork();
    if (source == 0) {
        ::execl(PV_DRAG_SOURCE, PV_DRAG_SOURCE, payload.c_str(), "720", "780", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(source, 0);
    std::this_thread::sleep_for(1500ms);
    dragAndDrop(QPoint(800, 840), viewRect.center());
    const std::filesystem::path arrived = hostHome / "Downloads" / "payload.bin";
    const bool whole = waitFor(
        [&] {
            std::error_code ec;
            return std::filesystem::file_size(arrived, ec) == std::filesystem::file_size(payload) && !ec;
        },
        40s);
    ::kill(source, SIGTERM);
    ::waitpid(source, nullptr, 0);
    EXPECT_TRUE(whole) << controller.logText() << host.logText();
    if (whole) {
        EXPECT_EQ(sha256(arrived), sha256(payload));
    }
    saveScreenshot("session-files-e2e");

    // The host stops the session from its banner; the controller shows the end view.
    const AtspiNode stop = tree.findByName(hostApp, "Arrêter", "push button");
    ASSERT_TRUE(stop) << tree.dump(hostApp);
    clickAt(stop.extents());
    EXPECT_TRUE(tree.findByName(ctlApp, "Session ended by the host", {}, 20s)) << tree.dump(ctlApp);
    saveScreenshot("session-ended-e2e");
    const AtspiNode close = tree.findByName(ctlApp, "Close", "push button");
    ASSERT_TRUE(close) << tree.dump(ctlApp);
    clickAt(close.extents());

    // Both histories list the session.
    const auto hasRowWith = [&](const AtspiNode& app, const std::string& id) {
        return tree.find(app, [&](const AtspiNode& n) {
            return n.name().find(PvIds::format(id)) != std::string::npos && n.name().find(',') != std::string::npos;
        }, 10s);
    };
    raise(controller.pid());
    const AtspiNode ctlHistory = tree.findByName(ctlApp, "History");
    ASSERT_TRUE(ctlHistory) << tree.dump(ctlApp);
    clickAt(ctlHistory.extents());
    EXPECT_TRUE(tree.findByName(ctlApp, "Clear history")) << tree.dump(ctlApp);
    EXPECT_TRUE(hasRowWith(ctlApp, hostId) || tree.findByName(ctlApp, PvIds::format(hostId))) << tree.dump(ctlApp);
    raise(host.pid());
    const AtspiNode hostHistory = tree.findByName(hostApp, "Historique");
    ASSERT_TRUE(hostHistory) << tree.dump(hostApp);
    clickAt(hostHistory.extents());
    EXPECT_TRUE(tree.findByName(hostApp, "Effacer l'historique")) << tree.dump(hostApp);
    EXPECT_TRUE(hasRowWith(hostApp, ctlId) || tree.findByName(hostApp, PvIds::format(ctlId))) << tree.dump(hostApp);
    saveScreenshot("history-e2e");

    EXPECT_EQ(controller.stop(), 0);
    EXPECT_EQ(host.stop(), 0);
}

}  // namespace
}  // namespace pv::test
