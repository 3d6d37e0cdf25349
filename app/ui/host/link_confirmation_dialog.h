#pragma once

#include <qcoro/qcorotask.h>

#include "app/state/app_controller.h"

class QWidget;

namespace pv {

// Asks the host user whether the controller of a session may link this device to its account (and
// then connect without a password). No answer within the controller's wait refuses; the dialog then
// closes by itself. False when it could not be shown.
QCoro::Task<bool> showLinkConfirmationDialog(QWidget* context, AppController& controller,
                                             AppController::LinkConfirmation request);

}  // namespace pv
