#pragma once

#include <QColor>

namespace pv::PvColors {

// The brand palette, the same in both themes. White is the colour on brand, navy, danger and success.
inline const QColor brand{0x0B, 0x57, 0xD0};       // primary: links, focus, selection
inline const QColor navy{0x0A, 0x2A, 0x5E};        // snack bars, tooltips, dialog barrier, wordmark on light
inline const QColor danger{0xD1, 0x43, 0x43};      // errors, danger buttons
inline const QColor success{0x1B, 0x9C, 0x6B};     // accept buttons, online dot
inline const QColor lightControl{0xC9, 0xD3, 0xE6};  // outlined buttons and check boxes on light
inline const QColor brandTint{0xBF, 0xD6, 0xFF};   // pointer of the mark
inline const QColor onColor{0xFF, 0xFF, 0xFF};
inline const QColor stage{0x0A, 0x14, 0x28};       // behind a remote picture, the statistics overlay
inline const QColor warning{0xD9, 0x82, 0x2B};     // a session not connected yet, warning badges on a picture

// `c` with its alpha replaced by `opacity` (0 to 1).
inline QColor withOpacity(QColor c, qreal opacity)
{
    c.setAlphaF(static_cast<float>(qBound<qreal>(0.0, opacity, 1.0)));
    return c;
}

}  // namespace pv::PvColors
