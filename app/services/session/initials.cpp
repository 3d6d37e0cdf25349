#include "app/services/session/initials.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace pv {
namespace {

// The first character (a whole code point, surrogate pairs kept together) in upper case.
QString firstUpper(const QString& word)
{
    const qsizetype length = word.size() > 1 && word.at(0).isHighSurrogate() ? 2 : 1;
    return word.left(length).toUpper();
}

}  // namespace

std::string initials(std::string_view name)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QStringList words = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
                                  .trimmed()
                                  .split(whitespace, Qt::SkipEmptyParts);
    if (words.isEmpty()) return "?";
    QString out = firstUpper(words[0]);
    if (words.size() > 1) out += firstUpper(words[1]);
    return out.toStdString();
}

}  // namespace pv
