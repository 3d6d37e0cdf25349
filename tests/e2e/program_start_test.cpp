// The real program under Xvfb with a window manager, a private session bus, keyring and
// accessibility bus, against a real peraview-server, in a loopback-only network namespace. Windows are
// found through the accessibility tree and driven with real X input.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include "app/services/ids/pv_ids.h"
#include "tests/e2e/program_fixture.h"

namespace pv::test {
namespace {

using namespace std::chrono_literals;

// Times the path from process start to the home screen showing the ID the server assigned, then
// checks that the ID box's copy button puts the formatted ID on the clipboard.
TEST_F(ProgramTest, OpensWithTheSplashThenTheHomeScreenShowsTheIdTheServiceAssigned)
{
    const auto started = std::chrono::steady_clock::now();
    ProgramProcess a(options("a", "fr", "light"));
    const AtspiNode app = tree.application(a.pid());
    ASSERT_TRUE(app) << a.logText();
    // The main window is the node named "Peraview"; its size must be at least 960 by 620.
    const AtspiNode frame = tree.find(app, [](const AtspiNode& n) { return n.name() == "Peraview"; });
    ASSERT_TRUE(frame) << tree.dump(app) << a.logText();
    EXPECT_GE(frame.extents().width(), 960);
    EXPECT_GE(frame.extents().height(), 620);

    // The ID read from the log must be valid before the test looks for its formatted form on
    // screen, which may take up to 15 s to appear.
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
    // waitFor polls for up to its default 5 s, since the clipboard is updated asynchronously after
    // the click.
    EXPECT_TRUE(waitFor([&] { return clipboardText() == PvIds::format(id); })) << clipboardText();
    EXPECT_EQ(a.stop(), 0);
}

TEST_F(ProgramTest, InTheBackgroundNoWindowShowsYetTheDeviceRegisters)
{
    // --background starts the program without a window; registration in the log shows that it is
    // running.
    ProgramProcess a(options("a", "en", "dark", {"--background"}));
    ASSERT_TRUE(a.waitForLog("registered: ")) << a.logText();
    // The pause gives a window that shows late the chance to appear before the check.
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

    // The second start of profile "a" carries a link holding an ID and a password; it must exit
    // with 0 within 15 s, and the first process receives the link.
    const auto code = ProgramProcess::runToExit(options("a", "en", "dark", {"peraview://123456782?pw=Tz7kQm"}), 15s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    // The link opens the connect sheet filled in; nothing connects before the user presses Connect.
    const AtspiNode field = tree.findByName(app, "Remote device password", "text");
    ASSERT_TRUE(field) << tree.dump(app);
    // The password from the link fills the field, and the ID is shown as three groups of three
    // digits.
    EXPECT_EQ(field.text(), "Tz7kQm");
    EXPECT_TRUE(tree.findByName(app, "123 456 782"));
    // No "peraview: " log line within 300 ms means no connection was started from the link.
    EXPECT_FALSE(a.waitForLog("peraview: ", 300ms));
    saveScreenshot("connect-sheet-dark-en");
    EXPECT_EQ(a.stop(), 0);
}

TEST_F(ProgramTest, ASecondProfileAsksToConnectAndTheFirstAcceptsInItsDialog)
{
    // Two profiles in different languages and themes let each side's labels be told apart: French
    // for the host, English for the controller.
    ProgramProcess host(options("host", "fr", "light"));
    ProgramProcess controller(options("ctl", "en", "dark"));
    const AtspiNode hostApp = tree.application(host.pid());
    const AtspiNode ctlApp = tree.application(controller.pid());
    ASSERT_TRUE(hostApp && ctlApp);
    const std::string hostId = registeredId(host);
    ASSERT_FALSE(hostId.empty()) << host.logText();
    ASSERT_FALSE(registeredId(controller).empty()) << controller.logText();
    ASSERT_TRUE(tree.findByName(hostApp, "Partager l'invitation", "push button"));
    ASSERT_TRUE(tree.findByName(ctlApp, "Share invitation", "push button"));
    // Moving the windows apart keeps them from covering each other during clicks and screenshots.
    place(host.pid(), 0, 0);
    place(controller.pid(), 1120, 0);

    // The host's password, through its invitation: Share invitation, then Copy.
    raise(host.pid());
    const AtspiNode share = tree.findByName(hostApp, "Partager l'invitation", "push button");
    ASSERT_TRUE(share) << tree.dump(hostApp);
    clickAt(share.extents());
    // Once the invitation dialog is open there are at least two "Copier" nodes, and the last one
    // found belongs to the dialog.
    ASSERT_TRUE(waitFor([&] { return tree.findAll(hostApp, [](const AtspiNode& n) { return n.name() == "Copier"; }).size() >= 2; }))
        << tree.dump(hostApp);
    const AtspiNode copy = tree.findLastByName(hostApp, "Copier", "push button");  // the dialog's, not the ID box's
    ASSERT_TRUE(copy) << tree.dump(hostApp);
    saveScreenshot("invitation-light-fr");
    clickAt(copy.extents());
    std::string invitation;
    ASSERT_TRUE(waitFor([&] { return (invitation = clipboardText()).find("mot de passe") != std::string::npos; }))
        << invitation << host.logText();
    // The password is the six alphanumeric characters between "mot de passe " and the closing
    // parenthesis in the copied invitation text.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("mot de passe ([A-Za-z0-9]{6})\\)")).match(QString::fromStdString(invitation));
    ASSERT_TRUE(m.hasMatch()) << invitation;
    const std::string password = m.captured(1).toStdString();
    EXPECT_NE(invitation.find("peraview://" + hostId), std::string::npos);

    // The controller types the ID and the password.
    raise(controller.pid());
    const AtspiNode idField = tree.findByName(ctlApp, "Remote device ID", "text");
    ASSERT_TRUE(idField) << tree.dump(ctlApp);
    clickAt(idField.extents());
    typeText(hostId);
    // Return after the ID moves the flow on to the password field, which is then typed into
    // without a click.
    pressKey("Return");
    const AtspiNode passwordField = tree.findByName(ctlApp, "Remote device password", "text");
    ASSERT_TRUE(passwordField) << tree.dump(ctlApp);
    typeText(password);
    saveScreenshot("connect-sheet-typed-dark-en");
    const auto asked = std::chrono::steady_clock::now();
    pressKey("Return");

    // The host shows its request dialog.
    const AtspiNode accept = tree.findByName(hostApp, "Accepter", "push button", 20s);
    ASSERT_TRUE(accept) << tree.dump(hostApp) << host.logText();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    std::printf("[figure] connect to the host's request dialog: %lld ms\n", static_cast<long long>(ms.count()));
    EXPECT_TRUE(tree.findByName(hostApp, "Autoriser le contrôle du clavier et de l'écran", "check box"));
    EXPECT_TRUE(tree.findByName(hostApp, "Partager le presse-papiers", "check box"));
    raise(host.pid());
    saveScreenshot("request-dialog-light-fr");
    clickAt(accept.extents());

    // Both sides reach a live session over real WebRTC.
    EXPECT_TRUE(tree.findByName(ctlApp, "connected", {}, 30s)) << tree.dump(ctlApp) << controller.logText();
    EXPECT_TRUE(tree.find(
        hostApp, [](const AtspiNode& n) { return n.name().rfind("Votre écran est contrôlé par", 0) == 0; }, 30s))
        << tree.dump(hostApp) << host.logText();
    saveScreenshot("hosting-compact-light-fr");
    EXPECT_EQ(controller.stop(), 0);
    EXPECT_EQ(host.stop(), 0);
}

}  // namespace
}  // namespace pv::test
