/*
 * Covers the theme layer. pv() and pvIsDark read the semantic colour set from the nearest themed
 * ancestor and fall back to the light set, and PvText colours follow a theme re-applied to the
 * same root. PvSemantic::lerp blends two sets channel by channel, and PvMotion resolves reduced
 * motion from a tree mark before the environment variable. The PvCubic curves keep their end
 * points, and pvSegment clamps.
 */
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/theme/pv_cubic.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_theme.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {
namespace {

TEST(PvTheme, ViewsReadTheNearestThemeAndFallBackToTheLightSet)
{
    QWidget bare;
    auto* child = new QWidget(&bare);
    EXPECT_EQ(pv(child), PvSemantic::light()) << "no theme anywhere: the light set";
    EXPECT_FALSE(pvIsDark(child));

    QWidget dark;
    PvTheme::dark().apply(&dark);
    // The theme sits two parents up, so the lookup has to walk the ancestors and not stop at the
    // direct parent.
    auto* inner = new QWidget(new QWidget(&dark));
    EXPECT_EQ(pv(inner), PvSemantic::dark());
    EXPECT_TRUE(pvIsDark(inner));

    // A tree moved under another theme reads the new one at once.
    child->setParent(&dark);
    EXPECT_EQ(pv(child), PvSemantic::dark());
}

TEST(PvTheme, SwitchingTheThemeRecoloursTextsWithoutRebuildingThem)
{
    QWidget root;
    PvTheme::light().apply(&root);
    auto* body = new PvText(QStringLiteral("x"), PvTypography::bodyMedium(), &root);
    auto* muted = new PvText(QStringLiteral("y"), PvTypography::bodySmall(), &root);
    EXPECT_EQ(body->effectiveColor(), PvSemantic::light().text);
    EXPECT_EQ(muted->effectiveColor(), PvSemantic::light().textMuted);
    PvTheme::dark().apply(&root);
    EXPECT_EQ(body->effectiveColor(), PvSemantic::dark().text);
    EXPECT_EQ(muted->effectiveColor(), PvSemantic::dark().textMuted);
}

TEST(PvTheme, SemanticSetsInterpolatePerColour)
{
    // With t at 0 or 1, lerp returns exactly the end sets. At 0.5 each channel lands half-way,
    // within one unit for rounding.
    const PvSemantic mid = PvSemantic::lerp(PvSemantic::light(), PvSemantic::dark(), 0.5);
    EXPECT_EQ(PvSemantic::lerp(PvSemantic::light(), PvSemantic::dark(), 0), PvSemantic::light());
    EXPECT_EQ(PvSemantic::lerp(PvSemantic::light(), PvSemantic::dark(), 1), PvSemantic::dark());
    // white (255) and #131E33 meet half-way on every channel
    EXPECT_NEAR(mid.surface.red(), (255 + 0x13) / 2.0, 1);
    EXPECT_NEAR(mid.surface.blue(), (255 + 0x33) / 2.0, 1);
}

TEST(PvTheme, OutlinedButtonsUseTheLightControlBorderOnlyOnLight)
{
    // On light the outlined border is a fixed control colour, not the semantic border. On dark it
    // is the dark semantic border.
    EXPECT_EQ(PvTheme::light().outlinedBorder(), QColor(0xC9, 0xD3, 0xE6));
    EXPECT_EQ(PvTheme::dark().outlinedBorder(), PvSemantic::dark().border);
}

TEST(PvMotion, ATreeMarkWinsOverTheEnvironmentWhichWinsOverTheDesktop)
{
    QWidget root;
    auto* leaf = new QWidget(&root);
    ::setenv("PV_REDUCED_MOTION", "1", 1);
    EXPECT_TRUE(PvMotion::reduced(leaf));
    // An explicit false on the root overrides the variable for every descendant.
    PvMotion::setReduced(&root, false);
    EXPECT_FALSE(PvMotion::reduced(leaf));
    // Removing the mark hands the decision back to the variable, which is now 0.
    PvMotion::clearReduced(&root);
    ::setenv("PV_REDUCED_MOTION", "0", 1);
    EXPECT_FALSE(PvMotion::reduced(leaf));
    PvMotion::setReduced(leaf, true);
    EXPECT_TRUE(PvMotion::reduced(leaf));
}

TEST(PvCubic, SegmentsHoldTheirEndsAndTheBackCurveOvershoots)
{
    for (const PvCubic* c : {&PvCubic::easeOutCubic, &PvCubic::easeOut, &PvCubic::easeIn, &PvCubic::easeOutBack}) {
        EXPECT_DOUBLE_EQ(c->transform(0), 0);
        EXPECT_DOUBLE_EQ(c->transform(1), 1);
    }
    // pvSegment rescales t over the range 0.3 to 0.6 and clamps outside it. Both ends and any
    // out-of-range input give exactly 0 or 1.
    EXPECT_EQ(pvSegment(0.3, 0.3, 0.6), 0);
    EXPECT_EQ(pvSegment(0.6, 0.3, 0.6), 1);
    EXPECT_EQ(pvSegment(-1, 0.3, 0.6), 0);
    EXPECT_EQ(pvSegment(2, 0.3, 0.6), 1);
    // Samples the back curve at 101 points in steps of 0.01. Its highest value must pass 1.05.
    double peak = 0;
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, PvCubic::easeOutBack.transform(i / 100.0));
    EXPECT_GT(peak, 1.05);
    // Ease-out runs ahead of linear, ease-in behind it.
    EXPECT_GT(PvCubic::easeOutCubic.transform(0.3), 0.5);
    EXPECT_LT(PvCubic::easeIn.transform(0.3), 0.3);
}

}  // namespace
}  // namespace pv
