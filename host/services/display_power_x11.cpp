#include "host/services/x11_backends.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace pv {
namespace {

class X11DisplayPower final : public DisplayPower {
public:
    explicit X11DisplayPower(std::shared_ptr<X11Display> display) : x_(std::move(display))
    {
        Display* d = x_->get();
        int event = 0, error = 0;
        available_ = d && DPMSQueryExtension(d, &event, &error) && DPMSCapable(d);
    }

    std::optional<State> state() override
    {
        if (!available_) return std::nullopt;
        CARD16 level = DPMSModeOn;
        BOOL enabled = False;
        if (!DPMSInfo(x_->get(), &level, &enabled)) return std::nullopt;
        return State{enabled != False, fromDpms(level)};
    }

    void setEnabled(bool enabled) override
    {
        if (!available_) return;
        if (enabled)
            DPMSEnable(x_->get());
        else
            DPMSDisable(x_->get());
        x_->sync();
    }

    void forceLevel(Level level) override
    {
        if (!available_) return;
        x_->checked("display power level", [&] { DPMSForceLevel(x_->get(), toDpms(level)); });
    }

private:
    static Level fromDpms(CARD16 level)
    {
        switch (level) {
            case DPMSModeStandby:
                return Level::Standby;
            case DPMSModeSuspend:
                return Level::Suspend;
            case DPMSModeOff:
                return Level::Off;
            default:
                return Level::On;
        }
    }
    static CARD16 toDpms(Level level)
    {
        switch (level) {
            case Level::Standby:
                return DPMSModeStandby;
            case Level::Suspend:
                return DPMSModeSuspend;
            case Level::Off:
                return DPMSModeOff;
            case Level::On:
                break;
        }
        return DPMSModeOn;
    }

    std::shared_ptr<X11Display> x_;
    bool available_ = false;
};

}  // namespace

std::unique_ptr<DisplayPower> createX11DisplayPower(std::shared_ptr<X11Display> display)
{
    return std::make_unique<X11DisplayPower>(std::move(display));
}

}  // namespace pv
