#pragma once

// A tighter bound on the height a cutter needs over one ground cell than
// the cell's highest ground plus the cutter's highest surface over the cell:
// those two may lie a cell apart, so on a slope that bound stands about the
// slope times a cell too high. Here the ground of the cell lies below a
// plane, and the cutter's surface, being concave over its disc, below its
// tangent plane at the cell's centre; the sum of two planes is highest at a
// corner of the cell. Exact on planar ground, never below the surface.

#include <cmath>

namespace kx {

// Every ground point of a cell lies at or below the cell's height plus
// lift plus riseX times the point's offset from the cell's centre along X
// in half cells, plus riseY likewise along Y. CellPlane{} is flat; a
// plane only declared is left unset, so that the grid's buffer of them is
// first written by the threads that fill it.
struct CellPlane {
    float riseX;
    float riseY;
    float lift;
};

// The cutter's surface over one cell of its footprint: its height over the
// cell's centre and its rise from there to the cell's edges along X and Y
// (slope times half a cell). value is +infinity where the tangent does not
// bound the surface over the cell: at the rim, beside a shaft or collet.
struct CutterTangent {
    double value = INFINITY;
    double riseX = 0.0;
    double riseY = 0.0;
};

// TangentDemand of a cell whose height plus its plane's lift is `lifted`
// and whose plane rises riseX and riseY: the same sums in the same order,
// for planes kept as doubles with the first sum formed.
inline double LiftedTangentDemand(double lifted, double riseX, double riseY, const CutterTangent& t)
{
    return lifted + t.value + std::fabs(riseX + t.riseX) + std::fabs(riseY + t.riseY);
}

// The tip height that a cell of height `height` and plane `plane` asks of
// the cutter through the tangent `t`.
inline double TangentDemand(double height, const CellPlane& plane, const CutterTangent& t)
{
    return LiftedTangentDemand(height + plane.lift, plane.riseX, plane.riseY, t);
}

// The tip height that the cell under the axis of a pointed cutter asks
// through its apex as well: the apex alone touches a slope up to its side's
// steepness `apexSlope`; halfX and halfY are half the cell's sides. The
// lower of this and TangentDemand holds. Of a cell given as
// LiftedTangentDemand's.
inline double LiftedApexDemand(double lifted, double riseX, double riseY, const CutterTangent& t, double apexSlope,
                               double halfX, double halfY)
{
    const double rx = std::fabs(riseX), ry = std::fabs(riseY);
    const double slope = std::hypot(rx / halfX, ry / halfY);
    const double over = slope > apexSlope ? (rx + ry) * (1.0 - apexSlope / slope) : 0.0;
    return lifted + t.value + over;
}

// LiftedApexDemand of a cell of height `height` and plane `plane`.
inline double ApexDemand(double height, const CellPlane& plane, const CutterTangent& t, double apexSlope,
                         double halfX, double halfY)
{
    return LiftedApexDemand(height + plane.lift, plane.riseX, plane.riseY, t, apexSlope, halfX, halfY);
}

} // namespace kx
