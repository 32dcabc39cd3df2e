#pragma once

#include <array>

#include "geometry/Point3D.h"

namespace kx {

// The rotation of a standard viewpoint 0 to 6; other codes give top.
std::array<double, 3> StandardViewpointAngles(int code);

// Viewpoint codes shared with the main program and the script object model.
enum ViewpointCode {
    kViewTop = 0,
    kViewFront = 1,
    kViewRight = 2,
    kViewBottom = 3,
    kViewBack = 4,
    kViewLeft = 5,
    kViewIsometric = 6,
    kViewDefault = 7,
    kViewPrevious = 8,
    kViewSave = 9
};

struct ViewRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

// The view state of one scene and every way it changes: rotation (codes 10
// to 15), panning (20 to 24), zoom (30 to 34), standard viewpoints, the
// viewport. The drawing turns the state into GL matrices.
class SceneView {
public:
    SceneView();

    double rotationX = -75.0, rotationY = 30.0, rotationZ = 7.6;
    double panningX = 0.0, panningY = 0.0, panningZ = 0.0;
    double zooming = 100.0;
    // The model-to-pixel factor of the last UpdateScale.
    double currentScale = 1.0;
    // The diagonal of the part's drawing box, as last measured.
    double sceneDiagonal = 0.0;
    ViewRect viewport;
    bool changed = true;

    void SetRotation(double x, double y, double z, int code);
    // True when the panning did not change.
    bool SetPanning(double x, double y, int code);
    // True when the zoom did not change.
    bool SetZooming(double value, int sx, int sy, int code);
    void SetMouseRotation(int x1, int y1, int x2, int y2);
    bool ZoomWindow(int x1, int y1, int x2, int y2);
    // defaultRotation: view 0 of the default project's part, for code 7.
    void SetStandardView(int code, const std::array<double, 3>& defaultRotation);
    void SaveView();
    void SetViewport(const ViewRect& rect);

    // The depth of the view volume in pixels: the zoomed extent of the
    // scene of diagonal sceneDiagonal (the part's drawing box) widened to
    // extentDiagonal (operations, translation, working area).
    double GetViewScale(double partDiagonal, double extentDiagonal);
    // The model point under a screen pixel in the six axis-aligned views;
    // 0, 0, 0 in any other view. centre: the centre of the part's symmetric
    // drawing box; translation: the part's translation.
    void CalculateScreenCoordinates(int sx, int sy, const Point3D& centre, const Point3D& translation, double* x,
                                    double* y, double* z) const;

    // The model-to-pixel factor for a part of that diagonal (<= 0 when the
    // part has no valid drawing box); kept as currentScale.
    double UpdateScale(double partDiagonal);

    const Point3D& GetUpVector() const { return up; }
    const Point3D& GetXVector() const { return xVector; }

private:
    void RebuildVectors();
    double Damping() const;

    std::array<double, 6> saved{}; // rotation x, y, z, panning x, y, zoom
    Point3D up;
    Point3D xVector;
};

} // namespace kx
