#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

class QWidget;

namespace pv {

class AppController;
class L10n;

// The invitation text: this device's link, ID and session password.
QString invitationMessage(const L10n& l10n, const QString& link, const QString& formattedId, const QString& password);

// A dialog with the QR code of this device's link and the invitation text; both buttons copy the
// text and close it.
QCoro::Task<> showInvitationDialog(QWidget* context, AppController& controller);

}  // namespace pv
