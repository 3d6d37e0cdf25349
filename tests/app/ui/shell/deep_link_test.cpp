// Links reaching the running program: the connect sheet filled in, never a connection by itself, and
// the question before a link that asks to join the account.
#include <QLineEdit>

#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "tests/app/ui/shell/desktop_screens_fixture.h"
#include "tests/support/run_task.h"

namespace pv::test {
namespace {

class DeepLinkTest : public DesktopScreensTest {
protected:
    // Delivers the URL through the fixture's link channel and lets the UI settle before anything
    // is checked.
    void link(const QString& url)
    {
        links.send(url);
        settle();
    }
    QString sheetPassword() const
    {
        auto* field = inRoute<QLineEdit>(QStringLiteral("remotePassword"));
        // Returns a marker when no connect sheet is open, so a missing sheet fails the comparison
        // instead of dereferencing null.
        return field ? field->text() : QStringLiteral("<no sheet>");
    }
};

TEST_F(DeepLinkTest, ALinkOpensTheFilledSheetAndTheSameLinkWorksAgainLater)
{
    open();
    // The ID and the pw query fill the connect sheet.
    link(QStringLiteral("peraview://123456782?pw=Tz7kQm"));
    ASSERT_NE(route(), nullptr);
    EXPECT_EQ(sheetPassword(), QStringLiteral("Tz7kQm"));
    EXPECT_TRUE(c->clientSessions().empty());  // nothing without the user's press
    route()->close();
    settle();

    // The same link opens the sheet again after it was closed; only the Connect press starts a
    // session.
    link(QStringLiteral("peraview://123456782?pw=Tz7kQm"));
    ASSERT_NE(route(), nullptr);
    click(inRoute<PvPrimaryButton>(QStringLiteral("sheetConnect")));
    ASSERT_EQ(c->clientSessions().size(), 1u);
}

TEST_F(DeepLinkTest, ALinkAskingToJoinTheAccountAsksFirstWhenSignedIn)
{
    start();
    runTask(c->login("ann@example.org", "secret-pass", std::nullopt));
    open();
    ASSERT_TRUE(c->isLoggedIn());
    // Signed in, link=1 asks for confirmation before any sheet; this form has no slashes after the
    // scheme.
    link(QStringLiteral("peraview:123456782?pw=Tz7kQm&link=1"));
    ASSERT_NE(inRoute<PvButton>(QStringLiteral("accountLinkConfirm")), nullptr);
    click(inRoute<PvButton>(QStringLiteral("accountLinkCancel")));
    EXPECT_EQ(route(), nullptr);  // refused: nothing opens
    EXPECT_TRUE(c->clientSessions().empty());

    // After confirming, the sheet opens with the password but still connects nothing.
    link(QStringLiteral("peraview:123456782?pw=Tz7kQm&link=1"));
    click(inRoute<PvButton>(QStringLiteral("accountLinkConfirm")));
    EXPECT_EQ(sheetPassword(), QStringLiteral("Tz7kQm"));
    EXPECT_TRUE(c->clientSessions().empty());
}

TEST_F(DeepLinkTest, SignedOutALinkToJoinOnlyOpensTheSheet)
{
    open();
    // Signed out, link=1 asks nothing, and with no pw query the password field stays empty.
    link(QStringLiteral("peraview:123456782?link=1"));
    EXPECT_EQ(inRoute<PvButton>(QStringLiteral("accountLinkConfirm")), nullptr);
    EXPECT_EQ(sheetPassword(), QString());
}

}  // namespace
}  // namespace pv::test
