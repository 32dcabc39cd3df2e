// The common frame of the 3D geometry files: kinds by extension, every writer
// against its golden file, and what a cancelled or failed write leaves behind.

#include "geometry/File_DXF.h"
#include "geometry/File_Geometry.h"
#include "geometry/File_STL.h"
#include "geometry/File_VRML.h"
#include "geometry/TransformationMatrix.h"
#include "GeometryFileSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

using kx::File_Geometry;
using kxtest::DataFile;
using kxtest::ReadFileBytes;
using kxtest::RecordingObserver;
using kxtest::TempDir;

// The kind follows from what stands after the last dot of the last path component, in upper or
// lower case. So "scene.tar.wrl" is VRML while "part.stl.bak" is not STL, and the dot in
// "dir.stl/file" belongs to the folder and does not count. A bare trailing dot gives no kind
// either.
TEST(GeometryFileType, ByExtensionWithoutRegardToCase)
{
    const struct {
        const char* path;
        std::int32_t kind;
    } cases[] = {
        {"part.STL", kx::kFileKindSTL},       {"C:\\models\\part.stl", kx::kFileKindSTL},
        {"mesh.Dxf", kx::kFileKindDXF},       {"scene.tar.wrl", kx::kFileKindVRML},
        {"outline.ps", kx::kFileKindPostScript}, {"outline.EPS", kx::kFileKindPostScript},
        {"drawing.Ai", kx::kFileKindPostScript}, {"part.stl.bak", kx::kFileKindOther},
        {"noextension", kx::kFileKindOther},  {"part.obj", kx::kFileKindOther},
        {"dir.stl/file", kx::kFileKindOther}, {"trailing.", kx::kFileKindOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(File_Geometry::GetFileType(c.path), c.kind) << c.path;
}

using WriterFactory = std::function<std::unique_ptr<File_Geometry>(const std::string&)>;

// One row per writer and setting. The golden name serves twice: as the expected file below
// geometry/ in the test data and as the output name in the temporary folder. The VRML rows carry a
// mesh name with quotes and a backslash, so their golden files also pin down how such characters
// are written.
struct WriterCase {
    const char* label;
    WriterFactory make;
    const char* meshName;
    const char* golden;
    bool inches;
};

// The type code is not a constructor argument, so it has to be set between making the writer and
// calling Write. That is why the DXF rows need this helper instead of a plain make_unique.
std::unique_ptr<File_Geometry> MakeDxf(const std::string& path, std::int32_t type)
{
    auto file = std::make_unique<kx::File_DXF>(path, nullptr);
    file->SetTypeCode(type);
    return file;
}

// The table is built once and shared by the writer tests. It holds factories and not writers, so
// each call of make gives a fresh object and no state passes from one write to the next.
const std::vector<WriterCase>& WriterCases()
{
    static const std::vector<WriterCase> cases = {
        {"text STL", [](const std::string& p) { return std::make_unique<kx::File_STLAscii>(p, nullptr); },
         "Test part", "written_ascii.stl", false},
        {"binary STL",
         [](const std::string& p) { return std::make_unique<kx::File_STLBinary>(p, nullptr); },
         "Test part", "written_binary.stl", false},
        {"DXF polyface", [](const std::string& p) { return MakeDxf(p, kx::kTypeDXFPolyface); }, "Test part",
         "written_polyface.dxf", false},
        {"DXF 3DFACE", [](const std::string& p) { return MakeDxf(p, kx::kTypeDXF3DFace); }, "Test part",
         "written_3dface.dxf", false},
        {"DXF 3DFACE in inches", [](const std::string& p) { return MakeDxf(p, kx::kTypeDXF3DFace); }, "Test part",
         "written_3dface_inches.dxf", true},
        {"DXF left at type 2", [](const std::string& p) { return MakeDxf(p, kx::kTypeDXF); }, "Test part",
         "written_type2.dxf", false},
        {"VRML 1.0", [](const std::string& p) { return std::make_unique<kx::File_VRML01>(p, nullptr); },
         "Test \"part\" \\ 1", "written_v1.wrl", false},
        {"VRML 2.0", [](const std::string& p) { return std::make_unique<kx::File_VRML02>(p, nullptr); },
         "Test \"part\" \\ 1", "written_v2.wrl", false},
    };
    return cases;
}

// The comparison is byte for byte, so a change in number format, line ends or record order fails
// here even if the geometry stays the same. An intended change of output needs new golden files.
TEST(GeometryWriters, WriteTheGoldenFiles)
{
    TempDir dir;
    for (const WriterCase& c : WriterCases()) {
        kx::Geometry mesh;
        kxtest::FillWriterMesh(mesh, c.meshName);
        const std::string path = (dir / c.golden).string();
        RecordingObserver observer;
        EXPECT_EQ(c.make(path)->Write(&observer, &mesh, c.inches, false), kx::kGeometryWriteDone) << c.label;
        EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(DataFile(std::string("geometry/") + c.golden))) << c.label;
        // Comparing whole vectors also checks the counts: exactly one begin and one message per
        // write, and the message text is the full output path.
        EXPECT_EQ(observer.begins, std::vector<int>{kx::kProgressSaveGeometry}) << c.label;
        EXPECT_EQ(observer.messages, std::vector<int>{kx::kMessageWriteGeometry}) << c.label;
        EXPECT_EQ(observer.messageTexts, std::vector<std::string>{path}) << c.label;
        // This must be an ASSERT, because calling back() on an empty vector in the next check
        // would be undefined.
        ASSERT_FALSE(observer.progress.empty()) << c.label;
        EXPECT_EQ(observer.progress.back(), 100) << c.label;
    }
}

// Two situations for each writer: the target does not exist yet, or it already holds something. In
// both a cancelled write must leave the folder as it was before the call.
TEST(GeometryWriters, CancelLeavesNoPartialFileAndKeepsAnOlderOne)
{
    TempDir dir;
    for (const WriterCase& c : WriterCases()) {
        // The conversion to std::string makes this a comparison of characters; two const char
        // pointers would be compared by address. The row is found by its golden name, so renaming
        // it in the table means renaming it here too.
        if (std::string(c.golden) == "written_type2.dxf")
            continue;  // writes no records, so there is nothing to cancel
        kx::Geometry mesh;
        kxtest::FillWriterMesh(mesh, c.meshName);
        const auto fresh = dir / "fresh";
        RecordingObserver cancelFirst(0);
        EXPECT_EQ(c.make(fresh.string())->Write(&cancelFirst, &mesh, c.inches, false), kx::kGeometryWriteCancelled)
            << c.label;
        EXPECT_FALSE(std::filesystem::exists(fresh)) << c.label;
        // A cancelled write does not report an end to the observer; code that waits for End to
        // close its progress display has to handle the cancel result itself.
        EXPECT_EQ(cancelFirst.ends, 0) << c.label;

        const auto older = dir / "older";
        // The old content is put back for each writer, so a failure with one of them does not
        // spoil the check of the next.
        kxtest::WriteFileBytes(older, "the user's earlier file");
        RecordingObserver cancelLater(50);
        EXPECT_EQ(c.make(older.string())->Write(&cancelLater, &mesh, c.inches, false), kx::kGeometryWriteCancelled)
            << c.label;
        EXPECT_EQ(ReadFileBytes(older), "the user's earlier file") << c.label;
    }
    // The one entry expected is "older". "fresh" must not exist, and a temporary file left by one
    // of the writers would raise the count to two or more.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file may stay behind";
}

TEST(GeometryWriters, AFileThatCannotBeCreatedFailsWithoutTrace)
{
    TempDir dir;
    for (const WriterCase& c : WriterCases()) {
        kx::Geometry mesh;
        kxtest::FillWriterMesh(mesh, c.meshName);
        // The parent folder does not exist, so opening the output fails. The writer must not
        // create the folder: the count after the loop is still expected to be zero.
        const auto path = dir / "missing folder" / "out";
        RecordingObserver observer;
        EXPECT_EQ(c.make(path.string())->Write(&observer, &mesh, false, false), kx::kGeometryWriteFailed) << c.label;
        // Progress may begin only once the output file is open. A begin before a failed open would
        // leave the observer with a display that nothing ends.
        EXPECT_TRUE(observer.begins.empty()) << c.label;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

// A part as far as a geometry file sees it.
class FixedPlacement : public kx::PartPlacement {
public:
    FixedPlacement(const kx::TransformationMatrix& m, double x, double y, double z) : m_(m), x_(x), y_(y), z_(z) {}
    const kx::TransformationMatrix& GetTransformation() const override { return m_; }
    void GetTranslation(double* x, double* y, double* z) const override
    {
        *x = x_;
        *y = y_;
        *z = z_;
    }

private:
    // Held by reference, not copied: the matrix must outlive the placement. In the test below it
    // is declared first and therefore destroyed last.
    const kx::TransformationMatrix& m_;
    double x_, y_, z_;
};

// The order of the two steps shows in the numbers. The corner (10, 0, 0) turns to (0, 10, 0) and
// moves to (100, 210, 300); (0, 20, 0) turns to (-20, 0, 0) and moves to (80, 200, 300). Moving
// first would carry the origin to (-200, 100, 300) instead of (100, 200, 300).
TEST(GeometryWriters, PlacedMeshIsTransformedThenTranslatedByThePart)
{
    // Turned a quarter about Z, then moved by the part's translation.
    kx::TransformationMatrix turn;
    turn.SetRotation(0, 0, 90);
    const FixedPlacement placement(turn, 100.0, 200.0, 300.0);
    const kx::PartPlacement* part = &placement;
    TempDir dir;
    kx::Geometry mesh;
    mesh.AddFacetByCoordinates(0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 0, true);
    const std::string path = (dir / "placed.stl").string();
    // The last argument of Write asks for the placement to be applied; the third is the inches
    // switch.
    ASSERT_EQ(kx::File_STLAscii(path, part).Write(nullptr, &mesh, false, true), kx::kGeometryWriteDone);
    kx::Geometry back;
    // Read back without a part, so that the coordinates compared are those in the file.
    ASSERT_EQ(kx::File_STLAscii(path, {}).Read(nullptr, &back, nullptr, false), kx::kGeometryReadDone);
    const std::vector<kx::Facet> facets = kxtest::FacetsOf(back);
    ASSERT_EQ(facets.size(), 1u);
    const kx::Point3D expected[3] = {{100, 200, 300}, {100, 210, 300}, {80, 200, 300}};
    for (int k = 0; k < 3; ++k) {
        // The coordinates went through a rotation and through decimal text, so they are compared
        // within 1e-4 and not exactly.
        EXPECT_NEAR(facets[0].vertex[k].x, expected[k].x, 1e-4);
        EXPECT_NEAR(facets[0].vertex[k].y, expected[k].y, 1e-4);
        EXPECT_NEAR(facets[0].vertex[k].z, expected[k].z, 1e-4);
    }
    // Not placed: written as the mesh holds it.
    ASSERT_EQ(kx::File_STLAscii(path, part).Write(nullptr, &mesh, false, false), kx::kGeometryWriteDone);
    // A new mesh is needed because Read adds to what a mesh already holds; "back" still has the
    // placed triangle.
    kx::Geometry plain;
    ASSERT_EQ(kx::File_STLAscii(path, {}).Read(nullptr, &plain, nullptr, false), kx::kGeometryReadDone);
    EXPECT_DOUBLE_EQ(kxtest::FacetsOf(plain)[0].vertex[1].x, 10.0);
}

// The paths are only names here: nothing is opened, so /data need not exist. The extension is
// added by the explicit call, which a caller has to make before using the path.
TEST(GeometryWriters, DefaultExtensionIsAppliedByTheCaller)
{
    const struct {
        std::function<std::unique_ptr<File_Geometry>(const std::string&)> make;
        const char* expected;
    } cases[] = {
        {[](const std::string& p) { return std::make_unique<kx::File_STLBinary>(p, nullptr); },
         "/data/part.stl"},
        {[](const std::string& p) { return std::make_unique<kx::File_DXF>(p, nullptr); },
         "/data/part.dxf"},
        {[](const std::string& p) { return std::make_unique<kx::File_VRML02>(p, nullptr); },
         "/data/part.wrl"},
    };
    for (const auto& c : cases) {
        auto file = c.make("/data/part");
        file->ApplyDefaultExtension();
        EXPECT_EQ(file->GetFilePath(), c.expected);
    }
}

using ReaderFactory = std::function<std::unique_ptr<File_Geometry>(const std::string&)>;

// Facet i has the corners (i, 0, 0), (i + 0.5, 0, 0) and (i, 1, 0). The half is made by appending
// ".5" to the digits, for example "3.5" for i = 3, which avoids the formatting of floating-point
// numbers.
std::string TextStl(int facets)
{
    std::string text = "solid many\n";
    for (int i = 0; i < facets; ++i) {
        const std::string x = std::to_string(i);
        text += "facet normal 0 0 1\n outer loop\n  vertex " + x + " 0 0\n  vertex " + x + ".5 0 0\n  vertex " + x +
                " 1 0\n endloop\nendfacet\n";
    }
    return text + "endsolid many\n";
}

// The layout is an 80-byte header, a 4-byte count and 50 bytes per facet, so 2000 facets make
// 100084 bytes. The header is blank and so does not begin with "solid", the word that opens a text
// STL. Numbers are copied as they lie in memory, which matches the format's little-endian order on
// a little-endian host.
std::string BinaryStl(int facets)
{
    std::string bytes(80, ' ');
    const std::uint32_t n = static_cast<std::uint32_t>(facets);
    bytes.append(reinterpret_cast<const char*>(&n), 4);
    for (int i = 0; i < facets; ++i) {
        const float x = static_cast<float>(i);
        // Normal first, then the three corners, in the same shape as TextStl gives: twelve floats,
        // 48 bytes.
        const float record[12] = {0, 0, 1, x, 0, 0, x + 0.5f, 0, 0, x, 1, 0};
        bytes.append(reinterpret_cast<const char*>(record), 48);
        // The attribute field that closes each record; without these two bytes each following
        // record would be read out of step.
        bytes.append(2, '\0');
    }
    return bytes;
}

// Readers add straight to the caller's mesh and may stop halfway. The caller undoes that by noting
// both counts before the read and deleting everything from there on, which this test does for
// several kinds of failure.
TEST(GeometryReaders, RollbackAfterAFailedOrCancelledReadRestoresTheMeshExactly)
{
    const ReaderFactory stl = [](const std::string& p) { return kx::File_STL::Open(p, {}); };
    const ReaderFactory dxf = [](const std::string& p) { return std::make_unique<kx::File_DXF>(p, nullptr); };
    const ReaderFactory vrml = [](const std::string& p) { return kx::File_VRML::Open(p, {}); };
    const struct {
        const char* label;
        ReaderFactory make;
        std::string content;
        // Passed to the observer. The rows with 1000 are meant to end by their own content and not
        // by a cancel, since progress ends at 100.
        int cancelAt;
        std::int32_t result;
        bool addsFirst;  // the reader added facets before it stopped
    } cases[] = {
        {"text STL stopped at a bad record", stl, ReadFileBytes(DataFile("geometry/ascii_bad_endloop.stl")), 1000,
         kx::kGeometryReadMalformed, true},
        {"text STL cancelled", stl, TextStl(60), 30, kx::kGeometryReadCancelled, true},
        {"binary STL cancelled", stl, BinaryStl(2000), 30, kx::kGeometryReadCancelled, true},
        {"DXF polyface with a bad face", dxf, ReadFileBytes(DataFile("geometry/polyface_index0.dxf")), 1000,
         kx::kGeometryReadMalformed, true},
        {"DXF cancelled", dxf, ReadFileBytes(DataFile("geometry/faces_old.dxf")), 70, kx::kGeometryReadCancelled,
         true},
        {"VRML cancelled", vrml, ReadFileBytes(DataFile("geometry/def_use_v2.wrl")), 20, kx::kGeometryReadCancelled,
         false},
        {"VRML with a bad index", vrml,
         "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0 1 0 0 0 1 0 ] }\nIndexedFaceSet { coordIndex [ 0 1 7 ] }\n", 1000,
         kx::kGeometryReadNoData, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // The name has no extension, so the Open functions for STL and VRML cannot take the form
        // of the file from it.
        const auto path = dir / "in";
        kxtest::WriteFileBytes(path, c.content);
        // The earlier mesh shares the vertex (0, 0, 0) with every file, so
        // new triangles also use old vertices.
        kx::Geometry mesh;
        kxtest::FillWriterMesh(mesh, "earlier");
        mesh.AddFacetByCoordinates(0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, true);
        const kxtest::MeshSnapshot before(mesh);
        // These counts are the indices of the first facet and first vertex the read may add. They
        // must be taken before Read, as there is no other record of where the old mesh ended.
        const std::int64_t facets = mesh.GetNumberOfFacets();
        const std::int64_t points = mesh.GetNumberOfPoints();

        RecordingObserver observer(c.cancelAt);
        auto file = c.make(path.string());
        EXPECT_EQ(file->Read(&observer, &mesh, nullptr, false), c.result) << c.label;
        // Checked before the rollback, so that a true row proves there was something to remove.
        // With false the deletion below starts at the very end of the facets and must still be
        // harmless.
        EXPECT_EQ(mesh.GetNumberOfFacets() > facets, c.addsFirst) << c.label;
        mesh.DeleteItems(facets, points, 0, 0);
        EXPECT_TRUE(kxtest::MeshSnapshot(mesh) == before) << c.label;
    }
}

TEST(GeometryReaders, FilesOf2GBOrMoreAreRefused)
{
    const struct {
        const char* label;
        ReaderFactory make;
        // The binary STL row expects "no data" where the other readers answer "too large". The
        // enlarged file reads as zeros, the place of its facet count included.
        std::int32_t result;
    } cases[] = {
        {"text STL", [](const std::string& p) { return std::make_unique<kx::File_STLAscii>(p, nullptr); },
         kx::kGeometryReadTooLarge},
        {"binary STL",
         [](const std::string& p) { return std::make_unique<kx::File_STLBinary>(p, nullptr); },
         kx::kGeometryReadNoData},
        {"DXF", [](const std::string& p) { return std::make_unique<kx::File_DXF>(p, nullptr); },
         kx::kGeometryReadTooLarge},
        {"VRML", [](const std::string& p) { return std::make_unique<kx::File_VRML02>(p, nullptr); },
         kx::kGeometryReadTooLarge},
    };
    TempDir dir;
    const auto huge = dir / "huge";
    kxtest::WriteFileBytes(huge, "");
    // 2^31 bytes is one more than a signed 32-bit integer holds. The shift is done in uintmax_t
    // because the same shift of a plain int would not fit.
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 31);  // sparse: takes no room
    const auto empty = dir / "empty";
    kxtest::WriteFileBytes(empty, "");
    for (const auto& c : cases) {
        kx::Geometry mesh;
        EXPECT_EQ(c.make(huge.string())->Read(nullptr, &mesh, nullptr, false), c.result) << c.label;
        EXPECT_EQ(c.make(empty.string())->Read(nullptr, &mesh, nullptr, false), kx::kGeometryReadNoData) << c.label;
        // A missing file and an empty one must stay apart: the first cannot be opened, the second
        // opens but has no data.
        EXPECT_EQ(c.make((dir / "missing").string())->Read(nullptr, &mesh, nullptr, false),
                  kx::kGeometryReadCannotOpen)
            << c.label;
    }
}

} // namespace
