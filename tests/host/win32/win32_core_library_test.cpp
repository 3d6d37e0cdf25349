// peraview_core.dll: its three exports, and where the application's loader finds it.
#include "app/services/ids/core_ffi.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/ids/session_passwords.h"
#include "win32_process.h"
#include "win32_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace pv {
namespace {

// The build copies the library into this folder below the tests (never beside them).
std::filesystem::path libraryFolder()
{
    return test::executableFolder() / L"core_library";
}

class CoreLibraryExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = LoadLibraryExW((libraryFolder() / L"peraview_core.dll").c_str(), nullptr, 0);
        ASSERT_NE(module, nullptr) << GetLastError();
        version = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "pv_core_version")));
        validate = reinterpret_cast<int (*)(const char*)>(reinterpret_cast<void*>(GetProcAddress(module, "pv_validate_pv_id")));
        password = reinterpret_cast<int (*)(char*, int)>(
            reinterpret_cast<void*>(GetProcAddress(module, "pv_generate_session_password")));
        ASSERT_TRUE(version && validate && password);
    }
    void TearDown() override { FreeLibrary(module); }

    HMODULE module = nullptr;
    const char* (*version)() = nullptr;
    int (*validate)(const char*) = nullptr;
    int (*password)(char*, int) = nullptr;
};

TEST_F(CoreLibraryExports, VersionIsText)
{
    ASSERT_NE(version(), nullptr);
    EXPECT_STRNE(version(), "");
}

TEST_F(CoreLibraryExports, ValidatesNineDigitsWithTheCheckDigit)
{
    for (int i = 0; i < 200; ++i) {
        const std::string id = PvIds::generate();  // the core's own rule, BCryptGenRandom underneath
        ASSERT_EQ(validate(id.c_str()), 1) << id;
        for (char wrong = '0'; wrong <= '9'; ++wrong) {
            if (wrong == id.back()) continue;
            const std::string other = id.substr(0, 8) + wrong;
            ASSERT_EQ(validate(other.c_str()), 0) << other;
        }
    }
    const std::string valid = "12345678" + std::string(1, PvIds::checkDigit("12345678"));
    for (const char* bad : {"", "12345678", "0234567890", "1234567890", "023456789", "123 456 78", "12345678a",
                            "１２３４５６７８９"}) {
        EXPECT_EQ(validate(bad), 0) << bad;
    }
    EXPECT_EQ(validate((valid + "0").c_str()), 0);
    EXPECT_EQ(validate(("1" + valid.substr(1)).c_str()), valid.front() == '1' ? 1 : 0);
    EXPECT_EQ(validate(nullptr), 0);
}

TEST_F(CoreLibraryExports, PasswordsAreSixCharactersOfTheAlphabet)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        char buffer[7] = {'x', 'x', 'x', 'x', 'x', 'x', 'x'};
        ASSERT_EQ(password(buffer, 7), 6);
        EXPECT_EQ(buffer[6], '\0');
        const std::string text(buffer, 6);
        for (const char c : text) ASSERT_NE(SessionPasswords::alphabet.find(c), std::string_view::npos) << text;
        seen.insert(text);
    }
    EXPECT_GT(seen.size(), 190u) << "random, not a fixed text";

    char exact[6];
    EXPECT_EQ(password(exact, 6), 6) << "no room for a zero is fine: the count says the length";
    char small[5];
    EXPECT_EQ(password(small, 5), 0);
    EXPECT_EQ(password(nullptr, 7), 0);
}

TEST(CoreLibraryBinding, TheApplicationsLoaderBindsAllThreeAndUsesThem)
{
    const CoreFfi ffi((libraryFolder() / L"peraview_core.dll").string());
    const CoreFfi::Bindings b = ffi.bindingsForTests();
    EXPECT_TRUE(b.libraryLoaded && b.coreVersion && b.validatePvId && b.generateSessionPassword);
    const std::string valid = "98765432" + std::string(1, PvIds::checkDigit("98765432"));
    EXPECT_EQ(ffi.validatePvId(valid), true);
    EXPECT_EQ(ffi.validatePvId("987654320" == valid ? "987654321" : "987654320"), false);
    const std::string password = SessionPasswords::generate(ffi);
    EXPECT_EQ(password.size(), 6u);
    EXPECT_EQ(password.find_first_of("loIO01"), std::string::npos);
}

// The loader takes the library from the application's folder (or the system folder), never from the
// current folder or PATH, where the plain search would find it.
TEST(CoreLibraryBinding, LoadsOnlyFromTheApplicationsFolderNotFromTheCurrentFolderOrPath)
{
    const std::filesystem::path probe = test::executableFolder() / L"core_loader_probe.exe";
    ASSERT_FALSE(std::filesystem::exists(test::executableFolder() / L"peraview_core.dll"));

    const std::optional<std::string> elsewhere = test::runProgram(probe, L"", libraryFolder(), libraryFolder().wstring());
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(*elsewhere, "ffi=0000 plain=1\r\n") << "the plain search finds it in the current folder; the loader does not";

    test::TempFolder app;
    std::filesystem::copy_file(probe, app.path() / L"core_loader_probe.exe");
    std::filesystem::copy_file(libraryFolder() / L"peraview_core.dll", app.path() / L"peraview_core.dll");
    const std::optional<std::string> beside = test::runProgram(app.path() / L"core_loader_probe.exe", L"");
    ASSERT_TRUE(beside);
    EXPECT_EQ(*beside, "ffi=1111 plain=1\r\n");
}

}  // namespace
}  // namespace pv
