#pragma once

#include "host/services/autostart.h"

#include <windows.h>

#include <memory>
#include <string>

namespace pv {

// Launch at log-in through the value "Peraview" (REG_SZ) of the current user's Run key, holding the
// quoted full path of the executable followed by " --background". Writing the setting (either way)
// also deletes the value "Halcyonlink" of that key. Only a REG_SZ value counts as enabled; its path
// is not compared with the running executable. Main thread only.
class RunKeyAutostart final : public Autostart {
public:
    static constexpr const wchar_t* runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

    // `subKey` of `root` plays the Run key (tests use a key of their own).
    RunKeyAutostart(HKEY root, std::wstring subKey, std::wstring executable);

    // HKEY_CURRENT_USER's Run key and the running executable's full path.
    static std::unique_ptr<RunKeyAutostart> create();
    // The full path of the running executable, however long; empty when unreadable.
    static std::wstring modulePath();
    // The value's text: "\"<executable>\" --background".
    static std::wstring entryText(const std::wstring& executable);

    bool setEnabled(bool enabled) override;
    bool isEnabled() override;

private:
    HKEY root_;
    std::wstring subKey_;
    std::wstring executable_;
};

}  // namespace pv
