/*
 * Turns movement lists into OpenGL line strips with cone markers, or into plain point lists for
 * export. The drawing and export functions lock the movement list, then hand a callback to
 * WalkToolpath or WalkToolpath2D, which deliver placed points and flag the start of a new run.
 * When drawing, the callback feeds RunStrips, which opens and closes the GL blocks, so no other GL
 * block may be open around it. RotaryMapping supplies the wrapped positions for parts on the
 * rotation axis and only borrows the operation's matrices, so the operation must outlive it.
 */
#include "drawing/Drawing_Toolpath.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "drawing/DrawingBudget.h"
#include "drawing/DrawingInterrupt.h"
#include "drawing/GLFunctions.h"
#include "drawing/GLState.h"
#include "geometry/TransformationMatrix.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

constexpr ColorRef kRapidColor = 0x808080;
constexpr GLushort kRapidStipple = 0x0F0F;

// A changed feed factor is tested before the move type, so a rapid with feed 0.5 gets the reduced
// colour, not grey. The index c must already be masked to 0..3 by the caller.
ColorRef RunColor(const Preferences& prefs, int c, std::int32_t moveType, float feed)
{
    if (feed != 1.0f)
        return prefs.GetToolpathReducedColors()[c];
    if (moveType & kMoveRapid)
        return kRapidColor;
    return prefs.GetToolpathColors()[c];
}

void SetStipple(std::int32_t moveType)
{
    if (moveType & kMoveRapid)
        gl().Enable(GL_LINE_STIPPLE);
    else
        gl().Disable(GL_LINE_STIPPLE);
}

} // namespace

namespace {

// Walked points as line strips, one per run, each starting at the end of
// the run before, with a cone at the first and the last point.
struct RunStrips {
    int colorIndex;
    // Passed to DrawCutter as the cone's radius; the cone is twice as high.
    double markerSize;
    bool markers;
    // End of the last point added: the next run starts here, and Finish puts the end cone here.
    Point3D previous{};
    bool started = false;
    bool markerFailed = false;

    // styleRun sets the colour and stipple of the run that starts at p.
    template <typename StyleRun> void Add(const Point3D& p, bool newRun, StyleRun&& styleRun)
    {
        // The first point draws its cone before glBegin, because matrix and enable calls are not
        // allowed inside a GL block.
        const auto& g = gl();
        if (markerFailed)
            return;
        if (!started) {
            styleRun();
            if (markers && !DrawCutter(p.x, p.y, p.z, colorIndex, true, markerSize)) {
                markerFailed = true;
                return;
            }
            g.Begin(GL_LINE_STRIP);
            started = true;
        } else if (newRun) {
            // Stipple cannot be switched between glBegin and glEnd, so a change of style closes
            // the strip. Repeating the previous point in the new strip keeps the line unbroken.
            g.End();
            styleRun();
            g.Begin(GL_LINE_STRIP);
            g.Vertex3d(previous.x, previous.y, previous.z);
        }
        g.Vertex3d(p.x, p.y, p.z);
        previous = p;
    }
    // 0, or 3 when a marker could not be drawn.
    int Finish()
    {
        // A failed start marker leaves no strip open, so glEnd must not be reached. Otherwise at
        // least one Add must have gone before, which both drawing functions ensure by skipping
        // empty lists.
        if (markerFailed)
            return 3;
        gl().End();
        gl().Disable(GL_LINE_STIPPLE);
        if (markers && !DrawCutter(previous.x, previous.y, previous.z, colorIndex, false, markerSize))
            return 3;
        return 0;
    }
};

} // namespace

namespace {

// (x, 0, z) of the mapping's frame turned by `turn`, when there is one.
Point3D Turned(const RotaryMapping& r, double x, double z, const TransformationMatrix* turn)
{
    // The turn has to happen about the machine's axis, so the point leaves the tilted frame first
    // and returns to it afterwards with the same centre shift. The incoming y is taken as 0, and
    // the turned y is negated.
    if (r.tilted)
        r.tilted->FromTiltedFrame(&x, &z, r.tiltCentreShiftX, 0.0);
    double y = 0.0;
    if (turn) {
        double turnedY = 0.0;
        turn->TransformYZ(turnedY, z);
        y = -turnedY;
    }
    if (r.tilted)
        r.tilted->ToTiltedFrame(&x, &z, r.tiltCentreShiftX, 0.0);
    return Point3D(x, y, z);
}

} // namespace

Point3D RotaryMapping::Map(double x, double z, int k) const { return Turned(*this, x, z, MatrixAt(k)); }

Point3D RotaryMapping::MapAngle(double x, double z, double angle) const
{
    TransformationMatrix turn;
    turn.SetRotationX(firstAngle + angle);
    return Turned(*this, x, z, &turn);
}

// The pointer list wins when both lists are set; with neither the count is 0 and MatrixAt answers
// null.
int RotaryMapping::MatrixCount() const
{
    if (matrices)
        return static_cast<int>(matrices->size());
    return matrixValues ? static_cast<int>(matrixValues->size()) : 0;
}

const TransformationMatrix* RotaryMapping::MatrixAt(int k) const
{
    if (k < 0 || k >= MatrixCount())
        return nullptr;
    const auto i = static_cast<std::size_t>(k);
    return matrices ? (*matrices)[i] : &(*matrixValues)[i];
}

RotaryMapping RotaryMappingOf(Operation& operation)
{
    RotaryMapping r;
    const Part* part = operation.GetPart();
    if (!part || !part->UsesRotationAxis())
        return r;
    r.active = true;
    r.angleStep = operation.GetRotaryAngleStep();
    // WalkToolpath takes indices modulo this number, so it must never be 0.
    r.steps = std::max(operation.GetNumberOfRotarySteps(), 1);
    r.fullCircle = operation.IsFullCircleRotaryParallel();
    r.firstAngle = operation.GetSegment().minAngle;
    r.matrices = &operation.GetAngleMatrices();
    if (part->Uses5thAxis()) {
        // Only the grid origin's X is kept, as the shift Turned uses in both directions; y is a
        // throwaway.
        double y;
        operation.SetUpTilt();
        operation.GetGridOrigin(&r.tiltCentreShiftX, &y, false, false);
        r.tilted = &operation;
    }
    return r;
}

// Dividing by the zoom cancels the scene's magnification: a diagonal of 400 at zoom 200 gives 400
// / 200 / 2 = 1 model unit, half the size at zoom 100.
double CutterMarkerSize(double sceneDiagonal, double zooming) { return sceneDiagonal / 200.0 / (zooming / 100.0); }

// Builds the body upwards along Z from the current origin. It moves the current matrix by the
// height and does not restore it, so the caller must push and pop.
bool DrawCutterBody(double baseRadius, double topRadius, double height)
{
    const auto& g = gl();
    GLUquadric* q = g.uNewQuadric();
    if (!q)
        return false;
    g.uCylinder(q, baseRadius, topRadius, height, 20, 1);
    // The bottom disk's normals are flipped to look down, away from the body; the top disk needs
    // the normal orientation again.
    g.uQuadricOrientation(q, GLU_INSIDE);
    g.uDisk(q, 0.0, baseRadius, 20, 1);
    g.uQuadricOrientation(q, GLU_OUTSIDE);
    g.Translated(0.0, 0.0, height);
    g.uDisk(q, 0.0, topRadius, 20, 1);
    g.uDeleteQuadric(q);
    return true;
}

bool DrawCutter(double x, double y, double z, int colorIndex, bool first, double size)
{
    const Preferences& prefs = *ThePreferences();
    const auto& g = gl();
    float color[4];
    ColorToGL(color, prefs.GetToolpathColors()[colorIndex]);
    g.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, color);
    g.PushMatrix();
    g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    g.Enable(GL_LIGHTING);
    g.Enable(GL_LIGHT0);
    g.Translated(x, y, z);
    if (!DrawCutterBody(first ? 0.0 : size, first ? size : 0.0, 2.0 * size)) {
        g.Disable(GL_LINE_STIPPLE);
        if (prefs.GetUseFog())
            g.Disable(GL_FOG);
    }
    // Lighting serves the cone only; the line strips that follow take their plain colour from
    // SetColor.
    g.Disable(GL_LIGHTING);
    g.Disable(GL_LIGHT0);
    g.PopMatrix();
    return true;
}

int DrawToolpath(const ToolpathSource& source, int colorIndex, bool fast, std::int64_t limit, double markerSize)
{
    MovementListLock hold(source.toolpath->GetMovements());
    const Toolpath23D_Base& toolpath = *source.toolpath;
    const Preferences& prefs = *ThePreferences();
    const auto& g = gl();
    // The mask keeps the index within the four colours of a palette: group 5 uses colour 1.
    const int c = colorIndex & 3;
    if (prefs.GetUseFog())
        g.Enable(GL_FOG);
    // This is an index, not a count: a usable limit of 1000 gives 999, so movements 0 to 999 are
    // drawn.
    std::int64_t last = toolpath.GetMovementCount() - 1;
    if (fast)
        last = std::min(last, UsableLimit(limit) - 1);
    if (last >= 0) {
        g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        g.LineStipple(1, kRapidStipple);
        RunStrips strips{c, markerSize, true};
        WalkToolpath(source, last, [&](std::int64_t, const CUTTERMOVEMENT& m, const Point3D& p, bool newRun) {
            strips.Add(p, newRun, [&] {
                SetStipple(m.moveType);
                SetColor(RunColor(prefs, c, m.moveType, m.feedFactor));
            });
            // A stop ends the walk, but Finish still closes the strip and puts the end cone at the
            // last point reached.
            return KeepDrawing();
        });
        if (strips.Finish() != 0)
            return 3;
    }
    if (prefs.GetUseFog())
        g.Disable(GL_FOG);
    g.Flush();
    return 0;
}

// Appends to points without clearing them. The reserve is only a lower bound, since a rotary move
// that skips angle steps yields extra points.
int ExportToolpathPoints3D(const ToolpathSource& source, const Point3D& partBoxCentre,
                           std::vector<ToolpathPoint>& points)
{
    MovementListLock hold(source.toolpath->GetMovements());
    const Toolpath23D_Base& toolpath = *source.toolpath;
    points.reserve(points.size() + static_cast<std::size_t>(toolpath.GetMovementCount()));
    WalkToolpath(source, toolpath.GetMovementCount() - 1,
                 [&](std::int64_t, const CUTTERMOVEMENT& m, const Point3D& p, bool) {
                     points.push_back({p.x + partBoxCentre.x, p.y + partBoxCentre.y, p.z + partBoxCentre.z,
                                       (m.moveType & kMoveRapid) != 0, m.feedFactor != 1.0f});
                 });
    return 1;
}

int DrawToolpath2D(const Toolpath2DSource& source, int colorIndex, bool fast, std::int64_t limit, double markerSize)
{
    MovementListLock hold(source.toolpath->GetMovements());
    // Here the limit applies to a count, not to a last index: a usable limit of 1000 draws 999
    // movements. Leaving on n <= 0 comes before the GL state is touched.
    std::int64_t n = source.toolpath->GetMovementCount();
    if (fast)
        n = std::min(n, UsableLimit(limit) - 1);
    if (n <= 0)
        return 0;
    const Preferences& prefs = *ThePreferences();
    const auto& g = gl();
    const int c = colorIndex & 3;
    const ColorRef color = prefs.GetToolpathColorsCopy()[c];
    if (prefs.GetUseFog())
        g.Enable(GL_FOG);
    g.LineStipple(1, kRapidStipple);
    auto setRun = [&](bool rapid) {
        if (rapid)
            g.Enable(GL_LINE_STIPPLE);
        else
            g.Disable(GL_LINE_STIPPLE);
        SetColor(rapid ? kRapidColor : color);
    };
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // Rotary paths go without markers: a cone standing in Z means nothing
    // on a cylinder.
    RunStrips strips{c, markerSize, !source.rotary};
    WalkToolpath2D(source, n, [&](const Point3D& p, bool rapid, bool newRun) {
        strips.Add(p, newRun, [&] { setRun(rapid); });
        return KeepDrawing();
    });
    if (strips.Finish() != 0)
        return 3;
    if (prefs.GetUseFog())
        g.Disable(GL_FOG);
    return 0;
}

int ExportToolpathPoints2D(const Toolpath2DSource& source, std::vector<ToolpathPoint>& points)
{
    MovementListLock hold(source.toolpath->GetMovements());
    points.reserve(points.size() + static_cast<std::size_t>(source.toolpath->GetMovementCount()));
    Point3D previous;
    WalkToolpath2D(source, source.toolpath->GetMovementCount(), [&](const Point3D& p, bool rapid, bool newRun) {
        // The repeated point carries the new run's rapid flag, so a reader can style the joining
        // segment by it. Movement 0 never starts a new run, hence previous has been set by then.
        if (newRun)
            points.push_back({previous.x, previous.y, previous.z, rapid, false});
        points.push_back({p.x, p.y, p.z, rapid, false});
        previous = p;
    });
    return 1;
}

} // namespace kx
