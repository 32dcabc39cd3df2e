// The simulation stamps the cutter into a fine stock grid along hand-made
// movement lists; every expectation is recomputed here by brute force from
// the sampled cutter, never from the simulation's own walk.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <tuple>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "calc/CutterZGrid.h"
#include "calc/SimulationZGrid.h"
#include "calc/Toolpath23D_Base.h"
#include "common/ProgressObserver.h"
#include "common/UserInterface.h"
#include "model/ProjectFixture.h"
#include "support/MarshallingUserInterface.h"

namespace kx {
namespace {

// Marks a cutter cell the shape does not cover; Reference::Stamp passes over it. The scallop test
// also starts its search for the highest cell from it.
constexpr double kLowest = std::numeric_limits<double>::lowest();
// Height of each stock cell before the first stamp. Layout and Reference both take it from here,
// so untouched cells compare equal.
constexpr double kTop = 10.0;
constexpr double kClear = 20.0;

// The least a toolpath needs for stamping: a list of points with no operation behind it. Two
// successive points make one movement, so the first To only sets the start. To returns the list
// itself, so that calls can be chained.
class MovementList : public Toolpath23D_Base {
public:
    Operation_Base* GetOperation() const override { return nullptr; }
    MovementList& To(double x, double y, double z)
    {
        AddMovement(x, y, z, 0);
        return *this;
    }
};

CutterShape Shape(int type, double diameter)
{
    // The shaft gets the cutting diameter. Tip diameter and angle keep the defaults of
    // CutterShape, so a type that needs them must have them set by the caller afterwards.
    CutterShape s;
    s.type = type;
    s.diameter = diameter;
    s.shaftDiameter = diameter;
    return s;
}
CutterShape Ball(double diameter) { return Shape(3, diameter); }
CutterShape Flat(double diameter) { return Shape(0, diameter); }

// cells x cells fine cells of 0.1 mm (s = 1), no border offset.
SimulationLayout Layout(int cells, int s = 1, double cellSize = 0.1)
{
    // The cell counts are fine cells, while cellSize is the size before subsampling: Layout(1000,
    // 5, 0.1) gives cells of 0.1 / 5 = 0.02 mm and a grid 20 mm wide.
    SimulationLayout l;
    l.cellsX = cells;
    l.cellsY = cells;
    l.subSampling = s;
    l.cellSizeX = cellSize;
    l.cellSizeY = cellSize;
    l.top = kTop;
    l.clearance = kClear;
    return l;
}

// The stock as brute force expects it, with the same sampled cutter.
class Reference {
public:
    // The fine argument must be the simulation's fine cell size, or the two sampled cutters differ
    // and exact comparison fails.
    Reference(int cells, const CutterShape& shape, double fine)
        : n(cells), cutter(nullptr), z(static_cast<std::size_t>(cells) * cells, kTop)
    {
        // Setting the lowest bit makes the count odd, so that one cell is the centre: 2.0 mm on
        // 0.1 mm gives 20, then 21, and 0.05 mm gives 1.
        const int c = static_cast<int>(std::ceil(shape.diameter / fine)) | 1;
        EXPECT_EQ(cutter.BuildShape(c, c, fine, fine, shape, false), 0);
    }
    // Lowers each cell under the cutter to the cutter's surface and never raises one, so the order
    // of stamps and repeated stamps do not change the result. The centre may lie outside the grid;
    // the part that reaches in still cuts.
    void Stamp(int x0, int y0, double tip, bool crossOnly = false)
    {
        // Centre index of an odd count, 21 / 2 = 10. It serves rows and columns alike because the
        // cutter is built square.
        const int cc = cutter.GetRowCount() / 2;
        for (int i = 0; i < cutter.GetRowCount(); ++i)
            for (int j = 0; j < cutter.GetColumnCount(); ++j) {
                // The cross is the row and the column through the cutter's centre.
                if (crossOnly && i != cc && j != cc)
                    continue;
                const int x = x0 + i - cc;
                const int y = y0 + j - cc;
                // The bounds come first because x and y may be negative here, and the index below
                // would then point outside z.
                if (x < 0 || y < 0 || x >= n || y >= n || cutter.Get(i, j) == kLowest)
                    continue;
                double& v = z[static_cast<std::size_t>(x) * n + y];
                // Cutter heights count downwards from the tip, so subtracting them puts the flank
                // above the tip: a sample of -0.2 with the tip at 5.0 cuts to 5.2.
                v = std::min(v, tip - cutter.Get(i, j));
            }
    }
    // Compares exactly, without tolerance. A failed ASSERT leaves this function but not the
    // calling test. The size is checked first, so that a freed or smaller grid is not read out of
    // range.
    void Expect(const SimulationZGrid& g) const
    {
        ASSERT_EQ(g.GetRowCount(), n);
        for (int x = 0; x < n; ++x)
            for (int y = 0; y < n; ++y)
                ASSERT_EQ(g.Get(x, y), z[static_cast<std::size_t>(x) * n + y]) << x << "," << y;
    }
    // Cells are stored row by row, x * n + y. The members are public because the test of random
    // walks reads z directly for its comparison of bytes.
    int n;
    CutterZGrid cutter;
    std::vector<double> z;
};

TEST(SimulationStamping, MovesStampAsTheirKindAsks)
{
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> moves;
        // Stamps expected: cell x, cell y, tip z, cross only.
        std::vector<std::tuple<int, int, double, bool>> stamps;
    };
    std::vector<Case> cases = {
        {"plunge from clearance and back: one full stamp at the bottom",
         {{3.0, 3.0, kClear}, {3.0, 3.0, 5.0}, {3.0, 3.0, kClear}},
         {{30, 30, 5.0, false}}},
        {"link at clearance cuts nothing", {{1.0, 1.0, kClear}, {5.0, 5.0, kClear}}, {}},
        {"flat move along a row: full ends, centre cross between", {{1.55, 3.05, 5.0}, {4.55, 3.05, 5.0}}, {}},
    };
    // The level move runs from the middle of cell 15 (1.55 / 0.1 = 15.5) to cell 45, which makes
    // 31 cross stamps. They go to cases[2] by position, so a new case must be added behind it.
    for (int a = 15; a <= 45; ++a)
        cases[2].stamps.push_back({a, 30, 5.0, true});
    cases[2].stamps.push_back({15, 30, 5.0, false});
    cases[2].stamps.push_back({45, 30, 5.0, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationZGrid grid(nullptr);
        ASSERT_TRUE(grid.SetUp(Layout(60), Ball(2.0)));
        MovementList path;
        for (const auto& m : c.moves)
            path.To(m[0], m[1], m[2]);
        // The result 0 means the run finished; a cancelled run gives 1. Without an observer there
        // is nobody to report to or to pause for.
        ASSERT_EQ(grid.Stamp(path, nullptr, false, 0, 100), 0);
        Reference want(60, Ball(2.0), 0.1);
        for (const auto& [x, y, tip, cross] : c.stamps)
            want.Stamp(x, y, tip, cross);
        want.Expect(grid);
    }
}

TEST(SimulationStamping, DiagonalStampsFullyAlongItsBresenhamWalk)
{
    // A cutter of one cell shows the walk itself and its Z steps.
    SimulationZGrid grid(nullptr);
    // The cutter is narrower than a cell, so it samples to a single cell and each stamp lowers
    // exactly one.
    ASSERT_TRUE(grid.SetUp(Layout(30), Flat(0.05)));
    ASSERT_EQ(grid.GetCutterCellsX(), 1);
    MovementList path;
    // From cell 10,10 to 16,13 there are six steps along x, and Z falls by 3.0 / 6 = 0.5 each.
    // Halves are exact in binary, so the heights can be compared with EXPECT_EQ.
    path.To(1.05, 1.05, 5.0).To(1.65, 1.35, 2.0);
    ASSERT_EQ(grid.Stamp(path, nullptr, false, 0, 100), 0);
    const std::vector<std::tuple<int, int, double>> walk = {{10, 10, 5.0}, {11, 10, 4.5}, {12, 11, 4.0}, {13, 11, 3.5},
                                                           {14, 12, 3.0}, {15, 12, 2.5}, {16, 13, 2.0}};
    std::set<std::pair<int, int>> onWalk;
    for (const auto& [x, y, z] : walk) {
        EXPECT_EQ(grid.Get(x, y), z) << x << "," << y;
        onWalk.insert({x, y});
    }
    // The remaining cells must still have the stock's top, which catches stamps beside the walk
    // that the loop above would not see.
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 30; ++y)
            if (!onWalk.count({x, y})) {
                ASSERT_EQ(grid.Get(x, y), kTop) << x << "," << y;
            }

    // With a real cutter every walk cell gets the full shape.
    SimulationZGrid ball(nullptr);
    ASSERT_TRUE(ball.SetUp(Layout(30), Ball(1.0)));
    ASSERT_EQ(ball.Stamp(path, nullptr, false, 0, 100), 0);
    Reference want(30, Ball(1.0), 0.1);
    for (const auto& [x, y, z] : walk)
        want.Stamp(x, y, z);
    want.Expect(ball);
}

TEST(SimulationStamping, FlatRowCrossCoversTheFullSweepOfABall)
{
    // The full shape at both ends and the cross between leave what full
    // stamps at every cell would.
    SimulationZGrid grid(nullptr);
    ASSERT_TRUE(grid.SetUp(Layout(60), Ball(2.0)));
    MovementList path;
    // Cells 30,15 to 30,45, this time along y. A cell beside the path is cut lowest by the stamp
    // whose centre is level with it, and it lies on the cross of that stamp. Only the round ends
    // beyond cells 15 and 45 need the full shape.
    path.To(3.05, 1.55, 5.0).To(3.05, 4.55, 5.0);
    ASSERT_EQ(grid.Stamp(path, nullptr, false, 0, 100), 0);
    Reference sweep(60, Ball(2.0), 0.1);
    for (int b = 15; b <= 45; ++b)
        sweep.Stamp(30, b, 5.0);
    sweep.Expect(grid);
}

TEST(SimulationStamping, ScallopOfABallOnAFlatBlockIsTheAnalyticHeight)
{
    // Rows 1 mm apart along X at z = 0 with a 6 mm ball on 0.02 mm cells.
    const double R = 3.0;
    const double p = 1.0;
    SimulationLayout l = Layout(1000, 5, 0.1);
    SimulationZGrid grid(nullptr);
    ASSERT_TRUE(grid.SetUp(l, Ball(2 * R)));
    MovementList path;
    // Odd rows run backwards, so the links between rows stay at the two x ends. 19.99 is the
    // middle of the last cell, 999.
    for (int row = 0; row <= 20; ++row) {
        const double y = row * p;
        const bool back = row % 2 == 1;
        path.To(back ? 19.99 : 0.0, y, 0.0).To(back ? 0.0 : 19.99, y, 0.0);
    }
    ASSERT_EQ(grid.Stamp(path, nullptr, false, 0, 100), 0);
    // The ridge stands midway between two rows, p / 2 = 0.5 mm from each: 3 - sqrt(9 - 0.25) is
    // about 0.04196 mm.
    const double analytic = R - std::sqrt(R * R - p * p / 4.0);
    // Between rows 8 and 9 (cells 400 and 450), away from the ends.
    double highest = kLowest;
    double lowest = std::numeric_limits<double>::max();
    // Column 500 is 10 mm from the start, far beyond the 3 mm the links can reach. Cell 425 is
    // exactly 25 cells of 0.02 mm from both rows, so the sampled ridge hits the analytic peak and
    // the tolerance only has to cover rounding.
    for (int y = 400; y <= 450; ++y) {
        highest = std::max(highest, grid.Get(500, y));
        lowest = std::min(lowest, grid.Get(500, y));
    }
    EXPECT_EQ(lowest, 0.0);
    EXPECT_NEAR(highest, analytic, 1e-9);
}

// Remembers the progress and holds the work paused for a number of polls.
class PausingObserver : public Observer_NoProgress {
public:
    // Returns false to cancel. The report is stored before the test, so cancelAfter = 1 accepts
    // the first report and refuses the second, leaving two in the list. A negative value never
    // cancels.
    bool SetProgress(int percent) override
    {
        reports.push_back(percent);
        return cancelAfter < 0 || static_cast<int>(reports.size()) <= cancelAfter;
    }
    // fetch_sub returns the value before the subtraction, so pausePolls = 2 answers true twice and
    // then false. Further polls take the counter below zero, where the answer stays false.
    bool IsPaused() override { return pausePolls.fetch_sub(1) > 0; }
    std::vector<int> reports;
    std::atomic<int> pausePolls{0};
    int cancelAfter = -1;
};

// A zigzag long enough for several progress reports.
void Zigzag(MovementList& path, int rows, double length, double spacing, double z)
{
    // Each row has 201 points and alternate rows run backwards, so the link to the next row is
    // just one spacing long. The sine lets Z swing by 0.3 either way. With a length of 5 mm the
    // points are 0.025 mm apart, so many movements stay within one 0.1 mm cell.
    for (int row = 0; row < rows; ++row) {
        const double y = row * spacing;
        for (int k = 0; k <= 200; ++k) {
            const double x = (row % 2 ? 200 - k : k) * length / 200.0;
            path.To(x, y, z + 0.3 * std::sin(x + y));
        }
    }
}

TEST(SimulationStamping, BandsInParallelGiveTheSerialGrid)
{
    MovementList path;
    Zigzag(path, 20, 9.0, 0.45, 4.0);
    // Two long slanted moves across nearly the whole grid, so that single movements touch many
    // rows and have to be shared between bands.
    path.To(9.0, 0.0, 2.0).To(0.5, 8.0, 3.0);
    SimulationZGrid serial(nullptr);
    SimulationZGrid parallel(nullptr);
    serial.SetThreadCount(1);
    // 100 rows do not divide evenly by 7.
    parallel.SetThreadCount(7);
    for (SimulationZGrid* g : {&serial, &parallel}) {
        ASSERT_TRUE(g->SetUp(Layout(100), Ball(2.0)));
        ASSERT_EQ(g->Stamp(path, nullptr, false, 0, 100), 0);
    }
    // Comparing bytes is stricter than ==, which would take 0.0 and -0.0 for equal.
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 100; ++y)
            ASSERT_EQ(std::memcmp(serial.Row(x) + y, parallel.Row(x) + y, sizeof(double)), 0) << x << "," << y;
}

// Walks of every slope and direction, cut by every cutter kind, leave
// exactly the grid that a full stamp at every cell of every walk leaves,
// stamped serially or in bands.
TEST(SimulationStamping, WalksLeaveTheGridOfFullStampsAtEveryCell)
{
    struct Case {
        const char* name;
        CutterShape shape;
    };
    // Shape sets only the diameters, so each remaining kind gets its angle or tip diameter here.
    CutterShape cone = Shape(1, 2.0);
    cone.angle = 30.0;
    CutterShape tipped = Shape(2, 2.2);
    tipped.tipDiameter = 0.6;
    CutterShape torus = Shape(4, 2.0);
    torus.tipDiameter = 1.0;
    CutterShape ballTip = Shape(5, 2.4);
    ballTip.tipDiameter = 0.8;
    ballTip.angle = 20.0;
    const std::vector<Case> cases = {{"ball", Ball(2.0)},     {"flat", Flat(1.5)},     {"cone", cone},
                                     {"cone with flat tip", tipped}, {"torus", torus}, {"cone with ball tip", ballTip}};
    constexpr int kCells = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed seed, started anew for each case, sends every cutter along the same walks and
        // makes a failure repeatable.
        std::mt19937 random(11);
        // Both bounds are included, so centres lie up to 8 cells outside the grid. The smallest
        // cutter, 1.5 mm, still reaches about 7 cells from its centre and the largest about 12, so
        // many of those stamps are clipped at the border.
        std::uniform_int_distribution<int> cell(-8, kCells + 8);
        std::uniform_int_distribution<int> kind(0, 5);
        std::uniform_real_distribution<double> height(-1.0, 9.0);
        MovementList path;
        std::vector<std::array<double, 3>> points;
        // Carried from point to point: a kind that does not draw a new height changes the previous
        // one, and kind 5 leaves it as it is.
        double z = 5.0;
        for (int m = 0; m < 60; ++m) {
            const int k = kind(random);
            // Steep and shallow slopes, level walks (ties between all
            // stamps), slopes below any rounding, far-off heights.
            if (k == 0)
                z = height(random);
            else if (k == 1)
                z += 1e-9;
            else if (k == 2)
                z += 0.01 * height(random);
            else if (k == 3)
                z = z + 1e6 - 1e6;
            else if (k == 4)
                z = -z;
            const double x = (cell(random) + 0.5) * 0.1;
            // Kind 5 repeats y as well as Z, which gives the level move along x that is stamped
            // with the cross; random cells would seldom produce one. Adding 0.5 puts points in the
            // middle of a cell, where rounding cannot move them to a neighbour.
            const double y = (k == 5 && !points.empty() ? points.back()[1] : (cell(random) + 0.5) * 0.1);
            points.push_back({x, y, z});
            path.To(x, y, z);
        }
        SimulationZGrid serial(nullptr);
        SimulationZGrid bands(nullptr);
        serial.SetThreadCount(1);
        bands.SetThreadCount(6);
        for (SimulationZGrid* g : {&serial, &bands}) {
            ASSERT_TRUE(g->SetUp(Layout(kCells), c.shape));
            ASSERT_EQ(g->Stamp(path, nullptr, false, 0, 100), 0);
        }
        // The cells of the line, Z in equal steps; a level move along a row
        // or column stamps its ends fully and the cross between.
        Reference want(kCells, c.shape, 0.1);
        // Needs two different cells, because n is the divisor for dz and off; the loop below
        // handles equal cells separately.
        const auto walk = [&want](int a, int b, double z1, int a2, int b2, double z2, bool crossOnly) {
            // On an exact diagonal x leads.
            const bool alongX = std::abs(a2 - a) >= std::abs(b2 - b);
            const int n = alongX ? std::abs(a2 - a) : std::abs(b2 - b);
            const int other = alongX ? std::abs(b2 - b) : std::abs(a2 - a);
            const int sx = a2 > a ? 1 : -1;
            const int sy = b2 > b ? 1 : -1;
            const double dz = (z2 - z1) / n;
            // The height is built by adding dz at each step rather than as z1 + t * dz. The two
            // round differently, and the grids are compared byte by byte.
            double tip = z1;
            // Both ends are included, which makes n + 1 stamps. With n = 6 and other = 3, off
            // becomes 0, 0, 1, 1, 2, 2, 3: a line exactly on the half cell does not move on yet.
            for (int t = 0; t <= n; ++t) {
                // The other index moves past each half cell the line crosses.
                const int off = (2 * t * other + n - 1) / (2 * n);
                want.Stamp(alongX ? a + sx * t : a + sx * off, alongX ? b + sy * off : b + sy * t, tip, crossOnly);
                tip += dz;
            }
        };
        for (std::size_t m = 1; m < points.size(); ++m) {
            int a = 0, b = 0, a2 = 0, b2 = 0;
            double z1 = 0.0, z2 = 0.0;
            // The grid itself turns points into cells and heights, so the reference starts from
            // the same rounding. This test therefore checks the walks, not that conversion.
            serial.GetMoveCell(points[m - 1][0], points[m - 1][1], points[m - 1][2], a, b, z1);
            serial.GetMoveCell(points[m][0], points[m][1], points[m][2], a2, b2, z2);
            // Without a change of cell there is no walk, just one stamp at the lower end.
            if (a == a2 && b == b2) {
                want.Stamp(a, b, std::min(z1, z2));
            } else if (std::fabs(z1 - z2) <= 1e-6 && (a == a2 || b == b2)) {
                // Within 1e-6 the move counts as level, but each end is stamped at its own height.
                // A level move that changes both cells takes the full walk below.
                want.Stamp(a, b, z1);
                want.Stamp(a2, b2, z2);
                walk(a, b, z1, a2, b2, z2, true);
            } else {
                walk(a, b, z1, a2, b2, z2, false);
            }
        }
        for (const SimulationZGrid* g : {&serial, &bands})
            for (int x = 0; x < kCells; ++x)
                for (int y = 0; y < kCells; ++y)
                    ASSERT_EQ(std::memcmp(g->Row(x) + y, &want.z[static_cast<std::size_t>(x) * kCells + y], sizeof(double)), 0)
                        << x << "," << y << ": " << g->Get(x, y) << " instead of "
                        << want.z[static_cast<std::size_t>(x) * kCells + y];
    }
}

// Movements of a damaged toolpath: far outside the grid they cut what a
// movement ending just beyond the cutter's reach cuts; with a coordinate
// that is no number, or beyond any machine, they cut nothing.
TEST(SimulationStamping, MovementsFarOutsideOrNoNumbersCutOnlyWhatReachesTheGrid)
{
    // Two points share a damaged one, so both movements touching it must be dropped: with NaN
    // third of five points, the first and the last movement remain.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    using Points = std::vector<std::array<double, 3>>;
    // Each piece in same is a path of its own, so nothing links one to the next. An empty list
    // expects untouched stock. The grid is 10 mm wide and the ball reaches 1 mm, so 20 and -20 are
    // already out of reach.
    const struct {
        const char* what;
        Points damaged;
        std::vector<Points> same; // stamped one after the other
    } cases[] = {
        {"level move far to the right", {{2, 2, 4}, {1e12, 2, 4}}, {{{2, 2, 4}, {20, 2, 4}}}},
        {"level move across from far to far", {{-1e12, 5, 4}, {1e12, 5, 4}}, {{{-20, 5, 4}, {20, 5, 4}}}},
        {"level move far down in y", {{3, 6, 5}, {3, -1e13, 5}}, {{{3, 6, 5}, {3, -20, 5}}}},
        {"wholly outside", {{1e12, 1e12, 1}, {-1e12, 1e12, 1}, {-1e12, -3, 1}}, {}},
        {"no number between", {{2, 2, 4}, {3, 3, 4}, {kNaN, 5, 1}, {6, 6, 3}, {7, 2, 3}},
         {{{2, 2, 4}, {3, 3, 4}}, {{6, 6, 3}, {7, 2, 3}}}},
        {"beyond any machine", {{2, 2, 4}, {1e300, 2, 1}, {5, 5, 5}, {6, 5, 5}}, {{{5, 5, 5}, {6, 5, 5}}}},
        {"infinite depth", {{2, 2, 4}, {2, 3, -std::numeric_limits<double>::infinity()}, {5, 5, 5}, {6, 5, 5}},
         {{{5, 5, 5}, {6, 5, 5}}}},
    };
    for (const auto& c : cases) {
        MovementList damaged;
        for (const auto& p : c.damaged)
            damaged.To(p[0], p[1], p[2]);
        SimulationZGrid got(nullptr);
        ASSERT_TRUE(got.SetUp(Layout(100), Ball(2.0)));
        ASSERT_EQ(got.Stamp(damaged, nullptr, false, 0, 100), 0) << c.what;
        SimulationZGrid want(nullptr);
        ASSERT_TRUE(want.SetUp(Layout(100), Ball(2.0)));
        // The grid is set up once and keeps its cells between calls, so the pieces add up.
        for (const Points& piece : c.same) {
            MovementList path;
            for (const auto& p : piece)
                path.To(p[0], p[1], p[2]);
            ASSERT_EQ(want.Stamp(path, nullptr, false, 0, 100), 0) << c.what;
        }
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 100; ++y)
                ASSERT_EQ(std::memcmp(got.Row(x) + y, want.Row(x) + y, sizeof(double)), 0)
                    << c.what << " " << x << "," << y << ": " << got.Get(x, y) << " instead of " << want.Get(x, y);
    }
}

TEST(SimulationStamping, CancelFreesTheCells)
{
    MovementList path;
    Zigzag(path, 30, 5.0, 0.1, 4.0);
    SimulationZGrid grid(nullptr);
    ASSERT_TRUE(grid.SetUp(Layout(60), Ball(1.0)));
    PausingObserver observer;
    // The first report is accepted and the second cancels; the count of two below also shows that
    // no report follows the refusal.
    observer.cancelAfter = 1;
    EXPECT_EQ(grid.Stamp(path, &observer, false, 0, 90), 1);
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(observer.reports.size(), 2u);
}

TEST(SimulationStamping, PauseFreesTheMainWindowOnTheUserInterfaceThreadAndGoesOn)
{
    MovementList path;
    Zigzag(path, 30, 5.0, 0.1, 4.0);
    // The same path without a pause gives the cells that the paused run must end with.
    SimulationZGrid unpaused(nullptr);
    ASSERT_TRUE(unpaused.SetUp(Layout(60), Ball(1.0)));
    ASSERT_EQ(unpaused.Stamp(path, nullptr, false, 0, 100), 0);

    kxtest::MarshallingUserInterface ui;
    SetUserInterface(&ui);
    SimulationZGrid grid(nullptr);
    ASSERT_TRUE(grid.SetUp(Layout(60), Ball(1.0)));
    PausingObserver observer;
    observer.pausePolls = 2;
    std::atomic<int> result{-1};
    std::thread worker([&] { result = grid.Stamp(path, &observer, false, 0, 100); });
    // This thread plays the user interface thread and serves the worker's requests, so it may join
    // only after the result has changed from -1.
    while (result.load() < 0) {
        ui.ProcessPendingRequests();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    // Must happen before ui goes out of scope, and after the join, so that the worker no longer
    // uses it.
    SetUserInterface(nullptr);
    EXPECT_EQ(result.load(), 0);
    // Two polls found the run paused, yet the window changes once at the start of the pause and
    // once at its end.
    EXPECT_EQ(ui.windowStates(), (std::vector<bool>{false, true}));
    EXPECT_EQ(ui.shownOffUiThread(), 0);
    // The last report belongs to the last movement, not to the end of the run: with about six
    // thousand movements 99.98 is cut to 99.
    EXPECT_EQ(observer.reports.back(), static_cast<int>(100.0 / path.GetMovementCount() * (path.GetMovementCount() - 1)));
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 60; ++y)
            ASSERT_EQ(grid.Get(x, y), unpaused.Get(x, y));
}

// A reader of the cells at the pause, on a thread of its own, sees them as
// stamped so far, and the run goes on only once it has read, also when the
// user resumed meanwhile; outside the pause nothing is read.
TEST(SimulationStamping, AReaderAtThePauseHoldsTheRunUntilItHasRead)
{
    MovementList path;
    Zigzag(path, 30, 5.0, 0.1, 4.0);
    kxtest::MarshallingUserInterface ui;
    SetUserInterface(&ui);
    SimulationZGrid grid(nullptr);
    ASSERT_TRUE(grid.SetUp(Layout(60), Ball(1.0)));
    int reads = 0;
    // No run is under way, so the call must refuse without running the function; the final count
    // of one read depends on it.
    EXPECT_FALSE(grid.ReadWhilePaused([&] { ++reads; }));

    // Stays paused until the reader clears the flag, however often it is polled. The flag is
    // atomic because the reader writes it while the worker polls it.
    struct HeldObserver : Observer_NoProgress {
        bool IsPaused() override { return paused.load(); }
        std::atomic<bool> paused{true};
    } observer;
    std::atomic<int> result{-1};
    std::thread worker([&] { result = grid.Stamp(path, &observer, false, 0, 100); });
    // Written on the reader's thread without a lock and looked at here only after its join.
    std::vector<double> seen, seenLater;
    auto cells = [&grid] {
        std::vector<double> all;
        for (int x = 0; x < grid.GetRowCount(); ++x)
            all.insert(all.end(), grid.Row(x), grid.Row(x) + grid.GetColumnCount());
        return all;
    };
    std::atomic<bool> readerDone{false};
    std::vector<bool> statesWhileRead;
    std::thread reader([&] {
        // A false result means the run has not reached its pause yet, so the reader tries again.
        while (!grid.ReadWhilePaused([&] {
            ++reads;
            seen = cells();
            // Resumes in the middle of the read. The sleep then gives the run time to go on if
            // nothing held it, which would show as a second window state or as changed cells.
            observer.paused = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            statesWhileRead = ui.windowStates();
            seenLater = cells();
        }))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        readerDone = true;
    });
    // Waits for both threads, because the run still needs its requests served after the reader has
    // finished.
    while (!readerDone.load() || result.load() < 0) {
        ui.ProcessPendingRequests();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader.join();
    worker.join();
    SetUserInterface(nullptr);
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(statesWhileRead, (std::vector<bool>{false})) << "the run went on while the cells were read";
    EXPECT_TRUE(seen == seenLater) << "the cells changed while they were read";
    // Fewer untouched cells than cells in total proves that stamping had begun; the comparison
    // with the final cells further down proves that it had not ended.
    EXPECT_NE(std::count(seen.begin(), seen.end(), Layout(60).top), static_cast<long>(seen.size()))
        << "nothing stamped at the pause";
    EXPECT_FALSE(seen == cells()) << "the run stood at its end";
    EXPECT_FALSE(grid.ReadWhilePaused([&] { ++reads; }));
    EXPECT_EQ(reads, 1);
}

TEST(SimulationCompare, MarksRestAndRemovedAndMeasuresAcrossSlopes)
{
    SimulationZGrid grid(nullptr);
    ASSERT_TRUE(grid.SetUp(Layout(10), Flat(0.05)));
    DoubleArray2D part;
    ASSERT_TRUE(part.Create(10, 10, 5.0));
    MovementList path;
    path.To(0.05, 0.05, 5.0).To(0.95, 0.05, 5.0);
    // Heights are written straight into the rows, so the comparison does not depend on stamping.
    for (int row = 0; row < 10; ++row)
        for (int y = 0; y < 10; ++y)
            grid.Row(row)[y] = 5.0;
    // Material left over x 0..2, too much removed over x 6..9.
    for (int x = 0; x <= 2; ++x)
        for (int y = 0; y < 10; ++y)
            part.Set(x, y, 4.0);
    for (int x = 6; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            part.Set(x, y, 5.5);
    // The simulated stock is 1.0 above the part in the first zone and 0.5 below it in the last,
    // both well over the 0.1 passed here. Mark 1 stands for material left, 2 for too much removed
    // and 0 for neither. The checked cells lie away from the steps between zones.
    ASSERT_TRUE(grid.Compare(part, true, 0.1, true, 0.1));
    EXPECT_FALSE(grid.RemovedMapChanged());
    EXPECT_EQ(grid.GetFirstTriangleMarks().Get(0, 4), 1);
    EXPECT_EQ(grid.GetSecondTriangleMarks().Get(1, 4), 1);
    EXPECT_EQ(grid.GetFirstTriangleMarks().Get(4, 4), 0);
    EXPECT_EQ(grid.GetFirstTriangleMarks().Get(7, 4), 2);
    EXPECT_EQ(grid.GetSecondTriangleMarks().Get(8, 4), 2);

    // A 45 degree simulated slope 0.2 mm above a parallel part: the normal
    // distance is 0.2 / sqrt(2), material left.
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y) {
            grid.Row(x)[y] = 0.1 * x;
            part.Set(x, y, 0.1 * x - 0.2);
        }
    double d = 0.0;
    ASSERT_TRUE(grid.NormalDistanceAlongX(part, 4, 3, d));
    EXPECT_NEAR(d, 0.2 / std::sqrt(2.0), 1e-12);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            part.Set(x, y, 0.1 * x + 0.2);
    // The part is now above the simulated surface, so the same distance comes out negative.
    ASSERT_TRUE(grid.NormalDistanceAlongX(part, 4, 3, d));
    EXPECT_NEAR(d, -0.2 / std::sqrt(2.0), 1e-12);
    // Sloped at the first index: no value.
    EXPECT_FALSE(grid.NormalDistanceAlongX(part, 0, 3, d));
    // Flat along Y: the plain height difference.
    ASSERT_TRUE(grid.NormalDistanceAlongY(part, 4, 3, d));
    // At a fixed x the heights do not change along y, so no slope shortens the 0.2.
    EXPECT_DOUBLE_EQ(d, -0.2);
}

// Init is tried on the grid that belongs to an operation, so this test needs a loaded project,
// unlike the tests that call SetUp.
class SimulationRun : public kxtest::ProjectFixture {};

TEST_F(SimulationRun, RefusesASimulationThatDoesNotFitWhenTheQuestionIsAnsweredNo)
{
    LoadBox(0, 0, 0, 30, 20, 10);
    kxtest::ScriptedUserInterface ui;
    SetUserInterface(&ui);
    // The answer is queued before Init, which asks its question while it runs.
    ui.answer(kButtonNo);
    SimulationZGrid& grid = *op()->GetSimulationZGrid();
    op()->SetSimulating(true);
    // One double for each of 400000 by 400000 cells would already take 1.28e12 bytes.
    const bool initialised = grid.Init(400000, 400000, 13, nullptr);
    // The flag and the user interface are put back before the checks, so that a failing one leaves
    // neither behind.
    op()->SetSimulating(false);
    SetUserInterface(nullptr);
    EXPECT_FALSE(initialised);
    EXPECT_EQ(grid.GetRowCount(), 0);
    ASSERT_EQ(ui.shown().size(), 1u);
}

} // namespace
} // namespace kx
