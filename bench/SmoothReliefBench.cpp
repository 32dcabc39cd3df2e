// The parallel finish of a smooth relief without a wall anywhere,
// z = 5 sin(0.05 u) cos(0.03 v):
// - 999,698 triangles (707 x 707 quads on 400 x 400 mm), u and v the
//   vertices' indices (steepest slope 0.44), at 0.2 mm cells with a 6 mm
//   ball cutter, on 1 and 8 threads (the argument);
// - 1,000,000 triangles read from a binary STL file (500 x 1,000 quads of
//   1 mm, u and v the vertices' indices, steepest slope 0.29), at 0.2 mm
//   cells (12.5 M) with a 3 mm ball, on 1 and 8 threads;
// - 80,000 triangles (200 x 200 quads on 100 x 100 mm, 0.5 mm apart), u
//   and v in mm (steepest slope 0.25), at 0.1 mm cells with a 3 mm ball, on
//   1 and 8 threads.
// Each run is the whole calculation from the mesh to the cleaned movement
// list; the clean-up's own benchmark counts the time from the clean-up's
// announcement to the end. A surface without walls needs no more moves than
// its curvature asks for: the movement count is a counter, and so are the
// wall corners the clean-up added. The CPU time of the clean-up and of the
// whole calculation are counters too (on one thread the truer measure on a
// loaded machine), and so are the wall times of the Z-grid, the tool centres
// and the passes (the clean-up's table and the walk), and the process's
// peak resident memory so far: run a benchmark alone for its own peak. The
// chunks the parallel walk took as its threads walked them, and those it
// walked again, are counters as well.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>

#include "calc/CalculationDriver.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3DSquare_Base.h"
#include "calc/Toolpath_Parallel.h"
#include "geometry/File_STL.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "MovementChecksum.h"
#include "StageClock.h"
#include "WavySurfaceStl.h"

namespace {

struct SmoothRelief {
    kx::bench::StageClock clock;
    kx::Cutter cutter;
    kx::MillingMachine machine;
    std::unique_ptr<kx::KxProject> project;

    // unit: the length in mm of one u or v.
    SmoothRelief(int quads, double size, double unit, double ball, double cell)
    {
        Open(ball, 500.0);
        auto p = [quads, size, unit](int i, int j) {
            const double x = size * i / quads, y = size * j / quads;
            return kx::Point3D(x, y, 10.0 + 5.0 * std::sin(0.05 * x / unit) * std::cos(0.03 * y / unit));
        };
        kx::Geometry& mesh = *project->GetGeometry();
        for (int i = 0; i < quads; ++i)
            for (int j = 0; j < quads; ++j) {
                mesh.AddFacetByPoints(p(i, j), p(i + 1, j), p(i + 1, j + 1), 0, 0, 0, true);
                mesh.AddFacetByPoints(p(i, j), p(i + 1, j + 1), p(i, j + 1), 0, 0, 0, true);
            }
        Place(cell);
    }
    // The part read from a binary STL file.
    SmoothRelief(const std::string& stl, double ball, double cell)
    {
        Open(ball, 1100.0);
        auto reader = kx::File_STL::Open(stl, {});
        if (reader == nullptr || reader->Read(nullptr, project->GetGeometry(), nullptr, false) != kx::kGeometryReadDone)
            std::abort();
        Place(cell);
    }
    // area: the machine's working area along X and Y, in mm.
    void Open(double ball, double area)
    {
        cutter.SetShape(kx::CutterType_Ball, ball, 0.0, 45.0);
        cutter.SetCuttingLength(30.0);
        machine.SetWorkingArea(area, area, 100);
        project = std::make_unique<kx::KxProject>("", "part", "operation", &machine, &cutter, false, &clock);
    }
    void Place(double cell)
    {
        project->GetActivePart()->UpdateBoundingBox(true, true);
        Op().SetPrecision(cell, cell, 1);
        Op().ResetSegmentToPart();
    }
    kx::Operation& Op() const { return *static_cast<kx::Operation*>(project->GetActivePart()->GetOperation(0)); }
};

// Built once each for all the benchmarks here.
SmoothRelief& Large()
{
    static SmoothRelief relief(707, 400.0, 400.0 / 707.0, 6.0, 0.2);
    return relief;
}

SmoothRelief& FromStl()
{
    static const kxbench::WavySurfaceStl file;
    static SmoothRelief relief(file.Path(), 3.0, 0.2);
    return relief;
}

SmoothRelief& Small()
{
    static SmoothRelief relief(200, 100.0, 1.0, 3.0, 0.1);
    return relief;
}

// Runs the finish on `threads`; with cleanUpOnly the iteration's time is
// the clean-up's alone.
void SmoothFinish(benchmark::State& state, SmoothRelief& relief, bool cleanUpOnly)
{
    kx::CalculationThreadMode = 0;
    kx::Operation& op = relief.Op();
    const int threads = static_cast<int>(state.range(0));
    op.GetZGrid()->SetThreadCount(threads);
    op.GetInterZGrid()->SetThreadCount(threads);
    double cleanUp = 0.0, whole = 0.0, cleanUpCpu = 0.0, wholeCpu = 0.0;
    double zGrid = 0.0, centres = 0.0, passes = 0.0;
    std::int64_t movements = 0, corners = 0;
    kx::Toolpath_Parallel::ChunkCounts chunks;
    for (auto _ : state) {
        op.GetZGrid()->SetModified(true);
        op.GetToolpath()->Invalidate(true);
        relief.clock.Reset();
        const auto start = kx::bench::StageClock::Clock::now();
        const double startCpu = kx::bench::StageClock::CpuNow();
        if (op.CalculateToolpaths(false) != kx::kCalculationDone) {
            state.SkipWithError("the calculation failed");
            return;
        }
        const auto end = kx::bench::StageClock::Clock::now();
        const double endCpu = kx::bench::StageClock::CpuNow();
        const double c = relief.clock.Between(kx::kMessageOptimizeToolpath, -1, end);
        cleanUpCpu += relief.clock.CpuBetween(kx::kMessageOptimizeToolpath, -1, endCpu);
        wholeCpu += endCpu - startCpu;
        cleanUp += c;
        zGrid += relief.clock.Between(kx::kMessageZValues, kx::kMessageCutterCorrections, end);
        centres += relief.clock.Between(kx::kMessageCutterCorrections, kx::kMessageCreateToolpath2, end);
        passes += relief.clock.Between(kx::kMessageCreateToolpath2, kx::kMessageOptimizeToolpath, end);
        whole += std::chrono::duration<double>(end - start).count();
        if (cleanUpOnly)
            state.SetIterationTime(c);
        movements = op.GetToolpath()->GetMovementCount();
        if (const auto* square = dynamic_cast<const kx::Toolpath3DSquare_Base*>(op.GetToolpath()))
            corners = square->GetWallCornerCount();
        if (const auto* parallel = dynamic_cast<const kx::Toolpath_Parallel*>(op.GetToolpath()))
            chunks = parallel->GetChunkCounts();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["movements"] = static_cast<double>(movements);
    state.counters["corners"] = static_cast<double>(corners);
    state.counters["chunks_taken"] = chunks.taken;
    state.counters["chunks_walked_again"] = chunks.walkedAgain;
    state.counters["cleanup_s"] = cleanUp / n;
    state.counters["zgrid_s"] = zGrid / n;
    state.counters["centres_s"] = centres / n;
    state.counters["passes_s"] = passes / n;
    state.counters["whole_s"] = whole / n;
    state.counters["cleanup_cpu_s"] = cleanUpCpu / n;
    state.counters["whole_cpu_s"] = wholeCpu / n;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["checksum"] = kx::bench::MovementChecksum(*op.GetToolpath());
}

void BM_SmoothReliefParallelFinishMillionFacets(benchmark::State& state)
{
    SmoothFinish(state, Large(), false);
}

void BM_SmoothReliefCleanUpMillionFacets(benchmark::State& state)
{
    SmoothFinish(state, Large(), true);
}

void BM_SmoothReliefStlParallelFinish(benchmark::State& state)
{
    SmoothFinish(state, FromStl(), false);
}

void BM_SmoothReliefParallelFinishFine(benchmark::State& state)
{
    SmoothFinish(state, Small(), false);
}

} // namespace

BENCHMARK(BM_SmoothReliefParallelFinishMillionFacets)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SmoothReliefCleanUpMillionFacets)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_SmoothReliefStlParallelFinish)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SmoothReliefParallelFinishFine)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
