// Reading a binary STL file of 1,000,000 facets (about 50 MB) into the mesh.

#include "geometry/File_STL.h"
#include "geometry/Geometry.h"

#include "WavySurfaceStl.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using kxbench::kColumns;
using kxbench::kRows;

void BM_ReadBinaryStlMillionFacets(benchmark::State& state)
{
    // Static, so the file is made once even when the library calls this function several times to
    // settle the number of iterations.
    static const kxbench::WavySurfaceStl file;
    for (auto _ : state) {
        kx::Geometry mesh;
        auto reader = kx::File_STL::Open(file.Path(), {});
        const std::int32_t result = reader->Read(nullptr, &mesh, nullptr, false);
        // Each cell of the surface gives two facets, so a short read shows up in the count even if
        // the reader reports that it is done.
        if (result != kx::kGeometryReadDone || mesh.GetNumberOfFacets() != 2LL * kRows * kColumns)
            state.SkipWithError("the file did not read back whole");
        benchmark::DoNotOptimize(mesh.GetNumberOfPoints());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.Size()));
    state.counters["facets"] = 2.0 * kRows * kColumns;
}
BENCHMARK(BM_ReadBinaryStlMillionFacets)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
