// Slicing the simulated surface at the segment floor into meshes.

#include <gtest/gtest.h>

#include <vector>

#include "calc/ZLevelContours.h"
#include "common/ProgressObserver.h"

namespace kx {
namespace {

struct Slice {
    DoubleArray2D grid;
    ByteArray2D classes;
    ZLevelInput input;
    Slice(int n, double value, int border, double level)
    {
        EXPECT_TRUE(grid.Create(n, n, value));
        input.grid = &grid;
        input.classMap = &classes;
        input.borderRows = border;
        input.borderColumns = border;
        input.dx = 0.5;
        input.dy = 0.25;
        input.level = level;
    }
};

TEST(ZLevelContours, FlatGridsGiveNothingBelowAndCellsWithWallsAbove)
{
    struct Case {
        double value;
        std::int64_t facets;
    };
    // 6 x 6 corners with one border cell: 3 x 3 cells of two triangles, and
    // on each of the four sides 3 edges of two wall triangles.
    for (const Case& c : {Case{0.5, 0}, Case{2.0, 18 + 24}}) {
        Slice s(6, c.value, 1, 1.0);
        ZLevelContours contours(nullptr);
        contours.Compute(s.input, nullptr);
        EXPECT_TRUE(contours.IsComputed());
        EXPECT_EQ(contours.GetMesh(2).GetNumberOfFacets(), c.facets) << c.value;
        EXPECT_EQ(contours.GetMesh(0).GetNumberOfFacets(), 0);
    }
}

TEST(ZLevelContours, TrianglesAreCutAtTheLevel)
{
    struct Case {
        const char* name;
        double m, o, w, A;
        std::int64_t facets;
    };
    const std::vector<Case> cases = {
        // Split along o-w; only (m, o, w) reaches above: one smaller triangle.
        {"one vertex above", 2, 0, 0, 0, 1},
        // Split along m-A; both triangles have two vertices above: two each.
        {"two vertices above", 2, 0, 0, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slice s(2, 0.0, 0, 1.0);
        s.grid.Set(0, 0, c.m);
        s.grid.Set(1, 0, c.o);
        s.grid.Set(0, 1, c.w);
        s.grid.Set(1, 1, c.A);
        ZLevelContours contours(nullptr);
        contours.Compute(s.input, nullptr);
        const Geometry& mesh = contours.GetMesh(2);
        ASSERT_EQ(mesh.GetNumberOfFacets(), c.facets);
        for (std::int64_t f = 0; f < mesh.GetNumberOfFacets(); ++f) {
            Facet facet;
            mesh.GetFacet(f, facet);
            for (const Point3D& v : facet.vertex)
                EXPECT_GE(v.z, 1.0);
        }
    }
    // The one-vertex cut ends halfway along both edges from the high corner.
    Slice s(2, 0.0, 0, 1.0);
    s.grid.Set(0, 0, 2.0);
    ZLevelContours contours(nullptr);
    contours.Compute(s.input, nullptr);
    Facet f;
    contours.GetMesh(2).GetFacet(0, f);
    EXPECT_EQ(f.vertex[0].x, 0.0);
    EXPECT_EQ(f.vertex[0].z, 2.0);
    EXPECT_EQ(f.vertex[1].x, 0.25);
    EXPECT_EQ(f.vertex[1].y, 0.0);
    EXPECT_EQ(f.vertex[2].x, 0.0);
    EXPECT_EQ(f.vertex[2].y, 0.125);
}

TEST(ZLevelContours, ClassesSortTheMeshesWhenSwitchedOn)
{
    Slice s(2, 2.0, 0, 1.0);
    ASSERT_TRUE(s.classes.Create(2, 2, 0));
    s.classes.Set(0, 1, 2); // the cell of vertex 2 of both triangles
    s.classes.Set(1, 1, 2);
    // Two cell triangles and the walls of four edges, which follow the
    // class found last.
    ZLevelContours off(nullptr);
    off.Compute(s.input, nullptr);
    EXPECT_EQ(off.GetMesh(1).GetNumberOfFacets(), 0);
    EXPECT_EQ(off.GetMesh(2).GetNumberOfFacets(), 10);
    ZLevelContours on(nullptr);
    on.SetClassSwitches(false, true);
    on.Compute(s.input, nullptr);
    EXPECT_EQ(on.GetMesh(1).GetNumberOfFacets(), 10);
    EXPECT_EQ(on.GetMesh(2).GetNumberOfFacets(), 0);
}

class CancelAt : public Observer_NoProgress {
public:
    bool SetProgress(int) override { return ++calls < 2; }
    int calls = 0;
};

TEST(ZLevelContours, ACancelLeavesThemNotComputedAndTheNextRequestStartsAgain)
{
    Slice s(8, 2.0, 0, 1.0);
    ZLevelContours contours(nullptr);
    CancelAt cancel;
    contours.Compute(s.input, &cancel);
    EXPECT_FALSE(contours.IsComputed());
    EXPECT_GT(contours.GetMesh(2).GetNumberOfFacets(), 0);
    contours.Clear();
    contours.Compute(s.input, nullptr);
    EXPECT_TRUE(contours.IsComputed());
    EXPECT_EQ(contours.GetMesh(2).GetNumberOfFacets(), 7 * 7 * 2 + 4 * 7 * 2);
    contours.Clear();
    EXPECT_FALSE(contours.IsComputed());
    EXPECT_EQ(contours.GetMesh(2).GetNumberOfFacets(), 0);
}

} // namespace
} // namespace kx
