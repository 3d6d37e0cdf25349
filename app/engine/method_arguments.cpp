/*
 * Typed reads of a method call's argument map. The constructor keeps a pointer to the argument
 * only when it is a map. value() looks a key up through MethodValue::find, and each typed reader
 * converts that raw value or reports it absent. Every reader goes through value(), so a non-map
 * argument makes every key read as absent or as the fallback.
 */
#include "app/engine/method_arguments.h"

namespace pv {

MethodArguments::MethodArguments(const MethodValue& argument)
    : map_(argument.getIf<MethodValue::Map>() ? &argument : nullptr)
{
}

const MethodValue* MethodArguments::value(std::string_view key) const
{
    return map_ ? map_->find(key) : nullptr;
}

std::optional<std::int32_t> MethodArguments::int32(std::string_view key) const
{
    const MethodValue* v = value(key);
    if (const auto* i = v ? v->getIf<std::int32_t>() : nullptr) return *i;
    return std::nullopt;
}

std::optional<std::int64_t> MethodArguments::int64(std::string_view key) const
{
    const MethodValue* v = value(key);
    if (!v) return std::nullopt;
    // A 32-bit integer widens without loss, so a small number sent as int32 still reads here;
    // int32() never narrows an int64 the other way.
    if (const auto* i = v->getIf<std::int32_t>()) return *i;
    if (const auto* l = v->getIf<std::int64_t>()) return *l;
    return std::nullopt;
}

double MethodArguments::number(std::string_view key, double fallback) const
{
    const MethodValue* v = value(key);
    if (!v) return fallback;
    if (const auto* d = v->getIf<double>()) return *d;
    if (const auto* i = v->getIf<std::int32_t>()) return *i;
    // Above 2^53 in magnitude this conversion rounds, e.g. 2^53+1 reads as 2^53.
    if (const auto* l = v->getIf<std::int64_t>()) return static_cast<double>(*l);
    return fallback;
}

bool MethodArguments::boolean(std::string_view key, bool fallback) const
{
    const MethodValue* v = value(key);
    const bool* b = v ? v->getIf<bool>() : nullptr;
    return b ? *b : fallback;
}

std::string MethodArguments::string(std::string_view key, std::string fallback) const
{
    const MethodValue* v = value(key);
    const std::string* s = v ? v->getIf<std::string>() : nullptr;
    // The fallback is taken by value, so it is moved out rather than copied.
    return s ? *s : std::move(fallback);
}

std::vector<std::string> MethodArguments::stringList(std::string_view key) const
{
    std::vector<std::string> out;
    const MethodValue* v = value(key);
    const MethodValue::List* list = v ? v->getIf<MethodValue::List>() : nullptr;
    if (!list) return out;
    for (const auto& item : *list) {
        // Non-string elements are dropped, so ["a", 1, "b"] reads as {"a", "b"}.
        if (const auto* s = item.getIf<std::string>()) out.push_back(*s);
    }
    return out;
}

}  // namespace pv
