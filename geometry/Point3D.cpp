/*
 * Folds angles into fixed ranges, turns points about the axes, measures directions and distances,
 * and decides how points, segments and triangles lie to each other in the plane. The range
 * functions take a remainder and correct it by a full or half turn; the direction functions build
 * on them. Side, containment and crossing tests rest mainly on cross products, whose sign tells
 * the side. A 3D triangle stores its normal apart from its vertex order, so code that changes one
 * has to bring the other back into agreement. Out parameters are written only on success.
 */
#include "geometry/Point3D.h"

#include "common/Tolerance.h"
#include "geometry/TransformationMatrix.h"

#include <cmath>
#include <utility>

namespace kx {

double NormalizeAngle(double a)
{
    // fmod keeps the sign of a and stays within one full turn of zero, so a single addition is
    // enough: -pi/2 becomes 3 pi/2.
    double r = std::fmod(a, kTwoPi);
    if (r < 0.0)
        r += kTwoPi;
    return r;
}

double NormalizeAnglePositive(double a)
{
    if (a == 0.0)
        return 0.0;
    double r = std::fmod(a, kTwoPi);
    // A nonzero multiple of kTwoPi leaves a remainder of 0 and comes out as a full turn, which
    // keeps it distinct from no turn at all.
    if (r <= 0.0)
        r += kTwoPi;
    return r;
}

double NormalizeAngleSigned(double a)
{
    double r = std::fmod(a, kTwoPi);
    if (r <= -kPi)
        r += kTwoPi;
    else if (r > kPi)
        r -= kTwoPi;
    return r;
}

// Opposite directions describe the same line, so half a turn is added or taken off: 3 pi/4 becomes
// -pi/4.
double NormalizeLineAngle(double a)
{
    double r = NormalizeAngleSigned(a);
    if (r <= -kHalfPi)
        r += kPi;
    if (r > kHalfPi)
        r -= kPi;
    return r;
}

double NormalizeLineAnglePositive(double a)
{
    double r = NormalizeAngle(a);
    // A remainder of exactly pi is kept, so a line pointing along -X gives pi while one along +X
    // gives 0.
    if (r > kPi)
        r -= kPi;
    return r;
}

int HighestPowerOfTwo(int n)
{
    if (n < 2)
        return 1;
    unsigned v = static_cast<unsigned>(n);
    int bit = 0;
    // Binary search for the highest set bit. For n = 100 the shift by 4 leaves 6, the shift by 2
    // leaves 1, so bit is 6 and the result 64.
    for (int shift : {16, 8, 4, 2, 1}) {
        if (v >> shift) {
            v >>= shift;
            bit += shift;
        }
    }
    return 1 << bit;
}

namespace {

// Angle in degrees of (u, v) measured from +u toward +v, in [-90, 270).
double AngleOfComponents(double u, double v)
{
    if (v == 0.0)
        return u < 0.0 ? 180.0 : 0.0;
    if (u > 0.0)
        return std::atan(v / u) * kRadToDeg;
    // atan cannot tell a vector from its opposite, so the left half-plane is moved by half a turn:
    // (-1, -1) gives 45 + 180 = 225.
    if (u < 0.0)
        return std::atan(v / u) * kRadToDeg + 180.0;
    return v > 0.0 ? 90.0 : -90.0;
}

double Cross2D(double ux, double uy, double wx, double wy) { return ux * wy - uy * wx; }

bool WithinClosed(double v, double a, double b)
{
    return a <= b ? (a <= v && v <= b) : (b <= v && v <= a);
}

} // namespace

double VectorAngleDeg(double x, double y) { return AngleOfComponents(x, y); }

// ---- Point3D ----

bool Point3D::IsEqual(const Point3D& q) const
{
    return DoubleEqual(x, q.x) && DoubleEqual(y, q.y) && DoubleEqual(z, q.z);
}

double Point3D::AngleAboutX() const { return AngleOfComponents(y, z); }
double Point3D::AngleAboutY() const { return AngleOfComponents(z, x); }
double Point3D::AngleAboutZ() const { return AngleOfComponents(x, y); }

void Point3D::RotateAboutX(double degrees)
{
    // Radius and angle must both be taken before y is written, since each depends on the old y and
    // z.
    const double r = std::sqrt(y * y + z * z);
    const double phi = (AngleAboutX() + degrees) * kDegToRad;
    y = r * std::cos(phi);
    z = r * std::sin(phi);
}

void Point3D::RotateAboutY(double degrees)
{
    const double r = std::sqrt(z * z + x * x);
    const double phi = (AngleAboutY() + degrees) * kDegToRad;
    z = r * std::cos(phi);
    x = r * std::sin(phi);
}

void Point3D::RotateAboutZ(double degrees)
{
    const double r = std::sqrt(x * x + y * y);
    const double phi = (AngleAboutZ() + degrees) * kDegToRad;
    x = r * std::cos(phi);
    y = r * std::sin(phi);
}

// ---- Point2D ----

bool Point2D::IsEqual(const Point2D& q) const { return DoubleEqual(x, q.x) && DoubleEqual(y, q.y); }

void Point2D::Transform(const TransformationMatrix& m) { m.Transform2D(x, y); }

double Point2D::Distance(double qx, double qy) const
{
    const double dx = x - qx;
    const double dy = y - qy;
    return std::sqrt(dx * dx + dy * dy);
}

double Point2D::AngleFrom(double qx, double qy) const
{
    const double dx = x - qx;
    const double dy = y - qy;
    if (qx < x)
        return std::atan(dy / dx);
    // For a vector to the left, the side of q's height picks the half turn: (-1, 1) gives -pi/4 +
    // pi = 3 pi/4.
    if (qx > x)
        return y > qy ? std::atan(dy / dx) + kPi : std::atan(dy / dx) - kPi;
    if (y > qy)
        return kHalfPi;
    if (y < qy)
        return -kHalfPi;
    return 0.0;
}

double Point2D::TurnAngle(double ax, double ay, double cx, double cy) const
{
    // A point has no direction toward itself, so exact coincidence is answered before any angle is
    // taken.
    if ((x == ax && y == ay) || (x == cx && y == cy))
        return 0.0;
    return NormalizeAngleSigned(AngleFrom(cx, cy) - AngleFrom(ax, ay));
}

// ---- Point2DZ ----

void Point2DZ::OffsetSideways(double s)
{
    // With z = 0 the direction is +X and the shift is (0, -s); a negative s moves to the left.
    x += s * std::cos(z - kHalfPi);
    y += s * std::sin(z - kHalfPi);
}

// The line extends both ways from the point. Each branch finds the crossing with the segment's
// whole line, and the check at the end limits it to the segment.
bool Point2DZ::IntersectSegment(double ax, double ay, double bx, double by, double& outX, double& outY) const
{
    const double theta = NormalizeLineAnglePositive(z);
    double cx = 0.0;
    double cy = 0.0;
    if (ax == bx) {
        // A segment with no finite slope is crossed as the vertical line it is.
        if (theta == kHalfPi)
            return false;
        cx = ax;
        cy = y + std::tan(z) * (ax - x);
    } else {
        const double s = (by - ay) / (bx - ax);
        if (theta == kHalfPi) {
            if (DoubleEqual(ax, bx))
                return false;
            cx = x;
            cy = ay - s * ax + x * s;
        } else if (theta != 0.0) {
            const double m = std::tan(z);
            const double c = y - m * x;
            if (DoubleEqual(m, s))
                return false;
            // Equates y = m x + c with the segment's line. For y = x and the segment (0, 2)-(2,
            // 0), s is -1 and cx = 2 / 2 = 1.
            cx = (ay - s * ax - c) / (m - s);
            cy = m * cx + c;
        } else {
            if (DoubleEqual(ay, by))
                return false;
            cy = y;
            cx = (cy - (ay - s * ax)) / s;
        }
    }
    if (!IsBetween(cx, ax, bx) || !IsBetween(cy, ay, by))
        return false;
    outX = cx;
    outY = cy;
    return true;
}

// ---- 2D segments and lines ----

bool IntersectSegments2D(const Point2D& p1, const Point2D& p2, const Point2D& p3, const Point2D& p4, bool closed,
                         Point2D* crossing)
{
    const double denom = (p4.y - p3.y) * (p2.x - p1.x) - (p2.y - p1.y) * (p4.x - p3.x);
    if (denom == 0.0)
        return false;
    // ua and ub are the fractions along p1-p2 and p3-p4 where the lines meet, so the tolerance for
    // open segments scales with their lengths. Diagonals (0, 0)-(2, 2) and (0, 2)-(2, 0) give ua =
    // -4 / -8 = 0.5.
    const double ua = ((p1.y - p3.y) * (p4.x - p3.x) - (p4.y - p3.y) * (p1.x - p3.x)) / denom;
    const double ub = ((p1.y - p3.y) * (p2.x - p1.x) - (p2.y - p1.y) * (p1.x - p3.x)) / denom;
    bool accepted;
    if (closed)
        accepted = ua >= 0.0 && ua <= 1.0 && ub >= 0.0 && ub <= 1.0;
    else
        accepted = ua > kFineTolerance && ua < 1.0 - kFineTolerance && ub > kFineTolerance &&
                   ub < 1.0 - kFineTolerance;
    if (!accepted)
        return false;
    if (crossing)
        crossing->Set(p1.x + ua * (p2.x - p1.x), p1.y + ua * (p2.y - p1.y));
    return true;
}

double DistancePointToLine2D(const Point2D& p, const Point2D& a, const Point2D& b)
{
    // Twice the area of triangle p, a, b divided by its base a-b gives the height.
    return std::fabs((a.x - p.x) * (b.y - p.y) - (a.y - p.y) * (b.x - p.x)) / a.Distance(b);
}

bool SameSide2D(const Point2D& p, const Point2D& q, const Point2D& a, const Point2D& b)
{
    const double cp = Cross2D(p.x - a.x, p.y - a.y, b.x - a.x, b.y - a.y);
    const double cq = Cross2D(q.x - a.x, q.y - a.y, b.x - a.x, b.y - a.y);
    return cp * cq > 0.0;
}

bool IsPointOnSegment2D(const Point2D& p, const Point2D& a, const Point2D& b, bool useTolerance, double t)
{
    // The foot lies on the segment when the angles at both ends are at most a right angle; t plays
    // no part here.
    if (!useTolerance) {
        if (std::fabs(a.TurnAngle(p, b)) > kHalfPi)
            return false;
        return std::fabs(b.TurnAngle(p, a)) <= kHalfPi;
    }
    if (a.y == b.y && a.y - t <= p.y && p.y <= a.y + t)
        return WithinClosed(p.x, a.x, b.x);
    if (a.x == b.x && a.x - t <= p.x && p.x <= a.x + t)
        return WithinClosed(p.y, a.y, b.y);
    if (a.x == b.x || !WithinClosed(p.x, a.x, b.x)) {
        if (a.y == b.y || !WithinClosed(p.y, a.y, b.y))
            return false;
    }
    // The cross product is the distance times the segment's length, so the length multiplies t
    // instead of dividing.
    const double cross = Cross2D(a.x - p.x, a.y - p.y, b.x - p.x, b.y - p.y);
    return std::fabs(cross) < a.Distance(b) * t;
}

// ---- Facet ----

void Facet::SetZ(double z, bool recompute)
{
    for (Point3D& v : vertex)
        v.z = z;
    if (recompute)
        ComputeNormal(true);
}

double Facet::ComputeNormal(bool rightHanded)
{
    Point3D a;
    Point3D b;
    // Both edges run toward V0, and the two reversals cancel in the cross product: (0,0,0),
    // (1,0,0), (0,1,0) gives +Z when right-handed.
    a.SetDifference(vertex[0], vertex[1]);
    b.SetDifference(vertex[0], vertex[2]);
    if (!rightHanded)
        std::swap(a, b);
    const Point3D n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    normal.Set(n.x / length, n.y / length, n.z / length);
    return length;
}

bool Facet::OrientToNormal(bool rightHanded)
{
    // ComputeNormal overwrites the member, so the old normal is saved first. If the signs agree,
    // the recomputed unit normal stays in its place.
    const Point3D stored = normal;
    ComputeNormal(rightHanded);
    if ((normal.x > 0.0) == (stored.x > 0.0) && (normal.y > 0.0) == (stored.y > 0.0) &&
        (normal.z > 0.0) == (stored.z > 0.0))
        return false;
    std::swap(vertex[0], vertex[1]);
    normal = stored;
    return true;
}

void Facet::MirrorY(double axis, bool orient, bool rightHanded)
{
    for (Point3D& v : vertex)
        v.y = 2.0 * axis - v.y;
    // Mirroring reverses the winding, so the flipped normal no longer matches the vertex order;
    // without orient that mismatch remains for the caller.
    normal.y = -normal.y;
    if (orient)
        OrientToNormal(rightHanded);
}

// ---- Facet2D ----

void Facet2D::Set(const Point2D* v0, const Point2D* v1, const Point2D* v2)
{
    // Vertices are copied in turn, so a pointer into this triangle's own array may read one
    // already replaced.
    if (v0)
        vertex[0] = *v0;
    if (v1)
        vertex[1] = *v1;
    if (v2)
        vertex[2] = *v2;
}

double Facet2D::DoubleSignedArea() const
{
    const Point2D& v0 = vertex[0];
    const Point2D& v1 = vertex[1];
    const Point2D& v2 = vertex[2];
    return (v1.y - v2.y) * (v0.x - v2.x) - (v1.x - v2.x) * (v0.y - v2.y);
}

void Facet2D::SetOrientation(bool ccw)
{
    // Swapping the last two reverses the winding and leaves V0 in place.
    if (IsCounterClockwise() != ccw)
        std::swap(vertex[1], vertex[2]);
}

void Facet2D::SetOriented(const Point2D* v0, const Point2D* v1, const Point2D* v2, bool ccw)
{
    Set(v0, v1, v2);
    SetOrientation(ccw);
}

bool Facet2D::Contains(const Point2D& p) const
{
    // p must share each edge's side with the opposite vertex; a triangle without area therefore
    // contains nothing.
    return SameSide2D(p, vertex[0], vertex[1], vertex[2]) && SameSide2D(p, vertex[1], vertex[0], vertex[2]) &&
           SameSide2D(p, vertex[2], vertex[0], vertex[1]);
}

void Facet2D::Transform(const TransformationMatrix& m)
{
    for (Point2D& v : vertex)
        v.Transform(m);
}

} // namespace kx
