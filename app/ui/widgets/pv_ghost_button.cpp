/*
 * An outlined PvButton that turns on PvButton's press feedback at construction.
 */
#include "app/ui/widgets/pv_ghost_button.h"

namespace pv {

PvGhostButton::PvGhostButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : PvButton(Variant::outlined, label, std::move(onPressed), parent)
{
    enablePressable();
}

}  // namespace pv
