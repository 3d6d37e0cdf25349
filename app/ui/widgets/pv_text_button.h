#pragma once

#include <QAbstractButton>

#include "app/ui/widgets/pv_button.h"

namespace pv {

// A quiet action: brand text (Inter 13/500) with a hover layer and no outline.
class PvTextButton final : public PvButton {
    Q_OBJECT
public:
    explicit PvTextButton(const QString& label = {}, std::function<void()> onPressed = {}, QWidget* parent = nullptr);
};

}  // namespace pv
