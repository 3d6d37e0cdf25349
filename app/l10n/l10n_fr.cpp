/*
 * French tray texts, built like the English ones: a count of 2 gives "2 session(s) en cours".
 */
#include "app/l10n/l10n_fr.h"

namespace pv {

QString L10nFr::trayControlledBy(const QString& name) const { return QStringLiteral("Contrôlé par ") + name; }

QString L10nFr::traySessions(int count) const { return QString::number(count) + QStringLiteral(" session(s) en cours"); }

QString L10nFr::trayPassword(const QString& password) const { return QStringLiteral("Mot de passe ") + password; }

}  // namespace pv
