// The host's capture driven by screen changes on a real X server (two 1280×720 monitors side by
// side): a still screen gives no new pictures, a change gives one right away, and a change on the
// other monitor gives none.
#include "app/services/webrtc/gst_local_track.h"
#include "tests/support/wait_until.h"
#include "tests/support/webrtc/gst_probes.h"
#include "tests/support/webrtc/test_rtc_factory.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QElapsedTimer>
#include <QThread>

#include <X11/Xlib.h>

namespace pv::test {
namespace {

// Paints a square in a colour of its own each time, on a window of its own connection.
class Painter final {
public:
    Painter(int x, int y)
    {
        d_ = XOpenDisplay(nullptr);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        window_ = XCreateWindow(d_, DefaultRootWindow(d_), x, y, 64, 64, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(d_, window_);
        gc_ = XCreateGC(d_, window_, 0, nullptr);
        XSync(d_, False);
    }
    ~Painter()
    {
        XFreeGC(d_, gc_);
        XDestroyWindow(d_, window_);
        XCloseDisplay(d_);
    }
    void paint()
    {
        colour_ = (colour_ * 1103515245u + 12345u) & 0xffffffu;
        XSetForeground(d_, gc_, colour_);
        XFillRectangle(d_, window_, gc_, 0, 0, 64, 64);
        XSync(d_, False);
    }

private:
    Display* d_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    unsigned long colour_ = 1;
};

TEST(DamageCaptureTest, AStillScreenGivesNoPicturesAndAChangeGivesOneAtOnce)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    TestRtcFactory factory({.fakeMedia = false, .pulseAudio = false});
    DisplayMediaConstraints c;
    c.sourceId = "screen:0";
    c.frameRate = 30;
    c.cursorShown = false;  // the pointer drawn by the controller: the capture by screen changes
    auto stream = QCoro::waitFor(factory.mediaDevices().getDisplayMedia(c));
    auto* track = dynamic_cast<gst::GstLocalTrack*>(stream->firstTrack(MediaKind::video).get());
    ASSERT_TRUE(track);
    const auto samples = [&] { return gst::GstLocalTrackProbe::samples(*track); };

    Painter here(100, 100), otherMonitor(1280 + 100, 100);
    // A change shows within a frame interval; the bound leaves room for a loaded machine.
    const auto changeShows = [&](Painter& painter) {
        const std::uint64_t before = samples();
        QElapsedTimer timer;
        timer.start();
        painter.paint();
        const bool shown = waitUntil([&] { return samples() > before; }, 250);
        return shown ? timer.elapsed() : -1;
    };
    EXPECT_GE(changeShows(here), 0);

    // Still: nothing until the refresh a second after the last picture.
    std::uint64_t before = samples();
    QThread::msleep(700);
    EXPECT_EQ(samples(), before);

    const qint64 shownAfter = changeShows(here);
    EXPECT_GE(shownAfter, 0);
    RecordProperty("change_to_picture_ms", static_cast<int>(shownAfter));

    // Changes on the other monitor are not this capture's.
    before = samples();
    for (int i = 0; i < 10; ++i) {
        otherMonitor.paint();
        QThread::msleep(30);
    }
    EXPECT_EQ(samples(), before);

    // Continuous change runs at the mode's rate at most.
    before = samples();
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < 1000) {
        here.paint();
        QThread::msleep(2);
    }
    const std::uint64_t busyPictures = samples() - before;
    EXPECT_LE(busyPictures, 32u);
    EXPECT_GE(busyPictures, 10u);
    stream->dispose();
}

}  // namespace
}  // namespace pv::test
