/*
 * Declares the French texts; localeName returns "fr", which makes isFrench true and makes pick
 * return its French argument.
 */
#pragma once

#include "app/l10n/l10n.h"

namespace pv {

class L10nFr final : public L10n {
public:
    QString localeName() const override { return QStringLiteral("fr"); }
    QString trayControlledBy(const QString& name) const override;
    QString traySessions(int count) const override;
    QString trayPassword(const QString& password) const override;
};

}  // namespace pv
