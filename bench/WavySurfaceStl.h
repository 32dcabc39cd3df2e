#pragma once

// A binary STL file of 1,000,000 facets (about 50 MB) in a folder of its
// own: the wavy surface z = 5 sin(0.05 i) cos(0.03 j) over 500 x 1,000 cells
// of 1 mm, i and j the vertices' indices, two triangles (a, b, c), (a, c, d)
// to a cell, written row by row as exporters write meshes, so that
// neighbouring triangles share vertices the way real files do.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchFolder.h"

namespace kxbench {

constexpr int kRows = 500;
constexpr int kColumns = 1000;  // two triangles per cell: 1,000,000 facets

class WavySurfaceStl {
public:
    WavySurfaceStl() : path_(folder_.PathOf("surface.stl")) { Write(); }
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

    BenchFolder folder_;
    std::string path_;
};

} // namespace kxbench
