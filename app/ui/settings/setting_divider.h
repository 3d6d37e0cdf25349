#pragma once

#include <QWidget>

namespace pv {

// A one-pixel line in the `border` colour between the groups of a card, 8 pixels of room each side.
class SettingDivider final : public QWidget {
    Q_OBJECT
public:
    explicit SettingDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 17}; }

protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace pv
