// Reading a binary STL file of 1,000,000 facets (about 50 MB) into the mesh.
// The file is a wavy surface written row by row, as exporters write meshes,
// so that neighbouring triangles share vertices the way real files do.

#include "geometry/File_STL.h"
#include "geometry/Geometry.h"

#include "BenchFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 500;
constexpr int kColumns = 1000;  // two triangles per cell: 1,000,000 facets

class TempStl {
public:
    TempStl() : path_(folder_.PathOf("surface.stl")) { Write(); }
    const std::string& Path() const { return path_; }
    std::uint64_t Size() const { return std::filesystem::file_size(path_); }

private:
    static float Height(int i, int j) { return static_cast<float>(5.0 * std::sin(i * 0.05) * std::cos(j * 0.03)); }

    void Write() const
    {
        std::ofstream out(path_, std::ios::binary);
        std::string header(80, ' ');
        header.replace(0, 19, "benchmark surface  ");
        out.write(header.data(), 80);
        const std::uint32_t count = 2u * kRows * kColumns;
        out.write(reinterpret_cast<const char*>(&count), 4);
        std::vector<char> row;
        for (int i = 0; i < kRows; ++i) {
            row.clear();
            for (int j = 0; j < kColumns; ++j) {
                const float x0 = static_cast<float>(i), x1 = x0 + 1, y0 = static_cast<float>(j), y1 = y0 + 1;
                const float a[3] = {x0, y0, Height(i, j)}, b[3] = {x1, y0, Height(i + 1, j)},
                            c[3] = {x1, y1, Height(i + 1, j + 1)}, d[3] = {x0, y1, Height(i, j + 1)};
                const float* triangles[2][3] = {{a, b, c}, {a, c, d}};
                for (const float* const* t : triangles) {
                    const float normal[3] = {0, 0, 0};
                    row.insert(row.end(), reinterpret_cast<const char*>(normal), reinterpret_cast<const char*>(normal) + 12);
                    for (int k = 0; k < 3; ++k)
                        row.insert(row.end(), reinterpret_cast<const char*>(t[k]), reinterpret_cast<const char*>(t[k]) + 12);
                    row.insert(row.end(), 2, '\0');
                }
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }

    kxbench::BenchFolder folder_;
    std::string path_;
};

void BM_ReadBinaryStlMillionFacets(benchmark::State& state)
{
    static const TempStl file;
    for (auto _ : state) {
        kx::Geometry mesh;
        auto reader = kx::File_STL::Open(file.Path(), {});
        const std::int32_t result = reader->Read(nullptr, &mesh, nullptr, false);
        if (result != kx::kGeometryReadDone || mesh.GetNumberOfFacets() != 2LL * kRows * kColumns)
            state.SkipWithError("the file did not read back whole");
        benchmark::DoNotOptimize(mesh.GetNumberOfPoints());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.Size()));
    state.counters["facets"] = 2.0 * kRows * kColumns;
}
BENCHMARK(BM_ReadBinaryStlMillionFacets)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
