#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "app/models/permission_status.h"

#include <array>

namespace pv {

class AppController;
class PvBadge;
class PvGhostButton;
class PvPrimaryButton;
class PvText;

// What hosting needs of the desktop session: on X11 the display answers a capture and XTest is
// there; on a Wayland session neither can work for now.
enum class StepState { granted, missing, unchecked, needsX11 };

// The state of the wizard's two steps (screen recording, then input) for a permissions answer.
std::array<StepState, 2> permissionSteps(const PermissionStatus& status, bool wayland);
// XDG_SESSION_TYPE says "wayland".
bool isWaylandSession();

// The permissions assistant's content: the two steps with what was checked, "Check again" and
// "Done". Asks the native side again whenever the application comes back to the foreground while
// it is open. Watches the controller.
class PermissionsWizard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionsWizard)
public:
    PermissionsWizard(AppController& controller, bool wayland, QWidget* parent = nullptr);

    PvBadge* badge(int step) const { return steps_.at(static_cast<std::size_t>(step)).badge; }
    PvText* note(int step) const { return steps_.at(static_cast<std::size_t>(step)).note; }
    void onApplicationState(Qt::ApplicationState state);

private:
    struct Step {
        PvText* title = nullptr;
        PvText* explanation = nullptr;
        PvText* note = nullptr;
        PvBadge* badge = nullptr;
    };
    void refresh();

    AppController& c_;
    bool wayland_;
    PvText* heading_;
    std::array<Step, 2> steps_;
    PvGhostButton* again_;
    PvPrimaryButton* done_;
};

// Shows the wizard in a dialog 460 pixels wide; completes when it is closed.
QCoro::Task<> showPermissionsWizard(QWidget* context, AppController& controller);

}  // namespace pv
