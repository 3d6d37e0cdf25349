/*
 * Checks the ID box's copy button. Each press calls the copy callback and shows the copied label
 * for 1200 ms on a manual clock, timed from the first press. The fixture owns the box through a
 * unique_ptr, so a test can destroy it and check that its timer is gone.
 */
#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/engine/manual_clock.h"
#include "app/ui/widgets/pv_id_box.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

struct IdBoxFixture : ::testing::Test {
    ManualClock clock;
    int copies = 0;
    std::unique_ptr<PvIdBox> box =
        std::make_unique<PvIdBox>(clock, "482 913 675", "Copy", "Copied", [this] { ++copies; });
    // click() through QAbstractButton triggers the button without any mouse input.
    void press() { static_cast<QAbstractButton*>(box->copyButton())->click(); }
};

TEST_F(IdBoxFixture, CopiedShowsFor1200Milliseconds)
{
    EXPECT_EQ(box->buttonLabel(), "Copy");
    press();
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(box->buttonLabel(), "Copied");
    clock.advance(1199ms);
    EXPECT_TRUE(box->isCopied());
    clock.advance(1ms);
    EXPECT_EQ(box->buttonLabel(), "Copy");
}

// The label returns 1200 ms after the first press even though a second press came at 600 ms, and
// no timer remains at 1800 ms.
TEST_F(IdBoxFixture, ASecondPressCopiesAgainButTheFirstPeriodEndsTheLabel)
{
    press();
    clock.advance(600ms);
    press();
    EXPECT_EQ(copies, 2);
    clock.advance(600ms);
    EXPECT_FALSE(box->isCopied()) << "the first period is over";
    clock.advance(600ms);
    EXPECT_FALSE(box->isCopied());
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(IdBoxFixture, NothingHappensAfterTheBoxIsGone)
{
    press();
    // Destroying the box cancels its pending label timer.
    box.reset();
    EXPECT_EQ(clock.activeTimers(), 0);
    clock.advance(2s);  // must not touch the destroyed box
}

TEST(PvIdBox, AnEmptyIdShowsDashes)
{
    ManualClock clock;
    PvIdBox box(clock);
    EXPECT_EQ(box.shownId(), "--- --- ---");
    box.setId("123 456 789");
    EXPECT_EQ(box.shownId(), "123 456 789");
}

}  // namespace
}  // namespace pv
