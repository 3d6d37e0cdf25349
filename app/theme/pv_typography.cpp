/*
 * Builds the type scale's fonts: inter and sora set a pixel size rounded to whole pixels, a
 * clamped CSS weight and no hinting. Sora also picks its face by style name. Every named style
 * returns a PvTextStyle: headings come from heading(), which tightens Sora's letter spacing and
 * sets line height 1.15; body and label styles use Inter directly with their own line height and
 * tone.
 */
#include "app/theme/pv_typography.h"

namespace pv {
namespace {

// CSS weights outside 100–900 are clamped to that range, then cast to QFont::Weight.
QFont::Weight qtWeight(int css) { return static_cast<QFont::Weight>(qBound(100, css, 900)); }

// Rounds each weight down to the nearest named face: 650 gives SemiBold, 500 gives Regular and 200
// gives ExtraLight.
QString soraStyle(int weight)
{
    if (weight >= 800) return QStringLiteral("ExtraBold");
    if (weight >= 700) return QStringLiteral("Bold");
    if (weight >= 600) return QStringLiteral("SemiBold");
    if (weight >= 400) return QStringLiteral("Regular");
    if (weight >= 300) return QStringLiteral("Light");
    return QStringLiteral("ExtraLight");
}

PvTextStyle heading(qreal px, int weight)
{
    QFont f = PvTypography::sora(px, weight);
    // Spacing scales with size: a 40 px heading gets −0.8 px and a 13 px title −0.26 px.
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.02 * px);
    return {f, 1.15, PvTone::text};
}

}  // namespace

QFont PvTypography::inter(qreal px, int weight)
{
    QFont f(QStringLiteral("Inter"));
    // Pixel sizes are whole numbers: 14.6 becomes 15.
    f.setPixelSize(qRound(px));
    f.setWeight(qtWeight(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont PvTypography::sora(qreal px, int weight)
{
    QFont f(QStringLiteral("Sora"));
    f.setStyleName(soraStyle(weight));
    f.setWeight(qtWeight(weight));  // only for a fallback family
    f.setPixelSize(qRound(px));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

PvTextStyle PvTypography::displayLarge() { return heading(40, 700); }
PvTextStyle PvTypography::displayMedium() { return heading(32, 700); }
PvTextStyle PvTypography::headlineMedium() { return heading(26, 600); }
PvTextStyle PvTypography::headlineSmall() { return heading(20, 600); }
PvTextStyle PvTypography::titleLarge() { return heading(17, 600); }
PvTextStyle PvTypography::titleMedium() { return heading(15, 600); }
PvTextStyle PvTypography::titleSmall() { return heading(13, 600); }
PvTextStyle PvTypography::bodyLarge() { return {inter(15), 1.5, PvTone::text}; }
PvTextStyle PvTypography::bodyMedium() { return {inter(14), 1.5, PvTone::text}; }
PvTextStyle PvTypography::bodySmall() { return {inter(12), 1.4, PvTone::muted}; }
PvTextStyle PvTypography::labelLarge() { return {inter(14, 600), 0, PvTone::text}; }
PvTextStyle PvTypography::labelMedium() { return {inter(12, 500), 0, PvTone::muted}; }
PvTextStyle PvTypography::labelSmall() { return {inter(11, 500), 0, PvTone::text}; }

}  // namespace pv
