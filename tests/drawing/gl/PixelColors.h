#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "drawing/GLState.h"

namespace kxtest {

// A pixel's R, G and B against a 0x00BBGGRR colour.
inline void ExpectColor(const std::array<int, 3>& px, kx::ColorRef c, int tolerance)
{
    EXPECT_NEAR(px[0], int(c & 0xFF), tolerance);
    EXPECT_NEAR(px[1], int((c >> 8) & 0xFF), tolerance);
    EXPECT_NEAR(px[2], int((c >> 16) & 0xFF), tolerance);
}

// A lit surface keeps the hue of its colour: each channel is the colour's
// channel times the same light factor.
inline void ExpectLitColor(const std::array<int, 3>& px, kx::ColorRef c)
{
    const double r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    const double brightest = std::max({r, g, b});
    const double f = (brightest == b ? px[2] : brightest == g ? px[1] : px[0]) / brightest;
    EXPECT_GT(f, 0.3) << "lit too dark";
    EXPECT_NEAR(px[0], r * f, 20.0);
    EXPECT_NEAR(px[1], g * f, 20.0);
    EXPECT_NEAR(px[2], b * f, 20.0);
}

} // namespace kxtest
