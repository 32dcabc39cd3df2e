/*
 * Checks how shapes turn into lists of points and how those points are counted, reversed and
 * transformed. The curve tests build a shape, set its angles or mirroring, call Flatten and only
 * then read the points. Expected positions come from closed formulas in the helpers here, so they
 * do not depend on the stepping code being tested. Many point counts are pinned exactly, so a
 * change to a step size, tolerance or cap in the shapes shows up as changed numbers in the case
 * tables. Each test builds its own shapes and shares no state with the others.
 */
#include "geometry/Shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx {
namespace {

// Difference of the point's angle about the centre from the given angle, in
// (-180, 180] degrees.
double AngleOff(const Point3D& p, double cx, double cy, double degrees)
{
    // fmod keeps the sign of its dividend, so the result lies between -360 and 360 and one
    // correction either way is enough. A point at -10 degrees compared with 350 gives -360, which
    // becomes 0.
    double d = std::fmod(std::atan2(p.y - cy, p.x - cx) * kRadToDeg - degrees, 360.0);
    if (d <= -180.0)
        d += 360.0;
    if (d > 180.0)
        d -= 360.0;
    return d;
}

struct ArcCase {
    const char* what;
    double radius, start, end;
    // Number of chords, not points: the flattened arc has one point more.
    int steps;
};

TEST(ArcLine, StepCountFollowsChordTolerance)
{
    // The first row's 222 chords on radius 10 leave a gap of 10 * (1 - cos(pi / 222)), about
    // 0.001, between chord and arc. At that density 11 degrees needs 222 * 11 / 360 = 6.8 steps,
    // which becomes 7 and then the even 8. Arcs too small to need more still get 4 steps.
    const ArcCase cases[] = {
        {"full circle r10", 10.0, 0.0, 360.0, 222},
        {"equal angles make a full circle", 10.0, 45.0, 45.0, 222},
        {"quarter r1", 1.0, 0.0, 90.0, 18},
        {"quarter r0.01: minimum", 0.01, 0.0, 90.0, 4},
        {"350 to 10 wraps to 20 degrees", 10.0, 350.0, 10.0, 12},
        {"zero radius: minimum", 0.0, 0.0, 360.0, 4},
        {"odd count grows by one", 10.0, 0.0, 11.0, 8},
    };
    for (const auto& c : cases) {
        ArcLine arc(3.0, -2.0, 1.5, c.radius);
        arc.SetAngles(c.start, c.end);
        arc.Flatten();
        ASSERT_EQ(arc.GetCount(), c.steps + 1) << c.what;
        for (const Point3D& p : arc.GetPoints()) {
            EXPECT_NEAR(std::hypot(p.x - 3.0, p.y + 2.0), c.radius, 1e-9) << c.what;
            EXPECT_EQ(p.z, 1.5) << c.what;
        }
        // With zero radius all points sit on the centre and have no angle to compare.
        if (c.radius > 0) {
            EXPECT_NEAR(AngleOff(arc.GetPoint(0), 3.0, -2.0, c.start), 0.0, 1e-9) << c.what;
            EXPECT_NEAR(AngleOff(arc.GetPoint(arc.GetCount() - 1), 3.0, -2.0, c.end), 0.0, 1e-9) << c.what;
        }
    }
}

TEST(ArcLine, ArcRunsCounterClockwiseThroughItsSweep)
{
    // 350 to 10 must pass 0 degrees, not 180.
    ArcLine arc(0.0, 0.0, 0.0, 10.0);
    arc.SetAngles(350.0, 10.0);
    arc.Flatten();
    // The lowest x on the short way is 10 * cos(10 degrees) = 9.848, while the long way round
    // would reach x = -10.
    for (const Point3D& p : arc.GetPoints())
        EXPECT_GT(p.x, 9.8);
    EXPECT_LT(arc.GetPoint(0).y, 0.0);
    EXPECT_GT(arc.GetPoint(arc.GetCount() - 1).y, 0.0);
}

TEST(ArcLine, MirrorNegatesEveryXCentreIncluded)
{
    ArcLine plain(5.0, 1.0, 0.0, 2.0);
    ArcLine mirrored(5.0, 1.0, 0.0, 2.0);
    plain.SetAngles(0.0, 90.0);
    mirrored.SetAngles(0.0, 90.0);
    mirrored.SetMirror(true);
    plain.Flatten();
    mirrored.Flatten();
    ASSERT_EQ(plain.GetCount(), mirrored.GetCount());
    for (int i = 0; i < plain.GetCount(); ++i) {
        EXPECT_DOUBLE_EQ(mirrored.GetPoint(i).x, -plain.GetPoint(i).x);
        EXPECT_DOUBLE_EQ(mirrored.GetPoint(i).y, plain.GetPoint(i).y);
    }
    // The unmirrored start is the centre's 5 plus the radius 2, so negating the whole coordinate
    // gives -7; flipping only the arc about its centre would give 3.
    EXPECT_NEAR(mirrored.GetPoint(0).x, -7.0, 1e-12);
}

TEST(ArcLine, AbsurdRadiiStayBounded)
{
    struct Case {
        const char* what;
        double radius;
        int points;
    };
    // No angles are set, so these rows also rely on a new arc being a full circle: radius -10
    // gives the same 222 steps plus one as radius 10. Values that are not finite fall back to the
    // minimum of 4 steps, hence 5 points.
    const Case cases[] = {
        {"huge radius is capped", 1e12, ArcLine::kMaxSteps + 1},
        {"radius beyond the cap's reach", 1e300, ArcLine::kMaxSteps + 1},
        {"negative radius steps like its size", -10.0, 223},
        {"no number", std::numeric_limits<double>::quiet_NaN(), 5},
        {"infinite", std::numeric_limits<double>::infinity(), 5},
    };
    for (const auto& c : cases) {
        ArcLine arc(0.0, 0.0, 0.0, c.radius);
        arc.Flatten();
        EXPECT_EQ(arc.GetCount(), c.points) << c.what;
    }
}

struct EllipseCase {
    const char* what;
    // The major axis is a vector from the centre, not an absolute end point.
    double majorX, majorY;
};

// A point of the ellipse at parameter u: centre + cos u major + sin u minor,
// the minor axis being the major one turned by +90 degrees, times the ratio.
Point3D EllipsePoint(double cx, double cy, double mx, double my, double ratio, double u, bool clockwise)
{
    // Negating the sine reverses the direction of travel but leaves the start at u = 0 unchanged.
    const double s = clockwise ? -std::sin(u) : std::sin(u);
    return Point3D(cx + std::cos(u) * mx - s * ratio * my, cy + std::cos(u) * my + s * ratio * mx, 0.0);
}

TEST(DXFEllipse, MajorAxisKeepsItsDirectionInEveryQuadrant)
{
    const EllipseCase cases[] = {
        {"toward +X", 10.0, 0.0}, {"toward -X", -10.0, 0.0},   {"toward -Y", 0.0, -10.0},
        {"toward +Y", 0.0, 10.0}, {"toward -X -Y", -6.0, -8.0}, {"toward -X +Y", -6.0, 8.0},
    };
    for (const auto& c : cases) {
        DXFEllipse e(1.0, 2.0, c.majorX, c.majorY, 0.5);
        e.SetAngles(0.0, kHalfPi);
        e.Flatten();
        // The parameter advances by 0.01, and 157 whole steps fit into pi / 2 = 1.5708, which
        // makes 158 points. The last one lies at 1.57, not exactly at the end angle.
        ASSERT_EQ(e.GetCount(), 158) << c.what;
        // A stride of 39 samples indices 0, 39, 78, 117 and 156, covering nearly the whole
        // quarter.
        for (int i = 0; i < e.GetCount(); i += 39) {
            const Point3D expected = EllipsePoint(1.0, 2.0, c.majorX, c.majorY, 0.5, i * 0.01, false);
            EXPECT_NEAR(e.GetPoint(i).x, expected.x, 1e-9) << c.what << " at " << i;
            EXPECT_NEAR(e.GetPoint(i).y, expected.y, 1e-9) << c.what << " at " << i;
        }
    }
}

TEST(DXFEllipse, ParameterRangeWrapsLikeAnArc)
{
    struct Case {
        const char* what;
        double start, end;
        int points;
    };
    // Counts are the whole 0.01 steps in the sweep plus one: 2 pi gives 628 + 1, and 3/2 pi round
    // to 1/2 pi is a sweep of pi, giving 314 + 1.
    const Case cases[] = {
        {"whole ellipse", 0.0, kTwoPi, 629},
        {"end below start wraps through 0", kThreeHalfPi, kHalfPi, 315},
        {"equal parameters: whole ellipse", 1.0, 1.0, 629},
        {"parameter no number: nothing", std::numeric_limits<double>::quiet_NaN(), 1.0, 0},
    };
    for (const auto& c : cases) {
        DXFEllipse e(0.0, 0.0, 4.0, 0.0, 0.5);
        e.SetAngles(c.start, c.end);
        e.Flatten();
        EXPECT_EQ(e.GetCount(), c.points) << c.what;
        // The undefined parameter yields an empty list, so there is no first point to read.
        if (c.points > 0) {
            const Point3D first = EllipsePoint(0.0, 0.0, 4.0, 0.0, 0.5, c.start, false);
            EXPECT_NEAR(e.GetPoint(0).x, first.x, 1e-9) << c.what;
            EXPECT_NEAR(e.GetPoint(0).y, first.y, 1e-9) << c.what;
        }
    }
}

TEST(DXFEllipse, DownwardExtrusionRunsClockwiseAboutTheSameCentre)
{
    DXFEllipse e(10.0, 0.0, 5.0, 0.0, 0.5);
    e.SetAngles(0.0, kHalfPi);
    e.SetMirror(true);
    e.Flatten();
    // Unlike the mirrored arc, the centre's x keeps its sign: the start stays at 10 + 5.
    EXPECT_NEAR(e.GetPoint(0).x, 15.0, 1e-12);
    const Point3D& last = e.GetPoint(e.GetCount() - 1);
    const Point3D expected = EllipsePoint(10.0, 0.0, 5.0, 0.0, 0.5, 1.57, true);
    EXPECT_NEAR(last.x, expected.x, 1e-9);
    EXPECT_NEAR(last.y, expected.y, 1e-9);
    EXPECT_LT(last.y, -2.49);
}

Point3D Bezier(const Point3D& p0, const Point3D& p1, const Point3D& p2, const Point3D& p3, double t)
{
    const double u = 1.0 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return Point3D(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y, 0.0);
}

// Shortest distance from p to any segment, in x and y only. A line of fewer than two points has no
// segments and returns the largest double.
double DistanceToPolyline(const Point3D& p, const std::vector<Point3D>& line)
{
    double best = std::numeric_limits<double>::max();
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const Point3D& a = line[i];
        const Point3D& b = line[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        // t locates the foot of the perpendicular along the segment. A segment of zero length
        // would divide by zero, so it is measured from its start point instead.
        double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
        // Without the clamp, a point past either end would be measured to the infinite line and
        // seem too close.
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
    }
    return best;
}

struct BezierCase {
    const char* what;
    Point3D p0, p1, p2, p3;
    double tolerance;
};

TEST(BezierCurve, FlattensWithinItsToleranceWithoutRepeatedPoints)
{
    // The tolerance is a hundredth of the box's size, held between 0.1f and 0.5: 1000 would give
    // 10 and is cut to 0.5, 5 would give 0.05 and is raised, and 30 gives 0.3. The lower limit is
    // written as a widened float because 0.1f and 0.1 differ by more than EXPECT_DOUBLE_EQ allows.
    // In the cusp row the derivative vanishes at t = 0.5.
    const BezierCase cases[] = {
        {"wide curve uses the upper limit", {0, 0, 0}, {300, 400, 0}, {700, -400, 0}, {1000, 0, 0}, 0.5},
        {"small curve uses the lower limit", {0, 0, 0}, {1, 2, 0}, {4, 2, 0}, {5, 0, 0}, static_cast<double>(0.1f)},
        {"a hundredth of the box", {0, 0, 0}, {10, 30, 0}, {20, 30, 0}, {30, 0, 0}, 0.3},
        {"closed loop: ends coincide", {0, 0, 0}, {100, 100, 0}, {-100, 100, 0}, {0, 0, 0}, 0.5},
        {"cusp", {0, 0, 0}, {40, 40, 0}, {0, 40, 0}, {40, 0, 0}, 0.4},
    };
    for (const auto& c : cases) {
        BezierCurve curve(c.p0, c.p1, c.p2, c.p3);
        EXPECT_DOUBLE_EQ(curve.GetFlatnessTolerance(), c.tolerance) << c.what;
        curve.Flatten();
        const auto& pts = curve.GetPoints();
        ASSERT_GE(pts.size(), 2u) << c.what;
        EXPECT_TRUE(pts.front().IsEqual(c.p0)) << c.what;
        EXPECT_TRUE(pts.back().IsEqual(c.p3)) << c.what;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            EXPECT_FALSE(pts[i].IsEqual(pts[i + 1])) << c.what << " repeats point " << i;
            EXPECT_LT(std::fabs(pts[i + 1].x - pts[i].x), c.tolerance) << c.what;
            EXPECT_LT(std::fabs(pts[i + 1].y - pts[i].y), c.tolerance) << c.what;
        }
        // Both ways: the curve near the polyline and every polyline point on
        // the curve.
        double worst = 0.0;
        for (int k = 0; k <= 2000; ++k)
            worst = std::max(worst, DistanceToPolyline(Bezier(c.p0, c.p1, c.p2, c.p3, k / 2000.0), pts));
        EXPECT_LT(worst, c.tolerance) << c.what;
        std::vector<Point3D> dense;
        // The samples must be dense enough that their own chord error stays well below the 1e-3
        // checked next; for the widest curve it is about 4e-5.
        for (int k = 0; k <= 5000; ++k)
            dense.push_back(Bezier(c.p0, c.p1, c.p2, c.p3, k / 5000.0));
        for (const Point3D& p : pts)
            EXPECT_LT(DistanceToPolyline(p, dense), 1e-3) << c.what;
    }
}

TEST(BezierCurve, ClosedLoopKeepsItsShape)
{
    BezierCurve loop({0, 0, 0}, {100, 100, 0}, {-100, 100, 0}, {0, 0, 0});
    loop.Flatten();
    double top = 0.0;
    for (const Point3D& p : loop.GetPoints())
        top = std::max(top, p.y);
    // The height is 300 * t * (1 - t), which peaks at 75 for t = 0.5. Since both ends coincide, a
    // flattening that judged only the distance between the ends would stop at once and miss this
    // peak.
    EXPECT_NEAR(top, 75.0, 0.5);
    EXPECT_GT(loop.GetCount(), 100);
}

TEST(BezierCurve, AbsurdCoordinatesEndBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    BezierCurve huge({0, 0, 0}, {1e300, 1e300, 0}, {-1e300, 1e300, 0}, {1e300, 0, 0});
    huge.Flatten();
    // Halving at most kMaxDepth times gives no more than 2^kMaxDepth segments, plus one point to
    // close the last.
    EXPECT_LE(huge.GetCount(), (1 << BezierCurve::kMaxDepth) + 1);
    BezierCurve undefined({0, 0, 0}, {nan, 0, 0}, {1, 1, 0}, {2, 0, 0});
    undefined.Flatten();
    EXPECT_LE(undefined.GetCount(), (1 << BezierCurve::kMaxDepth) + 1);
}

TEST(BezierCurve, FlattenAgainStartsAfresh)
{
    BezierCurve curve({0, 0, 0}, {1, 2, 0}, {4, 2, 0}, {5, 0, 0});
    curve.Flatten();
    const int count = curve.GetCount();
    curve.Flatten();
    // An equal count shows that the second call replaces the points rather than appending to them.
    EXPECT_EQ(curve.GetCount(), count);
}

TEST(Shape, PointCountIsKnownBeforeFlattening)
{
    struct Case {
        const char* what;
        std::unique_ptr<Shape> shape;
    };
    auto arc = [](double r, double from, double to) {
        auto a = std::make_unique<ArcLine>(1.0, 2.0, 0.0, r);
        a->SetAngles(from, to);
        return a;
    };
    auto ellipse = [](double from, double to) {
        auto e = std::make_unique<DXFEllipse>(0.0, 0.0, 10.0, 5.0, 0.5);
        e->SetAngles(from, to);
        return e;
    };
    auto curve = [](double size) {
        return std::make_unique<BezierCurve>(Point3D(0, 0, 0), Point3D(0, size, 0), Point3D(size, size, 0),
                                             Point3D(size, 0, 0));
    };
    Case cases[] = {
        {"full circle", arc(10.0, 0.0, 360.0)},
        {"tiny arc", arc(0.01, 0.0, 90.0)},
        {"huge circle at the step cap", arc(1e9, 0.0, 360.0)},
        {"zero radius", arc(0.0, 0.0, 360.0)},
        {"half ellipse", ellipse(0.0, kPi)},
        {"wrapping ellipse", ellipse(5.0, 1.0)},
        {"small curve", curve(5.0)},
        {"large curve", curve(1000.0)},
        {"curve at the depth cap", curve(1e9)},
        {"line", std::make_unique<Line>(Point3D(0, 0, 0), Point3D(1, 1, 0))},
        {"point", std::make_unique<ShapePoint>(Point3D(3, 3, 3))},
    };
    for (auto& c : cases) {
        // The count has to be taken before Flatten, since afterwards it could come from the stored
        // points. The limit is far above any real count, so it does not cut the result short.
        const std::int64_t counted = c.shape->CountFlattenedPoints(std::numeric_limits<std::int64_t>::max() / 2);
        c.shape->Flatten();
        EXPECT_EQ(counted, c.shape->GetCount()) << c.what;
        // A limit of 0 no longer shortens the count once the points exist.
        EXPECT_EQ(c.shape->CountFlattenedPoints(0), c.shape->GetCount()) << c.what << ", once flattened";
    }
    // Counting stops soon after the limit.
    EXPECT_LE(curve(1e9)->CountFlattenedPoints(1000), 1002);
}

TEST(Shape, ReverseByKind)
{
    ShapePoint point(Point3D(1, 2, 3));
    point.Reverse();
    EXPECT_TRUE(point.GetPoint(0).IsEqual(Point3D(1, 2, 3)));

    Line line(Point3D(1, 2, 3), Point3D(4, 5, 6));
    line.Reverse();
    EXPECT_TRUE(line.GetPoint(0).IsEqual(Point3D(4, 5, 6)));
    EXPECT_TRUE(line.GetPoint(1).IsEqual(Point3D(1, 2, 3)));

    VertexMesh mesh;
    for (int i = 0; i < 5; ++i)
        mesh.AddPoint(Point3D(i, 0, 0));
    mesh.Reverse();
    // With five points the middle one stays at index 2 while the others swap ends.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mesh.GetPoint(i).x, 4 - i);
}

TEST(Shape, TransformedPointScalesTurnsAndMoves)
{
    struct Case {
        const char* what;
        double scaleX, scaleY, rotation, tx, ty;
        Point3D in;
        Point3D expected;
    };
    // In the second row (1, 0) scales to (2, 0), turns to (0, 2) and moves to (1, 4); turning
    // before scaling would end at (1, 3). Rotation is in degrees: 6000 is 16 full turns plus 240,
    // whose cosine is -0.5.
    const Case cases[] = {
        {"identity", 1, 1, 0, 0, 0, {1, 2, 7}, {1, 2, 7}},
        {"scale then turn 90 then move", 2, 1, 90, 1, 2, {1, 0, 5}, {1, 4, 5}},
        {"point on -X turns too", 1, 1, 90, 0, 0, {-1, 0, 0}, {0, -1, 0}},
        {"every angle turns, beyond 100 radians too", 1, 1, 6000, 0, 0, {1, 0, 0}, {-0.5, -std::sqrt(3.0) / 2, 0}},
        {"origin stays at the translation", 3, 3, 45, 5, 6, {0, 0, 1}, {5, 6, 1}},
    };
    for (const auto& c : cases) {
        ShapePoint shape(c.in);
        shape.placement.SetScale(c.scaleX, c.scaleY, 1);
        shape.placement.SetRotation(0, 0, c.rotation);
        shape.placement.SetTranslation(c.tx, c.ty, 0);
        double x = 0, y = 0, z = 0;
        ASSERT_TRUE(shape.GetTransformedPoint(0, x, y, z)) << c.what;
        EXPECT_NEAR(x, c.expected.x, 1e-9) << c.what;
        EXPECT_NEAR(y, c.expected.y, 1e-9) << c.what;
        EXPECT_EQ(z, c.expected.z) << c.what;
    }
    ShapePoint shape(Point3D(1, 1, 1));
    double x, y, z;
    // A point shape has only index 0, so 1 is the first index past the end. The outputs are left
    // uninitialised because a false result means they are not read.
    EXPECT_FALSE(shape.GetTransformedPoint(1, x, y, z));
    EXPECT_FALSE(shape.GetTransformedPoint(-1, x, y, z));
}

} // namespace
} // namespace kx
