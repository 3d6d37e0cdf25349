/*
 * Table tests for two static helpers of the session view. DockSnapper places a 48-pixel mark
 * against the nearest edge of an area, 12 pixels in. remote_paths joins and climbs paths on both
 * backslash and slash hosts.
 */
#include <gtest/gtest.h>

#include "app/ui/session/dock_snapper.h"
#include "app/ui/session/remote_paths.h"

namespace pv {
namespace {

TEST(DockSnapper, SnapsToTheNearestEdgeTwelvePixelsIn)
{
    const QSizeF mark(48, 48);
    const QSizeF area(1000, 600);
    struct Case {
        QPointF centre;
        DockPosition expected;
    };
    // Both the cases and the results use top-left corners. Centre (100,300) becomes (76,276) and
    // snaps to x 12. A right or bottom dock sits at 1000−48−12 = 940 or 600−48−12 = 540.
    const std::vector<Case> cases = {
        {{100, 300}, {DockEdge::left, {12, 276}}},
        {{500, 40}, {DockEdge::top, {476, 12}}},
        {{990, 590}, {DockEdge::right, {940, 540}}},  // right and bottom tie on 10: right comes first
        {{500, 580}, {DockEdge::bottom, {476, 540}}},
    };
    for (const Case& c : cases) {
        const DockPosition got = DockSnapper::snap(c.centre - QPointF(24, 24), mark, area);
        EXPECT_EQ(got, c.expected) << got.toString().toStdString();
    }
    // The middle of a square ties everywhere: left wins.
    EXPECT_EQ(DockSnapper::snap({476, 476}, mark, {1000, 1000}).edge, DockEdge::left);
    // The starting place is on the right edge, at the same x of 940 as any right dock.
    EXPECT_EQ(DockSnapper::initial(area), (DockPosition{DockEdge::right, {940, 252}}));
}

// Join adds the separator the base uses unless the base already ends with one. Parent drops a
// trailing separator, and it returns "" once only a root or a single part would be left.
TEST(RemotePaths, JoinAndParentOnBothKindsOfHosts)
{
    EXPECT_EQ(remote_paths::join("", "C:\\"), "C:\\");
    EXPECT_EQ(remote_paths::join("C:\\", "Users"), "C:\\Users");
    EXPECT_EQ(remote_paths::join("C:\\Users", "Ann"), "C:\\Users\\Ann");
    EXPECT_EQ(remote_paths::join("/", "home"), "/home");
    EXPECT_EQ(remote_paths::join("/home", "ann"), "/home/ann");
    EXPECT_EQ(remote_paths::parent("C:\\Users\\Ann"), "C:\\Users");
    EXPECT_EQ(remote_paths::parent("C:\\Users"), "C:");
    EXPECT_EQ(remote_paths::parent("C:\\"), "");
    EXPECT_EQ(remote_paths::parent("/home"), "");
    EXPECT_EQ(remote_paths::parent("/home/ann/"), "/home");
}

}  // namespace
}  // namespace pv
