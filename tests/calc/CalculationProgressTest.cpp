// A calculation moves the progress bar all along its work: no stage works
// for long without a report that rises.
//
// Work is measured in processor time of the whole process (every thread of
// a stage counts), so the checks hold on a loaded machine as on an idle one:
// they compare shares of one run's own work, never durations.

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "ToolpathFixture.h"

namespace kx {
namespace {

double ProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Notes the processor time at every rising percentage. The threads of a
// stage report at once.
class RiseRecorder : public Observer_NoProgress {
public:
    bool SetProgress(int percent) override
    {
        std::lock_guard lock(mutex_);
        if (percent > shown_) {
            shown_ = percent;
            rises_.push_back({ProcessorSeconds(), percent});
        }
        return true;
    }

    // The largest share of the work between start and end that passes
    // without a rise, and the percentage shown while it passed.
    std::pair<double, int> LargestGap(double start, double end)
    {
        std::lock_guard lock(mutex_);
        double gap = 0.0, last = start;
        int shown = 0, during = 0;
        for (const auto& [at, percent] : rises_) {
            if (at < start) {
                shown = percent;
                continue;
            }
            if (at - last > gap) {
                gap = at - last;
                during = shown;
            }
            last = at;
            shown = percent;
        }
        if (end - last > gap) {
            gap = end - last;
            during = shown;
        }
        return {gap / std::max(end - start, 1e-9), during};
    }
    // The first percentage shown at or after the given processor time.
    int ShownAfter(double at)
    {
        std::lock_guard lock(mutex_);
        for (const auto& [when, percent] : rises_)
            if (when >= at)
                return percent;
        return 100;
    }
    std::size_t Rises()
    {
        std::lock_guard lock(mutex_);
        return rises_.size();
    }

private:
    std::mutex mutex_;
    int shown_ = -1;
    std::vector<std::pair<double, int>> rises_;
};

// A block with a low stud: the waterline's one roughing layer clears the
// whole block around the stud, ring after ring, in one tracing that is most
// of the work.
class ClearingProgress : public kxtest::ToolpathProject {
protected:
    void SetUp() override
    {
        ToolpathProject::SetUp();
        project = std::make_unique<KxProject>("", "part", "operation", &machine, &cutter, false, &recorder);
        Geometry& mesh = *project->GetGeometry();
        kxtest::AddBox(mesh, -30, -30, -5, 30, 30, 0);
        kxtest::AddBox(mesh, -2, -2, 0, 2, 2, 1);
        cutter.SetShape(CutterType_Ball, 1.0, 0.0, 45.0);
        cutter.SetCuttingLength(30.0);
        Place(0.1);
        op().SetStrategy(Strategy_WaterlineDown);
        op().SetWaterlineDistance(1.0);
        op().SetUseRoughingLayers(true);
        op().SetRoughingLayer(1, 1.0);
    }

    RiseRecorder recorder;
};

TEST_F(ClearingProgress, OneLargeClearingMovesTheBarWhileItRuns)
{
    const double start = ProcessorSeconds();
    ASSERT_EQ(Recalculate(), kCalculationDone);
    const double end = ProcessorSeconds();
    const auto [gap, during] = recorder.LargestGap(start, end);
    EXPECT_LE(gap, 0.2) << recorder.Rises() << " rises over " << end - start
                        << " processor seconds, the longest stretch at " << during << " %";
}

// Also cancels the work at the first report of a given percentage or more.
class CancellingRecorder : public RiseRecorder {
public:
    void CancelFrom(int percent) { cancelFrom_ = percent; }
    bool SetProgress(int percent) override
    {
        RiseRecorder::SetProgress(percent);
        if (percent >= cancelFrom_ && !cancelled_.exchange(true))
            cancelledAt_ = ProcessorSeconds();
        return !cancelled_;
    }
    int PollCancel() override { return cancelled_ ? 1 : 0; }
    double CancelledAt() const { return cancelledAt_; }

private:
    int cancelFrom_ = 1000;
    std::atomic<bool> cancelled_{false};
    std::atomic<double> cancelledAt_{0.0};
};

// A project whose calculation reports to a recorder that can cancel it.
class CancellableProject : public kxtest::ToolpathProject {
protected:
    void SetUp() override
    {
        ToolpathProject::SetUp();
        project = std::make_unique<KxProject>("", "part", "operation", &machine, &cutter, false, &recorder);
    }

    // Calculates again, cancelled at the percentage the first calculation
    // (over start .. end of processor time) showed once `share` of its work
    // was done: the work ends within a fifth of the whole and keeps no
    // toolpath.
    void ExpectACancelThereEndsTheWork(double start, double end, double share)
    {
        const int at = recorder.ShownAfter(start + share * (end - start));
        recorder.CancelFrom(at);
        EXPECT_EQ(Recalculate(), kCalculationCancelled);
        const double after = ProcessorSeconds() - recorder.CancelledAt();
        EXPECT_EQ(op().GetToolpath()->GetMovementCount(), 0);
        EXPECT_LE(after / (end - start), 0.2) << "cancelled at " << at << " %";
    }

    CancellingRecorder recorder;
};

// Waterlines over a large block with studs of different sizes, cleared at
// several roughing layers, at the ambient level and over the flat areas:
// the clearings are most of the work, and a clearing's work grows with the
// area it clears, not with the count of levels.
struct ClearedWaterline {
    const char* name;
    int strategy;
    // The part's ambient level: 0 cleared below the lowest level, 1 at the
    // part's top.
    int ambientMethod;
    double distance;
    double layer;
    int threads;
};

class ClearingsProgress : public CancellableProject, public testing::WithParamInterface<ClearedWaterline> {
protected:
    void SetUp() override
    {
        CancellableProject::SetUp();
        Geometry& mesh = *project->GetGeometry();
        kxtest::AddBox(mesh, -30, -30, -5, 30, 30, 0);
        kxtest::AddBox(mesh, -22, -22, 0, -20, -20, 6);
        kxtest::AddBox(mesh, 8, -18, 0, 14, -12, 4);
        kxtest::AddBox(mesh, -12, 6, 0, 0, 14, 12);
        cutter.SetShape(CutterType_Ball, 2.0, 0.0, 45.0);
        cutter.SetCuttingLength(30.0);
        part()->SetAmbientLevel(GetParam().ambientMethod, 0.0);
        Place(0.15);
        op().SetStrategy(GetParam().strategy);
        op().SetWaterlineDistance(GetParam().distance);
        op().SetUseRoughingLayers(true);
        op().SetRoughingLayer(1, GetParam().layer);
        op().SetFillHorizontalWaterlinePlanes(true);
        op().GetZGrid()->SetThreadCount(GetParam().threads);
        op().GetInterZGrid()->SetThreadCount(GetParam().threads);
    }
};

TEST_P(ClearingsProgress, TheBarFollowsTheAreaEachClearingClears)
{
    const double start = ProcessorSeconds();
    ASSERT_EQ(Recalculate(), kCalculationDone);
    const double end = ProcessorSeconds();
    ASSERT_GT(op().GetToolpath()->GetMovementCount(), 0);
    const auto [gap, during] = recorder.LargestGap(start, end);
    EXPECT_LE(gap, 0.2) << recorder.Rises() << " rises over " << end - start
                         << " processor seconds, the longest stretch at " << during << " %";

    // A cancel taken halfway, in the midst of the clearings.
    ExpectACancelThereEndsTheWork(start, end, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Waterlines, ClearingsProgress,
    testing::Values(ClearedWaterline{"DownClearedBelow", Strategy_WaterlineDown, 0, 0.25, 6.0, 1},
                    ClearedWaterline{"DownClearedAtTheTop", Strategy_WaterlineDown, 1, 0.5, 8.0, 1},
                    ClearedWaterline{"UpClearedBelow", Strategy_WaterlineUp, 0, 0.5, 8.0, 1},
                    ClearedWaterline{"UpClearedAtTheTop", Strategy_WaterlineUp, 1, 0.5, 8.0, 1},
                    ClearedWaterline{"DownClearedBelowOnFourThreads", Strategy_WaterlineDown, 0, 0.25, 6.0, 4},
                    // Finished in one layer at many levels: the most
                    // movements, whose loops are cut off at the end.
                    ClearedWaterline{"DownFinishedAtManyLevels", Strategy_WaterlineDown, 1, 0.1, 30.0, 1}),
    [](const testing::TestParamInfo<ClearedWaterline>& info) { return info.param.name; });

// A parallel finish whose last stage judges every move against the part's
// walls, a large share of the work: over a dome on a block, and round the
// rotation axis over a box beside the axis.
struct WalledFinish {
    const char* name;
    bool roundTheAxis;
};

class WallJudgementProgress : public CancellableProject, public testing::WithParamInterface<WalledFinish> {
protected:
    void SetUp() override
    {
        CancellableProject::SetUp();
        cutter.SetShape(CutterType_Ball, 2.0, 0.0, 45.0);
        cutter.SetCuttingLength(40.0);
        if (GetParam().roundTheAxis) {
            machine.SetRotationAxis(true, 0.0);
            part()->SetOperationsType(OperationsType_RotationAxis);
            kxtest::AddBox(*project->GetGeometry(), -20, 4, 2, 20, 24, 12);
            Place(0.2);
            part()->SetSegmentRange(2, 0, 0, 0, 0, 0, 0, 0, 360);
            op().ResetSegmentToPart();
        } else {
            HemisphereOnBlock();
            Place(0.1);
        }
        op().SetStrategy(Strategy_ParallelX);
        // On one thread the process's processor time is the work of the
        // thread that reports, however a loaded machine schedules threads.
        op().GetZGrid()->SetThreadCount(1);
        op().GetInterZGrid()->SetThreadCount(1);
    }
};

TEST_P(WallJudgementProgress, TheBarMovesWhileTheMovesAreJudgedAndACancelThereEndsTheWork)
{
    const double start = ProcessorSeconds();
    ASSERT_EQ(Recalculate(), kCalculationDone);
    const double end = ProcessorSeconds();
    ASSERT_GT(op().GetToolpath()->GetMovementCount(), 0);
    // The judgement is the last half of the work or more: no stretch of it
    // two fifths of the whole without a rise.
    const double half = start + 0.5 * (end - start);
    const auto [gap, during] = recorder.LargestGap(half, end);
    EXPECT_LE(gap, 0.4) << recorder.Rises() << " rises over " << end - start
                              << " processor seconds, the longest stretch of the last half at " << during << " %";

    // A cancel taken once most of the work is done keeps no toolpath:
    // moves left unjudged could cut the part.
    ExpectACancelThereEndsTheWork(start, end, 0.6);
}

INSTANTIATE_TEST_SUITE_P(Finishes, WallJudgementProgress,
                         testing::Values(WalledFinish{"DomeOnABlock", false},
                                         WalledFinish{"BoxBesideTheRotationAxis", true}),
                         [](const testing::TestParamInfo<WalledFinish>& info) { return info.param.name; });

} // namespace
} // namespace kx
