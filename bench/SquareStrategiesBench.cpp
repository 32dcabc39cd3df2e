// The block, crosswise and spiral strategies (and the parallel one beside
// them for comparison) over the relief of 86 x 43 mm meshed with 14,884
// triangles, at 0.2 mm with a 3 mm ball cutter, passes 0.4 mm apart sampled
// every 0.4 mm. The Z-grid is computed once before timing; each run times
// the tool-centre grid, the skip map, the strategy and the clean-up, inline
// on the calling thread (the tool-centre grid uses every core).

#include <benchmark/benchmark.h>

#include <memory>

#include "ReliefMesh.h"
#include "calc/CalculationDriver.h"
#include "calc/Toolpath3D_Base.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace {

constexpr int kQuadsX = 122;
constexpr int kQuadsY = 61;

struct ReliefJob {
    kx::Cutter cutter;
    kx::MillingMachine machine;
    std::unique_ptr<kx::KxProject> project;

    explicit ReliefJob(int code)
    {
        cutter.SetShape(kx::CutterType_Ball, 3.0, 0.0, 45.0);
        cutter.SetCuttingLength(30.0);
        machine.SetWorkingArea(300, 300, 100);
        project = std::make_unique<kx::KxProject>("", "part", "operation", &machine, &cutter, false, nullptr);
        kx::Geometry& mesh = *project->GetGeometry();
        const double qx = 86.0 / kQuadsX, qy = 43.0 / kQuadsY;
        auto p = [&](int i, int j) { return kx::Point3D(i * qx, j * qy, kx::bench::Relief(i * qx, j * qy)); };
        for (int i = 0; i < kQuadsX; ++i)
            for (int j = 0; j < kQuadsY; ++j) {
                mesh.AddFacetByPoints(p(i, j), p(i + 1, j), p(i + 1, j + 1), 0, 0, 0, true);
                mesh.AddFacetByPoints(p(i, j), p(i + 1, j + 1), p(i, j + 1), 0, 0, 0, true);
            }
        kx::Part& part = *project->GetActivePart();
        part.UpdateBoundingBox(true, true);
        Op().SetStrategy(code);
        // The parallel strategy walks passes 0.4 mm apart at 0.2 mm steps;
        // the others a grid of 0.2 mm with factors of 2.
        if (code == kx::Strategy_ParallelX)
            Op().SetPrecision(0.2, 0.4, 1);
        else
            Op().SetPrecision(0.4, 0.4, 2);
        Op().ResetSegmentToPart();
    }
    kx::Operation& Op() const { return *static_cast<kx::Operation*>(project->GetActivePart()->GetOperation(0)); }
};

void RunStrategy(benchmark::State& state, int code)
{
    kx::CalculationThreadMode = 0;
    ReliefJob job(code);
    if (job.Op().CalculateToolpaths(false) != kx::kCalculationDone) {
        state.SkipWithError("the calculation failed");
        return;
    }
    for (auto _ : state) {
        job.Op().GetToolpath()->Invalidate(true);
        if (job.Op().CalculateToolpaths(false) != kx::kCalculationDone) {
            state.SkipWithError("the calculation failed");
            return;
        }
    }
    state.counters["facets"] = 2.0 * kQuadsX * kQuadsY;
    state.counters["movements"] = static_cast<double>(job.Op().GetToolpath()->GetMovementCount());
}

void BM_ReliefParallel(benchmark::State& state) { RunStrategy(state, kx::Strategy_ParallelX); }
void BM_ReliefBlockOutsideIn(benchmark::State& state) { RunStrategy(state, kx::Strategy_BlockX); }
void BM_ReliefCrosswise(benchmark::State& state) { RunStrategy(state, kx::Strategy_Crosswise); }
void BM_ReliefSpiralOutsideIn(benchmark::State& state) { RunStrategy(state, kx::Strategy_SpiralIn); }

} // namespace

BENCHMARK(BM_ReliefParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReliefBlockOutsideIn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReliefCrosswise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReliefSpiralOutsideIn)->Unit(benchmark::kMillisecond)->UseRealTime();
