#pragma once

namespace pv {

// The program's entry in the current user's log-in autostart list, which starts it in background
// mode. Main thread only.
class Autostart {
public:
    virtual ~Autostart() = default;

    // Writes (true) or removes (false) the entry; false when that failed. Removing an entry that
    // does not exist succeeds.
    virtual bool setEnabled(bool enabled) = 0;
    virtual bool isEnabled() = 0;
};

}  // namespace pv
