#include "drawing/Drawing_Box.h"

#include <cmath>

#include "drawing/DrawingBudget.h"
#include "drawing/Drawing_Orientator.h"
#include "drawing/GLFunctions.h"
#include "model/Drawing_Scene.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

void DrawWireBox(ColorRef color, const BoundingBox& box, const Point3D& o)
{
    const bool fog = ThePreferences()->GetUseFog();
    const auto& g = gl();
    if (fog)
        g.Enable(GL_FOG);
    SetColor(color);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const double x0 = box.minX - o.x, y0 = box.minY - o.y, z0 = box.minZ - o.z;
    const double x1 = box.maxX - o.x, y1 = box.maxY - o.y, z1 = box.maxZ - o.z;
    g.Begin(GL_LINE_STRIP);
    const double strip[10][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {x0, y0, z0},
                                 {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}};
    for (const auto& v : strip)
        g.Vertex3d(v[0], v[1], v[2]);
    g.End();
    g.Begin(GL_LINES);
    const double edges[6][3] = {{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z0}, {x0, y1, z1}};
    for (const auto& v : edges)
        g.Vertex3d(v[0], v[1], v[2]);
    g.End();
    if (fog)
        g.Disable(GL_FOG);
}

void DrawSegmentSector(ColorRef color, const SegmentBox& s, const Point3D& c, const Point3D& shift)
{
    const auto& g = gl();
    const double xs[2] = {s.minX - (c.x + shift.x), s.maxX - (c.x + shift.x)};
    const double radii[2] = {s.minZ - shift.z, s.maxZ - shift.z};
    auto vertex = [&](double x, double r, double degrees) {
        const double a = degrees * kDegToRad;
        g.Vertex3d(x, r * std::sin(a) - (c.y + shift.y), r * std::cos(a) - c.z);
    };
    SetColor(color);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const double span = s.maxAngle - s.minAngle;
    const bool fullCircle = std::fmod(std::fabs(span), 360.0) == 0.0 && span != 0.0;
    g.Begin(GL_LINES);
    for (double a : {s.minAngle, s.maxAngle}) {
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
    const int k = SectorArcSteps(s.minAngle, s.maxAngle);
    for (double x : xs)
        for (double r : radii) {
            g.Begin(GL_LINE_STRIP);
            for (int step = 0; step <= k; ++step)
                vertex(x, r, s.minAngle + span * step / k);
            g.End();
        }
}

void DrawTranslucentBox(ColorRef color, float alpha, const BoundingBox& box, const Point3D& o)
{
    const auto& g = gl();
    g.PushMatrix();
    g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    g.Enable(GL_LIGHTING);
    g.Enable(GL_LIGHT0);
    g.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    float front[4], back[4];
    ColorToGL(front, color);
    ColorToGL(back, color);
    front[3] = alpha;
    back[3] = 0.0f;
    g.Materialfv(GL_FRONT, GL_DIFFUSE, front);
    g.Materialfv(GL_BACK, GL_DIFFUSE, back);
    g.Enable(GL_BLEND);
    g.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g.Begin(GL_QUADS);
    EmitSolidBox(box.minX - o.x, box.minY - o.y, box.minZ - o.z, box.maxX - o.x, box.maxY - o.y, box.maxZ - o.z);
    g.End();
    g.Disable(GL_BLEND);
    g.Disable(GL_LIGHTING);
    g.Disable(GL_LIGHT0);
    g.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    g.PopMatrix();
}

void DrawSegmentBody(const Drawing_Segment& item, ColorRef color, const SegmentBox& segment, const Point3D& centre,
                     const Point3D& shift, bool rotary, float alpha, bool freeform)
{
    if (!item.IsVisible())
        return;
    if (rotary) {
        DrawSegmentSector(color, segment, centre, shift);
        return;
    }
    const Point3D offset(centre.x + shift.x, centre.y + shift.y, centre.z + shift.z);
    const auto& g = gl();
    if (freeform) {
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
    if (!box.IsValid())
        return;
    const double size = ((box.maxX - box.minX) * 0.25 + (box.maxY - box.minY) * 0.25 + (box.maxZ - box.minZ) * 0.25) /
                        3.0 / (scene.GetZooming() / 100.0);
    Point3D c, t;
    part->GetCentre(&c.x, &c.y, &c.z);
    part->GetTranslation(&t.x, &t.y, &t.z);
    double y = -(c.y + t.y), z = -(c.z + t.z);
    // A part milled upside down at the machine's zero point has its zero
    // mirrored through the segment.
    if (part->GetInverseMilling() && part->GetTranslationMethodX() == 0 && part->GetTranslationMethodY() == 0 &&
        part->GetTranslationMethodZ() == 0) {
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
