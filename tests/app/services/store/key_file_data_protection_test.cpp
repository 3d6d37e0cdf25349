/*
 * Checks the key-file data protection. protect() turns text into "pvprot1:" followed by a Base64
 * sealed body with a fresh nonce, and unprotect() opens it again. unprotect() returns nullopt when
 * a prefixed body fails to open, and hands back unchanged any text lacking that exact prefix. The
 * key is a 32-byte file created with mode 0600 on first use and reused by later instances. A key
 * file of the wrong size makes protect() throw rather than being replaced.
 */
#include "app/services/store/key_file_data_protection.h"

#include "app/util/base64.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <fstream>

namespace pv {
namespace {

class KeyFileDataProtectionTest : public ::testing::Test {
protected:
    // The subfolder does not exist beforehand, so the first protect() has to create it along with
    // the key file.
    std::filesystem::path folder() const { return std::filesystem::path(dir.path().toStdString()) / "peraview"; }
    std::filesystem::path keyFile() const { return KeyFileDataProtection::fileIn(folder()); }

    QTemporaryDir dir;
};

TEST_F(KeyFileDataProtectionTest, ProtectedTextReadsBackAndShowsNothingOfThePlainText)
{
    KeyFileDataProtection protection(keyFile());
    // Covers a token-like value, the empty string (still prefixed and sealed) and non-ASCII UTF-8.
    for (const std::string plain : {"eyJhbGciOiJIUzI1NiJ9.access-token", "", "mot de passe é✓"}) {
        const std::string stored = protection.protect(plain);
        EXPECT_TRUE(stored.starts_with("pvprot1:")) << stored;
        if (!plain.empty()) {
            EXPECT_EQ(stored.find(plain), std::string::npos);
        }
        EXPECT_EQ(protection.unprotect(stored), plain);
        EXPECT_NE(protection.protect(plain), stored);  // a fresh nonce each time
    }
    // Another object on the same key file (the next start) reads it too.
    const std::string stored = protection.protect("refresh-token");
    EXPECT_EQ(KeyFileDataProtection(keyFile()).unprotect(stored), "refresh-token");
}

TEST_F(KeyFileDataProtectionTest, TextWithoutThePrefixIsAnEarlierPlainValueTakenAsItIs)
{
    KeyFileDataProtection protection(keyFile());
    const std::vector<std::string> legacy = {"plain-token", "", "pvprot1",
                                             "pvprot2:" + protection.protect("x").substr(8)};
    for (const std::string& text : legacy) {
        EXPECT_EQ(protection.unprotect(text), text);
    }
}

TEST_F(KeyFileDataProtectionTest, AlteredOrForeignProtectedTextDoesNotOpen)
{
    KeyFileDataProtection protection(keyFile());
    const std::string stored = protection.protect("device-token");
    const std::string body = stored.substr(8);
    Bytes sealed = base64::decode(body);

    std::vector<std::pair<const char*, std::string>> cases;
    // A single flipped bit anywhere must make opening fail, so tampering yields nullopt and never
    // altered text.
    for (std::size_t i : {std::size_t{0}, std::size_t{12}, sealed.size() - 1}) {  // nonce, ciphertext, tag
        Bytes flipped = sealed;
        flipped[i] ^= 0x01;
        cases.emplace_back("one bit flipped", "pvprot1:" + base64::encode(flipped));
    }
    cases.emplace_back("truncated", "pvprot1:" + base64::encode(ByteView(sealed).first(sealed.size() - 1)));
    // 20 bytes is shorter than nonce and tag together, leaving nothing to authenticate.
    cases.emplace_back("shorter than nonce and tag", "pvprot1:" + base64::encode(ByteView(sealed).first(20)));
    cases.emplace_back("not Base64", "pvprot1:%%%");
    cases.emplace_back("empty body", "pvprot1:");
    for (const auto& [what, text] : cases) EXPECT_EQ(protection.unprotect(text), std::nullopt) << what;

    QTemporaryDir other;
    // A key file in another folder holds a different key, so text sealed under the first key stays
    // closed.
    KeyFileDataProtection otherUser(std::filesystem::path(other.path().toStdString()) / "protection.key");
    EXPECT_EQ(otherUser.unprotect(stored), std::nullopt);
}

TEST_F(KeyFileDataProtectionTest, TheKeyFileIsPrivateFromTheStartAndKeptAcrossStarts)
{
    const mode_t old = ::umask(0);  // even a permissive umask must not widen it
    KeyFileDataProtection protection(keyFile());
    protection.protect("x");
    ::umask(old);

    struct stat st {};
    ASSERT_EQ(::stat(keyFile().c_str(), &st), 0);
    // Masking with 07777 checks all permission bits, so setuid, setgid and sticky must be off too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 1);  // no temporary left

    // A second instance on the existing file reads the key and leaves the file as it was, shown by
    // the unchanged write time.
    const auto before = std::filesystem::last_write_time(keyFile());
    KeyFileDataProtection(keyFile()).protect("y");
    EXPECT_EQ(std::filesystem::last_write_time(keyFile()), before);
}

TEST_F(KeyFileDataProtectionTest, AKeyFileOfTheWrongSizeIsAnErrorAndIsNotReplaced)
{
    std::filesystem::create_directories(folder());
    std::ofstream(keyFile()) << "short";
    KeyFileDataProtection protection(keyFile());
    // A 5-byte key is rejected when used. unprotect reports the failure as nullopt rather than
    // throwing, and the file keeps its 5 bytes.
    EXPECT_THROW(protection.protect("x"), std::runtime_error);
    EXPECT_EQ(protection.unprotect("pvprot1:AAAA"), std::nullopt);
    EXPECT_EQ(std::filesystem::file_size(keyFile()), 5u);
}

}  // namespace
}  // namespace pv
