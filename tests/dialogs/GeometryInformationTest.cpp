// What the geometry-information window shows, computed from small projects:
// the file data, the five sections of extents and which of the 2D and
// bitmap sections have data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/NumberText.h"
#include "common/Picture.h"
#include "dialogs/project/GeometryInformation.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/ProjectFixture.h"
#include "support/TempDir.h"
#include "support/TestOutlines.h"
#include "support/TestPictures.h"

namespace {

using kx::GeometryInformation;
using Values = GeometryInformation::Values;

// The nine texts are the minimum X, Y, Z, the maximum X, Y, Z and then the size in X, Y, Z, so
// index 1 is the minimum Y, 4 the maximum Y and 7 the size in Y. A dash marks a value without
// data.
const Values kNone = {"-", "-", "-", "-", "-", "-", "-", "-", "-"};

// Two triangles from (0, 0, 0) to (10, 10, 1), as ASCII STL.
constexpr char kRampAscii[] =
    "solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 10 0 0\n   vertex 0 10 0\n"
    "  endloop\n endfacet\n facet normal 0 0 1\n  outer loop\n   vertex 10 0 0\n   vertex 10 10 1\n"
    "   vertex 0 10 0\n  endloop\n endfacet\nendsolid t\n";

// The same two triangles as binary STL.
std::string RampBinary()
{
    // Binary STL opens with an 80-byte header. Blanks keep it from starting with the word "solid",
    // which opens an ASCII STL.
    std::string bytes(80, ' ');
    auto put32 = [&](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto putF = [&](float v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    put32(2);
    // Each row is one facet record: the normal first, then three corners of X, Y, Z.
    const float tris[2][12] = {{0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 10, 0}, {0, 0, 1, 10, 0, 0, 10, 10, 1, 0, 10, 0}};
    for (const auto& t : tris) {
        for (float v : t)
            putF(v);
        // Two attribute bytes end each facet, making it 12 * 4 + 2 = 50 bytes. The whole file is
        // then 80 + 4 + 2 * 50 = 184 bytes, the size expected below.
        bytes.append(2, '\0');
    }
    return bytes;
}

class GeometryInformationTest : public kxtest::ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        // The global decoder pointer refers to a member of this fixture, so TearDown has to clear
        // it before the fixture is destroyed.
        kx::SetThePictureDecoder(&decoder);
    }
    void TearDown() override { kx::SetThePictureDecoder(nullptr); }

    // Returns the full path as text, ready for Load or LoadGeometryFile.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        kxtest::WriteFileBytes(dir / name, bytes);
        return (dir / name).string();
    }
    void Load(const std::string& path)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // run on without the translation set below.
        ASSERT_LE(project->LoadGeometry(path, false, nullptr, false), 1);
        // Where the mesh lies, so that the extents read as the file's.
        part()->SetTranslation(0, 0, 0, 0.0, 0.0, 0.0, 0.0);
    }
    // Builds the information anew from the project at each call, so a test that changes the part
    // has to call it again to see the change. The default factor of 1 leaves lengths in
    // millimetres.
    GeometryInformation Info(int decimals = 2, double factor = 1.0, int view = 0) const
    {
        return GeometryInformation(*project, view, decimals, factor);
    }
    void AddContour()
    {
        // The outline is 10 wide and 20 high, which the 2D section later shows as its X and Y
        // sizes. Each call adds a further 2D operation to the part.
        const kxtest::TestOutline square{{{0, 0}, {10, 0}, {10, 20}, {0, 20}}, true};
        ASSERT_EQ(part()->AddOperation2D(&cutter)->LoadGeometryFile(Write("square.dxf", kxtest::LwPolylineDxf({square})),
                                                                   false, false),
                  0);
    }
    kx::OperationBitmap* AddBitmap()
    {
        kx::OperationBitmap* bitmap = part()->AddOperationBitmap(&cutter);
        // The eight grey values fill the 4 x 2 pixels, so a change of the picture's size needs a
        // vector of matching length.
        const auto bytes = kxtest::MakeGreyBmp(4, 2, std::vector<std::uint8_t>(8, 128), 10000);
        bitmap->LoadBitmap(Write("grey.bmp", std::string(bytes.begin(), bytes.end())));
        // EXPECT instead of ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(bitmap->IsBitmapLoaded());
        return bitmap;
    }

    kxtest::TempDir dir;
    kxtest::BmpTestDecoder decoder;
};

TEST_F(GeometryInformationTest, FileDataAndBoxesOfEachKindOfMesh)
{
    const Values ramp = {"0.00", "0.00", "0.00", "10.00", "10.00", "1.00", "10.00", "10.00", "1.00"};
    struct Case {
        const char* name;
        std::function<void()> make;
        bool fromFile;
        const char* type;
        const char* size;
        const char* facets;
        const char* points;
        Values boxes;
    };
    // Both files are written once, ahead of the loop. The directory is a fixture member that the
    // repeated SetUp doesn't touch, so the paths hold for every row.
    const std::string ascii = Write("ramp.stl", kRampAscii);
    const std::string binary = Write("ramp_binary.stl", RampBinary());
    // The array's size counts the closing zero, which isn't written to the file. The string has to
    // outlive the table, which keeps only a pointer to its characters.
    const std::string asciiSize = std::to_string(sizeof(kRampAscii) - 1);
    const Case cases[] = {
        {"no mesh", [] {}, false, "-", "-", "-", "-", kNone},
        {"ASCII STL", [&] { Load(ascii); }, true, "STL Ascii", asciiSize.c_str(), "2", "4", ramp},
        {"binary STL", [&] { Load(binary); }, true, "STL Binary", "184", "2", "4", ramp},
        {"a mesh without file object: 96 bytes a facet",
         [&] {
             // A box has 8 corners and 6 sides of two triangles each: 12 facets * 96 bytes = 1152.
             LoadBox(0, 0, 0, 10, 10, 1);
             part()->SetTranslation(0, 0, 0, 0.0, 0.0, 0.0, 0.0);
         },
         false, "-", "1152", "12", "8", ramp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs between its own SetUp and TearDown, in addition to the pair the test
        // framework calls around the whole test. Both must therefore stand being run repeatedly on
        // one fixture object.
        SetUp();
        c.make();
        const GeometryInformation info = Info();
        EXPECT_EQ(info.path, c.fromFile ? project->GetGeometryFile()->GetFilePath() : "-");
        // The check above compares with the path the project itself reports; this one ties it to
        // the files written here.
        if (c.fromFile) {
            EXPECT_TRUE(info.path == ascii || info.path == binary) << info.path;
        }
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.size, c.size);
        EXPECT_EQ(info.facets, c.facets);
        EXPECT_EQ(info.points, c.points);
        EXPECT_EQ(info.sections[GeometryInformation::kOriginal], c.boxes);
        EXPECT_EQ(info.sections[GeometryInformation::kTransformed], c.boxes);
        EXPECT_EQ(info.sections[GeometryInformation::kPart], c.boxes) << "the automatic segment is the part box";
        EXPECT_EQ(info.sections[GeometryInformation::k2D], kNone);
        EXPECT_EQ(info.sections[GeometryInformation::kBitmap], kNone);
        EXPECT_FALSE(info.has2D);
        EXPECT_FALSE(info.hasBitmap);
        EXPECT_FALSE(info.rotary);
        TearDown();
    }
}

TEST_F(GeometryInformationTest, TheSizeIsTheFilesNowBeyondFourGigabytesAndZeroWhenItIsGone)
{
    const std::string path = Write("ramp.stl", kRampAscii);
    Load(path);
    // Grown afterwards without writing a byte: a sparse file.
    std::filesystem::resize_file(path, 5'000'000'000ULL);
    // 5,000,000,000 doesn't fit into 32 bits: a size cut to that width would read 705032704. The
    // text also shows that the size is asked for when the information is built, not remembered
    // from loading.
    EXPECT_EQ(Info().size, "5000000000");
    std::filesystem::remove(path);
    EXPECT_EQ(Info().size, "0");
    EXPECT_EQ(Info().path, path) << "the path stays the one read";
}

TEST_F(GeometryInformationTest, ARotaryPartShowsItsAngleRangeUnscaledAndNoYOf2DAndBitmap)
{
    // The machine gets its rotation axis before the part is switched to rotary operations; the
    // assertion on UsesRotationAxis confirms that both took effect.
    machine.SetRotationAxis(true, 0.0);
    LoadBox(0, -5, -5, 20, 5, 5);
    part()->SetOperationsType(kx::OperationsType_RotationAxis);
    ASSERT_TRUE(part()->UsesRotationAxis());
    ASSERT_TRUE(part()->SetSegmentRange(1, 2.0, -5.0, -5.0, 18.0, 5.0, 5.0, 30.0, 120.0));
    AddContour();
    AddBitmap();
    // Built with the inch factor on purpose: a scaled angle would show, as 30 / 25.4 would read
    // 1.18 instead of 30.00.
    const GeometryInformation info = Info(2, 1.0 / 25.4);
    EXPECT_TRUE(info.rotary);
    const Values& p = info.sections[GeometryInformation::kPart];
    EXPECT_EQ(p[1], "30.00");
    EXPECT_EQ(p[4], "120.00");
    EXPECT_EQ(p[7], "90.00") << "angles are never scaled";
    // Only the three Y places must be dashes. The minimum X and the size in Z are checked as well,
    // so that an entirely empty section can't pass.
    for (GeometryInformation::Section s : {GeometryInformation::k2D, GeometryInformation::kBitmap}) {
        SCOPED_TRACE(s);
        const Values& v = info.sections[s];
        EXPECT_EQ(v[1], "-");
        EXPECT_EQ(v[4], "-");
        EXPECT_EQ(v[7], "-");
        EXPECT_NE(v[0], "-");
        EXPECT_NE(v[8], "-");
    }
}

TEST_F(GeometryInformationTest, APartMilledUpsideDownWhereItLiesHasItsYAndZMirrored)
{
    LoadBox(0, 2, 1, 10, 12, 4);
    // Method 0 on each axis leaves the part where it lies: the custom offsets 5, 7 and 3 must not
    // show up in the box.
    part()->SetTranslation(0, 0, 0, 5.0, 7.0, 3.0, 0.0);
    const Values upright = {"0.00", "2.00", "1.00", "10.00", "12.00", "4.00", "10.00", "10.00", "3.00"};
    EXPECT_EQ(Info().sections[GeometryInformation::kPart], upright);
    // Mirroring swaps the ends: Y from 2 to 12 becomes -12 to -2, and Z from 1 to 4 becomes -4 to
    // -1. The sizes stay positive and unchanged.
    part()->SetInverseMilling(true);
    // Turned over about X where it lies: Y and Z change sign, X stays.
    EXPECT_EQ(Info().sections[GeometryInformation::kPart],
              (Values{"0.00", "-12.00", "-4.00", "10.00", "-2.00", "-1.00", "10.00", "10.00", "3.00"}));
    // With a translation method the part is moved there first: no mirror.
    part()->SetTranslation(0, 0, 1, 5.0, 7.0, 3.0, 0.0);
    // The offsets are asked of the part instead of written out here. Inverse milling is still on,
    // yet the minimum Y must be 2 plus the offset and the maximum Z 4 plus the offset, both with
    // their signs kept.
    double tx = 0, ty = 0, tz = 0;
    part()->GetTranslation(&tx, &ty, &tz);
    const Values w = Info().sections[GeometryInformation::kPart];
    EXPECT_EQ(w[1], kx::FormatFixed(ty + 2.0, 2));
    EXPECT_EQ(w[5], kx::FormatFixed(tz + 4.0, 2));
}

TEST_F(GeometryInformationTest, InchShowsLengthsDividedWithFourDecimals)
{
    // The sides are chosen to divide evenly by 25.4: they give 1, 2 and 0.5 inch.
    LoadBox(0, 0, 0, 25.4, 50.8, 12.7);
    part()->SetTranslation(0, 0, 0, 0.0, 0.0, 0.0, 0.0);
    const Values v = Info(4, 1.0 / 25.4).sections[GeometryInformation::kOriginal];
    EXPECT_EQ(v, (Values{"0.0000", "0.0000", "0.0000", "1.0000", "2.0000", "0.5000", "1.0000", "2.0000", "0.5000"}));
}

TEST_F(GeometryInformationTest, TwoDAndBitmapHaveDataOnlyWithContoursAndVisibleBitmaps)
{
    LoadBox(0, 0, 0, 50, 50, 10);
    part()->AddOperation2D(&cutter);
    EXPECT_FALSE(Info().has2D) << "a 2D operation without contours";
    AddContour();
    EXPECT_TRUE(Info().has2D);
    EXPECT_EQ(Info().sections[GeometryInformation::k2D][6], "10.00");
    EXPECT_EQ(Info().sections[GeometryInformation::k2D][7], "20.00");

    kx::OperationBitmap* bitmap = AddBitmap();
    // The newest operation is the last one. The assertion below makes sure that the drawing hidden
    // later is the bitmap's and not that of a 2D operation.
    const int index = part()->GetNumberOfOperations() - 1;
    ASSERT_EQ(part()->GetOperation(index), bitmap);
    // Visible in view 2 at first, so the later change can only come from hiding it.
    EXPECT_TRUE(Info(2, 1.0, 2).hasBitmap);
    // Hidden in view 2: there it counts for nothing, in view 0 it still does.
    part()->GetDrawingScene(2)->GetOperationDrawing(index).SetVisible(false);
    const GeometryInformation hidden = Info(2, 1.0, 2);
    EXPECT_FALSE(hidden.hasBitmap);
    EXPECT_EQ(hidden.sections[GeometryInformation::kBitmap], kNone);
    EXPECT_TRUE(Info(2, 1.0, 0).hasBitmap);
}

TEST(GeometryFileTypeName, NamesEachTypeCodeAndNothingElse)
{
    // The position in the array is the type code, so the order of the names matters.
    const char* const names[] = {"STL Ascii", "STL Binary", "DXF", "DXF Polyface Mesh", "DXF 3D Face",
                                 "VRML 1.0", "VRML 2.0"};
    for (int code = 0; code < 7; ++code)
        EXPECT_EQ(kx::GetGeometryFileTypeName(code), names[code]);
    // One code just past each end of the range checks both bounds.
    EXPECT_EQ(kx::GetGeometryFileTypeName(7), "");
    EXPECT_EQ(kx::GetGeometryFileTypeName(-1), "");
}

} // namespace
