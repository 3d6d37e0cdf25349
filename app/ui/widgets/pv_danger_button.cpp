/*
 * A filled PvButton whose fill is set once, at construction, to the danger colour; size, states
 * and loading all come from PvButton.
 */
#include "app/ui/widgets/pv_danger_button.h"

#include "app/theme/pv_colors.h"

namespace pv {

PvDangerButton::PvDangerButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : PvButton(Variant::filled, label, std::move(onPressed), parent)
{
    setColor(PvColors::danger);
}

}  // namespace pv
