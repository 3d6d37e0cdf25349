#pragma once

#include <optional>

namespace pv {

// The power state of the local monitors (X11: the DPMS extension). Main thread only.
class DisplayPower {
public:
    enum class Level { On, Standby, Suspend, Off };
    struct State {
        bool enabled = false;  // power management active (a forced level needs it)
        Level level = Level::On;
        bool operator==(const State&) const = default;
    };

    virtual ~DisplayPower() = default;

    // The current state, or nullopt when the display has no power management.
    virtual std::optional<State> state() = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void forceLevel(Level level) = 0;
};

}  // namespace pv
