#pragma once

#include <string>
#include <string_view>

namespace pv {

// The one or two letters shown for a name: the upper-cased first characters of its first two words
// ("  blue   green red " → "BG", "éclair" → "É"); "?" when the name has no word. UTF-8 in and out.
std::string initials(std::string_view name);

}  // namespace pv
