// The real program under Xvfb with a window manager, a private session bus, keyring and
// accessibility bus, against a real peraview-server, in a loopback-only network namespace. Windows are
// found through the accessibility tree and driven with real X input.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/services/ids/pv_ids.h"
#include "tests/e2e/program_fixture.h"

namespace pv::test {
namespace {

using namespace std::chrono_literals;

TEST_F(ProgramTest, OpensWithTheSplashThenTheHomeScreenShowsTheIdTheServiceAssigned)
{
    const auto started = std::chrono::steady_clock::now();
    ProgramProcess a(options("a", "fr", "light"));
    const AtspiNode app = tree.application(a.pid());
    ASSERT_TRUE(app) << a.logText();
    const AtspiNode frame = tree.find(app, [](const AtspiNode& n) { return n.name() == "Peraview"; });
    ASSERT_TRUE(frame) << tree.dump(app) << a.logText();
    EXPECT_GE(frame.extents().width(), 960);
    EXPECT_GE(frame.extents().height(), 620);

    const std::string id = registeredId(a);
    ASSERT_TRUE(PvIds::isValid(id)) << a.logText();
    const AtspiNode idBox = tree.findByName(app, PvIds::format(id), {}, 15s);
    ASSERT_TRUE(idBox) << tree.dump(app);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("[figure] start to home screen with the service's ID: %lld ms\n", static_cast<long long>(ms.count()));
    saveScreenshot("home-light-fr");

    // The ID box copies the formatted ID.
    const AtspiNode copy = tree.findByName(app, "Copier", "push button");
    ASSERT_TRUE(copy) << tree.dump(app);
    clickAt(copy.extents());
    EXPECT_TRUE(waitFor([&] { return clipboardText() == PvIds::format(id); })) << clipboardText();
    EXPECT_EQ(a.stop(), 0);
}

TEST_F(ProgramTest, InTheBackgroundNoWindowShowsYetTheDeviceRegisters)
{
    ProgramProcess a(options("a", "en", "dark", {"--background"}));
    ASSERT_TRUE(a.waitForLog("registered: ")) << a.logText();
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(hasVisibleWindow(a.pid()));
    EXPECT_EQ(a.stop(), 0);
}

TEST_F(ProgramTest, ASecondStartHandsItsLinkToTheFirstAndEnds)
{
    ProgramProcess a(options("a", "en", "dark"));
    const AtspiNode app = tree.application(a.pid());
    ASSERT_TRUE(app) << a.logText();
    ASSERT_FALSE(registeredId(a).empty()) << a.logText();

    const auto code = ProgramProcess::runToExit(options("a", "en", "dark", {"peraview://123456782?pw=Tz7kQm"}), 15s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    // The link opens the connect sheet filled in; nothing connects before the user presses Connect.
    const AtspiNode field = tree.findByName(app, "Remote device password", "text");
    ASSERT_TRUE(field) << tree.dump(app);
    EXPECT_EQ(field.text(), "Tz7kQm");
    EXPECT_TRUE(tree.findByName(app, "123 456 782"));
    EXPECT_FALSE(a.waitForLog("peraview: ", 300ms));
    saveScreenshot("connect-sheet-dark-en");
    EXPECT_EQ(a.stop(), 0);
}

}  // namespace
}  // namespace pv::test
