/*
 * Keeps the profile name in a function-local static. loadFromEnvironment or setNameForTests fills
 * it, and name() and suffixed() read it. Until one of the setters runs, the name is empty, meaning
 * the default profile.
 */
#include "app/engine/profile.h"

#include <QRegularExpression>

namespace pv {

namespace {
QString& current()
{
    static QString name;
    return name;
}
}  // namespace

bool Profile::isValidName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    return pattern.match(name).hasMatch();
}

std::optional<QString> Profile::loadFromEnvironment()
{
    // Trimmed, so a value of only whitespace means the default profile.
    const QString value = qEnvironmentVariable("PERAVIEW_PROFILE").trimmed();
    if (value.isEmpty()) {
        current().clear();
        return std::nullopt;
    }
    if (!isValidName(value))
        return QStringLiteral("PERAVIEW_PROFILE must be 1 to 32 letters, digits, '-' or '_'");
    current() = value;
    return std::nullopt;
}

QString Profile::name() { return current(); }

void Profile::setNameForTests(const QString& name) { current() = name; }

QString Profile::suffixed(const QString& base)
{
    // With the profile "work", suffixed("peraview") gives "peraview-work"; with no profile, it
    // gives base unchanged.
    return current().isEmpty() ? base : base + QLatin1Char('-') + current();
}

}  // namespace pv
