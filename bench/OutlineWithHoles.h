#pragma once

// The outline with holes that the triangulation benchmarks cut up: our own
// triangulation and, when it is installed, a packaged constrained
// triangulation, on the same points.

#include <algorithm>
#include <cmath>
#include <vector>

namespace kxbench {

struct XY {
    double x, y;
};

struct OutlineLoops {
    std::vector<XY> outline;  // counter-clockwise
    std::vector<std::vector<XY>> holes;  // clockwise
};

// A wavy outline (not convex) around the origin, radius about 1000, and a
// square grid of round holes well inside it; about a tenth of the points,
// at least four a hole, go to the holes.
inline OutlineLoops MakeOutlineLoops(int points, int holes)
{
    OutlineLoops o;
    const int holePoints = std::max(4, points / 10 / holes);
    const int outlinePoints = points - holePoints * holes;
    o.outline.reserve(static_cast<std::size_t>(outlinePoints));
    for (int i = 0; i < outlinePoints; ++i) {
        const double a = 2.0 * M_PI * i / outlinePoints;
        const double r = 1000.0 + 60.0 * std::sin(37.0 * a) + 15.0 * std::sin(501.0 * a);
        o.outline.push_back({r * std::cos(a), r * std::sin(a)});
    }
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(holes))));
    const double spacing = 1200.0 / side;
    for (int k = 0; k < holes; ++k) {
        const double cx = -600.0 + spacing * (k % side + 0.5);
        const double cy = -600.0 + spacing * (k / side + 0.5);
        std::vector<XY> hole;
        hole.reserve(static_cast<std::size_t>(holePoints));
        for (int i = 0; i < holePoints; ++i) {
            const double a = -2.0 * M_PI * i / holePoints;
            hole.push_back({cx + spacing / 3.0 * std::cos(a), cy + spacing / 3.0 * std::sin(a)});
        }
        o.holes.push_back(std::move(hole));
    }
    return o;
}

// Arguments: the total number of points (outline and holes) and the number
// of holes (0: one a hundred points), 1k to 1M points with 100 holes and
// with n / 100 holes.
inline int HolesOf(long points, long holesArgument)
{
    return holesArgument > 0 ? static_cast<int>(holesArgument) : static_cast<int>(points / 100);
}

#define KX_OUTLINE_WITH_HOLES_ARGS                                                                                      \
    ArgsProduct({{1000, 10000, 100000, 1000000}, {100, 0}})->Unit(benchmark::kMillisecond)->UseRealTime()

} // namespace kxbench
