// The radial and circular strategies and the rotary calculation paths, end
// to end from a part's mesh: pass order and direction, the polar walk's
// limits, the brute-force cutter height, and the slices against grids filled
// in one piece.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "ToolpathFixture.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3DRound_Base.h"
#include "calc/Toolpath_Circular.h"
#include "calc/Twister.h"

namespace kx {
namespace {

constexpr double kAllowance = 1e-6;

class RotaryToolpath : public kxtest::ToolpathProject {
protected:
    const Twister& layout() const { return *op().GetTwister(); }

    void Calculate(int code, int direction)
    {
        op().SetStrategy(code);
        op().SetDirection(direction);
        op().GetToolpath()->Invalidate(true);
        ASSERT_EQ(op().CalculateToolpaths(false), kCalculationDone);
        ASSERT_GT(op().GetToolpath()->GetMovementCount(), 4);
    }

    // The movement's position in the part's frame.
    void PartXY(const CUTTERMOVEMENT& m, double& x, double& y) const
    {
        x = m.x - layout().GetBoxShiftX() + op().GetSegmentMinX();
        y = m.y - layout().GetBoxShiftY() + op().GetSegmentMinY();
    }

    // Every feed movement against the brute-force tip height at its place;
    // the number checked.
    int ExpectNoPolarGouge(double cornerRadius)
    {
        const double radius = cutter.GetDiameter() / 2.0;
        const double slack = std::hypot(op().GetGridDistanceX(), op().GetGridDistanceY()) / 2.0;
        if (!oracle)
            oracle = std::make_unique<kxtest::CutterOnMesh>(radius, cornerRadius, PlacedTriangles(), slack);
        auto& tp = *op().GetToolpath();
        int checked = 0;
        for (const CUTTERMOVEMENT& m : Movements()) {
            if (m.moveType & kMoveRapid)
                continue;
            double x, y;
            PartXY(m, x, y);
            const auto key = std::make_pair(x, y);
            auto found = known.find(key);
            if (found == known.end())
                found = known.emplace(key, oracle->TipHeight(x, y)).first;
            EXPECT_GE(m.z, found->second - kAllowance)
                << "at " << x << "," << y << " cell " << m.gridRow << "," << m.gridColumn << " type " << m.moveType;
            if (m.layer != 0xFFFF) {
                tp.ComputeLayerBounds(m.layer);
                EXPECT_GE(m.z, tp.GetLayerBottom() - 1e-9);
            }
            ++checked;
            if (HasFailure())
                break;
        }
        return checked;
    }

    // The feed movements as runs along one grid column (radial) or one grid
    // row (circular): the key and the first and last index across it.
    struct Run {
        int key;
        int first;
        int last;
    };
    std::vector<Run> Runs(bool byColumn) const
    {
        std::vector<Run> runs;
        for (const CUTTERMOVEMENT& m : Movements()) {
            if (m.moveType & kMoveRapid)
                continue;
            const int key = byColumn ? m.gridColumn : m.gridRow;
            const int along = byColumn ? m.gridRow : m.gridColumn;
            if (runs.empty() || runs.back().key != key)
                runs.push_back({key, along, along});
            else
                runs.back().last = along;
        }
        return runs;
    }
};

// A flat plate: every cell at the same height, so only the walk decides the
// movements.
class FlatPlate : public RotaryToolpath {
protected:
    void SetUp() override
    {
        RotaryToolpath::SetUp();
        kxtest::AddBox(*project->GetGeometry(), -20, -20, -5, 20, 20, 0);
        cutter.SetShape(CutterType_Ball, 4.0, 0.0, 45.0);
        cutter.SetCuttingLength(20.0);
        Place(1.0);
    }
};

TEST_F(FlatPlate, CodesAndDirectionsGiveTheirPassOrderAndSense)
{
    // +1: increasing index (rays by index, or outwards along a ray); -1:
    // decreasing; 0: meander, inwards (radial) or by increasing index
    // (circular) first, then alternating.
    struct Case {
        int code;
        int direction;
        int passOrder;
        int alongPass;
    };
    const Case cases[] = {
        {Strategy_RadialX, 1, +1, +1},   {Strategy_RadialX, 2, +1, -1},   {Strategy_RadialX, 0, +1, 0},
        {Strategy_RadialY, 2, -1, +1},   {Strategy_RadialY, 1, -1, -1},   {Strategy_RadialY, 0, -1, 0},
        {Strategy_CircularX, 1, -1, -1}, {Strategy_CircularX, 2, -1, +1}, {Strategy_CircularX, 0, -1, 0},
        {Strategy_CircularY, 2, +1, -1}, {Strategy_CircularY, 1, +1, +1}, {Strategy_CircularY, 0, +1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " direction " << c.direction);
        Calculate(c.code, c.direction);
        const bool radial = c.code == Strategy_RadialX || c.code == Strategy_RadialY;
        const std::vector<Run> runs = Runs(radial);
        ASSERT_GE(runs.size(), 4u);
        // Passes follow each other in one sense (links may revisit a key).
        int forward = 0, backward = 0;
        for (std::size_t k = 1; k < runs.size(); ++k) {
            forward += runs[k].key > runs[k - 1].key;
            backward += runs[k].key < runs[k - 1].key;
        }
        EXPECT_GT(c.passOrder > 0 ? forward : backward, 3 * (c.passOrder > 0 ? backward : forward));
        // The sense along the passes that go anywhere; a meander starts
        // inwards (radial) or by increasing index (circular) and turns with
        // every pass, so the sense follows the pass's place in the order.
        const int passes = radial ? layout().GetRayCount() : layout().GetMaxLastCell() - layout().GetMinFirstCell() + 1;
        int checked = 0;
        for (const Run& run : runs) {
            if (run.first == run.last)
                continue;
            const int sense = run.last > run.first ? 1 : -1;
            int expected = c.alongPass;
            if (expected == 0) {
                const int place = c.passOrder > 0 ? run.key : passes - 1 - run.key;
                expected = (radial ? -1 : 1) * (place % 2 == 0 ? 1 : -1);
            }
            EXPECT_EQ(sense, expected) << "pass " << run.key << " from " << run.first << " to " << run.last;
            ++checked;
            if (HasFailure())
                break;
        }
        EXPECT_GT(checked, 4);
        if (HasFailure())
            return;
    }
}

TEST_F(FlatPlate, RadialFullCircleCutsItsClosingRayOnce)
{
    for (int code : {Strategy_RadialX, Strategy_RadialY}) {
        SCOPED_TRACE(code);
        Calculate(code, 1);
        ASSERT_TRUE(layout().IsCentreInside());
        const int last = layout().GetLastRay();
        // The first and the last ray are the same line.
        EXPECT_NEAR(std::fmod(layout().GetAngle(0) + 2 * kPi - layout().GetAngle(last), 2 * kPi), 0.0, 1e-9);
        std::set<int> cut;
        for (const Run& run : Runs(true))
            cut.insert(run.key);
        const int omitted = code == Strategy_RadialX ? last : 0;
        EXPECT_EQ(cut.count(omitted), 0u);
        EXPECT_EQ(static_cast<int>(cut.size()), layout().GetRayCount() - 1);
    }
}

TEST_F(FlatPlate, CircularStepsStayWithinTheirAngles)
{
    machine.SetOptimizeCurvesAtConstantZ(false);
    for (int code : {Strategy_CircularX, Strategy_CircularY})
        for (int direction : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " direction " << direction);
            Calculate(code, direction);
            const std::vector<CUTTERMOVEMENT> moves = Movements();
            int inner = 0;
            for (std::size_t k = 1; k < moves.size(); ++k) {
                const CUTTERMOVEMENT& a = moves[k - 1];
                const CUTTERMOVEMENT& b = moves[k];
                if ((a.moveType | b.moveType) & kMoveRapid || a.gridRow != b.gridRow || a.gridColumn == b.gridColumn)
                    continue;
                double step = std::fabs(layout().GetAngle(a.gridColumn) - layout().GetAngle(b.gridColumn));
                step = std::min(step, 2 * kPi - step);
                const int ring = a.gridRow + layout().GetMinFirstCell();
                EXPECT_LE(step, (ring <= 1 ? kPi / 8 : kPi / 4) + 1e-9) << "ring " << ring;
                inner += ring == 1;
            }
            EXPECT_GT(inner, 8);
            if (HasFailure())
                return;
        }
}

class Hemisphere : public RotaryToolpath {};

TEST_F(Hemisphere, RadialAndCircularStayAboveTheHemisphereOnItsBlock)
{
    HemisphereOnBlock();
    cutter.SetShape(CutterType_Ball, 6.0, 0.0, 45.0);
    cutter.SetCuttingLength(8.0);
    Place(0.5);
    for (int code : {Strategy_RadialX, Strategy_RadialY, Strategy_CircularX, Strategy_CircularY})
        for (int direction : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " direction " << direction);
            Calculate(code, direction);
            EXPECT_GT(ExpectNoPolarGouge(3.0), 100);
            if (HasFailure())
                return;
        }
}

} // namespace
} // namespace kx
