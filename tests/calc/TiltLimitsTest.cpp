// On a tilted part the toolpath stays between the two limit lines of the
// tilted segment: a movement outside the low line between two inside ones
// becomes two movements on that line, whatever its own position.

#include <gtest/gtest.h>

#include <cmath>

#include "ToolpathFixture.h"

namespace kx {
namespace {

constexpr double kTilt = 20.0;

class TiltLimits : public kxtest::ToolpathProject {
protected:
    void SetUp() override
    {
        ToolpathProject::SetUp();
        machine.Set5thAxis(true, 0.0);
        kxtest::AddBox(*project->GetGeometry(), 0, 0, 0, 40, 30, 10);
        part()->SetOperationsType(OperationsType_5thAxis);
        cutter.SetShape(CutterType_Ball, 4.0, 0.0, 45.0);
        cutter.SetCuttingLength(40.0); // one layer: nothing else touches the list
        Place(1.0);
        op().SetTiltAngle(kTilt);
        ASSERT_TRUE(part()->Uses5thAxis());
        ASSERT_EQ(op().CalculateToolpaths(false), kCalculationDone);
        ASSERT_EQ(toolpath().GetLayerCount(), 1);
    }

    // A feed movement through three points: in the middle of the segment, at
    // outX far beyond its low end, and in the middle again; all at height z.
    // The movements after the clipping.
    std::vector<CUTTERMOVEMENT> Clip(double outX, double z)
    {
        Toolpath3DSquare_Base& t = toolpath();
        t.ClearMovements();
        t.AddMovement(middleX, 5.0, z, 0);
        t.AddMovement(outX, 5.0, z, 0);
        t.AddMovement(middleX + 2.0, 5.0, z, 0);
        EXPECT_TRUE(t.ClipToTiltLimits());
        return Movements();
    }

    double middleX = 0.0;
};

TEST_F(TiltLimits, AMovementOutsideTheLowLineBecomesTwoOnIt)
{
    // The middle of the segment in the toolpath's frame.
    const std::vector<CUTTERMOVEMENT> calculated = Movements();
    double lo = calculated.front().x, hi = lo;
    for (const CUTTERMOVEMENT& m : calculated)
        lo = std::min(lo, m.x), hi = std::max(hi, m.x);
    middleX = (lo + hi) / 2.0;

    const double z = 4.0;
    const std::vector<CUTTERMOVEMENT> far = Clip(lo - 500.0, z);
    ASSERT_EQ(far.size(), 4u);
    EXPECT_EQ(far[0].x, middleX);
    EXPECT_EQ(far[3].x, middleX + 2.0);
    // Both new movements lie on the way out and back, at the line's X for
    // that height, which lies below the segment's lowest cut.
    EXPECT_DOUBLE_EQ(far[1].z, z);
    EXPECT_DOUBLE_EQ(far[2].z, z);
    EXPECT_NEAR(far[1].x, far[2].x, 1e-9);
    EXPECT_LT(far[1].x, middleX);
    EXPECT_GT(far[1].x, lo - 500.0);

    // However far out the movement was, the same line.
    const std::vector<CUTTERMOVEMENT> near = Clip(lo - 50.0, z);
    ASSERT_EQ(near.size(), 4u);
    EXPECT_NEAR(near[1].x, far[1].x, 1e-9);
    EXPECT_NEAR(near[2].x, far[2].x, 1e-9);

    // The line is the segment's low side turned by the tilt: 10 higher it
    // lies 10 tan(tilt) to one side.
    const std::vector<CUTTERMOVEMENT> higher = Clip(lo - 500.0, z + 10.0);
    ASSERT_EQ(higher.size(), 4u);
    EXPECT_NEAR(std::fabs(higher[1].x - far[1].x), 10.0 * std::tan(kTilt * M_PI / 180.0), 1e-9);

    // A path that stays inside is left as it was.
    const std::vector<CUTTERMOVEMENT> inside = Clip(middleX - 1.0, z);
    ASSERT_EQ(inside.size(), 3u);
    EXPECT_EQ(inside[1].x, middleX - 1.0);
}

} // namespace
} // namespace kx
