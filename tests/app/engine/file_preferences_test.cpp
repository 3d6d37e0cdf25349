/*
 * Tests FilePreferences against a real file in a temporary folder. They cover write-through and
 * reload by a fresh instance, failed writes that throw and leave values untouched, and recovery
 * from a corrupt file. The fixture captures debug log lines so the recovery message can be
 * checked.
 */
#include "app/engine/file_preferences.h"

#include "tests/support/engine/debug_log_capture.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>

namespace pv {
namespace {

class FilePreferencesTest : public ::testing::Test {
protected:
    // A subfolder that is not created up front, so the writes have to make it.
    std::filesystem::path folder() const { return std::filesystem::path(dir.path().toStdString()) / "peraview"; }
    std::filesystem::path file() const { return FilePreferences::fileIn(folder()); }
    QStringList folderEntries() const { return QDir(QString::fromStdString(folder().string())).entryList(QDir::Files); }

    QTemporaryDir dir;
    DebugLogCapture capture;
    // An alias for the captured debug log lines.
    std::vector<std::string>& log = capture.lines;
};

TEST_F(FilePreferencesTest, ValuesAreWrittenThroughAndReadBackByANewInstance)
{
    {
        FilePreferences prefs(file());
        EXPECT_EQ(prefs.getString("pv.id"), std::nullopt);  // no file yet
        prefs.setString("pv.id", "123456782");
        prefs.setString("pv.settings", "{\"theme\":\"dark\"}");
        prefs.setInt("pv.security.failed_attempts", 3);
        // 2^53 + 1 = 9007199254740993 cannot be held exactly by a double, so this checks that
        // integers survive the round trip unrounded.
        prefs.setInt("big", std::int64_t{1} << 53 | 1);
        prefs.setString("gone", "x");
        prefs.remove("gone");
        // Removing an absent key must not throw.
        prefs.remove("never-there");
    }
    FilePreferences reloaded(file());
    EXPECT_EQ(reloaded.getString("pv.id"), "123456782");
    EXPECT_EQ(reloaded.getString("pv.settings"), "{\"theme\":\"dark\"}");
    EXPECT_EQ(reloaded.getInt("pv.security.failed_attempts"), 3);
    EXPECT_EQ(reloaded.getInt("big"), std::int64_t{1} << 53 | 1);
    EXPECT_FALSE(reloaded.contains("gone"));
    // The other kind of value reads as none.
    EXPECT_EQ(reloaded.getInt("pv.id"), std::nullopt);
    EXPECT_EQ(reloaded.getString("pv.security.failed_attempts"), std::nullopt);
    EXPECT_EQ(folderEntries(), QStringList{"preferences.json"});  // no temporary file left behind
}

TEST_F(FilePreferencesTest, AFailedWriteThrowsAndLeavesTheValuesAsTheyWere)
{
    FilePreferences prefs(file());
    prefs.setString("pv.id", "123456782");

    // The file's name taken by a folder: the new file cannot be put in place.
    std::filesystem::remove(file());
    // A directory at the file's path makes putting the new file in place fail.
    std::filesystem::create_directory(file());
    EXPECT_THROW(prefs.setString("pv.id", "999999999"), PreferencesError);
    EXPECT_THROW(prefs.setInt("pv.security.failed_attempts", 1), PreferencesError);
    EXPECT_THROW(prefs.remove("pv.id"), PreferencesError);
    EXPECT_EQ(prefs.getString("pv.id"), "123456782");
    // The failed setInt left nothing in memory either.
    EXPECT_FALSE(prefs.contains("pv.security.failed_attempts"));

    // The folder's name taken by a file: the folder cannot be made.
    FilePreferences elsewhere(folder() / "sub" / "preferences.json");
    // A plain file named "sub" blocks creating the folder.
    std::ofstream(folder() / "sub") << "not a folder";
    EXPECT_THROW(elsewhere.setString("k", "v"), PreferencesError);
    EXPECT_FALSE(elsewhere.contains("k"));
}

TEST_F(FilePreferencesTest, AnUnreadableFileIsMovedAsideAndTheStoreStartsEmpty)
{
    std::filesystem::create_directories(folder());
    // Truncated JSON that cannot be parsed.
    std::ofstream(file()) << "{\"pv.id\": \"1234";  // cut short
    FilePreferences prefs(file());
    EXPECT_EQ(prefs.getString("pv.id"), std::nullopt);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("preferences read failed: ")) << log[0];
    // The unreadable file is kept next to the original with a ".bad" suffix.
    EXPECT_TRUE(std::filesystem::exists(file().string() + ".bad"));

    prefs.setString("pv.id", "123456782");
    // A fresh instance reads the value, so writing works again after the recovery.
    EXPECT_EQ(FilePreferences(file()).getString("pv.id"), "123456782");
}

}  // namespace
}  // namespace pv
