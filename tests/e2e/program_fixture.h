#pragma once

#include <gtest/gtest.h>

#include "tests/server/integration/server_process.h"
#include "tests/support/e2e/atspi_tree.h"
#include "tests/support/e2e/program_process.h"
#include "tests/support/test_dir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pv::test {

// A real peraview-server (development certificate) and the accessibility tree; each test starts the
// programs it needs, each with its own profile under the test's folder.
class ProgramTest : public ::testing::Test {
protected:
    ProgramTest();
    // The server with more options (e.g. short token lifetimes).
    explicit ProgramTest(std::vector<std::string> serverArgs);
    ~ProgramTest() override;

    // A profile with its language and theme stored before the first start.
    ProgramProcess::Options options(const std::string& profile, const std::string& locale, const std::string& theme,
                                    std::vector<std::string> args = {});
    // The device ID from the program's "registered: " log line ("" after 20 s).
    static std::string registeredId(const ProgramProcess& p);
    // A visible window of the program other than its tray icon.
    static bool hasVisibleWindow(pid_t pid);
    // Brings the program's window to the front.
    static void raise(pid_t pid);
    // Moves the program's window so that two programs' windows do not overlap (the screen is wide
    // enough for two side by side).
    static void place(pid_t pid, int x, int y);
    // The X window ID of the program's visible window ("" when none).
    static std::string windowId(pid_t pid);
    // A side bar destination: the leftmost showing node of that name (screens may use the same words).
    AtspiNode navItem(const AtspiNode& app, const std::string& name) const;
    static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // A PNG of the screen in the artefacts folder (PV_ARTIFACTS_DIR, else build/artifacts).
    void saveScreenshot(const std::string& name);

    std::filesystem::path dir;
    std::unique_ptr<server::ServerProcess> server;
    AtspiTree tree;
};

}  // namespace pv::test
