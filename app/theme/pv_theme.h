#pragma once

#include <QPalette>
#include <QString>

#include "app/theme/pv_semantic.h"

class QApplication;
class QWidget;

namespace pv {

// The application's look: a palette, the base font (Inter 14), a style sheet for Qt's standard
// controls (text fields, plain push buttons, lists, scroll bars, menus) and the semantic colour set
// that the design system's own controls read at paint time through pv(widget).
//
// A theme applies to one view tree (apply(QWidget*)) or to the whole application. Applying another
// theme re-colours the tree at once: every Pv control paints from pv(this). Main thread only.
class PvTheme final {
public:
    enum class Brightness { light, dark };

    PvTheme(Brightness brightness, PvSemantic semantic);
    static PvTheme light();
    static PvTheme dark();

    Brightness brightness() const { return brightness_; }
    bool isDark() const { return brightness_ == Brightness::dark; }
    const PvSemantic& semantic() const { return semantic_; }

    // The outline of outlined buttons: #C9D3E6 on light, `border` on dark.
    QColor outlinedBorder() const;
    QPalette palette() const;
    QString styleSheet() const;

    void apply(QWidget* root) const;
    // Also installs PvStyle (check boxes, radio buttons, tooltips) and the tooltip palette.
    void apply(QApplication& app) const;

private:
    Brightness brightness_;
    PvSemantic semantic_;
};

// The semantic set of the nearest themed ancestor of `w` (itself included), else the application's,
// else the light set. Null `w` reads the application's.
PvSemantic pv(const QWidget* w);
// Whether the theme that pv(w) finds is the dark one.
bool pvIsDark(const QWidget* w);

}  // namespace pv
