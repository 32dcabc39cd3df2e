// A parallel finish over a relief with steep walls, 86 x 43 mm and 27 mm
// high (15,624 triangles), at 3/31 mm with a 3 mm ball cutter (or a flat
// end or a V), inline on the calling thread, its grids and stages on 1, 2,
// 4 and 8 threads (the argument). The whole calculation from the mesh to the cleaned movement
// list, corner points at the walls included, with the time of the clean-up
// after the strategy. The waterline finish of the same relief on 1, 2, 4 and 8
// threads; the radial and circular finishes walk its polar grid on every
// core. The same relief as a scan gives it, meshed finer with noise on every
// vertex, finished in parallel passes and crosswise on 8 threads: the
// movement count is the program's length.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "calc/CalculationDriver.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3DRound_Base.h"
#include "calc/Toolpath3DSquare_Base.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "MovementChecksum.h"
#include "StageClock.h"

namespace {

// Rolling ground with plateaus that rise 17 mm within a fraction of a
// millimetre: walls of 85 degrees and more between neighbouring vertices.
double SteepRelief(double x, double y)
{
    const double ground = 6.0 + 4.0 * std::sin(x / 7.0) * std::cos(y / 5.0) + 2.0 * std::sin(x / 2.3 + y / 3.1);
    const double plateau = std::sin(x / 9.0) * std::cos(y / 6.0) + 0.3 * std::sin(y / 2.0);
    return ground + 17.0 * std::clamp((plateau - 0.2) / 0.03, 0.0, 1.0);
}

// How the relief is meshed: quads along X and Y, and how far each vertex
// may lie off the surface, as a scanner's noise leaves it.
struct Mesh {
    int quadsX;
    int quadsY;
    double noise;
};
constexpr Mesh kModelled{124, 63, 0.0};
// Five times finer, each vertex up to 0.02 mm off: 184,900 triangles.
constexpr Mesh kScanned{430, 215, 0.02};

// The same offset for a vertex on every run, from -noise to noise.
double NoiseAt(int i, int j, double noise)
{
    std::uint32_t h = static_cast<std::uint32_t>(i) * 73856093u ^ static_cast<std::uint32_t>(j) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return noise * (2.0 * static_cast<double>(h % 10001u) / 10000.0 - 1.0);
}

void AddSteepRelief(kx::Geometry& mesh, const Mesh& how)
{
    const double qx = 86.0 / how.quadsX, qy = 43.0 / how.quadsY;
    auto p = [&](int i, int j) {
        return kx::Point3D(i * qx, j * qy, SteepRelief(i * qx, j * qy) + NoiseAt(i, j, how.noise));
    };
    for (int i = 0; i < how.quadsX; ++i)
        for (int j = 0; j < how.quadsY; ++j) {
            mesh.AddFacetByPoints(p(i, j), p(i + 1, j), p(i + 1, j + 1), 0, 0, 0, true);
            mesh.AddFacetByPoints(p(i, j), p(i + 1, j + 1), p(i, j + 1), 0, 0, 0, true);
        }
}

// A 3 mm ball unless told otherwise.
struct Shape {
    int type = kx::CutterType_Ball;
    double diameter = 3.0;
    double angle = 45.0;
};

// Passes 3/31 mm apart with samples as far apart, unless a step is given.
void SteepReliefFinish(benchmark::State& state, int strategy, int threads, const Shape& shape = {},
                       const Mesh& how = kModelled, double step = 0.0)
{
    kx::CalculationThreadMode = 0;
    kx::Cutter cutter;
    cutter.SetShape(shape.type, shape.diameter, 0.0, shape.angle);
    cutter.SetCuttingLength(40.0);
    kx::MillingMachine machine;
    machine.SetWorkingArea(300, 300, 100);
    kx::bench::StageClock clock;
    kx::KxProject project("", "part", "operation", &machine, &cutter, false, &clock);
    AddSteepRelief(*project.GetGeometry(), how);
    kx::Part& part = *project.GetActivePart();
    part.UpdateBoundingBox(true, true);
    auto& op = *static_cast<kx::Operation*>(part.GetOperation(0));
    op.SetPrecision(step > 0.0 ? step : 3.0 / 31.0, 3.0 / 31.0, 1);
    op.ResetSegmentToPart();
    op.SetStrategy(strategy);
    op.GetZGrid()->SetThreadCount(threads);
    op.GetInterZGrid()->SetThreadCount(threads);
    std::int64_t movements = 0;
    std::int64_t corners = 0;
    std::int64_t lowered = 0;
    double zGrid = 0.0, toolCentre = 0.0, strategyTime = 0.0, cleanUp = 0.0;
    for (auto _ : state) {
        op.GetToolpath()->Invalidate(true);
        op.GetZGrid()->SetModified(true);
        clock.Reset();
        if (op.CalculateToolpaths(false) != kx::kCalculationDone) {
            state.SkipWithError("the calculation failed");
            return;
        }
        const auto end = kx::bench::StageClock::Clock::now();
        zGrid += clock.Between(kx::kMessageZValues, kx::kMessageCutterCorrections, end);
        toolCentre += clock.Between(kx::kMessageCutterCorrections, kx::kMessageCreateToolpath2, end);
        strategyTime += clock.Between(kx::kMessageCreateToolpath2, kx::kMessageOptimizeToolpath, end);
        cleanUp += clock.Between(kx::kMessageOptimizeToolpath, -1, end);
        movements = op.GetToolpath()->GetMovementCount();
        if (const auto* square = dynamic_cast<const kx::Toolpath3DSquare_Base*>(op.GetToolpath())) {
            corners = square->GetWallCornerCount();
            lowered = square->GetLoweredSampleCount();
        }
        else if (const auto* round = dynamic_cast<const kx::Toolpath3DRound_Base*>(op.GetToolpath()))
            corners = round->GetWallCornerCount();
    }
    state.counters["facets"] = 2.0 * how.quadsX * how.quadsY;
    state.counters["movements"] = static_cast<double>(movements);
    state.counters["corners"] = static_cast<double>(corners);
    // The samples lowered to the exact cutter's height beside walls.
    state.counters["lowered"] = static_cast<double>(lowered);
    const double n = static_cast<double>(state.iterations());
    state.counters["zgrid_s"] = zGrid / n;
    state.counters["toolcentre_s"] = toolCentre / n;
    state.counters["strategy_s"] = strategyTime / n;
    state.counters["cleanup_s"] = cleanUp / n;
    state.counters["checksum"] = kx::bench::MovementChecksum(*op.GetToolpath());
}

void BM_SteepReliefParallelFinish(benchmark::State& state)
{
    SteepReliefFinish(state, kx::Strategy_ParallelX, static_cast<int>(state.range(0)));
}

// The same with flutes that end at an edge or a point, whose bound on
// gentle ground the clean-up checks along the moves' slopes: a 2 mm flat
// end (first argument 0) or a 4 mm V of 60 degrees (1), on the second
// argument's threads.
void BM_SteepReliefParallelFinishEdged(benchmark::State& state)
{
    const Shape shape =
        state.range(0) == 0 ? Shape{kx::CutterType_Flat, 2.0, 45.0} : Shape{kx::CutterType_Conic, 4.0, 30.0};
    SteepReliefFinish(state, kx::Strategy_ParallelX, static_cast<int>(state.range(1)), shape);
}

void BM_SteepReliefWaterline(benchmark::State& state)
{
    SteepReliefFinish(state, kx::Strategy_WaterlineDown, static_cast<int>(state.range(0)));
}

// The argument: 12 radial, 14 circular; the grids on every core.
void BM_SteepReliefRoundFinish(benchmark::State& state)
{
    SteepReliefFinish(state, static_cast<int>(state.range(0)), 0);
}

// The scanned relief's parallel finish (argument 0) and its crosswise finish
// with samples 0.3 mm apart (4), on 8 threads.
void BM_SteepScannedReliefFinish(benchmark::State& state)
{
    const bool crosswise = state.range(0) == kx::Strategy_Crosswise;
    SteepReliefFinish(state, static_cast<int>(state.range(0)), 8, Shape{}, kScanned, crosswise ? 0.3 : 0.0);
}

} // namespace

BENCHMARK(BM_SteepReliefParallelFinish)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SteepReliefParallelFinishEdged)
    ->Args({0, 1})
    ->Args({0, 8})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SteepReliefWaterline)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SteepReliefRoundFinish)->Arg(12)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SteepScannedReliefFinish)
    ->Arg(kx::Strategy_ParallelX)
    ->Arg(kx::Strategy_Crosswise)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
