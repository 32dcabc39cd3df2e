#pragma once

// An independent exact drop of a cutter onto triangles: the lowest tip Z at
// an XY such that the cutter's lower surface meets no triangle. The surface
// is given by its height above the tip at distance d from the axis, Lower(d)
// for d <= R, convex and rising (flat, ball, bull-nose, V and their
// mixtures). Nothing here is shared with the grids.
//
// Per triangle the answer is the largest of z - Lower(d) over the points of
// the triangle within R of the axis. That function is concave along any
// straight line (a linear height minus a convex rising function of a convex
// distance), so its maximum over the triangle lies at a vertex, on an edge
// (a concave function of one variable over the part of the edge within the
// disc, found by golden-section search to rounding), at the stationary point
// of the face (where the cutter's slope equals the face's) or on the rim in
// the face's direction of steepest ascent.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <limits>
#include <utility>
#include <vector>

namespace kxtest {

struct Tri {
    double p[3][3];
};

// The 12 triangles of an axis-aligned box, outward by the right-hand rule.
inline std::vector<Tri> BoxFacets(double x0, double y0, double z0, double x1, double y1, double z1)
{
    const double v[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                            {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::vector<Tri> facets;
    for (const auto& t : f) {
        Tri tri{};
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                tri.p[k][a] = v[t[k]][a];
        facets.push_back(tri);
    }
    return facets;
}

// The lower surface of a cutter: a flat of radius a, then a corner of
// radius r (ball: a = 0; flat: r = 0; bull-nose between), or a cone whose
// height grows by cot per unit of radius (V).
struct CutterProfile {
    double R = 1.0;
    double corner = 1.0;
    double cot = 0.0; // > 0: a V cutter

    static CutterProfile Ball(double radius) { return {radius, radius, 0.0}; }
    static CutterProfile Flat(double radius) { return {radius, 0.0, 0.0}; }
    static CutterProfile BullNose(double radius, double cornerRadius) { return {radius, cornerRadius, 0.0}; }
    // halfAngle: the angle between the cone's side and its axis, in degrees.
    static CutterProfile Vee(double radius, double halfAngle)
    {
        const double a = halfAngle * 3.14159265358979323846 / 180.0;
        return {radius, 0.0, std::cos(a) / std::sin(a)};
    }

    double Lower(double d) const
    {
        if (cot > 0.0)
            return d * cot;
        const double a = R - corner;
        if (d <= a)
            return 0.0;
        const double e = std::min(d - a, corner);
        return corner - std::sqrt(std::max(0.0, corner * corner - e * e));
    }
    // The distance from the axis where the surface rises as steeply as a
    // plane of the given slope (> 0), the stationary point of a face.
    double Contact(double slope) const
    {
        if (cot > 0.0)
            return cot >= slope ? 0.0 : R;
        // On the corner the rise is e / sqrt(r^2 - e^2) at e beyond the flat.
        return R - corner + corner * slope / std::sqrt(1.0 + slope * slope);
    }
};

class CutterOnMesh {
public:
    CutterOnMesh(const CutterProfile& cutter, std::vector<Tri> triangles)
        : c(cutter), R(cutter.R), tris(std::move(triangles))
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
        cell = std::max(R / 2.0, 0.25);
        nx = static_cast<int>((maxX - minX) / cell) + 1;
        ny = static_cast<int>((maxY - minY) / cell) + 1;
        buckets.assign(static_cast<std::size_t>(nx) * ny, {});
        for (const Tri& t : tris) {
            Box b;
            b.x0 = std::min({t.p[0][0], t.p[1][0], t.p[2][0]});
            b.x1 = std::max({t.p[0][0], t.p[1][0], t.p[2][0]});
            b.y0 = std::min({t.p[0][1], t.p[1][1], t.p[2][1]});
            b.y1 = std::max({t.p[0][1], t.p[1][1], t.p[2][1]});
            b.top = std::max({t.p[0][2], t.p[1][2], t.p[2][2]});
            boxes.push_back(b);
        }
        seen.assign(tris.size(), 0);
        for (std::size_t k = 0; k < tris.size(); ++k) {
            const int i0 = Bx(boxes[k].x0), i1 = Bx(boxes[k].x1);
            const int j0 = By(boxes[k].y0), j1 = By(boxes[k].y1);
            for (int i = i0; i <= i1; ++i)
                for (int j = j0; j <= j1; ++j)
                    buckets[static_cast<std::size_t>(i) * ny + j].push_back(k);
        }
    }
    // A ball or bull-nose cutter of the given radii.
    CutterOnMesh(double radius, double cornerRadius, std::vector<Tri> triangles)
        : CutterOnMesh(CutterProfile::BullNose(radius, cornerRadius), std::move(triangles))
    {
    }

    // The lowest tip height safe at some point within `half` of (cx, cy)
    // along X and Y, read at the square's corners, middles and centre: a
    // written position whose X and Y were rounded by up to `half` stands
    // for a calculated one in that square. Beside a near-vertical face
    // that rounding shifts the height needed by the face's slope times as
    // much, yet moves the cutter no nearer the face than `half`.
    double LowestTipWithin(double cx, double cy, double half) const
    {
        double lowest = std::numeric_limits<double>::infinity();
        for (const double dx : {-half, 0.0, half})
            for (const double dy : {-half, 0.0, half})
                lowest = std::min(lowest, TipHeight(cx + dx, cy + dy));
        return lowest;
    }

    double Radius() const { return R; }

    // The lowest safe tip height at (cx, cy); -infinity when no triangle lies
    // under the cutter.
    double TipHeight(double cx, double cy) const
    {
        double best = -std::numeric_limits<double>::infinity();
        // No point of a triangle needs more than its highest vertex less
        // the cutter's rise at the nearest point of its box: the most
        // promising triangles first, until none can raise the answer.
        ++query;
        ranked.clear();
        for (int i = Bx(cx - R); i <= Bx(cx + R); ++i)
            for (int j = By(cy - R); j <= By(cy + R); ++j)
                for (std::size_t k : buckets[static_cast<std::size_t>(i) * ny + j]) {
                    if (seen[k] == query)
                        continue;
                    seen[k] = query;
                    const Box& b = boxes[k];
                    const double dx = std::max({b.x0 - cx, cx - b.x1, 0.0});
                    const double dy = std::max({b.y0 - cy, cy - b.y1, 0.0});
                    const double d = std::sqrt(dx * dx + dy * dy);
                    if (d <= R)
                        ranked.emplace_back(b.top - c.Lower(d), k);
                }
        std::make_heap(ranked.begin(), ranked.end());
        while (!ranked.empty() && ranked.front().first > best) {
            best = std::max(best, Triangle(tris[ranked.front().second], cx, cy, best));
            std::pop_heap(ranked.begin(), ranked.end());
            ranked.pop_back();
        }
        return best;
    }

    // The same over triangles of the caller's, each read whole: for a few
    // triangles asked about once.
    double TipHeightOver(const std::vector<Tri>& few, double cx, double cy) const
    {
        double best = kNone;
        for (const Tri& t : few) {
            // As TipHeight: none asks more than its highest vertex less the
            // cutter's rise at the nearest point of its box.
            const double dx = std::max({std::min({t.p[0][0], t.p[1][0], t.p[2][0]}) - cx,
                                        cx - std::max({t.p[0][0], t.p[1][0], t.p[2][0]}), 0.0});
            const double dy = std::max({std::min({t.p[0][1], t.p[1][1], t.p[2][1]}) - cy,
                                        cy - std::max({t.p[0][1], t.p[1][1], t.p[2][1]}), 0.0});
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > R || std::max({t.p[0][2], t.p[1][2], t.p[2][2]}) - c.Lower(d) <= best)
                continue;
            best = std::max(best, Triangle(t, cx, cy, best));
        }
        return best;
    }

private:
    static constexpr double kNone = -std::numeric_limits<double>::infinity();

    int Bx(double x) const { return std::clamp(static_cast<int>(std::floor((x - minX) / cell)), 0, nx - 1); }
    int By(double y) const { return std::clamp(static_cast<int>(std::floor((y - minY) / cell)), 0, ny - 1); }

    // Tip needed by point (x, y, z), or -infinity outside the cutter.
    double Need(double cx, double cy, double x, double y, double z) const
    {
        const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        if (d > R)
            return kNone;
        return z - c.Lower(d);
    }

    // The tip the triangle needs, or no more than `floor` when it cannot
    // need more.
    double Triangle(const Tri& t, double cx, double cy, double floor) const
    {
        double best = floor;
        for (const auto& v : t.p)
            best = std::max(best, Need(cx, cy, v[0], v[1], v[2]));
        for (int e = 0; e < 3; ++e)
            best = std::max(best, Edge(t.p[e], t.p[(e + 1) % 3], cx, cy, best));
        return std::max(best, Face(t, cx, cy));
    }

    // The tip the edge needs, or no more than `floor` when it cannot need more.
    double Edge(const double* p, const double* q, double cx, double cy, double floor) const
    {
        // The part of the edge within R of the axis: |w + s e| <= R.
        const double ex = q[0] - p[0], ey = q[1] - p[1];
        const double wx = p[0] - cx, wy = p[1] - cy;
        const double A = ex * ex + ey * ey;
        if (A == 0.0)
            return kNone; // vertical: its end points decide
        const double B = wx * ex + wy * ey;
        const double C = wx * wx + wy * wy - R * R;
        const double disc = B * B - A * C;
        if (disc < 0.0)
            return kNone;
        const double root = std::sqrt(disc);
        double lo = std::max(0.0, (-B - root) / A);
        double hi = std::min(1.0, (-B + root) / A);
        if (lo > hi)
            return kNone;
        auto at = [&](double s) {
            const double dx = wx + s * ex, dy = wy + s * ey;
            const double d = std::min(R, std::sqrt(dx * dx + dy * dy));
            return p[2] + s * (q[2] - p[2]) - c.Lower(d);
        };
        double best = std::max(at(lo), at(hi));
        // Nowhere higher than its higher end, nowhere nearer the axis than
        // its nearest point: when even that cannot need more, skip the search.
        const double sNear = std::clamp(-B / A, lo, hi);
        const double gx = wx + sNear * ex, gy = wy + sNear * ey;
        const double ceiling = std::max(p[2] + lo * (q[2] - p[2]), p[2] + hi * (q[2] - p[2])) -
                               c.Lower(std::min(R, std::sqrt(gx * gx + gy * gy)));
        if (ceiling <= std::max(best, floor))
            return best;
        constexpr double kGolden = 0.6180339887498949;
        double a = lo, b = hi;
        double m1 = b - kGolden * (b - a), m2 = a + kGolden * (b - a);
        double f1 = at(m1), f2 = at(m2);
        for (int i = 0; i < 80 && b - a > 1e-13; ++i) {
            if (f1 < f2) {
                a = m1;
                m1 = m2;
                f1 = f2;
                m2 = a + kGolden * (b - a);
                f2 = at(m2);
            } else {
                b = m2;
                m2 = m1;
                f2 = f1;
                m1 = b - kGolden * (b - a);
                f1 = at(m1);
            }
        }
        return std::max({best, f1, f2});
    }

    double Face(const Tri& t, double cx, double cy) const
    {
        const double ux = t.p[1][0] - t.p[0][0], uy = t.p[1][1] - t.p[0][1], uz = t.p[1][2] - t.p[0][2];
        const double vx = t.p[2][0] - t.p[0][0], vy = t.p[2][1] - t.p[0][1], vz = t.p[2][2] - t.p[0][2];
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len == 0.0 || std::fabs(nz) < 1e-12 * len)
            return kNone; // vertical or degenerate: its edges decide
        // z = z0 + gx (x - x0) + gy (y - y0)
        const double gx = -nx / nz, gy = -ny / nz;
        const double slope = std::hypot(gx, gy);
        auto height = [&](double x, double y) { return t.p[0][2] + gx * (x - t.p[0][0]) + gy * (y - t.p[0][1]); };
        double best = kNone;
        if (slope == 0.0) {
            if (Inside(t, cx, cy))
                best = height(cx, cy);
            return best;
        }
        const double contact = c.Contact(slope);
        for (double rho : {contact, R}) {
            const double px = cx + rho * gx / slope, py = cy + rho * gy / slope;
            if (Inside(t, px, py))
                best = std::max(best, height(px, py) - c.Lower(rho));
        }
        return best;
    }

    static bool Inside(const Tri& t, double x, double y)
    {
        auto side = [&](int i, int j) {
            return (t.p[j][0] - t.p[i][0]) * (y - t.p[i][1]) - (t.p[j][1] - t.p[i][1]) * (x - t.p[i][0]);
        };
        const double s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
        return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
    }

    CutterProfile c;
    double R;
    std::vector<Tri> tris;
    double minX = 0.0, minY = 0.0, cell = 1.0;
    int nx = 1, ny = 1;
    std::vector<std::vector<std::size_t>> buckets;
    struct Box {
        double x0, x1, y0, y1, top;
    };
    std::vector<Box> boxes;
    mutable std::vector<unsigned> seen;
    mutable unsigned query = 0;
    mutable std::vector<std::pair<double, std::size_t>> ranked;
};

// The triangles of a binary STL file, read without our readers; none for
// bytes that are no binary STL.
inline std::vector<Tri> StlTriangles(const std::string& bytes)
{
    std::uint32_t count = 0;
    if (bytes.size() < 84)
        return {};
    std::memcpy(&count, bytes.data() + 80, 4);
    if (bytes.size() != 84u + 50u * static_cast<std::size_t>(count))
        return {};
    std::vector<Tri> out(count);
    for (std::uint32_t k = 0; k < count; ++k)
        for (int v = 0; v < 3; ++v)
            for (int c = 0; c < 3; ++c) {
                float f;
                std::memcpy(&f, bytes.data() + 84 + 50 * k + 12 + 12 * v + 4 * c, 4);
                out[k].p[v][c] = f;
            }
    return out;
}

} // namespace kxtest
