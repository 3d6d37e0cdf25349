#pragma once

// What the glass-to-glass measurements share: the flipper that changes the host's screen, the probe
// that watches the controller's picture of it, and a second X server for the controller.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <string>
#include <thread>
#include <vector>

// Xlib stays out of this header: its macros break Qt's.
struct _XDisplay;
struct _XGC;

namespace pv::bench {

// Where the flipper draws on the host's 1920x1080 screen.
constexpr int blockX = 100, blockY = 100, blockSize = 64;
constexpr int regionX = 600, regionY = 300, regionW = 800, regionH = 600;

std::int64_t nowUs();

// Draws on the host display from its own thread and connection: a block turned black or white every
// 100-300 ms, and in the busy modes an 800x600 region redrawn every 16 ms: bars moving across it
// (what a scrolled page or a dragged window gives an encoder), or fresh noise each time (nothing to
// predict: the encoder spends all the bitrate it is allowed).
// Keeps its full-screen window on top, over whatever the host program raises.
class Flipper final {
public:
    explicit Flipper(const std::string& display);
    ~Flipper();
    Flipper(const Flipper&) = delete;
    Flipper& operator=(const Flipper&) = delete;

    enum class Region { still, bars, noise };
    std::atomic<Region> region{Region::still};

    // Counts the latest flip before `atUs` as seen when it has this colour: its delay goes to
    // `latencies` (ms).
    void markSeen(bool white, std::int64_t atUs, std::vector<double>& latencies);
    // Forgets the flips so far; the number it forgot.
    std::size_t clear();

private:
    struct Flip {
        std::int64_t atUs;
        bool white;
        bool seen = false;
    };
    void run();
    void drawRegion(std::int64_t now);

    _XDisplay* d_;
    unsigned long window_ = 0;
    std::vector<unsigned long> noise_;  // pixmaps, made on first use
    _XGC* gc_ = nullptr;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Flip> flips_;
    std::thread thread_;
};

// Reads, every millisecond, the middle of the block's picture on the controller's display (a square
// of 2*half pixels around `block`) and one row of the moving region's picture (`stripY`, from
// `stripX` over `stripW` pixels): the flips' delays, and the times the region's picture changed.
class Probe final {
public:
    struct Where {
        int blockCx, blockCy, half;
        int stripX, stripY, stripW;
    };
    Probe(const std::string& display, Where where, Flipper& flipper);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    std::vector<double> takeLatencies();
    std::vector<std::int64_t> takeRegionChanges();
    // The time of the last sight of any change (flip or region), 0 before the first.
    std::int64_t lastChangeUs() const { return lastChange_; }

private:
    void run();

    _XDisplay* d_;
    Where where_;
    Flipper& flipper_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> lastChange_{0};
    std::mutex mutex_;
    std::vector<double> latencies_;
    std::vector<std::int64_t> regionChanges_;
    std::thread thread_;
};

// A private Xvfb for the controller's window, stopped by its PID.
class SecondDisplay final {
public:
    SecondDisplay() = default;
    ~SecondDisplay();
    SecondDisplay(const SecondDisplay&) = delete;
    SecondDisplay& operator=(const SecondDisplay&) = delete;
    bool start(int width, int height);
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Frames per second in a list of change times over `seconds`.
double perSecond(const std::vector<std::int64_t>& times, double seconds);
// The longest gap between successive changes from `fromUs` to `toUs` (ms), and how many exceed `limitMs`.
struct Gaps {
    double longestMs = 0;
    int over = 0;
};
Gaps gapsBetween(const std::vector<std::int64_t>& times, std::int64_t fromUs, std::int64_t toUs, double limitMs);

}  // namespace pv::bench
