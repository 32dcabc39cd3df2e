/*
 * Checks plain boxes, segment boxes that add an angle range, and solid blocks against numbers
 * worked out by hand. The tests share no objects: each builds its own, applies operations in
 * sequence and reads the limits back, so a later expectation often depends on the calls before it.
 * Blocks that are to give triangles come from MakeBlock and write them into a Geometry, which
 * ExpectOutwardFacets then walks. Results of trigonometry get a small tolerance.
 */
#include "geometry/BoundingBox.h"

#include "geometry/Geometry.h"
#include "geometry/TransformationMatrix.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace kx {
namespace {

void ExpectPoint(const Point2D& p, double x, double y, const char* what)
{
    EXPECT_NEAR(p.x, x, 1e-9) << what;
    EXPECT_NEAR(p.y, y, 1e-9) << what;
}

TEST(BoundingBoxTest, NewBoxIsTheOriginNotAnEmptyBox)
{
    BoundingBox box;
    box.Extend(Point3D(5, 5, 5));
    EXPECT_EQ(box.minX, 0.0);
    EXPECT_EQ(box.minZ, 0.0);
    EXPECT_EQ(box.maxX, 5.0);
    EXPECT_EQ(box.maxZ, 5.0);

    // SetEmpty must come before the first Extend when the box is to fit just the given points;
    // otherwise the origin stays inside, as above.
    box.SetEmpty();
    EXPECT_FALSE(box.IsValid());
    box.Extend(Point3D(5, 5, 5));
    EXPECT_TRUE(box.IsPoint());
    EXPECT_EQ(box.minY, 5.0);
    for (const Point3D* p : {&box.atMinX, &box.atMaxX, &box.atMinY, &box.atMaxY})
        EXPECT_TRUE(p->IsEqual(Point3D(5, 5, 5)));
}

TEST(BoundingBoxTest, ExtendRemembersTheWholeExtremePoints)
{
    // The box keeps the full point at which an X or Y extreme was reached. (3, -4, -1) has both
    // the largest x and the smallest y, so it is stored twice.
    BoundingBox box;
    box.SetEmpty();
    box.Extend(Point3D(0, 0, 0));
    box.Extend(Point3D(-2, 1, 7));
    box.Extend(Point3D(3, -4, -1));
    box.Extend(Point3D(-2, 9, 2));  // equal x: the first point stays atMinX
    EXPECT_TRUE(box.atMinX.IsEqual(Point3D(-2, 1, 7)));
    EXPECT_TRUE(box.atMaxX.IsEqual(Point3D(3, -4, -1)));
    EXPECT_TRUE(box.atMinY.IsEqual(Point3D(3, -4, -1)));
    EXPECT_TRUE(box.atMaxY.IsEqual(Point3D(-2, 9, 2)));
    EXPECT_EQ(box.minZ, -1.0);
    EXPECT_EQ(box.maxZ, 7.0);
}

TEST(BoundingBoxTest, ExtendWithToleranceAndCentreSnap)
{
    BoundingBox box;
    box.SetMinMax(1, 1, 1, 2, 2, 2);
    // The tolerance differs between the two ends. 1.00005 lies inside 1..2 yet replaces the
    // minimum, so the range shrinks a little; 2.00005 lies outside by as little and changes
    // nothing.
    box.ExtendX(1.00005);
    EXPECT_EQ(box.minX, 1.00005) << "a value within 1e-4 above the minimum becomes the minimum";
    EXPECT_EQ(box.atMinX.x, 1.00005);
    box.ExtendX(2.00005);
    EXPECT_EQ(box.maxX, 2.0) << "within 1e-4 above the maximum is not growth";
    box.ExtendY(3.0);
    EXPECT_EQ(box.maxY, 3.0);
    EXPECT_EQ(box.atMaxY.y, 3.0);

    BoundingBox centred;
    // The middle of -3 and 3.00005 is 0.000025, which CentreX returns as exactly 0; the size is
    // not rounded this way.
    centred.SetMinMax(-3, -3, -3, 3.00005, 5, 3);
    EXPECT_EQ(centred.CentreX(), 0.0);
    EXPECT_DOUBLE_EQ(centred.CentreY(), 1.0);
    EXPECT_DOUBLE_EQ(centred.SizeX(), 6.00005);
}

TEST(BoundingBoxTest, GrowInflateAndUnion)
{
    BoundingBox box;
    box.SetMinMax(0, 0, 0, 1, 1, 1);
    // The margins go in pairs, minimum then maximum, for X, Y and Z. So minX = 0 - 1, minY = 0 - 2
    // and maxZ = 1 + 3.
    box.Grow(1, -5, 2, 0, 0, 3);
    EXPECT_EQ(box.minX, -1.0);
    EXPECT_EQ(box.maxX, 1.0) << "a margin that is not positive counts as 0";
    EXPECT_EQ(box.minY, -2.0);
    EXPECT_EQ(box.maxZ, 4.0);
    box.Inflate(-1.0);
    EXPECT_EQ(box.minX, -1.0);
    box.Inflate(0.5);
    EXPECT_EQ(box.minX, -1.5);
    EXPECT_EQ(box.maxZ, 4.5);

    BoundingBox other;
    other.SetMinMax(-10, 0, 0, 0, 20, 0);
    box.Union(other);
    EXPECT_EQ(box.minX, -10.0);
    EXPECT_EQ(box.maxY, 20.0);
    EXPECT_EQ(box.maxX, 1.5);
}

TEST(BoundingBoxTest, MirrorYExchangesTheYExtremes)
{
    BoundingBox box;
    box.SetMinMax(0, 1, 0, 4, 3, 0);
    box.atMinX.Set(0, 2, 0);
    box.atMinY.Set(1, 1, 0);
    box.atMaxY.Set(2, 3, 0);
    // Mirroring about y = 0 turns 1..3 into -3..-1. The highest point (2, 3, 0) becomes the
    // lowest, (2, -3, 0), so the two remembered points must trade places as well as change sign,
    // or they would contradict the limits.
    box.MirrorY(0.0);
    EXPECT_EQ(box.minY, -3.0);
    EXPECT_EQ(box.maxY, -1.0);
    EXPECT_TRUE(box.atMinX.IsEqual(Point3D(0, -2, 0)));
    EXPECT_TRUE(box.atMinY.IsEqual(Point3D(2, -3, 0)));
    EXPECT_TRUE(box.atMaxY.IsEqual(Point3D(1, -1, 0)));
}

TEST(BoundingBoxTest, OutlineAndSideDistance)
{
    BoundingBox box;
    box.SetMinMax(0, 0, 0, 10, 5, 1);
    // The outline is the four edges with a small tolerance. (3, 4) is inside but on no edge, and
    // (11, 5) is level with the top edge but past its end.
    EXPECT_TRUE(box.IsOnOutlineXY({3, 5}));
    EXPECT_TRUE(box.IsOnOutlineXY({10 + 5e-7, 2}));
    EXPECT_FALSE(box.IsOnOutlineXY({3, 4}));
    EXPECT_FALSE(box.IsOnOutlineXY({11, 5}));
    EXPECT_EQ(box.LargestSideDistance(1, 1), 9.0);
    EXPECT_TRUE(box.ContainsPoint(Point3D(10, 5, 1)));
    EXPECT_FALSE(box.ContainsPoint(Point3D(10, 5, 1.1)));
}

TEST(BoundingBoxTest, TransformTakesTheExtentsOfTheTurnedCorners)
{
    BoundingBox box;
    box.SetMinMax(0, 0, 0, 4, 2, 1);
    TransformationMatrix m;
    // A quarter turn about Z takes (x, y) to (-y, x), so 0..4 by 0..2 becomes -2..0 by 0..4.
    m.SetRotation(0, 0, 90);
    Point3D corners[8];
    box.Transform(corners, m);
    EXPECT_NEAR(box.minX, -2.0, 1e-12);
    EXPECT_NEAR(box.maxX, 0.0, 1e-12);
    EXPECT_NEAR(box.minY, 0.0, 1e-12);
    EXPECT_NEAR(box.maxY, 4.0, 1e-12);
    EXPECT_NEAR(box.maxZ, 1.0, 1e-12);
}

TEST(BoundingBoxClipRayTest, EntryAndExitOfRays)
{
    BoundingBox box;
    box.SetMinMax(0, 0, 0, 10, 5, 0);
    struct Case {
        const char* name;
        Point2DZ ray;
        bool expected;
        Point2D entry, exit;
    };
    // The third value of a ray is its direction in radians. A ray that starts inside crosses no
    // entry side, so entry and exit both hold the point where it leaves. The slanted ray from (-1,
    // 0) rises one unit per unit of x: it meets x = 0 at y = 1 and the top y = 5 at x = 4.
    const Case cases[] = {
        {"inside toward +X", {5, 2, 0}, true, {10, 2}, {10, 2}},
        {"outside toward the box", {-5, 2, 0}, true, {0, 2}, {10, 2}},
        {"outside pointing away", {-5, 2, kPi}, false, {}, {}},
        {"on the bottom line, left of the box, up-right", {-1, 0, 0.25 * kPi}, true, {0, 1}, {4, 5}},
        {"along the bottom edge", {3, 0, 0}, true, {3, 0}, {10, 0}},
        {"inside toward +Y", {5, 1, kHalfPi}, true, {5, 5}, {5, 5}},
        {"inside toward -Y", {5, 1, -kHalfPi}, true, {5, 0}, {5, 0}},
    };
    for (const Case& c : cases) {
        Point2D entry, exit;
        EXPECT_EQ(box.ClipRay(c.ray, entry, exit), c.expected) << c.name;
        if (c.expected) {
            ExpectPoint(entry, c.entry.x, c.entry.y, c.name);
            ExpectPoint(exit, c.exit.x, c.exit.y, c.name);
        }
    }
}

TEST(SegmentBoxTest, RotarySetDerivesTheYRangeFromRadiiAndAngles)
{
    struct Case {
        double minRadius, maxRadius, minAngle, maxAngle;
        double minY, maxY;
    };
    // Y is radius times sine over the whole ring sector. From 30 to 60 degrees both sines are
    // positive, so the lowest point lies on the inner radius, 2 * sin 30 = 1, and the highest on
    // the outer one, 10 * sin 60.
    const Case cases[] = {
        {0, 10, 0, 360, -10, 10},
        {0, 10, 0, 45, 0, 10 * std::sqrt(0.5)},
        {2, 10, 90, 180, 0, 10},
        {2, 10, 180, 270, -10, 0},
        {2, 10, 30, 60, 1, 10 * std::sqrt(0.75)},
    };
    for (const Case& c : cases) {
        SegmentBox segment;
        // The Y limits 100 and 200 lie far outside each expected range, so a pass proves that the
        // rotary flag makes Set derive Y instead of storing them.
        segment.Set(-1, 100, c.minRadius, 1, 200, c.maxRadius, c.minAngle, c.maxAngle, true);
        EXPECT_NEAR(segment.minY, c.minY, 1e-9) << c.minAngle << ".." << c.maxAngle;
        EXPECT_NEAR(segment.maxY, c.maxY, 1e-9) << c.minAngle << ".." << c.maxAngle;
        EXPECT_EQ(segment.GetAngleSpan(), c.maxAngle - c.minAngle);
    }
    SegmentBox flat;
    flat.Set(-1, 100, 0, 1, 200, 10, 0, 45, false);
    EXPECT_EQ(flat.minY, 100.0);
    EXPECT_EQ(flat.maxY, 200.0);
}

TEST(SegmentBoxTest, EmptyUnionAndSnap)
{
    SegmentBox fresh;
    EXPECT_EQ(fresh.minAngle, 0.0);
    EXPECT_EQ(fresh.maxAngle, 360.0);

    SegmentBox a;
    // SetEmpty has to clear the angles too: had 0..360 remained, the union with 10..20 would still
    // be the full circle.
    a.SetEmpty();
    SegmentBox b;
    b.Set(0, 0, 0, 1, 1, 1, 10, 20, false);
    a.Union(b);
    EXPECT_TRUE(a.IsEqual(b));

    SegmentBox c;
    // Each limit is judged on its own: 10.0049 is within 0.005 of 10 and snaps, while 20.006
    // stays.
    c.Set(0.004, 0, 0, 1.0051, 1, 1, 10.0049, 20.006, false);
    c.SnapTo(b);
    EXPECT_EQ(c.minX, 0.0);
    EXPECT_EQ(c.maxX, 1.0051) << "more than 0.005 away is not snapped";
    EXPECT_EQ(c.minAngle, 10.0);
    EXPECT_EQ(c.maxAngle, 20.006);
}

// Every triangle's vertex order must turn outward (away from the solid's
// centre) and its stored normal must go with that order.
void ExpectOutwardFacets(const Geometry& mesh, const Point3D& centre, const char* what)
{
    for (std::int64_t i = 0; i < mesh.GetNumberOfFacets(); ++i) {
        Facet f;
        mesh.GetFacet(i, f);
        Facet fromVertices = f;
        fromVertices.ComputeNormal(true);
        const Point3D& n = fromVertices.normal;
        const Point3D mid((f.vertex[0].x + f.vertex[1].x + f.vertex[2].x) / 3,
                          (f.vertex[0].y + f.vertex[1].y + f.vertex[2].y) / 3,
                          (f.vertex[0].z + f.vertex[1].z + f.vertex[2].z) / 3);
        // This dot product is positive when the normal points away from the centre. It is a fair
        // test of outwardness because the blocks are convex and the centre lies inside them.
        const double out = (mid.x - centre.x) * n.x + (mid.y - centre.y) * n.y + (mid.z - centre.z) * n.z;
        const double agree = f.normal.x * n.x + f.normal.y * n.y + f.normal.z * n.z;
        ASSERT_GT(out, 0.0) << what << " triangle " << i << " turns inward";
        // On an elliptic side the radial normal a block hands over may lean
        // away from the true one; it must never point against the order.
        ASSERT_GT(agree, 0.5) << what << " triangle " << i << " runs against its normal";
    }
}

BoxSolid MakeBlock(int type, Point3D position, Point3D size)
{
    // The size comes before Place because the sideways shift depends on it, and UpdateCentre
    // follows so that the centre matches the new place. A block that is not active would add no
    // triangles.
    BoxSolid block;
    block.size = size;
    block.Place(position, 0);
    block.UpdateCentre();
    block.SetType(type);
    block.active = true;
    return block;
}

TEST(BoxSolidTest, TriangleCountsAndOrientation)
{
    struct Case {
        int type;
        std::int64_t facets;
    };
    const Case cases[] = {{0, 12}, {1, 1024}, {2, 1024}, {3, 1024}};
    const Point3D position(1, 2, 3);
    for (const Case& c : cases) {
        const BoxSolid block = MakeBlock(c.type, position, Point3D(4, 6, 2));
        Geometry mesh;
        block.AddTriangles(mesh);
        EXPECT_EQ(mesh.GetNumberOfFacets(), c.facets) << "type " << c.type;
        ExpectOutwardFacets(mesh, position, c.type == 0 ? "box" : "cylinder");
        // Blocks extend only the box of all points.
        EXPECT_FALSE(mesh.GetBoundingBox().IsValid());
        const BoundingBox all = mesh.GetAllPointsBox();
        EXPECT_GE(all.minX, -1.0 - 1e-9);
        EXPECT_LE(all.maxX, 3.0 + 1e-9);
        EXPECT_GE(all.minZ, 2.0 - 1e-9);
        EXPECT_LE(all.maxZ, 4.0 + 1e-9);
        if (c.type == 0) {
            EXPECT_EQ(mesh.GetNumberOfPoints(), 8) << "the box's corners are shared";
        }
    }
}

TEST(BoxSolidTest, InactiveBlockAndInvalidType)
{
    BoxSolid block = MakeBlock(2, Point3D(), Point3D(1, 1, 1));
    block.SetType(7);
    EXPECT_EQ(block.type, 2);
    block.SetType(-1);
    EXPECT_EQ(block.type, 2);
    block.active = false;
    Geometry mesh;
    block.AddTriangles(mesh);
    EXPECT_EQ(mesh.GetNumberOfFacets(), 0);
    EXPECT_EQ(mesh.GetNumberOfPoints(), 0);
}

TEST(BoxSolidTest, PlaceMovesTowardTheSide)
{
    struct Case {
        int side;
        double dx, dy;
    };
    // The shift is 0.4 of the size along the chosen axis: 4 of 10 in X, 2 of 5 in Y.
    const Case cases[] = {{1, -4, 0}, {2, 4, 0}, {3, 0, -2}, {4, 0, 2}, {0, 0, 0}};
    for (const Case& c : cases) {
        BoxSolid block;
        block.size.Set(10, 5, 2);
        Point3D p(1, 1, 1);
        block.Place(p, c.side);
        EXPECT_TRUE(p.IsEqual(Point3D(1 + c.dx, 1 + c.dy, 1))) << "side " << c.side;
        block.UpdateCentre();
        EXPECT_TRUE(block.centre.IsEqual(p)) << "side " << c.side;
        EXPECT_TRUE(block.corner[0].IsEqual(Point3D(p.x - 5, p.y - 2.5, 2)));
        EXPECT_TRUE(block.corner[7].IsEqual(Point3D(p.x + 5, p.y + 2.5, 0)));
    }
}

TEST(BoxSolidTest, ApplyTransformationBothWaysRestoresTheCorners)
{
    for (bool aboutCentre : {false, true}) {
        BoxSolid block = MakeBlock(0, Point3D(7, -3, 2), Point3D(4, 6, 2));
        const BoxSolid before = block;
        block.ApplyTransformation(30, -20, 75, 2, -1.5, 0.5, 10, 20, -5, aboutCentre, 1);
        // Without this check, two calls that do nothing would pass as well.
        EXPECT_FALSE(block.corner[0].IsEqual(before.corner[0]));
        block.ApplyTransformation(30, -20, 75, 2, -1.5, 0.5, 10, 20, -5, aboutCentre, -1);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(block.corner[i].x, before.corner[i].x, 1e-9) << i << (aboutCentre ? " about centre" : "");
            EXPECT_NEAR(block.corner[i].y, before.corner[i].y, 1e-9) << i;
            EXPECT_NEAR(block.corner[i].z, before.corner[i].z, 1e-9) << i;
        }
    }
}

// Each face normal must stay perpendicular to its face and point outward,
// whichever direction and scale the transformation has.
TEST(BoxSolidTest, FaceNormalsDescribeTheTransformedBox)
{
    // Three corners of each face, in the order of faceNormal; the first is the base of two edges.
    // Indices in a row share one binary digit: 1, 3 and 5 have the lowest bit set.
    const int faceCorners[6][3] = {{0, 1, 4}, {0, 1, 2}, {0, 2, 4}, {1, 3, 5}, {2, 3, 6}, {4, 5, 6}};
    for (int direction : {1, -1}) {
        BoxSolid block = MakeBlock(0, Point3D(), Point3D(2, 2, 2));
        block.centre.Set(0, 0, 0);
        // The unequal scales matter: a normal carried along like an edge would tilt off its face
        // under 3, 1, 0.5, but not under equal scales.
        block.ApplyTransformation(30, 20, 10, 3, 1, 0.5, 0, 0, 0, false, direction);
        // Corners 2 and 5 are diagonally opposite, so their midpoint stays the centre however the
        // box is turned and stretched.
        Point3D centre = Point3D::Halfway(block.corner[2], block.corner[5]);
        for (int face = 0; face < 6; ++face) {
            const Point3D& n = block.faceNormal[face];
            const Point3D& a = block.corner[faceCorners[face][0]];
            for (int k = 1; k < 3; ++k) {
                Point3D edge;
                edge.SetDifference(block.corner[faceCorners[face][k]], a);
                EXPECT_NEAR(n.x * edge.x + n.y * edge.y + n.z * edge.z, 0.0, 1e-9)
                    << "face " << face << " direction " << direction;
            }
            EXPECT_GT(n.x * (a.x - centre.x) + n.y * (a.y - centre.y) + n.z * (a.z - centre.z), 0.0)
                << "face " << face << " direction " << direction;
            EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0, 1e-12);
        }
    }
}

} // namespace
} // namespace kx
