// A whole calculation from the mesh to the cleaned movement list gives the
// same grids and the same movements to the bit whatever number of threads
// fills its grids and runs its stages.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "ToolpathFixture.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3DSquare_Base.h"
#include "calc/Toolpath_Parallel.h"

namespace kx {
namespace {

struct ThreadCase {
    const char* name;
    int strategy;
    double angle;
    bool inverse;
    int direction = 0;
    // Below 100 the feed factors read the visited marks of the lines beside
    // a cell.
    int startRate = 100;
    // Roughing layers this thick; 0: one layer.
    double layer = 0.0;
};

struct Result {
    std::vector<double> zGrid;
    std::vector<CUTTERMOVEMENT> movements;
    // The points the wall-corner search put in; -1 for strategies without it.
    std::int64_t wallCorners = -1;
    Toolpath_Parallel::ChunkCounts chunks;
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
        if (const auto* square = dynamic_cast<const Toolpath3DSquare_Base*>(op().GetToolpath()))
            r.wallCorners = square->GetWallCornerCount();
        if (const auto* parallel = dynamic_cast<const Toolpath_Parallel*>(op().GetToolpath()))
            r.chunks = parallel->GetChunkCounts();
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
        {"blocks along X", Strategy_BlockX, 0.0, false},
        {"crosswise", Strategy_Crosswise, 0.0, false},
        {"waterline down", Strategy_WaterlineDown, 0.0, false},
        {"radial", Strategy_RadialX, 0.0, false},
        {"parallel along X one way, slow start feed", Strategy_ParallelX, 0.0, false, 1, 40},
        {"parallel along Y climb in layers, slow start feed", Strategy_ParallelY, 0.0, false, 2, 60, 3.0},
        {"parallel along X reversed in layers, slow start feed", Strategy_ParallelXReverse, 0.0, false, 0, 50, 4.0},
    };
    // The passes of a parallel finish are walked in chunks on several
    // threads, each chunk from a guess of where the walk before it ends; a
    // wrong guess is walked again. Both kinds of chunk must occur here.
    Toolpath_Parallel::ChunkCounts chunks;
    for (const ThreadCase& c : cases) {
        SCOPED_TRACE(c.name);
        part()->SetInverseMilling(c.inverse);
        Place(0.2);
        op().SetStrategy(c.strategy);
        op().SetStrategyParallelAngle(c.angle);
        op().SetDirection(c.direction);
        op().SetStartRate(c.startRate);
        op().SetRoughingLayer(c.layer > 0.0 ? 1 : 0, c.layer);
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
            EXPECT_EQ(parallel.wallCorners, serial.wallCorners);
            chunks.taken += parallel.chunks.taken;
            chunks.walkedAgain += parallel.chunks.walkedAgain;
        }
    }
    EXPECT_GT(chunks.taken, 0);
    EXPECT_GT(chunks.walkedAgain, 0);
}

// A cancel while the chunks of passes are walked on their threads stops
// them all and leaves no movement; the next calculation is whole.
TEST_F(ThreadCount, ACancelWhileChunksOfPassesAreWalkedLeavesAnEmptyList)
{
    SetUpRelief();
    Place(0.2);
    op().SetStrategy(Strategy_ParallelY);
    const Result whole = CalculateOn(4);
    ASSERT_GT(whole.chunks.taken, 0);

    observer.cancelInStage = kMessageCreateToolpath2;
    op().GetZGrid()->SetModified(true);
    EXPECT_EQ(Recalculate(), kCalculationCancelled);
    EXPECT_EQ(op().GetToolpath()->GetMovementCount(), 0);
    EXPECT_TRUE(op().GetToolpath()->IsModified());

    observer.cancelInStage = -1;
    const Result again = CalculateOn(4);
    ASSERT_EQ(again.movements.size(), whole.movements.size());
    EXPECT_EQ(std::memcmp(again.movements.data(), whole.movements.data(),
                          whole.movements.size() * sizeof(CUTTERMOVEMENT)),
              0);
}

// Each chunk's walker holds the visited marks of the lines around its own
// only. With a slow start feed the feed factors read the marks of the
// lines beside each cell and beside the last movement: those must all lie
// in the walker's map, or no chunk of a smooth relief would be taken.
TEST_F(ThreadCount, ChunksReadingTheMarksBesideTheirLinesAreTakenAsTheyWereWalked)
{
    SetUpRelief();
    Place(0.2);
    op().SetStartRate(40);
    for (int strategy : {Strategy_ParallelX, Strategy_ParallelYReverse}) {
        SCOPED_TRACE(strategy);
        op().SetStrategy(strategy);
        for (int direction : {0, 1}) {
            SCOPED_TRACE(direction);
            op().SetDirection(direction);
            const Result serial = CalculateOn(1);
            const Result parallel = CalculateOn(8);
            EXPECT_GT(parallel.chunks.taken, 0);
            EXPECT_EQ(parallel.chunks.walkedAgain, 0);
            ASSERT_EQ(parallel.movements.size(), serial.movements.size());
            EXPECT_EQ(std::memcmp(parallel.movements.data(), serial.movements.data(),
                                  serial.movements.size() * sizeof(CUTTERMOVEMENT)),
                      0);
        }
    }
}

// The wall-corner search splits the list among the threads in blocks of
// moves, each block collecting the points its own moves need: a finish of
// many thousand moves over boxes spread across the passes needs corners in
// several blocks, and they come out in the same places on any number of
// threads.
TEST_F(ThreadCount, WallCornersOfALongListAreTheSameOnOneToEightThreads)
{
    SetUpRelief();
    kxtest::AddBox(*project->GetGeometry(), 3, 1, 0, 7, 4, 8);
    kxtest::AddBox(*project->GetGeometry(), 20, 15, 0, 26, 19, 10);
    kxtest::AddBox(*project->GetGeometry(), 14, 20, 0, 17, 23, 7);
    part()->SetInverseMilling(false);
    Place(0.1);
    op().SetStrategy(Strategy_ParallelX);
    op().SetStrategyParallelAngle(0.0);
    const Result serial = CalculateOn(1);
    ASSERT_GT(serial.movements.size(), 50000u);
    ASSERT_GT(serial.wallCorners, 1000);
    for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const Result parallel = CalculateOn(threads);
        EXPECT_EQ(parallel.wallCorners, serial.wallCorners);
        ASSERT_EQ(parallel.movements.size(), serial.movements.size());
        EXPECT_EQ(std::memcmp(parallel.movements.data(), serial.movements.data(),
                              serial.movements.size() * sizeof(CUTTERMOVEMENT)),
                  0);
    }
}

// Boxes on a floor whose cells may be skipped, walked in each way the
// parallel finish has: on three threads the chunks of passes, joined where
// their guessed starts held and walked again where not, give the list one
// thread gives.
class ThreadCountScenes : public ThreadCount, public testing::WithParamInterface<int> {};

TEST_P(ThreadCountScenes, BoxesOnAFloorGiveTheOneThreadListOnThreeThreads)
{
    std::mt19937 random(static_cast<unsigned>(20261215 + GetParam()));
    auto between = [&random](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    auto pick = [&random](auto... values) {
        const int options[] = {values...};
        return options[std::uniform_int_distribution<int>(0, sizeof...(values) - 1)(random)];
    };
    kxtest::AddBox(*project->GetGeometry(), 0, 0, -1, 30, 24, 0);
    for (int k = pick(2, 5, 9); k > 0; --k) {
        const double x = between(0.0, 26.0), y = between(0.0, 20.0);
        kxtest::AddBox(*project->GetGeometry(), x, y, 0, x + between(0.5, 8.0), y + between(0.5, 8.0),
                       between(0.3, 12.0));
    }
    cutter.SetShape(CutterType_Ball, 3.0, 0.0, 45.0);
    cutter.SetCuttingLength(20.0);
    Place(0.2);
    op().SetStrategy(pick(Strategy_ParallelX, Strategy_ParallelY, Strategy_ParallelXReverse, Strategy_ParallelYReverse));
    op().SetStrategyParallelAngle(pick(0, 0, 25));
    op().SetDirection(pick(0, 1, 2));
    op().SetStartRate(pick(100, 70, 40));
    const int layer = pick(0, 0, 3);
    op().SetRoughingLayer(layer > 0 ? 1 : 0, layer);
    op().SetSkipAmbient(pick(0, 1, 2));

    const Result serial = CalculateOn(1);
    ASSERT_FALSE(serial.movements.empty());
    const Result parallel = CalculateOn(3);
    EXPECT_GT(parallel.chunks.taken + parallel.chunks.walkedAgain, 0);
    ASSERT_EQ(parallel.movements.size(), serial.movements.size());
    EXPECT_EQ(std::memcmp(parallel.movements.data(), serial.movements.data(),
                          serial.movements.size() * sizeof(CUTTERMOVEMENT)),
              0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThreadCountScenes, testing::Range(0, 10));

} // namespace
} // namespace kx
