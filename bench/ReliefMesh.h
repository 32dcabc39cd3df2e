#pragma once

// The smooth relief of the benchmarks, 86 x 43 mm, meshed with 122 x 61
// quads of two triangles each (14,884 triangles).

#include <algorithm>
#include <cmath>

namespace kx::bench {

inline double Relief(double x, double y)
{
    return 4.0 + 2.0 * std::sin(x / 7.0) * std::cos(y / 5.0) + 1.2 * std::sin(x / 2.3 + y / 3.1)
        + 0.6 * std::cos(x / 1.1) * std::sin(y / 0.9);
}

// Height of the triangulated relief at (x, y) inside the segment.
inline double MeshHeight(double x, double y)
{
    constexpr int kQuadsX = 122;
    constexpr int kQuadsY = 61;
    const double qx = 86.0 / kQuadsX;
    const double qy = 43.0 / kQuadsY;
    const int i = std::min(kQuadsX - 1, static_cast<int>(x / qx));
    const int j = std::min(kQuadsY - 1, static_cast<int>(y / qy));
    const double u = x / qx - i;
    const double v = y / qy - j;
    const double z00 = Relief(i * qx, j * qy);
    const double z10 = Relief((i + 1) * qx, j * qy);
    const double z01 = Relief(i * qx, (j + 1) * qy);
    const double z11 = Relief((i + 1) * qx, (j + 1) * qy);
    return u >= v ? z00 + u * (z10 - z00) + v * (z11 - z10) : z00 + v * (z01 - z00) + u * (z11 - z01);
}

} // namespace kx::bench
