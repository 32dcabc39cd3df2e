/*
 * Turns one mesh triangle into grid coordinates for the height grid, giving up as soon as a flag,
 * its facing or its bounds rule it out.
 */
#include "geometry/Geometry.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

bool Operation::FacetForZGrid(std::int64_t index, Facet& facet, bool keepFrame) const
{
    if (!part)
        return false;
    const KxProject* project = part->GetProject();
    if (!facetFlags.Get(index))
        return false;
    if (project && project->GetSkipBackfaces()) {
        part->GetTransformedFacetNormal(index, facet);
        if (facet.normal.z < 0.0)
            return false;
    }
    part->GetTransformedFacet(index, facet);
    // The tilt changes only X and Z, so the Y test can come first; the X test needs the tilted
    // corners.
    if (gridBox.FacetOutsideY(facet))
        return false;
    if (GetUsed5thAxis())
        for (Point3D& v : facet.vertex)
            ToTiltedFrame(&v.x, &v.z, 0.0, 0.0);
    if (gridBox.FacetOutsideX(facet))
        return false;
    if (usesStrategyAngle && !keepFrame)
        TurnToStrategyFrame(facet);
    facet.Translate(gridOriginX - raySpiralOffset, gridOriginY, 0.0);
    return true;
}

void Operation::TurnToStrategyFrame(Facet& facet) const
{
    if (inverseMilling) {
        // Mirrors about the middle of the part segment: with Y from 0 to 40, y = 10 becomes 30.
        const SegmentBox& segment = PartSegment();
        const double axis = (segment.minY + segment.maxY) / 2;
        for (Point3D& v : facet.vertex)
            v.y = 2 * axis - v.y;
    }
    for (Point3D& v : facet.vertex) {
        Point2D p(v.x, v.y);
        p.Transform(angleMinus);
        v.x = p.x;
        v.y = p.y;
    }
}

} // namespace kx
