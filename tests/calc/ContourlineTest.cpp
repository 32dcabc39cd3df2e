/*
 * Checks contour tracing on small grids drawn as text, where '#' cells lie at the traced level and
 * the others above it. Trace turns a grid into lists of cells, which the tests count, compare with
 * the drawing, sort, split with a skip map or thin. The clean-up passes also run one at a time on
 * hand-made cells, so each is checked without the tracing before it. The lists come from a
 * PositionAllocRegistry, which each test declares before its tracers so that it is destroyed after
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/Contourline.h"
#include "calc/Skipper.h"
#include "geometry/FreeformSegment.h"
#include "TracingGrids.h"

namespace kx {
namespace {

using test::Cells;
using test::DrawnGrid;
using P = ArrayPosition;

// Tests trace at level 0.0, so '#' lies exactly at the level and any other character 5.0 above it.
double AtLevelIsHash(char c)
{
    return c == '#' ? 0.0 : 5.0;
}

std::unique_ptr<DoubleArray2D> Grid(const std::vector<std::string>& rows)
{
    return DrawnGrid(rows, AtLevelIsHash);
}

bool OnBorder(const P& p, int rows, int columns)
{
    return p.row == 0 || p.column == 0 || p.row == rows - 1 || p.column == columns - 1;
}

// The difference between contours and closed is the number of open contours, and a lone cell
// counts as open: SingleCell expects 1 and 0.
struct ShapeCase {
    const char* name;
    std::vector<std::string> grid;
    int contours;
    int closed;
};

class ContourShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ContourShapes, GiveTheirContours)
{
    const ShapeCase& k = GetParam();
    PositionAllocRegistry registry;
    Contourline tracer(registry, {});
    const auto drawn = Grid(k.grid);
    const DoubleArray2D& grid = *drawn;
    // Trace returns 0 for grids without a contour too, so only the count tells them apart.
    EXPECT_EQ(tracer.Trace(grid, 0.0), 0);
    ASSERT_EQ(tracer.GetContourCount(), k.contours);
    int closed = 0;
    for (std::int64_t i = 0; i < tracer.GetContourCount(); ++i) {
        const ArrayPositionList& contour = tracer.GetContour(i);
        ASSERT_GT(contour.GetCount(), 0);
        closed += contour.IsClosed() ? 1 : 0;
        for (const P& p : contour.positions)
            EXPECT_EQ(k.grid[static_cast<std::size_t>(p.row)][static_cast<std::size_t>(p.column)], '#')
                << "a traced cell lies at the level";
        // An open contour may end only where the grid does. A single cell is exempt: the one in
        // SingleCell lies at {1,1}, off the border of its 3 by 3 grid.
        if (!contour.IsClosed() && contour.GetCount() > 1) {
            EXPECT_TRUE(OnBorder(contour[0], grid.GetRowCount(), grid.GetColumnCount()));
            EXPECT_TRUE(OnBorder(contour[contour.GetCount() - 1], grid.GetRowCount(), grid.GetColumnCount()));
        }
    }
    EXPECT_EQ(closed, k.closed);
}

// A contour needs both inside and outside cells, so the two uniform grids give none. Island has a
// hole at {3,3}, which adds a second closed contour to the outer one.
INSTANTIATE_TEST_SUITE_P(Grids, ContourShapes,
                         ::testing::Values(ShapeCase{"AllInside", {"###", "###", "###"}, 0, 0},
                                           ShapeCase{"NoneInside", {"...", "...", "..."}, 0, 0},
                                           ShapeCase{"ClosedInterior", {".....", ".###.", ".###.", ".###.", "....."}, 1, 1},
                                           ShapeCase{"Island",
                                                     {".......", ".#####.", ".#####.", ".##.##.", ".#####.",
                                                      ".#####.", "......."},
                                                     2, 2},
                                           ShapeCase{"SingleCell", {"...", ".#.", "..."}, 1, 0},
                                           ShapeCase{"OpenAtTheFirstColumn", {".....", "###..", "###..", "###..", "....."}, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Contourline, SingleCellIsOnePosition)
{
    PositionAllocRegistry registry;
    Contourline tracer(registry, {});
    // The grid is a temporary that ends with this statement, so the contours read below must not
    // depend on it.
    tracer.Trace(*Grid({"...", ".#.", "..."}), 0.0);
    ASSERT_EQ(tracer.GetContourCount(), 1);
    EXPECT_EQ(Cells(tracer.GetContour(0)), (std::vector<P>{{1, 1}}));
    // Only contour 0 exists. The count of a missing contour is -1, whereas GetPosition throws for
    // one.
    EXPECT_EQ(tracer.GetPositionCount(1), -1);
}

TEST(Contourline, OpenContourStartsAtTheFirstOutsideToInsideStepDownTheFirstColumn)
{
    PositionAllocRegistry registry;
    Contourline tracer(registry, {});
    tracer.Trace(*Grid({".....", "###..", "###..", "###..", "....."}), 0.0);
    ASSERT_EQ(tracer.GetContourCount(), 1);
    const ArrayPositionList& contour = tracer.GetContour(0);
    // In the first column row 0 is outside and row 1 inside, so the contour starts at {1,0}. It
    // must also come back to column 0 to end.
    EXPECT_EQ(contour[0], (P{1, 0}));
    EXPECT_EQ(contour[contour.GetCount() - 1].column, 0);
    EXPECT_FALSE(contour.IsClosed());
}

TEST(Contourline, IslandSortsBeforeTheContourAroundIt)
{
    PositionAllocRegistry registry;
    Contourline tracer(registry, {});
    tracer.Trace(*Grid({".......", ".#####.", ".#####.", ".##.##.", ".#####.", ".#####.", "......."}), 0.0);
    tracer.SortContours();
    ASSERT_EQ(tracer.GetContourCount(), 2);
    // The hole is the single cell {3,3}, so the contour round it stays within rows 2 to 4, while
    // the outer one reaches rows 1 and 5. The row bounds therefore tell which of the two was
    // sorted first.
    for (const P& p : tracer.GetContour(0).positions) {
        EXPECT_GE(p.row, 2);
        EXPECT_LE(p.row, 4);
    }
    EXPECT_TRUE(tracer.GetContour(1).Contains(tracer.GetContour(0)[0]));
}

// A skip map that marks the cells drawn as 'x'.
struct SkipMap {
    DoubleArray2D zGrid;
    DoubleArray2D toolCentre;
    std::vector<double> levels;
    Skipper skipper;

    // Needs at least one row, and no row shorter than the first, whose length sets the column
    // count.
    explicit SkipMap(const std::vector<std::string>& marks)
    {
        const int rows = static_cast<int>(marks.size());
        const int columns = static_cast<int>(marks[0].size());
        toolCentre.Create(rows, columns, 9.0, true);
        zGrid.Create(rows, columns, 9.0, true);
        // One level for each row, all at 2.0: marked cells get that same height in both grids, and
        // the rest stay at 9.0, well above it.
        levels.assign(static_cast<std::size_t>(rows), 2.0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (marks[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == 'x') {
                    toolCentre.Set(r, c, 2.0);
                    zGrid.Set(r, c, 2.0);
                }
        // The settings point at this struct's own grids and levels, so these are filled before
        // Init and MarkAmbient use them.
        SkipperSettings s;
        s.zGrid = &zGrid;
        s.toolCentreGrid = &toolCentre;
        s.skipAmbient = 2; // the geometry at the floor: exactly the drawn cells
        s.levelTable = levels.data();
        skipper.Init(s);
        skipper.MarkAmbient();
    }
};

TEST(Contourline, SkipMapSplitsAContourAndRemovesOneWhollyOnIt)
{
    const std::vector<std::string> shape = {"........", ".######.", ".######.", ".######.", "........"};
    PositionAllocRegistry registry;
    // Traced without marks first, to show that the shape gives one contour and that any further
    // pieces come from the skip map.
    Contourline whole(registry, {});
    whole.Trace(*Grid(shape), 0.0);
    ASSERT_EQ(whole.GetContourCount(), 1);

    // Marks across the top and bottom rows of the ring cut it in two.
    SkipMap split({"........", "...xx...", "........", "...xx...", "........"});
    ASSERT_TRUE(split.skipper.InUse());
    Contourline tracer(registry, {});
    tracer.Trace(*Grid(shape), 0.0, &split.skipper);
    // Two cuts leave two arcs of the ring, but the walk starts inside one of them and the two
    // parts of that arc are not joined: 2 + 1 = 3 pieces.
    ASSERT_EQ(tracer.GetContourCount(), 3) << "the cut ring's start piece stays apart from its end piece";
    for (std::int64_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(tracer.GetContour(i).IsClosed());
        for (const P& p : tracer.GetContour(i).positions)
            EXPECT_FALSE(split.skipper.IsSkipped(p.row, p.column));
    }

    SkipMap all({"........", ".xxxxxx.", ".xxxxxx.", ".xxxxxx.", "........"});
    Contourline gone(registry, {});
    gone.Trace(*Grid(shape), 0.0, &all.skipper);
    EXPECT_EQ(gone.GetContourCount(), 0);
}

// Runs single clean-up passes on hand-made contours.
class PassRunner : public Contourline {
public:
    // BeginTrace stands in for a full Trace, so that RunPass can be called by itself. The member
    // blank is already constructed when this body runs.
    explicit PassRunner(PositionAllocRegistry& registry) : Contourline(registry, {}) { BeginTrace(blank, 0.0, -1, -1); }

    // RunPass takes no contour index and works on currentIndex; clearing first makes the new list
    // number 0. The result is read back through contours[0] rather than list, so it holds even if
    // a pass puts another list in its place.
    std::vector<P> Run(const std::vector<P>& cells, Pass pass, int factor)
    {
        Clear();
        ArrayPositionList* list = registry.NewList();
        list->positions = cells;
        contours.Add(list);
        currentIndex = 0;
        RunPass(pass, factor);
        return contours[0]->positions;
    }

private:
    DoubleArray2D blank;
};

struct PassCase {
    const char* name;
    Contourline::Pass pass;
    int factor;
    std::vector<P> in;
    std::vector<P> out;
};

class CleanUpPasses : public ::testing::TestWithParam<PassCase> {};

TEST_P(CleanUpPasses, RebuildTheContour)
{
    PositionAllocRegistry registry;
    PassRunner runner(registry);
    EXPECT_EQ(runner.Run(GetParam().in, GetParam().pass, GetParam().factor), GetParam().out);
}

using Pass = Contourline::Pass;
// On a closed contour the first cell is repeated as the last, and the result must keep that. In
// StepSlidesAlongItsLongLeg the line comes in diagonally from {0,5} to {2,3}, so {2,2} moves to
// {3,2} and the diagonal goes on; when it comes in straight from {0,3}, nothing moves. Thinning by
// 3 keeps cells 0, 3 and 6 of the smooth run and also the last, 7. It keeps {2,2} at the
// right-angled turn and the ends of ten-cell segments whatever their place in the count.
INSTANTIATE_TEST_SUITE_P(
    Staircases, CleanUpPasses,
    ::testing::Values(
        PassCase{"StraightRunDropsItsInnerCells", Pass::Straight, 1,
                 {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}}, {{0, 0}, {0, 3}, {1, 3}}},
        PassCase{"StraightRunOnAClosedContourWraps", Pass::Straight, 1,
                 {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}},
                 {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}},
        PassCase{"ShortOpenContourKeepsItsCells", Pass::Straight, 1, {{0, 0}, {0, 1}}, {{0, 0}, {0, 1}}},
        PassCase{"ThreeCellCornerIsCut", Pass::Corner, 1, {{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
        PassCase{"StaircaseLosesOneCorner", Pass::Corner, 1,
                 {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}}, {{0, 0}, {0, 1}, {1, 2}, {2, 2}}},
        PassCase{"StepSlidesAlongItsLongLeg", Pass::Staircase, 1,
                 {{0, 5}, {2, 3}, {2, 2}, {5, 2}, {5, 3}}, {{0, 5}, {2, 3}, {3, 2}, {5, 2}, {5, 3}}},
        PassCase{"StepWithoutADiagonalStays", Pass::Staircase, 1,
                 {{0, 3}, {2, 3}, {2, 2}, {5, 2}, {5, 3}}, {{0, 3}, {2, 3}, {2, 2}, {5, 2}, {5, 3}}},
        PassCase{"ThinningKeepsEveryThirdOfASmoothRun", Pass::Thinning, 3,
                 {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}},
                 {{0, 0}, {3, 3}, {6, 6}, {7, 7}}},
        PassCase{"ThinningKeepsSharpCorners", Pass::Thinning, 3,
                 {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 0}}, {{0, 0}, {2, 2}, {4, 0}}},
        PassCase{"ThinningKeepsEndsOfLongSegments", Pass::Thinning, 3,
                 {{0, 0}, {0, 10}, {0, 20}, {0, 21}}, {{0, 0}, {0, 10}, {0, 20}, {0, 21}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Contourline, DistanceFactorOfOneLeavesThinningOut)
{
    // A smooth diagonal edge traced with factor 1 and factor 3: only the
    // larger factor thins.
    std::vector<std::string> rows;
    // Row r is filled from column 1 to r + 2, so row 1 ends at column 3 and row 18 at column 20.
    // Rows 0 and 19, column 0 and the last columns stay empty, so the contour never meets the
    // border and is closed, as the last check needs.
    for (int r = 0; r < 20; ++r) {
        std::string row(24, '.');
        for (int c = 1; c < 23; ++c)
            if (c <= r + 2 && r > 0 && r < 19)
                row[static_cast<std::size_t>(c)] = '#';
        rows.push_back(row);
    }
    PositionAllocRegistry registry;
    TracingSettings thick;
    TracingSettings thin;
    thin.thinningFactor = 3;
    Contourline a(registry, thick);
    Contourline b(registry, thin);
    a.Trace(*Grid(rows), 0.0);
    b.Trace(*Grid(rows), 0.0);
    ASSERT_EQ(a.GetContourCount(), 1);
    ASSERT_EQ(b.GetContourCount(), 1);
    EXPECT_LT(b.GetPositionCount(0), a.GetPositionCount(0));
    EXPECT_TRUE(b.GetContour(0).IsClosed());
}

TEST(Contourline, WrappedIndexAndErrors)
{
    ArrayPositionList closed;
    closed.positions = {{0, 0}, {0, 1}, {1, 1}, {0, 0}};
    // The four positions hold three different cells, since the last repeats the first, so wrapping
    // shifts by 3: -1 becomes 2 and 4 becomes 1.
    EXPECT_EQ(Contourline::GetPositionWrapped(closed, -1), (P{1, 1}));
    EXPECT_EQ(Contourline::GetPositionWrapped(closed, 4), (P{0, 1}));
    // One shift takes -5 only to -2, still outside the list, so it throws instead of wrapping
    // again.
    EXPECT_THROW(Contourline::GetPositionWrapped(closed, -5), std::out_of_range);
    PositionAllocRegistry registry;
    Contourline tracer(registry, {});
    int row = 0;
    int column = 0;
    EXPECT_THROW(tracer.GetPosition(0, 0, row, column), std::out_of_range);
}

TEST(Contourline, CancelStopsTheTracing)
{
    PositionAllocRegistry registry;
    TracingSettings settings;
    settings.cancelRequested = [] { return true; };
    Contourline tracer(registry, settings);
    EXPECT_THROW(tracer.Trace(*Grid({".....", ".###.", "....."}), 0.0), TracingCancelled);
    tracer.Clear();
    // A cancelled trace ends by exception, and Clear must still be able to hand back whatever
    // lists it had taken, leaving none registered.
    EXPECT_EQ(registry.GetRegisteredCount(), 0);
}

TEST(PositionAllocRegistry, EachRunFreesOnlyItsOwnLists)
{
    PositionAllocRegistry first;
    PositionAllocRegistry second;
    Contourline a(first, {});
    Contourline b(second, {});
    a.Trace(*Grid({".....", ".###.", "....."}), 0.0);
    b.Trace(*Grid({".....", ".###.", "....."}), 0.0);
    ASSERT_GT(second.GetRegisteredCount(), 0);
    // Taken before the first registry is emptied, to show afterwards that the second run's cells
    // are unchanged.
    const std::vector<P> before = Cells(b.GetContour(0));
    a.Clear();
    first.FreeAll();
    EXPECT_EQ(first.GetRegisteredCount(), 0);
    EXPECT_EQ(Cells(b.GetContour(0)), before);
    ArrayPositionList* list = second.NewList();
    // Free returns false for a list the registry does not hold, whether it belongs to another
    // registry or was freed already.
    EXPECT_FALSE(first.Free(list));
    EXPECT_TRUE(second.Free(list));
    EXPECT_FALSE(second.Free(list)) << "a list is freed once";
}

} // namespace
} // namespace kx
