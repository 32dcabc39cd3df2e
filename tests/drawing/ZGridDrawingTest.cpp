#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "GLRecorder.h"
#include "drawing/DrawingBudget.h"
#include "drawing/Drawing_ZGrid.h"
#include "geometry/Arrays.h"
#include "geometry/TransformationMatrix.h"

namespace {

void Fill(kx::DoubleArray2D& grid, int rows, int columns, const std::function<double(int, int)>& height)
{
    ASSERT_TRUE(grid.Create(rows, columns));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            grid.Set(i, j, height(i, j));
}

class ZGridDrawing : public ::testing::Test {
protected:
    kxtest::TestPreferences preferences;
    kx::DoubleArray2D grid;
    kx::GridPlacement at;
};

TEST_F(ZGridDrawing, WireLinesKeepOnlyTheirBends)
{
    struct Case {
        const char* name;
        std::function<double(int, int)> height;
        std::vector<int> strips; // 5 lines along j, then 4 along i
    } cases[] = {
        {"plane", [](int i, int j) { return 0.5 * i + 2.0 * j; }, {2, 2, 2, 2, 2, 2, 2, 2, 2}},
        // A ridge at j = 2 bends every line along j once.
        {"ridge", [](int, int j) { return j <= 2 ? j : 4.0 - j; }, {3, 3, 3, 3, 3, 2, 2, 2, 2}},
        // A single raised node: its row and column bend on both sides.
        {"peak", [](int i, int j) { return i == 2 && j == 1 ? 1.0 : 0.0; }, {2, 2, 4, 2, 2, 2, 5, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(grid, 5, 4, c.height);
        kxtest::GLRecorder rec;
        kx::DrawZGridWire(grid, at, 0, false, 0);
        EXPECT_EQ(rec.VerticesPerBegin(), c.strips);
    }
    // In the tilted frame of the 5th axis every node is drawn.
    at.everyNode = true;
    kxtest::GLRecorder rec;
    kx::DrawZGridWire(grid, at, 0, false, 0);
    EXPECT_EQ(rec.VerticesPerBegin(), (std::vector<int>{4, 4, 4, 4, 4, 5, 5, 5, 5}));
}

TEST_F(ZGridDrawing, WireNodesSitOnTheGridMinusTheOrigin)
{
    Fill(grid, 2, 2, [](int i, int j) { return 10.0 * i + j; });
    at.dx = 2.0;
    at.dy = 3.0;
    at.origin = kx::Point3D(1, 1, 5);
    kxtest::GLRecorder rec;
    kx::DrawZGridWire(grid, at, 1, false, 0);
    const auto v = rec.Only("Vertex3d");
    ASSERT_EQ(v.size(), 8u);
    // Node (1, 1) ends the second line along j.
    EXPECT_EQ(v[3].args, (std::vector<double>{2 * 1 - 1, 3 * 1 - 1, 11 - 5}));
    const auto colour = rec.Only("Color3f").at(0).args;
    const kx::ColorRef c = preferences.prefs.GetZGridColors()[1];
    EXPECT_NEAR(colour[0], (c & 0xFF) / 255.0, 1e-6);
}

TEST_F(ZGridDrawing, EveryStepGetsOneWallFromItsLowerCell)
{
    struct Case {
        const char* name;
        std::function<double(int, int)> height;
        std::size_t quads; // tops and walls
    } cases[] = {
        {"flat", [](int, int) { return 2.0; }, 9},
        {"raised centre", [](int i, int j) { return i == 1 && j == 1 ? 3.0 : 0.0; }, 9 + 4},
        {"sunken centre", [](int i, int j) { return i == 1 && j == 1 ? -3.0 : 0.0; }, 9 + 4},
        {"step between rows", [](int i, int) { return i == 0 ? 1.0 : 0.0; }, 9 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(grid, 3, 3, c.height);
        kxtest::GLRecorder rec;
        kx::DrawZGridRendered(grid, at, 0, false, 0);
        EXPECT_EQ(rec.Count("Vertex3d"), c.quads * 4);
        EXPECT_EQ(rec.Count("Normal3d"), c.quads);
    }
}

TEST_F(ZGridDrawing, ShadedCellsAreCentredOnTheirNodes)
{
    Fill(grid, 1, 1, [](int, int) { return 4.0; });
    at.dx = 2.0;
    at.dy = 2.0;
    kxtest::GLRecorder rec;
    kx::DrawZGridRendered(grid, at, 0, false, 0);
    const auto v = rec.Only("Vertex3d");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].args, (std::vector<double>{-1, -1, 4}));
    EXPECT_EQ(v[2].args, (std::vector<double>{1, 1, 4}));
    // An upward top.
    EXPECT_GT(rec.Only("Normal3d").at(0).args[2], 0.0);
}

TEST_F(ZGridDrawing, FastShadedGridIsCutButNeverToNothing)
{
    Fill(grid, 100, 100, [](int, int) { return 0.0; });
    for (std::int64_t limit : {0, 1, 1000}) {
        kxtest::GLRecorder rec;
        kx::DrawZGridRendered(grid, at, 0, true, limit);
        EXPECT_GT(rec.Count("Vertex3d"), 0u) << limit;
        EXPECT_LT(rec.Count("Vertex3d"), 100u * 100u * 4u) << limit;
    }
}

// A grid on the rotation axis: 12 angle steps of 30 degrees, the matrices
// as an operation builds them (one per step and the one at 360 degrees).
struct RotaryAxis {
    RotaryAxis()
    {
        for (int k = 0; k <= 12; ++k) {
            matrices.push_back(std::make_unique<kx::TransformationMatrix>());
            matrices.back()->SetRotationX(30.0 * k);
            pointers.push_back(matrices.back().get());
        }
    }
    kx::GridPlacement Placement() const
    {
        kx::GridPlacement at;
        at.dx = 2.0;
        at.origin = kx::Point3D(1, 3, -4);
        at.rotary.active = true;
        at.rotary.angleStep = 30.0;
        at.rotary.steps = 12;
        at.rotary.matrices = &pointers;
        return at;
    }
    std::vector<std::unique_ptr<kx::TransformationMatrix>> matrices;
    std::vector<kx::TransformationMatrix*> pointers;
};

kx::Point3D Point(const kxtest::GLCall& call) { return kx::Point3D(call.args[0], call.args[1], call.args[2]); }

TEST_F(ZGridDrawing, RotaryWireNodesSitAtTheirRadiusOnTheirAngle)
{
    RotaryAxis axis;
    at = axis.Placement();
    // A cylinder of radius 5: 3 nodes along X, the 13 angle columns.
    Fill(grid, 3, 13, [](int, int) { return 5.0; });
    kxtest::GLRecorder rec;
    kx::DrawZGridWire(grid, at, 0, false, 0);
    // Round the axis every node is drawn though the heights are equal; along
    // X the straight lines keep their ends only.
    std::vector<int> strips(3, 13);
    strips.insert(strips.end(), 13, 2);
    EXPECT_EQ(rec.VerticesPerBegin(), strips);
    const auto v = rec.Only("Vertex3d");
    ASSERT_EQ(v.size(), 3u * 13u + 13u * 2u);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 13; ++j) {
            SCOPED_TRACE(testing::Message() << "node " << i << ", " << j);
            kx::Point3D p = Point(v[static_cast<std::size_t>(i * 13 + j)]);
            p = kx::Point3D(p.x + at.origin.x, p.y + at.origin.y, p.z + at.origin.z);
            EXPECT_NEAR(p.x, 2.0 * i, 1e-12);
            EXPECT_NEAR(std::hypot(p.y, p.z), 5.0, 1e-12);
            // Turned by its step's matrix the node stands on top of the
            // axis at its height, as the grid's slice of that step saw it.
            double y = p.y, z = p.z;
            axis.matrices[static_cast<std::size_t>(j)]->TransformYZ(y, z);
            EXPECT_NEAR(y, 0.0, 1e-12);
            EXPECT_NEAR(z, 5.0, 1e-12);
        }
}

TEST_F(ZGridDrawing, RotaryShadedCellsWrapRoundTheAxisAndFaceOutwards)
{
    RotaryAxis axis;
    at = axis.Placement();
    struct Case {
        const char* name;
        bool fullCircle;
        int raised;         // column one higher, -1 none
        std::size_t walls;
    } cases[] = {
        {"cylinder", true, -1, 0},
        // Column 11's neighbours 10 and 12 draw a wall; on a full circle
        // column 0 as well, whose neighbour across the seam is column 11.
        {"raised step, open", false, 11, 2},
        {"raised step, full circle", true, 11, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at.fullCircle = c.fullCircle;
        Fill(grid, 1, 13, [&](int, int j) { return j == c.raised ? 6.0 : 5.0; });
        kxtest::GLRecorder rec;
        kx::DrawZGridRendered(grid, at, 0, false, 0);
        EXPECT_EQ(rec.Count("Vertex3d"), (13 + c.walls) * 4);
        const auto v = rec.Only("Vertex3d");
        const auto n = rec.Only("Normal3d");
        // The first cell's top: its corners on the cylinder, half a cell
        // either side of its node along X, from angle step 0 to step 1; its
        // normal away from the axis.
        kx::Point3D centre;
        for (int k = 0; k < 4; ++k) {
            const kx::Point3D p = Point(v[static_cast<std::size_t>(k)]);
            const double x = p.x + at.origin.x, y = p.y + at.origin.y, z = p.z + at.origin.z;
            EXPECT_NEAR(std::hypot(y, z), 5.0, 1e-12) << k;
            EXPECT_NEAR(std::fabs(x), 1.0, 1e-12) << k;
            centre = kx::Point3D(centre.x, centre.y + y / 4, centre.z + z / 4);
        }
        EXPECT_NEAR(std::hypot(centre.y, centre.z), 5.0 * std::cos(kx::kPi / 12), 1e-9);
        EXPECT_GT(n[0].args[1] * centre.y + n[0].args[2] * centre.z, 0.0);
    }
}

TEST_F(ZGridDrawing, TurnedGridIsDrawnOnlyInsideItsValidRanges)
{
    // A 4 x 4 grid whose corner nodes (0, 0) and (3, 3) lie outside the
    // segment: column 0 holds rows 1 to 3, column 3 rows 0 to 2; row 0
    // columns 1 to 3, row 3 columns 0 to 2.
    kx::IntArray rowFirst, rowLast, columnFirst, columnLast;
    ASSERT_TRUE(rowFirst.Create(4, 0));
    ASSERT_TRUE(rowLast.Create(4, 3));
    ASSERT_TRUE(columnFirst.Create(4, 0));
    ASSERT_TRUE(columnLast.Create(4, 3));
    rowFirst.Set(0, 1);
    rowLast.Set(3, 2);
    columnFirst.Set(0, 1);
    columnLast.Set(3, 2);
    at.rowFirst = &rowFirst;
    at.rowLast = &rowLast;
    at.columnFirst = &columnFirst;
    at.columnLast = &columnLast;
    // Heights that bend at every node.
    Fill(grid, 4, 4, [](int i, int j) { return 10.0 * (i % 2) + 100.0 * (j % 2); });
    {
        kxtest::GLRecorder rec;
        kx::DrawZGridWire(grid, at, 0, false, 0);
        EXPECT_EQ(rec.VerticesPerBegin(), (std::vector<int>{3, 4, 4, 3, 3, 4, 4, 3}));
        for (const auto& v : rec.Only("Vertex3d")) {
            const bool corner00 = v.args[0] == 0 && v.args[1] == 0;
            const bool corner33 = v.args[0] == 3 && v.args[1] == 3;
            EXPECT_FALSE(corner00 || corner33);
        }
    }
    // The shaded grid leaves the two cells out, and no wall faces them.
    Fill(grid, 4, 4, [](int i, int j) { return (i == 0 && j == 0) || (i == 3 && j == 3) ? 9.0 : 0.0; });
    kxtest::GLRecorder rec;
    kx::DrawZGridRendered(grid, at, 0, false, 0);
    EXPECT_EQ(rec.Count("Vertex3d"), 14u * 4u);
}

TEST_F(ZGridDrawing, FastWireGridIsCutToItsFirstNodesInEveryForm)
{
    RotaryAxis axis;
    struct Case {
        const char* name;
        bool rotary;
        std::int64_t limit;
    } cases[] = {{"flat", false, 100}, {"rotary", true, 100}, {"flat, limit 0", false, 0},
                 {"rotary, limit 0", true, 0}, {"flat, limit -5", false, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at = c.rotary ? axis.Placement() : kx::GridPlacement();
        // Heights that bend at every node, so that no node is left out.
        Fill(grid, 40, 13, [](int i, int j) { return 10.0 * (i % 2) + 100.0 * (j % 2); });
        const kx::GridCut cut = kx::WireGridCut(40, 13, true, c.limit);
        kxtest::GLRecorder rec;
        kx::DrawZGridWire(grid, at, 0, true, c.limit);
        // A limit below 1 counts as 1: a node is still drawn.
        const std::size_t nodes = static_cast<std::size_t>((cut.lastI + 1) * (cut.lastJ + 1));
        EXPECT_EQ(rec.Count("Vertex3d"), 2 * nodes);
        EXPECT_EQ(rec.Count("Begin"), static_cast<std::size_t>(cut.lastI + 1 + cut.lastJ + 1));
        if (c.limit == 100) {
            EXPECT_EQ(cut.lastI, 10);
            EXPECT_EQ(cut.lastJ, 9);
        }
    }
}

} // namespace
