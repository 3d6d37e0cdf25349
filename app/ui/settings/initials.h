#pragma once

#include <QString>

namespace pv {

// Avatar initials of a typed name: "?" when it holds no word, the first letter of one word, the
// first letters of the first two words otherwise; upper case.
QString initialsOf(const QString& text);

}  // namespace pv
