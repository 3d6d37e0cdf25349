// Run three times by CTest: with no core library on the search path, with the full stand-in library,
// and with the one that lacks the password export (PV_TEST_CORE_LIBRARY = none, full, partial).
#include "app/services/ids/core_ffi.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/ids/session_passwords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pv {
namespace {

std::string scenario()
{
    const char* s = std::getenv("PV_TEST_CORE_LIBRARY");
    return s ? s : "none";
}

bool isFallbackPassword(const std::string& pw)
{
    return pw.size() == 6 && pw.find_first_not_of(SessionPasswords::alphabet) == std::string::npos;
}

TEST(CoreFfi, BindsTheExportsItFinds)
{
    const CoreFfi::Bindings b = CoreFfi::instance().bindingsForTests();
    const std::string s = scenario();
    ASSERT_TRUE(s == "none" || s == "full" || s == "partial") << s;
    EXPECT_EQ(b.libraryLoaded, s != "none");
    EXPECT_EQ(b.coreVersion, s != "none");
    EXPECT_EQ(b.validatePvId, s != "none");
    EXPECT_EQ(b.generateSessionPassword, s == "full");
    EXPECT_EQ(&CoreFfi::instance(), &CoreFfi::instance());
}

TEST(CoreFfi, IdValidationPrefersTheLibrary)
{
    const bool library = scenario() != "none";
    struct Case {
        const char* id;
        bool withoutLibrary;
        bool withLibrary;
    };
    const Case cases[] = {
        {"123456782", true, true},   {"123456781", false, true},    // the library accepts what the check digit refuses
        {"100000009", true, false},                                 // and its "not valid" (2) is final
        {"123456780", false, false}, {"123 456 781", false, true},  // it is given the normalised digits
        {"023456781", false, false},                                // the shape is checked before the library is asked
        {"12345671", false, false},  {"1234567811", false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PvIds::isValid(c.id), library ? c.withLibrary : c.withoutLibrary) << c.id;
    EXPECT_EQ(CoreFfi::instance().validatePvId("x1"), library ? std::optional(true) : std::nullopt);
}

TEST(CoreFfi, PasswordFromTheLibraryOrTheFallback)
{
    const std::string pw = SessionPasswords::generate();
    if (scenario() == "full") {
        EXPECT_EQ(pw, "Lib0pw");  // taken unchanged, even with characters the fallback never uses
    } else {
        EXPECT_TRUE(isFallbackPassword(pw)) << pw;
        EXPECT_EQ(CoreFfi::instance().generateSessionPassword(), std::nullopt);
    }
}

TEST(CoreFfi, FaultyPasswordAnswersFallBack)
{
    if (scenario() != "full") GTEST_SKIP() << "needs the library with the password export";
    struct Restore {
        ~Restore() { unsetenv("PV_FAKE_CORE_PASSWORD"); }
    } restore;
    for (const char* mode : {"zero", "negative", "overflow", "bad_utf8"}) {
        setenv("PV_FAKE_CORE_PASSWORD", mode, 1);
        EXPECT_EQ(CoreFfi::instance().generateSessionPassword(), std::nullopt) << mode;
        EXPECT_TRUE(isFallbackPassword(SessionPasswords::generate())) << mode;
    }
    setenv("PV_FAKE_CORE_PASSWORD", "seven", 1);  // a full buffer is still an answer
    EXPECT_EQ(SessionPasswords::generate(), "1234567");
}

}  // namespace
}  // namespace pv
