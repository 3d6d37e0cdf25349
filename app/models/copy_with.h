#pragma once

#include <optional>

namespace pv {

// The one step of every copyWith: an empty optional keeps the field.
template <class T>
void assignIfSet(T& field, const std::optional<T>& change)
{
    if (change) field = *change;
}

}  // namespace pv
