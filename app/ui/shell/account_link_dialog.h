#pragma once

#include <qcoro/qcorotask.h>

#include <string>

class QWidget;

namespace pv {

// Asks before a link's "link=1" is followed: names the device and says it will join this account
// and accept the account's connections without a password. True only for the user's yes.
QCoro::Task<bool> confirmAccountLink(QWidget* context, std::string pvId);

}  // namespace pv
