// The geometry Z-grid of a 1M-triangle height field over a 200 x 200 mm part
// at 0.1 mm cells (2000 x 2000 cells) on 1, 2, 4 and 8 threads: allocation,
// first touch, rasterisation and the final pass over the cells; with the
// cells' upper planes too, as the parallel strategies ask.

#include "calc/OperationZGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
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
}
BENCHMARK(BM_ZGridMillionFacets)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
