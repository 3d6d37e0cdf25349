#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pv {

// A failed write of the preferences store; the stored values are then unchanged.
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The per-user store of text and integer values by key. Every change is written through at once;
// a change that cannot be written throws PreferencesError and is not applied. Reads never fail:
// a key that is absent or holds the other kind of value reads as none. Main thread only.
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<std::string> getString(std::string_view key) = 0;
    virtual std::optional<std::int64_t> getInt(std::string_view key) = 0;
    virtual bool contains(std::string_view key) = 0;

    virtual void setString(std::string_view key, std::string value) = 0;
    virtual void setInt(std::string_view key, std::int64_t value) = 0;
    // Removing an absent key does nothing (and writes nothing).
    virtual void remove(std::string_view key) = 0;
};

}  // namespace pv
