#pragma once

#include "app/engine/preferences.h"
#include "app/util/json.h"

#include <filesystem>

namespace pv {

// Preferences kept in one JSON object file (text values as strings, integers as numbers), read on
// first use and rewritten whole and atomically (QSaveFile: a temporary file renamed over the old
// one) on every change, so a crash leaves either the old or the new file, never a mix.
// A file that cannot be read or parsed is moved aside to "<name>.bad" (and logged), and the store
// starts empty. Main thread only; one object per file per process.
class FilePreferences final : public Preferences {
public:
    explicit FilePreferences(std::filesystem::path file);

    // "preferences.json" in the given folder (the application's configuration folder in production).
    static std::filesystem::path fileIn(const std::filesystem::path& folder);

    std::optional<std::string> getString(std::string_view key) override;
    std::optional<std::int64_t> getInt(std::string_view key) override;
    bool contains(std::string_view key) override;
    void setString(std::string_view key, std::string value) override;
    void setInt(std::string_view key, std::int64_t value) override;
    void remove(std::string_view key) override;

    const std::filesystem::path& file() const { return file_; }

private:
    const Json& values();
    void commit(Json next);

    std::filesystem::path file_;
    Json values_;
    bool loaded_ = false;
};

}  // namespace pv
