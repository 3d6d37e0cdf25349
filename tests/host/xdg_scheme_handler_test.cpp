// The desktop entry that makes peraview:// links open the program, its registration with xdg-mime
// (on a recording runner), and the autostart entry of a profile.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "host/services/xdg_autostart.h"
#include "host/services/xdg_scheme_handler.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

// Gives an empty string when the file cannot be opened.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// xdg-mime as a map of scheme to handler; every call recorded as one line.
struct FakeXdgMime {
    // Each call is recorded before anything else, so calls still lists the attempts made while
    // xdg-mime is "not installed".
    std::optional<std::string> operator()(const std::string& program, const std::vector<std::string>& args)
    {
        std::string line = program;
        for (const std::string& a : args) line += " " + a;
        calls.push_back(line);
        // An empty optional plays the part of a program that cannot be run.
        if (!installed) return std::nullopt;
        // Answers "query default <scheme>" with the stored handler and a newline; an unclaimed
        // scheme answers just the newline, and the lookup adds an empty entry for it.
        if (args.size() == 3 && args[0] == "query") return handlers[args[2]] + "\n";
        if (args.size() >= 3 && args[0] == "default") {
            // "default <entry> <scheme>…" makes the entry the handler of every scheme listed after
            // it.
            for (std::size_t i = 2; i < args.size(); ++i) handlers[args[i]] = args[1];
            return std::string();
        }
        return std::nullopt;
    }
    bool installed = true;
    std::map<std::string, std::string> handlers;
    std::vector<std::string> calls;
};

class SchemeHandlerTest : public ::testing::Test {
protected:
    XdgSchemeHandler handler(const std::string& profile)
    {
        // Every handler under test runs xdg-mime through the fake, so no real desktop
        // configuration is read or changed.
        return XdgSchemeHandler(apps, "/opt/Peraview/peraview", profile, [this](const auto& p, const auto& a) {
            return mime(p, a);
        });
    }
    QTemporaryDir home;
    // The applications folder lies inside a fresh temporary directory; it does not exist until
    // install creates it.
    fs::path apps = fs::path(home.path().toStdString()) / "share" / "applications";
    FakeXdgMime mime;
};

TEST_F(SchemeHandlerTest, WritesTheEntryOnceAndTakesBothSchemes)
{
    // An empty profile is the default installation, whose entry is named peraview.desktop.
    XdgSchemeHandler h = handler("");
    ASSERT_TRUE(h.install());
    EXPECT_TRUE(h.wroteEntryForTests());
    EXPECT_EQ(readFile(apps / "peraview.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Peraview\n"
              "Comment=Remote support\n"
              "Exec=/opt/Peraview/peraview %u\n"
              "Terminal=false\n"
              "Categories=Network;RemoteAccess;\n"
              "MimeType=x-scheme-handler/peraview;x-scheme-handler/halcyonlink;\n");
    // Both schemes were registered because neither had a handler before.
    EXPECT_EQ(mime.handlers["x-scheme-handler/peraview"], "peraview.desktop");
    EXPECT_EQ(mime.handlers["x-scheme-handler/halcyonlink"], "peraview.desktop");

    // A second start: the same text is not written again, and nothing is registered again.
    mime.calls.clear();
    ASSERT_TRUE(h.install());
    EXPECT_FALSE(h.wroteEntryForTests());
    // On the second install the unchanged entry leads only to the two queries; no "default" call
    // is made.
    EXPECT_EQ(mime.calls, (std::vector<std::string>{"xdg-mime query default x-scheme-handler/peraview",
                                                    "xdg-mime query default x-scheme-handler/halcyonlink"}));
    // A changed entry (another executable path) is rewritten.
    XdgSchemeHandler moved(apps, "/usr/bin/peraview", "", [this](const auto& p, const auto& a) { return mime(p, a); });
    ASSERT_TRUE(moved.install());
    EXPECT_TRUE(moved.wroteEntryForTests());
}

TEST_F(SchemeHandlerTest, AProfileNeverTakesTheDefaultInstallationsLinks)
{
    // The peraview scheme already belongs to the default installation before the profile installs.
    mime.handlers["x-scheme-handler/peraview"] = "peraview.desktop";
    XdgSchemeHandler h = handler("demo");
    ASSERT_TRUE(h.install());
    const std::string text = readFile(apps / "peraview-demo.desktop");
    // The profile's entry starts the program through env so it runs in that profile, and it is
    // kept out of application menus.
    EXPECT_NE(text.find("\nExec=env PERAVIEW_PROFILE=demo /opt/Peraview/peraview %u\n"), std::string::npos);
    EXPECT_NE(text.find("\nNoDisplay=true\n"), std::string::npos);
    EXPECT_EQ(mime.handlers["x-scheme-handler/peraview"], "peraview.desktop");
    // The unclaimed scheme it may take.
    EXPECT_EQ(mime.handlers["x-scheme-handler/halcyonlink"], "peraview-demo.desktop");
}

TEST_F(SchemeHandlerTest, WithoutXdgMimeTheEntryIsStillWritten)
{
    // With xdg-mime unavailable, install still reports success as long as the entry file is
    // written.
    mime.installed = false;
    XdgSchemeHandler h = handler("");
    EXPECT_TRUE(h.install());
    EXPECT_TRUE(fs::exists(apps / "peraview.desktop"));
    // An empty applications path leaves nowhere to write the entry, so install fails.
    XdgSchemeHandler nowhere({}, "/opt/Peraview/peraview", "", [this](const auto& p, const auto& a) { return mime(p, a); });
    EXPECT_FALSE(nowhere.install());
}

TEST(XdgAutostartProfileTest, AProfileHasItsOwnEntryThatStartsItInThatProfile)
{
    QTemporaryDir dir;
    const fs::path folder = fs::path(dir.path().toStdString()) / "autostart";
    // Autostart entries go in their own folder, named after the profile like the scheme handler's
    // entries.
    XdgAutostart autostart{folder, "/opt/Peraview/peraview", "demo"};
    ASSERT_TRUE(autostart.setEnabled(true));
    EXPECT_EQ(autostart.entryPath(), folder / "peraview-demo.desktop");
    EXPECT_NE(readFile(autostart.entryPath()).find("\nExec=env PERAVIEW_PROFILE=demo /opt/Peraview/peraview --background\n"),
              std::string::npos);
    // The profile's entry does not create or replace the default installation's autostart entry.
    EXPECT_FALSE(fs::exists(folder / "peraview.desktop"));
    // A profile name containing a space yields no command at all.
    EXPECT_EQ(XdgAutostart::command("/opt/p", "bad name"), std::nullopt);
}

}  // namespace
}  // namespace pv
