/*
 * Exercises a segment whose area is either its box or a set of nested polygons, depending on
 * SetFreeform. Polygons come from AddShapedPolygon, AddPointNear, direct point edits or
 * ImportFile; UpdatePolygonNesting then sorts them into outlines and holes, which ContainsXY uses
 * to decide whether a point lies in the material. The bounds minX to maxY are checked after edits,
 * deletions, transforms and imports, as they have to follow the polygons. Copies and deletions are
 * checked for the pointers that polygons hold to their inner polygons. Imports are judged by
 * result code, polygon count, bounds and sample points.
 */
#include "geometry/FreeformSegment.h"

#include "geometry/TransformationMatrix.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace kx {
namespace {

std::string Data(const std::string& name) { return kxtest::DataFile("geometry2d/" + name).string(); }

// Adds an axis-parallel square and returns the segment's own polygon, so tests can compare the
// pointer with GetPolygon and GetInner. The bounds follow without a further call: squares from 0
// to 10 and from 20 to 25 give maxX 25. Corners start at (x0, y0) and go on to (x0 + size, y0),
// which the point indices in later tests rely on.
Polygon2D* Square(FreeformSegment& segment, double x0, double y0, double size)
{
    return segment.AddShapedPolygon("RECTANGLE", x0, y0, x0 + size, y0 + size, 0, true);
}

struct PointCase {
    const char* what;
    double x, y;
    bool inside;
};

TEST(FreeformSegment, OutlinesAndHolesAlternateWithDepth)
{
    FreeformSegment segment;
    segment.SetFreeform(true);
    Polygon2D* outer = Square(segment, 0, 0, 10);
    Polygon2D* hole = Square(segment, 2, 2, 6);
    Polygon2D* island = Square(segment, 4, 4, 2);
    // States and inner lists are worked out here from the polygons' positions, so this comes after
    // the last square is added and before anything is asked about nesting.
    segment.UpdatePolygonNesting();
    EXPECT_EQ(outer->GetNestState(), Polygon2D::kNestOutline);
    EXPECT_EQ(hole->GetNestState(), Polygon2D::kNestHole);
    EXPECT_EQ(island->GetNestState(), Polygon2D::kNestOutline);
    EXPECT_TRUE(outer->HasInner(hole));
    EXPECT_FALSE(outer->HasInner(island)); // only direct contents remain

    // Along y = 5 the squares span 0 to 10, 2 to 8 and 4 to 6. A polygon owns its right edge but
    // not its left one, so the material covers x above 0 up to 2, above 4 up to 6, and above 8 up
    // to 10. Two polygons sharing an edge therefore never both claim a point on it.
    const PointCase cases[] = {
        {"between outline and hole", 1, 1, true},
        {"inside the hole", 3, 3, false},
        {"inside the island", 5, 5, true},
        {"outside", 11, 5, false},
        {"on the outline's right edge", 10, 5, true},
        {"on the outline's left edge", 0, 5, false},
        {"on the hole's left edge: not the hole's", 2, 5, true},
        {"on the hole's right edge: the hole's", 8, 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(segment.ContainsXY(c.x, c.y), c.inside) << c.what;
}

TEST(FreeformSegment, BoxDecidesWhenNotFreeform)
{
    FreeformSegment segment;
    // The box runs from (0, 0, -5) to (20, 20, 5), and the polygon lies wholly outside it, so the
    // two ways of deciding give opposite answers for both points.
    segment.Set(0, 0, -5, 20, 20, 5, 0, 360, false);
    segment.AddShapedPolygon("RECTANGLE", 100, 100, 110, 110, 0, false);
    EXPECT_TRUE(segment.ContainsXY(10, 10));
    EXPECT_FALSE(segment.ContainsXY(105, 105));
    segment.SetFreeform(true);
    segment.UpdatePolygonNesting();
    EXPECT_FALSE(segment.ContainsXY(10, 10));
    EXPECT_TRUE(segment.ContainsXY(105, 105));
}

TEST(FreeformSegment, LonePolygonIsAnOutlineAgainAfterTheOthersGo)
{
    FreeformSegment segment;
    segment.SetFreeform(true);
    Square(segment, 0, 0, 10);
    Polygon2D* inner = Square(segment, 2, 2, 2);
    segment.UpdatePolygonNesting();
    ASSERT_EQ(inner->GetNestState(), Polygon2D::kNestHole);
    segment.DeletePolygon(0);
    // The remaining square was marked as a hole while the outer one existed. Nesting has to be
    // worked out again, and must reset that state, or (3, 3) would count as outside. Deleting
    // index 0 has also moved the square from index 1 to 0.
    segment.UpdatePolygonNesting();
    EXPECT_EQ(segment.GetPolygon(0)->GetNestState(), Polygon2D::kNestOutline);
    EXPECT_TRUE(segment.ContainsXY(3, 3));
}

TEST(FreeformSegment, DeletingAPolygonShrinksTheBoundsItDefined)
{
    FreeformSegment segment;
    segment.SetFreeform(true);
    Square(segment, 0, 0, 10);
    Square(segment, 20, 0, 5);
    Square(segment, 2, 2, 2);
    EXPECT_EQ(segment.maxX, 25);
    segment.DeletePolygon(2); // inner: unchanged
    EXPECT_EQ(segment.maxX, 25);
    EXPECT_EQ(segment.minX, 0);
    // The square from 20 to 25 alone set maxX, so the bounds must be taken again from what is
    // left: 0 to 10.
    segment.DeletePolygon(1);
    EXPECT_EQ(segment.maxX, 10);
    segment.DeletePolygon(5);  // out of range: nothing
    segment.DeletePolygon(-1); // likewise
    EXPECT_EQ(segment.GetNumPolygons(), 1);
    EXPECT_THROW(segment.GetPolygon(1), std::out_of_range);
    // DeletePolygon ignores -1, but GetPolygon accepts it; with one polygon left it yields that
    // one, while an index past the end throws.
    EXPECT_EQ(segment.GetPolygon(-1), segment.GetPolygon(0));
}

TEST(FreeformSegment, DeletingAPolygonLeavesNoPointerToIt)
{
    FreeformSegment segment;
    segment.SetFreeform(true);
    Polygon2D* outer = Square(segment, 0, 0, 10);
    Square(segment, 2, 2, 2);
    Polygon2D* other = Square(segment, 6, 6, 2);
    segment.UpdatePolygonNesting();
    segment.DeletePolygon(1);
    // UpdatePolygonNesting is deliberately not called after the deletion: the outer square's list
    // must already have lost the deleted hole, and ContainsXY must work with what remains.
    ASSERT_EQ(outer->GetInner().size(), 1u);
    EXPECT_EQ(outer->GetInner()[0], other);
    EXPECT_TRUE(segment.ContainsXY(3, 3));
    EXPECT_FALSE(segment.ContainsXY(7, 7)); // the other hole stays one
}

TEST(FreeformSegment, PointEditsKeepTheBounds)
{
    FreeformSegment segment;
    segment.SetFreeform(true);
    Polygon2D* p = Square(segment, 0, 0, 10);
    // Corner 2 moves from (10, 10) to (15, 12) and alone sets both maxima. Once it is deleted, the
    // corners (10, 0) and (0, 10) bring them back to 10.
    segment.MovePolygonPoint(p, p->GetPoint(2), 15, 12, true);
    EXPECT_EQ(segment.maxX, 15);
    EXPECT_EQ(segment.maxY, 12);
    segment.DeletePointObject(p, p->GetPoint(2));
    EXPECT_EQ(segment.maxX, 10);
    EXPECT_EQ(segment.maxY, 10);
    segment.DeletePolygonPoint(0, 9); // out of range: nothing
    EXPECT_EQ(p->GetCount(), 3);
    segment.TranslatePolygon(p, 5, 0, true);
    EXPECT_EQ(segment.minX, 5);
    // Moves the whole segment, polygons included: minX goes from 5 to 6 and the first corner's y
    // from 0 to 1.
    segment.Translate(1, 1, 1);
    EXPECT_EQ(segment.minX, 6);
    EXPECT_EQ(p->GetPoint(0)->y, 1);
}

TEST(FreeformSegment, AddPointNearGoesOntoTheNearestEdge)
{
    FreeformSegment segment;
    Point2D* point = nullptr;
    Polygon2D* polygon = nullptr;
    // With no polygon to attach to, a new one is made holding just this point. Both pointers are
    // set by the call.
    segment.AddPointNear(1, 1, point, polygon);
    ASSERT_EQ(segment.GetNumPolygons(), 1);
    EXPECT_EQ(polygon->GetCount(), 1);

    FreeformSegment two;
    Square(two, 0, 0, 10);
    Polygon2D* right = Square(two, 20, 0, 10);
    two.AddPointNear(29, 5, point, polygon); // projects onto the right square's right edge
    EXPECT_EQ(polygon, right);
    // The right edge joins corner 1 at (30, 0) to corner 2 at (30, 10). The new point goes between
    // them, taking index 2 and moving the later corners up by one.
    EXPECT_EQ(right->IndexOf(point), 2);
    two.AddPointNear(40, 40, point, polygon); // projects onto no edge: beside the nearest point
    EXPECT_EQ(polygon, right);
    // The nearest point is the corner (30, 10), which picks the polygon, but the new point keeps
    // its own position and so widens the bounds to 40.
    EXPECT_EQ(two.maxX, 40);
}

TEST(FreeformSegment, NearestPointTellsWhetherItMayGo)
{
    FreeformSegment segment;
    int i = -1, j = -1;
    // Zero means there is no point at all. Otherwise i and j receive the polygon and the point,
    // and the result tells how much is left around it: 3 for a triangle that is the only polygon,
    // 2 for a triangle beside another polygon, 1 for a corner of a polygon with more than three
    // points.
    EXPECT_EQ(segment.FindNearestPoint(0, 0, i, j), 0);
    Polygon2D* triangle = segment.AddPolygon();
    triangle->AddPoint(0, 0);
    triangle->AddPoint(1, 0);
    triangle->AddPoint(0, 1);
    EXPECT_EQ(segment.FindNearestPoint(0.9, 0.1, i, j), 3);
    EXPECT_EQ(j, 1);
    Square(segment, 5, 5, 1);
    EXPECT_EQ(segment.FindNearestPoint(0.9, 0.1, i, j), 2);
    EXPECT_EQ(segment.FindNearestPoint(6, 6.1, i, j), 1);
    EXPECT_EQ(i, 1);
    Polygon2D* found = nullptr;
    // Neither SetFreeform nor UpdatePolygonNesting was called, so the search must work from the
    // outlines alone.
    EXPECT_TRUE(segment.FindPolygonAt(5.5, 5.5, found));
    EXPECT_EQ(found, segment.GetPolygon(1));
    EXPECT_FALSE(segment.FindPolygonAt(3, 3, found));
}

TEST(FreeformSegment, CopyNamesItsOwnPolygonsInTheNesting)
{
    auto source = std::make_unique<FreeformSegment>();
    source->SetFreeform(true);
    Square(*source, 0, 0, 10);
    Square(*source, 2, 2, 2);
    source->UpdatePolygonNesting();

    FreeformSegment copy;
    copy.CopyFrom(*source);
    EXPECT_TRUE(copy.IsEqual(*source));
    ASSERT_EQ(copy.GetPolygon(0)->GetInner().size(), 1u);
    // The inner list holds pointers, so a plain copy of it would still name the source's polygon.
    // It has to be mapped to the copy's polygon at the same index.
    EXPECT_EQ(copy.GetPolygon(0)->GetInner()[0], copy.GetPolygon(1));
    EXPECT_FALSE(copy.GetPolygon(0)->GetTriangles().empty());

    // A copy that is not freeform keeps the nesting too, naming its own.
    source->SetFreeform(false);
    FreeformSegment boxCopy;
    boxCopy.CopyFrom(*source);
    EXPECT_EQ(boxCopy.GetPolygon(0)->GetInner()[0], boxCopy.GetPolygon(1));
    // With the source gone, any pointer still leading to its polygons would dangle. The nesting is
    // not worked out again before ContainsXY, so the answers rest on the copied lists.
    source.reset();
    boxCopy.SetFreeform(true);
    EXPECT_FALSE(boxCopy.ContainsXY(3, 3));
    EXPECT_TRUE(boxCopy.ContainsXY(1, 1));

    FreeformSegment other;
    other.CopyFrom(boxCopy);
    // The corner moves from (2, 2) to (2.5, 2), well inside the outer square. The bounds stay 0 to
    // 10, so IsEqual has to compare the points to notice.
    other.MovePolygonPoint(other.GetPolygon(1), other.GetPolygon(1)->GetPoint(0), 2.5, 2, false);
    EXPECT_FALSE(other.IsEqual(boxCopy));
}

TEST(FreeformSegment, ImportsOutlinesFrom2DFiles)
{
    kxtest::TempDir dir;
    kxtest::WriteFileBytes(dir / "model.stl", "solid x\nendsolid x\n");
    kxtest::WriteFileBytes(dir / "plain.dxf", "no sections here\n");
    kxtest::WriteFileBytes(dir / "plain.eps", "%!PS\n100 100 m\n");
    const std::string stl = (dir / "model.stl").string();
    const std::string plainDxf = (dir / "plain.dxf").string();
    const std::string plainEps = (dir / "plain.eps").string();
    const std::string missing = (dir / "gone.dxf").string();
    // Has no extension and is never created, yet must give kImportNot2DFile and not
    // kImportMissing: the name is judged before the file is looked for.
    const std::string noExtension = (dir / "drawing").string();
    struct Case {
        const std::string path;
        int result;
        int polygons;
    };
    // Polygons are counted after joining pieces end to start: the three curves of curves.eps form
    // one chain and so one polygon. Files that are recognised but enclose no area give
    // kImportNoOutline, those failing the format check kImportBadFormat.
    const Case cases[] = {
        {Data("closed_polyline.dxf"), FreeformSegment::kImportDone, 1},
        {Data("circle_and_square.dxf"), FreeformSegment::kImportDone, 2},
        {Data("curves.eps"), FreeformSegment::kImportDone, 1},
        {Data("segment_cad_r2000.dxf"), FreeformSegment::kImportDone, 3},
        {Data("segment_drawing_program.eps"), FreeformSegment::kImportDone, 2},
        {Data("lwpolyline_bulge_closed.dxf"), FreeformSegment::kImportDone, 1},
        // A single line, and a line with a circle of radius 0: no area.
        {Data("crlf_empty_values.dxf"), FreeformSegment::kImportNoOutline, 0},
        {Data("truncated.dxf"), FreeformSegment::kImportNoOutline, 0},
        {Data("binary.dxf"), FreeformSegment::kImportBadFormat, 0},
        {Data("empty.dxf"), FreeformSegment::kImportBadFormat, 0},
        {Data("empty.eps"), FreeformSegment::kImportBadFormat, 0},
        {Data("two_point_polyline.dxf"), FreeformSegment::kImportNoOutline, 0},
        {Data("mesh_only.dxf"), FreeformSegment::kImportNoOutline, 0},
        {Data("example_without_switch.eps"), FreeformSegment::kImportNoOutline, 0},
        {Data("no_entities.dxf"), FreeformSegment::kImportBadFormat, 0},
        {plainDxf, FreeformSegment::kImportBadFormat, 0},
        {plainEps, FreeformSegment::kImportBadFormat, 0},
        {missing, FreeformSegment::kImportMissing, 0},
        {stl, FreeformSegment::kImportNot2DFile, 0},
        {noExtension, FreeformSegment::kImportNot2DFile, 0},
    };
    for (const auto& c : cases) {
        FreeformSegment segment;
        EXPECT_EQ(segment.ImportFile(nullptr, c.path, false), c.result) << c.path;
        EXPECT_EQ(segment.GetNumPolygons(), c.polygons) << c.path;
    }
}

// Drawings as other programs save them: a CAD file with handles, subclass
// markers, right-aligned codes and CRLF ends, whose outline repeats a vertex
// and whose triangle is three loose lines; an illustration program's EPS
// with a prolog, closed and filled paths and a curve.
TEST(FreeformSegment, ImportedDrawingsOfOtherProgramsBoundTheSegment)
{
    struct Probe {
        double x, y;
        bool inside;
    };
    // PostScript counts in points of 1/72 inch (the reader rounds the factor).
    const double point = 25.4 / 72.0;
    struct Case {
        std::string file;
        double unit;
        double minX, minY, maxX, maxY;
        std::vector<int> smallPolygons; // the point counts of polygons below 8 points
        std::vector<Probe> probes;
    } cases[] = {
        {"segment_cad_r2000.dxf", 1.0, 0, 0, 100, 40, {4, 3},
         {{5, 5, true}, {20, 20, false}, {20, 26, true}, {90, 10, true}, {70, 10, false}, {99, 20, false}}},
        {"segment_drawing_program.eps", point, -10, -10, 110, 80, {4},
         {{-5, -5, true}, {25, 25, false}, {36, 30, false}, {39.5, 39.5, true}, {20.5, 39.5, false}, {111, 0, false}}},
    };
    for (const Case& c : cases) {
        FreeformSegment segment;
        ASSERT_EQ(segment.ImportFile(nullptr, Data(c.file), false), FreeformSegment::kImportDone) << c.file;
        // The tolerance leaves room for the rounded point factor: over 110 points it shifts a
        // bound by only about 2.4e-8 mm.
        EXPECT_NEAR(segment.minX, c.minX * c.unit, 1e-6) << c.file;
        EXPECT_NEAR(segment.minY, c.minY * c.unit, 1e-6) << c.file;
        EXPECT_NEAR(segment.maxX, c.maxX * c.unit, 1e-6) << c.file;
        EXPECT_NEAR(segment.maxY, c.maxY * c.unit, 1e-6) << c.file;
        std::vector<int> small;
        for (int i = 0; i < segment.GetNumPolygons(); ++i) {
            const Polygon2D& polygon = *segment.GetPolygon(i);
            // Polygons with more points come from flattened curves. Their counts depend on how
            // finely curves are split, so only the straight-edged ones are compared, in import
            // order.
            if (polygon.GetCount() < 8)
                small.push_back(polygon.GetCount());
            // NextIndex wraps from the last point to the first, so a closing point that repeats
            // the start is caught as well as a doubled vertex.
            for (int j = 0; j < polygon.GetCount(); ++j)
                EXPECT_FALSE(polygon.GetPoint(j)->IsEqual(*polygon.GetPoint(polygon.NextIndex(j))))
                    << c.file << " polygon " << i << " point " << j;
        }
        EXPECT_EQ(small, c.smallPolygons) << c.file;
        segment.SetFreeform(true);
        segment.UpdatePolygonNesting();
        for (const Probe& p : c.probes)
            EXPECT_EQ(segment.ContainsXY(p.x * c.unit, p.y * c.unit), p.inside) << c.file << " " << p.x << " " << p.y;
    }
}

TEST(FreeformSegment, ImportedOutlineRepeatsNoPoint)
{
    FreeformSegment segment;
    // Gives the segment a box that differs from the drawing. The import must replace the x range
    // -1 to 1 by 0 to 10, not merge the two, and leave the z range alone, as a flat drawing has no
    // height.
    segment.Set(-1, -1, 0, 1, 1, 3, 0, 360, false);
    ASSERT_EQ(segment.ImportFile(nullptr, Data("closed_polyline.dxf"), false), FreeformSegment::kImportDone);
    const Polygon2D& square = *segment.GetPolygon(0);
    ASSERT_EQ(square.GetCount(), 4);
    // Index -1 is the last point, so this compares the two ends of the outline.
    EXPECT_FALSE(square.GetPoint(0)->IsEqual(*square.GetPoint(-1)));
    EXPECT_EQ(segment.minX, 0);
    EXPECT_EQ(segment.maxX, 10);
    EXPECT_EQ(segment.maxZ, 3);

    // A circle's chain ends on its start only to rounding; that end goes too.
    FreeformSegment circle;
    ASSERT_EQ(circle.ImportFile(nullptr, Data("circle_and_square.dxf"), false), FreeformSegment::kImportDone);
    const Polygon2D& ring = *circle.GetPolygon(0);
    EXPECT_FALSE(ring.GetPoint(0)->IsEqual(*ring.GetPoint(-1)));
    for (int i = 0; i + 1 < ring.GetCount(); ++i)
        EXPECT_FALSE(ring.GetPoint(i)->IsEqual(*ring.GetPoint(i + 1))) << i;

    // Imported, nested and triangulated, the circle is a hole of the square.
    circle.SetFreeform(true);
    circle.UpdatePolygonNesting();
    // Comes after the nesting, because the outline's triangles have to leave out its holes.
    circle.TriangulatePolygons();
    EXPECT_FALSE(circle.ContainsXY(5, 5));
    EXPECT_TRUE(circle.ContainsXY(1, 1));
    const Polygon2D& outline = *circle.GetPolygon(1);
    EXPECT_EQ(outline.GetNestState(), Polygon2D::kNestOutline);
    // A hole is joined to its outline by a cut whose two ends count twice, adding 2 corners, and a
    // polygon of n corners splits into n - 2 triangles. For a ring of 20 points that is 4 + 20 + 2
    // - 2 = 24.
    EXPECT_EQ(static_cast<int>(outline.GetTriangles().size()), 4 + ring.GetCount() + 2 - 2);
}

TEST(FreeformSegment, ImportOfAHugeFileReportsItsSize)
{
    kxtest::TempDir dir;
    const auto path = dir / "huge.dxf";
    kxtest::WriteFileBytes(path, "0\nSECTION\n2\nENTITIES\n");
    // Grows the file to 2147483648 bytes, one more than a signed 32-bit size can hold, without
    // writing that content. The start still looks like a drawing, and the size must be what is
    // reported.
    std::filesystem::resize_file(path, std::uint64_t{1} << 31);
    FreeformSegment segment;
    EXPECT_EQ(segment.ImportFile(nullptr, path.string(), false), FreeformSegment::kImportTooLarge);
}

TEST(FreeformSegment, TransformMovesThePolygonsAndTheBounds)
{
    FreeformSegment segment;
    segment.SetFreeform(true);
    Square(segment, 0, 0, 10);
    TransformationMatrix m;
    // The square 0 to 10 moves to x 5 to 15, doubles to x 10 to 30 and y 0 to 20, then turns by 90
    // degrees, which takes (x, y) to (-y, x): x -20 to 0, y 10 to 30. Another order would give
    // other bounds.
    m.SetTranslateScaleRotate(2, 2, 1, 0, 0, 90, 5, 0, 0); // moved, doubled, then turned
    segment.Transform(m);
    EXPECT_NEAR(segment.minX, -20, 1e-9);
    EXPECT_NEAR(segment.maxX, 0, 1e-9);
    EXPECT_NEAR(segment.minY, 10, 1e-9);
    EXPECT_NEAR(segment.maxY, 30, 1e-9);
    EXPECT_TRUE(segment.ContainsXY(-10, 20));
    EXPECT_FALSE(segment.ContainsXY(5, 5));
}

TEST(FreeformSegment, ImportInInchesScalesTheOutline)
{
    FreeformSegment segment;
    ASSERT_EQ(segment.ImportFile(nullptr, Data("closed_polyline.dxf"), true), FreeformSegment::kImportDone);
    // The same file ends at 10 when read as millimetres; 10 inches are 10 * 25.4 = 254.
    EXPECT_DOUBLE_EQ(segment.maxX, 254.0);
}

} // namespace
} // namespace kx
