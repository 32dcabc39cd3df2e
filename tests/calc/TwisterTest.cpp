#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "calc/Twister.h"

namespace kx {
namespace {

constexpr double kTestPi = 3.141592653589793;

BoundingBox Box(double minX, double minY, double maxX, double maxY)
{
    BoundingBox b;
    b.SetMinMax(minX, minY, 0.0, maxX, maxY, 1.0);
    return b;
}

// The direction of a ray as the layout places its cells.
double Direction(const Twister& t, int ray)
{
    double x = 0.0;
    double y = 0.0;
    t.GetCellPositionAbsolute(10, ray, x, y);
    return std::atan2(y - t.GetCentre().y, x - t.GetCentre().x);
}

// Two directions are the same line from the centre.
void ExpectSameDirection(double a, double b)
{
    EXPECT_NEAR(std::cos(a), std::cos(b), 1e-9);
    EXPECT_NEAR(std::sin(a), std::sin(b), 1e-9);
}

struct Layout {
    Twister t;
    bool Build(const BoundingBox& area, Point2D centre, bool coverCorners = true, bool spiral = false,
               bool thin = false, bool rayOrder = true, bool passOrder = true, double cellStep = 0.5,
               double arcStep = 0.5)
    {
        return t.Build(cellStep, arcStep, 0.0, area, area, centre, coverCorners, rayOrder, passOrder, spiral, thin,
                       false);
    }
};

struct RangeCase {
    const char* name;
    double cx, cy;
    double first, last; // directions of the first and last ray
    bool inside;
};

class AngleRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(AngleRanges, RaysSpanTheAreaSeenFromTheCentre)
{
    const RangeCase c = GetParam();
    Layout l;
    ASSERT_TRUE(l.Build(Box(0, 0, 20, 10), Point2D{c.cx, c.cy}));
    const Twister& t = l.t;
    ASSERT_GE(t.GetRayCount(), 2);
    EXPECT_EQ(t.IsCentreInside(), c.inside);
    ExpectSameDirection(Direction(t, 0), c.first);
    ExpectSameDirection(Direction(t, t.GetRayCount() - 1), c.last);
    for (int i = 0; i < t.GetRayCount(); ++i) {
        if (c.inside || t.IsCentreOnBoundary())
            EXPECT_EQ(t.GetStartDistance(i), 0.0) << i;
        if (i > 0) {
            // Descending, never more than a quarter of PI apart.
            double step = std::remainder(Direction(t, i - 1) - Direction(t, i), 2 * kTestPi);
            EXPECT_GE(step, 0.0) << i;
            EXPECT_LE(step, kTestPi / 4 + 1e-12) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AngleRanges,
    ::testing::Values(RangeCase{"Inside", 8, 4, 2 * kTestPi, 0, true},
                      RangeCase{"OnLowerEdge", 8, 0, kTestPi, 0, false},
                      RangeCase{"OnLeftEdge", 0, 4, kTestPi / 2, -kTestPi / 2, false},
                      RangeCase{"AtCornerMinMin", 0, 0, kTestPi / 2, 0, false},
                      RangeCase{"AtCornerMaxMax", 20, 10, 1.5 * kTestPi, kTestPi, false},
                      RangeCase{"BelowTheArea", 10, -5, std::atan2(5, -10), std::atan2(5, 10), false},
                      RangeCase{"LeftOfTheArea", -5, 5, std::atan2(5, 5), std::atan2(-5, 5), false}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(Twister, CellsLieAlongTheirRay)
{
    Layout l;
    ASSERT_TRUE(l.Build(Box(0, 0, 20, 10), Point2D{8, 4}));
    const Twister& t = l.t;
    for (int i = 0; i < t.GetRayCount(); ++i) {
        const double a = Direction(t, i);
        double x = 0.0;
        double y = 0.0;
        t.GetCellPositionAbsolute(3, i, x, y);
        EXPECT_NEAR(x, 8 + 1.5 * std::cos(a), 1e-12);
        EXPECT_NEAR(y, 4 + 1.5 * std::sin(a), 1e-12);
        // The last cell reaches the area's edge on that ray.
        t.GetCellPositionAbsolute(t.GetLastCell(i), i, x, y);
        EXPECT_TRUE(x <= 0 + 1e-9 || x >= 20 - 1e-9 || y <= 0 + 1e-9 || y >= 10 - 1e-9 || t.GetEndDistance(i) == 0.0)
            << i;
    }
}

TEST(Twister, WithoutCornerCoverageRaysEndAtTheFarthestSideDistance)
{
    Layout l;
    ASSERT_TRUE(l.Build(Box(0, 0, 20, 10), Point2D{8, 4}, false));
    const Twister& t = l.t;
    const double f = 12.0; // from x = 8 to the side x = 20
    const double g = 2 * std::atan(0.5 * 0.5 / f);
    for (int i = 0; i < t.GetRayCount(); ++i) {
        EXPECT_LE(t.GetEndDistance(i), f + 1e-12);
        if (i > 0)
            EXPECT_LE(std::remainder(Direction(t, i - 1) - Direction(t, i), 2 * kTestPi), g + 1e-12);
    }
}

TEST(Twister, AShiftedRayThatMissesAdvancesByAQuarterOfPi)
{
    Layout l;
    // A strip thinner than half the arc step, the centre on its lower edge.
    ASSERT_TRUE(l.Build(Box(0, 0, 10, 0.1), Point2D{5, 0}, true, false, false, true, true, 0.5, 1.0));
    ExpectSameDirection(Direction(l.t, 0), kTestPi);
    ExpectSameDirection(Direction(l.t, 1), 0.75 * kTestPi);
}

TEST(Twister, SpiralOffsetGrowsByOneStepPerTurn)
{
    Layout l;
    ASSERT_TRUE(l.Build(Box(0, 0, 20, 10), Point2D{8, 4}, true, true));
    const Twister& t = l.t;
    EXPECT_EQ(t.GetSpiralOffset(0), 0.0);
    EXPECT_NEAR(t.GetSpiralOffset(t.GetRayCount() - 1), 0.5, 1e-12);
    for (int i = 1; i < t.GetRayCount(); ++i)
        EXPECT_GE(t.GetSpiralOffset(i), t.GetSpiralOffset(i - 1));
    // Reversed order: the last ray is the reference.
    ASSERT_TRUE(l.Build(Box(0, 0, 20, 10), Point2D{8, 4}, true, true, false, true, false));
    EXPECT_EQ(l.t.GetSpiralOffset(l.t.GetRayCount() - 1), 0.0);
    EXPECT_NEAR(l.t.GetSpiralOffset(0), 0.5, 1e-12);
}

// The rays that reach each distance step, as the rings' walk reads them,
// against every ray's own first and last cell. A spiral whose centre lies
// just outside the area starts some rays a step before the centre's ring
// (their offset carries them past the near edge): the tables began at the
// centre's ring, and the walk along that first ring read before them, so
// that its first ray need not lie before its last.
struct StepRaysCase {
    const char* name;
    Point2D centre;
    bool spiral, rayOrder, passOrder;
    int minFirstCell;
};

class StepRays : public ::testing::TestWithParam<StepRaysCase> {};

TEST_P(StepRays, EveryStepHoldsTheFirstAndLastRayReachingIt)
{
    const StepRaysCase& c = GetParam();
    Layout l;
    ASSERT_TRUE(l.Build(Box(0, 0, 20, 10), c.centre, true, c.spiral, false, c.rayOrder, c.passOrder));
    const Twister& t = l.t;
    ASSERT_EQ(t.GetMinFirstCell(), c.minFirstCell);
    int reached = 0;
    for (int step = t.GetMinFirstCell(); step <= t.GetMaxLastCell(); ++step) {
        int first = t.GetRayCount(), last = -1;
        for (int ray = 0; ray < t.GetRayCount(); ++ray)
            if (t.GetFirstCell(ray) <= step && step <= t.GetLastCell(ray)) {
                first = std::min(first, ray);
                last = std::max(last, ray);
            }
        if (first > last)
            continue;
        ++reached;
        EXPECT_EQ(t.GetCellFirstRay(step), first) << "step " << step;
        EXPECT_EQ(t.GetCellLastRay(step), last) << "step " << step;
        EXPECT_EQ(t.CellFirstRays()[step], first) << "step " << step;
        EXPECT_EQ(t.CellLastRays()[step], last) << "step " << step;
    }
    EXPECT_GT(reached, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, StepRays,
    testing::Values(StepRaysCase{"spiral_just_outside", {-0.05, 5}, true, true, true, -1},
                    StepRaysCase{"spiral_just_outside_reversed", {-0.05, 5}, true, false, true, -1},
                    StepRaysCase{"spiral_just_outside_inward", {-0.05, 5}, true, true, false, -1},
                    StepRaysCase{"spiral_inside", {8, 4}, true, true, true, 0},
                    StepRaysCase{"rings_just_outside", {-0.2, 5}, false, true, true, 0},
                    StepRaysCase{"rings_far_outside", {-6, 5}, false, true, true, 12}),
    [](const testing::TestParamInfo<StepRaysCase>& info) { return std::string(info.param.name); });

TEST(Twister, RadialThinningStartsInnerRaysFurtherOut)
{
    Layout l;
    ASSERT_TRUE(l.Build(Box(0, 0, 40, 40), Point2D{20, 20}, true, false, true, true, true, 0.25, 0.25));
    const Twister& t = l.t;
    const int last = t.GetRayCount() - 1;
    int thinned = 0;
    for (int i = 0; i <= last; ++i) {
        EXPECT_GE(t.GetFirstCell(i), t.GetFirstCellBeforeThinning(i));
        if (t.GetFirstCell(i) > t.GetFirstCellBeforeThinning(i)) {
            ++thinned;
            // Only the inner half of a ray is thinned.
            EXPECT_LE(t.GetFirstCell(i), (t.GetLastCell(i) - t.GetMinFirstCell() + 1) / 2 + 1) << i;
        }
    }
    EXPECT_GT(thinned, t.GetRayCount() / 4);
    // The walk's two ends keep their full length.
    EXPECT_EQ(t.GetFirstCell(0), t.GetFirstCellBeforeThinning(0));
    EXPECT_EQ(t.GetFirstCell(last), t.GetFirstCellBeforeThinning(last));
    // Every step is reached by some ray.
    for (int s = t.GetMinFirstCell(); s <= t.GetMaxLastCell(); ++s)
        EXPECT_LE(t.GetCellFirstRay(s), t.GetCellLastRay(s)) << s;

    Layout plain;
    ASSERT_TRUE(plain.Build(Box(0, 0, 40, 40), Point2D{20, 20}, true, false, false, true, true, 0.25, 0.25));
    for (int i = 0; i < plain.t.GetRayCount(); ++i)
        EXPECT_EQ(plain.t.GetFirstCell(i), plain.t.GetFirstCellBeforeThinning(i));
}

TEST(Twister, NonPositiveStepsAndAreasTurnedInsideOutAreRefused)
{
    Twister t;
    EXPECT_FALSE(t.Build(0.0, 0.5, 0, Box(0, 0, 1, 1), Box(0, 0, 1, 1), Point2D{0.5, 0.5}, true, true, true, false,
                         false, false));
    EXPECT_FALSE(t.Build(0.5, 0.0, 0, Box(0, 0, 1, 1), Box(0, 0, 1, 1), Point2D{0.5, 0.5}, true, true, true, false,
                         false, false));
    EXPECT_EQ(t.GetRayCount(), 0);
    // A segment narrower than the cutter kept within it, in X, in Y, in
    // both; the centre inside the segment or off it.
    for (const BoundingBox& area : {Box(1, 0, 0, 1), Box(0, 1, 1, 0), Box(1, 1, 0, 0)})
        for (const Point2D centre : {Point2D{0.5, 0.5}, Point2D{3, 2}}) {
            ASSERT_TRUE(t.Build(0.5, 0.5, 0, Box(0, 0, 1, 1), Box(0, 0, 1, 1), centre, true, true, true, false,
                                false, false));
            EXPECT_FALSE(t.Build(0.5, 0.5, 0, Box(0, 0, 1, 1), area, centre, true, true, true, false, false, false));
            EXPECT_EQ(t.GetRayCount(), 0);
        }
}

} // namespace
} // namespace kx
