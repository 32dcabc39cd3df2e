// A whole calculation from the mesh to the cleaned movement list gives the
// same grids and the same movements to the bit whatever number of threads
// fills its grids and runs its stages.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ToolpathFixture.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"

namespace kx {
namespace {

struct ThreadCase {
    const char* name;
    int strategy;
    double angle;
    bool inverse;
};

struct Result {
    std::vector<double> zGrid;
    std::vector<CUTTERMOVEMENT> movements;
};

class ThreadCount : public kxtest::ToolpathProject {
protected:
    void SetUpRelief()
    {
        kxtest::AddRelief(*project->GetGeometry(), 30.0, 24.0, 60, 48);
        kxtest::AddBox(*project->GetGeometry(), 8, 6, 0, 12, 10, 9);
        cutter.SetShape(CutterType_Ball, 3.0, 0.0, 45.0);
        cutter.SetCuttingLength(20.0);
    }

    Result CalculateOn(int threads)
    {
        op().GetZGrid()->SetThreadCount(threads);
        op().GetInterZGrid()->SetThreadCount(threads);
        op().GetZGrid()->SetModified(true);
        Result r;
        EXPECT_EQ(Recalculate(), kCalculationDone);
        const OperationZGrid& grid = *op().GetZGrid();
        for (int i = 0; i < grid.GetRowCount(); ++i)
            r.zGrid.insert(r.zGrid.end(), grid.Row(i), grid.Row(i) + grid.GetColumnCount());
        r.movements = Movements();
        return r;
    }
};

TEST_F(ThreadCount, GridsAndMovementsAreTheSameToTheBitOnOneToEightThreads)
{
    SetUpRelief();
    const ThreadCase cases[] = {
        {"parallel along X", Strategy_ParallelX, 0.0, false},
        {"parallel along Y, reversed", Strategy_ParallelYReverse, 0.0, false},
        {"parallel turned by 30 degrees", Strategy_ParallelX, 30.0, false},
        {"parallel, milled upside down", Strategy_ParallelX, 0.0, true},
        {"spiral", Strategy_SpiralIn, 0.0, false},
        {"circular", Strategy_CircularX, 0.0, false},
    };
    for (const ThreadCase& c : cases) {
        SCOPED_TRACE(c.name);
        part()->SetInverseMilling(c.inverse);
        Place(0.2);
        op().SetStrategy(c.strategy);
        op().SetStrategyParallelAngle(c.angle);
        const Result serial = CalculateOn(1);
        ASSERT_FALSE(serial.movements.empty());
        for (int threads : {2, 4, 8}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            const Result parallel = CalculateOn(threads);
            ASSERT_EQ(parallel.zGrid.size(), serial.zGrid.size());
            EXPECT_EQ(std::memcmp(parallel.zGrid.data(), serial.zGrid.data(), serial.zGrid.size() * sizeof(double)),
                      0);
            ASSERT_EQ(parallel.movements.size(), serial.movements.size());
            EXPECT_EQ(std::memcmp(parallel.movements.data(), serial.movements.data(),
                                  serial.movements.size() * sizeof(CUTTERMOVEMENT)),
                      0);
        }
    }
}

} // namespace
} // namespace kx
