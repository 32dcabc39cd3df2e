/*
 * Pins down the contract of the number, byte and bit arrays: when Create keeps old contents and
 * when it fills, how ranges are clipped, and what empty or refused arrays answer. The grid tests
 * go on to line walks, neighbour searches and the marking of boundary cells. FillNumbered gives
 * cells values that reveal their position, and VisitedCells turns a yes-or-no range query into the
 * set of cells a walk reads. Each test builds its own arrays, so they share no state and can run
 * in any order. The last one expects the process to die and applies to debug builds.
 */
#include "geometry/Arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace kx {
namespace {

// The outcome of Create depends on three things: the count, whether a fill value is given, and the
// force flag. A negative count is refused with false.
TEST(NumberArrayTest, CreateKeepsFillsOrReallocates)
{
    DoubleArray a;
    ASSERT_TRUE(a.Create(4, 1.5));
    a.Set(2, 9.0);
    ASSERT_TRUE(a.Create(4));
    EXPECT_EQ(a.Get(2), 9.0) << "same size without force keeps the elements";
    ASSERT_TRUE(a.Create(4, 2.0));
    EXPECT_EQ(a.Get(2), 2.0) << "same size with a fill value fills";
    ASSERT_TRUE(a.Create(6, 3.0, true));
    EXPECT_EQ(a.GetCount(), 6);
    EXPECT_EQ(a.Get(5), 3.0);
    // After the forced Create all six elements hold 3.0, so Replace, which exchanges equal values,
    // must also reach element 0.
    a.Replace(3.0, -1.0);
    EXPECT_EQ(a.Get(0), -1.0);
    a.Free();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_FALSE(a.Create(-1));

    IntArray b;
    ASSERT_TRUE(b.Create(3, 7));
    b.Set(1, 8);
    b.Replace(7, 0);
    EXPECT_EQ(b.Get(0), 0);
    EXPECT_EQ(b.Get(1), 8);
}

// A grid whose cell (r, c) holds 100 r + c.
void FillNumbered(DoubleArray2D& grid)
{
    // Cell (2, 1) gets 201, so a maximum or a sum found later tells which cell it came from, as
    // long as there are fewer than 100 columns.
    for (int r = 0; r < grid.GetRowCount(); ++r)
        for (int c = 0; c < grid.GetColumnCount(); ++c)
            grid.Set(r, c, 100.0 * r + c);
}

TEST(DoubleArray2DTest, CreateKeepsCellsOfAnUnchangedSize)
{
    DoubleArray2D grid;
    ASSERT_TRUE(grid.Create(3, 4, 0.0));
    grid.Set(2, 3, 5.0);
    ASSERT_TRUE(grid.Create(3, 4));
    EXPECT_EQ(grid.Get(2, 3), 5.0);
    // Forced and without a fill value: only the size is checked here, as the test makes no claim
    // about the cells.
    ASSERT_TRUE(grid.Create(3, 4, std::nullopt, true));
    EXPECT_EQ(grid.GetRowCount(), 3);
    ASSERT_TRUE(grid.Create(3, 4, 1.0));
    EXPECT_EQ(grid.Get(2, 3), 1.0);
    ASSERT_TRUE(grid.Create(5, 2, 7.0));
    EXPECT_EQ(grid.GetRowCount(), 5);
    EXPECT_EQ(grid.GetColumnCount(), 2);
    EXPECT_EQ(grid.Get(4, 1), 7.0);
    // A refused size does not leave the former 5 x 2 grid in place; the row count drops to 0.
    EXPECT_FALSE(grid.Create(-2, 3));
    EXPECT_EQ(grid.GetRowCount(), 0);
}

// Rows follow one another without padding, so code may step from one row to the next by the column
// count or treat the grid as a single run of cells.
TEST(DoubleArray2DTest, RowsLieInOneContiguousBlock)
{
    DoubleArray2D grid;
    ASSERT_TRUE(grid.Create(50, 37, 0.0));
    for (int r = 1; r < grid.GetRowCount(); ++r)
        ASSERT_EQ(grid.Row(r), grid.Row(r - 1) + grid.GetColumnCount());
    // Row 49, column 36 is the last cell of the 50 x 37 block; writing through the row pointer
    // must show through Get.
    grid.Row(49)[36] = 3.0;
    EXPECT_EQ(grid.Get(49, 36), 3.0);
}

// Grids of a large page and more come straight from the system: a new one
// still starts at zero where no fill is given, also in the place of one
// that was written all over, and every byte stays reachable.
TEST(DoubleArray2DTest, LargeGridsStartAtZeroAfterAWrittenOne)
{
    DoubleArray2D grid;
    // At 8 bytes a cell these take 3,360,000, 3,364,800 and 2,400,000 bytes; the last is one very
    // long row.
    for (const auto [rows, columns] : {std::pair{700, 600}, std::pair{701, 600}, std::pair{1, 300000}}) {
        ASSERT_TRUE(grid.Create(rows, columns, 9.0));
        EXPECT_EQ(grid.Get(rows - 1, columns - 1), 9.0);
        // One more row changes the size, so the 9.0 cells may not be kept, and with no fill value
        // given every cell must read 0.
        ASSERT_TRUE(grid.Create(rows + 1, columns));
        const double* cells = grid.Row(0);
        const std::int64_t count = static_cast<std::int64_t>(rows + 1) * columns;
        EXPECT_EQ(std::count(cells, cells + count, 0.0), count) << rows + 1 << " x " << columns;
        // The last cell is written as well as read, to show that the block reaches its far end.
        grid.Set(rows, columns - 1, 4.0);
        EXPECT_EQ(grid.Get(rows, columns - 1), 4.0);
    }
}

// With no cells the minimum is DBL_MAX, the neutral start of a minimum search, and AllAbove holds
// because no cell contradicts it. Fill and Replace must cope with having nothing to do, and
// copying empty to empty succeeds.
TEST(DoubleArray2DTest, EmptyGridAnswers)
{
    DoubleArray2D grid;
    EXPECT_EQ(grid.GetMinimum(), DBL_MAX);
    EXPECT_TRUE(grid.AllAbove(1e300));
    grid.Fill(1.0);
    grid.Replace(1.0, 2.0);
    EXPECT_TRUE(grid.CopyFrom(DoubleArray2D()));
}

TEST(DoubleArray2DTest, WholeGridOperations)
{
    DoubleArray2D a;
    ASSERT_TRUE(a.Create(3, 3));
    FillNumbered(a);
    DoubleArray2D b;
    ASSERT_TRUE(b.Create(3, 3, 1.0));
    a.Add(b);
    // FillNumbered put 201 here and Add brought 1 more; cell (0, 0) went from 0 to 1 and is now
    // the minimum.
    EXPECT_EQ(a.Get(2, 1), 202.0);
    EXPECT_EQ(a.GetMinimum(), 1.0);
    EXPECT_TRUE(a.AllAbove(0.5));
    // The comparison is strict: the smallest cell equals 1.0 and so is not above it.
    EXPECT_FALSE(a.AllAbove(1.0));
    // Cells below the first number are set to the second, not raised to the limit: row 0 held 1, 2
    // and 3 and becomes -5, while 101 stays.
    a.ClampBelow(100.0, -5.0);
    EXPECT_EQ(a.Get(0, 2), -5.0);
    EXPECT_EQ(a.Get(1, 0), 101.0);
    a.Replace(-5.0, 0.0);
    EXPECT_EQ(a.GetMinimum(), 0.0);

    ASSERT_TRUE(b.CopyFrom(a));
    EXPECT_EQ(b.Get(2, 2), 203.0);
    b.Set(2, 2, 0.0);
    EXPECT_EQ(a.Get(2, 2), 203.0) << "a copy owns its cells";

    DoubleArray2D other;
    ASSERT_TRUE(other.Create(2, 3, 9.0));
    // A refused copy must leave the target as it was, so cell (0, 0) is still 0 and not 9.
    EXPECT_FALSE(b.CopyFrom(other)) << "grids of different size";
    EXPECT_EQ(b.Get(0, 0), 0.0);
}

// The cells that a Bresenham walk visits, found by planting one marked cell
// at a time and asking whether the walk still stays in range.
std::set<std::pair<int, int>> VisitedCells(int rows, int columns, int r0, int c0, int r1, int c1)
{
    DoubleArray2D grid;
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so compiles only
    // in functions returning void.
    EXPECT_TRUE(grid.Create(rows, columns, 0.0));
    std::set<std::pair<int, int>> visited;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            grid.Set(r, c, 1.0);
            // The permitted range is 0 to 0, so the answer turns false exactly when the walk reads
            // the one cell holding 1.
            if (!grid.AllInRangeAlongLine(r0, c0, r1, c1, 0.0, 0.0))
                visited.insert({r, c});
            // The mark is taken back before the next cell is tried; otherwise an earlier mark on
            // the line would make every later cell look visited.
            grid.Set(r, c, 0.0);
        }
    }
    return visited;
}

TEST(DoubleArray2DLineTest, BresenhamCellsIncludingBothEnds)
{
    using Cells = std::set<std::pair<int, int>>;
    struct Case {
        const char* name;
        int r0, c0, r1, c1;
        Cells expected;
    };
    // In the first case the row rises by 1 over 3 columns: at column 1 the exact row is 1/3,
    // giving 0, and at column 2 it is 2/3, giving 1. The backwards case has ties: the exact rows
    // 2.5 and 1.5 at columns 3 and 1 come out as 3 and 2.
    const Case cases[] = {
        {"column major", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"row major", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"diagonal", 0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {"backwards", 3, 4, 1, 0, {{3, 4}, {3, 3}, {2, 2}, {2, 1}, {1, 0}}},
        {"single cell", 2, 2, 2, 2, {{2, 2}}},
        {"horizontal", 1, 0, 1, 4, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisitedCells(4, 5, c.r0, c.c0, c.r1, c.c1), c.expected) << c.name;
}

TEST(DoubleArray2DLineTest, MaxAlongLineWithAndWithoutEnds)
{
    DoubleArray2D grid;
    ASSERT_TRUE(grid.Create(5, 6, 0.0));
    FillNumbered(grid);
    EXPECT_EQ(grid.MaxAlongLine(2, 3, 2, 3, false), 203.0) << "a cell to itself";
    // Leaving out both ends of two adjoining cells leaves nothing to compare, so the answer is the
    // start value of a maximum search. A caller must expect -DBL_MAX here.
    EXPECT_EQ(grid.MaxAlongLine(2, 3, 2, 4, false), -DBL_MAX) << "neighbours without ends";
    EXPECT_EQ(grid.MaxAlongLine(2, 3, 2, 4, true), 204.0);
    // Rows 1 to 3 remain once the ends are left out, so the maximum is 300 and not the 400 of the
    // end cell; the reverse direction agrees.
    EXPECT_EQ(grid.MaxAlongLine(0, 0, 4, 0, false), 300.0);
    EXPECT_EQ(grid.MaxAlongLine(4, 0, 0, 0, false), 300.0);
    EXPECT_EQ(grid.MaxAlongLine(4, 5, 0, 0, true), 405.0);
    // A diagonal walks along the rows: the cells of the end rows are left out.
    grid.Fill(0.0);
    grid.Set(0, 0, 50.0);
    grid.Set(3, 3, 40.0);
    grid.Set(1, 1, 10.0);
    // The ends holding 50 and 40 are skipped, leaving 10 at (1, 1) and 0 at (2, 2).
    EXPECT_EQ(grid.MaxAlongLine(0, 0, 3, 3, false), 10.0);
    EXPECT_EQ(grid.MaxAlongLine(0, 0, 3, 3, true), 50.0);
}

TEST(DoubleArray2DLineTest, AllInRangeStopsAtTheFirstCellOutside)
{
    DoubleArray2D grid;
    ASSERT_TRUE(grid.Create(3, 6, 1.0));
    grid.Set(1, 5, 2.5);
    // Both limits are inclusive: cells of exactly 1.0 pass a range from 1.0 to 1.0, and 2.5 passes
    // an upper limit of 2.5 below.
    EXPECT_TRUE(grid.AllInRangeAlongLine(1, 0, 1, 4, 1.0, 1.0));
    EXPECT_FALSE(grid.AllInRangeAlongLine(1, 0, 1, 5, 0.0, 2.0)) << "the end cell counts";
    EXPECT_TRUE(grid.AllInRangeAlongLine(1, 0, 1, 5, 1.0, 2.5));
}

// With the flag set, the third argument is compared with the centre's own row, the fifth with the
// row above and the sixth with the row below. With the flag clear, the third argument serves for
// all rows.
TEST(DoubleArray2DTest, HasNeighbourAtComparesRowsSeparately)
{
    DoubleArray2D grid;
    ASSERT_TRUE(grid.Create(3, 3, 0.0));
    grid.Set(0, 2, 5.0);  // above-right of the centre
    grid.Set(2, 1, 7.0);  // below the centre
    EXPECT_TRUE(grid.HasNeighbourAt(1, 1, 5.0, false, 0, 0));
    EXPECT_TRUE(grid.HasNeighbourAt(1, 1, 9.0, true, 5.0, 9.0));
    EXPECT_FALSE(grid.HasNeighbourAt(1, 1, 9.0, true, 7.0, 5.0)) << "7 is below, 5 above";
    // The cell below holds 7, so a difference of 5e-7 still counts as equal.
    EXPECT_TRUE(grid.HasNeighbourAt(1, 1, 9.0, true, 9.0, 7.0 + 5e-7));
    grid.Set(1, 0, 3.0);
    EXPECT_TRUE(grid.HasNeighbourAt(1, 1, 3.0, true, 1, 1));
    // Zeros do adjoin this corner, so the false answer also shows that the last two arguments are
    // ignored when the flag is clear.
    EXPECT_FALSE(grid.HasNeighbourAt(0, 0, 7.0, false, 0, 0)) << "two rows away";
}

TEST(DoubleArray2DBoundaryTest, CellsAtTheLevelBesideAHigherCell)
{
    DoubleArray2D grid;
    ASSERT_TRUE(grid.Create(7, 7, 0.0));
    grid.Set(3, 3, 5.0);
    // The written 7 is itself higher than the level 0, yet cells beside a marked one stay 0: marks
    // made during the pass must not count as higher cells, or they would spread across the grid.
    grid.MarkBoundaryCells(0.0, 7.0, 4, DoubleArray2D::kAtLevel, false);
    // Side neighbours only; a diagonal cell such as (2, 2) keeps its 0.
    const std::set<std::pair<int, int>> expected = {{2, 3}, {4, 3}, {3, 2}, {3, 4}};
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            const double want = (r == 3 && c == 3) ? 5.0 : expected.count({r, c}) ? 7.0 : 0.0;
            EXPECT_EQ(grid.Get(r, c), want) << r << "," << c;
        }
    }
}

TEST(DoubleArray2DBoundaryTest, ClosingCellsBelowAndAtTheLevelWithTheBorder)
{
    DoubleArray2D grid;
    ASSERT_TRUE(grid.Create(5, 5, 0.0));
    grid.Set(2, 2, 5.0);
    grid.Set(1, 1, -1.0);
    grid.MarkBoundaryCells(0.0, DBL_MAX, 4, DoubleArray2D::kBelowLevel | DoubleArray2D::kAtLevel, true);
    int closed = 0;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            closed += grid.Get(r, c) == DBL_MAX;
    // The ring of a 5 x 5 grid has 25 - 9 = 16 cells, and none of the four side cells of (2, 2)
    // lies on it, so nothing is counted twice.
    EXPECT_EQ(closed, 16 + 4) << "the border ring and the four cells beside the high cell";
    EXPECT_EQ(grid.Get(1, 1), -1.0) << "diagonal to the high cell";
    EXPECT_EQ(grid.Get(1, 2), DBL_MAX);
    EXPECT_EQ(grid.Get(3, 2), DBL_MAX);
    EXPECT_EQ(grid.Get(2, 2), 5.0);
}

TEST(DoubleArray2DBoundaryTest, ModesOfIsBoundaryCell)
{
    DoubleArray2D grid;
    ASSERT_TRUE(grid.Create(3, 3, 1.0));
    grid.Set(1, 2, 0.0);
    EXPECT_TRUE(grid.IsBoundaryCell(1, 1, 0.5, 0, false));
    EXPECT_TRUE(grid.IsBoundaryCell(1, 1, 0.5, 1, false));
    EXPECT_TRUE(grid.IsBoundaryCell(1, 1, 0.5, 4, false));
    // No cell is higher than 1.5, whereas at 0.5 in the same mode the neighbours holding 1.0 were.
    EXPECT_FALSE(grid.IsBoundaryCell(1, 1, 1.5, 4, false));
    EXPECT_TRUE(grid.IsBoundaryCell(1, 1, 0.0, 2, false));
    EXPECT_FALSE(grid.IsBoundaryCell(1, 1, 0.5, 3, false));
    // With the last argument set, a cell on the grid's edge counts as boundary whatever the level,
    // even in the mode that gave false above.
    EXPECT_TRUE(grid.IsBoundaryCell(0, 1, 99.0, 3, true));
}

// The fill value is applied even when the size is unchanged: the 1 written at (3, 2) becomes 9,
// where a DoubleArray2D created without a fill value would keep it.
TEST(ByteArray2DTest, CreateAlwaysFills)
{
    ByteArray2D bytes;
    ASSERT_TRUE(bytes.Create(4, 3, 7));
    bytes.Set(3, 2, 1);
    ASSERT_TRUE(bytes.Create(4, 3, 9));
    EXPECT_EQ(bytes.Get(3, 2), 9);
    EXPECT_EQ(bytes.Row(1) + 3, bytes.Row(2));
    bytes.SetChanged(true);
    EXPECT_TRUE(bytes.IsChanged());
    bytes.Free();
    EXPECT_EQ(bytes.GetRowCount(), 0);
}

// SetRange against a plain reference for every start, length and value
// around the byte boundaries of a short array.
TEST(BitArrayTest, SetRangeMatchesABitByBitReference)
{
    // Four whole bytes and five bits of a fifth, so ranges also end inside a partly used byte.
    constexpr int kBits = 37;
    for (bool value : {true, false}) {
        // Starts before 0 and ends past bit 36 must be clipped: first -3 with count 5 touches bits
        // 0 and 1 only.
        for (int first = -3; first < kBits + 3; ++first) {
            for (int count = 1; count < kBits + 6; ++count) {
                BitArray bits;
                // The array begins with the opposite value, so a bit missed inside the range and
                // one changed outside it both show.
                ASSERT_TRUE(bits.Create(kBits, !value));
                bits.SetRange(first, value, count);
                for (int i = 0; i < kBits; ++i) {
                    const bool inRange = i >= first && i < first + count;
                    ASSERT_EQ(bits.Get(i), inRange ? value : !value)
                        << "first " << first << " count " << count << " bit " << i;
                }
            }
        }
    }
}

TEST(BitArrayTest, ClearingAMiddleRangeKeepsTheRest)
{
    BitArray bits;
    ASSERT_TRUE(bits.Create(24, true));
    // Clears bits 2 to 9, which cross from the first byte into the second; bits 1 and 10 are the
    // neighbours that must survive.
    bits.SetRange(2, false, 8);
    EXPECT_TRUE(bits.Get(0));
    EXPECT_TRUE(bits.Get(1));
    EXPECT_FALSE(bits.Get(2));
    EXPECT_FALSE(bits.Get(9));
    EXPECT_TRUE(bits.Get(10));
    EXPECT_TRUE(bits.Get(23));
}

TEST(BitArrayTest, RangeState)
{
    BitArray bits;
    ASSERT_TRUE(bits.Create(20, false));
    bits.SetRange(5, true, 5);
    struct Case {
        std::int64_t first, last;
        int state;
    };
    // Both bounds are inclusive, and a range is clipped before it is judged: 7 to 99 becomes 7 to
    // 19, with 7 to 9 set and the rest clear. Reversed ranges and ranges wholly outside answer
    // clear.
    const Case cases[] = {{0, 4, kBitsClear}, {5, 9, kBitsSet},   {4, 5, kBitsMixed}, {9, 10, kBitsMixed},
                          {3, 2, kBitsClear}, {25, 30, kBitsClear}, {-4, 4, kBitsClear}, {7, 99, kBitsMixed}};
    for (const Case& c : cases)
        EXPECT_EQ(bits.GetRangeState(c.first, c.last), c.state) << c.first << ".." << c.last;
}

TEST(BitArrayTest, CreateKeepsBytesOfTheSameByteCount)
{
    BitArray bits;
    ASSERT_TRUE(bits.Create(10, false));
    bits.Set(9, true);
    // Ten and twelve bits both need two bytes, so without a fill value the stored bits stay.
    // Seventeen bits need a third byte, and the given fill then clears bit 9.
    ASSERT_TRUE(bits.Create(12));
    EXPECT_EQ(bits.GetBitCount(), 12);
    EXPECT_EQ(bits.GetByteCount(), 2);
    EXPECT_TRUE(bits.Get(9));
    ASSERT_TRUE(bits.Create(17, false));
    EXPECT_EQ(bits.GetByteCount(), 3);
    EXPECT_FALSE(bits.Get(9));
}

TEST(BitArray2DTest, RectanglesAreClippedToTheGrid)
{
    BitArray2D grid;
    ASSERT_TRUE(grid.Create(6, 20, false));
    // Four rows from -2 leave rows 0 and 1, and ten columns from 15 leave 15 to 19. SetRect takes
    // a start and extents, whereas GetRectState takes two inclusive corners.
    grid.SetRect(-2, 15, true, 4, 10);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 20; ++c)
            ASSERT_EQ(grid.Get(r, c), r < 2 && c >= 15) << r << "," << c;
    }
    EXPECT_EQ(grid.GetRectState(0, 15, 1, 19), kBitsSet);
    EXPECT_EQ(grid.GetRectState(0, 14, 1, 19), kBitsMixed);
    EXPECT_EQ(grid.GetRectState(2, 0, 9, 19), kBitsClear);
    EXPECT_EQ(grid.GetRectState(1, 15, 2, 19), kBitsMixed) << "a set row and a clear row";
    EXPECT_EQ(grid.GetRectState(7, 0, 9, 19), kBitsClear) << "no row examined";
    grid.SetRect(0, 0, false, 6, 20);
    EXPECT_EQ(grid.GetRectState(0, 0, 5, 19), kBitsClear);
}

TEST(BitArray2DTest, RowsKeepTheirBytesWhenOnlyTheColumnsChangeWithinAByte)
{
    BitArray2D grid;
    ASSERT_TRUE(grid.Create(3, 10, true));
    ASSERT_TRUE(grid.Create(3, 12));
    EXPECT_EQ(grid.GetColumnCount(), 12);
    // Columns 10 and 11 did not exist when the grid was filled, yet they read as set: the fill
    // covers the whole bytes of a row, spare bits included.
    EXPECT_EQ(grid.GetRowRangeState(2, 0, 11), kBitsSet) << "all 12 columns are addressable";
    ASSERT_TRUE(grid.Create(3, 17, false));
    EXPECT_EQ(grid.GetBytesPerRow(), 3);
    // Column 16 is the first bit of the third byte; the row above must not see it.
    grid.Set(2, 16, true);
    EXPECT_TRUE(grid.Get(2, 16));
    EXPECT_FALSE(grid.Get(1, 16));
}

TEST(BitArray2DTest, FindNearestPrefersRowThenColumnThenDirection)
{
    BitArray2D grid;
    ASSERT_TRUE(grid.Create(6, 8, false));
    int row = 0;
    int column = 0;
    // A failed search sets both results to -1, so a caller must test the return value before using
    // them as indices.
    EXPECT_FALSE(grid.FindNearest(2, 4, 3, true, row, column, true));
    EXPECT_EQ(row, -1);
    EXPECT_EQ(column, -1);

    ASSERT_TRUE(grid.FindNearest(2, 4, 0, false, row, column, true));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 4) << "the start cell already has the value";

    grid.Set(2, 3, true);
    grid.Set(2, 5, true);
    // Columns 3 and 5 are equally far from 4; the last argument breaks the tie, true for the lower
    // column and false for the higher.
    ASSERT_TRUE(grid.FindNearest(2, 4, 1, true, row, column, true));
    EXPECT_EQ(column, 3);
    ASSERT_TRUE(grid.FindNearest(2, 4, 1, true, row, column, false));
    EXPECT_EQ(column, 5);

    grid.Fill(false);
    grid.Set(1, 4, true);  // one row away, same column
    grid.Set(2, 6, true);  // same row, two columns away
    // The row offset is weighed first: a cell two columns away in the start row beats one directly
    // above.
    ASSERT_TRUE(grid.FindNearest(2, 4, 2, true, row, column, true));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 6);

    grid.Fill(false);
    grid.Set(0, 0, true);
    // The reach of 5 goes past the top and left edges from (1, 1), and the corner must still be
    // found.
    ASSERT_TRUE(grid.FindNearest(1, 1, 5, true, row, column, false)) << "offsets clamp to the border";
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(grid.ClampRow(-3), 0);
    EXPECT_EQ(grid.ClampColumn(99), 7);
}

// In a debug build a cell outside the grid stops the program with a message
// instead of writing over foreign memory; release builds check nothing.
TEST(GridIndexDeathTest, OutOfRangeCellsStopDebugBuilds)
{
#ifdef NDEBUG
    GTEST_SKIP() << "index checks are compiled out of release builds";
#else
    DoubleArray2D grid;
    ASSERT_TRUE(grid.Create(4, 5, 0.0));
    // Each index here is the first one past its end or just before the start. EXPECT_DEATH runs
    // the statement in a child process, so the grid remains usable for the next check.
    EXPECT_DEATH(grid.Set(4, 0, 1.0), "grid cell out of range");
    EXPECT_DEATH(grid.Get(0, 5), "grid cell out of range");
    EXPECT_DEATH(grid.Row(-1), "grid row out of range");
    EXPECT_DEATH(grid.MaxAlongLine(0, 0, 4, 4, true), "line end out of range");
    BitArray2D bits;
    ASSERT_TRUE(bits.Create(2, 9, false));
    // Nine columns occupy two bytes, so bit 9 would still fall in the row's own storage; the check
    // goes by the column count, not by the bytes.
    EXPECT_DEATH(bits.Set(0, 9, true), "bit cell out of range");
    ByteArray2D bytes;
    ASSERT_TRUE(bytes.Create(2, 2, 0));
    EXPECT_DEATH(bytes.Get(2, 0), "grid cell out of range");
    IntArray ints;
    ASSERT_TRUE(ints.Create(3, 0));
    EXPECT_DEATH(ints.Set(3, 1), "array index out of range");
#endif
}

} // namespace
} // namespace kx
