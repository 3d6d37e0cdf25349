/*
 * Tests the session history record's JSON form: times are written in UTC and read back in local
 * time, directions and transports are matched by exact name, and missing or unparsable values fall
 * back to defaults. Only a key holding a value of the wrong JSON type makes the read throw.
 */
#include "app/models/session_record.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(SessionRecord, WritesUtcAndReadsBackLocalToTheMicrosecond)
{
    // The zone is pinned so the local-to-UTC conversion below gives the same text on every
    // machine.
    test::ScopedTimeZone tz("Europe/Paris");
    const SessionRecord r{
        .id = "6f1c2b1e-0000-4000-8000-000000000001",
        .remotePvId = "123456782",
        .remoteName = "Ana",
        .direction = SessionDirection::incoming,
        .startedAt = DateTime::local({2026, 3, 29, 12, 0, 0, 1, 2}),
        .durationS = 754,
        .transport = Transport::relay,
    };
    const Json j = r.toJson();
    // Keys come out in declaration order with snake_case names. In Paris, 12:00 local on that date
    // is written as 10:00 UTC with the "Z" suffix.
    EXPECT_EQ(j.dump(),
              R"({"id":"6f1c2b1e-0000-4000-8000-000000000001","remote_pv_id":"123456782","remote_name":"Ana",)"
              R"("direction":"in","started_at":"2026-03-29T10:00:00.001002Z","duration_s":754,"transport":"relay"})");

    const SessionRecord back = SessionRecord::fromJson(parseJsonObject(j.dump()));
    // The record read back must equal the original, which was built in local time. That only holds
    // if reading converts the UTC text back to local time.
    EXPECT_EQ(back, r);
    EXPECT_FALSE(back.startedAt.isUtc());
}

TEST(SessionRecord, EnumerationsReadByExactName)
{
    struct Case {
        const char* json;
        SessionDirection direction;
        Transport transport;
    };
    for (const Case& c : std::initializer_list<Case>{
             {R"({"direction": "in", "transport": "p2p"})", SessionDirection::incoming, Transport::p2p},
             {R"({"direction": "IN", "transport": "RELAY"})", SessionDirection::outgoing, Transport::unknown},
             {R"({"direction": "out", "transport": "relay"})", SessionDirection::outgoing, Transport::relay},
             {R"({"direction": "sideways", "transport": "tcp"})", SessionDirection::outgoing, Transport::unknown},
             {R"({})", SessionDirection::outgoing, Transport::unknown},
         }) {
        SCOPED_TRACE(c.json);
        const SessionRecord r = SessionRecord::fromJson(parseJsonObject(c.json));
        EXPECT_EQ(r.direction, c.direction);
        EXPECT_EQ(r.transport, c.transport);
    }
}

TEST(SessionRecord, DefaultsAndNumberForms)
{
    // When "started_at" is missing or unreadable, the record takes the current time. Bracketing
    // the reads between two clock samples checks this without needing an exact value.
    const DateTime before = DateTime::now();
    const SessionRecord missing = SessionRecord::fromJson(parseJsonObject(R"({"id": 7, "duration_s": 12.9})"));
    const SessionRecord unparsable = SessionRecord::fromJson(parseJsonObject(R"({"started_at": "soon"})"));
    const DateTime after = DateTime::now();
    // A numeric id is turned into its decimal text, and a fractional duration is cut down: 12.9
    // becomes 12.
    EXPECT_EQ(missing.id, "7");
    EXPECT_EQ(missing.durationS, 12);
    for (const SessionRecord& r : {missing, unparsable}) {
        EXPECT_GE(r.startedAt, before);
        EXPECT_LE(r.startedAt, after);
        EXPECT_FALSE(r.startedAt.isUtc());
    }
}

TEST(SessionRecord, WrongTypesFailTheRead)
{
    // A numeric "started_at" throws, while the unreadable string "soon" above only falls back to
    // now. Leniency covers text only, not the wrong JSON type.
    for (const char* text : {R"({"duration_s": "5"})", R"({"direction": 1})", R"({"transport": 0})",
                             R"({"started_at": 1700000000})", R"({"remote_name": []})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SessionRecord::fromJson(parseJsonObject(text)), FormatError);
    }
}

}  // namespace
}  // namespace pv
