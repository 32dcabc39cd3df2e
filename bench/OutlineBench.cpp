// Chaining of 2D drawings and the point test of freeform segments.

#include "geometry/Plot_Data.h"
#include "geometry/Polygon2D.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// An exploded polyline: n segments in random order and direction, as many
// drawing programs write them.
void BM_BuildChainsShuffledSegments(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    std::mt19937 random(11);
    std::shuffle(order.begin(), order.end(), random);
    auto vertex = [](int i) { return kx::Point3D(std::cos(i * 0.001) * i, std::sin(i * 0.001) * i, 0.0); };
    for (auto _ : state) {
        state.PauseTiming();
        kx::Plot_Data data;
        for (int i : order) {
            if (i % 2)
                data.AddShape(std::make_unique<kx::Line>(vertex(i + 1), vertex(i)));
            else
                data.AddShape(std::make_unique<kx::Line>(vertex(i), vertex(i + 1)));
        }
        state.ResumeTiming();
        data.BuildChains(nullptr);
        benchmark::DoNotOptimize(data.GetChainCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BuildChainsShuffledSegments)->Arg(1000)->Arg(20000);

// Many separate circles: one chain each, found by the nearest-end search.
void BM_BuildChainsSeparateCircles(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        kx::Plot_Data data;
        for (int i = 0; i < n; ++i)
            data.AddShape(std::make_unique<kx::ArcLine>((i % 100) * 10.0, (i / 100) * 10.0, 0.0, 3.0));
        state.ResumeTiming();
        data.BuildChains(nullptr);
        benchmark::DoNotOptimize(data.GetChainCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BuildChainsSeparateCircles)->Arg(1000)->Arg(5000);

// The segment test of every grid cell: a star-shaped outline of n points.
void BM_PolygonContainsXY(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    kx::Polygon2D star;
    for (int i = 0; i < n; ++i) {
        const double a = kx::kTwoPi * i / n;
        const double r = i % 2 ? 50.0 : 100.0;
        star.AddPoint(r * std::cos(a), r * std::sin(a));
    }
    int inside = 0;
    for (auto _ : state)
        for (int y = -100; y < 100; y += 4)
            for (int x = -100; x < 100; x += 4)
                inside += star.ContainsXY(x + 0.5, y + 0.5);
    benchmark::DoNotOptimize(inside);
    state.SetItemsProcessed(state.iterations() * 2500);
}
BENCHMARK(BM_PolygonContainsXY)->Arg(16)->Arg(1024);

} // namespace
