/*
 * Holds the light and dark colour sets as function-local statics, built on first use and valid for
 * the rest of the process. lerp() blends two sets colour by colour through mix(), for use during
 * theme changes.
 */
#include "app/theme/pv_semantic.h"

namespace pv {
namespace {

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    // Each channel, alpha included, is interpolated linearly, and t is not clamped. Example: a red
    // of 0.2 mixed toward 0.6 at t = 0.25 gives 0.3.
    const auto ch = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    return QColor::fromRgbF(ch(a.redF(), b.redF()), ch(a.greenF(), b.greenF()), ch(a.blueF(), b.blueF()),
                            ch(a.alphaF(), b.alphaF()));
}

}  // namespace

const PvSemantic& PvSemantic::light()
{
    // The values are in field order (background, surface, surfaceAlt, border, text, textMuted,
    // highlight). In both sets, highlight repeats the surfaceAlt colour.
    static const PvSemantic set{
        QColor(0xF4, 0xF7, 0xFC), QColor(0xFF, 0xFF, 0xFF), QColor(0xE7, 0xF0, 0xFF), QColor(0xE1, 0xE7, 0xF2),
        QColor(0x16, 0x21, 0x3A), QColor(0x6B, 0x7A, 0x99), QColor(0xE7, 0xF0, 0xFF),
    };
    return set;
}

const PvSemantic& PvSemantic::dark()
{
    static const PvSemantic set{
        QColor(0x0D, 0x15, 0x26), QColor(0x13, 0x1E, 0x33), QColor(0x18, 0x25, 0x40), QColor(0x26, 0x35, 0x5A),
        QColor(0xE6, 0xEC, 0xF8), QColor(0x9A, 0xA8, 0xC4), QColor(0x18, 0x25, 0x40),
    };
    return set;
}

PvSemantic PvSemantic::lerp(const PvSemantic& a, const PvSemantic& b, qreal t)
{
    return {mix(a.background, b.background, t), mix(a.surface, b.surface, t), mix(a.surfaceAlt, b.surfaceAlt, t),
            mix(a.border, b.border, t),         mix(a.text, b.text, t),       mix(a.textMuted, b.textMuted, t),
            mix(a.highlight, b.highlight, t)};
}

}  // namespace pv
