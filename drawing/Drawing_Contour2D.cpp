/*
 * Traces the outline chains of a 2D operation as line strips, flat or wrapped round the X axis.
 * The operation's placement is written into its plot data before any point is read back
 * transformed; each point is then moved by the part's centre and translation and sent to OpenGL.
 */
#include "drawing/Drawing_Contour2D.h"

#include <algorithm>
#include <cmath>

#include "drawing/DrawingBudget.h"
#include "drawing/Drawing_Toolpath.h"
#include "drawing/GLFunctions.h"
#include "drawing/GLState.h"
#include "geometry/Plot_Data.h"
#include "model/Operation2D.h"
#include "model/Part.h"

namespace kx {

void DrawContour2D(const Operation2D& operation, bool fast, std::int64_t limit)
{
    const Part* part = operation.GetPart();
    Plot_Data* outlines = operation.GetPlotData();
    if (!part || !outlines || !operation.HasGeometry())
        return;
    const Preferences& prefs = *ThePreferences();
    const auto& g = gl();
    operation.GetTransformation(outlines->placement);
    Point3D c, t;
    part->GetCentre(&c.x, &c.y, &c.z);
    part->GetTranslation(&t.x, &t.y, &t.z);
    const bool rotary = part->UsesRotationAxis();
    // The radius the 2D toolpath wraps the outline round, so that the two
    // lie on each other.
    const double radius = part->GetSegment().maxZ;
    int chains = outlines->GetChainCount();
    if (fast)
        chains = static_cast<int>(std::min<std::int64_t>(chains, UsableLimit(limit)));

    if (prefs.GetUseFog())
        g.Enable(GL_FOG);
    SetColor(kContour2DColor);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    g.PointSize(2.0f);
    g.Enable(GL_POINT_SMOOTH);
    auto flat = [&](double x, double y) { g.Vertex3d(x - c.x - t.x, y - c.y - t.y, -c.z - t.z); };
    auto wrapped = [&](double x, double a) {
        // The X translation is removed before wrapping and the centre after it, because the
        // cylinder's axis lies at Y 0, Z 0 of the part and not at its centre.
        const Point3D p = WrapAroundXAxis(x - t.x, a, radius);
        g.Vertex3d(p.x - c.x, p.y - c.y, p.z - c.z);
    };
    for (int chain = 0; chain < chains; ++chain) {
        const int n = outlines->GetChainPointCount(chain);
        if (n == 0)
            continue;
        g.Begin(n == 1 ? GL_POINTS : GL_LINE_STRIP);
        double previousX = 0.0, previousA = 0.0;
        for (int i = n - 1; i >= 0; --i) {
            double x, y, z;
            outlines->GetTransformedPoint(chain, i, x, y, z);
            if (!rotary) {
                flat(x, y);
                continue;
            }
            // Y becomes an angle in radians; a zero radius gives angle 0 instead of a division by
            // zero.
            const double a = radius != 0.0 ? y / radius : 0.0;
            // The first point drawn, i = n - 1, has no predecessor, so it gets no points in
            // between.
            const int steps = i < n - 1 ? ArcPointCount(std::fabs(a - previousA) * radius) : 0;
            // A straight line between two angles would cut through the cylinder. With steps = 4
            // this adds points at 1/4, 1/2 and 3/4 of the way; the end point follows after the
            // loop.
            for (int j = 1; j < steps; ++j) {
                const double f = double(j) / steps;
                wrapped(previousX + f * (x - previousX), previousA + f * (a - previousA));
            }
            wrapped(x, a);
            previousX = x;
            previousA = a;
        }
        g.End();
    }
    g.PointSize(1.0f);
    g.Disable(GL_POINT_SMOOTH);
    if (prefs.GetUseFog())
        g.Disable(GL_FOG);
}

} // namespace kx
