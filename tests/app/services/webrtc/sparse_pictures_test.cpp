// Pictures of a capture driven by screen changes come at irregular times and stop while the screen is
// still. A change after a still spell must reach the controller on its own, not only with the next
// picture.
#include "peer_pair.h"

#include "app/services/webrtc/video_renderer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace pv::test {
namespace {

using namespace std::chrono_literals;

constexpr int screenWidth = 640, screenHeight = 360;

// A screen whose pictures the test hands over one by one, in one colour each; nothing in between
// (no refresh), so a lost picture stays lost.
class HandFedScreen final : public ScreenFrameSource {
public:
    void start(Sink sink) override
    {
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
        sendLocked();
    }
    void stop() override
    {
        std::lock_guard lock(mutex_);
        sink_ = nullptr;
    }
    void show(QColor colour)
    {
        std::lock_guard lock(mutex_);
        colour_ = colour;
        sendLocked();
    }

private:
    void sendLocked()
    {
        if (!sink_) return;
        pixels_.assign(static_cast<std::size_t>(screenWidth) * screenHeight, colour_.rgb());
        sink_(ScreenFrame{reinterpret_cast<const std::uint8_t*>(pixels_.data()), screenWidth, screenHeight,
                          screenWidth * 4});
    }

    std::mutex mutex_;
    Sink sink_;
    QColor colour_{Qt::gray};
    std::vector<QRgb> pixels_;  // 0xffRRGGBB: BGRx in memory on this little-endian machine
};

class HandFedSources final : public DesktopSources {
public:
    std::vector<DesktopSource> desktopSources() override
    {
        return {{"screen:0", "Hand-fed screen", 0, 0, screenWidth, screenHeight}};
    }
    std::unique_ptr<ScreenFrameSource> openFrameSource(const DesktopSource&, double) override
    {
        auto source = std::make_unique<HandFedScreen>();
        screen = source.get();
        return source;
    }
    HandFedScreen* screen = nullptr;
};

bool shows(const VideoRenderer& renderer, QColor colour)
{
    const QImage frame = renderer.frame();
    if (frame.isNull()) return false;
    const QColor seen = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    return std::abs(seen.red() - colour.red()) < 40 && std::abs(seen.green() - colour.green()) < 40 &&
           std::abs(seen.blue() - colour.blue()) < 40;
}

TEST(SparsePicturesTest, AChangeAfterAStillSpellIsShownWithoutAFurtherPicture)
{
    PeerPair pair;
    HandFedSources sources;
    gst::GstRtcFactory capture(Clock::system(), sources, {.fakeMedia = false, .pulseAudio = false});
    DisplayMediaConstraints c;
    c.frameRate = 30;
    c.cursorShown = false;
    auto stream = QCoro::waitFor(capture.mediaDevices().getDisplayMedia(c));
    ASSERT_TRUE(sources.screen);
    pair.host->addTrack(stream->tracks().at(0), stream);
    pair.controller->createDataChannel("control", DataChannelInit{true, {}});
    pair.controller->addReceiveOnlyTransceiver(MediaKind::video);
    ASSERT_TRUE(pair.negotiateAndConnect());
    // The controller's stream appears with the first packets: pictures until then.
    ASSERT_TRUE(waitUntil([&] {
        sources.screen->show(Qt::gray);
        return !pair.controllerStreams.empty();
    }));
    VideoRenderer renderer;
    renderer.setStream(pair.controllerStreams.front());

    // Pictures came at the mode's rate so far. Each change after a still spell must show by itself.
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::green)}) {
        waitUntil([] { return false; }, 500ms);
        sources.screen->show(colour);
        EXPECT_TRUE(waitUntil([&] { return shows(renderer, colour); }, 5s)) << colour.name().toStdString();
    }
    stream->dispose();
}

}  // namespace
}  // namespace pv::test
