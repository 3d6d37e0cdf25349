/*
 * Holds the single Xlib connection and keeps X errors from ending the process. A logging handler
 * is installed as soon as the connection opens, and checked() swaps in a trapping handler around
 * one batch of requests, syncing before and after so that only that batch's errors are counted.
 * Pending events are drained on request, and mapping changes refresh Xlib's keyboard map.
 */
#include "host/services/x11_display.h"

#include "app/engine/debug_log.h"

#include <X11/Xlib.h>

#include <string>

namespace pv {
namespace {

// Xlib's default handler ends the process; a failed request of ours must not take the host down.
int trappedError = 0;

// Installed for the connection's whole lifetime; it only logs, so the process carries on after a
// failed request.
int logError(Display*, XErrorEvent* e)
{
    debugLog("X11 request failed: X error " + std::to_string(e->error_code) + " on request " +
             std::to_string(e->request_code) + "." + std::to_string(e->minor_code));
    return 0;
}

int trapError(Display*, XErrorEvent* e)
{
    // Keeps the first error of the batch; later errors do not overwrite its code.
    if (!trappedError) trappedError = e->error_code;
    return 0;
}

}  // namespace

std::shared_ptr<X11Display> X11Display::open()
{
    Display* d = XOpenDisplay(nullptr);
    if (d)
        XSetErrorHandler(logError);
    else
        debugLog("X11 display unavailable: cannot connect to the display server");
    // A failed connection still yields an object, with a null get(), so callers must test get()
    // rather than the returned pointer.
    return std::shared_ptr<X11Display>(new X11Display(d));
}

X11Display::~X11Display()
{
    if (display_) XCloseDisplay(display_);
}

unsigned long X11Display::root() const
{
    return display_ ? DefaultRootWindow(display_) : 0;
}

bool X11Display::checked(const char* what, const std::function<void()>& fn)
{
    if (!display_) return false;
    // Flushes earlier requests first so that their errors reach the previous handler and are not
    // counted against this batch.
    XSync(display_, False);
    trappedError = 0;
    auto previous = XSetErrorHandler(trapError);
    fn();
    // Without this second sync, errors from fn could arrive after the handler is restored and be
    // missed.
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (trappedError) debugLog(std::string(what) + " failed: X error " + std::to_string(trappedError));
    return trappedError == 0;
}

void X11Display::sync()
{
    if (display_) XSync(display_, False);
}

void X11Display::processPendingEvents()
{
    if (!display_) return;
    while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == MappingNotify) XRefreshKeyboardMapping(&e.xmapping);
    }
}

}  // namespace pv
