// The exact cutter drop the toolpath checks rely on, against a dense
// sampling of each triangle, its edges and the cutter's rim: never lower
// than a sampled point needs, and no higher than the sampling's spacing
// allows.

#include <gtest/gtest.h>

#include <random>

#include "CutterOnMesh.h"

namespace {

using kxtest::CutterOnMesh;
using kxtest::CutterProfile;
using kxtest::Tri;

// Takes the largest z - Lower(d) over many points of the triangle. Each one is a real contact, so
// the result can exceed the exact answer only by rounding; it stays minus infinity when no sample
// lies within R of the axis.
double SampledNeed(const CutterProfile& c, const Tri& t, double cx, double cy)
{
    double best = -std::numeric_limits<double>::infinity();
    auto need = [&](double x, double y, double z) {
        const double d = std::hypot(x - cx, y - cy);
        if (d <= c.R)
            best = std::max(best, z - c.Lower(d));
    };
    auto at = [&](double u, double v) {
        // Weights of the three corners: u = 1 gives p[1], v = 1 gives p[2], both 0 give p[0].
        const double w = 1.0 - u - v;
        need(w * t.p[0][0] + u * t.p[1][0] + v * t.p[2][0], w * t.p[0][1] + u * t.p[1][1] + v * t.p[2][1],
             w * t.p[0][2] + u * t.p[1][2] + v * t.p[2][2]);
    };
    // Edges get the finer steps: with corners within 1.2 in X and Y, an edge spans at most about
    // 3.4 in XY, so 4000 steps lie under 0.001 apart.
    constexpr int kInside = 200, kAlong = 4000;
    for (int i = 0; i <= kInside; ++i)
        for (int j = 0; i + j <= kInside; ++j)
            at(static_cast<double>(i) / kInside, static_cast<double>(j) / kInside);
    for (int k = 0; k <= kAlong; ++k) {
        const double s = static_cast<double>(k) / kAlong;
        at(s, 0.0), at(0.0, s), at(s, 1.0 - s);
    }
    // The axis and the rim, where the cutter's surface bends sharply.
    auto inside = [&](double x, double y, double* z) {
        const double ux = t.p[1][0] - t.p[0][0], uy = t.p[1][1] - t.p[0][1];
        const double vx = t.p[2][0] - t.p[0][0], vy = t.p[2][1] - t.p[0][1];
        // Twice the signed XY area. It is zero for an upright triangle, which has no single height
        // at an XY; the edge samples cover that case.
        const double det = ux * vy - uy * vx;
        if (det == 0.0)
            return false;
        const double px = x - t.p[0][0], py = y - t.p[0][1];
        const double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
        *z = t.p[0][2] + u * (t.p[1][2] - t.p[0][2]) + v * (t.p[2][2] - t.p[0][2]);
        return u >= 0.0 && v >= 0.0 && u + v <= 1.0;
    };
    double z = 0.0;
    // A V cutter's need can peak sharply right under its tip, between grid points.
    if (inside(cx, cy, &z))
        need(cx, cy, z);
    for (int k = 0; k < kAlong; ++k) {
        const double a = 2.0 * 3.14159265358979323846 * k / kAlong;
        const double x = cx + c.R * std::cos(a), y = cy + c.R * std::sin(a);
        // Lower(R) is used directly, since need() could drop a rim point whose distance rounds to
        // just over R.
        if (inside(x, y, &z))
            best = std::max(best, z - c.Lower(c.R));
    }
    return best;
}

struct ProfileCase {
    const char* name;
    CutterProfile profile;
};

// The bull-nose is flat out to 0.6 and then rises 0.4; the V rises 1 at its rim.
const ProfileCase kProfiles[] = {
    {"ball", CutterProfile::Ball(1.0)},
    {"flat", CutterProfile::Flat(1.0)},
    {"bull-nose", CutterProfile::BullNose(1.0, 0.4)},
    {"V 45", CutterProfile::Vee(1.0, 45.0)},
};

TEST(CutterOnMesh, MatchesADenseSamplingOfEachTriangle)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> xy(-1.2, 1.2), z(-0.8, 0.8);
    for (const ProfileCase& c : kProfiles) {
        SCOPED_TRACE(c.name);
        for (int n = 0; n < 24; ++n) {
            Tri t;
            for (auto& v : t.p)
                v[0] = xy(rng), v[1] = xy(rng), v[2] = z(rng);
            if (n % 8 == 0) // standing upright: only its edges and corners touch
                t.p[2][0] = t.p[0][0], t.p[2][1] = t.p[0][1], t.p[1][0] = t.p[0][0] + 0.3, t.p[1][1] = t.p[0][1];
            // Each triangle alone and with a far, low neighbour the search
            // must pass over.
            Tri low = t;
            // The copy tops out at -4.2 while the first triangle needs at least -1.8 wherever it
            // is touched, so the copy decides only where the cutter misses the first. The shift in
            // X makes that possible, hence the maximum of both below.
            for (auto& v : low.p)
                v[0] += 0.1, v[2] -= 5.0;
            const CutterOnMesh exact(c.profile, {low, t});
            for (int q = 0; q < 3; ++q) {
                const double cx = 0.5 * xy(rng), cy = 0.5 * xy(rng);
                const double sampled = std::max(SampledNeed(c.profile, t, cx, cy), SampledNeed(c.profile, low, cx, cy));
                const double tip = exact.TipHeight(cx, cy);
                SCOPED_TRACE(testing::Message() << "triangle " << n << " at " << cx << "," << cy);
                if (sampled == -std::numeric_limits<double>::infinity()) {
                    EXPECT_EQ(tip, sampled);
                    continue;
                }
                EXPECT_GE(tip, sampled - 1e-12);
                EXPECT_LE(tip, sampled + 1e-3);
            }
        }
    }
}

} // namespace
