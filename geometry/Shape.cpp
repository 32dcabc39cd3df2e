/*
 * Turns arcs, ellipses and Bezier curves into point lists and can count those points beforehand.
 * For a given curve kind, counting and flattening share one rule, StepCount, PointCount or
 * IsFinalPiece, so a change to the rule reaches both and the count agrees with the points made
 * later. Once points exist, the count is the size of the list. Arcs and ellipses append their
 * points, while a Bezier curve clears its list first.
 */
#include "geometry/Shape.h"

#include <algorithm>
#include <cmath>

namespace kx {

void Shape::Reverse() { std::reverse(points.begin(), points.end()); }

std::int64_t Shape::CountFlattenedPoints(std::int64_t) const { return GetCount(); }

bool Shape::GetTransformedPoint(int i, double& x, double& y, double& z) const
{
    if (i < 0 || i > GetCount() - 1)
        return false;
    const Point3D& p = points[static_cast<size_t>(i)];
    // Scaling comes before the turn, which in polar form is an addition of degrees: (1, 0) with X
    // scale 2 and rotation 90 becomes (0, 2) before the translation.
    const double x1 = p.x * placement.scaleX;
    const double y1 = p.y * placement.scaleY;
    const double b = (VectorAngleDeg(x1, y1) + placement.rotationZ) * kDegToRad;
    const double r = std::sqrt(x1 * x1 + y1 * y1);
    x = r * std::cos(b) + placement.translationX;
    y = r * std::sin(b) + placement.translationY;
    z = p.z;
    return true;
}

ArcLine::ArcLine(double centreX_, double centreY_, double z_, double radius_)
    : centreX(centreX_), centreY(centreY_), z(z_), radius(radius_)
{
}

int ArcLine::StepCount(double& sweep) const
{
    // The step whose chord deviates from the arc by the tolerance. A radius
    // at or below half the tolerance has no such step; the argument is then
    // held at -1 and the minimum step count takes over.
    const double r = std::fabs(radius);
    // A chord over the angle s strays from the arc by at most r * (1 - cos(s / 2)), solved here
    // for s. Radius 1 and tolerance 0.001 give about 0.0894 radians, or 70 steps for a full
    // circle.
    const double cosine = std::clamp((r - chordTolerance) / r, -1.0, 1.0);
    const double step = 2.0 * std::acos(cosine);

    // The remainder keeps its sign, so an end below the start wraps: 350 to 10 degrees gives -340,
    // then 20. Equal angles give 0 and become a full turn.
    sweep = std::fmod((endAngle - startAngle) * kDegToRad, kTwoPi);
    if (sweep < 0.0)
        sweep += kTwoPi;
    if (sweep <= 0.0)
        sweep += kTwoPi;

    // Written so that a sweep or step that is no number also ends at the
    // minimum.
    const double steps = sweep / step + 0.5;
    int n = 4;
    // Tested before the cast, since converting a double beyond the range of int is undefined. A
    // radius so large that the cosine rounds to 1 makes the step 0 and steps infinite.
    if (steps >= static_cast<double>(kMaxSteps))
        n = kMaxSteps;
    else if (steps > 4.0)
        n = static_cast<int>(steps);
    // An even count puts a point at the middle of the sweep: a half circle of radius 1 goes from
    // 35 to 36. kMaxSteps is even itself, so the cap still holds.
    if (n % 2 != 0)
        ++n;
    return n;
}

std::int64_t ArcLine::CountFlattenedPoints(std::int64_t) const
{
    if (GetCount() > 0)
        return GetCount();
    double sweep;
    return StepCount(sweep) + 1;
}

void ArcLine::Flatten()
{
    double sweep;
    const int n = StepCount(sweep);
    const double start = startAngle * kDegToRad;
    points.reserve(points.size() + static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double angle = start + i * sweep / n;
        double x = radius * std::cos(angle) + centreX;
        if (mirror)
            x = -x;
        points.emplace_back(x, radius * std::sin(angle) + centreY, z);
    }
    // Only the n + 1 points just added are turned around; points held before keep their order.
    if (backward)
        std::reverse(points.end() - (n + 1), points.end());
}

DXFEllipse::DXFEllipse(double centreX_, double centreY_, double majorX_, double majorY_, double ratio_)
    : ArcLine(centreX_, centreY_, 0.0, 0.0), majorX(majorX_), majorY(majorY_), ratio(ratio_)
{
    // Replaces the inherited default end of 360, which would be read as radians here.
    startAngle = 0.0;
    endAngle = kTwoPi;
}

int DXFEllipse::PointCount(double& sweep) const
{
    // The parameter runs from start to end like an arc's angle: an end below
    // the start wraps once around, equal ones make the whole ellipse.
    sweep = std::fmod(endAngle - startAngle, kTwoPi);
    if (sweep < 0.0)
        sweep += kTwoPi;
    if (sweep <= 0.0)
        sweep += kTwoPi;
    // Catches a sweep that is not a number, which must not reach the cast to int; the ellipse then
    // gets no points. A whole ellipse gives 628 + 1 = 629.
    if (!(sweep <= kTwoPi))
        return 0;
    return static_cast<int>(std::floor(sweep / kParameterStep)) + 1;
}

std::int64_t DXFEllipse::CountFlattenedPoints(std::int64_t) const
{
    if (GetCount() > 0)
        return GetCount();
    double sweep;
    return PointCount(sweep);
}

void DXFEllipse::Flatten()
{
    const double a = std::sqrt(majorX * majorX + majorY * majorY);
    const double b = a * ratio;
    // Two-argument arctangent: an axis toward -X must not fold onto +X.
    const double phi = std::atan2(majorY, majorX);
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);

    double sweep;
    const int count = PointCount(sweep);
    points.reserve(points.size() + static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double u = startAngle + i * kParameterStep;
        // p and q lie along the major and minor axes and are then turned by phi: with the major
        // axis (0, 2), u = 0 lands at the centre plus (0, 2).
        const double p = a * std::cos(u);
        const double q = mirror ? -b * std::sin(u) : b * std::sin(u);
        points.emplace_back(p * cosPhi - q * sinPhi + centreX, p * sinPhi + q * cosPhi + centreY, 0.0);
    }
}

BezierCurve::BezierCurve(const Point3D& start_, const Point3D& control1_, const Point3D& control2_,
                         const Point3D& end_)
    : start(start_), end(end_), control1(control1_), control2(control2_)
{
    const double minX = std::min({start.x, control1.x, control2.x, end.x});
    const double maxX = std::max({start.x, control1.x, control2.x, end.x});
    const double minY = std::min({start.y, control1.y, control2.y, end.y});
    const double maxY = std::max({start.y, control1.y, control2.y, end.y});
    // A box of 20 by 5 gives 0.2. A larger side of 3 would give 0.03 and is raised to 0.1; one of
    // 80 would give 0.8 and is held at 0.5.
    const double size = std::max(maxX - minX, maxY - minY) / 100.0;
    flatnessTolerance = std::clamp(size, static_cast<double>(0.1f), 0.5);
}

void BezierCurve::Flatten()
{
    points.clear();
    // The start is stored once here and Subdivide adds only the end of each final piece, so the
    // joint between two pieces is not doubled.
    points.push_back(start);
    Subdivide(start, control1, control2, end, 0);
}

std::int64_t BezierCurve::CountFlattenedPoints(std::int64_t limit) const
{
    if (GetCount() > 0)
        return GetCount();
    std::int64_t count = 1;
    CountPieces(start, control1, control2, end, 0, limit, count);
    return count;
}

bool BezierCurve::IsFinalPiece(const Point3D& p0, const Point3D& p1, const Point3D& p2, const Point3D& p3,
                               int depth) const
{
    // Flat when all four control points, not only the two ends, lie within the
    // tolerance of each other: a closed loop has coinciding ends but is far
    // from flat.
    const double spanX = std::max({p0.x, p1.x, p2.x, p3.x}) - std::min({p0.x, p1.x, p2.x, p3.x});
    const double spanY = std::max({p0.y, p1.y, p2.y, p3.y}) - std::min({p0.y, p1.y, p2.y, p3.y});
    return (spanX < flatnessTolerance && spanY < flatnessTolerance) || depth >= kMaxDepth;
}

namespace {

// De Casteljau halving: the two halves of the curve p0..p3.
void Halve(const Point3D& p0, const Point3D& p1, const Point3D& p2, const Point3D& p3, Point3D (&first)[4],
                  Point3D (&second)[4])
{
    const Point3D a = Point3D::Halfway(p0, p1);
    const Point3D b = Point3D::Halfway(p1, p2);
    const Point3D c = Point3D::Halfway(p2, p3);
    const Point3D ab = Point3D::Halfway(a, b);
    const Point3D bc = Point3D::Halfway(b, c);
    const Point3D middle = Point3D::Halfway(ab, bc);
    // Both halves share the middle point, which lies on the curve, so they join without a gap.
    first[0] = p0;
    first[1] = a;
    first[2] = ab;
    first[3] = middle;
    second[0] = middle;
    second[1] = bc;
    second[2] = c;
    second[3] = p3;
}

} // namespace

void BezierCurve::Subdivide(const Point3D& p0, const Point3D& p1, const Point3D& p2, const Point3D& p3, int depth)
{
    if (IsFinalPiece(p0, p1, p2, p3, depth)) {
        points.push_back(p3);
        return;
    }
    Point3D first[4], second[4];
    Halve(p0, p1, p2, p3, first, second);
    // The first half goes first, which keeps the points in order from start to end.
    Subdivide(first[0], first[1], first[2], first[3], depth + 1);
    Subdivide(second[0], second[1], second[2], second[3], depth + 1);
}

void BezierCurve::CountPieces(const Point3D& p0, const Point3D& p1, const Point3D& p2, const Point3D& p3, int depth,
                              std::int64_t limit, std::int64_t& count) const
{
    // Once the count passes the limit, the remaining recursion returns at once. Without this, a
    // curve halved to depth 18 throughout would visit 262144 final pieces.
    if (count > limit)
        return;
    if (IsFinalPiece(p0, p1, p2, p3, depth)) {
        ++count;
        return;
    }
    Point3D first[4], second[4];
    Halve(p0, p1, p2, p3, first, second);
    CountPieces(first[0], first[1], first[2], first[3], depth + 1, limit, count);
    CountPieces(second[0], second[1], second[2], second[3], depth + 1, limit, count);
}

Line::Line(const Point3D& from, const Point3D& to) { points = {from, to}; }

ShapePoint::ShapePoint(const Point3D& p) { points = {p}; }

} // namespace kx
