#pragma once

#include <chrono>
#include <string>

namespace pv {

// Session and power commands and the machine identifier. Commands that the system refuses fail
// silently (they are logged). Main thread only.
class SystemControl {
public:
    virtual ~SystemControl() = default;

    // Locks the user's session (the workstation).
    virtual void lockSession() = 0;
    virtual void powerOff(std::chrono::seconds delay) = 0;
    virtual void reboot(std::chrono::seconds delay) = 0;
    // Restart into safe mode with networking; unsupported where there is no such mode.
    virtual void rebootToSafeMode(std::chrono::seconds delay) = 0;
    // The secure attention sequence (Ctrl+Alt+Del); unsupported where there is none.
    virtual void secureAttention() = 0;

    // The machine's stable identifier, "" when it cannot be read.
    virtual std::string machineId() = 0;
};

}  // namespace pv
