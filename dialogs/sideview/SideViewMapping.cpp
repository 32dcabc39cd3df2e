/*
 * Converts between model coordinates and pixels for a view along one model axis. The scene's
 * rotations give the direction, which decides the two axes on screen and whether the horizontal
 * one is mirrored. Update must run again after a change of direction, zoom, panning or viewport
 * size, because the conversions read the factors it stored.
 */
#include "dialogs/sideview/SideViewMapping.h"

#include <cmath>

namespace kx {

// The angles are compared exactly, so a rotationY of 180 is back while -180 falls through to left.
int SideViewDirectionOf(double rotationX, double rotationY)
{
    if (rotationX == 0.0)
        return rotationY == 0.0 ? kSideTop : kSideBottom;
    if (rotationY == 0.0)
        return kSideFront;
    if (rotationY == -90.0)
        return kSideRight;
    if (rotationY == 180.0)
        return kSideBack;
    return kSideLeft;
}

// Bottom, back and left are mirrored, so their left edge is a maximum. The pointers lead into b
// itself, which must outlive them.
std::array<double*, 4> BoxFieldsOnScreenAxes(int direction, BoundingBox& b)
{
    switch (direction) {
    case kSideFront: return {&b.minX, &b.maxX, &b.maxZ, &b.minZ};
    case kSideRight: return {&b.minY, &b.maxY, &b.maxZ, &b.minZ};
    case kSideBottom: return {&b.maxX, &b.minX, &b.maxY, &b.minY};
    case kSideBack: return {&b.maxX, &b.minX, &b.maxZ, &b.minZ};
    case kSideLeft: return {&b.maxY, &b.minY, &b.maxZ, &b.minZ};
    default: return {&b.minX, &b.maxX, &b.maxY, &b.minY};
    }
}

ScreenAxesBox BoxOnScreenAxes(int direction, const BoundingBox& box)
{
    BoundingBox copy = box;
    const auto f = BoxFieldsOnScreenAxes(direction, copy);
    return {*f[0], *f[1], *f[2], *f[3]};
}

void SideViewMapping::Update(int direction, double scale, const Point3D& c, double panningX, double panningY,
                             int width, int height)
{
    direction_ = direction;
    scale_ = scale;
    double ox = -c.x, oy = c.y, sx = 1.0;
    switch (direction) {
    case kSideFront: ox = -c.x, oy = c.z; break;
    case kSideRight: ox = -c.y, oy = c.z; break;
    case kSideBottom: ox = c.x, oy = c.y, sx = -1.0; break;
    case kSideBack: ox = c.x, oy = c.z, sx = -1.0; break;
    case kSideLeft: ox = c.y, oy = c.z, sx = -1.0; break;
    default: break;
    }
    scaleX = scale * sx;
    // Negative because screen y grows downwards while the model's vertical axis grows upwards.
    scaleY = -scale;
    // Puts the centre in the middle before panning: front, scale 2, c.x 10 and width 400 give 200
    // - 20 = 180, and model x 10 lands on 20 + 180 = 200.
    originX = width / 2 + panningX + scale * ox;
    originY = height / 2 - panningY + scale * oy;
}

int SideViewMapping::ModelToScreenX(double v) const
{
    // Halves go up on both sides of zero: -2.5 becomes -2.
    return static_cast<int>(std::floor(v * scaleX + originX + 0.5));
}

int SideViewMapping::ModelToScreenY(double v) const
{
    return static_cast<int>(std::floor(v * scaleY + originY + 0.5));
}

void SideViewMapping::ScreenToModel(int x, int y, double& X, double& Y, double& Z) const
{
    const double h = ScreenToModelX(x), v = ScreenToModelY(y);
    if (IsTopOrBottom(direction_)) {
        X = h;
        Y = v;
    } else if (LooksAlongX(direction_)) {
        Y = h;
        Z = v;
    } else {
        X = h;
        Z = v;
    }
}

} // namespace kx
