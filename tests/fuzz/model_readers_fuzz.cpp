// The readers of the stored records: any JSON object reads or fails with FormatError, and what a
// record writes reads back as the same record.
#include "app/models/account.h"
#include "app/models/app_settings.h"
#include "app/models/connection_log_entry.h"
#include "app/models/contact.h"
#include "app/models/remote_peer.h"
#include "app/models/screen_info.h"
#include "app/models/session_record.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace {

template <class Record>
void check(const pv::Json& object)
{
    Record r;
    try {
        r = Record::fromJson(object);
    } catch (const pv::FormatError&) {
        return;
    }
    const std::string text = r.toJson().dump();
    if (!(Record::fromJson(pv::parseJsonObject(text)) == r)) __builtin_trap();
}

// Local times written without a zone are ambiguous in the hour a clock goes back; a fixed zone
// keeps the round trip exact.
const bool kUtc = [] {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)kUtc;
    pv::Json object;
    try {
        object = pv::parseJsonObject(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const pv::FormatError&) {
        return 0;
    }
    check<pv::AppSettings>(object);
    check<pv::Contact>(object);
    check<pv::SessionRecord>(object);
    check<pv::Account>(object);
    check<pv::ConnectionLogEntry>(object);
    check<pv::RemotePeer>(object);
    check<pv::ScreenInfo>(object);
    (void)pv::Contact::fromJson(pv::Json::object({{"name", object.dump()}})).initials();
    return 0;
}
