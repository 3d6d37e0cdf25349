// The account card on a controller whose account service is faked: the sign-in form with its second
// step, the two-factor set-up, the password change and the errors a user reads. Also writes pictures
// of its states in both themes and languages.
#include <QLineEdit>
#include <QTest>

#include "app/l10n/l10n_binding.h"
#include "app/services/account/api_client.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_theme.h"
#include "app/ui/account/account_card.h"
#include "app/ui/account/account_dialogs.h"
#include "app/ui/account/account_error_text.h"
#include "app/ui/widgets/pv_badge.h"
#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_card.h"
#include "app/ui/widgets/pv_modal_route.h"
#include "app/ui/widgets/pv_qr_code.h"
#include "app/ui/widgets/pv_snack_host.h"
#include "app/ui/widgets/pv_text.h"
#include "tests/app/state/app_controller_fixture.h"
#include "tests/support/artifacts.h"
#include "tests/support/run_task.h"

#include <QVBoxLayout>

namespace pv::test {
namespace {

// Builds an AccountCard in a hidden window on the fixture's controller, whose account service is
// the fake reached through account. Its helpers act as a user would: typing into named fields,
// clicking named widgets and pressing dialog buttons by label.
class AccountCardTest : public AppControllerTest {
protected:
    void open(const QString& lang = QStringLiteral("en"), bool dark = false)
    {
        // The controller is started once and kept across later calls, so a test can reopen the
        // card in another language or theme while still signed in.
        if (!c) start();
        // The old snack host goes before the window it was built on, and settle() lets queued
        // events run before the new window exists.
        snacks_.reset();
        window_.reset();
        settle();
        window_ = std::make_unique<QWidget>();
        // The window is laid out and painted but never put on screen.
        window_->setAttribute(Qt::WA_DontShowOnScreen);
        window_->resize(640, 520);
        (dark ? PvTheme::dark() : PvTheme::light()).apply(window_.get());
        setInterfaceLanguage(window_.get(), lang);
        // Reduced motion makes transitions finish at once, so checks can follow settle() directly.
        PvMotion::setReduced(window_.get(), true);
        // The snack host reads the fixture's clock, which tests advance by hand to make a snack go
        // away.
        snacks_ = std::make_unique<PvSnackHost>(window_.get(), clock);
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(24, 24, 24, 24);
        card_ = new AccountCard(*c, window_.get());
        layout->addWidget(card_);
        layout->addStretch(1);
        window_->show();
        settle();
    }
    ~AccountCardTest() override
    {
        snacks_.reset();
        window_.reset();
        settle();
    }
    template <class T>
    T* find(const QString& name) const
    {
        return window_->findChild<T*>(name);
    }
    // A closing route may still be in the tree during its exit. Only a route that is not closing
    // counts as open.
    PvModalRoute* route() const
    {
        for (PvModalRoute* r : window_->findChildren<PvModalRoute*>())
            if (!r->isClosing()) return r;
        return nullptr;
    }
    void click(const QString& name)
    {
        // Searches the open dialog first, so a name also used on the card resolves to the dialog's
        // widget.
        QWidget* w = route() ? route()->findChild<QWidget*>(name) : nullptr;
        if (!w) w = find<QWidget>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
        settle();
    }
    void type(const QString& name, const QString& text)
    {
        QLineEdit* f = route() ? route()->findChild<QLineEdit*>(name) : nullptr;
        if (!f) f = find<QLineEdit>(name);
        ASSERT_NE(f, nullptr) << name.toStdString();
        // The field is cleared first, so a second type() on it replaces the text rather than
        // appending to it.
        f->clear();
        QTest::keyClicks(f, text);
    }
    // The route's own button with this label (dialog actions carry no names).
    void press(const QString& label)
    {
        ASSERT_NE(route(), nullptr);
        for (PvButton* b : route()->findChildren<PvButton*>())
            if (b->text() == label) {
                QTest::mouseClick(b, Qt::LeftButton);
                settle();
                return;
            }
        // Reached only when no button on the route carries the label.
        FAIL() << "no button " << label.toStdString();
    }
    QString snack() const { return snacks_->currentMessage(); }
    void signIn()
    {
        type(QStringLiteral("accountEmail"), QStringLiteral("ann@example.org"));
        type(QStringLiteral("accountPassword"), QStringLiteral("correct horse"));
        click(QStringLiteral("signIn"));
    }
    void save(const QString& name) { window_->grab().save(QString::fromStdString(artifactPath(name.toStdString()))); }

    std::unique_ptr<QWidget> window_;
    std::unique_ptr<PvSnackHost> snacks_;
    AccountCard* card_ = nullptr;
};

TEST_F(AccountCardTest, ASecondFactorIsAskedForThenTheCardShowsTheAccount)
{
    open();
    // Makes the fake demand a second factor on the next sign-in.
    account->needTotp = true;
    // Nothing is sent without both fields.
    type(QStringLiteral("accountEmail"), QStringLiteral("ann@example.org"));
    click(QStringLiteral("signIn"));
    // Without the password the card sends no request, and the code field stays hidden.
    EXPECT_TRUE(account->calls.empty());
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("accountCode"))->isVisible());

    signIn();
    EXPECT_TRUE(card_->needsCode());
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("accountCode"))->isVisible());
    EXPECT_FALSE(c->isLoggedIn());
    // The password stays for the second step.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("accountPassword"))->text(), QStringLiteral("correct horse"));

    type(QStringLiteral("accountCode"), QStringLiteral("123456"));
    // Return in the code field submits the second step, the same as clicking signIn.
    QTest::keyClick(find<QLineEdit>(QStringLiteral("accountCode")), Qt::Key_Return);
    settle();
    // The first request carried no code, and a later one carries the typed code.
    EXPECT_EQ(account->calls.front(), "login");
    EXPECT_NE(std::find(account->calls.begin(), account->calls.end(), "login+totp 123456"), account->calls.end());
    ASSERT_TRUE(c->isLoggedIn());
    EXPECT_FALSE(card_->needsCode());
    // Once signed in, the password field is cleared and the sign-in fields are hidden.
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("accountPassword"))->text().isEmpty());
    EXPECT_TRUE(find<PvBadge>(QStringLiteral("twoFactorBadge"))->isVisible());
    // What the badge says is read out too, not only painted.
    EXPECT_EQ(find<PvBadge>(QStringLiteral("twoFactorBadge"))->accessibleName(), QStringLiteral("Disabled"));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("setUpTwoFactor"))->isVisible());
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("accountEmail"))->isVisible());
}

TEST_F(AccountCardTest, TheUserReadsWhyASignInFailed)
{
    open(QStringLiteral("fr"));
    const struct {
        std::exception_ptr error;
        QString shown;
    } cases[] = {
        {std::make_exception_ptr(ApiException(401, "invalid_credentials", "E-mail ou mot de passe incorrect.")),
         QStringLiteral("E-mail ou mot de passe incorrect.")},
        {std::make_exception_ptr(ApiException(500, "", "")), QStringLiteral("Une erreur est survenue.")},
        {std::make_exception_ptr(ApiClient::NetworkError("timed out")),
         QStringLiteral("Service injoignable. Vérifiez la connexion et réessayez.")},
        {std::make_exception_ptr(std::runtime_error("?")), QStringLiteral("Une erreur est survenue.")},
    };
    // accountErrorText maps an error to the text the user reads. It shows the service's own
    // message when there is one, and a generic text when the message is empty or the error is of
    // another kind. A network error gets a text about reaching the service.
    for (const auto& row : cases) EXPECT_EQ(accountErrorText(card_, row.error), row.shown);

    // refuseWith makes the fake throw this error on the next call. The card must show it as a
    // snack and leave the busy state.
    account->refuseWith = ApiException(401, "invalid_credentials", "E-mail ou mot de passe incorrect.");
    signIn();
    EXPECT_EQ(snack(), QStringLiteral("E-mail ou mot de passe incorrect."));
    EXPECT_FALSE(card_->busy());
    EXPECT_FALSE(c->isLoggedIn());
}

TEST_F(AccountCardTest, TwoFactorIsSetUpFromTheShownSecret)
{
    open();
    signIn();
    click(QStringLiteral("setUpTwoFactor"));
    ASSERT_NE(route(), nullptr);
    // The dialog shows the fake's secret as text and also carries a QR code widget.
    EXPECT_EQ(route()->findChild<QLineEdit*>(QStringLiteral("totpSecret"))->text(), QStringLiteral("JBFHX9CSUMMI2IFV"));
    EXPECT_NE(route()->findChild<PvQrCode*>(QStringLiteral("totpQr")), nullptr);
    type(QStringLiteral("totpCode"), QStringLiteral("654321"));
    press(QStringLiteral("Confirm"));
    // Confirming with a code closes the dialog, records the code with the fake and hides the
    // set-up button.
    EXPECT_EQ(route(), nullptr);
    EXPECT_NE(std::find(account->calls.begin(), account->calls.end(), "totp 654321"), account->calls.end());
    EXPECT_TRUE(c->account()->totpEnabled);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("setUpTwoFactor"))->isVisible());
}

TEST_F(AccountCardTest, APasswordChangeIsCheckedThenAsksAboutTheOtherDevices)
{
    // newPasswordProblem returns the length rule for a short pair. It returns a mismatch for two
    // values that differ only in the case of one letter, and an empty string when both rules pass.
    EXPECT_EQ(newPasswordProblem(nullptr, QStringLiteral("short"), QStringLiteral("short")),
              QStringLiteral("8 characters minimum."));
    EXPECT_EQ(newPasswordProblem(nullptr, QStringLiteral("longenough"), QStringLiteral("longenougH")),
              QStringLiteral("The two passwords do not match."));
    EXPECT_TRUE(newPasswordProblem(nullptr, QStringLiteral("longenough"), QStringLiteral("longenough")).isEmpty());

    open();
    // With two-factor on, the password dialog also asks for a code, which goes into passwordCode
    // below.
    account->account.totpEnabled = true;
    signIn();
    click(QStringLiteral("changePassword"));
    type(QStringLiteral("currentPassword"), QStringLiteral("correct horse"));
    type(QStringLiteral("newPassword"), QStringLiteral("battery staple"));
    type(QStringLiteral("confirmPassword"), QStringLiteral("battery stapler"));
    type(QStringLiteral("passwordCode"), QStringLiteral("111222"));
    press(QStringLiteral("Confirm"));
    // Still open, with the reason.
    ASSERT_NE(route(), nullptr);
    // A failed check keeps the dialog open and shows the reason inside it.
    EXPECT_EQ(route()->findChild<PvText*>(QStringLiteral("passwordError"))->text(),
              QStringLiteral("The two passwords do not match."));
    type(QStringLiteral("confirmPassword"), QStringLiteral("battery staple"));
    press(QStringLiteral("Confirm"));
    ASSERT_NE(route(), nullptr);
    // After a valid form, a second dialog asks whether to sign out the other devices.
    EXPECT_NE(route()->findChild<QWidget*>(QStringLiteral("signOutOthersDialog")), nullptr);
    press(QStringLiteral("Yes, sign them out"));
    // The fake records the new password, the choice about the other devices and the code as one
    // call string.
    EXPECT_EQ(account->calls.back(), "password battery staple revoke 111222");
    EXPECT_EQ(snack(), QStringLiteral("Password changed."));
    clock.advance(std::chrono::seconds(10));  // the snack goes
    settle();

    // A refusal of the service is read as its message; dismissing the second question sends nothing.
    account->refuseWith = ApiException(403, "wrong_password", "Wrong current password.");
    click(QStringLiteral("changePassword"));
    type(QStringLiteral("newPassword"), QStringLiteral("battery staple"));
    type(QStringLiteral("confirmPassword"), QStringLiteral("battery staple"));
    type(QStringLiteral("passwordCode"), QStringLiteral("111222"));
    press(QStringLiteral("Confirm"));
    press(QStringLiteral("No, keep them"));
    // The recorded call ends in keep for this choice, and the fake's refusal message is the text
    // the snack shows.
    EXPECT_EQ(account->calls.back(), "password battery staple keep 111222");
    EXPECT_EQ(snack(), QStringLiteral("Wrong current password."));
}

TEST_F(AccountCardTest, Pictures)
{
    // Each of the four language and theme pairs runs the same walk, from signed out to the
    // two-factor dialog, and saves a picture at each stage.
    for (const bool dark : {false, true})
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("fr")}) {
            const QString suffix = QStringLiteral("-%1-%2").arg(lang, dark ? QStringLiteral("dark") : QStringLiteral("light"));
            // The controller outlives open(), so any sign-in left over from the previous round is
            // ended first.
            if (c && c->isLoggedIn()) runTask(c->logout());
            account->needTotp = false;
            open(lang, dark);
            save(QStringLiteral("account-signed-out") + suffix);
            // Switched on before signIn() so that the code step appears for the next picture.
            account->needTotp = true;
            signIn();
            save(QStringLiteral("account-code-step") + suffix);
            type(QStringLiteral("accountCode"), QStringLiteral("123456"));
            click(QStringLiteral("signIn"));
            ASSERT_TRUE(c->isLoggedIn());
            // The signed-in card's subtitle is the account e-mail.
            EXPECT_EQ(card_->findChild<PvCard*>()->subtitleLabel()->text(), QStringLiteral("ann@example.org"));
            save(QStringLiteral("account-signed-in") + suffix);
            click(QStringLiteral("setUpTwoFactor"));
            ASSERT_NE(route(), nullptr);
            save(QStringLiteral("account-two-factor") + suffix);
            // Dialog buttons are found by their visible text, which follows the language.
            press(lang == QStringLiteral("fr") ? QStringLiteral("Annuler") : QStringLiteral("Cancel"));
            ASSERT_EQ(route(), nullptr);
        }
}

}  // namespace
}  // namespace pv::test
