#pragma once

#include "app/util/date_time.h"
#include "app/util/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Parses JSON text; FormatError when it is not JSON (or, for the object form, not an object).
Json parseJson(std::string_view text);
Json parseJsonObject(std::string_view text);

// The text form of any JSON value: strings as they are, numbers in decimal, anything else as JSON.
std::string jsonText(const Json& value);

// Reads the keys of one JSON object with the house rules: a missing key or JSON null gives the
// fallback; a key present with a value of the wrong JSON type throws FormatError, which fails the
// whole read. Holds a reference: the object must outlive the reader.
class JsonReader {
public:
    explicit JsonReader(const Json& object);  // FormatError when not an object

    // Present and not null.
    bool has(std::string_view key) const;
    // The raw value, or nullptr when missing or null.
    const Json* value(std::string_view key) const;

    std::string string(std::string_view key, std::string fallback = {}) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    bool boolean(std::string_view key, bool fallback = false) const;
    // True only when the value is exactly JSON true; never throws.
    bool isTrue(std::string_view key) const;
    // Any JSON number, truncated toward zero.
    std::int64_t integer(std::string_view key, std::int64_t fallback = 0) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    double number(std::string_view key, double fallback = 0) const;
    // Any JSON value turned into its text form.
    std::string text(std::string_view key, std::string fallback = {}) const;
    // A list whose elements each become their text form; missing gives an empty list.
    std::vector<std::string> stringList(std::string_view key) const;
    // A string read with the lenient ISO-8601 parser; no value when absent or unparsable.
    std::optional<DateTime> date(std::string_view key) const;
    // A nested object, or no value when missing or null.
    std::optional<JsonReader> object(std::string_view key) const;
    // A nested array, or nullptr when missing or null.
    const Json* array(std::string_view key) const;

    const Json& json() const { return obj_; }

private:
    [[noreturn]] static void wrongType(std::string_view key, const char* expected);
    const Json& obj_;
};

// Truncates any JSON number toward zero, saturating at the 64-bit range.
std::int64_t truncateToInt(const Json& number);

}  // namespace pv
