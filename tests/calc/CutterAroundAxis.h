#pragma once

// The cutter on a part that turns about the X axis: at angle a the cutter
// points at the axis from above while the part stands turned by a, so the
// least distance of its tip from the axis at axial position x is the exact
// drop of the cutter (CutterOnMesh) onto the triangles turned by a, at
// (x, 0). A turn by a carries +Y toward +Z. Nothing here is shared with the
// program.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "calc/CutterOnMesh.h"

namespace kxtest {

// A place of the cutter's tip on a part that turns: along the axis, the
// angle in degrees and the distance from the axis.
struct AxisPlace {
    double x = 0.0;
    double angle = 0.0;
    double radius = 0.0;
};

class CutterAroundAxis {
public:
    CutterAroundAxis(const CutterProfile& cutter, std::vector<Tri> placed) : cutter(cutter), placed(std::move(placed))
    {
    }

    // The tip's least distance from the axis at angle (degrees) and x;
    // minus infinity where the cutter meets no triangle.
    double TipRadius(double angle, double x)
    {
        const long key = std::lround(angle * 1e4);
        auto found = turned.find(key);
        if (found == turned.end()) {
            // A move round the axis asks at every angle once.
            if (turned.size() > 256)
                turned.clear();
            const double c = std::cos(angle * 3.14159265358979323846 / 180.0);
            const double s = std::sin(angle * 3.14159265358979323846 / 180.0);
            std::vector<Tri> tris = placed;
            for (Tri& t : tris)
                for (auto& v : t.p) {
                    const double y = v[1] * c - v[2] * s, z = v[1] * s + v[2] * c;
                    v[1] = y, v[2] = z;
                }
            found = turned.emplace(key, std::make_unique<CutterOnMesh>(cutter, std::move(tris))).first;
        }
        return found->second->TipHeight(x, 0.0);
    }

    // The highest of those radii over the square of half sides hx and hy
    // about (x, 0) in the turned frame, sampled at its corners, the middles
    // of its sides and its centre: how high
    // a grid whose cells each hold the highest ground over them may hold
    // the cutter.
    double HighestTipRadiusWithin(double angle, double x, double hx, double hy)
    {
        TipRadius(angle, x);
        const CutterOnMesh& drop = *turned.find(std::lround(angle * 1e4))->second;
        double highest = -std::numeric_limits<double>::infinity();
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                highest = std::max(highest, drop.TipHeight(x + i * hx, j * hy));
        return highest;
    }

    // How much nearer the axis than the turned solid allows the tip comes on
    // a turn from a to b at one place along the axis, as the machine makes
    // it (angle and radius in proportion), at b and at each of `angles`
    // between a and b: the deepest, with its place in `at`; below 0 when the
    // turn keeps clear there. Given the angles a toolpath was calculated
    // at, this finds the cuts that merging its points has lost.
    double DeepestOnTurn(const AxisPlace& a, const AxisPlace& b, const std::vector<double>& angles, AxisPlace& at)
    {
        at = b;
        double deepest = TipRadius(b.angle, b.x) - b.radius;
        const double low = std::min(a.angle, b.angle), high = std::max(a.angle, b.angle);
        for (auto k = std::upper_bound(angles.begin(), angles.end(), low); k != angles.end() && *k < high; ++k) {
            const double t = (*k - a.angle) / (b.angle - a.angle);
            const AxisPlace p{b.x, *k, a.radius + t * (b.radius - a.radius)};
            const double depth = TipRadius(p.angle, p.x) - p.radius;
            if (depth > deepest)
                deepest = depth, at = p;
        }
        return deepest;
    }

    // The farthest any placed point stands from the axis.
    double Farthest() const
    {
        double r = 0.0;
        for (const Tri& t : placed)
            for (const auto& v : t.p)
                r = std::max(r, std::hypot(v[1], v[2]));
        return r;
    }

private:
    CutterProfile cutter;
    std::vector<Tri> placed;
    std::map<long, std::unique_ptr<CutterOnMesh>> turned;
};

} // namespace kxtest
