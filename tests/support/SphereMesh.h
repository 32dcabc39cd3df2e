#pragma once

#include <cmath>

#include "geometry/Geometry.h"

namespace kxtest {

// A closed sphere of radius r about the origin, in rings from pole to pole
// along Z and sectors round it.
inline void AddSphere(kx::Geometry& mesh, double r, int rings, int sectors)
{
    auto point = [&](int ring, int sector) {
        const double lat = kx::kPi * ring / rings - kx::kHalfPi;
        const double lon = kx::kTwoPi * sector / sectors;
        return kx::Point3D(r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon), r * std::sin(lat));
    };
    for (int ring = 0; ring < rings; ++ring)
        for (int s = 0; s < sectors; ++s) {
            if (ring > 0)
                mesh.AddFacetByPoints(point(ring, s), point(ring, s + 1), point(ring + 1, s + 1), 0, 0, 0, true);
            if (ring + 1 < rings)
                mesh.AddFacetByPoints(point(ring, s), point(ring + 1, s + 1), point(ring + 1, s), 0, 0, 0, true);
        }
}

} // namespace kxtest
