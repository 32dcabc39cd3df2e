/*
 * Checks the view's rotation, panning and zoom as plain numbers, without drawing anything. The
 * last argument of SetRotation, SetPanning and SetZooming is a code that picks the kind of change,
 * so the same number can be an absolute value, a step or a factor. Panning is in pixels, which is
 * why a change of zoom or of viewport size has to scale it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/SceneView.h"
#include "model/Part.h"
#include "model/Drawing_Scene.h"

namespace {

using kx::SceneView;
using kx::ViewRect;

// The same angles a new SceneView starts with; standard view 7 takes them from here.
const std::array<double, 3> kDefault = {-75.0, 30.0, 7.6};

void ExpectRotation(const SceneView& v, double x, double y, double z)
{
    EXPECT_NEAR(v.rotationX, x, 1e-9);
    EXPECT_NEAR(v.rotationY, y, 1e-9);
    EXPECT_NEAR(v.rotationZ, z, 1e-9);
}

TEST(StandardViewpoints, TableOfAngles)
{
    struct Case {
        int code;
        double x, y, z;
    } cases[] = {{0, 0, 0, 0},      {1, -90, 0, 0},  {2, -90, -90, 0},     {3, 0, 180, 0},
                 {4, -90, 180, 0},  {5, -90, 90, 0}, {6, -45, 35.3, 30}, {7, -75, 30, 7.6}};
    for (const auto& c : cases) {
        // The view starts turned, panned and zoomed, so the checks prove that a standard view also
        // resets panning to 0 and zoom to 100.
        SceneView v;
        v.SetRotation(10, 20, 30, 10);
        v.SetPanning(5, 6, 20);
        v.SetZooming(250, 0, 0, 30);
        v.SetStandardView(c.code, kDefault);
        SCOPED_TRACE(c.code);
        ExpectRotation(v, c.x, c.y, c.z);
        EXPECT_EQ(v.panningX, 0.0);
        EXPECT_EQ(v.panningY, 0.0);
        EXPECT_EQ(v.zooming, 100.0);
    }
}

TEST(StandardViewpoints, NewViewStartsAtDefaultRotation)
{
    SceneView v;
    ExpectRotation(v, -75, 30, 7.6);
    EXPECT_EQ(v.zooming, 100.0);
}

TEST(StandardViewpoints, PreviousTwiceReturnsToFirstView)
{
    SceneView v;
    v.SetStandardView(kx::kViewFront, kDefault);
    v.SetPanning(12, -7, 20);
    v.SetZooming(300, 0, 0, 30);
    v.SetStandardView(kx::kViewRight, kDefault);
    // Selecting a view stores the one being left, and previous exchanges the two. Right is
    // therefore stored now, and front keeps its panning and zoom through the exchanges that
    // follow.
    v.SetStandardView(kx::kViewPrevious, kDefault);
    ExpectRotation(v, -90, 0, 0);
    EXPECT_EQ(v.panningX, 12.0);
    EXPECT_EQ(v.zooming, 300.0);
    v.SetStandardView(kx::kViewPrevious, kDefault);
    ExpectRotation(v, -90, -90, 0);
    v.SetStandardView(kx::kViewPrevious, kDefault);
    ExpectRotation(v, -90, 0, 0);
    EXPECT_EQ(v.panningY, -7.0);
}

TEST(StandardViewpoints, SaveChangesNothingNotEvenTheChangedFlag)
{
    SceneView v;
    v.changed = false;
    v.SetStandardView(kx::kViewSave, kDefault);
    EXPECT_FALSE(v.changed);
    ExpectRotation(v, -75, 30, 7.6);
    // What it saved is what "previous" brings back.
    v.SetStandardView(kx::kViewTop, kDefault);
    v.SetStandardView(kx::kViewPrevious, kDefault);
    ExpectRotation(v, -75, 30, 7.6);
}

TEST(ScreenCoordinates, IsometricGivesZero)
{
    SceneView v;
    v.SetViewport({0, 0, 200, 100});
    v.SetStandardView(kx::kViewIsometric, kDefault);
    // Starting at 1 shows that the zeros are written and not left over.
    double x = 1, y = 1, z = 1;
    v.CalculateScreenCoordinates(10, 20, kx::Point3D(5, 6, 7), kx::Point3D(1, 1, 1), &x, &y, &z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);
}

TEST(ScreenCoordinates, AxisViewsMapPixelsToModel)
{
    // Scale 2: 10 pixels right and 20 down of the centre are 5 and 10 mm;
    // the coordinate along the viewing axis stays at the centre.
    struct Case {
        int view;
        double x, y, z;
    } cases[] = {{0, 106, 192, 303}, {1, 106, 202, 293}, {2, 101, 207, 293},
                 {3, 96, 192, 303},  {4, 96, 202, 293},  {5, 101, 197, 293}};
    // For view 0, (110 - 100) / 2 = 5 right and (70 - 50) / 2 = 10 down give x = 100 + 5 + 1 =
    // 106, y = 200 - 10 + 2 = 192 and z = 300 + 3 = 303.
    for (const auto& c : cases) {
        SceneView v;
        v.SetViewport({0, 0, 200, 100});
        v.SetStandardView(c.view, kDefault);
        v.currentScale = 2.0;
        double x, y, z;
        v.CalculateScreenCoordinates(110, 70, kx::Point3D(100, 200, 300), kx::Point3D(1, 2, 3), &x, &y, &z);
        SCOPED_TRACE(c.view);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
        EXPECT_DOUBLE_EQ(z, c.z);
    }
}

TEST(Zooming, RelativeStepOfMinus100LeavesZoom)
{
    // A step of -100 would bring the zoom to 0 and -150 below it. Both are refused: true is
    // returned, and zoom, panning and the changed flag stay as they were.
    for (double value : {-100.0, -150.0}) {
        SceneView v;
        v.SetPanning(10, 10, 20);
        v.changed = false;
        EXPECT_TRUE(v.SetZooming(value, 0, 0, 31));
        EXPECT_EQ(v.zooming, 100.0);
        EXPECT_EQ(v.panningX, 10.0);
        EXPECT_FALSE(v.changed);
    }
    SceneView v;
    v.SetPanning(10, 0, 20);
    EXPECT_FALSE(v.SetZooming(50, 0, 0, 31));
    EXPECT_DOUBLE_EQ(v.zooming, 150.0);
    EXPECT_DOUBLE_EQ(v.panningX, 15.0);
}

TEST(Zooming, AboutViewportCentreScalesPanningOnly)
{
    SceneView v;
    // With 301 by 201 pixels, halving in integers puts the centre at (150, 100), the very point
    // zoomed about.
    v.SetViewport({0, 0, 301, 201});
    v.SetPanning(10, -4, 20);
    v.SetRotation(1, 2, 3, 10);
    EXPECT_FALSE(v.SetZooming(2.0, 150, 100, 34));
    EXPECT_DOUBLE_EQ(v.zooming, 200.0);
    EXPECT_DOUBLE_EQ(v.panningX, 20.0);
    EXPECT_DOUBLE_EQ(v.panningY, -8.0);
    ExpectRotation(v, 1, 2, 3);
}

TEST(Zooming, AboutAPointKeepsThatPointInPlace)
{
    // The model point under (sx, sy) is (sx - cx - panX, cy - sy - panY) / zoom.
    SceneView v;
    v.SetViewport({0, 0, 200, 100});
    v.SetPanning(7, 3, 20);
    const int sx = 30, sy = 80;
    const double before[2] = {(sx - 100 - v.panningX) / v.zooming, (50 - sy - v.panningY) / v.zooming};
    // For x the value before is (30 - 100 - 7) / 100 = -0.77. At zoom 300 this needs -70 - pan =
    // -231, so the panning moves from 7 to 161.
    v.SetZooming(3.0, sx, sy, 34);
    EXPECT_NEAR((sx - 100 - v.panningX) / v.zooming, before[0], 1e-12);
    EXPECT_NEAR((50 - sy - v.panningY) / v.zooming, before[1], 1e-12);
}

TEST(Rotation, AbsoluteSetNeverTurnsThePanning)
{
    SceneView v;
    v.SetPanning(10, 20, 20);
    v.SetRotation(-45, 35.3, 30, 10);
    EXPECT_EQ(v.panningX, 10.0);
    EXPECT_EQ(v.panningY, 20.0);
    EXPECT_TRUE(v.changed);
}

TEST(Rotation, RelativeZeroStepKeepsTheOrientation)
{
    // The angles derived back from the turned vectors give the same view,
    // also where they are not the angles set (right view: gimbal lock).
    for (const auto& a : {std::array<double, 3>{-45, 35.3, 30}, {-75, 30, 7.6}, {-90, -90, 0}, {-20, 10, 100}}) {
        SceneView v;
        v.SetRotation(a[0], a[1], a[2], 10);
        // Two axes fix the third, so comparing the up and X vectors covers the whole orientation.
        const kx::Point3D up = v.GetUpVector(), x = v.GetXVector();
        v.SetRotation(0, 0, 0, 11);
        EXPECT_NEAR(v.GetUpVector().x, up.x, 1e-9);
        EXPECT_NEAR(v.GetUpVector().y, up.y, 1e-9);
        EXPECT_NEAR(v.GetUpVector().z, up.z, 1e-9);
        EXPECT_NEAR(v.GetXVector().x, x.x, 1e-9);
        EXPECT_NEAR(v.GetXVector().y, x.y, 1e-9);
        EXPECT_NEAR(v.GetXVector().z, x.z, 1e-9);
    }
}

TEST(Rotation, StepAboutZTurnsFromTop)
{
    SceneView v;
    v.SetRotation(0, 0, 0, 10);
    v.SetRotation(0, 0, 30, 14);
    ExpectRotation(v, 0, 0, 30);
}

double DragTurn(double zoom)
{
    SceneView v;
    v.SetViewport({0, 0, 200, 200});
    v.SetRotation(0, 0, 0, 10);
    v.SetZooming(zoom, 0, 0, 30);
    // A horizontal drag through the centre turns about Y only.
    v.SetMouseRotation(90, 100, 110, 100);
    return v.rotationY;
}

TEST(Rotation, MouseDragIsDampedAboveThousandPercent)
{
    // The same 20-pixel drag turns 5 degrees at 1000 % and 2.5 degrees at 2000 %.
    EXPECT_NEAR(DragTurn(1000), 5.0, 1e-9);
    EXPECT_NEAR(DragTurn(2000), DragTurn(1000) / 2.0, 1e-9);
}

TEST(Viewport, NewSizeRescalesPanning)
{
    SceneView v;
    v.SetViewport({0, 0, 200, 100});
    v.SetPanning(10, 20, 20);
    // Both directions are scaled by the ratio of the smaller sides, 300 / 100 = 3, although the
    // width just doubles.
    v.SetViewport({0, 0, 400, 300});
    EXPECT_DOUBLE_EQ(v.panningX, 30.0);
    EXPECT_DOUBLE_EQ(v.panningY, 60.0);
}

TEST(ViewScale, HundredPercentFitsDiagonalIntoSmallerSide)
{
    SceneView v;
    v.SetViewport({0, 0, 300, 200});
    // The smaller side 200 over the diagonal 50, times the second argument of 100, is 400. The
    // call also stores the diagonal in the view.
    EXPECT_DOUBLE_EQ(v.GetViewScale(50.0, 100.0), 400.0);
    EXPECT_EQ(v.sceneDiagonal, 50.0);
}

} // namespace
