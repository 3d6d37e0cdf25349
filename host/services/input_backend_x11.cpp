// Qt before Xlib: Xlib's macros (None, Bool, Status) break Qt headers included after them.
#include <QList>
#include <QString>

#include "app/engine/debug_log.h"
#include "host/services/x11_backends.h"
#include "host/services/x11_key_table.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace pv {
namespace {

// Spare keycodes to type characters through; several are used in turn so that a client still
// reading an earlier character does not see its keycode mapped to the next one already.
constexpr std::size_t maxSpareKeycodes = 10;

// A root-window coordinate from a monitor edge, a fraction and the monitor's extent: 0 is the first
// pixel, 1 the last. The protocol carries 16-bit coordinates; the server keeps the pointer on the
// screen.
int coordinate(int origin, int extent, double fraction)
{
    double v = origin + fraction * std::max(extent - 1, 0);
    if (std::isnan(v)) v = origin;
    return static_cast<int>(std::clamp(v, -32768.0, 32767.0));
}

class X11InputBackend final : public InputBackend {
public:
    explicit X11InputBackend(std::shared_ptr<X11Display> display) : x_(std::move(display))
    {
        int event = 0, error = 0, major = 0, minor = 0;
        available_ = x_->get() && XTestQueryExtension(x_->get(), &event, &error, &major, &minor);
        if (x_->get() && !available_) debugLog("input injection unavailable: the display has no XTest extension");
    }

    ~X11InputBackend() override
    {
        if (!available_) return;
        releaseAll();
        // Give the borrowed keycodes back to the keyboard map.
        for (const KeyCode code : spareKeycodes_) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(x_->get(), code, 1, &none, 1);
        }
        x_->sync();
    }

    void moveTo(const ScreenRect& screen, double fx, double fy) override
    {
        if (!available_) return;
        Display* d = x_->get();
        XTestFakeMotionEvent(d, DefaultScreen(d), coordinate(screen.left, screen.width, fx),
                             coordinate(screen.top, screen.height, fy), CurrentTime);
        x_->sync();
    }

    void button(MouseButton button, bool down) override
    {
        if (!available_) return;
        const unsigned number = button == MouseButton::Right ? 3 : button == MouseButton::Middle ? 2 : 1;
        XTestFakeButtonEvent(x_->get(), number, down, CurrentTime);
        if (down)
            pressedButtons_.insert(number);
        else
            pressedButtons_.erase(number);
        x_->sync();
    }

    void scroll(int down, int right) override
    {
        if (!available_) return;
        // Buttons 4/5 turn the wheel up/down, 6/7 left/right; one click per notch.
        clicks(down > 0 ? 5 : 4, std::abs(static_cast<long>(down)));
        clicks(right > 0 ? 7 : 6, std::abs(static_cast<long>(right)));
        x_->sync();
    }

    double wheelUnitsPerStep() const override { return 120.0; }

    bool key(std::int32_t usage, bool down) override
    {
        const std::optional<x11_keys::UsageKeysym> sym = x11_keys::forUsage(usage);
        if (!sym) return false;
        if (!available_) return true;
        x_->processPendingEvents();  // follow layout changes
        Display* d = x_->get();
        KeyCode code = XKeysymToKeycode(d, sym->keysym);
        if (!code && sym->alternate) code = XKeysymToKeycode(d, sym->alternate);
        if (!code) {
            debugLog("key injection failed: no key for usage " + std::to_string(usage) + " in the keyboard map");
            return true;
        }
        XTestFakeKeyEvent(d, code, down, CurrentTime);
        if (down)
            pressedKeys_.insert(code);
        else
            pressedKeys_.erase(code);
        x_->sync();
        return true;
    }

    void typeText(std::string_view utf8, bool down) override
    {
        // The press types the whole text (press and release per character): a key left down would
        // repeat. The matching release has nothing left to do.
        if (!available_ || !down) return;
        x_->processPendingEvents();
        for (const char32_t c : QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4()) {
            const unsigned long keysym = x11_keys::forCharacter(c);
            if (keysym) typeKeysym(keysym);
        }
        x_->sync();
    }

    bool releaseAll() override
    {
        if (!available_) return true;
        for (const KeyCode code : pressedKeys_) XTestFakeKeyEvent(x_->get(), code, False, CurrentTime);
        for (const unsigned number : pressedButtons_) XTestFakeButtonEvent(x_->get(), number, False, CurrentTime);
        pressedKeys_.clear();
        pressedButtons_.clear();
        x_->sync();
        return true;
    }

    bool isAvailable() override { return available_; }

private:
    void clicks(unsigned number, long count)
    {
        for (long i = 0; i < count; ++i) {
            XTestFakeButtonEvent(x_->get(), number, True, CurrentTime);
            XTestFakeButtonEvent(x_->get(), number, False, CurrentTime);
        }
    }

    void typeKeysym(unsigned long keysym)
    {
        Display* d = x_->get();
        const KeyCode code = nextSpareKeycode();
        if (!code) {
            debugLog("text injection failed: no free keycode to map a character to");
            return;
        }
        // The same keysym unshifted and shifted, so a held Shift does not change the character.
        KeySym syms[2] = {keysym, keysym};
        XChangeKeyboardMapping(d, code, 2, syms, 1);
        XSync(d, False);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XSync(d, False);
    }

    KeyCode nextSpareKeycode()
    {
        if (!sparesSearched_) findSpareKeycodes();
        if (spareKeycodes_.empty()) return 0;
        const KeyCode code = spareKeycodes_[nextSpare_ % spareKeycodes_.size()];
        ++nextSpare_;
        return code;
    }

    // Keycodes without any keysym, from the top of the range down.
    void findSpareKeycodes()
    {
        sparesSearched_ = true;
        Display* d = x_->get();
        int minCode = 0, maxCode = 0, perCode = 0;
        XDisplayKeycodes(d, &minCode, &maxCode);
        KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
        if (!map) return;
        for (int code = maxCode; code >= minCode && spareKeycodes_.size() < maxSpareKeycodes; --code) {
            const KeySym* syms = map + static_cast<std::ptrdiff_t>(code - minCode) * perCode;
            if (std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; }))
                spareKeycodes_.push_back(static_cast<KeyCode>(code));
        }
        XFree(map);
    }

    std::shared_ptr<X11Display> x_;
    bool available_ = false;
    std::set<KeyCode> pressedKeys_;
    std::set<unsigned> pressedButtons_;
    std::vector<KeyCode> spareKeycodes_;
    std::size_t nextSpare_ = 0;
    bool sparesSearched_ = false;
};

}  // namespace

std::unique_ptr<InputBackend> createX11InputBackend(std::shared_ptr<X11Display> display)
{
    return std::make_unique<X11InputBackend>(std::move(display));
}

}  // namespace pv
