// The style sheet part of PvTheme: Qt's standard controls in the theme's colours.
#include <QStringList>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_theme.h"

namespace pv {
namespace {

// Formats a colour for the style sheet: an opaque colour becomes its #rrggbb name; any other
// becomes rgba() with the 0–255 alpha integer as the fourth part, so transparency survives, which
// a plain name would drop.
QString css(const QColor& c)
{
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

// Builds the sheet in two passes: the literal below names colours by @placeholders, and the table
// after it swaps each one for the CSS form of a colour from the semantic set, the brand palette or
// derived from them.
QString PvTheme::styleSheet() const
{
    const PvSemantic& s = semantic_;
    // Qt does not pass a palette down through a widget with a style sheet, so the text colour of
    // the standard widgets comes from here too.
    QString sheet = QStringLiteral(R"(
QWidget { color: @text; }
QWidget:disabled { color: @muted; }
QToolTip { color: white; }
QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox {
  background: @surface; color: @text; border: 1px solid @border; border-radius: 8px; padding: 11px;
  selection-background-color: @selection; selection-color: @text;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {
  border: 2px solid @brand; padding: 10px;
}
QLineEdit[pvError="true"] { border: 1px solid @danger; padding: 11px; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: @muted; background: @background; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox QAbstractItemView { background: @surface; border: 1px solid @border; selection-background-color: @highlight; selection-color: @text; }
QPushButton {
  background: @surface; color: @brand; border: 1px solid @outline; border-radius: 8px;
  min-height: 38px; padding: 0 16px; font-weight: 600;
}
QPushButton:hover { background: @hover; }
QPushButton:default { background: @brand; color: white; border: none; }
QPushButton:disabled { color: @muted; border-color: @border; }
QAbstractScrollArea { background: transparent; border: none; }
QListView, QTreeView { background: transparent; border: none; outline: 0; }
QListView::item, QTreeView::item { border-radius: 8px; padding: 8px 12px; color: @text; }
QListView::item:hover, QTreeView::item:hover { background: @hover; }
QListView::item:selected, QTreeView::item:selected { background: @highlight; color: @text; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: @border; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:horizontal { background: @border; border-radius: 3px; min-width: 32px; }
QScrollBar::handle:hover { background: @muted; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QMenu { background: @surface; color: @text; border: 1px solid @border; border-radius: 8px; padding: 6px; }
QMenu::item { padding: 8px 16px; border-radius: 6px; }
QMenu::item:selected { background: @highlight; }
QMenu::separator { height: 1px; background: @border; margin: 6px 8px; }
QLabel[pvTone="muted"] { color: @muted; }
)");
    // Placeholder table. @hover is the highlight at 0.55 opacity and @selection the brand at 0.3,
    // both derived here, so they follow theme changes without their own semantic fields.
    const QList<std::pair<QString, QColor>> vars = {
        {QStringLiteral("@surface"), s.surface},
        {QStringLiteral("@background"), s.background},
        {QStringLiteral("@border"), s.border},
        {QStringLiteral("@text"), s.text},
        {QStringLiteral("@muted"), s.textMuted},
        {QStringLiteral("@highlight"), s.highlight},
        {QStringLiteral("@hover"), PvColors::withOpacity(s.highlight, 0.55)},
        {QStringLiteral("@brand"), PvColors::brand},
        {QStringLiteral("@danger"), PvColors::danger},
        {QStringLiteral("@outline"), outlinedBorder()},
        {QStringLiteral("@selection"), PvColors::withOpacity(PvColors::brand, 0.3)},
    };
    // Plain substring replacement, in table order. No placeholder may begin with another's full
    // name: with "@border" and a later "@borderStrong", the first pass would rewrite the prefix of
    // the second.
    for (const auto& [name, colour] : vars) sheet.replace(name, css(colour));
    return sheet;
}

}  // namespace pv
