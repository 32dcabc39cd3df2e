// The grids read their operation: the cutter grid through the vertical-plane
// check, the tool-centre grid and its skip map through the operation's sizes,
// levels and options.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calc/CutterZGrid.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Twister.h"
#include "model/ProjectFixture.h"

namespace kx {
namespace {

constexpr double kLowest = std::numeric_limits<double>::lowest();

class OperationGrids : public kxtest::ProjectFixture {
protected:
    // A Z-grid of the operation's size: the ambient level with a raised
    // block in the middle.
    void FillZGrid(Operation& o, DoubleArray2D& z)
    {
        int columns = 0;
        int rows = 0;
        o.GetZGridSize(&columns, &rows, false);
        ASSERT_TRUE(z.Create(columns, rows, o.GetAmbientLevel(), true));
        for (int i = columns / 3; i < 2 * columns / 3; ++i)
            for (int j = rows / 3; j < 2 * rows / 3; ++j)
                z.Set(i, j, 5.0 + 0.01 * i);
    }
};

// Every cutter, with or without the vertical-plane options, is sampled at
// each cell's nearest edge (a mesh point may lie anywhere in its cell), on
// a grid one ring wider than the cells the cutter's width fills when that
// count is odd.
TEST_F(OperationGrids, CutterGridHoldsTheHighestSurfaceOverEachCell)
{
    LoadBox(0, 0, 0, 30, 20, 10);
    Operation& o = *op();
    struct Case {
        int type;
        double tip;
        bool check;
    };
    for (const Case& c : {Case{CutterType_ConicFlatTip, 2.0, false}, Case{CutterType_ConicFlatTip, 2.0, true},
                          Case{CutterType_Ball, 0.0, false}, Case{CutterType_Flat, 0.0, true}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " check " << c.check);
        cutter.SetShape(c.type, 6.0, c.tip, 30.0);
        o.SetCheckForVerticalPlanes(c.check);
        ASSERT_TRUE(o.GetCutterZGrid()->IsModified());
        ASSERT_EQ(o.ApplyVerticalPlaneCheck(), 0);
        const CutterZGrid& grid = *o.GetCutterZGrid();
        EXPECT_FALSE(grid.IsModified());
        int columns = 0;
        int rows = 0;
        o.GetCutterGridSize(&columns, &rows);
        const int wantRows = 2 * ((columns + 1) / 2) + 1;
        const int wantColumns = 2 * ((rows + 1) / 2) + 1;
        ASSERT_EQ(grid.GetRowCount(), wantRows);
        ASSERT_EQ(grid.GetColumnCount(), wantColumns);
        CutterZGrid want(nullptr);
        ASSERT_EQ(want.BuildShape(wantRows, wantColumns, o.GetGridDistanceX(), o.GetGridDistanceY(),
                                  CutterZGrid::ShapeOf(o), true),
                  0);
        for (int i = 0; i < wantRows; ++i)
            for (int j = 0; j < wantColumns; ++j)
                ASSERT_EQ(grid.Get(i, j), want.Get(i, j)) << i << "," << j;
    }
}

TEST_F(OperationGrids, SkinAndColletFollowTheOperationButNotTheSimulation)
{
    LoadBox(0, 0, 0, 30, 20, 10);
    Operation& o = *op();
    o.SetRoughingSkin(0.5);
    o.SetColletDiameter(true);
    CutterShape shape = CutterZGrid::ShapeOf(o);
    EXPECT_EQ(shape.skin, 0.5);
    EXPECT_TRUE(shape.colletCounts);
    EXPECT_EQ(shape.colletDiameter, machine.GetColletDiameter());
    o.SetSimulating(true);
    shape = CutterZGrid::ShapeOf(o);
    EXPECT_EQ(shape.skin, 0.0);
    EXPECT_FALSE(shape.colletCounts);
    o.SetSimulating(false);
}

TEST_F(OperationGrids, ToolCentreGridOfTheOperationIsTheMaxPlusOffset)
{
    LoadBox(0, 0, 0, 30, 20, 10);
    Operation& o = *op();
    cutter.SetShape(CutterType_Ball, 3.0, 0.0, 45.0);
    o.SetPrecision(0.25, 0.25, 1);
    o.SetStrategy(Strategy_Crosswise);
    o.SetSkipAmbient(2);
    ASSERT_EQ(o.ApplyVerticalPlaneCheck(), 0);
    DoubleArray2D& z = *o.GetZGrid();
    FillZGrid(o, z);
    int tcColumns = 0;
    int tcRows = 0;
    o.GetToolCentreGridSize(&tcColumns, &tcRows);
    int a[4];
    o.GetAmbientCells(&a[0], &a[1], &a[2], &a[3], false);
    InterZGrid& grid = *o.GetInterZGrid();
    ASSERT_TRUE(grid.Init(z.GetRowCount(), z.GetColumnCount(), tcColumns, tcRows, a[0], a[1], a[2], a[3],
                          o.GetAmbientLevel(), false));
    double lowest = std::numeric_limits<double>::max();
    double highest = kLowest;
    ASSERT_EQ(grid.Calculate(z, &lowest, &highest, 10, 20, true), 0);
    EXPECT_GE(lowest, o.GetLowestToolZ(true));

    int ox = 0;
    int oy = 0;
    InterZGrid::CutterBorderCells(o, &ox, &oy);
    const CutterZGrid& cutterGrid = *o.GetCutterZGrid();
    const int h = cutterGrid.GetRowCount() / 2;
    const int k = cutterGrid.GetColumnCount() / 2;
    for (int r = 0; r < grid.GetRowCount(); ++r) {
        for (int c = 0; c < grid.GetColumnCount(); ++c) {
            const int j = c + oy;
            double best = kLowest;
            if (j >= grid.GetColumnStart() && j <= grid.GetColumnEnd()) {
                for (int u = 0; u <= 2 * h; ++u) {
                    for (int v = 0; v <= 2 * k; ++v) {
                        const int gi = r + ox + u - h;
                        const int gj = j + v - k;
                        if (gi >= 0 && gi < z.GetRowCount() && gj >= 0 && gj < z.GetColumnCount())
                            best = std::max(best, cutterGrid.Get(u, v) + z.Get(gi, gj));
                    }
                }
            }
            ASSERT_EQ(grid.Get(r, c), best) << r << "," << c;
        }
    }

    // The border treatment: nothing without an active record; with one the
    // edges rise where the slope asks for it and never fall.
    DoubleArray2D before;
    ASSERT_TRUE(before.Create(grid.GetRowCount(), grid.GetColumnCount()));
    before.CopyFrom(grid);
    ToolCentreBorder border;
    for (double& w : border.width)
        w = 0.1;
    grid.ApplyBorderSlopes(border, nullptr);
    for (int r = 0; r < grid.GetRowCount(); ++r)
        for (int c = 0; c < grid.GetColumnCount(); ++c)
            ASSERT_EQ(grid.Get(r, c), before.Get(r, c));
    border.active = true;
    grid.ApplyBorderSlopes(border, nullptr);
    for (int r = 0; r < grid.GetRowCount(); ++r) {
        for (int c = 0; c < grid.GetColumnCount(); ++c) {
            const bool edge = r == 0 || c == 0 || r == grid.GetRowCount() - 1 || c == grid.GetColumnCount() - 1;
            if (edge)
                ASSERT_GE(grid.Get(r, c), before.Get(r, c));
            else
                ASSERT_EQ(grid.Get(r, c), before.Get(r, c));
        }
    }
    grid.CopyFrom(before);

    // Mode 2: the geometry at the floor under a cell marks it.
    Skipper& skipper = grid.GetSkipper();
    skipper.MarkOutsideSegment();
    skipper.MarkAmbient();
    skipper.MarkOutsideLimits();
    ASSERT_TRUE(skipper.AnySkipped());
    for (int r = 0; r < grid.GetRowCount(); ++r)
        for (int c = 0; c < grid.GetColumnCount(); ++c)
            EXPECT_EQ(skipper.IsSkipped(r, c), z.Get(r + ox, c + oy) == o.GetAmbientLevel()) << r << "," << c;
}

TEST_F(OperationGrids, PolarGridSizesComeFromTheLayout)
{
    LoadBox(0, 0, 0, 30, 20, 10);
    Operation& o = *op();
    o.SetStrategy(Strategy_RadialX);
    BoundingBox box;
    box.SetMinMax(0, 0, 0, 30, 20, 10);
    ASSERT_TRUE(o.GetTwister()->Build(0.5, 0.5, 3.0, box, box, Point2D{15, 10}, false, true, true, false, true,
                                      false));
    const Twister& t = *o.GetTwister();
    int cc = 0;
    int cr = 0;
    o.GetCutterGridSize(&cc, &cr);
    int columns = 0;
    int rows = 0;
    o.GetZGridSize(&columns, &rows, false);
    EXPECT_EQ(columns, t.GetMaxLastCell() + cc - t.GetMinFirstCell());
    EXPECT_EQ(rows, t.GetRayCount());
    o.GetToolCentreGridSize(&columns, &rows);
    EXPECT_EQ(columns, t.GetMaxLastCell() - t.GetMinFirstCell() + 1);
    EXPECT_EQ(rows, t.GetRayCount());
    double x = 0.0;
    double y = 0.0;
    // The first cell of the tool-centre grid lies at the corner of the box
    // the layout covers.
    o.GetGridOrigin(&x, &y, false, false);
    EXPECT_DOUBLE_EQ(x, -t.GetOriginX());
    EXPECT_DOUBLE_EQ(y, -t.GetOriginY());
    const double polarX = x, polarY = y;
    o.GetPolarGridShift(&x, &y);
    EXPECT_EQ(x, 0.0);
    // Switched to the rectangular layout (as a simulation is), the shift
    // carries the polar tool-centre frame onto the rectangular one.
    o.SwitchPolarToCrosswise();
    double squareX = 0.0, squareY = 0.0;
    o.GetGridOrigin(&squareX, &squareY, false, false);
    o.GetPolarGridShift(&x, &y);
    EXPECT_NEAR(x, squareX - polarX, 1e-9);
    EXPECT_NEAR(y, squareY - polarY, 1e-9);
    o.RestoreStrategy();
}

} // namespace
} // namespace kx
