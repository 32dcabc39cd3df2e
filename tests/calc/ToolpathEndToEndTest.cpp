// A 3D operation with the parallel strategy calculated from a part's mesh
// into its cleaned movement list, checked against the brute-force cutter
// height over the same triangles.

#include <gtest/gtest.h>

#include <cmath>

#include "ToolpathFixture.h"

namespace kx {
namespace {

// Heights are compared with the oracle's one-cell slack and rounding only.
constexpr double kAllowance = 1e-6;

class ParallelEndToEnd : public kxtest::ToolpathProject {};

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

} // namespace
} // namespace kx
