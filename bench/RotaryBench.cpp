// A part on the rotation axis: a ribbed cylinder of 1M triangles, 100 mm
// long and 49 mm across, at 1 degree per angle step (361 slices) with
// a 3 mm ball cutter, inline on the calling thread. Argument 1: the Z-grid
// slices alone; 0: the whole job with the parallel strategy around the axis
// and its clean-up.
//
// A sphere of 65k facets on the rotation axis, finished with parallel
// lines along X or along Y round it, whose moves are each judged against
// the turned facets (tilted on a 5th axis, where it tilts the rotation
// axis). Arguments: the strategy code, the threads and the tilt in
// degrees.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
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
#include "support/SphereMesh.h"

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

// A part on the rotation axis of a 4-axis machine, milled with a ball
// cutter, calculated inline.
struct RotaryJob {
    kx::Cutter cutter;
    kx::MillingMachine machine;
    std::unique_ptr<kx::KxProject> project;

    RotaryJob(double diameter, double cuttingLength)
    {
        kx::CalculationThreadMode = 0;
        cutter.SetShape(kx::CutterType_Ball, diameter, 0.0, 45.0);
        cutter.SetCuttingLength(cuttingLength);
        machine.SetWorkingArea(300, 300, 100);
        machine.SetRotationAxis(true, 0.0);
        project = std::make_unique<kx::KxProject>("", "part", "operation", &machine, &cutter, false, nullptr);
        part().SetOperationsType(kx::OperationsType_RotationAxis);
    }
    kx::Part& part() { return *project->GetActivePart(); }
    kx::Operation& op() { return *static_cast<kx::Operation*>(part().GetOperation(0)); }
    // Calculates the operation afresh at each of the state's turns; its
    // movements, none when it failed.
    std::int64_t Calculate(benchmark::State& state, bool gridOnly)
    {
        std::int64_t movements = 0;
        for (auto _ : state) {
            op().InvalidateGrids();
            if (op().CalculateToolpaths(gridOnly) != kx::kCalculationDone) {
                state.SkipWithError("the calculation failed");
                return 0;
            }
            movements = op().GetToolpath()->GetMovementCount();
        }
        state.counters["facets"] = static_cast<double>(op().GetNumberOfFacets());
        state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
        return movements;
    }
};

void BM_RotationAxisMillionFacets(benchmark::State& state)
{
    const bool gridOnly = state.range(0) != 0;
    RotaryJob job(3.0, 30.0);
    kx::Operation& op = job.op();
    // The toolpath distance fitted to the cutter, and the radius at which
    // its chord makes 360 steps.
    const double b = op.FitDistanceToCutter(0.44);
    AddRibbedCylinder(*job.project->GetGeometry(), b / 2.0 / std::tan(kx::kPi / 359.5));
    job.part().UpdateBoundingBox(true, true);
    op.SetPrecision(b, b, 1);
    op.ResetSegmentToPart();
    if (std::fabs(op.GetRotaryAngleStep() - 1.0) > 1e-9) {
        state.SkipWithError("the angle step is not 1 degree");
        return;
    }
    const std::int64_t movements = job.Calculate(state, gridOnly);
    state.counters["slices"] = 360.0 / op.GetRotaryAngleStep() + 1.0;
    state.counters["movements"] = gridOnly ? 0.0 : static_cast<double>(movements);
}

void BM_RotationAxisSphereFinish(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(1));
    const auto tilt = static_cast<double>(state.range(2));
    RotaryJob job(6.0, 40.0);
    if (tilt != 0.0) {
        job.machine.Set5thAxis(true, 0.0);
        job.part().SetOperationsType(kx::OperationsType_RotationAnd5thAxis);
    }
    kx::Operation& op = job.op();
    op.SetTiltAngle(tilt);
    kxtest::AddSphere(*job.project->GetGeometry(), 20.0, 128, 256);
    job.part().UpdateBoundingBox(true, true);
    op.SetPrecision(0.5, 0.5, 1);
    job.part().SetSegmentRange(2, 0, 0, 0, 0, 0, 0, 0, 360);
    op.ResetSegmentToPart();
    op.SetStrategy(static_cast<int>(state.range(0)));
    op.GetZGrid()->SetThreadCount(threads);
    op.GetInterZGrid()->SetThreadCount(threads);
    state.counters["movements"] = static_cast<double>(job.Calculate(state, false));
    state.counters["threads"] = threads;
    state.counters["tilt"] = tilt;
}

} // namespace

BENCHMARK(BM_RotationAxisMillionFacets)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RotationAxisSphereFinish)
    ->Args({kx::Strategy_ParallelX, 1, 0})
    ->Args({kx::Strategy_ParallelY, 1, 0})
    ->Args({kx::Strategy_ParallelX, 4, 0})
    ->Args({kx::Strategy_ParallelY, 4, 0})
    ->Args({kx::Strategy_ParallelX, 1, 35})
    ->Args({kx::Strategy_ParallelY, 1, 35})
    ->Args({kx::Strategy_ParallelX, 4, 35})
    ->Args({kx::Strategy_ParallelY, 4, 35})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
