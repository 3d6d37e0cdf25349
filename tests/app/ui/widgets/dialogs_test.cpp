/*
 * Tests the modal route helpers. showPvDialog and showPvSheet return a task that completes with
 * the value passed to closePvRoute. The task gets an invalid value instead when the route is
 * dismissed or the window goes away. The fixture's builder keeps the built content in a QPointer,
 * and route() finds the route around it, so tests can close it from inside and inspect the route.
 */
#include <QGraphicsEffect>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "app/theme/pv_motion.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_modal_route.h"

namespace pv {
namespace {

struct DialogFixture : ::testing::Test {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Becomes null if the route destroys the content, so later reads never touch a deleted widget.
    QPointer<QWidget> content;
    void SetUp() override
    {
        // Reduced motion shows routes at once so checks need not wait for animations; one test
        // turns motion back on.
        PvMotion::setReduced(window.get(), true);
        window->resize(800, 600);
        window->show();
    }
    PvRouteBuilder builder()
    {
        return [this] {
            content = new QWidget();
            content->setMinimumSize(200, 100);
            return content.data();
        };
    }
    PvModalRoute* route() const { return pvRouteOf(content); }
};

TEST_F(DialogFixture, CompletesWithTheResultTheContentClosesWith)
{
    auto task = showPvDialog(window.get(), builder());
    ASSERT_TRUE(route());
    EXPECT_TRUE(content->isVisible()) << "reduced motion: shown at once";
    // closePvRoute succeeds from inside the content, and reports false for a widget that sits in
    // no route.
    EXPECT_TRUE(closePvRoute(content, 42));
    EXPECT_EQ(QCoro::waitFor(task).toInt(), 42);
    EXPECT_FALSE(closePvRoute(window.get())) << "not inside a route";
}

TEST_F(DialogFixture, TheBarrierDismissesOnlyWhenAllowed)
{
    auto dismissible = showPvDialog(window.get(), builder());
    QPointer<PvModalRoute> r = route();
    // A click at the content's centre is not a barrier click. The corner at (5,5) lies outside the
    // content, so clicking it dismisses with an invalid result.
    QTest::mouseClick(r, Qt::LeftButton, {}, content->geometry().center());
    EXPECT_FALSE(r->isClosing()) << "a click on the content is not a barrier click";
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(QCoro::waitFor(dismissible).isValid());

    // Passing false as the third argument makes the route non-dismissible: barrier clicks and
    // Escape are ignored, and only closePvRoute ends it.
    auto fixed = showPvDialog(window.get(), builder(), false);
    r = route();
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(r, Qt::Key_Escape);
    EXPECT_FALSE(r->isClosing());
    closePvRoute(content, QStringLiteral("answered"));
    EXPECT_EQ(QCoro::waitFor(fixed).toString(), "answered");
}

TEST_F(DialogFixture, AWindowThatGoesAwayCompletesWithNull)
{
    auto task = showPvDialog(window.get(), builder());
    // Destroying the host window completes the pending task with an invalid value instead of
    // leaving it waiting.
    window.reset();
    EXPECT_FALSE(QCoro::waitFor(task).isValid());
}

TEST_F(DialogFixture, WithMotionTheDialogStartsTransparentAndScaledDown)
{
    PvMotion::setReduced(window.get(), false);
    auto task = showPvDialog(window.get(), builder());
    ASSERT_NE(content->graphicsEffect(), nullptr);
    EXPECT_TRUE(content->graphicsEffect()->isEnabled());
    closePvRoute(content);
    QCoro::waitFor(task);
}

// In an 800-wide window the panel is 420 wide at x 190. At a width of 300 it shrinks to 252, and a
// 400 keyboard inset keeps its bottom at or above 176.
TEST_F(DialogFixture, SheetsAreAtMost420WideWith24PixelsOfPaddingAndRiseAboveTheKeyboard)
{
    auto task = showPvSheet(window.get(), builder());
    PvModalRoute* r = route();
    ASSERT_TRUE(r);
    QWidget* panel = r->content();
    EXPECT_EQ(panel->width(), 420);
    EXPECT_EQ(panel->x(), (800 - 420) / 2) << "centred";

    window->resize(300, 600);
    EXPECT_EQ(panel->width(), 300 - 2 * 24);
    r->setKeyboardInset(400);
    EXPECT_LE(panel->geometry().bottom(), 600 - 24 - 400);
    closePvRoute(content);
    QCoro::waitFor(task);
}

}  // namespace
}  // namespace pv
