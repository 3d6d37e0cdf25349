// A session whose host injects through the real X11 native services on a private X server: what the
// controller does lands on the host's display.
#include "tests/app/services/session/integration/session_pair.h"

#include "tests/app/services/session/integration/x11_input_service.h"
#include "tests/app/services/webrtc/peer_pair.h"
#include "tests/host/x11_probe.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace pv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SessionX11Test, AControllersClickAndKeyLandOnTheHostsDisplay)
{
    const fs::path dir = fs::temp_directory_path() / ("pv-session-x11-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    {
        SessionPair pair(dir);
        ASSERT_TRUE(pair.start()) << pair.server->logText();
        X11Probe probe;
        X11InputService native(pair.host->messenger);

        auto controller = pair.newController();
        ASSERT_TRUE(pair.startSession(*controller, {SessionRight::control}));
        // The host listed the X server's monitor for the controller.
        ASSERT_TRUE(waitUntil([&] { return controller->state().screens.size() == 1; }));
        EXPECT_EQ(controller->state().screens[0].width, 1920);

        controller->mouseMove(0.25, 0.25);
        ASSERT_TRUE(waitUntil([&] { return probe.pointer() == std::pair{479, 269}; }));
        controller->mouseButton(MouseButton::left, true, 0.5, 0.5);
        controller->mouseButton(MouseButton::left, false, 0.5, 0.5);
        controller->key(4, "a", {}, true);
        controller->key(4, std::nullopt, {}, false);
        X11Probe::Events events;
        const X11Probe::Events expected{"button-press 1 @959,539", "button-release 1 @959,539", "press a", "release a"};
        EXPECT_TRUE(waitUntil([&] {
            for (auto& e : probe.events()) events.push_back(std::move(e));
            return events.size() >= expected.size();
        }));
        EXPECT_EQ(events, expected);

        // Ending releases what the controller held and gives the display back.
        controller->mouseButton(MouseButton::left, true, 0.5, 0.5);
        ASSERT_TRUE(waitUntil([&] { return probe.buttonsHeld() != 0; }));
        runTask(controller->end("ended_by_client"));
        EXPECT_TRUE(waitUntil([&] { return pair.hostEngine->phase() == SessionPhase::ended; }));
        EXPECT_TRUE(waitUntil([&] { return probe.buttonsHeld() == 0; }));
        EXPECT_EQ(pair.hostEngine->state().endReason, "ended_by_client");
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pv::test
