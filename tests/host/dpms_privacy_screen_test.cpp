/*
 * Tests the privacy screen that blanks the monitors through display power management, using a fake
 * whose power state lives in the fixture, where the tests read and change it directly. Turning the
 * screen on enables power management and forces the level to Off. Turning it off, or destroying
 * it, restores the enabled flag and level found before. While on, it forces Off again after
 * injected input and on a timer driven by a manual clock. With no power management it logs once
 * and reports itself off.
 */
#include "host/services/dpms_privacy_screen.h"

#include "app/engine/manual_clock.h"
#include "tests/support/engine/debug_log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pv {
namespace {

using Level = DisplayPower::Level;
using State = DisplayPower::State;

// Monitor power as a server keeps it: forcing a level needs power management enabled, and input
// wakes the monitors (wake()).
class FakeDisplayPower final : public DisplayPower {
public:
    // The fake holds a reference to the fixture's state, so every change made by either side is
    // visible to the other, and the fixture must outlive the screen that owns the fake.
    explicit FakeDisplayPower(std::optional<State>& s) : s_(s) {}
    std::optional<State> state() override { return s_; }
    // setEnabled and forceLevel dereference the optional, so with no state the screen under test
    // must not call them, which the last test relies on.
    void setEnabled(bool enabled) override { s_->enabled = enabled; }
    void forceLevel(Level level) override
    {
        // A forced level is ignored while power management is disabled, so the screen has to
        // enable it before forcing Off.
        if (s_->enabled) s_->level = level;
    }

private:
    std::optional<State>& s_;
};

class DpmsPrivacyScreenTest : public ::testing::Test {
protected:
    void make(std::optional<State> initial)
    {
        state = initial;
        screen = std::make_unique<DpmsPrivacyScreen>(std::make_unique<FakeDisplayPower>(state), clock);
    }
    // Stands for any input that switches the monitors back on without the screen being told.
    void wake() { state->level = Level::On; }

    ManualClock clock;
    std::optional<State> state;
    std::unique_ptr<DpmsPrivacyScreen> screen;
};

TEST_F(DpmsPrivacyScreenTest, SwitchesTheMonitorsOffAndRestoresTheStateItFound)
{
    for (const State before : {State{true, Level::On}, State{false, Level::On}, State{true, Level::Standby}}) {
        SCOPED_TRACE(std::to_string(before.enabled) + " " + std::to_string(static_cast<int>(before.level)));
        make(before);
        screen->setOn(true);
        EXPECT_TRUE(screen->isOn());
        // Whatever the starting state, on means enabled and Off.
        EXPECT_EQ(state, (State{true, Level::Off}));
        screen->setOn(true);  // again: still one privacy screen, still off
        EXPECT_EQ(state, (State{true, Level::Off}));
        screen->setOn(false);
        EXPECT_FALSE(screen->isOn());
        EXPECT_EQ(state, before);
    }
}

TEST_F(DpmsPrivacyScreenTest, ReassertsAfterInjectedInputAndOnItsTimerWhileOn)
{
    make(State{true, Level::On});
    screen->setOn(true);

    wake();
    screen->inputInjected();
    EXPECT_EQ(state->level, Level::Off);

    wake();  // local input, or power management switched off behind our back
    state->enabled = false;
    // The timer tick restores the enabled flag as well as the Off level.
    clock.advance(DpmsPrivacyScreen::reassertInterval);
    EXPECT_EQ(state, (State{true, Level::Off}));

    screen->setOn(false);
    // Turning off cancels the reassert timer, so later input and elapsed time leave the monitors
    // as they are.
    EXPECT_EQ(clock.activeTimers(), 0);
    wake();
    screen->inputInjected();
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(state->level, Level::On);  // off means off
}

TEST_F(DpmsPrivacyScreenTest, OffWithoutOnAndDestructionWhileOn)
{
    make(State{false, Level::On});
    screen->setOn(false);
    EXPECT_EQ(state, (State{false, Level::On}));

    screen->setOn(true);
    // Destroying the screen while it is on puts back the state it found, as setOn(false) would.
    screen.reset();  // the program ends with the privacy screen on
    EXPECT_EQ(state, (State{false, Level::On}));
}

TEST_F(DpmsPrivacyScreenTest, WithoutPowerManagementItLogsOnceAndStaysOff)
{
    DebugLogCapture log;
    make(std::nullopt);
    screen->setOn(true);
    screen->setOn(true);
    screen->inputInjected();
    screen->setOn(false);
    EXPECT_FALSE(screen->isOn());
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"privacy screen unavailable: the display has no power management (DPMS)"});
}

}  // namespace
}  // namespace pv
