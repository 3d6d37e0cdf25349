/*
 * Drives and watches a glass-to-glass measurement on X. Flipper opens its own connection to the
 * host display and maps an override-redirect full-screen window. From its own thread it turns a
 * block black or white at random intervals and may animate a region, logging each flip's time
 * after an XSync round trip. Probe, on a connection to the controller's display, samples the
 * block's picture and one row of the region every millisecond; when the block settles on a new
 * colour it asks the Flipper to pair it with the latest earlier flip, which gives a latency.
 * SecondDisplay starts a private Xvfb, while perSecond and gapsBetween reduce change-time lists to
 * rates and stalls.
 */
#include "glass_to_glass_scene.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string_view>

// Passed to posix_spawnp so the spawned Xvfb inherits this process's environment.
extern char** environ;

namespace pv::bench {

// Monotonic time with an arbitrary epoch; flips and sightings are both stamped with it, so only
// differences between stamps mean anything.
std::int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The thread starts last, after the window is mapped, the GC exists and XSync has returned, so
// run() never sees a half-built window.
Flipper::Flipper(const std::string& display) : d_(XOpenDisplay(display.c_str()))
{
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0x3c5a78;
    window_ = XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, 1920, 1080, 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d_, window_);
    gc_ = XCreateGC(d_, window_, 0, nullptr);
    XSync(d_, False);
    thread_ = std::thread([this] { run(); });
}

// Stop and join first: the thread draws with the pixmaps, GC, window and connection, so each must
// outlive it.
Flipper::~Flipper()
{
    stop_ = true;
    thread_.join();
    for (const Pixmap p : noise_) XFreePixmap(d_, p);
    XFreeGC(d_, gc_);
    XDestroyWindow(d_, window_);
    XCloseDisplay(d_);
}

// Walks flips newest first, skipping those after the sighting; the first flip at or before `atUs`
// decides alone. Example: black at 1,000,000 µs, white at 1,200,000 µs, white seen at 1,245,000 µs
// gives 45.0 ms. A second white sighting finds `seen` set and adds nothing, and a colour that does
// not match that flip adds nothing either.
void Flipper::markSeen(bool white, std::int64_t atUs, std::vector<double>& latencies)
{
    std::lock_guard lock(mutex_);
    for (auto it = flips_.rbegin(); it != flips_.rend(); ++it) {
        if (it->atUs > atUs) continue;
        if (it->white == white && !it->seen) {
            it->seen = true;
            latencies.push_back(static_cast<double>(atUs - it->atUs) / 1000.0);
        }
        return;  // only the latest flip before the sight counts
    }
}

// The count includes flips that were never seen.
std::size_t Flipper::clear()
{
    std::lock_guard lock(mutex_);
    return std::exchange(flips_, {}).size();
}

// Seed 11 makes every run use the same interval sequence; the first flip comes 500 ms after start,
// and re-raising once a second keeps the window on top.
void Flipper::run()
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> interval(100, 300);
    std::int64_t nextFlip = nowUs() + 500'000, nextMove = 0, nextRaise = 0;
    bool white = false;
    while (!stop_) {
        const std::int64_t now = nowUs();
        if (now >= nextRaise) {
            XRaiseWindow(d_, window_);
            nextRaise = now + 1'000'000;
        }
        if (now >= nextFlip) {
            white = !white;
            XSetForeground(d_, gc_, white ? 0xffffff : 0x000000);
            XFillRectangle(d_, window_, gc_, blockX, blockY, blockSize, blockSize);
            XSync(d_, False);
            {
                // After the round trip: the X server has drawn it, the capture may see it from now.
                std::lock_guard lock(mutex_);
                flips_.push_back({nowUs(), white});
            }
            // Measured from `now`, taken before drawing; a draw of 173 puts the next flip 173,000
            // µs later.
            nextFlip = now + interval(random) * 1000;
        }
        // `region` is read on every pass; switching back to still leaves the last picture in
        // place. Redraws come about every 16 ms.
        if (region != Region::still && now >= nextMove) {
            drawRegion(now);
            nextMove = now + 16'000;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

void Flipper::drawRegion(std::int64_t now)
{
    if (region == Region::bars) {
        // Bars move one pixel every 4 ms and repeat every 80 pixels: at now = 1,000,000 µs, 1000 /
        // 4 = 250, and 250 % 80 = 10, so the 30-pixel bars start at x = 10, 90, 170, and so on.
        const int shift = static_cast<int>((now / 1000 / 4) % 80);
        XSetForeground(d_, gc_, 0xd0a040);
        XFillRectangle(d_, window_, gc_, regionX, regionY, regionW, regionH);
        XSetForeground(d_, gc_, 0x205020);
        for (int x = shift; x < regionW; x += 80) XFillRectangle(d_, window_, gc_, regionX + x, regionY, 30, regionH);
    } else {
        // Built once, on the first noise draw: seven pixmaps from seed 5, filled through one
        // client-side image whose buffer is sized bytes_per_line × regionH. XDestroyImage also
        // frees that buffer.
        if (noise_.empty()) {
            // A few unrelated noise pictures on the server, copied in turn: cheap to draw, impossible to predict.
            std::mt19937 random(5);
            const int screen = DefaultScreen(d_);
            XImage* image = XCreateImage(d_, DefaultVisual(d_, screen), static_cast<unsigned>(DefaultDepth(d_, screen)),
                                         ZPixmap, 0, nullptr, regionW, regionH, 32, 0);
            image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * regionH));
            for (int i = 0; i < 7; ++i) {
                for (int y = 0; y < regionH; ++y)
                    for (int x = 0; x < regionW; ++x) XPutPixel(image, x, y, random() & 0xffffff);
                const Pixmap p = XCreatePixmap(d_, window_, regionW, regionH, static_cast<unsigned>(DefaultDepth(d_, screen)));
                XPutImage(d_, p, gc_, image, 0, 0, 0, 0, regionW, regionH);
                noise_.push_back(p);
            }
            XDestroyImage(image);
        }
        // Picks a pixmap by 16-ms slot: at now = 1,000,000 µs the slot is 62, and 62 % 7 = 6.
        XCopyArea(d_, noise_[static_cast<std::size_t>(now / 16'000) % noise_.size()], window_, gc_, 0, 0, regionW, regionH,
                  regionX, regionY);
    }
    // Waits until the server has done the drawing before the loop moves on.
    XSync(d_, False);
}

// The Flipper must outlive this Probe, since run() calls markSeen until the destructor joins.
Probe::Probe(const std::string& display, Where where, Flipper& flipper)
    : d_(XOpenDisplay(display.c_str())), where_(where), flipper_(flipper)
{
    thread_ = std::thread([this] { run(); });
}

Probe::~Probe()
{
    stop_ = true;
    thread_.join();
    XCloseDisplay(d_);
}

std::vector<double> Probe::takeLatencies()
{
    std::lock_guard lock(mutex_);
    return std::exchange(latencies_, {});
}

std::vector<std::int64_t> Probe::takeRegionChanges()
{
    std::lock_guard lock(mutex_);
    return std::exchange(regionChanges_, {});
}

// `state` starts at -1, so the first clear colour counts as a change. The square is at least 2
// pixels: half = 8 gives side 16, sampled on a 4×4 grid at 0, 5, 10 and 15. Only the second-lowest
// byte of each pixel is averaged. Above 200 counts as white and below 55 as black, and values in
// between, such as a blend mid-transition, are ignored. Example: sixteen samples of 230 sum to
// 3680, an average of 230, which reads as white.
void Probe::run()
{
    int state = -1;
    std::size_t lastStrip = 0;
    const int side = std::max(2, 2 * where_.half);
    const auto stripW = static_cast<unsigned>(std::max(1, where_.stripW));
    while (!stop_) {
        XImage* block = XGetImage(d_, DefaultRootWindow(d_), where_.blockCx - side / 2, where_.blockCy - side / 2,
                                  static_cast<unsigned>(side), static_cast<unsigned>(side), AllPlanes, ZPixmap);
        // Stamped as soon as the capture returns, so the pixel work is not counted in the delay.
        const std::int64_t at = nowUs();
        if (block) {
            unsigned long sum = 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) sum += (XGetPixel(block, x * (side - 1) / 3, y * (side - 1) / 3) >> 8) & 0xff;
            XDestroyImage(block);
            const int brightness = static_cast<int>(sum / 16);
            const int now = brightness > 200 ? 1 : brightness < 55 ? 0 : -1;
            if (now >= 0 && now != state) {
                state = now;
                lastChange_ = at;
                // Held while markSeen appends to `latencies_`, because takeLatencies swaps that
                // vector out from another thread.
                std::lock_guard lock(mutex_);
                flipper_.markSeen(now == 1, at, latencies_);
            }
        }
        // One row, hashed over bytes_per_line bytes. `lastStrip` starts at 0, so the first read
        // counts as a change; after that, each new hash records one change time and also updates
        // lastChange_.
        XImage* strip = XGetImage(d_, DefaultRootWindow(d_), where_.stripX, where_.stripY, stripW, 1, AllPlanes, ZPixmap);
        if (strip) {
            const std::size_t hash =
                std::hash<std::string_view>{}(std::string_view(strip->data, static_cast<std::size_t>(strip->bytes_per_line)));
            XDestroyImage(strip);
            if (hash != lastStrip) {
                lastStrip = hash;
                const std::int64_t seen = nowUs();
                lastChange_ = seen;
                std::lock_guard lock(mutex_);
                regionChanges_.push_back(seen);
            }
        }
        // This sleep plus the capture time sets the sampling period and so the resolution of every
        // latency.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Tries display numbers from 40 + pid % 50 up to 98, skipping any whose socket already exists; pid
// 1234 starts at 74. It waits up to 100 × 50 ms = 5 s for the new socket to appear. A spawn
// failure or timeout returns false without trying another number, but `pid_` stays set, so the
// destructor still stops a timed-out server.
bool SecondDisplay::start(int width, int height)
{
    for (int n = 40 + getpid() % 50; n < 99; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        struct stat st {};
        if (stat(socket.c_str(), &st) == 0) continue;
        name_ = ":" + std::to_string(n);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::vector<std::string> args{"Xvfb", name_, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) return false;
        for (int i = 0; i < 100; ++i) {
            if (stat(socket.c_str(), &st) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    return false;
}

// `pid_` is -1 until a spawn succeeds. The wait reaps the child so it does not linger.
SecondDisplay::~SecondDisplay()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// 300 times over 10 s gives 30; non-positive `seconds` gives 0.
double perSecond(const std::vector<std::int64_t>& times, double seconds)
{
    return seconds > 0 ? static_cast<double>(times.size()) / seconds : 0;
}

// Gaps run from `fromUs` through each in-window time to `toUs`, so times are expected in ascending
// order, which is how Probe appends them. Example: from 0, times 10,000 and 50,000, to 60,000,
// limit 30 ms gives gaps of 10, 40 and 10 ms: longest 40, over 1. An empty list gives one gap
// covering the whole window.
Gaps gapsBetween(const std::vector<std::int64_t>& times, std::int64_t fromUs, std::int64_t toUs, double limitMs)
{
    Gaps g;
    std::int64_t previous = fromUs;
    auto account = [&](std::int64_t t) {
        const double ms = static_cast<double>(t - previous) / 1000.0;
        g.longestMs = std::max(g.longestMs, ms);
        if (ms > limitMs) ++g.over;
        previous = t;
    };
    for (const std::int64_t t : times)
        if (t >= fromUs && t <= toUs) account(t);
    account(toUs);
    return g;
}

}  // namespace pv::bench
