// Programs over a mesh with steep and vertical walls, a sharp peak, a thin
// fin and open edges, checked against the exact cutter height: no point and
// no point along a feed move lies deeper than the checking tolerance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ToolpathFixture.h"
#include "calc/InterZGrid.h"
#include "files/File_NCProgram.h"
#include "files/NCTestJob.h"
#include "files/Rs274Check.h"
#include "model/PostProcessor.h"
#include "support/TempDir.h"

namespace kx {
namespace {

// A CNC user's measure of a cut into the part.
constexpr double kGouge = 0.005;

// The area a height field covers and its quads: vertex (i, j) of
// (quadsX + 1) x (quadsY + 1) stands at x0 + sizeX i / quadsX,
// y0 + sizeY j / quadsY.
struct ReliefGrid {
    double x0, y0, sizeX, sizeY;
    int quadsX, quadsY;
};

// A height field z = height(x, y) over `grid`, two triangles (a, b, c),
// (a, c, d) to a quad.
void AddRelief(Geometry& mesh, const ReliefGrid& grid, const std::function<double(double, double)>& height)
{
    auto p = [&](int i, int j) {
        const double x = grid.x0 + grid.sizeX * i / grid.quadsX, y = grid.y0 + grid.sizeY * j / grid.quadsY;
        return Point3D(x, y, height(x, y));
    };
    for (int i = 0; i < grid.quadsX; ++i)
        for (int j = 0; j < grid.quadsY; ++j) {
            mesh.AddFacetByPoints(p(i, j), p(i + 1, j), p(i + 1, j + 1), 0, 0, 0, true);
            mesh.AddFacetByPoints(p(i, j), p(i + 1, j + 1), p(i, j + 1), 0, 0, 0, true);
        }
}

// An open relief of rolling waves with a near-vertical step across it, a
// box with vertical sides on it, a sharp spike and a zero-thickness fin.
void AddSteepScene(Geometry& mesh)
{
    AddRelief(mesh, {0.0, 0.0, 16.0, 12.0, 64, 48}, [](double x, double y) {
        const double waves = 1.0 + 0.8 * std::sin(x / 1.7) * std::cos(y / 2.3) + 0.3 * std::sin(x / 0.7 + y / 1.1);
        // From 0 to 4 mm over 0.25 mm: a wall of about 86 degrees.
        const double step = 4.0 * std::clamp((y - 0.4 * x - 3.0) / 0.25, 0.0, 1.0);
        return waves + step;
    });
    kxtest::AddBox(mesh, 9.3, 1.2, 0.0, 12.1, 3.7, 5.5);
    // A spike 7 mm high on a base 0.4 mm across.
    const Point3D apex(4.1, 2.2, 8.0);
    const Point3D base[4] = {{3.9, 2.0, 0.5}, {4.3, 2.0, 0.5}, {4.3, 2.4, 0.5}, {3.9, 2.4, 0.5}};
    for (int k = 0; k < 4; ++k)
        mesh.AddFacetByPoints(base[k], base[(k + 1) % 4], apex, 0, 0, 0, true);
    // A vertical fin of no thickness, its top edge sloping.
    const Point3D f0(13.0, 6.0, 0.5), f1(13.0, 11.0, 0.5), f2(13.0, 11.0, 7.5), f3(13.0, 6.0, 4.0);
    mesh.AddFacetByPoints(f0, f1, f2, 0, 0, 0, true);
    mesh.AddFacetByPoints(f0, f2, f3, 0, 0, 0, true);
}

struct CutterCase {
    const char* name;
    int type;
    double diameter;
    double tip;
    double angle;
    kxtest::CutterProfile profile;
};

const CutterCase kCutters[] = {
    {"ball 3", CutterType_Ball, 3.0, 0.0, 45.0, kxtest::CutterProfile::Ball(1.5)},
    {"flat 2", CutterType_Flat, 2.0, 0.0, 45.0, kxtest::CutterProfile::Flat(1.0)},
    {"bull-nose 4 r1", CutterType_BallFlatTip, 4.0, 2.0, 45.0, kxtest::CutterProfile::BullNose(2.0, 1.0)},
    {"V 60", CutterType_Conic, 4.0, 0.0, 30.0, kxtest::CutterProfile::Vee(2.0, 30.0)},
};

// The machine of the project keeps the postprocessor it is given until the
// project's parts are gone, so the postprocessor is made before the project
// and goes after it.
struct WithPostProcessor {
    PostProcessor post;
};

class SteepMesh : protected WithPostProcessor, public kxtest::ToolpathProject {
protected:
    void SetUpScene(const CutterCase& c)
    {
        if (project->GetGeometry()->GetNumberOfFacets() == 0)
            AddSteepScene(*project->GetGeometry());
        cutter.SetShape(c.type, c.diameter, c.tip, c.angle);
        // One layer: every point is the finishing height.
        cutter.SetCuttingLength(40.0);
        Place(0.3);
    }
    int Run(int code, int direction = 0)
    {
        op().SetStrategy(code);
        op().SetDirection(direction);
        return Recalculate();
    }
    // The list of the strategy calculated with the grids on one thread,
    // after checking that it is the same to the bit with them on `threads`.
    std::vector<CUTTERMOVEMENT> ListSameOnThreads(int code, int direction, int threads)
    {
        std::vector<CUTTERMOVEMENT> lists[2];
        for (const int n : {1, threads}) {
            op().GetZGrid()->SetThreadCount(n);
            op().GetInterZGrid()->SetThreadCount(n);
            op().GetZGrid()->SetModified(true);
            EXPECT_EQ(Run(code, direction), kCalculationDone) << "on " << n << " threads";
            lists[n == 1 ? 0 : 1] = Movements();
        }
        EXPECT_EQ(lists[0].size(), lists[1].size());
        for (std::size_t i = 0; i < std::min(lists[0].size(), lists[1].size()); ++i)
            if (std::memcmp(&lists[0][i], &lists[1][i], sizeof(CUTTERMOVEMENT)) != 0) {
                ADD_FAILURE() << "movement " << i << " differs on " << threads << " threads";
                break;
            }
        return lists[0];
    }
};

struct StrategyCase {
    const char* name;
    int code;
    int direction;
    // The feed moves are sampled this often along their length (mm): the
    // polar programs' moves between rays are a fraction of a cell long.
    double sampleStep;
};

const StrategyCase kSquareStrategies[] = {
    {"parallel X", Strategy_ParallelX, 0, 0.1}, {"parallel Y", Strategy_ParallelY, 2, 0.1},
    {"crosswise", Strategy_Crosswise, 0, 0.1},  {"block X", Strategy_BlockX, 0, 0.1},
    {"spiral in", Strategy_SpiralIn, 0, 0.1},
    {"contour", Strategy_Contour, 1, 0.1},      {"waterline", Strategy_WaterlineDown, 0, 0.1},
    {"radial", Strategy_RadialX, 0, 0.02},      {"circular", Strategy_CircularX, 0, 0.02},
};

TEST_F(SteepMesh, NoPointAndNoFeedMoveCutsIntoThePart)
{
    for (const CutterCase& c : kCutters) {
        SetUpScene(c);
        for (const StrategyCase& s : kSquareStrategies) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << s.name);
            ASSERT_EQ(Run(s.code, s.direction), kCalculationDone);
            EXPECT_GT(ExpectNoGouge(c.profile, kGouge, s.sampleStep), 10);
            if (HasFailure())
                return;
        }
    }
}

// A block 16 x 12 mm and 5 mm high with a pocket 8 x 6 mm sunk 4 mm into
// it: vertical walls all round a flat floor, open underneath.
void AddWalledPocket(Geometry& mesh)
{
    constexpr double x0 = 4.0, x1 = 12.0, y0 = 3.0, y1 = 9.0, top = 5.0, floor = 1.0;
    auto quad = [&](const Point3D& a, const Point3D& b, const Point3D& c, const Point3D& d) {
        mesh.AddFacetByPoints(a, b, c, 0, 0, 0, true);
        mesh.AddFacetByPoints(a, c, d, 0, 0, 0, true);
    };
    // The top around the pocket.
    quad({0, 0, top}, {16, 0, top}, {16, y0, top}, {0, y0, top});
    quad({0, y1, top}, {16, y1, top}, {16, 12, top}, {0, 12, top});
    quad({0, y0, top}, {x0, y0, top}, {x0, y1, top}, {0, y1, top});
    quad({x1, y0, top}, {16, y0, top}, {16, y1, top}, {x1, y1, top});
    // Its walls and floor.
    quad({x0, y0, floor}, {x1, y0, floor}, {x1, y0, top}, {x0, y0, top});
    quad({x1, y0, floor}, {x1, y1, floor}, {x1, y1, top}, {x1, y0, top});
    quad({x1, y1, floor}, {x0, y1, floor}, {x0, y1, top}, {x1, y1, top});
    quad({x0, y1, floor}, {x0, y0, floor}, {x0, y0, top}, {x0, y1, top});
    quad({x0, y0, floor}, {x1, y0, floor}, {x1, y1, floor}, {x0, y1, floor});
}

// A parallel finish of each scene with each cutter, one layer deep, at
// 0.1 mm: every feed move, beside the part's outer edges too, stays above
// the exact cutter, and the positions within the scene, a cutter's radius
// from its edges, stay close to it.
TEST_F(SteepMesh, ParallelFinishStandsCloseAboveTheExactCutter)
{
    struct Scene {
        const char* name;
        void (*add)(Geometry&);
    };
    struct Limit {
        double median, p99;
        // The share of vertical moves the exact cutter does not need.
        double needless;
    };
    const Scene scenes[] = {{"steep relief", AddSteepScene}, {"walled pocket", AddWalledPocket}};
    // Per scene and cutter, the bounds on the median and 99th percentile
    // height above the exact cutter. On slopes each cell asks what its
    // ground's plane asks under the cutter's tangent, close to exact;
    // beside walls, where a cell the cutter's rim crosses would ask for the
    // wall's top, the samples stand on the exact cutter. A flat end's and a
    // V's bounds on gentle slopes ask for rises the exact cutter does not
    // need, and few of them may stand; rounded flutes' bounds ask for few.
    const Limit limits[2][4] = {{{0.012, 0.15, 0.03}, {0.02, 0.15, 0.06}, {0.01, 0.15, 0.08}, {0.005, 0.15, 0.08}},
                                {{0.005, 0.15, 0.05}, {0.005, 0.15, 0.05}, {0.005, 0.15, 0.05}, {0.005, 0.15, 0.05}}};
    for (int s = 0; s < 2; ++s) {
        project->GetGeometry()->FreeAll();
        scenes[s].add(*project->GetGeometry());
        for (int k = 0; k < 4; ++k) {
            const CutterCase& c = kCutters[k];
            SCOPED_TRACE(testing::Message() << scenes[s].name << ", " << c.name);
            cutter.SetShape(c.type, c.diameter, c.tip, c.angle);
            cutter.SetCuttingLength(40.0);
            Place(0.1);
            op().GetZGrid()->SetModified(true);
            oracle.reset();
            ASSERT_EQ(Run(Strategy_ParallelX), kCalculationDone);
            const kxtest::CutterOnMesh& exact = Oracle(c.profile);
            double ox = 0.0, oy = 0.0;
            MovementOrigin(ox, oy);
            const std::vector<CUTTERMOVEMENT> moves = Movements();
            // Below the exact cutter at its deepest, and above it per cell.
            double deepest = 0.0;
            std::vector<double> above;
            const double r = c.diameter / 2.0;
            // The deepest point of every feed move, sampled every 0.01 mm
            // along its length and at its end (a step that drops off or
            // climbs onto an edge or wall, the part's open edge too, would
            // cut it over a few hundredths of a millimetre between the
            // clean-up's samples); the lowest height the moves
            // give each cell centre they reach, at their ends and where a
            // longer move along a row, column or diagonal passes one.
            std::map<std::pair<int, int>, double> lowest;
            for (std::size_t i = 1; i < moves.size(); ++i) {
                const CUTTERMOVEMENT& a = moves[i - 1];
                const CUTTERMOVEMENT& b = moves[i];
                if (b.moveType & kMoveRapid)
                    continue;
                const int samples = static_cast<int>(std::hypot(b.x - a.x, b.y - a.y) / 0.01) + 1;
                for (int n = 1; n <= samples; ++n) {
                    const double t = static_cast<double>(n) / samples;
                    const double x = a.x + t * (b.x - a.x) - ox, y = a.y + t * (b.y - a.y) - oy;
                    deepest = std::max(deepest, exact.TipHeight(x, y) - (a.z + t * (b.z - a.z)));
                }
                const int dr = b.gridRow - a.gridRow, dc = b.gridColumn - a.gridColumn;
                const int cells = std::max(std::abs(dr), std::abs(dc));
                const bool straight = dr == 0 || dc == 0 || std::abs(dr) == std::abs(dc);
                for (int n = straight ? 0 : cells; n <= cells; ++n) {
                    const double t = cells == 0 ? 1.0 : static_cast<double>(n) / cells;
                    const std::pair<int, int> cell(a.gridRow + n * (dr > 0) - n * (dr < 0),
                                                   a.gridColumn + n * (dc > 0) - n * (dc < 0));
                    const double z = a.z + t * (b.z - a.z);
                    const auto found = lowest.find(cell);
                    if (found == lowest.end())
                        lowest.emplace(cell, z);
                    else
                        found->second = std::min(found->second, z);
                }
            }
            const double cellX = op().GetGridDistanceX(), cellY = op().GetGridDistanceY();
            for (const auto& [cell, z] : lowest) {
                const double x = cell.first * cellX - ox, y = cell.second * cellY - oy;
                if (x > r && x < 16.0 - r && y > r && y < 12.0 - r)
                    above.push_back(z - exact.TipHeight(x, y));
            }
            // Every vertical feed move between two feed moves stands where
            // a straight move would have cut: a rise before a move over
            // replaces the straight move from its foot to that move's end,
            // a descent after one the straight move from that move's start
            // to its foot. The straight move cuts where the exact cutter
            // stands above it by more than the clean-up's tolerance less
            // what sampling every 0.01 mm can miss.
            int verticals = 0, needless = 0;
            auto cuts = [&](const CUTTERMOVEMENT& p, const CUTTERMOVEMENT& q) {
                const int samples = static_cast<int>(std::hypot(q.x - p.x, q.y - p.y) / 0.01) + 1;
                for (int n = 0; n <= samples; ++n) {
                    const double t = static_cast<double>(n) / samples;
                    const double x = p.x + t * (q.x - p.x) - ox, y = p.y + t * (q.y - p.y) - oy;
                    if (exact.TipHeight(x, y) - (p.z + t * (q.z - p.z)) > 0.003)
                        return true;
                }
                return false;
            };
            for (std::size_t i = 2; i + 1 < moves.size(); ++i) {
                const CUTTERMOVEMENT& a = moves[i - 1];
                const CUTTERMOVEMENT& b = moves[i];
                if (a.x != b.x || a.y != b.y || std::fabs(b.z - a.z) <= 0.004 ||
                    ((a.moveType | b.moveType | moves[i + 1].moveType) & kMoveRapid) != 0)
                    continue;
                ++verticals;
                if (!(b.z > a.z ? cuts(a, moves[i + 1]) : cuts(moves[i - 2], b)))
                    ++needless;
            }
            ASSERT_GT(above.size(), 5000u);
            std::sort(above.begin(), above.end());
            const double median = above[above.size() / 2];
            const double p99 = above[above.size() * 99 / 100];
            std::printf("%s, %s: deepest %.4f, median above %.4f, p99 above %.4f over %zu cells; "
                        "%d vertical moves, %d of them needless\n",
                        scenes[s].name, c.name, deepest, median, p99, above.size(), verticals, needless);
            EXPECT_LE(deepest, kGouge);
            EXPECT_LE(needless, limits[s][k].needless * verticals);
            EXPECT_LE(median, limits[s][k].median);
            EXPECT_LE(p99, limits[s][k].p99);
        }
    }
}

// A real range scan, open at its base, with steep and overhanging sides: the
// same check for every cutter and strategy.
TEST_F(SteepMesh, NoPointCutsIntoARealScan)
{
    ASSERT_EQ(project->LoadGeometry(kxtest::DataFile("calc/bunny.stl").string(), false, nullptr, false), 0);
    ASSERT_EQ(project->GetGeometry()->GetNumberOfFacets(), 3674);
    for (const CutterCase& c : kCutters) {
        SetUpScene(c);
        for (const StrategyCase& s : kSquareStrategies) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << s.name);
            ASSERT_EQ(Run(s.code, s.direction), kCalculationDone);
            EXPECT_GT(ExpectNoGouge(c.profile, kGouge, s.sampleStep), 10);
            if (HasFailure())
                return;
        }
    }
}

// A plane rising 0.3 mm per mm along X, 40 mm square, alone or with a block
// standing on it. Along every ray of a polar program the plane's height is
// straight, so a move between cells of one ray needs no corner; the block's
// sides need them.
class PolarSlope : public kxtest::ToolpathProject {
protected:
    void Build(bool block)
    {
        Geometry& mesh = *project->GetGeometry();
        AddRelief(mesh, {-20.0, -20.0, 40.0, 40.0, 8, 8}, [](double x, double) { return 8.0 + 0.3 * x; });
        // A post in a corner, away from where the moves are counted.
        kxtest::AddBox(mesh, 16.0, 16.0, 0.0, 17.0, 17.0, 16.0);
        if (block) {
            kxtest::AddBox(mesh, 3.0, -3.0, 0.0, 6.0, 3.0, 17.0);
            // One on the rings from 14 to 16 mm out, its sides across them.
            kxtest::AddBox(mesh, 14.0, -2.0, 0.0, 16.0, 2.0, 17.0);
        }
        cutter.SetShape(CutterType_Ball, 3.0, 0.0, 45.0);
        cutter.SetCuttingLength(40.0);
        Place(0.3);
    }
    struct Steps {
        int ramps = 0;   // straight moves between the cells
        int corners = 0; // climbs or descents beside such a move
    };
    // The moves counted: between cells of one ray, or between the cells of
    // one step on different rays (a ring's), from or to between `from`
    // and `to` mm of the strategy centre (away from the plane's rim, which
    // the cutter rolls over), climbing or descending more than `rise`.
    enum class Between { OneRay, OneRing };
    struct Window {
        Between between = Between::OneRay;
        double from = 0.0;
        double to = 10.0;
        double rise = 0.004;
    };
    // The feed moves of the window: those left straight, and those split
    // into a climb or descent there and a level move.
    Steps CountSteps(int code) { return CountSteps(code, Window()); }
    Steps CountSteps(int code, const Window& window)
    {
        op().SetStrategy(code);
        EXPECT_EQ(Recalculate(), kCalculationDone);
        const auto& path = dynamic_cast<const Toolpath3DRound_Base&>(*op().GetToolpath());
        const Point2D centre = op().GetTwister()->GetCentre();
        auto near = [&](const CUTTERMOVEMENT& m) {
            double x, y;
            path.CellToTwisterXY(m.gridRow, m.gridColumn, x, y);
            const double d = std::hypot(x - centre.x, y - centre.y);
            return d >= window.from && d < window.to;
        };
        auto alongRay = [&](const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b) {
            const bool cells = window.between == Between::OneRay
                                   ? a.gridColumn == b.gridColumn && a.gridRow != b.gridRow
                                   : a.gridRow == b.gridRow && a.gridColumn != b.gridColumn;
            return (b.moveType & kMoveRapid) == 0 && cells && (near(a) || near(b));
        };
        auto upOrDown = [&](const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b) {
            return (b.moveType & kMoveRapid) == 0 && a.x == b.x && a.y == b.y && std::fabs(a.z - b.z) > window.rise &&
                   near(a);
        };
        Steps steps;
        const std::vector<CUTTERMOVEMENT> list = Movements();
        for (std::size_t j = 1; j < list.size(); ++j) {
            const CUTTERMOVEMENT& a = list[j - 1];
            const CUTTERMOVEMENT& b = list[j];
            if (alongRay(a, b) && std::fabs(a.z - b.z) > window.rise)
                ++steps.ramps;
            if (upOrDown(a, b) && ((j + 1 < list.size() && alongRay(b, list[j + 1]) && b.z == list[j + 1].z) ||
                                   (j >= 2 && alongRay(list[j - 2], a) && a.z == list[j - 2].z)))
                ++steps.corners;
        }
        return steps;
    }
};

TEST_F(PolarSlope, StraightSlopeAlongTheRaysIsNoStaircase)
{
    Build(false);
    // A staircase splits every climb along a ray; near the centre nearly all
    // stay straight (the few corners are long moves that end where the
    // cutter starts to roll over the rim).
    const Steps radial = CountSteps(Strategy_RadialX);
    EXPECT_GT(radial.ramps, 200);
    EXPECT_LT(5 * radial.corners, radial.ramps);
    EXPECT_GT(ExpectNoGouge(kxtest::CutterProfile::Ball(1.5), kGouge, 0.1), 1000);
    // The circular program moves along the rays from one ring to the next.
    const Steps circular = CountSteps(Strategy_CircularX);
    EXPECT_GT(circular.ramps, 10);
    EXPECT_LT(5 * circular.corners, circular.ramps);
    EXPECT_GT(ExpectNoGouge(kxtest::CutterProfile::Ball(1.5), kGouge, 0.1), 1000);
}

TEST_F(PolarSlope, AWallAlongTheRaysGetsItsCorners)
{
    Build(true);
    const Steps radial = CountSteps(Strategy_RadialX);
    EXPECT_GT(radial.corners, 200);
    EXPECT_GT(ExpectNoGouge(kxtest::CutterProfile::Ball(1.5), kGouge, 0.1), 1000);
    op().SetStrategy(Strategy_CircularX);
    ASSERT_EQ(Recalculate(), kCalculationDone);
    EXPECT_GT(ExpectNoGouge(kxtest::CutterProfile::Ball(1.5), kGouge, 0.1), 1000);
}

TEST_F(PolarSlope, StraightSlopeAcrossTheRaysIsNoStaircase)
{
    Build(false);
    // Around a ring the plane climbs and falls as the angle turns; a ring's
    // moves stay straight where a straight move clears, from ray to ray
    // and, near the centre, over several rays.
    const Steps circular = CountSteps(Strategy_CircularX, {.between = Between::OneRing, .from = 0.0, .to = 18.0});
    EXPECT_GT(circular.ramps, 2000);
    EXPECT_LT(5 * circular.corners, circular.ramps);
    EXPECT_GT(ExpectNoGouge(kxtest::CutterProfile::Ball(1.5), kGouge, 0.02), 1000);
}

TEST_F(PolarSlope, AWallAcrossTheRaysGetsItsCorners)
{
    Build(true);
    // The rings that pass the block climb its sides and come down again.
    // A move from the cutter resting on the block's edge at its widest,
    // where its side stands vertical, may fall straight to the plane: it
    // leaves the edge at once.
    const Steps circular = CountSteps(Strategy_CircularX,
                                      {.between = Between::OneRing, .from = 0.0, .to = 18.0, .rise = 3.0});
    EXPECT_GT(circular.corners, 10);
    EXPECT_GT(circular.corners, 2 * circular.ramps);
    EXPECT_GT(ExpectNoGouge(kxtest::CutterProfile::Ball(1.5), kGouge, 0.02), 1000);
}

// The same programs calculated on worker threads and inline, corner points
// and all, are the same to the bit.
TEST_F(SteepMesh, WorkerAndInlineGiveIdenticalLists)
{
    SetUpScene(kCutters[0]);
    for (const StrategyCase& s : kSquareStrategies) {
        SCOPED_TRACE(s.name);
        op().SetStrategy(s.code);
        op().SetDirection(s.direction);
        ExpectWorkerMatchesInline();
        if (HasFatalFailure())
            return;
    }
}

// The polar programs, their moves between rays read from the slices as they
// pass, are the same to the bit whether the grids take one thread or
// several.
TEST_F(SteepMesh, PolarListsDoNotDependOnTheThreadCount)
{
    SetUpScene(kCutters[0]);
    for (const int code : {Strategy_RadialX, Strategy_CircularX}) {
        SCOPED_TRACE(code);
        EXPECT_GT(ListSameOnThreads(code, 0, 4).size(), 100u);
    }
}

// The written program as the stand-alone interpreter runs it: every feed
// position, and every feed move sampled along its length, stays above the
// part to within the checking tolerance and the written decimals.
TEST_F(SteepMesh, InterpretedProgramStaysAboveThePart)
{
    kxtest::PlainDialect(post);
    machine.SetPostProcessor(&post);
    machine.SetFeedrates(10.0, 100.0, 5000.0);
    machine.SetNumberOfTools(10);
    cutter.SetNumberInMachine(1);
    kxtest::TempDir dir;
    const std::string tools = (dir.path() / "tools.tbl").string();
    kxtest::WriteFileBytes(dir.path() / "tools.tbl", "T1 P1 D3.0 Z0 ;ball\n");
    SetUpScene(kCutters[0]);
    op().SetFeedrateAndSpindlespeed(600.0, 18000);
    const kxtest::CutterOnMesh& exact = Oracle(kCutters[0].profile);
    double ox = 0.0, oy = 0.0;
    op().GetGridOrigin(&ox, &oy, true, false);
    double nx = 0.0, ny = 0.0, nz = 0.0, na = 0.0;
    op().GetNCOffsets(&nx, &ny, &nz, &na);
    // Three decimals are written.
    constexpr double kWritten = 0.0005;
    for (const StrategyCase& s : {kSquareStrategies[0], kSquareStrategies[4]}) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(Run(s.code, s.direction), kCalculationDone);
        const std::string program = (dir.path() / "part.nc").string();
        ASSERT_EQ(part()->WriteNCProgram(program, 0, false), File_NCProgram::kWritten);
        const auto run = kxtest::RunRs274(tools, program);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::vector<kxtest::Position> all = kxtest::InterpretedPositions(run.output);
        const std::vector<kxtest::Position> feeds = kxtest::InterpretedPositions(run.output, true);
        ASSERT_GT(feeds.size(), 1000u);
        // The part's frame of a written position, whose X and Y stand up to
        // half a unit of the last decimal from the calculated ones.
        auto height = [&](double x, double y) { return exact.LowestTipWithin(x - nx - ox, y - ny - oy, kWritten); };
        std::size_t f = 0;
        for (std::size_t k = 1; k < all.size() && f < feeds.size(); ++k) {
            if (all[k] != feeds[f])
                continue;
            ++f;
            const kxtest::Position& a = all[k - 1];
            const kxtest::Position& b = all[k];
            EXPECT_GE(b[2] - nz, height(b[0], b[1]) - kGouge - kWritten) << "at " << b[0] << "," << b[1];
            const int samples = static_cast<int>(std::hypot(b[0] - a[0], b[1] - a[1]) / 0.1) + 1;
            for (int i = 1; i < samples; ++i) {
                const double t = static_cast<double>(i) / samples;
                const double x = a[0] + t * (b[0] - a[0]), y = a[1] + t * (b[1] - a[1]);
                EXPECT_GE(a[2] + t * (b[2] - a[2]) - nz, height(x, y) - kGouge - kWritten)
                    << "on the move to " << b[0] << "," << b[1] << "," << b[2];
                if (HasFailure())
                    return;
            }
        }
        EXPECT_EQ(f, feeds.size());
    }
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// The gentle relief z = 2 + 5 sin(x / 20) cos(y / 33.3) over 24 x 18 mm,
// meshed 0.25 mm apart: nowhere steeper than 0.29, and along X its
// height bends by at most 5 / 20^2 = 0.0125 per mm.
constexpr double kGentleBend = 5.0 / 400.0;

void AddGentleRelief(Geometry& mesh)
{
    AddRelief(mesh, {0.0, 0.0, 24.0, 18.0, 96, 72},
              [](double x, double y) { return 2.0 + 5.0 * std::sin(0.05 * x) * std::cos(0.03 * y); });
}

// A parallel finish along X joins the moves of each pass wherever one move
// passes the points it leaves out within a hair; the wall check after it
// adds corners only where a wall asks for them. Over the gentle relief
// and the walled pocket: no feed move passes below the exact cutter by
// more than the checking tolerance anywhere along it, the lists are the
// same to the bit on 1 and 8 threads, and over the gentle relief a pass
// needs no more moves than its bend asks for.
TEST_F(SteepMesh, JoinedMovesStayAboveThePartAndFollowTheBendOfTheSurface)
{
    struct Scene {
        const char* name;
        void (*add)(Geometry&);
        double sizeX, sizeY;
        // Whether the count of moves is bounded by the bend.
        bool gentle;
    };
    const Scene scenes[] = {{"gentle relief", AddGentleRelief, 24.0, 18.0, true},
                            {"walled pocket", AddWalledPocket, 16.0, 12.0, false}};
    for (const Scene& scene : scenes) {
        project->GetGeometry()->FreeAll();
        scene.add(*project->GetGeometry());
        for (const int k : {0, 1}) {
            const CutterCase& c = kCutters[k];
            SCOPED_TRACE(testing::Message() << scene.name << ", " << c.name);
            cutter.SetShape(c.type, c.diameter, c.tip, c.angle);
            cutter.SetCuttingLength(40.0);
            Place(0.1);
            oracle.reset();
            const std::vector<CUTTERMOVEMENT> list = ListSameOnThreads(Strategy_ParallelX, 0, 8);
            if (HasFailure())
                return;
            EXPECT_GT(ExpectNoGouge(c.profile, kGouge, 0.01), 100);
            if (!scene.gentle)
                continue;
            // Along a pass the heights bend by the surface's bend, more
            // where the cutter rolls through a hollow, at the facets' edges
            // and by the heights' own spread above the exact cutter: taken
            // eight times over, a chord of L mm stays within
            // kMergeTolerance of them while bend L^2 / 8 does, so each run
            // of that many cells becomes one move. Each pass adds its
            // approach, retract and link.
            const double cell = op().GetGridDistanceX();
            const double run = std::floor(std::sqrt(8.0 * kMergeTolerance / (8.0 * kGentleBend)) / cell);
            ASSERT_GE(run, 2.0);
            const double cellsPerPass = std::floor(scene.sizeX / cell) + 1.0;
            const double passes = std::floor(scene.sizeY / op().GetGridDistanceY()) + 1.0;
            const double bound = passes * (std::ceil(cellsPerPass / run) + 5.0);
            std::printf("%s, %s: %zu movements, bound %.0f\n", scene.name, c.name, list.size(), bound);
            EXPECT_LE(static_cast<double>(list.size()), bound);
        }
    }
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// A smooth relief meshed coarsely against the cells, z = 2 + 5 sin(0.05 u)
// cos(0.03 v) over the vertices' indices u, v, 0.6 mm apart (steepest slope
// 0.42): neighbouring cells' planes part at the facets' creases, and a 6 mm
// ball rests on them farther from its axis than on the smooth surface. A
// parallel finish along X and along Y at 0.2 mm cells, whose steps between
// samples are taken over that ground without a look at each cell: no feed
// move passes below the exact cutter by more than the checking tolerance
// anywhere along it, and the lists are the same to the bit on 1 and 8
// threads.
TEST_F(SteepMesh, CreasedGentleReliefStaysAboveTheExactBall)
{
    constexpr int kQuadsX = 60, kQuadsY = 45;
    constexpr double kSpacing = 0.6;
    AddRelief(*project->GetGeometry(), {0.0, 0.0, kSpacing * kQuadsX, kSpacing * kQuadsY, kQuadsX, kQuadsY},
              [](double x, double y) { return 2.0 + 5.0 * std::sin(0.05 * x / kSpacing) * std::cos(0.03 * y / kSpacing); });
    cutter.SetShape(CutterType_Ball, 6.0, 0.0, 45.0);
    cutter.SetCuttingLength(40.0);
    Place(0.2);
    for (const int code : {Strategy_ParallelX, Strategy_ParallelY}) {
        SCOPED_TRACE(testing::Message() << "strategy " << code);
        ListSameOnThreads(code, code == Strategy_ParallelY ? 2 : 0, 8);
        if (HasFailure())
            return;
        EXPECT_GT(ExpectNoGouge(kxtest::CutterProfile::Ball(3.0), kGouge, 0.05), 100);
    }
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// A crosswise finish over a gentle hump on a slope, z = 1 + 0.25 x + 0.1 y
// - 0.02 ((x - 10)^2 + (y - 8)^2) on 20 x 16 mm, with a step of three
// cells: its moves along each pass go from sample to sample, one step
// long (the hump bends too much for two to be joined), without a point
// between them anywhere a cutter's radius clear of the part's edges, where
// the surface drops to the floor; and no feed move passes below the exact
// cutter by more than the checking tolerance anywhere along it.
TEST_F(SteepMesh, CrosswiseMovesOverAGentleSlopeGoFromSampleToSample)
{
    constexpr double kSizeX = 20.0, kSizeY = 16.0;
    AddRelief(*project->GetGeometry(), {0.0, 0.0, kSizeX, kSizeY, 40, 32}, [](double x, double y) {
        return 1.0 + 0.25 * x + 0.1 * y - 0.02 * ((x - 10.0) * (x - 10.0) + (y - 8.0) * (y - 8.0));
    });
    const CutterCase& ball = kCutters[0];
    cutter.SetShape(ball.type, ball.diameter, ball.tip, ball.angle);
    cutter.SetCuttingLength(40.0);
    part()->UpdateBoundingBox(true, true);
    // Steps of 0.6 mm between passes 0.2 mm apart.
    op().SetPrecision(0.6, 0.2, 1);
    op().ResetSegmentToPart();
    for (const bool firstX : {true, false}) {
        SCOPED_TRACE(testing::Message() << "first along X " << firstX);
        op().SetCrosswiseFirstXthenY(firstX);
        ASSERT_EQ(Run(Strategy_Crosswise, 0), kCalculationDone);
        const int g = op().GetStepsizeFactor();
        ASSERT_EQ(g, 3);
        double ox = 0.0, oy = 0.0;
        MovementOrigin(ox, oy);
        const double clear = ball.diameter / 2.0 + 2.0 * op().GetGridDistanceX();
        auto inside = [&](const CUTTERMOVEMENT& m) {
            return m.x - ox > clear && m.x - ox < kSizeX - clear && m.y - oy > clear && m.y - oy < kSizeY - clear;
        };
        const std::vector<CUTTERMOVEMENT> moves = Movements();
        // The passes reach the grid's last row and column.
        int lastRow = 0, lastColumn = 0;
        for (const CUTTERMOVEMENT& m : moves) {
            lastRow = std::max<int>(lastRow, m.gridRow);
            lastColumn = std::max<int>(lastColumn, m.gridColumn);
        }
        int checked = 0;
        for (std::size_t i = 1; i < moves.size(); ++i) {
            const CUTTERMOVEMENT& a = moves[i - 1];
            const CUTTERMOVEMENT& b = moves[i];
            const int dr = b.gridRow - a.gridRow, dc = b.gridColumn - a.gridColumn;
            // Along a pass: along X at one column, or along Y at one row.
            if ((b.moveType & kMoveRapid) != 0 || (dr != 0) == (dc != 0) || (!inside(a) && !inside(b)))
                continue;
            // A pass's samples lie whole steps from the end it starts at.
            const bool alongX = dr != 0;
            const int forward = alongX ? dr > 0 : dc > 0;
            const int last = alongX ? lastRow : lastColumn;
            for (const CUTTERMOVEMENT* m : {&a, &b}) {
                const int along = alongX ? m->gridRow : m->gridColumn;
                if (inside(*m))
                    EXPECT_EQ((forward ? along : last - along) % g, 0)
                        << "movement " << i << " from cell " << a.gridRow << "," << a.gridColumn << " to "
                        << b.gridRow << "," << b.gridColumn;
            }
            EXPECT_EQ(std::abs(dr + dc), g) << "movement " << i;
            ++checked;
        }
        EXPECT_GT(checked, 500);
        EXPECT_GT(ExpectNoGouge(ball.profile, kGouge, 0.05), 1000);
    }
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// Each vertex of a height field up to `noise` off it, the same on every
// run, as a scanner's noise leaves it.
double Scanned(double x, double y, double spacing, double noise)
{
    std::uint32_t h = static_cast<std::uint32_t>(std::lround(x / spacing)) * 73856093u ^
                      static_cast<std::uint32_t>(std::lround(y / spacing)) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return noise * (2.0 * static_cast<double>(h % 10001u) / 10000.0 - 1.0);
}

// A vertical feed move of a program between two feed moves, the corner at
// its top, and the straight move it stands in for: a rise before a move on
// replaces the move from its foot to that move's end, a descent after one
// the move from that move's start to its foot.
struct WallMove {
    CUTTERMOVEMENT from, corner, to;
    // The corner is the move on's start (a rise), or else its end.
    bool rises;
};

// How far the straight move from p to q passes below the exact cutter at
// its deepest, read every 0.005 mm.
double Dip(const kxtest::CutterOnMesh& exact, const CUTTERMOVEMENT& p, const CUTTERMOVEMENT& q, double ox,
           double oy)
{
    const int samples = static_cast<int>(std::hypot(q.x - p.x, q.y - p.y) / 0.005) + 1;
    double deepest = -std::numeric_limits<double>::infinity();
    for (int n = 0; n <= samples; ++n) {
        const double t = static_cast<double>(n) / samples;
        deepest = std::max(deepest, exact.TipHeight(p.x + t * (q.x - p.x) - ox, p.y + t * (q.y - p.y) - oy) -
                                        (p.z + t * (q.z - p.z)));
    }
    return deepest;
}

// A parallel finish along X with a 3 mm ball over a gentle slope, a bump
// 3 mm high with each vertex up to 0.02 mm off it, and a real step across
// the passes, each 12 x 10 mm meshed 0.25 mm apart, at 0.1 mm. A cutter's radius clear of the part's edges a vertical
// move stands only where the exact cutter needs one: the straight move it
// stands in for would pass below the exact cutter by more than the
// checking tolerance, and its corner stands no higher than the move on
// needs, so that even a little lower that move would pass below. None
// stands on gentle ground, however noisy; over the step each pass makes
// the ones it needs. No feed move passes below the exact cutter, and the
// lists are the same to the bit on 1 and 8 threads.
TEST_F(SteepMesh, WallMovesStandOnlyWhereTheExactBallNeedsThem)
{
    constexpr double kSizeX = 12.0, kSizeY = 10.0, kSpacing = 0.25;
    struct Ground {
        const char* name;
        std::function<double(double, double)> height;
        // Whether the passes cross a real step.
        bool step;
    };
    const Ground grounds[] = {
        {"gentle slope", [](double x, double y) { return 2.0 + 0.3 * x + 0.1 * y; }, false},
        {"noisy bump",
         [](double x, double y) {
             return 2.0 + 3.0 * std::exp(-((x - 6.0) * (x - 6.0) + (y - 5.0) * (y - 5.0)) / 4.0) +
                    Scanned(x, y, kSpacing, 0.02);
         },
         false},
        // From 1 to 4 mm across one quad: a wall of 85 degrees.
        {"step", [](double x, double) { return 1.0 + 3.0 * std::clamp((x - 6.0) / 0.05, 0.0, 1.0); }, true},
    };
    const CutterCase& ball = kCutters[0];
    for (const Ground& ground : grounds) {
        SCOPED_TRACE(ground.name);
        project->GetGeometry()->FreeAll();
        AddRelief(*project->GetGeometry(),
                  {0.0, 0.0, kSizeX, kSizeY, static_cast<int>(kSizeX / kSpacing), static_cast<int>(kSizeY / kSpacing)},
                  ground.height);
        cutter.SetShape(ball.type, ball.diameter, ball.tip, ball.angle);
        cutter.SetCuttingLength(40.0);
        Place(0.1);
        oracle.reset();
        const std::vector<CUTTERMOVEMENT> moves = ListSameOnThreads(Strategy_ParallelX, 0, 8);
        if (HasFailure())
            return;
        EXPECT_GT(ExpectNoGouge(ball.profile, kGouge, 0.01), 100);
        const kxtest::CutterOnMesh& exact = Oracle(ball.profile);
        double ox = 0.0, oy = 0.0;
        MovementOrigin(ox, oy);
        const double clear = ball.diameter / 2.0;
        auto inside = [&](const CUTTERMOVEMENT& m) {
            return m.x - ox > clear && m.x - ox < kSizeX - clear && m.y - oy > clear && m.y - oy < kSizeY - clear;
        };
        std::vector<WallMove> walls;
        std::map<int, int> perPass;
        for (std::size_t i = 2; i + 1 < moves.size(); ++i) {
            const CUTTERMOVEMENT& a = moves[i - 1];
            const CUTTERMOVEMENT& b = moves[i];
            if (a.x != b.x || a.y != b.y || std::fabs(b.z - a.z) <= kWallTolerance || !inside(b) ||
                ((moves[i - 2].moveType | a.moveType | b.moveType | moves[i + 1].moveType) & kMoveRapid) != 0)
                continue;
            walls.push_back(b.z > a.z ? WallMove{a, b, moves[i + 1], true} : WallMove{moves[i - 2], a, b, false});
            ++perPass[b.gridColumn];
        }
        for (const WallMove& w : walls) {
            SCOPED_TRACE(testing::Message() << "corner at " << w.corner.x - ox << "," << w.corner.y - oy << ","
                                            << w.corner.z);
            // What sampling every 0.005 mm can miss beside a wall.
            constexpr double kMissed = 0.001;
            EXPECT_GT(Dip(exact, w.from, w.to, ox, oy), kWallTolerance - kMissed) << "needless";
            CUTTERMOVEMENT lower = w.corner;
            lower.z -= 3.0 * kMissed;
            EXPECT_GT(w.rises ? Dip(exact, lower, w.to, ox, oy) : Dip(exact, w.from, lower, ox, oy),
                      kWallTolerance - kMissed)
                << "higher than the move on needs";
        }
        std::printf("%s: %zu vertical moves over %zu passes\n", ground.name, walls.size(), perPass.size());
        if (!ground.step) {
            EXPECT_TRUE(walls.empty());
            continue;
        }
        // Every pass a cutter's radius clear of the edges meets the step.
        const auto passes = static_cast<std::size_t>(std::ceil((kSizeY - 2.0 * clear) / op().GetGridDistanceY())) - 1;
        EXPECT_GE(perPass.size(), passes);
    }
}


// A thin fin on a floor at z = 1: a ridge 1 mm high on a base 0.2 mm wide
// (sides of 84 degrees), its crest running from (5.8, 0) to (6.2, 10), so
// that each pass along X crosses it a little further on than the last.
void AddObliqueFin(Geometry& mesh)
{
    AddRelief(mesh, {0.0, 0.0, 12.0, 10.0, 4, 4}, [](double, double) { return 1.0; });
    const Point3D crest0(5.8, 0.0, 2.0), crest1(6.2, 10.0, 2.0);
    const Point3D left0(5.7, 0.0, 1.0), left1(6.1, 10.0, 1.0);
    const Point3D right0(5.9, 0.0, 1.0), right1(6.3, 10.0, 1.0);
    mesh.AddFacetByPoints(left0, left1, crest1, 0, 0, 0, true);
    mesh.AddFacetByPoints(left0, crest1, crest0, 0, 0, 0, true);
    mesh.AddFacetByPoints(right0, crest0, crest1, 0, 0, 0, true);
    mesh.AddFacetByPoints(right0, crest1, right1, 0, 0, 0, true);
}

// The wall need of a move between two readings of a pass, against the
// exact cutter found by brute force: a parallel finish along X at 0.1 mm
// over ground of one kind each, with a 3 mm ball or a V of 60 degrees. A
// move gets a vertical move (a rise and a move over, or a move over and a
// descent) only where the straight move between its readings would pass
// below the exact cutter by more than the checking tolerance; everywhere
// else it stays straight. Each case says whether no move, every pass or
// some moves need one; every vertical move, however short, a cutter's
// radius clear of the part's edges, stands in for a straight move that
// would cut; no feed move cuts; the lists are the same to the bit on 1 and
// 8 threads.
TEST_F(SteepMesh, AMoveBetweenTwoReadingsRisesOnlyWhereTheExactCutterDipsBelowItsStraightMove)
{
    // What the moves between readings ask for, over the clear middle of
    // the ground.
    enum class Need {
        // No move needs one: the ground never bends the cutter's height
        // between two readings by more than the tolerance.
        kNone,
        // Every pass climbs a real step: a vertical move in each.
        kEveryPass,
        // Some moves need one, some not: which ones the brute force
        // decides move by move.
        kSome,
        // Whether any move needs one at all depends on how high the
        // readings stand.
        kAny,
    };
    struct Case {
        const char* name;
        std::function<void(Geometry&)> add;
        const CutterCase& cutter;
        Need need;
    };
    auto relief = [](std::function<double(double, double)> height) {
        return [height](Geometry& mesh) { AddRelief(mesh, {0.0, 0.0, 12.0, 10.0, 48, 40}, height); };
    };
    const CutterCase& ball = kCutters[0];
    const CutterCase& vee = kCutters[3];
    const Case cases[] = {
        {"gentle slope", relief([](double x, double y) { return 2.0 + 0.3 * x + 0.1 * y; }), ball, Need::kNone},
        {"noisy bump",
         relief([](double x, double y) {
             return 2.0 + 3.0 * std::exp(-((x - 6.0) * (x - 6.0) + (y - 5.0) * (y - 5.0)) / 4.0) +
                    Scanned(x, y, 0.25, 0.02);
         }),
         ball, Need::kNone},
        // From 1 to 4 mm across one quad: a wall of 85 degrees.
        {"real step", relief([](double x, double) { return 1.0 + 3.0 * std::clamp((x - 6.0) / 0.25, 0.0, 1.0); }),
         ball, Need::kEveryPass},
        // A bank of 72 degrees: the ball rolls over its top edge, where its
        // height bends the most, and there the readings stand on the
        // grid's bound, a few hundredths above the exact ball.
        {"steep bank", relief([](double x, double) { return 1.0 + 3.0 * std::clamp(x - 6.0, 0.0, 1.0); }), ball,
         Need::kAny},
        // Between two readings either side of the crest the cutter climbs
        // the fin's side and turns over its crest: a ball's height bends
        // there from the side's slope to level within a few hundredths of
        // a millimetre, a V's comes to a point, up to 0.09 mm above the
        // straight move between the readings.
        {"thin fin between readings, ball", AddObliqueFin, ball, Need::kSome},
        {"thin fin between readings, V", AddObliqueFin, vee, Need::kSome},
    };
    constexpr double kSizeX = 12.0, kSizeY = 10.0;
    // What sampling every 0.005 mm can miss beside a wall.
    constexpr double kMissed = 0.001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project->GetGeometry()->FreeAll();
        c.add(*project->GetGeometry());
        cutter.SetShape(c.cutter.type, c.cutter.diameter, c.cutter.tip, c.cutter.angle);
        cutter.SetCuttingLength(40.0);
        Place(0.1);
        oracle.reset();
        const std::vector<CUTTERMOVEMENT> moves = ListSameOnThreads(Strategy_ParallelX, 0, 8);
        if (HasFailure())
            return;
        EXPECT_GT(ExpectNoGouge(c.cutter.profile, kGouge, 0.01), 100);
        const kxtest::CutterOnMesh& exact = Oracle(c.cutter.profile);
        double ox = 0.0, oy = 0.0;
        MovementOrigin(ox, oy);
        const double clear = c.cutter.diameter / 2.0;
        auto inside = [&](const CUTTERMOVEMENT& m) {
            return m.x - ox > clear && m.x - ox < kSizeX - clear && m.y - oy > clear && m.y - oy < kSizeY - clear;
        };
        auto feed = [&](std::size_t i) { return (moves[i].moveType & kMoveRapid) == 0; };
        int verticals = 0;
        std::map<int, int> perPass;
        for (std::size_t i = 2; i + 1 < moves.size(); ++i) {
            const CUTTERMOVEMENT& a = moves[i - 1];
            const CUTTERMOVEMENT& b = moves[i];
            if (!feed(i - 2) || !feed(i - 1) || !feed(i) || !feed(i + 1) || !inside(b) || a.x != b.x || a.y != b.y)
                continue;
            // A rise before the move on from its top, or a descent after
            // the move to its top, in place of the straight move between
            // the readings either side: however short, a point that moves
            // nowhere across stands where that move would cut.
            ++verticals;
            ++perPass[b.gridColumn];
            const bool rises = b.z > a.z;
            const CUTTERMOVEMENT& from = rises ? a : moves[i - 2];
            const CUTTERMOVEMENT& to = rises ? moves[i + 1] : b;
            EXPECT_GT(Dip(exact, from, to, ox, oy), kWallTolerance - kMissed)
                << "needless vertical move at " << b.x - ox << "," << b.y - oy << " from " << a.z << " to " << b.z;
        }
        std::printf("%s: %lld points added, %d vertical moves in the middle over %zu passes\n", c.name,
                    static_cast<long long>(toolpath().GetWallCornerCount()), verticals, perPass.size());
        switch (c.need) {
        case Need::kNone:
            EXPECT_EQ(verticals, 0);
            break;
        case Need::kEveryPass:
            EXPECT_GE(perPass.size(),
                      static_cast<std::size_t>(std::ceil((kSizeY - 2.0 * clear) / op().GetGridDistanceY())) - 1);
            break;
        case Need::kSome:
            EXPECT_GT(verticals, 0);
            break;
        case Need::kAny:
            break;
        }
    }
}

} // namespace
} // namespace kx
