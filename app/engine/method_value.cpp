/*
 * Helpers for the method value variant. They build a list of strings and look up or set map
 * entries by a linear scan over the insertion-ordered entries. Equality defers to the variant, and
 * a readable text form serves logs and, through PrintTo, test output.
 */
#include "app/engine/method_value.h"

#include <ostream>

namespace pv {

MethodValue MethodValue::stringList(const std::vector<std::string>& items)
{
    List list;
    list.reserve(items.size());
    // Each string becomes a String value in the same order.
    for (const auto& item : items) list.emplace_back(item);
    return MethodValue(std::move(list));
}

const MethodValue* MethodValue::find(std::string_view key) const
{
    const Map* map = getIf<Map>();
    if (!map) return nullptr;
    // A linear scan that returns the first entry with a matching key.
    for (const auto& [k, v] : *map) {
        if (k == key) return &v;
    }
    return nullptr;
}

void MethodValue::set(std::string key, MethodValue value)
{
    // A non-map value such as the integer 5 is replaced by an empty map, and its old content is
    // lost.
    if (!getIf<Map>()) v_ = Map{};
    Map& map = std::get<Map>(v_);
    for (auto& [k, v] : map) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    map.emplace_back(std::move(key), std::move(value));
}

bool MethodValue::operator==(const MethodValue& other) const
{
    // Different alternatives are unequal, so int32 1 differs from int64 1. Maps compare entry by
    // entry in order, so the same entries in another order differ.
    return v_ == other.v_;
}

std::string MethodValue::describe() const
{
    struct Describe {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(std::int32_t v) const { return std::to_string(v); }
        // The L suffix tells int64 apart from int32 in output: 5 versus 5L.
        std::string operator()(std::int64_t v) const { return std::to_string(v) + "L"; }
        // std::to_string prints six decimals, so 0.5 shows as 0.500000.
        std::string operator()(double v) const { return std::to_string(v); }
        std::string operator()(const std::string& v) const { return "\"" + v + "\""; }
        std::string operator()(const Bytes& v) const { return "<" + std::to_string(v.size()) + " bytes>"; }
        std::string operator()(const List& v) const
        {
            std::string out = "[";
            for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + v[i].describe();
            return out + "]";
        }
        std::string operator()(const Map& v) const
        {
            std::string out = "{";
            for (std::size_t i = 0; i < v.size(); ++i)
                out += (i ? ", " : "") + v[i].first + ": " + v[i].second.describe();
            return out + "}";
        }
    };
    return std::visit(Describe{}, v_);
}

void PrintTo(const MethodValue& value, std::ostream* os)
{
    *os << value.describe();
}

}  // namespace pv
