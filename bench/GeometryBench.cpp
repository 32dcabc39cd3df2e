// Building the project's mesh from a facet stream, the way the STL readers
// feed it: a height field of cells, two triangles per cell, row after row,
// each triangle with the normal a file would carry.

#include "geometry/Geometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Walks the cells row by row and stops at facetCount, even between the two triangles of a cell.
std::vector<kx::Facet> MakeFacetStream(int facetCount)
{
    constexpr int kColumns = 1000;
    // Two facets per cell, rounded up to whole rows: 1,000,000 facets need 500,000 cells, which is
    // 500 rows of 1000.
    const int rows = (facetCount / 2 + kColumns - 1) / kColumns;
    auto height = [](int r, int c) { return 5.0 * std::sin(0.01 * c) * std::cos(0.013 * r); };
    std::vector<kx::Facet> stream;
    stream.reserve(static_cast<std::size_t>(facetCount));
    for (int r = 0; r < rows && static_cast<int>(stream.size()) < facetCount; ++r) {
        for (int c = 0; c < kColumns && static_cast<int>(stream.size()) < facetCount; ++c) {
            // Neighbouring cells compute a shared corner from the same integers, so its
            // coordinates come out exactly equal and the mesh can recognise the point as one it
            // has.
            const kx::Point3D p00(0.1 * c, 0.1 * r, height(r, c));
            const kx::Point3D p10(0.1 * (c + 1), 0.1 * r, height(r, c + 1));
            const kx::Point3D p01(0.1 * c, 0.1 * (r + 1), height(r + 1, c));
            const kx::Point3D p11(0.1 * (c + 1), 0.1 * (r + 1), height(r + 1, c + 1));
            // Both triangles share the diagonal p00 to p11 and run counter-clockwise seen from
            // above, so their normals point upwards.
            const kx::Point3D* triangles[2][3] = {{&p00, &p10, &p11}, {&p00, &p11, &p01}};
            for (const auto& t : triangles) {
                if (static_cast<int>(stream.size()) == facetCount)
                    break;
                kx::Facet f;
                for (int i = 0; i < 3; ++i)
                    f.vertex[i] = *t[i];
                f.ComputeNormal(true);
                stream.push_back(f);
            }
        }
    }
    return stream;
}

void BM_MeshFromFacetStream(benchmark::State& state)
{
    const int facetCount = static_cast<int>(state.range(0));
    // Built outside the timed loop, so the sines and normals do not count; reserving, adding,
    // FreeExtra and destroying the mesh do.
    const std::vector<kx::Facet> stream = MakeFacetStream(facetCount);
    std::int64_t points = 0;
    for (auto _ : state) {
        kx::Geometry mesh;
        mesh.Reserve(facetCount);
        for (const kx::Facet& f : stream)
            mesh.AddFacet(f, true);
        mesh.FreeExtra();
        points = mesh.GetNumberOfPoints();
        benchmark::DoNotOptimize(points);
    }
    state.counters["facets_per_second"] =
        benchmark::Counter(static_cast<double>(facetCount) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    // The point count of the last round; the full grid has 501 x 1001 = 501,501 distinct corners.
    state.counters["vertices"] = static_cast<double>(points);
}

BENCHMARK(BM_MeshFromFacetStream)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
