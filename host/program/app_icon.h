#pragma once

#include <QIcon>

namespace pv {

// The program's icon: the product mark drawn at the usual sizes.
QIcon appIcon();

}  // namespace pv
