// Waterline tracing of a relief of 86 x 43 mm at 0.2 mm: the tool-centre grid
// of a 3 mm ball over a smooth relief meshed with 14,884 triangles, stretched
// to about 30 mm in height, cut at 14 levels 2 mm apart from the top.
//
// BM_Waterline: each level traced and cleared by offset rings 1 mm apart (a
// distance factor of 5); levels run on separate threads, each with its own
// tracer and position registry.
//
// BM_WaterlineStrategy: the waterline strategy itself, top to bottom,
// clearing every third level by rings: its whole movement list, on the
// calling thread.

#include "calc/CalculationDriver.h"
#include "calc/CutterZGrid.h"
#include "calc/InterZGrid.h"
#include "calc/Toolpath_Waterline.h"
#include "calc/Waterline.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "ReliefMesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kCell = 0.2;
constexpr int kSegmentRows = 431;
constexpr int kSegmentColumns = 216;
constexpr int kLevels = 14;
constexpr double kLevelDistance = 2.0;

using kx::bench::MeshHeight;

// The relief stretched four times in height (about 30 mm), so that 14
// levels 2 mm apart all cross it.
constexpr double kStretch = 4.0;

// The tool-centre grid of the stretched relief, built once; the cells the
// sweep leaves without a height lie at its lowest, as an ambient area does.
struct ReliefToolCentre {
    kx::InterZGrid grid{nullptr, false};
    double lowest = 0.0;
    double highest = 0.0;

    ReliefToolCentre()
    {
        kx::CutterZGrid cutter{nullptr};
        kx::CutterShape shape;
        shape.type = 3;
        shape.diameter = 3.0;
        constexpr int cells = 17;
        cutter.BuildShape(cells, cells, kCell, kCell, shape, false);
        const int offset = (cells + 1) / 2;
        const int rows = kSegmentRows + 2 * offset;
        const int columns = kSegmentColumns + 2 * offset;
        kx::DoubleArray2D geometry;
        geometry.Create(rows, columns, 0.0);
        for (int r = offset; r < rows - offset; ++r)
            for (int c = offset; c < columns - offset; ++c)
                geometry.Set(r, c, kStretch * MeshHeight((r - offset) * kCell, (c - offset) * kCell));
        std::vector<double> rowFloor(static_cast<std::size_t>(rows), 0.0);
        kx::ToolCentreSweep sweep;
        sweep.geometry = &geometry;
        sweep.cutter = &cutter;
        sweep.rowFloor = rowFloor.data();
        sweep.offsetX = offset;
        sweep.offsetY = offset;
        sweep.columnStart = offset;
        sweep.columnEnd = columns - offset - 1;
        sweep.threads = 8;
        grid.Create(kSegmentRows, kSegmentColumns, std::numeric_limits<double>::lowest());
        lowest = std::numeric_limits<double>::max();
        highest = std::numeric_limits<double>::lowest();
        grid.Sweep(sweep, nullptr, 0, 100, lowest, highest);
        lowest = std::numeric_limits<double>::max();
        for (int r = 0; r < grid.GetRowCount(); ++r)
            for (int c = 0; c < grid.GetColumnCount(); ++c)
                if (grid.Get(r, c) > std::numeric_limits<double>::lowest())
                    lowest = std::min(lowest, grid.Get(r, c));
        grid.ClampBelow(lowest, lowest);
    }
};

// The strategy reshapes only its own copies of the grid, so one grid serves
// every run.
ReliefToolCentre& ToolCentre()
{
    static ReliefToolCentre relief;
    return relief;
}

void TraceLevel(const kx::DoubleArray2D& toolCentre, double level, std::int64_t& positions)
{
    kx::PositionAllocRegistry registry;
    kx::TracingSettings tracing;
    tracing.thinningFactor = 5;
    kx::WaterlineSettings settings;
    settings.distanceFactor = 5;
    settings.diameter = 3.0;
    settings.toolpathDistance = 1.0;
    settings.cellX = kCell;
    settings.cellY = kCell;
    settings.ambientLevel = std::numeric_limits<double>::lowest();
    kx::Waterline tracer(registry, tracing, settings);
    tracer.Trace(toolCentre, level, false);
    positions = 0;
    for (std::int64_t i = 0; i < tracer.GetContourCount(); ++i)
        positions += tracer.GetPositionCount(i);
    kx::DoubleArray2D rings;
    rings.Create(toolCentre.GetRowCount(), toolCentre.GetColumnCount());
    rings.CopyFrom(toolCentre);
    tracer.TraceOffsets(rings, level, false);
    for (const kx::ContourPositionList& chain : tracer.GetChains())
        for (const kx::ArrayPositionList* list : chain.lists)
            positions += list->GetCount();
    tracer.Clear();
    registry.FreeAll();
}

void BM_Waterline(benchmark::State& state)
{
    const double top = ToolCentre().highest;
    const kx::InterZGrid& grid = ToolCentre().grid;
    const int threads = static_cast<int>(state.range(0));
    std::vector<std::int64_t> positions(kLevels, 0);
    for (auto _ : state) {
        std::atomic<int> next{0};
        auto work = [&]() {
            for (int i = next++; i < kLevels; i = next++)
                TraceLevel(grid, top - kLevelDistance * (i + 0.5), positions[static_cast<std::size_t>(i)]);
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(work);
        work();
        for (std::thread& t : pool)
            t.join();
        benchmark::DoNotOptimize(positions.data());
    }
    std::int64_t total = 0;
    for (std::int64_t p : positions)
        total += p;
    state.counters["positions"] = static_cast<double>(total);
    state.counters["cells"] = static_cast<double>(grid.GetRowCount()) * grid.GetColumnCount();
}

// A project whose operation holds the stretched relief's mesh and the
// strategy's parameters.
struct StrategyProject {
    kx::Cutter cutter;
    kx::MillingMachine machine;
    std::unique_ptr<kx::KxProject> project;
    kx::Operation* operation = nullptr;

    StrategyProject()
    {
        cutter.SetShape(kx::CutterType_Ball, 3.0, 0.0, 45.0);
        cutter.SetCuttingLength(40.0);
        machine.SetWorkingArea(300, 300, 100);
        project = std::make_unique<kx::KxProject>("", "part", "operation", &machine, &cutter, false, nullptr);
        kx::Geometry& mesh = *project->GetGeometry();
        constexpr int kQuadsX = 122;
        constexpr int kQuadsY = 61;
        auto p = [](int i, int j) {
            const double x = 86.0 * i / kQuadsX, y = 43.0 * j / kQuadsY;
            return kx::Point3D(x, y, kStretch * kx::bench::Relief(x, y));
        };
        for (int i = 0; i < kQuadsX; ++i)
            for (int j = 0; j < kQuadsY; ++j) {
                mesh.AddFacetByPoints(p(i, j), p(i + 1, j), p(i + 1, j + 1), 0, 0, 0, true);
                mesh.AddFacetByPoints(p(i, j), p(i + 1, j + 1), p(i, j + 1), 0, 0, 0, true);
            }
        kx::Part& part = *project->GetActivePart();
        part.UpdateBoundingBox(true, true);
        operation = static_cast<kx::Operation*>(part.GetOperation(0));
        // Rings and thinning every 1 mm over cells of 0.2 mm.
        operation->SetPrecision(1.0, 1.0, 5);
        operation->ResetSegmentToPart();
        operation->SetStrategy(kx::Strategy_WaterlineDown);
        operation->SetDirection(1);
        operation->SetWaterlineDistance(kLevelDistance);
        operation->SetRoughingLayer(1, 3 * kLevelDistance);
    }
};

void BM_WaterlineStrategy(benchmark::State& state)
{
    static StrategyProject setup;
    kx::InterZGrid& grid = ToolCentre().grid;
    const double lowest = ToolCentre().lowest;
    const double highest = ToolCentre().highest;
    kx::CalculationThreadMode = 0;
    std::int64_t movements = 0;
    for (auto _ : state) {
        kx::Toolpath_Waterline strategy(setup.operation);
        strategy.SetupOptions(&grid, false, false, false, lowest, highest);
        const int result = strategy.Calculate(0, 100);
        if (result != kx::kCalculationDone) {
            state.SkipWithError(("the strategy ended with result " + std::to_string(result)).c_str());
            return;
        }
        movements = strategy.GetMovementCount();
    }
    state.counters["levels"] = std::floor((highest - lowest) / kLevelDistance) + 1;
    state.counters["cells"] = static_cast<double>(grid.GetRowCount()) * grid.GetColumnCount();
    state.counters["movements"] = static_cast<double>(movements);
}

} // namespace

BENCHMARK(BM_WaterlineStrategy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: threads.
BENCHMARK(BM_Waterline)->Arg(1)->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
