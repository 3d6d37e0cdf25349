#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

#include <functional>
#include <optional>

#include "app/theme/pv_icons.h"

namespace pv {

class PvPressable;

// The painted button all the design system's buttons share: filled, outlined or text; radius 8,
// Inter 14/600 (text buttons 13/500), minimum height 40 (32 compact), horizontal padding 16 (12
// compact and for text buttons), an optional 16-pixel icon 6 pixels before the label, a hover and
// press layer with an ink ripple, and a loading state that shows an 18 × 18 progress ring instead of
// the content.
//
// The on-pressed action decides whether the button is enabled: without one, or while loading, it is
// disabled and ignores clicks. clicked() is emitted only when enabled, just before the action runs.
class PvButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Variant { filled, outlined, text };

    PvButton(Variant variant, const QString& label, std::function<void()> onPressed, QWidget* parent = nullptr);
    ~PvButton() override;

    QString label() const { return text(); }
    void setLabel(const QString& label);
    PvIconCode iconCode() const { return icon_; }
    void setIconCode(PvIconCode icon);
    void setOnPressed(std::function<void()> onPressed);
    bool hasAction() const { return static_cast<bool>(onPressed_); }
    bool isLoading() const { return loading_; }
    void setLoading(bool loading);
    // Full width in its layout.
    void setExpand(bool expand);
    void setCompact(bool compact);
    // Filled: the fill; outlined and text: the text and outline colour. Empty: the variant's own.
    void setColor(std::optional<QColor> color);
    // Filled buttons only: the label's colour instead of white (a white button on a coloured bar).
    void setTextColor(std::optional<QColor> color);

    // The press feedback, when this kind of button has it.
    PvPressable* pressable() const { return pressable_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enablePressable();
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void updateState();
    QColor foreground() const;
    QFont labelFont() const;
    int padding() const;
    void paintRing(QPainter& p, const QRectF& box, const QColor& color) const;

    Variant variant_;
    std::function<void()> onPressed_;
    PvIconCode icon_ = PvIcons::none;
    bool loading_ = false;
    bool compact_ = false;
    bool hovered_ = false;
    std::optional<QColor> color_;
    std::optional<QColor> textColor_;
    PvPressable* pressable_ = nullptr;
    QVariantAnimation spin_;
    QVariantAnimation ripple_;
    QVariantAnimation rippleFade_;
    QPointF ripplePos_;
};

}  // namespace pv
