// The host's real X11 screen capture on a display with two monitors side by side: the controller sees
// the selected monitor, switching screens switches the picture, and a quality change reaches the
// encoder (the fluid mode sends a smaller picture).
#include "tests/app/services/session/integration/session_pair.h"

#include "tests/app/services/session/integration/x11_input_service.h"
#include "tests/app/services/webrtc/peer_pair.h"
#include "tests/host/x11_probe.h"
#include "tests/support/run_task.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace pv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr unsigned long red = 0xE02020, blue = 0x2040E0;

// Whether the decoded picture has this size and its centre shows this colour (H.264 shifts it a little).
bool shows(const VideoRenderer& renderer, QSize size, unsigned long rgb)
{
    const QImage frame = renderer.frame();
    if (frame.size() != size) return false;
    const QColor c = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    const QColor want(static_cast<QRgb>(rgb));
    return std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
           std::abs(c.blue() - want.blue()) < 40;
}

std::string describe(const VideoRenderer& renderer)
{
    const QImage frame = renderer.frame();
    if (frame.isNull()) return "no frame";
    const QColor c = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    return std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + " centre " + c.name().toStdString();
}

TEST(SessionScreensTest, TheControllerSeesTheSelectedMonitorAtTheChosenQuality)
{
    const fs::path dir = fs::temp_directory_path() / ("pv-session-screens-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    {
        gst::MediaOptions media = SessionPair::testMedia();
        media.realScreen = true;  // the X display; camera and microphone stay test sources
        SessionPair pair(dir, media);
        ASSERT_TRUE(pair.start()) << pair.server->logText();
        X11Probe probe;
        probe.fill(0, 0, 1920, 1080, red);
        probe.fill(1920, 0, 1920, 1080, blue);
        X11InputService native(pair.host->messenger);

        auto controller = pair.newController();
        ASSERT_TRUE(pair.startSession(*controller, {SessionRight::control}));
        ASSERT_TRUE(waitUntil([&] { return controller->state().screens.size() == 2; }));
        VideoRenderer& picture = controller->remoteRenderer();
        const QSize full(1920, 1080);
        ASSERT_TRUE(waitUntil([&] { return shows(picture, full, red); }, 20s)) << describe(picture);
        // The pointer is left out of the picture and comes as shapes.
        EXPECT_TRUE(waitUntil([&] { return controller->state().remoteCursor.has_value(); }));

        controller->selectScreen(1);
        EXPECT_TRUE(waitUntil([&] { return shows(picture, full, blue); }, 20s)) << describe(picture);
        // Input follows the picture onto the right monitor; the pointer stays out of the new picture.
        controller->mouseMove(0.5, 0.5);
        EXPECT_TRUE(waitUntil([&] { return probe.pointer() == std::pair{1920 + 959, 539}; }));
        waitUntil([] { return false; }, 500ms);
        EXPECT_TRUE(shows(picture, full, blue)) << describe(picture);

        controller->setQuality(QualityMode::fluid);
        EXPECT_TRUE(waitUntil([&] { return shows(picture, QSize(1280, 720), blue); }, 20s)) << describe(picture);
        controller->selectScreen(0);
        EXPECT_TRUE(waitUntil([&] { return shows(picture, QSize(1280, 720), red); }, 20s)) << describe(picture);
        controller->setQuality(QualityMode::quality);
        EXPECT_TRUE(waitUntil([&] { return shows(picture, full, red); }, 20s)) << describe(picture);

        runTask(controller->end("ended_by_client"));
        EXPECT_TRUE(waitUntil([&] { return pair.hostEngine->phase() == SessionPhase::ended; }));
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pv::test
