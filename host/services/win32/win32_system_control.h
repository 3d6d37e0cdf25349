#pragma once

#include "host/services/system_control.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace pv {

// Session and power commands and the machine identifier on Windows.
// - lockSession: LockWorkStation;
// - powerOff / reboot: "<system folder>\shutdown.exe" with the verb "open" and "/s /t N" or
//   "/r /t N", hidden; rebootToSafeMode: "<system folder>\cmd.exe" with the verb "runas" (Windows
//   asks for elevation) running bcdedit (safe mode with networking) and then shutdown, both by
//   their full paths, hidden;
// - secureAttention: SendSAS(FALSE) from sas.dll, loaded from the system folder only;
// - machineId: MachineGuid of HKLM\SOFTWARE\Microsoft\Cryptography (64-bit view).
// Programs are found only in the system folder, never through the search path. Failures and
// refusals are logged and otherwise silent. Main thread only.
class Win32SystemControl final : public SystemControl {
public:
    struct ShellCommand {
        std::wstring verb;
        std::filesystem::path program;
        std::wstring parameters;
    };
    // Starts the command with a hidden window without waiting for it; false when it did not start.
    using ProgramStarter = std::function<bool(const ShellCommand& command)>;

    Win32SystemControl(std::filesystem::path systemFolder, ProgramStarter startProgram);

    // The real system folder and ShellExecuteEx.
    static std::unique_ptr<Win32SystemControl> create();
    // ShellExecuteEx with SW_HIDE.
    static bool startHidden(const ShellCommand& command);
    // GetSystemDirectory; empty when unreadable.
    static std::filesystem::path systemFolder();

    void lockSession() override;
    void powerOff(std::chrono::seconds delay) override;
    void reboot(std::chrono::seconds delay) override;
    void rebootToSafeMode(std::chrono::seconds delay) override;
    void secureAttention() override;
    std::string machineId() override;

private:
    void start(const char* what, ShellCommand command);

    std::filesystem::path systemFolder_;
    ProgramStarter startProgram_;
};

}  // namespace pv
