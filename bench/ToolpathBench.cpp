// From an STL file to a cleaned movement list: a parallel finish over a
// relief of 86 x 43 mm (14,884 triangles, read from a binary STL file) at
// 0.1 mm with a 3 mm ball cutter, inline on the calling thread (the grids
// use every core). The whole time: reading, Z-grid, cutter grid,
// tool-centre grid, skip map, strategy and clean-up.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "BenchFolder.h"
#include "calc/CalculationDriver.h"
#include "calc/Toolpath3D_Base.h"
#include "geometry/File_STL.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace {

// Two triangles per quad make 2 x 122 x 61 = 14,884. The count in the STL file, the loops that
// write it and the facets counter all rest on these two numbers.
constexpr int kQuadsX = 122;
constexpr int kQuadsY = 61;

// The waves add at most 2.0 + 1.2 + 0.6 = 3.8 to the base of 4.0, so heights stay between 0.2 and
// 7.8 mm.
float Relief(double x, double y)
{
    return static_cast<float>(4.0 + 2.0 * std::sin(x / 7.0) * std::cos(y / 5.0) + 1.2 * std::sin(x / 2.3 + y / 3.1) +
                              0.6 * std::cos(x / 1.1) * std::sin(y / 0.9));
}

// Writes the relief as a binary STL file in its constructor; the path is good for as long as the
// object, and with it the folder, lives.
class ReliefStl {
public:
    ReliefStl() : path_(folder_.PathOf("relief.stl"))
    {
        std::ofstream out(path_, std::ios::binary);
        const std::string header(80, ' ');
        out.write(header.data(), 80);
        // Must equal the number of records the loops below write, as a binary STL has no end
        // marker.
        const std::uint32_t count = 2u * kQuadsX * kQuadsY;
        out.write(reinterpret_cast<const char*>(&count), 4);
        const double qx = 86.0 / kQuadsX, qy = 43.0 / kQuadsY;
        // Corners are computed from their indices alone, so neighbouring quads write bit-identical
        // coordinates for a shared vertex.
        auto vertex = [&](int i, int j, float* v) {
            v[0] = static_cast<float>(i * qx);
            v[1] = static_cast<float>(j * qy);
            v[2] = Relief(i * qx, j * qy);
        };
        for (int i = 0; i < kQuadsX; ++i)
            for (int j = 0; j < kQuadsY; ++j) {
                float a[3], b[3], c[3], d[3];
                vertex(i, j, a), vertex(i + 1, j, b), vertex(i + 1, j + 1, c), vertex(i, j + 1, d);
                // Both halves share the diagonal a-c and run counter-clockwise seen from above, so
                // their winding faces up.
                const float* triangles[2][3] = {{a, b, c}, {a, c, d}};
                for (const float* const* t : triangles) {
                    const float normal[3] = {0, 0, 0};
                    out.write(reinterpret_cast<const char*>(normal), 12);
                    for (int k = 0; k < 3; ++k)
                        out.write(reinterpret_cast<const char*>(t[k]), 12);
                    // The attribute field closes the record: 12 bytes of normal + 36 of vertices +
                    // 2 = 50.
                    out.write("\0\0", 2);
                }
            }
    }
    const std::string& Path() const { return path_; }

private:
    // Declared before path_, whose initialiser calls it.
    kxbench::BenchFolder folder_;
    std::string path_;
};

void BM_StlToParallelFinish(benchmark::State& state)
{
    // Static, so the file is written once, outside the timed loop, however often the benchmark
    // function is called.
    static const ReliefStl file;
    kx::CalculationThreadMode = 0;
    std::int64_t movements = 0;
    for (auto _ : state) {
        // Built anew in each iteration, so no grid or toolpath carries over; this set-up is timed
        // too.
        kx::Cutter cutter;
        cutter.SetShape(kx::CutterType_Ball, 3.0, 0.0, 45.0);
        cutter.SetCuttingLength(30.0);
        kx::MillingMachine machine;
        machine.SetWorkingArea(300, 300, 100);
        kx::KxProject project("", "part", "operation", &machine, &cutter, false, nullptr);
        auto reader = kx::File_STL::Open(file.Path(), {});
        if (reader->Read(nullptr, project.GetGeometry(), nullptr, false) != kx::kGeometryReadDone) {
            state.SkipWithError("the relief did not read");
            return;
        }
        kx::Part& part = *project.GetActivePart();
        part.UpdateBoundingBox(true, true);
        auto& op = *static_cast<kx::Operation*>(part.GetOperation(0));
        op.SetPrecision(0.1, 0.1, 1);
        op.ResetSegmentToPart();
        if (op.CalculateToolpaths(false) != kx::kCalculationDone) {
            state.SkipWithError("the calculation failed");
            return;
        }
        // Copied out because the project, and its toolpath, end with the iteration.
        movements = op.GetToolpath()->GetMovementCount();
    }
    state.counters["facets"] = 2.0 * kQuadsX * kQuadsY;
    state.counters["movements"] = static_cast<double>(movements);
}

} // namespace

// Wall time, since the main thread's CPU time would leave out the grids' work on other cores.
BENCHMARK(BM_StlToParallelFinish)->Unit(benchmark::kMillisecond)->UseRealTime();
