/*
 * Times two ways of reading a text file through FileBase: number by number and line by line. Each
 * benchmark writes its own temporary file before the timed loop and removes it afterwards, while
 * opening the file is part of every timed round.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/FileBase.h"

namespace {

// A text file of "facet"-like lines with three numbers each, as the ASCII
// geometry readers see them.
std::string MakeNumberFile(int lines)
{
    std::string path = (std::filesystem::temp_directory_path() / "kxbench-numbers-XXXXXX").string();
    // mkstemp replaces the X characters in path itself, so path then names the new file, which the
    // stream reopens by name.
    const int fd = ::mkstemp(path.data());
    ::close(fd);
    std::ofstream out(path, std::ios::binary);
    // For i = 1 the line reads "  vertex 0.125 -0.0015 1,25", with a comma in the last number.
    for (int i = 0; i < lines; ++i)
        out << "  vertex " << i * 0.125 << ' ' << -i * 1.5e-3 << ' ' << i % 97 << ",25\r\n";
    return path;
}

void BM_ReadDouble(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string path = MakeNumberFile(lines);
    for (auto _ : state) {
        kx::FileBase file(path);
        file.OpenReadText();
        double sum = 0, value = 0;
        // Each round passes over one token, then reads up to three numbers.
        while (file.SkipToken()) {
            for (int k = 0; k < 3 && file.ReadDouble(value); ++k)
                sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * lines * 3);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadDouble)->Arg(100000);

void BM_ReadLine(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string path = MakeNumberFile(lines);
    for (auto _ : state) {
        kx::FileBase file(path);
        file.OpenReadText();
        std::string line;
        std::size_t total = 0;
        while (file.ReadLine(line))
            total += line.size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * lines);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadLine)->Arg(100000);

} // namespace
