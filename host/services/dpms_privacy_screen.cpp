#include "host/services/dpms_privacy_screen.h"

#include "app/engine/clock.h"
#include "app/engine/debug_log.h"

namespace pv {

DpmsPrivacyScreen::DpmsPrivacyScreen(std::unique_ptr<DisplayPower> power, Clock& clock)
    : power_(std::move(power)), clock_(clock)
{
}

DpmsPrivacyScreen::~DpmsPrivacyScreen()
{
    // Leaving the monitors dark after the program has gone would lock the local user out of sight.
    setOn(false);
}

void DpmsPrivacyScreen::setOn(bool on)
{
    if (!on) {
        if (!saved_) return;
        timer_.reset();
        const DisplayPower::State saved = *saved_;
        saved_.reset();
        // A forced level needs power management enabled; switch it off again only afterwards.
        power_->forceLevel(saved.enabled ? saved.level : DisplayPower::Level::On);
        if (!saved.enabled) power_->setEnabled(false);
        return;
    }
    if (!saved_) {
        saved_ = power_->state();
        if (!saved_) {
            if (!reportedMissing_) debugLog("privacy screen unavailable: the display has no power management (DPMS)");
            reportedMissing_ = true;
            return;
        }
        timer_ = clock_.createTimer();
        QObject::connect(timer_.get(), &Timer::timeout, timer_.get(), [this] { inputInjected(); });
        timer_->start(reassertInterval, true);
    }
    forceOff();
}

void DpmsPrivacyScreen::inputInjected()
{
    if (!saved_) return;
    const std::optional<DisplayPower::State> now = power_->state();
    if (!now || !now->enabled || now->level != DisplayPower::Level::Off) forceOff();
}

void DpmsPrivacyScreen::forceOff()
{
    const std::optional<DisplayPower::State> now = power_->state();
    if (now && !now->enabled) power_->setEnabled(true);
    power_->forceLevel(DisplayPower::Level::Off);
}

}  // namespace pv
