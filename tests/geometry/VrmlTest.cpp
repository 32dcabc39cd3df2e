// VRML 1.0 and 2.0: the version test, the token stream and its collecting
// pass, the transform tree (DEF/USE, nested transforms, axis-angle rotations,
// n-gon faces), damaged files, and written meshes read back.

#include "geometry/File_VRML.h"
#include "geometry/TransformationMatrix.h"
#include "platform/MemoryStatus.h"
#include "GeometryFileSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <sstream>

namespace {

using kxtest::DataFile;
using kxtest::Extent;
using kxtest::RecordingObserver;
using kxtest::TempDir;

// Six separate non-fatal checks, so one failing case reports every axis that is off. The label
// names the case, since the table-driven tests reach this from a loop. Values are in mesh units,
// 1000 for each file unit: a cube of width 2 about the origin gives -1000 to 1000. The tolerance
// leaves room for rounding in the rotations.
void ExpectExtent(const Extent& e, const double (&min)[3], const double (&max)[3], const std::string& label)
{
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(e.min[k], min[k], 1e-6) << label << " axis " << k;
        EXPECT_NEAR(e.max[k], max[k], 1e-6) << label << " axis " << k;
    }
}

// Reads a file through the version dispatcher, as the project loads it.
struct Loaded {
    std::unique_ptr<kx::File_VRML> file;
    kx::Geometry mesh;
    // Holds -100 until Load stores what Read returned.
    std::int32_t result = -100;
};

// Goes through File_VRML::Open, so the file's first line picks the reader and no test names a
// version here. Each call reads into a new, empty mesh; tests that need triangles in the mesh
// beforehand call Open and Read themselves. The import matrix and the observer may both be null.
std::unique_ptr<Loaded> Load(const std::string& path, const kx::TransformationMatrix* import = nullptr,
                             RecordingObserver* observer = nullptr)
{
    auto loaded = std::make_unique<Loaded>();
    loaded->file = kx::File_VRML::Open(path, {});
    loaded->result = loaded->file->Read(observer, &loaded->mesh, import, true);
    return loaded;
}

// The tokens the collecting pass keeps, one text each: numbers as %g,
// identifiers as they are, strings quoted, DEF and USE names marked.
template <class Reader>
class TokenProbe : public Reader {
public:
    explicit TokenProbe(const std::string& path) : Reader(path, nullptr) {}

    // Does the steps that precede parsing by hand: open, set the file size, collect, close. The
    // text is built after Close, from the tokens kept in the object. Numbers go through a stream
    // with its default six digits, so 2147483647 appears as 2.14748e+09 in the expected strings.
    std::string Collect()
    {
        this->OpenReadBinary();
        // The size is set before the pass starts, because the probe calls CollectTokens directly
        // and has to prepare the reader's state itself.
        this->fileSize_ = static_cast<std::int64_t>(this->GetLength());
        kx::ProgressReporter progress(nullptr);
        result = this->CollectTokens(progress, 50);
        this->Close();
        std::ostringstream out;
        for (const kx::VRMLITEM& t : this->tokens_) {
            // Puts one space before each token except the first. This covers a number list as a
            // whole; the spaces between its own numbers are written in its case below.
            if (out.tellp() > 0)
                out << ' ';
            switch (t.code) {
            case kx::kVrmlNumber:
                out << t.number;
                break;
            // A run of numbers can be kept as a single token that only refers to numbers_. Writing
            // it out number by number makes the expected text the same however the pass stored the
            // run.
            case kx::kVrmlNumberList: {
                // The list's numbers as the single tokens they stand for.
                bool first = true;
                // The outer loop has already written the space before the list, so the first
                // number gets none: the list 1 2 3 after a bracket gives "[ 1 2 3".
                this->numbers_.ForEach(t.list, [&](double value, std::int32_t) {
                    out << (first ? "" : " ") << value;
                    first = false;
                    return true;
                });
                break;
            }
            case kx::kVrmlIdentifier:
                out << this->TextOf(t);
                break;
            case kx::kVrmlString:
                out << '"' << this->TextOf(t) << '"';
                break;
            case kx::kVrmlDEF:
                out << "DEF:" << this->TextOf(t);
                break;
            case kx::kVrmlUSE:
                out << "USE:" << this->TextOf(t);
                break;
            // A dropped node still leaves a token, because a Switch counts its children by
            // position and an unknown node has to keep its place among them.
            case kx::kVrmlDroppedNode:
                out << '-';
                break;
            // Braces, brackets, node names and field names have no case of their own and print as
            // their keyword text.
            default:
                out << kx::VRMLKeywordText(t.code);
                break;
            }
        }
        return out.str();
    }

    // Set by Collect; read it only afterwards. The tests check it apart from the text, since a
    // pass that fails can still leave tokens behind.
    std::int32_t result = -1;
};

TEST(VrmlVersion, FirstLineDecides)
{
    // A header with an unsupported version still passes the format check but is not recognised,
    // while a wrong first word fails both. The match is case-sensitive: "#vrml" is refused. The
    // ELF bytes are split into two literals because \x7f followed directly by E would be read as
    // one longer hex escape.
    const struct {
        const char* text;
        std::int32_t type;
        // The expected return value of CheckFormat; the next field is what it must store through
        // its argument.
        bool check;
        bool recognised;
    } cases[] = {
        {"#VRML V1.0 ascii\nSeparator { }\n", kx::kTypeVRML1, true, true},
        {"#VRML V2.0 utf8\nGroup { }\n", kx::kTypeVRML2, true, true},
        {"#VRML V3.0 utf8\n", kx::kTypeVRMLOtherVersion, true, false},
        {"#VRML\n", kx::kTypeVRMLOtherVersion, true, false},
        {"#vrml V1.0 ascii\n", kx::kTypeNotRecognised, false, false},
        {"", kx::kTypeNotRecognised, false, false},
        {"\x7f" "ELF\x02\x01\x01", kx::kTypeNotRecognised, false, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        kxtest::WriteFileBytes(dir / "a.wrl", c.text);
        auto file = kx::File_VRML::Open((dir / "a.wrl").string(), {});
        EXPECT_EQ(file->GetTypeCode(), c.type) << c.text;
        // Starts as the opposite of the expected answer, so a CheckFormat that leaves its argument
        // untouched fails the test. For the V1.0 row it starts false and has to become true.
        bool recognised = !c.recognised;
        EXPECT_EQ(file->CheckFormat(recognised), c.check) << c.text;
        EXPECT_EQ(recognised, c.recognised) << c.text;
        kx::Geometry mesh;
        // For other versions and foreign files Read must still be callable: it returns no data and
        // gives a reason for the user. The two supported versions are read for real in the tests
        // further down.
        if (c.type != kx::kTypeVRML1 && c.type != kx::kTypeVRML2) {
            EXPECT_EQ(file->Read(nullptr, &mesh, nullptr, false), kx::kGeometryReadNoData) << c.text;
            EXPECT_FALSE(file->GetStopReason().empty());
        }
    }
}

TEST(VrmlTokens, CollectingPassKeepsWhatTheParserUses)
{
    // Each row gives one text and what each version keeps of it. Separator is a 1.0 node, so 2.0
    // drops it to "-". A USE whose target was dropped or never defined also becomes "-". Commas
    // vanish, and a word the parser has no use for takes its bracketed list with it, nested
    // brackets included. Strings print without their escapes, so a\"b shows a bare quote inside
    // the quotes. The word -x reads as 0, but +x stays a word.
    const struct {
        const char* text;
        const char* version1;
        const char* version2;
    } cases[] = {
        {"point[1,2,3]", "point [ 1 2 3 ]", "point [ 1 2 3 ]"},
        {"Separator{ }", "Separator { }", "-"},
        {"separator normalPerVertex normalperVertex", "separator normalPerVertex normalperVertex",
         "separator normalPerVertex normalperVertex"},
        {"+5 .5 -5 -x 1e3 +.25 +x +-1", "5 0.5 -5 0 1000 0.25 +x +-1", "5 0.5 -5 0 1000 0.25 +x +-1"},
        {"a # comment { [ \"\nb", "a b", "a b"},
        {"\"# not a comment\" \"a\\\"b\" \"back\\\\slash\" \"two\n words\"x",
         "\"# not a comment\" \"a\"b\" \"back\\slash\" \"two\n words\" x",
         "\"# not a comment\" \"a\"b\" \"back\\slash\" \"two\n words\" x"},
        {"DEF Cube1 Cube { width 2 } USE Cube1", "DEF:Cube1 Cube { width 2 } USE:Cube1", "- -"},
        {"DEF Name name Box { }", "name -", "name Box { }"},
        {"USE X ROUTE A.b TO C.d", "-", "-"},
        {"Material { diffuseColor 1 0 0 } ambientColor [ 1 0 0 ] Group { }", "- Group { }", "- Group { }"},
        // A node of a prototype's type stands as a dropped node; a field's
        // list leaves nothing.
        {"Wheel { size 2 } spokes [ 1 2 ]", "-", "-"},
        {"Switch { whichChild 0 whichChoice 1 choice [ ] }", "Switch { whichChild 0 whichChoice 1 choice [ ] }",
         "Switch { whichChild 0 whichChoice 1 choice [ ] }"},
        {"unknownField [ [ ] ] x", "x", "x"},
        {"[1 2] 3 [ # c [\n 4,5 [6]x[7 y 8] [ ] , [[9 z]-1e400", "[ 1 2 ] 3 [ 4 5 [ 6 ] [ ] [ [ 9 z ] -inf",
         "[ 1 2 ] 3 [ 4 5 [ 6 ] [ ] [ [ 9 z ] -inf"},
        {"texCoordIndex [ 1 2 3 ] point [ 4 ]", "point [ 4 ]", "point [ 4 ]"},
        {"[1 2 -0 3.5 4] [5 -7 6e9 2147483647 -2147483648]",
         "[ 1 2 -0 3.5 4 ] [ 5 -7 6e+09 2.14748e+09 -2.14748e+09 ]",
         "[ 1 2 -0 3.5 4 ] [ 5 -7 6e+09 2.14748e+09 -2.14748e+09 ]"},
    };
    TempDir dir;
    // Both readers get the same bytes, so a row shows directly where the two versions differ.
    for (const auto& c : cases) {
        kxtest::WriteFileBytes(dir / "t.wrl", c.text);
        TokenProbe<kx::File_VRML01> v1((dir / "t.wrl").string());
        EXPECT_EQ(v1.Collect(), c.version1) << c.text;
        EXPECT_EQ(v1.result, kx::kGeometryReadDone) << c.text;
        TokenProbe<kx::File_VRML02> v2((dir / "t.wrl").string());
        EXPECT_EQ(v2.Collect(), c.version2) << c.text;
    }
}

// The Material node is skipped while collecting and its closing brace never comes. The stop line
// must be 2, where the node opens, and not the last line of the file, where the search for the
// brace ran out. That points the user at the node to repair.
TEST(VrmlTokens, AnUnterminatedSkippedNodeStopsWithItsLine)
{
    TempDir dir;
    kxtest::WriteFileBytes(dir / "t.wrl", "Group {\n  Material {\n    diffuseColor 1 0 0\n");
    TokenProbe<kx::File_VRML02> probe((dir / "t.wrl").string());
    // Only the result and the stop line matter here, so the token text is ignored.
    probe.Collect();
    EXPECT_EQ(probe.result, kx::kGeometryReadMalformed);
    EXPECT_EQ(probe.GetStopLine(), 2);
}

TEST(VrmlVersion1, CubeMovedByATranslation)
{
    RecordingObserver observer;
    auto loaded = Load(DataFile("geometry/cube_v1.wrl").string(), nullptr, &observer);
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone);
    EXPECT_EQ(loaded->mesh.GetNumberOfFacets(), 12);
    // Twelve triangles name 36 corners, but equal corners are merged as they are added, which
    // leaves the 8 corners of the box.
    EXPECT_EQ(loaded->mesh.GetNumberOfPoints(), 8);
    // A box of 1 x 2 x 3 file units whose centre was moved by 1 along X: half the width is 500, so
    // X runs from 1000 - 500 to 1000 + 500.
    ExpectExtent(kxtest::ExtentOf(loaded->mesh), {500, -1000, -1500}, {1500, 1000, 1500}, "cube");
    // Comparing whole vectors fixes both number and order: one progress run, and the messages for
    // reading, building the tree and building the geometry, each once and in that sequence.
    EXPECT_EQ(observer.begins, std::vector<int>{kx::kProgressLoadGeometry});
    EXPECT_EQ(observer.messages,
              (std::vector<int>{kx::kMessageReadGeometry, kx::kMessageVrmlTree, kx::kMessageVrmlGeometry}));
    EXPECT_EQ(observer.progress.back(), 100);
}

TEST(VrmlVersion1, NestedTransformsAndAQuadFace)
{
    auto loaded = Load(DataFile("geometry/nested_v1.wrl").string());
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone);
    EXPECT_EQ(loaded->mesh.GetNumberOfFacets(), 2);
    ExpectExtent(kxtest::ExtentOf(loaded->mesh), {-2000, 0, 1000}, {0, 2000, 1000}, "nested");
    // The quad 0, 1, 2, 3 is the fan (1, 2, 0), (2, 3, 0).
    const std::vector<kx::Facet> facets = kxtest::FacetsOf(loaded->mesh);
    // The fan's first triangle begins at point 1 and ends at point 0, so vertex[0] and vertex[2]
    // are those two points after the nested transforms. A fan that started at point 0 would give
    // other values here.
    EXPECT_NEAR(facets[0].vertex[0].x, 0, 1e-9);
    EXPECT_NEAR(facets[0].vertex[0].y, 2000, 1e-9);
    EXPECT_NEAR(facets[0].vertex[2].y, 0, 1e-9);
}

// The import matrix works on mesh units, after the factor of 1000: a lift of 10 turns -1500 into
// -1490 and 1500 into 1510. Applied to file units it would have moved the cube by 10000.
TEST(VrmlVersion1, ImportTransformationPlacesTheWholeTree)
{
    kx::TransformationMatrix lift;
    // The last three arguments are the movement; the scales of 1 and the angles of 0 leave the
    // shape as it is.
    lift.SetTranslateScaleRotate(1, 1, 1, 0, 0, 0, 0, 0, 10);
    auto loaded = Load(DataFile("geometry/cube_v1.wrl").string(), &lift);
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone);
    ExpectExtent(kxtest::ExtentOf(loaded->mesh), {500, -1000, -1490}, {1500, 1000, 1510}, "lifted");
}

TEST(VrmlVersion1, TransformNodesAndReferences)
{
    // The matrix row holds its movement in the fourth group of four numbers, so 1 2 3 shifts the
    // cube's X range from -1000..1000 to 0..2000. The half turn about the centre (1, 0, 0) maps x
    // to 2 - x and so puts the cube at 1000..3000. Under USE, nodes are placed by the transforms
    // around the USE and not those around the DEF: the second triangle on the shared points lies
    // at Z 2000.
    const struct {
        const char* label;
        const char* body;
        std::int64_t facets;
        double min[3];
        double max[3];
    } cases[] = {
        {"matrix as given", "MatrixTransform { matrix 1 0 0 0  0 1 0 0  0 0 1 0  1 2 3 1 } Cube { }", 12,
         {0, 1000, 2000}, {2000, 3000, 4000}},
        {"scale factor", "Scale { scaleFactor 2 1 0.5 } Cube { }", 12, {-2000, -1000, -500}, {2000, 1000, 500}},
        {"rotation about X", "Rotation { rotation 1 0 0 1.5707963267948966 } Cube { width 2 height 4 depth 6 }", 12,
         {-1000, -3000, -2000}, {1000, 3000, 2000}},
        {"rotation about the centre",
         "Transform { center 1 0 0 rotation 0 0 1 3.141592653589793 } Cube { }", 12, {1000, -1000, -1000},
         {3000, 1000, 1000}},
        {"USE of a separator",
         "DEF A Separator { Cube { } } Separator { Translation { translation 5 0 0 } USE A }", 24,
         {-1000, -1000, -1000}, {6000, 1000, 1000}},
        {"shared coordinates",
         "DEF P Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0 1 2 ] }"
         " Separator { Translation { translation 0 0 2 } USE P IndexedFaceSet { coordIndex [ 2 1 0 ] } }",
         2, {0, 0, 0}, {1000, 1000, 2000}},
        {"shapes without triangles", "Sphere { radius 1 } Cone { } Cylinder { } Cube { }", 12,
         {-1000, -1000, -1000}, {1000, 1000, 1000}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // Each body becomes the content of one Separator, so transforms, coordinates and shapes
        // stand as siblings and each acts on what comes after it.
        kxtest::WriteFileBytes(dir / "n.wrl", std::string("#VRML V1.0 ascii\nSeparator {\n") + c.body + "\n}\n");
        auto loaded = Load((dir / "n.wrl").string());
        ASSERT_EQ(loaded->result, kx::kGeometryReadDone) << c.label << ": " << loaded->file->GetStopMessage();
        EXPECT_EQ(loaded->mesh.GetNumberOfFacets(), c.facets) << c.label;
        ExpectExtent(kxtest::ExtentOf(loaded->mesh), c.min, c.max, c.label);
    }
}

// Three rules in one file: the quoted string is passed over, the first unquoted one is taken, and
// a later one does not replace it.
TEST(VrmlVersion1, InfoTextIsTheFirstUnquotedString)
{
    TempDir dir;
    kxtest::WriteFileBytes(dir / "i.wrl", "#VRML V1.0 ascii\nSeparator { Info { string \"quoted\" }\n"
                                          "Info { string Plain } Info { string Later } Cube { } }\n");
    auto loaded = Load((dir / "i.wrl").string());
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone);
    // Inner gives the reader of the file's version that Open created; the info text is kept there.
    EXPECT_EQ(loaded->file->Inner()->GetInfoText(), "Plain");
}

// The box has three different edge lengths, with half sizes 1000, 2000 and 3000, so the extent
// shows which edge ended up on which axis.
std::string Rotated(const char* rotation)
{
    return std::string("#VRML V2.0 utf8\nTransform {\n  rotation ") + rotation +
           "\n  children [ Shape { geometry Box { size 2 4 6 } } ]\n}\n";
}

TEST(VrmlVersion2, TransformRotationIsATrueAxisAngleTurn)
{
    // A quarter turn about an axis only swaps the two other half sizes, so it looks the same in
    // either direction. The diagonal row settles the direction: X takes the old Z (3000), Y the
    // old X (1000) and Z the old Y (2000), while the opposite turn would give 2000, 3000, 1000.
    // The axis 0 0 2 must work although its length is not 1, and an axis of zero length means no
    // rotation at all.
    const struct {
        const char* rotation;
        double min[3];
        double max[3];
    } cases[] = {
        {"0 0 1 1.5707963267948966", {-2000, -1000, -3000}, {2000, 1000, 3000}},
        {"1 0 0 1.5707963267948966", {-1000, -3000, -2000}, {1000, 3000, 2000}},
        {"0 -1 0 1.5707963267948966", {-3000, -2000, -1000}, {3000, 2000, 1000}},
        // A third of a turn about the diagonal carries X to Y, Y to Z, Z to X.
        {"1 1 1 2.0943951023931953", {-3000, -1000, -2000}, {3000, 1000, 2000}},
        {"0 0 2 3.141592653589793", {-1000, -2000, -3000}, {1000, 2000, 3000}},
        {"0 0 0 1", {-1000, -2000, -3000}, {1000, 2000, 3000}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        kxtest::WriteFileBytes(dir / "r.wrl", Rotated(c.rotation));
        auto loaded = Load((dir / "r.wrl").string());
        ASSERT_EQ(loaded->result, kx::kGeometryReadDone) << c.rotation;
        EXPECT_EQ(loaded->mesh.GetNumberOfFacets(), 12) << c.rotation;
        ExpectExtent(kxtest::ExtentOf(loaded->mesh), c.min, c.max, c.rotation);
    }
}

// The box lies off the centre and is stretched along a diagonal, so doing the scale, the rotation
// and the movement in another order, or leaving out the centre, would put the corner elsewhere.
// The children field also holds a single node without brackets.
TEST(VrmlVersion2, TransformFieldsCombineAsTheFormatDefines)
{
    // A 1 x 1 x 1 box about the centre (-0.5, -0.5, 0): stretched twice
    // along the diagonal of XY (the scale orientation), turned a quarter
    // about Z, then moved by (0, 0, 5).
    TempDir dir;
    kxtest::WriteFileBytes(dir / "t.wrl",
                           "#VRML V2.0 utf8\nTransform { center -0.5 -0.5 0 rotation 0 0 1 1.5707963267948966 "
                           "scale 2 1 1 scaleOrientation 0 0 1 0.7853981633974483 translation 0 0 5\n"
                           "children Shape { geometry Box { size 1 1 1 } } }\n");
    auto loaded = Load((dir / "t.wrl").string());
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone);
    // The corner (0.5, 0.5, 0.5) is (1, 1, 0.5) from the centre, on the
    // stretched diagonal: (2, 2, 0.5), turned (-2, 2, 0.5), back from the
    // centre (-2.5, 1.5, 0.5), moved (-2.5, 1.5, 5.5).
    bool found = false;
    // Searches all corners instead of one fixed index, so the test depends on the geometry and not
    // on the order in which a box's triangles are made.
    for (const kx::Facet& f : kxtest::FacetsOf(loaded->mesh))
        for (const kx::Point3D& v : f.vertex)
            found = found || (std::abs(v.x + 2500) < 1e-6 && std::abs(v.y - 1500) < 1e-6 && std::abs(v.z - 5500) < 1e-6);
    EXPECT_TRUE(found);
}

TEST(VrmlVersion2, DefUseAddsSharedGeometryAlongEachPath)
{
    auto loaded = Load(DataFile("geometry/def_use_v2.wrl").string());
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone);
    // Three placements of one box, at 12 triangles each.
    EXPECT_EQ(loaded->mesh.GetNumberOfFacets(), 36);
    // One box at each of the origin, (5000, 0, 0) and (0, 5000, 0).
    int atOrigin = 0, alongX = 0, alongY = 0;
    // Sorts each triangle by its centroid, which lies within the box it belongs to. The places are
    // 5000 apart and the limit is 600, so no triangle can count twice. Twelve at each place shows
    // that every path got a whole box and none got two.
    for (const kx::Facet& f : kxtest::FacetsOf(loaded->mesh)) {
        const double cx = (f.vertex[0].x + f.vertex[1].x + f.vertex[2].x) / 3;
        const double cy = (f.vertex[0].y + f.vertex[1].y + f.vertex[2].y) / 3;
        atOrigin += std::abs(cx) < 600 && std::abs(cy) < 600;
        alongX += std::abs(cx - 5000) < 600 && std::abs(cy) < 600;
        alongY += std::abs(cx) < 600 && std::abs(cy - 5000) < 600;
    }
    EXPECT_EQ(atOrigin, 12);
    EXPECT_EQ(alongX, 12);
    EXPECT_EQ(alongY, 12);
}

TEST(VrmlVersion2, PolygonFacesSharedCoordinatesCommentsAndStrings)
{
    auto loaded = Load(DataFile("geometry/faces_v2.wrl").string());
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone);
    // A pentagon gives three triangles; the second face set shares the
    // coordinates through USE and gives two.
    EXPECT_EQ(loaded->mesh.GetNumberOfFacets(), 5);
    ExpectExtent(kxtest::ExtentOf(loaded->mesh), {0, 0, 0}, {1000, 1500, 0}, "faces");
}

// Each row is damaged in one way and states the result, the stop line and a piece of the message.
// Lines are counted from 1 and include the header; 0 means that no single line is to blame.
TEST(VrmlDamaged, StopsWithTheLineAndWhatIsWrong)
{
    // An array and not a pointer, because the text has a zero byte in the middle. The row further
    // down takes sizeof minus 1 bytes, which keeps that zero and leaves out only the terminating
    // one.
    const char junk[] = "#VRML V2.0 utf8\n\x01\x02{{{\xff]]\x00zz";
    // Each level uses the one before twice: 12 x 2^40 facets.
    std::string doubling = "#VRML V2.0 utf8\nDEF L0 Group { children [ Shape { geometry Box { size 1 1 1 } } ] }\n";
    // The file has only 42 lines, but the last group stands for 2 to the power of 40 boxes. The
    // reader has to work out the size and refuse before it adds triangles, or this test would
    // never end.
    for (int i = 1; i <= 40; ++i)
        doubling += "DEF L" + std::to_string(i) + " Group { children [ USE L" + std::to_string(i - 1) + " USE L" +
                    std::to_string(i - 1) + " ] }\n";
    std::string deep = "#VRML V1.0 ascii\n";
    for (int i = 0; i < 1100; ++i)
        deep += "Separator {\n";
    const struct {
        const char* label;
        std::string text;
        std::int32_t result;
        std::int32_t line;
        const char* reasonHolds;
    } cases[] = {
        {"coordIndex beyond the coordinates",
         "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
         " coordIndex [ 0 1 2 -1\n 0 2 3 -1 ] } }\n",
         kx::kGeometryReadNoData, 5, "coordIndex 3"},
        {"negative coordIndex", "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                                "IndexedFaceSet { coordIndex [ 0 -2 1 ] }\n",
         kx::kGeometryReadNoData, 3, "coordIndex -2"},
        {"coordIndex past every integer", "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                                          "IndexedFaceSet { coordIndex [ 0 1e39 1 ] }\n",
         kx::kGeometryReadNoData, 3, "coordIndex 1e+39"},
        {"coordIndex with a fraction", "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                                       "IndexedFaceSet { coordIndex [ 0 -2.5 1 ] }\n",
         kx::kGeometryReadNoData, 3, "coordIndex -2.5"},
        {"node cut short", "#VRML V2.0 utf8\nShape {\n appearance Appearance { material Material {\n",
         kx::kGeometryReadMalformed, 3, "line 3"},
        {"missing brace", "#VRML V1.0 ascii\nSeparator Cube { }\n", kx::kGeometryReadNoData, 2, "Separator"},
        {"separator not closed", "#VRML V1.0 ascii\nSeparator {\n Cube { }\n", kx::kGeometryReadNoData, 2,
         "Separator"},
        {"box without size", "#VRML V2.0 utf8\nShape { geometry Box { } }\n", kx::kGeometryReadNoData, 2, "Box"},
        {"translation given twice in one node",
         "#VRML V1.0 ascii\nSeparator { Translation { translation 1 0 0\ntranslation 2 0 0 } Cube { } }\n",
         kx::kGeometryReadNoData, 3, "translation"},
        {"face set without coordinates", "#VRML V1.0 ascii\nIndexedFaceSet { coordIndex [ 0 1 2 ] }\n",
         kx::kGeometryReadNoData, 2, "IndexedFaceSet"},
        {"number missing", "#VRML V1.0 ascii\nTranslation { translation 1 0 }\n", kx::kGeometryReadNoData, 2,
         "3 numbers"},
        {"coordinate not finite", "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0,\n 1e999 0 0, 0 1 0 ] }\n",
         kx::kGeometryReadNoData, 3, "finite"},
        {"coordIndex not finite after comments and blank lines",
         "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
         "IndexedFaceSet { coordIndex [ 0 1 2 -1, # a note [\n\n\r\n 0 1 1e999 ] }\n",
         kx::kGeometryReadNoData, 6, "finite"},
        {"unknown coordinates", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord USE Nothing } }\n",
         kx::kGeometryReadNoData, 0, ""},
        {"nested too deep", deep, kx::kGeometryReadNoData, 1002, "1000"},
        {"shared nodes multiplying without bound", doubling, kx::kGeometryReadMalformed, 0, "MB of memory"},
        {"binary junk after the header", std::string(junk, sizeof junk - 1), kx::kGeometryReadMalformed, 2,
         "line 2"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        kxtest::WriteFileBytes(dir / "bad.wrl", c.text);
        auto loaded = Load((dir / "bad.wrl").string());
        EXPECT_EQ(loaded->result, c.result) << c.label;
        // A stopped file leaves no triangles at all. In the first row the face 0 1 2 is sound and
        // comes before the bad one, yet it must not reach the mesh either.
        EXPECT_EQ(loaded->mesh.GetNumberOfFacets(), 0) << c.label;
        EXPECT_EQ(loaded->file->GetStopLine(), c.line) << c.label << ": " << loaded->file->GetStopReason();
        EXPECT_NE(loaded->file->GetStopMessage().find(c.reasonHolds), std::string::npos)
            << c.label << ": " << loaded->file->GetStopMessage();
    }
}

// The centres of the boxes in a mesh of boxes, twelve triangles each.
std::vector<std::array<double, 3>> BoxCentres(const kx::Geometry& mesh)
{
    const std::vector<kx::Facet> facets = kxtest::FacetsOf(mesh);
    std::vector<std::array<double, 3>> centres;
    for (std::size_t first = 0; first + 12 <= facets.size(); first += 12) {
        // A small mesh of its own for each box, so that the shared extent helper can measure it.
        // The middle of the extent is the box's centre, even after a turn.
        kx::Geometry box;
        for (std::size_t i = first; i < first + 12; ++i)
            box.AddFacet(facets[i], true);
        const Extent e = kxtest::ExtentOf(box);
        centres.push_back({(e.min[0] + e.max[0]) / 2, (e.min[1] + e.max[1]) / 2, (e.min[2] + e.max[2]) / 2});
    }
    // Sorted by X, then Y, then Z, so the result does not depend on drawing order. Expected lists
    // have to be written in that same order.
    std::sort(centres.begin(), centres.end());
    return centres;
}

TEST(VrmlVersion1, TransformationsApplyToWhatFollowsAndAddUp)
{
    using Centres = std::vector<std::array<double, 3>>;
    const auto near = [](const Centres& a, const Centres& b) {
        // Has to come first: the loops below index both lists by the size of the first one.
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int k = 0; k < 3; ++k)
                if (std::abs(a[i][k] - b[i][k]) > 1e-6)
                    return false;
        return true;
    };
    auto loaded = Load(DataFile("geometry/transforms_in_a_row_v1.wrl").string());
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone) << loaded->file->GetStopMessage();
    // The steps add up: each translation moves on from the one before, which spaces the cubes 3000
    // apart.
    EXPECT_TRUE(near(BoxCentres(loaded->mesh), Centres{{0, 0, 0}, {3000, 0, 0}, {6000, 0, 0}}));

    // Each transform works in the frame left by those before it. After a quarter turn about Z, a
    // step of 2 along X goes to (0, 2000, 0). In the last row the scale comes after the
    // translation and so stretches the cube about its own centre, which stays at Z 5000; the other
    // order would give 10000. The cube inside the DEF is drawn where it stands too, hence two
    // centres.
    const struct {
        const char* label;
        const char* body;
        Centres centres;
    } cases[] = {
        {"a shape before the translation stays", "Cube { } Translation { translation 4 0 0 }", {{0, 0, 0}}},
        {"a translation after a zero one", "Translation { translation 0 0 0 } Translation { translation 2 0 0 } Cube { }",
         {{2000, 0, 0}}},
        {"translation in the turned frame",
         "Rotation { rotation 0 0 1 1.5707963267948966 } Translation { translation 2 0 0 } Cube { }", {{0, 2000, 0}}},
        {"a separator ends what was set inside it",
         "Separator { Translation { translation 1 0 0 } Cube { } } Cube { }", {{0, 0, 0}, {1000, 0, 0}}},
        {"a shared separator moved by what comes before its use",
         "DEF A Separator { Cube { } } Translation { translation 0 0 5 } Scale { scaleFactor 1 1 2 } USE A",
         {{0, 0, 0}, {0, 0, 5000}}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        kxtest::WriteFileBytes(dir / "t.wrl", std::string("#VRML V1.0 ascii\nSeparator {\n") + c.body + "\n}\n");
        auto file = Load((dir / "t.wrl").string());
        ASSERT_EQ(file->result, kx::kGeometryReadDone) << c.label << ": " << file->file->GetStopMessage();
        EXPECT_TRUE(near(BoxCentres(file->mesh), c.centres)) << c.label;
    }
}

// Siblings in a row must not count against the limit of 1000 nested levels, although each one acts
// on everything after it. The 5000 steps of 0.001 add up to 5 file units, which is 5000 in the
// mesh, so a lost step would show as a shift of 1.
TEST(VrmlVersion1, TransformationsInARowNestWithoutLimit)
{
    std::string text = "#VRML V1.0 ascii\nSeparator {\n";
    for (int i = 0; i < 5000; ++i)
        text += "Translation { translation 0.001 0 0 }\n";
    text += "Cube { }\n}\n";
    TempDir dir;
    kxtest::WriteFileBytes(dir / "t.wrl", text);
    auto loaded = Load((dir / "t.wrl").string());
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone) << loaded->file->GetStopMessage();
    // Must stop the test on failure, since the next line takes the first element.
    ASSERT_EQ(BoxCentres(loaded->mesh).size(), 1u);
    EXPECT_NEAR(BoxCentres(loaded->mesh)[0][0], 5000.0, 1e-6);
}

TEST(VrmlTokens, APlusSignStartsANumber)
{
    auto loaded = Load(DataFile("geometry/plus_signs_v2.wrl").string());
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone) << loaded->file->GetStopMessage();
    // A cube of edge 2000 centred at (4000, 0, 500). A signed number that was lost or read as a
    // word would change the extent or stop the file.
    ExpectExtent(kxtest::ExtentOf(loaded->mesh), {3000, -1000, -500}, {5000, 1000, 1500}, "signed");
}

TEST(VrmlVersion1, FaceSetPassesOverCoordAndNormalIndexFields)
{
    // 1.0 takes a face set's coordinates from its node: a coord field that
    // names something other than coordinates is no error there, as it is in
    // 2.0. The normal indices are passed over in both versions.
    TempDir dir;
    kxtest::WriteFileBytes(dir / "t.wrl", "#VRML V1.0 ascii\nSeparator { DEF C Cube { }\n"
                                          " Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                                          " IndexedFaceSet { coord USE C coordIndex [ 0 1 2 -1 ]\n"
                                          " normalIndex [ 0 0 0 -1 ] } }\n");
    auto loaded = Load((dir / "t.wrl").string());
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone) << loaded->file->GetStopMessage();
    // Twelve triangles from the cube and one from the face set. The cube is drawn where its DEF
    // stands; naming it in the coord field does not draw it again.
    EXPECT_EQ(loaded->mesh.GetNumberOfFacets(), 13);
}

// Read succeeds and still leaves a message, so the user learns that parts of the drawing are
// absent from the mesh. The kinds are listed by name with their counts, beside the file's name.
TEST(VrmlShapes, SkippedShapesAreCountedInTheMessage)
{
    auto loaded = Load(DataFile("geometry/skipped_shapes_v2.wrl").string());
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone);
    EXPECT_EQ(loaded->mesh.GetNumberOfFacets(), 12);
    const std::string message = loaded->file->GetStopMessage();
    EXPECT_NE(message.find("1 Cone, 2 Cylinder, 1 Sphere"), std::string::npos) << message;
    EXPECT_NE(message.find("skipped_shapes_v2.wrl"), std::string::npos) << message;

    TempDir dir;
    kxtest::WriteFileBytes(dir / "t.wrl", "#VRML V1.0 ascii\nSeparator { Sphere { } Cube { } }\n");
    auto v1 = Load((dir / "t.wrl").string());
    ASSERT_EQ(v1->result, kx::kGeometryReadDone);
    EXPECT_NE(v1->file->GetStopMessage().find("1 Sphere"), std::string::npos) << v1->file->GetStopMessage();

    // The counter-check: with nothing skipped, a successful read must leave the message empty.
    kxtest::WriteFileBytes(dir / "t.wrl", "#VRML V1.0 ascii\nSeparator { Cube { } }\n");
    auto whole = Load((dir / "t.wrl").string());
    EXPECT_EQ(whole->file->GetStopMessage(), "");
}

TEST(VrmlShapes, SkippedShapesAreCountedByPlacement)
{
    // A skipped shape counts once for each place where it would have been drawn, just as triangles
    // do: a DEF outside a Switch is one and every USE adds one, so a group with two uses gives 3
    // of each shape in it. A DEF under a Switch that shows nothing counts 0 on its own, and a
    // later USE makes it 1.
    const struct {
        const char* label;
        const char* text;
        const char* message;
    } cases[] = {
        {"1.0 shape and two uses",
         "#VRML V1.0 ascii\nSeparator { Cube { } DEF C Cylinder { } Translation { translation 1 0 0 } USE C\n"
         "Separator { USE C } }\n",
         "3 Cylinder"},
        {"2.0 shape and two uses",
         "#VRML V2.0 utf8\nShape { geometry DEF C Cylinder { } }\n"
         "Transform { translation 1 0 0 children Shape { geometry USE C } }\n"
         "Shape { geometry USE C } Shape { geometry Box { size 1 1 1 } }\n",
         "3 Cylinder"},
        {"a group used twice",
         "#VRML V1.0 ascii\nSeparator { DEF S Separator { Sphere { } Cone { } Cube { } } USE S USE S }\n",
         "3 Cone, 3 Sphere"},
        {"a shape under a switch that shows nothing",
         "#VRML V2.0 utf8\nSwitch { choice [ DEF C Shape { geometry Cone { } } ] }\n"
         "Shape { geometry Box { size 1 1 1 } }\n",
         ""},
        {"a hidden shape used once",
         "#VRML V2.0 utf8\nSwitch { choice [ DEF C Shape { geometry Cone { } } ] } USE C\n"
         "Shape { geometry Box { size 1 1 1 } }\n",
         "1 Cone"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        kxtest::WriteFileBytes(dir / "s.wrl", c.text);
        auto loaded = Load((dir / "s.wrl").string());
        ASSERT_EQ(loaded->result, kx::kGeometryReadDone) << c.label << ": " << loaded->file->GetStopMessage();
        const std::string message = loaded->file->GetStopMessage();
        // An empty expectation demands an empty message. Otherwise the prefix and the closing
        // period pin the whole list, so an extra kind before or after it would fail too.
        if (*c.message == '\0')
            EXPECT_EQ(message, "") << c.label;
        else
            EXPECT_NE(message.find(std::string("left out: ") + c.message + "."), std::string::npos)
                << c.label << ": " << message;
    }
}

// Scenes that keep their parts in a Switch: every DEF inside names its node,
// and only the chosen child is drawn where the Switch stands.
TEST(VrmlSwitch, DefinitionsStandAndOnlyTheChosenChildIsDrawn)
{
    // The counts follow from the notes in the rows: two triangles and a box give 2 + 12 = 14, and
    // two quads with two cubes give 2 x 2 + 2 x 12 = 28.
    const struct {
        const char* file;
        std::int64_t facets;
        double min[3];
        double max[3];
        const char* message;
    } cases[] = {
        // Two triangles placed by USE at x 10 and 20, the box of the second
        // choice at y 30; the post's cylinder once, where it is used.
        {"geometry/switch_v2.wrl", 14, {-1000, 0, -1000}, {21000, 31000, 1000}, "1 Cylinder"},
        // Two quads placed by USE, the cube of child 1, and the cube of the
        // switch that draws all its children, moved by the translation
        // before it; the peg twice.
        {"geometry/switch_v1.wrl", 28, {4000, -1000, 0}, {7000, 6000, 11000}, "2 Cylinder"},
    };
    for (const auto& c : cases) {
        auto loaded = Load(DataFile(c.file).string());
        ASSERT_EQ(loaded->result, kx::kGeometryReadDone) << c.file << ": " << loaded->file->GetStopMessage();
        EXPECT_EQ(loaded->mesh.GetNumberOfFacets(), c.facets) << c.file;
        ExpectExtent(kxtest::ExtentOf(loaded->mesh), c.min, c.max, c.file);
        EXPECT_NE(loaded->file->GetStopMessage().find(std::string("left out: ") + c.message + "."),
                  std::string::npos)
            << c.file << ": " << loaded->file->GetStopMessage();
    }
}

// Which child a Switch draws: boxes of sizes 1, 2 and 3 (in 1.0 cubes)
// stand as its children; the extent tells which one was drawn.
TEST(VrmlSwitch, TheChoiceCountsEveryChildInPlace)
{
    // The index counts from 0 and covers every child, even ones the reader does not know: Fog and
    // Wheel take places 0 and 1, so choice 2 is the box. An unresolved USE holds its place as
    // well. An index beyond the children draws nothing, like the default. In 1.0, -1 draws none
    // and -3 draws all. Rows with 24 triangles draw two boxes, and the larger one sets the extent.
    const struct {
        const char* label;
        const char* text;
        double half;  // of the box drawn; 0: none
        std::int64_t facets;
    } cases[] = {
        {"2.0 first", "#VRML V2.0 utf8\nSwitch { whichChoice 0 choice [ Shape { geometry Box { size 2 2 2 } }\n"
                      "Shape { geometry Box { size 4 4 4 } } ] }\n", 1000, 12},
        {"2.0 choice before its index", "#VRML V2.0 utf8\nSwitch { choice [ Shape { geometry Box { size 2 2 2 } }\n"
                      "Shape { geometry Box { size 4 4 4 } } ] whichChoice 1 }\n", 2000, 12},
        {"2.0 unknown nodes count", "#VRML V2.0 utf8\nSwitch { whichChoice 2 choice [ Fog { } Wheel { }\n"
                      "Shape { geometry Box { size 6 6 6 } } ] }\n", 3000, 12},
        {"2.0 a single choice without brackets", "#VRML V2.0 utf8\nSwitch { whichChoice 0 choice\n"
                      "Transform { children Shape { geometry Box { size 2 2 2 } } } }\n", 1000, 12},
        {"2.0 a used node and an unknown use count", "#VRML V2.0 utf8\nDEF B Shape { geometry Box { size 2 2 2 } }\n"
                      "Switch { whichChoice 2 choice [ USE B USE Nothing Shape { geometry Box { size 6 6 6 } } ] }\n",
         3000, 24},
        {"2.0 none by default", "#VRML V2.0 utf8\nSwitch { choice [ Shape { geometry Box { size 2 2 2 } } ] }\n",
         0, 0},
        {"2.0 beyond the children", "#VRML V2.0 utf8\nSwitch { whichChoice 1 choice [\n"
                      "Shape { geometry Box { size 2 2 2 } } ] }\n", 0, 0},
        {"2.0 a used switch draws its choice", "#VRML V2.0 utf8\nDEF S Switch { whichChoice 1 choice [\n"
                      "Shape { geometry Box { size 2 2 2 } } Shape { geometry Box { size 4 4 4 } } ] } USE S\n",
         2000, 24},
        {"2.0 nested", "#VRML V2.0 utf8\nSwitch { whichChoice 0 choice Group { children [\n"
                      "Switch { whichChoice 1 choice [ Shape { geometry Box { size 4 4 4 } }\n"
                      "Shape { geometry Box { size 2 2 2 } } ] } ] } }\n", 1000, 12},
        {"1.0 second", "#VRML V1.0 ascii\nSwitch { whichChild 1 Cube { width 2 height 2 depth 2 }\n"
                       "DEF Big Cube { width 4 height 4 depth 4 } } USE Big\n", 2000, 24},
        {"1.0 unknown nodes count", "#VRML V1.0 ascii\nSwitch { whichChild 2 Material { } PerspectiveCamera { }\n"
                       "Cube { width 6 height 6 depth 6 } }\n", 3000, 12},
        {"1.0 none", "#VRML V1.0 ascii\nSwitch { whichChild -1 Cube { } }\n", 0, 0},
        {"1.0 all", "#VRML V1.0 ascii\nSwitch { whichChild -3 Cube { } Cube { width 4 height 4 depth 4 } }\n",
         2000, 24},
    };
    TempDir dir;
    for (const auto& c : cases) {
        kxtest::WriteFileBytes(dir / "w.wrl", c.text);
        auto loaded = Load((dir / "w.wrl").string());
        EXPECT_EQ(loaded->mesh.GetNumberOfFacets(), c.facets) << c.label;
        // A file that draws nothing is reported as no data, and an empty mesh has no extent to
        // compare, so the rest of the loop is left out.
        if (c.facets == 0) {
            EXPECT_EQ(loaded->result, kx::kGeometryReadNoData) << c.label;
            continue;
        }
        ASSERT_EQ(loaded->result, kx::kGeometryReadDone) << c.label << ": " << loaded->file->GetStopMessage();
        // Every box is centred at the origin, so one half size describes the whole extent.
        const double min[3] = {-c.half, -c.half, -c.half};
        const double max[3] = {c.half, c.half, c.half};
        ExpectExtent(kxtest::ExtentOf(loaded->mesh), min, max, c.label);
    }
}

TEST(VrmlShapes, SharedNodesBeyondTheFreeMemoryAddNothing)
{
    // Puts the default memory source back in its destructor. A failing ASSERT returns from the
    // test at once, and without this the tests that run later in the process would still see the
    // made-up figures.
    struct Restore {
        ~Restore() { kx::SetMemoryStatusSource({}); }
    } restore;
    constexpr std::uint64_t kMegabyte = 1024 * 1024;
    const std::string path = DataFile("geometry/doubling_def_use_v2.wrl").string();

    // The second value is the free memory, as the message checked below shows. It has to be in
    // place before Read, which compares it with what the shared nodes would need.
    kx::SetMemoryStatusSource([] { return kx::MemoryStatus{8 * kMegabyte, 4 * kMegabyte, 0, 0}; });
    kx::Geometry mesh;
    // One triangle stands in the mesh beforehand. After the refused read the counts of 1 and 3
    // prove that nothing was added and nothing already there was lost.
    mesh.AddFacetByCoordinates(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, true);
    auto file = kx::File_VRML::Open(path, {});
    EXPECT_EQ(file->Read(nullptr, &mesh, nullptr, false), kx::kGeometryReadMalformed);
    EXPECT_EQ(mesh.GetNumberOfFacets(), 1);
    EXPECT_EQ(mesh.GetNumberOfPoints(), 3);
    const std::string message = file->GetStopMessage();
    EXPECT_NE(message.find("doubling_def_use_v2.wrl"), std::string::npos) << message;
    // The message names the full number, the same 98292 that the second read really adds. So the
    // triangles are counted before the first one goes in.
    EXPECT_NE(message.find("98292 triangles"), std::string::npos) << message;
    EXPECT_NE(message.find("only 4 MB are free"), std::string::npos) << message;

    // The same file with 64 MB free: only the memory decides, not the shape of the tree.
    kx::SetMemoryStatusSource([] { return kx::MemoryStatus{128 * kMegabyte, 64 * kMegabyte, 0, 0}; });
    auto loaded = Load(path);
    ASSERT_EQ(loaded->result, kx::kGeometryReadDone) << loaded->file->GetStopMessage();
    EXPECT_EQ(loaded->mesh.GetNumberOfFacets(), 98292);
}

// A face set goes to the mesh as if each of its triangles were added with
// the mesh's merge search: the same vertices (an equal vertex among the
// newest kMergeWindow is taken), in the same order, the same triangles and
// normals. The set has more points than the window, points repeated at other
// indices, -0 beside 0, faces that repeat an index and faces far apart, and
// the mesh already holds vertices equal to some of its points.
TEST(VrmlVersion2, FaceSetsAddTheTrianglesTheMergeSearchWould)
{
    // A fixed seed keeps the data the same from run to run. The distribution may give other
    // numbers with another standard library, which does no harm, because the file and the expected
    // mesh are both built from the same points.
    std::mt19937 random(7);
    const auto pick = [&random](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
    const int kPoints = 700;
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < kPoints; ++i) {
        // From the twelfth point on, about one in ten copies an earlier point. The file then has
        // equal points at different indices, some of them further apart than the merge window
        // reaches.
        if (i > 10 && pick(0, 9) == 0) {
            points.push_back(points[static_cast<std::size_t>(pick(0, i - 1))]);
        } else {
            // Multiples of 0.125, 0.25 and 0.5 are exact in binary, so equal points stay exactly
            // equal. Every seventh new point has -0 as its Z, which compares equal to 0 and has to
            // merge with it.
            points.push_back({pick(-50, 50) * 0.125, pick(-50, 50) * 0.25, i % 7 == 0 ? -0.0 : pick(0, 20) * 0.5});
        }
    }
    std::vector<std::vector<int>> faces;
    for (int f = 0; f < 3000; ++f) {
        const int corners = pick(3, 6);
        const int base = pick(0, kPoints - 1);
        std::vector<int> face;
        // Three in four corners lie within nine indices of the base, wrapping at the end of the
        // points, and the rest fall anywhere. Nearby indices often repeat inside a face, which
        // yields the flat triangles the test wants.
        for (int k = 0; k < corners; ++k)
            face.push_back(pick(0, 3) == 0 ? pick(0, kPoints - 1) : (base + pick(0, 8)) % kPoints);
        faces.push_back(face);
    }
    std::ostringstream text;
    // Seventeen significant digits bring any double back unchanged from text. With the default six
    // a coordinate could be rounded, and the exact comparison at the end would fail.
    text.precision(17);
    text << "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n coord Coordinate { point [\n";
    for (const auto& p : points)
        text << p[0] << ' ' << p[1] << ' ' << p[2] << ",\n";
    text << "] }\n coordIndex [\n";
    for (const auto& face : faces) {
        for (int i : face)
            text << i << ", ";
        text << "-1,\n";
    }
    text << "] } }\n";
    TempDir dir;
    kxtest::WriteFileBytes(dir / "f.wrl", text.str());

    kx::TransformationMatrix place;
    // A turn of 30 degrees makes the placed coordinates inexact. They match only if the reader
    // computes each point with the same operations as the loop below.
    place.SetTranslateScaleRotate(1, 1, 1, 0, 0, 30, 10, 20, 0);
    // The mesh already holds a few of the points, placed.
    kx::Geometry expected;
    for (int i = 0; i < 5; ++i) {
        kx::Point3D p(points[static_cast<std::size_t>(i)][0] * 1000, points[static_cast<std::size_t>(i)][1] * 1000,
                      points[static_cast<std::size_t>(i)][2] * 1000);
        // Scaled to mesh units first and placed afterwards, the order in which the reader does it
        // as well.
        place.Transform(p);
        expected.AddFacetByPoints(p, kx::Point3D(p.x + 1, p.y, p.z), kx::Point3D(p.x, p.y + 1, p.z), 0, 0, 0, true);
    }
    // Copied before any face is added, so both meshes start with the same vertices and the merge
    // search finds the same candidates in each.
    kx::Geometry mesh(expected);
    for (const auto& face : faces) {
        // The fan as the reader makes it: for corners 0, 1, 2, 3 the loop gives (1, 2, 0) and (2,
        // 3, 0). The corner order matters, because new vertices are numbered in the order they
        // arrive.
        for (std::size_t l = 2; l < face.size(); ++l) {
            kx::Facet facet;
            const int corner[3] = {face[l - 1], face[l], face[0]};
            for (int k = 0; k < 3; ++k) {
                const auto& p = points[static_cast<std::size_t>(corner[k])];
                facet.vertex[k].Set(p[0] * 1000, p[1] * 1000, p[2] * 1000);
                place.Transform(facet.vertex[k]);
            }
            facet.ComputeNormal(true);
            // Adds with the merge search, one triangle at a time. This slow way defines the result
            // that the reader has to reproduce.
            expected.AddFacet(facet, true);
        }
    }

    auto file = kx::File_VRML::Open((dir / "f.wrl").string(), {});
    // Read is called directly, since Load would begin with an empty mesh and lose the vertices
    // that are already there.
    ASSERT_EQ(file->Read(nullptr, &mesh, &place, false), kx::kGeometryReadDone) << file->GetStopMessage();
    // The counts stop the test when they differ, so the loops below can use one index for both
    // meshes.
    ASSERT_EQ(mesh.GetNumberOfPoints(), expected.GetNumberOfPoints());
    ASSERT_EQ(mesh.GetNumberOfFacets(), expected.GetNumberOfFacets());
    for (std::int64_t i = 0; i < mesh.GetNumberOfPoints(); ++i) {
        kx::Point3D a, b;
        mesh.GetPoint(i, a);
        expected.GetPoint(i, b);
        // Compared without a tolerance, as the claim is the same vertices and not merely close
        // ones. A 0 and a -0 still pass as equal.
        ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << "vertex " << i;
    }
    for (std::int64_t i = 0; i < mesh.GetNumberOfFacets(); ++i) {
        kx::INDEXFACET a, b;
        mesh.GetFacetIndices(i, a);
        expected.GetFacetIndices(i, b);
        ASSERT_TRUE(a.index0 == b.index0 && a.index1 == b.index1 && a.index2 == b.index2) << "triangle " << i;
        // Triangles of a repeated index have no normal (NaN) either way.
        const auto same = [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); };
        ASSERT_TRUE(same(a.normal.x, b.normal.x) && same(a.normal.y, b.normal.y) && same(a.normal.z, b.normal.z))
            << "triangle " << i;
    }
}

// Tries the three rotations of the corner order, so (P, Q, R) equals (R, P, Q), but not (P, R, Q),
// which faces the other way. This is needed because the reader starts each triangle at its second
// corner: one written as 0, 1, 2 comes back as (1, 2, 0).
bool SameTriangle(const kx::Facet& a, const kx::Facet& b)
{
    for (int turn = 0; turn < 3; ++turn) {
        bool same = true;
        for (int k = 0; k < 3; ++k) {
            const kx::Point3D& p = a.vertex[k];
            // The remainder wraps the shifted index: with a turn of 2, corners 0, 1, 2 are held
            // against 2, 0, 1.
            const kx::Point3D& q = b.vertex[(k + turn) % 3];
            same = same && std::abs(p.x - q.x) < 1e-6 && std::abs(p.y - q.y) < 1e-6 && std::abs(p.z - q.z) < 1e-6;
        }
        if (same)
            return true;
    }
    return false;
}

TEST(VrmlRoundTrip, WrittenMeshReadsBackEqual)
{
    kx::Geometry mesh;
    // The name has quotes, a backslash and a closing brace in it. Written carelessly, any of these
    // would end a string or a node too early and the file would not read back.
    kxtest::FillWriterMesh(mesh, "A \"quoted\" name with a \\ and a } brace");
    // Many decimals, a small negative value and mixed signs, so that digits lost in writing show
    // up against the tolerance of 1e-6.
    mesh.AddFacetByCoordinates(0.123456789, -1e-3, 7.5, 3, 4, 5, -2, 8, 1, 0, 0, 0, true);
    TempDir dir;
    for (const bool version2 : {false, true}) {
        const std::string path = (dir / "out.wrl").string();
        // File_VRML02 derives from File_VRML01, so one pointer holds either writer and the rest of
        // the loop serves both versions.
        std::unique_ptr<kx::File_VRML01> writer;
        if (version2)
            writer = std::make_unique<kx::File_VRML02>(path, nullptr);
        else
            writer = std::make_unique<kx::File_VRML01>(path, nullptr);
        ASSERT_EQ(writer->Write(nullptr, &mesh, true, false), kx::kGeometryWriteDone);
        // Goes by the header that was just written, so a wrong first line would fail here as well.
        auto loaded = Load(path);
        ASSERT_EQ(loaded->result, kx::kGeometryReadDone) << version2 << loaded->file->GetStopMessage();
        const auto a = kxtest::FacetsOf(mesh);
        const auto b = kxtest::FacetsOf(loaded->mesh);
        ASSERT_EQ(a.size(), b.size());
        // Facets are compared pairwise by index, so their order has to survive the trip too, and
        // only the starting corner of each may differ.
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_TRUE(SameTriangle(a[i], b[i])) << "facet " << i;
    }
}

// A mesh without facets must still give a complete file, with both lists opened and closed and
// nothing between. The searches take in the line ends, so a stray entry or blank line in a list
// would fail.
TEST(VrmlWriter, EmptyMeshGivesEmptyLists)
{
    kx::Geometry mesh;
    TempDir dir;
    ASSERT_EQ(kx::File_VRML01((dir / "e.wrl").string(), {}).Write(nullptr, &mesh, false, false),
              kx::kGeometryWriteDone);
    const std::string text = kxtest::ReadFileBytes(dir / "e.wrl");
    EXPECT_NE(text.find("    point [\n    ] #point\n"), std::string::npos);
    EXPECT_NE(text.find("    coordIndex [\n    ] #coordIndex\n"), std::string::npos);
    kx::File_VRML01 colored((dir / "c.wrl").string(), {});
    colored.SetRenderedColor(0x0000FF);
    ASSERT_EQ(colored.Write(nullptr, &mesh, false, false), kx::kGeometryWriteDone);
    // The colour 0x0000FF comes out as 1.000 in the first place: red sits in the lowest byte, and
    // each byte is written as a fraction from 0 to 1.
    EXPECT_NE(kxtest::ReadFileBytes(dir / "c.wrl").find("diffuseColor 1.000 0.000 0.000\n"), std::string::npos);
}

} // namespace
