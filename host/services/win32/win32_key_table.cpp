#include "host/services/win32/win32_key_table.h"

#include <array>

namespace pv {
namespace {

constexpr std::size_t usageCount = 232;  // usages 0-231

// 0 marks a usage without a key.
constexpr std::array<std::uint8_t, usageCount> buildTable()
{
    std::array<std::uint8_t, usageCount> t{};
    for (int i = 0; i < 26; ++i) t[4 + i] = static_cast<std::uint8_t>(0x41 + i);   // A-Z
    for (int i = 0; i < 9; ++i) t[30 + i] = static_cast<std::uint8_t>(0x31 + i);   // 1-9
    t[39] = 0x30;                                                                    // 0
    t[40] = 0x0D;  // Enter
    t[41] = 0x1B;  // Escape
    t[42] = 0x08;  // Backspace
    t[43] = 0x09;  // Tab
    t[44] = 0x20;  // Space
    t[45] = 0xBD;  // minus
    t[46] = 0xBB;  // equals
    t[47] = 0xDB;  // [
    t[48] = 0xDD;  // ]
    t[49] = 0xDC;  // backslash
    t[51] = 0xBA;  // ;
    t[52] = 0xDE;  // '
    t[53] = 0xC0;  // `
    t[54] = 0xBC;  // ,
    t[55] = 0xBE;  // .
    t[56] = 0xBF;  // /
    t[57] = 0x14;  // Caps Lock
    for (int i = 0; i < 12; ++i) t[58 + i] = static_cast<std::uint8_t>(0x70 + i);  // F1-F12
    t[70] = 0x2C;  // Print Screen
    t[71] = 0x91;  // Scroll Lock
    t[72] = 0x13;  // Pause
    t[73] = 0x2D;  // Insert
    t[74] = 0x24;  // Home
    t[75] = 0x21;  // Page Up
    t[76] = 0x2E;  // Delete
    t[77] = 0x23;  // End
    t[78] = 0x22;  // Page Down
    t[79] = 0x27;  // Right
    t[80] = 0x25;  // Left
    t[81] = 0x28;  // Down
    t[82] = 0x26;  // Up
    t[83] = 0x90;  // Num Lock
    t[84] = 0x6F;  // keypad /
    t[85] = 0x6A;  // keypad *
    t[86] = 0x6D;  // keypad -
    t[87] = 0x6B;  // keypad +
    t[88] = 0x0D;  // keypad Enter: Windows tells it from Enter only by the extended flag, which it does not get
    for (int i = 0; i < 9; ++i) t[89 + i] = static_cast<std::uint8_t>(0x61 + i);  // keypad 1-9
    t[98] = 0x60;   // keypad 0
    t[99] = 0x6E;   // keypad .
    t[101] = 0x5D;  // Application
    t[224] = 0xA2;  // left Ctrl
    t[225] = 0xA0;  // left Shift
    t[226] = 0xA4;  // left Alt
    t[227] = 0x5B;  // left Windows
    t[228] = 0xA3;  // right Ctrl
    t[229] = 0xA1;  // right Shift
    t[230] = 0xA5;  // right Alt
    t[231] = 0x5C;  // right Windows
    return t;
}

constexpr std::array<std::uint8_t, usageCount> usageToVirtualKey = buildTable();

}  // namespace

std::optional<std::uint16_t> virtualKeyForUsage(std::int32_t usage)
{
    if (usage < 0 || static_cast<std::size_t>(usage) >= usageCount) return std::nullopt;
    const std::uint8_t vk = usageToVirtualKey[static_cast<std::size_t>(usage)];
    if (vk == 0) return std::nullopt;
    return vk;
}

bool isExtendedVirtualKey(std::uint16_t vk)
{
    return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || (vk >= 0x5B && vk <= 0x5D) || vk == 0x6F ||
           vk == 0xA3 || vk == 0xA5;
}

}  // namespace pv
