#pragma once

#include "drawing/GLState.h"
#include "geometry/BoundingBox.h"
#include "geometry/Point3D.h"

namespace kx {

class Drawing_Scene;

// A box as wire lines: one strip round the bottom and up round the top,
// then the three remaining vertical edges; each corner minus offset.
void DrawWireBox(ColorRef color, const BoundingBox& box, const Point3D& offset);

// A segment of a part on the rotation axis: a cylinder sector between the
// radii minZ and maxZ and the angles minAngle and maxAngle (degrees), from
// minX to maxX. centre: the part centre; shift: the translation of a bitmap
// operation's segment, else 0.
void DrawSegmentSector(ColorRef color, const SegmentBox& segment, const Point3D& centre, const Point3D& shift);

// The part's segment in ColorSegment, as a box or, on the rotation axis, a
// sector; nothing when hidden.
void DrawPartSegment(const Drawing_Scene& scene);

} // namespace kx
