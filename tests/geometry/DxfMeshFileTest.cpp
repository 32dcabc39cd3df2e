// DXF meshes: 3DFACE entities from old and current files, polyface meshes,
// M x N polygon meshes, and the damaged files that must stop with the line.

#include "geometry/File_DXF.h"
#include "GeometryFileSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using kxtest::DataFile;
using kxtest::RecordingObserver;
using kxtest::TempDir;

struct Dxf {
    std::ostringstream text;
    Dxf& operator()(int code, const std::string& value)
    {
        text << code << '\n' << value << '\n';
        return *this;
    }
    Dxf& operator()(int code, int value)
    {
        text << code << '\n' << value << '\n';
        return *this;
    }
    Dxf& operator()(int code, double value)
    {
        text << code << '\n' << value << '\n';
        return *this;
    }
};

// An M x N polygon mesh of unit squares on z = 0 with the POLYLINE flags.
std::string PolygonMesh(int m, int n, int flags, int vertices = -1)
{
    // Vertices go row by row: number k lies in row k / n and column k % n, so k = 5 with n = 4 is
    // at (1, 1). A vertex count that is given replaces m * n, which lets a header promise more
    // than follows and keeps huge sizes from overflowing the product.
    Dxf d;
    d(0, "SECTION")(2, "ENTITIES")(0, "POLYLINE")(8, "0")(66, 1)(70, flags)(71, m)(72, n);
    const int count = vertices < 0 ? m * n : vertices;
    for (int k = 0; k < count; ++k)
        d(0, "VERTEX")(8, "0")(10, static_cast<double>(k / n))(20, static_cast<double>(k % n))(30, 0.0)(70, 64);
    d(0, "SEQEND")(0, "ENDSEC")(0, "EOF");
    return d.text.str();
}

std::int32_t ReadFile(const std::string& path, kx::Geometry& mesh, kx::File_DXF** keep = nullptr,
                      RecordingObserver* observer = nullptr)
{
    // The reader is static so that the pointer handed out through keep outlives the call and can
    // be asked for its stop line and message. It is valid until the next ReadFile, which replaces
    // the reader. The mesh is not cleared first, so faces are added to what it holds.
    static std::unique_ptr<kx::File_DXF> file;
    file = std::make_unique<kx::File_DXF>(path, nullptr);
    if (keep)
        *keep = file.get();
    return file->Read(observer, &mesh, nullptr, false);
}

TEST(DxfFaces, ThreeAndFourCornersFromOldAndCurrentFiles)
{
    for (const char* name : {"geometry/faces_old.dxf", "geometry/faces_current.dxf"}) {
        kx::File_DXF file(DataFile(name).string(), {});
        bool recognised = false;
        EXPECT_TRUE(file.CheckFormat(recognised)) << name;
        kx::Geometry mesh;
        RecordingObserver observer;
        ASSERT_EQ(file.Read(&observer, &mesh, nullptr, false), kx::kGeometryReadDone) << name;
        // Four distinct corners give (1, 2, 3) and (3, 4, 1); a fourth
        // corner equal to the third adds nothing; no Z groups, no facet.
        const std::vector<kx::Facet> facets = kxtest::FacetsOf(mesh);
        // Facet 0 is (1, 2, 3) of the quad and facet 1 is (3, 4, 1), so facet 1 begins at the
        // third corner (10, 10) and goes on to the fourth, (0, 10). Facet 2 is the triangle at z =
        // 5.
        ASSERT_EQ(facets.size(), 3u) << name;
        EXPECT_DOUBLE_EQ(facets[1].vertex[0].x, 10.0);
        EXPECT_DOUBLE_EQ(facets[1].vertex[0].y, 10.0);
        EXPECT_DOUBLE_EQ(facets[1].vertex[1].y, 10.0);
        EXPECT_DOUBLE_EQ(facets[1].vertex[1].x, 0.0);
        EXPECT_DOUBLE_EQ(facets[2].vertex[0].z, 5.0);
        EXPECT_DOUBLE_EQ(facets[0].normal.z, 1.0);
        // Four corners of the quad and three of the triangle: the two halves of the quad share
        // their corners.
        EXPECT_EQ(mesh.GetNumberOfPoints(), 7);
        EXPECT_EQ(observer.begins, std::vector<int>{kx::kProgressLoadGeometry}) << name;
        EXPECT_EQ(observer.progress.back(), 100) << name;
        EXPECT_EQ(file.GetTypeCode(), kx::kTypeDXF);
    }
}

TEST(DxfFaces, InchesAreMillimetresTimes25_4)
{
    kx::Geometry mesh;
    kx::File_DXF file(DataFile("geometry/faces_old.dxf").string(), {});
    ASSERT_EQ(file.Read(nullptr, &mesh, nullptr, true), kx::kGeometryReadDone);
    EXPECT_DOUBLE_EQ(kxtest::FacetsOf(mesh)[0].vertex[1].x, 254.0);
}

TEST(DxfPolygonMesh, ThreeByFourOpenAndClosed)
{
    // An open mesh of M x N vertices has (M - 1) * (N - 1) quads of two triangles, here 2 * 3 = 6.
    // Closing in M adds N - 1 = 3 quads and closing in N adds M - 1 = 2, so both together give 11
    // quads and 22 triangles.
    const struct {
        int flags;
        std::int64_t facets;
    } cases[] = {
        {16, 12},           // 6 quads
        {16 | 1, 18},       // closed in M: 3 quads more
        {16 | 32, 16},      // closed in N: 2 quads more
        {16 | 1 | 32, 22},  // both, no corner quad
        {0, 0},             // not a polygon mesh: vertices that no face uses
    };
    TempDir dir;
    for (const auto& c : cases) {
        kxtest::WriteFileBytes(dir / "mesh.dxf", PolygonMesh(3, 4, c.flags));
        kx::Geometry mesh;
        EXPECT_EQ(ReadFile((dir / "mesh.dxf").string(), mesh),
                  c.facets ? kx::kGeometryReadDone : kx::kGeometryReadNoData) << c.flags;
        EXPECT_EQ(mesh.GetNumberOfFacets(), c.facets) << c.flags;
        // Vertices that no face uses never enter the mesh.
        EXPECT_EQ(mesh.GetNumberOfPoints(), c.facets ? 12 : 0) << c.flags;
    }
}

TEST(DxfPolygonMesh, ClosingQuadJoinsLastRowToFirst)
{
    TempDir dir;
    kxtest::WriteFileBytes(dir / "mesh.dxf", PolygonMesh(3, 4, 16 | 1));
    kx::Geometry mesh;
    ASSERT_EQ(ReadFile((dir / "mesh.dxf").string(), mesh), kx::kGeometryReadDone);
    // The first closing quad: V(2,0), V(0,0), V(0,1), V(2,1).
    kx::INDEXFACET f;
    // The six open quads take facets 0 to 11, so the closing quads start at 12. With four vertices
    // to a row, V(i, j) has the index 4 * i + j: V(2, 0) is 8, V(0, 0) is 0 and V(0, 1) is 1.
    mesh.GetFacetIndices(12, f);
    EXPECT_EQ(f.index0, 8);
    EXPECT_EQ(f.index1, 0);
    EXPECT_EQ(f.index2, 1);
}

TEST(DxfPolyface, FacesNumberTheirOwnPolylinesVertices)
{
    kx::Geometry mesh;
    mesh.AddVertex(99, 99, 99, true);  // earlier vertices must not shift the numbering
    ASSERT_EQ(ReadFile(DataFile("geometry/polyface.dxf").string(), mesh), kx::kGeometryReadDone);
    // (1, 2, 3); the quad (1, 3, -4, 5) as (1, 3, 4) and (4, 5, 1); and
    // (1, 2, 3) of the second mesh.
    ASSERT_EQ(mesh.GetNumberOfFacets(), 4);
    // File numbers start at 1 within each polyline. The vertex added above holds index 0, so the
    // first mesh's five vertices land on 1 to 5 and the second mesh's vertex 1 on 6. The minus
    // sign of -4 marks a hidden edge and is dropped from the index.
    const std::int64_t expected[4][3] = {{1, 2, 3}, {1, 3, 4}, {4, 5, 1}, {6, 7, 8}};
    for (int i = 0; i < 4; ++i) {
        kx::INDEXFACET f;
        mesh.GetFacetIndices(i, f);
        EXPECT_EQ(f.index0, expected[i][0]) << i;
        EXPECT_EQ(f.index1, expected[i][1]) << i;
        EXPECT_EQ(f.index2, expected[i][2]) << i;
    }
}

TEST(DxfPolyface, VerticesThatNoFaceUsesStayOutOfTheMeshAndItsBox)
{
    // One mesh with a face on three of its five vertices (two lie 900 away),
    // one with vertices only.
    kx::Geometry mesh;
    ASSERT_EQ(ReadFile(DataFile("geometry/polyface_stray_vertices.dxf").string(), mesh), kx::kGeometryReadDone);
    ASSERT_EQ(mesh.GetNumberOfFacets(), 1);
    EXPECT_EQ(mesh.GetNumberOfPoints(), 3);
    kx::INDEXFACET f;
    mesh.GetFacetIndices(0, f);
    EXPECT_EQ(f.index0, 0);
    EXPECT_EQ(f.index1, 1);
    EXPECT_EQ(f.index2, 2);
    // Both boxes are checked, since a stray vertex could stretch the box of all points without
    // belonging to a face.
    for (const kx::BoundingBox& box : {mesh.GetBoundingBox(), mesh.GetAllPointsBox()}) {
        EXPECT_EQ(box.minX, 0.0);
        EXPECT_EQ(box.maxX, 1.0);
        EXPECT_EQ(box.maxY, 1.0);
        EXPECT_EQ(box.maxZ, 0.0);
    }
}

// Blocks are read only when the drawing holds no face, and then at their own
// origin; the message counts the inserts of blocks with faces (directly or
// through a nested insert) that were left out or not placed.
TEST(DxfFaces, BlocksAreReadOnlyWhenTheDrawingHoldsNoFace)
{
    const struct {
        const char* file;
        std::int64_t facets;
        double minX; // of the faces read
        const char* message;
    } cases[] = {
        {"geometry/faces_and_unused_block.dxf", 1, 10.0, ""}, // the block's face at -500 is not read
        {"geometry/faces_only_in_blocks.dxf", 1, 7.0, "were not placed (inserts: 1)"},
        // Two inserts of a bolt and one of a block holding two bolts; the
        // title block of lines is not counted.
        {"geometry/faces_and_inserted_blocks.dxf", 1, 10.0, "were left out (inserts: 3)"},
    };
    for (const auto& c : cases) {
        kx::Geometry mesh;
        kx::File_DXF* file = nullptr;
        ASSERT_EQ(ReadFile(DataFile(c.file).string(), mesh, &file), kx::kGeometryReadDone) << c.file;
        EXPECT_EQ(mesh.GetNumberOfFacets(), c.facets) << c.file;
        EXPECT_EQ(mesh.GetBoundingBox().minX, c.minX) << c.file;
        const std::string message = file->GetStopMessage();
        if (*c.message == '\0') {
            EXPECT_EQ(message, "") << c.file;
        } else {
            EXPECT_NE(message.find(c.message), std::string::npos) << c.file << ": " << message;
            // Adding the length of the folder prefix moves the pointer to the bare file name,
            // which the message must hold.
            EXPECT_NE(message.find(c.file + std::string("geometry/").size()), std::string::npos) << message;
        }
    }
}

TEST(DxfDamaged, BinaryFileAsksForATextFile)
{
    kx::Geometry mesh;
    kx::File_DXF* file = nullptr;
    const std::string path = DataFile("geometry/binary.dxf").string();
    EXPECT_EQ(ReadFile(path, mesh, &file), kx::kGeometryReadMalformed);
    EXPECT_EQ(mesh.GetNumberOfFacets(), 0);
    const std::string message = file->GetStopMessage();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("binary DXF"), std::string::npos) << message;
    EXPECT_NE(message.find("text (ASCII) DXF"), std::string::npos) << message;
}

TEST(DxfDamaged, StopsWithTheLineAndWhatIsWrong)
{
    TempDir dir;
    Dxf cut;
    cut(0, "SECTION")(2, "ENTITIES")(0, "POLYLINE")(70, 64)(0, "VERTEX")(10, 1.0)(20, 2.0)(30, 3.0)(70, 192);
    Dxf beyond;
    beyond(0, "POLYLINE")(70, 64)(0, "VERTEX")(10, 0.0)(20, 0.0)(30, 0.0)(70, 192)(0, "VERTEX")(70, 128)(71, 1)(72, 1)
        (73, 2)(0, "SEQEND")(0, "EOF");
    // Kept as an array because the bytes include a zero, at which a plain conversion to a string
    // would stop. sizeof junk - 1 leaves out just the terminator.
    const char junk[] = "SECTION\n\x01\xff\x00\x7f junk 3DFACE";
    Dxf notFinite;
    notFinite(0, "3DFACE")(8, "0")(10, 0.0)(20, 0.0)(30, 0.0)(11, 1.0)(21, "nan")(31, 0.0);
    const struct {
        const char* label;
        std::string text;
        std::int32_t result;
        std::int32_t line;
        const char* reasonHolds;
    } cases[] = {
        {"face index 0", kxtest::ReadFileBytes(DataFile("geometry/polyface_index0.dxf")), kx::kGeometryReadMalformed,
         84, "vertex 0"},
        {"face index beyond the polyline's vertices", beyond.text.str(), kx::kGeometryReadMalformed, 24, "vertex 2"},
        {"polygon mesh larger than its vertices", PolygonMesh(2000000000, 2000000000, 16, 3),
         kx::kGeometryReadMalformed, 5, "2000000000 x 2000000000"},
        {"file ends inside a POLYLINE", cut.text.str(), kx::kGeometryReadMalformed, 5, "SEQEND"},
        {"coordinate not a number", notFinite.text.str(), kx::kGeometryReadMalformed, 14, "nan"},
        {"LINE entities only", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n1\n0\nEOF\n",
         kx::kGeometryReadNoData, 0, ""},
        {"binary junk", std::string(junk, sizeof junk - 1), kx::kGeometryReadNoData, 0, ""},
    };
    for (const auto& c : cases) {
        const auto path = dir / "bad.dxf";
        kxtest::WriteFileBytes(path, c.text);
        kx::Geometry mesh;
        kx::File_DXF* file = nullptr;
        EXPECT_EQ(ReadFile(path.string(), mesh, &file), c.result) << c.label;
        EXPECT_EQ(file->GetStopLine(), c.line) << c.label;
        EXPECT_NE(file->GetStopReason().find(c.reasonHolds), std::string::npos) << c.label << ": "
                                                                                 << file->GetStopReason();
    }
}

TEST(DxfWriter, PolyfaceProgressSteps)
{
    kx::Geometry mesh;
    kxtest::FillWriterMesh(mesh, "steps");
    TempDir dir;
    kx::File_DXF file((dir / "out.dxf").string(), {});
    file.SetTypeCode(kx::kTypeDXFPolyface);
    RecordingObserver observer;
    ASSERT_EQ(file.Write(&observer, &mesh, false, false), kx::kGeometryWriteDone);
    // Six equal steps in whole numbers, rounded down: 100 / 6 gives 16, 200 / 6 gives 33, and so
    // on up to 100.
    EXPECT_EQ(observer.progress, (std::vector<int>{0, 16, 33, 50, 66, 83, 100}));
}

TEST(DxfRoundTrip, BothWriterVariantsReadBackTheSameTriangles)
{
    kx::Geometry mesh;
    kxtest::FillWriterMesh(mesh, "round trip");
    TempDir dir;
    // The type code picks the variant to write. Both go to the same file name, so each must be
    // read back before the next one overwrites it.
    for (const std::int32_t type : {kx::kTypeDXFPolyface, kx::kTypeDXF3DFace}) {
        kx::File_DXF writer((dir / "out.dxf").string(), {});
        writer.SetTypeCode(type);
        ASSERT_EQ(writer.Write(nullptr, &mesh, false, false), kx::kGeometryWriteDone);
        kx::Geometry back;
        ASSERT_EQ(ReadFile((dir / "out.dxf").string(), back), kx::kGeometryReadDone) << type;
        const auto a = kxtest::FacetsOf(mesh);
        const auto b = kxtest::FacetsOf(back);
        // The counts must match before the loop, which uses the same index on both lists.
        // Triangles are compared by the position of their corners and in order, so the two
        // variants may number their points differently.
        ASSERT_EQ(a.size(), b.size()) << type;
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(a[i].vertex[k].IsEqual(b[i].vertex[k])) << type << " facet " << i;
    }
}

} // namespace
