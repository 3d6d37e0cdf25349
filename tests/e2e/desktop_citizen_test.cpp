// The real program on a desktop with a tray host (trayer), xdg-utils and a real peraview-server: the
// tray icon and its menu, running in the background, links through xdg-open, the link handler's
// registration, presence in the address book and launch at login.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/services/ids/pv_ids.h"
#include "tests/e2e/program_fixture.h"

namespace pv::test {
namespace {

using namespace std::chrono_literals;

// The command's output without its trailing newline.
std::string shell(const std::string& command)
{
    std::string out = commandOutput(command);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The program's XDG folders, for the desktop tools the test runs itself.
std::string xdgEnv(const std::filesystem::path& home)
{
    return "XDG_CONFIG_HOME='" + (home / "config").string() + "' XDG_DATA_HOME='" + (home / "data").string() + "' ";
}

// The tray host's window (trayer holds the embedded icons), its screen rectangle.
QRect trayArea()
{
    const std::string id = shell("xdotool search --onlyvisible --class trayer | head -n1");
    if (id.empty()) return {};
    const std::string geometry = shell("xdotool getwindowgeometry --shell " + id);
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream in(geometry);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
        if (line.rfind("WIDTH=", 0) == 0) w = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) h = std::stoi(line.substr(7));
    }
    return {x, y, w, h};
}

void rightClickAt(const QPoint& p)
{
    shell("xdotool mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " sleep 0.05 click 3");
}

bool isButton(const AtspiNode& n)
{
    const std::string role = n.role();
    return role.find("button") != std::string::npos || role == "check box";
}

TEST_F(ProgramTest, TheTrayIconsMenuQuitsAndClosingTheWindowKeepsTheProgramInTheBackground)
{
    ProgramProcess a(options("a", "en", "light"));
    const AtspiNode app = tree.application(a.pid());
    ASSERT_TRUE(app) << a.logText();
    ASSERT_FALSE(registeredId(a).empty()) << a.logText();

    // The icon sits in trayer, which grows from nothing to the icon's width.
    QRect area;
    ASSERT_TRUE(waitFor([&] { return (area = trayArea()).width() >= 16; }, 10s)) << "tray " << area.width();

    // Closing the window with run-in-background (the default) only hides it.
    const AtspiNode frame = tree.find(app, [](const AtspiNode& n) { return n.name() == "Peraview"; });
    ASSERT_TRUE(frame);
    raise(a.pid());
    pressKey("alt+F4");  // openbox asks the window to close (WM_DELETE_WINDOW)
    ASSERT_TRUE(waitFor([&] { return !hasVisibleWindow(a.pid()); }, 5s));
    EXPECT_FALSE(a.waitExit(1s).has_value());
    EXPECT_GE(trayArea().width(), 16);

    // The icon's menu: "Quit Peraview", its last entry, ends the program. The menu is a popup that
    // holds the keyboard (the accessibility bus does not list tray menus), so real keys choose it.
    rightClickAt(area.center());
    std::this_thread::sleep_for(800ms);
    saveScreenshot("tray-menu-light-en");
    pressKey("Up");
    pressKey("Return");
    const auto code = a.waitExit(15s);
    ASSERT_TRUE(code.has_value()) << a.logText();
    EXPECT_EQ(*code, 0);
}

TEST_F(ProgramTest, XdgOpenOfALinkReachesTheRunningProgramThroughItsRegisteredEntry)
{
    ProgramProcess a(options("a", "en", "dark"));
    const AtspiNode app = tree.application(a.pid());
    ASSERT_TRUE(app) << a.logText();
    ASSERT_FALSE(registeredId(a).empty()) << a.logText();
    const std::filesystem::path home = dir / "home";
    const std::filesystem::path entry = home / "data" / "applications" / "peraview-a.desktop";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(entry); }, 10s)) << a.logText();
    ASSERT_TRUE(waitFor([&] {
        return shell(xdgEnv(home) + "xdg-mime query default x-scheme-handler/peraview") == "peraview-a.desktop";
    }, 10s)) << shell(xdgEnv(home) + "xdg-mime query default x-scheme-handler/peraview");

    shell(xdgEnv(home) + "xdg-open 'peraview://123456782?pw=Tz7kQm' >/dev/null 2>&1");
    const AtspiNode field = tree.findByName(app, "Remote device password", "text", 15s);
    ASSERT_TRUE(field) << tree.dump(app);
    EXPECT_EQ(field.text(), "Tz7kQm");
    EXPECT_FALSE(a.waitForLog("peraview: ", 300ms));  // nothing connects before Connect
    EXPECT_EQ(a.stop(), 0);
}

TEST_F(ProgramTest, TheAddressBookShowsAContactOnlineWhileItsProgramRuns)
{
    auto b = std::make_unique<ProgramProcess>(options("b", "en", "light", {"--background"}));
    const std::string bId = registeredId(*b);
    ASSERT_TRUE(PvIds::isValid(bId)) << b->logText();
    // A's address book holds B before A starts.
    const std::string contacts = "[{\\\"id\\\":\\\"c1\\\",\\\"pv_id\\\":\\\"" + bId +
                                 "\\\",\\\"name\\\":\\\"Bob\\\",\\\"tags\\\":[],\\\"trusted\\\":false}]";
    ProgramProcess::writePreferences(dir / "home", "a",
                                     "{\"pv.settings\":\"{\\\"locale\\\":\\\"en\\\"}\",\"pv.contacts\":\"" + contacts + "\"}");
    ProgramProcess a(options("a", "en", "light"));
    const AtspiNode app = tree.application(a.pid());
    ASSERT_TRUE(app) << a.logText();
    const AtspiNode nav = navItem(app, "Address book");
    ASSERT_TRUE(nav) << tree.dump(app);
    clickAt(nav.extents());
    const std::string online = PvIds::format(bId) + ", online, Last connection never";
    ASSERT_TRUE(tree.findByName(app, online, {}, 20s)) << tree.dump(app);
    saveScreenshot("contacts-online-light-en");
    b->stop();
    b.reset();
    const std::string offline = PvIds::format(bId) + ", offline, Last connection never";
    EXPECT_TRUE(tree.findByName(app, offline, {}, 20s)) << tree.dump(app);
    EXPECT_EQ(a.stop(), 0);
}

TEST_F(ProgramTest, LaunchAtLoginWritesTheProfilesAutostartEntry)
{
    ProgramProcess a(options("a", "en", "light"));
    const AtspiNode app = tree.application(a.pid());
    ASSERT_TRUE(app) << a.logText();
    const AtspiNode nav = navItem(app, "Settings");
    ASSERT_TRUE(nav) << tree.dump(app);
    clickAt(nav.extents());
    const AtspiNode toggle =
        tree.find(app, [](const AtspiNode& n) { return n.name() == "Launch at login" && isButton(n); }, 10s);
    ASSERT_TRUE(toggle) << tree.dump(app);
    EXPECT_TRUE(toggle.press());
    const std::filesystem::path entry = dir / "home" / "config" / "autostart" / "peraview-a.desktop";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(entry); }, 5s));
    std::ifstream in(entry);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Exec=env PERAVIEW_PROFILE=a "), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" --background\n"), std::string::npos);
    saveScreenshot("settings-light-en");
    EXPECT_EQ(a.stop(), 0);
}

}  // namespace
}  // namespace pv::test
