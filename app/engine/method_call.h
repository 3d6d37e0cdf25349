#pragma once

#include "app/engine/method_value.h"

#include <string>

namespace pv {

// A method call: the method's name and one argument value (null when the caller gave none).
struct MethodCall {
    std::string method;
    MethodValue argument;
};

}  // namespace pv
