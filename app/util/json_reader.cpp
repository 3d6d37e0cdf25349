/*
 * Turns JSON text into values and reads an object's keys under one set of rules. parseJson
 * rethrows every nlohmann exception as FormatError, so callers catch one error type. Each
 * JsonReader getter starts from value(), which treats a missing key and JSON null alike. A getter
 * then gives a fallback or no value for those, and calls wrongType, which always throws, when the
 * key holds another JSON type. Numbers become integers through truncateToInt, and strings become
 * dates through DateTime::tryParse.
 */
#include "app/util/json_reader.h"

#include "app/util/format_error.h"

#include <cmath>
#include <limits>

namespace pv {

Json parseJson(std::string_view text)
{
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        // The library's message becomes the FormatError text.
        throw FormatError(e.what());
    }
}

Json parseJsonObject(std::string_view text)
{
    Json j = parseJson(text);
    if (!j.is_object()) throw FormatError("JSON text is not an object");
    return j;
}

std::string jsonText(const Json& value)
{
    // Strings come back without quotes; 42 gives "42", true gives "true" and null gives "null".
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

std::int64_t truncateToInt(const Json& v)
{
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // Unsigned values above the signed maximum saturate there, so 2^64 - 1 gives 2^63 - 1.
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    // Only floating-point values reach this line; trunc moves toward zero, so -2.7 gives -2.
    const double d = std::trunc(v.get<double>());
    // 9.2233720368547758e18 is 2^63, the value the signed maximum rounds up to as a double. Any
    // truncated value at or past it would overflow the cast, so it saturates instead.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

JsonReader::JsonReader(const Json& object) : obj_(object)
{
    // Checked once here, so every getter can rely on obj_ being an object.
    if (!obj_.is_object()) throw FormatError("expected a JSON object");
}

void JsonReader::wrongType(std::string_view key, const char* expected)
{
    throw FormatError("\"" + std::string(key) + "\": expected " + expected);
}

const Json* JsonReader::value(std::string_view key) const
{
    const auto it = obj_.find(key);
    // Null counts as absent, so a key written as null gets the same fallback as an omitted one.
    if (it == obj_.end() || it->is_null()) return nullptr;
    return &*it;
}

bool JsonReader::has(std::string_view key) const { return value(key) != nullptr; }

std::string JsonReader::string(std::string_view key, std::string fallback) const
{
    auto s = optionalString(key);
    return s ? std::move(*s) : std::move(fallback);
}

std::optional<std::string> JsonReader::optionalString(std::string_view key) const
{
    const Json* v = value(key);
    if (!v) return std::nullopt;
    // wrongType never returns, so the get below runs only on a string.
    if (!v->is_string()) wrongType(key, "a string");
    return v->get<std::string>();
}

bool JsonReader::boolean(std::string_view key, bool fallback) const
{
    const Json* v = value(key);
    if (!v) return fallback;
    if (!v->is_boolean()) wrongType(key, "a boolean");
    return v->get<bool>();
}

bool JsonReader::isTrue(std::string_view key) const
{
    const Json* v = value(key);
    // A non-boolean value gives false instead of throwing.
    return v && v->is_boolean() && v->get<bool>();
}

std::int64_t JsonReader::integer(std::string_view key, std::int64_t fallback) const
{
    return optionalInteger(key).value_or(fallback);
}

std::optional<std::int64_t> JsonReader::optionalInteger(std::string_view key) const
{
    const Json* v = value(key);
    if (!v) return std::nullopt;
    // Floats are accepted as well: 3.9 reads as 3.
    if (!v->is_number()) wrongType(key, "a number");
    return truncateToInt(*v);
}

double JsonReader::number(std::string_view key, double fallback) const
{
    const Json* v = value(key);
    if (!v) return fallback;
    if (!v->is_number()) wrongType(key, "a number");
    // Integer JSON values convert to double here, so 7 reads as 7.0.
    return v->get<double>();
}

std::string JsonReader::text(std::string_view key, std::string fallback) const
{
    const Json* v = value(key);
    return v ? jsonText(*v) : std::move(fallback);
}

std::vector<std::string> JsonReader::stringList(std::string_view key) const
{
    std::vector<std::string> out;
    if (const Json* list = array(key)) {
        out.reserve(list->size());
        // Elements of any type are accepted: [1, "a", null] gives "1", "a" and "null".
        for (const Json& e : *list) out.push_back(jsonText(e));
    }
    return out;
}

std::optional<DateTime> JsonReader::date(std::string_view key) const
{
    // A non-string value still throws through optionalString; only an unparsable string gives no
    // value.
    const auto s = optionalString(key);
    if (!s) return std::nullopt;
    return DateTime::tryParse(*s);
}

std::optional<JsonReader> JsonReader::object(std::string_view key) const
{
    const Json* v = value(key);
    if (!v) return std::nullopt;
    if (!v->is_object()) wrongType(key, "an object");
    // The nested reader refers into obj_, so it lives only as long as the outer object.
    return JsonReader(*v);
}

const Json* JsonReader::array(std::string_view key) const
{
    const Json* v = value(key);
    // Missing or null falls through as nullptr.
    if (v && !v->is_array()) wrongType(key, "a list");
    return v;
}

}  // namespace pv
