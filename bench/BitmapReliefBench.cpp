// From a picture to a cleaned movement list: a grey-scale relief of 600 x 600
// pixels at 0.1 mm per pixel (60 x 60 mm) milled with a 3 mm ball cutter in
// parallel rows, inline on the calling thread (the grids use every core).
// The whole time: loading the picture and its grey values, the Z-grid from
// the pixels, cutter grid, tool-centre grid, skip map, strategy and clean-up.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "BenchFolder.h"
#include "calc/CalculationDriver.h"
#include "calc/Toolpath3D_Base.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

namespace {

constexpr int kPixels = 600;

class ReliefPicture {
public:
    ReliefPicture() : path_(folder_.PathOf("relief.bmp"))
    {
        std::vector<std::uint8_t> grey(std::size_t(kPixels) * kPixels);
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x) {
                const double v = 0.5 + 0.3 * std::sin(x / 40.0) * std::cos(y / 25.0) + 0.2 * std::sin(x / 11.0 + y / 17.0);
                grey[std::size_t(y) * kPixels + x] = static_cast<std::uint8_t>(std::lround(255 * std::fmin(1.0, std::fmax(0.0, v))));
            }
        const auto bytes = kxtest::MakeGreyBmp(kPixels, kPixels, grey, 3937);
        kxtest::WriteFileBytes(path_, std::string(bytes.begin(), bytes.end()));
    }
    const std::string& Path() const { return path_; }

private:
    kxbench::BenchFolder folder_;
    std::string path_;
};

void BM_PictureToParallelRelief(benchmark::State& state)
{
    static const ReliefPicture file;
    kxtest::BmpTestDecoder decoder;
    kx::SetThePictureDecoder(&decoder);
    kx::CalculationThreadMode = 0;
    std::int64_t movements = 0;
    for (auto _ : state) {
        kx::Cutter cutter;
        cutter.SetShape(kx::CutterType_Ball, 3.0, 0.0, 45.0);
        cutter.SetCuttingLength(30.0);
        kx::MillingMachine machine;
        machine.SetWorkingArea(300, 300, 100);
        kx::KxProject project("", "part", "operation", &machine, &cutter, false, nullptr);
        kx::Part& part = *project.GetActivePart();
        part.DeleteOperation(0, true);
        kx::OperationBitmap& op = *part.AddOperationBitmap(&cutter);
        op.SetPrecision(0.1, 0.1, 1);
        op.SetBitmapDimensionsType(0);
        op.SetZLevels(5.0, 0.0);
        if (op.LoadBitmap(file.Path()) != kx::BitmapLoaded) {
            state.SkipWithError("the picture did not load");
            break;
        }
        if (op.CalculateToolpaths(false) != kx::kCalculationDone) {
            state.SkipWithError("the calculation failed");
            break;
        }
        movements = op.GetToolpath()->GetMovementCount();
    }
    kx::SetThePictureDecoder(nullptr);
    state.counters["pixels"] = double(kPixels) * kPixels;
    state.counters["movements"] = static_cast<double>(movements);
    state.counters["cores"] = std::thread::hardware_concurrency();
}

} // namespace

BENCHMARK(BM_PictureToParallelRelief)->Unit(benchmark::kMillisecond)->UseRealTime();
