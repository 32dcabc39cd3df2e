/*
 * Keeps the rotation, pan and zoom of a scene in step while commands, mouse drags and window
 * resizes change them. SetMouseRotation, ZoomWindow and SetViewport turn pixels into steps or
 * factors and hand them to SetRotation, SetZooming and SetPanning, whose code argument chooses
 * between relative, absolute and reset behaviour. Changes raise the changed flag, which nothing
 * here lowers. The up and x vectors follow the three angles, and one saved slot serves the
 * previous view. CalculateScreenCoordinates works with the scale left by the last UpdateScale.
 */
#include "model/SceneView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/Tolerance.h"

namespace kx {

std::array<double, 3> StandardViewpointAngles(int code)
{
    switch (code) {
    case kViewFront: return {-90.0, 0.0, 0.0};
    case kViewRight: return {-90.0, -90.0, 0.0};
    case kViewBottom: return {0.0, 180.0, 0.0};
    case kViewBack: return {-90.0, 180.0, 0.0};
    case kViewLeft: return {-90.0, 90.0, 0.0};
    case kViewIsometric: return {-45.0, 35.3, 30.0};
    default: return {0.0, 0.0, 0.0};
    }
}

SceneView::SceneView()
{
    RebuildVectors();
    // Fills the saved slot at once, so that kViewPrevious has the starting view to return to
    // before anything else was saved.
    SaveView();
}

// Turns the unit Z and X axes about X, then Y, then Z. SetRotation depends on this order when it
// reads the angles back.
void SceneView::RebuildVectors()
{
    up = Point3D(0.0, 0.0, 1.0);
    xVector = Point3D(1.0, 0.0, 0.0);
    for (Point3D* v : {&up, &xVector}) {
        v->RotateAboutX(rotationX);
        v->RotateAboutY(rotationY);
        v->RotateAboutZ(rotationZ);
    }
}

// Slows turning at high zoom: 1 up to a zoom of 1000, then in proportion, so 4000 gives 4.
double SceneView::Damping() const { return zooming > 1000.0 ? zooming / 1000.0 : 1.0; }

void SceneView::SetRotation(double x, double y, double z, int code)
{
    const double oldX = rotationX, oldY = rotationY, oldZ = rotationZ;
    double stepX = x, stepY = y, stepZ = z;
    // Codes 11 to 15 turn the view by a step from where it stands, with 12, 13 and 14 keeping one
    // axis of the three. Other codes take x, y and z as the new angles.
    if (code >= 11 && code <= 15) {
        if (code == 12)
            stepY = stepZ = 0.0;
        else if (code == 13)
            stepX = stepZ = 0.0;
        else if (code == 14)
            stepX = stepY = 0.0;
        else if (code == 15) {
            // At zoom 4000 a step of 8 becomes 8 / 2 / 4 = 1 degree.
            const double d = Damping();
            stepX = x / 2.0 / d;
            stepY = y / 2.0 / d;
            stepZ = z / 2.0 / d;
        }
        for (Point3D* v : {&up, &xVector}) {
            v->RotateAboutX(stepX);
            v->RotateAboutY(stepY);
            v->RotateAboutZ(stepZ);
        }
        // Undoes RebuildVectors in reverse: the Z angle is read from xVector and turned out of
        // both vectors, then the Y angle likewise, and what is left in up gives X. Another order
        // would give angles that do not rebuild the same view.
        rotationZ = xVector.AngleAboutZ();
        up.RotateAboutZ(-rotationZ);
        xVector.RotateAboutZ(-rotationZ);
        rotationY = xVector.AngleAboutY() - 90.0;
        up.RotateAboutY(-rotationY);
        rotationX = up.AngleAboutX() - 90.0;
    } else {
        rotationX = x;
        rotationY = y;
        rotationZ = z;
    }
    // The relative branch has turned the vectors back while reading the angles, so they must be
    // built anew.
    RebuildVectors();

    const bool changedX = !DoubleEqual(rotationX, oldX);
    const bool changedY = !DoubleEqual(rotationY, oldY);
    const bool changedZ = !DoubleEqual(rotationZ, oldZ);
    if (!changedX && !changedY && !changedZ)
        return;
    changed = true;
    // Code 10 sets the angles and leaves the pan as it is; the other codes turn the pan along with
    // the scene.
    if (code == 10)
        return;
    Point3D pan(panningX, panningY, panningZ);
    if (changedX)
        pan.RotateAboutX(stepX);
    if (changedY)
        pan.RotateAboutY(stepY);
    if (changedZ)
        pan.RotateAboutZ(stepZ);
    panningX = pan.x;
    panningY = pan.y;
    panningZ = pan.z;
}

bool SceneView::SetPanning(double x, double y, int code)
{
    const double oldX = panningX, oldY = panningY;
    switch (code) {
    // Codes 21 to 23 add to the pan, 24 saves the view and centres it, and the rest, 20 included,
    // set it.
    case 21: panningX += x; panningY += y; break;
    case 22: panningX += x; break;
    case 23: panningY += y; break;
    case 24: SaveView(); panningX = panningY = 0.0; break;
    default: panningX = x; panningY = y; break;
    }
    const bool unchanged = DoubleEqual(panningX, oldX) && DoubleEqual(panningY, oldY);
    if (!unchanged) {
        changed = true;
        // SetViewport passes 20 to rescale the pan for a new window size, which must keep
        // panningZ.
        if (code != 20)
            panningZ = 0.0;
    }
    return unchanged;
}

bool SceneView::SetZooming(double value, int sx, int sy, int code)
{
    const double old = zooming;
    switch (code) {
    case 31: {
        // The value is a percentage: 25 gives f = 1.25, so zoom 100 becomes 125 and a pan of 40
        // becomes 50. At -100 or below the product is not positive and nothing changes.
        const double f = value / 100.0 + 1.0;
        if (old > 0.0 && old * f > 0.0) {
            if (!DoubleEqual(panningX, 0.0))
                panningX *= f;
            if (!DoubleEqual(panningY, 0.0))
                panningY *= f;
            zooming = old * f;
        }
        break;
    }
    case 32:
        SaveView();
        zooming = 100.0;
        panningX = panningY = 0.0;
        break;
    case 33: zooming = old * value; break;
    case 34:
        if (old > 0.0 && old * value > 0.0) {
            zooming = old * value;
            // The centre pixel as the view has it; the point's offset from it
            // in doubles, as a point far out leaves the int range.
            const auto cx = static_cast<double>((static_cast<std::int64_t>(viewport.left) + viewport.right) / 2);
            const auto cy = static_cast<double>((static_cast<std::int64_t>(viewport.top) + viewport.bottom) / 2);
            // Keeps the point under pixel sx, sy in place. With centre 400, sx 500, no pan and
            // factor 2 the pan becomes (400 - 500) * 2 + 500 - 400 = -100, which cancels the 100
            // pixels the point moved out. The signs for y are swapped because a positive panningY
            // moves the scene up while pixels count down.
            panningX = (cx - sx + panningX) * value + sx - cx;
            panningY = (sy - cy + panningY) * value - sy + cy;
        }
        break;
    default: zooming = value; break;
    }
    // A zoom beyond the range of a double would draw nothing from then on.
    if (!(zooming > 0.0) || !std::isfinite(zooming))
        zooming = old;
    // A refused zoom was put back to the old one above, so it reports as unchanged.
    const bool unchanged = DoubleEqual(zooming, old);
    if (!unchanged) {
        changed = true;
        if (code != 30)
            panningZ = 0.0;
    }
    return unchanged;
}

// Works like a trackball: a drag through the middle turns about X and Y, one near the rim turns
// more about Z. In the centre e and f are 0, so 40 pixels to the right give stepY = 10 and no Z
// step at damping 1.
void SceneView::SetMouseRotation(int x1, int y1, int x2, int y2)
{
    const double w = viewport.Width();
    const double h = viewport.Height();
    if (w <= 0.0 || h <= 0.0)
        return;
    // In doubles: corners far apart leave the int range.
    const double e = std::clamp((static_cast<double>(x1) + x2 + viewport.left - viewport.right) / w, -1.0, 1.0);
    // Clamping e and f to -1 to 1 keeps the square roots below real when the drag leaves the
    // viewport.
    const double f = std::clamp((static_cast<double>(y1) + y2 + viewport.top - viewport.bottom) / h, -1.0, 1.0);
    const double dx = static_cast<double>(x2) - x1;
    const double dy = static_cast<double>(y2) - y1;
    const double d = Damping();
    const double stepX = 0.25 * dy * std::sqrt(1.0 - e * e) / d;
    const double stepY = 0.25 * dx * std::sqrt(1.0 - f * f) / d;
    const double stepZ = 0.25 * (f * dx - e * dy) / d;
    SetRotation(stepX, stepY, stepZ, 11);
}

bool SceneView::ZoomWindow(int x1, int y1, int x2, int y2)
{
    // Differences and sums of window corners far apart leave the int range.
    const auto width = static_cast<std::int64_t>(x2) - x1;
    const auto height = static_cast<std::int64_t>(y2) - y1;
    // A window without area would zoom without end.
    if (width == 0 || height == 0)
        return true;
    // The smaller ratio makes the whole window fit: 200 x 100 in a viewport of 800 x 600 gives
    // min(4, 6) = 4.
    const double m = std::min(static_cast<double>(viewport.Width()) / static_cast<double>(width),
                              static_cast<double>(viewport.Height()) / static_cast<double>(height));
    const std::int64_t mx = (static_cast<std::int64_t>(x1) + x2) / 2;
    const std::int64_t my = (static_cast<std::int64_t>(y1) + y2) / 2;
    const std::int64_t cx = (static_cast<std::int64_t>(viewport.left) + viewport.right) / 2;
    const std::int64_t cy = (static_cast<std::int64_t>(viewport.top) + viewport.bottom) / 2;
    // The steps bring the window's centre to the viewport's centre. With cx 400, mx 300, no pan
    // and m = 4, dx is 400.
    const double dx = (static_cast<double>(cx - mx) + panningX) * m - panningX;
    const double dy = (static_cast<double>(my - cy) + panningY) * m - panningY;
    SetZooming(m, 0, 0, 33);
    return SetPanning(dx, dy, 21);
}

// Overwrites the one saved view; panningZ is not part of it.
void SceneView::SaveView() { saved = {rotationX, rotationY, rotationZ, panningX, panningY, zooming}; }

void SceneView::SetStandardView(int code, const std::array<double, 3>& defaultRotation)
{
    if (code == kViewSave) {
        SaveView();
        return;
    }
    const std::array<double, 6> before = {rotationX, rotationY, rotationZ, panningX, panningY, zooming};
    if (code == kViewPrevious) {
        // Copied before SaveView overwrites the slot. The two views swap places, so asking for the
        // previous view twice returns to the first.
        const std::array<double, 6> taken = saved;
        SaveView();
        rotationX = taken[0];
        rotationY = taken[1];
        rotationZ = taken[2];
        panningX = taken[3];
        panningY = taken[4];
        zooming = taken[5];
    } else {
        SaveView();
        panningX = panningY = panningZ = 0.0;
        zooming = 100.0;
        const std::array<double, 3> angles =
            code == kViewDefault ? defaultRotation : StandardViewpointAngles(code);
        // Set directly, as SetRotation would also turn the pan.
        rotationX = angles[0];
        rotationY = angles[1];
        rotationZ = angles[2];
    }
    RebuildVectors();
    const std::array<double, 6> after = {rotationX, rotationY, rotationZ, panningX, panningY, zooming};
    if (after != before)
        changed = true;
}

void SceneView::SetViewport(const ViewRect& rect)
{
    if (!viewport.IsEmpty() && !rect.IsEmpty()) {
        // The pan scales with the shorter side, so a change from 600 to 300 turns a pan of 40 into
        // 20. This needs the old viewport, hence the assignment last, and the test above keeps a
        // zero side out of the division.
        const double a = std::min(viewport.Width(), viewport.Height());
        const double b = std::min(rect.Width(), rect.Height());
        SetPanning(b * panningX / a, b * panningY / a, 20);
    }
    viewport = rect;
}

double SceneView::GetViewScale(double partDiagonal, double extentDiagonal)
{
    // Besides giving the result, the call records the part's diagonal.
    sceneDiagonal = partDiagonal;
    const double m = std::min(viewport.Width(), viewport.Height());
    const double d0 = partDiagonal > 0.0 ? partDiagonal : m;
    return zooming / 100.0 * (m / d0) * extentDiagonal;
}

void SceneView::CalculateScreenCoordinates(int sx, int sy, const Point3D& c, const Point3D& t, double* x, double* y,
                                           double* z) const
{
    *x = *y = *z = 0.0;
    int view = -1;
    for (int code = kViewTop; code <= kViewLeft; ++code) {
        const auto a = StandardViewpointAngles(code);
        // Exact comparison works because SetStandardView copies these same constants; a slightly
        // turned view does not match.
        if (rotationX == a[0] && rotationY == a[1] && rotationZ == a[2]) {
            view = code;
            break;
        }
    }
    if (view < 0 || currentScale == 0.0)
        return;
    // Pixels from the viewport's centre, less the pan, in model units: at width 800, sx 500, no
    // pan and scale 2, u is 50. The axis along the line of sight keeps the centre plus
    // translation.
    const double u = (sx - viewport.Width() / 2 - panningX) / currentScale;
    const double v = (sy - viewport.Height() / 2 + panningY) / currentScale;
    *x = c.x + t.x;
    *y = c.y + t.y;
    *z = c.z + t.z;
    switch (view) {
    case kViewTop: *x = c.x + u + t.x; *y = c.y - v + t.y; break;
    case kViewFront: *x = c.x + u + t.x; *z = c.z - v + t.z; break;
    case kViewRight: *y = c.y + u + t.y; *z = c.z - v + t.z; break;
    case kViewBottom: *x = c.x - u + t.x; *y = c.y - v + t.y; break;
    case kViewBack: *x = c.x - u + t.x; *z = c.z - v + t.z; break;
    case kViewLeft: *y = c.y - u + t.y; *z = c.z - v + t.z; break;
    }
}

double SceneView::UpdateScale(double partDiagonal)
{
    const double m = std::min(viewport.Width(), viewport.Height());
    const double d = partDiagonal > 0.0 ? partDiagonal : m;
    // Without a part diagonal the shorter side stands in, which leaves zooming / 100; the test
    // also avoids dividing by zero in a viewport without size.
    currentScale = d > 0.0 ? zooming / 100.0 * (m / d) : zooming / 100.0;
    return currentScale;
}

} // namespace kx
