#pragma once

// What LinuxCNC's stand-alone interpreter makes of an NC program: the
// positions of its straight moves, and the check that they are the written
// path.
#include <algorithm>
#include <array>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RunProcess.h"

namespace kxtest {

using Position = std::array<double, 4>; // x, y, z, a

// Runs the interpreter on an NC program with a tool table. It keeps its tool
// data in $HOME, so each run gets the table's folder as its home: two tests
// running at once would otherwise share one file.
inline ProcessResult RunRs274(const std::string& toolTable, const std::string& program)
{
    const std::size_t slash = toolTable.find_last_of('/');
    const std::string home = slash == std::string::npos ? "." : toolTable.substr(0, slash);
    return RunProcess({"env", "HOME=" + home, "rs274", "-g", "-t", toolTable, program}, 60);
}

// The positions of the interpreter's straight moves (only the feed moves
// when asked).
inline std::vector<Position> InterpretedPositions(const std::string& output, bool feedsOnly = false)
{
    std::vector<Position> positions;
    static const std::regex move(R"(STRAIGHT_(TRAVERSE|FEED)\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+), ([-0-9.]+),)");
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, match, move) && (!feedsOnly || match[1] == "FEED"))
            positions.push_back({std::stod(match[2]), std::stod(match[3]), std::stod(match[4]), std::stod(match[5])});
    }
    return positions;
}

inline double DistanceToSegment(const Position& p, const Position& a, const Position& b)
{
    double ab2 = 0.0, t = 0.0;
    for (int k = 0; k < 4; ++k) {
        ab2 += (b[k] - a[k]) * (b[k] - a[k]);
        t += (p[k] - a[k]) * (b[k] - a[k]);
    }
    t = ab2 > 0.0 ? std::clamp(t / ab2, 0.0, 1.0) : 0.0;
    double d2 = 0.0;
    for (int k = 0; k < 4; ++k) {
        const double q = a[k] + t * (b[k] - a[k]);
        d2 += (p[k] - q) * (p[k] - q);
    }
    return std::sqrt(d2);
}

// Each interpreted position must be the next expected one; expected
// positions in between may only be missing where they lie on the straight
// move that replaced them. Half a unit of the last written decimal, and the
// interpreter's own rounding, is the resolution.
inline void ExpectSamePath(const std::vector<Position>& interpreted, const std::vector<Position>& expected)
{
    constexpr double kResolution = 0.0006;
    // A move's two written ends are each rounded on every axis, so the move
    // may pass a skipped position by up to half a unit along the diagonal.
    constexpr double kSegmentResolution = 0.0009;
    std::size_t j = 0;
    Position previous{0, 0, 0, 0};
    for (std::size_t k = 0; k < interpreted.size(); ++k) {
        const Position& p = interpreted[k];
        const auto near = [&](const Position& e) {
            for (int a = 0; a < 4; ++a)
                if (std::fabs(e[a] - p[a]) > kResolution)
                    return false;
            return true;
        };
        std::size_t match = j;
        while (match < expected.size() && !near(expected[match]))
            ++match;
        ASSERT_LT(match, expected.size()) << "interpreted move " << k << " (" << p[0] << ", " << p[1] << ", "
                                          << p[2] << ", " << p[3] << ") was never written";
        for (std::size_t skipped = j; skipped < match; ++skipped)
            EXPECT_LT(DistanceToSegment(expected[skipped], previous, p), kSegmentResolution)
                << "movement " << skipped << " is missing, and not on the move that replaced it";
        previous = p;
        j = match + 1;
    }
    EXPECT_EQ(j, expected.size()) << "movements after the last interpreted one are missing";
}

} // namespace kxtest
