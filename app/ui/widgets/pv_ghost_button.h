#pragma once

#include <QAbstractButton>

#include "app/ui/widgets/pv_button.h"

namespace pv {

// A secondary action: an outlined button (brand text on the surface) whose one-line label ends with
// an ellipsis; setColor() recolours text and outline (callers use the danger colour).
class PvGhostButton final : public PvButton {
    Q_OBJECT
public:
    explicit PvGhostButton(const QString& label = {}, std::function<void()> onPressed = {}, QWidget* parent = nullptr);
};

}  // namespace pv
