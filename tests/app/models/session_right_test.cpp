/*
 * Checks that session rights and transports convert between enum and name by exact, case-sensitive
 * match. A rights list silently drops entries it cannot read, but throws when the key holds
 * something other than an array.
 */
#include "app/models/session_right.h"
#include "app/models/transport.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(SessionRight, NamesParseExactlyAndListsDropTheRest)
{
    // Every right's name must parse back to the same right, so names and parsing stay in step when
    // a right is added.
    for (const SessionRight r : kAllSessionRights) EXPECT_EQ(parseSessionRight(sessionRightName(r)), r);
    EXPECT_FALSE(parseSessionRight("Control"));
    EXPECT_FALSE(parseSessionRight(" files"));
    EXPECT_FALSE(parseSessionRight(""));

    // The list mixes a valid name, a wrong-case name, a number, null and an object. Only "record",
    // "control" and "files" survive, in their original order.
    const Json j = parseJsonObject(R"({"rights": ["record", "control", "CONTROL", 3, null, {"a": 1}, "files"]})");
    const auto rights = readSessionRights(JsonReader(j), "rights");
    EXPECT_EQ(rights, (std::vector<SessionRight>{SessionRight::record, SessionRight::control, SessionRight::files}));
    EXPECT_EQ(sessionRightsToJson(rights).dump(), R"(["record","control","files"])");

    // A missing key gives an empty list rather than an error.
    EXPECT_TRUE(readSessionRights(JsonReader(parseJsonObject("{}")), "rights").empty());
    EXPECT_THROW(readSessionRights(JsonReader(parseJsonObject(R"({"rights": "control"})")), "rights"), FormatError);
}

TEST(Transport, NamesRoundTripAndAnythingElseIsUnknown)
{
    for (const Transport t : {Transport::p2p, Transport::relay, Transport::unknown})
        EXPECT_EQ(transportFromName(transportName(t)), t);
    // Transport names are case-sensitive too. Any text that is not exactly a known name maps to
    // unknown.
    EXPECT_EQ(transportFromName("P2P"), Transport::unknown);
}

}  // namespace
}  // namespace pv
