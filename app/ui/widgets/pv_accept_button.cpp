/*
 * A PvButton fixed to the filled variant, given the success colour as its fill at construction; a
 * later setColor still replaces it.
 */
#include "app/ui/widgets/pv_accept_button.h"

#include "app/theme/pv_colors.h"

namespace pv {

PvAcceptButton::PvAcceptButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : PvButton(Variant::filled, label, std::move(onPressed), parent)
{
    setColor(PvColors::success);
}

}  // namespace pv
