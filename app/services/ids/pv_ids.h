#pragma once

#include <string>
#include <string_view>

namespace pv {

class CoreFfi;

// Nine-digit device IDs: the first digit not 0, the ninth a Luhn check digit over the first eight.
// Stored and sent as the bare digits, shown in groups of three.
class PvIds final {
public:
    PvIds() = delete;

    // Every character other than 0-9 removed.
    static std::string normalize(std::string_view text);
    // Normalised, in groups of three from the left joined by one space ("123 456 789", "123 4").
    static std::string format(std::string_view text);

    // Nine digits, first not 0; then the core library's answer when it gives one, else the check digit.
    static bool isValid(std::string_view text);
    static bool isValid(std::string_view text, const CoreFfi& core);

    // A new random valid ID from the secure random source.
    static std::string generate();

    // Check digit ('0'-'9') of exactly eight digits d0…d7: d1, d3, d5, d7 are doubled (minus 9 above 9),
    // all eight summed, and the digit is (10 − sum mod 10) mod 10.
    static char checkDigit(std::string_view eightDigits);
};

}  // namespace pv
