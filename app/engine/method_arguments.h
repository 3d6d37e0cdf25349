#pragma once

#include "app/engine/method_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Reads the argument map of a method call by type, the way the native services do: an argument
// that is absent or not a map reads as an empty map, and a key that is absent or holds another type
// reads as absent (the caller's default). Holds a reference: the value must outlive the reader.
class MethodArguments final {
public:
    explicit MethodArguments(const MethodValue& argument);

    // The raw value under key, or nullptr.
    const MethodValue* value(std::string_view key) const;

    // Only a 32-bit integer counts (a 64-bit integer reads as absent).
    std::optional<std::int32_t> int32(std::string_view key) const;
    std::int32_t int32(std::string_view key, std::int32_t fallback) const { return int32(key).value_or(fallback); }
    // A 32- or 64-bit integer.
    std::optional<std::int64_t> int64(std::string_view key) const;
    // A double, or a 32- or 64-bit integer converted to double.
    double number(std::string_view key, double fallback = 0.0) const;
    bool boolean(std::string_view key, bool fallback = false) const;
    std::string string(std::string_view key, std::string fallback = {}) const;
    // Only a list counts; its string elements in order, other elements skipped.
    std::vector<std::string> stringList(std::string_view key) const;

private:
    const MethodValue* map_;  // nullptr when the argument is not a map
};

}  // namespace pv
