/*
 * Describes a theme as a brightness and a semantic colour set, and applies it to one widget tree
 * or to the whole application. Applying it sets a font, a palette and a style sheet, and stores
 * the colour set and the dark flag as dynamic properties. pv() and pvIsDark() read those
 * properties back from the nearest themed ancestor, or else from the application. With nothing
 * applied, they fall back to the light set and false.
 */
#include "app/theme/pv_theme.h"

#include <QApplication>
#include <QStyleFactory>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_style.h"
#include "app/theme/pv_typography.h"

namespace pv {
namespace {

constexpr char kSemantic[] = "pvSemantic";
constexpr char kDark[] = "pvDark";

// The nearest object in the chain that carries the theme properties: ancestors, then the application.
const QObject* themed(const QWidget* w)
{
    // Only the semantic property is checked. pvIsDark reads the dark flag from the same object,
    // which holds because setThemeProperties always sets both.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->property(kSemantic).isValid()) return p;
    // qApp is null before the application object exists.
    if (qApp && qApp->property(kSemantic).isValid()) return qApp;
    return nullptr;
}

void setThemeProperties(QObject* o, const PvTheme& theme)
{
    // Storing a PvSemantic in a QVariant relies on the Q_DECLARE_METATYPE in its header.
    o->setProperty(kSemantic, QVariant::fromValue(theme.semantic()));
    o->setProperty(kDark, theme.isDark());
}

}  // namespace

PvTheme::PvTheme(Brightness brightness, PvSemantic semantic) : brightness_(brightness), semantic_(std::move(semantic)) {}

PvTheme PvTheme::light() { return PvTheme(Brightness::light, PvSemantic::light()); }

PvTheme PvTheme::dark() { return PvTheme(Brightness::dark, PvSemantic::dark()); }

// Light themes use the fixed control colour; dark themes use the set's border colour.
QColor PvTheme::outlinedBorder() const { return isDark() ? semantic_.border : PvColors::lightControl; }

QPalette PvTheme::palette() const
{
    const PvSemantic& s = semantic_;
    QPalette p;
    // All three groups get the same colours, except that Disabled shows the three text roles in
    // the muted colour.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, s.background);
        p.setColor(group, QPalette::Base, s.surface);
        p.setColor(group, QPalette::AlternateBase, s.surfaceAlt);
        p.setColor(group, QPalette::Button, s.surface);
        p.setColor(group, QPalette::WindowText, off ? s.textMuted : s.text);
        p.setColor(group, QPalette::Text, off ? s.textMuted : s.text);
        p.setColor(group, QPalette::ButtonText, off ? s.textMuted : s.text);
        p.setColor(group, QPalette::BrightText, PvColors::onColor);
        p.setColor(group, QPalette::PlaceholderText, s.textMuted);
        p.setColor(group, QPalette::Highlight, PvColors::brand);
        p.setColor(group, QPalette::HighlightedText, PvColors::onColor);
        p.setColor(group, QPalette::Link, PvColors::brand);
        p.setColor(group, QPalette::LinkVisited, PvColors::brand);
        p.setColor(group, QPalette::ToolTipBase, PvColors::navy);
        p.setColor(group, QPalette::ToolTipText, PvColors::onColor);
        p.setColor(group, QPalette::Light, s.surface);
        p.setColor(group, QPalette::Midlight, s.surfaceAlt);
        p.setColor(group, QPalette::Mid, s.border);
        p.setColor(group, QPalette::Dark, s.border);
        p.setColor(group, QPalette::Shadow, PvColors::withOpacity(PvColors::navy, 0.3));
    }
    return p;
}

void PvTheme::apply(QWidget* root) const
{
    // The properties go on the root, so pv() called on any of its children resolves to this theme
    // before the application's.
    setThemeProperties(root, *this);
    root->setFont(PvTypography::inter(14));
    root->setPalette(palette());
    root->setStyleSheet(styleSheet());
}

void PvTheme::apply(QApplication& app) const
{
    // The style is installed only once, so repeated calls keep the existing PvStyle. QApplication
    // takes ownership of it.
    if (!qobject_cast<PvStyle*>(QApplication::style())) QApplication::setStyle(new PvStyle());
    setThemeProperties(&app, *this);
    QApplication::setFont(PvTypography::inter(14));
    QApplication::setPalette(palette());
    // Tooltips get their own palette and a 12 px font through QToolTip, separate from the
    // application's.
    QPalette tip = palette();
    tip.setColor(QPalette::ToolTipBase, PvColors::navy);
    tip.setColor(QPalette::ToolTipText, PvColors::onColor);
    QToolTip::setPalette(tip);
    QToolTip::setFont(PvTypography::inter(12));
    app.setStyleSheet(styleSheet());
}

PvSemantic pv(const QWidget* w)
{
    if (const QObject* o = themed(w)) return o->property(kSemantic).value<PvSemantic>();
    // With no theme applied, the light set is returned.
    return PvSemantic::light();
}

bool pvIsDark(const QWidget* w)
{
    const QObject* o = themed(w);
    // Gives false when no theme is found.
    return o && o->property(kDark).toBool();
}

}  // namespace pv
