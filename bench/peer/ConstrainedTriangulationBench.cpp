// A packaged constrained Delaunay triangulation (exact predicates) of the
// same outline with holes that BM_TriangulateOutlineWithHoles cuts up, for a
// side-by-side figure: the points and the outline's and holes' edges go in,
// the faces inside the outline and outside the holes are marked, as a
// triangulation for drawing needs. Built only where the library is found.

#include "OutlineWithHoles.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_2<Kernel>;
using FaceInfo = CGAL::Triangulation_face_base_with_info_2<int, Kernel>;  // nesting depth, -1 not reached yet
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel, FaceInfo>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;
using Point = Kernel::Point_2;

// Depth of every face: the infinite ones 0, one more across each
// constrained edge; faces at odd depth lie inside the outline and outside
// its holes.
void MarkDepths(Cdt& cdt)
{
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f)
        f->info() = -1;
    std::vector<Cdt::Face_handle> border;
    std::vector<Cdt::Face_handle> stack;
    const auto flood = [&](Cdt::Face_handle start, int depth) {
        if (start->info() != -1)
            return;
        stack.push_back(start);
        while (!stack.empty()) {
            const Cdt::Face_handle f = stack.back();
            stack.pop_back();
            if (f->info() != -1)
                continue;
            f->info() = depth;
            for (int i = 0; i < 3; ++i) {
                const Cdt::Face_handle g = f->neighbor(i);
                if (g->info() != -1)
                    continue;
                if (cdt.is_constrained(Cdt::Edge(f, i)))
                    border.push_back(g);
                else
                    stack.push_back(g);
            }
        }
    };
    flood(cdt.infinite_face(), 0);
    // Breadth by depth: each face met across a constraint is one deeper
    // than the face it was met from.
    int depth = 0;
    while (!border.empty()) {
        ++depth;
        std::vector<Cdt::Face_handle> next;
        std::swap(next, border);
        for (const Cdt::Face_handle f : next)
            flood(f, depth);
    }
}

void BM_PeerConstrainedTriangulation(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const int holes = kxbench::HolesOf(state.range(0), state.range(1));
    const kxbench::OutlineLoops loops = kxbench::MakeOutlineLoops(points, holes);
    std::vector<Point> all;
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    const auto addLoop = [&](const std::vector<kxbench::XY>& loop) {
        const std::size_t first = all.size();
        for (std::size_t i = 0; i < loop.size(); ++i) {
            all.emplace_back(loop[i].x, loop[i].y);
            edges.emplace_back(first + i, first + (i + 1) % loop.size());
        }
    };
    addLoop(loops.outline);
    for (const auto& hole : loops.holes)
        addLoop(hole);
    std::size_t inside = 0;
    double area = 0.0;
    for (auto _ : state) {
        Cdt cdt;
        cdt.insert_constraints(all.begin(), all.end(), edges.begin(), edges.end());
        MarkDepths(cdt);
        inside = 0;
        area = 0.0;
        for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
            if (f->info() % 2 == 1) {
                ++inside;
                area += CGAL::area(f->vertex(0)->point(), f->vertex(1)->point(), f->vertex(2)->point());
            }
        benchmark::DoNotOptimize(inside);
    }
    state.counters["holes"] = holes;
    state.counters["triangles"] = static_cast<double>(inside);
    state.counters["area"] = area;
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_PeerConstrainedTriangulation)->KX_OUTLINE_WITH_HOLES_ARGS;

} // namespace
