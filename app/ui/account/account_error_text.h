#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace pv {

// What the user reads when an account operation failed: the service's own message, a network text
// when the service could not be reached (or did not answer in time), a generic text otherwise.
QString accountErrorText(const QWidget* context, std::exception_ptr error);

}  // namespace pv
