#pragma once

// What the interpreter makes of the basic 2D job's NC program on the 20 mm
// square outline, scaled by 2 with the pen down at -1: the cutting moves
// trace the 40 mm square at that level, the positioning moves stay above
// the material.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "files/Rs274Check.h"

namespace kxtest {

inline void ExpectSquareAtPenDown(const std::string& interpreted, const std::string& ncFile)
{
    SCOPED_TRACE(std::string(std::istreambuf_iterator<char>(std::ifstream(ncFile).rdbuf()), {}));
    std::vector<Position> cuts;
    for (const Position& p : InterpretedPositions(interpreted, true))
        if (std::fabs(p[2] + 1.0) < 1e-3)
            cuts.push_back(p);
    ASSERT_GE(cuts.size(), 4u) << interpreted;
    double minX = cuts[0][0], maxX = minX, minY = cuts[0][1], maxY = minY;
    for (const Position& p : cuts) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    EXPECT_NEAR(maxX - minX, 40.0, 1e-3);
    EXPECT_NEAR(maxY - minY, 40.0, 1e-3);
    // Every cut ends on the square's outline, and all four corners are met.
    int corners = 0;
    for (const Position& p : cuts) {
        const bool onX = std::fabs(p[0] - minX) < 1e-3 || std::fabs(p[0] - maxX) < 1e-3;
        const bool onY = std::fabs(p[1] - minY) < 1e-3 || std::fabs(p[1] - maxY) < 1e-3;
        EXPECT_TRUE(onX || onY) << p[0] << " " << p[1];
        corners += onX && onY;
    }
    EXPECT_GE(corners, 4);
    // The feed moves that are not cuts go between the levels; the
    // positioning moves lie above the material's top.
    for (const Position& p : InterpretedPositions(interpreted, true))
        EXPECT_TRUE(std::fabs(p[2] + 1.0) < 1e-3 || p[2] > 0.0) << p[2];
    const std::vector<Position> all = InterpretedPositions(interpreted);
    const std::vector<Position> feeds = InterpretedPositions(interpreted, true);
    for (const Position& p : all) {
        if (std::find(feeds.begin(), feeds.end(), p) == feeds.end()) {
            EXPECT_GT(p[2], 0.0) << "positioning at " << p[0] << " " << p[1] << " " << p[2];
        }
    }
}

} // namespace kxtest
