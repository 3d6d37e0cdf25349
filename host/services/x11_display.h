#pragma once

#include <functional>
#include <memory>

typedef struct _XDisplay Display;

namespace pv {

// One Xlib connection shared by the X11 facilities of the host program. Closed when the last
// facility holding it is gone. An X error raised by a request does not end the process: it is
// logged, or reported by checked(). Main thread only.
class X11Display final {
public:
    // Connects to $DISPLAY; the object holds no connection (get() is null) when that fails.
    static std::shared_ptr<X11Display> open();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    Display* get() const { return display_; }
    unsigned long root() const;

    // Runs fn, waits until the server has processed its requests, and returns false when one of
    // them raised an X error (logged as `what` + " failed: X error " + code).
    bool checked(const char* what, const std::function<void()>& fn);
    // Waits until the server has processed every request sent so far.
    void sync();
    // Reads the events queued for this connection; keyboard-mapping changes refresh Xlib's cache.
    void processPendingEvents();

private:
    explicit X11Display(Display* display) : display_(display) {}
    Display* display_;
};

}  // namespace pv
