#pragma once

#include <QAbstractButton>

#include "app/ui/widgets/pv_button.h"

namespace pv {

// A destructive action: a filled button in the danger colour; setCompact() makes it 32 high with
// 12 pixels of padding.
class PvDangerButton final : public PvButton {
    Q_OBJECT
public:
    explicit PvDangerButton(const QString& label = {}, std::function<void()> onPressed = {}, QWidget* parent = nullptr);
};

}  // namespace pv
