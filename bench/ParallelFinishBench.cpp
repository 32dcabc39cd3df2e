// The exact heights set up over a relief of 999,698 triangles (707 x 707
// quads on 400 x 400 mm) with a 6 mm ball cutter, read from the part and
// made ready on 1 and 8 threads: what the parallel finish pays before
// it lowers its first sample beside a wall.
//
// The whole parallel finish of a relief of 999,698 triangles (707 x 707
// quads on 400 x 400 mm) at 0.2 mm cells with a 6 mm ball cutter, inline on
// the calling thread, its grids and stages on 1, 2, 4 and 8 threads: Z-grid,
// cutter grid, tool-centre grid, skip map, strategy and clean-up. The stage
// times are taken where the calculation announces each stage; the checksum
// of the movement list is the same on every thread count.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "calc/CalculationDriver.h"
#include "calc/CutterZGrid.h"
#include "calc/ExactToolCentre.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "calc/Toolpath_Parallel.h"
#include "common/ProgressObserver.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "StageClock.h"

namespace {

using Clock = kx::bench::StageClock::Clock;

struct Relief {
    kx::bench::StageClock clock;
    kx::Cutter cutter;
    kx::MillingMachine machine;
    std::unique_ptr<kx::KxProject> project;

    Relief()
    {
        cutter.SetShape(kx::CutterType_Ball, 6.0, 0.0, 45.0);
        cutter.SetCuttingLength(30.0);
        machine.SetWorkingArea(300, 300, 100);
        project = std::make_unique<kx::KxProject>("", "part", "operation", &machine, &cutter, false, &clock);
        constexpr int kQuads = 707;
        constexpr double kSize = 400.0;
        auto p = [](int i, int j) {
            const double x = kSize * i / kQuads, y = kSize * j / kQuads;
            return kx::Point3D(x, y,
                               10.0 + 4.0 * std::sin(x / 13.0) * std::cos(y / 9.0) + 1.5 * std::sin(x / 2.9 + y / 4.1) +
                                   0.5 * std::cos(x / 1.3) * std::sin(y / 1.1));
        };
        kx::Geometry& mesh = *project->GetGeometry();
        for (int i = 0; i < kQuads; ++i)
            for (int j = 0; j < kQuads; ++j) {
                mesh.AddFacetByPoints(p(i, j), p(i + 1, j), p(i + 1, j + 1), 0, 0, 0, true);
                mesh.AddFacetByPoints(p(i, j), p(i + 1, j + 1), p(i, j + 1), 0, 0, 0, true);
            }
        kx::Part& part = *project->GetActivePart();
        part.UpdateBoundingBox(true, true);
        Op().SetPrecision(0.2, 0.2, 1);
        Op().ResetSegmentToPart();
    }
    kx::Operation& Op() const { return *static_cast<kx::Operation*>(project->GetActivePart()->GetOperation(0)); }
};

// Built once for all the benchmarks here.
Relief& TheRelief()
{
    static Relief relief;
    return relief;
}

std::uint64_t Checksum(const kx::Toolpath23D_Base& toolpath)
{
    // FNV-1a over the bytes of every movement.
    std::uint64_t h = 1469598103934665603ull;
    for (std::int64_t i = 0; i < toolpath.GetMovementCount(); ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&toolpath.GetMovement(i));
        for (std::size_t k = 0; k < sizeof(kx::CUTTERMOVEMENT); ++k)
            h = (h ^ bytes[k]) * 1099511628211ull;
    }
    return h;
}

// Argument: threads.
void BM_ParallelFinishMillionFacets(benchmark::State& state)
{
    Relief& relief = TheRelief();
    kx::CalculationThreadMode = 0;
    kx::Operation& op = relief.Op();
    const int threads = static_cast<int>(state.range(0));
    op.GetZGrid()->SetThreadCount(threads);
    op.GetInterZGrid()->SetThreadCount(threads);
    double zGrid = 0.0, toolCentre = 0.0, strategy = 0.0, cleanUp = 0.0;
    std::uint64_t checksum = 0;
    std::int64_t movements = 0;
    std::int64_t lowered = 0;
    kx::Toolpath_Parallel::ChunkCounts chunks;
    for (auto _ : state) {
        op.GetZGrid()->SetModified(true);
        op.GetToolpath()->Invalidate(true);
        relief.clock.Reset();
        const int result = op.CalculateToolpaths(false);
        const Clock::time_point end = Clock::now();
        if (result != kx::kCalculationDone) {
            state.SkipWithError("the calculation failed");
            return;
        }
        zGrid += relief.clock.Between(kx::kMessageZValues, kx::kMessageCutterCorrections, end);
        toolCentre += relief.clock.Between(kx::kMessageCutterCorrections, kx::kMessageCreateToolpath2, end);
        strategy += relief.clock.Between(kx::kMessageCreateToolpath2, kx::kMessageOptimizeToolpath, end);
        cleanUp += relief.clock.Between(kx::kMessageOptimizeToolpath, -1, end);
        // The checksum reads every byte of the list: not part of the finish.
        state.PauseTiming();
        movements = op.GetToolpath()->GetMovementCount();
        checksum = Checksum(*op.GetToolpath());
        if (const auto* parallel = dynamic_cast<const kx::Toolpath_Parallel*>(op.GetToolpath())) {
            chunks = parallel->GetChunkCounts();
            lowered = parallel->GetLoweredSampleCount();
        }
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["zgrid_s"] = zGrid / n;
    state.counters["toolcentre_s"] = toolCentre / n;
    state.counters["strategy_s"] = strategy / n;
    state.counters["cleanup_s"] = cleanUp / n;
    state.counters["movements"] = static_cast<double>(movements);
    // The samples lowered to the exact cutter's height beside walls.
    state.counters["lowered"] = static_cast<double>(lowered);
    // The strategy's chunks of passes taken as walked on their threads, and
    // those walked again after the one before.
    state.counters["chunks_taken"] = chunks.taken;
    state.counters["chunks_again"] = chunks.walkedAgain;
    // The low 32 bits, exact in a counter.
    state.counters["checksum"] = static_cast<double>(checksum & 0xFFFFFFFFu);
}

} // namespace

BENCHMARK(BM_ParallelFinishMillionFacets)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace {

// Argument: threads.
void BM_ExactHeightsSetUpMillionFacets(benchmark::State& state)
{
    Relief& relief = TheRelief();
    kx::Operation& op = relief.Op();
    const int threads = static_cast<int>(state.range(0));
    const kx::CutterFlutes flutes(kx::CutterZGrid::ShapeOf(op));
    double read = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        kx::ExactToolCentre::TriangleList triangles = kx::ExactToolCentre::PartTriangles(op, threads);
        read += std::chrono::duration<double>(Clock::now() - start).count();
        const kx::ExactToolCentre heights(flutes, std::move(triangles), threads);
        benchmark::DoNotOptimize(&heights);
    }
    // The part of the time spent reading the facets.
    state.counters["read_s"] = read / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_ExactHeightsSetUpMillionFacets)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
