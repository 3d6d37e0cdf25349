/*
 * Builds the security settings card and keeps it in step with the controller. Switch rows and list
 * fields write through AppController::updateSettings, and the controller's changed signal runs
 * refresh, which copies the stored settings back into the widgets. A list field is parsed and
 * stored only when it loses focus, and refresh leaves a focused field alone so typing is not
 * overwritten. The permanent password button either clears the stored password or opens a dialog
 * coroutine, whose answer is stored only if the card still exists.
 */
#include "app/ui/settings/security_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_typography.h"
#include "app/ui/permissions/permissions_wizard.h"
#include "app/ui/settings/id_list.h"
#include "app/ui/settings/setting_divider.h"
#include "app/ui/settings/setting_switch_row.h"
#include "app/ui/widgets/pv_badge.h"
#include "app/ui/widgets/pv_card.h"
#include "app/ui/widgets/pv_dialog_panel.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {
namespace {

// Calls back when a field loses the focus (the user finished the edit or clicked elsewhere).
class FocusOutWatch final : public QObject {
public:
    // The watcher is parented to the field, so it is deleted along with the field and needs no
    // other owner.
    FocusOutWatch(QObject* field, std::function<void()> onLeft) : QObject(field), onLeft_(std::move(onLeft))
    {
        field->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FocusOut) onLeft_();
        // Returning false lets the field still receive its own focus-out event.
        return false;
    }

private:
    std::function<void()> onLeft_;
};

// The height stays between two and three text lines plus fixed room. Example: with a line spacing
// of 20 pixels, the field is 66 to 86 pixels high.
QPlainTextEdit* listField(QWidget* parent)
{
    auto* field = new QPlainTextEdit(parent);
    // Tab moves focus to the next widget instead of inserting a tab, so keyboard users can leave
    // the field and trigger its store.
    field->setTabChangesFocus(true);
    field->setFont(PvTypography::inter(14));
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(2 * line + 26);
    field->setMaximumHeight(3 * line + 26);
    return field;
}

// Two-factor counts only for a logged-in user whose account exists and has totpEnabled set. The
// permanent password button is enabled only when this holds.
bool hasTwoFactor(const AppController& c) { return c.isLoggedIn() && c.account() && c.account()->totpEnabled; }

QString eightHint(const QWidget* w)
{
    return tr2(w, "8 caractères minimum. Nécessite la double authentification sur votre compte.",
               "At least 8 characters. Requires two-factor authentication on your account.");
}

// The permanent password dialog: the text when it has at least 8 characters, none otherwise.
QCoro::Task<std::optional<QString>> askPermanentPassword(QWidget* context)
{
    // The builder returns a new panel for showPvDialog. context is captured only to translate the
    // panel's texts.
    PvRouteBuilder builder = [context]() -> QWidget* {
        auto* panel = new PvDialogPanel();
        panel->setObjectName(QStringLiteral("permanentPasswordDialog"));
        panel->setFixedWidth(320);
        panel->setTitle(tr2(context, "Mot de passe permanent (accès sans surveillance)",
                            "Permanent password (unattended access)"));
        auto* body = new QWidget(panel);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(new PvText(tr2(context, "Confirmez sur cet appareil", "Confirm on this device"),
                                     PvTypography::bodyMedium(), body));
        auto* field = new QLineEdit(body);
        field->setObjectName(QStringLiteral("permanentPasswordField"));
        field->setEchoMode(QLineEdit::Password);
        field->setPlaceholderText(tr2(context, "Mot de passe", "Password"));
        field->setAccessibleName(field->placeholderText());
        column->addWidget(field);
        auto* help = new PvText(eightHint(context), PvTypography::bodySmall(), body);
        help->setWordWrap(true);
        column->addWidget(help);
        panel->setBody(body);
        // Cancel closes the route with no result value. Only a string answer becomes a password
        // below.
        auto* cancel = new PvGhostButton(tr2(context, "Annuler", "Cancel"), [panel] { closePvRoute(panel); });
        auto save = [panel, field] {
            const QString text = field->text();
            // A text shorter than 8 characters closes the dialog with false, so the caller gets no
            // password. Example: "abc1234" (7) is dropped, while "abc12345" (8) is returned.
            closePvRoute(panel, text.size() >= 8 ? QVariant(text) : QVariant(false));
        };
        auto* ok = new PvPrimaryButton(tr2(context, "Enregistrer", "Save"), save);
        ok->setObjectName(QStringLiteral("permanentPasswordSave"));
        // Pressing Return in the field runs the same save as the button, so both paths apply the
        // length rule.
        QObject::connect(field, &QLineEdit::returnPressed, panel, save);
        panel->addAction(cancel);
        panel->addAction(ok);
        field->setFocus(Qt::OtherFocusReason);
        return panel;
    };
    QCoro::Task<QVariant> shown = showPvDialog(context, std::move(builder));
    // The builder is moved into showPvDialog, and this coroutine resumes with the value the panel
    // was closed with.
    const QVariant answer = co_await std::move(shown);
    // Any answer that is not a string, such as the false from a short password or an empty cancel,
    // becomes nullopt.
    if (answer.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return answer.toString();
}

}  // namespace

SecurityCard::SecurityCard(AppController& controller, SettingSwitchRow* trustRow, QWidget* parent)
    : QWidget(parent), c_(controller)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // Each switch row writes a single setting. change turns the toggle into an
    // AppSettings::Changes with just that field set, and this is applied over the current
    // settings.
    auto settingSwitch = [this](const char* name, std::function<AppSettings::Changes(bool)> change) {
        auto* row = new SettingSwitchRow([this, change](bool on) { c_.updateSettings(c_.settings().copyWith(change(on))); });
        row->setObjectName(QString::fromLatin1(name));
        return row;
    };
    incoming_ = settingSwitch("acceptsIncoming", [](bool on) { return AppSettings::Changes{.acceptsIncoming = on}; });
    autoLock_ = settingSwitch("autoLock", [](bool on) { return AppSettings::Changes{.autoLock = on}; });
    autoAccept_ = settingSwitch("autoAcceptSessionPassword",
                                [](bool on) { return AppSettings::Changes{.autoAcceptSessionPassword = on}; });
    column->addWidget(incoming_);
    column->addWidget(autoLock_);
    column->addWidget(autoAccept_);
    // The trust row is created by the account section and only placed here. A null row is skipped.
    // addWidget reparents it into this column, and it is then shown explicitly.
    if (trustRow) {
        column->addWidget(trustRow);
        trustRow->setVisible(true);
    }

    // Permanent password.
    column->addWidget(new SettingDivider());
    auto* permanent = new QHBoxLayout();
    permanent->setSpacing(12);
    auto* permanentTexts = new QVBoxLayout();
    permanentTexts->setSpacing(2);
    permanentTitle_ = new PvText({}, PvTypography::bodyMedium());
    permanentTitle_->setWordWrap(true);
    permanentHint_ = new PvText({}, PvTypography::bodySmall());
    permanentHint_->setWordWrap(true);
    permanentTexts->addWidget(permanentTitle_);
    permanentTexts->addWidget(permanentHint_);
    permanent->addLayout(permanentTexts, 1);
    permanentBadge_ = new PvBadge();
    permanent->addWidget(permanentBadge_, 0, Qt::AlignVCenter);
    // The label starts empty. refresh sets it to set up or delete, depending on whether a password
    // is stored.
    permanentButton_ = new PvGhostButton({}, [this] { onPermanentPassword(); });
    permanentButton_->setObjectName(QStringLiteral("permanentPasswordButton"));
    permanentButton_->setCompact(true);
    permanent->addWidget(permanentButton_, 0, Qt::AlignVCenter);
    column->addLayout(permanent);

    column->addWidget(new SettingDivider());
    attempts_ = new PvText({}, PvTypography::bodySmall());
    attempts_->setObjectName(QStringLiteral("failedAttempts"));
    column->addWidget(attempts_);

    // Allow and block lists, side by side.
    auto* lists = new QHBoxLayout();
    lists->setSpacing(12);
    // listColumn writes the new label and field through its reference parameters, so the two calls
    // below fill allowLabel_/allow_ and blockLabel_/block_.
    auto listColumn = [&](PvText*& label, QPlainTextEdit*& field, const char* name) {
        auto* box = new QVBoxLayout();
        box->setSpacing(6);
        label = new PvText({}, PvTypography::labelMedium());
        field = listField(body);
        field->setObjectName(QString::fromLatin1(name));
        box->addWidget(label);
        box->addWidget(field);
        lists->addLayout(box, 1);
        QPlainTextEdit* f = field;
        // Leaving either field parses and stores its text. The watcher lives as long as the field
        // does.
        new FocusOutWatch(f, [this, f] { storeList(f); });
    };
    listColumn(allowLabel_, allow_, "allowList");
    listColumn(blockLabel_, block_, "blockList");
    column->addSpacing(8);
    column->addLayout(lists);

    // Permissions.
    column->addWidget(new SettingDivider());
    auto* permissions = new QHBoxLayout();
    permissions->setSpacing(12);
    auto* permissionsTitle = new PvText(QStringLiteral("Permissions"), PvTypography::bodyMedium());
    permissions->addWidget(permissionsTitle);
    permissionsBadge_ = new PvBadge();
    permissionsBadge_->setObjectName(QStringLiteral("permissionsBadge"));
    permissions->addWidget(permissionsBadge_, 0, Qt::AlignVCenter);
    permissions->addStretch(1);
    wizardButton_ = new PvGhostButton({}, [this] { showPermissionsWizard(this, c_); });
    wizardButton_->setObjectName(QStringLiteral("permissionsAssistant"));
    wizardButton_->setCompact(true);
    permissions->addWidget(wizardButton_);
    column->addLayout(permissions);

    card_ = new PvCard(body);
    card_->setObjectName(QStringLiteral("securityCard"));
    outer->addWidget(card_);

    // The handler sets every text made in the constructor, then calls refresh so the texts refresh
    // builds with tr2 follow the language too.
    onLanguageChange(this, [this] {
        card_->setTitle(tr2(this, "Sécurité", "Security"));
        incoming_->setTexts(tr2(this, "Accepter les connexions entrantes", "Accept incoming connections"),
                            tr2(this, "Désactivé, cet appareil ne peut que contrôler les autres.",
                                "When disabled, this device can only control others."));
        autoLock_->setTexts(
            tr2(this, "Verrouiller l'appareil à la fin de la session", "Lock this device when the session ends"));
        autoAccept_->setTexts(
            tr2(this, "Accepter sans validation avec le mot de passe de session",
                "Accept without confirmation with the session password"),
            tr2(this,
                "Pour un hôte sans personne devant l'écran (serveur, box) : une demande avec le bon mot de passe de "
                "session est acceptée sans la fenêtre de validation.",
                "For a host with nobody in front of the screen (server, box): a request carrying the right session "
                "password is accepted without the confirmation dialog."));
        permanentTitle_->setText(tr2(this, "Mot de passe permanent (accès sans surveillance)",
                                     "Permanent password (unattended access)"));
        allowLabel_->setText(tr2(this, "Liste blanche (ID autorisés)", "Allow list (authorized IDs)"));
        blockLabel_->setText(tr2(this, "Liste noire (ID bloqués)", "Block list (blocked IDs)"));
        for (QPlainTextEdit* f : {allow_, block_}) f->setPlaceholderText(tr2(this, "Un ID par ligne", "One ID per line"));
        allow_->setAccessibleName(allowLabel_->text());
        block_->setAccessibleName(blockLabel_->text());
        wizardButton_->setLabel(tr2(this, "Assistant de permissions", "Permissions assistant"));
        refresh();
    });
    // Every controller change refreshes the whole card.
    connect(&c_, &AppController::changed, this, &SecurityCard::refresh);
}

void SecurityCard::refresh()
{
    // refresh rewrites the widgets from the current settings. Switch rows ignore unchanged values
    // and block their signals while updating, so this never loops back into updateSettings.
    const AppSettings& s = c_.settings();
    incoming_->setValue(s.acceptsIncoming);
    autoLock_->setValue(s.autoLock);
    autoAccept_->setValue(s.autoAcceptSessionPassword);

    // Without two-factor the button is disabled and the hint asks to enable it first. This holds
    // even when a password is already set, so deleting one also needs two-factor.
    const bool twoFactor = hasTwoFactor(c_);
    permanentHint_->setText(twoFactor ? eightHint(this)
                                      : tr2(this, "Activez d'abord la double authentification.",
                                            "Enable two-factor authentication first."));
    permanentBadge_->setLabel(s.permanentPasswordSet ? tr2(this, "Défini", "Set") : tr2(this, "Non défini", "Not set"));
    permanentBadge_->setTone(s.permanentPasswordSet ? PvBadgeTone::ok : PvBadgeTone::grey);
    permanentButton_->setLabel(s.permanentPasswordSet ? tr2(this, "Supprimer", "Delete")
                                                      : tr2(this, "Configurer", "Set up"));
    permanentButton_->setEnabled(twoFactor);

    // Example: with 3 failures, the English text reads "Failed attempts: 3 (blocked after 5)".
    attempts_->setText(tr2(this, "Tentatives échouées : ", "Failed attempts: ") + QString::number(c_.failedAttempts()) +
                       tr2(this, " (blocage après 5)", " (blocked after 5)"));

    // The fields show the stored lists again, except the one being typed into.
    for (auto [field, list] : {std::pair{allow_, &s.allowList}, std::pair{block_, &s.blockList}}) {
        const QString text = QString::fromStdString(formatIdList(*list));
        // A focused field keeps the user's unfinished text. Comparing first avoids calling
        // setPlainText on a field whose text already matches.
        if (!field->hasFocus() && field->toPlainText() != text) field->setPlainText(text);
    }

    const PermissionStatus& p = c_.permissions();
    // Permissions show as granted until the platform has reported them. After a report, both
    // screen capture and accessibility are needed.
    const bool granted = !p.reported || (p.screenCapture && p.accessibility);
    permissionsBadge_->setLabel(granted ? tr2(this, "Accordée", "Granted") : tr2(this, "À accorder", "To grant"));
    permissionsBadge_->setTone(granted ? PvBadgeTone::ok : PvBadgeTone::warn);
}

void SecurityCard::storeList(QPlainTextEdit* field)
{
    // Parsing drops invalid and repeated IDs before anything is stored, and the result is applied
    // to the list that matches this field.
    const std::vector<std::string> ids = parseIdList(field->toPlainText().toStdString());
    AppSettings::Changes change;
    if (field == allow_)
        change.allowList = ids;
    else
        change.blockList = ids;
    const AppSettings next = c_.settings().copyWith(change);
    // When the parsed list leaves the settings unchanged, for example after only removing a
    // duplicate line, no update is made. The field is then rewritten here with the cleaned list
    // instead.
    if (next == c_.settings()) {
        field->setPlainText(QString::fromStdString(formatIdList(ids)));
        return;
    }
    c_.updateSettings(next);
}

void SecurityCard::onPermanentPassword()
{
    // A stored password is removed at once, without a dialog.
    if (c_.settings().permanentPasswordSet) {
        c_.setPermanentPassword(std::nullopt);
        return;
    }
    // The dialog runs in a coroutine that holds the card only through a QPointer, so the card may
    // be destroyed while the dialog is open. After the await, a destroyed card or a missing
    // password ends the coroutine without storing anything.
    [](QPointer<SecurityCard> self) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> asked = askPermanentPassword(self);
        const std::optional<QString> password = co_await std::move(asked);
        if (!self || !password) co_return;
        self->c_.setPermanentPassword(password->toStdString());
    }(this);
}

}  // namespace pv
