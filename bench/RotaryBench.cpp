// A part on the rotation axis: a ribbed cylinder of 1M triangles, 100 mm
// long and 49 mm across, at 1 degree per angle step (361 slices) with
// a 3 mm ball cutter, inline on the calling thread. Argument 1: the Z-grid
// slices alone; 0: the whole job with the parallel strategy around the axis
// and its clean-up.
//
// A sphere of 65k facets on the rotation axis, finished with parallel
// lines along X or along Y round it, whose moves are each judged against
// the turned facets. Arguments: the strategy code and the threads.

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

#include "calc/CalculationDriver.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace {

constexpr int kSectors = 1000;
constexpr int kStations = 499;
constexpr double kLength = 100.0;
double Surface(double radius, double x, double a)
{
    return radius + 1.5 * std::sin(6.0 * a) * std::cos(x / 9.0) + 0.5 * std::sin(x / 2.0 + 3.0 * a);
}

// The ribs stay below outer, which one small triangle reaches: the part's
// rotary radius is outer.
void AddRibbedCylinder(kx::Geometry& mesh, double outer)
{
    const double radius = outer - 2.5;
    auto point = [radius](int station, int sector) {
        const double x = kLength * station / kStations - kLength / 2;
        const double a = kx::kTwoPi * sector / kSectors;
        const double r = Surface(radius, x, a);
        return kx::Point3D(x, r * std::cos(a), r * std::sin(a));
    };
    for (int s = 0; s < kStations; ++s)
        for (int k = 0; k < kSectors; ++k) {
            mesh.AddFacetByPoints(point(s, k), point(s + 1, k), point(s + 1, k + 1), 0, 0, 0, true);
            mesh.AddFacetByPoints(point(s, k), point(s + 1, k + 1), point(s, k + 1), 0, 0, 0, true);
        }
    for (int end : {0, kStations}) {
        const kx::Point3D centre(kLength * end / kStations - kLength / 2, 0, 0);
        for (int k = 0; k < kSectors; ++k)
            mesh.AddFacetByPoints(centre, point(end, k), point(end, k + 1), 0, 0, 0, true);
    }
    mesh.AddFacetByPoints(kx::Point3D(0, outer, 0), kx::Point3D(1, outer - 1, 0), kx::Point3D(0, outer - 1, 1), 0, 0,
                          0, true);
}

void BM_RotationAxisMillionFacets(benchmark::State& state)
{
    const bool gridOnly = state.range(0) != 0;
    kx::CalculationThreadMode = 0;
    kx::Cutter cutter;
    cutter.SetShape(kx::CutterType_Ball, 3.0, 0.0, 45.0);
    cutter.SetCuttingLength(30.0);
    kx::MillingMachine machine;
    machine.SetWorkingArea(300, 300, 100);
    machine.SetRotationAxis(true, 0.0);
    kx::KxProject project("", "part", "operation", &machine, &cutter, false, nullptr);
    kx::Part& part = *project.GetActivePart();
    part.SetOperationsType(kx::OperationsType_RotationAxis);
    auto& op = *static_cast<kx::Operation*>(part.GetOperation(0));
    // The toolpath distance fitted to the cutter, and the radius at which
    // its chord makes 360 steps.
    const double b = op.FitDistanceToCutter(0.44);
    AddRibbedCylinder(*project.GetGeometry(), b / 2.0 / std::tan(kx::kPi / 359.5));
    part.UpdateBoundingBox(true, true);
    op.SetPrecision(b, b, 1);
    op.ResetSegmentToPart();
    if (std::fabs(op.GetRotaryAngleStep() - 1.0) > 1e-9) {
        state.SkipWithError("the angle step is not 1 degree");
        return;
    }
    std::int64_t movements = 0;
    for (auto _ : state) {
        op.InvalidateGrids();
        if (op.CalculateToolpaths(gridOnly) != kx::kCalculationDone) {
            state.SkipWithError("the calculation failed");
            return;
        }
        movements = op.GetToolpath()->GetMovementCount();
    }
    state.counters["facets"] = static_cast<double>(op.GetNumberOfFacets());
    state.counters["slices"] = 360.0 / op.GetRotaryAngleStep() + 1.0;
    state.counters["movements"] = gridOnly ? 0.0 : static_cast<double>(movements);
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}


// A closed sphere of radius r about the origin.
void AddSphere(kx::Geometry& mesh, double r, int rings, int sectors)
{
    auto point = [&](int ring, int sector) {
        const double lat = kx::kPi * ring / rings - kx::kHalfPi;
        const double lon = kx::kTwoPi * sector / sectors;
        return kx::Point3D(r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon), r * std::sin(lat));
    };
    for (int ring = 0; ring < rings; ++ring)
        for (int s = 0; s < sectors; ++s) {
            if (ring > 0)
                mesh.AddFacetByPoints(point(ring, s), point(ring, s + 1), point(ring + 1, s + 1), 0, 0, 0, true);
            if (ring + 1 < rings)
                mesh.AddFacetByPoints(point(ring, s), point(ring + 1, s + 1), point(ring + 1, s), 0, 0, 0, true);
        }
}

void BM_RotationAxisSphereFinish(benchmark::State& state)
{
    const int code = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    kx::CalculationThreadMode = 0;
    kx::Cutter cutter;
    cutter.SetShape(kx::CutterType_Ball, 6.0, 0.0, 45.0);
    cutter.SetCuttingLength(40.0);
    kx::MillingMachine machine;
    machine.SetWorkingArea(300, 300, 100);
    machine.SetRotationAxis(true, 0.0);
    kx::KxProject project("", "part", "operation", &machine, &cutter, false, nullptr);
    kx::Part& part = *project.GetActivePart();
    part.SetOperationsType(kx::OperationsType_RotationAxis);
    auto& op = *static_cast<kx::Operation*>(part.GetOperation(0));
    AddSphere(*project.GetGeometry(), 20.0, 128, 256);
    part.UpdateBoundingBox(true, true);
    op.SetPrecision(0.5, 0.5, 1);
    op.ResetSegmentToPart();
    part.SetSegmentRange(2, 0, 0, 0, 0, 0, 0, 0, 360);
    op.ResetSegmentToPart();
    op.SetStrategy(code);
    op.GetZGrid()->SetThreadCount(threads);
    op.GetInterZGrid()->SetThreadCount(threads);
    std::int64_t movements = 0;
    for (auto _ : state) {
        op.InvalidateGrids();
        if (op.CalculateToolpaths(false) != kx::kCalculationDone) {
            state.SkipWithError("the calculation failed");
            return;
        }
        movements = op.GetToolpath()->GetMovementCount();
    }
    state.counters["facets"] = static_cast<double>(op.GetNumberOfFacets());
    state.counters["movements"] = static_cast<double>(movements);
    state.counters["threads"] = threads;
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}

} // namespace

BENCHMARK(BM_RotationAxisMillionFacets)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RotationAxisSphereFinish)
    ->Args({kx::Strategy_ParallelX, 1})
    ->Args({kx::Strategy_ParallelY, 1})
    ->Args({kx::Strategy_ParallelX, 4})
    ->Args({kx::Strategy_ParallelY, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
