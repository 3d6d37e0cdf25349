/*
 * Normalises, formats, validates and generates nine-digit IDs, with checkDigit computing the Luhn
 * digit and the core library asked first when validating.
 */
#include "app/services/ids/pv_ids.h"

#include "app/services/ids/core_ffi.h"
#include "app/util/secure_random.h"

#include <algorithm>
#include <stdexcept>

namespace pv {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr std::size_t idLength = 9;

}  // namespace

std::string PvIds::normalize(std::string_view text)
{
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out), isDigit);
    return out;
}

std::string PvIds::format(std::string_view text)
{
    const std::string digits = normalize(text);
    std::string out;
    // Groups are taken from the left and the last may be shorter, e.g. "12345" becomes "123 45".
    for (std::size_t i = 0; i < digits.size(); i += 3) {
        if (i > 0) out += ' ';
        out.append(digits, i, 3);
    }
    return out;
}

bool PvIds::isValid(std::string_view text)
{
    return isValid(text, CoreFfi::instance());
}

bool PvIds::isValid(std::string_view text, const CoreFfi& core)
{
    const std::string id = normalize(text);
    // Only digits are left, so the pattern ^[1-9][0-9]{8}$ reduces to the length and the first digit.
    if (id.size() != idLength || id.front() == '0') return false;
    // The length and first-digit test runs first, so the library is only asked about nine digits
    // not starting with 0.
    if (const std::optional<bool> answer = core.validatePvId(id)) return *answer;
    return checkDigit(std::string_view(id).substr(0, 8)) == id.back();
}

std::string PvIds::generate()
{
    std::string id;
    id += static_cast<char>('1' + secure_random::uniform(9));
    for (int i = 0; i < 7; ++i) id += static_cast<char>('0' + secure_random::uniform(10));
    // The ninth digit is the check digit of the eight drawn, so the fallback check in isValid
    // accepts the result.
    id += checkDigit(id);
    return id;
}

char PvIds::checkDigit(std::string_view eightDigits)
{
    if (eightDigits.size() != 8 || !std::all_of(eightDigits.begin(), eightDigits.end(), isDigit))
        throw std::invalid_argument("check digit needs exactly eight digits");
    int sum = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        int d = eightDigits[i] - '0';
        // (7 - i) even picks i = 7, 5, 3, 1, from the rightmost digit as in Luhn. For 12345678, 2,
        // 4, 6, 8 become 4, 8, 3, 7; the sum 1+4+3+8+5+3+7+7 is 38, so the digit is (10 − 8) % 10
        // = 2.
        if ((7 - i) % 2 == 0) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
    }
    // The outer % 10 turns a sum divisible by 10 into '0' instead of the character after '9'.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace pv
