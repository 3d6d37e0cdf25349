/*
 * Checks the snack host that shows short messages at the bottom of a window. showPvSnack reaches
 * the host from a widget nested below the same window, queues messages and shows each for three
 * seconds, timed by a manual clock. A widget with no host, or a null widget, makes the call do
 * nothing.
 */
#include <QWidget>
#include <gtest/gtest.h>

#include "app/engine/manual_clock.h"
#include "app/theme/pv_motion.h"
#include "app/ui/widgets/pv_snack_host.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

TEST(ShowPvSnack, WithoutAHostNothingHappens)
{
    QWidget window;
    auto* screen = new QWidget(&window);
    showPvSnack(screen, "This ID does not exist.");
    showPvSnack(nullptr, "x");
    EXPECT_EQ(PvSnackHost::of(screen), nullptr);
    // findChildren is recursive and only screen exists, so a count of one shows no bar widget was
    // created.
    EXPECT_TRUE(window.findChildren<QWidget*>().size() == 1) << "no bar was added";
}

TEST(ShowPvSnack, EachMessageShowsForThreeSecondsInTurn)
{
    ManualClock clock;
    QWidget window;
    window.resize(600, 400);
    PvMotion::setReduced(&window, true);
    auto* host = new PvSnackHost(&window, clock);
    // The screen is two levels below the window and is not inside the host, so the lookup reaches
    // the host through the shared window.
    auto* screen = new QWidget(new QWidget(&window));
    window.show();

    showPvSnack(screen, "first");
    showPvSnack(screen, "second");
    EXPECT_EQ(host->currentMessage(), "first");
    EXPECT_EQ(host->pendingCount(), 1);
    const QRect bar = host->barForTests()->geometry();
    // QRect right and bottom are inclusive, hence the minus one: a 600×400 window with 15 px side
    // margins and a 10 px bottom margin gives right 584 and bottom 389.
    EXPECT_EQ(bar.left(), 15);
    EXPECT_EQ(bar.right(), 600 - 15 - 1);
    EXPECT_EQ(bar.bottom(), 400 - 10 - 1);

    // At 2999 ms the first message is still up; one more millisecond reaches exactly 3 s and the
    // queued one takes over.
    clock.advance(2999ms);
    EXPECT_EQ(host->currentMessage(), "first");
    clock.advance(1ms);
    EXPECT_EQ(host->currentMessage(), "second");
    clock.advance(3s);
    EXPECT_EQ(host->currentMessage(), "");
    // Once the queue is empty no timer is left running.
    EXPECT_EQ(clock.activeTimers(), 0);
}

}  // namespace
}  // namespace pv
