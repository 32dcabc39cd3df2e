/*
 * Exercises the indexed triangle mesh through its public calls: merging of equal vertices, turning
 * sense and normals, deletion, boxes and copying. Each test builds its own Geometry, so the tests
 * share no state and may run in any order. Where a change must be undone or refused, the test
 * takes a Snapshot first, acts on the mesh and compares it with a second Snapshot. Rolling back a
 * load depends on order: the facet and vertex counts are read before the load and then passed to
 * DeleteItems as the start of the tail to remove.
 */
#include "geometry/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace kx {
namespace {

// The normal defaults to zero, which the mesh takes as "none given": it then keeps the corner
// order and stores the normal it computes.
Facet MakeFacet(Point3D a, Point3D b, Point3D c, Point3D n = {})
{
    Facet f;
    f.vertex[0] = a;
    f.vertex[1] = b;
    f.vertex[2] = c;
    f.normal = n;
    return f;
}

// Everything a mesh holds, for comparing a mesh with an earlier state.
struct Snapshot {
    std::vector<Point3D> points;
    std::vector<INDEXFACET> facets;

    // The items are copied out through the checked getters, so the snapshot stays as it was when
    // the mesh changes later.
    explicit Snapshot(const Geometry& mesh)
    {
        for (std::int64_t i = 0; i < mesh.GetNumberOfPoints(); ++i) {
            Point3D p;
            mesh.GetPoint(i, p);
            points.push_back(p);
        }
        for (std::int64_t i = 0; i < mesh.GetNumberOfFacets(); ++i) {
            INDEXFACET f;
            mesh.GetFacetIndices(i, f);
            facets.push_back(f);
        }
    }

    void ExpectEqual(const Snapshot& other) const
    {
        // The sizes come first because the loops index both sides. A failed ASSERT leaves only
        // this function; the calling test goes on.
        ASSERT_EQ(points.size(), other.points.size());
        ASSERT_EQ(facets.size(), other.facets.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].x, other.points[i].x) << "vertex " << i;
            EXPECT_EQ(points[i].y, other.points[i].y) << "vertex " << i;
            EXPECT_EQ(points[i].z, other.points[i].z) << "vertex " << i;
        }
        for (std::size_t i = 0; i < facets.size(); ++i) {
            EXPECT_EQ(facets[i].index0, other.facets[i].index0) << "triangle " << i;
            EXPECT_EQ(facets[i].index1, other.facets[i].index1) << "triangle " << i;
            EXPECT_EQ(facets[i].index2, other.facets[i].index2) << "triangle " << i;
            // Only z of the normal is compared. That is enough for the strips used here, which lie
            // in a plane of constant z and have x and y of zero in their normals.
            EXPECT_EQ(facets[i].normal.z, other.facets[i].normal.z) << "triangle " << i;
        }
    }
};

// A strip of n triangles along X, as a facet stream of a file delivers it.
void AddStrip(Geometry& mesh, int n, double y = 0.0)
{
    // Two successive triangles fill one unit square: 0 and 1 cover x from 0 to 1, 2 and 3 cover x
    // from 2 to 3. Each pair shares two corners and so adds four vertices, and both kinds run
    // counterclockwise, giving the normal (0, 0, 1).
    for (int i = 0; i < n; ++i) {
        const double x = i;
        if (i % 2 == 0)
            mesh.AddFacet(MakeFacet({x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}), true);
        else
            mesh.AddFacet(MakeFacet({x, y, 0}, {x, y + 1, 0}, {x - 1, y + 1, 0}), true);
    }
}

TEST(GeometryMeshTest, TrianglesSharingAnEdgeShareTheirVertices)
{
    Geometry mesh;
    mesh.AddFacet(MakeFacet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), true);
    mesh.AddFacet(MakeFacet({1, 0, 0}, {1, 1, 0}, {0, 1, 0}), true);
    EXPECT_EQ(mesh.GetNumberOfFacets(), 2);
    EXPECT_EQ(mesh.GetNumberOfPoints(), 4);
    Facet f;
    mesh.GetFacet(1, f);
    EXPECT_TRUE(f.vertex[0].IsEqual(Point3D(1, 0, 0)));
    EXPECT_TRUE(f.vertex[2].IsEqual(Point3D(0, 1, 0)));
}

TEST(GeometryMeshTest, MergingLooksOnlyAtTheNewestVertices)
{
    struct Case {
        int verticesBetween;
        bool merged;
    };
    // The window is the newest 200 vertices, a figure the readers' speed and
    // the vertex counts of loaded files depend on.
    const Case cases[] = {{0, true}, {199, true}, {200, false}};
    for (const Case& c : cases) {
        Geometry mesh;
        mesh.AddVertex(-5, -5, -5, true);
        // The fillers differ from each other and from the probe vertex. With 199 of them the probe
        // is the 200th newest vertex and is still found; with 200 it is the 201st and is stored
        // again.
        for (int i = 0; i < c.verticesBetween; ++i)
            mesh.AddVertex(i, 100, 0, true);
        const std::int64_t before = mesh.GetNumberOfPoints();
        mesh.AddFacetByCoordinates(-5, -5, -5, 1000, 0, 0, 0, 1000, 0, 0, 0, 0, true);
        // Two of the three corners are new in either case, so the third new vertex tells whether
        // the probe was merged.
        EXPECT_EQ(mesh.GetNumberOfPoints() - before, c.merged ? 2 : 3) << c.verticesBetween << " between";
    }
}

TEST(GeometryMeshTest, MergingNeedsExactEquality)
{
    Geometry mesh;
    mesh.AddFacetByCoordinates(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, true);
    // Only the first corner differs, by 1e-12, and that is enough for a new vertex: 3 + 1 = 4.
    mesh.AddFacetByCoordinates(1e-12, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, true);
    EXPECT_EQ(mesh.GetNumberOfPoints(), 4);
    // The last argument is the window size. The newest vertex is index 3, the one at 1e-12, so a
    // window of one misses (1, 0, 0), which lies at index 1.
    EXPECT_EQ(mesh.LookUpVertex(1, 0, 0, 1), -1) << "outside a window of one";
    EXPECT_EQ(mesh.LookUpVertex(1, 0, 0, 10), 1);

    // Two equal new vertices of one triangle are both stored.
    Geometry degenerate;
    degenerate.AddFacetByCoordinates(0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, true);
    EXPECT_EQ(degenerate.GetNumberOfPoints(), 3);
}

TEST(GeometryMeshTest, AGivenNormalOnlyDecidesAClearTurningSense)
{
    struct Case {
        const char* name;
        Point3D given;
        bool swapped;
        Point3D stored;
    };
    // The computed normal is (0, 0, 1), and the given one is weighed by its dot product with it,
    // without being scaled first. The corners are swapped below -0.1: -0.11 swaps, -0.1 itself and
    // -0.05 do not. After a swap the given normal is stored at unit length, so (0.6, 0, -0.8)
    // stays tilted; otherwise the computed normal is stored.
    const Case cases[] = {
        {"no normal", {0, 0, 0}, false, {0, 0, 1}},
        {"agreeing normal is replaced by the computed one", {0, 0, 5}, false, {0, 0, 1}},
        {"opposite normal", {0, 0, -1}, true, {0, 0, -1}},
        {"opposite normal, not unit", {0, 0, -0.11}, true, {0, 0, -1}},
        {"within the tolerance band", {0.05, 0, -0.05}, false, {0, 0, 1}},
        {"at the band's edge", {0, 0, -0.1}, false, {0, 0, 1}},
        {"tilted and opposite", {0.6, 0, -0.8}, true, {0.6, 0, -0.8}},
    };
    for (const Case& c : cases) {
        Geometry mesh;
        mesh.AddFacet(MakeFacet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c.given), true);
        INDEXFACET f;
        mesh.GetFacetIndices(0, f);
        // Index 0 keeps its place in both cases; a change of turning sense exchanges the other
        // two.
        EXPECT_EQ(f.index1, c.swapped ? 2 : 1) << c.name;
        EXPECT_EQ(f.index2, c.swapped ? 1 : 2) << c.name;
        EXPECT_TRUE(f.normal.IsEqual(c.stored)) << c.name;
    }
    Geometry mesh;
    mesh.AddFacet(MakeFacet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}), true);
    Facet f;
    mesh.GetFacet(0, f);
    EXPECT_TRUE(f.vertex[1].IsEqual(Point3D(0, 1, 0)));
    EXPECT_TRUE(f.vertex[2].IsEqual(Point3D(1, 0, 0)));
}

TEST(GeometryMeshTest, CollinearTriangleKeepsItsOrder)
{
    Geometry mesh;
    // The edges (1, 1, 1) and (2, 2, 2) have a zero cross product, so there is no direction to
    // scale to unit length and the stored normal is NaN. The opposite normal given here must not
    // swap the corners.
    mesh.AddFacetByCoordinates(0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, -1, true);
    INDEXFACET f;
    mesh.GetFacetIndices(0, f);
    EXPECT_EQ(f.index1, 1);
    EXPECT_TRUE(std::isnan(f.normal.x));
}

TEST(GeometryMeshTest, IndexedFacetNeedsExistingVertices)
{
    Geometry mesh;
    for (int i = 0; i < 3; ++i)
        mesh.AddVertex(i, i * i, 0, true);
    // Valid indices are 0 to 2, so 3 is the first one beyond. A bad index is reported by the
    // return value, not by an exception, and no facet is added.
    EXPECT_FALSE(mesh.AddIndexedFacet(0, 1, 3, 0, 0, 0));
    EXPECT_FALSE(mesh.AddIndexedFacet(-1, 1, 2, 0, 0, 0));
    EXPECT_EQ(mesh.GetNumberOfFacets(), 0);
    EXPECT_TRUE(mesh.AddIndexedFacet(0, 1, 2, 0, 0, 0));
    EXPECT_EQ(mesh.GetNumberOfFacets(), 1);
}

// Two triangles of a strip give facets 0 and 1 and vertices 0 to 3. Both the first index past the
// end and negative ones must throw.
TEST(GeometryMeshTest, ReadingOutsideTheArraysThrows)
{
    Geometry mesh;
    AddStrip(mesh, 2);
    Point3D p;
    Facet f;
    INDEXFACET indices;
    EXPECT_THROW(mesh.GetPoint(mesh.GetNumberOfPoints(), p), std::out_of_range);
    EXPECT_THROW(mesh.GetPoint(-1, p), std::out_of_range);
    EXPECT_THROW(mesh.GetFacet(2, f), std::out_of_range);
    EXPECT_THROW(mesh.GetFacetIndices(-1, indices), std::out_of_range);
    EXPECT_THROW(mesh.GetFacetNormal(5, f), std::out_of_range);
    EXPECT_NO_THROW(mesh.GetFacet(1, f));
}

TEST(GeometryMeshTest, DeleteItemsRemovesTheGivenTail)
{
    Geometry mesh;
    for (int i = 0; i < 10; ++i)
        mesh.AddVertex(i, 0, i % 2, true);
    for (int i = 0; i < 4; ++i)
        mesh.AddIndexedFacet(i, i + 1, i + 2, 0, 0, 0);
    // With zeros as the last two arguments the deletion runs from the given starts to the end:
    // facets 2 and 3 and vertices 5 to 9 go. The facets that stay use vertices 0 to 3, so no index
    // is left pointing at a removed vertex.
    mesh.DeleteItems(2, 5, 0, 0);
    EXPECT_EQ(mesh.GetNumberOfPoints(), 5);
    EXPECT_EQ(mesh.GetNumberOfFacets(), 2);
    Point3D p;
    mesh.GetPoint(4, p);
    EXPECT_EQ(p.x, 4.0);
    INDEXFACET f;
    mesh.GetFacetIndices(1, f);
    EXPECT_EQ(f.index0, 1);
}

TEST(GeometryMeshTest, DeleteItemsRollsBackAFailedLoadExactly)
{
    Geometry mesh;
    AddStrip(mesh, 30);
    const Snapshot before(mesh);
    const std::int64_t facets = mesh.GetNumberOfFacets();
    const std::int64_t points = mesh.GetNumberOfPoints();

    // The load reuses vertices of the old mesh and adds new ones.
    AddStrip(mesh, 12, 1.0);
    AddStrip(mesh, 7, 50.0);
    ASSERT_GT(mesh.GetNumberOfFacets(), facets);
    mesh.DeleteItems(facets, points, 0, 0);
    before.ExpectEqual(Snapshot(mesh));

    // A load that added nothing removes nothing.
    mesh.DeleteItems(facets, points, 0, 0);
    before.ExpectEqual(Snapshot(mesh));
}

TEST(GeometryMeshTest, DeleteItemsRefusesRangesBeyondTheArrays)
{
    Geometry mesh;
    AddStrip(mesh, 4);
    const Snapshot before(mesh);
    // The facet range is valid here and the vertex range is not. The snapshot shows that both are
    // checked before either array is touched.
    EXPECT_THROW(mesh.DeleteItems(0, 0, 2, 99), std::out_of_range);
    EXPECT_THROW(mesh.DeleteItems(0, -3, 1, 1), std::out_of_range);
    before.ExpectEqual(Snapshot(mesh));
    // Negative ends remove nothing and do not throw, unlike a negative start.
    mesh.DeleteItems(0, 0, -1, -1);
    before.ExpectEqual(Snapshot(mesh));

    Geometry empty;
    empty.DeleteItems(0, 0, 0, 0);
    EXPECT_EQ(empty.GetNumberOfPoints(), 0);
}

TEST(GeometryMeshTest, InvertFacetsTwiceRestoresEveryTriangle)
{
    Geometry mesh;
    AddStrip(mesh, 9);
    const Snapshot before(mesh);
    // Inverting exchanges index 1 and 2 and negates the normal. Neither step rounds, so a second
    // call restores the exact values.
    mesh.InvertFacets();
    INDEXFACET f;
    mesh.GetFacetIndices(0, f);
    EXPECT_EQ(f.index1, 2);
    EXPECT_EQ(f.normal.z, -1.0);
    mesh.InvertFacets();
    before.ExpectEqual(Snapshot(mesh));
}

TEST(GeometryMeshTest, TheTwoBoxes)
{
    Geometry mesh;
    EXPECT_FALSE(mesh.GetBoundingBox().IsValid()) << "both boxes start empty";
    mesh.AddFacetByCoordinates(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, true);
    // The last argument is false, so these vertices enter the box of all points but not the
    // geometry box.
    mesh.AddFacetByCoordinates(5, 5, 5, 6, 5, 5, 5, 6, 5, 0, 0, 0, false);
    const BoundingBox geometry = mesh.GetBoundingBox();
    const BoundingBox all = mesh.GetAllPointsBox();
    EXPECT_EQ(geometry.maxX, 1.0);
    EXPECT_EQ(all.maxX, 6.0);
    EXPECT_EQ(all.maxZ, 5.0);

    mesh.DeleteItems(1, 3, 0, 0);
    EXPECT_EQ(mesh.GetAllPointsBox().maxX, 6.0) << "rolling back leaves the boxes";
    // Deleting does not shrink the boxes, so a caller who needs the box of all points after a
    // rollback has to ask for it to be computed again.
    mesh.RecomputeAllPointsBox();
    EXPECT_EQ(mesh.GetAllPointsBox().maxX, 1.0);

    mesh.Translate(10, 0, 0);
    Point3D p;
    mesh.GetPoint(0, p);
    EXPECT_EQ(p.x, 10.0);
    EXPECT_EQ(mesh.GetBoundingBox().maxX, 1.0) << "translating leaves the boxes";

    mesh.FreeAll();
    EXPECT_EQ(mesh.GetNumberOfPoints(), 0);
    EXPECT_EQ(mesh.GetNumberOfFacets(), 0);
    // An empty mesh gets the zero box from this call, while a new mesh starts with an invalid one;
    // the two states are not the same.
    mesh.RecomputeAllPointsBox();
    EXPECT_TRUE(mesh.GetAllPointsBox().IsPoint()) << "no vertices: the zero box";
    EXPECT_EQ(mesh.GetAllPointsBox().maxX, 0.0);
}

TEST(GeometryMeshTest, CopiesAreDeepAndCarryTheirState)
{
    Geometry mesh;
    AddStrip(mesh, 5);
    mesh.SetName("part");
    mesh.SetKind(Geometry::kKindIndexedFaceSet);
    mesh.SetModified(true);
    Geometry copy(mesh);
    Snapshot(mesh).ExpectEqual(Snapshot(copy));
    EXPECT_EQ(copy.GetName(), "part");
    EXPECT_EQ(copy.GetKind(), Geometry::kKindIndexedFaceSet);
    EXPECT_TRUE(copy.IsModified());
    EXPECT_EQ(copy.GetBoundingBox().maxX, mesh.GetBoundingBox().maxX);
    // Moving the copy must not move the original, which would happen if both used the same vertex
    // array.
    copy.Translate(1, 1, 1);
    Point3D p;
    mesh.GetPoint(0, p);
    EXPECT_EQ(p.x, 0.0);

    // A null name is accepted and stored as the empty string.
    mesh.SetName(nullptr);
    EXPECT_EQ(mesh.GetName(), "");
}

TEST(GeometryMeshTest, ReserveRecordsTheAnnouncedCount)
{
    Geometry mesh;
    EXPECT_EQ(mesh.GetExpectedFacets(), -1);
    // The announced count is a hint and no limit: 1200 triangles fit after 1000 were announced.
    // Until the first call it reads -1.
    mesh.Reserve(1000);
    EXPECT_EQ(mesh.GetExpectedFacets(), 1000);
    AddStrip(mesh, 1200);
    EXPECT_EQ(mesh.GetNumberOfFacets(), 1200);
    // Releasing spare room must keep the contents; triangle 1199 still starts at x = 1199.
    mesh.FreeExtra();
    Facet f;
    mesh.GetFacet(1199, f);
    EXPECT_EQ(f.vertex[0].x, 1199.0);
}

} // namespace
} // namespace kx
