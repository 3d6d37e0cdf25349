#pragma once

#include <QAbstractButton>

#include "app/ui/session/floating_action.h"

namespace pv {

// One button of the floating tools' strip: a 38 × 38 tile (radius 14) with a 20-pixel icon and the
// label as tooltip; red when danger, accent when active, clear otherwise; a live action carries a
// red dot with a white ring, a badge a red pill with the count (99 at most).
class FloatingTile final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FloatingTile)
public:
    static constexpr int tileSize = 38;

    explicit FloatingTile(FloatingAction action, QWidget* parent = nullptr);
    void setAction(FloatingAction action);
    const FloatingAction& action() const { return action_; }
    // "99" above 99.
    QString badgeText() const;

    QSize sizeHint() const override { return {tileSize, tileSize}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    FloatingAction action_;
};

}  // namespace pv
