// The material-removal simulation of a parallel finish over a 200 x 200 mm
// part at the finest detail: 0.2 mm operation cells, 13 x 13 fine cells
// each (13,416 x 13,416 fine cells with the cutter's border), a 6 mm ball,
// rows 0.4 mm apart with a point every 0.2 mm (501,000 movements) on a
// wavy surface, so that every move stamps the full cutter along its walk.
// The argument is the number of passes: 126 cover a 50 mm strip.

#include "calc/CutterZGrid.h"
#include "calc/SimulationZGrid.h"
#include "calc/Toolpath23D_Base.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>

namespace {

class MovementList : public kx::Toolpath23D_Base {
public:
    kx::Operation_Base* GetOperation() const override { return nullptr; }
};

// The first `rows` passes (501 cover the part).
MovementList& ParallelFinish(int kRows)
{
    static MovementList list;
    list.Invalidate(true);
    {
        MovementList& l = list;
        constexpr int kPoints = 1000;
        for (int r = 0; r < kRows; ++r) {
            const double y = r * 0.4;
            for (int k = 0; k < kPoints; ++k) {
                const double x = (r % 2 ? kPoints - 1 - k : k) * 0.2;
                l.AddMovement(x, y, 5.0 + 3.0 * std::sin(0.05 * x) * std::cos(0.07 * y), 0);
            }
        }
    }
    return list;
}

void SimulateParallelFinish(benchmark::State& state)
{
    MovementList& path = ParallelFinish(static_cast<int>(state.range(0)));
    kx::CutterShape ball;
    ball.type = 3;
    ball.diameter = 6.0;
    ball.shaftDiameter = 6.0;
    kx::SimulationLayout layout;
    layout.subSampling = 13;
    layout.cellSizeX = 0.2;
    layout.cellSizeY = 0.2;
    layout.offsetX = 13 * 16;
    layout.offsetY = 13 * 16;
    layout.cellsX = (1000 + 32) * 13;
    layout.cellsY = (1000 + 32) * 13;
    layout.top = 10.0;
    layout.clearance = 20.0;
    for (auto _ : state) {
        kx::SimulationZGrid grid(nullptr);
        grid.SetThreadCount(0);
        if (!grid.SetUp(layout, ball)) {
            state.SkipWithError("out of memory");
            return;
        }
        benchmark::DoNotOptimize(grid.Stamp(path, nullptr, false, 0, 100));
        benchmark::DoNotOptimize(grid.Get(6000, 6000));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["movements"] = static_cast<double>(path.GetMovementCount());
}

BENCHMARK(SimulateParallelFinish)->Arg(126)->Arg(501)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
