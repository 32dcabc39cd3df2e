#pragma once

#include <cstdint>
#include <vector>

#include "calc/Toolpath23D_Base.h"
#include "geometry/Point3D.h"

namespace kx {

// A movement list as the drawings read it: the toolpath, whose list's busy
// flag guards the walk against a calculating thread, and the drawing origin
// the movements are drawn relative to.
struct ToolpathSource {
    Toolpath23D_Base* toolpath = nullptr;
    Point3D origin;
};

// One point of a toolpath as drawn or exported.
struct ToolpathPoint {
    double x, y, z;
    bool rapid;
    bool reduced;
};

// Walks movements 0 .. last of a flat toolpath, each minus the origin, with
// a flag when the point starts a new run (type or feed factor changed).
// The drawing and the point list both go through here.
template <typename Visit>
void WalkToolpath(const Toolpath23D_Base& toolpath, const Point3D& origin, std::int64_t last, Visit&& visit)
{
    if (toolpath.GetMovementCount() == 0)
        return;
    std::int32_t runType = toolpath.GetMovement(0).moveType;
    float runFeed = toolpath.GetMovement(0).feedFactor;
    for (std::int64_t i = 0; i <= last; ++i) {
        const CUTTERMOVEMENT& m = toolpath.GetMovement(i);
        const bool newRun = m.moveType != runType || m.feedFactor != runFeed;
        if (newRun) {
            runType = m.moveType;
            runFeed = m.feedFactor;
        }
        visit(i, m, Point3D(m.x - origin.x, m.y - origin.y, m.z - origin.z), newRun);
    }
}

// Draws a 3D or bitmap operation's toolpath as line strips, one per run of
// equal move type and feed factor, with a cone at the first and the last
// point. colorIndex: the group index mod 4. limit: the scene's per-item
// limit, used when fast. markerSize: the cone's radius in model units.
// Returns 0, or 3 when a marker could not be drawn.
int DrawToolpath(const ToolpathSource& source, int colorIndex, bool fast, std::int64_t limit, double markerSize);

// The size of the toolpath's cone markers: the viewport's smaller side / 200
// pixels at any zoom.
double CutterMarkerSize(double sceneDiagonal, double zooming);

// Places and colours a cone marker; the start cone stands on its tip.
bool DrawCutter(double x, double y, double z, int colorIndex, bool first, double size);
// The cone geometry; false when GLU has no quadric to give.
bool DrawCutterBody(double baseRadius, double topRadius, double height);

// The toolpath as a plain point list in part coordinates (shifted by
// partBoxCentre). Returns 1 when filled.
int ExportToolpathPoints3D(const ToolpathSource& source, const Point3D& partBoxCentre,
                           std::vector<ToolpathPoint>& points);

} // namespace kx
