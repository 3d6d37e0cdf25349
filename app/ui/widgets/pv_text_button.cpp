/*
 * Builds a PvButton in its text variant, passing the label, callback and parent straight through.
 */
#include "app/ui/widgets/pv_text_button.h"

namespace pv {

PvTextButton::PvTextButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : PvButton(Variant::text, label, std::move(onPressed), parent)
{
}

}  // namespace pv
