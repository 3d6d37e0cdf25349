#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

#include "app/theme/pv_icons.h"

namespace pv {

// One icon of `size` pixels, in `textMuted` unless given a colour (read at paint time).
class PvIcon final : public QWidget {
    Q_OBJECT
public:
    explicit PvIcon(PvIconCode icon = PvIcons::none, int size = 20, QWidget* parent = nullptr);

    PvIconCode icon() const { return icon_; }
    void setIcon(PvIconCode icon);
    void setIconSize(int size);
    void setColor(const QColor& color);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    PvIconCode icon_;
    int size_;
    std::optional<QColor> color_;
};

}  // namespace pv
