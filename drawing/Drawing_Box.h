#pragma once

#include "drawing/GLState.h"
#include "geometry/BoundingBox.h"
#include "geometry/Point3D.h"

namespace kx {

class Drawing_Scene;
class Drawing_Segment;

// The alpha of translucent segment faces.
inline constexpr float kPartSegmentAlpha = 0.36f;
inline constexpr float kOperationSegmentAlpha = 0.45f;
// The part's bounding box, drawn in fast drawing while the segment is hidden.
inline constexpr ColorRef kPartBoundingBoxColor = 0x000040;

// A box as wire lines: one strip round the bottom and up round the top,
// then the three remaining vertical edges; each corner minus offset.
void DrawWireBox(ColorRef color, const BoundingBox& box, const Point3D& offset);

// A segment of a part on the rotation axis: a cylinder sector between the
// radii minZ and maxZ and the angles minAngle and maxAngle (degrees), from
// minX to maxX. centre: the part centre; shift: the translation of a bitmap
// operation's segment, else 0.
void DrawSegmentSector(ColorRef color, const SegmentBox& segment, const Point3D& centre, const Point3D& shift);

// A segment as a box, or on the rotation axis as a sector, with its
// translucent faces when the item asks for them; nothing when the item is
// hidden. centre: the part centre; shift: the part translation for a bitmap
// operation's segment, else 0. freeform: the box is stippled and has no
// faces.
void DrawSegmentBody(const Drawing_Segment& item, ColorRef color, const SegmentBox& segment, const Point3D& centre,
                     const Point3D& shift, bool rotary, float alpha, bool freeform);

// The six faces of a box lit in color with the given alpha in front and
// clear behind, blended over what is drawn.
void DrawTranslucentBox(ColorRef color, float alpha, const BoundingBox& box, const Point3D& offset);

// The part's segment in ColorSegment, as a box or, on the rotation axis, a
// sector; nothing when hidden.
void DrawPartSegment(const Drawing_Scene& scene);

// The machine's working area centred on the scene origin in
// ColorWorkingArea; nothing when hidden.
void DrawWorkingArea(const Drawing_Scene& scene);

// An orientator at the machine's zero point whose size on screen does not
// change with the zoom; nothing when hidden.
void DrawOriginOrientator(const Drawing_Scene& scene);

} // namespace kx
