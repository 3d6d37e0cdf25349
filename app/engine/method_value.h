#pragma once

#include "app/util/bytes.h"

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pv {

// One value of a method-channel message. 32- and 64-bit integers are different types, as they are
// on the wire, so a reader can insist on one of them. Maps keep their insertion order and have text
// keys (all the channels use). Plain value type; any thread.
class MethodValue {
public:
    enum class Type { Null, Bool, Int32, Int64, Double, String, Bytes, List, Map };
    using List = std::vector<MethodValue>;
    using Entry = std::pair<std::string, MethodValue>;
    using Map = std::vector<Entry>;

    MethodValue() = default;
    MethodValue(std::nullptr_t) {}
    MethodValue(bool v) : v_(v) {}
    MethodValue(std::int32_t v) : v_(v) {}
    MethodValue(std::int64_t v) : v_(v) {}
    MethodValue(double v) : v_(v) {}
    MethodValue(std::string v) : v_(std::move(v)) {}
    MethodValue(std::string_view v) : v_(std::string(v)) {}
    MethodValue(const char* v) : v_(std::string(v)) {}
    MethodValue(pv::Bytes v) : v_(std::move(v)) {}
    MethodValue(List v) : v_(std::move(v)) {}
    MethodValue(Map v) : v_(std::move(v)) {}

    // A map from key/value pairs, in the order given: MethodValue::map({{"x", 0.5}, {"down", true}}).
    static MethodValue map(std::initializer_list<Entry> entries) { return MethodValue(Map(entries)); }
    static MethodValue list(std::initializer_list<MethodValue> items) { return MethodValue(List(items)); }
    static MethodValue stringList(const std::vector<std::string>& items);

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }

    // The value when it has exactly this type (bool, std::int32_t, std::int64_t, double, std::string,
    // Bytes, List, Map), else nullptr.
    template <typename T>
    const T* getIf() const
    {
        return std::get_if<T>(&v_);
    }
    template <typename T>
    T* getIf()
    {
        return std::get_if<T>(&v_);
    }

    // In a map value: the value under key, or nullptr when this is not a map or has no such key.
    const MethodValue* find(std::string_view key) const;
    // Appends or replaces a map entry; turns a non-map value into a map first.
    void set(std::string key, MethodValue value);

    bool operator==(const MethodValue& other) const;

    // A readable form for logs and test failures (bytes as their count, strings quoted).
    std::string describe() const;

private:
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, pv::Bytes, List, Map> v_;
};

// Test output.
void PrintTo(const MethodValue& value, std::ostream* os);

}  // namespace pv
