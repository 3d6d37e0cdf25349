#pragma once

#include <string_view>

namespace pv {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
bool isValidUtf8(std::string_view text);

}  // namespace pv
