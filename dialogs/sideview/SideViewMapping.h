#pragma once

#include <array>

#include "geometry/BoundingBox.h"
#include "geometry/Point3D.h"
#include "model/SceneView.h"

// The two-dimensional pixel mapping of a side view that looks along one
// model axis, and what follows from the view direction; no window needed.
namespace kx {

// The six directions a side view shows: the standard viewpoint codes 0 to 5.
enum SideViewDirection { kSideTop = 0, kSideFront = 1, kSideRight = 2, kSideBottom = 3, kSideBack = 4, kSideLeft = 5 };

// The direction a scene turned by rotationX and rotationY about X and Y
// shows; any rotation that is none of the first five counts as left.
int SideViewDirectionOf(double rotationX, double rotationY);

// True for the views that look along Z.
inline bool IsTopOrBottom(int direction) { return direction == kSideTop || direction == kSideBottom; }
// True for the views that look along X, the rotation axis.
inline bool LooksAlongX(int direction) { return direction == kSideRight || direction == kSideLeft; }

// A box's limits along the screen axes, in model units, as the left, right,
// top and bottom edges on screen.
struct ScreenAxesBox {
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
};
ScreenAxesBox BoxOnScreenAxes(int direction, const BoundingBox& box);
// The fields of box that the left, right, top and bottom edges show.
std::array<double*, 4> BoxFieldsOnScreenAxes(int direction, BoundingBox& box);

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// screen x = H x scaleX + originX, screen y = V x scaleY + originY, where H
// and V are the model coordinates along the screen's horizontal and
// vertical axes in the direction shown.
class SideViewMapping {
public:
    // scale: the scene's pixels per millimetre; centre: the point the scene
    // draws at the viewport's centre before panning; width and height: the
    // viewport's size.
    void Update(int direction, double scale, const Point3D& centre, double panningX, double panningY, int width,
                int height);

    int Direction() const { return direction_; }
    // Pixels per millimetre, unsigned.
    double Scale() const { return scale_; }

    double ScreenToModelX(double x) const { return (x - originX) / scaleX; }
    double ScreenToModelY(double y) const { return (y - originY) / scaleY; }
    // The nearest pixel.
    int ModelToScreenX(double v) const;
    int ModelToScreenY(double v) const;
    // Writes the two model axes the screen shows; the third keeps what the
    // caller put there.
    void ScreenToModel(int x, int y, double& X, double& Y, double& Z) const;

    double originX = 0.0, originY = 0.0, scaleX = 1.0, scaleY = 1.0;

private:
    int direction_ = kSideTop;
    double scale_ = 1.0;
};

} // namespace kx
