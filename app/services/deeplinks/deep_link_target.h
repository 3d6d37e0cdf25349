#pragma once

#include <optional>
#include <string>

namespace pv {

// What a link asks for: a connection to a device, optionally with its password and a request to link
// the device to the account.
struct DeepLinkTarget {
    std::string id;  // normalised, valid device ID
    std::optional<std::string> password;
    bool link = false;

    bool operator==(const DeepLinkTarget&) const = default;
};

}  // namespace pv
