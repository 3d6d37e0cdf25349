#include "app/engine/debug_log.h"
#include "host/services/x11_backends.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstring>
#include <vector>

namespace pv {
namespace {

class X11InputBlocker final : public InputBlocker {
public:
    explicit X11InputBlocker(std::shared_ptr<X11Display> display) : x_(std::move(display))
    {
        Display* d = x_->get();
        int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
        available_ = d && XQueryExtension(d, "XInputExtension", &opcode, &event, &error) &&
                     XIQueryVersion(d, &major, &minor) == Success;
        if (!available_) return;
        enabledAtom_ = XInternAtom(d, "Device Enabled", False);
        xtestAtom_ = XInternAtom(d, "XTEST Device", True);
    }

    ~X11InputBlocker() override { setBlocked(false); }

    void setBlocked(bool blocked) override
    {
        if (!available_) {
            if (blocked) debugLog("input blocking unavailable: the display has no XInput2 extension");
            return;
        }
        if (!blocked) {
            for (const int id : disabled_) setEnabled(id, true);
            disabled_.clear();
            return;
        }
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(x_->get(), XIAllDevices, &count);
        for (int i = 0; i < count; ++i) {
            const XIDeviceInfo& dev = devices[i];
            const bool slave = dev.use == XISlavePointer || dev.use == XISlaveKeyboard || dev.use == XIFloatingSlave;
            // The XTest devices carry the injected input of the controller: they stay.
            if (!slave || isXTest(dev) || !dev.enabled) continue;
            if (setEnabled(dev.deviceid, false)) disabled_.push_back(dev.deviceid);
        }
        if (devices) XIFreeDeviceInfo(devices);
    }

private:
    bool isXTest(const XIDeviceInfo& dev)
    {
        if (xtestAtom_ != None) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const bool read = XIGetProperty(x_->get(), dev.deviceid, xtestAtom_, 0, 1, False, AnyPropertyType, &type,
                                            &format, &items, &after, &data) == Success;
            const bool marked = read && data && items > 0 && format == 8 && data[0] != 0;
            if (data) XFree(data);
            if (marked) return true;
        }
        return std::strstr(dev.name, "XTEST") != nullptr;
    }

    bool setEnabled(int device, bool enabled)
    {
        unsigned char value = enabled ? 1 : 0;
        return x_->checked(enabled ? "input unblock" : "input block", [&] {
            XIChangeProperty(x_->get(), device, enabledAtom_, XA_INTEGER, 8, XIPropModeReplace, &value, 1);
        });
    }

    std::shared_ptr<X11Display> x_;
    bool available_ = false;
    Atom enabledAtom_ = None;
    Atom xtestAtom_ = None;
    std::vector<int> disabled_;  // devices this object switched off, to switch on again
};

}  // namespace

std::unique_ptr<InputBlocker> createX11InputBlocker(std::shared_ptr<X11Display> display)
{
    return std::make_unique<X11InputBlocker>(std::move(display));
}

}  // namespace pv
