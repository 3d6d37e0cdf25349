#pragma once

#include <string>

namespace pv {

// A random (version 4, RFC 4122 variant) UUID in its lower-case 8-4-4-4-12 text form.
std::string uuidV4();

}  // namespace pv
