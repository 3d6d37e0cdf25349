#pragma once

#include <QProxyStyle>

namespace pv {

// The application style: Fusion with the design system's check boxes (radius 4, #C9D3E6 outline
// 1.5, brand fill), radio buttons, rounded navy tooltips and no dotted focus rectangles. Colours
// come from the widget's theme (pv()). Installed by PvTheme::apply(QApplication&).
class PvStyle final : public QProxyStyle {
    Q_OBJECT
public:
    PvStyle();

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
    int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override;
    int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override;
};

}  // namespace pv
