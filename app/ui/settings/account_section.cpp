/*
 * Builds the account part of the settings: an AccountCard and a switch row for trusting the
 * account's devices. The row is parented here but hidden until the settings screen places it. Its
 * texts and value are refreshed on every controller change and language change, and toggling it
 * stores a copy of the settings through updateSettings.
 */
#include "app/ui/settings/account_section.h"

#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/state/app_controller.h"
#include "app/ui/account/account_card.h"
#include "app/ui/settings/setting_switch_row.h"

namespace pv {

AccountSection::AccountSection(AppController& controller, QWidget* parent) : QWidget(parent), c_(controller)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new AccountCard(c_);
    card_->setObjectName(QStringLiteral("accountCard"));
    outer->addWidget(card_);

    trustRow_ = new SettingSwitchRow([this](bool on) {
        // Writes a copy of the current settings with only trustAccountDevices replaced.
        c_.updateSettings(c_.settings().copyWith({.trustAccountDevices = on}));
    });
    trustRow_->setObjectName(QStringLiteral("trustAccountDevices"));
    trustRow_->setParent(this);
    // Hidden so that it does not show inside this section before the settings screen moves it.
    trustRow_->hide();  // until the settings screen places it

    onLanguageChange(this, [this] { refresh(); });
    connect(&c_, &AppController::changed, this, &AccountSection::refresh);
}

void AccountSection::refresh()
{
    // Always switchable: a device on no account opts in first, and only then hands its token to
    // "Link to my account" from a session (with its user's yes).
    const bool onAccount = c_.isLoggedIn() || c_.linkedToAccount();
    const QString notLinked =
        tr2(this,
            "Appareil non lié à un compte : connectez-vous ici, ou depuis un autre appareil déjà en session utilisez "
            "« Lier à mon compte ».",
            "Device not linked to an account: sign in here, or from another device already in session use 'Link to my "
            "account'.");
    // Off any account, the subtitle explains how to link the device.
    QString subtitle = notLinked;
    if (onAccount) {
        const std::string refusal = c_.trustedRefusal().value_or("");
        // On an account, "totp_required" asks for two-factor authentication, "account_required"
        // keeps the not-linked text, and any other refusal or none shows the warning about
        // signed-in devices.
        if (refusal == "totp_required")
            subtitle = tr2(this, "Activez d'abord la double authentification.", "Enable two-factor authentication first.");
        else if (refusal != "account_required")
            subtitle = tr2(this,
                           "Les appareils connectés à votre compte prennent le contrôle de celui-ci sans mot de passe ni "
                           "validation.",
                           "Devices signed into your account control this one without a password or approval.");
    }
    trustRow_->setTexts(tr2(this, "Mes appareils sans mot de passe", "My devices without a password"), subtitle);
    // The value comes from the settings alone, whatever subtitle was chosen.
    trustRow_->setValue(c_.settings().trustAccountDevices);
}

}  // namespace pv
