/*
 * Tests the application method channel that turns launch at login on and off through an XDG
 * autostart entry file, and tests that entry's writer on its own. The fixture wires the service
 * and a client channel to one in-process messenger, with the autostart folder inside a temporary
 * home, so each test starts with no entry. The tests cover the entry's exact text and its removal,
 * the removal of an entry under a second file name, the error answer when the folder cannot be
 * made, how the Exec line quotes the executable path, and where create() puts the entry.
 */
#include "host/services/app_channel_service.h"

#include "host/services/xdg_autostart.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pv {
namespace {

namespace fs = std::filesystem;

// Reads a whole file into a string so that a test can compare an entry's exact text.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// Through the channel as the application calls it, with the entry in a throwaway config folder.
class AppChannelServiceTest : public ::testing::Test {
protected:
    MethodResponse call(std::string method, MethodValue arg = {})
    {
        // QCoro::waitFor drives the call's task until it finishes, so every call returns its
        // answer before the next line runs.
        return QCoro::waitFor(client.invokeMethod(std::move(method), std::move(arg)));
    }
    MethodResponse setLaunchAtLogin(MethodValue enabled)
    {
        return call("setLaunchAtLogin", MethodValue::map({{"enabled", std::move(enabled)}}));
    }

    QTemporaryDir home;
    // Members are built in declaration order: the temporary home must exist before folder is
    // derived from it, and the messenger must exist before the service and the client that share
    // it.
    fs::path folder = fs::path(home.path().toStdString()) / "config" / "autostart";
    // The executable path contains a space, so the expected Exec line below puts the path in
    // quotes.
    XdgAutostart autostart{folder, "/opt/Peraview Apps/peraview"};
    BinaryMessenger messenger;
    AppChannelService service{messenger, autostart};
    MethodChannel client{messenger, "com.peraview/app"};
};

TEST_F(AppChannelServiceTest, WritesTheEntryThatStartsTheProgramInTheBackgroundAndRemovesIt)
{
    EXPECT_EQ(call("isLaunchAtLogin").value(), MethodValue(false));
    // Removing what does not exist succeeds.
    EXPECT_EQ(setLaunchAtLogin(false), MethodResponse::success({}));

    EXPECT_EQ(setLaunchAtLogin(true), MethodResponse::success({}));
    EXPECT_EQ(call("isLaunchAtLogin").value(), MethodValue(true));
    EXPECT_EQ(readFile(folder / "peraview.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Peraview\n"
              "Exec=\"/opt/Peraview Apps/peraview\" --background\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");

    // Only a bool counts: the number 1 reads as false and removes the entry.
    EXPECT_EQ(setLaunchAtLogin(std::int32_t{1}), MethodResponse::success({}));
    EXPECT_FALSE(fs::exists(folder / "peraview.desktop"));
    EXPECT_EQ(call("isLaunchAtLogin").value(), MethodValue(false));
}

TEST_F(AppChannelServiceTest, AnyWriteRemovesTheOtherEntryAndTheStoredPathIsNotCompared)
{
    // Each pass writes the other entry again before the call, so the check holds separately for
    // enabling and for disabling.
    fs::create_directories(folder);
    for (const bool enabled : {true, false}) {
        std::ofstream(folder / "halcyonlink.desktop") << "[Desktop Entry]\n";
        setLaunchAtLogin(enabled);
        EXPECT_FALSE(fs::exists(folder / "halcyonlink.desktop")) << enabled;
    }
    // The Exec path in this entry differs from the fixture's executable, yet the entry still reads
    // as enabled, because only the file's presence is checked.
    std::ofstream(folder / "peraview.desktop") << "[Desktop Entry]\nExec=/moved/elsewhere --background\n";
    EXPECT_EQ(call("isLaunchAtLogin").value(), MethodValue(true));
}

TEST_F(AppChannelServiceTest, FailureIsTheLaunchAtLoginErrorAndOtherMethodsAnswerAsTabled)
{
    // The autostart folder cannot be made: a file stands where it should be.
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "not a folder";
    EXPECT_EQ(setLaunchAtLogin(true), MethodResponse::failure({"launch_at_login", "registry write failed", {}}));

    // Method names must match exactly: setDockVisible answers success, while a different name or a
    // trailing space is not implemented.
    EXPECT_EQ(call("setDockVisible", MethodValue::map({{"visible", true}})), MethodResponse::success({}));
    EXPECT_TRUE(call("launchAtLogin").isNotImplemented());
    EXPECT_TRUE(call("isLaunchAtLogin ").isNotImplemented());
}

TEST(XdgAutostartTest, ExecLineQuotesAndEscapesThePath)
{
    struct Case {
        std::string path;
        std::optional<std::string> exec;
    };
    const std::vector<Case> cases = {
        {"/usr/bin/peraview", "/usr/bin/peraview --background"},
        {"/home/a b/Peraview", R"("/home/a b/Peraview" --background)"},
        // ", `, $ and \ are escaped inside the quotes, then the backslash again as a string value.
        {R"(/x/"q"/$HOME/`id`/a\b)", R"("/x/\\"q\\"/\\$HOME/\\`id\\`/a\\\\b" --background)"},
        {"/x/100%/p", "/x/100%%/p --background"},
        {"/x/a&b", R"("/x/a&b" --background)"},
        {"/x/line\nExec=evil", std::nullopt},
    };
    // A newline in the path would begin a new line in the entry, so that case gives no Exec line
    // at all.
    for (const Case& c : cases) EXPECT_EQ(XdgAutostart::execLine(c.path), c.exec) << c.path;
}

TEST(XdgAutostartTest, CreateUsesTheXdgConfigFolderAndTheRunningExecutable)
{
    QTemporaryDir dir;
    const std::string config = dir.path().toStdString() + "/xdg";
    // The variable is restored, or unset if it had no value before, right after create();
    // entryPath still shows the folder that was set, so create() resolves the folder when it is
    // called.
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::unique_ptr<XdgAutostart> autostart = XdgAutostart::create();
    if (previous)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");

    EXPECT_EQ(autostart->entryPath(), fs::path(config) / "autostart" / "peraview.desktop");
    ASSERT_TRUE(autostart->setEnabled(true));
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    // The expected line is unquoted, which holds only while the test binary's path needs no
    // quoting.
    EXPECT_NE(readFile(autostart->entryPath()).find("\nExec=" + exe + " --background\n"), std::string::npos);
}

}  // namespace
}  // namespace pv
