// A 3D operation with the parallel strategy calculated from a part's mesh
// into its cleaned movement list, checked against the brute-force cutter
// height over the same triangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ToolpathFixture.h"
#include "calc/InterZGrid.h"

namespace kx {
namespace {

// Heights are compared with the exact height and rounding only.
constexpr double kAllowance = 1e-6;

class ParallelEndToEnd : public kxtest::ToolpathProject {
protected:
    // A parallel toolpath turned by angle over the hemisphere on its block,
    // with the same border on every side.
    struct TurnedCase {
        double angle;
        double border;
    };
    void SetUpTurned()
    {
        HemisphereOnBlock();
        cutter.SetShape(CutterType_Ball, 6.0, 0.0, 45.0);
        cutter.SetCuttingLength(8.0);
        Place(0.5);
    }
    int CalculateTurned(const TurnedCase& c)
    {
        op().SetStrategy(Strategy_ParallelX);
        op().SetStrategyParallelAngle(c.angle);
        op().SetAmbientSize(3, c.border, c.border, c.border, c.border);
        return Recalculate();
    }
};

TEST_F(ParallelEndToEnd, EveryCodeAndDirectionStaysAboveTheHemisphereOnItsBlock)
{
    HemisphereOnBlock();
    cutter.SetShape(CutterType_Ball, 6.0, 0.0, 45.0);
    cutter.SetCuttingLength(8.0);
    const double cell = 0.5;
    Place(cell);
    for (int code : {Strategy_ParallelX, Strategy_ParallelY, Strategy_ParallelXReverse, Strategy_ParallelYReverse}) {
        for (int direction : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " direction " << direction);
            op().SetStrategy(code);
            op().SetDirection(direction);
            ASSERT_EQ(Recalculate(), kCalculationDone);
            ASSERT_GT(op().GetToolpath()->GetMovementCount(), 10);
            EXPECT_FALSE(op().GetToolpath()->IsModified());
            // The first operation of a part works in layers of the cutting length.
            EXPECT_GE(toolpath().GetLayerCount(), 2);
            EXPECT_GT(ExpectNoGouge(3.0, kAllowance), 100);
            if (HasFailure())
                return;
        }
    }
}

TEST_F(ParallelEndToEnd, FlatAndBullNoseCuttersStayAboveTheRelief)
{
    kxtest::AddRelief(*project->GetGeometry(), 30.0, 24.0, 40, 32);
    const double cell = 0.4;
    struct Case {
        int type;
        double diameter;
        double tip;
        double corner;
    };
    for (const Case& c : {Case{CutterType_Flat, 4.0, 0.0, 0.0}, Case{CutterType_BallFlatTip, 6.0, 2.0, 2.0},
                          Case{CutterType_Ball, 3.0, 0.0, 1.5}}) {
        SCOPED_TRACE(testing::Message() << "cutter type " << c.type);
        cutter.SetShape(c.type, c.diameter, c.tip, 45.0);
        cutter.SetCuttingLength(30.0);
        Place(cell);
        ASSERT_EQ(Recalculate(), kCalculationDone);
        EXPECT_GT(ExpectNoGouge(c.corner, kAllowance), 100);
        if (HasFailure())
            return;
    }
}

// A parallel strategy turned by an angle: every movement stays within one
// turned cell of the working area (the segment grown by the borders) and
// no feed movement cuts into the hemisphere.
TEST_F(ParallelEndToEnd, TurnedParallelStaysWithinTheTurnedLimits)
{
    SetUpTurned();
    for (const TurnedCase& c : {TurnedCase{30.0, 0.0}, TurnedCase{30.0, 2.0}, TurnedCase{60.0, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " border " << c.border);
        ASSERT_EQ(CalculateTurned(c), kCalculationDone);
        ASSERT_TRUE(op().UsesStrategyAngle());
        ASSERT_GT(op().GetToolpath()->GetMovementCount(), 10);

        SegmentBox box;
        op().GetSegmentBox(box);
        int method;
        double sx, sy, ex, ey;
        op().GetBordersize(&method, &sx, &sy, &ex, &ey);
        const double t = c.angle * kDegToRad;
        const double dx = op().GetGridDistanceX(), dy = op().GetGridDistanceY();
        const double growX = std::max(std::cos(t) * dx, std::sin(t) * dy) + 1e-6;
        const double growY = std::max(std::cos(t) * dy, std::sin(t) * dx) + 1e-6;
        double ox = 0.0, oy = 0.0;
        op().GetGridOrigin(&ox, &oy, true, false);
        int outside = 0;
        for (const CUTTERMOVEMENT& m : Movements()) {
            const double x = m.x - ox, y = m.y - oy;
            if (x < box.minX - sx - growX || x > box.maxX + ex + growX || y < box.minY - sy - growY ||
                y > box.maxY + ey + growY)
                ++outside;
        }
        EXPECT_EQ(outside, 0);
        // The border offset moves edge movements off their cell centres onto
        // the working area's edge, with heights sloped between cells.
        EXPECT_GT(ExpectNoGouge(3.0, kAllowance), 100);
        if (HasFailure())
            return;
    }
}

// The turned limits of the tool-centre grid, checked cell by cell against
// the working area: a limit that was found lies outside the area within one
// turned cell of it, and its wall offset carries the cell's centre onto one
// of the area's four side lines; a limit that was not found has no wall.
TEST_F(ParallelEndToEnd, TurnedLimitsLieJustOutsideTheWorkingArea)
{
    SetUpTurned();
    for (const TurnedCase& c :
         {TurnedCase{30.0, 0.0}, TurnedCase{30.0, 1.7}, TurnedCase{45.0, 0.0}, TurnedCase{75.0, 3.0}}) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " border " << c.border);
        ASSERT_EQ(CalculateTurned(c), kCalculationDone);
        EXPECT_TRUE(op().GetBorders().active);

        SegmentBox box;
        op().GetSegmentBox(box);
        const double minX = box.minX - c.border, maxX = box.maxX + c.border;
        const double minY = box.minY - c.border, maxY = box.maxY + c.border;
        const double t = c.angle * kDegToRad;
        const double dx = op().GetGridDistanceX(), dy = op().GetGridDistanceY();
        const double reachX = std::max(std::cos(t) * dx, std::sin(t) * dy) + 1e-9;
        const double reachY = std::max(std::cos(t) * dy, std::sin(t) * dx) + 1e-9;
        double ox, oy;
        op().GetToolCentreOrigin(&ox, &oy);
        const TurnedLimits limits = op().GetTurnedLimits();
        const IntArray* tables[4] = {limits.firstX, limits.lastX, limits.firstY, limits.lastY};
        int found = 0;
        // Per X index and per Y index of the tool-centre grid: whether a
        // found limit lies on it.
        std::vector<bool> rowReached(limits.firstY->GetCount()), columnReached(limits.firstX->GetCount());
        std::vector<std::vector<bool>> entryFound(4);
        for (int k = 0; k < 4; ++k) {
            entryFound[k].assign(tables[k]->GetCount(), false);
            const IntArray& table = *tables[k];
            ASSERT_GT(table.GetCount(), 0);
            const int lastIndex = (k < 2 ? limits.firstY->GetCount() : limits.firstX->GetCount()) - 1;
            for (int e = 0; e < table.GetCount(); ++e) {
                const int row = k < 2 ? table.Get(e) : e;
                const int column = k < 2 ? e : table.Get(e);
                ASSERT_GE(table.Get(e), 0);
                ASSERT_LE(table.Get(e), lastIndex);
                Point2D p(row * dx - ox, column * dy - oy);
                p.Transform(op().GetStrategyAnglePlus());
                const bool inside = p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY;
                const bool near = p.x >= minX - reachX && p.x <= maxX + reachX && p.y >= minY - reachY &&
                                  p.y <= maxY + reachY;
                const double wx = limits.wallX[k]->Get(e), wy = limits.wallY[k]->Get(e);
                if (!near || inside) {
                    // Not found: the default index, without a wall.
                    EXPECT_EQ(wx, 0.0) << "table " << k << " entry " << e;
                    EXPECT_EQ(wy, 0.0) << "table " << k << " entry " << e;
                    continue;
                }
                ++found;
                entryFound[k][e] = true;
                rowReached[row] = true;
                columnReached[column] = true;
                const double qx = p.x + wx, qy = p.y + wy;
                const double onSide = std::min({std::fabs(qx - minX), std::fabs(qx - maxX), std::fabs(qy - minY),
                                                std::fabs(qy - maxY)});
                EXPECT_LT(onSide, 1e-9) << "table " << k << " entry " << e << " at " << p.x << "," << p.y;
                if (HasFailure())
                    return;
            }
        }
        EXPECT_GT(found, 100);

        // The tool-centre grid's index ranges take in every turned limit that
        // was found; a row or column no found limit lies on is left empty,
        // since it lies wholly beyond the working area.
        InterZGrid& grid = *op().GetInterZGrid();
        const IntArray& xFirst = grid.ColumnRowFirst();
        const IntArray& xLast = grid.ColumnRowLast();
        const IntArray& yFirst = grid.RowColumnFirst();
        const IntArray& yLast = grid.RowColumnLast();
        ASSERT_EQ(xFirst.GetCount(), limits.firstX->GetCount());
        ASSERT_EQ(yFirst.GetCount(), limits.firstY->GetCount());
        for (int j = 0; j < xFirst.GetCount(); ++j) {
            for (int k = 0; k < 2; ++k) {
                if (!entryFound[k][j])
                    continue;
                EXPECT_LE(xFirst.Get(j), tables[k]->Get(j)) << "Y index " << j;
                EXPECT_GE(xLast.Get(j), tables[k]->Get(j)) << "Y index " << j;
            }
            if (!columnReached[j])
                EXPECT_GT(xFirst.Get(j), xLast.Get(j)) << "Y index " << j;
        }
        for (int i = 0; i < yFirst.GetCount(); ++i) {
            for (int k = 2; k < 4; ++k) {
                if (!entryFound[k][i])
                    continue;
                EXPECT_LE(yFirst.Get(i), tables[k]->Get(i)) << "X index " << i;
                EXPECT_GE(yLast.Get(i), tables[k]->Get(i)) << "X index " << i;
            }
            if (!rowReached[i])
                EXPECT_GT(yFirst.Get(i), yLast.Get(i)) << "X index " << i;
        }
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace kx
