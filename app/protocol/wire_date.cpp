/*
 * Converts optional dates between wire and memory. A date is written as UTC ISO 8601 or null, and
 * read through JsonReader::date into local time, with none when absent.
 */
#include "app/protocol/wire_date.h"

#include "app/util/json_reader.h"

namespace pv {

Json wireDate(const std::optional<DateTime>& date)
{
    return date ? Json(date->toUtc().toIso8601()) : Json(nullptr);
}

std::optional<DateTime> readWireDate(const JsonReader& reader, std::string_view key)
{
    const auto d = reader.date(key);
    if (!d) return std::nullopt;
    return d->toLocal();
}

}  // namespace pv
