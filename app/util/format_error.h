#pragma once

#include <stdexcept>
#include <string>

namespace pv {

// Raised by every decoder of the core when its input does not have the expected form.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace pv
