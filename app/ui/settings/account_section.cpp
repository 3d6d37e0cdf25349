#include "app/ui/settings/account_section.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_icons.h"
#include "app/ui/settings/setting_switch_row.h"
#include "app/ui/widgets/pv_card.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_primary_button.h"

namespace pv {

AccountSection::AccountSection(AppController& controller, QWidget* parent) : QWidget(parent), c_(controller)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new QWidget();
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    email_ = new QLineEdit(form);
    email_->setObjectName(QStringLiteral("accountEmail"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    password_ = new QLineEdit(form);
    password_->setObjectName(QStringLiteral("accountPassword"));
    password_->setEchoMode(QLineEdit::Password);
    code_ = new QLineEdit(form);
    code_->setObjectName(QStringLiteral("accountCode"));
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    code_->setVisible(false);
    column->addWidget(email_);
    column->addWidget(password_);
    column->addWidget(code_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    signIn_ = new PvPrimaryButton({}, [] {}, form);
    signIn_->setObjectName(QStringLiteral("accountSignIn"));
    create_ = new PvGhostButton({}, [] {}, form);
    create_->setObjectName(QStringLiteral("accountCreate"));
    buttons->addWidget(signIn_);
    buttons->addWidget(create_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto* providers = new QHBoxLayout();
    providers->setSpacing(10);
    apple_ = new PvGhostButton({}, [] {}, form);
    apple_->setObjectName(QStringLiteral("accountApple"));
    apple_->setIconCode(PvIcons::apple);
    google_ = new PvGhostButton({}, [] {}, form);
    google_->setObjectName(QStringLiteral("accountGoogle"));
    google_->setIconCode(PvIcons::publicGlobe);
    providers->addWidget(apple_);
    providers->addWidget(google_);
    providers->addStretch(1);
    column->addLayout(providers);
    card_ = new PvCard(form);
    card_->setObjectName(QStringLiteral("accountCard"));
    outer->addWidget(card_);

    trustRow_ = new SettingSwitchRow([this](bool on) {
        c_.updateSettings(c_.settings().copyWith({.trustAccountDevices = on}));
    });
    trustRow_->setObjectName(QStringLiteral("trustAccountDevices"));
    trustRow_->setParent(this);
    trustRow_->hide();  // until the settings screen places it

    onLanguageChange(this, [this] {
        card_->setTitle(tr2(this, "Compte", "Account"));
        email_->setPlaceholderText(QStringLiteral("E-mail"));
        email_->setAccessibleName(QStringLiteral("E-mail"));
        password_->setPlaceholderText(tr2(this, "Mot de passe", "Password"));
        password_->setAccessibleName(password_->placeholderText());
        code_->setPlaceholderText(tr2(this, "Code à 6 chiffres", "6-digit code"));
        code_->setAccessibleName(code_->placeholderText());
        signIn_->setLabel(tr2(this, "Se connecter", "Sign in"));
        create_->setLabel(tr2(this, "Créer un compte", "Create an account"));
        apple_->setLabel(tr2(this, "Continuer avec Apple", "Continue with Apple"));
        google_->setLabel(tr2(this, "Continuer avec Google", "Continue with Google"));
        refresh();
    });
    connect(&c_, &AppController::changed, this, &AccountSection::refresh);
}

void AccountSection::refresh()
{
    code_->setVisible(needsCode_);

    const bool canSwitch = c_.isLoggedIn() || c_.linkedToAccount();
    const QString notLinked =
        tr2(this,
            "Appareil non lié à un compte : connectez-vous ici, ou depuis un autre appareil déjà en session utilisez "
            "« Lier à mon compte ».",
            "Device not linked to an account: sign in here, or from another device already in session use 'Link to my "
            "account'.");
    QString subtitle = notLinked;
    if (canSwitch) {
        const std::string refusal = c_.trustedRefusal().value_or("");
        if (refusal == "totp_required")
            subtitle = tr2(this, "Activez d'abord la double authentification.", "Enable two-factor authentication first.");
        else if (refusal != "account_required")
            subtitle = tr2(this,
                           "Les appareils connectés à votre compte prennent le contrôle de celui-ci sans mot de passe ni "
                           "validation.",
                           "Devices signed into your account control this one without a password or approval.");
    }
    trustRow_->setTexts(tr2(this, "Mes appareils sans mot de passe", "My devices without a password"), subtitle);
    trustRow_->setValue(c_.settings().trustAccountDevices);
    trustRow_->setSwitchEnabled(canSwitch);
}

}  // namespace pv
