/*
 * Checks which cells a Skipper marks as skippable, by building small grids from text masks and
 * comparing the marks with expected maps. MapCase turns a mask into the grids and the settings
 * that point at them; a test hands those to Init, calls the marking steps, and reads the result
 * through Marks or cell by cell. The flood fill is also run on random masks against two plain
 * reference floods, which sweep the grid until nothing changes. Further tests cover a freeform
 * outline and the limits of a turned grid.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "calc/Skipper.h"
#include "geometry/FreeformSegment.h"

namespace kx {
namespace {

constexpr double kAmbient = 2.0;

// A tool-centre grid whose cells are at the ambient level where the mask
// says so (mode 1 reads the tool-centre grid, mode 2 the Z-grid through the
// offsets).
struct MapCase {
    DoubleArray2D zGrid;
    DoubleArray2D toolCentre;
    std::vector<double> levels;
    int offsetX = 2;
    int offsetY = 3;

    // The mask must have at least one row, and its first row sets the column count, so the other
    // rows need at least that length. A '.' is an ambient cell; other characters leave the cell at
    // 9.0, far above the ambient level.
    void Fill(const std::vector<std::string>& mask)
    {
        const int rows = static_cast<int>(mask.size());
        const int columns = static_cast<int>(mask[0].size());
        toolCentre.Create(rows, columns, 9.0, true);
        // The Z-grid is wider than the mask by the offset on both sides. With offsets 2 and 3, a 4
        // by 6 mask gives an 8 by 12 Z-grid, and mask cell (0,0) lies at (2,3). The padding stays
        // at 9.0, so a lookup that forgot the offsets would read material there.
        zGrid.Create(rows + 2 * offsetX, columns + 2 * offsetY, 9.0, true);
        // One level for each row of the padded Z-grid, not for each row of the mask.
        levels.assign(static_cast<std::size_t>(rows + 2 * offsetX), kAmbient);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (mask[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '.') {
                    toolCentre.Set(r, c, kAmbient + 5e-5); // equal within the coarse tolerance
                    zGrid.Set(r + offsetX, c + offsetY, kAmbient);
                }
            }
        }
    }

    // The settings hold raw pointers to the grids and levels of this object, so it must outlive
    // their use, and a later Fill would change what they point at.
    SkipperSettings Settings(int mode, bool flood) const
    {
        SkipperSettings s;
        s.zGrid = &zGrid;
        s.toolCentreGrid = &toolCentre;
        s.skipAmbient = mode;
        s.levelTable = levels.data();
        s.floodFromBorder = flood;
        s.offsetX = offsetX;
        s.offsetY = offsetY;
        return s;
    }
};

// Draws the skip map as text, 'x' for a skipped cell and '-' for a kept one, so that a failed
// comparison prints the rows. When AnySkipped is false the whole picture is '-', without a call to
// IsSkipped.
std::vector<std::string> Marks(const Skipper& skipper, int rows, int columns)
{
    std::vector<std::string> out(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), '-'));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (skipper.AnySkipped() && skipper.IsSkipped(r, c))
                out[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = 'x';
    return out;
}

TEST(Skipper, NothingToSkipBuildsNoMap)
{
    // All cells are ambient here, so only mode 0 keeps MarkAmbient from marking them. No segment
    // or limits are set either, so the other two steps have nothing to act on.
    MapCase m;
    m.Fill({"...", "..."});
    Skipper skipper;
    ASSERT_TRUE(skipper.Init(m.Settings(0, true)));
    skipper.MarkOutsideSegment();
    skipper.MarkAmbient();
    skipper.MarkOutsideLimits();
    EXPECT_FALSE(skipper.InUse());
    EXPECT_FALSE(skipper.AnySkipped());
    // The query must also be answerable when no map is in use, and then says that the cell is
    // kept.
    EXPECT_FALSE(skipper.IsSkipped(0, 0));
}

struct AmbientCase {
    // Becomes the suffix of the test name, so it has to be unique in the list and made of letters,
    // digits or underscores.
    const char* name;
    int mode;
    bool flood;
    std::vector<std::string> mask;
    std::vector<std::string> want;
};

class AmbientMarks : public ::testing::TestWithParam<AmbientCase> {};

TEST_P(AmbientMarks, MarkTheCellsOfTheMode)
{
    const AmbientCase& c = GetParam();
    MapCase m;
    m.Fill(c.mask);
    Skipper skipper;
    ASSERT_TRUE(skipper.Init(m.Settings(c.mode, c.flood)));
    skipper.MarkAmbient();
    EXPECT_EQ(Marks(skipper, static_cast<int>(c.mask.size()), static_cast<int>(c.mask[0].size())), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmbientMarks,
    ::testing::Values(
        // Mode 2 takes every ambient cell; mode 1 keeps a margin of one cell
        // around the material.
        AmbientCase{"Mode2Everything", 2, false,
                    {"......", "..##..", "..##..", "......"},
                    {"xxxxxx", "xx--xx", "xx--xx", "xxxxxx"}},
        AmbientCase{"Mode1KeepsAMargin", 1, false,
                    {"......", "......", "...#..", "......", "......"},
                    {"xxxxxx", "xx---x", "xx---x", "xx---x", "xxxxxx"}},
        // An enclosed pocket lies beyond the border flood and stays machined.
        AmbientCase{"EnclosedPocketKept", 2, true,
                    {".......", ".#####.", ".#...#.", ".#####.", "......."},
                    {"xxxxxxx", "x-----x", "x-----x", "x-----x", "xxxxxxx"}},
        AmbientCase{"EnclosedPocketWithoutFlood", 2, false,
                    {".......", ".#####.", ".#...#.", ".#####.", "......."},
                    {"xxxxxxx", "x-----x", "x-xxx-x", "x-----x", "xxxxxxx"}},
        // The flood reaches a pocket through an opening.
        AmbientCase{"OpenPocketReached", 2, true,
                    {".......", ".##.##.", ".#...#.", ".#####.", "......."},
                    {"xxxxxxx", "x--x--x", "x-xxx-x", "x-----x", "xxxxxxx"}}),
    [](const ::testing::TestParamInfo<AmbientCase>& info) { return std::string(info.param.name); });

// The flood as repeated sweeps over the rows until nothing changes.
std::vector<std::vector<char>> SweepFlood(const std::vector<std::vector<char>>& ambient, bool seedColumns)
{
    const int rows = static_cast<int>(ambient.size());
    const int columns = static_cast<int>(ambient[0].size());
    std::vector<std::vector<char>> visited(static_cast<std::size_t>(rows), std::vector<char>(static_cast<std::size_t>(columns), 0));
    // Returns true only for a newly reached cell. The sweeps end because that can happen just once
    // per cell.
    auto visit = [&](int r, int c) {
        if (visited[r][c])
            return false;
        visited[r][c] = 1;
        return true;
    };
    auto open = [&](int r, int c) { return visited[r][c] && ambient[r][c]; };
    if (seedColumns) {
        // The corners are left out, as the loop over the top and bottom rows seeds them in any
        // case.
        for (int r = 1; r <= rows - 2; ++r) {
            visit(r, 0);
            visit(r, columns - 1);
        }
    }
    for (int c = 0; c < columns; ++c) {
        visit(0, c);
        visit(rows - 1, c);
    }
    // Spreads into row a, first straight across from its neighbour row b, then along the row in
    // both directions. The sideways passes leave out the two side columns, so without side seeds
    // those are entered only from the row above or below.
    auto spreadRow = [&](int a, int b) {
        bool changed = false;
        for (int c = 0; c < columns; ++c)
            if (open(b, c))
                changed |= visit(a, c);
        for (int c = 1; c <= columns - 2; ++c)
            if (open(a, c - 1))
                changed |= visit(a, c);
        for (int c = columns - 2; c >= 1; --c)
            if (open(a, c + 1))
                changed |= visit(a, c);
        return changed;
    };
    // One pass down and one up is not enough for a winding channel, which may turn back several
    // times, so the pair repeats until a full round reaches no new cell. The top and bottom rows
    // need no spreading, being fully seeded.
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 1; i <= rows - 2; ++i)
            changed |= spreadRow(i, i - 1);
        for (int i = rows - 2; i >= 1; --i)
            changed |= spreadRow(i, i + 1);
    }
    return visited;
}

TEST(Skipper, WorkListFloodReachesWhatTheSweepsReach)
{
    // The fixed seed keeps the sequence of cases repeatable, so the case number in a failure
    // message identifies the grid.
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 300; ++n) {
        // Sizes run from 1 to 25, which includes single rows and columns where opposite borders
        // coincide.
        const int rows = 1 + static_cast<int>(unit(rng) * 25);
        const int columns = 1 + static_cast<int>(unit(rng) * 25);
        const double density = 0.3 + 0.5 * unit(rng);
        std::vector<std::string> mask(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), '#'));
        std::vector<std::vector<char>> ambient(static_cast<std::size_t>(rows), std::vector<char>(static_cast<std::size_t>(columns), 0));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (unit(rng) < density) {
                    mask[r][c] = '.';
                    ambient[r][c] = 1;
                }
            }
        }
        // Cases 0, 3, 6 and so on run without side seeds; the reference and the Skipper must be
        // given the same choice.
        const bool seedColumns = n % 3 != 0;
        const auto visited = SweepFlood(ambient, seedColumns);
        MapCase m;
        m.Fill(mask);
        for (int mode = 1; mode <= 2; ++mode) {
            SkipperSettings settings = m.Settings(mode, true);
            settings.seedSideColumns = seedColumns;
            Skipper skipper;
            ASSERT_TRUE(skipper.Init(settings));
            skipper.MarkAmbient();
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    // Mode 2 expects exactly the reached ambient cells. Mode 1 also drops a cell
                    // with material among its eight neighbours; neighbours beyond the grid do not
                    // count, so an ambient cell in a corner can still be skipped.
                    bool want = visited[r][c] && ambient[r][c];
                    for (int dr = -1; mode == 1 && dr <= 1; ++dr)
                        for (int dc = -1; dc <= 1; ++dc)
                            if (r + dr >= 0 && r + dr < rows && c + dc >= 0 && c + dc < columns && !ambient[r + dr][c + dc])
                                want = false;
                    ASSERT_EQ(skipper.AnySkipped() && skipper.IsSkipped(r, c), want)
                        << "case " << n << " mode " << mode << " cell " << r << "," << c;
                }
            }
        }
    }
}

// The polar flood as repeated sweeps over the columns (rays).
std::vector<std::vector<char>> SweepFloodRotary(const std::vector<std::vector<char>>& ambient, const std::vector<int>& first,
                                                const std::vector<int>& last, bool centreInside)
{
    const int rows = static_cast<int>(ambient.size());
    const int columns = static_cast<int>(first.size());
    std::vector<std::vector<char>> visited(static_cast<std::size_t>(rows), std::vector<char>(static_cast<std::size_t>(columns), 0));
    auto visit = [&](int r, int j) {
        if (visited[r][j])
            return false;
        visited[r][j] = 1;
        return true;
    };
    auto open = [&](int r, int j) { return visited[r][j] && ambient[r][j]; };
    // With the centre inside, the flood enters only at the last row of each ray. Otherwise both
    // ends of each ray are seeded, and the first and last rays over their full length.
    if (centreInside) {
        for (int j = 0; j < columns; ++j)
            visit(last[j], j);
    } else {
        for (int j = 0; j < columns; ++j) {
            if (j == 0 || j == columns - 1) {
                for (int r = first[j]; r <= last[j]; ++r)
                    visit(r, j);
            } else {
                visit(first[j], j);
                visit(last[j], j);
            }
        }
    }
    // Spreads into ray j from its neighbour n, over the rows that both rays have: ranges 2 to 7
    // and 4 to 9 share rows 4 to 7. A neighbour index outside the grid is refused, so the rays do
    // not wrap round from last to first.
    auto spread = [&](int j, int n) {
        bool changed = false;
        if (n < 0 || n >= columns)
            return false;
        for (int r = std::max(first[j], first[n]); r <= std::min(last[j], last[n]); ++r)
            if (open(r, n))
                changed |= visit(r, j);
        // Movement along a ray exists only when the centre is not inside. The two end rows are
        // left out because they were seeded at the start.
        if (!centreInside) {
            for (int r = first[j] + 1; r <= last[j] - 1; ++r)
                if (open(r - 1, j))
                    changed |= visit(r, j);
            for (int r = last[j] - 1; r >= first[j] + 1; --r)
                if (open(r + 1, j))
                    changed |= visit(r, j);
        }
        return changed;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (int j = 0; j < columns; ++j)
            changed |= spread(j, j - 1);
        for (int j = columns - 1; j >= 0; --j)
            changed |= spread(j, j + 1);
    }
    return visited;
}

TEST(Skipper, PolarWorkListFloodReachesWhatTheSweepsReach)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 200; ++n) {
        const int rows = 2 + static_cast<int>(unit(rng) * 20);
        const int columns = 1 + static_cast<int>(unit(rng) * 20);
        const int rowOffset = 3;
        std::vector<int> first(static_cast<std::size_t>(columns));
        std::vector<int> last(static_cast<std::size_t>(columns));
        std::vector<int> firstLayout(static_cast<std::size_t>(columns));
        std::vector<int> lastLayout(static_cast<std::size_t>(columns));
        for (int j = 0; j < columns; ++j) {
            // Keeps 0 <= first <= last < rows. With 10 rows, first falls in 0 to 4, and for first
            // = 4 last falls in 4 to 9, so a ray may hold a single cell.
            first[j] = static_cast<int>(unit(rng) * rows / 2);
            last[j] = first[j] + static_cast<int>(unit(rng) * (rows - first[j]));
            // The Skipper gets its ray limits in rows shifted by 3 and the same shift as
            // rotaryRowOffset, while the reference works in grid rows. The marks agree only if the
            // shift is taken off again.
            firstLayout[j] = first[j] + rowOffset;
            lastLayout[j] = last[j] + rowOffset;
        }
        std::vector<std::string> mask(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), '#'));
        std::vector<std::vector<char>> ambient(static_cast<std::size_t>(rows), std::vector<char>(static_cast<std::size_t>(columns), 0));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (unit(rng) < 0.6) {
                    mask[r][c] = '.';
                    ambient[r][c] = 1;
                }
        const bool centreInside = n % 2 == 0;
        const auto visited = SweepFloodRotary(ambient, first, last, centreInside);
        MapCase m;
        m.Fill(mask);
        SkipperSettings settings = m.Settings(2, true);
        settings.rotary = true;
        settings.rotaryFirstRow = firstLayout.data();
        settings.rotaryLastRow = lastLayout.data();
        settings.rotaryRowOffset = rowOffset;
        settings.centreInside = centreInside;
        Skipper skipper;
        ASSERT_TRUE(skipper.Init(settings));
        skipper.MarkAmbient();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                ASSERT_EQ(skipper.AnySkipped() && skipper.IsSkipped(r, c), visited[r][c] && ambient[r][c])
                    << "case " << n << " cell " << r << "," << c;
    }
}

TEST(Skipper, CellsOutsideAFreeformSegmentAreMarked)
{
    MapCase m;
    // All material and mode 0, so any mark must come from the segment; the later MarkAmbient call
    // must add none.
    m.Fill({"#######", "#######", "#######", "#######", "#######"});
    FreeformSegment segment;
    segment.SetFreeform(true);
    Polygon2D* outline = segment.AddPolygon();
    segment.AddPolygonPoint(outline, 0.5, 0.5, false);
    segment.AddPolygonPoint(outline, 3.5, 0.5, false);
    segment.AddPolygonPoint(outline, 3.5, 4.5, false);
    segment.AddPolygonPoint(outline, 0.5, 4.5, false);
    // Nesting and bounds are derived from the polygon, so both updates follow the last added
    // point.
    segment.UpdatePolygonNesting();
    segment.UpdateBoundsFromPolygons(true);
    SkipperSettings settings = m.Settings(0, false);
    settings.segmentFreeform = true;
    settings.segment = &segment;
    // Cell (row, column) lies at x = row, y = column. The outline spans 0.5 to 3.5 in x and 0.5 to
    // 4.5 in y, which keeps rows 1 to 3 and columns 1 to 4; the half steps keep cell positions off
    // the edges.
    settings.cellPosition = [](int row, int column, double& x, double& y) {
        x = row * 1.0;
        y = column * 1.0;
    };
    Skipper skipper;
    ASSERT_TRUE(skipper.Init(settings));
    skipper.MarkOutsideSegment();
    skipper.MarkAmbient();
    EXPECT_EQ(Marks(skipper, 5, 7), (std::vector<std::string>{"xxxxxxx", "x----xx", "x----xx", "x----xx", "xxxxxxx"}));
}

TEST(Skipper, LimitsOfATurnedGridMarkTheCellsBeyond)
{
    MapCase m;
    m.Fill({"#####", "#####", "#####"});
    IntArray rowFirst, rowLast, columnFirst, columnLast;
    // Limits are inclusive: each of the 3 rows keeps columns 1 to 3, and each column keeps rows 0
    // to 2.
    rowFirst.Create(3, 1);
    rowLast.Create(3, 3);
    columnFirst.Create(5, 0);
    columnLast.Create(5, 2);
    // Column 4 now ends at row 1, which excludes cell (2,4). The row limits already exclude that
    // cell, as 4 is beyond 3, so the expected picture has columns 0 and 4 marked in all rows.
    columnLast.Set(4, 1);
    SkipperSettings settings = m.Settings(0, false);
    settings.strategyAngle = true;
    settings.rowColumnFirst = &rowFirst;
    settings.rowColumnLast = &rowLast;
    settings.columnRowFirst = &columnFirst;
    settings.columnRowLast = &columnLast;
    Skipper skipper;
    ASSERT_TRUE(skipper.Init(settings));
    skipper.MarkOutsideLimits();
    EXPECT_EQ(Marks(skipper, 3, 5), (std::vector<std::string>{"x---x", "x---x", "x---x"}));
}

} // namespace
} // namespace kx
