/*
 * Drives the primary and ghost buttons with Qt's test input and reads the targets their pressable
 * helper aims for: lift on hover and scale on press. Loading, reduced motion and a missing action
 * each switch part of that behaviour off.
 */
#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/theme/pv_motion.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_pressable.h"
#include "app/ui/widgets/pv_primary_button.h"

namespace pv {
namespace {

// Sends an enter event straight to the widget, so it counts as hovered without moving a real
// pointer.
void hover(QWidget* w)
{
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(w, &enter);
}

TEST(PvPrimaryButton, ALoadingButtonIgnoresClicksAndDoesNotLift)
{
    int pressed = 0;
    PvPrimaryButton button("Connect", [&] { ++pressed; });
    button.resize(120, 40);
    button.show();
    QSignalSpy clicked(&button, &QAbstractButton::clicked);

    // While loading, neither a click nor Space calls the action or emits clicked. Hover is still
    // tracked, but it gives no lift.
    button.setLoading(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(clicked.count(), 0);
    hover(&button);
    EXPECT_TRUE(button.pressable()->isHovered());
    EXPECT_EQ(button.pressable()->targetLift(), 0.0) << "no lift while loading";

    // Clearing loading restores the lift at once, because the button is still hovered.
    button.setLoading(false);
    EXPECT_EQ(button.pressable()->targetLift(), 1.0);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

TEST(PvPrimaryButton, PressingShrinksOnlyWithMotionAndWhenEnabled)
{
    PvPrimaryButton button("Go", [] {});
    button.resize(100, 40);
    button.show();
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(button.pressable()->targetScale(), 0.98);
    EXPECT_EQ(button.pressable()->targetLift(), 0.0) << "a pressed button does not float";
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(button.pressable()->targetScale(), 1.0);

    // With reduced motion, a press leaves the scale at 1.0.
    PvMotion::setReduced(&button, true);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(button.pressable()->targetScale(), 1.0);
    QTest::mouseRelease(&button, Qt::LeftButton);
}

// A ghost button made without an action is disabled, and so is its pressable, until setOnPressed
// gives it one.
TEST(PvGhostButton, WithoutAnActionItIsDisabled)
{
    PvGhostButton button("Offline");
    EXPECT_FALSE(button.isEnabled());
    EXPECT_FALSE(button.pressable()->isEnabled());
    int pressed = 0;
    button.setOnPressed([&] { ++pressed; });
    EXPECT_TRUE(button.isEnabled());
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

}  // namespace
}  // namespace pv
