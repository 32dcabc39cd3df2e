#pragma once

#include "drawing/GLState.h"
#include "geometry/BoundingBox.h"
#include "geometry/Point3D.h"

namespace kx {

class Drawing_Scene;
class Drawing_Segment;
class FreeformSegment;
class Operation;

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
// tilt: every point turned into that operation's 5th-axis frame.
void DrawSegmentSector(ColorRef color, const SegmentBox& segment, const Point3D& centre, const Point3D& shift,
                       const Operation* tilt = nullptr);

// The faces of that sector lit in color, blended over what is drawn with
// the given alpha in front.
void DrawTranslucentSector(ColorRef color, float alpha, const SegmentBox& segment, const Point3D& centre,
                           const Point3D& shift);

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

// The outlines of a freeform segment as walls from its min to its max Z:
// each outline at both levels with uprights between them and, when the item
// is translucent, lit faces (the holes open). Nothing when hidden.
void DrawFreeformOutlines(const Drawing_Segment& item, ColorRef color, const FreeformSegment& segment,
                          const Point3D& centre, const Point3D& shift, float alpha);

// An operation's own segment in its group's colour: box, sector or
// outlines; with a 5th-axis tilt also as the tilted tool sees it, with the
// part's segment. Nothing when the group or the segment is hidden.
void DrawOperationSegment(const Drawing_Scene& scene, int index);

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
