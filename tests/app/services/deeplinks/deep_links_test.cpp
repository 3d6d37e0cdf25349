/*
 * Table tests for parsing links that open a connection to an ID, and for building this device's
 * own link. A link is accepted through the custom scheme, a second scheme, or an https path on one
 * of the domains passed in. The result holds the ID without separators, an optional password and a
 * flag.
 */
#include <gtest/gtest.h>

#include "app/services/deeplinks/deep_links.h"

namespace pv {
namespace {

// The domains whose https links are accepted; parse takes them as an argument.
const QStringList kDomains{QStringLiteral("peraview.app"), QStringLiteral("join.peraview.app")};

struct LinkCase {
    const char* link;
    std::optional<DeepLinkTarget> expected;
};

TEST(DeepLinks, ParsesEveryAcceptedFormAndNothingElse)
{
    // Each case gives the expected target, or nullopt when the link is refused. Dashes in the ID
    // are dropped, and pw is percent-decoded and kept even when empty. The flag is set only by
    // link=1. An https link needs a path segment such as join or c before the ID.
    const std::vector<LinkCase> cases = {
        {"peraview://123456782", DeepLinkTarget{"123456782", std::nullopt, false}},
        // An all-digit host is an ID, not an IPv4 number.
        {"peraview://482913670", DeepLinkTarget{"482913670", std::nullopt, false}},
        {"halcyonlink://123-456-782?pw=Tz7kQm", DeepLinkTarget{"123456782", "Tz7kQm", false}},
        {"peraview:123456782?link=1", DeepLinkTarget{"123456782", std::nullopt, true}},
        {"peraview:///123456782", DeepLinkTarget{"123456782", std::nullopt, false}},
        {"peraview:123456782?link=true", DeepLinkTarget{"123456782", std::nullopt, false}},
        {"peraview://123456782?pw=", DeepLinkTarget{"123456782", "", false}},
        {"peraview://123456782?pw=a%2Bb%20c", DeepLinkTarget{"123456782", "a+b c", false}},
        {"https://peraview.app/join/123456782", DeepLinkTarget{"123456782", std::nullopt, false}},
        {"https://join.peraview.app/c/123456782?pw=x&link=1", DeepLinkTarget{"123456782", "x", true}},
        {"https://peraview.app", std::nullopt},
        {"https://peraview.app/", std::nullopt},
        {"https://example.com/c/123456782", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"peraview://12345", std::nullopt},
        {"peraview://123456789", std::nullopt},  // wrong check digit
        {"PERAVIEW://123456782", std::nullopt},   // the schemes compare exactly
        {"", std::nullopt},
        {"not a link", std::nullopt},
    };
    for (const LinkCase& c : cases)
        EXPECT_EQ(DeepLinks::parse(QString::fromUtf8(c.link), kDomains), c.expected) << c.link;
}

TEST(DeepLinks, BuildsThisDevicesLinkFromAnyIdForm)
{
    EXPECT_EQ(DeepLinks::build("123 456 782"), QStringLiteral("peraview://123456782"));
    // The built link parses back even with no domains, since it uses the custom scheme.
    EXPECT_EQ(DeepLinks::parse(DeepLinks::build("123456782"), {})->id, "123456782");
}

}  // namespace
}  // namespace pv
