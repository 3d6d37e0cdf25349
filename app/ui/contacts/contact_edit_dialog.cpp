/*
 * Builds the add or edit contact dialog as a route builder handed to showPvDialog, and validates
 * each save through contactFromEntry. The button handlers run later than the build, so they check
 * the QPointers to the controller and the context before using them. Save either shows the refusal
 * and keeps the panel open, or closes the panel and then stores the contact. Delete closes the
 * panel and then removes the contact.
 */
#include "app/ui/contacts/contact_edit_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_typography.h"
#include "app/ui/contacts/contact_filter.h"
#include "app/ui/widgets/pv_danger_button.h"
#include "app/ui/widgets/pv_dialog_panel.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_id_field.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_snack_host.h"
#include "app/ui/widgets/pv_switch.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {

ContactEntry contactFromEntry(const std::optional<Contact>& existing, const std::string& name, const std::string& idText,
                              const std::string& tagsText, bool trusted)
{
    // The ID is checked and stored in its normalized form. It is checked before the name, so an
    // entry that is wrong in both is refused as "id".
    const std::string id = PvIds::normalize(idText);
    if (!PvIds::isValid(id)) return {std::nullopt, "id"};
    // Trimming goes through QString, and a name made only of whitespace is refused.
    const std::string trimmed = QString::fromStdString(name).trimmed().toStdString();
    if (trimmed.empty()) return {std::nullopt, "name"};
    Contact c;
    // Fields the dialog does not show (id, presence, last connection, platform) are copied from
    // the edited contact; a new contact keeps Contact's defaults for them.
    if (existing) {
        c.id = existing->id;
        c.online = existing->online;
        c.lastConnected = existing->lastConnected;
        c.platform = existing->platform;
    }
    c.pvId = id;
    c.name = trimmed;
    c.tags = parseTags(tagsText);
    c.trusted = trusted;
    return {c, {}};
}

QCoro::Task<> showContactEditDialog(QWidget* context, AppController& controller, std::optional<Contact> contact)
{
    // The handlers check these QPointers before use, while the raw context is only read for text
    // while the panel is being built.
    QPointer<AppController> c(&controller);
    QPointer<QWidget> ctx(context);
    PvRouteBuilder builder = [c, context, ctx, contact]() -> QWidget* {
        auto* panel = new PvDialogPanel();
        panel->setObjectName(QStringLiteral("contactEditDialog"));
        panel->setFixedWidth(380);
        panel->setTitle(contact ? tr2(context, "Modifier l'appareil", "Edit device")
                                : tr2(context, "Ajouter un appareil", "Add a device"));
        auto* body = new QWidget(panel);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        // Adds a caption above the field and reuses the caption as the field's accessible name.
        auto labelled = [&](const QString& label, QWidget* field) {
            column->addWidget(new PvText(label, PvTypography::labelMedium(), body));
            column->addWidget(field);
            field->setAccessibleName(label);
        };
        auto* name = new QLineEdit(body);
        name->setObjectName(QStringLiteral("contactName"));
        name->setText(contact ? QString::fromStdString(contact->name) : QString());
        labelled(tr2(context, "Nom", "Name"), name);
        auto* id = new PvIdField({}, body);
        id->setObjectName(QStringLiteral("contactId"));
        if (contact) id->setText(QString::fromStdString(PvIds::format(contact->pvId)));
        column->addWidget(id);
        // The ID field gets no caption of its own, only an accessible name.
        id->setAccessibleName(QStringLiteral("ID"));
        auto* tags = new QLineEdit(body);
        tags->setObjectName(QStringLiteral("contactTags"));
        if (contact) {
            QStringList list;
            for (const std::string& t : contact->tags) list << QString::fromStdString(t);
            tags->setText(list.join(QStringLiteral(", ")));
        }
        labelled(tr2(context, "Étiquettes (séparées par des virgules)", "Tags (comma separated)"), tags);
        auto* trustRow = new QHBoxLayout();
        auto* trustLabel = new PvText(
            tr2(context, "Appareil de confiance (sans mot de passe)", "Trusted device (no password)"),
            PvTypography::bodyMedium(), body);
        trustLabel->setWordWrap(true);
        trustRow->addWidget(trustLabel, 1);
        auto* trusted = new PvSwitch(body);
        trusted->setObjectName(QStringLiteral("contactTrusted"));
        trusted->setAccessibleName(trustLabel->text());
        trusted->setChecked(contact && contact->trusted);
        // The switch can only be moved while signed in. When it is disabled it still holds the
        // contact's current value, so a save keeps an existing contact's trust unchanged.
        trusted->setEnabled(c && c->isLoggedIn());
        trustRow->addWidget(trusted);
        column->addLayout(trustRow);
        auto* error = new PvText({}, PvTypography::bodySmall(), body);
        error->setObjectName(QStringLiteral("contactError"));
        error->setWordWrap(true);
        error->hide();
        column->addWidget(error);
        panel->setBody(body);

        if (contact) {
            // The contact is captured by value, so delete acts on the contact the dialog was
            // opened for.
            auto* remove = new PvDangerButton(tr2(context, "Supprimer", "Delete"), [panel, c, contact] {
                closePvRoute(panel);
                if (c) c->deleteContact(*contact);
            });
            remove->setObjectName(QStringLiteral("contactDelete"));
            panel->addAction(remove);
        }
        auto* cancel = new PvGhostButton(tr2(context, "Annuler", "Cancel"), [panel] { closePvRoute(panel); });
        cancel->setObjectName(QStringLiteral("contactCancel"));
        panel->addAction(cancel);
        // On a refusal the panel stays open, the message shows inline and as a snack, and focus
        // moves to the field at fault.
        auto save = [=] {
            if (!c) return;
            const ContactEntry entry = contactFromEntry(contact, name->text().toStdString(), id->text().toStdString(),
                                                        tags->text().toStdString(), trusted->isChecked());
            if (!entry.contact) {
                // What was typed stays, so the user can correct it.
                const QString message = entry.refusal == "id"
                                            ? tr2(panel, "Cet ID n'existe pas.", "This ID does not exist.")
                                            : tr2(panel, "Saisissez un nom.", "Enter a name.");
                error->setText(message);
                error->setColor(PvColors::danger);
                error->show();
                if (ctx) showPvSnack(ctx, message);
                (entry.refusal == "id" ? static_cast<QWidget*>(id) : name)->setFocus(Qt::OtherFocusReason);
                return;
            }
            // Closes first, then stores the contact built by contactFromEntry.
            closePvRoute(panel);
            c->saveContact(*entry.contact);
        };
        auto* ok = new PvPrimaryButton(tr2(context, "Enregistrer", "Save"), save);
        ok->setObjectName(QStringLiteral("contactSave"));
        panel->addAction(ok);
        // A zero-delay timer sets the focus only after the builder has returned and control is
        // back in the event loop. Because name is the timer's context, the call is dropped if the
        // field is gone.
        QTimer::singleShot(0, name, [name] { name->setFocus(Qt::OtherFocusReason); });
        return panel;
    };
    // The task completes once the dialog is closed; its value is not used.
    QCoro::Task<QVariant> shown = showPvDialog(context, std::move(builder));
    co_await std::move(shown);
}

}  // namespace pv
