/*
 * Builds avatar initials from a typed name by splitting the trimmed text on runs of whitespace.
 */
#include "app/ui/settings/initials.h"

#include <QRegularExpression>
#include <QStringList>

namespace pv {

QString initialsOf(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList parts = text.trimmed().split(space, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("?");
    QString initials = parts[0].left(1);
    // Example: "  jean paul dupont " gives "jp", upper-cased to "JP". Any words after the second
    // are ignored.
    if (parts.size() > 1) initials += parts[1].left(1);
    return initials.toUpper();
}

}  // namespace pv
