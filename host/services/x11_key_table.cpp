/*
 * Maps keyboard usage codes and Unicode characters to X keysyms. forUsage searches a fixed table
 * of usage ranges, each mapped onto a run of consecutive keysyms, while forCharacter computes the
 * keysym arithmetically and names a few control characters as keys.
 */
#include "host/services/x11_key_table.h"

#include <X11/keysym.h>

#include <array>

namespace pv::x11_keys {
namespace {

// Usages firstUsage..lastUsage map to firstKeysym, firstKeysym+1 and so on; alternate applies to
// the whole range, with 0 meaning none.
struct Range {
    std::int32_t firstUsage;
    std::int32_t lastUsage;
    unsigned long firstKeysym;  // consecutive keysyms across the range
    unsigned long alternate = 0;
};

// Layout-independent keysyms: on any layout the key that produces them is pressed, the way a
// virtual key is interpreted by the host's own layout.
constexpr std::array<Range, 52> table{{
    {4, 29, XK_a},
    {30, 38, XK_1},
    {39, 39, XK_0},
    {40, 40, XK_Return},
    {41, 41, XK_Escape},
    {42, 42, XK_BackSpace},
    {43, 43, XK_Tab},
    {44, 44, XK_space},
    {45, 45, XK_minus},
    {46, 46, XK_equal},
    {47, 47, XK_bracketleft},
    {48, 48, XK_bracketright},
    {49, 49, XK_backslash},
    {51, 51, XK_semicolon},
    {52, 52, XK_apostrophe},
    {53, 53, XK_grave},
    {54, 54, XK_comma},
    {55, 55, XK_period},
    {56, 56, XK_slash},
    {57, 57, XK_Caps_Lock},
    {58, 69, XK_F1},
    {70, 70, XK_Print},
    {71, 71, XK_Scroll_Lock},
    {72, 72, XK_Pause},
    {73, 73, XK_Insert},
    {74, 74, XK_Home},
    {75, 75, XK_Prior},
    {76, 76, XK_Delete},
    {77, 77, XK_End},
    {78, 78, XK_Next},
    {79, 79, XK_Right},
    {80, 80, XK_Left},
    {81, 81, XK_Down},
    {82, 82, XK_Up},
    {83, 83, XK_Num_Lock},
    {84, 84, XK_KP_Divide},
    {85, 85, XK_KP_Multiply},
    {86, 86, XK_KP_Subtract},
    {87, 87, XK_KP_Add},
    {88, 88, XK_Return},  // keypad Enter acts as Enter
    {89, 97, XK_KP_1},
    {98, 98, XK_KP_0},
    {99, 99, XK_KP_Decimal},
    {101, 101, XK_Menu},
    {224, 224, XK_Control_L},
    {225, 225, XK_Shift_L},
    {226, 226, XK_Alt_L},
    {227, 227, XK_Super_L},
    {228, 228, XK_Control_R},
    {229, 229, XK_Shift_R},
    {230, 230, XK_Alt_R, XK_ISO_Level3_Shift},
    {231, 231, XK_Super_R},
}};

}  // namespace

std::optional<UsageKeysym> forUsage(std::int32_t usage)
{
    // Linear scan in table order; the ranges do not overlap, so the first hit is the only one.
    // Usage 6 lies in 4-29 and gives XK_a + 2, the keysym of c. Usage 39 has its own entry because
    // 0 follows 9 among the usage codes but not among the keysyms.
    for (const Range& r : table) {
        if (usage >= r.firstUsage && usage <= r.lastUsage)
            return UsageKeysym{r.firstKeysym + static_cast<unsigned long>(usage - r.firstUsage), r.alternate};
    }
    return std::nullopt;
}

unsigned long forCharacter(char32_t c)
{
    // The named control characters are handled before the control-character test below, which
    // would otherwise map them to 0.
    switch (c) {
        case U'\t':
            return XK_Tab;
        case U'\n':
        case U'\r':
            return XK_Return;
        case U'\b':
            return XK_BackSpace;
        case U'\x1b':
            return XK_Escape;
        case U'\x7f':
            return XK_Delete;
        default:
            break;
    }
    // C0 and C1 control characters other than those named above have no keysym.
    if (c < 0x20 || (c >= 0x80 && c < 0xa0)) return 0;
    if (c >= 0xd800 && c <= 0xdfff) return 0;
    if (c > 0x10ffff) return 0;
    // Latin-1 keysyms equal their code points, so U+00E9 is returned unchanged.
    if (c < 0x100) return c;
    // Beyond Latin-1 the Unicode keysym range is used: U+20AC becomes 0x010020AC.
    return 0x01000000UL | c;
}

}  // namespace pv::x11_keys
