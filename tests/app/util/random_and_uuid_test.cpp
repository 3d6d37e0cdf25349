/*
 * Checks the uuidV4 text form and its uniqueness over 200 draws, the parseUuid and uuidText round
 * trip with bad forms refused, and that secure_random uniform stays below its bound, reaches every
 * value and rejects a bound of zero.
 */
#include "app/util/secure_random.h"
#include "app/util/uuid.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <set>

namespace pv {
namespace {

TEST(Uuid, IsVersion4WithTheRfcVariant)
{
    // The third group starts with the version digit 4, and the fourth group starts with 8, 9, a or
    // b, the RFC variant.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = uuidV4();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // Any repeated id would leave the set smaller than 200.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, TextAndBytesRoundTripAndBadFormsAreRefused)
{
    const std::string id = uuidV4();
    const auto bytes = parseUuid(id);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(uuidText(*bytes), id);

    const auto upper = parseUuid("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    ASSERT_TRUE(upper);
    // Bytes follow the text in order, so the first pair 0A is byte 0 and the last pair F9 is byte
    // 15; the output comes back in lower case.
    EXPECT_EQ((*upper)[0], 0x0a);
    EXPECT_EQ((*upper)[15], 0xf9);
    EXPECT_EQ(uuidText(*upper), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");

    // Missing dashes, one digit short or long, an underscore in place of a dash and a non-hex
    // digit are all refused.
    for (const char* bad : {"", "0a1b2c3d4e5f607182 93a4b5c6d7e8f9xxxx", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f",
                            "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9a", "0a1b2c3d-4e5f-6071-8293_a4b5c6d7e8f9",
                            "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8g9"})
        EXPECT_FALSE(parseUuid(bad)) << bad;
}

TEST(SecureRandom, UniformStaysInRangeAndReachesEveryValue)
{
    // 56 is not a power of two, so an even spread over 11200 draws is a real check of the draw.
    std::array<int, 56> counts{};
    for (int i = 0; i < 56 * 200; ++i) {
        const auto v = secure_random::uniform(56);
        ASSERT_LT(v, 56u);
        ++counts[v];
    }
    for (int c : counts) EXPECT_GT(c, 100);  // 200 expected; far below means a broken draw
    EXPECT_EQ(secure_random::uniform(1), 0u);
    // A bound of zero leaves no value to return and throws std::invalid_argument.
    EXPECT_THROW(secure_random::uniform(0), std::invalid_argument);
    EXPECT_EQ(secure_random::bytes(33).size(), 33u);
}

}  // namespace
}  // namespace pv
