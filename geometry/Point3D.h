#pragma once

// The small value types every piece of geometry is built from: angle
// constants, points, directed 2D points and triangles, with the angle and
// 2D segment helpers. All are plain values, safe to use on any thread.

#include <cmath>
#include <cstdint>

namespace kx {

class TransformationMatrix;

// Written as constants so that no code can read them before they are set;
// kPi is bit for bit the value of acos(-1).
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 2.0 * kPi;
inline constexpr double kThreeHalfPi = 1.5 * kPi;
inline constexpr double kHalfPi = 0.5 * kPi;
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr double kRadToDeg = 180.0 / kPi;

// Angle helpers, radians in and out.
double NormalizeAngle(double a);              // [0, 2 pi)
double NormalizeAnglePositive(double a);      // (0, 2 pi], and exactly 0 for 0
double NormalizeAngleSigned(double a);        // (-pi, pi]
double NormalizeLineAngle(double a);          // (-pi/2, pi/2]
double NormalizeLineAnglePositive(double a);  // [0, pi]
// The largest power of two not above n; 1 for every n below 2.
int HighestPowerOfTwo(int n);
// Angle of the vector (x, y) in degrees from +X toward +Y, in [-90, 270).
double VectorAngleDeg(double x, double y);

class Point3D {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Point3D() = default;
    constexpr Point3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    void Set(double x_, double y_, double z_) { x = x_; y = y_; z = z_; }
    void Set(const Point3D& p) { *this = p; }
    bool IsEqual(const Point3D& q) const;

    void Translate(double dx, double dy, double dz) { x += dx; y += dy; z += dz; }
    void Scale(double f) { x *= f; y *= f; z *= f; }
    // this = a u + b v + w
    void SetLinearCombination(double a, const Point3D& u, double b, const Point3D& v, const Point3D& w)
    {
        x = a * u.x + b * v.x + w.x;
        y = a * u.y + b * v.y + w.y;
        z = a * u.z + b * v.z + w.z;
    }
    void SetDifference(const Point3D& u, const Point3D& v) { x = u.x - v.x; y = u.y - v.y; z = u.z - v.z; }
    void SetHalfway(const Point3D& u, const Point3D& v)
    {
        x = (u.x + v.x) / 2.0;
        y = (u.y + v.y) / 2.0;
        z = (u.z + v.z) / 2.0;
    }
    static Point3D Halfway(const Point3D& u, const Point3D& v)
    {
        Point3D p;
        p.SetHalfway(u, v);
        return p;
    }

    // Angles of the vector in degrees, in [-90, 270): about X from +Y toward
    // +Z, about Y from +Z toward +X, about Z from +X toward +Y.
    double AngleAboutX() const;
    double AngleAboutY() const;
    double AngleAboutZ() const;
    // Right-hand turns about the axes through the origin, in degrees.
    void RotateAboutX(double degrees);
    void RotateAboutY(double degrees);
    void RotateAboutZ(double degrees);
};

class Point2D {
public:
    double x = 0.0;
    double y = 0.0;

    constexpr Point2D() = default;
    constexpr Point2D(double x_, double y_) : x(x_), y(y_) {}

    void Set(double x_, double y_) { x = x_; y = y_; }
    void Set(const Point2D& p) { *this = p; }
    bool IsEqual(const Point2D& q) const;
    bool operator!=(const Point2D& q) const { return !IsEqual(q); }
    void Translate(double dx, double dy) { x += dx; y += dy; }
    // (x, y, 0, 1) times the matrix; the resulting z is dropped.
    void Transform(const TransformationMatrix& m);

    double Distance(const Point2D& q) const { return Distance(q.x, q.y); }
    double Distance(double qx, double qy) const;
    // Angle in radians of the vector this - q; a vector exactly along -X
    // gives -pi, coinciding points give 0.
    double AngleFrom(const Point2D& q) const { return AngleFrom(q.x, q.y); }
    double AngleFrom(double qx, double qy) const;
    double Angle() const { return AngleFrom(0.0, 0.0); }
    // Counter-clockwise angle in (-pi, pi] from the direction toward A to the
    // direction toward C, seen from this point; 0 when this equals A or C.
    double TurnAngle(const Point2D& a, const Point2D& c) const { return TurnAngle(a.x, a.y, c.x, c.y); }
    double TurnAngle(double ax, double ay, double cx, double cy) const;
};

// A directed line: z is the direction angle in radians.
class Point2DZ {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Point2DZ() = default;
    constexpr Point2DZ(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    // Moves the point by s to the right of its direction.
    void OffsetSideways(double s);
    // Crossing of the directed line with the segment (ax, ay)-(bx, by);
    // false when there is none within the segment.
    bool IntersectSegment(double ax, double ay, double bx, double by, double& outX, double& outY) const;
};

// 2D segment and line functions.
// Crossing of segment p1-p2 with p3-p4. When closed is false, crossings at or
// within 1e-6 of an end of either segment do not count. Parallel: false.
bool IntersectSegments2D(const Point2D& p1, const Point2D& p2, const Point2D& p3, const Point2D& p4,
                         bool closed, Point2D* crossing = nullptr);
// Distance of p from the line through the distinct points a and b.
double DistancePointToLine2D(const Point2D& p, const Point2D& a, const Point2D& b);
// True when p and q lie strictly on the same side of the line through a and b.
bool SameSide2D(const Point2D& p, const Point2D& q, const Point2D& a, const Point2D& b);
// Without tolerance: whether the foot of the perpendicular from p falls on
// the closed segment a-b. With tolerance: whether p lies within t of it.
bool IsPointOnSegment2D(const Point2D& p, const Point2D& a, const Point2D& b, bool useTolerance, double t);

class Facet {
public:
    Point3D vertex[3];
    Point3D normal;

    void Translate(double dx, double dy, double dz)
    {
        for (Point3D& v : vertex)
            v.Translate(dx, dy, dz);
    }
    void Scale(double f)
    {
        for (Point3D& v : vertex)
            v.Scale(f);
    }
    // False when a vertex coordinate is infinite or not a number: readers
    // refuse such a facet rather than poison the mesh's boxes and grids.
    bool HasFiniteVertices() const
    {
        for (const Point3D& v : vertex)
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
                return false;
        return true;
    }
    void SetZ(double z, bool recompute);
    void SetNormal(double nx, double ny, double nz) { normal.Set(nx, ny, nz); }
    // Stores the unit normal of the vertex order (right-handed: counter-
    // clockwise seen from its tip) and returns the cross product's length,
    // twice the area. Collinear vertices give 0 and a normal of NaNs.
    double ComputeNormal(bool rightHanded);
    // Recomputes the normal; when it disagrees in the sign of any component
    // with the stored one, swaps V0 and V1, keeps the stored normal and
    // returns true.
    bool OrientToNormal(bool rightHanded);
    void MirrorY(double axis, bool orient, bool rightHanded);
};

class Facet2D {
public:
    Point2D vertex[3];

    // A vertex given as null keeps its value.
    void Set(const Point2D* v0 = nullptr, const Point2D* v1 = nullptr, const Point2D* v2 = nullptr);
    // Positive when V0, V1, V2 run counter-clockwise.
    double DoubleSignedArea() const;
    bool IsCounterClockwise() const { return DoubleSignedArea() > 0.0; }
    void SetOrientation(bool ccw);
    void SetOriented(const Point2D* v0, const Point2D* v1, const Point2D* v2, bool ccw);
    // Strictly inside: a point on an edge or a vertex is outside.
    bool Contains(const Point2D& p) const;
    void Transform(const TransformationMatrix& m);
    void Translate(double dx, double dy)
    {
        for (Point2D& v : vertex)
            v.Translate(dx, dy);
    }
};

} // namespace kx
