#pragma once

#include "app/services/ids/pv_ids.h"

#include <algorithm>
#include <string_view>

namespace pv::server {

// Exactly nine digits.
inline bool isNineDigits(std::string_view id)
{
    return id.size() == 9 && std::all_of(id.begin(), id.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// Nine digits, the first not 0, with a valid check digit. The service never loads the optional
// native core library, so the rule is applied here directly.
inline bool isDeviceId(std::string_view id)
{
    return isNineDigits(id) && id.front() != '0' && PvIds::checkDigit(id.substr(0, 8)) == id.back();
}

}  // namespace pv::server
