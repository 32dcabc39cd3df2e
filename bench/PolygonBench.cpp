// Triangulation of a large outline with its holes, as the freeform segment
// triangulates its outlines for drawing. Arguments: the total number of
// points (outline and holes) and the number of holes (0: one a hundred
// points), 1k to 1M points with 100 holes and with n / 100 holes.

#include "geometry/Polygon2D.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Outline {
    kx::Polygon2D outline;
    std::vector<std::unique_ptr<kx::Polygon2D>> holes;
};

// A wavy outline (not convex) around the origin, radius about 1000, and a
// square grid of round holes well inside it; about a tenth of the points,
// at least four a hole, go to the holes.
std::unique_ptr<Outline> MakeOutline(int points, int holes)
{
    auto o = std::make_unique<Outline>();
    const int holePoints = std::max(4, points / 10 / holes);
    const int outlinePoints = points - holePoints * holes;
    for (int i = 0; i < outlinePoints; ++i) {
        const double a = 2.0 * M_PI * i / outlinePoints;
        const double r = 1000.0 + 60.0 * std::sin(37.0 * a) + 15.0 * std::sin(501.0 * a);
        o->outline.AddPoint(r * std::cos(a), r * std::sin(a));
    }
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(holes))));
    const double spacing = 1200.0 / side;
    for (int k = 0; k < holes; ++k) {
        const double cx = -600.0 + spacing * (k % side + 0.5);
        const double cy = -600.0 + spacing * (k / side + 0.5);
        auto hole = std::make_unique<kx::Polygon2D>();
        for (int i = 0; i < holePoints; ++i) {
            const double a = -2.0 * M_PI * i / holePoints;
            hole->AddPoint(cx + spacing / 3.0 * std::cos(a), cy + spacing / 3.0 * std::sin(a));
        }
        o->outline.AddInner(hole.get());
        hole->AddOuter(&o->outline);
        o->holes.push_back(std::move(hole));
    }
    o->outline.SetNestState(0);
    return o;
}

void BM_TriangulateOutlineWithHoles(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const int holes = state.range(1) > 0 ? static_cast<int>(state.range(1)) : points / 100;
    const auto o = MakeOutline(points, holes);
    for (auto _ : state) {
        if (!o->outline.Triangulate())
            state.SkipWithError("the outline was not triangulated");
        benchmark::DoNotOptimize(o->outline.GetTriangles().data());
    }
    state.counters["holes"] = holes;
    state.counters["triangles"] = static_cast<double>(o->outline.GetTriangles().size());
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_TriangulateOutlineWithHoles)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {100, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
