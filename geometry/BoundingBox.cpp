/*
 * Keeps axis-aligned extents and grows, shifts, transforms, mirrors and queries them, and builds a
 * solid block that can be turned into triangles. A box is either emptied and then fed points, or
 * set whole from limits or eight corners. Beside the six limits it holds four extreme points;
 * growth by points or single coordinates and mirroring update them, while setting, uniting,
 * offsetting and transforming leave them alone. The segment variant hides the base calls of the
 * same name to carry an angle range along. The solid block needs an order of calls: place the
 * corners, update the centre, transform, then emit triangles.
 */
#include "geometry/BoundingBox.h"

#include "common/Tolerance.h"
#include "geometry/Geometry.h"
#include "geometry/TransformationMatrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kx {

namespace {

// Serves twice: as the snap distance of the centres and as the growth tolerance of ExtendX,
// ExtendY and ExtendZ, so changing it moves both.
constexpr double kCentreSnap = 1e-4;

double SnapCentre(double c) { return std::fabs(c) < kCentreSnap ? 0.0 : c; }

} // namespace

// ---- BoundingBox ----

void BoundingBox::SetEmpty()
{
    // With the limits inside out, the first point passed to Extend is below each minimum and above
    // each maximum and so sets both. Until then IsValid is false.
    minX = minY = minZ = DBL_MAX;
    maxX = maxY = maxZ = -DBL_MAX;
}

void BoundingBox::ClearMinMax() { minX = minY = minZ = maxX = maxY = maxZ = 0.0; }

void BoundingBox::SetMinMax(double minX_, double minY_, double minZ_, double maxX_, double maxY_, double maxZ_)
{
    minX = minX_;
    minY = minY_;
    minZ = minZ_;
    maxX = maxX_;
    maxY = maxY_;
    maxZ = maxZ_;
}

void BoundingBox::Get(double& minX_, double& minY_, double& minZ_, double& maxX_, double& maxY_, double& maxZ_) const
{
    minX_ = minX;
    minY_ = minY;
    minZ_ = minZ;
    maxX_ = maxX;
    maxY_ = maxY;
    maxZ_ = maxZ;
}

// The absolute value hides an inverted box: limits 5 and 2 give 3. On a box fresh from SetEmpty
// the subtraction overflows to infinity, so test IsValid before trusting a size.
double BoundingBox::SizeX() const { return std::fabs(maxX - minX); }
double BoundingBox::SizeY() const { return std::fabs(maxY - minY); }
double BoundingBox::SizeZ() const { return std::fabs(maxZ - minZ); }

double BoundingBox::DiagonalLength() const
{
    const double sx = SizeX();
    const double sy = SizeY();
    const double sz = SizeZ();
    return std::sqrt(sx * sx + sy * sy + sz * sz);
}

// Halving the sum gives exactly 0 for a box fresh from SetEmpty, because the two huge limits
// cancel; a centre of 0 therefore does not prove that the box holds anything.
double BoundingBox::CentreX() const { return SnapCentre((minX + maxX) / 2.0); }
double BoundingBox::CentreY() const { return SnapCentre((minY + maxY) / 2.0); }
double BoundingBox::CentreZ() const { return SnapCentre((minZ + maxZ) / 2.0); }

// An empty box is neutral here: its inverted limits lose every comparison, whichever side it is
// on. The extreme points remain those of this box, even where the other box supplies the new
// limit.
void BoundingBox::Union(const BoundingBox& other)
{
    minX = std::min(minX, other.minX);
    minY = std::min(minY, other.minY);
    minZ = std::min(minZ, other.minZ);
    maxX = std::max(maxX, other.maxX);
    maxY = std::max(maxY, other.maxY);
    maxZ = std::max(maxZ, other.maxZ);
}

void BoundingBox::OffsetSides(double dMinX, double dMinY, double dMinZ, double dMaxX, double dMaxY, double dMaxZ)
{
    minX += dMinX;
    minY += dMinY;
    minZ += dMinZ;
    maxX += dMaxX;
    maxY += dMaxY;
    maxZ += dMaxZ;
}

void BoundingBox::Translate(double dx, double dy, double dz) { OffsetSides(dx, dy, dz, dx, dy, dz); }

void BoundingBox::Inflate(double margin)
{
    // A zero or negative margin does nothing, so this call cannot shrink or invert a box;
    // OffsetSides can do both.
    if (margin > 0.0)
        OffsetSides(-margin, -margin, -margin, margin, margin, margin);
}

// Each amount is a distance outward, and a negative one counts as 0. On an x range of 0 to 10,
// xLow 2 and xHigh -1 give -2 to 10.
void BoundingBox::Grow(double xLow, double xHigh, double yLow, double yHigh, double zLow, double zHigh)
{
    minX -= std::max(xLow, 0.0);
    maxX += std::max(xHigh, 0.0);
    minY -= std::max(yLow, 0.0);
    maxY += std::max(yHigh, 0.0);
    minZ -= std::max(zLow, 0.0);
    maxZ += std::max(zHigh, 0.0);
}

void BoundingBox::Extend(const Point3D& p)
{
    // The minimum and maximum tests are separate rather than alternatives, since the first point
    // after SetEmpty has to pass both. Strict comparison keeps the earliest point when several
    // share an extreme value, and a NaN coordinate fails both tests and changes nothing.
    if (p.x < minX) {
        minX = p.x;
        atMinX = p;
    }
    if (p.x > maxX) {
        maxX = p.x;
        atMaxX = p;
    }
    if (p.y < minY) {
        minY = p.y;
        atMinY = p;
    }
    if (p.y > maxY) {
        maxY = p.y;
        atMaxY = p;
    }
    if (p.z < minZ)
        minZ = p.z;
    if (p.z > maxZ)
        maxZ = p.z;
}

void BoundingBox::ExtendXYZ(double x, double y, double z) { Extend(Point3D(x, y, z)); }

void BoundingBox::ExtendX(double v)
{
    // The minimum can move up slightly: with minX 5, a value of 5.00005 replaces it. Only the x of
    // the extreme point is overwritten, so its y and z still come from an earlier point and the
    // three together need not be a point that was met.
    if (v - minX < kCentreSnap) {
        minX = v;
        atMinX.x = v;
    }
    if (v - maxX > kCentreSnap) {
        maxX = v;
        atMaxX.x = v;
    }
}

void BoundingBox::ExtendY(double v)
{
    if (v - minY < kCentreSnap) {
        minY = v;
        atMinY.y = v;
    }
    if (v - maxY > kCentreSnap) {
        maxY = v;
        atMaxY.y = v;
    }
}

void BoundingBox::ExtendZ(double v)
{
    // There are no extreme points for z, so only the limits change.
    if (v - minZ < kCentreSnap)
        minZ = v;
    if (v - maxZ > kCentreSnap)
        maxZ = v;
}

void BoundingBox::SetFromCorners(const Point3D corners[8])
{
    // Starting from the first corner makes the result independent of the old limits, so no
    // SetEmpty is needed beforehand.
    minX = maxX = corners[0].x;
    minY = maxY = corners[0].y;
    minZ = maxZ = corners[0].z;
    for (int i = 1; i < 8; ++i) {
        const Point3D& c = corners[i];
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
        minZ = std::min(minZ, c.z);
        maxZ = std::max(maxZ, c.z);
    }
}

void BoundingBox::SetFromTransformedCorners(const TransformationMatrix& m, Point3D corners[8])
{
    // The caller's array is overwritten, so passing the same corners again applies the matrix a
    // second time.
    for (int i = 0; i < 8; ++i)
        m.Transform(corners[i]);
    SetFromCorners(corners);
}

void BoundingBox::Transform(Point3D corners[8], const TransformationMatrix& m)
{
    // All eight corners are taken from the limits before SetFromCorners replaces them. Their
    // numbering differs from that of BoxSolid: corner 0 is at the largest x and y and the smallest
    // z here, but at the smallest x and y and the largest z there. After a rotation the box
    // encloses the turned box, not its contents, so repeated rotations can make it grow.
    corners[0].Set(maxX, maxY, minZ);
    corners[1].Set(minX, minY, minZ);
    corners[2].Set(maxX, minY, minZ);
    corners[3].Set(minX, maxY, minZ);
    corners[4].Set(maxX, maxY, maxZ);
    corners[5].Set(minX, minY, maxZ);
    corners[6].Set(maxX, minY, maxZ);
    corners[7].Set(minX, maxY, maxZ);
    SetFromTransformedCorners(m, corners);
}

// Equal limits count as valid, so a flat box or a single point passes; only an inverted range
// fails.
bool BoundingBox::IsValid() const { return maxX >= minX && maxY >= minY && maxZ >= minZ; }

// Compares exactly, without a tolerance. A newly constructed box passes, being the point at the
// origin.
bool BoundingBox::IsPoint() const { return minX == maxX && minY == maxY && minZ == maxZ; }

bool BoundingBox::ContainsXY(double x, double y) const { return minX <= x && x <= maxX && minY <= y && y <= maxY; }

bool BoundingBox::ContainsPoint(const Point3D& p) const { return ContainsXY(p.x, p.y) && minZ <= p.z && p.z <= maxZ; }

// True only when all three vertices lie strictly beyond the same side. Against 0 to 10, x values
// of -1, 5 and 12 are not outside, and neither is a facet that just touches a side. False does not
// prove that facet and box meet.
bool BoundingBox::FacetOutsideX(const Facet& f) const
{
    const Point3D* v = f.vertex;
    return (v[0].x < minX && v[1].x < minX && v[2].x < minX) || (v[0].x > maxX && v[1].x > maxX && v[2].x > maxX);
}

bool BoundingBox::FacetOutsideY(const Facet& f) const
{
    const Point3D* v = f.vertex;
    return (v[0].y < minY && v[1].y < minY && v[2].y < minY) || (v[0].y > maxY && v[1].y > maxY && v[2].y > maxY);
}

bool BoundingBox::IsOnOutlineXY(const Point2D& p) const
{
    const double t = kFineTolerance;
    // The horizontal sides are tested first, then the vertical ones. Widening the range along a
    // side by the tolerance keeps points just past a corner on the outline.
    if (minX - t <= p.x && p.x <= maxX + t && (DoubleEqual(p.y, minY) || DoubleEqual(p.y, maxY)))
        return true;
    return minY - t <= p.y && p.y <= maxY + t && (DoubleEqual(p.x, minX) || DoubleEqual(p.x, maxX));
}

double BoundingBox::LargestSideDistance(double x, double y) const
{
    // The greatest distance from the point to one of the four side lines. In a box from (0, 0) to
    // (10, 4) the point (2, 1) gives 2, 8, 1 and 3, so 8. For a point outside, some of these are
    // negative and the maximum passes over them.
    return std::max({x - minX, maxX - x, y - minY, maxY - y});
}

void BoundingBox::GetCornersXY(Point2D& c0, Point2D& c1, Point2D& c2, Point2D& c3) const
{
    c0.Set(minX, minY);
    c1.Set(maxX, minY);
    c2.Set(maxX, maxY);
    c3.Set(minX, maxY);
}

void BoundingBox::MirrorY(double axis)
{
    // Mirroring turns y into twice the axis minus y, which swaps the roles of the limits: 1 to 4
    // about axis 3 becomes 2 to 5. Both new values are computed before either is stored, because
    // each needs the other's old limit.
    const double newMinY = 2.0 * axis - maxY;
    const double newMaxY = 2.0 * axis - minY;
    minY = newMinY;
    maxY = newMaxY;
    atMinX.y = 2.0 * axis - atMinX.y;
    atMaxX.y = 2.0 * axis - atMaxX.y;
    // The point that was highest becomes the lowest and the reverse, so these two trade places as
    // well as being mirrored. The points at the x extremes keep their roles.
    Point3D newAtMinY = atMaxY;
    Point3D newAtMaxY = atMinY;
    newAtMinY.y = 2.0 * axis - newAtMinY.y;
    newAtMaxY.y = 2.0 * axis - newAtMaxY.y;
    atMinY = newAtMinY;
    atMaxY = newAtMaxY;
}

namespace {

// Marks a missing crossing and is also what ClipRay hands to its caller. IsNone compares exactly,
// so the value must be passed on without arithmetic.
const Point2D kNoCrossing(DBL_MAX, DBL_MAX);

bool IsNone(const Point2D& p) { return p.x == DBL_MAX && p.y == DBL_MAX; }

// What one edge offers to ClipRay: first competes for the entry, second for the exit. They differ
// only when the ray runs along the edge; a plain crossing sets both to the same point.
struct EdgeCrossing {
    Point2D first = kNoCrossing;
    Point2D second = kNoCrossing;
};

// A horizontal edge e0-e1 (e0.x <= e1.x) against the ray.
EdgeCrossing CrossHorizontalEdge(const Point2DZ& ray, const Point2D& e0, const Point2D& e1)
{
    // The edge is met with the whole line through the start, so points behind the start are found
    // too and are left for KeepAhead to drop. A ray parallel to the edge but off its line matches
    // no branch and yields no crossing.
    EdgeCrossing c;
    const Point2D start(ray.x, ray.y);
    const bool onLine = IsZero(DistancePointToLine2D(start, e0, e1));
    const bool alongEdge = IsZero(NormalizeLineAngle(ray.z));
    if (onLine && alongEdge) {
        // A start on the edge enters at once and leaves at the end it points to: e1 for direction
        // 0, otherwise e0. A start beyond the edge meets the nearer end first.
        if (IsBetween(start.x, e0.x, e1.x)) {
            c.first = start;
            c.second = IsZero(NormalizeAngle(ray.z)) ? e1 : e0;
        } else {
            const bool e0Nearer = start.x < e0.x;
            c.first = e0Nearer ? e0 : e1;
            c.second = e0Nearer ? e1 : e0;
        }
    } else if (!onLine && !alongEdge) {
        // The division needs a slope, which the branch guarantees by excluding rays along the
        // edge. From (0, 0) at 45 degrees, an edge at y = 5 is met at x = 5.
        const double x = start.x + (e0.y - start.y) / std::tan(ray.z);
        if (IsBetween(x, e0.x, e1.x))
            c.first = c.second = Point2D(x, e0.y);
    } else if (onLine && !alongEdge) {
        if (IsBetween(start.x, e0.x, e1.x))
            c.first = c.second = start;
    }
    return c;
}

// A vertical edge e0-e1 (e0.y <= e1.y) against the ray.
EdgeCrossing CrossVerticalEdge(const Point2DZ& ray, const Point2D& e0, const Point2D& e1)
{
    // The counterpart of CrossHorizontalEdge with x and y exchanged; here a quarter turn is the
    // direction that runs towards e1.
    EdgeCrossing c;
    const Point2D start(ray.x, ray.y);
    const bool onLine = IsZero(DistancePointToLine2D(start, e0, e1));
    const bool alongEdge = DoubleEqual(NormalizeLineAngle(ray.z), kHalfPi);
    if (onLine && alongEdge) {
        if (IsBetween(start.y, e0.y, e1.y)) {
            c.first = start;
            c.second = DoubleEqual(NormalizeAngle(ray.z), kHalfPi) ? e1 : e0;
        } else {
            const bool e0Nearer = start.y < e0.y;
            c.first = e0Nearer ? e0 : e1;
            c.second = e0Nearer ? e1 : e0;
        }
    } else if (!onLine && !alongEdge) {
        // From (0, 1) at 45 degrees, an edge at x = 3 is met at y = 4. A vertical ray, whose
        // tangent would be unusable, never gets here.
        const double y = start.y + std::tan(ray.z) * (e0.x - start.x);
        if (IsBetween(y, e0.y, e1.y))
            c.first = c.second = Point2D(e0.x, y);
    } else if (onLine && !alongEdge) {
        if (IsBetween(start.y, e0.y, e1.y))
            c.first = c.second = start;
    }
    return c;
}

// Drops a crossing that lies behind the start or off the ray's direction.
void KeepAhead(const Point2DZ& ray, Point2D& p)
{
    const Point2D start(ray.x, ray.y);
    // A crossing at the start itself has no direction to compare, so it is kept.
    if (IsNone(p) || !(p != start))
        return;
    // The difference is normalized again with its sign, so that directions just above 0 and just
    // below a full turn count as equal.
    const double off = NormalizeAngleSigned(NormalizeAngle(ray.z) - NormalizeAngle(p.AngleFrom(start)));
    if (!IsZero(off))
        p = kNoCrossing;
}

} // namespace

bool BoundingBox::ClipRay(const Point2DZ& ray, Point2D& entry, Point2D& exit) const
{
    // In a box from (0, 0) to (10, 10), a ray from (-5, 5) in direction 0 meets the left side at
    // distance 5 and the right side at 15, which become entry and exit. From (5, 5) the left
    // crossing lies behind and is dropped, so entry and exit are both (10, 5).
    EdgeCrossing edges[4] = {
        CrossHorizontalEdge(ray, Point2D(minX, minY), Point2D(maxX, minY)),
        CrossVerticalEdge(ray, Point2D(maxX, minY), Point2D(maxX, maxY)),
        CrossHorizontalEdge(ray, Point2D(minX, maxY), Point2D(maxX, maxY)),
        CrossVerticalEdge(ray, Point2D(minX, minY), Point2D(minX, maxY)),
    };
    const Point2D start(ray.x, ray.y);
    entry = kNoCrossing;
    exit = kNoCrossing;
    double nearest = DBL_MAX;
    // Starts below 0 so that a crossing at distance 0, at the start itself, can still become the
    // exit.
    double farthest = -1.0;
    for (EdgeCrossing& e : edges) {
        KeepAhead(ray, e.first);
        KeepAhead(ray, e.second);
        // On equal distances the later edge wins.
        if (!IsNone(e.first)) {
            const double d = start.Distance(e.first);
            if (d <= nearest) {
                nearest = d;
                entry = e.first;
            }
        }
        if (!IsNone(e.second)) {
            const double d = start.Distance(e.second);
            if (d >= farthest) {
                farthest = d;
                exit = e.second;
            }
        }
    }
    return !(IsNone(entry) && IsNone(exit));
}

// ---- SegmentBox ----

void SnapWithin(double& v, double t)
{
    if (t - 0.005 < v && v < t + 0.005)
        v = t;
}

void SegmentBox::Set(double minX_, double minY_, double minZ_, double maxX_, double maxY_, double maxZ_,
                     double minAngle_, double maxAngle_, bool rotary)
{
    // On rotary work the Y limits passed in are stored only to be replaced below.
    SetMinMax(minX_, minY_, minZ_, maxX_, maxY_, maxZ_);
    minAngle = minAngle_;
    maxAngle = maxAngle_;
    if (!rotary)
        return;
    // The Z range holds radii: the Y range is what they sweep over the angles.
    auto snappedSine = [](double degrees) {
        // Rounding leaves the sine of 180 degrees a tiny way off 0; snapping makes such limits
        // exact.
        double w = std::sin(degrees * kDegToRad);
        if (DoubleEqual(w, 0.0))
            w = 0.0;
        if (DoubleEqual(w, 1.0))
            w = 1.0;
        return w;
    };
    const double wa = snappedSine(minAngle);
    const double wb = snappedSine(maxAngle);
    // Both radii are tried at both ends because the inner one gives the larger Y when the sine is
    // negative. Radii 10 to 20 over 30 to 60 degrees give a Y range of 5 to about 17.32.
    minY = std::min({maxZ * wa, maxZ * wb, minZ * wa, minZ * wb});
    maxY = std::max({maxZ * wa, maxZ * wb, minZ * wa, minZ * wb});
    // The sine peaks inside the range here, which the ends alone would miss: radii 10 to 20 over 0
    // to 180 degrees have 0 at both ends but reach 20. Only 90 and 270 are tested, so the angles
    // have to be given within a single turn from 0 to 360.
    if (minAngle <= 90.0 && 90.0 <= maxAngle) {
        maxY = std::max(maxY, maxZ);
        minY = std::min(minY, minZ);
    }
    if (minAngle <= 270.0 && 270.0 <= maxAngle) {
        minY = std::min(minY, -maxZ);
        maxY = std::max(maxY, -minZ);
    }
}

void SegmentBox::SetFrom(const SegmentBox& other, bool rotary)
{
    // The values are passed by copy, so a segment may be set from itself to derive its Y range
    // anew.
    Set(other.minX, other.minY, other.minZ, other.maxX, other.maxY, other.maxZ, other.minAngle, other.maxAngle,
        rotary);
}

void SegmentBox::Get(double& minX_, double& minY_, double& minZ_, double& maxX_, double& maxY_, double& maxZ_,
                     double& minAngle_, double& maxAngle_) const
{
    BoundingBox::Get(minX_, minY_, minZ_, maxX_, maxY_, maxZ_);
    minAngle_ = minAngle;
    maxAngle_ = maxAngle;
}

void SegmentBox::SetEmpty()
{
    // The base function is not virtual: called through a BoundingBox reference it would leave the
    // angles as they were. The same holds for Union and Get.
    BoundingBox::SetEmpty();
    minAngle = DBL_MAX;
    maxAngle = -DBL_MAX;
}

void SegmentBox::Union(const SegmentBox& other)
{
    BoundingBox::Union(other);
    // The result is one range from the lowest to the highest angle, gap included and without
    // wrapping: 0 to 30 united with 300 to 330 gives 0 to 330.
    minAngle = std::min(minAngle, other.minAngle);
    maxAngle = std::max(maxAngle, other.maxAngle);
}

bool SegmentBox::IsEqual(const SegmentBox& other) const
{
    return DoubleEqual(minX, other.minX) && DoubleEqual(minY, other.minY) && DoubleEqual(minZ, other.minZ) &&
           DoubleEqual(maxX, other.maxX) && DoubleEqual(maxY, other.maxY) && DoubleEqual(maxZ, other.maxZ) &&
           DoubleEqual(minAngle, other.minAngle) && DoubleEqual(maxAngle, other.maxAngle);
}

void SegmentBox::SnapTo(const SegmentBox& other)
{
    // Each limit snaps only to its own counterpart, so some may move while others stay.
    SnapWithin(minX, other.minX);
    SnapWithin(minY, other.minY);
    SnapWithin(minZ, other.minZ);
    SnapWithin(maxX, other.maxX);
    SnapWithin(maxY, other.maxY);
    SnapWithin(maxZ, other.maxZ);
    SnapWithin(minAngle, other.minAngle);
    SnapWithin(maxAngle, other.maxAngle);
}

// ---- BoxSolid ----

BoxSolid::BoxSolid() { ResetFaceNormals(); }

void BoxSolid::ResetFaceNormals()
{
    // These directions fit the corner numbering that Place sets up, before any transformation.
    faceNormal[kTop].Set(0.0, 0.0, 1.0);
    faceNormal[kFront].Set(0.0, -1.0, 0.0);
    faceNormal[kLeft].Set(-1.0, 0.0, 0.0);
    faceNormal[kRight].Set(1.0, 0.0, 0.0);
    faceNormal[kBottom].Set(0.0, 0.0, -1.0);
    faceNormal[kBack].Set(0.0, 1.0, 0.0);
}

void BoxSolid::SetType(int t)
{
    if (t >= 0 && t <= 3)
        type = t;
}

void BoxSolid::Place(Point3D& p, int side)
{
    // The shifted p goes back to the caller. The block still overlaps the old position by a tenth
    // of its size: with size.x 10 and p.x 0, side 1 moves p.x to -4 and the block spans -9 to 1.
    switch (side) {
    case 1: p.x -= 0.4 * size.x; break;
    case 2: p.x += 0.4 * size.x; break;
    case 3: p.y -= 0.4 * size.y; break;
    case 4: p.y += 0.4 * size.y; break;
    default: break;
    }
    const double hx = size.x / 2.0;
    const double hy = size.y / 2.0;
    const double hz = size.z / 2.0;
    for (int i = 0; i < 8; ++i) {
        corner[i].Set((i & 1) ? p.x + hx : p.x - hx, (i & 4) ? p.y + hy : p.y - hy,
                      (i & 2) ? p.z - hz : p.z + hz);
    }
}

// Corners 2 and 5 differ in all three index bits, so they are diagonal opposites, and their
// midpoint remains the centre after an affine transformation. Place does not set the centre, so
// call this before anything that relies on it.
void BoxSolid::UpdateCentre() { centre.SetHalfway(corner[2], corner[5]); }

void BoxSolid::MoveByCentre(int sign)
{
    // The stored centre itself does not move, which is what lets a call with -1 be undone by a
    // call with 1.
    for (Point3D& c : corner)
        c.Translate(sign * centre.x, sign * centre.y, sign * centre.z);
}

void BoxSolid::ApplyTransformation(double ax, double ay, double az, double sx, double sy, double sz, double tx,
                                   double ty, double tz, bool aboutCentre, int direction)
{
    // About the centre, only scale and rotation apply: the corners are brought to the origin,
    // transformed and put back, using the centre last stored by UpdateCentre. Without it the
    // corners may move away from that stored centre, which then needs updating.
    if (aboutCentre)
        tx = ty = tz = 0.0;
    TransformationMatrix m;
    if (direction == -1)
        m.SetInverseTranslateScaleRotate(sx, sy, sz, ax, ay, az, 0.0, 0.0, 0.0, tx, ty, tz);
    else
        m.SetTranslateScaleRotate(sx, sy, sz, ax, ay, az, tx, ty, tz);
    if (aboutCentre)
        MoveByCentre(-1);
    for (Point3D& c : corner)
        m.Transform(c);
    if (aboutCentre)
        MoveByCentre(1);
    // The normals describe the default box under this matrix alone.
    ResetFaceNormals();
    for (Point3D& n : faceNormal)
        m.TransformNormal(n.x, n.y, n.z);
}

void BoxSolid::AddTriangles(Geometry& mesh) const
{
    if (!active)
        return;
    const Point3D* c = corner;
    auto add = [&mesh](const Point3D& a, const Point3D& b, const Point3D& d, const Point3D& n) {
        mesh.AddFacetByPoints(a, b, d, n.x, n.y, n.z, false);
    };
    if (type == 0) {
        struct Triangle {
            int a, b, d, face;
        };
        // Two triangles per face, with the corners ordered anticlockwise as seen from outside the
        // untransformed block. The last entry selects the face normal.
        static constexpr Triangle kBoxTriangles[12] = {
            {0, 1, 4, kTop},   {1, 5, 4, kTop},   {3, 1, 0, kFront},  {2, 3, 0, kFront},
            {2, 0, 6, kLeft},  {0, 4, 6, kLeft},  {1, 3, 5, kRight},  {3, 7, 5, kRight},
            {3, 2, 7, kBottom}, {2, 6, 7, kBottom}, {4, 5, 6, kBack}, {5, 7, 6, kBack},
        };
        for (const Triangle& t : kBoxTriangles)
            add(c[t.a], c[t.b], c[t.d], faceNormal[t.face]);
        return;
    }

    // A cylinder inscribed in the box: cap centres D and G with the ellipse
    // half-axes E - D, F - D and H - G, L - G; cap normals M and O; radial
    // axes T and U for the side normals.
    struct Cylinder {
        int d0, d1, e0, e1, f0, f1, g0, g1, h0, h1, l0, l1;
        int m, o, t, u;
    };
    static constexpr Cylinder kCylinders[3] = {
        {0, 6, 4, 6, 0, 4, 1, 7, 5, 7, 1, 5, kLeft, kRight, kBack, kTop},
        {0, 3, 1, 3, 0, 1, 4, 7, 5, 7, 4, 5, kFront, kBack, kRight, kTop},
        {1, 4, 1, 5, 4, 5, 3, 6, 3, 7, 6, 7, kTop, kBottom, kRight, kBack},
    };
    // Types 1 to 3 select rows 0 to 2. The field is public, so code that bypasses SetType must
    // keep to that range.
    const Cylinder& k = kCylinders[type - 1];
    // Midpoints of diagonal corners give the cap centres and midpoints of edges give the rim
    // points, so the cylinder follows whatever transformation the corners have been through.
    const Point3D d = Point3D::Halfway(c[k.d0], c[k.d1]);
    const Point3D e = Point3D::Halfway(c[k.e0], c[k.e1]);
    const Point3D f = Point3D::Halfway(c[k.f0], c[k.f1]);
    const Point3D g = Point3D::Halfway(c[k.g0], c[k.g1]);
    const Point3D h = Point3D::Halfway(c[k.h0], c[k.h1]);
    const Point3D l = Point3D::Halfway(c[k.l0], c[k.l1]);
    const Point3D& capD = faceNormal[k.m];
    const Point3D& capG = faceNormal[k.o];
    const Point3D& axisT = faceNormal[k.t];
    const Point3D& axisU = faceNormal[k.u];

    Point3D de, df, gh, gl;
    de.SetDifference(e, d);
    df.SetDifference(f, d);
    gh.SetDifference(h, g);
    gl.SetDifference(l, g);
    auto ellipse = [](const Point3D& centre, const Point3D& u, const Point3D& v, double t) {
        Point3D p;
        p.SetLinearCombination(std::cos(t), u, std::sin(t), v, centre);
        return p;
    };
    auto sideNormal = [&axisT, &axisU](double t) {
        Point3D n;
        n.SetLinearCombination(std::cos(t), axisT, std::sin(t), axisU, Point3D());
        return n;
    };

    constexpr int kSegments = 256;
    // The rim starts at e and h, which is what the ellipse gives at angle 0. From here a and cPrev
    // trail one step behind on the two caps.
    Point3D a = e;
    Point3D cPrev = h;
    for (int i = 1; i < kSegments; ++i) {
        const double t = kTwoPi * i / kSegments;
        // Half a step back is the middle of the strip between the previous angle and this one, so
        // each flat strip gets one normal for both its triangles.
        const double m = t - kPi / kSegments;
        const Point3D b = ellipse(d, de, df, t);
        const Point3D kk = ellipse(g, gh, gl, t);
        const Point3D n = sideNormal(m);
        add(a, cPrev, b, n);
        add(b, cPrev, kk, n);
        add(d, a, b, capD);
        add(g, cPrev, kk, capG);
        if (i == kSegments - 1) {
            // The last strip ends at the stored e and h instead of points computed for a full
            // turn, so rounding cannot leave a slit. With 255 strips from the loop and this one,
            // 256 times 4 triangles make 1024.
            const Point3D closing = sideNormal(-kPi / kSegments);
            add(b, kk, e, closing);
            add(e, kk, h, closing);
            add(d, b, e, capD);
            add(g, kk, h, capG);
        }
        a = b;
        cPrev = kk;
    }
}

} // namespace kx
