// A calculation on a worker thread that the user pauses takes no processor
// time until Resume, whichever stage and strategy it is in, and Cancel ends
// it, on every thread the stage runs on.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ToolpathFixture.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "common/ProgressState.h"

namespace kx {
namespace {

using Clock = std::chrono::steady_clock;

// The progress window as the work meets it, without a display: its state
// answers the work, and the user clicks Pause once the work has reported
// pauseAt percent or more, at the next report or look for a cancel: in the
// midst of whatever the work does then.
class WindowStandIn : public Observer_NoProgress {
public:
    explicit WindowStandIn(int pauseAt) : pauseAt_(pauseAt) {}

    void Begin(int, bool pausable) override { state.BeginWork(pausable); }
    void End() override { state.EndWork(); }
    bool SetProgress(int percent) override
    {
        ClickPauseOnce();
        if (percent >= pauseAt_)
            reached = true;
        return state.ReportProgress(percent) != ProgressState::Report::kCancelled;
    }
    bool IsPaused() override { return state.IsPaused(); }
    int PollCancel() override
    {
        ClickPauseOnce();
        return state.PollCancel() ? 1 : 0;
    }
    void WaitWhilePaused(std::chrono::milliseconds limit) override { state.WaitWhilePaused(limit); }

    ProgressState state;
    std::atomic<bool> reached{false};
    std::atomic<bool> paused{false};

private:
    void ClickPauseOnce()
    {
        if (reached.load() && !paused.exchange(true))
            state.Pause();
    }

    const int pauseAt_;
};

double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct PauseCase {
    const char* name;
    int strategy;
    // Reached in the stage asked for: the tool-centre grid, or the
    // strategy itself.
    int pauseAt;
    double ballDiameter;
    // Roughing layers this thick, each cleared by rings; 0: one layer.
    double layer = 0.0;
};

class PausedCalculation : public kxtest::ToolpathProject {
protected:
    void SetUp() override
    {
        ToolpathProject::SetUp();
        // The program's own observer, with the window behind it.
        program = std::make_unique<ProgressObserver>([this] {
            auto window = std::make_unique<WindowStandIn>(pauseAt);
            standIn = window.get();
            return window;
        });
        project = std::make_unique<KxProject>("", "part", "operation", &machine, &cutter, false, program.get());
        // A 30 mm dome on a fine grid: many seconds of work on any machine.
        Geometry& mesh = *project->GetGeometry();
        kxtest::AddBox(mesh, -20, -20, -5, 20, 20, 0);
        kxtest::BuildHemisphere(mesh, 15.0, 0.0, 0.0, 48, 128);
        cutter.SetCuttingLength(30.0);
        Place(0.05);
        op().SetWaterlineDistance(0.5);
        op().GetZGrid()->SetThreadCount(4);
        op().GetInterZGrid()->SetThreadCount(4);
    }

    void TearDown() override
    {
        // A failed case leaves no worker held.
        if (standIn != nullptr && project->IsCalculating())
            standIn->state.Cancel(true);
        ToolpathProject::TearDown();
    }

    int pauseAt = 101;
    WindowStandIn* standIn = nullptr;
    std::unique_ptr<ProgressObserver> program;
};

TEST_F(PausedCalculation, TakesNoProcessorTimeUntilResumeAndCancelEndsIt)
{
    // A wide ball makes the tool-centre grid long.
    const PauseCase cases[] = {
        {"tool-centre grid", Strategy_WaterlineDown, 6, 6.0},
        {"waterline, in its levels", Strategy_WaterlineDown, 10, 2.0},
        {"waterline, clearing its layers", Strategy_WaterlineDown, 10, 2.0, 3.0},
        {"parallel, in its lines", Strategy_ParallelX, 30, 2.0},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        pauseAt = c.pauseAt;
        cutter.SetShape(CutterType_Ball, c.ballDiameter, 0.0, 45.0);
        op().SetUseRoughingLayers(c.layer > 0.0);
        op().SetRoughingLayer(c.layer > 0.0 ? 1 : 0, c.layer);
        program->SetVisible(false);
        program->SetVisible(true);
        ASSERT_NE(standIn, nullptr);
        op().SetStrategy(c.strategy);
        op().GetZGrid()->SetModified(true);
        op().GetToolpath()->Invalidate(true);
        CalculationThreadMode = 1;
        op().CalculateToolpaths(false);
        const auto until = Clock::now() + std::chrono::minutes(5);
        while (!standIn->paused.load() && project->IsCalculating() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(standIn->paused.load()) << "the calculation ended before it reached " << c.pauseAt << " %";
        ASSERT_TRUE(project->IsCalculating());
        // A piece of work under way when the user clicked ends first; then
        // every thread sleeps. A thread still working would spend about as
        // much processor time as time passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double cpu = ProcessorSeconds();
        const auto wall = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double cpuSpent = ProcessorSeconds() - cpu;
        const double wallSpent = std::chrono::duration<double>(Clock::now() - wall).count();
        EXPECT_LT(cpuSpent, 0.25 * wallSpent) << "processor seconds while paused, over " << wallSpent << " s";
        EXPECT_TRUE(project->IsCalculating());
        // Cancel resumes the work and stops it at once.
        standIn->state.Cancel(true);
        WaitForCalculationWorkers();
        EXPECT_FALSE(project->IsCalculating());
        EXPECT_EQ(op().GetLastResult(), kCalculationCancelled);
        EXPECT_EQ(op().GetToolpath()->GetMovementCount(), 0);
    }
}

} // namespace
} // namespace kx

