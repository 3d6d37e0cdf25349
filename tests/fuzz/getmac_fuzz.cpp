// The reader of the "getmac" program's output and the choice of the primary adapter.
#include "app/services/ids/hardware_id.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {
// Accepts exactly 17 characters, with a hex digit at each position except those where i % 3 == 2
// (indexes 2, 5, 8, 11 and 14), which must hold one of the two given separators.
bool isMacText(std::string_view mac, char separatorA, char separatorB)
{
    if (mac.size() != 17) return false;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        const char c = mac[i];
        if (i % 3 == 2 ? (c != separatorA && c != separatorB) : !std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto adapters = pv::HardwareId::parseGetmac(text);
    for (const auto& [name, mac] : adapters)
        if (!isMacText(mac, ':', '-')) __builtin_trap();
    // Whatever separator or letter case the parsed adapter kept, the picked address must use
    // colons only and contain no uppercase hex letters.
    if (const auto mac = pv::HardwareId::pickMac(adapters)) {
        if (!isMacText(*mac, ':', ':')) __builtin_trap();
        for (const char c : *mac)
            if (c >= 'A' && c <= 'F') __builtin_trap();
    }
    return 0;
}
