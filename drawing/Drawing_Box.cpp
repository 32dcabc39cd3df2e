#include "drawing/Drawing_Box.h"

#include <cmath>

#include "drawing/DrawingBudget.h"
#include "drawing/GLFunctions.h"
#include "model/Drawing_Scene.h"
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

void DrawPartSegment(const Drawing_Scene& scene)
{
    const Part* part = scene.GetPart();
    if (!part || !scene.GetSegmentDrawing().IsVisible())
        return;
    Point3D centre;
    part->GetCentre(&centre.x, &centre.y, &centre.z);
    const ColorRef color = ThePreferences()->GetColorSegment();
    if (part->UsesRotationAxis())
        DrawSegmentSector(color, part->GetSegment(), centre, Point3D());
    else
        DrawWireBox(color, part->GetSegment(), centre);
}

} // namespace kx
