#include "calc/OperationZGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <map>
#include <random>
#include <string>

#include "common/ProgressObserver.h"
#include "common/UserInterface.h"
#include "platform/MemoryStatus.h"
#include "support/ScriptedUserInterface.h"
#include "ZGridReference.h"

namespace kx {
namespace {

using kxtest::TriangleList;

constexpr double kAmbient = -50.0;
constexpr double kLowest = -40.0;

ZGridLayout PlainLayout(int nx, int ny, double cell)
{
    ZGridLayout layout;
    layout.xCount = nx;
    layout.yCount = ny;
    layout.cellSizeX = cell;
    layout.cellSizeY = cell;
    layout.ambientLevel = kAmbient;
    layout.lowestZ = kLowest;
    layout.partBottom = -30.0;
    layout.partTop = 100.0;
    return layout;
}

// Fills a fresh grid and returns it; fails the test when the fill does not
// end with 0.
std::unique_ptr<OperationZGrid> FillGrid(TriangleList& source, const ZGridLayout& layout, int threads = 1)
{
    auto grid = std::make_unique<OperationZGrid>(nullptr, 0);
    grid->SetUp(layout);
    grid->SetThreadCount(threads);
    EXPECT_EQ(grid->Fill(source, 0, 100), 0);
    return grid;
}

// ---- the conservative maximum rule against clipping ----

void ExpectConservativeMaximum(const OperationZGrid& grid, const std::vector<Facet>& triangles, int nx, int ny,
                               double cell)
{
    kxtest::ExpectConservativeMaximum(grid, triangles, cell, cell, {0, 0, nx - 1, ny - 1}, kAmbient, kLowest);
}

TEST(OperationZGridFill, HemisphereHoldsTheHighestPointOfEveryClosedCell)
{
    Geometry mesh;
    // Centred off the cell grid so that no symmetry hides a fault.
    const double cx = 21.37, cy = 22.11, cell = 0.25;
    kxtest::BuildHemisphere(mesh, 20.0, cx, cy, 48, 128);
    ASSERT_GE(mesh.GetNumberOfFacets(), 10000);

    TriangleList source;
    for (std::int64_t k = 0; k < mesh.GetNumberOfFacets(); ++k) {
        Facet f;
        mesh.GetFacet(k, f);
        source.triangles.push_back(f);
    }
    const int n = 180; // 45 mm: the dome and a free border
    const auto grid = FillGrid(source, PlainLayout(n, n, cell));
    ExpectConservativeMaximum(*grid, source.triangles, n, n, cell);
    EXPECT_FALSE(grid->IsModified());
    // The pole's cell holds the top; a far corner the ambient level.
    EXPECT_NEAR(grid->Get(static_cast<int>(std::floor(cx / cell + 0.5)), static_cast<int>(std::floor(cy / cell + 0.5))),
                20.0, 1e-9);
    EXPECT_EQ(grid->Get(n - 1, n - 1), kAmbient);
}

TEST(OperationZGridFill, RandomTrianglesOnCellBoundariesAndCornersKeepTheRule)
{
    // Vertices snapped to cell boundaries, corners and centres, and free
    // ones: the boundary rule's cases in every combination.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> snap(0, 3);
    std::uniform_real_distribution<double> coordinate(0.3, 7.7);
    std::uniform_real_distribution<double> height(-5, 5);
    auto pick = [&] {
        double v = coordinate(random);
        switch (snap(random)) {
        case 0: return std::floor(v) + 0.5; // on a boundary
        case 1: return std::floor(v);       // a cell centre
        default: return v;
        }
    };
    TriangleList source;
    for (int k = 0; k < 400; ++k)
        source.Add({pick(), pick(), height(random)}, {pick(), pick(), height(random)},
                   {pick(), pick(), height(random)});
    for (std::size_t k = 0; k < source.triangles.size(); ++k) {
        TriangleList one;
        one.triangles.push_back(source.triangles[k]);
        SCOPED_TRACE("triangle " + std::to_string(k));
        const auto grid = FillGrid(one, PlainLayout(9, 9, 1.0));
        ExpectConservativeMaximum(*grid, one.triangles, 9, 9, 1.0);
        if (HasFailure())
            break;
    }
}

// ---- the cells' upper planes ----

// Every point of every triangle lies on or below the plane of each cell
// that holds it; on planar ground the plane is the ground.
TEST(OperationZGridFill, CellPlanesLieOnOrAboveEveryPointOfTheirCells)
{
    struct Scene {
        const char* name;
        double cell;
        std::function<void(TriangleList&)> build;
    };
    std::mt19937 random(11);
    const Scene scenes[] = {
        {"hemisphere", 0.25,
         [](TriangleList& source) {
             Geometry mesh;
             kxtest::BuildHemisphere(mesh, 8.0, 10.37, 9.81, 24, 64);
             for (std::int64_t k = 0; k < mesh.GetNumberOfFacets(); ++k) {
                 Facet f;
                 mesh.GetFacet(k, f);
                 source.triangles.push_back(f);
             }
         }},
        {"snapped triangles", 1.0,
         [&](TriangleList& source) {
             std::uniform_int_distribution<int> snap(0, 3);
             std::uniform_real_distribution<double> coordinate(0.3, 18.7);
             std::uniform_real_distribution<double> height(-5, 5);
             auto pick = [&] {
                 const double v = coordinate(random);
                 const int kind = snap(random);
                 return kind == 0 ? std::floor(v) + 0.5 : kind == 1 ? std::floor(v) : v;
             };
             for (int k = 0; k < 300; ++k)
                 source.Add({pick(), pick(), height(random)}, {pick(), pick(), height(random)},
                            {pick(), pick(), height(random)});
         }},
        {"tilted plane", 0.3,
         [](TriangleList& source) {
             auto z = [](double x, double y) { return 2.0 + 0.7 * x - 0.4 * y; };
             for (int i = 0; i < 7; ++i)
                 for (int j = 0; j < 7; ++j) {
                     const double x0 = 2.9 * i - 0.4, x1 = x0 + 2.9, y0 = 2.7 * j - 0.1, y1 = y0 + 2.7;
                     source.Add({x0, y0, z(x0, y0)}, {x1, y0, z(x1, y0)}, {x1, y1, z(x1, y1)});
                     source.Add({x0, y0, z(x0, y0)}, {x1, y1, z(x1, y1)}, {x0, y1, z(x0, y1)});
                 }
         }},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        TriangleList source;
        scene.build(source);
        const int n = static_cast<int>(20.0 / scene.cell);
        ZGridLayout layout = PlainLayout(n, n, scene.cell);
        layout.planes = true;
        const auto grid = FillGrid(source, layout, 3);
        const CellPlane* planes = grid->GetPlanes();
        ASSERT_NE(planes, nullptr);
        const double h = scene.cell / 2.0;
        auto planeAt = [&](int i, int j, double x, double y) {
            const CellPlane& p = planes[static_cast<std::size_t>(i) * n + j];
            return grid->Get(i, j) + p.lift + p.riseX * (x - i * scene.cell) / h + p.riseY * (y - j * scene.cell) / h;
        };
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        int checked = 0;
        for (const Facet& f : source.triangles) {
            for (int s = 0; s < 60; ++s) {
                double a = unit(random), b = unit(random);
                if (a + b > 1.0)
                    a = 1.0 - a, b = 1.0 - b;
                const Point3D* v = f.vertex;
                Point3D q(v[0].x + (v[1].x - v[0].x) * a + (v[2].x - v[0].x) * b,
                          v[0].y + (v[1].y - v[0].y) * a + (v[2].y - v[0].y) * b,
                          v[0].z + (v[1].z - v[0].z) * a + (v[2].z - v[0].z) * b);
                if (s < 3)
                    q = f.vertex[s];
                const int i = static_cast<int>(std::floor(q.x / scene.cell + 0.5));
                const int j = static_cast<int>(std::floor(q.y / scene.cell + 0.5));
                if (i < 0 || i >= n || j < 0 || j >= n)
                    continue;
                ASSERT_LE(q.z, planeAt(i, j, q.x, q.y) + 1e-9) << "at " << q.x << "," << q.y << " cell " << i << "," << j;
                ++checked;
            }
        }
        EXPECT_GT(checked, 5000);
        if (std::string(scene.name) == "tilted plane") {
            // The plane through each inner cell's centre is the ground, to
            // the float the rises and lift are kept in.
            for (int i = 4; i * scene.cell < 18.0; ++i)
                for (int j = 4; j * scene.cell < 18.0; ++j) {
                    const double x = i * scene.cell, y = j * scene.cell;
                    ASSERT_NEAR(planeAt(i, j, x, y), 2.0 + 0.7 * x - 0.4 * y, 1e-5) << "cell " << i << "," << j;
                }
        }
    }
}

// ---- hand-made triangles: the boundary cases and write patterns ----

TEST(OperationZGridFill, BoundaryCasesWriteExactlyTheCellsTheyTouch)
{
    struct Case {
        const char* name;
        Point3D a, b, c;
        std::map<std::pair<int, int>, double> cells; // every other cell ends ambient
    };
    const Case cases[] = {
        {"inside one cell: once, the highest", {2.1, 2.1, 1}, {2.3, 2.2, 3}, {2.2, 2.4, 2}, {{{2, 2}, 3}}},
        {"vertex on an X boundary reaches the cell below",
         {2.5, 2.0, 5}, {2.8, 2.1, 1}, {2.7, 2.3, 1}, {{{3, 2}, 5}, {{2, 2}, 5}}},
        // The lowest-X vertex is inside; another vertex lies on the Y boundary
        // and alone reaches the neighbour, with its own height.
        {"vertex on a Y boundary of a one-cell triangle",
         {2.1, 2.2, 1}, {2.3, 1.5, 4}, {2.4, 2.3, 6}, {{{2, 2}, 6}, {{2, 1}, 4}}},
        {"vertex on a corner reaches four cells",
         {2.5, 2.5, 7}, {2.8, 2.7, 1}, {2.7, 2.9, 1}, {{{3, 3}, 7}, {{2, 3}, 7}, {{3, 2}, 7}, {{2, 2}, 7}}},
        {"vertical triangle: vertices and horizontal crossings",
         {2.2, 1.2, 0}, {2.2, 3.2, 0}, {2.2, 2.2, 6}, {{{2, 1}, 1.8}, {{2, 2}, 6}, {{2, 3}, 4.2}}},
        // z = (x - 2) + (y - 2); its long edge passes the corner (2.5, 2.5).
        {"edge through a corner: crossings on both boundaries",
         {2.0, 2.0, 0}, {3.0, 3.0, 2}, {3.0, 2.0, 1}, {{{2, 2}, 1}, {{3, 2}, 1.5}, {{2, 3}, 1}, {{3, 3}, 2}}},
        // A plane z = x over four cells: corners inside the triangle carry
        // the maximum of cells whose own vertices are lower.
        {"corners inside the triangle",
         {0.6, 0.6, 0.6}, {3.4, 0.7, 3.4}, {0.7, 3.4, 0.7},
         {{{1, 1}, 1.5}, {{2, 1}, 2.5}, {{3, 1}, 3.4}, {{1, 2}, 1.5}, {{2, 2}, 2.5}, {{3, 2}, 2.6},
          {{1, 3}, 1.5}, {{2, 3}, 1.6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriangleList source;
        source.Add(c.a, c.b, c.c);
        const auto grid = FillGrid(source, PlainLayout(6, 6, 1.0));
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) {
                const auto it = c.cells.find({i, j});
                const double expected = it == c.cells.end() ? kAmbient : it->second;
                EXPECT_NEAR(grid->Get(i, j), expected, 1e-12) << "cell " << i << "," << j;
            }
        ExpectConservativeMaximum(*grid, source.triangles, 6, 6, 1.0);
    }
}

// A level triangle whose two upper vertices lie an ulp apart at a cell
// boundary, one given the cell above it by rounding (a tile's edge beside a
// pocket whose centre is on a boundary, in grid coordinates at 3/31 mm):
// the crossing of its almost level edge stays on the edge. It once landed
// 18 cells away and raised a pocket's floor to the top, on one thread only.
TEST(OperationZGridFill, AnEdgeAlmostOnABoundaryWritesOnlyBesideItself)
{
    TriangleList source;
    source.Add({8.8905143382222427, 7.4693519111199578, 5.0}, {10.596774193548386, 7.5967741935483852, 5.0},
               {8.8967741935483851, 7.5967741935483861, 5.0});
    // Low triangles far apart, so the serial fill's window spans the grid.
    source.Add({0.1, 0.1, 0.0}, {0.3, 0.1, 0.0}, {0.1, 0.3, 0.0});
    source.Add({11.0, 8.0, 0.0}, {11.2, 8.0, 0.0}, {11.0, 8.2, 0.0});
    const double cell = 3.0 / 31.0;
    const ZGridLayout layout = PlainLayout(120, 90, cell);
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        const auto grid = FillGrid(source, layout, threads);
        for (int i = 0; i < 120; ++i)
            for (int j = 0; j < 90; ++j) {
                const double x = i * cell, y = j * cell;
                const bool beside = x > 8.89 - cell && x < 10.6 + cell && y > 7.46 - cell && y < 7.6 + cell;
                if (!beside) {
                    EXPECT_LT(grid->Get(i, j), 5.0) << "cell " << i << "," << j;
                }
            }
        ExpectConservativeMaximum(*grid, source.triangles, 120, 90, cell);
    }
}

TEST(OperationZGridFill, ClipWindowAndFinalPassLimits)
{
    // One large triangle over the whole grid at z = 20 - x, with a window
    // that leaves one border cell on -X and two on +Y free.
    TriangleList source;
    source.Add({-3, -3, 23}, {20, -3, 0}, {-3, 20, 23});
    ZGridLayout layout = PlainLayout(6, 6, 1.0);
    layout.clipCells[0] = 1;
    layout.clipCells[3] = 2;
    layout.partTop = 19.0;
    layout.lowestZ = 16.0;
    const auto grid = FillGrid(source, layout);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            SCOPED_TRACE(testing::Message() << "cell " << i << "," << j);
            if (i < 1 || j > 3) {
                EXPECT_EQ(grid->Get(i, j), kAmbient);
                continue;
            }
            const double highest = 20 - (i - 0.5);  // its low X edge
            const double expected = highest > 19.0 ? 19.0 : highest < 16.0 ? 16.0 : highest;
            EXPECT_NEAR(grid->Get(i, j), expected, 1e-12);
        }
    // A part on the rotation axis takes the ambient level below lowestZ.
    layout.belowLowestIsAmbient = true;
    const auto axis = FillGrid(source, layout);
    EXPECT_EQ(axis->Get(5, 0), kAmbient);
    EXPECT_NEAR(axis->Get(4, 0), 16.5, 1e-12);
}

TEST(OperationZGridFill, HugeAndBrokenTrianglesStayInsideTheWindow)
{
    TriangleList source;
    source.Add({-1e300, -1e300, 1}, {1e300, -1e300, 1}, {0, 1e300, 1}); // covers every cell
    source.Add({1, 1, NAN}, {2, 1, 5}, {1, 2, 5});                     // not a number: skipped
    source.Add({1e12, 1e12, 9}, {1e12 + 1, 1e12, 9}, {1e12, 1e12 + 1, 9}); // far away
    const auto grid = FillGrid(source, PlainLayout(4, 3, 1.0), 2);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(grid->Get(i, j), 1.0) << i << "," << j;
}

TEST(OperationZGridFill, TiltedLimitsFollowTheRow)
{
    TriangleList source; // no geometry: every cell gets the converted ambient level
    ZGridLayout layout = PlainLayout(3, 2, 2.0);
    layout.tiltedHeight = [](double x, double z) { return z + 10 * x; };
    layout.tiltOriginX = 1.0;
    const auto grid = FillGrid(source, layout);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(grid->Get(i, 1), kAmbient + 10 * (i * 2.0 - 1.0));
}

TEST(OperationZGridFill, BandsInParallelAndAnyTriangleOrderGiveTheSerialGridBitForBit)
{
    Geometry mesh;
    kxtest::BuildHemisphere(mesh, 20.0, 25.3, 24.9, 40, 100);
    TriangleList source;
    for (std::int64_t k = 0; k < mesh.GetNumberOfFacets(); ++k) {
        Facet f;
        mesh.GetFacet(k, f);
        source.triangles.push_back(f);
    }
    // Loose triangles across the dome, some with a corner on a cell centre
    // or boundary: cells whose centre several triangles cover and whose
    // ground several triangles share, so that neither the plane nor its lift
    // may depend on which triangle comes last.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(2.0, 48.0);
    std::uniform_real_distribution<double> height(0.0, 22.0);
    std::uniform_int_distribution<int> snap(0, 2);
    auto pick = [&] {
        const double v = coordinate(random) / 0.23;
        const int kind = snap(random);
        return 0.23 * (kind == 0 ? std::floor(v) : kind == 1 ? std::floor(v) + 0.5 : v);
    };
    for (int k = 0; k < 600; ++k) {
        const double x = pick(), y = pick(), z = height(random);
        source.Add({x, y, z}, {x + pick() / 10, y + pick() / 20, z + 1.0}, {x - pick() / 20, y + pick() / 10, z});
    }
    ZGridLayout layout = PlainLayout(230, 220, 0.23);
    layout.clipCells[0] = 3;
    layout.clipCells[2] = 5;
    layout.planes = true;
    const auto serial = FillGrid(source, layout, 1);
    // A source that must be read in order is fetched on the calling thread;
    // its triangles are still sorted into the bands on every thread.
    struct InOrder : TriangleList {
        bool CanFetchConcurrently() const override { return false; }
    } inOrder;
    inOrder.triangles = source.triangles;
    TriangleList shuffled;
    shuffled.triangles = source.triangles;
    std::shuffle(shuffled.triangles.begin(), shuffled.triangles.end(), random);
    for (TriangleList* from : {&source, static_cast<TriangleList*>(&inOrder), &shuffled}) {
        for (int threads : {1, 2, 3, 8}) {
            if (threads == 1 && from != &shuffled)
                continue;
            const auto parallel = FillGrid(*from, layout, threads);
            ASSERT_EQ(parallel->GetRowCount(), serial->GetRowCount());
            EXPECT_EQ(std::memcmp(parallel->Row(0), serial->Row(0),
                                  sizeof(double) * serial->GetRowCount() * serial->GetColumnCount()),
                      0)
                << threads << " threads" << (from == &inOrder ? ", fetched in order" : "")
                << (from == &shuffled ? ", shuffled" : "");
            ASSERT_NE(parallel->GetPlanes(), nullptr);
            EXPECT_EQ(std::memcmp(parallel->GetPlanes(), serial->GetPlanes(),
                                  sizeof(CellPlane) * serial->GetRowCount() * serial->GetColumnCount()),
                      0)
                << "planes, " << threads << " threads" << (from == &inOrder ? ", fetched in order" : "")
                << (from == &shuffled ? ", shuffled" : "");
        }
    }
}

// A tilted plane of half a million triangles, stored along X: more than
// one round of fetched triangles, each reaching every row of the grid, so
// that every band sorts triangles of many strips. Each cell must hold the
// plane's height at its highest corner, carry the plane itself, and come
// out the same bit for bit on any number of threads and in any order: on
// coarse cells, where the triangles are fetched again for the heights, and
// on fine ones, whose planes leave room for one thread to keep every
// triangle from the first pass.
TEST(OperationZGridFill, FillsOfSeveralRoundsKeepTheRuleOnAnyThreadCount)
{
    auto ground = [](double x, double y) { return 1.0 + 0.02 * x + 0.01 * y; };
    constexpr int kQuads = 500;
    constexpr double kStep = 0.6;
    TriangleList source;
    for (int r = 0; r < kQuads; ++r)
        for (int c = 0; c < kQuads; ++c) {
            const double x0 = c * kStep, x1 = x0 + kStep, y0 = r * kStep, y1 = y0 + kStep;
            source.Add({x0, y0, ground(x0, y0)}, {x1, y0, ground(x1, y0)}, {x1, y1, ground(x1, y1)});
            source.Add({x0, y0, ground(x0, y0)}, {x1, y1, ground(x1, y1)}, {x0, y1, ground(x0, y1)});
        }
    TriangleList shuffled;
    shuffled.triangles = source.triangles;
    std::mt19937 random(3);
    std::shuffle(shuffled.triangles.begin(), shuffled.triangles.end(), random);
    struct Grid {
        int cells;
        double cell;
    };
    for (const Grid& g : {Grid{300, 1.0}, Grid{2400, 0.125}}) {
        SCOPED_TRACE(g.cells);
        const std::size_t cellCount = static_cast<std::size_t>(g.cells) * g.cells;
        ZGridLayout layout = PlainLayout(g.cells, g.cells, g.cell);
        layout.planes = true;
        const auto serial = FillGrid(source, layout, 1);
        const CellPlane* planes = serial->GetPlanes();
        ASSERT_NE(planes, nullptr);
        int failures = 0;
        for (int i = 0; i < g.cells && failures < 10; ++i)
            for (int j = 0; j < g.cells && failures < 10; ++j) {
                const double z = serial->Get(i, j);
                const double corner = ground((i + 0.5) * g.cell, (j + 0.5) * g.cell);
                const CellPlane& p = planes[static_cast<std::size_t>(i) * g.cells + j];
                const double atCentre = z + p.lift;
                if (!(z >= corner - 1e-9 && z <= ground((i + 0.5 + 1e-6) * g.cell, (j + 0.5 + 1e-6) * g.cell) + 1e-9) ||
                    std::fabs(atCentre - ground(i * g.cell, j * g.cell)) > 1e-5 ||
                    atCentre + p.riseX + p.riseY < corner - 1e-9) {
                    ADD_FAILURE() << "cell " << i << "," << j << " holds " << z << " and lift " << p.lift
                                  << ", the ground's highest corner is " << corner;
                    ++failures;
                }
            }
        for (TriangleList* from : {&source, &shuffled}) {
            for (int threads : {1, 2, 8}) {
                if (threads == 1 && from == &source)
                    continue;
                const auto other = FillGrid(*from, layout, threads);
                EXPECT_EQ(std::memcmp(other->Row(0), serial->Row(0), sizeof(double) * cellCount), 0)
                    << threads << " threads" << (from == &shuffled ? ", shuffled" : "");
                ASSERT_NE(other->GetPlanes(), nullptr);
                EXPECT_EQ(std::memcmp(other->GetPlanes(), planes, sizeof(CellPlane) * cellCount), 0)
                    << "planes, " << threads << " threads" << (from == &shuffled ? ", shuffled" : "");
            }
        }
    }
}

// A grid filled again keeps nothing of its last fill: the bands set each
// row as they first draw into it, and the rows the second fill's triangles
// do not reach (beyond them, or outside the window) and their planes must
// still end as on a fresh grid, on any number of threads and through the
// upside-down pass too, whose filter reads the rows beside each row.
TEST(OperationZGridFill, AGridFilledAgainEndsAsAFreshOne)
{
    TriangleList wide; // high ground over every cell
    wide.Add({-5, -5, 9}, {80, -5, 7}, {-5, 80, 8});
    // From beyond the window's low X edge to a few rows inside it.
    TriangleList narrow;
    narrow.Add({-3, 3, 2}, {6, 4, 4}, {-3, 30, 3});
    struct Case {
        const char* name;
        bool planes;
        bool ring;
    };
    const Case cases[] = {{"heights", false, false}, {"planes", true, false}, {"upside down", false, true}};
    const double top = 100.0, bottom = -30.0;
    for (const Case& c : cases) {
        ZGridLayout layout = PlainLayout(40, 36, 1.0);
        layout.clipCells[0] = 2;
        layout.clipCells[2] = 3;
        layout.partTop = top;
        layout.partBottom = bottom;
        layout.planes = c.planes;
        layout.borderRing = c.ring;
        // The ground lies between 2 and 4, turned over by the upside-down
        // pass.
        const double low = c.ring ? top - 4 + bottom : 2, high = c.ring ? top - 2 + bottom : 4;
        for (int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            OperationZGrid again(nullptr, 0);
            again.SetThreadCount(threads);
            again.SetUp(layout);
            ASSERT_EQ(again.Fill(wide, 0, 100), 0);
            again.SetUp(layout);
            ASSERT_EQ(again.Fill(narrow, 0, 100), 0);
            int reached = 0;
            for (int i = 0; i < 40; ++i)
                for (int j = 0; j < 36; ++j) {
                    const double z = again.Get(i, j);
                    if (z != kAmbient) {
                        ASSERT_TRUE(z >= low && z <= high) << "cell " << i << "," << j << " holds " << z;
                        ASSERT_LT(i, 8) << "cell " << i << "," << j;
                        ++reached;
                    }
                }
            EXPECT_GT(reached, 10);
            const auto fresh = FillGrid(narrow, layout, threads);
            ASSERT_EQ(again.GetRowCount(), fresh->GetRowCount());
            ASSERT_EQ(again.GetColumnCount(), fresh->GetColumnCount());
            const std::size_t cells = static_cast<std::size_t>(fresh->GetRowCount()) * fresh->GetColumnCount();
            EXPECT_EQ(std::memcmp(again.Row(0), fresh->Row(0), sizeof(double) * cells), 0);
            ASSERT_EQ(again.GetPlanes() != nullptr, c.planes);
            if (c.planes) {
                EXPECT_EQ(std::memcmp(again.GetPlanes(), fresh->GetPlanes(), sizeof(CellPlane) * cells), 0);
            }
        }
    }
}

// ---- the upside-down pass ----

// A height per stored cell of a 5 x 5 grid with its ring (logical -1..5),
// each written by a small triangle inside the cell; an absent entry stays
// empty.
TriangleList CellHeights(const std::function<std::optional<double>(int, int)>& height)
{
    TriangleList source;
    for (int i = -1; i <= 5; ++i)
        for (int j = -1; j <= 5; ++j)
            if (const auto z = height(i, j))
                source.Add({i - 0.1, j - 0.1, *z}, {i + 0.1, j - 0.1, *z}, {static_cast<double>(i), j + 0.1, *z});
    return source;
}

TEST(OperationZGridFill, UpsideDownPassFiltersTurnsAndMirrors)
{
    struct Case {
        const char* name;
        std::function<std::optional<double>(int, int)> height;
        bool mirror;
        bool centreInside;
        std::function<double(int, int)> expected; // logical cell, before mirroring
    };
    const double top = 10.0, bottom = 0.0;
    const Case cases[] = {
        {"a low cell spreads to a raised 3 x 3 block",
         [](int i, int j) -> std::optional<double> { return i == 1 && j == 1 ? 2.0 : 5.0; }, false, false,
         [](int i, int j) { return (i <= 2 && j <= 2) ? 8.0 : 5.0; }},
        {"the block is mirrored in Y",
         [](int i, int j) -> std::optional<double> { return i == 1 && j == 1 ? 2.0 : 5.0; }, true, false,
         [](int i, int j) { return (i <= 2 && j <= 2) ? 8.0 : 5.0; }},
        {"a high cell drops to the lowest neighbour",
         [](int i, int j) -> std::optional<double> {
             if (i == 3 && j == 2)
                 return 9.0;
             return 4.0 + 0.1 * ((i + 7 * j) % 5);
         },
         false, false,
         [](int i, int j) {
             double low = 1e9;
             for (int a = i - 1; a <= i + 1; ++a)
                 for (int b = j - 1; b <= j + 1; ++b)
                     low = std::min(low, (a == 3 && b == 2) ? 9.0 : 4.0 + 0.1 * ((a + 7 * b) % 5));
             return 10.0 - low;
         }},
        {"a cell next to an empty one ends ambient",
         [](int i, int j) -> std::optional<double> {
             if (i == 4 && j == 0)
                 return std::nullopt;
             return 5.0;
         },
         false, false, [](int i, int j) { return (i >= 3 && j <= 1) ? kAmbient : 5.0; }},
        {"the ring row before the first row stands aside with the centre inside",
         [](int i, int) -> std::optional<double> { return i == -1 ? 1.0 : 5.0; }, false, true,
         [](int, int) { return 5.0; }},
        {"without the centre inside the ring row counts",
         [](int i, int) -> std::optional<double> { return i == -1 ? 1.0 : 5.0; }, false, false,
         [](int i, int) { return i == 0 ? 9.0 : 5.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriangleList source = CellHeights(c.height);
        ZGridLayout layout = PlainLayout(5, 5, 1.0);
        layout.borderRing = true;
        layout.mirrorY = c.mirror;
        layout.centreInside = c.centreInside;
        layout.partTop = top;
        layout.partBottom = bottom;
        layout.lowestZ = 0.0;
        const auto grid = FillGrid(source, layout);
        ASSERT_EQ(grid->GetRowCount(), 5);
        ASSERT_EQ(grid->GetColumnCount(), 5);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                EXPECT_NEAR(grid->Get(i, c.mirror ? 4 - j : j), c.expected(i, j), 1e-12)
                    << "cell " << i << "," << j;
    }
}

// ---- progress and cancel ----

class CountingObserver : public Observer_NoProgress {
public:
    int calls = 0;
    int cancelAt = -1;    // the call that answers false
    int cancelAbove = -1; // or the first call above this percentage
    std::vector<int> percents;
    bool SetProgress(int percent) override
    {
        percents.push_back(percent);
        if (cancelAbove >= 0 && percent > cancelAbove)
            return false;
        return calls++ != cancelAt;
    }
};

TEST(OperationZGridFill, ProgressIsBoundedAndCancelFreesTheCells)
{
    TriangleList source;
    for (int k = 0; k < 200000; ++k)
        source.Add({0.1, 0.1, 1}, {0.2, 0.1, 1}, {0.1, 0.2, 1});
    OperationZGrid grid(nullptr, 0);
    CountingObserver observer;
    grid.SetProgressObserver(&observer);
    grid.SetUp(PlainLayout(1, 3000, 0.5)); // one row: no division by zero
    ASSERT_EQ(grid.Fill(source, 10, 20), 0);
    EXPECT_LE(observer.calls, 22);
    ASSERT_FALSE(observer.percents.empty());
    EXPECT_EQ(observer.percents.back(), 20);
    for (std::size_t k = 1; k < observer.percents.size(); ++k)
        EXPECT_GE(observer.percents[k], observer.percents[k - 1]);

    // The first report cancels the rasterisation; the first past its half
    // of the range, the turn-over.
    for (bool turnOver : {false, true}) {
        OperationZGrid cancelled(nullptr, 0);
        CountingObserver stop;
        if (turnOver)
            stop.cancelAbove = 50;
        else
            stop.cancelAt = 0;
        cancelled.SetProgressObserver(&stop);
        ZGridLayout layout = PlainLayout(40, 40, 0.5);
        layout.borderRing = turnOver;
        cancelled.SetUp(layout);
        EXPECT_EQ(cancelled.Fill(source, 0, 100), 1);
        EXPECT_EQ(cancelled.GetRowCount(), 0);
        EXPECT_TRUE(cancelled.IsModified());
    }
}

// ---- the memory question ----

class MemoryQuestion : public testing::Test {
protected:
    void TearDown() override { SetMemoryStatusSource({}); }
    void Machine(std::uint64_t physicalMB, std::uint64_t swapMB)
    {
        SetMemoryStatusSource([=] {
            MemoryStatus s;
            s.totalPhysical = 8192ull << 20;
            s.availablePhysical = physicalMB << 20;
            s.totalSwap = 2048ull << 20;
            s.availableSwap = swapMB << 20;
            return s;
        });
    }
    // The project's flags for one calculate command.
    struct Flags {
        std::atomic<bool> askMemorySwap{true};
        std::atomic<bool> askMemoryShortage{true};
    };
    static bool Confirm(std::uint64_t estimate, Flags& f)
    {
        return ConfirmZGridMemory(estimate, f.askMemorySwap, f.askMemoryShortage);
    }
    kxtest::ScriptedUserInterface ui;
    Flags flags;
};

TEST_F(MemoryQuestion, EnoughPhysicalMemoryAsksNothing)
{
    Machine(100, 0);
    EXPECT_TRUE(Confirm(100ull << 20, flags));
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(MemoryQuestion, SwapQuestionTextAndAnswers)
{
    Machine(100, 1000);
    // 56 bytes a cell for the grids and 12 for the cell planes.
    const std::uint64_t estimate = ZGridMemoryEstimate(5000, 2000, 0); // 680,000,000 bytes
    EXPECT_EQ(estimate, 680000000u);
    ui.answer(kButtonNo);
    EXPECT_FALSE(Confirm(estimate, flags));
    ui.answer(kButtonYes);
    EXPECT_TRUE(Confirm(estimate, flags));
    const auto shown = ui.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text,
              "Windows will probably have to swap memory to perform this operation. Proceed? "
              "\n\n--------------------------------------------------------------\n\n"
              "Memory needed for this operation:\t648 MB\t(estimate)\n\n"
              "Physical memory:\t\t 100 MB\t\ttotal: 8192 MB\n"
              "Memory in page file: \t1000 MB\t\ttotal: 2048 MB");
    EXPECT_EQ(shown[0].caption, "Warning");
    EXPECT_EQ(shown[0].style, unsigned(kMsgYesNo | kMsgIconInformation));
    EXPECT_TRUE(shown[0].withCheckBox);
    EXPECT_FALSE(shown[0].checkedOnEntry);
    EXPECT_EQ(shown[0].checkText, "Apply to all operations in this calculate command.");
    EXPECT_TRUE(flags.askMemorySwap);
}

TEST_F(MemoryQuestion, ShortageQuestionNamesWhatIsMissing)
{
    Machine(100, 200);
    ui.answer(kButtonNo);
    EXPECT_FALSE(Confirm(1000ull << 20, flags));
    const auto shown = ui.shown();
    ASSERT_EQ(shown.size(), 1u);
    const std::string& text = shown[0].text;
    EXPECT_EQ(text.rfind("Korvantix estimates that there is not sufficient memory", 0), 0u);
    EXPECT_NE(text.find("you would need 900 MB more."), std::string::npos);
    EXPECT_NE(text.find("this operation to run is 700 MB."), std::string::npos);
    EXPECT_NE(text.find("Memory needed for this operation:\t1000 MB"), std::string::npos);
    EXPECT_NE(text.find("Proceed anyway (at your own risk) ?"), std::string::npos);
}

TEST_F(MemoryQuestion, TickedBoxKeepsTheRestOfTheCommandFromBeingAsked)
{
    // 1000 MB of swap gives the swap question, none the shortage question.
    for (const std::uint64_t swapMB : {1000ull, 0ull}) {
        SCOPED_TRACE(swapMB ? "swap" : "shortage");
        Flags command;
        Machine(100, swapMB);
        ui.answer(kButtonYes, true);
        EXPECT_TRUE(Confirm(500ull << 20, command));
        EXPECT_EQ(command.askMemorySwap.load(), swapMB == 0);
        EXPECT_EQ(command.askMemoryShortage.load(), swapMB != 0);
        const std::size_t asked = ui.shown().size();
        EXPECT_TRUE(Confirm(500ull << 20, command)); // the next operation
        EXPECT_EQ(ui.shown().size(), asked);
    }
    // With the shortage flag cleared the swap question is not asked either.
    Flags noShortage;
    noShortage.askMemoryShortage = false;
    Machine(100, 1000);
    EXPECT_TRUE(Confirm(500ull << 20, noShortage));
    EXPECT_EQ(ui.shown().size(), 2u);
}

} // namespace
} // namespace kx

