#pragma once

#include <QAbstractButton>

#include "app/ui/widgets/pv_button.h"

namespace pv {

// The main action: a filled brand button with press feedback and a hover lift; setLoading() shows a
// white progress ring instead of the content and disables it.
class PvPrimaryButton final : public PvButton {
    Q_OBJECT
public:
    explicit PvPrimaryButton(const QString& label = {}, std::function<void()> onPressed = {}, QWidget* parent = nullptr);
};

}  // namespace pv
