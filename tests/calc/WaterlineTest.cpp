/*
 * Checks the tracing of outlines and of inward-stepping offset rings on small grids drawn as rows
 * of characters. Each drawing goes through Grid and Height into an array of heights, and a tracer
 * built from a registry and Settings reads it. Trace takes the array as const and leaves contours
 * to be read by index, while TraceOffsets works on the array itself and leaves chains of rings. A
 * test that needs the original cells after an offset run therefore goes back to the drawing or
 * makes a new grid. Expected results come from the drawings, from plain geometry or from a second
 * tracer run without a summary.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "calc/Waterline.h"
#include "TracingGrids.h"

namespace kx {
namespace {

using test::Cells;
using test::DrawnGrid;
using P = ArrayPosition;

constexpr double kLevel = 1.0;
// Lies above kLevel and below the 10.0 of '#', so an ambient cell counts as high and differs from
// a wall only by its exact value.
constexpr double kAmbient = 7.0;

// '.' below the level, '=' at it, '#' above it, 'a' at the ambient level.
double Height(char c)
{
    // The level and the ambient height are returned as the very constants the tracer is given, so
    // comparisons for equality hold exactly. A character without its own case, '#' included,
    // becomes a wall.
    switch (c) {
    case '.':
        return 0.0;
    case '=':
        return kLevel;
    case 'a':
        return kAmbient;
    default:
        return 10.0;
    }
}

std::unique_ptr<DoubleArray2D> Grid(const std::vector<std::string>& rows)
{
    return DrawnGrid(rows, Height);
}

// With these lengths the reach worked out in the chaining test would be max(1.0, 2 * 1.0) = 2
// cells. That test sets its own values.
WaterlineSettings Settings(int distanceFactor = 1)
{
    WaterlineSettings s;
    s.ambientLevel = kAmbient;
    s.distanceFactor = distanceFactor;
    s.diameter = 1.0;
    s.toolpathDistance = 1.0;
    return s;
}

// Only the outermost real cells count: a position outside the grid, such as row -1, is not on the
// border by its row.
bool OnBorder(const P& p, int rows, int columns)
{
    return p.row == 0 || p.column == 0 || p.row == rows - 1 || p.column == columns - 1;
}

TEST(Waterline, GridAboveTheLevelGivesNothing)
{
    PositionAllocRegistry registry;
    Waterline tracer(registry, {}, Settings());
    auto grid = Grid({"###", "###"});
    tracer.Trace(*grid, kLevel, false);
    EXPECT_EQ(tracer.GetContourCount(), 0);
    // Having nothing to trace counts as complete, not as stalled.
    EXPECT_EQ(tracer.TraceOffsets(*grid, kLevel, false), Waterline::kOffsetsComplete);
    EXPECT_TRUE(tracer.GetChains().empty());
}

TEST(Waterline, CellsAtTheLevelAreTheLowSide)
{
    PositionAllocRegistry registry;
    Waterline tracer(registry, {}, Settings());
    // The drawn grid is gone once this statement ends, so the positions read below must be held by
    // the tracer or its registry.
    tracer.Trace(*Grid({"#####", "#===#", "#===#", "#####"}), kLevel, false);
    ASSERT_EQ(tracer.GetContourCount(), 1);
    // The outline runs on the low cells themselves, rows 1 to 2 and columns 1 to 3, not on the '#'
    // cells around them.
    for (const P& p : tracer.GetContour(0).positions)
        EXPECT_TRUE(p.row >= 1 && p.row <= 2 && p.column >= 1 && p.column <= 3);

    // A flat area at the level with nothing above it has no outline.
    tracer.Trace(*Grid({"=====", "=...=", "====="}), kLevel, false);
    // The count was 1 after the trace before, so this also shows that a new Trace drops the
    // earlier contours.
    EXPECT_EQ(tracer.GetContourCount(), 0);
}

TEST(Waterline, VirtualBorderClosesARegionAtTheEdge)
{
    // The low cells fill rows 0 to 2 and columns 0 to 1, so they touch the top and left edges and
    // have high neighbours on the other two sides only.
    const std::vector<std::string> rows = {"..###", "..###", "..###", "#####"};
    PositionAllocRegistry registry;
    Waterline tracer(registry, {}, Settings());
    auto grid = Grid(rows);
    tracer.Trace(*grid, kLevel, false);
    ASSERT_EQ(tracer.GetContourCount(), 1);
    const ArrayPositionList& open = tracer.GetContour(0);
    EXPECT_FALSE(open.IsClosed());
    EXPECT_TRUE(OnBorder(open[0], 4, 5));
    EXPECT_TRUE(OnBorder(open[open.GetCount() - 1], 4, 5));

    tracer.Trace(*grid, kLevel, true);
    ASSERT_EQ(tracer.GetContourCount(), 1);
    EXPECT_TRUE(tracer.GetContour(0).IsClosed());
    // With the virtual border a cell outside the grid reads as one above the level, here 2.0. That
    // makes it high and lets the outline close along the edge.
    EXPECT_EQ(tracer.GetValue(-1, 0), kLevel + 1.0);
}

TEST(Waterline, HighNeighbourAtTheAmbientLevelStartsNoContour)
{
    PositionAllocRegistry registry;
    Waterline tracer(registry, {}, Settings());
    tracer.Trace(*Grid({"aaaaa", "a...a", "aaaaa"}), kLevel, false);
    EXPECT_EQ(tracer.GetContourCount(), 0);
    // The same shape walled by '#' does give a contour, so it is the ambient value and not the
    // drawing that suppresses it above.
    tracer.Trace(*Grid({"#####", "#...#", "#####"}), kLevel, false);
    EXPECT_EQ(tracer.GetContourCount(), 1);
}

// Reaches the tracer's inherited members to run DropTwoCellLoops on a hand-made list, without a
// grid or a trace. Use a runner for one Run only: the list is expected at index 0, and Run does
// not clear contours first.
class LoopRunner : public Waterline {
public:
    LoopRunner(PositionAllocRegistry& registry, int direction)
        : Waterline(registry, Tracing(direction), Settings()) {}

    std::vector<P> Run(const std::vector<P>& cells)
    {
        ArrayPositionList* list = registry.NewList();
        list->positions = cells;
        contours.Add(list);
        currentIndex = 0;
        DropTwoCellLoops();
        return contours[0]->positions;
    }

private:
    // Static because it is called while the base's arguments are being made, before there is an
    // object to call it on.
    static TracingSettings Tracing(int direction)
    {
        TracingSettings t;
        t.direction = direction;
        return t;
    }
};

TEST(Waterline, TwoCellLoopKeepsTwoPositions)
{
    PositionAllocRegistry registry;
    LoopRunner forward(registry, 0);
    // The loop goes out and back, so its first and last cells are equal and one of them has to go.
    // Direction 0 loses the first, leaving (1,2), (1,1); direction 2 loses the last, leaving
    // (1,1), (1,2).
    EXPECT_EQ(forward.Run({{1, 1}, {1, 2}, {1, 1}}), (std::vector<P>{{1, 2}, {1, 1}}));
    LoopRunner backward(registry, 2);
    EXPECT_EQ(backward.Run({{1, 1}, {1, 2}, {1, 1}}), (std::vector<P>{{1, 1}, {1, 2}}));
}

// The distance in cells from a cell to the nearest segment of any chain.
double DistanceToChains(const LayerPositionList& chains, double row, double column)
{
    // Stays this large when there are no chains, so a caller's upper bound fails instead of
    // passing.
    double best = 1e300;
    for (const ContourPositionList& chain : chains) {
        for (const ArrayPositionList* list : chain.lists) {
            for (std::int64_t j = 0; j < list->GetCount(); ++j) {
                const P a = (*list)[j];
                // The last position is paired with itself, so a list of one cell still counts as a
                // point. The way from the last position back to the first is not measured.
                const P b = (*list)[std::min(j + 1, list->GetCount() - 1)];
                const double dr = b.row - a.row;
                const double dc = b.column - a.column;
                const double length2 = dr * dr + dc * dc;
                // Projects the cell onto the segment. From (0,0) to (0,4), cell (3,1) gives t = 4
                // / 16 = 0.25, the nearest point (0,1) and the distance 3. A segment without
                // length takes t = 0 to avoid dividing by zero.
                double t = length2 > 0 ? ((row - a.row) * dr + (column - a.column) * dc) / length2 : 0.0;
                // Past an end the end itself is nearest: cell (0,6) on that segment gives t = 1.5,
                // cut to 1, and the distance 2.
                t = std::clamp(t, 0.0, 1.0);
                best = std::min(best, std::hypot(row - (a.row + t * dr), column - (a.column + t * dc)));
            }
        }
    }
    return best;
}

std::vector<std::string> Basin(int rows, int columns)
{
    // A pocket with an island: the rings must clear around both.
    std::vector<std::string> out(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), '.'));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const bool wall = r == 0 || c == 0 || r == rows - 1 || c == columns - 1;
            // For 24 x 30 cells the centre is (12, 10). Cell (12, 12) at distance 2 is island, and
            // (12, 13) at exactly 3 is not.
            const bool island = std::hypot(r - rows / 2.0, c - columns / 3.0) < 3.0;
            if (wall || island)
                out[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = '#';
        }
    return out;
}

TEST(Waterline, OffsetRingsReachEveryLowCell)
{
    const std::vector<std::string> rows = Basin(24, 30);
    for (int factor : {1, 2}) {
        PositionAllocRegistry registry;
        Waterline tracer(registry, {}, Settings(factor));
        // Drawn anew for each factor, since the run before has raised every cell above the level.
        auto grid = Grid(rows);
        EXPECT_EQ(tracer.TraceOffsets(*grid, kLevel, false), Waterline::kOffsetsComplete);
        EXPECT_TRUE(grid->AllAbove(kLevel));
        ASSERT_FALSE(tracer.GetChains().empty());
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < 30; ++c) {
                // The drawing still tells which cells were low; the grid no longer does.
                if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '.') {
                    EXPECT_LE(DistanceToChains(tracer.GetChains(), r, c), factor + 0.5)
                        << "cell " << r << "," << c << " factor " << factor;
                }
            }
        }
    }
}

TEST(Waterline, ChainedContoursFollowEachOtherWithinReach)
{
    const std::vector<std::string> rows = Basin(24, 30);
    PositionAllocRegistry registry;
    WaterlineSettings s = Settings(2);
    s.toolpathDistance = 1.5;
    s.diameter = 2.0;
    Waterline tracer(registry, {}, s);
    auto grid = Grid(rows);
    tracer.TraceOffsets(*grid, kLevel, false);
    // Here max(2.0, 2 * 1.5) = 3 cells, so the toolpath distance decides and not the diameter.
    const double reach = std::max(s.diameter, 2.0 * s.toolpathDistance);
    std::size_t contours = 0;
    for (const ContourPositionList& chain : tracer.GetChains()) {
        contours += chain.lists.size();
        for (std::size_t i = 1; i < chain.lists.size(); ++i) {
            const ArrayPositionList& before = *chain.lists[i - 1];
            const ArrayPositionList& after = *chain.lists[i];
            const P end = before[before.GetCount() - 1];
            const P start = after[0];
            EXPECT_LE(std::hypot(end.row - start.row, end.column - start.column), reach);
        }
    }
    // If each ring had a chain of its own, the loop above would compare nothing and pass; fewer
    // chains than contours shows that some were joined.
    EXPECT_LT(tracer.GetChains().size(), contours) << "rings chain together";
}

TEST(Waterline, GrowthThatChangesNothingStopsWithAClearResult)
{
    const std::vector<std::string> rows = Basin(12, 14);
    PositionAllocRegistry registry;
    // A distance factor of 0 leaves the low cells low after a ring, so the run has to notice that
    // and return instead of tracing the same ring again.
    Waterline tracer(registry, {}, Settings(0));
    auto grid = Grid(rows);
    EXPECT_EQ(tracer.TraceOffsets(*grid, kLevel, false), Waterline::kOffsetsStalled);
    EXPECT_FALSE(tracer.GetChains().empty()) << "the rings traced before the stall stay";
    auto again = Grid(rows);
    auto lines = Grid(rows);
    EXPECT_EQ(tracer.TraceOffsetsWithinAmbient(*again, *lines, kLevel, -1.0), Waterline::kOffsetsStalled);
}

TEST(Waterline, OffsetsWithinAmbientLeaveTheAmbientAreaOut)
{
    // Left half at the ambient level (untouched material), right half low.
    std::vector<std::string> rows(10, std::string("aaaaa.........."));
    PositionAllocRegistry registry;
    Waterline tracer(registry, {}, Settings(1));
    auto grid = Grid(rows);
    auto lines = Grid(rows);
    EXPECT_EQ(tracer.TraceOffsetsWithinAmbient(*grid, *lines, kLevel, -1.0), Waterline::kOffsetsComplete);
    // Without a chain the loops below would check nothing.
    ASSERT_FALSE(tracer.GetChains().empty());
    for (const ContourPositionList& chain : tracer.GetChains())
        for (const ArrayPositionList* list : chain.lists)
            for (const P& p : list->positions)
                EXPECT_GE(p.column, 5);
}

// Each contour's cells, contour by contour.
std::vector<std::vector<P>> Contours(const Waterline& tracer)
{
    // Keeps the order of contours and of cells, so two tracers compare equal only if they find the
    // same contours in the same sequence, each from the same starting cell.
    std::vector<std::vector<P>> out;
    for (std::int64_t i = 0; i < tracer.GetContourCount(); ++i)
        out.push_back(tracer.GetContour(i).positions);
    return out;
}

// Grids of 37 x 53 cells (blocks of columns that do not fill the last):
// plateaus and slopes with cells that are no number and cells at the
// ambient level, and walls along the first and the last column of a block.
// Their summaries, traced at many levels, find every contour the plain
// search does; the summary of another grid, or a tracing with the virtual
// border, is not misled by one.
TEST(Waterline, StartBlocksFindTheContoursOfThePlainSearch)
{
    DoubleArray2D relief, walls, other;
    for (DoubleArray2D* grid : {&relief, &walls, &other})
        ASSERT_TRUE(grid->Create(37, 53, 0.0));
    for (int r = 0; r < 37; ++r)
        for (int c = 0; c < 53; ++c) {
            // Ground stays between 0.5 and 3.5, and a plateau lifts it by 4. The other grid, 9
            // less the ground, lies between 5.5 and 8.5, so its summary describes quite different
            // heights.
            const double ground = 2.0 + 1.5 * std::sin(r / 3.0) * std::cos(c / 4.0);
            const double plateau = std::sin(r / 6.0 + c / 9.0) > 0.4 ? 4.0 : 0.0;
            relief.Set(r, c, ground + plateau);
            other.Set(r, c, 9.0 - ground);
            // In blocks of 16 columns, 16 is the first column of one and 47 the last of another,
            // so the step from low to high falls right at a block's edge.
            walls.Set(r, c, c == 16 || c == 47 ? 20.0 : 0.5);
        }
    // Comparisons with such a cell are false, so it is neither low nor high. The places take in
    // columns 16 and 31, the grid's last cell and its first column.
    for (const auto& [r, c] : {std::pair{5, 16}, std::pair{20, 31}, std::pair{36, 52}, std::pair{12, 0}})
        relief.Set(r, c, std::nan(""));
    for (int c = 40; c < 53; ++c)
        relief.Set(30, c, kAmbient);
    // Summaries are made after the last Set, so they describe the cells that are traced, and they
    // outlive the tracers that are handed their addresses.
    const StartBlocks otherSummary(other);
    for (const DoubleArray2D* grid : {&relief, &walls}) {
        const StartBlocks summary(*grid);
        int traced = 0;
        for (const double level : {0.4, 1.0, 2.0, 2.5, 3.3, 4.7, 5.5, 6.9, 7.0})
            for (const bool virtualBorder : {false, true}) {
                SCOPED_TRACE(::testing::Message() << (grid == &walls ? "walls" : "relief") << " at " << level
                                                  << (virtualBorder ? " with the border" : ""));
                PositionAllocRegistry registry;
                Waterline plain(registry, {}, Settings());
                plain.Trace(*grid, level, virtualBorder);
                Waterline summed(registry, {}, Settings());
                summed.SetStartBlocks(&summary);
                summed.Trace(*grid, level, virtualBorder);
                EXPECT_EQ(Contours(summed), Contours(plain));
                Waterline misled(registry, {}, Settings());
                // The other grid has the same 37 x 53 cells, so its size does not give the
                // mismatch away.
                misled.SetStartBlocks(&otherSummary);
                misled.Trace(*grid, level, virtualBorder);
                EXPECT_EQ(Contours(misled), Contours(plain));
                traced += plain.GetContourCount() > 0;
            }
        // Each grid is traced 18 times, 9 levels with and without the border. At least 13 must
        // find a contour, so that the agreement is not merely between empty results.
        EXPECT_GT(traced, 12);
    }
}

TEST(Waterline, CancelStopsTheTracing)
{
    PositionAllocRegistry registry;
    TracingSettings t;
    // Asks to cancel from the first call on. The grid holds a contour, so the trace has work to
    // break off and must throw instead of returning.
    t.cancelRequested = [] { return true; };
    Waterline tracer(registry, t, Settings());
    EXPECT_THROW(tracer.Trace(*Grid({"#####", "#...#", "#####"}), kLevel, false), TracingCancelled);
}

} // namespace
} // namespace kx
