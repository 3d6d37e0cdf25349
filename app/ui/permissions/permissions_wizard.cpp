/*
 * Builds the permissions assistant, which shows two steps (screen capture, then input), each with
 * a badge and a note taken from the controller's permission status. permissionSteps turns that
 * status into a state per step, and refresh writes the badges and notes from those states. refresh
 * runs on every language change and on each controller change. "Check again", and the application
 * becoming active, only ask the controller to refresh permissions; the display then follows
 * through the changed signal. showPermissionsWizard wraps the wizard in a dialog panel through a
 * route builder.
 */
#include "app/ui/permissions/permissions_wizard.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_icons.h"
#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_badge.h"
#include "app/ui/widgets/pv_dialog_panel.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_icon.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {

// Wayland takes precedence over any reported status, and an unreported status makes both steps
// unchecked. For example, reported with screenCapture true and accessibility false gives {granted,
// missing}.
std::array<StepState, 2> permissionSteps(const PermissionStatus& status, bool wayland)
{
    if (wayland) return {StepState::needsX11, StepState::needsX11};
    if (!status.reported) return {StepState::unchecked, StepState::unchecked};
    return {status.screenCapture ? StepState::granted : StepState::missing,
            status.accessibility ? StepState::granted : StepState::missing};
}

// Trimmed and lower-cased, so "Wayland" with trailing whitespace still counts. An unset variable
// compares as empty and gives false.
bool isWaylandSession() { return qgetenv("XDG_SESSION_TYPE").trimmed().toLower() == "wayland"; }

PermissionsWizard::PermissionsWizard(AppController& controller, bool wayland, QWidget* parent)
    : QWidget(parent), c_(controller), wayland_(wayland)
{
    setObjectName(QStringLiteral("permissionsWizard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    heading_ = new PvText({}, PvTypography::titleLarge(), this);
    column->addWidget(heading_);
    // Icon indexes match steps_: 0 is screen capture, 1 is input.
    const std::array<PvIconCode, 2> icons{PvIcons::screenshot, PvIcons::mouse};
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        Step& s = steps_[i];
        auto* tile = new QHBoxLayout();
        tile->setSpacing(12);
        tile->addWidget(new PvIcon(icons[i], 24, this), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(3);
        auto* top = new QHBoxLayout();
        s.title = new PvText({}, PvTypography::labelLarge(), this);
        top->addWidget(s.title, 1);
        s.badge = new PvBadge({}, PvBadgeTone::ok, this);
        // Object names are one-based (permissionBadge1, permissionBadge2) while steps_ is
        // zero-based.
        s.badge->setObjectName(QStringLiteral("permissionBadge%1").arg(i + 1));
        top->addWidget(s.badge);
        texts->addLayout(top);
        s.explanation = new PvText({}, PvTypography::bodySmall(), this);
        s.explanation->setWordWrap(true);
        texts->addWidget(s.explanation);
        s.note = new PvText({}, PvTypography::bodySmall(), this);
        s.note->setWordWrap(true);
        texts->addWidget(s.note);
        tile->addLayout(texts, 1);
        column->addLayout(tile);
    }
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // Only asks the controller; the badges change when its changed signal triggers refresh.
    again_ = new PvGhostButton({}, [this] { c_.refreshPermissions(); }, this);
    again_->setObjectName(QStringLiteral("permissionsCheckAgain"));
    done_ = new PvPrimaryButton({}, [this] { closePvRoute(this); }, this);
    done_->setObjectName(QStringLiteral("permissionsDone"));
    buttons->addWidget(again_);
    buttons->addWidget(done_);
    column->addLayout(buttons);

    onLanguageChange(this, [this] {
        heading_->setText(tr2(this, "Assistant de permissions", "Permissions assistant"));
        steps_[0].title->setText(QStringLiteral("1. ") + tr2(this, "Enregistrement d'écran", "Screen recording"));
        steps_[0].explanation->setText(tr2(this, "Nécessaire pour diffuser votre écran à la personne qui vous aide.",
                                           "Required to stream your screen to the person helping you."));
        steps_[1].title->setText(QStringLiteral("2. ") + tr2(this, "Accessibilité", "Accessibility"));
        steps_[1].explanation->setText(
            tr2(this, "Nécessaire pour que la personne qui vous aide puisse déplacer la souris et taper au clavier.",
                "Required so the person helping you can move the mouse and type."));
        again_->setLabel(tr2(this, "Vérifier à nouveau", "Check again"));
        done_->setLabel(tr2(this, "Terminé", "Done"));
        // refresh runs last so the badge labels and notes also switch language.
        refresh();
    });
    connect(&c_, &AppController::changed, this, &PermissionsWizard::refresh);
    // qobject_cast gives null under a plain QCoreApplication; then there is no re-check on
    // reactivation.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &PermissionsWizard::onApplicationState);
}

void PermissionsWizard::onApplicationState(Qt::ApplicationState state)
{
    // Back from the system's settings: look again.
    if (state == Qt::ApplicationActive) c_.refreshPermissions();
}

void PermissionsWizard::refresh()
{
    // States are recomputed from the controller on each call, so refresh keeps no memory of
    // earlier results.
    const std::array<StepState, 2> states = permissionSteps(c_.permissions(), wayland_);
    // checks and failures are indexed by step, the same way as states.
    const std::array<QString, 2> checks{
        tr2(this, "Vérifié : le serveur X répond à une capture.", "Checked: the X display answers a capture."),
        tr2(this, "Vérifié : l'extension XTest est présente.", "Checked: the XTest extension is present.")};
    const std::array<QString, 2> failures{
        tr2(this, "Le serveur X ne répond pas à une capture.", "The X display does not answer a capture."),
        tr2(this, "L'extension XTest est absente du serveur X.", "The X display has no XTest extension.")};
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        Step& s = steps_[i];
        switch (states[i]) {
        case StepState::granted:
            s.badge->setLabel(tr2(this, "Accordée", "Granted"));
            s.badge->setTone(PvBadgeTone::ok);
            s.note->setText(checks[i]);
            break;
        case StepState::missing:
            s.badge->setLabel(tr2(this, "Indisponible", "Unavailable"));
            s.badge->setTone(PvBadgeTone::warn);
            s.note->setText(failures[i]);
            break;
        case StepState::unchecked:
            s.badge->setLabel(tr2(this, "Non vérifiée", "Not checked"));
            s.badge->setTone(PvBadgeTone::grey);
            s.note->setText(tr2(this, "Le service natif n'a pas répondu.", "The native service did not answer."));
            break;
        case StepState::needsX11:
            s.badge->setLabel(tr2(this, "Session X11 requise", "X11 session needed"));
            s.badge->setTone(PvBadgeTone::warn);
            s.note->setText(tr2(this, "Pour l'instant, être aidé à distance nécessite une session X11 (pas Wayland).",
                                "For now, being helped remotely needs an X11 session (not Wayland)."));
            break;
        }
    }
}

QCoro::Task<> showPermissionsWizard(QWidget* context, AppController& controller)
{
    QPointer<AppController> c(&controller);
    // showPvDialog calls the builder to make the panel and wizard; the Wayland check is made at
    // that moment.
    PvRouteBuilder builder = [c, context]() -> QWidget* {
        auto* panel = new PvDialogPanel();
        panel->setObjectName(QStringLiteral("permissionsDialog"));
        auto* wizard = new PermissionsWizard(*c, isWaylandSession(), panel);
        wizard->setFixedWidth(460);
        panel->setBody(wizard);
        (void)context;
        return panel;
    };
    // Waits for the dialog to close; the QVariant it yields is discarded.
    QCoro::Task<QVariant> shown = showPvDialog(context, std::move(builder));
    co_await std::move(shown);
}

}  // namespace pv
