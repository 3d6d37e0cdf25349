#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

#include "app/theme/pv_typography.h"

namespace pv {

// A text in one of the type scale's styles, with the style's line height (which QLabel lacks), in
// the theme's `text` or `textMuted` colour read at paint time (so it follows a theme change) or in
// a fixed colour. Wraps words, or keeps one line and ends it with an ellipsis.
class PvText final : public QWidget {
    Q_OBJECT
public:
    explicit PvText(const QString& text = {}, const PvTextStyle& style = PvTypography::bodyMedium(),
                    QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setTextStyle(const PvTextStyle& style);
    const PvTextStyle& textStyle() const { return style_; }
    void setTone(PvTone tone);
    void setColor(const QColor& color);
    void setLineHeight(qreal multiple);
    void setWordWrap(bool wrap);
    void setElide(bool elide);
    void setAlignment(Qt::Alignment alignment);

    QColor effectiveColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    qreal lineStep() const;
    void relayout();

    QString text_;
    PvTextStyle style_;
    std::optional<QColor> color_;
    bool wrap_ = false;
    bool elide_ = false;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace pv
