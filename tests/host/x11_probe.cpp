/*
 * Opens its own connection to the X server named by DISPLAY and maps a black override-redirect
 * window over the whole default screen. It then gives that window the focus and drains the event
 * queue, so each test starts with nothing pending. events() syncs with the server, drains the
 * queue and turns key and button events into text, refreshing the keyboard mapping when it
 * changes. The other methods query the server directly for pointer, key and device state, or paint
 * into the window. The connection and window stay open until the destructor.
 */
#include "tests/host/x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <stdexcept>

namespace pv::test {

X11Probe::X11Probe()
{
    // A null name makes Xlib use the DISPLAY environment variable; failing to connect aborts
    // construction, so no probe exists without a display.
    d_ = XOpenDisplay(nullptr);
    if (!d_) throw std::runtime_error("no X display");
    int major = 2, minor = 0;
    // Announces XInput 2.0 support to the server before the XI device queries in devicesEnabled;
    // the returned version is not checked.
    XIQueryVersion(d_, &major, &minor);
    const Window root = DefaultRootWindow(d_);
    const int screen = DefaultScreen(d_);
    XSetWindowAttributes a{};
    // Override-redirect keeps a window manager from reparenting or moving the window, so window
    // coordinates equal root coordinates.
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d_, screen);
    a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    window_ = XCreateWindow(d_, root, 0, 0, static_cast<unsigned>(DisplayWidth(d_, screen)),
                            static_cast<unsigned>(DisplayHeight(d_, screen)), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XMapRaised(d_, window_);
    XEvent e;
    // Focus can only be set on a viewable window, so this blocks until the server reports the
    // window mapped.
    do XWindowEvent(d_, window_, StructureNotifyMask, &e);
    while (e.type != MapNotify);
    XSetInputFocus(d_, window_, RevertToPointerRoot, CurrentTime);
    XSync(d_, False);
    events();  // start clean
}

X11Probe::~X11Probe()
{
    // The window is destroyed while the connection that owns it is still open.
    XDestroyWindow(d_, window_);
    XCloseDisplay(d_);
}

X11Probe::Events X11Probe::events()
{
    // The sync makes the server handle every request sent so far, so events they caused are queued
    // before the drain.
    XSync(d_, False);
    Events out;
    while (XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        switch (e.type) {
            case MappingNotify:
                // Keeps Xlib's keycode-to-keysym table current if the mapping changes during a
                // test.
                XRefreshKeyboardMapping(&e.xmapping);
                break;
            case KeyPress:
            case KeyRelease: {
                // Index 0 is the unshifted keysym, so Shift+a is still reported as "a".
                const KeySym sym = XLookupKeysym(&e.xkey, 0);
                const char* name = XKeysymToString(sym);
                out.push_back(std::string(e.type == KeyPress ? "press " : "release ") +
                              (name ? name : "0x" + std::to_string(sym)));
                break;
            }
            case ButtonPress:
            case ButtonRelease:
                out.push_back(std::string(e.type == ButtonPress ? "button-press " : "button-release ") +
                              std::to_string(e.xbutton.button) + " @" + std::to_string(e.xbutton.x) + "," +
                              std::to_string(e.xbutton.y));
                break;
            default:
                break;
        }
    }
    return out;
}

X11Probe::PointerState X11Probe::pointerState() const
{
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &x, &y, &wx, &wy, &mask);
    // Shifting by 7 moves Button1Mask to bit 1 and the mask keeps bits 1–5, buttons 1 to 5; e.g.
    // Button3Mask (1 << 10) becomes 1 << 3 = 0x8.
    return {x, y, (mask >> 7) & 0x3e};  // Button1Mask is 1 << 8
}

bool X11Probe::keyHeld(unsigned long keysym) const
{
    char keys[32];
    // The 32 bytes hold one bit per keycode 0–255; keycode 38 is byte 4, bit 6.
    XQueryKeymap(d_, keys);
    const KeyCode code = XKeysymToKeycode(d_, keysym);
    // A keysym with no key on the keyboard yields keycode 0 and counts as not held.
    return code && (keys[code / 8] & (1 << (code % 8)));
}

void X11Probe::fill(int x, int y, int w, int h, unsigned long rgb)
{
    // A fresh GC per call keeps no drawing state between fills; the sync makes the paint visible
    // before returning.
    GC gc = XCreateGC(d_, window_, 0, nullptr);
    XSetForeground(d_, gc, rgb);  // 24-bit TrueColor: the pixel is the colour
    XFillRectangle(d_, window_, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(d_, gc);
    XSync(d_, False);
}

std::map<std::string, bool> X11Probe::devicesEnabled() const
{
    std::map<std::string, bool> out;
    const Atom enabled = XInternAtom(d_, "Device Enabled", False);
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(d_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Only a one-item integer property is read; a device without it, or whose read fails, is
        // left out of the map, and devices sharing a name keep the last one read.
        if (XIGetProperty(d_, devices[i].deviceid, enabled, 0, 1, False, XA_INTEGER, &type, &format, &items, &after,
                          &data) == Success &&
            data && items == 1)
            out[devices[i].name] = data[0] != 0;
        if (data) XFree(data);
    }
    XIFreeDeviceInfo(devices);
    return out;
}

}  // namespace pv::test
