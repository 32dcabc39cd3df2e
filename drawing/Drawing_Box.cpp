/*
 * Draws boxes, cylinder sectors and freeform outlines as OpenGL lines and, where an item is
 * translucent, as lit faces blended over them. The scene-level functions check visibility, gather
 * centre, shift and colour from the part and preferences, and pass them to the segment functions,
 * which choose a box or a sector by the rotation axis. Lines are sent before the faces of the same
 * segment, because blending mixes with what is already there. BeginTranslucent and EndTranslucent
 * must stay paired: between them the matrix is pushed and lighting, blending and fill mode are on.
 */
#include "drawing/Drawing_Box.h"

#include <cmath>

#include "drawing/DrawingBudget.h"
#include "drawing/Drawing_Orientator.h"
#include "drawing/GLFunctions.h"
#include "model/Drawing_Scene.h"
#include "geometry/FreeformSegment.h"
#include "model/Drawing.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// The eight corners A to H: the bottom face from (minX, minY) round, then
// the top face the same way.
void BoxCorners(const BoundingBox& box, const Point3D& offset, Point3D out[8])
{
    const double x0 = box.minX - offset.x, y0 = box.minY - offset.y, z0 = box.minZ - offset.z;
    const double x1 = box.maxX - offset.x, y1 = box.maxY - offset.y, z1 = box.maxZ - offset.z;
    out[0].Set(x0, y0, z0);
    out[1].Set(x1, y0, z0);
    out[2].Set(x1, y1, z0);
    out[3].Set(x0, y1, z0);
    out[4].Set(x0, y0, z1);
    out[5].Set(x1, y0, z1);
    out[6].Set(x1, y1, z1);
    out[7].Set(x0, y1, z1);
}

// Relies on the corner order of BoxCorners. The ten strip points make nine edges, and the three
// index pairs after it add the uprights 1-5, 2-6 and 3-7, which gives the twelve edges of a box,
// each drawn once.
void WireCorners(ColorRef color, const Point3D c[8])
{
    const bool fog = ThePreferences()->GetUseFog();
    const auto& g = gl();
    if (fog)
        g.Enable(GL_FOG);
    SetColor(color);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    g.Begin(GL_LINE_STRIP);
    for (int i : {0, 1, 2, 3, 0, 4, 5, 6, 7, 4})
        g.Vertex3d(c[i].x, c[i].y, c[i].z);
    g.End();
    g.Begin(GL_LINES);
    for (int i : {1, 5, 2, 6, 3, 7})
        g.Vertex3d(c[i].x, c[i].y, c[i].z);
    g.End();
    if (fog)
        g.Disable(GL_FOG);
}

// A point of a segment in part coordinates, as drawn: turned into the
// operation's tilted frame when one is given, then minus the part centre.
void SegmentVertex(Point3D p, const Point3D& centre, const Operation* tilt)
{
    // p is a copy, so the caller's point stays as it was. The turn works on part coordinates and
    // therefore has to come before the centre is taken off.
    if (tilt)
        tilt->ToTiltedFrame(&p.x, &p.z, 0.0, 0.0);
    gl().Vertex3d(p.x - centre.x, p.y - centre.y, p.z - centre.z);
}

// A sector's point at x on radius r and angle a (degrees), in part
// coordinates; the angle runs from +Z towards +Y.
Point3D SectorPoint(double x, double r, double degrees, const Point3D& shift)
{
    // Callers pass x and r with the shift already removed; only the Y shift is left to apply,
    // after the turn. Radius 10 without shift gives y 0, z 10 at 0 degrees and y 10, z 0 at 90
    // degrees.
    const double a = degrees * kDegToRad;
    return Point3D(x, r * std::sin(a) - shift.y, r * std::cos(a));
}

// Tells whether the two end faces coincide. Spans of 360, 720 or -360 count as full, equal angles
// do not. The comparison is exact, so a span of 359.999 still has two separate ends.
bool IsFullCircle(const SegmentBox& s)
{
    const double span = s.maxAngle - s.minAngle;
    return std::fmod(std::fabs(span), 360.0) == 0.0 && span != 0.0;
}

// Lit faces in color, opaque by alpha in front and clear behind, blended
// over what is drawn; End puts the line state back.
void BeginTranslucent(ColorRef color, float alpha)
{
    const auto& g = gl();
    g.PushMatrix();
    g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    g.Enable(GL_LIGHTING);
    g.Enable(GL_LIGHT0);
    // Without two-sided lighting OpenGL uses the front material for both sides, and the clear back
    // material set below would have no effect.
    g.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    float front[4], back[4];
    ColorToGL(front, color);
    ColorToGL(back, color);
    front[3] = alpha;
    back[3] = 0.0f;
    g.Materialfv(GL_FRONT, GL_DIFFUSE, front);
    g.Materialfv(GL_BACK, GL_DIFFUSE, back);
    g.Enable(GL_BLEND);
    // With alpha 0.45 a front face contributes 45 % of its lit colour and leaves 55 % of the
    // picture behind it; a back face with alpha 0 leaves that picture unchanged.
    g.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void EndTranslucent()
{
    const auto& g = gl();
    g.Disable(GL_BLEND);
    g.Disable(GL_LIGHTING);
    g.Disable(GL_LIGHT0);
    g.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    g.PopMatrix();
}

// The wire form of a segment (box or sector) with every point turned into
// the operation's tilted frame.
void DrawTiltedWire(ColorRef color, const SegmentBox& segment, const Point3D& centre, const Point3D& shift,
                    bool rotary, const Operation& tilt)
{
    if (rotary) {
        DrawSegmentSector(color, segment, centre, shift, &tilt);
        return;
    }
    Point3D c[8];
    BoxCorners(segment, shift, c);
    // A tilted box is no longer parallel to the axes, so DrawWireBox cannot draw it from two
    // extremes. Each corner is turned by itself, and the centre is subtracted only afterwards, as
    // in SegmentVertex.
    for (Point3D& p : c) {
        tilt.ToTiltedFrame(&p.x, &p.z, 0.0, 0.0);
        p.Set(p.x - centre.x, p.y - centre.y, p.z - centre.z);
    }
    WireCorners(color, c);
}

} // namespace

void DrawWireBox(ColorRef color, const BoundingBox& box, const Point3D& offset)
{
    Point3D c[8];
    BoxCorners(box, offset, c);
    WireCorners(color, c);
}

void DrawSegmentSector(ColorRef color, const SegmentBox& s, const Point3D& c, const Point3D& shift,
                       const Operation* tilt)
{
    const auto& g = gl();
    const double xs[2] = {s.minX - shift.x, s.maxX - shift.x};
    // On the rotation axis the segment's Z range is read as a range of radii, inner first.
    const double radii[2] = {s.minZ - shift.z, s.maxZ - shift.z};
    auto vertex = [&](double x, double r, double degrees) { SegmentVertex(SectorPoint(x, r, degrees, shift), c, tilt); };
    SetColor(color);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const double span = s.maxAngle - s.minAngle;
    const bool fullCircle = IsFullCircle(s);
    g.Begin(GL_LINES);
    for (double a : {s.minAngle, s.maxAngle}) {
        // On a full circle the face at maxAngle lies on the one at minAngle, so one is enough.
        if (a == s.maxAngle && fullCircle)
            break;
        // The four edges of the face at angle a.
        vertex(xs[0], radii[0], a);
        vertex(xs[1], radii[0], a);
        vertex(xs[1], radii[0], a);
        vertex(xs[1], radii[1], a);
        vertex(xs[1], radii[1], a);
        vertex(xs[0], radii[1], a);
        vertex(xs[0], radii[1], a);
        vertex(xs[0], radii[0], a);
    }
    g.End();
    // Four arcs join the end faces, one for each pair of x and radius. Each has k + 1 points, and
    // the last falls on maxAngle: 0 to 90 degrees in 3 steps gives 0, 30, 60 and 90. k divides the
    // span, so it must not be 0.
    const int k = SectorArcSteps(s.minAngle, s.maxAngle);
    for (double x : xs)
        for (double r : radii) {
            g.Begin(GL_LINE_STRIP);
            for (int step = 0; step <= k; ++step)
                vertex(x, r, s.minAngle + span * step / k);
            g.End();
        }
}

void DrawTranslucentSector(ColorRef color, float alpha, const SegmentBox& s, const Point3D& c, const Point3D& shift)
{
    const auto& g = gl();
    const double x0 = s.minX - shift.x, x1 = s.maxX - shift.x;
    const double r1 = s.minZ - shift.z, r2 = s.maxZ - shift.z;
    auto vertex = [&](double x, double r, double degrees) { SegmentVertex(SectorPoint(x, r, degrees, shift), c, nullptr); };
    // The outward direction at an angle, in the sector's YZ plane.
    auto normal = [&](double degrees, double sign) {
        // Sign 1 points away from the axis and -1 towards it, so one formula serves the outer and
        // the inner surface. Angle 0 with sign 1 gives +Z.
        const double a = degrees * kDegToRad;
        g.Normal3d(0.0, sign * std::sin(a), sign * std::cos(a));
    };
    BeginTranslucent(color, alpha);
    g.Begin(GL_QUADS);
    const int k = SectorArcSteps(s.minAngle, s.maxAngle);
    const double span = s.maxAngle - s.minAngle;
    // Each step is a small wedge of four quads: inner surface, the faces at x0 and x1, and outer
    // surface. The curved surfaces take one normal at the middle angle m, so a quad from 0 to 30
    // degrees is lit as if it faced 15 degrees.
    for (int step = 0; step < k; ++step) {
        const double a0 = s.minAngle + span * step / k;
        const double a1 = s.minAngle + span * (step + 1) / k;
        const double m = (a0 + a1) / 2.0;
        normal(m, -1.0);
        vertex(x0, r1, a0);
        vertex(x1, r1, a0);
        vertex(x1, r1, a1);
        vertex(x0, r1, a1);
        g.Normal3d(-1.0, 0.0, 0.0);
        vertex(x0, r1, a0);
        vertex(x0, r1, a1);
        vertex(x0, r2, a1);
        vertex(x0, r2, a0);
        g.Normal3d(1.0, 0.0, 0.0);
        vertex(x1, r1, a0);
        vertex(x1, r2, a0);
        vertex(x1, r2, a1);
        vertex(x1, r1, a1);
        normal(m, 1.0);
        vertex(x0, r2, a0);
        vertex(x0, r2, a1);
        vertex(x1, r2, a1);
        vertex(x1, r2, a0);
    }
    // An open sector also needs its two cut faces. Their normals stand at right angles to the
    // radius and point out of the sector: from 0 to 90 degrees, the first looks along -90, which
    // is -Y, and the second along 180, which is -Z.
    if (!IsFullCircle(s)) {
        normal(s.minAngle - 90.0, 1.0);
        vertex(x0, r1, s.minAngle);
        vertex(x0, r2, s.minAngle);
        vertex(x1, r2, s.minAngle);
        vertex(x1, r1, s.minAngle);
        normal(s.maxAngle + 90.0, 1.0);
        vertex(x0, r1, s.maxAngle);
        vertex(x1, r1, s.maxAngle);
        vertex(x1, r2, s.maxAngle);
        vertex(x0, r2, s.maxAngle);
    }
    g.End();
    EndTranslucent();
}

void DrawTranslucentBox(ColorRef color, float alpha, const BoundingBox& box, const Point3D& o)
{
    const auto& g = gl();
    BeginTranslucent(color, alpha);
    g.Begin(GL_QUADS);
    // EmitSolidBox sends only normals and vertices, so the GL_QUADS block has to be open around
    // it.
    EmitSolidBox(box.minX - o.x, box.minY - o.y, box.minZ - o.z, box.maxX - o.x, box.maxY - o.y, box.maxZ - o.z);
    g.End();
    EndTranslucent();
}

void DrawSegmentBody(const Drawing_Segment& item, ColorRef color, const SegmentBox& segment, const Point3D& centre,
                     const Point3D& shift, bool rotary, float alpha, bool freeform)
{
    if (!item.IsVisible())
        return;
    // This branch ignores freeform: on the rotation axis a freeform segment is drawn as its whole
    // sector, with faces if the item is translucent. The sector takes centre and shift apart,
    // because the shift changes its radii while the centre is subtracted after the turn.
    if (rotary) {
        DrawSegmentSector(color, segment, centre, shift);
        if (item.IsTranslucent())
            DrawTranslucentSector(color, alpha, segment, centre, shift);
        return;
    }
    // A flat box is only moved, so centre and shift can be joined into one offset.
    const Point3D offset(centre.x + shift.x, centre.y + shift.y, centre.z + shift.z);
    const auto& g = gl();
    if (freeform) {
        // The pattern gives dashes of four pixels with gaps of four. Stippling is global OpenGL
        // state and is switched off again before the return, or later lines would be dashed too.
        g.LineStipple(1, 0x0F0F);
        g.Enable(GL_LINE_STIPPLE);
    }
    DrawWireBox(color, segment, offset);
    if (freeform) {
        g.Disable(GL_LINE_STIPPLE);
        return;
    }
    if (item.IsTranslucent())
        DrawTranslucentBox(color, alpha, segment, offset);
}

void DrawFreeformOutlines(const Drawing_Segment& item, ColorRef color, const FreeformSegment& segment,
                          const Point3D& centre, const Point3D& shift, float alpha)
{
    if (!item.IsVisible())
        return;
    const auto& g = gl();
    const Point3D o(centre.x + shift.x, centre.y + shift.y, centre.z + shift.z);
    const double top = segment.maxZ - o.z, bottom = segment.minZ - o.z;
    SetColor(color);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    for (int i = 0; i < segment.GetNumPolygons(); ++i) {
        const Polygon2D& polygon = *segment.GetPolygon(i);
        // An empty polygon is skipped before the loop below, where j % n would divide by zero.
        const int n = polygon.GetCount();
        if (n == 0)
            continue;
        for (double z : {top, bottom}) {
            g.Begin(GL_LINE_STRIP);
            // Running j up to n inclusive repeats point 0 at the end and so closes the strip.
            for (int j = 0; j <= n; ++j) {
                const Point2D& p = *polygon.GetPoint(j % n);
                g.Vertex3d(p.x - o.x, p.y - o.y, z);
            }
            g.End();
        }
        // Enough uprights to show the wall, and one at every point that
        // bounds the segment.
        const int every = (n + 1 + 7) / 8;
        // The spacing is at least 1. An outline of 4 points gets an upright at every point (12 / 8
        // = 1); one of 100 points gets one at every 13th, 0 to 91, plus those on the segment's
        // limits.
        g.Begin(GL_LINES);
        for (int j = 0; j < n; ++j) {
            const Point2D& p = *polygon.GetPoint(j);
            if (j % every != 0 && p.x != segment.minX && p.x != segment.maxX && p.y != segment.minY &&
                p.y != segment.maxY)
                continue;
            g.Vertex3d(p.x - o.x, p.y - o.y, top);
            g.Vertex3d(p.x - o.x, p.y - o.y, bottom);
        }
        g.End();
    }
    if (!item.IsTranslucent())
        return;
    // The faces take a second pass, so that they blend over the lines of all the polygons and not
    // just of their own.
    for (int i = 0; i < segment.GetNumPolygons(); ++i) {
        const Polygon2D& polygon = *segment.GetPolygon(i);
        const int n = polygon.GetCount();
        if (n == 0)
            continue;
        const bool hole = polygon.GetNestState() == Polygon2D::kNestHole;
        g.ShadeModel(GL_SMOOTH);
        BeginTranslucent(color, alpha);
        if (!hole) {
            // The triangles of an outline already leave its holes open.
            const auto& triangles = polygon.GetTriangles();
            g.Begin(GL_TRIANGLES);
            g.Normal3d(0.0, 0.0, 1.0);
            for (const Facet2D& t : triangles)
                for (const Point2D& v : t.vertex)
                    g.Vertex3d(v.x - o.x, v.y - o.y, top);
            g.Normal3d(0.0, 0.0, -1.0);
            // The bottom reuses the top's triangles with the vertices in reverse, which puts their
            // front side on the opposite side from the top's.
            for (const Facet2D& t : triangles)
                for (int v = 2; v >= 0; --v)
                    g.Vertex3d(t.vertex[v].x - o.x, t.vertex[v].y - o.y, bottom);
            g.End();
        }
        // The solid lies left of a counter-clockwise outline's edges and
        // right of a counter-clockwise hole's.
        const double outward = polygon.IsCounterClockwise() != hole ? 1.0 : -1.0;
        g.Begin(GL_QUADS);
        for (int j = 0; j < n; ++j) {
            const Point2D& a = *polygon.GetPoint(j);
            const Point2D& b = *polygon.GetPoint(polygon.NextIndex(j));
            // The normal is the edge direction turned a quarter. For a counter-clockwise outline
            // the edge (0,0) to (10,0) gives (0,-10,0), away from the solid on its left; for a
            // counter-clockwise hole the sign flips to (0,10,0), into the opening.
            g.Normal3d(outward * (b.y - a.y), -outward * (b.x - a.x), 0.0);
            g.Vertex3d(a.x - o.x, a.y - o.y, bottom);
            g.Vertex3d(b.x - o.x, b.y - o.y, bottom);
            g.Vertex3d(b.x - o.x, b.y - o.y, top);
            g.Vertex3d(a.x - o.x, a.y - o.y, top);
        }
        g.End();
        EndTranslucent();
    }
}

void DrawOperationSegment(const Drawing_Scene& scene, int index)
{
    const Part* part = scene.GetPart();
    const auto* group = dynamic_cast<const Drawing_Operation*>(&scene.GetOperationDrawing(index));
    auto* operation = group ? dynamic_cast<Operation*>(group->GetOperation()) : nullptr;
    // operation is null whenever group is, so testing it first keeps group->IsVisible() from being
    // reached through a null pointer.
    if (!part || !operation || !group->IsVisible())
        return;
    const Drawing_Segment& item = group->GetSegmentDrawing();
    if (!item.IsVisible())
        return;
    // The four colours repeat: index 5 takes the same one as index 1.
    const ColorRef color = ThePreferences()->GetSubsegmentColors()[index % 4];
    Point3D centre, shift;
    part->GetCentre(&centre.x, &centre.y, &centre.z);
    // A bitmap operation keeps its segment moved by the part's translation.
    if (operation->GetKind() == OperationKind_Bitmap)
        part->GetTranslation(&shift.x, &shift.y, &shift.z);
    const FreeformSegment& segment = operation->GetSegment();
    const bool rotary = part->UsesRotationAxis();
    const bool freeform = operation->HasFreeformSegment();
    // For a freeform segment this gives just the dashed bounding box; the real outlines and their
    // faces follow from DrawFreeformOutlines.
    DrawSegmentBody(item, color, segment, centre, shift, rotary, kOperationSegmentAlpha, freeform);
    if (freeform && !rotary)
        DrawFreeformOutlines(item, color, segment, centre, shift, kOperationSegmentAlpha);
    // At angle 0 the tilted wires would add nothing, so the plain drawing above is enough.
    if (!part->Uses5thAxis() || operation->GetTiltAngle() == 0.0)
        return;
    // The segment as the tilted tool sees it, and the part's segment with
    // it, in fine dots.
    operation->SetUpTilt();
    const auto& g = gl();
    // DrawSegmentBody may have switched stippling off on its way out, so it is enabled afresh here
    // and stays on for both tilted wires.
    g.Enable(GL_LINE_STIPPLE);
    g.LineStipple(1, 0x0F0F);
    DrawTiltedWire(color, segment, centre, shift, rotary, *operation);
    if (scene.GetSegmentDrawing().IsVisible()) {
        g.LineStipple(1, 0x0001);
        // The part's own segment gets a zero shift, since the translation belongs only to a bitmap
        // operation's segment.
        DrawTiltedWire(ThePreferences()->GetColorSegment(), part->GetSegment(), centre, Point3D(), rotary,
                       *operation);
    }
    g.Disable(GL_LINE_STIPPLE);
}

void DrawPartSegment(const Drawing_Scene& scene)
{
    const Part* part = scene.GetPart();
    if (!part)
        return;
    Point3D centre;
    part->GetCentre(&centre.x, &centre.y, &centre.z);
    DrawSegmentBody(scene.GetSegmentDrawing(), ThePreferences()->GetColorSegment(), part->GetSegment(), centre,
                    Point3D(), part->UsesRotationAxis(), kPartSegmentAlpha, false);
}

void DrawWorkingArea(const Drawing_Scene& scene)
{
    const Part* part = scene.GetPart();
    if (!part || !part->GetMachine() || !scene.GetWorkingAreaDrawing().IsVisible())
        return;
    const MillingMachine& m = *part->GetMachine();
    BoundingBox area;
    area.minX = area.minY = area.minZ = 0.0;
    area.maxX = m.GetWorkingAreaXSize();
    area.maxY = m.GetWorkingAreaYSize();
    area.maxZ = m.GetWorkingAreaZSize();
    // Taking half the size off each corner centres the box: an X size of 400 runs from -200 to
    // 200.
    DrawWireBox(ThePreferences()->GetColorWorkingArea(), area,
                Point3D(area.maxX / 2, area.maxY / 2, area.maxZ / 2));
}

void DrawOriginOrientator(const Drawing_Scene& scene)
{
    const Part* part = scene.GetPart();
    if (!part || !scene.GetOriginOrientatorDrawing().IsVisible())
        return;
    BoundingBox box;
    part->GetSceneBox(box, true, true, false);
    // Without a valid box there are no extents to derive the size from.
    if (!box.IsValid())
        return;
    // The size is a twelfth of the summed extents, divided by the zoom. A 300 x 200 x 100 scene
    // gives 50 at zoom 100 and 25 at zoom 200, where the view doubles it again. The zoom must not
    // be 0.
    const double size = ((box.maxX - box.minX) * 0.25 + (box.maxY - box.minY) * 0.25 + (box.maxZ - box.minZ) * 0.25) /
                        3.0 / (scene.GetZooming() / 100.0);
    Point3D c, t;
    part->GetCentre(&c.x, &c.y, &c.z);
    part->GetTranslation(&t.x, &t.y, &t.z);
    // Machine zero in scene coordinates is 0 minus centre minus translation.
    double y = -(c.y + t.y), z = -(c.z + t.z);
    // A part milled upside down at the machine's zero point has its zero
    // mirrored through the segment.
    if (part->GetInverseMilling() && part->GetTranslationMethodX() == 0 && part->GetTranslationMethodY() == 0 &&
        part->GetTranslationMethodZ() == 0) {
        // Adding min + max mirrors the zero about the middle of the segment. With Z from -10 to 0,
        // centre -5 and no translation, z goes from 5, the top, to -5, the bottom.
        z += part->GetSegment().minZ + part->GetSegment().maxZ;
        y += part->GetSegment().minY + part->GetSegment().maxY;
    }
    const auto& g = gl();
    g.PushMatrix();
    DrawOrientator(size, -(c.x + t.x), y, z, ThePreferences()->GetColorOriginOrientator(), false);
    g.PopMatrix();
    g.Flush();
    g.Finish();
}

} // namespace kx
