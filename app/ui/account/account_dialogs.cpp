/*
 * Modal account flows built on showPvDialog. Each one passes a PvRouteBuilder that creates a
 * PvDialogPanel, and a button in the panel closes the route with a QVariant result. A cancel
 * closes it with no value, which reads as an empty string or false. Each run* coroutine awaits the
 * dialog's result, checks through QPointers that the context widget and the controller still
 * exist, and then calls the controller. A failure is reported through a snack on the context
 * widget. runPasswordChange chains two dialogs before its request, and runTwoFactorSetup makes one
 * request before its dialog and one after.
 */
#include "app/ui/account/account_dialogs.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_typography.h"
#include "app/ui/account/account_error_text.h"
#include "app/ui/widgets/pv_danger_button.h"
#include "app/ui/widgets/pv_dialog_panel.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_qr_code.h"
#include "app/ui/widgets/pv_snack_host.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {

namespace {

// The one code caption shared by the two-factor and password-change dialogs.
QString codeLabel(const QWidget* w) { return tr2(w, QStringLiteral("Code à 6 chiffres"), QStringLiteral("6-digit code")); }

// A label over a one-line field, added to `column`.
QLineEdit* addField(QWidget* parent, QVBoxLayout* column, const QString& label, const QString& objectName, bool hidden,
                    bool numeric = false)
{
    auto* caption = new PvText(label, PvTypography::labelLarge(), parent);
    column->addWidget(caption);
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setFont(PvTypography::inter(14));
    if (hidden) field->setEchoMode(QLineEdit::Password);
    // A numeric field gets digits-only hints and nothing else. The other fields get no
    // auto-capitals and no prediction, and masked ones are also marked as sensitive data.
    field->setInputMethodHints(numeric ? Qt::ImhDigitsOnly : (Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                                              (hidden ? Qt::ImhSensitiveData : Qt::ImhNone)));
    if (numeric) field->setMaxLength(6);
    column->addWidget(field);
    return field;
}

// Creates a dialog body with a zero-margin column spaced by 8 and hands back its layout through
// the out-parameter, so callers can add fields to it.
QWidget* column(QWidget* panel, QVBoxLayout** layout)
{
    auto* body = new QWidget(panel);
    *layout = new QVBoxLayout(body);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(8);
    return body;
}

void focusLater(QLineEdit* field)
{
    // Deferred to the event loop so focus is set after the panel is shown. The field is the
    // timer's context, so the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

// Any provider other than "apple" gets the Google title.
QString providerTitle(const QWidget* w, const QString& provider)
{
    return provider == QLatin1String("apple")
               ? tr2(w, QStringLiteral("Continuer avec Apple"), QStringLiteral("Continue with Apple"))
               : tr2(w, QStringLiteral("Continuer avec Google"), QStringLiteral("Continue with Google"));
}

}  // namespace

// Length is checked before the match: "abc" with confirmation "abd" gets the minimum-length
// message. An empty return means the pair is acceptable. size() counts UTF-16 code units.
QString newPasswordProblem(const QWidget* context, const QString& next, const QString& confirmation)
{
    if (next.size() < 8) return tr2(context, QStringLiteral("8 caractères minimum."), QStringLiteral("8 characters minimum."));
    if (next != confirmation)
        return tr2(context, QStringLiteral("Les deux mots de passe ne correspondent pas."),
                   QStringLiteral("The two passwords do not match."));
    return {};
}

QCoro::Task<std::optional<QString>> askExternalIdToken(QWidget* context, QString provider)
{
    // The builder captures the context and provider by value and builds the panel when
    // showPvDialog asks for it.
    PvRouteBuilder build = [context, provider]() -> QWidget* {
        auto* panel = new PvDialogPanel();
        panel->setObjectName(QStringLiteral("externalSignInDialog"));
        panel->setTitle(providerTitle(context, provider));
        QVBoxLayout* layout = nullptr;
        QWidget* body = column(panel, &layout);
        QLineEdit* token = addField(body, layout, QStringLiteral("id_token"), QStringLiteral("idToken"), false);
        panel->setBody(body);
        panel->addAction(new PvGhostButton(tr2(context, "Annuler", "Cancel"), [panel] { closePvRoute(panel); }));
        // Closes with the trimmed token; Cancel closes with no value.
        auto submit = [panel, token] { closePvRoute(panel, token->text().trimmed()); };
        panel->addAction(new PvPrimaryButton(tr2(context, "Se connecter", "Sign in"), submit));
        QObject::connect(token, &QLineEdit::returnPressed, panel, submit);
        focusLater(token);
        return panel;
    };
    auto shown = showPvDialog(context, std::move(build));
    const QVariant result = co_await std::move(shown);
    const QString text = result.toString();
    // Cancel and an all-blank token both give an empty string and therefore nullopt.
    if (text.isEmpty()) co_return std::nullopt;
    co_return text;
}

// Requests a TOTP secret and shows it as a QR code and as text, then sends the code the user types
// for confirmation. Returns true only if that confirmation succeeds.
QCoro::Task<bool> runTwoFactorSetup(QWidget* context, AppController& controller)
{
    QPointer<QWidget> ctx(context);
    QPointer<AppController> c(&controller);
    std::map<std::string, std::string> secret;
    std::exception_ptr failure;
    try {
        secret = co_await controller.beginTwoFactorSetup();
    } catch (...) {
        failure = std::current_exception();
    }
    // The context or controller may have been destroyed during the request; if so, the flow stops
    // quietly.
    if (!ctx || !c) co_return false;
    if (failure) {
        showPvSnack(ctx, accountErrorText(ctx, failure));
        co_return false;
    }
    // operator[] yields an empty string for a key the reply lacks.
    const QString url = QString::fromStdString(secret["otpauth_url"]);
    const QString text = QString::fromStdString(secret["secret"]);
    PvRouteBuilder build = [context, url, text]() -> QWidget* {
        auto* panel = new PvDialogPanel();
        panel->setObjectName(QStringLiteral("twoFactorDialog"));
        panel->setTitle(tr2(context, "Authentification à deux facteurs", "Two-factor authentication"));
        QVBoxLayout* layout = nullptr;
        QWidget* body = column(panel, &layout);
        auto* line = new PvText(tr2(context,
                                    "Scannez ce code avec votre application d'authentification, puis saisissez le code affiché.",
                                    "Scan this code with your authenticator app, then enter the displayed code."),
                                PvTypography::bodyMedium(), body);
        line->setWordWrap(true);
        layout->addWidget(line);
        auto* qr = new PvQrCode(url, 160, body);
        qr->setObjectName(QStringLiteral("totpQr"));
        layout->addWidget(qr, 0, Qt::AlignHCenter);
        auto* shownSecret = new QLineEdit(text, body);
        shownSecret->setObjectName(QStringLiteral("totpSecret"));
        shownSecret->setAccessibleName(QStringLiteral("secret"));
        shownSecret->setReadOnly(true);
        shownSecret->setAlignment(Qt::AlignHCenter);
        shownSecret->setFont(PvTypography::inter(14, 600));
        layout->addWidget(shownSecret);
        QLineEdit* code = addField(body, layout, codeLabel(context), QStringLiteral("totpCode"), false, true);
        panel->setBody(body);
        panel->addAction(new PvGhostButton(tr2(context, "Annuler", "Cancel"), [panel] { closePvRoute(panel); }));
        auto submit = [panel, code] { closePvRoute(panel, code->text().trimmed()); };
        panel->addAction(new PvPrimaryButton(tr2(context, "Confirmer", "Confirm"), submit));
        QObject::connect(code, &QLineEdit::returnPressed, panel, submit);
        focusLater(code);
        return panel;
    };
    auto shown = showPvDialog(context, std::move(build));
    const QVariant answer = co_await std::move(shown);
    const QString code = answer.toString();
    // A cancelled dialog or a blank code ends the flow with false and no request.
    if (!ctx || !c || code.isEmpty()) co_return false;
    try {
        auto confirming = c->confirmTwoFactor(code.toStdString());
        co_await std::move(confirming);
    } catch (...) {
        failure = std::current_exception();
    }
    // failure is still empty at this point, because any earlier failure returned above.
    if (failure && ctx) showPvSnack(ctx, accountErrorText(ctx, failure));
    co_return !failure;
}

QCoro::Task<bool> runPasswordChange(QWidget* context, AppController& controller)
{
    QPointer<QWidget> ctx(context);
    QPointer<AppController> c(&controller);
    // Read once, before the dialog opens: the code field exists only if TOTP is enabled at that
    // moment.
    const bool withCode = controller.account() && controller.account()->totpEnabled;
    struct Answer {
        QString current, next, code;
    };
    // Shared between the coroutine and the submit lambda that the panel owns. The lambda writes
    // the answers and the coroutine reads them after the dialog closes.
    auto answer = std::make_shared<Answer>();
    PvRouteBuilder build = [context, withCode, answer]() -> QWidget* {
        auto* panel = new PvDialogPanel();
        panel->setObjectName(QStringLiteral("changePasswordDialog"));
        panel->setFixedWidth(320);
        panel->setTitle(tr2(context, "Changer le mot de passe", "Change password"));
        QVBoxLayout* layout = nullptr;
        QWidget* body = column(panel, &layout);
        QLineEdit* current = addField(body, layout, tr2(context, "Mot de passe actuel", "Current password"),
                                      QStringLiteral("currentPassword"), true);
        QLineEdit* next = addField(body, layout, tr2(context, "Nouveau mot de passe", "New password"),
                                   QStringLiteral("newPassword"), true);
        QLineEdit* again = addField(body, layout, tr2(context, "Confirmer le nouveau mot de passe", "Confirm the new password"),
                                    QStringLiteral("confirmPassword"), true);
        QLineEdit* code = withCode ? addField(body, layout, codeLabel(context), QStringLiteral("passwordCode"), false, true) : nullptr;
        auto* error = new PvText({}, PvTypography::bodySmall(), body);
        error->setObjectName(QStringLiteral("passwordError"));
        error->setColor(PvColors::danger);
        error->setWordWrap(true);
        error->hide();
        layout->addWidget(error);
        panel->setBody(body);
        panel->addAction(new PvGhostButton(tr2(context, "Annuler", "Cancel"), [panel] { closePvRoute(panel); }));
        // Validates before closing: on a problem it shows the message under the fields and leaves
        // the dialog open.
        auto submit = [panel, current, next, again, code, error, answer, context] {
            const QString problem = newPasswordProblem(context, next->text(), again->text());
            if (!problem.isEmpty()) {
                error->setText(problem);
                error->show();
                return;
            }
            *answer = {current->text(), next->text(), code ? code->text().trimmed() : QString()};
            closePvRoute(panel, true);
        };
        panel->addAction(new PvPrimaryButton(tr2(context, "Confirmer", "Confirm"), submit));
        focusLater(current);
        return panel;
    };
    auto first = showPvDialog(context, std::move(build));
    const QVariant confirmed = co_await std::move(first);
    // Cancel closes with no value, which toBool reads as false.
    if (!ctx || !c || !confirmed.toBool()) co_return false;

    // A second dialog decides whether the other sessions are revoked.
    PvRouteBuilder ask = [context]() -> QWidget* {
        auto* panel = new PvDialogPanel();
        panel->setObjectName(QStringLiteral("signOutOthersDialog"));
        panel->setTitle(tr2(context, "Déconnecter les autres appareils ?", "Sign out the other devices?"));
        panel->setBodyText(tr2(context,
                               "Les autres appareils connectés à ce compte devront se reconnecter avec le nouveau mot de "
                               "passe. Sinon, ils restent connectés.",
                               "The other devices signed in to this account will have to sign in again with the new "
                               "password. Otherwise they stay signed in."));
        panel->addAction(new PvGhostButton(tr2(context, "Non, les garder", "No, keep them"),
                                           [panel] { closePvRoute(panel, QStringLiteral("keep")); }));
        panel->addAction(new PvPrimaryButton(tr2(context, "Oui, déconnecter", "Yes, sign them out"),
                                             [panel] { closePvRoute(panel, QStringLiteral("revoke")); }));
        return panel;
    };
    auto second = showPvDialog(context, std::move(ask));
    const QString others = (co_await std::move(second)).toString();
    // Dismissing this dialog without choosing leaves the password unchanged.
    if (!ctx || !c || others.isEmpty()) co_return false;

    std::exception_ptr failure;
    std::optional<std::string> code;
    if (withCode) code = answer->code.toStdString();
    try {
        auto changing = c->changePassword(answer->current.toStdString(), answer->next.toStdString(),
                                          others == QLatin1String("revoke"), std::move(code));
        co_await std::move(changing);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the context gone, the result is still returned but no snack is shown.
    if (!ctx) co_return !failure;
    // A snack is shown either way: the error text on failure or a confirmation on success.
    showPvSnack(ctx, failure ? accountErrorText(ctx, failure)
                             : tr2(ctx, QStringLiteral("Mot de passe modifié."), QStringLiteral("Password changed.")));
    co_return !failure;
}

// Asks for confirmation, then deletes the account. Returns true only after a successful deletion.
QCoro::Task<bool> runAccountDeletion(QWidget* context, AppController& controller)
{
    QPointer<QWidget> ctx(context);
    QPointer<AppController> c(&controller);
    PvRouteBuilder build = [context]() -> QWidget* {
        auto* panel = new PvDialogPanel();
        panel->setObjectName(QStringLiteral("deleteAccountDialog"));
        panel->setTitle(tr2(context, "Supprimer mon compte", "Delete my account"));
        panel->setBodyText(tr2(context,
                               "Toutes vos données seront effacées sous 30 jours. Cette action est irréversible.",
                               "All your data will be erased within 30 days. This cannot be undone."));
        panel->addAction(new PvGhostButton(tr2(context, "Annuler", "Cancel"), [panel] { closePvRoute(panel); }));
        // Only the danger button closes with true; Cancel closes with no value.
        auto* remove = new PvDangerButton(tr2(context, "Supprimer", "Delete"), [panel] { closePvRoute(panel, true); });
        remove->setObjectName(QStringLiteral("confirmDeleteAccount"));
        panel->addAction(remove);
        return panel;
    };
    auto shown = showPvDialog(context, std::move(build));
    const QVariant confirmed = co_await std::move(shown);
    // No request is made unless the deletion was confirmed and both the context and the controller
    // still exist.
    if (!ctx || !c || !confirmed.toBool()) co_return false;
    std::exception_ptr failure;
    try {
        auto deleting = c->deleteAccount();
        co_await std::move(deleting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && ctx) showPvSnack(ctx, accountErrorText(ctx, failure));
    co_return !failure;
}

}  // namespace pv
