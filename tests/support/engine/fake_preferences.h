/*
 * Declares in-memory preferences with a switch for failing writes and a counter of successful
 * ones. Reads never fail, and values() lets a test inspect or seed the store directly.
 */
#pragma once

#include "app/engine/preferences.h"

#include <map>
#include <variant>

namespace pv {

// Preferences in memory. failWrites(true) makes every change throw PreferencesError (unapplied).
class FakePreferences final : public Preferences {
public:
    using Value = std::variant<std::string, std::int64_t>;

    std::optional<std::string> getString(std::string_view key) override;
    std::optional<std::int64_t> getInt(std::string_view key) override;
    bool contains(std::string_view key) override { return values_.contains(std::string(key)); }
    void setString(std::string_view key, std::string value) override;
    void setInt(std::string_view key, std::int64_t value) override;
    void remove(std::string_view key) override;

    void failWrites(bool fail) { failWrites_ = fail; }
    int writes() const { return writes_; }
    // Direct edits through this map skip write(), so they are neither counted nor failed.
    std::map<std::string, Value>& values() { return values_; }

private:
    // Throws PreferencesError when failing is on; otherwise counts one write.
    void write();

    std::map<std::string, Value> values_;
    bool failWrites_ = false;
    int writes_ = 0;
};

}  // namespace pv
