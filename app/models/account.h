#pragma once

#include "app/util/json.h"

#include <string>

namespace pv {

// The signed-in user of the account service.
struct Account {
    std::string id{};
    std::string email{};
    std::string displayName{};
    bool totpEnabled = false;
    std::string locale = "fr";

    // Throws FormatError on a wrong JSON type; "id" accepts any JSON value (as its text).
    static Account fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const Account&) const = default;
};

}  // namespace pv
