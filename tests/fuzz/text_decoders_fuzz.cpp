// The small text decoders every reader of the core leans on: dates, Base64 and the JSON readers.
#include "app/util/base64.h"
#include "app/util/date_time.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto d = pv::DateTime::tryParse(text)) {
        // What we write must read back as the same instant.
        if (pv::DateTime::tryParse(d->toIso8601()) != d) __builtin_trap();
    }
    try {
        const pv::Bytes b = pv::base64::decode(text);
        if (pv::base64::decode(pv::base64::encode(b)) != b) __builtin_trap();
    } catch (const pv::FormatError&) {
    }
    try {
        const pv::Json j = pv::parseJsonObject(text);
        const pv::JsonReader r(j);
        for (const auto& [key, value] : j.items()) {
            try {
                (void)r.string(key);
            } catch (const pv::FormatError&) {
            }
            try {
                (void)r.integer(key);
            } catch (const pv::FormatError&) {
            }
            try {
                (void)r.stringList(key);
            } catch (const pv::FormatError&) {
            }
            (void)r.text(key);
        }
    } catch (const pv::FormatError&) {
    }
    return 0;
}
