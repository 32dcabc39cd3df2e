// The steps of the wall corners' check that stand alone: the gentle-ground
// bound and the facets' slope bound on how far a ball rises above the
// straight step between two samples, against a ball resting on the same
// ground found by brute force.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "calc/Toolpath3D_Base.h"
#include "calc/Toolpath3DSquare_WallChecks.h"
#include "CutterOnMesh.h"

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
    EXPECT_TRUE(gentle.Build(1));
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
// must never let pass, however many threads marked the tiles unmeasured:
// a tile left unmarked reads as measured gentle.
TEST(GentleGround, AWallThatLiftsTheBallBetweenSamplesIsNeverGentle)
{
    const auto zero = [](double, double) { return 0.0; };
    const auto wall = Ground::Of([](double x, double) { return x < kWallRow * kCell - 1e-9 ? 1.0 : 3.0; }, zero, zero);
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        walls::GentleGround gentle(wall.heights.data(), wall.planes.data(), kRows, kColumns, kCell, kCell, kRadius,
                                   kReach, kReach);
        ASSERT_TRUE(gentle.Build(threads));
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
}

// Meshes for the slope tiles, in the frame of a tool-centre grid of
// kSlopeCells x kSlopeCells cells of kCell, cell (r, c) at (r kCell,
// c kCell).
constexpr int kSlopeCells = 60;
constexpr double kBall = 1.5;

using Mesh = std::vector<kxtest::Tri>;

// The height field z = f(x, y) over [x0, x1] x [y0, y1] in squares of
// `square`, two facets each, neighbours sharing their vertices exactly.
Mesh Sheet(const std::function<double(double, double)>& f, double x0, double x1, double y0, double y1, double square)
{
    Mesh mesh;
    const int nx = static_cast<int>(std::lround((x1 - x0) / square));
    const int ny = static_cast<int>(std::lround((y1 - y0) / square));
    auto point = [&](int i, int j, double* p) {
        p[0] = x0 + (x1 - x0) * i / nx;
        p[1] = y0 + (y1 - y0) * j / ny;
        p[2] = f(p[0], p[1]);
    };
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            kxtest::Tri a{}, b{};
            point(i, j, a.p[0]);
            point(i + 1, j, a.p[1]);
            point(i + 1, j + 1, a.p[2]);
            point(i, j, b.p[0]);
            point(i + 1, j + 1, b.p[1]);
            point(i, j + 1, b.p[2]);
            mesh.push_back(a);
            mesh.push_back(b);
        }
    return mesh;
}

// A sheet wider than the grid by more than the ball, so that its rim lies
// beyond every reach.
Mesh WideSheet(const std::function<double(double, double)>& f)
{
    return Sheet(f, -4.0, 16.0, -4.0, 16.0, 0.5);
}

Mesh Joined(Mesh a, const Mesh& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The tool-centre cells (r, c) along a row of the grid at row r0 whose
// steps the case reads.
struct SlopeCase {
    const char* name;
    Mesh mesh;
    int row, column;
    // Whether a bound holds there at all.
    bool bounded;
};

TEST(SlopeTiles, BoundTheBallsRiseOverAnUnbrokenSheetAndGiveNoneWhereItBreaks)
{
    const auto waves = [](double x, double y) { return 2.0 + 0.3 * std::sin(0.5 * x) * std::cos(0.4 * y); };
    // A ridge along Y at x = 6: the ball rolls over it crossing the rows.
    const auto roof = [](double x, double) { return 2.0 - 0.4 * std::fabs(x - 6.0); };
    // The sheet ends at x = 6 over lower ground.
    const Mesh ground = WideSheet([](double, double) { return 0.0; });
    const Mesh rim = Joined(ground, Sheet(waves, -4.0, 6.0, -4.0, 16.0, 0.5));
    // A flat-topped pyramid floating 0.5 above the ground, closed by its
    // base: every edge has two facets, but at the base's edges both lie on
    // one side, a fold the ball falls off.
    Mesh pyramid = ground;
    {
        const double b0 = 3.0, b1 = 9.0, t0 = 4.0, t1 = 8.0, zb = 0.5, zt = 1.0;
        const double base[4][3] = {{b0, b0, zb}, {b1, b0, zb}, {b1, b1, zb}, {b0, b1, zb}};
        const double top[4][3] = {{t0, t0, zt}, {t1, t0, zt}, {t1, t1, zt}, {t0, t1, zt}};
        auto tri = [&](const double* p, const double* q, const double* r) {
            kxtest::Tri t{};
            for (int k = 0; k < 3; ++k) {
                t.p[0][k] = p[k];
                t.p[1][k] = q[k];
                t.p[2][k] = r[k];
            }
            pyramid.push_back(t);
        };
        tri(base[0], base[1], base[2]);
        tri(base[0], base[2], base[3]);
        tri(top[0], top[1], top[2]);
        tri(top[0], top[2], top[3]);
        for (int k = 0; k < 4; ++k) {
            tri(base[k], base[(k + 1) % 4], top[(k + 1) % 4]);
            tri(base[k], top[(k + 1) % 4], top[k]);
        }
    }
    // A step of 1 mm at x = 6 whose riser stands upright, every edge shared.
    Mesh step = Joined(Sheet([](double, double) { return 0.0; }, -4.0, 6.0, -4.0, 16.0, 0.5),
                       Sheet([](double, double) { return 1.0; }, 6.0, 16.0, -4.0, 16.0, 0.5));
    for (int j = 0; j < 40; ++j) {
        const double y0 = -4.0 + 0.5 * j, y1 = y0 + 0.5;
        step.push_back({{{6.0, y0, 0.0}, {6.0, y1, 0.0}, {6.0, y1, 1.0}}});
        step.push_back({{{6.0, y0, 0.0}, {6.0, y1, 1.0}, {6.0, y0, 1.0}}});
    }
    // A crack: the sheet's halves meet at x = 6 on vertices a hair apart.
    const Mesh crack = Joined(Sheet(waves, -4.0, 6.0, -4.0, 16.0, 0.5),
                              Sheet([&](double x, double y) { return waves(x, y) + (x == 6.0 ? 1e-9 : 0.0); }, 6.0,
                                    16.0, -4.0, 16.0, 0.5));
    const SlopeCase cases[] = {
        {"gentle waves", WideSheet(waves), 30, 30, true},
        {"over a ridge", WideSheet(roof), 30, 30, true},
        {"along a ridge", WideSheet(roof), 30, 20, true},
        {"beside a rim", rim, 28, 30, false},
        {"far from a rim", rim, 12, 30, true},
        {"beside a fold", pyramid, 14, 30, false},
        {"beside an upright riser", step, 29, 30, false},
        {"beside a crack", crack, 30, 30, false},
        {"where the reach leaves the grid", WideSheet(waves), 5, 30, false},
    };
    for (const SlopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExactToolCentre::TriangleList triangles;
        for (const kxtest::Tri& t : c.mesh) {
            ExactToolCentre::Triangle e{};
            std::copy(&t.p[0][0], &t.p[0][0] + 9, &e.p[0][0]);
            triangles.push_back(e);
        }
        walls::SlopeTiles tiles(kSlopeCells, kSlopeCells, kCell, kCell, kBall);
        ASSERT_TRUE(tiles.Build(triangles, 2));
        const kxtest::CutterOnMesh oracle(kxtest::CutterProfile::Ball(kBall), c.mesh);
        for (const auto& [dr, dc] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            const double bound = tiles.RiseFrom(c.row, c.column, dr != 0);
            if (!c.bounded) {
                EXPECT_FALSE(std::isfinite(bound)) << "bound " << bound;
                continue;
            }
            ASSERT_TRUE(std::isfinite(bound));
            // The ball resting on the facets between the step's ends stands
            // no higher above the straight move between its heights there.
            const double x0 = c.row * kCell, y0 = c.column * kCell;
            const double x1 = x0 + dr * kCell, y1 = y0 + dc * kCell;
            const double za = oracle.TipHeight(x0, y0), zb = oracle.TipHeight(x1, y1);
            for (int s = 1; s < 16; ++s) {
                const double t = s / 16.0;
                const double rise = oracle.TipHeight(x0 + t * (x1 - x0), y0 + t * (y1 - y0)) - (za + t * (zb - za));
                EXPECT_LE(rise, bound) << "step " << dr << ", " << dc << " at " << t;
            }
        }
    }
    // Over a softly rolling relief of 1 mm squares the bound stands far
    // below the sphere's own bend over a step, which the gentle ground's
    // bound cannot beat.
    walls::SlopeTiles gentle(kSlopeCells, kSlopeCells, kCell, kCell, kBall);
    ExactToolCentre::TriangleList triangles;
    const auto relief = [](double x, double y) { return 10.0 + 5.0 * std::sin(0.05 * x) * std::cos(0.03 * y); };
    for (const kxtest::Tri& t : Sheet(relief, -4.0, 16.0, -4.0, 16.0, 1.0)) {
        ExactToolCentre::Triangle e{};
        std::copy(&t.p[0][0], &t.p[0][0] + 9, &e.p[0][0]);
        triangles.push_back(e);
    }
    ASSERT_TRUE(gentle.Build(triangles, 1));
    EXPECT_LT(gentle.RiseFrom(30, 30, true), kCell * kCell / (8.0 * kBall) / 3.0);
    EXPECT_LT(gentle.RiseFrom(30, 30, false), kCell * kCell / (8.0 * kBall) / 3.0);
}

TEST(SlopeTiles, GiveTheSameBoundsOnAGridTooLargeForTheMemoryTheEdgesWereSortedIn)
{
    // The tiles of a grid eight times as wide each way outgrow the memory
    // a few thousand facets' edges were sorted in: where the small grid
    // bounds a step, the large one, whose tiles stand apart from what they
    // were measured with, bounds it the same.
    const auto waves = [](double x, double y) { return 2.0 + 0.3 * std::sin(0.5 * x) * std::cos(0.4 * y); };
    ExactToolCentre::TriangleList triangles;
    for (const kxtest::Tri& t : WideSheet(waves)) {
        ExactToolCentre::Triangle e{};
        std::copy(&t.p[0][0], &t.p[0][0] + 9, &e.p[0][0]);
        triangles.push_back(e);
    }
    walls::SlopeTiles small(kSlopeCells, kSlopeCells, kCell, kCell, kBall);
    walls::SlopeTiles large(8 * kSlopeCells, 8 * kSlopeCells, kCell, kCell, kBall);
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        ASSERT_TRUE(small.Build(triangles, threads));
        ASSERT_TRUE(large.Build(triangles, threads));
        int differing = 0, bounded = 0;
        for (int r = 0; r < kSlopeCells; ++r)
            for (int c = 0; c < kSlopeCells; ++c)
                for (const bool alongX : {true, false}) {
                    const double rise = small.RiseFrom(r, c, alongX);
                    if (!std::isfinite(rise))
                        continue;
                    ++bounded;
                    if (std::bit_cast<std::uint64_t>(rise) != std::bit_cast<std::uint64_t>(large.RiseFrom(r, c, alongX)))
                        ++differing;
                }
        EXPECT_GT(bounded, kSlopeCells * kSlopeCells / 4);
        EXPECT_EQ(differing, 0);
        // Beyond the sheet the large grid's tiles hold no facet.
        EXPECT_FALSE(std::isfinite(large.RiseFrom(6 * kSlopeCells, 6 * kSlopeCells, true)));
    }
}

TEST(SlopeTiles, GiveTheSameBoundsOnAnyNumberOfThreads)
{
    // Waves reaching past the grid, whose bounds each tile's facets shape,
    // and a facet beside the grid: the blocks of tile rows split the facets
    // at different places.
    const auto waves = [](double x, double y) { return 2.0 + 0.3 * std::sin(0.5 * x) * std::cos(0.4 * y); };
    Mesh mesh = WideSheet(waves);
    mesh.push_back({{{20.0, 2.0, 3.0}, {25.0, 3.0, 3.5}, {22.0, 9.0, 4.0}}});
    ExactToolCentre::TriangleList triangles;
    for (const kxtest::Tri& t : mesh) {
        ExactToolCentre::Triangle e{};
        std::copy(&t.p[0][0], &t.p[0][0] + 9, &e.p[0][0]);
        triangles.push_back(e);
    }
    walls::SlopeTiles one(kSlopeCells, kSlopeCells, kCell, kCell, kBall);
    ASSERT_TRUE(one.Build(triangles, 1));
    for (const int threads : {2, 3, 8}) {
        SCOPED_TRACE(threads);
        walls::SlopeTiles many(kSlopeCells, kSlopeCells, kCell, kCell, kBall);
        ASSERT_TRUE(many.Build(triangles, threads));
        int differing = 0, bounded = 0;
        for (int r = 0; r < kSlopeCells; ++r)
            for (int c = 0; c < kSlopeCells; ++c)
                for (const bool alongX : {true, false}) {
                    const double rise = one.RiseFrom(r, c, alongX);
                    bounded += std::isfinite(rise) ? 1 : 0;
                    if (std::bit_cast<std::uint64_t>(rise) != std::bit_cast<std::uint64_t>(many.RiseFrom(r, c, alongX)))
                        ++differing;
                }
        EXPECT_GT(bounded, kSlopeCells * kSlopeCells / 4);
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
} // namespace kx
