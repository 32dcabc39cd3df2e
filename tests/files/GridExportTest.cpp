// A height grid written out as XYZ points, as a mesh with side walls and as
// grey values: what goes into the files, the triangulation and clipping of
// the mesh, the grey scale, and what cancelled or failed exports leave.
#include "files/GridExport.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "common/ProgressObserver.h"
#include "geometry/Arrays.h"
#include "geometry/File_Geometry.h"
#include "geometry/Geometry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kx {
namespace {

// lowest() is the most negative finite double, not the smallest positive one that min() gives, so
// a point holding it lies below any level used here.
constexpr double kNoMaterial = std::numeric_limits<double>::lowest();

// Records every percentage; answers Cancel from report cancelAt on.
struct Progress : Observer_NoProgress {
    std::vector<int> kinds;
    std::vector<std::string> messages;
    std::vector<int> seen;
    // A negative value means the observer lets the export run to its end.
    int cancelAt = -1;
    int ends = 0;
    void Begin(int kind, bool) override { kinds.push_back(kind); }
    void End() override { ++ends; }
    void SetMessage(int kind, std::string_view text1, std::string_view) override
    {
        // Only the first text goes into the stored message; the third argument of SetMessage is
        // dropped.
        messages.push_back(ProgressMessageText(kind, text1, {}));
    }
    bool SetProgress(int percent) override
    {
        seen.push_back(percent);
        // With cancelAt = 3 the reports 1 to 3 return true and the fourth returns false, because
        // its percentage is stored before the count is compared.
        return cancelAt < 0 || static_cast<int>(seen.size()) <= cancelAt;
    }
};

// A grid of nx x ny points with z(i, k).
struct Grid : DoubleArray2D {
    Grid(int nx, int ny, const std::function<double(int, int)>& z)
    {
        // Create has to come first: it gives the array its size, and only then can Set place the
        // heights.
        Create(nx, ny, 0.0);
        for (int i = 0; i < nx; ++i)
            for (int k = 0; k < ny; ++k)
                Set(i, k, z(i, k));
    }
};

// The 3 x 3 grid of the golden files: every height different and above 0.
Grid Golden3x3()
{
    // The heights run from 1.0 at (0, 0) to 3.5 at (2, 2). Swapping i and k would change them, so
    // a transposed export cannot match.
    return Grid(3, 3, [](int i, int k) { return 1.0 + i + 0.25 * k; });
}

std::vector<Facet> FacetsOf(const Geometry& mesh)
{
    std::vector<Facet> facets(mesh.GetNumberOfFacets());
    for (std::size_t n = 0; n < facets.size(); ++n)
        mesh.GetFacet(static_cast<std::int64_t>(n), facets[n]);
    return facets;
}

// Compares the coordinates exactly, without a tolerance. That works because the expected points
// are small whole numbers that a double holds exactly.
bool HasVertex(const Facet& f, const Point3D& p)
{
    return std::any_of(std::begin(f.vertex), std::end(f.vertex),
                       [&](const Point3D& v) { return v.x == p.x && v.y == p.y && v.z == p.z; });
}

TEST(GridExport, XYZAndAsciiSTLOfA3x3GridMatchTheGoldenFiles)
{
    kxtest::TempDir dir;
    const Grid grid = Golden3x3();
    // The window holds the point spacing in x and y, then the border in points to leave out on
    // each side in x and y.
    const GridWindow window{2.0, 3.0, 0, 0};
    Progress progress;
    ASSERT_EQ(ExportXYZ(&progress, false, (dir / "grid.xyz").string(), false, grid, window), kGridExportDone);
    // The comparison is byte for byte, so line ends and the number format count as much as the
    // values.
    EXPECT_EQ(kxtest::ReadFileBytes(dir / "grid.xyz"), kxtest::ReadFileBytes(kxtest::DataFile("gridexport/grid.xyz")));
    EXPECT_EQ(progress.kinds, std::vector<int>{17});
    // Integer division with n_y = 3: 98 * 0 / 3 = 0, 98 * 1 / 3 = 32, 98 * 2 / 3 = 65.
    EXPECT_EQ(progress.seen, (std::vector<int>{0, 32, 65})) << "98 k / n_y after each line";
    EXPECT_EQ(progress.ends, 1);
    ASSERT_EQ(progress.messages.size(), 1u);
    EXPECT_NE(progress.messages[0].find("Exporting ZGrid to file"), std::string::npos);

    // Named after the file; written as the mesh stands (no placement).
    ASSERT_EQ(ExportGeometry(nullptr, true, (dir / "grid").string(), kTypeSTLAscii, false, GridMeshPlacement{}, grid,
                             window),
              kGridExportDone);
    // The path handed over was "grid" without an extension, so this also checks that the export
    // appends ".stl" itself.
    EXPECT_EQ(kxtest::ReadFileBytes(dir / "grid.stl"), kxtest::ReadFileBytes(kxtest::DataFile("gridexport/grid.stl")));
}

TEST(GridExport, InchDividesAllThreeCoordinates)
{
    kxtest::TempDir dir;
    const Grid grid(2, 2, [](int, int) { return 25.4; });
    ASSERT_EQ(ExportXYZ(nullptr, false, (dir / "in.xyz").string(), true, grid, {25.4, 50.8, 0, 0}), kGridExportDone);
    const std::string text = kxtest::ReadFileBytes(dir / "in.xyz");
    // This is point (1, 1): x = 25.4 / 25.4 = 1, y = 50.8 / 25.4 = 2 and z = 25.4 / 25.4 = 1. The
    // exponent has three digits and the line ends in CR LF.
    EXPECT_NE(text.find("1.000000e+000 2.000000e+000 1.000000e+000\r\n"), std::string::npos) << text;
}

TEST(GridExport, TheCellIsSplitAlongTheDiagonalThatKeepsPeakOrRidge)
{
    // Corner heights of a single cell: U at (0, 0), T at (1, 0), W at (0, 1) and A at (1, 1).
    // alongTW tells which of the two diagonals must be the shared edge.
    struct Case {
        double u, t, w, a;
        bool alongTW;
    };
    const Case cases[] = {
        {1, 0, 0, 0, true},  // U a single peak
        {1, 0, 0, 1, false}, // the ridge U-A
        {0, 1, 1, 1, true},  // U a single pit
        {0, 0, 0, 0, false}, // ties: U-A
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << c.t << c.w << c.a);
        // The first index is i, the x direction, so the rows are {U, W} and {T, A}, not the order
        // in which the struct lists the corners.
        const double z[2][2] = {{c.u, c.w}, {c.t, c.a}};
        // The added 1.0 lifts the corners above the bottom at 0. Without it the flat case would
        // lie on the bottom and lose its triangles to the clipping.
        const Grid grid(2, 2, [&](int i, int k) { return z[i][k] + 1.0; });
        Geometry mesh;
        ASSERT_TRUE(GridToMesh(nullptr, mesh, GridMeshPlacement{}, grid, {1.0, 1.0, 0, 0}));
        const Point3D U(0, 0, c.u + 1), T(1, 0, c.t + 1), W(0, 1, c.w + 1), A(1, 1, c.a + 1);
        int top = 0;
        for (const Facet& f : FacetsOf(mesh)) {
            // Skips the side walls, whose normals are horizontal, and leaves the triangles of the
            // top.
            if (f.normal.z <= 0.0)
                continue;
            // Both top triangles contain both ends of the diagonal they share. Had the cell been
            // split the other way, each would lack one of these two corners.
            ++top;
            EXPECT_GT(f.normal.z, 0.0) << "the top faces up";
            if (c.alongTW)
                EXPECT_TRUE(HasVertex(f, T) && HasVertex(f, W));
            else
                EXPECT_TRUE(HasVertex(f, U) && HasVertex(f, A));
        }
        // The count keeps the loop from passing without having checked anything, as it would for a
        // mesh with no top.
        EXPECT_EQ(top, 2);
    }
}

TEST(GridExport, ClippingKeepsThePartAboveTheLevelWithTheWholeTrianglesNormal)
{
    struct Case {
        double z0, z1, z2;
        int triangles;
    };
    // The level is 0. One corner above it leaves a triangle, two leave a four-sided piece made of
    // two triangles, and three leave the triangle uncut. A corner on the level does not count as
    // above: {0, 0, 0} gives nothing and {1, 0, 0} gives one triangle.
    const Case cases[] = {
        {-1, -1, -1, 0}, {1, 1, 1, 1}, {1, -1, -1, 1}, {-1, 1, -1, 1}, {-1, -1, 1, 1},
        {1, 1, -1, 2},   {1, -1, 1, 2}, {-1, 1, 1, 2}, {0, 0, 0, 0},   {1, 0, 0, 1},
    };
    for (bool reverse : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.z0 << " " << c.z1 << " " << c.z2 << " reverse " << reverse);
            Facet triangle{{{0, 0, c.z0}, {4, 0, c.z1}, {0, 4, c.z2}}, {}};
            Facet whole = triangle;
            // The reference is taken from the uncut triangle. The pieces lie in the same plane, so
            // each must carry this normal, whichever way reverse turns it.
            whole.ComputeNormal(reverse);
            Geometry mesh;
            ClipFacetAtLevel(mesh, triangle, reverse, 0.0);
            const std::vector<Facet> facets = FacetsOf(mesh);
            ASSERT_EQ(static_cast<int>(facets.size()), c.triangles);
            for (const Facet& f : facets) {
                EXPECT_NEAR(f.normal.x, whole.normal.x, 1e-12);
                EXPECT_NEAR(f.normal.y, whole.normal.y, 1e-12);
                EXPECT_NEAR(f.normal.z, whole.normal.z, 1e-12);
                for (const Point3D& v : f.vertex)
                    EXPECT_GE(v.z, 0.0);
            }
        }
    // The crossing points lie where the edges pass the level.
    Geometry mesh;
    // The height falls from 3 to -1 along an edge of length 4, so it passes 0 after 3/4 of the
    // way, at x = 3 on one edge and y = 3 on the other.
    ClipFacetAtLevel(mesh, Facet{{{0, 0, 3}, {4, 0, -1}, {0, 4, -1}}, {}}, true, 0.0);
    ASSERT_EQ(mesh.GetNumberOfFacets(), 1);
    Facet f;
    mesh.GetFacet(0, f);
    EXPECT_TRUE(HasVertex(f, Point3D(0, 0, 3)));
    EXPECT_TRUE(HasVertex(f, Point3D(3, 0, 0)));
    EXPECT_TRUE(HasVertex(f, Point3D(0, 3, 0)));
}

TEST(GridExport, TheMeshHasFourWallsNoBottomAndLosesPointsWithoutMaterial)
{
    // The last member moves the finished mesh, so its bottom, at 0 before, now lies at z = 30.
    const GridMeshPlacement at{0.0, 0.0, 0.0, 0.0, Point3D(10, 20, 30)};
    Geometry full;
    ASSERT_TRUE(GridToMesh(nullptr, full, at, Golden3x3(), {1.0, 1.0, 0, 0}));
    int up = 0, walls = 0, down = 0;
    for (const Facet& f : FacetsOf(full)) {
        // The top slopes by 1 in x and 0.25 in y, which gives a normal with z = 1 / sqrt(2.0625),
        // about 0.70. That is well above the 0.5 used to tell top from wall.
        up += f.normal.z > 0.5;
        down += f.normal.z < -0.5;
        walls += std::abs(f.normal.z) < 1e-9;
        for (const Point3D& v : f.vertex)
            EXPECT_GE(v.z, 30.0) << "moved by the centre, nothing below the bottom";
    }
    // 2 x 2 cells with two triangles each make 8.
    EXPECT_EQ(up, 8);
    // Four sides with two strips each, and two triangles per strip, make 16.
    EXPECT_EQ(walls, 16);
    EXPECT_EQ(down, 0);

    // A corner without material: its cells are cut at the bottom, and the
    // walls along it lose their strips.
    Grid hole = Golden3x3();
    hole.Set(0, 0, kNoMaterial);
    Geometry cut;
    ASSERT_TRUE(GridToMesh(nullptr, cut, GridMeshPlacement{}, hole, {1.0, 1.0, 0, 0}));
    // The full mesh was moved and this one was not, but moving does not change the number of
    // facets, so the counts can be compared.
    EXPECT_LT(cut.GetNumberOfFacets(), full.GetNumberOfFacets());
    for (const Facet& f : FacetsOf(cut))
        for (const Point3D& v : f.vertex)
            EXPECT_GE(v.z, 0.0);
}

TEST(GridExport, BordersAndOffsetsPlaceTheMesh)
{
    // Border 1 leaves the middle cell of a 4 x 4 grid: 2 top triangles and
    // one strip per side.
    const Grid grid(4, 4, [](int i, int k) { return i == 0 || k == 0 || i == 3 || k == 3 ? 100.0 : 5.0; });
    const GridMeshPlacement at{1.0, 2.0, 1.0, 0.0, Point3D()};
    Geometry mesh;
    ASSERT_TRUE(GridToMesh(nullptr, mesh, at, grid, {2.0, 3.0, 1, 1}));
    EXPECT_EQ(mesh.GetNumberOfFacets(), 2 + 4 * 2);
    const BoundingBox box = [&] {
        mesh.RecomputeAllPointsBox();
        return mesh.GetAllPointsBox();
    }();
    // With spacing 2 and 3 and offsets 1 and 2, the inner points 1 and 2 land at x = 1 and 3, y =
    // 1 and 4. The height becomes 5 - 1 = 4.
    EXPECT_DOUBLE_EQ(box.minX, 2.0 * 1 - 1.0);
    EXPECT_DOUBLE_EQ(box.maxX, 2.0 * 2 - 1.0);
    EXPECT_DOUBLE_EQ(box.minY, 3.0 * 1 - 2.0);
    EXPECT_DOUBLE_EQ(box.maxY, 3.0 * 2 - 2.0);
    EXPECT_DOUBLE_EQ(box.maxZ, 4.0);
    EXPECT_DOUBLE_EQ(box.minZ, 0.0);
}

TEST(GridExport, ALongGridReportsBelow100ForEveryXLine)
{
    const Grid grid(1000, 10, [](int i, int k) { return 1.0 + (i + k) % 3; });
    Progress progress;
    Geometry mesh;
    ASSERT_TRUE(GridToMesh(&progress, mesh, GridMeshPlacement{}, grid, {1.0, 1.0, 0, 0}));
    // 1000 points in x have 999 strips of cells between them, with one report for each strip.
    ASSERT_EQ(progress.seen.size(), 999u);
    EXPECT_EQ(progress.seen.front(), 0);
    EXPECT_LT(*std::max_element(progress.seen.begin(), progress.seen.end()), 100);
    EXPECT_TRUE(std::is_sorted(progress.seen.begin(), progress.seen.end()));
}

TEST(GridExport, CancelledOrFailedExportsLeaveNoFileAndKeepAnOlderOne)
{
    kxtest::TempDir dir;
    const Grid grid(20, 20, [](int i, int k) { return 1.0 + i * k; });
    const GridWindow window{1.0, 1.0, 0, 0};
    struct Case {
        const char* name;
        // Gives both exports the same signature, so one loop can take them through the same
        // cancelled and failed runs.
        std::function<int(IProgressObserver*, const std::string&)> run;
    };
    const Case cases[] = {
        {"cut.xyz", [&](IProgressObserver* o, const std::string& p) { return ExportXYZ(o, false, p, false, grid, window); }},
        {"cut.stl",
         [&](IProgressObserver* o, const std::string& p) {
             return ExportGeometry(o, true, p, kTypeSTLBinary, false, GridMeshPlacement{}, grid, window);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir / c.name;
        std::filesystem::remove(path);
        Progress cancel;
        // The fourth report cancels. With 20 grid lines this comes in the middle of the export,
        // after it has begun and before it is done.
        cancel.cancelAt = 3;
        EXPECT_EQ(c.run(&cancel, path.string()), kGridExportCancelled);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(cancel.ends, 1) << "progress ended";

        kxtest::WriteFileBytes(path, "older");
        Progress again;
        again.cancelAt = 3;
        EXPECT_EQ(c.run(&again, path.string()), kGridExportCancelled);
        EXPECT_EQ(kxtest::ReadFileBytes(path), "older");
        // Counts the directory entries up to the default-constructed end iterator. The older file
        // must be the only one.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
            << "no temporary file left";
        std::filesystem::remove(path);

        // A folder that does not exist: the user is told, naming the file.
        kxtest::ScriptedUserInterface ui;
        const std::string missing = (dir / "no such folder" / c.name).string();
        EXPECT_EQ(c.run(nullptr, missing), kGridExportFailed);
        ASSERT_EQ(ui.shown().size(), 1u);
        EXPECT_NE(ui.shown()[0].text.find("no such folder"), std::string::npos) << ui.shown()[0].text;
        EXPECT_NE(ui.shown()[0].text.find("No such file or directory"), std::string::npos) << ui.shown()[0].text;
    }
}

TEST(GridExport, AGridWithoutCellsWritesNothing)
{
    kxtest::TempDir dir;
    // Five points in x but only one in y enclose no cell.
    const Grid line(5, 1, [](int, int) { return 1.0; });
    const Grid square(4, 4, [](int, int) { return 1.0; });
    EXPECT_EQ(ExportXYZ(nullptr, false, (dir / "a.xyz").string(), false, line, {1, 1, 0, 0}), kGridExportNothing);
    // A border of 2 on both sides uses up all 4 points in x: 4 - 2 * 2 = 0.
    EXPECT_EQ(ExportXYZ(nullptr, false, (dir / "b.xyz").string(), false, square, {1, 1, 2, 0}), kGridExportNothing);
    EXPECT_EQ(ExportGeometry(nullptr, false, (dir / "c.stl").string(), kTypeSTLAscii, false, GridMeshPlacement{},
                             DoubleArray2D(), {1, 1, 0, 0}),
              kGridExportNothing);
    GreyImage image;
    EXPECT_EQ(MakeGreyImage(nullptr, square, 0, 1, 0, 2, image), kGridExportNothing);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(GridExport, GreyRunsFromBlackAtTheLowToWhiteAtTheHighLevel)
{
    // In the range 0 to 10, height 5 gives 127.5 and rounds to 128, while 4.99 gives 127.2 and
    // 127. Heights outside are clamped, even where 255 * 1e308 no longer fits a double. With low
    // equal to high there is no range to divide by: 3 is white and 2 is black.
    const struct {
        double z, low, high;
        int grey;
    } cases[] = {
        {0, 0, 10, 0},      {10, 0, 10, 255},     {5, 0, 10, 128},         {4.99, 0, 10, 127},
        {11, 0, 10, 255},   {-1, 0, 10, 0},       {kNoMaterial, -1e308, 10, 0}, {1e308, 0, 10, 255},
        {3, 3, 3, 255},     {2, 3, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GreyOfHeight(c.z, c.low, c.high), c.grey) << c.z << " in " << c.low << ".." << c.high;
}

TEST(GridExport, TheImageLeavesOutTheBordersAndPutsTheFirstLineAtTheBottom)
{
    const Grid grid(200, 100, [](int i, int k) { return i == 5 && k == 3 ? 10.0 : 0.0; });
    GreyImage image;
    Progress progress;
    ASSERT_EQ(MakeGreyImage(&progress, grid, 0.0, 10.0, 5, 3, image), kGridExportDone);
    // The border goes off both sides: 200 - 2 * 5 = 190 and 100 - 2 * 3 = 94.
    EXPECT_EQ(image.width, 190);
    EXPECT_EQ(image.height, 94);
    ASSERT_EQ(image.grey.size(), 190u * 94u);
    // Rows are stored from the top down, so grid line k = 3, the first one inside the border,
    // fills the last row, 93.
    EXPECT_EQ(image.grey[93 * 190 + 0], 255) << "point (5, 3) is the bottom left pixel";
    EXPECT_EQ(std::count(image.grey.begin(), image.grey.end(), 255), 1);
    EXPECT_EQ(progress.seen.size(), 94u);
    // The percentage uses the grid's own line numbers: the last line is k = 96 of 100, and 98 * 96
    // / 100 is 94 in integers.
    EXPECT_EQ(progress.seen.back(), 98 * 96 / 100);

    Progress cancel;
    cancel.cancelAt = 2;
    EXPECT_EQ(MakeGreyImage(&cancel, grid, 0.0, 10.0, 5, 3, image), kGridExportCancelled);
}

} // namespace
} // namespace kx
