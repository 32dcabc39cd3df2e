#pragma once

// An independent brute-force drop of a cutter onto triangles: for a cutter
// of radius R whose lower surface has a flat disk of radius a and a corner of
// radius r = R - a (ball: a = 0; flat: r = 0; bull-nose between), the lowest
// tip Z at an XY such that the cutter meets no triangle. Each triangle is
// tested at its vertices, along its edges (sampled, then refined) and at the
// touching point of its plane; nothing here is shared with the grids.
//
// A slack s takes a grid's sampling into account: a point of the mesh at
// distance d from the axis counts as if it lay at d + s (a grid that samples
// cutter and mesh at cell centres misplaces a point by at most half a cell's
// diagonal), so the height is that of the cutter shrunk by s across.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kxtest {

struct Tri {
    double p[3][3];
};

class CutterOnMesh {
public:
    CutterOnMesh(double radius, double cornerRadius, std::vector<Tri> triangles, double slack = 0.0)
        : R(radius), r(cornerRadius), a(radius - cornerRadius), s(slack), tris(std::move(triangles))
    {
        // Buckets of the triangles' XY boxes, so a drop reads only the
        // triangles near it.
        minX = minY = std::numeric_limits<double>::max();
        double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
        for (const Tri& t : tris)
            for (const auto& v : t.p) {
                minX = std::min(minX, v[0]), maxX = std::max(maxX, v[0]);
                minY = std::min(minY, v[1]), maxY = std::max(maxY, v[1]);
            }
        cell = std::max(R, 0.5);
        nx = static_cast<int>((maxX - minX) / cell) + 1;
        ny = static_cast<int>((maxY - minY) / cell) + 1;
        buckets.assign(static_cast<std::size_t>(nx) * ny, {});
        for (const Tri& t : tris)
            top.push_back(std::max({t.p[0][2], t.p[1][2], t.p[2][2]}));
        for (std::size_t k = 0; k < tris.size(); ++k) {
            const Tri& t = tris[k];
            const int i0 = Bx(std::min({t.p[0][0], t.p[1][0], t.p[2][0]}));
            const int i1 = Bx(std::max({t.p[0][0], t.p[1][0], t.p[2][0]}));
            const int j0 = By(std::min({t.p[0][1], t.p[1][1], t.p[2][1]}));
            const int j1 = By(std::max({t.p[0][1], t.p[1][1], t.p[2][1]}));
            for (int i = i0; i <= i1; ++i)
                for (int j = j0; j <= j1; ++j)
                    buckets[static_cast<std::size_t>(i) * ny + j].push_back(k);
        }
    }

    // The lowest safe tip height at (cx, cy); -infinity when no triangle lies
    // under the cutter.
    double TipHeight(double cx, double cy) const
    {
        double best = -std::numeric_limits<double>::infinity();
        std::vector<std::size_t> near;
        for (int i = Bx(cx - R); i <= Bx(cx + R); ++i)
            for (int j = By(cy - R); j <= By(cy + R); ++j)
                for (std::size_t k : buckets[static_cast<std::size_t>(i) * ny + j])
                    near.push_back(k);
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        // No point of a triangle needs more than its own height: the
        // highest triangles first, until none can raise the answer.
        std::sort(near.begin(), near.end(), [this](std::size_t p, std::size_t q) { return top[p] > top[q]; });
        for (std::size_t k : near) {
            if (top[k] <= best)
                break;
            const Tri& t = tris[k];
            const double minX = std::min({t.p[0][0], t.p[1][0], t.p[2][0]});
            const double maxX = std::max({t.p[0][0], t.p[1][0], t.p[2][0]});
            const double minY = std::min({t.p[0][1], t.p[1][1], t.p[2][1]});
            const double maxY = std::max({t.p[0][1], t.p[1][1], t.p[2][1]});
            if (maxX < cx - R || minX > cx + R || maxY < cy - R || minY > cy + R)
                continue;
            best = std::max(best, Triangle(t, cx, cy));
        }
        return best;
    }

private:
    int Bx(double x) const { return std::clamp(static_cast<int>(std::floor((x - minX) / cell)), 0, nx - 1); }
    int By(double y) const { return std::clamp(static_cast<int>(std::floor((y - minY) / cell)), 0, ny - 1); }

    // Height of the cutter's lower surface above its tip at distance d from
    // its axis (d <= R).
    double Lower(double d) const
    {
        if (d <= a)
            return 0.0;
        const double e = std::min(d - a, r);
        return r - std::sqrt(std::max(0.0, r * r - e * e));
    }

    // Tip needed by point (x, y, z), or -infinity outside the cutter.
    double Need(double cx, double cy, double x, double y, double z) const
    {
        const double d = std::hypot(x - cx, y - cy) + s;
        if (d > R)
            return -std::numeric_limits<double>::infinity();
        return z - Lower(d);
    }

    double Triangle(const Tri& t, double cx, double cy) const
    {
        double best = -std::numeric_limits<double>::infinity();
        for (const auto& v : t.p)
            best = std::max(best, Need(cx, cy, v[0], v[1], v[2]));
        for (int e = 0; e < 3; ++e)
            best = std::max(best, Edge(t.p[e], t.p[(e + 1) % 3], cx, cy));
        best = std::max(best, Face(t, cx, cy));
        return best;
    }

    double Edge(const double* p, const double* q, double cx, double cy) const
    {
        // An edge that stays outside the cutter needs nothing.
        const double ex = q[0] - p[0], ey = q[1] - p[1];
        const double len2 = ex * ex + ey * ey;
        const double f = len2 > 0.0 ? std::clamp(((cx - p[0]) * ex + (cy - p[1]) * ey) / len2, 0.0, 1.0) : 0.0;
        if (std::hypot(p[0] + f * ex - cx, p[1] + f * ey - cy) + s > R)
            return -std::numeric_limits<double>::infinity();
        auto at = [&](double s) {
            return Need(cx, cy, p[0] + s * (q[0] - p[0]), p[1] + s * (q[1] - p[1]), p[2] + s * (q[2] - p[2]));
        };
        constexpr int kSamples = 32;
        int bestK = 0;
        double best = at(0.0);
        for (int k = 1; k <= kSamples; ++k) {
            const double f = at(static_cast<double>(k) / kSamples);
            if (f > best) {
                best = f;
                bestK = k;
            }
        }
        if (!std::isfinite(best))
            return best;
        double lo = std::max(0, bestK - 1) / static_cast<double>(kSamples);
        double hi = std::min(kSamples, bestK + 1) / static_cast<double>(kSamples);
        for (int i = 0; i < 40; ++i) {
            const double m1 = lo + (hi - lo) / 3.0;
            const double m2 = hi - (hi - lo) / 3.0;
            if (at(m1) < at(m2))
                lo = m1;
            else
                hi = m2;
        }
        return std::max(best, at(0.5 * (lo + hi)));
    }

    // The cutter resting on the triangle's plane: the contact lies on the
    // corner ring opposite the plane's normal.
    double Face(const Tri& t, double cx, double cy) const
    {
        const double ux = t.p[1][0] - t.p[0][0], uy = t.p[1][1] - t.p[0][1], uz = t.p[1][2] - t.p[0][2];
        const double vx = t.p[2][0] - t.p[0][0], vy = t.p[2][1] - t.p[0][1], vz = t.p[2][2] - t.p[0][2];
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len == 0.0)
            return -std::numeric_limits<double>::infinity();
        nx /= len, ny /= len, nz /= len;
        if (nz < 0.0)
            nx = -nx, ny = -ny, nz = -nz;
        if (nz < 1e-9)
            return -std::numeric_limits<double>::infinity(); // vertical: edges decide
        // Along the plane's steepest ascent the height gained per unit of
        // distance equals the corner's slope at the contact.
        const double h = std::hypot(nx, ny);
        double px = cx, py = cy;
        const double along = std::max(0.0, a + r * h - s);
        if (h > 1e-12) {
            px = cx - along * nx / h;
            py = cy - along * ny / h;
        }
        if (!Inside(t, px, py))
            return -std::numeric_limits<double>::infinity();
        const double zPlane = t.p[0][2] - (nx * (px - t.p[0][0]) + ny * (py - t.p[0][1])) / nz;
        return Need(cx, cy, px, py, zPlane);
    }

    static bool Inside(const Tri& t, double x, double y)
    {
        auto side = [&](int i, int j) {
            return (t.p[j][0] - t.p[i][0]) * (y - t.p[i][1]) - (t.p[j][1] - t.p[i][1]) * (x - t.p[i][0]);
        };
        const double s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
        return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
    }

    double R;
    double r;
    double a;
    double s;
    std::vector<Tri> tris;
    double minX = 0.0, minY = 0.0, cell = 1.0;
    int nx = 1, ny = 1;
    std::vector<std::vector<std::size_t>> buckets;
    std::vector<double> top;
};

} // namespace kxtest
