#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

class QWidget;

namespace pv {

class AppController;

// External sign-in by a pasted id_token ("apple" or "google"): the trimmed token, or nothing when
// cancelled or empty.
QCoro::Task<std::optional<QString>> askExternalIdToken(QWidget* context, QString provider);

// Two-factor set-up: asks the service for a secret, shows it as a QR code and as text, and confirms
// the first code. Errors are shown as snacks. True when two-factor authentication is now on.
QCoro::Task<bool> runTwoFactorSetup(QWidget* context, AppController& controller);

// Password change with its checks, the "sign out the other devices?" question and the call.
QCoro::Task<bool> runPasswordChange(QWidget* context, AppController& controller);

// Account deletion after confirmation.
QCoro::Task<bool> runAccountDeletion(QWidget* context, AppController& controller);

// The checks of a new password before it is sent; empty when it may be sent.
QString newPasswordProblem(const QWidget* context, const QString& next, const QString& confirmation);

}  // namespace pv
