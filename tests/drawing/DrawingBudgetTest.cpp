/*
 * Checks how a limit on drawn primitives is shared out and then met. PerItemLimit divides a budget
 * among the shown items, MeshDecimation thins a mesh's facets to a limit, and WireGridCut shortens
 * a grid to its first nodes. A limit of 0 must still leave something to draw in each of them. The
 * checks work on plain numbers and record no GL calls.
 */
#include <gtest/gtest.h>

#include "drawing/DrawingBudget.h"

namespace {

using kx::BudgetItem;

TEST(PerItemLimit, NoShownItemGetsTheWholeBudget)
{
    EXPECT_EQ(kx::PerItemLimit(100000, 0, {}), 100000);
}

// In the last case the item of 100 stays under its share of 30,000, so the two unsized ones split
// the rest: 89,900 / 2 = 44,950.
TEST(PerItemLimit, SmallItemsGiveTheirRestToLargeOnes)
{
    // Share 50,000; the 10,000 mesh leaves 90,000 for the one large path.
    EXPECT_EQ(kx::PerItemLimit(100000, 2, {{10000}, {500000}}), 90000);
    // All small: each gets its share.
    EXPECT_EQ(kx::PerItemLimit(100000, 2, {{10}, {20}}), 50000);
    // Unsized items (grids) always take a share of the rest.
    EXPECT_EQ(kx::PerItemLimit(90000, 3, {{100}, {BudgetItem::kUnsized}, {BudgetItem::kUnsized}}), 44950);
}

TEST(PerItemLimit, NeverBelowOne)
{
    // A budget of 0 from the preferences, or fewer primitives than items.
    EXPECT_EQ(kx::PerItemLimit(0, 3, {{10}, {20}, {30}}), 1);
    // 2 / 3 is 0 in whole numbers, so the floor of 1 applies.
    EXPECT_EQ(kx::PerItemLimit(2, 3, {{10}, {20}, {30}}), 1);
    EXPECT_EQ(kx::UsableLimit(0), 1);
    EXPECT_EQ(kx::UsableLimit(-5), 1);
}

// Collects the facet indices that ForEach visits, in order; both calls must get the same n.
std::vector<std::int64_t> Drawn(std::int64_t n, bool fast, std::int64_t limit)
{
    std::vector<std::int64_t> out;
    kx::MeshDecimation::For(n, fast, limit).ForEach(n, [&](std::int64_t i) { out.push_back(i); });
    return out;
}

TEST(MeshDecimation, DropsEveryThirdOnALimitOfTwoThirds)
{
    // Two facets of three fit the limit, so indices 0, 3, 6 and so on are left out.
    const auto d = kx::MeshDecimation::For(150000, true, 100000);
    EXPECT_EQ(d.dropEvery, 3);
    const auto drawn = Drawn(150000, true, 100000);
    EXPECT_EQ(drawn.size(), 100000u);
    EXPECT_EQ(drawn[0], 1);
    EXPECT_EQ(drawn[1], 2);
    EXPECT_EQ(drawn[2], 4);
}

TEST(MeshDecimation, TakesEveryKthOnASmallLimit)
{
    // 150,000 / 10,000 gives the stride of 15: indices 0, 15, 30 and so on, with no further
    // dropping.
    const auto d = kx::MeshDecimation::For(150000, true, 10000);
    EXPECT_EQ(d.dropEvery, 1);
    EXPECT_EQ(d.stride, 15);
    const auto drawn = Drawn(150000, true, 10000);
    EXPECT_EQ(drawn.size(), 10000u);
    EXPECT_EQ(drawn[1], 15);
}

TEST(MeshDecimation, SlowOrSmallMeshDrawsEverything)
{
    EXPECT_EQ(Drawn(1000, false, 10).size(), 1000u);
    EXPECT_EQ(Drawn(1000, true, 1000).size(), 1000u);
}

TEST(MeshDecimation, LimitOfZeroDrawsOneFacetWithoutDividingByZero)
{
    EXPECT_EQ(Drawn(1000, true, 0), std::vector<std::int64_t>{0});
}

TEST(WireGridCut, FastGridIsCutToItsFirstNodes)
{
    // The last indices are inclusive. The root of 100,000 is 316.2, which gives 316 and one less;
    // a limit of 0 acts like 1 and gives 1 and 0.
    const auto cut = kx::WireGridCut(1000, 1000, true, 100000);
    EXPECT_EQ(cut.lastI, 316);
    EXPECT_EQ(cut.lastJ, 315);
    const auto whole = kx::WireGridCut(1000, 1000, false, 100000);
    EXPECT_EQ(whole.lastI, 999);
    EXPECT_EQ(whole.lastJ, 999);
    const auto zero = kx::WireGridCut(1000, 1000, true, 0);
    EXPECT_EQ(zero.lastI, 1);
    EXPECT_EQ(zero.lastJ, 0);
}

TEST(SectorArc, StepsFromAngleRange)
{
    // Two steps per degree plus two: 2 * 45 + 2 = 92, whichever angle comes first.
    EXPECT_EQ(kx::SectorArcSteps(0, 45), 92);
    EXPECT_EQ(kx::SectorArcSteps(45, 0), 92);
    EXPECT_EQ(kx::SectorArcSteps(0, 360), 722);
}

} // namespace
