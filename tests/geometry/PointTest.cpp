/*
 * Checks angle normalisation, point rotation, 2D segment tests and triangle facets against values
 * worked out by hand. Many of the tests hold a table of small cases and run one loop over it,
 * printing the case's name or input so that a failing row can be found. Each test builds its own
 * objects, so the tests can run in any order; they share only a tolerance and a small facet
 * builder. Exact comparison is used where the result must come out without rounding or where an
 * end value is prescribed, and a tolerance where trigonometry or division may disturb the last
 * bits.
 */
#include "geometry/Point3D.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

namespace kx {
namespace {

// Absolute tolerance, far below the 1e-6 or so within which the points themselves count as equal,
// so it absorbs rounding but no real deviation.
constexpr double kEps = 1e-12;

TEST(AngleConstantsTest, AreTheValuesDerivedFromAcos)
{
    // Compared with EXPECT_EQ below, so the constants must match to the last bit; a pi literal cut
    // to fewer digits would fail.
    const double pi = std::acos(-1.0);
    EXPECT_EQ(kPi, pi);
    EXPECT_EQ(kTwoPi, 2.0 * pi);
    EXPECT_EQ(kThreeHalfPi, 1.5 * pi);
    EXPECT_EQ(kHalfPi, 0.5 * pi);
    EXPECT_EQ(kDegToRad, pi / 180.0);
    EXPECT_EQ(kRadToDeg, 180.0 / pi);
}

struct NormalizeCase {
    const char* name;
    std::function<double(double)> normalize;
    double input;
    double expected;
};

TEST(AngleNormalizeTest, MapsIntoEachRangeWithItsOwnEnds)
{
    // The inputs sit on the ends of the ranges, where the functions differ. 2pi becomes 0 in
    // NormalizeAngle but stays 2pi in NormalizeAnglePositive, which also leaves 0 alone yet turns
    // -2pi into 2pi. NormalizeAngleSigned keeps pi and turns -pi into it. The line variants work
    // modulo pi, since a line has no direction: 3pi/4 and -pi/4 are the same line.
    const NormalizeCase cases[] = {
        {"NormalizeAngle -pi/2", NormalizeAngle, -kHalfPi, kThreeHalfPi},
        {"NormalizeAngle 2pi", NormalizeAngle, kTwoPi, 0.0},
        {"NormalizeAngle 5pi", NormalizeAngle, 5.0 * kPi, kPi},
        {"NormalizeAnglePositive 0", NormalizeAnglePositive, 0.0, 0.0},
        {"NormalizeAnglePositive 2pi", NormalizeAnglePositive, kTwoPi, kTwoPi},
        {"NormalizeAnglePositive -2pi", NormalizeAnglePositive, -kTwoPi, kTwoPi},
        {"NormalizeAnglePositive -pi/2", NormalizeAnglePositive, -kHalfPi, kThreeHalfPi},
        {"NormalizeAngleSigned -pi", NormalizeAngleSigned, -kPi, kPi},
        {"NormalizeAngleSigned pi", NormalizeAngleSigned, kPi, kPi},
        {"NormalizeAngleSigned 3pi/2", NormalizeAngleSigned, kThreeHalfPi, -kHalfPi},
        {"NormalizeLineAngle -pi/2", NormalizeLineAngle, -kHalfPi, kHalfPi},
        {"NormalizeLineAngle pi", NormalizeLineAngle, kPi, 0.0},
        {"NormalizeLineAngle 3pi/4", NormalizeLineAngle, 0.75 * kPi, -0.25 * kPi},
        {"NormalizeLineAnglePositive pi", NormalizeLineAnglePositive, kPi, kPi},
        {"NormalizeLineAnglePositive 5pi/4", NormalizeLineAnglePositive, 1.25 * kPi, 0.25 * kPi},
        {"NormalizeLineAnglePositive -pi/4", NormalizeLineAnglePositive, -0.25 * kPi, 0.75 * kPi},
    };
    for (const NormalizeCase& c : cases)
        EXPECT_NEAR(c.normalize(c.input), c.expected, kEps) << c.name;
}

TEST(AngleNormalizeTest, HighestPowerOfTwo)
{
    // Everything below 1 gives 1, so the result is a usable power even for zero and negative
    // input. INT_MAX gives 2^30, the largest power of two that an int can hold.
    const std::pair<int, int> cases[] = {{INT_MIN, 1}, {-5, 1},    {0, 1},       {1, 1},
                                         {2, 2},       {3, 2},     {1000, 512},  {1023, 512},
                                         {1024, 1024}, {1025, 1024}, {65537, 65536}, {INT_MAX, 1 << 30}};
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(HighestPowerOfTwo(n), expected) << n;
}

TEST(PointAngleTest, AngleAboutZCoversMinus90To270)
{
    struct Case {
        double x, y, expected;
    };
    // Degrees, with the jump in the third quadrant: (0, -1) is -90, not 270, while (-1, -1) is
    // 225, not -135. The origin, which has no direction, gives 0.
    const Case cases[] = {{-1, 0, 180}, {0, -1, -90}, {-1, -1, 225}, {0, 0, 0},
                          {1, 1, 45},   {0, 2, 90},   {1, -1, -45},  {-1, 1, 135}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Point3D(c.x, c.y, 7).AngleAboutZ(), c.expected, kEps) << c.x << "," << c.y;
        EXPECT_NEAR(VectorAngleDeg(c.x, c.y), c.expected, kEps) << c.x << "," << c.y;
    }
    // The other axes read their own component pairs: (y, z) and (z, x).
    EXPECT_NEAR(Point3D(5, 0, 1).AngleAboutX(), 90.0, kEps);
    EXPECT_NEAR(Point3D(5, -1, 0).AngleAboutX(), 180.0, kEps);
    // Here z = 0 is the first component of the pair and x = 1 the second, hence 90; reading them
    // as (x, z) would give 0.
    EXPECT_NEAR(Point3D(1, 5, 0).AngleAboutY(), 90.0, kEps);
    EXPECT_NEAR(Point3D(0, 5, -1).AngleAboutY(), 180.0, kEps);
}

TEST(PointAngleTest, RotationsFollowTheRightHandRule)
{
    struct Case {
        const char* axis;
        // A member pointer lets one loop drive all three rotations; they change the point in place
        // and take degrees.
        void (Point3D::*rotate)(double);
        Point3D from, to;
    };
    // A positive quarter turn carries y to z about X, z to x about Y and x to y about Z. The 3
    // lies on the axis itself and must stay as it is.
    const Case cases[] = {
        {"X", &Point3D::RotateAboutX, {3, 1, 0}, {3, 0, 1}},
        {"Y", &Point3D::RotateAboutY, {0, 3, 1}, {1, 3, 0}},
        {"Z", &Point3D::RotateAboutZ, {1, 0, 3}, {0, 1, 3}},
    };
    for (const Case& c : cases) {
        Point3D p = c.from;
        (p.*c.rotate)(90.0);
        EXPECT_NEAR(p.x, c.to.x, 1e-12) << c.axis;
        EXPECT_NEAR(p.y, c.to.y, 1e-12) << c.axis;
        EXPECT_NEAR(p.z, c.to.z, 1e-12) << c.axis;
    }
    // Turning there and back must restore the point, but only within rounding, because each turn
    // multiplies by a sine and cosine.
    Point3D p(2, -3, 5);
    p.RotateAboutZ(30.0);
    p.RotateAboutZ(-30.0);
    EXPECT_NEAR(p.x, 2.0, 1e-12);
    EXPECT_NEAR(p.y, -3.0, 1e-12);
}

TEST(PointTest, LinearCombinationAndHalfway)
{
    Point3D p;
    // In x: 2 * 1 - 1 * 0 + 10 = 12; in y: 2 * 2 - 1 * 1 + 20 = 23; in z: 2 * 3 - 1 * 1 + 30 = 35.
    // The last point is added without a factor.
    p.SetLinearCombination(2.0, Point3D(1, 2, 3), -1.0, Point3D(0, 1, 1), Point3D(10, 20, 30));
    EXPECT_EQ(p.x, 12.0);
    EXPECT_EQ(p.y, 23.0);
    EXPECT_EQ(p.z, 35.0);
    const Point3D h = Point3D::Halfway(Point3D(0, 0, 0), Point3D(2, 4, -6));
    EXPECT_TRUE(h.IsEqual(Point3D(1, 2, -3)));
    // IsEqual is tolerant: a difference of 5e-7 still counts as equal, one of 2e-6 no longer does.
    EXPECT_TRUE(h.IsEqual(Point3D(1 + 5e-7, 2, -3)));
    EXPECT_FALSE(h.IsEqual(Point3D(1 + 2e-6, 2, -3)));
}

TEST(Point2DTest, AngleFromPointsAlongMinusXToMinusPi)
{
    const Point2D origin;
    // The negative x axis gives -pi here, where std::atan2(0, -1) would give +pi. Code that
    // compares angles at this jump depends on the sign.
    EXPECT_EQ(Point2D(-1, 0).AngleFrom(origin), -kPi);
    // Two coinciding points have no direction between them; the result is 0.
    EXPECT_EQ(Point2D(3, 4).AngleFrom(3, 4), 0.0);
    EXPECT_EQ(Point2D(0, 1).Angle(), kHalfPi);
    EXPECT_EQ(Point2D(0, -1).Angle(), -kHalfPi);
    EXPECT_NEAR(Point2D(-1, 1).Angle(), 0.75 * kPi, kEps);
    EXPECT_NEAR(Point2D(-1, -1).Angle(), -0.75 * kPi, kEps);
    EXPECT_NEAR(Point2D(2, 3).AngleFrom(Point2D(1, 2)), 0.25 * kPi, kEps);
}

TEST(Point2DTest, TurnAngleIsCounterClockwiseFromAToC)
{
    const Point2D o;
    EXPECT_NEAR(o.TurnAngle(Point2D(1, 0), Point2D(0, 1)), kHalfPi, kEps);
    EXPECT_NEAR(o.TurnAngle(Point2D(0, 1), Point2D(1, 0)), -kHalfPi, kEps);
    // A half turn comes out as +pi, unlike Angle(), which gives -pi along the negative x axis.
    EXPECT_NEAR(o.TurnAngle(Point2D(1, 0), Point2D(-1, 0)), kPi, kEps);
    // If either leg has no length there is no angle to measure, and the result is exactly 0.
    EXPECT_EQ(o.TurnAngle(Point2D(0, 0), Point2D(1, 0)), 0.0);
    EXPECT_EQ(o.TurnAngle(Point2D(1, 0), Point2D(0, 0)), 0.0);
}

TEST(Point2DTest, DistanceAndInequality)
{
    EXPECT_DOUBLE_EQ(Point2D(1, 1).Distance(Point2D(4, 5)), 5.0);
    // The operator shares the tolerance idea of IsEqual, so a false result does not mean that the
    // coordinates are identical.
    EXPECT_FALSE(Point2D(1, 1) != Point2D(1 + 5e-7, 1));
    EXPECT_TRUE(Point2D(1, 1) != Point2D(1 + 2e-6, 1));
}

TEST(Segment2DTest, IntersectSegments)
{
    struct Case {
        const char* name;
        Point2D p1, p2, p3, p4;
        // Whether a meeting at a segment's end counts. When it does not, the ends are excluded
        // with a margin: a crossing 5e-7 before the end is rejected too.
        bool closed;
        bool expected;
    };
    // Collinear segments give false even when they overlap and the ends count, because they have
    // no single crossing point.
    const Case cases[] = {
        {"crossing", {0, 0}, {1, 1}, {0, 1}, {1, 0}, false, true},
        {"touch at an end, closed", {0, 0}, {1, 0}, {1, 0}, {1, 1}, true, true},
        {"touch at an end, open", {0, 0}, {1, 0}, {1, 0}, {1, 1}, false, false},
        {"within 1e-6 of an end, open", {0, 0}, {1, 0}, {1 - 5e-7, -1}, {1 - 5e-7, 1}, false, false},
        {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true, false},
        {"apart", {0, 0}, {1, 0}, {2, -1}, {2, 1}, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntersectSegments2D(c.p1, c.p2, c.p3, c.p4, c.closed), c.expected) << c.name;

    Point2D crossing;
    // The lines y = 2x and y = 4 - 2x meet at x = 1, y = 2. The assertion ends the test on
    // failure, since the point checked next is meaningful only after a hit.
    ASSERT_TRUE(IntersectSegments2D({0, 0}, {2, 4}, {0, 4}, {2, 0}, false, &crossing));
    EXPECT_NEAR(crossing.x, 1.0, kEps);
    EXPECT_NEAR(crossing.y, 2.0, kEps);
}

TEST(Segment2DTest, LinesAndSides)
{
    EXPECT_DOUBLE_EQ(DistancePointToLine2D({3, 4}, {0, 0}, {10, 0}), 4.0);
    // The line is x + y = 2, so the origin is 2 / sqrt(2) = sqrt(2) away from it.
    EXPECT_DOUBLE_EQ(DistancePointToLine2D({0, 0}, {0, 2}, {2, 0}), std::sqrt(2.0));
    EXPECT_TRUE(SameSide2D({1, 1}, {5, 2}, {0, 0}, {1, 0}));
    EXPECT_FALSE(SameSide2D({1, 1}, {5, -2}, {0, 0}, {1, 0}));
    EXPECT_FALSE(SameSide2D({1, 0}, {5, 2}, {0, 0}, {1, 0})) << "a point on the line is on neither side";
}

TEST(Segment2DTest, PointOnSegment)
{
    struct Case {
        const char* name;
        Point2D p, a, b;
        // Without tolerance the question is only whether the point's projection falls between A
        // and B, ends included; a point 100 above the segment passes. With it, the point must also
        // lie close to the line.
        bool useTolerance;
        // Allowed distance sideways from the line. It does not lengthen the segment: (1.05, 0) is
        // rejected past the end at 1 although t is 0.1.
        double t;
        bool expected;
    };
    const Case cases[] = {
        {"projection: far above the segment", {0.5, 100}, {0, 0}, {1, 0}, false, 0, true},
        {"projection: beyond the end", {2, 0}, {0, 0}, {1, 0}, false, 0, false},
        {"projection: at A", {0, 0}, {0, 0}, {1, 0}, false, 0, true},
        {"projection: at B", {1, 0}, {0, 0}, {1, 0}, false, 0, true},
        {"horizontal within t", {0.5, 0.05}, {0, 0}, {1, 0}, true, 0.1, true},
        {"horizontal beyond t", {0.5, 0.2}, {0, 0}, {1, 0}, true, 0.1, false},
        {"horizontal past the end", {1.05, 0.0}, {0, 0}, {1, 0}, true, 0.1, false},
        {"vertical within t", {0.05, 0.5}, {0, 0}, {0, 1}, true, 0.1, true},
        {"oblique within t", {0.5, 0.5001}, {0, 0}, {1, 1}, true, 0.001, true},
        {"oblique beyond t", {0.5, 0.6}, {0, 0}, {1, 1}, true, 0.001, false},
        {"oblique outside both ranges", {2, 2}, {0, 0}, {1, 1}, true, 0.001, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPointOnSegment2D(c.p, c.a, c.b, c.useTolerance, c.t), c.expected) << c.name;
}

TEST(Point2DZTest, IntersectSegmentOfADirectedLine)
{
    struct Case {
        const char* name;
        // A point and a heading in radians, standing for a line without ends. The vertical row
        // starts at y = 7 heading up and still meets the segment at y = 2, behind its start.
        Point2DZ line;
        double ax, ay, bx, by;
        bool expected;
        double x, y;
    };
    const Case cases[] = {
        {"horizontal line", {0, 1, 0}, 0, 0, 2, 2, true, 1, 1},
        {"horizontal line pointing -X", {5, 1, kPi}, 0, 0, 2, 2, true, 1, 1},
        {"vertical line", {1, 7, kHalfPi}, 0, 0, 2, 4, true, 1, 2},
        {"oblique line", {0, 0, 0.25 * kPi}, 0, 2, 2, 0, true, 1, 1},
        {"crossing beyond the segment", {0, 5, 0}, 0, 0, 2, 2, false, 0, 0},
        {"parallel horizontal", {0, 1, 0}, 0, 0, 2, 0, false, 0, 0},
        {"parallel vertical", {1, 0, kHalfPi}, 3, 0, 3, 5, false, 0, 0},
        {"vertical segment, horizontal line", {0, 1, 0}, 3, 0, 3, 5, true, 3, 1},
        {"vertical segment, oblique line", {0, 0, 0.25 * kPi}, 3, 0, 3, 5, true, 3, 3},
    };
    for (const Case& c : cases) {
        // No case expects -99, so a call that reports a crossing without setting the coordinates
        // is caught.
        double x = -99;
        double y = -99;
        EXPECT_EQ(c.line.IntersectSegment(c.ax, c.ay, c.bx, c.by, x, y), c.expected) << c.name;
        // Without a crossing the coordinates are not checked; callers should rely on the returned
        // flag first.
        if (c.expected) {
            EXPECT_NEAR(x, c.x, 1e-9) << c.name;
            EXPECT_NEAR(y, c.y, 1e-9) << c.name;
        }
    }
}

// Right is seen along the heading (cos a, sin a), which makes the offset direction (sin a, -cos
// a): heading 0 moves towards -y, heading pi/2 towards +x.
TEST(Point2DZTest, OffsetSidewaysMovesToTheRight)
{
    Point2DZ p(0, 0, 0);
    p.OffsetSideways(2.0);
    EXPECT_NEAR(p.x, 0.0, kEps);
    EXPECT_NEAR(p.y, -2.0, kEps);
    Point2DZ q(1, 1, kHalfPi);
    q.OffsetSideways(1.0);
    EXPECT_NEAR(q.x, 2.0, kEps);
    EXPECT_NEAR(q.y, 1.0, kEps);
}

// Stores the normal as given and does not derive it from the vertices, so a test can hand in one
// that contradicts their order.
Facet MakeFacet(Point3D a, Point3D b, Point3D c, Point3D n = {})
{
    Facet f;
    f.vertex[0] = a;
    f.vertex[1] = b;
    f.vertex[2] = c;
    f.normal = n;
    return f;
}

TEST(FacetTest, ComputeNormalFollowsTheHandedness)
{
    Facet f = MakeFacet({0, 0, 0}, {2, 0, 0}, {0, 1, 0});
    // The returned value is the length of the cross product, twice the triangle's area: (2, 0, 0)
    // x (0, 1, 0) = (0, 0, 2). The stored normal is scaled to length 1.
    EXPECT_DOUBLE_EQ(f.ComputeNormal(true), 2.0);
    EXPECT_TRUE(f.normal.IsEqual(Point3D(0, 0, 1)));
    f.ComputeNormal(false);
    EXPECT_TRUE(f.normal.IsEqual(Point3D(0, 0, -1)));

    Facet line = MakeFacet({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    // Points on one line give a zero cross product and leave NaN in the normal, so the return
    // value has to be tested before the normal is used.
    EXPECT_EQ(line.ComputeNormal(true), 0.0);
    EXPECT_TRUE(std::isnan(line.normal.x));
}

TEST(FacetTest, OrientToNormalSwapsOnlyOnAContradiction)
{
    const Point3D a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case {
        const char* name;
        Point3D stored;
        // On a swap the first two vertices change places and the stored normal is kept; the return
        // value reports the swap.
        bool swaps;
    };
    const Case cases[] = {
        {"agreeing normal", {0, 0, 1}, false},
        {"opposite normal", {0, 0, -1}, true},
        // A zero normal has no positive component: the computed (0, 0, 1)
        // disagrees in z.
        {"zero normal", {0, 0, 0}, true},
    };
    for (const Case& k : cases) {
        Facet f = MakeFacet(a, b, c, k.stored);
        EXPECT_EQ(f.OrientToNormal(true), k.swaps) << k.name;
        if (k.swaps) {
            EXPECT_TRUE(f.vertex[0].IsEqual(b) && f.vertex[1].IsEqual(a)) << k.name;
            EXPECT_TRUE(f.normal.IsEqual(k.stored)) << k.name;
        } else {
            EXPECT_TRUE(f.vertex[0].IsEqual(a) && f.normal.IsEqual(Point3D(0, 0, 1))) << k.name;
        }
    }
    // This order computes (0, 1, 0) x (1, 0, 0) = (0, 0, -1), so the same zero normal that caused
    // a swap above causes none here.
    Facet down = MakeFacet({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0});
    EXPECT_FALSE(down.OrientToNormal(true)) << "a computed normal without positive component keeps the order";
}

TEST(FacetTest, MirrorYKeepsTheTurningSenseWhenOriented)
{
    Facet f = MakeFacet({0, 1, 0}, {1, 1, 0}, {0, 2, 1});
    f.ComputeNormal(true);
    // Mirroring alone reverses the turning sense. The normal (0, -1, 1), before scaling, becomes
    // (0, 1, 1), which the vertices yield only once two of them are exchanged; in their old order
    // they would give the opposite.
    f.MirrorY(0.0, true, true);
    EXPECT_EQ(f.vertex[2].y, -2.0);
    // The vertex order now produces the mirrored normal again.
    Facet check = f;
    check.ComputeNormal(true);
    EXPECT_TRUE(check.normal.IsEqual(f.normal));
}

TEST(FacetTest, SetZRecomputesTheNormal)
{
    Facet f = MakeFacet({0, 0, 1}, {1, 0, 5}, {0, 1, 9});
    // The three heights 1, 5 and 9 all become 3, so the triangle lies flat and its normal must
    // point straight up.
    f.SetZ(3.0, true);
    EXPECT_EQ(f.vertex[1].z, 3.0);
    EXPECT_TRUE(f.normal.IsEqual(Point3D(0, 0, 1)));
}

TEST(Facet2DTest, ContainsOnlyStrictlyInside)
{
    Facet2D f;
    const Point2D a(0, 0), b(4, 0), c(0, 4);
    f.Set(&a, &b, &c);
    // Points on the border belong to no side here, unlike in Polygon2D::ContainsPoint, which
    // assigns some edges to the polygon. Two facets sharing an edge therefore both exclude its
    // points.
    EXPECT_TRUE(f.Contains({1, 1}));
    EXPECT_FALSE(f.Contains({2, 0})) << "on an edge";
    EXPECT_FALSE(f.Contains({0, 0})) << "a vertex";
    EXPECT_FALSE(f.Contains({3, 3}));
}

TEST(Facet2DTest, OrientationAndPartialSet)
{
    Facet2D f;
    const Point2D a(0, 0), b(1, 0), c(0, 1);
    // The points run counter-clockwise but clockwise is asked for, so the last two are exchanged:
    // the order becomes a, c, b and the doubled area -1.
    f.SetOriented(&a, &b, &c, false);
    EXPECT_FALSE(f.IsCounterClockwise());
    EXPECT_TRUE(f.vertex[1].IsEqual(c));
    EXPECT_DOUBLE_EQ(f.DoubleSignedArea(), -1.0);
    const Point2D d(5, 5);
    // A null pointer leaves that vertex as it was. Only the middle one changes, so b is still last
    // from the exchange above.
    f.Set(nullptr, &d, nullptr);
    EXPECT_TRUE(f.vertex[0].IsEqual(a));
    EXPECT_TRUE(f.vertex[1].IsEqual(d));
    EXPECT_TRUE(f.vertex[2].IsEqual(b));
}

} // namespace
} // namespace kx
