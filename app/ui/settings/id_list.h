#pragma once

#include <string>
#include <vector>

namespace pv {

// An allow or block list as the user types it: pieces split at line breaks, commas and semicolons,
// each reduced to its digits; only nine-digit pieces are kept, repeats dropped, first order kept.
std::vector<std::string> parseIdList(const std::string& text);
// The list as the field shows it: one ID per line in display form.
std::string formatIdList(const std::vector<std::string>& ids);

}  // namespace pv
