// Chaining of large 2D drawings: many polylines exploded into single lines.

#include "geometry/Plot_Data.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// n lines forming n / 100 separate polylines of 100 segments each, stored in
// random order and direction; the polylines lie side by side on a grid, so
// each next chain starts by the nearest-end search and continues by the
// join search.
void BM_BuildChainsManyPolylines(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int perChain = 100;
    struct Segment {
        kx::Point3D a, b;
    };
    std::vector<Segment> segments;
    segments.reserve(static_cast<size_t>(n));
    std::mt19937 random(5);
    for (int i = 0; i < n; ++i) {
        const int chain = i / perChain;
        const int k = i % perChain;
        const double x0 = (chain % 100) * 200.0;
        const double y0 = (chain / 100) * 20.0;
        kx::Point3D a(x0 + k, y0 + (k % 2) * 3.0, 0.0);
        kx::Point3D b(x0 + k + 1, y0 + ((k + 1) % 2) * 3.0, 0.0);
        if (random() % 2)
            std::swap(a, b);
        segments.push_back({a, b});
    }
    std::shuffle(segments.begin(), segments.end(), random);
    for (auto _ : state) {
        state.PauseTiming();
        kx::Plot_Data data;
        for (const Segment& s : segments)
            data.AddShape(std::make_unique<kx::Line>(s.a, s.b));
        state.ResumeTiming();
        data.BuildChains(nullptr);
        benchmark::DoNotOptimize(data.GetChainCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BuildChainsManyPolylines)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

} // namespace
