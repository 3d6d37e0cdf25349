// The shell, the home screen, the connect sheet and the request dialog on a controller on fakes,
// offscreen, driven with Qt's test input. Also writes pictures of them in both themes and languages.
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/session/session_engine.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_page_stack.h"
#include "app/theme/pv_theme.h"
#include "app/ui/home/home_screen.h"
#include "app/ui/host/incoming_request_dialog.h"
#include "app/ui/session/session_screen.h"
#include "app/ui/shell/app_shell.h"
#include "app/ui/widgets/pv_id_field.h"
#include "app/ui/widgets/pv_modal_route.h"
#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_snack_host.h"
#include "tests/app/ui/shell/shell_window_fixture.h"
#include "tests/support/run_task.h"


namespace pv::test {
namespace {

using namespace std::chrono_literals;

class ShellTest : public ShellWindowTest {
protected:
    // start() must run first, because openWindow builds the AppShell on the controller c. Each
    // test therefore gets a fresh controller, then a 1040 by 700 offscreen window with reduced
    // motion.
    void open(const QString& lang = QStringLiteral("en"), bool dark = false)
    {
        start();
        openWindow(lang, dark, {1040, 700});
    }
};

// Three typed IDs: a malformed one shows a snack message and opens no dialog. The device's own ID,
// grouped as PvIds formats it, opens nothing either. A valid other ID opens the connect sheet,
// which starts a client session only once a password is given.
TEST_F(ShellTest, TheHomeScreenExplainsBadIdsAndOpensTheSheetForAGoodOne)
{
    open();
    HomeScreen* home = find<HomeScreen>();
    ASSERT_NE(home, nullptr);
    home->idField()->setText(QStringLiteral("123 456 789"));  // wrong check digit
    home->connectTyped(std::nullopt);
    EXPECT_EQ(PvSnackHost::of(home)->currentMessage(), QStringLiteral("This ID does not exist."));
    EXPECT_EQ(route(), nullptr);

    home->idField()->setText(QString::fromStdString(PvIds::format(myId)));
    home->connectTyped(std::nullopt);
    settle();
    EXPECT_EQ(route(), nullptr);

    // Dashes are accepted as separators; the session later records the bare nine digits.
    home->idField()->setText(QStringLiteral("123-456-782"));
    home->connectTyped(std::nullopt);
    settle();
    ASSERT_NE(route(), nullptr);
    auto* password = route()->findChild<QLineEdit*>(QStringLiteral("remotePassword"));
    ASSERT_NE(password, nullptr);
    // Connect with an empty password does nothing.
    auto* go = route()->findChild<PvPrimaryButton*>(QStringLiteral("sheetConnect"));
    // Clicked while the password field is still empty, so no session may start.
    QTest::mouseClick(go, Qt::LeftButton);
    settle();
    EXPECT_TRUE(c->clientSessions().empty());
    QTest::keyClicks(password, QStringLiteral("Tz7kQm"));
    // Return in the password field submits the sheet just as the connect button does.
    QTest::keyClick(password, Qt::Key_Return);
    settle();
    ASSERT_EQ(c->clientSessions().size(), 1u);
    EXPECT_EQ(c->clientSessions().front()->state().remote.pvId, "123456782");
    // A successful connect pushes the session screen onto the shell's page stack.
    EXPECT_NE(qobject_cast<SessionScreen*>(shell_->pages()->top()), nullptr);
}

TEST_F(ShellTest, TheInvitationCopiesTheLinkIdAndPassword)
{
    // In French, the invitation's copy button puts the whole sentence on the clipboard and closes
    // the sheet.
    open(QStringLiteral("fr"));
    QTest::mouseClick(find<PvButton>(QStringLiteral("shareInvitation")), Qt::LeftButton);
    settle();
    ASSERT_NE(route(), nullptr);
    QTest::mouseClick(route()->findChild<PvButton*>(QStringLiteral("invitationCopy")), Qt::LeftButton);
    settle();
    // The ID is written out grouped in this text. The check therefore holds only while the
    // fixture's own ID formats as 482 913 670; the password is read from the controller.
    const std::string expected = "Connectez-vous à mon appareil avec Peraview : peraview://" + std::string(myId) +
                                 " (ID 482 913 670, mot de passe " + c->sessionPassword() + ")";
    EXPECT_EQ(clipboard.text, std::optional<std::string>(expected));
    EXPECT_EQ(route(), nullptr);
}

// With a password already saved for that ID, connecting skips the sheet and starts the session at
// once.
TEST_F(ShellTest, ARememberedPasswordSkipsTheSheet)
{
    open();
    runTask(c->saveRemotePassword("123456782", std::string("Tz7kQm")));
    find<HomeScreen>()->idField()->setText(QStringLiteral("123456782"));
    find<HomeScreen>()->connectTyped(std::nullopt);
    settle();
    EXPECT_EQ(route(), nullptr);
    EXPECT_EQ(c->clientSessions().size(), 1u);
}

// Two requests arrive together and the controller keeps both pending. The shell shows one dialog
// at a time, and the next only after the first is answered.
TEST_F(ShellTest, RequestsAreShownOneAfterAnotherAndTheChoicesAreWhatIsGranted)
{
    open();
    deliver(request(callerId, c->sessionPassword(), {SessionRight::control, SessionRight::audio}));
    deliver(request("987654324", c->sessionPassword(), {SessionRight::files}));
    ASSERT_EQ(c->incoming().size(), 2u);
    auto* first = route() ? route()->findChild<IncomingRequestDialog*>() : nullptr;
    ASSERT_NE(first, nullptr);
    // Control as asked, no files, clipboard and sound ticked and visible.
    GrantChoice g = first->choice();
    EXPECT_TRUE(g.control);
    EXPECT_FALSE(g.files);
    EXPECT_TRUE(g.clipboard);
    EXPECT_TRUE(g.audio);
    // With the request's default expiry, the countdown reads 60 s.
    EXPECT_EQ(first->countdownText(), QStringLiteral("The request expires in 60 s"));
    auto* control = first->findChild<QCheckBox*>(QStringLiteral("grantControl"));
    auto* clipboard = first->findChild<QCheckBox*>(QStringLiteral("grantClipboard"));
    // Clicks near the left edge, on the box itself, untick control and clipboard, so audio is the
    // only right granted.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(8, control->height() / 2));
    QTest::mouseClick(clipboard, Qt::LeftButton, {}, QPoint(8, clipboard->height() / 2));
    first->accept();
    settle();
    ASSERT_EQ(c->hostSessions().size(), 1u);
    EXPECT_EQ(c->hostSessions().front()->state().rights, std::vector<SessionRight>{SessionRight::audio});

    // The second request comes next; Escape refuses it.
    settle();
    // A different dialog instance, built for the second request after the first closed.
    auto* second = route() ? route()->findChild<IncomingRequestDialog*>() : nullptr;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    QTest::keyClick(second, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(c->incoming().empty());
    // Escape counts as a decline, and the refusal reason sent back says so.
    EXPECT_EQ(lastRefusal(), "declined");
    EXPECT_FALSE(shell_->dialogOpenForTests());
}

// With an expiry of 3 s, advancing the fake clock by 3 s closes the dialog by itself and refuses
// with timeout.
TEST_F(ShellTest, ADialogWhoseRequestExpiresCloses)
{
    open();
    IncomingMessage m = request(callerId, c->sessionPassword());
    m.expiresIn = 3;
    deliver(m);
    ASSERT_NE(route(), nullptr);
    clock.advance(3s);
    settle();
    EXPECT_EQ(route(), nullptr);
    EXPECT_EQ(lastRefusal(), "timeout");
}

// Width 790 still keeps a side bar, while height 500 switches to the bottom bar. Shrinking the
// height alone is what changes the layout here.
TEST_F(ShellTest, SmallWindowsUseTheBottomBarAndNarrowOnesTheCompactSideBar)
{
    open();
    EXPECT_TRUE(shell_->usesSidebar());
    window_->resize(790, 700);
    // The shell is a plain child without a layout, so it must be resized by hand after each window
    // resize.
    shell_->setGeometry(window_->rect());
    settle();
    EXPECT_TRUE(shell_->usesSidebar());
    window_->resize(1040, 500);
    shell_->setGeometry(window_->rect());
    settle();
    EXPECT_FALSE(shell_->usesSidebar());
}

// Pictures for review: the home screen, the connect sheet, the request dialog, the compact host strip
// and the home screen while hosting, in both themes and both languages.
class ShellPictures : public ShellTest, public ::testing::WithParamInterface<std::tuple<bool, const char*>> {};

// Each run saves five pictures named by screen, theme and language, for instance
// shell-home-dark-fr. A contact is saved first so the pictures include one.
TEST_P(ShellPictures, Pictures)
{
    const bool dark = std::get<0>(GetParam());
    const QString lang = QString::fromLatin1(std::get<1>(GetParam()));
    open(lang, dark);
    Contact a;
    a.pvId = "987654324";
    a.name = "Alice Martin";
    a.platform = "windows";
    runTask(c->saveContact(a));
    settle();
    const QString suffix = (dark ? QStringLiteral("dark-") : QStringLiteral("light-")) + lang;
    save(QStringLiteral("shell-home-") + suffix);
    find<HomeScreen>()->idField()->setText(QStringLiteral("123456782"));
    find<HomeScreen>()->connectTyped(std::nullopt);
    settle();
    save(QStringLiteral("shell-connect-sheet-") + suffix);
    // The sheet is closed without connecting, so the request dialog opens over the home screen
    // alone.
    route()->close();
    settle();
    deliver(request(callerId, c->sessionPassword(),
                    {SessionRight::control, SessionRight::files, SessionRight::clipboard, SessionRight::audio}));
    settle();
    save(QStringLiteral("shell-request-dialog-") + suffix);
    route()->findChild<IncomingRequestDialog*>()->accept();
    settle();
    ASSERT_TRUE(c->hostWindowActive());
    // At 400 by 76, the window shows the compact host strip that accepting the request brought up.
    window_->resize(400, 76);
    shell_->setGeometry(window_->rect());
    settle();
    save(QStringLiteral("shell-host-compact-") + suffix);
    // Expanding the host window and restoring the full size shows the home screen while the
    // session is still hosted.
    c->expandHostWindow();
    window_->resize(1040, 700);
    shell_->setGeometry(window_->rect());
    settle();
    save(QStringLiteral("shell-home-hosting-") + suffix);
}

// Bool times two languages gives four runs: light and dark, each in English and French.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ShellPictures,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("en", "fr")));

}  // namespace
}  // namespace pv::test
