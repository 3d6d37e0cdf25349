/*
 * A settings card that shows either the sign-in form or the signed-in account controls. Both panes
 * are built once and stacked in one card. refresh chooses which pane is visible from the
 * controller's login state and needsCode_, and it runs on each controller change. Every server
 * action starts a detached coroutine that holds the card through a QPointer, so it can check after
 * each await whether the card still exists. submit sets busy_ while a sign-in or registration is
 * running. It sets needsCode_ when the server asks for a second factor, which reveals the code
 * field on the next refresh. retranslate sets every text and then refreshes, because the badge
 * text depends on the language.
 */
#include "app/ui/account/account_card.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_typography.h"
#include "app/ui/account/account_dialogs.h"
#include "app/ui/account/account_error_text.h"
#include "app/ui/widgets/pv_badge.h"
#include "app/ui/widgets/pv_card.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_snack_host.h"
#include "app/ui/widgets/pv_text.h"
#include "app/ui/widgets/pv_text_button.h"

namespace pv {

namespace {

// Shared setup for the form's line edits. Password fields are masked and marked as sensitive data
// for input methods, and no field gets auto-capitals or word prediction.
QLineEdit* field(QWidget* parent, const QString& objectName, bool hidden)
{
    auto* f = new QLineEdit(parent);
    f->setObjectName(objectName);
    f->setFont(PvTypography::inter(14));
    if (hidden) f->setEchoMode(QLineEdit::Password);
    f->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | (hidden ? Qt::ImhSensitiveData : Qt::ImhNone));
    return f;
}

// Trims only the e-mail and the code; the password is read untrimmed in submit, so its leading and
// trailing spaces count.
std::string trimmed(const QLineEdit* f) { return f->text().trimmed().toStdString(); }

}  // namespace

AccountCard::AccountCard(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller), card_(new PvCard(nullptr, 16, this))
{
    setObjectName(QStringLiteral("accountCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card_);
    auto* content = new QWidget(card_);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    signedOut_ = buildSignedOut();
    signedIn_ = buildSignedIn();
    stack->addWidget(signedOut_);
    stack->addWidget(signedIn_);
    card_->setContent(content);
    // Signs out in a coroutine. Any failure is kept until after the await, and a snack is shown
    // only if the card still exists.
    signOut_ = new PvGhostButton({}, [this] {
        if (!controller_) return;
        [](QPointer<AccountCard> self) -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                auto leaving = self->controller_->logout();
                co_await std::move(leaving);
            } catch (...) {
                failure = std::current_exception();
            }
            if (self && failure) showPvSnack(self, accountErrorText(self, failure));
        }(QPointer<AccountCard>(this));
    });
    signOut_->setObjectName(QStringLiteral("signOut"));
    card_->setAction(signOut_);
    // Every controller change re-runs refresh, so a sign-in, sign-out or account update from
    // anywhere switches the pane.
    connect(&controller, &AppController::changed, this, &AccountCard::refresh);
    onLanguageChange(this, [this] { retranslate(); });
    // Sets the initial pane before the first show, so the card opens in the state the controller
    // already holds.
    refresh();
}

QWidget* AccountCard::buildSignedOut()
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    emailLabel_ = new PvText({}, PvTypography::labelLarge(), box);
    email_ = field(box, QStringLiteral("accountEmail"), false);
    // Replaces the hints that field() set, so the e-mail field gets e-mail characters and no
    // auto-capitals.
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    passwordLabel_ = new PvText({}, PvTypography::labelLarge(), box);
    password_ = field(box, QStringLiteral("accountPassword"), true);
    codeLabel_ = new PvText({}, PvTypography::labelLarge(), box);
    code_ = field(box, QStringLiteral("accountCode"), false);
    // The second-factor code takes only digits, six at most.
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    code_->setMaxLength(6);
    for (QWidget* w : {static_cast<QWidget*>(emailLabel_), static_cast<QWidget*>(email_),
                       static_cast<QWidget*>(passwordLabel_), static_cast<QWidget*>(password_),
                       static_cast<QWidget*>(codeLabel_), static_cast<QWidget*>(code_)})
        column->addWidget(w);
    // Return in any of the three fields means sign in, never account creation.
    for (QLineEdit* f : {email_, password_, code_})
        connect(f, &QLineEdit::returnPressed, this, [this] { submit(false); });

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    signIn_ = new PvPrimaryButton({}, [this] { submit(false); }, box);
    signIn_->setObjectName(QStringLiteral("signIn"));
    create_ = new PvGhostButton({}, [this] { submit(true); }, box);
    create_->setObjectName(QStringLiteral("createAccount"));
    buttons->addWidget(signIn_);
    buttons->addWidget(create_);
    buttons->addStretch(1);
    column->addSpacing(4);
    column->addLayout(buttons);

    auto* external = new QHBoxLayout();
    external->setSpacing(8);
    // External sign-in passes a provider key that signInWith forwards to both the token dialog and
    // the controller's oauth call.
    apple_ = new PvGhostButton({}, [this] { signInWith(QStringLiteral("apple")); }, box);
    apple_->setObjectName(QStringLiteral("continueWithApple"));
    google_ = new PvGhostButton({}, [this] { signInWith(QStringLiteral("google")); }, box);
    google_->setObjectName(QStringLiteral("continueWithGoogle"));
    external->addWidget(apple_);
    external->addWidget(google_);
    external->addStretch(1);
    column->addLayout(external);
    return box;
}

QWidget* AccountCard::buildSignedIn()
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* twoFactor = new QHBoxLayout();
    twoFactor->setSpacing(8);
    twoFactorLabel_ = new PvText({}, PvTypography::bodyMedium(), box);
    twoFactorBadge_ = new PvBadge({}, PvBadgeTone::grey, box);
    twoFactorBadge_->setObjectName(QStringLiteral("twoFactorBadge"));
    // Two-factor set-up runs as its own dialog flow. The card does not wait for its result,
    // because a success shows up here through the controller's change signal.
    setUpTwoFactor_ = new PvGhostButton({}, [this] {
        if (!controller_) return;
        [](QPointer<AccountCard> self) -> QCoro::Task<> {
            auto setup = runTwoFactorSetup(self, *self->controller_);
            co_await std::move(setup);
        }(QPointer<AccountCard>(this));
    }, box);
    setUpTwoFactor_->setObjectName(QStringLiteral("setUpTwoFactor"));
    twoFactor->addWidget(twoFactorLabel_);
    twoFactor->addWidget(twoFactorBadge_);
    twoFactor->addStretch(1);
    twoFactor->addWidget(setUpTwoFactor_);
    column->addLayout(twoFactor);

    auto* manage = new QHBoxLayout();
    changePassword_ = new PvGhostButton({}, [this] {
        if (!controller_) return;
        [](QPointer<AccountCard> self) -> QCoro::Task<> {
            auto change = runPasswordChange(self, *self->controller_);
            co_await std::move(change);
        }(QPointer<AccountCard>(this));
    }, box);
    changePassword_->setObjectName(QStringLiteral("changePassword"));
    deleteAccount_ = new PvTextButton({}, [this] {
        if (!controller_) return;
        [](QPointer<AccountCard> self) -> QCoro::Task<> {
            auto removal = runAccountDeletion(self, *self->controller_);
            co_await std::move(removal);
        }(QPointer<AccountCard>(this));
    }, box);
    deleteAccount_->setObjectName(QStringLiteral("deleteAccount"));
    // The deletion button is drawn in the danger colour.
    deleteAccount_->setColor(PvColors::danger);
    manage->addWidget(changePassword_);
    manage->addStretch(1);
    manage->addWidget(deleteAccount_);
    column->addLayout(manage);
    return box;
}

void AccountCard::retranslate()
{
    card_->setTitle(tr2(this, "Compte", "Account"));
    // The e-mail caption is the same in both languages, so it is not passed through tr2.
    emailLabel_->setText(QStringLiteral("E-mail"));
    email_->setAccessibleName(QStringLiteral("E-mail"));
    passwordLabel_->setText(tr2(this, "Mot de passe", "Password"));
    // The accessible names copy the caption text just set, so each caption must be set before its
    // field's name.
    password_->setAccessibleName(passwordLabel_->text());
    codeLabel_->setText(tr2(this, "Code à 6 chiffres", "6-digit code"));
    code_->setAccessibleName(codeLabel_->text());
    signIn_->setLabel(tr2(this, "Se connecter", "Sign in"));
    create_->setLabel(tr2(this, "Créer un compte", "Create an account"));
    apple_->setLabel(tr2(this, "Continuer avec Apple", "Continue with Apple"));
    google_->setLabel(tr2(this, "Continuer avec Google", "Continue with Google"));
    twoFactorLabel_->setText(tr2(this, "Authentification à deux facteurs", "Two-factor authentication"));
    setUpTwoFactor_->setLabel(tr2(this, "Configurer", "Set up"));
    changePassword_->setLabel(tr2(this, "Changer le mot de passe", "Change password"));
    deleteAccount_->setLabel(tr2(this, "Supprimer mon compte", "Delete my account"));
    signOut_->setLabel(tr2(this, "Se déconnecter", "Sign out"));
    // The two-factor badge text is translated inside refresh, so a language change must refresh
    // too.
    refresh();
}

void AccountCard::refresh()
{
    // signOut_ is created last in the constructor, so this guard makes any earlier refresh a
    // no-op.
    if (!controller_ || !signOut_) return;
    const bool in = controller_->isLoggedIn();
    signedOut_->setVisible(!in);
    signedIn_->setVisible(in);
    signOut_->setVisible(in);
    // The code row appears only while signed out and after the server has asked for a second
    // factor.
    codeLabel_->setVisible(!in && needsCode_);
    code_->setVisible(!in && needsCode_);
    if (in) {
        // Relies on account() being set whenever isLoggedIn() is true.
        const Account& account = *controller_->account();
        card_->setSubtitle(QString::fromStdString(account.email));
        const bool enabled = account.totpEnabled;
        twoFactorBadge_->setLabel(enabled ? tr2(this, "Activée", "Enabled") : tr2(this, "Désactivée", "Disabled"));
        twoFactorBadge_->setTone(enabled ? PvBadgeTone::ok : PvBadgeTone::grey);
        // Set-up is offered only while two-factor sign-in is off.
        setUpTwoFactor_->setVisible(!enabled);
    } else {
        card_->setSubtitle({});
    }
}

// While busy, the sign-in button shows its loading state and the create button is disabled. submit
// also refuses to run while busy_ is set, so a second Return press does nothing.
void AccountCard::setBusy(bool busy)
{
    busy_ = busy;
    signIn_->setLoading(busy);
    create_->setEnabled(!busy);
}

void AccountCard::submit(bool create)
{
    if (busy_ || !controller_) return;
    const std::string email = trimmed(email_);
    // The password is sent exactly as typed, spaces included.
    const std::string password = password_->text().toStdString();
    // An empty e-mail or password ends the call here, and busy_ is not set.
    if (email.empty() || password.empty()) return;
    std::optional<std::string> code;
    // A code is sent only on sign-in once the server has asked for one. Registration never sends
    // it, even if the code field is showing.
    if (!create && needsCode_) code = trimmed(code_);
    setBusy(true);
    // Every argument is taken by value into the coroutine frame, so the strings outlive this call
    // while the request runs.
    [](QPointer<AccountCard> self, bool create, std::string email, std::string password,
       std::optional<std::string> code) -> QCoro::Task<> {
        AuthResult result;
        std::exception_ptr failure;
        try {
            auto call = create ? self->controller_->registerAccount(std::move(email), std::move(password))
                               : self->controller_->login(std::move(email), std::move(password), std::move(code));
            result = co_await std::move(call);
        } catch (...) {
            failure = std::current_exception();
        }
        // If the card was destroyed during the request, nothing more is touched.
        if (!self) co_return;
        if (failure) {
            showPvSnack(self, accountErrorText(self, failure));
        } else if (result.needTotp) {
            self->needsCode_ = true;
        } else {
            self->password_->clear();
            self->code_->clear();
            self->needsCode_ = false;
        }
        self->setBusy(false);
        self->refresh();
        // Focus moves to the code field only when the code step is active and the last request did
        // not fail.
        if (self->needsCode_ && !failure) self->code_->setFocus(Qt::OtherFocusReason);
    }(QPointer<AccountCard>(this), create, email, password, code);
}

// Asks for an identity token in a dialog, then passes it to the controller's oauth call. A
// cancelled or empty dialog ends the flow with no message. busy_ is not set on this path.
void AccountCard::signInWith(const QString& provider)
{
    if (!controller_) return;
    [](QPointer<AccountCard> self, QString provider) -> QCoro::Task<> {
        auto asking = askExternalIdToken(self, provider);
        const std::optional<QString> token = co_await std::move(asking);
        if (!self || !token || !self->controller_) co_return;
        std::exception_ptr failure;
        try {
            auto call = self->controller_->oauth(provider.toStdString(), token->toStdString());
            co_await std::move(call);
        } catch (...) {
            failure = std::current_exception();
        }
        if (self && failure) showPvSnack(self, accountErrorText(self, failure));
    }(QPointer<AccountCard>(this), provider);
}

}  // namespace pv
