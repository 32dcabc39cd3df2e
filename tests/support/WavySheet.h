#pragma once

#include <cmath>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace kxtest {

// A text STL of a wavy sheet of 100 x 100 mm in 20 000 facets: on a fine
// grid its calculation runs on the worker long after its start returned.
inline void WriteWavySheet(const std::filesystem::path& file)
{
    constexpr int n = 100;
    std::string text = "solid sheet\n";
    auto vertex = [](int i, int j) {
        return "   vertex " + std::to_string(i) + " " + std::to_string(j) + " " +
               std::to_string(2.0 * std::sin(i * 0.3) * std::cos(j * 0.2)) + "\n";
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            text += " facet normal 0 0 1\n  outer loop\n" + vertex(i, j) + vertex(i + 1, j) + vertex(i, j + 1) +
                    "  endloop\n endfacet\n";
            text += " facet normal 0 0 1\n  outer loop\n" + vertex(i + 1, j) + vertex(i + 1, j + 1) +
                    vertex(i, j + 1) + "  endloop\n endfacet\n";
        }
    WriteFileBytes(file, text + "endsolid sheet\n");
}

} // namespace kxtest
