#include <gtest/gtest.h>

#include <functional>

#include "GLRecorder.h"
#include "drawing/Drawing_ZGrid.h"
#include "geometry/Arrays.h"

namespace {

// The vertex counts of each line strip the recorder saw.
std::vector<int> StripSizes(const kxtest::GLRecorder& rec)
{
    std::vector<int> sizes;
    for (const auto& c : rec.calls) {
        if (c.name == "Begin")
            sizes.push_back(0);
        else if (c.name == "Vertex3d")
            ++sizes.back();
    }
    return sizes;
}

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
        EXPECT_EQ(StripSizes(rec), c.strips);
    }
    // In the tilted frame of the 5th axis every node is drawn.
    at.everyNode = true;
    kxtest::GLRecorder rec;
    kx::DrawZGridWire(grid, at, 0, false, 0);
    EXPECT_EQ(StripSizes(rec), (std::vector<int>{4, 4, 4, 4, 4, 5, 5, 5, 5}));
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

} // namespace
