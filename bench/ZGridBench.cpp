// The geometry Z-grid of a 1M-triangle height field over a 200 x 200 mm part
// at 0.1 mm cells (2000 x 2000 cells) on 1, 2, 4 and 8 threads: allocation,
// first touch, rasterisation and the final pass over the cells; with the
// cells' upper planes too, as the parallel strategies ask.

#include "calc/OperationZGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

class FacetList : public kx::ZGridTriangleSource {
public:
    std::vector<kx::Facet> facets;
    std::int64_t GetTriangleCount() override { return static_cast<std::int64_t>(facets.size()); }
    bool GetGridTriangle(std::int64_t index, kx::Facet& t, bool, int&) override
    {
        t = facets[static_cast<std::size_t>(index)];
        return true;
    }
    bool CanFetchConcurrently() const override { return true; }
};

// 707 x 707 quads of two triangles each: 999,698 triangles on 200 x 200 mm.
FacetList& HeightField()
{
    static FacetList list = [] {
        FacetList l;
        constexpr int kQuads = 707;
        constexpr double kStep = 200.0 / kQuads;
        auto point = [](int r, int c) {
            const double x = c * kStep, y = r * kStep;
            return kx::Point3D(x, y, 10.0 + 5.0 * std::sin(0.05 * x) * std::cos(0.07 * y));
        };
        l.facets.reserve(2 * kQuads * kQuads);
        for (int r = 0; r < kQuads; ++r)
            for (int c = 0; c < kQuads; ++c) {
                kx::Facet a, b;
                a.vertex[0] = point(r, c);
                a.vertex[1] = point(r, c + 1);
                a.vertex[2] = point(r + 1, c + 1);
                b.vertex[0] = point(r, c);
                b.vertex[1] = point(r + 1, c + 1);
                b.vertex[2] = point(r + 1, c);
                l.facets.push_back(a);
                l.facets.push_back(b);
            }
        return l;
    }();
    return list;
}

// FNV-1a over the bits of every height and, when made, every plane.
std::uint64_t Checksum(const kx::OperationZGrid& grid)
{
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < size; ++k)
            h = (h ^ bytes[k]) * 1099511628211ull;
    };
    for (int i = 0; i < grid.GetXCount(); ++i)
        add(grid.Row(i), sizeof(double) * static_cast<std::size_t>(grid.GetYCount()));
    if (const kx::CellPlane* planes = grid.GetPlanes())
        add(planes, sizeof(kx::CellPlane) * static_cast<std::size_t>(grid.GetXCount()) *
                        static_cast<std::size_t>(grid.GetYCount()));
    return h;
}

// Arguments: threads, 0 for one per processor; 1 for the cells' planes.
void BM_ZGridMillionFacets(benchmark::State& state)
{
    FacetList& source = HeightField();
    kx::ZGridLayout layout;
    layout.xCount = 2001;
    layout.yCount = 2001;
    layout.cellSizeX = 0.1;
    layout.cellSizeY = 0.1;
    layout.ambientLevel = 0.0;
    layout.lowestZ = 0.0;
    layout.partTop = 20.0;
    layout.planes = state.range(1) != 0;
    kx::OperationZGrid grid(nullptr, 0);
    grid.SetThreadCount(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        grid.SetUp(layout);
        if (grid.Fill(source, 0, 100) != 0)
            state.SkipWithError("fill failed");
        benchmark::DoNotOptimize(grid.Get(1000, 1000));
    }
    state.counters["facets"] = static_cast<double>(source.facets.size());
    // The low 32 bits, exact in a counter: a change of speed must not move it.
    state.counters["checksum"] = static_cast<double>(Checksum(grid) & 0xFFFFFFFFu);
}
BENCHMARK(BM_ZGridMillionFacets)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
