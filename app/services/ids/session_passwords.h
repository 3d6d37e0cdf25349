#pragma once

#include <string>
#include <string_view>

namespace pv {

class CoreFfi;

// The short password a host shows and a controller types.
class SessionPasswords final {
public:
    SessionPasswords() = delete;

    // No l, o, I, O, 0 or 1: they are too easily confused when read aloud or retyped.
    static constexpr std::string_view alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static constexpr std::size_t length = 6;

    // The core library's password taken as it is when it gives one, else six characters drawn uniformly
    // from the alphabet with the secure random source.
    static std::string generate();
    static std::string generate(const CoreFfi& core);
};

}  // namespace pv
