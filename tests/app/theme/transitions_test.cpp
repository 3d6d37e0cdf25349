/*
 * Drives PvFadeThrough and PvPageStack on a real event loop. With reduced motion both switch at
 * once and leave no graphics effect on the page. Otherwise the fade keeps the old page shown while
 * it fades out, takes a new target mid-way and keeps every page alive. A pushed stack page carries
 * an effect until its transition ends.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/theme/pv_fade_through.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_page_stack.h"

namespace pv {
namespace {

// Runs the event loop until `done` or the time is up (animations run on real time).
template <typename Fn>
bool waitFor(Fn done, int ms = 2000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

struct FadeThroughFixture : ::testing::Test {
    QWidget root;
    // root is declared first, so it already exists when fade is built as its child.
    PvFadeThrough* fade = new PvFadeThrough(&root);
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) fade->addPage(new QWidget());
        root.resize(200, 200);
    }
};

TEST_F(FadeThroughFixture, WithReducedMotionTheSwitchIsImmediate)
{
    // The mark on root also covers fade, its child.
    PvMotion::setReduced(&root, true);
    fade->setIndex(2);
    EXPECT_EQ(fade->shownIndex(), 2);
    EXPECT_FALSE(fade->isAnimatingForTests());
    EXPECT_EQ(fade->page(2)->graphicsEffect(), nullptr);
}

TEST_F(FadeThroughFixture, OtherwiseTheOldPageLeavesFirstAndAllPagesStayAlive)
{
    QPointer<QWidget> first = fade->page(0);
    fade->setIndex(1);
    EXPECT_EQ(fade->shownIndex(), 0) << "the shown page fades out before the switch";
    EXPECT_TRUE(fade->isAnimatingForTests());
    fade->setIndex(2);  // re-targeted while leaving
    ASSERT_TRUE(waitFor([&] { return !fade->isAnimatingForTests(); }));
    EXPECT_EQ(fade->shownIndex(), 2);
    // QPointer clears itself when its widget is deleted, so a non-null value shows that the first
    // page survived.
    EXPECT_TRUE(first);
    EXPECT_EQ(fade->count(), 3);
}

TEST(PvPageStack, ReducedMotionPushesAndPopsWithoutTransition)
{
    QWidget root;
    PvMotion::setReduced(&root, true);
    auto* stack = new PvPageStack(&root);
    root.resize(300, 200);
    root.show();
    stack->push(new QWidget());
    QPointer<QWidget> page = new QWidget();
    stack->push(page);
    EXPECT_EQ(stack->top(), page.data());
    EXPECT_EQ(page->graphicsEffect(), nullptr) << "no transition";
    EXPECT_TRUE(stack->pop());
    EXPECT_FALSE(page) << "popped at once";
    EXPECT_FALSE(stack->pop()) << "the last page stays";
}

TEST(PvPageStack, PushedPagesFadeAndScaleIn)
{
    QWidget root;
    auto* stack = new PvPageStack(&root);
    root.resize(300, 200);
    root.show();
    stack->push(new QWidget());
    auto* page = new QWidget();
    stack->push(page);
    EXPECT_NE(page->graphicsEffect(), nullptr);
    // The effect being removed marks the end of the transition.
    ASSERT_TRUE(waitFor([&] { return page->graphicsEffect() == nullptr; }));
    // The curves: forward reaches 1 at 93 % of the route; backward stays at 0 for its first third.
    EXPECT_DOUBLE_EQ(PvFadeScaleTransition::value(0.93, false), 1.0);
    EXPECT_DOUBLE_EQ(PvFadeScaleTransition::value(0.33, true), 0.0);
    // At the half-way point the forward curve is ahead of the backward one.
    EXPECT_GT(PvFadeScaleTransition::value(0.5, false), PvFadeScaleTransition::value(0.5, true));
}

}  // namespace
}  // namespace pv
