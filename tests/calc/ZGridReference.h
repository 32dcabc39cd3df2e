#pragma once

// What the Z-grid tests compare with: a triangle list as a fill source and
// an independent highest-point-per-cell computed by clipping each triangle
// to each cell.

#include <cfloat>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "calc/OperationZGrid.h"
#include "geometry/Geometry.h"

namespace kxtest {

// Triangles already in grid coordinates; every fetch succeeds.
class TriangleList : public kx::ZGridTriangleSource {
public:
    std::vector<kx::Facet> triangles;

    void Add(kx::Point3D a, kx::Point3D b, kx::Point3D c)
    {
        kx::Facet f;
        f.vertex[0] = a;
        f.vertex[1] = b;
        f.vertex[2] = c;
        triangles.push_back(f);
    }
    std::int64_t GetTriangleCount() override { return static_cast<std::int64_t>(triangles.size()); }
    bool GetGridTriangle(std::int64_t index, kx::Facet& t, bool, int&) override
    {
        t = triangles[static_cast<std::size_t>(index)];
        return true;
    }
    bool CanFetchConcurrently() const override { return true; }
};

// A closed hemisphere (dome of the given rings and sectors plus its base
// disc) of radius r about (cx, cy, 0), as a mesh.
inline void BuildHemisphere(kx::Geometry& mesh, double r, double cx, double cy, int rings, int sectors)
{
    auto point = [&](int ring, int sector) {
        // ring 0 is the equator, ring `rings` the pole
        const double lat = kx::kHalfPi * ring / rings;
        const double lon = kx::kTwoPi * sector / sectors;
        return kx::Point3D(cx + r * std::cos(lat) * std::cos(lon), cy + r * std::cos(lat) * std::sin(lon),
                           r * std::sin(lat));
    };
    for (int ring = 0; ring < rings; ++ring)
        for (int s = 0; s < sectors; ++s) {
            const kx::Point3D a = point(ring, s), b = point(ring, s + 1), c = point(ring + 1, s + 1),
                              d = point(ring + 1, s);
            mesh.AddFacetByPoints(a, b, c, 0, 0, 0, true);
            if (ring + 1 < rings)
                mesh.AddFacetByPoints(a, c, d, 0, 0, 0, true);
        }
    const kx::Point3D centre(cx, cy, 0);
    for (int s = 0; s < sectors; ++s)
        mesh.AddFacetByPoints(centre, point(0, s + 1), point(0, s), 0, 0, 0, true);
}

// The highest Z of the triangle over the closed rectangle [x0, x1] x [y0, y1]
// (clipping the triangle to it); -DBL_MAX when they do not meet.
inline double HighestOver(const kx::Point3D* v, double x0, double x1, double y0, double y1)
{
    std::vector<kx::Point3D> poly(v, v + 3);
    std::vector<kx::Point3D> next;
    // Clip against x >= x0, x <= x1, y >= y0, y <= y1 in turn.
    for (int side = 0; side < 4 && !poly.empty(); ++side) {
        auto dist = [&](const kx::Point3D& p) {
            switch (side) {
            case 0: return p.x - x0;
            case 1: return x1 - p.x;
            case 2: return p.y - y0;
            default: return y1 - p.y;
            }
        };
        next.clear();
        for (std::size_t k = 0; k < poly.size(); ++k) {
            const kx::Point3D& a = poly[k];
            const kx::Point3D& b = poly[(k + 1) % poly.size()];
            const double da = dist(a), db = dist(b);
            if (da >= 0)
                next.push_back(a);
            if ((da > 0 && db < 0) || (da < 0 && db > 0)) {
                const double t = da / (da - db);
                next.emplace_back(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
            }
        }
        poly.swap(next);
    }
    double best = -DBL_MAX;
    for (const kx::Point3D& p : poly)
        best = std::max(best, p.z);
    return best;
}

// Per cell (i, j) of a grid of cell size (sx, sy), the highest Z of the
// triangles over the cell grown by `grow` on every side (negative shrinks).
inline std::vector<double> ReferenceHeights(const std::vector<kx::Facet>& triangles, int nx, int ny, double sx,
                                            double sy, double grow)
{
    std::vector<double> out(static_cast<std::size_t>(nx) * ny, -DBL_MAX);
    for (const kx::Facet& f : triangles) {
        double lx = DBL_MAX, hx = -DBL_MAX, ly = DBL_MAX, hy = -DBL_MAX;
        for (const kx::Point3D& p : f.vertex) {
            lx = std::min(lx, p.x);
            hx = std::max(hx, p.x);
            ly = std::min(ly, p.y);
            hy = std::max(hy, p.y);
        }
        const int i0 = std::max(0, static_cast<int>(std::floor(lx / sx + 0.5)) - 1);
        const int i1 = std::min(nx - 1, static_cast<int>(std::floor(hx / sx + 0.5)) + 1);
        const int j0 = std::max(0, static_cast<int>(std::floor(ly / sy + 0.5)) - 1);
        const int j1 = std::min(ny - 1, static_cast<int>(std::floor(hy / sy + 0.5)) + 1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const double z = HighestOver(f.vertex, (i - 0.5) * sx - grow, (i + 0.5) * sx + grow,
                                             (j - 0.5) * sy - grow, (j + 0.5) * sy + grow);
                double& cell = out[static_cast<std::size_t>(i) * ny + j];
                cell = std::max(cell, z);
            }
    }
    return out;
}

// Checks every cell of the grid (cell sizes sx, sy): inside the window
// {xMin, yMin, xMax, yMax} at least the highest point of the triangles over
// the closed cell and at most the highest point over the cell grown by the
// 1e-6 boundary rule, both raised to lowestZ; the ambient level where the
// triangles do not come and everywhere outside the window.
inline void ExpectConservativeMaximum(const kx::OperationZGrid& grid, const std::vector<kx::Facet>& triangles,
                                      double sx, double sy, const int (&window)[4], double ambient, double lowestZ)
{
    const int nx = grid.GetRowCount();
    const int ny = grid.GetColumnCount();
    const std::vector<double> atLeast = ReferenceHeights(triangles, nx, ny, sx, sy, -1e-9);
    const std::vector<double> atMost = ReferenceHeights(triangles, nx, ny, sx, sy, std::max(sx, sy) * 1e-6 + 1e-9);
    int failures = 0;
    for (int i = 0; i < nx && failures < 10; ++i)
        for (int j = 0; j < ny && failures < 10; ++j) {
            const double z = grid.Get(i, j);
            const double low = atLeast[static_cast<std::size_t>(i) * ny + j];
            const double high = atMost[static_cast<std::size_t>(i) * ny + j];
            const bool inside = i >= window[0] && j >= window[1] && i <= window[2] && j <= window[3];
            bool ok;
            if (!inside || high == -DBL_MAX)
                ok = z == ambient;
            else
                ok = (z == ambient && low == -DBL_MAX) ||
                     (z >= std::max(low, lowestZ) - 1e-9 && z <= std::max(high, lowestZ) + 1e-9);
            if (!ok) {
                ADD_FAILURE() << "cell " << i << "," << j << " holds " << z << ", expected between " << low
                              << " and " << high << (inside ? "" : " (outside the window: ambient)");
                ++failures;
            }
        }
}

} // namespace kxtest
