/*
 * A PvButton in the filled variant with enablePressable() switched on; it adds no behaviour of its
 * own.
 */
#include "app/ui/widgets/pv_primary_button.h"

namespace pv {

PvPrimaryButton::PvPrimaryButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : PvButton(Variant::filled, label, std::move(onPressed), parent)
{
    enablePressable();
}

}  // namespace pv
