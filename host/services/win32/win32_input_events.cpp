#include "host/services/win32/win32_input_events.h"

#include "host/services/win32/win32_key_table.h"
#include "host/services/win32/win32_text.h"

#include <cmath>
#include <limits>

namespace pv {
namespace {

// The full range of absolute mouse coordinates.
constexpr double absoluteSpan = 65535.0;

// Truncated toward zero; NaN gives 0 and values beyond LONG are held at its ends (fractions come
// from the wire unchecked, and a zero-sized virtual screen divides by zero).
LONG truncateToLong(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
    if (v <= static_cast<double>(std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(v);
}

INPUT mouseInput(DWORD flags, LONG dx = 0, LONG dy = 0, LONG data = 0)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.mouseData = static_cast<DWORD>(data);
    in.mi.dwFlags = flags;
    return in;
}

}  // namespace

INPUT absoluteMoveInput(const ScreenRect& screen, const ScreenRect& virtualScreen, double fx, double fy)
{
    const double x = (screen.width * fx + screen.left - virtualScreen.left) * absoluteSpan / virtualScreen.width;
    const double y = (screen.height * fy + screen.top - virtualScreen.top) * absoluteSpan / virtualScreen.height;
    return mouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK, truncateToLong(x),
                      truncateToLong(y));
}

INPUT buttonInput(MouseButton button, bool down)
{
    switch (button) {
    case MouseButton::Right:
        return mouseInput(down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
    case MouseButton::Middle:
        return mouseInput(down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP);
    case MouseButton::Left:
        break;
    }
    return mouseInput(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
}

std::vector<INPUT> wheelInputs(int down, int right)
{
    std::vector<INPUT> inputs;
    if (down != 0) inputs.push_back(mouseInput(MOUSEEVENTF_WHEEL, 0, 0, -static_cast<LONG>(down)));
    if (right != 0) inputs.push_back(mouseInput(MOUSEEVENTF_HWHEEL, 0, 0, right));
    return inputs;
}

INPUT virtualKeyInput(WORD virtualKey, bool down)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = virtualKey;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    if (!down) in.ki.dwFlags |= KEYEVENTF_KEYUP;
    if (isExtendedVirtualKey(virtualKey)) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    return in;
}

std::vector<INPUT> textInputs(std::string_view utf8, bool down)
{
    std::vector<INPUT> inputs;
    for (const wchar_t unit : toUtf16(utf8)) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wScan = static_cast<WORD>(unit);
        in.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
        inputs.push_back(in);
    }
    return inputs;
}

}  // namespace pv
