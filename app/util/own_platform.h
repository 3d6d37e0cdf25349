#pragma once

#include <string_view>

namespace pv {

// The platform text this build reports to peers and services ("windows" on Windows, "linux" here).
constexpr std::string_view ownPlatform()
{
#ifdef _WIN32
    return "windows";
#else
    return "linux";
#endif
}

}  // namespace pv
