/*
 * Test doubles for the host's input, screen, cursor, privacy, blocking and system services. The
 * fakes built with a Journal keep a reference to it and append to it, so one journal shared by
 * several fakes keeps the order of calls across services; the journal must therefore outlive them.
 * FakeScreens and FakeCursor take no journal and answer from public fields the test sets instead.
 */
#pragma once

#include "host/services/host_platform.h"

#include <string>
#include <vector>

namespace pv::test {

// Fakes of the host facilities that record what they were asked, in order, as short texts
// ("move 10,20,100,50 0.5,0.25", "key 4 down", "lock", …) in one shared journal.
struct Journal {
    std::vector<std::string> entries;
    void add(std::string e) { entries.push_back(std::move(e)); }
};

class FakeInput final : public InputBackend {
public:
    explicit FakeInput(Journal& j) : j_(j) {}
    void moveTo(const ScreenRect& s, double fx, double fy) override;
    void button(MouseButton b, bool down) override;
    void scroll(int down, int right) override;
    double wheelUnitsPerStep() const override { return unitsPerStep; }
    bool key(std::int32_t usage, bool down) override;
    void typeText(std::string_view utf8, bool down) override;
    bool releaseAll() override;
    bool isAvailable() override { return available; }

    // Knobs that the overrides read: the value of wheelUnitsPerStep(), the result of
    // isAvailable(), and whether releaseAll() succeeds and logs.
    double unitsPerStep = 1.0;
    bool available = true;
    bool canReleaseAll = true;

private:
    Journal& j_;
};

class FakeScreens final : public ScreenBackend {
public:
    // Returns `rects` exactly as the test set it, which is empty until the test fills it.
    std::vector<ScreenRect> monitors() override { return rects; }
    ScreenRect wholeScreen() override { return whole; }
    std::optional<Bytes> capturePng(const ScreenRect& rect) override;
    bool canCapture() override { return capturable; }

    std::vector<ScreenRect> rects;
    ScreenRect whole{0, 0, 800, 600};
    bool capturable = true;
    // Every rectangle passed to capturePng(), in call order, including failed captures.
    std::vector<ScreenRect> captured;
};

class FakeCursor final : public CursorSource {
public:
    std::optional<Shape> changedShape(std::int64_t since) override;
    // The shape that changedShape() hands out; its serial decides whether a poll sees a change.
    Shape current{7, 32, 32, 4, 5, Bytes{1, 2, 3}};
};

class FakePrivacy final : public PrivacyScreen {
public:
    explicit FakePrivacy(Journal& j) : j_(j) {}
    void setOn(bool on) override;
    bool isOn() const override { return on_; }
    // Injections are only counted, never logged, so the journal holds just the on and off
    // switches.
    void inputInjected() override { ++injected; }
    int injected = 0;

private:
    Journal& j_;
    bool on_ = false;
};

class FakeBlocker final : public InputBlocker {
public:
    explicit FakeBlocker(Journal& j) : j_(j) {}
    void setBlocked(bool blocked) override { j_.add(blocked ? "block" : "unblock"); }

private:
    Journal& j_;
};

class FakeSystem final : public SystemControl {
public:
    explicit FakeSystem(Journal& j) : j_(j) {}
    void lockSession() override { j_.add("lock"); }
    // Delays are logged in whole seconds, e.g. powerOff(30s) logs "poweroff 30".
    void powerOff(std::chrono::seconds d) override { j_.add("poweroff " + std::to_string(d.count())); }
    void reboot(std::chrono::seconds d) override { j_.add("reboot " + std::to_string(d.count())); }
    void rebootToSafeMode(std::chrono::seconds d) override { j_.add("reboot_safe " + std::to_string(d.count())); }
    void secureAttention() override { j_.add("sas"); }
    // Returns the `id` field, which a test may overwrite.
    std::string machineId() override { return id; }
    std::string id = "0123456789abcdef";

private:
    Journal& j_;
};

}  // namespace pv::test
