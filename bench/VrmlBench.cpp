// Reading a VRML 2.0 file of one indexed face set with about 1,000,000
// triangles (about 46 MB), written as the VRML writers write it: a wavy
// surface of 708 x 708 points, two triangles per cell.

#include "geometry/File_VRML.h"
#include "geometry/Geometry.h"

#include "BenchFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kSide = 708;  // points per row and column
// 2 x 707 x 707 = 999,698, the exact facet count each read has to reach.
constexpr std::int64_t kTriangles = 2LL * (kSide - 1) * (kSide - 1);

class TempVrml {
public:
    // Initialising path_ reads folder_, so folder_ has to stay declared before path_; Write() runs
    // once both exist.
    TempVrml() : path_(folder_.PathOf("surface.wrl")) { Write(); }
    const std::string& Path() const { return path_; }
    std::uint64_t Size() const { return std::filesystem::file_size(path_); }

private:
    void Write() const
    {
        // Binary mode keeps each line end a single byte on every platform, so the file's size does
        // not depend on where it runs.
        std::ofstream out(path_, std::ios::binary);
        out << "#VRML V2.0 utf8\n#VRML file by benchmark\n\nShape {\n  geometry IndexedFaceSet {\n"
               "    coord Coordinate {\n      point [\n";
        char line[128];
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j) {
                const double z = 0.005 * std::sin(i * 0.05) * std::cos(j * 0.03);
                std::snprintf(line, sizeof line, "        %.9f %.9f %.9f,\n", i * 0.001, j * 0.001, z);
                out << line;
            }
        out << "      ] #point\n    } #Coordinate\n    coordIndex [\n";
        // Both loops stop one short of kSide because a cell also reads the next row and column.
        for (int i = 0; i + 1 < kSide; ++i)
            for (int j = 0; j + 1 < kSide; ++j) {
                // Points are numbered row by row. For i = 0, j = 0 this gives a = 0, b = 708, c =
                // 709, d = 1, and the two triangles share the edge a-c.
                const int a = i * kSide + j, b = a + kSide, c = b + 1, d = a + 1;
                std::snprintf(line, sizeof line, "      %d,%d,%d,-1,\n      %d,%d,%d,-1,\n", a, b, c, a, c, d);
                out << line;
            }
        out << "    ] #coordIndex\n    solid FALSE\n  } #IndexedFaceSet\n} #Shape\n";
    }

    kxbench::BenchFolder folder_;
    std::string path_;
};

void BM_ReadVrmlMillionTriangles(benchmark::State& state)
{
    // Static, so the file is written once, before timing starts, even when the library calls this
    // function again to settle the iteration count.
    static const TempVrml file;
    for (auto _ : state) {
        // Made inside the loop, so building and freeing the mesh count towards the measured time.
        kx::Geometry mesh;
        auto reader = kx::File_VRML::Open(file.Path(), {});
        const std::int32_t result = reader->Read(nullptr, &mesh, nullptr, false);
        if (result != kx::kGeometryReadDone || mesh.GetNumberOfFacets() != kTriangles)
            state.SkipWithError("the file did not read back whole");
        benchmark::DoNotOptimize(mesh.GetNumberOfPoints());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.Size()));
    state.counters["triangles"] = static_cast<double>(kTriangles);
    state.counters["MB"] = static_cast<double>(file.Size()) / 1e6;
}
// Wall-clock time also covers waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_ReadVrmlMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
