// The angle ranges of triangles about the X axis and about a polar centre,
// and the test a slice makes against them.

#include <gtest/gtest.h>

#include <cmath>

#include "calc/AngleRangeTable.h"
#include "geometry/BoundingBox.h"
#include "geometry/Point3D.h"

namespace kx {
namespace {

// A vertex at `degrees` about X (0 on +Z, 90 on +Y, as the rotation brings
// it under the cutter) and distance r from the axis.
Point3D AboutX(double degrees, double r, double x = 0.0)
{
    const double a = degrees * kDegToRad;
    return Point3D(x, r * std::sin(a), r * std::cos(a));
}

Facet Triangle(Point3D a, Point3D b, Point3D c)
{
    Facet f;
    f.vertex[0] = a;
    f.vertex[1] = b;
    f.vertex[2] = c;
    return f;
}

BoundingBox Slice(double halfWidth)
{
    BoundingBox box;
    box.SetMinMax(0.0, -halfWidth, 0.0, 10.0, halfWidth, 0.0);
    return box;
}

TEST(AngleRangeTable, RangesAboutTheRotationAxis)
{
    const double half = 1.0;
    const double r = 20.0;
    const double m = std::asin(half / r) * kRadToDeg; // the slice's margin at r
    struct Case {
        const char* name;
        Facet triangle;
        bool full;
        double low;  // degrees, when not full
        double high;
    };
    const Case cases[] = {
        {"narrow at 90", Triangle(AboutX(88, r), AboutX(92, r, 5), AboutX(90, r, 9)), false, 88 - m, 92 + m},
        {"vertex on the axis", Triangle(Point3D(0, 0, 0), AboutX(92, r, 5), AboutX(90, r, 9)), true, 0, 0},
        {"vertex within the half-width", Triangle(AboutX(40, 0.9), AboutX(42, r, 5), AboutX(44, r, 9)), true, 0, 0},
        {"vertices 180 apart", Triangle(AboutX(10, r), AboutX(190, r, 5), AboutX(100, r, 9)), true, 0, 0},
        {"vertices about the axis", Triangle(AboutX(0, r), AboutX(120, r, 5), AboutX(240, r, 9)), true, 0, 0},
        {"across zero", Triangle(AboutX(350, r), AboutX(355, r, 5), AboutX(5, r, 9)), false, 350 - m, 5 + m},
    };
    AngleRangeTable table;
    ASSERT_TRUE(table.Allocate(1, std::uint16_t{0}, std::uint16_t{36000}, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.SetTriangleAboutX(0, c.triangle, Slice(half));
        if (c.full) {
            EXPECT_EQ(table.GetLow(0), 0);
            EXPECT_EQ(table.GetHigh(0), 36000);
            continue;
        }
        EXPECT_EQ(table.GetLow(0), static_cast<int>(std::floor(std::fmod(c.low + 360.0, 360.0) * 100)));
        EXPECT_EQ(table.GetHigh(0), static_cast<int>(std::ceil(std::fmod(c.high + 360.0, 360.0) * 100)));
    }
}

TEST(AngleRangeTable, RangeAcrossZeroIsStoredWrappedAndNeverSkipped)
{
    AngleRangeTable table;
    ASSERT_TRUE(table.Allocate(1, std::nullopt, std::nullopt, false));
    table.SetTriangleAboutX(0, Triangle(AboutX(350, 20), AboutX(355, 20, 5), AboutX(5, 20, 9)), Slice(1.0));
    EXPECT_GT(table.GetLow(0), table.GetHigh(0));
    for (int a = 0; a < 36000; a += 500)
        EXPECT_TRUE(table.Overlaps(0, static_cast<std::uint16_t>(a), static_cast<std::uint16_t>((a + 18000) % 36000)));
}

TEST(AngleRangeTable, HighReachesAFullTurnButLowNever)
{
    AngleRangeTable table;
    ASSERT_TRUE(table.Allocate(1, std::nullopt, std::nullopt, false));
    // A slice of no width: the range is that of the vertices themselves.
    table.SetTriangleAboutX(0, Triangle(AboutX(359.0, 20), AboutX(359.995, 20, 5), AboutX(359.5, 20, 9)), Slice(0.0));
    EXPECT_EQ(table.GetLow(0), 35900);
    EXPECT_EQ(table.GetHigh(0), 36000);
}

TEST(AngleRangeTable, OverlapsReachesTheAngleOrItsOpposite)
{
    AngleRangeTable table;
    ASSERT_TRUE(table.Allocate(2, std::uint16_t{0}, std::uint16_t{36000}, false));
    table.SetTriangleAboutX(1, Triangle(AboutX(88, 20), AboutX(92, 20, 5), AboutX(90, 20, 9)), Slice(1.0));
    struct Case {
        int angle;
        bool expected;
    };
    for (const Case c : {Case{9000, true}, Case{27000, true}, Case{0, false}, Case{18000, false}, Case{8500, false},
                         Case{8700, true}, Case{9300, true}, Case{26800, true}, Case{26400, false}}) {
        SCOPED_TRACE(c.angle);
        const auto opposite = static_cast<std::uint16_t>((c.angle + 18000) % 36000);
        EXPECT_EQ(table.Overlaps(1, static_cast<std::uint16_t>(c.angle), opposite), c.expected);
        // The full range reaches every pair.
        EXPECT_TRUE(table.Overlaps(0, static_cast<std::uint16_t>(c.angle), opposite));
    }
}

TEST(AngleRangeTable, RangesAboutAPolarCentreFollowTheRayAngles)
{
    // Ray angles are stored negated: a point at direction d from the centre
    // lies on the ray of angle -d.
    const Point2D centre(5.0, -3.0);
    auto at = [&](double degrees, double r) {
        const double a = degrees * kDegToRad;
        return Point3D(centre.x + r * std::cos(a), centre.y + r * std::sin(a), 4.0);
    };
    AngleRangeTable table;
    ASSERT_TRUE(table.Allocate(3, std::nullopt, std::nullopt, false));
    table.SetTriangle(0, Triangle(at(30, 10), at(32, 12), at(34, 11)), Slice(0.5), &centre);
    // Each vertex has its own margin: 326 at 11, 330 at 10.
    EXPECT_EQ(table.GetLow(0), static_cast<int>(std::floor((326 - std::asin(0.5 / 11) * kRadToDeg) * 100)));
    EXPECT_EQ(table.GetHigh(0), static_cast<int>(std::ceil((330 + std::asin(0.5 / 10) * kRadToDeg) * 100)));
    EXPECT_TRUE(table.Overlaps(0, 36000 - 3200, 18000 - 3200));
    EXPECT_FALSE(table.Overlaps(0, 3200, 21200));
    // A vertex at the centre reaches every ray.
    table.SetTriangle(1, Triangle(Point3D(centre.x, centre.y, 0), at(32, 12), at(34, 11)), Slice(0.5), &centre);
    EXPECT_EQ(table.GetLow(1), 0);
    EXPECT_EQ(table.GetHigh(1), 36000);
    // So does a triangle about the centre.
    table.SetTriangle(2, Triangle(at(0, 10), at(120, 10), at(240, 10)), Slice(0.5), &centre);
    EXPECT_EQ(table.GetHigh(2), 36000);
}

TEST(AngleRangeTable, AllocateKeepsOrRenewsAndFills)
{
    AngleRangeTable table;
    ASSERT_TRUE(table.Allocate(4, std::uint16_t{7}, std::uint16_t{9}, false));
    EXPECT_EQ(table.GetCount(), 4);
    EXPECT_EQ(table.GetLow(3), 7);
    EXPECT_EQ(table.GetHigh(3), 9);
    table.FillHigh(100);
    EXPECT_EQ(table.GetHigh(0), 100);
    ASSERT_TRUE(table.Allocate(4, std::nullopt, std::uint16_t{5}, false));
    EXPECT_EQ(table.GetLow(2), 7); // kept
    EXPECT_EQ(table.GetHigh(2), 5);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
}

} // namespace
} // namespace kx
