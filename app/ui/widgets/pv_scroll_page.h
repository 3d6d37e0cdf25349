#pragma once

#include <QString>

class QWidget;

namespace pv {

// Fills `screen` with a frameless vertical scroll area and gives back the page inside it (named
// `pageName`). Neither paints a background: the shell paints the theme's behind every screen.
QWidget* addPvScrollPage(QWidget* screen, const QString& pageName);

}  // namespace pv
