#include "app/services/webrtc/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace pv {
namespace {

// Frames admitted out of three seconds of capture at `captureFps`, each frame arriving up to
// `jitterMs` early or late.
int admittedOverThreeSeconds(double captureFps, double maxFps, double jitterMs)
{
    FramePacer pacer;
    pacer.setMaxFramesPerSecond(maxFps);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-jitterMs * 1000, jitterMs * 1000);
    int admitted = 0;
    const int frames = static_cast<int>(captureFps * 3);
    for (int i = 0; i < frames; ++i) {
        const double at = 1e6 + i * 1e6 / captureFps + jitter(random);
        if (pacer.admit(static_cast<std::int64_t>(at))) ++admitted;
    }
    return admitted;
}

TEST(FramePacer, CapsTheRateWithoutDroppingAJitteryCaptureAtTheCap)
{
    struct Case {
        double captureFps, maxFps, jitterMs;
        int low, high;  // admitted frames in three seconds
    };
    const Case cases[] = {
        {30, 30, 0, 90, 90},                                           // steady capture at the cap: every frame
        {30, 30, 6, 88, 91},                                           // the same with jitter: (nearly) every frame
        {30, 60, 6, 90, 90},                                           // a cap above the capture rate changes nothing
        {60, 30, 0, 89, 91},                                           // twice the cap: every other frame
        {60, 30, 4, 88, 92}, {30, 10, 5, 29, 31}, {30, 0, 5, 90, 90},  // no cap
    };
    for (const Case& c : cases) {
        const int admitted = admittedOverThreeSeconds(c.captureFps, c.maxFps, c.jitterMs);
        EXPECT_GE(admitted, c.low) << c.captureFps << " fps capped at " << c.maxFps << ", jitter " << c.jitterMs;
        EXPECT_LE(admitted, c.high) << c.captureFps << " fps capped at " << c.maxFps << ", jitter " << c.jitterMs;
    }
}

TEST(FramePacer, AGapIsNotMadeUpWithABurst)
{
    FramePacer pacer;
    pacer.setMaxFramesPerSecond(10);
    EXPECT_TRUE(pacer.admit(0));
    // Nothing for a second, then frames every 10 ms: one per 100 ms again, no catching up.
    int admitted = 0;
    for (std::int64_t t = 1'000'000; t < 1'500'000; t += 10'000) admitted += pacer.admit(t) ? 1 : 0;
    EXPECT_GE(admitted, 5);
    EXPECT_LE(admitted, 6);
}

}  // namespace
}  // namespace pv
