#pragma once

#include <QColor>
#include <QMetaType>

namespace pv {

// The seven semantic colours of a theme. Screens read the current set with pv(widget).
struct PvSemantic {
    QColor background;  // page background
    QColor surface;     // cards, dialogs, sheets, bars, input fill
    QColor surfaceAlt;  // highest surface container, avatars, the ID box
    QColor border;      // outlines, dividers, switch track off
    QColor text;        // body and heading text
    QColor textMuted;   // secondary text, icons, switch thumb off
    QColor highlight;   // navigation indicator, hover background

    static const PvSemantic& light();
    static const PvSemantic& dark();
    // Per-colour interpolation; t = 0 gives a, 1 gives b.
    static PvSemantic lerp(const PvSemantic& a, const PvSemantic& b, qreal t);

    bool operator==(const PvSemantic&) const = default;
};

}  // namespace pv

Q_DECLARE_METATYPE(pv::PvSemantic)
