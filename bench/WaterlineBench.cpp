// Waterline tracing of a relief of 86 x 43 mm at 0.2 mm: the tool-centre grid
// of a 3 mm ball over a smooth relief meshed with 14,884 triangles, cut at 14
// levels 2 mm apart from the top, each level traced and cleared by offset
// rings 1 mm apart (a distance factor of 5). Levels run on separate threads,
// each with its own tracer and position registry.

#include "calc/CutterZGrid.h"
#include "calc/InterZGrid.h"
#include "calc/Waterline.h"
#include "ReliefMesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr double kCell = 0.2;
constexpr int kSegmentRows = 431;
constexpr int kSegmentColumns = 216;
constexpr int kLevels = 14;
constexpr double kLevelDistance = 2.0;

using kx::bench::MeshHeight;

// The tool-centre grid, built once.
const kx::InterZGrid& ToolCentreGrid(double& top)
{
    static kx::InterZGrid grid(nullptr, false);
    static double highest = 0.0;
    if (grid.GetRowCount() == 0) {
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
                geometry.Set(r, c, MeshHeight((r - offset) * kCell, (c - offset) * kCell));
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
        double lowest = std::numeric_limits<double>::max();
        grid.Sweep(sweep, nullptr, 0, 100, lowest, highest);
    }
    top = highest;
    return grid;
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
    double top = 0.0;
    const kx::InterZGrid& grid = ToolCentreGrid(top);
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

} // namespace

// Argument: threads.
BENCHMARK(BM_Waterline)->Arg(1)->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
