/*
 * Bodies of the fake host facilities: input and privacy calls become text entries in the shared
 * journal, while screen capture and cursor polling answer from public fields the test sets.
 */
#include "tests/support/host/fake_host_platform.h"

#include <sstream>

namespace pv::test {
namespace {
// Stream formatting prints 0.5 as "0.5", where std::to_string would give "0.500000", which keeps
// journal entries short.
std::string number(double v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}
}  // namespace

void FakeInput::moveTo(const ScreenRect& s, double fx, double fy)
{
    j_.add("move " + std::to_string(s.left) + "," + std::to_string(s.top) + "," + std::to_string(s.width) + "," +
           std::to_string(s.height) + " " + number(fx) + "," + number(fy));
}

void FakeInput::button(MouseButton b, bool down)
{
    const char* name = b == MouseButton::Right ? "right" : b == MouseButton::Middle ? "middle" : "left";
    j_.add(std::string("button ") + name + (down ? " down" : " up"));
}

void FakeInput::scroll(int down, int right)
{
    j_.add("scroll " + std::to_string(down) + "," + std::to_string(right));
}

// A usage outside the accepted set returns false and logs nothing, so a test sees rejected keys
// only through the result.
bool FakeInput::key(std::int32_t usage, bool down)
{
    // Stands for a table with entries for the usages 4-231 except those of no key.
    if (usage < 4 || usage > 231 || usage == 50 || usage == 100 || (usage >= 102 && usage <= 223)) return false;
    j_.add("key " + std::to_string(usage) + (down ? " down" : " up"));
    return true;
}

void FakeInput::typeText(std::string_view utf8, bool down)
{
    j_.add("text " + std::string(utf8) + (down ? " down" : " up"));
}

// With canReleaseAll false nothing is logged and false is returned, which simulates a backend that
// cannot release held keys.
bool FakeInput::releaseAll()
{
    if (canReleaseAll) j_.add("releaseAll");
    return canReleaseAll;
}

// Each request lands in `captured`, including those that fail because `capturable` is false.
std::optional<Bytes> FakeScreens::capturePng(const ScreenRect& rect)
{
    captured.push_back(rect);
    if (!capturable) return std::nullopt;
    return Bytes{0x89, 'P', 'N', 'G'};
}

// A poll counts as a change only when the caller's serial differs from current.serial; asking with
// that same serial gives nothing.
std::optional<CursorSource::Shape> FakeCursor::changedShape(std::int64_t since)
{
    if (since == current.serial) return std::nullopt;
    return current;
}

void FakePrivacy::setOn(bool on)
{
    on_ = on;
    j_.add(on ? "privacy on" : "privacy off");
}

}  // namespace pv::test
