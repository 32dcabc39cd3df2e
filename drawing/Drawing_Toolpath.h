#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "calc/Toolpath23D_Base.h"
#include "geometry/Point3D.h"

namespace kx {

class Operation;
class TransformationMatrix;

// How the movements of a part on the rotation axis are wrapped round it: y
// is an angle, turned into a position by the rotary matrix of its angle
// step; with the 5th axis the mapping happens outside the tilted frame.
struct RotaryMapping {
    bool active = false;
    double angleStep = 1.0;           // degrees
    int steps = 360;                  // angle steps over 360 degrees
    double firstAngle = 0.0;          // degrees: where step 0 stands
    bool fullCircle = false;          // a path that closes on itself
    const std::vector<TransformationMatrix*>* matrices = nullptr;
    // In place of matrices: a 2D operation keeps its matrices by value.
    const std::vector<TransformationMatrix>* matrixValues = nullptr;
    const Operation* tilted = nullptr; // set when the 5th axis is in use
    double tiltCentreShiftX = 0.0;     // the operation's grid origin X

    // The drawn point of (x, 0, z) at angle index k, before the origin; a k
    // without a matrix leaves y at 0.
    Point3D Map(double x, double z, int k) const;
    // The same at an angle (degrees from step 0) between the steps, where
    // a pass that ends with its range stands.
    Point3D MapAngle(double x, double z, double angle) const;
    int MatrixCount() const;
    const TransformationMatrix* MatrixAt(int k) const;
};

// The rotary mapping of a 3D or bitmap operation on a part on the rotation
// axis; inactive otherwise.
RotaryMapping RotaryMappingOf(Operation& operation);

// A movement list as the drawings read it: the toolpath, whose list's busy
// flag guards the walk against a calculating thread, the drawing origin the
// movements are drawn relative to, and the rotary wrapping when the part is
// on the rotation axis.
struct ToolpathSource {
    Toolpath23D_Base* toolpath = nullptr;
    Point3D origin;
    RotaryMapping rotary;
};

// One point of a toolpath as drawn or exported.
struct ToolpathPoint {
    double x, y, z;
    bool rapid;
    bool reduced;
};

// Walks movements 0 .. last, each as the points it is drawn with (a rotary
// move that skips angle steps gets a point on every step between), minus the
// origin. newRun is set on the first point of a movement whose type or feed
// factor differs from the run before. The drawing and the point list both
// go through here, so that they cannot disagree. A visit that answers a
// bool ends the walk by answering false.
template <typename Visit>
void WalkToolpath(const ToolpathSource& source, std::int64_t last, Visit&& visit)
{
    const Toolpath23D_Base& toolpath = *source.toolpath;
    if (toolpath.GetMovementCount() == 0)
        return;
    const RotaryMapping& r = source.rotary;
    const Point3D& o = source.origin;
    auto emit = [&](std::int64_t i, const CUTTERMOVEMENT& m, const Point3D& p, bool& newRun) {
        const Point3D drawn(p.x - o.x, p.y - o.y, p.z - o.z);
        bool goOn = true;
        if constexpr (std::is_same_v<decltype(visit(i, m, drawn, newRun)), bool>)
            goOn = visit(i, m, drawn, newRun);
        else
            visit(i, m, drawn, newRun);
        newRun = false;
        return goOn;
    };
    std::int32_t runType = toolpath.GetMovement(0).moveType;
    float runFeed = toolpath.GetMovement(0).feedFactor;
    int previousK = 0;
    double previousX = 0.0, previousZ = 0.0;
    for (std::int64_t i = 0; i <= last; ++i) {
        const CUTTERMOVEMENT& m = toolpath.GetMovement(i);
        bool newRun = m.moveType != runType || m.feedFactor != runFeed;
        if (newRun) {
            runType = m.moveType;
            runFeed = m.feedFactor;
        }
        if (!r.active) {
            if (!emit(i, m, Point3D(m.x, m.y, m.z), newRun))
                return;
            continue;
        }
        const int k = static_cast<int>(m.y / r.angleStep + 1e-6);
        if (i > 0 && std::abs(k - previousK) > 1) {
            int target = k;
            const int gap = std::abs(k - previousK);
            const bool shorterWayRound = (m.moveType & kMoveRapid) && gap * r.angleStep > 180.0;
            const bool closesCircle = r.fullCircle && std::abs(gap * r.angleStep - 360.0) < 1e-6;
            if (shorterWayRound || closesCircle)
                target = k > previousK ? k - r.steps : k + r.steps;
            // Round a whole turn (from 360 degrees back to 0, or a full
            // circle closing on itself) the target is where the move
            // starts: no step lies between.
            const int direction = target > previousK ? 1 : -1;
            for (int j = previousK + direction; (target - j) * direction > 0; j += direction) {
                const double t = double(j - previousK) / double(target - previousK);
                // Steps before 0 are the last steps of the turn; the matrix
                // after them (360 degrees) repeats step 0.
                const int index = (j % r.steps + r.steps) % r.steps;
                if (!emit(i, m, r.Map(previousX + t * (m.x - previousX), previousZ + t * (m.z - previousZ), index),
                          newRun))
                    return;
            }
        }
        const bool onStep = std::fabs(m.y - k * r.angleStep) <= 1e-6;
        if (!emit(i, m, onStep ? r.Map(m.x, m.z, k) : r.MapAngle(m.x, m.z, m.y), newRun))
            return;
        previousK = k;
        previousX = m.x;
        previousZ = m.z;
    }
}

// A 2D operation's movement list as drawn: the movements are in machine
// coordinates and are drawn minus the part translation and the part centre
// (the point list leaves the centre at 0). On a part on the rotation axis y
// is an angle in degrees and z minus the translation's Z is the radius.
struct Toolpath2DSource {
    Toolpath23D_Base* toolpath = nullptr;
    Point3D centre;
    Point3D translation;
    bool rotary = false;
};

// The number of points an arc of this length is drawn with, the last being
// its end point: 0 for an arc of at most 1 mm, which is drawn straight.
inline int ArcPointCount(double arcLength) { return arcLength > 1.0 ? static_cast<int>(arcLength) : 0; }

// (x, angle, radius) on a cylinder about the X axis, angle 0 pointing up.
inline Point3D WrapAroundXAxis(double x, double angleRadians, double radius)
{
    return Point3D(x, radius * std::sin(angleRadians), radius * std::cos(angleRadians));
}

// Walks the first count movements of a 2D toolpath as the points they are
// drawn with: visit(point, rapid, newRun). newRun is set on the first point
// after a change of move type (never on movement 0); the caller repeats the
// previous point there, so that runs join. Rapid is bit 0 of the type on
// flat parts and bits 0 and 1 together on rotary ones, where a cutting
// move of the outline is a rotary move as well. Rotary arcs longer than 1
// mm are split into steps of about 1 mm, x, angle and radius interpolated.
// A visit that answers a bool ends the walk by answering false.
template <typename Visit>
void WalkToolpath2D(const Toolpath2DSource& source, std::int64_t count, Visit&& visit)
{
    auto emit = [&](const Point3D& p, bool rapid, bool newRun) {
        if constexpr (std::is_same_v<decltype(visit(p, rapid, newRun)), bool>)
            return visit(p, rapid, newRun);
        else {
            visit(p, rapid, newRun);
            return true;
        }
    };
    const Toolpath23D_Base& toolpath = *source.toolpath;
    count = std::min(count, toolpath.GetMovementCount());
    if (count <= 0)
        return;
    const Point3D& c = source.centre;
    const Point3D& t = source.translation;
    constexpr std::int32_t kRotaryRapid = kMoveRapid | kMoveRotary;
    auto isRapid = [&](std::int32_t type) {
        return source.rotary ? (type & kRotaryRapid) == kRotaryRapid : (type & kMoveRapid) != 0;
    };
    auto wrapped = [&](double x, double a, double r) {
        const Point3D p = WrapAroundXAxis(x - t.x, a, r);
        return Point3D(p.x - c.x, p.y - c.y, p.z - c.z);
    };
    std::int32_t runType = toolpath.GetMovement(0).moveType;
    double previousX = 0.0, previousA = 0.0, previousR = 0.0;
    for (std::int64_t i = 0; i < count; ++i) {
        const CUTTERMOVEMENT& m = toolpath.GetMovement(i);
        const bool newRun = m.moveType != runType;
        runType = m.moveType;
        const bool rapid = isRapid(m.moveType);
        if (!source.rotary) {
            if (!emit(Point3D(m.x - c.x - t.x, m.y - c.y - t.y, m.z - c.z - t.z), rapid, newRun))
                return;
            continue;
        }
        const double a = m.y * kPi / 180.0, r = m.z - t.z;
        const int steps = i > 0 ? ArcPointCount(std::fabs(a - previousA) * r) : 0;
        bool first = newRun;
        for (int j = 1; j < steps; ++j) {
            const double f = double(j) / steps;
            if (!emit(wrapped(previousX + f * (m.x - previousX), previousA + f * (a - previousA),
                              previousR + f * (r - previousR)),
                      rapid, first))
                return;
            first = false;
        }
        if (!emit(wrapped(m.x, a, r), rapid, first))
            return;
        previousX = m.x;
        previousA = a;
        previousR = r;
    }
}

// Draws a 2D operation's toolpath in the toolpath colour copy [colorIndex],
// rapids grey and stippled, with cone markers at both ends on flat parts
// (none on rotary ones). A fast draw stops one movement short of the
// limit. Returns 0, or 3 when a marker could not be drawn.
int DrawToolpath2D(const Toolpath2DSource& source, int colorIndex, bool fast, std::int64_t limit, double markerSize);

// The 2D toolpath as a point list, point for point as it is drawn (runs
// joined by the repeated point), minus the part translation only. The
// reduced flag is never set. Returns 1.
int ExportToolpathPoints2D(const Toolpath2DSource& source, std::vector<ToolpathPoint>& points);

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
// partBoxCentre), point for point as the drawing draws it but with runs not
// joined. Returns 1 when filled.
int ExportToolpathPoints3D(const ToolpathSource& source, const Point3D& partBoxCentre,
                           std::vector<ToolpathPoint>& points);

} // namespace kx
