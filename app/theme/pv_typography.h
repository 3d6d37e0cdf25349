#pragma once

#include <QFont>

namespace pv {

// Which semantic colour a text style uses.
enum class PvTone { text, muted };

struct PvTextStyle {
    QFont font;
    qreal lineHeight = 0;  // a multiple of the font size; 0 keeps the font's natural line spacing
    PvTone tone = PvTone::text;
};

// The type scale: Inter for body text, Sora for headings. Every heading has line height 1.15 and
// letter spacing −0.02 × its size.
class PvTypography final {
public:
    PvTypography() = delete;

    // An Inter font of `px` pixels and CSS weight `weight`.
    static QFont inter(qreal px, int weight = 400);
    // A Sora font. Debian's Sora files carry wrong weight metadata, so the face is chosen by style
    // name (a weight request alone always resolves to ExtraBold).
    static QFont sora(qreal px, int weight = 600);

    static PvTextStyle displayLarge();    // Sora 40/700
    static PvTextStyle displayMedium();   // Sora 32/700
    static PvTextStyle headlineMedium();  // Sora 26/600
    static PvTextStyle headlineSmall();   // Sora 20/600
    static PvTextStyle titleLarge();      // Sora 17/600
    static PvTextStyle titleMedium();     // Sora 15/600
    static PvTextStyle titleSmall();      // Sora 13/600
    static PvTextStyle bodyLarge();       // Inter 15, 1.5
    static PvTextStyle bodyMedium();      // Inter 14, 1.5
    static PvTextStyle bodySmall();       // Inter 12, 1.4, muted
    static PvTextStyle labelLarge();      // Inter 14/600
    static PvTextStyle labelMedium();     // Inter 12/500, muted
    static PvTextStyle labelSmall();      // Inter 11/500 (toolkit default size)
};

}  // namespace pv
