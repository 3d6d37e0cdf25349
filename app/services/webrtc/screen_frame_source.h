#pragma once

#include <cstdint>
#include <functional>

namespace pv {

// One picture of a screen: 32-bit pixels, blue-green-red-unused in memory order (BGRx), rows `stride`
// bytes apart. The pixels are the source's: valid during the call that hands them over only.
struct ScreenFrame {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// A capture of one screen that takes a picture when the screen changes (see CapturePacer) instead of
// at a fixed rate. The platform's screen backend makes it (DesktopSources::openFrameSource).
class ScreenFrameSource {
public:
    using Sink = std::function<void(const ScreenFrame&)>;
    virtual ~ScreenFrameSource() = default;

    // Starts capturing on the source's own thread, which calls `sink` with each picture; the first
    // one comes at once. Throws RtcError when the screen cannot be read. Called once.
    virtual void start(Sink sink) = 0;
    // Stops and waits for the thread: no call of the sink after it returns. Idempotent; the
    // destructor stops too.
    virtual void stop() = 0;
};

}  // namespace pv
