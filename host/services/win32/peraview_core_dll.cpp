// peraview_core.dll: the optional core library the application binds by name. It answers with the
// application's own rules: the device-ID check digit, and session passwords drawn from the
// password alphabet with the system's secure random source (BCryptGenRandom).
#include "app/services/ids/pv_ids.h"
#include "app/services/ids/session_passwords.h"
#include "app/util/secure_random.h"

#include <cstring>
#include <string_view>

#define PV_CORE_EXPORT extern "C" __declspec(dllexport)

PV_CORE_EXPORT const char* pv_core_version();
PV_CORE_EXPORT int pv_validate_pv_id(const char* id);
PV_CORE_EXPORT int pv_generate_session_password(char* out, int capacity);

const char* pv_core_version()
{
    return "peraview_core 1";
}

// 1 for exactly nine ASCII digits, the first not 0 and the last the check digit of the others;
// 0 for anything else, separators included (callers pass the bare digits).
int pv_validate_pv_id(const char* id)
{
    if (!id) return 0;
    const std::string_view text(id, strnlen(id, 10));
    if (text.size() != 9 || text.front() == '0') return 0;
    for (const char c : text)
        if (c < '0' || c > '9') return 0;
    try {
        return pv::PvIds::checkDigit(text.substr(0, 8)) == text.back() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Six characters of the password alphabet and, when there is room, a terminating zero; returns the
// count of characters, 0 when the buffer is too small or the random source failed.
int pv_generate_session_password(char* out, int capacity)
{
    constexpr int length = static_cast<int>(pv::SessionPasswords::length);
    if (!out || capacity < length) return 0;
    try {
        const std::string_view alphabet = pv::SessionPasswords::alphabet;
        char password[length];
        for (char& c : password) c = alphabet[pv::secure_random::uniform(static_cast<std::uint32_t>(alphabet.size()))];
        std::memcpy(out, password, length);
        if (capacity > length) out[length] = '\0';
        return length;
    } catch (...) {
        return 0;
    }
}
