// Triangulation of a large outline with 100 holes, as the freeform segment
// triangulates its outlines for drawing. The argument is the total number of
// points (outline and holes); 100,000, then 2x and 4x show how the time
// grows.

#include "geometry/Polygon2D.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kHoles = 100;

struct Outline {
    kx::Polygon2D outline;
    std::vector<std::unique_ptr<kx::Polygon2D>> holes;
};

// A wavy outline (not convex) around the origin, radius about 1000, and a
// 10 x 10 grid of round holes well inside it; a tenth of the points go to the
// holes.
std::unique_ptr<Outline> MakeOutline(int points)
{
    auto o = std::make_unique<Outline>();
    const int holePoints = points / 10 / kHoles;
    const int outlinePoints = points - holePoints * kHoles;
    for (int i = 0; i < outlinePoints; ++i) {
        const double a = 2.0 * M_PI * i / outlinePoints;
        const double r = 1000.0 + 60.0 * std::sin(37.0 * a) + 15.0 * std::sin(501.0 * a);
        o->outline.AddPoint(r * std::cos(a), r * std::sin(a));
    }
    for (int k = 0; k < kHoles; ++k) {
        const double cx = -540.0 + 120.0 * (k % 10);
        const double cy = -540.0 + 120.0 * (k / 10);
        auto hole = std::make_unique<kx::Polygon2D>();
        for (int i = 0; i < holePoints; ++i) {
            const double a = -2.0 * M_PI * i / holePoints;
            hole->AddPoint(cx + 40.0 * std::cos(a), cy + 40.0 * std::sin(a));
        }
        o->outline.AddInner(hole.get());
        hole->AddOuter(&o->outline);
        o->holes.push_back(std::move(hole));
    }
    o->outline.SetNestState(0);
    return o;
}

void BM_TriangulateOutlineWithHundredHoles(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const auto o = MakeOutline(points);
    for (auto _ : state) {
        if (!o->outline.Triangulate())
            state.SkipWithError("the outline was not triangulated");
        benchmark::DoNotOptimize(o->outline.GetTriangles().data());
    }
    state.counters["triangles"] = static_cast<double>(o->outline.GetTriangles().size());
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_TriangulateOutlineWithHundredHoles)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
