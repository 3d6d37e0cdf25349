/*
 * Checks the local rules for PV IDs and session passwords: normalising and formatting, the check
 * digit, validity and random generation. noLibrary supplies a CoreFfi built from a library name
 * that does not exist. Every call given it must therefore answer from the application's own rules.
 */
#include "app/services/ids/pv_ids.h"
#include "app/services/ids/core_ffi.h"
#include "app/services/ids/session_passwords.h"

#include <gtest/gtest.h>

#include <set>

namespace pv {
namespace {

// No library by that name exists: every answer comes from the local rules.
const CoreFfi& noLibrary()
{
    // Function-local static: built on first use and shared by every test in this file.
    static const CoreFfi ffi("libperaview_core_absent_in_tests.so");
    return ffi;
}

TEST(PvIds, NormalizeAndFormat)
{
    EXPECT_EQ(PvIds::normalize("123 456 789"), "123456789");
    EXPECT_EQ(PvIds::normalize("123-456-789"), "123456789");
    EXPECT_EQ(PvIds::normalize(" a1b2\t３c3 "), "123");  // only ASCII digits count
    EXPECT_EQ(PvIds::format("123-456-789"), "123 456 789");
    // format groups digits by three with spaces and keeps a short trailing group. Input without
    // digits formats to an empty string.
    EXPECT_EQ(PvIds::format("1234"), "123 4");
    EXPECT_EQ(PvIds::format("12"), "12");
    EXPECT_EQ(PvIds::format("x"), "");
}

TEST(PvIds, CheckDigitRule)
{
    // Valid by the common Luhn check over all nine digits.
    const std::pair<const char*, char> cases[] = {
        {"12345678", '2'}, {"79927398", '2'}, {"10000000", '9'}, {"99999999", '8'}, {"40000000", '6'},
    };
    // Worked example for 12345678: doubling every second digit from the right gives 16→7, 12→3, 8
    // and 4. Adding the undoubled 7, 5, 3 and 1 gives 38, so the check digit is (10 − 8) = 2.
    for (const auto& [digits, check] : cases) EXPECT_EQ(PvIds::checkDigit(digits), check) << digits;
    // Exactly eight ASCII digits are required. Seven digits or a letter throws invalid_argument.
    EXPECT_THROW(PvIds::checkDigit("1234567"), std::invalid_argument);
    EXPECT_THROW(PvIds::checkDigit("1234567a"), std::invalid_argument);
}

TEST(PvIds, ValidityWithoutTheLibrary)
{
    const std::pair<const char*, bool> cases[] = {
        {"123456782", true},  {"123 456 782", true}, {"123-456-782", true}, {"799273982", true}, {"100000009", true},
        {"023456782", false}, {"12345678", false},   {"1234567820", false}, {"", false},         {"abcdefghi", false},
    };
    // isValid normalises first, so the spaced and dashed forms pass. Eight digits, ten digits,
    // empty input and letters are refused.
    for (const auto& [id, valid] : cases) EXPECT_EQ(PvIds::isValid(id, noLibrary()), valid) << id;
    // Any other last digit than the check digit is refused.
    for (char last = '0'; last <= '9'; ++last)
        EXPECT_EQ(PvIds::isValid(std::string("12345678") + last, noLibrary()), last == '2') << last;
}

TEST(PvIds, GeneratedIdsAreValid)
{
    std::set<std::string> seen;
    // 200 draws must each be nine digits, have no leading zero and pass the local check. More than
    // 190 distinct values guards against a generator stuck on a few outputs.
    for (int i = 0; i < 200; ++i) {
        const std::string id = PvIds::generate();
        ASSERT_EQ(id.size(), 9u);
        ASSERT_NE(id.front(), '0');
        ASSERT_TRUE(PvIds::isValid(id, noLibrary())) << id;
        seen.insert(id);
    }
    EXPECT_GT(seen.size(), 190u);
}

TEST(SessionPasswords, FallbackUsesTheAlphabetOnly)
{
    std::set<char> used;
    for (int i = 0; i < 500; ++i) {
        // Each password is six characters, all taken from SessionPasswords::alphabet.
        const std::string pw = SessionPasswords::generate(noLibrary());
        ASSERT_EQ(pw.size(), 6u);
        for (const char c : pw) {
            ASSERT_NE(SessionPasswords::alphabet.find(c), std::string_view::npos) << pw;
            used.insert(c);
        }
    }
    // The letters l, o, I, O and the digits 0 and 1 must never appear, yet all 56 alphabet
    // characters must show up.
    for (const char absent : std::string_view("loIO01")) EXPECT_EQ(used.count(absent), 0u);
    EXPECT_EQ(used.size(), 56u);  // 3,000 draws reach every character
}

}  // namespace
}  // namespace pv
