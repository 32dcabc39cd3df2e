/*
 * Runs whole calculations of one operation in a small project and checks the result code, the grid
 * and the message boxes that come of them. A test picks the inline or the worker way through the
 * global CalculationThreadMode, outdates the grid where needed and calls CalculateToolpaths, whose
 * argument true asks for the grid alone. In worker mode the call may return while the worker still
 * runs, so results are read after WaitForCalculationWorkers. The observer's atomic flags are the
 * test's hold on a running worker. Thread mode, suspension and memory source are global, so the
 * fixture resets them after a test.
 */
#include "calc/CalculationDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "calc/OperationZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "common/ProgressObserver.h"
#include "geometry/Geometry.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "platform/MemoryStatus.h"
#include "support/MarshallingUserInterface.h"
#include "support/ScopedRegistry.h"
#include "ZGridReference.h"

namespace kx {
namespace {

using namespace std::chrono_literals;

// Counts what a calculation reports; can hold the worker inside a progress
// report until released, and can cancel.
class TestObserver : public Observer_NoProgress {
public:
    std::atomic<int> begins{0};
    std::atomic<int> reports{0};
    std::atomic<bool> cancel{false};
    // While this is set SetProgress does not return, so it must be cleared before anything waits
    // for the worker, or that wait never ends.
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};

    void Begin(int, bool) override { ++begins; }
    // The report is counted before the hold, and cancel is read after it: a cancel set while the
    // worker is held takes effect on release. Returning false asks the calculation to stop.
    bool SetProgress(int) override
    {
        ++reports;
        while (hold) {
            held = true;
            std::this_thread::sleep_for(1ms);
        }
        return !cancel;
    }
};

// A project whose one part places a closed hemisphere of radius 20 on a
// machine large enough for it; its one operation is a 3D operation with a
// 6 mm cutter at 0.25 mm.
class DriverTest : public testing::Test {
protected:
    // The part's box is updated before the segment is reset to the part, because the segment is
    // taken from that box.
    void SetUp() override
    {
        machine.SetWorkingArea(300, 300, 100);
        project = std::make_unique<KxProject>("", "part", "operation", &machine, &cutter, false, &observer);
        kxtest::BuildHemisphere(*project->GetGeometry(), 20.0, 0.0, 0.0, 48, 128);
        part = project->GetActivePart();
        part->UpdateBoundingBox(true, true);
        // The cast gives null for an operation of another type. The fatal assertion below then
        // ends SetUp, and GoogleTest skips the test body but still runs TearDown.
        operation = dynamic_cast<Operation*>(part->GetOperation(0));
        ASSERT_NE(operation, nullptr);
        operation->SetPrecision(0.25, 0.25, 1);
        operation->ResetSegmentToPart();
        CalculationThreadMode = 1;
        CalculationSuspended = 0;
    }
    void TearDown() override
    {
        // The hold goes first, since a worker caught in SetProgress would keep the wait below from
        // ending. The wait must finish before the fixture's members are destroyed, as the worker
        // still uses them.
        observer.hold = false;
        WaitForCalculationWorkers();
        CalculationThreadMode = 1;
        CalculationSuspended = 0;
        SetMemoryStatusSource({});
    }
    // Copies the cells row by row, taking the columns of a row as contiguous, so that one
    // calculation's grid can still be compared after the next has overwritten it.
    std::vector<double> Cells() const
    {
        const OperationZGrid& grid = *operation->GetZGrid();
        std::vector<double> cells;
        for (int i = 0; i < grid.GetRowCount(); ++i)
            cells.insert(cells.end(), grid.Row(i), grid.Row(i) + grid.GetColumnCount());
        return cells;
    }
    // Without this a second CalculateToolpaths finds the grid current and returns done without
    // calculating.
    void Invalidate() { operation->GetZGrid()->SetModified(true); }
    bool ZGridShown() const
    {
        return part->GetDrawingScene(0)->GetOperationDrawing(0).GetZGridDrawing().IsVisible();
    }
    // Memory that asks the swap question for any grid.
    static void ShortOfPhysicalMemory()
    {
        SetMemoryStatusSource([] {
            MemoryStatus s;
            // Next to no physical memory but 2^40 of swap: a grid does not fit the first and
            // easily fits the second, which leads to the swap question and not to a plain
            // shortage. The ull suffix is needed because a 32-bit int cannot be shifted by 40.
            s.totalPhysical = s.availablePhysical = 1024;
            s.totalSwap = s.availableSwap = 1ull << 40;
            return s;
        });
    }

    // Members are destroyed in reverse order, so the project goes before the machine, cutter and
    // observer whose addresses it was given. The part and operation pointers are borrowed from the
    // project and are valid only while it lives.
    kxtest::ScopedRegistry registry;
    kxtest::MarshallingUserInterface ui;
    TestObserver observer;
    Cutter cutter;
    MillingMachine machine;
    std::unique_ptr<KxProject> project;
    Part* part = nullptr;
    Operation* operation = nullptr;
};

TEST_F(DriverTest, CalculatedGridHoldsThePlacedMeshWithItsBorderCells)
{
    CalculationThreadMode = 0;
    ASSERT_EQ(operation->CalculateToolpaths(true), kCalculationDone);
    EXPECT_GE(observer.begins, 1);
    const OperationZGrid& grid = *operation->GetZGrid();
    int xCount, yCount;
    operation->GetZGridSize(&xCount, &yCount, false);
    ASSERT_EQ(grid.GetRowCount(), xCount);
    ASSERT_EQ(grid.GetColumnCount(), yCount);

    // The placed facets moved by the grid's origin.
    std::vector<Facet> placed;
    for (std::int64_t k = 0; k < project->GetGeometry()->GetNumberOfFacets(); ++k) {
        Facet f;
        part->GetTransformedFacet(k, f);
        // Only X and Y move to the grid's origin; heights stay as the part places them, so they
        // compare directly with the cell values.
        f.Translate(operation->GetGridOriginX(), operation->GetGridOriginY(), 0.0);
        placed.push_back(f);
    }
    const double d = operation->GetGridDistanceX();
    const int window[4] = {grid.GetClipXMin(), grid.GetClipYMin(), grid.GetClipXMax(), grid.GetClipYMax()};
    // The segment is the part box: the border cells beyond it stay free.
    int a0, b0, a1, b1;
    operation->GetAmbientCells(&a0, &b0, &a1, &b1, false);
    EXPECT_EQ(window[0], a0);
    // The last row inside the clip window: with 100 rows and 5 border rows at the far end it is
    // 100 - 5 - 1 = 94.
    EXPECT_EQ(window[2], xCount - a1 - 1);
    kxtest::ExpectConservativeMaximum(grid, placed, d, operation->GetGridDistanceY(), window,
                                      operation->GetAmbientLevel(), operation->GetLowestToolZ(false));
    // The middle cell lies under the top of the hemisphere. On the sphere, a place 0.25 off in
    // both directions is only about 0.125 / 40 = 0.003 lower, so the tolerance also absorbs a
    // centre that falls between cells.
    EXPECT_NEAR(grid.Get(xCount / 2, yCount / 2), 20.0, 0.05);
}

TEST_F(DriverTest, NothingOutdatedGivesDoneAtOnce)
{
    CalculationThreadMode = 0;
    ASSERT_EQ(operation->CalculateToolpaths(true), kCalculationDone);
    const int begins = observer.begins;
    // A result other than done is planted, so that the next call cannot pass by merely handing
    // back the last one.
    operation->SetLastResult(kCalculationCancelled);
    EXPECT_EQ(operation->CalculateToolpaths(true), kCalculationDone);
    EXPECT_EQ(observer.begins, begins);
    EXPECT_FALSE(CalculationWorkerRunning());
    // Grid only, with the toolpath outdated but the grid current: nothing.
    ASSERT_TRUE(operation->GetToolpath()->IsModified());
    // In worker mode a start would show as a running worker or a further Begin; neither may
    // appear, as the outdated toolpath does not count when only the grid is asked for.
    CalculationThreadMode = 1;
    EXPECT_EQ(operation->CalculateToolpaths(true), kCalculationDone);
    EXPECT_EQ(observer.begins, begins);
    EXPECT_FALSE(CalculationWorkerRunning());
}

TEST_F(DriverTest, EmptyToolpathIsNoValidToolpathWithOneBoxOnTheUserInterfaceThread)
{
    // A strategy that can place no movement: layers without thickness.
    cutter.SetCuttingLength(0.0);
    for (const bool gridOnly : {true, false}) {
        SCOPED_TRACE(gridOnly ? "grid only" : "toolpath");
        Invalidate();
        // The returned value is ignored, as the worker may not have finished by then. The result
        // that counts is read after the wait.
        operation->CalculateToolpaths(gridOnly);
        WaitForCalculationWorkers();
        EXPECT_EQ(operation->GetLastResult(), gridOnly ? kCalculationDone : kCalculationNoValidToolpath);
    }
    const auto shown = ui.shown();
    // The count covers both rounds: the grid-only one ends in done and adds no box.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "The operation '" + operation->GetName() + "' of part '" + part->GetName() +
                                 "' has no valid toolpaths.");
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].style, unsigned(kMsgOk | kMsgIconError));
    EXPECT_EQ(ui.shownOffUiThread(), 0);
}

TEST_F(DriverTest, WorkerAndInlineGiveBitIdenticalGrids)
{
    CalculationThreadMode = 1;
    operation->CalculateToolpaths(true);
    WaitForCalculationWorkers();
    EXPECT_EQ(operation->GetLastResult(), kCalculationDone);
    EXPECT_FALSE(operation->GetZGrid()->IsModified());
    const std::vector<double> worker = Cells();
    // Two empty grids would compare as equal below, so an empty one ends the test here.
    ASSERT_FALSE(worker.empty());

    Invalidate();
    CalculationThreadMode = 0;
    EXPECT_EQ(operation->CalculateToolpaths(true), kCalculationDone);
    const std::vector<double> inlineCells = Cells();
    ASSERT_EQ(inlineCells.size(), worker.size());
    // Comparing bytes is stricter than comparing values: 0.0 and -0.0 would count as different.
    EXPECT_EQ(std::memcmp(inlineCells.data(), worker.data(), worker.size() * sizeof(double)), 0);
}

TEST_F(DriverTest, SecondStartWhileOneRunsReturnsThePreviousResult)
{
    // The planted result makes the early return recognisable: cancelled can only be the previous
    // result here, since nothing cancels this run.
    operation->SetLastResult(kCalculationCancelled);
    observer.hold = true;
    EXPECT_EQ(operation->CalculateToolpaths(true), kCalculationCancelled); // still running after 500 ms
    EXPECT_TRUE(project->IsCalculating());
    const int begins = observer.begins;
    EXPECT_EQ(operation->CalculateToolpaths(true), kCalculationCancelled);
    EXPECT_EQ(observer.begins, begins);
    observer.hold = false;
    WaitForCalculationWorkers();
    EXPECT_EQ(operation->GetLastResult(), kCalculationDone);
    EXPECT_FALSE(project->IsCalculating());
}

TEST_F(DriverTest, SuspendedReturnsTheLastResultUntouched)
{
    // Neither done nor a fresh result would equal this planted one, so getting it back shows that
    // the suspended call did no work.
    operation->SetLastResult(kCalculationFailed);
    CalculationSuspended = 1;
    EXPECT_EQ(operation->CalculateToolpaths(false), kCalculationFailed);
    EXPECT_EQ(observer.begins, 0);
    EXPECT_TRUE(operation->GetZGrid()->IsModified());
    EXPECT_FALSE(operation->IsCalculating());
}

TEST_F(DriverTest, SynchronousCommandWaitsForTheRunningCalculation)
{
    // Through the command guard, and with the switch turned off directly
    // while a worker still runs.
    for (const bool guard : {true, false}) {
        SCOPED_TRACE(guard ? "guard" : "switch");
        Invalidate();
        CalculationThreadMode = 1;
        operation->SetLastResult(kCalculationCancelled);
        observer.hold = true;
        EXPECT_EQ(operation->CalculateToolpaths(true), kCalculationCancelled);
        ASSERT_TRUE(project->IsCalculating());
        // The main thread will be blocked inside CalculateToolpaths, so another thread has to let
        // the worker go. The 200 ms give the command time to meet a calculation that is still
        // running.
        std::thread release([&] {
            std::this_thread::sleep_for(200ms);
            observer.hold = false;
        });
        {
            // The optional lets one block serve both rounds: the guard exists only in the first,
            // and lasts until the block ends, after the checks.
            std::optional<SynchronousCalculation> command;
            if (guard)
                command.emplace();
            else
                CalculationThreadMode = 0;
            // The command goes on with a finished grid, not the stale result.
            EXPECT_EQ(operation->CalculateToolpaths(true), kCalculationDone);
            EXPECT_FALSE(project->IsCalculating());
            EXPECT_FALSE(operation->GetZGrid()->IsModified());
        }
        // Joined before the next round, where a late release would undo the new hold. Destroying a
        // joinable std::thread ends the program, so only non-fatal EXPECT checks may stand between
        // its start and this join.
        release.join();
    }
}

TEST_F(DriverTest, CancelGivesOneFreesTheGridAndLeavesItOutdated)
{
    part->ShowCalculationDrawings(true, -1);
    ASSERT_TRUE(ZGridShown());
    for (const std::uint8_t mode : {0, 1}) {
        SCOPED_TRACE(mode ? "worker" : "inline");
        CalculationThreadMode = mode;
        Invalidate();
        // Set before the start, so the very first progress report already returns false.
        observer.cancel = true;
        operation->CalculateToolpaths(true);
        WaitForCalculationWorkers();
        EXPECT_EQ(operation->GetLastResult(), kCalculationCancelled);
        EXPECT_EQ(operation->GetZGrid()->GetRowCount(), 0);
        // The grid stays marked as outdated, so a later command calculates it again instead of
        // taking the emptied one as current.
        EXPECT_TRUE(operation->GetZGrid()->IsModified());
        EXPECT_FALSE(operation->IsCalculating());
        EXPECT_FALSE(ZGridShown());
        observer.cancel = false;
        // The cancelled run has hidden the drawing; it is shown again so that the next round can
        // see it disappear too.
        part->ShowCalculationDrawings(true, -1);
    }
}

TEST_F(DriverTest, MemoryQuestionNoFailsTheCalculation)
{
    ShortOfPhysicalMemory();
    // The answer is queued before the start because the question comes up while the call is under
    // way.
    ui.answer(kButtonNo);
    // On the worker, the question comes to this thread while it waits.
    operation->CalculateToolpaths(true);
    WaitForCalculationWorkers();
    EXPECT_EQ(operation->GetLastResult(), kCalculationFailed);
    EXPECT_TRUE(operation->GetZGrid()->IsModified());
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shownOffUiThread(), 0);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(ui.shown()[0].text.rfind("Windows will probably have to swap memory", 0), 0u);
}

TEST_F(DriverTest, TickedMemoryQuestionIsNotAskedAgainInTheSameCommand)
{
    Operation* second = part->AddOperation3D(&cutter);
    second->SetPrecision(0.25, 0.25, 1);
    ShortOfPhysicalMemory();
    CalculationThreadMode = 0;
    // The second argument ticks the box that stops further asking. The tick is kept in the
    // project, so it also covers the second operation.
    ui.answer(kButtonYes, true);
    EXPECT_EQ(operation->CalculateToolpaths(true), kCalculationDone);
    EXPECT_EQ(second->CalculateToolpaths(true), kCalculationDone);
    EXPECT_EQ(ui.shown().size(), 1u);
    // The next calculate command asks again.
    project->AskMemorySwap() = true;
    // Setting the two flags by hand stands for the start of a new command. The grid is outdated
    // again as well, since a current one would return before any question.
    project->AskMemoryShortage() = true;
    second->GetZGrid()->SetModified(true);
    ui.answer(kButtonYes);
    EXPECT_EQ(second->CalculateToolpaths(true), kCalculationDone);
    EXPECT_EQ(ui.shown().size(), 2u);
}

// ---- borders and grid extents ----

TEST_F(DriverTest, BorderWidthsWithoutBordersAndBelowTheHundredth)
{
    operation->SetAmbientSize(3, 0.0, 0.0, 0.0, 0.0);
    const double dx = operation->GetGridDistanceX();
    const double dy = operation->GetGridDistanceY();
    int cx, cy, a0, b0, a1, b1;
    operation->GetCutterGridSize(&cx, &cy);
    operation->GetAmbientCells(&a0, &b0, &a1, &b1, false);
    // Half the cutter's cells, rounded up, plus one spare cell: 24 cells give 12 + 1 = 13, and 25
    // give 13 + 1 = 14.
    EXPECT_EQ(a0, (cx + 1) / 2 + 1);
    EXPECT_EQ(b0, (cy + 1) / 2 + 1);
    // Validation prepares the border record the calculation reads.
    operation->Validate();
    EXPECT_NEAR(operation->GetBorders().width[0], dx / 2, 1e-9);
    EXPECT_NEAR(operation->GetBorders().width[1], dy / 2, 1e-9);
    EXPECT_TRUE(operation->GetBorders().active);

    // An end border that leaves the last cell boundary 0.005 short of its
    // edge has no width; 0.05 short it has.
    const double sx = operation->GetSegmentSizeX();
    // The cell boundary to aim at, counted in cells. With sx = 40 and dx = 0.25, 40.125 / 0.25 =
    // 160.5 rounds up to 161, and one more makes 162, a boundary at 40.5. The extra cell keeps
    // endX positive.
    const double m = std::ceil((sx + dx / 2) / dx) + 1;
    for (const double shortBy : {0.005, 0.05}) {
        // Solves for the end border that stops shortBy before that boundary, after the half cell
        // at the start and the 1e-5 allowance. With the same numbers and 0.005 it is 40.5 - 0.005
        // - 40 - 0.00001 - 0.125 = 0.36999.
        const double endX = m * dx - shortBy - sx - 1e-5 - dx / 2;
        operation->SetAmbientSize(3, 0.0, 0.0, endX, 0.0);
        operation->PrepareBorderCells();
        // The end width is signed: 0.05 short comes out as -0.05, while 0.005 falls below the
        // hundredth and becomes 0.
        EXPECT_NEAR(operation->GetBorders().width[2], shortBy < 0.01 ? 0.0 : -shortBy, 1e-6) << shortBy;
    }
    // Spiral strategies keep no border record.
    operation->SetStrategy(Strategy_SpiralIn);
    operation->PrepareBorderCells();
    EXPECT_FALSE(operation->GetBorders().active);
    EXPECT_EQ(operation->GetBorders().width[0], 0.0);
}

TEST_F(DriverTest, StrategyAngleTurnsTheGridTrimsItAndRecordsItsRowLimits)
{
    operation->SetStrategyParallelAngle(30.0);
    ASSERT_TRUE(operation->UsesStrategyAngle());
    CalculationThreadMode = 0;
    ASSERT_EQ(operation->CalculateToolpaths(true), kCalculationDone);
    OperationZGrid& grid = *operation->GetZGrid();
    const double t = 30.0 * kDegToRad, c = std::cos(t), s = std::sin(t);
    const double ox = operation->GetGridOriginX(), oy = operation->GetGridOriginY();
    // The placed facets turned by -30 degrees about Z, then moved by the
    // grid's origin.
    std::vector<Facet> turned;
    for (std::int64_t k = 0; k < project->GetGeometry()->GetNumberOfFacets(); ++k) {
        Facet f;
        part->GetTransformedFacet(k, f);
        // Turns by minus the strategy angle, which brings the strategy's direction onto X: a point
        // 10 out at 30 degrees, (8.66, 5), lands on (10, 0). The origin is added after the turn
        // because it belongs to the turned grid.
        for (Point3D& v : f.vertex)
            v.Set(c * v.x + s * v.y + ox, -s * v.x + c * v.y + oy, v.z);
        turned.push_back(f);
    }
    const double dx = operation->GetGridDistanceX(), dy = operation->GetGridDistanceY();
    // Indices are inclusive. The window is the whole grid here, not the clip window, so the border
    // cells are compared too.
    const int whole[4] = {0, 0, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
    kxtest::ExpectConservativeMaximum(grid, turned, dx, dy, whole, operation->GetAmbientLevel(),
                                      operation->GetLowestToolZ(false));

    // Every cell with geometry lies within its row's limits.
    const double ambient = operation->GetAmbientLevel();
    // The limits are indexed by j and hold values of i. They must be in order even where a line
    // holds no geometry.
    for (int j = 0; j < grid.GetColumnCount(); ++j) {
        ASSERT_LE(grid.XFirst().Get(j), grid.XLast().Get(j)) << j;
        // The check runs one way only: geometry outside the limits fails, but limits wider than
        // the geometry pass.
        for (int i = 0; i < grid.GetRowCount(); ++i)
            if (grid.Get(i, j) != ambient) {
                EXPECT_GE(i, grid.XFirst().Get(j)) << i << "," << j;
                EXPECT_LE(i, grid.XLast().Get(j)) << i << "," << j;
            }
    }
}

} // namespace
} // namespace kx
