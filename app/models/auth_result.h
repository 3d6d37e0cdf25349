#pragma once

#include "app/models/account.h"

#include <optional>

namespace pv {

// The result of a sign-in, registration or external sign-in.
struct AuthResult {
    std::optional<Account> user{};  // none when a second factor is needed
    bool needTotp = false;          // the server wants a second-factor code

    bool operator==(const AuthResult&) const = default;
};

}  // namespace pv
