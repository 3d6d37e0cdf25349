#include "host/services/win32/run_key_autostart.h"

#include "app/engine/debug_log.h"

#include <utility>

namespace pv {
namespace {

constexpr const wchar_t* valueName = L"Peraview";
// The name an earlier edition of the program used for its entry.
constexpr const wchar_t* oldValueName = L"Halcyonlink";
// The longest path Windows knows (in UTF-16 code units).
constexpr DWORD longestPath = 32768;

}  // namespace

RunKeyAutostart::RunKeyAutostart(HKEY root, std::wstring subKey, std::wstring executable)
    : root_(root), subKey_(std::move(subKey)), executable_(std::move(executable))
{
}

std::unique_ptr<RunKeyAutostart> RunKeyAutostart::create()
{
    return std::make_unique<RunKeyAutostart>(HKEY_CURRENT_USER, runKey, modulePath());
}

std::wstring RunKeyAutostart::modulePath()
{
    // A path cut at MAX_PATH would start another program, or none, at log-in: grow until it fits.
    for (DWORD capacity = MAX_PATH;; capacity *= 2) {
        std::wstring path(capacity, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), capacity);
        if (length == 0) return {};
        if (length < capacity) {
            path.resize(length);
            return path;
        }
        if (capacity >= longestPath) return {};
    }
}

std::wstring RunKeyAutostart::entryText(const std::wstring& executable)
{
    return L"\"" + executable + L"\" --background";
}

bool RunKeyAutostart::setEnabled(bool enabled)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(root_, subKey_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        debugLog("autostart write failed: Run key error " + std::to_string(status));
        return false;
    }
    RegDeleteValueW(key, oldValueName);
    if (enabled) {
        if (executable_.empty()) {
            RegCloseKey(key);
            debugLog("autostart write failed: the executable's path is unknown");
            return false;
        }
        const std::wstring text = entryText(executable_);
        // The terminating zero is stored too.
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        status = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
    } else {
        status = RegDeleteValueW(key, valueName);
        if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) debugLog("autostart write failed: registry error " + std::to_string(status));
    return status == ERROR_SUCCESS;
}

bool RunKeyAutostart::isEnabled()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root_, subKey_.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExW(key, valueName, nullptr, &type, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ;
}

}  // namespace pv
