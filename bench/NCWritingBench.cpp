#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "ReliefMesh.h"
#include "files/File_NCProgram.h"
#include "files/File_PostProcessor.h"
#include "files/NCTestJob.h"
#include "support/TempDir.h"

namespace {

// A finish over the benchmarks' relief as the parallel strategy leaves it:
// rows 0.25 mm apart, a point every 0.1 mm along them at the relief's height,
// so that nearly every point is a line of its own; a rapid to each row's
// start.
kxtest::HandToolpath& ReliefFinish(kxtest::NCTestBench& bench)
{
    kxtest::HandToolpath& path = bench.NewToolpath();
    for (int row = 0; row <= 172; ++row) {
        const double y = row * 0.25;
        const bool back = row % 2 != 0;
        path.Move(back ? 86.0 : 0.0, y, 12.0, kx::kMoveRapid);
        for (int i = 0; i <= 860; ++i) {
            const double x = (back ? 860 - i : i) * 0.1;
            path.Move(x, y, kx::bench::MeshHeight(std::min(x, 85.999), std::min(y, 42.999)));
        }
        path.Move(back ? 0.0 : 86.0, y, 12.0, kx::kMoveRapid);
    }
    return path;
}

// Writes the finish through the shipped postprocessor into a file;
// counters: lines per second and the program's lines.
void BM_WriteNCProgram(benchmark::State& state)
{
    kxtest::NCTestBench bench;
    kx::File_PostProcessor file(kxtest::DataFile("../../drivers/Generic G-code.ppr").string(), new kx::PostProcessor());
    if (file.Read(nullptr) > kx::ToolFile_ReadNewer) {
        state.SkipWithError("the shipped postprocessor cannot be read");
        return;
    }
    bench.pp.CopyFrom(static_cast<const kx::PostProcessor&>(*file.GetTool()));
    const std::vector<kx::NCJobOperation> ops{bench.Operation("Finish", bench.NewCutter(1), ReliefFinish(bench))};
    const kxbench::BenchFolder folder;
    const std::string path = folder.PathOf("finish.nc");
    std::int64_t lines = 0;
    for (auto _ : state) {
        kx::File_NCProgram writer(path, false, false);
        if (writer.Write(ops, bench.machine, false, nullptr) != kx::File_NCProgram::kWritten) {
            state.SkipWithError("the program was not written");
            return;
        }
        state.PauseTiming();
        lines = 0;
        for (const char c : kxtest::ReadFileBytes(path))
            lines += c == '\n';
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteNCProgram)->Unit(benchmark::kMillisecond);

} // namespace
