/*
 * Checks the cells that the matrix builders make by their effect: points, normals and whole facets
 * are sent through a matrix and compared with values worked out by hand or by a second route. The
 * builders differ in the order of scale, rotation and translation, so most cases use values for
 * which another order gives another result. Products follow the row-vector rule: in Multiply(a, b)
 * the effect of a comes first, then that of b. Angles are in degrees, except in
 * SetFromVRMLTransform, which takes radians.
 */
#include "geometry/TransformationMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace kx {
namespace {

// The default tolerance leaves room for the rounding of a few sines and products. Callers whose
// two routes differ more, such as recomputed normals, pass a wider one.
void ExpectPoint(const Point3D& p, double x, double y, double z, const std::string& what, double eps = 1e-12)
{
    EXPECT_NEAR(p.x, x, eps) << what;
    EXPECT_NEAR(p.y, y, eps) << what;
    EXPECT_NEAR(p.z, z, eps) << what;
}

// Transform changes its argument in place. Taking the point by value leaves the caller's point as
// it was, so one start point can serve several checks.
Point3D Moved(const TransformationMatrix& m, Point3D p)
{
    m.Transform(p);
    return p;
}

// The identity flag is kept apart from the cells. Code that sets the cells back with SetIdentity
// must also call SetIdentityFlag if IsIdentity is to be true again.
TEST(TransformationMatrixTest, IdentityFlagOnlyChangesAsDocumented)
{
    TransformationMatrix m;
    EXPECT_TRUE(m.IsIdentity());
    m.SetIdentity();
    EXPECT_TRUE(m.IsIdentity());
    m.SetRotationX(10);
    EXPECT_FALSE(m.IsIdentity());
    m.SetIdentity();
    EXPECT_FALSE(m.IsIdentity()) << "SetIdentity leaves the flag as it was";
    m.SetIdentityFlag();
    EXPECT_TRUE(m.IsIdentity());
    ExpectPoint(Moved(m, Point3D(1, 2, 3)), 1, 2, 3, "identity cells");
}

// A positive angle turns counter-clockwise seen from the tip of the axis, and the turns are made
// about X, then Y, then Z. In the fourth case Y first would leave +Y in place and X would then
// take it to +Z, not +X.
TEST(TransformationMatrixTest, RotationsTurnByTheRightHandRule)
{
    struct Case {
        double ax, ay, az;
        Point3D from, to;
    };
    const Case cases[] = {
        {90, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {0, 90, 0, {0, 0, 1}, {1, 0, 0}},
        {0, 0, 90, {1, 0, 0}, {0, 1, 0}},
        // X first, then Y: +Y goes to +Z, which then goes to +X.
        {90, 90, 0, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        TransformationMatrix m;
        m.SetRotation(c.ax, c.ay, c.az);
        ExpectPoint(Moved(m, c.from), c.to.x, c.to.y, c.to.z, "rotation");
    }
    TransformationMatrix x;
    x.SetRotationX(90);
    // The part along the axis, 5, stays, and +Z goes to -Y.
    ExpectPoint(Moved(x, Point3D(5, 0, 1)), 5, -1, 0, "SetRotationX");
}

// The matrices and the point rotations of the points turn the same way.
TEST(TransformationMatrixTest, AgreesWithPointRotations)
{
    const Point3D start(1.5, -2.0, 0.7);
    TransformationMatrix m;
    // Three different angles, one of them negative, so that a swapped axis, order or sign on
    // either side shows in the result.
    m.SetRotation(25, -40, 130);
    Point3D p = start;
    p.RotateAboutX(25);
    p.RotateAboutY(-40);
    p.RotateAboutZ(130);
    const Point3D q = Moved(m, start);
    ExpectPoint(q, p.x, p.y, p.z, "rotation sense", 1e-12);
}

// Both calls get the same numbers: scale 2 along X, 90 degrees about Z, shift 1 along X. Only the
// order differs.
TEST(TransformationMatrixTest, CompositionOrderOfTheTwoPlacements)
{
    TransformationMatrix tsr;
    tsr.SetTranslateScaleRotate(2, 1, 1, 0, 0, 90, 1, 0, 0);
    // The origin is shifted to (1, 0, 0), scaled to (2, 0, 0) and turned to (0, 2, 0), so the
    // translation is itself scaled and turned.
    ExpectPoint(Moved(tsr, Point3D()), 0, 2, 0, "translate, scale, rotate");

    TransformationMatrix srt;
    srt.SetScaleRotateTranslate(2, 1, 1, 0, 0, 90, 1, 0, 0);
    ExpectPoint(Moved(srt, Point3D()), 1, 0, 0, "scale, rotate, translate");
    // (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and then shifted to (1, 2, 0); the
    // shift stays as given.
    ExpectPoint(Moved(srt, Point3D(1, 0, 0)), 1, 2, 0, "scale, rotate, translate");
}

TEST(TransformationMatrixTest, InverseUndoesThePlacement)
{
    struct Case {
        double sx, sy, sz, ax, ay, az, tx, ty, tz;
    };
    const Case cases[] = {
        {2, 1, 1, 0, 0, 90, 1, 0, 0},
        {-1, 2.5, 0.25, 30, -45, 170, 10, -20, 3},
        {0.5, -0.5, -3, -90, 12, 0, 0, 0, -7},
    };
    for (const Case& c : cases) {
        TransformationMatrix forward;
        forward.SetTranslateScaleRotate(c.sx, c.sy, c.sz, c.ax, c.ay, c.az, c.tx, c.ty, c.tz);
        TransformationMatrix inverse;
        // The inverse builder takes the values of the forward placement and inverts them itself,
        // so callers must not negate them. The three zeros are the centre of rotation. Scales may
        // be negative, which mirrors, but a scale of 0 has no inverse.
        inverse.SetInverseTranslateScaleRotate(c.sx, c.sy, c.sz, c.ax, c.ay, c.az, 0, 0, 0, c.tx, c.ty, c.tz);
        TransformationMatrix identity;
        TransformationMatrix product;
        // Tried from both sides, so that each matrix undoes the other whichever is applied first.
        product.Multiply(forward, inverse);
        EXPECT_TRUE(product.IsEqual(&identity));
        product.Multiply(inverse, forward);
        EXPECT_TRUE(product.IsEqual(&identity));
    }
}

TEST(TransformationMatrixTest, InverseWithACentreIsTheProductOfItsFactors)
{
    const double c[3] = {1, -2, 3};
    TransformationMatrix toCentre, turnBack, fromCentre, unscale, untranslate;
    toCentre.SetScaleRotateTranslate(1, 1, 1, 0, 0, 0, c[0], c[1], c[2]);
    // Rz(-az) Ry(-ay) Rx(-ax), one turn at a time.
    TransformationMatrix rz, ry, rx, t1, t2;
    rz.SetRotation(0, 0, -50);
    ry.SetRotation(0, -20, 0);
    rx.SetRotation(-10, 0, 0);
    // The left factor acts first, so the turn about Z, made last in the forward placement, is
    // undone first.
    t1.Multiply(rz, ry);
    turnBack.Multiply(t1, rx);
    fromCentre.SetScaleRotateTranslate(1, 1, 1, 0, 0, 0, -c[0], -c[1], -c[2]);
    // The reciprocals of the scales 2, 0.25 and 1 given to the builder below.
    unscale.SetScaleRotateTranslate(0.5, 4, 1, 0, 0, 0, 0, 0, 0);
    untranslate.SetScaleRotateTranslate(1, 1, 1, 0, 0, 0, -5, -6, -7);
    TransformationMatrix expected;
    // Steps in the order they act: add the centre, turn back, subtract the centre, undo the scale,
    // undo the shift. The two temporaries take turns, so no product is written over one of its own
    // factors.
    t1.Multiply(toCentre, turnBack);
    t2.Multiply(t1, fromCentre);
    t1.Multiply(t2, unscale);
    expected.Multiply(t1, untranslate);

    TransformationMatrix m;
    m.SetInverseTranslateScaleRotate(2, 0.25, 1, 10, 20, 50, c[0], c[1], c[2], 5, 6, 7);
    EXPECT_TRUE(m.IsEqual(&expected));
}

// The arguments are, in threes, the centre, the scale orientation, the scale, the rotation and the
// translation.
TEST(TransformationMatrixTest, VRMLScaleOrientationIsUndoneExactly)
{
    const double deg = kDegToRad;
    // A uniform scale of 1 with any orientation leaves a pure rotation.
    TransformationMatrix m;
    m.SetFromVRMLTransform(0, 0, 0, 30 * deg, 40 * deg, 50 * deg, 1, 1, 1, 0, 0, 0, 0, 0, 0);
    TransformationMatrix identity;
    EXPECT_TRUE(m.IsEqual(&identity)) << "the orientation's inverse must be the true inverse";

    // Scale 2 along X, oriented by a quarter turn about Z: stretches Y.
    m.SetFromVRMLTransform(0, 0, 0, 0, 0, 90 * deg, 2, 1, 1, 0, 0, 0, 0, 0, 0);
    // The orientation is undone first, which brings +Y to +X; there it is doubled and turned back
    // to +Y, giving (0, 2, 0). +X lies across the stretched direction and keeps its length.
    ExpectPoint(Moved(m, Point3D(0, 1, 0)), 0, 2, 0, "oriented scale");
    ExpectPoint(Moved(m, Point3D(1, 0, 0)), 1, 0, 0, "oriented scale");

    // The rotation turns about the centre, then the translation follows.
    m.SetFromVRMLTransform(1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 90 * deg, 0, 0, 10);
    // (2, 0, 0) is (1, 0, 0) from the centre, turns to (0, 1, 0), becomes (1, 1, 0) with the
    // centre added back, and the translation lifts it to z = 10.
    ExpectPoint(Moved(m, Point3D(2, 0, 0)), 1, 1, 10, "centre and translation");
}

// Normals go through the inverse of the scale, since with the scale itself they would not stay
// perpendicular to the surface. The method writes back a unit normal and returns the length it had
// before that: 1 / 0.5 = 2 here.
TEST(TransformationMatrixTest, TransformNormalOfAScaledMatrix)
{
    TransformationMatrix m;
    m.SetTranslateScaleRotate(2, 2, 0.5, 0, 0, 0, 0, 0, 0);
    double nx = 0, ny = 0, nz = 1;
    EXPECT_NEAR(m.TransformNormal(nx, ny, nz), 2.0, 1e-12);
    EXPECT_NEAR(nx, 0.0, 1e-12);
    EXPECT_NEAR(ny, 0.0, 1e-12);
    EXPECT_NEAR(nz, 1.0, 1e-12);

    // The length is that of n S^-1 R for a scale followed by rotations.
    m.SetScaleRotateTranslate(4, 1, 1, 0, 0, 33, 5, 5, 5);
    nx = 1, ny = 0, nz = 0;
    // The scale 4 along X gives 1 / 4, the rotation turns the direction by 33 degrees, and the
    // translation has no influence on a normal.
    EXPECT_NEAR(m.TransformNormal(nx, ny, nz), 0.25, 1e-12);
    EXPECT_NEAR(nx, std::cos(33 * kDegToRad), 1e-12);
    EXPECT_NEAR(ny, std::sin(33 * kDegToRad), 1e-12);
}

// Whatever builder made the matrix, the transformed normal of a triangle
// must be the normal of the transformed triangle.
TEST(TransformationMatrixTest, NormalsStayPerpendicularUnderEveryBuilder)
{
    const std::vector<std::pair<const char*, std::function<void(TransformationMatrix&)>>> builders = {
        {"rotation", [](TransformationMatrix& m) { m.SetRotation(10, 20, 30); }},
        {"scale rotate translate", [](TransformationMatrix& m) { m.SetScaleRotateTranslate(3, 1, 0.2, 10, 20, 30, 1, 2, 3); }},
        {"translate scale rotate", [](TransformationMatrix& m) { m.SetTranslateScaleRotate(3, 1, 0.2, 10, 20, 30, 1, 2, 3); }},
        {"inverse", [](TransformationMatrix& m) { m.SetInverseTranslateScaleRotate(3, 1, 0.2, 10, 20, 30, 0, 0, 0, 1, 2, 3); }},
        {"VRML with scale orientation",
         [](TransformationMatrix& m) { m.SetFromVRMLTransform(1, 2, 3, 0.3, 0.5, 0.7, 3, 1, 0.2, 0.1, 0.2, 0.3, 4, 5, 6); }},
        {"product", [](TransformationMatrix& m) {
             // A turn by 45 degrees followed by a stretch of Y by 3 is a shear: the images of the
             // X and Y axes, about (0.71, 2.12) and (-0.71, 2.12), are no longer perpendicular. A
             // normal treated like a point would go wrong here.
             TransformationMatrix a, b;
             a.SetScaleRotateTranslate(1, 3, 1, 0, 0, 0, 0, 0, 0);
             b.SetRotation(0, 0, 45);
             m.Multiply(b, a);
         }},
    };
    for (const auto& [name, build] : builders) {
        TransformationMatrix m;
        build(m);
        Facet f;
        f.vertex[0].Set(0.3, -1, 2);
        f.vertex[1].Set(2, 0.5, 1);
        f.vertex[2].Set(-1, 1, 0.4);
        f.ComputeNormal(true);
        m.TransformFacet(f, true);
        // The copy has the corners already transformed, and its normal is computed anew from them,
        // which makes it independent of how TransformFacet got its own.
        Facet check = f;
        check.ComputeNormal(true);
        ExpectPoint(f.normal, check.normal.x, check.normal.y, check.normal.z, name, 1e-9);
    }
}

// Each reduced variant is valid for a turn about the axis across its plane, which leaves the third
// coordinate alone. The corners have different values on all three axes, so a coordinate changed
// by mistake is found.
TEST(TransformationMatrixTest, ReducedVariantsMatchTheFullTransformForTheirPlane)
{
    struct Case {
        const char* name;
        double ax, ay, az;
        void (TransformationMatrix::*reduced)(Facet&, bool) const;
    };
    const Case cases[] = {
        {"XY under a turn about Z", 0, 0, 35, &TransformationMatrix::TransformFacetXY},
        {"YZ under a turn about X", 35, 0, 0, &TransformationMatrix::TransformFacetYZ},
        {"XZ under a turn about Y", 0, 35, 0, &TransformationMatrix::TransformFacetXZ},
    };
    for (const Case& c : cases) {
        TransformationMatrix m;
        m.SetRotation(c.ax, c.ay, c.az);
        Facet f;
        f.vertex[0].Set(1, 2, 3);
        f.vertex[1].Set(-2, 0.5, 1);
        f.vertex[2].Set(0, -1, 4);
        f.ComputeNormal(true);
        Facet full = f;
        m.TransformFacet(full, true);
        (m.*c.reduced)(f, true);
        for (int i = 0; i < 3; ++i)
            ExpectPoint(f.vertex[i], full.vertex[i].x, full.vertex[i].y, full.vertex[i].z, c.name);
        ExpectPoint(f.normal, full.normal.x, full.normal.y, full.normal.z, c.name);
    }
    // The rotation is about Z, so x and y do not depend on z, and the plane versions must agree
    // with the full one at z = 0: x = 0.866 - 1 + 4 = 3.866. The shift of 6 along Z plays no part.
    TransformationMatrix m;
    m.SetScaleRotateTranslate(1, 1, 1, 0, 0, 30, 4, 5, 6);
    double x = 1, y = 2;
    m.Transform2D(x, y);
    const Point3D full = Moved(m, Point3D(1, 2, 0));
    EXPECT_NEAR(x, full.x, 1e-12);
    EXPECT_NEAR(y, full.y, 1e-12);
    Point2D p(1, 2);
    p.Transform(m);
    EXPECT_NEAR(p.x, full.x, 1e-12);
}

TEST(TransformationMatrixTest, EqualityAssignmentAndMultiplyInPlace)
{
    TransformationMatrix a;
    a.SetScaleRotateTranslate(2, 3, 4, 10, 20, 30, 7, 8, 9);
    EXPECT_FALSE(a.IsEqual(nullptr));
    TransformationMatrix b;
    b = a;
    EXPECT_TRUE(b.IsEqual(&a));
    // Assignment carries the identity flag along with the cells; b was an identity before it.
    EXPECT_FALSE(b.IsIdentity());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(b.Get(r, c), a.Get(r, c)) << r << "," << c;
    const TransformationMatrix copy(a);
    EXPECT_TRUE(copy.IsEqual(&a));

    TransformationMatrix other;
    other.SetRotation(5, 0, 0);
    TransformationMatrix expected;
    // Computed before a is overwritten, since the next line changes the factor.
    expected.Multiply(a, other);
    // The target is also the left factor. Writing cells straight into it would feed new values
    // into the cells still to be computed.
    a.Multiply(a, other);
    EXPECT_TRUE(a.IsEqual(&expected));

    std::vector<TransformationMatrix> perRow(3);
    perRow[1].SetRotationX(90);
    // Appends a copy of an element of the same vector, which may have to move its elements to
    // grow. The copy must own its cells and hold the values from before the move.
    perRow.push_back(perRow[1]);
    EXPECT_TRUE(perRow[3].IsEqual(&perRow[1]));
    EXPECT_FALSE(perRow[0].IsEqual(&perRow[1]));
}

// Two threads building matrices at once get the same cells as one thread.
TEST(TransformationMatrixTest, BuildersShareNothingBetweenThreads)
{
    // The values depend on the seed, and the threads run 7 seeds apart, so working storage shared
    // by the builders could mix the cells of two matrices. The X scale runs through 1, 2 and 3 and
    // is never 0, which the inverse needs.
    auto build = [](int seed, TransformationMatrix& m) {
        m.SetInverseTranslateScaleRotate(1 + seed % 3, 2, 0.5, seed, 2.0 * seed, -seed, 0, 0, 0, seed, 1, 2);
    };
    constexpr int kCount = 2000;
    // Both vectors have their full size before the threads start, and each thread writes to its
    // own, so the test itself shares no data that changes.
    std::vector<TransformationMatrix> first(kCount), second(kCount);
    std::thread a([&] {
        for (int i = 0; i < kCount; ++i)
            build(i, first[i]);
    });
    std::thread b([&] {
        for (int i = 0; i < kCount; ++i)
            build(i + 7, second[i]);
    });
    a.join();
    b.join();
    // The expected matrices are built after both joins, by one thread alone.
    for (int i = 0; i < kCount; ++i) {
        TransformationMatrix expectFirst, expectSecond;
        build(i, expectFirst);
        build(i + 7, expectSecond);
        ASSERT_TRUE(first[i].IsEqual(&expectFirst)) << i;
        ASSERT_TRUE(second[i].IsEqual(&expectSecond)) << i;
    }
}

TEST(TransformSettingsTest, DefaultsAndSetters)
{
    TransformSettings s;
    EXPECT_EQ(s.scaleY, 1.0);
    EXPECT_FALSE(s.mirrorZ);
    s.SetScale(2, 3, 4);
    s.SetMirror(true, false, true);
    s.SetRotation(10, 20, 30);
    s.SetTranslation(-1, -2, -3);
    // Mirroring is held in flags of its own: the scale stays 4 although SetMirror has set mirrorZ,
    // so code that builds a matrix has to combine the two.
    EXPECT_EQ(s.scaleZ, 4.0);
    EXPECT_TRUE(s.mirrorX);
    EXPECT_FALSE(s.mirrorY);
    EXPECT_EQ(s.rotationY, 20.0);
    EXPECT_EQ(s.translationX, -1.0);
}

} // namespace
} // namespace kx
