#pragma once

#include "app/util/date_time.h"
#include "app/util/json.h"

#include <optional>
#include <string_view>

namespace pv {

class JsonReader;

// Dates on the signaling wire: written in UTC with "Z" (or null), read leniently into local time.
Json wireDate(const std::optional<DateTime>& date);
std::optional<DateTime> readWireDate(const JsonReader& reader, std::string_view key);

}  // namespace pv
