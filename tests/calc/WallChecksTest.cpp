// The steps of the wall corners' check that stand alone: the gentle-ground
// bound on how far a ball rises above the straight step between two
// samples, against a ball resting on the same ground found by brute force.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "calc/Toolpath3D_Base.h"
#include "calc/Toolpath3DSquare_WallChecks.h"

namespace kx {
namespace {

constexpr double kCell = 0.2;
constexpr double kRadius = 3.0;
constexpr int kRows = 100, kColumns = 60;
// A step's reach: the ball's footprint and one cell beyond it.
constexpr int kReach = 16;
// The row of ground cells a wall rises at.
constexpr int kWallRow = 70;

// Ground of cell planes: each cell's ground is its height plus lift plus
// riseX and riseY times the offset from its centre in half cells.
struct Ground {
    std::vector<double> heights;
    std::vector<CellPlane> planes;

    // Each cell's plane tangent to z = f(x, y) at the cell's centre (x, y
    // in mm from cell (0, 0)'s centre), through the slopes fx, fy.
    static Ground Of(const std::function<double(double, double)>& f,
                     const std::function<double(double, double)>& fx,
                     const std::function<double(double, double)>& fy)
    {
        Ground g;
        for (int i = 0; i < kRows; ++i)
            for (int j = 0; j < kColumns; ++j) {
                const double x = i * kCell, y = j * kCell;
                g.heights.push_back(f(x, y));
                g.planes.push_back({static_cast<float>(fx(x, y) * kCell / 2.0),
                                    static_cast<float>(fy(x, y) * kCell / 2.0), 0.0f});
            }
        return g;
    }
    double At(int i, int j, double u, double v) const
    {
        const std::size_t k = static_cast<std::size_t>(i) * kColumns + static_cast<std::size_t>(j);
        const CellPlane& p = planes[k];
        return heights[k] + p.lift + p.riseX * u + p.riseY * v;
    }
    // The height of the ball's tip resting on the ground over (x, y), its
    // ground read 17 x 17 points to a cell.
    double BallTip(double x, double y) const
    {
        constexpr int kPoints = 16;
        double tip = -std::numeric_limits<double>::infinity();
        const int i0 = static_cast<int>(std::floor(x / kCell + 0.5)), j0 = static_cast<int>(std::floor(y / kCell + 0.5));
        for (int i = i0 - kReach; i <= i0 + kReach; ++i)
            for (int j = j0 - kReach; j <= j0 + kReach; ++j)
                for (int a = 0; a <= kPoints; ++a)
                    for (int b = 0; b <= kPoints; ++b) {
                        const double u = -1.0 + 2.0 * a / kPoints, v = -1.0 + 2.0 * b / kPoints;
                        const double dx = (i + u / 2.0) * kCell - x, dy = (j + v / 2.0) * kCell - y;
                        const double d2 = dx * dx + dy * dy;
                        if (d2 < kRadius * kRadius)
                            tip = std::max(tip, At(i, j, u, v) - (kRadius - std::sqrt(kRadius * kRadius - d2)));
                    }
        return tip;
    }
};

double BoundAt(const Ground& g, int row, int column)
{
    walls::GentleGround gentle(g.heights.data(), g.planes.data(), kRows, kColumns, kCell, kCell, kRadius, kReach,
                               kReach);
    EXPECT_TRUE(gentle.Build(2));
    return gentle.RiseFrom(row, column);
}

struct GentleCase {
    const char* name;
    Ground ground;
    int row, column;
    // Whether a step from there may be passed without a look at its cells.
    bool gentle;
};

TEST(GentleGround, BoundsTheBallsRiseWhereTheGroundIsGentleAndNowhereElse)
{
    const auto zero = [](double, double) { return 0.0; };
    const auto level = Ground::Of([](double, double) { return 2.0; }, zero, zero);
    const auto waves = Ground::Of([](double x, double y) { return 2.0 + 0.8 * std::sin(x / 1.7) * std::cos(y / 2.3); },
                                  [](double x, double y) { return 0.8 / 1.7 * std::cos(x / 1.7) * std::cos(y / 2.3); },
                                  [](double x, double y) { return -0.8 / 2.3 * std::sin(x / 1.7) * std::sin(y / 2.3); });
    const auto steep = Ground::Of([](double x, double) { return 2.0 * x; }, [](double, double) { return 2.0; }, zero);
    // A wall 1 mm high across the rows: neighbouring planes part.
    const auto wall = Ground::Of([](double x, double) { return x < kWallRow * kCell - 1e-9 ? 1.0 : 2.0; }, zero, zero);
    // A cell that holds no ground.
    Ground hole = level;
    hole.planes[static_cast<std::size_t>(kWallRow) * kColumns + 30].lift = -std::numeric_limits<float>::max();
    const GentleCase cases[] = {
        {"level ground", level, 50, 30, true},
        {"gentle waves", waves, 50, 30, true},
        {"a slope of 2", steep, 50, 30, false},
        {"beside a wall", wall, kWallRow - 3, 30, false},
        {"far from a wall", wall, 30, 30, true},
        {"beside a cell without ground", hole, kWallRow - 2, 30, false},
        {"the reach leaves the ground", level, kReach - 1, 30, false},
        {"the reach leaves the ground along Y", level, 50, kColumns - kReach, false},
    };
    for (const GentleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double bound = BoundAt(c.ground, c.row, c.column);
        if (!c.gentle) {
            EXPECT_FALSE(bound <= kWallTolerance) << "bound " << bound;
            continue;
        }
        // Small enough for a step to pass without a look at its cells.
        ASSERT_LE(bound, kWallTolerance);
        ASSERT_GE(bound, 0.0);
        // And a bound: over steps along X and Y from the cell, the ball
        // resting on the ground between the ends stands no higher above
        // the straight move between its heights at the ends.
        for (const auto& [dr, dc] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            const double x0 = c.row * kCell, y0 = c.column * kCell;
            const double x1 = x0 + dr * kCell, y1 = y0 + dc * kCell;
            const double za = c.ground.BallTip(x0, y0), zb = c.ground.BallTip(x1, y1);
            for (int s = 1; s < 8; ++s) {
                const double t = s / 8.0;
                const double rise = c.ground.BallTip(x0 + t * (x1 - x0), y0 + t * (y1 - y0)) - (za + t * (zb - za));
                EXPECT_LE(rise, bound + 1e-6) << "step " << dr << "," << dc << " at " << t;
            }
        }
    }
}

// A ball beside a wall rests on its rim on the wall's top: between two
// samples it rises far above the straight move, which the gentle bound
// must never let pass.
TEST(GentleGround, AWallThatLiftsTheBallBetweenSamplesIsNeverGentle)
{
    const auto zero = [](double, double) { return 0.0; };
    const auto wall = Ground::Of([](double x, double) { return x < kWallRow * kCell - 1e-9 ? 1.0 : 3.0; }, zero, zero);
    walls::GentleGround gentle(wall.heights.data(), wall.planes.data(), kRows, kColumns, kCell, kCell, kRadius, kReach,
                               kReach);
    ASSERT_TRUE(gentle.Build(1));
    int risen = 0;
    for (int row = kReach; row + kReach + 1 < kRows; ++row) {
        const double x0 = row * kCell, y0 = 30 * kCell;
        const double za = wall.BallTip(x0, y0), zb = wall.BallTip(x0 + kCell, y0);
        const double mid = wall.BallTip(x0 + kCell / 2.0, y0) - (za + zb) / 2.0;
        if (mid > kWallTolerance) {
            ++risen;
            EXPECT_FALSE(gentle.RiseFrom(row, 30) <= kWallTolerance) << "row " << row << ", rise " << mid;
        }
    }
    EXPECT_GT(risen, 0);
}

} // namespace
} // namespace kx
