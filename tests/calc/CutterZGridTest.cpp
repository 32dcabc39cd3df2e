/*
 * Checks the cell values of CutterZGrid against the cutter surface worked out a second time in
 * plain formulas. A CutterShape goes into BuildShape, and the cells read back with Get are
 * compared with ExpectedValue, which takes its radii from Adjust. Values are heights turned upside
 * down: the skin stands at the centre, values fall outwards, and the lowest double marks a cell
 * the cutter does not cover. Further tests pin single cells, odd sizes, extreme shapes and the
 * reach radius. The last one holds shifted tables against the exact profiles of kxtest. Each test
 * builds its grid before reading it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "calc/CutterZGrid.h"
#include "CutterOnMesh.h"

namespace kx {
namespace {

// lowest() is the most negative finite double, so an uncovered cell loses every comparison for a
// maximum and still passes a test for infinity.
constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr double kPiTest = 3.141592653589793;

// The cutter surface written out case by case from the shape definitions,
// for the skin-adjusted radii given.
struct Expected {
    int type;
    // m is the value on the axis, R the outer radius, r the radius where the tip part ends, q the
    // radius of the ball at a type 5 tip, and A the angle in radians. Adjust fills them by
    // position, so their order matters.
    double m, R, r, q, A;
};

Expected Adjust(const CutterShape& s)
{
    const double A = s.angle * kPiTest / 180.0;
    // For type 5, q = r / cos A makes the tip's ball meet the cone at r without a step or a kink:
    // with r = 1 and 30 degrees, q is about 1.155.
    Expected e{s.type, s.skin, s.diameter / 2, s.tipDiameter / 2, s.tipDiameter / 2 / std::cos(A), A};
    const double m = s.skin;
    if (m > 0) {
        if (e.type == 0) {
            e.type = 4;
            // r takes the radius before the skin is added to R below, so the rim R - r comes out
            // as m: for a diameter of 6 and a skin of 0.5, r = 3, R = 3.5 and the rim is 0.5.
            e.r = e.R;
        } else if (e.type == 1) {
            e.type = 5;
            // A sharp tip grown by m becomes a ball of radius m, which touches the offset cone at
            // a distance of m cos A from the axis.
            e.r = m * std::cos(A);
            e.q = m;
        } else if (e.type == 2) {
            e.r += m * std::cos(A / 2);
        } else if (e.type == 5) {
            e.r += m * std::cos(A);
            e.q = e.r / std::cos(A);
        }
    } else if (m < 0) {
        if (e.type == 2) {
            e.r += m * std::cos(A / 2);
            // A tip radius eaten up by the skin leaves a pointed cone. Kept below zero, it would
            // shift the cone's side outwards in ExpectedValue.
            if (e.r < 0) {
                e.type = 1;
                e.r = 0;
            }
        } else if (e.type == 5) {
            e.r += m * std::cos(A);
            e.q = e.r / std::cos(A);
            if (e.r < 0) {
                e.type = 1;
                e.r = e.q = 0;
            }
        }
    }
    // Common to all types, and last because the flat end above needs the radius without the skin.
    // Types 3 and 4 change in nothing else, so the ball or rim radius grows or shrinks with R.
    e.R += m;
    return e;
}

double ExpectedValue(const CutterShape& s, double d, double halfCell)
{
    const Expected e = Adjust(s);
    // Fall of the cone per unit of distance from the axis; the angle is measured from the axis, so
    // 30 degrees gives about 1.732.
    const double cot = std::cos(e.A) / std::sin(e.A);
    if (d <= e.R) {
        switch (e.type) {
        case 0:
            return e.m;
        case 1:
            return e.m - d * cot;
        case 2:
            return d <= e.r ? e.m : e.m - (d - e.r) * cot;
        case 3:
            return e.m - (e.R - std::sqrt(e.R * e.R - d * d));
        case 4:
            return d <= e.r ? e.m : e.m - ((e.R - e.r) - std::sqrt((e.R - e.r) * (e.R - e.r) - (d - e.r) * (d - e.r)));
        case 5:
            if (d < e.r)
                return e.m - (e.q - std::sqrt(e.q * e.q - d * d));
            // Continues the ball from r along the cone. At d = r the ball has fallen by q - q sin
            // A, the same as here, so either branch would serve at the border.
            return e.m - ((d - e.r) * cot + e.q - e.q * std::sin(e.A));
        }
    }
    const double S = s.slopeAngle * kPiTest / 180.0;
    // Reached only beyond the flutes, and asked before the collet, so the shaft wins where both
    // cover a cell. With R = 3, flute length 12, slope 30 degrees and no skin, d = 3.5 gives -(12
    // + 0.5 * 1.732), about -12.866.
    if (s.multipleDiameter && d < s.shaftDiameter / 2 + s.skin + halfCell)
        return e.m - (s.fluteLength + (d - e.R) * std::cos(S) / std::sin(S));
    if (s.colletCounts && d < s.colletDiameter / 2 + s.skin + halfCell)
        return e.m - s.freeLength;
    return kLowest;
}

CutterShape Shape(int type, double skin)
{
    CutterShape s;
    s.type = type;
    s.diameter = 6.0;
    // Gives r = 1 against R = 3 for the types that have a tip radius; the cone types below get 30
    // degrees.
    s.tipDiameter = (type == 2 || type == 4 || type == 5) ? 2.0 : 0.0;
    s.angle = (type == 1 || type == 2 || type == 5) ? 30.0 : 45.0;
    s.skin = skin;
    return s;
}

struct ShapeCase {
    int type;
    double skin;
    bool edgeDistances;
    bool shaft;
    bool collet;
};

class CutterShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CutterShapes, EveryCellFollowsTheShapeAfterTheSkin)
{
    const ShapeCase c = GetParam();
    CutterShape s = Shape(c.type, c.skin);
    s.multipleDiameter = c.shaft;
    s.shaftDiameter = 8.0;
    s.fluteLength = 12.0;
    s.slopeAngle = 30.0;
    s.colletCounts = c.collet;
    s.colletDiameter = 11.0;
    s.freeLength = 40.0;
    // The unequal pitches would expose rows and columns being swapped. The grid reaches 30 * 0.25
    // = 25 * 0.3 = 7.5 from the axis, past the collet's 5.5 with skin and half cell, so uncovered
    // cells occur in every case.
    const double sx = 0.25;
    const double sy = 0.3;
    const int rows = 61;
    const int columns = 51;
    CutterZGrid grid(nullptr);
    ASSERT_EQ(grid.BuildShape(rows, columns, sx, sy, s, c.edgeDistances), 0);
    EXPECT_FALSE(grid.IsModified());
    const int h = rows / 2;
    const int k = columns / 2;
    EXPECT_DOUBLE_EQ(grid.Get(h, k), Adjust(s).m);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            double u = std::abs(i - h);
            double v = std::abs(j - k);
            // Edge distances measure to the cell's near edge: three rows out counts as 2.5 * 0.25
            // = 0.625, not 0.75. The centre row and column stay at zero, since they contain the
            // axis.
            if (c.edgeDistances && u != 0)
                u -= 0.5;
            if (c.edgeDistances && v != 0)
                v -= 0.5;
            const double d = std::hypot(u * sx, v * sy);
            // 0.15 is half of the larger pitch, the margin by which shaft and collet reach
            // further.
            const double want = ExpectedValue(s, d, 0.15);
            const double got = grid.Get(i, j);
            SCOPED_TRACE("cell " + std::to_string(i) + "," + std::to_string(j));
            if (want == kLowest)
                ASSERT_EQ(got, kLowest);
            else
                ASSERT_NEAR(got, want, 1e-12);
            ASSERT_LE(got, grid.Get(i, k)) << "no value above its row's centre";
        }
    }
}

// Each type runs with no skin, a positive and a negative one; edge distances, shaft and collet are
// spread over these, and two cases have shaft and collet together to test which one wins.
INSTANTIATE_TEST_SUITE_P(
    Types, CutterShapes,
    ::testing::Values(ShapeCase{0, 0.0, false, false, false}, ShapeCase{0, 0.5, false, false, false},
                      ShapeCase{0, -0.2, false, false, false}, ShapeCase{1, 0.0, false, false, false},
                      ShapeCase{1, 0.5, false, false, false}, ShapeCase{1, -0.2, false, false, false},
                      ShapeCase{1, 0.0, true, false, false}, ShapeCase{2, 0.0, false, false, false},
                      ShapeCase{2, 0.5, true, false, false}, ShapeCase{2, -0.2, false, false, false},
                      ShapeCase{3, 0.0, false, false, false}, ShapeCase{3, 0.5, false, true, false},
                      ShapeCase{3, -0.2, false, false, true}, ShapeCase{4, 0.0, false, false, false},
                      ShapeCase{4, 0.5, false, false, false}, ShapeCase{4, -0.2, false, true, true},
                      ShapeCase{5, 0.0, false, false, false}, ShapeCase{5, 0.5, true, false, false},
                      ShapeCase{5, -0.2, true, false, false}, ShapeCase{0, 0.0, false, true, true},
                      ShapeCase{2, 0.5, false, false, true}, ShapeCase{5, 0.0, false, true, false}));

TEST(CutterZGrid, PositiveSkinRoundsTheFlatRimAndTipsTheVWithABall)
{
    const double m = 0.5;
    CutterZGrid flat(nullptr);
    // With a single row the distance runs along the columns alone, 0.1 per column from the centre
    // at 40.
    ASSERT_EQ(flat.BuildShape(1, 81, 0.1, 0.1, Shape(0, m), false), 0);
    // Column 40 + 33 lies 0.3 beyond the original radius of 3: on a rim of radius m.
    EXPECT_NEAR(flat.Get(0, 40 + 33), m - (m - std::sqrt(m * m - 0.3 * 0.3)), 1e-12);
    EXPECT_EQ(flat.Get(0, 40 + 30), m);

    CutterShape vee = Shape(1, m);
    CutterZGrid v(nullptr);
    ASSERT_EQ(v.BuildShape(1, 81, 0.1, 0.1, vee, false), 0);
    // Near the axis the offset V is a ball of radius m centred m above the tip.
    EXPECT_NEAR(v.Get(0, 41), m - (m - std::sqrt(m * m - 0.01)), 1e-12);
}

TEST(CutterZGrid, NegativeSkinThatEatsTheTipLeavesAPlainCone)
{
    CutterShape s = Shape(2, -2.0); // tip radius 1 shrinks below 0
    CutterZGrid grid(nullptr);
    ASSERT_EQ(grid.BuildShape(1, 41, 0.1, 0.1, s, false), 0);
    const double cot = std::cos(kPiTest / 6) / std::sin(kPiTest / 6);
    // The tip radius becomes 1 - 2 cos 15 degrees, about -0.93, so the cone starts on the axis: -2
    // - 0.1 * 1.732 is about -2.173. The outer radius left is 1, so the cell is still covered.
    EXPECT_NEAR(grid.Get(0, 21), -2.0 - 0.1 * cot, 1e-12);
}

TEST(CutterZGrid, OneCellHoldsTheSkin)
{
    CutterZGrid grid(nullptr);
    ASSERT_EQ(grid.BuildShape(1, 1, 0.5, 0.5, Shape(3, 0.25), false), 0);
    EXPECT_EQ(grid.Get(0, 0), 0.25);
    EXPECT_EQ(grid.GetTree().GetHalfRows(), 1);
}

// A flat end mill with a positive skin whose tip diameter equals its
// diameter, and a torus with a tip as wide as itself, are offset surfaces
// too: a flat bottom with a rim of radius m, never a hole in the grid.
TEST(CutterZGrid, TorusWithoutRimTakesTheOffsetRim)
{
    const double m = 0.5;
    CutterShape flat = Shape(0, m);
    flat.tipDiameter = flat.diameter;
    CutterZGrid grid(nullptr);
    ASSERT_EQ(grid.BuildShape(1, 81, 0.1, 0.1, flat, false), 0);
    EXPECT_EQ(grid.Get(0, 40 + 29), m);
    EXPECT_NEAR(grid.Get(0, 40 + 33), m - (m - std::sqrt(m * m - 0.3 * 0.3)), 1e-12);
    // At d = 3.5 the rim has fallen by its whole radius, to 0. The square root is taken near zero
    // there, where rounding is magnified, which the wider tolerance allows for.
    EXPECT_NEAR(grid.Get(0, 40 + 35), m - m, 1e-9);

    CutterShape torus = Shape(4, m);
    torus.tipDiameter = torus.diameter;
    // Builds over the flat end's values in the same grid, so nothing of the earlier shape may
    // remain.
    ASSERT_EQ(grid.BuildShape(1, 81, 0.1, 0.1, torus, false), 0);
    for (int c = 0; c < 81; ++c)
        ASSERT_FALSE(std::isnan(grid.Get(0, c))) << c;
    EXPECT_NEAR(grid.Get(0, 40 + 33), m - (m - std::sqrt(m * m - 0.3 * 0.3)), 1e-12);
}

// Random shapes, including needle and flat cones, tips as wide as the
// cutter, vertical shaft transitions and skins that eat the cutter: never a
// cell that is not a number or infinite.
TEST(CutterZGrid, NoCellIsEverNotANumber)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // At 0 degrees the sine is zero and at 90 the cosine all but vanishes, the ends where a
    // cotangent or a division by the cosine breaks down.
    const double angles[] = {0.0, 1e-9, 15.0, 45.0, 89.999, 90.0};
    CutterZGrid grid(nullptr);
    for (int n = 0; n < 600; ++n) {
        CutterShape s;
        s.type = n % 6;
        s.diameter = 0.5 + 8 * unit(rng);
        // Six cases in every eighteen, one of each type, get a tip as wide as the cutter; the
        // angle changes only every eighteen, so it meets all types both ways.
        s.tipDiameter = (n / 6) % 3 == 0 ? s.diameter : s.diameter * unit(rng);
        s.angle = angles[(n / 18) % 6];
        s.slopeAngle = angles[(n / 5) % 6];
        // Ranges from minus to plus the whole diameter, so below minus half of it the outer radius
        // itself turns negative.
        s.skin = (unit(rng) - 0.5) * 2 * s.diameter;
        s.multipleDiameter = n % 4 == 0;
        s.shaftDiameter = s.diameter * (1 + unit(rng));
        s.colletCounts = n % 3 == 0;
        s.colletDiameter = s.diameter * (1 + 2 * unit(rng));
        const double cell = 0.05 + unit(rng);
        // Odd, so that the grid keeps the size asked for and the loops cover it all. It reaches
        // about 1.5 diameters from the axis, the largest collet radius drawn above.
        const int cells = 2 * static_cast<int>(s.diameter * 1.5 / cell) + 1;
        ASSERT_EQ(grid.BuildShape(cells, cells, cell, cell * 0.9, s, n % 2 == 0), 0);
        for (int i = 0; i < cells; ++i) {
            for (int j = 0; j < cells; ++j) {
                const double z = grid.Get(i, j);
                ASSERT_FALSE(std::isnan(z)) << "case " << n << " cell " << i << "," << j;
                ASSERT_FALSE(std::isinf(z)) << "case " << n;
            }
        }
    }
}

TEST(CutterZGrid, EvenCountsGrowToACentredGrid)
{
    CutterZGrid grid(nullptr);
    ASSERT_EQ(grid.BuildShape(8, 10, 0.5, 0.5, Shape(3, 0.0), false), 0);
    EXPECT_EQ(grid.GetRowCount(), 9);
    EXPECT_EQ(grid.GetColumnCount(), 11);
    EXPECT_EQ(grid.Get(4, 5), 0.0);
    // Half rows count the centre row: 9 rows give 5, as one row gives 1.
    EXPECT_EQ(grid.GetTree().GetHalfRows(), 5);
}

TEST(CutterZGrid, ReachRadiusIsTheFarthestCoveredCorner)
{
    CutterZGrid grid(nullptr);
    ASSERT_EQ(grid.BuildShape(9, 9, 2.0 / 3.0, 2.0 / 3.0, Shape(0, 0.0), false), 0);
    // Cells two and four steps out are covered, hypot(4, 2) * 2/3 being about 2.98 against a
    // radius of 3, and their outer corner at hypot(4.5, 2.5) * 2/3, about 3.43, is the farthest.
    double want = 0.0;
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            if (grid.Get(i, j) != kLowest)
                want = std::max(want, std::hypot((std::abs(i - 4) + 0.5) * 2.0 / 3.0, (std::abs(j - 4) + 0.5) * 2.0 / 3.0));
    EXPECT_NEAR(grid.GetReachRadius(2.0 / 3.0, 2.0 / 3.0), want, 1e-12);
}

// A point anywhere in a cell may lie as close to the cutter's axis as the
// cell's nearest edge: with edge distances, and shifted by any fraction of
// a cell, no cell's value lies below the cutter's exact surface at any point
// of the cell (the point would otherwise be cut).
TEST(CutterZGrid, NoPointOfACellLiesAboveItsValue)
{
    struct Case {
        const char* name;
        int type;
        double tip;
        double angle;
        kxtest::CutterProfile exact;
    };
    const Case cases[] = {
        {"ball", 3, 0.0, 45.0, kxtest::CutterProfile::Ball(1.5)},
        {"flat", 0, 0.0, 45.0, kxtest::CutterProfile::Flat(1.5)},
        {"bull-nose", 4, 1.0, 45.0, kxtest::CutterProfile::BullNose(1.5, 1.0)},
        {"V", 1, 0.0, 30.0, kxtest::CutterProfile::Vee(1.5, 30.0)},
    };
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(-0.5, 0.5);
    const double sx = 0.23, sy = 0.19;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutterShape shape;
        shape.type = c.type;
        shape.diameter = 3.0;
        shape.tipDiameter = c.tip;
        shape.angle = c.angle;
        CutterZGrid grid(nullptr);
        // One ring more than the cells the cutter's width fills.
        ASSERT_EQ(grid.BuildShape(2 * (static_cast<int>(3.0 / sx) / 2 + 1) + 1,
                                  2 * (static_cast<int>(3.0 / sy) / 2 + 1) + 1, sx, sy, shape, true),
                  0);
        for (const double shift : {0.0, 0.25, 0.5, -0.75, 0.4}) {
            DoubleArray2D table;
            // Only the last shift has a spread; the others must agree exactly with ShiftedValue
            // below.
            const double spread = shift == 0.4 ? 0.125 : 0.0;
            ASSERT_TRUE(grid.SampleShifted(shift, -shift / 2, spread, table));
            const int h = table.GetRowCount() / 2, k = table.GetColumnCount() / 2;
            for (int n = 0; n < 40000; ++n) {
                // The remainder is unsigned, so it is cast before the centre is subtracted;
                // offsets left of or above the centre would otherwise wrap round.
                const int i = static_cast<int>(rng() % table.GetRowCount()) - h;
                const int j = static_cast<int>(rng() % table.GetColumnCount()) - k;
                // The axis anywhere within the spread of the shifted point.
                const double ax = shift + 2 * spread * unit(rng), ay = -shift / 2 + 2 * spread * unit(rng);
                const double d = std::hypot((i + unit(rng) - ax) * sx, (j + unit(rng) - ay) * sy);
                if (d > c.exact.R)
                    continue;
                // Lower gives the height above the tip, so its negative is comparable with a
                // cell's value.
                ASSERT_GE(table.Get(h + i, k + j), -c.exact.Lower(d) - 1e-12)
                    << "shift " << shift << " offset " << i << "," << j;
                // Unshifted, the table must repeat the grid bit for bit. The bounds keep the
                // offsets inside the grid, as the table may be larger.
                if (shift == 0.0 && spread == 0.0 && std::abs(i) < grid.GetRowCount() / 2 + 1 &&
                    std::abs(j) < grid.GetColumnCount() / 2 + 1) {
                    ASSERT_EQ(grid.Get(grid.GetRowCount() / 2 + i, grid.GetColumnCount() / 2 + j),
                              table.Get(h + i, k + j));
                }
                // One cell alone, as a table with no spread holds it.
                if (spread == 0.0) {
                    ASSERT_EQ(grid.ShiftedValue(shift, -shift / 2, i, j), table.Get(h + i, k + j));
                }
            }
        }
    }
}

} // namespace
} // namespace kx
