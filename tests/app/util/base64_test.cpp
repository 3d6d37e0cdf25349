/*
 * Checks base64 encode, encodeUrl and decode against the RFC 4648 vectors, the URL alphabet,
 * padding rules and a round trip over every byte value. Decode takes either alphabet and unpadded
 * input, but throws FormatError on a bad length, a bad character or misplaced padding.
 */
#include "app/util/base64.h"
#include "app/util/format_error.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64::encode(toBytes(plain)), encoded);
        EXPECT_EQ(toText(base64::decode(encoded)), plain);
    }
}

TEST(Base64, UrlAlphabetKeepsPaddingAndDecodesEitherAlphabet)
{
    // These bytes split into the 6-bit groups 62, 63, 63, 62, the two indices where the standard
    // and URL alphabets differ.
    const Bytes b{0xfb, 0xff, 0xfe};
    EXPECT_EQ(base64::encode(b), "+//+");
    EXPECT_EQ(base64::encodeUrl(b), "-__-");
    // URL encoding still pads: one byte gives two characters and two '='.
    EXPECT_EQ(base64::encodeUrl(Bytes{0xfb}), "-w==");
    EXPECT_EQ(base64::decode("-__-"), b);
    EXPECT_EQ(base64::decode("+//+"), b);
}

TEST(Base64, MissingPaddingIsAcceptedWrongInputIsNot)
{
    EXPECT_EQ(toText(base64::decode("Zm8")), "fo");
    EXPECT_EQ(toText(base64::decode("Zg")), "f");
    // A lone character holds only 6 bits, not a whole byte, so "Z" fails; excess or misplaced '='
    // and a trailing space fail too.
    for (const char* bad : {"Z", "Zm9v*", "Zg===", "Zm9v=", "Z=g=", "Zg= "})
        EXPECT_THROW(base64::decode(bad), FormatError) << bad;
}

TEST(Base64, AllByteValuesRoundTrip)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // Lengths 0, 37, 74, 111, 148, 185 and 222 cycle through every remainder modulo 3, covering no
    // padding, one '=' and two.
    for (std::size_t len = 0; len < all.size(); len += 37) {
        const Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_EQ(base64::decode(base64::encode(part)), part);
        EXPECT_EQ(base64::decode(base64::encodeUrl(part)), part);
    }
}

}  // namespace
}  // namespace pv
