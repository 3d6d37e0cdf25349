#pragma once

#include <QAbstractButton>

#include "app/ui/widgets/pv_button.h"

namespace pv {

// An accepting action: a filled button in the success colour.
class PvAcceptButton final : public PvButton {
    Q_OBJECT
public:
    explicit PvAcceptButton(const QString& label = {}, std::function<void()> onPressed = {}, QWidget* parent = nullptr);
};

}  // namespace pv
