// The input channel against a private Xvfb with one 1920x1080 monitor.
#include "tests/host/x11_service_fixture.h"
#include "tests/support/engine/debug_log_capture.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <fstream>

namespace pv::test {
namespace {

using Events = X11Probe::Events;

MethodValue keyArgs(MethodValue code, MethodValue text, bool down)
{
    return MethodValue::map(
        {{"code", std::move(code)}, {"text", std::move(text)}, {"mods", MethodValue::List{}}, {"down", down}});
}

TEST_F(X11ServiceTest, OneMonitorIsListedAndPointerFractionsLandOnItsPixels)
{
    EXPECT_EQ(call("listScreens").value(), MethodValue::list({MethodValue::map({{"index", std::int32_t{0}},
                                                                                {"name", "Ecran 1"},
                                                                                {"width", std::int32_t{1920}},
                                                                                {"height", std::int32_t{1080}},
                                                                                {"primary", true}})}));
    struct Case {
        double x, y;
        std::pair<int, int> at;
    };
    for (const Case& c : std::vector<Case>{{0, 0, {0, 0}},
                                           {0.5, 0.5, {959, 539}},
                                           {1, 1, {1919, 1079}},
                                           {0.25, 0.75, {479, 809}},
                                           {-0.5, 2, {0, 1079}},  // unclamped, then kept on the screen
                                           {1e9, -1e9, {1919, 0}}}) {
        move(c.x, c.y);
        EXPECT_EQ(probe.pointer(), c.at) << c.x << "," << c.y;
    }
}

TEST_F(X11ServiceTest, ButtonsArePressedWhereThePointerWasMoved)
{
    const auto button = [&](const char* name, bool down) {
        run("mouseButton", MethodValue::map({{"x", 0.25}, {"y", 0.5}, {"button", name}, {"down", down}}));
    };
    button("right", true);
    EXPECT_EQ(probe.buttonsHeld(), 1u << 3);
    button("right", false);
    button("middle", true);
    button("middle", false);
    button("back", true);
    button("back", false);
    EXPECT_EQ(probe.events(),
              (Events{"button-press 3 @479,539", "button-release 3 @479,539", "button-press 2 @479,539",
                      "button-release 2 @479,539", "button-press 1 @479,539", "button-release 1 @479,539"}));
    EXPECT_EQ(probe.buttonsHeld(), 0u);
}

TEST_F(X11ServiceTest, WheelTurnsWholeNotchesAndCarriesTheRestPerAxis)
{
    const auto wheel = [&](double dx, double dy) {
        run("wheel", MethodValue::map({{"x", 0.5}, {"y", 0.5}, {"dx", dx}, {"dy", dy}}));
        Events clicks;
        for (const std::string& e : probe.events())
            if (e.starts_with("button-press")) clicks.push_back(e.substr(13, 1));
        return clicks;
    };
    EXPECT_EQ(wheel(0, 40), Events{"5"});  // positive dy scrolls down
    EXPECT_EQ(wheel(0, -80), (Events{"4", "4"}));
    EXPECT_EQ(wheel(40, 0), Events{"7"});
    EXPECT_EQ(wheel(-40, 0), Events{"6"});
    EXPECT_EQ(wheel(0, 0), Events{});
    // Fractions of a notch wait for the next call, on each axis separately.
    EXPECT_EQ(wheel(0, 0.5), Events{});
    EXPECT_EQ(wheel(0, 0.5), Events{});
    EXPECT_EQ(wheel(20, 19), Events{});
    EXPECT_EQ(wheel(20, 20), (Events{"5", "7"}));
    EXPECT_EQ(probe.pointer(), (std::pair{959, 539}));
}

TEST_F(X11ServiceTest, KeysArriveAsTheKeysOfTheirUsageAndOtherCharactersAsText)
{
    struct Case {
        MethodValue code;
        MethodValue text;
        bool down;
        Events events;
    };
    const std::vector<Case> cases = {
        {std::int32_t{4}, "a", true, {"press a"}},
        {std::int32_t{4}, nullptr, false, {"release a"}},
        {std::int32_t{80}, "", true, {"press Left"}},
        {std::int32_t{80}, nullptr, false, {"release Left"}},
        {std::int32_t{88}, "\r", true, {"press Return"}},  // keypad Enter as Enter
        {std::int32_t{88}, nullptr, false, {"release Return"}},
        {std::int32_t{0}, "é", true, {"press eacute", "release eacute"}},
        {std::int32_t{0}, "😀", true, {"press U0001F600", "release U0001F600"}},
        {std::int32_t{0}, "é", false, {}},  // typed on the press already
        {std::int32_t{0}, "", true, {}},
        {std::int64_t{4}, "", true, {}},  // a 64-bit code reads as 0
        {std::int64_t{4}, "z", true, {"press z", "release z"}},
    };
    for (const Case& c : cases) {
        run("key", keyArgs(c.code, c.text, c.down));
        EXPECT_EQ(probe.events(), c.events) << c.code.describe() << " " << c.text.describe() << " " << c.down;
    }
}

TEST_F(X11ServiceTest, UsageTableReachesTheKeysAtTheEndsOfItsRanges)
{
    // The keysym each key shows without modifiers (keypad digits show their navigation face; the
    // keypad full stop is the key whose first keysym is KP_Decimal).
    const std::vector<std::pair<std::int32_t, const char*>> keys = {
        {29, "z"},         {30, "1"},        {38, "9"},          {39, "0"},         {42, "BackSpace"},
        {44, "space"},     {45, "minus"},    {49, "backslash"},  {51, "semicolon"}, {56, "slash"},
        {57, "Caps_Lock"}, {58, "F1"},       {69, "F12"},        {70, "Print"},     {72, "Pause"},
        {75, "Prior"},     {78, "Next"},     {82, "Up"},         {83, "Num_Lock"},  {84, "KP_Divide"},
        {87, "KP_Add"},    {89, "KP_End"},   {97, "KP_Prior"},   {98, "KP_Insert"}, {99, "KP_Decimal"},
        {101, "Menu"},     {227, "Super_L"}, {228, "Control_R"}, {229, "Shift_R"},  {231, "Super_R"},
    };
    for (const auto& [usage, name] : keys) {
        run("key", keyArgs(usage, nullptr, true));
        run("key", keyArgs(usage, nullptr, false));
        EXPECT_EQ(probe.events(), (Events{std::string("press ") + name, std::string("release ") + name})) << usage;
        if (usage == 57 || usage == 83) {  // toggle back
            run("key", keyArgs(usage, nullptr, true));
            run("key", keyArgs(usage, nullptr, false));
            probe.events();
        }
    }
    // Right Alt: Alt_R or AltGr, whichever the layout has.
    run("key", keyArgs(std::int32_t{230}, nullptr, true));
    run("key", keyArgs(std::int32_t{230}, nullptr, false));
    const Events altGr = probe.events();
    ASSERT_EQ(altGr.size(), 2u);
    EXPECT_TRUE(altGr[0] == "press Alt_R" || altGr[0] == "press ISO_Level3_Shift") << altGr[0];
    // No entry, no text: nothing.
    for (const std::int32_t usage : {-1, 1, 3, 50, 100, 102, 223, 232, 65535}) {
        run("key", keyArgs(usage, nullptr, true));
        EXPECT_EQ(probe.events(), Events{}) << usage;
    }
}

TEST_F(X11ServiceTest, TaskManagerCombinationIsSixKeyEventsInOrder)
{
    run("keyCombo", MethodValue::map({{"name", "task_manager"}}));
    EXPECT_EQ(probe.events(), (Events{"press Control_L", "press Shift_L", "press Escape", "release Escape",
                                      "release Shift_L", "release Control_L"}));
    // Combinations without an equivalent here do nothing.
    DebugLogCapture log;
    run("keyCombo", MethodValue::map({{"name", "ctrl_alt_del"}}));
    run("keyCombo", MethodValue::map({{"name", "reboot_safe"}}));
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(probe.events(), Events{});
}

TEST_F(X11ServiceTest, ReleaseAllLetsGoOfEverythingThisServiceHolds)
{
    run("key", keyArgs(std::int32_t{225}, nullptr, true));
    run("key", keyArgs(std::int32_t{4}, "A", true));
    run("mouseButton", MethodValue::map({{"x", 0.1}, {"y", 0.1}, {"button", "left"}, {"down", true}}));
    ASSERT_TRUE(probe.keyHeld(XK_Shift_L));
    ASSERT_EQ(probe.buttonsHeld(), 1u << 1);
    probe.events();

    run("releaseAll");
    EXPECT_FALSE(probe.keyHeld(XK_Shift_L));
    EXPECT_FALSE(probe.keyHeld(XK_a));
    EXPECT_EQ(probe.buttonsHeld(), 0u);
    Events released = probe.events();
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (Events{"button-release 1 @191,107", "release Shift_L", "release a"}));

    run("releaseAll");
    EXPECT_EQ(probe.events(), Events{});
}

TEST_F(X11ServiceTest, ScreenshotIsAPngOfTheMonitor)
{
    probe.fill(0, 0, 1920, 1080, 0x3366cc);
    probe.fill(1900, 1070, 20, 10, 0xff0000);
    const QImage image = screenshot();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(image.pixel(10, 10) & 0xffffff, 0x3366ccu);
    EXPECT_EQ(image.pixel(1919, 1079) & 0xffffff, 0xff0000u);
}

TEST_F(X11ServiceTest, CursorImageComesWithItsSerialAndOnlyWhenChanged)
{
    const auto cursor = [&](std::int32_t since) {
        return call("cursorImage", MethodValue::map({{"since", since}})).value();
    };
    const MethodValue first = cursor(-1);
    ASSERT_FALSE(first.isNull());
    const std::int32_t* serial = first.find("serial")->getIf<std::int32_t>();
    ASSERT_TRUE(serial);
    const std::int32_t w = *first.find("w")->getIf<std::int32_t>(), h = *first.find("h")->getIf<std::int32_t>();
    const Bytes& png = *first.find("png")->getIf<Bytes>();
    const QImage image = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
    EXPECT_EQ(image.size(), QSize(w, h));
    EXPECT_EQ(*first.find("sw")->getIf<std::int32_t>(), 1920);
    EXPECT_LE(*first.find("hx")->getIf<std::int32_t>(), w);
    EXPECT_LE(*first.find("hy")->getIf<std::int32_t>(), h);

    EXPECT_TRUE(cursor(*serial).isNull());

    // Another shape under the pointer: a new serial.
    const Cursor hand = XCreateFontCursor(probe.display(), XC_hand2);
    XDefineCursor(probe.display(), probe.window(), hand);
    XSync(probe.display(), False);
    move(0.5, 0.5);
    const MethodValue second = cursor(*serial);
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(*second.find("serial")->getIf<std::int32_t>(), *serial);
    EXPECT_NE(*second.find("png")->getIf<Bytes>(), png);
    XFreeCursor(probe.display(), hand);
}

TEST_F(X11ServiceTest, BlockingInputDisablesThePhysicalDevicesAndKeepsInjectionWorking)
{
    using Devices = std::map<std::string, bool>;
    const Devices allOn = {{"Virtual core pointer", true},
                           {"Virtual core keyboard", true},
                           {"Virtual core XTEST pointer", true},
                           {"Virtual core XTEST keyboard", true},
                           {"Xvfb mouse", true},
                           {"Xvfb keyboard", true}};
    ASSERT_EQ(probe.devicesEnabled(), allOn);

    run("blockInput", MethodValue::map({{"on", true}}));
    EXPECT_EQ(probe.devicesEnabled(), (Devices{{"Virtual core pointer", true},
                                               {"Virtual core keyboard", true},
                                               {"Virtual core XTEST pointer", true},
                                               {"Virtual core XTEST keyboard", true},
                                               {"Xvfb mouse", false},
                                               {"Xvfb keyboard", false}}));
    move(0.5, 0.5);
    EXPECT_EQ(probe.pointer(), (std::pair{959, 539}));
    run("key", keyArgs(std::int32_t{5}, "b", true));
    run("key", keyArgs(std::int32_t{5}, nullptr, false));
    EXPECT_EQ(probe.events(), (Events{"press b", "release b"}));

    run("blockInput", MethodValue::map({{"on", false}}));
    EXPECT_EQ(probe.devicesEnabled(), allOn);

    // Still blocked when the program ends: the devices come back.
    run("blockInput", MethodValue::map({{"on", true}}));
    platform.inputBlocker.reset();
    EXPECT_EQ(probe.devicesEnabled(), allOn);
}

TEST_F(X11ServiceTest, PrivacyScreenWithoutMonitorPowerLeavesTheCaptureAlone)
{
    DebugLogCapture log;
    probe.fill(0, 0, 1920, 1080, 0x00aa00);
    run("setPrivacyScreen", MethodValue::map({{"on", true}}));
    move(0.5, 0.5);
    EXPECT_EQ(screenshot().pixel(100, 100) & 0xffffff, 0x00aa00u);
    run("setPrivacyScreen", MethodValue::map({{"on", false}}));
    // Xvfb has no DPMS: said once, nothing else happens.
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"privacy screen unavailable: the display has no power management (DPMS)"});
    EXPECT_FALSE(platform.privacy->isOn());
}

TEST_F(X11ServiceTest, PermissionsAndMachineId)
{
    EXPECT_EQ(call("permissions").value(),
              MethodValue::map({{"screenCapture", true}, {"accessibility", true}, {"overlay", true}}));
    std::string expected;
    std::ifstream("/etc/machine-id") >> expected;
    EXPECT_EQ(call("machineId").value(), MethodValue(expected));
}

}  // namespace
}  // namespace pv::test
