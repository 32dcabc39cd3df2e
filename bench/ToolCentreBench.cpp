// The tool-centre grid of a relief of 86 x 43 mm at 0.1 mm. The Z-grid is
// synthesised directly: a mesh of 123 x 62 vertices (14,884 triangles, two
// per quad) over a smooth relief, each cell holding the mesh's height at its
// centre, with a border of ambient cells as wide as the cutter's half. The
// tight sweep gives each cell a plane: the relief's slope across its two
// neighbours (the ambient border flat), lifted by nothing.

#include "calc/CutterZGrid.h"
#include "calc/InterZGrid.h"
#include "ReliefMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kCell = 0.1;
constexpr int kSegmentRows = 861; // 86 mm along X
constexpr int kSegmentColumns = 431; // 43 mm along Y

using kx::bench::MeshHeight;

struct Work {
    kx::DoubleArray2D geometry;
    kx::CutterZGrid cutter{nullptr};
    std::vector<double> rowFloor;
    std::vector<kx::CellPlane> planes;
    kx::ToolCentreSweep sweep;
    int offset = 0;

    // cutter: 0 ball 3 mm, 1 bull-nose 6 mm, 2 ball 12 mm.
    explicit Work(int kind)
    {
        kx::CutterShape shape;
        const bool ball = kind != 1;
        shape.type = ball ? 3 : 4;
        shape.diameter = kind == 0 ? 3.0 : (kind == 1 ? 6.0 : 12.0);
        shape.tipDiameter = ball ? 0.0 : 4.0;
        const int cells = kind == 0 ? 31 : (kind == 1 ? 61 : 121);
        cutter.BuildShape(cells, cells, kCell, kCell, shape, false);
        offset = (cells + 1) / 2;
        const int rows = kSegmentRows + 2 * offset;
        const int columns = kSegmentColumns + 2 * offset;
        const double ambient = 0.0;
        geometry.Create(rows, columns, ambient);
        for (int r = offset; r < rows - offset; ++r)
            for (int c = offset; c < columns - offset; ++c)
                geometry.Set(r, c, MeshHeight((r - offset) * kCell, (c - offset) * kCell));
        rowFloor.assign(static_cast<std::size_t>(rows), ambient);
        sweep.geometry = &geometry;
        sweep.cutter = &cutter;
        sweep.rowFloor = rowFloor.data();
        sweep.offsetX = offset;
        sweep.offsetY = offset;
        sweep.columnStart = offset;
        sweep.columnEnd = columns - offset - 1;
    }

    void AddPlanes()
    {
        const int rows = geometry.GetRowCount(), columns = geometry.GetColumnCount();
        planes.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), kx::CellPlane{});
        for (int r = 1; r < rows - 1; ++r)
            for (int c = 1; c < columns - 1; ++c)
                planes[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)] = {
                    static_cast<float>((geometry.Get(r + 1, c) - geometry.Get(r - 1, c)) / 4.0),
                    static_cast<float>((geometry.Get(r, c + 1) - geometry.Get(r, c - 1)) / 4.0), 0.0f};
        sweep.planes = planes.data();
    }
};

// The third argument 1: the tight sweep, each cell the lower of its two
// bounds.
void BM_ToolCentreGrid(benchmark::State& state)
{
    Work work(static_cast<int>(state.range(0)));
    work.sweep.threads = static_cast<int>(state.range(1));
    if (state.range(2) != 0)
        work.AddPlanes();
    kx::InterZGrid grid(nullptr, false);
    for (auto _ : state) {
        grid.Create(kSegmentRows, kSegmentColumns, std::numeric_limits<double>::lowest());
        double lowest = std::numeric_limits<double>::max();
        double highest = std::numeric_limits<double>::lowest();
        grid.Sweep(work.sweep, nullptr, 0, 100, lowest, highest);
        benchmark::DoNotOptimize(highest);
    }
    state.counters["geometry_cells"] =
        static_cast<double>(work.geometry.GetRowCount()) * work.geometry.GetColumnCount();
    state.counters["cutter_cells"] = static_cast<double>(work.cutter.GetRowCount()) * work.cutter.GetColumnCount();
}

} // namespace

// Arguments: cutter (0 ball 3 mm, 1 bull-nose 6 mm, 2 ball 12 mm), threads,
// tight (0 or 1).
BENCHMARK(BM_ToolCentreGrid)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
