// The centre of a round strategy picked in a side view and typed, without a
// window: which coordinates a click sets, where the mark lies, the fields.
#include <gtest/gtest.h>

#include "dialogs/project/StrategyCentreValues.h"
#include "dialogs/sideview/CentreMark.h"
#include "InchRoundTrip.h"

namespace {

using namespace kx;

// Checks the centre of a round strategy on its three ways: picked as a pixel in a side view, drawn
// as a mark and typed into a field. The mapping built here, 2 pixels per unit about the centre 10,
// 20, 30 in a 300 x 200 window, serves the picking and the mark. StrategyCentreValues works on the
// caller's own x and y, so the typing tests look at those variables directly after each call.
SideViewMapping MappingOf(int direction)
{
    SideViewMapping m;
    m.Update(direction, 2.0, Point3D(10, 20, 30), 0, 0, 300, 200);
    return m;
}

TEST(StrategyCentre, AClickSetsTheCoordinatesTheViewShows)
{
    struct Case {
        int direction;
        bool x, y;
    } cases[] = {{kSideTop, true, true},   {kSideBottom, true, true}, {kSideFront, true, false},
                 {kSideBack, true, false}, {kSideRight, false, true}, {kSideLeft, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        const SideViewMapping m = MappingOf(c.direction);
        // Start values that the click cannot produce, so a changed variable shows which coordinate
        // was set. From the top, pixel 40, 60 is X 10 + (40 - 150) / 2 = -45 and Y 20 + (100 - 60)
        // / 2 = 40.
        double x = -100, y = -200;
        PickCentre(m, {40, 60}, x, y);
        EXPECT_EQ(x != -100, c.x);
        EXPECT_EQ(y != -200, c.y);
        if (x != -100)
            EXPECT_DOUBLE_EQ(x, m.ScreenToModelX(40));
        // Y runs down the window from top and bottom but across it from the sides, so there it
        // comes from the pixel's x.
        if (y != -200)
            EXPECT_DOUBLE_EQ(y, IsTopOrBottom(c.direction) ? m.ScreenToModelY(60) : m.ScreenToModelX(40));
    }
}

TEST(StrategyCentre, TheMarkCrossesAtTheCentresPixel)
{
    const SideViewMapping top = MappingOf(kSideTop);
    const auto lines = CentreMarkLines(top, 12, 18, 200);
    ASSERT_EQ(lines.size(), 2u);
    // The centre 12, 18 falls on pixel 154, 104, so the level line runs from 129 to 179.
    const ScreenPoint c{top.ModelToScreenX(12), top.ModelToScreenY(18)};
    EXPECT_EQ(lines[0].from, (ScreenPoint{c.x - 25, c.y}));
    EXPECT_EQ(lines[0].to, (ScreenPoint{c.x + 25, c.y}));
    EXPECT_EQ(lines[1].from, (ScreenPoint{c.x, c.y - 25}));
    // Across X the centre is a line: upright through 0.4 of the height,
    // at the Y the view shows.
    const SideViewMapping right = MappingOf(kSideRight);
    const auto side = CentreMarkLines(right, 12, 18, 200);
    // 0.4 of the height 200 is 80 pixels each way from the middle of the window, whatever the
    // centre's own height.
    EXPECT_EQ(side[1].from, (ScreenPoint{right.ModelToScreenX(18), 100 - 80}));
    EXPECT_EQ(side[1].to, (ScreenPoint{right.ModelToScreenX(18), 100 + 80}));
}

TEST(StrategyCentre, TypingTheCurrentValueChangesNothing)
{
    double x = 5, y = 7;
    EditorNumbers numbers;
    StrategyCentreValues v(x, y, numbers);
    EXPECT_EQ(v.Shown(0), "5.00");
    EXPECT_FALSE(v.Type(0, "5"));
    EXPECT_TRUE(v.Type(0, "6.5"));
    EXPECT_EQ(x, 6.5);
    EXPECT_EQ(y, 7);
    for (const char* text : {"inf", "nan", "-inf", "x"}) {
        SCOPED_TRACE(text);
        // Put back to 7 because typing a value that is already there returns false, and each text
        // here is stored as 0.
        y = 7;
        EXPECT_TRUE(v.Type(1, text));
        EXPECT_EQ(y, 0.0) << "no number is 0, never infinite";
    }
    v.SetCentre(1, 2);
    EXPECT_EQ(v.Shown(1), "2.00");
}

TEST(StrategyCentre, RelativeDisplayAndTheTitle)
{
    double x = 5, y = 7;
    EditorNumbers numbers;
    numbers.relative = true;
    numbers.offset[0] = 10;
    StrategyCentreValues v(x, y, numbers);
    EXPECT_EQ(v.Shown(0), "15.00");
    // The offset is taken off what is typed: 20 - 10 = 10.
    EXPECT_TRUE(v.Type(0, "20"));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(v.Title("temp", "Roughing"), "Set Centre Of Operation 'Roughing' Of Part 'temp'");
}

// In inch the centre shows inch, also relative to the part's translation;
// left alone it stays as it was, and a typed one is read in inch.
TEST(StrategyCentre, InchShowsTheCentreAndAnUntouchedOneStaysAsItWas)
{
    for (const bool relative : {false, true}) {
        SCOPED_TRACE(relative);
        // Neither number can be shown exactly with four decimals. If showing a field wrote its
        // text back, both would change, and the exact comparisons below would fail.
        double x = 12.3456789, y = -0.0000001;
        const double given[2] = {x, y};
        const double translation[3] = {25.4, 0.0, 0.0};
        EditorNumbers numbers;
        numbers.unitFactor = kxtest::kInch;
        numbers.format = "%.4f";
        numbers.relative = relative;
        for (int i = 0; i < 3; ++i)
            numbers.offset[i] = translation[i] * numbers.unitFactor;
        StrategyCentreValues v(x, y, numbers);
        const double offset = relative ? 1.0 : 0.0;
        // Half a unit of the fourth decimal is the most that rounding the text can lose.
        EXPECT_NEAR(ParseDouble(v.Shown(0)), given[0] * kxtest::kInch + offset, 0.00005) << v.Shown(0);
        EXPECT_NEAR(ParseDouble(v.Shown(1)), given[1] * kxtest::kInch, 0.00005) << v.Shown(1);
        EXPECT_EQ(x, given[0]);
        EXPECT_EQ(y, given[1]);
        // Relative to the offset of 1 inch, a typed 2 means 1 inch, so both cases store 25.4 mm.
        EXPECT_TRUE(v.Type(0, relative ? "2" : "1"));
        EXPECT_DOUBLE_EQ(x, 25.4);
        EXPECT_EQ(y, given[1]);
    }
}

} // namespace
