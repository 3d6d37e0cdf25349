/*
 * Keeps preferences in a map of string-or-integer variants. Every change first calls write(), so a
 * forced failure throws before the map changes, and writes_ counts only changes that succeeded.
 */
#include "tests/support/engine/fake_preferences.h"

namespace pv {

std::optional<std::string> FakePreferences::getString(std::string_view key)
{
    const auto it = values_.find(std::string(key));
    // A type mismatch reads as missing; for example, after setInt("k", 5), getString("k") gives
    // none.
    if (it == values_.end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
    return std::get<std::string>(it->second);
}

std::optional<std::int64_t> FakePreferences::getInt(std::string_view key)
{
    const auto it = values_.find(std::string(key));
    if (it == values_.end() || !std::holds_alternative<std::int64_t>(it->second)) return std::nullopt;
    return std::get<std::int64_t>(it->second);
}

void FakePreferences::write()
{
    if (failWrites_) throw PreferencesError("preferences write failed: disk full (fake)");
    ++writes_;
}

void FakePreferences::setString(std::string_view key, std::string value)
{
    write();
    values_[std::string(key)] = std::move(value);
}

void FakePreferences::setInt(std::string_view key, std::int64_t value)
{
    write();
    values_[std::string(key)] = value;
}

void FakePreferences::remove(std::string_view key)
{
    // Removing an absent key neither throws nor counts as a write.
    if (!contains(key)) return;
    write();
    values_.erase(std::string(key));
}

}  // namespace pv
