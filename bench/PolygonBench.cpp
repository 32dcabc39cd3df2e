// Triangulation of a large outline with its holes, as the freeform segment
// triangulates its outlines for drawing. bench/peer/ runs a packaged
// constrained triangulation on the same input when it is installed.

#include "OutlineWithHoles.h"
#include "geometry/Polygon2D.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct Outline {
    kx::Polygon2D outline;
    std::vector<std::unique_ptr<kx::Polygon2D>> holes;
};

std::unique_ptr<Outline> MakeOutline(int points, int holes)
{
    const kxbench::OutlineLoops loops = kxbench::MakeOutlineLoops(points, holes);
    auto o = std::make_unique<Outline>();
    for (const kxbench::XY& p : loops.outline)
        o->outline.AddPoint(p.x, p.y);
    for (const auto& loop : loops.holes) {
        auto hole = std::make_unique<kx::Polygon2D>();
        for (const kxbench::XY& p : loop)
            hole->AddPoint(p.x, p.y);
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
    const int holes = kxbench::HolesOf(state.range(0), state.range(1));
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
BENCHMARK(BM_TriangulateOutlineWithHoles)->KX_OUTLINE_WITH_HOLES_ARGS;

} // namespace
