// The smaller records: Account, ConnectionLogEntry, RemotePeer, ScreenInfo.
#include "app/models/account.h"
#include "app/models/connection_log_entry.h"
#include "app/models/remote_peer.h"
#include "app/models/screen_info.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(Account, ReadsDefaultsAndWritesItsKeysInOrder)
{
    // An empty object reads as the default Account, whose locale is "fr".
    EXPECT_EQ(Account::fromJson(parseJsonObject("{}")), Account{});
    EXPECT_EQ(Account{}.locale, "fr");

    // The numeric id 17 is read as "17" and written back as a string.
    const Account a = Account::fromJson(parseJsonObject(
        R"({"id": 17, "email": "a@example.org", "display_name": "Ana", "totp_enabled": true, "locale": "en"})"));
    EXPECT_EQ(
        a, (Account{.id = "17", .email = "a@example.org", .displayName = "Ana", .totpEnabled = true, .locale = "en"}));
    EXPECT_EQ(a.toJson().dump(),
              R"({"id":"17","email":"a@example.org","display_name":"Ana","totp_enabled":true,"locale":"en"})");
    // A bool given as a string fails the read.
    EXPECT_THROW(Account::fromJson(parseJsonObject(R"({"totp_enabled": "no"})")), FormatError);
}

TEST(ConnectionLogEntry, WritesLocalTimeWithoutZoneAndReadsItBack)
{
    test::ScopedTimeZone tz("Europe/Paris");
    // 13:27:05.123 UTC in Paris winter time (UTC+1) is written as 14:27:05.123 local.
    const ConnectionLogEntry e{.at = DateTime::utc({2026, 12, 15, 13, 27, 5, 123, 0}),
                               .event = "refused",
                               .remote = "123456782",
                               .detail = "busy"};
    const Json j = e.toJson();
    EXPECT_EQ(j.dump(), R"({"at":"2026-12-15T14:27:05.123","event":"refused","remote":"123456782","detail":"busy"})");

    const ConnectionLogEntry back = ConnectionLogEntry::fromJson(parseJsonObject(j.dump()));
    // The read-back time is local but marks the same instant.
    EXPECT_TRUE(back.at.isAtSameMomentAs(e.at));
    EXPECT_FALSE(back.at.isUtc());
    // Encoding the read-back entry gives the same JSON.
    EXPECT_EQ(back.toJson(), j);
}

TEST(ConnectionLogEntry, MissingOrUnparsableTimeIsNow)
{
    // Missing or unparsable "at" falls back to the current time, so it must lie between before and
    // after.
    const DateTime before = DateTime::now();
    const auto missing = ConnectionLogEntry::fromJson(parseJsonObject(R"({"event": "expired"})"));
    const auto bad = ConnectionLogEntry::fromJson(parseJsonObject(R"({"at": "31/12/2026"})"));
    const DateTime after = DateTime::now();
    for (const auto& e : {missing, bad}) {
        EXPECT_GE(e.at, before);
        EXPECT_LE(e.at, after);
    }
    EXPECT_EQ(missing.event, "expired");
    // A bad time text is tolerated, but a wrong-typed field still throws.
    EXPECT_THROW(ConnectionLogEntry::fromJson(parseJsonObject(R"({"detail": 1})")), FormatError);
}

TEST(RemotePeer, PlatformIsWrittenOnlyWhenSet)
{
    // With no platform the key is left out entirely rather than written as null.
    RemotePeer p{.pvId = "123456782", .name = "Ana", .initials = "A", .pubkey = "AAAA"};
    EXPECT_EQ(p.toJson().dump(), R"({"pv_id":"123456782","name":"Ana","initials":"A","pubkey":"AAAA"})");
    p.platform = "linux";
    EXPECT_EQ(p.toJson().dump(),
              R"({"pv_id":"123456782","name":"Ana","initials":"A","pubkey":"AAAA","platform":"linux"})");
    EXPECT_EQ(RemotePeer::fromJson(p.toJson()), p);
    // An empty object reads as the default RemotePeer.
    EXPECT_EQ(RemotePeer::fromJson(parseJsonObject("{}")), RemotePeer{});
    EXPECT_THROW(RemotePeer::fromJson(parseJsonObject(R"({"pubkey": 1})")), FormatError);
}

TEST(ScreenInfo, NumbersTruncateAndSourceIdStaysOutOfJson)
{
    // Fractional numbers are truncated: index 1.7 becomes 1 and width 1920.0 becomes 1920.
    const ScreenInfo s = ScreenInfo::fromJson(
        parseJsonObject(R"({"index": 1.7, "name": "HDMI-1", "width": 1920.0, "height": 1080, "primary": true})"));
    EXPECT_EQ(s, (ScreenInfo{.index = 1, .name = "HDMI-1", .width = 1920, .height = 1080, .primary = true}));

    ScreenInfo withSource = s;
    withSource.sourceId = "screen:0";
    // sourceId is not written, so reading the JSON back gives s without it.
    EXPECT_EQ(withSource.toJson().dump(), R"({"index":1,"name":"HDMI-1","width":1920,"height":1080,"primary":true})");
    EXPECT_EQ(ScreenInfo::fromJson(withSource.toJson()), s);
    // A number given as a string is rejected.
    EXPECT_THROW(ScreenInfo::fromJson(parseJsonObject(R"({"width": "1920"})")), FormatError);
}

}  // namespace
}  // namespace pv
