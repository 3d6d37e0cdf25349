#pragma once

#include <memory>

namespace pv {
class BinaryMessenger;
}

namespace pv::test {

// The host program's real input channel service on the X server of $DISPLAY, answering on the given
// messenger. Kept behind this small class: the host's backends and the application's input client
// each declare a pv::MouseButton, so the two cannot meet in one translation unit.
class X11InputService final {
public:
    explicit X11InputService(BinaryMessenger& messenger);
    ~X11InputService();
    X11InputService(const X11InputService&) = delete;
    X11InputService& operator=(const X11InputService&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::test
