/*
 * English tray texts; each one appends its argument to a fixed phrase, so a count of 3 reads "3
 * active session(s)".
 */
#include "app/l10n/l10n_en.h"

namespace pv {

QString L10nEn::trayControlledBy(const QString& name) const { return QStringLiteral("Controlled by ") + name; }

QString L10nEn::traySessions(int count) const { return QString::number(count) + QStringLiteral(" active session(s)"); }

QString L10nEn::trayPassword(const QString& password) const { return QStringLiteral("Password ") + password; }

}  // namespace pv
