// The Debian packages as cpack makes them from this build: their fields, their files, their
// maintainer scripts, the systemd unit (systemd-analyze verify) and the shipped configuration
// (the packaged binary, extracted, starts with it); then both installed for real with dpkg into a
// throwaway copy-on-write root over this machine's own (its user and data folder, the service
// started as its unit starts it, purge). systemd itself does not run there: `systemctl start` is
// left to a real Debian machine.
#include "tests/support/test_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace pv {
namespace {

namespace fs = std::filesystem;

// Runs a shell command; its exit code and output (standard error included).
std::pair<int, std::string> run(const std::string& command)
{
    // Standard error is merged into the pipe, so the output shows both streams in the order
    // written.
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return {-1, ""};
    // fgets reads at most one line per call, truncated to the buffer size; longer lines arrive in
    // pieces and are joined.
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), p)) out += buf.data();
    const int status = ::pclose(p);
    // A command ended by a signal, or a pclose failure, gives −1 rather than an exit code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DebPackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id in the folder name keeps concurrent runs of the suite from sharing files.
        dir = fs::temp_directory_path() / ("pv-deb-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Packages are built once for the whole suite; each test first asserts on this stored
        // result and shows cpack's output if it failed.
        cpack = run("cd " PV_BUILD_DIR " && cpack -G DEB -B " + dir.string());
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // Finds a package by the name before the version separator: "peraview" matches "peraview_…"
    // but not "peraview-server_…". Gives an empty path if none is found.
    static fs::path deb(const std::string& name)
    {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind(name + "_", 0) == 0 && entry.path().extension() == ".deb")
                return entry.path();
        return {};
    }

    // Shared by every test of the suite and set only in SetUpTestSuite.
    static inline fs::path dir;
    static inline std::pair<int, std::string> cpack;
};

TEST_F(DebPackageTest, ServerPackageHoldsTheServiceItsUnitAndItsConfiguration)
{
    ASSERT_EQ(cpack.first, 0) << cpack.second;
    const fs::path server = deb("peraview-server");
    ASSERT_FALSE(server.empty()) << cpack.second;

    // dpkg-deb -I prints the control fields, so the dependency checks search its Depends line.
    const auto [infoCode, info] = run("dpkg-deb -I " + server.string());
    ASSERT_EQ(infoCode, 0) << info;
    EXPECT_NE(info.find("Package: peraview-server"), std::string::npos) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Depends:.*adduser"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Depends:.*libpq5"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Depends:.*libhiredis"))) << info;

    const auto [listCode, list] = run("dpkg-deb -c " + server.string());
    ASSERT_EQ(listCode, 0) << list;
    for (const char* path :
         {"./usr/bin/peraview-server", "./usr/lib/systemd/system/peraview-server.service",
          "./etc/peraview-server/server.toml", "./usr/share/doc/peraview-server/peraview-server.example.toml"})
        EXPECT_NE(list.find(path), std::string::npos) << path << "\n" << list;

    const fs::path root = dir / "server-root";
    const fs::path control = dir / "server-control";
    // -x extracts the packaged files and -e the control area with the maintainer scripts.
    ASSERT_EQ(run("dpkg-deb -x " + server.string() + " " + root.string()).first, 0);
    ASSERT_EQ(run("dpkg-deb -e " + server.string() + " " + control.string()).first, 0);
    EXPECT_EQ(fileText(control / "conffiles"), "/etc/peraview-server/server.toml\n");
    for (const char* script : {"postinst", "prerm", "postrm"}) {
        const fs::path p = control / script;
        ASSERT_TRUE(fs::exists(p)) << script;
        // Each script must be executable by its owner and parse as a shell script (sh -n checks
        // syntax without running it).
        EXPECT_NE(fs::status(p).permissions() & fs::perms::owner_exec, fs::perms::none) << script;
        EXPECT_EQ(run("sh -n " + p.string()).first, 0) << script;
    }
    // Its own user, its data folder, the unit enabled; the data only goes on purge.
    const std::string postinst = fileText(control / "postinst");
    EXPECT_NE(postinst.find("adduser --system --group --home /var/lib/peraview-server"), std::string::npos);
    EXPECT_NE(postinst.find("systemctl enable peraview-server.service"), std::string::npos);
    EXPECT_NE(fileText(control / "postrm").find("purge"), std::string::npos);

    // The unit as systemd reads it (its ExecStart pointed at the extracted binary).
    std::string unit = fileText(root / "usr/lib/systemd/system/peraview-server.service");
    EXPECT_NE(unit.find("User=peraview-server"), std::string::npos);
    EXPECT_NE(unit.find("StateDirectory=peraview-server"), std::string::npos);
    // 24 is the length of "/usr/bin/peraview-server"; replace throws std::out_of_range if the unit
    // does not contain that path.
    unit.replace(unit.find("/usr/bin/peraview-server"), 24, (root / "usr/bin/peraview-server").string());
    // The edited copy is written outside the extracted root, so systemd-analyze checks an
    // ExecStart that points at a binary that exists.
    std::ofstream(dir / "peraview-server.service") << unit;
    const auto [verifyCode, verify] =
        run("systemd-analyze verify --man=no " + (dir / "peraview-server.service").string());
    EXPECT_EQ(verifyCode, 0) << verify;

    // The packaged binary starts with the packaged configuration (its folders moved under the test's).
    const auto [helpCode, help] = run((root / "usr/bin/peraview-server").string() + " --version");
    EXPECT_EQ(helpCode, 0) << help;
    // After 3 seconds timeout sends SIGINT, and --preserve-status returns the server's own exit
    // code, so 0 means it shut down cleanly on interrupt. Port 0 lets it pick any free port, and
    // the database and certificate live under the test folder.
    const std::string start = "timeout --preserve-status -s INT 3 " + (root / "usr/bin/peraview-server").string() +
                              " --config " + (root / "etc/peraview-server/server.toml").string() +
                              " --listen 127.0.0.1:0 --db " + (dir / "data/peraview.db").string() + " --dev-cert " +
                              (dir / "data/dev-cert").string();
    const auto [runCode, runOut] = run(start);
    EXPECT_EQ(runCode, 0) << runOut;
    // The "listening" line shows the server got past loading its configuration and bound its
    // socket.
    EXPECT_NE(runOut.find("listening on wss://127.0.0.1:"), std::string::npos) << runOut;
}

TEST_F(DebPackageTest, AppPackageHoldsTheDesktopEntryIconAndLinkHandlers)
{
    ASSERT_EQ(cpack.first, 0) << cpack.second;
    const fs::path app = deb("peraview");
    ASSERT_FALSE(app.empty()) << cpack.second;
    const auto [listCode, list] = run("dpkg-deb -c " + app.string());
    ASSERT_EQ(listCode, 0) << list;
    EXPECT_NE(list.find("./usr/share/applications/peraview.desktop"), std::string::npos) << list;
    EXPECT_NE(list.find("./usr/share/icons/hicolor/scalable/apps/peraview.svg"), std::string::npos) << list;

    const fs::path root = dir / "app-root";
    ASSERT_EQ(run("dpkg-deb -x " + app.string() + " " + root.string()).first, 0);
    const std::string desktop = fileText(root / "usr/share/applications/peraview.desktop");
    EXPECT_NE(desktop.find("MimeType=x-scheme-handler/peraview;x-scheme-handler/halcyonlink;"), std::string::npos);
    EXPECT_NE(desktop.find("Exec=peraview %u"), std::string::npos);
    const auto [validCode, valid] =
        run("desktop-file-validate " + (root / "usr/share/applications/peraview.desktop").string());
    EXPECT_EQ(validCode, 0) << valid;
}

TEST_F(DebPackageTest, PackagesInstallRunAndPurgeInAThrowawayRoot)
{
    ASSERT_EQ(cpack.first, 0) << cpack.second;
    const fs::path server = deb("peraview-server");
    const fs::path app = deb("peraview");
    ASSERT_FALSE(server.empty() || app.empty()) << cpack.second;
    // Skipped, not failed, where the needed rights or namespaces are missing, so ordinary runs
    // stay green.
    if (::geteuid() != 0) GTEST_SKIP() << "installing into a throwaway root needs root";
    if (run("unshare -m --propagation private true").first != 0)
        GTEST_SKIP() << "no mount namespace of its own here";
    const fs::path work = dir / "install";
    fs::create_directories(work);
    // The script runs in a private mount namespace, so mounts it makes are not seen by the rest of
    // the machine.
    const auto [code, out] = run("unshare -m --propagation private sh " PV_SOURCE_DIR
                                 "/tests/packaging/install_in_throwaway_root.sh " +
                                 work.string() + " " + server.string() + " " + app.string());
    // Exit code 77 is how the script reports that it could not set up the throwaway root; it
    // becomes a skip.
    if (code == 77) GTEST_SKIP() << "no throwaway root here (mount namespace or overlay refused):\n" << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("== done"), std::string::npos) << out;
}

}  // namespace
}  // namespace pv
