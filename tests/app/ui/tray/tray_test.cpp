// The tray menu for each state of the controller, and the tray service in the shell on a fake tray.
#include <QSignalSpy>

#include "app/l10n/l10n.h"
#include "app/services/session/session_engine.h"
#include "app/ui/tray/tray_menu.h"
#include "app/ui/tray/tray_service.h"
#include "tests/app/ui/shell/desktop_screens_fixture.h"
#include "tests/support/run_task.h"

namespace pv::test {
namespace {

using namespace std::chrono_literals;

// Reduces a menu to its keys, with each separator as "-", so whole layouts compare as one list.
std::vector<std::string> keysOf(const std::vector<TrayMenuItem>& items)
{
    std::vector<std::string> out;
    for (const TrayMenuItem& i : items) out.push_back(i.kind == TrayMenuItem::Kind::separator ? "-" : i.key);
    return out;
}

// Throws when the key is missing, so the test fails with the key named rather than reading a bad
// reference.
const TrayMenuItem& item(const std::vector<TrayMenuItem>& items, const std::string& key)
{
    for (const TrayMenuItem& i : items)
        if (i.key == key) return i;
    throw std::runtime_error("no item " + key);
}

// Tests the pure menu builder. Without an ID there is no id or pw row, and copy_id is disabled.
// With an ID and one live session, those rows and end_all appear.
TEST(TrayMenu, ItemsAndStatusFollowTheState)
{
    const TrayLabels en = TrayLabels::of(resolveL10n(QStringLiteral("en")));
    TrayState s;
    s.signaling = SignalingStatus::connected;
    // Before the device has an ID.
    auto menu = trayMenu(s, en);
    EXPECT_EQ(keysOf(menu), (std::vector<std::string>{"status", "-", "open", "copy_id", "renew", "incoming", "-",
                                                      "settings", "quit"}));
    EXPECT_TRUE(item(menu, "copy_id").disabled);
    EXPECT_EQ(item(menu, "status").label, QStringLiteral("Ready to receive connections"));
    // In a default state accepting incoming is on, so the toggle starts ticked.
    EXPECT_TRUE(item(menu, "incoming").checked);

    s.myId = "482913670";
    s.sessionPassword = "Tz7kQm";
    s.liveSessions = 1;
    menu = trayMenu(s, en);
    EXPECT_EQ(keysOf(menu), (std::vector<std::string>{"status", "id", "pw", "-", "open", "copy_id", "renew", "incoming",
                                                      "end_all", "-", "settings", "quit"}));
    EXPECT_EQ(item(menu, "id").label, QStringLiteral("ID 482 913 670"));
    EXPECT_EQ(item(menu, "pw").label, QStringLiteral("Password Tz7kQm"));
    EXPECT_FALSE(item(menu, "copy_id").disabled);

    struct Case {
        std::function<void(TrayState&)> change;
        QString status;
    };
    // Each case changes its own copy of the base state, so statuses are checked one change at a
    // time, never combined. The controller's name is trimmed, and an empty name falls back to the
    // grouped ID.
    const Case cases[] = {
        {[](TrayState& t) { t.settings.acceptsIncoming = false; }, QStringLiteral("Incoming access disabled")},
        {[](TrayState& t) { t.signaling = SignalingStatus::disconnected; }, QStringLiteral("Offline, retrying")},
        {[](TrayState& t) { t.connectedControlling = 2; }, QStringLiteral("2 active session(s)")},
        {[](TrayState& t) { t.controlledBy = std::pair{std::string("  Ana "), std::string("123456782")}; },
         QStringLiteral("Controlled by Ana")},
        {[](TrayState& t) { t.controlledBy = std::pair{std::string(""), std::string("123456782")}; },
         QStringLiteral("Controlled by 123 456 782")},
    };
    for (const Case& k : cases) {
        TrayState t = s;
        k.change(t);
        EXPECT_EQ(trayStatusText(t, en), k.status);
    }
    // The labels follow the language they were built from, so in French the quit item is
    // translated.
    const TrayLabels fr = TrayLabels::of(resolveL10n(QStringLiteral("fr")));
    EXPECT_EQ(item(trayMenu(s, fr), "quit").label, QStringLiteral("Quitter Peraview"));
}

// The tray's language is the settings' one; these tests read the English menu.
class TrayTest : public DesktopScreensTest {
protected:
    // start() runs first so the locale can be set to English before the window opens. open() then
    // skips its own start, because the controller is already ready.
    void openEnglish()
    {
        start();
        runTask(c->updateSettings(c->settings().copyWith({.locale = "en"})));
        open();
    }
};

// Two password renewals 100 ms apart cause no rebuild 149 ms after the second and exactly one at
// 150 ms. Each change therefore restarts the 150 ms wait rather than adding a rebuild.
TEST_F(TrayTest, TheShellInstallsTheIconOnceReadyAndRebuildsOnce150MsAfterABurst)
{
    openEnglish();
    TrayService* service = shell_->tray();
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(tray.shown);
    EXPECT_EQ(tray.toolTip, QStringLiteral("Peraview"));
    EXPECT_TRUE(shell_->hasTray());
    ASSERT_NE(tray.item("id"), nullptr);

    // Lets any rebuild triggered by opening run before the count is taken.
    clock.advance(1s);
    const int before = service->rebuildCountForTests();
    c->renewSessionPassword();
    clock.advance(100ms);
    c->renewSessionPassword();
    clock.advance(149ms);
    EXPECT_EQ(service->rebuildCountForTests(), before);
    clock.advance(1ms);
    EXPECT_EQ(service->rebuildCountForTests(), before + 1);
    EXPECT_EQ(tray.item("pw")->label, QStringLiteral("Password ") + QString::fromStdString(c->sessionPassword()));

    // Once the fake tray reports itself unavailable, the shell no longer counts as having a tray.
    tray.available = false;
    EXPECT_FALSE(shell_->hasTray());  // closing the window would then quit
}

// Traces each menu action. incoming toggles the setting, copy_id copies the grouped ID, settings
// shows the window on tab 3, and a left press shows the window.
TEST_F(TrayTest, MenuActions)
{
    openEnglish();
    tray.choose("incoming");
    settle();
    EXPECT_FALSE(c->settings().acceptsIncoming);
    // 200 ms passes the 150 ms rebuild wait, so the menu now reflects the changed setting.
    clock.advance(200ms);
    EXPECT_FALSE(tray.item("incoming")->checked);
    EXPECT_EQ(tray.item("status")->label, QStringLiteral("Incoming access disabled"));

    tray.choose("copy_id");
    settle();
    EXPECT_EQ(clipboard.text, std::optional<std::string>("482 913 670"));

    window.visible = false;
    tray.choose("settings");
    settle();
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(shell_->selectedIndex(), 3);

    window.visible = false;
    tray.pressLeft();
    EXPECT_TRUE(window.visible);

    // The language of the settings relabels the menu at the next rebuild.
    EXPECT_EQ(tray.item("quit")->label, QStringLiteral("Quit Peraview"));
    runTask(c->updateSettings(c->settings().copyWith({.locale = "fr"})));
    settle();
    // Past the rebuild wait again, after which the French quit label appears.
    clock.advance(200ms);
    EXPECT_EQ(tray.item("quit")->label, QStringLiteral("Quitter Peraview"));
}

// With two outgoing sessions, quitting from the tray ends both with reason ended_by_host, hides
// the icon and emits quitRequested once.
TEST_F(TrayTest, QuitEndsEverySessionThenAsksToQuit)
{
    open();
    SessionEngine* a = c->connectTo("123456782", "Tz7kQm");
    SessionEngine* b = c->connectTo("987654324", "Tz7kQm");
    ASSERT_TRUE(a && b);
    settle();
    QSignalSpy quit(shell_, &AppShell::quitRequested);
    tray.choose("quit");
    settle();
    EXPECT_EQ(quit.count(), 1);
    EXPECT_FALSE(tray.shown);
    for (SessionEngine* e : c->clientSessions()) EXPECT_EQ(e->state().endReason, "ended_by_host");
}

}  // namespace
}  // namespace pv::test
