#pragma once

#include "app/engine/data_protection.h"

namespace pv {

// Reversible stand-in for data protection: "fakeprot:" and the text reversed, so a test can see that
// a value was protected and still read it.
class FakeDataProtection final : public DataProtection {
public:
    static constexpr std::string_view prefix = "fakeprot:";

    std::string protect(std::string_view plain) override
    {
        return std::string(prefix) + std::string(plain.rbegin(), plain.rend());
    }
    std::optional<std::string> unprotect(std::string_view stored) override
    {
        if (!stored.starts_with(prefix)) return std::string(stored);
        stored.remove_prefix(prefix.size());
        return std::string(stored.rbegin(), stored.rend());
    }
};

}  // namespace pv
