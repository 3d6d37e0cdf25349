#include "server/accounts/totp.h"

#include <gtest/gtest.h>

namespace pv::server {
namespace {

const Bytes kRfcSecret = toBytes("12345678901234567890");

// The SHA-1 vectors of RFC 6238, appendix B (eight digits).
TEST(TotpTest, MatchesTheRfc6238Vectors)
{
    struct Vector {
        std::int64_t time;
        const char* code;
    };
    const Vector vectors[] = {
        {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
        {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(totp::code(kRfcSecret, totp::stepAt(v.time), 8), v.code) << v.time;
        // The six-digit code is the last six digits.
        EXPECT_EQ(totp::code(kRfcSecret, totp::stepAt(v.time)), std::string(v.code).substr(2)) << v.time;
    }
}

TEST(TotpTest, AcceptsOneStepOfSkewAndNothingElse)
{
    const std::int64_t now = 1'700'000'000;
    const std::int64_t step = totp::stepAt(now);
    EXPECT_EQ(totp::matchStep(kRfcSecret, totp::code(kRfcSecret, step), now), step);
    EXPECT_EQ(totp::matchStep(kRfcSecret, totp::code(kRfcSecret, step - 1), now), step - 1);
    EXPECT_EQ(totp::matchStep(kRfcSecret, totp::code(kRfcSecret, step + 1), now), step + 1);
    EXPECT_FALSE(totp::matchStep(kRfcSecret, totp::code(kRfcSecret, step - 2), now));
    EXPECT_FALSE(totp::matchStep(kRfcSecret, totp::code(kRfcSecret, step + 2), now));
    const std::string good = totp::code(kRfcSecret, step);
    for (const std::string& bad :
         {std::string(), good.substr(1), good + "0", " " + good.substr(1), std::string("12a456")})
        EXPECT_FALSE(totp::matchStep(kRfcSecret, bad, now)) << bad;
}

TEST(TotpTest, SecretTravelsAsBase32InAnOtpauthUrl)
{
    EXPECT_EQ(totp::base32(toBytes("foobar")), "MZXW6YTBOI");  // RFC 4648 without padding
    EXPECT_EQ(totp::base32(kRfcSecret), "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    EXPECT_EQ(totp::otpauthUrl("Peraview", "ann+1@example.test", kRfcSecret),
              "otpauth://totp/Peraview:ann%2B1%40example.test?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
              "&issuer=Peraview&algorithm=SHA1&digits=6&period=30");
}

}  // namespace
}  // namespace pv::server
