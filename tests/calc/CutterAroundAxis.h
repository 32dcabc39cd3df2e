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

    // A 5th axis tilts the turning part by `degrees` about the Y direction
    // through (x, z) = (cx, cz), after its turn, carrying +Z toward -X; the
    // tip's heights are then taken straight down in that tilted frame.
    void TiltAfterTurn(double degrees, double cx, double cz)
    {
        tilt = degrees, tiltX = cx, tiltZ = cz;
        turned.clear();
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
            std::vector<Tri> tris;
            for (const Tri& t : placed)
                tris.push_back(Turned(t, angle));
            found = turned.emplace(key, std::make_unique<CutterOnMesh>(cutter, std::move(tris))).first;
        }
        return found->second->TipHeight(x, 0.0);
    }

    // The same from only the triangles within the cutter's reach along the
    // axis, turned afresh: a move round the axis asks at angles no grid
    // has, too many to keep a turned mesh for each.
    double TipRadiusNear(double angle, double x)
    {
        // The triangles of a band of the axis as wide as the cutter's
        // radius, and as far again either side.
        const double width = cutter.R;
        const long band = std::lround(std::floor(x / width));
        auto found = bands.find(band);
        if (found == bands.end()) {
            std::vector<Tri> near;
            for (const Tri& t : placed)
                if (std::max({t.p[0][0], t.p[1][0], t.p[2][0]}) >= (band - 1) * width &&
                    std::min({t.p[0][0], t.p[1][0], t.p[2][0]}) <= (band + 2) * width)
                    near.push_back(t);
            found = bands.emplace(band, std::move(near)).first;
        }
        near.clear();
        // A tilt carries triangles along the axis by their distance from it.
        for (const Tri& t : tilt != 0.0 ? placed : found->second)
            near.push_back(Turned(t, angle));
        if (!whole)
            whole = std::make_unique<CutterOnMesh>(cutter, placed);
        return whole->TipHeightOver(near, x, 0.0);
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

    // How much nearer the axis than the turned solid allows the tip comes
    // anywhere on the straight move from a to b as the machine makes it
    // (along the axis, round it and towards it in proportion), sampled at
    // least every stepX mm along the axis and every stepAngle degrees round
    // it, the ends included: the deepest, with its place in `at`; below 0
    // when the move keeps clear.
    double DeepestOnMove(const AxisPlace& a, const AxisPlace& b, double stepX, double stepAngle, AxisPlace& at)
    {
        const int samples = static_cast<int>(std::max(std::fabs(b.x - a.x) / stepX,
                                                      std::fabs(b.angle - a.angle) / stepAngle)) + 1;
        double deepest = -std::numeric_limits<double>::infinity();
        for (int s = 0; s <= samples; ++s) {
            const double t = static_cast<double>(s) / samples;
            const AxisPlace p{a.x + t * (b.x - a.x), a.angle + t * (b.angle - a.angle),
                              a.radius + t * (b.radius - a.radius)};
            const double need = a.angle == b.angle ? TipRadius(p.angle, p.x) : TipRadiusNear(p.angle, p.x);
            if (need - p.radius > deepest)
                deepest = need - p.radius, at = p;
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
    // The triangle turned by `angle` degrees about the axis, then tilted.
    Tri Turned(Tri t, double angle) const
    {
        const double c = std::cos(angle * 3.14159265358979323846 / 180.0);
        const double s = std::sin(angle * 3.14159265358979323846 / 180.0);
        const double ct = std::cos(tilt * 3.14159265358979323846 / 180.0);
        const double st = std::sin(tilt * 3.14159265358979323846 / 180.0);
        for (auto& v : t.p) {
            const double y = v[1] * c - v[2] * s, z = v[1] * s + v[2] * c;
            v[1] = y, v[2] = z;
            const double dx = v[0] - tiltX, dz = v[2] - tiltZ;
            v[0] = tiltX + dx * ct - dz * st;
            v[2] = tiltZ + dx * st + dz * ct;
        }
        return t;
    }

    CutterProfile cutter;
    std::vector<Tri> placed;
    double tilt = 0.0, tiltX = 0.0, tiltZ = 0.0;
    std::map<long, std::unique_ptr<CutterOnMesh>> turned;
    std::map<long, std::vector<Tri>> bands;
    std::vector<Tri> near;
    // Only its cutter is read.
    std::unique_ptr<CutterOnMesh> whole;
};

} // namespace kxtest
