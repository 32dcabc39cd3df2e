/*
 * Checks the bitmap operation, which turns the grey values of a picture into a relief: its size
 * from pixels and resolution, its heights from two Z levels, and the settings it refuses. The
 * fixture writes small BMP files and registers a decoder for them, which must be in place before
 * LoadBitmap is called. Size, box, segment and grey values all follow from the loaded picture, and
 * a failed load clears them. On a part that turns, the relief is wrapped round a cylinder; the
 * tests check those triangles by casting rays at them and by comparing their number with the one
 * counted beforehand.
 */
#include "model/OperationBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ProjectFixture.h"
#include "common/Picture.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

namespace kxtest {
namespace {

using kx::OperationBitmap;

// Gives each test a part with one empty bitmap operation behind the 3D operation that the part
// starts with.
class OperationBitmapTest : public ProjectFixture {
protected:
    void SetUp() override
    {
        // The base class has to run first, since part() and cutter come from it.
        ProjectFixture::SetUp();
        kx::SetThePictureDecoder(&decoder);
        bitmap = part()->AddOperationBitmap(&cutter);
    }
    // The registered decoder is a member of this fixture, so the global pointer has to be cleared
    // before the fixture is destroyed.
    void TearDown() override { kx::SetThePictureDecoder(nullptr); }

    // A picture of the grey values written as a BMP file; its path.
    std::string Picture(const std::string& name, int width, int height, const std::vector<std::uint8_t>& grey,
                        std::int32_t pixelsPerMetre)
    {
        const auto bytes = MakeGreyBmp(width, height, grey, pixelsPerMetre);
        // Built from a range because the bytes contain zeros, at which a string made from a plain
        // character pointer would end.
        WriteFileBytes(dir / name, std::string(bytes.begin(), bytes.end()));
        return (dir / name).string();
    }
    // A picture in one middle grey. The file name is the same on each call, so a later picture
    // overwrites an earlier one on disk.
    std::string Plain(int width, int height, std::int32_t pixelsPerMetre)
    {
        return Picture("plain.bmp", width, height, std::vector<std::uint8_t>(std::size_t(width) * height, 128),
                       pixelsPerMetre);
    }

    TempDir dir;
    BmpTestDecoder decoder;
    OperationBitmap* bitmap = nullptr;
};

TEST_F(OperationBitmapTest, NewOperationStartsWithoutPictureOnTheBitmapSegment)
{
    EXPECT_EQ(bitmap->GetKind(), kx::OperationKind_Bitmap);
    EXPECT_EQ(bitmap->GetName(), "Bitmap operation");
    EXPECT_EQ(part()->GetLastOperationBitmap(), bitmap);
    EXPECT_FALSE(bitmap->IsBitmapLoaded());
    EXPECT_EQ(bitmap->GetBitmapFileName(), "<none>");
    // Method 3 ties the segment to the picture; PartSegmentChangeKeepsTheSegmentOnThePicture shows
    // that it holds when the part's segment changes.
    EXPECT_EQ(bitmap->GetSegmentMethod(), 3);
    EXPECT_TRUE(bitmap->GetDisplayRelativeSegmentValues());
    EXPECT_EQ(bitmap->GetBitmapDimensionsType(), 2);
    // -1 means that no resolution is set yet, and the first load then fills in the file's.
    EXPECT_EQ(bitmap->GetBitmapDPI(), -1);
    // A second one gets a name of its own.
    EXPECT_EQ(part()->AddOperationBitmap(nullptr)->GetName(), "Bitmap operation [#1]");
    EXPECT_EQ(part()->GetFirstOperationBitmap(), bitmap);
}

// Settings and expected size in mm for a picture of 100 by 50 pixels. pixelsPerMetre is written
// into the file: 10000 makes 254 dpi, and 0 stands for a file without a resolution.
struct SizeCase {
    const char* name;
    int type;
    int xFactor, yFactor;
    double presetX, presetY;
    int dpi; // 0 leaves BitmapDPI as the load set it
    std::int32_t pixelsPerMetre;
    double x, y;
};

TEST_F(OperationBitmapTest, ReliefSizeOfEachDimensionType)
{
    // A file without a resolution is taken as 300 dpi, so 100 pixels come to about 8.467 mm.
    const double at300 = 25.4 / 300;
    // At 254 dpi a pixel is 0.1 mm, so 100 by 50 pixels make 10 by 5 mm; at 127 dpi it is twice
    // that. In type 1 a positive factor multiplies the precision value of 0.1 and a negative one
    // divides it: 3 gives 0.3 mm and 15 mm for 50 pixels, -2 gives 0.05 mm and 5 mm for 100.
    // Factor 0 leaves that side's size alone. In type 3 a size of 0 on one side sends both sides
    // back to the resolution.
    const SizeCase cases[] = {
        {"type 2 at 254 dpi", 2, 1, 1, 0, 0, 0, 10000, 10.0, 5.0},
        {"type 2 without resolution", 2, 1, 1, 0, 0, 0, 0, 100 * at300, 50 * at300},
        {"type 2 with set dpi", 2, 1, 1, 0, 0, 127, 10000, 20.0, 10.0},
        {"type 0 precision 1:1", 0, 1, 1, 0, 0, 0, 10000, 10.0, 5.0},
        {"type 1 factors -2 and 3", 1, -2, 3, 0, 0, 0, 10000, 5.0, 15.0},
        {"type 1 factor 0 keeps size", 1, 0, 2, 7.0, 3.0, 0, 10000, 7.0, 10.0},
        {"type 3 custom sizes stay", 3, 1, 1, 7.0, 3.0, 0, 10000, 7.0, 3.0},
        {"type 3 with x 0 by resolution", 3, 1, 1, 0.0, 3.0, 0, 10000, 10.0, 5.0},
    };
    for (const auto& c : cases) {
        OperationBitmap* op = part()->AddOperationBitmap(&cutter);
        op->SetPrecisionValue(0.1);
        ASSERT_EQ(op->LoadBitmap(Plain(100, 50, c.pixelsPerMetre)), kx::BitmapLoaded) << c.name;
        // The settings follow the load because loading sets size and resolution itself and would
        // overwrite the presets.
        op->SetBitmapDimensionsType(c.type);
        op->SetPrecisionFactors(c.xFactor, c.yFactor);
        op->SetBitmapSize(c.presetX, c.presetY);
        if (c.dpi != 0)
            op->SetBitmapDPI(c.dpi);
        // Calculates the size from the type, factors and resolution just set.
        op->UpdateBitmapSize();
        EXPECT_NEAR(op->GetXBitmapSize(), c.x, 1e-9) << c.name;
        EXPECT_NEAR(op->GetYBitmapSize(), c.y, 1e-9) << c.name;
        // The pixel size carries the factors directly: 0.1 / 2 across and 0.1 * 3 down.
        if (c.type == 1 && c.xFactor == -2) {
            EXPECT_NEAR(op->GetPixelWidth(), 0.05, 1e-12);
            EXPECT_NEAR(op->GetPixelHeight(), 0.3, 1e-12);
        }
    }
}

// A resolution of 0 read from a project file or set would divide by zero:
// the file's resolution stands in for anything below 1.
TEST_F(OperationBitmapTest, ResolutionBelowOneUsesTheFileResolution)
{
    ASSERT_EQ(bitmap->LoadBitmap(Plain(100, 50, 10000)), kx::BitmapLoaded);
    // 10000 pixels per metre times 0.0254 metres per inch is 254.
    EXPECT_EQ(bitmap->GetFileResolution(), 254);
    EXPECT_EQ(bitmap->GetBitmapDPI(), 254);
    for (int dpi : {0, -5}) {
        bitmap->SetBitmapDPI(dpi);
        EXPECT_NEAR(bitmap->GetXBitmapSize(), 10.0, 1e-9) << dpi;
        EXPECT_NEAR(bitmap->GetYBitmapSize(), 5.0, 1e-9) << dpi;
        EXPECT_TRUE(std::isfinite(bitmap->GetBitmapBox().maxX));
    }
    // A resolution set before the load is kept.
    OperationBitmap* other = part()->AddOperationBitmap(&cutter);
    other->SetBitmapDPI(127);
    ASSERT_EQ(other->LoadBitmap(Plain(100, 50, 10000)), kx::BitmapLoaded);
    // Only the unset value -1 is replaced by a load, so 127 stays although the file says 254, and
    // the pixels are 0.2 mm wide.
    EXPECT_EQ(other->GetBitmapDPI(), 127);
    EXPECT_NEAR(other->GetXBitmapSize(), 20.0, 1e-9);
}

TEST_F(OperationBitmapTest, BitmapBoxSegmentAndGreyToZ)
{
    // Three pixels in one row at 0.1 mm each, so the relief is 0.3 by 0.1 mm.
    ASSERT_EQ(bitmap->LoadBitmap(Picture("g.bmp", 3, 1, {255, 0, 76}, 10000)), kx::BitmapLoaded);
    // White stands at 4.0 and black at -1.0; greys in between are spread over those 5 mm.
    bitmap->SetZLevels(4.0, -1.0);
    bitmap->SetTranslation(2.0, 3.0);
    const kx::BoundingBox& box = bitmap->GetBitmapBox();
    EXPECT_NEAR(box.minX, 2.0, 1e-12);
    EXPECT_NEAR(box.maxX, 2.0 + 0.3, 1e-12);
    EXPECT_NEAR(box.minY, 3.0, 1e-12);
    EXPECT_NEAR(box.maxY, 3.1, 1e-12);
    EXPECT_EQ(box.minZ, -1.0);
    EXPECT_EQ(box.maxZ, 4.0);
    kx::SegmentBox segment;
    segment = bitmap->GetSegment();
    EXPECT_NEAR(segment.maxX, 2.3, 1e-12);
    EXPECT_EQ(segment.minZ, -1.0);
    EXPECT_EQ(segment.maxZ, 4.0);

    // GreyToZ and GetPartZRange answer in part coordinates, which are the Z levels less the part's
    // translation, while box and segment hold the levels themselves.
    const double tz = part()->GetTranslationZ();
    EXPECT_DOUBLE_EQ(bitmap->GreyToZ(255), 4.0 - tz);
    EXPECT_DOUBLE_EQ(bitmap->GreyToZ(0), -1.0 - tz);
    double grey = -1;
    ASSERT_TRUE(bitmap->GetGreyValue(2, 0, &grey));
    // Grey values are handed out as fractions from 0 to 1, not as bytes.
    EXPECT_DOUBLE_EQ(grey, 76 / 255.0);
    // Columns count from 0, so 3 is already past the last one and the call reports failure.
    EXPECT_FALSE(bitmap->GetGreyValue(3, 0, &grey));
    double bottom, top;
    bitmap->GetPartZRange(&bottom, &top);
    EXPECT_DOUBLE_EQ(bottom, -1.0 - tz);
    EXPECT_DOUBLE_EQ(top, 4.0 - tz);
}

TEST_F(OperationBitmapTest, LoadResultsAndWhatAFailureDrops)
{
    const std::string good = Plain(4, 2, 10000);
    WriteFileBytes(dir / "empty.bmp", "");
    WriteFileBytes(dir / "words.bmp", "these are words and no picture");
    // A folder exists under that name but cannot be read as a file, which gives another code than
    // a missing path. A path that leads through a file as if it were a folder counts as missing.
    std::filesystem::create_directories(dir / "folder.bmp");
    const std::pair<std::string, int> cases[] = {
        {(dir / "missing.bmp").string(), kx::BitmapNotFound},
        {(dir / "missing" / "relief.bmp").string(), kx::BitmapNotFound},
        {(dir / "words.bmp" / "relief.bmp").string(), kx::BitmapNotFound},
        {(dir / "folder.bmp").string(), kx::BitmapCannotOpen},
        {(dir / "empty.bmp").string(), kx::BitmapEmptyFile},
        {(dir / "words.bmp").string(), kx::BitmapTypeNotSupported},
        {"<none>", kx::BitmapNoFile},
        {"", kx::BitmapNoFile},
    };
    for (const auto& [path, code] : cases) {
        // Loaded afresh before each case, so that the failure has a picture to drop.
        ASSERT_EQ(bitmap->LoadBitmap(good), kx::BitmapLoaded);
        ASSERT_TRUE(bitmap->IsBitmapLoaded());
        EXPECT_EQ(bitmap->LoadBitmap(path), code) << path;
        EXPECT_EQ(bitmap->GetLastLoadResult(), code);
        // Unlike a 2D operation, which keeps its outlines, a bitmap operation loses its picture on
        // a failed load, and size and resolution go back to their unset values.
        EXPECT_FALSE(bitmap->IsBitmapLoaded()) << path;
        EXPECT_EQ(bitmap->GetBitmapWidth(), 0);
        EXPECT_EQ(bitmap->GetXBitmapSize(), 0.0);
        EXPECT_EQ(bitmap->GetBitmapDPI(), -1);
        EXPECT_EQ(bitmap->GetFileResolution(), -1);
        // Asking for no file clears the name. After any other failure the name of the last good
        // picture stays, although its pixels are gone.
        if (code == kx::BitmapNoFile)
            EXPECT_EQ(bitmap->GetBitmapFileName(), "");
        else
            EXPECT_EQ(bitmap->GetBitmapFileName(), good);
    }
}

// A picture taken away is not found; one that is there but cannot be read
// (a folder in its place) cannot be opened.
TEST_F(OperationBitmapTest, ReloadShowsItsFailure)
{
    const struct {
        const char* what;
        bool folderInItsPlace;
        int code;
        const char* reason;
    } cases[] = {
        {"taken away", false, kx::BitmapNotFound, "The bitmap file was not found"},
        {"a folder in its place", true, kx::BitmapCannotOpen, "Unable to open bitmap file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new interface for each case, so the count of shown messages starts at zero.
        ScriptedUserInterface ui;
        const std::string file = Plain(4, 2, 10000);
        ASSERT_EQ(bitmap->LoadBitmap(file), kx::BitmapLoaded);
        // The picture disappears only after it was loaded, so the reload has a name to look for
        // and nothing behind it.
        std::filesystem::remove(dir / "plain.bmp");
        if (c.folderInItsPlace)
            std::filesystem::create_directories(dir / "plain.bmp");
        EXPECT_EQ(bitmap->ReloadBitmap(), c.code);
        ASSERT_EQ(ui.shown().size(), 1u);
        // The reason first, then which file.
        EXPECT_EQ(ui.shown()[0].text, std::string(c.reason) + "\n\nFile '" + file + "'");
        EXPECT_EQ(ui.shown()[0].caption, "Bitmap File Error");
        // Clears the folder of the second case as well; a folder left under this name would keep
        // Plain from writing its file there.
        std::filesystem::remove(dir / "plain.bmp");
    }
}

TEST_F(OperationBitmapTest, SettersInvalidateOnlyOnChange)
{
    ASSERT_EQ(bitmap->LoadBitmap(Plain(4, 2, 10000)), kx::BitmapLoaded);
    {
        // Taken while the results are current; its calls then tell which of them were invalidated
        // since.
        Calculated before(*bitmap);
        bitmap->SetZLevels(5.0, 0.0); // the values it has
        EXPECT_FALSE(before.zGrid());
        bitmap->SetZLevels(6.0, 0.0);
        EXPECT_TRUE(before.zGrid());
        EXPECT_TRUE(before.toolpath());
        EXPECT_TRUE(before.simulation());
    }
    // Saving clears the modified flag, so the checks below see only what their own setter does.
    project->SetSaved(true);
    ASSERT_FALSE(bitmap->IsModified());
    Calculated before(*bitmap);
    // The aspect setting touches the simulation alone: the Z grid stays, and the operation does
    // not count as modified.
    bitmap->SetKeepAspectRatio(false);
    EXPECT_FALSE(bitmap->GetKeepAspectRatio());
    EXPECT_FALSE(bitmap->IsModified());
    EXPECT_FALSE(before.zGrid());
    EXPECT_TRUE(before.simulation());
    // With 1 as the first argument the operation counts as modified but the level still reads 0.0;
    // with 2 the level reads back, the last one given.
    bitmap->SetBitmapAmbientLevel(1, 3.0);
    EXPECT_TRUE(bitmap->IsModified());
    EXPECT_EQ(bitmap->GetBitmapAmbientlevel(), 0.0);
    bitmap->SetBitmapAmbientLevel(2, 3.0);
    bitmap->SetBitmapAmbientLevel(2, 4.0);
    EXPECT_EQ(bitmap->GetBitmapAmbientlevel(), 4.0);
}

TEST_F(OperationBitmapTest, ValidationWithoutPicture)
{
    // Beside the part's 3D operation a bitmap operation needs its picture.
    EXPECT_EQ(bitmap->Validate(), OperationBitmap::kNoPicture);
    EXPECT_EQ(bitmap->GetValidationMessage(OperationBitmap::kNoPicture),
              "Please specify a bitmap file in the bitmap operation parameters.");
    ASSERT_EQ(bitmap->LoadBitmap(Plain(4, 2, 10000)), kx::BitmapLoaded);
    // Only this one code must be gone; the test does not ask whether the default settings are
    // valid otherwise.
    EXPECT_NE(bitmap->Validate(), OperationBitmap::kNoPicture);
    // A part of bitmap operations only is not told that geometry is missing.
    part()->DeleteOperation(0, true);
    ASSERT_TRUE(part()->AreAllOperationsBitmap());
    bitmap->LoadBitmap("<none>");
    EXPECT_EQ(bitmap->Validate(), 0);
}

// Each setting a picture operation refuses is told by a code of its own and
// its own message: a stepsize finer than the grid holds is not told that
// the picture is missing.
TEST_F(OperationBitmapTest, EachRefusedSettingHasItsOwnMessage)
{
    const std::string picture = Plain(4, 2, 10000);
    // Puts the part on the rotation axis with a relief that fits it, black at 20 and white at 22,
    // so the one setting changed afterwards is the only thing to refuse.
    const auto onRotationAxis = [this](OperationBitmap& relief) {
        machine.SetRotationAxis(true, 60.0);
        part()->SetOperationsType(kx::OperationsType_RotationAxis);
        relief.SetBitmapDimensionsType(3);
        relief.SetBitmapSize(40.0, 20.0);
        relief.SetZLevels(22.0, 20.0);
    };
    // Each row spoils one setting of a relief that was valid and names the code and a phrase of
    // the message it must lead to.
    const struct {
        const char* name;
        std::function<void(OperationBitmap&)> set;
        int code;
        const char* told; // a piece of the message no other case's has
    } cases[] = {
        {"no picture", [](OperationBitmap& r) { r.LoadBitmap("<none>"); }, OperationBitmap::kNoPicture,
         "Please specify a bitmap file"},
        {"stepsize finer than the grid", [](OperationBitmap& r) { r.SetPrecision(1e-9, 1.0, 1); }, 38,
         "'stepsize along toolpath'"},
        {"distance finer than the grid", [](OperationBitmap& r) { r.SetPrecision(1.0, 1e-9, 1); }, 33,
         "'toolpath distance'"},
        {"a round strategy on a part that turns",
         [&](OperationBitmap& r) {
             onRotationAxis(r);
             r.SetStrategy(kx::Strategy_RadialX);
         },
         34, "radial and circular"},
        {"a cylinder below the axis",
         [&](OperationBitmap& r) {
             // The cylinder's radius is the black level, and a level of 0.0 leaves no cylinder.
             // The call has to follow onRotationAxis, which sets the levels too.
             onRotationAxis(r);
             r.SetZLevels(5.0, 0.0);
         },
         OperationBitmap::kCylinderNotPositive, "cylinder with a diameter"},
        {"a relief standing on the part that turns",
         [&](OperationBitmap& r) {
             onRotationAxis(r);
             r.SetRelativeToPart(true);
         },
         OperationBitmap::kReliefNotWrappable, "\"relative to part\""},
    };
    std::vector<std::string> messages;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Machine and part are shared by all cases, so what onRotationAxis changed is undone
        // before the next relief is tried.
        machine.SetRotationAxis(false, 60.0);
        part()->SetOperationsType(kx::OperationsType_ThreeAxes);
        OperationBitmap& relief = *part()->AddOperationBitmap(&cutter);
        ASSERT_EQ(relief.LoadBitmap(picture), kx::BitmapLoaded);
        relief.SetPrecision(1.0, 1.0, 1);
        // Proves that the code found below comes from the setting under test and not from
        // something already wrong.
        ASSERT_EQ(relief.Validate(), 0) << "valid before the setting";
        c.set(relief);
        EXPECT_EQ(relief.Validate(), c.code);
        const std::string message = relief.GetValidationMessage(c.code);
        EXPECT_NE(message.find(c.told), std::string::npos) << message;
        // Compares with the messages of all earlier cases, so two codes that share a text fail
        // here.
        for (const std::string& other : messages)
            EXPECT_NE(message, other);
        messages.push_back(message);
    }
}

// On a part that turns the relief is wrapped round its own cylinder, which
// a relief below the axis cannot have; one standing on the part's mesh, or
// on a part that also tilts, is refused by name, whatever the strategy.
TEST_F(OperationBitmapTest, APictureOnAPartThatTurnsNeedsItsOwnCylinder)
{
    // Without the 3D operation the part holds only the relief.
    part()->DeleteOperation(0, true);
    machine.SetRotationAxis(true, 60.0);
    part()->SetOperationsType(kx::OperationsType_RotationAxis);
    ASSERT_EQ(bitmap->LoadBitmap(Plain(4, 2, 10000)), kx::BitmapLoaded);
    bitmap->SetBitmapDimensionsType(3);
    // 40 mm lie along X and 20 mm round the cylinder. At a black level of 20 that makes an angle
    // of 20 / 20 = 1 radian.
    bitmap->SetBitmapSize(40.0, 20.0);
    bitmap->SetZLevels(22.0, 20.0);
    EXPECT_EQ(bitmap->Validate(), 0);
    bitmap->SetRelativeToPart(true);
    EXPECT_EQ(bitmap->Validate(), OperationBitmap::kReliefNotWrappable);
    EXPECT_FALSE(bitmap->IsValid());
    EXPECT_NE(bitmap->GetValidationMessage(OperationBitmap::kReliefNotWrappable).find("\"relative to part\""),
              std::string::npos);
    bitmap->SetRelativeToPart(false);
    // A part that tilts as well cannot take the wrapped relief, although nothing in the relief
    // itself has changed since it was valid.
    machine.Set5thAxis(true, 100.0);
    part()->SetOperationsType(kx::OperationsType_RotationAnd5thAxis);
    EXPECT_EQ(bitmap->Validate(), OperationBitmap::kReliefNotWrappable);
    part()->SetOperationsType(kx::OperationsType_RotationAxis);
    EXPECT_EQ(bitmap->Validate(), 0);
    // The strategy makes no difference: the same relief passes with it and is refused once it
    // stands on the part.
    bitmap->SetStrategy(kx::Strategy_Contour);
    EXPECT_EQ(bitmap->Validate(), 0);
    bitmap->SetRelativeToPart(true);
    EXPECT_EQ(bitmap->Validate(), OperationBitmap::kReliefNotWrappable);
    bitmap->SetRelativeToPart(false);
    bitmap->SetStrategy(kx::Strategy_ParallelY);
    EXPECT_EQ(bitmap->Validate(), 0);
    bitmap->SetZLevels(5.0, 0.0);
    EXPECT_EQ(bitmap->Validate(), OperationBitmap::kCylinderNotPositive);
    // With three axes nothing is wrapped, so a black level of 0.0 is no longer a reason to refuse.
    part()->SetOperationsType(kx::OperationsType_ThreeAxes);
    bitmap->SetBitmapSize(20.0, 10.0);
    EXPECT_EQ(bitmap->Validate(), 0);
}

// Wrapped round the axis, every pixel of the relief stands at its grey's
// distance from the axis over its own stretch of X and of the turn, the
// picture's first row at the largest angle: a ray out from the axis through
// the middle and near the corners of each pixel leaves the triangles no
// farther than the pixel's height and less than the chord error inside it;
// beyond the picture's ends along X and past its angles no ray meets them.
TEST_F(OperationBitmapTest, AReliefWrappedRoundTheAxisStandsAtEachPixelsHeight)
{
    part()->DeleteOperation(0, true);
    machine.SetRotationAxis(true, 60.0);
    part()->SetOperationsType(kx::OperationsType_RotationAxis);
    // By rows, the first one on top. With the levels set below, greys 0, 51, 102 and 255 stand 10,
    // 11, 12 and 15 mm from the axis.
    const std::vector<std::uint8_t> grey = {0, 255, 255, 51, 102, 0};
    ASSERT_EQ(bitmap->LoadBitmap(Picture("w.bmp", 3, 2, grey, 10000)), kx::BitmapLoaded);
    bitmap->SetBitmapDimensionsType(3);
    bitmap->SetBitmapSize(6.0, 40.0); // pixels 2 mm along X, 20 mm round
    // The 5 mm in Y become the start angle: 5 mm on a radius of 10 are 0.5 radian, and 40 mm more
    // end the relief at 4.5, short of a full turn.
    bitmap->SetTranslation(1.0, 5.0);
    bitmap->SetZLevels(15.0, 10.0);
    ASSERT_EQ(bitmap->Validate(), 0);
    // Flat triangles replace the arcs, so between their corners the surface may lie up to this
    // much inside the true radius.
    const double chordError = 0.01;
    std::vector<kx::Facet> facets;
    bitmap->WrapRelief(chordError, facets);
    ASSERT_FALSE(facets.empty());
    // The facets are in part coordinates, so the part's translation has to come off each X that is
    // probed.
    const double tx = part()->GetTranslationX();

    // The farthest a ray from (x, 0, 0) toward angle a meets a triangle;
    // -1 when it meets none.
    auto farthest = [&](double x, double a) {
        // Angle 0 points along +Z and a quarter turn along +Y. The vector has length 1, so t below
        // is directly the distance from the axis.
        const double d[3] = {0.0, std::sin(a), std::cos(a)};
        double best = -1.0;
        for (const kx::Facet& f : facets) {
            const kx::Point3D& p0 = f.vertex[0];
            const double e1[3] = {f.vertex[1].x - p0.x, f.vertex[1].y - p0.y, f.vertex[1].z - p0.z};
            const double e2[3] = {f.vertex[2].x - p0.x, f.vertex[2].y - p0.y, f.vertex[2].z - p0.z};
            // Cross product of the ray and the second edge. Its dot product with the first edge is
            // the determinant that the three solutions below are divided by.
            const double q[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
            const double det = e1[0] * q[0] + e1[1] * q[1] + e1[2] * q[2];
            // Near zero the ray runs parallel to the triangle, and the divisions below would blow
            // up.
            if (std::fabs(det) < 1e-12)
                continue;
            const double s[3] = {x - p0.x, -p0.y, -p0.z};
            // u and v are the weights of the second and third corner at the point of intersection;
            // it lies in the triangle when neither is negative and their sum is at most 1.
            const double u = (s[0] * q[0] + s[1] * q[1] + s[2] * q[2]) / det;
            const double r[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
            const double v = (d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) / det;
            const double t = (e2[0] * r[0] + e2[1] * r[1] + e2[2] * r[2]) / det;
            // The small tolerance keeps a ray through an edge shared by two triangles from
            // slipping between them. A t above 0 leaves out hits behind the axis.
            if (u >= -1e-9 && v >= -1e-9 && u + v <= 1 + 1e-9 && t > 0)
                best = std::max(best, t);
        }
        return best;
    };
    // The black level of 10.0, on which the picture's Y size is laid out.
    const double radius = 10.0;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            const double height = 10.0 + 5.0 * grey[std::size_t(row * 3 + column)] / 255.0;
            // The first row lies at the larger angles: row 0 covers 2.5 to 4.5 radians and row 1
            // covers 0.5 to 2.5.
            const double a0 = (5.0 + (1 - row) * 20.0) / radius, a1 = a0 + 20.0 / radius;
            const double x0 = 1.0 + column * 2.0 - tx;
            // The samples stay a little inside the pixel, because at its border a neighbour of
            // another height begins and either height could be met.
            for (const double fx : {0.05, 0.5, 0.95})
                for (const double fa : {0.02, 0.5, 0.98}) {
                    SCOPED_TRACE(testing::Message() << "row " << row << " column " << column << " at " << fx << ", "
                                                    << fa);
                    const double reach = farthest(x0 + fx * 2.0, a0 + fa * (a1 - a0));
                    EXPECT_LE(reach, height + 1e-9);
                    EXPECT_GE(reach, height - chordError - 1e-9);
                }
        }
    // Angle 3.0 lies within the relief, so only the X just outside 1 to 7 mm can make these two
    // rays miss. The next two probe the middle of X, 0.05 radian past either end of the turn.
    EXPECT_LT(farthest(1.0 - tx - 0.1, 3.0), 0.0);
    EXPECT_LT(farthest(7.0 - tx + 0.1, 3.0), 0.0);
    EXPECT_LT(farthest(4.0 - tx, 45.0 / radius + 0.05), 0.0);
    EXPECT_LT(farthest(4.0 - tx, 5.0 / radius - 0.05), 0.0);
}

// The wrapped relief's triangles are counted before any is made, from the
// runs of equal grey along the rows: the count is what the wrap makes, for
// plain, striped and noisy pictures and chords of any length.
TEST_F(OperationBitmapTest, TheWrappedReliefIsCountedAsItIsMade)
{
    part()->DeleteOperation(0, true);
    machine.SetRotationAxis(true, 60.0);
    part()->SetOperationsType(kx::OperationsType_RotationAxis);
    // Makes the same picture on every run, as the state starts from a fixed value. shades must be
    // at least 2, since one less is a divisor.
    const auto noise = [](int width, int height, int shades) {
        std::vector<std::uint8_t> grey(std::size_t(width) * height);
        std::uint32_t state = 12345;
        for (std::uint8_t& g : grey) {
            // Unsigned arithmetic wraps at 32 bits, so the overflow is well defined.
            state = state * 1664525u + 1013904223u;
            // Takes the top byte and spreads the shades evenly from 0 to 255: two shades give 0
            // and 255, four give steps of 85.
            g = static_cast<std::uint8_t>((state >> 24) % shades * (255 / (shades - 1)));
        }
        return grey;
    };
    // The pictures differ in their runs along a row: the plain one has a single run per row, the
    // columns break after every pixel, and the rows change only from one row to the next. The last
    // case allows chords with an error of half the radius.
    const struct {
        const char* name;
        int width, height;
        std::vector<std::uint8_t> grey;
        double white, black; // Z levels
        double chordError;
    } cases[] = {
        {"one pixel", 1, 1, {128}, 12.0, 10.0, 0.001},
        {"plain", 5, 4, std::vector<std::uint8_t>(20, 200), 12.0, 10.0, 0.001},
        {"columns", 4, 3, {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}, 12.0, 10.0, 0.01},
        {"rows", 3, 3, {0, 0, 0, 255, 255, 255, 0, 0, 0}, 12.0, 10.0, 0.01},
        {"noise of two shades", 17, 9, noise(17, 9, 2), 12.0, 10.0, 0.001},
        {"noise of 256 shades", 23, 11, noise(23, 11, 256), 12.0, 10.0, 0.001},
        {"coarse chords", 23, 11, noise(23, 11, 4), 12.0, 10.0, 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(bitmap->LoadBitmap(Picture("count.bmp", c.width, c.height, c.grey, 10000)), kx::BitmapLoaded);
        bitmap->SetBitmapDimensionsType(3);
        // 20 mm per row can go round more than once: 11 rows make 220 mm on a circumference of
        // about 63. That does not matter here, as only the number of triangles is compared.
        bitmap->SetBitmapSize(2.0 * c.width, 20.0 * c.height);
        bitmap->SetZLevels(c.white, c.black);
        std::vector<kx::Facet> facets;
        bitmap->WrapRelief(c.chordError, facets);
        ASSERT_FALSE(facets.empty());
        EXPECT_EQ(bitmap->CountWrappedFacets(c.chordError), static_cast<std::int64_t>(facets.size()));
        // Spare capacity would mean that the vector had grown while it was filled instead of being
        // sized by the count.
        EXPECT_EQ(facets.capacity(), facets.size()) << "made in one piece";
    }
    // Without a cylinder there is nothing to wrap, and nothing is counted.
    bitmap->SetZLevels(5.0, 0.0);
    bitmap->SetBitmapSize(10.0, 10.0);
    // The black level is 0.0, so there is no radius to wrap on.
    EXPECT_EQ(bitmap->CountWrappedFacets(0.001), 0);
}

TEST_F(OperationBitmapTest, CopyLoadsThePictureAgainAndTakesTheSettings)
{
    ASSERT_EQ(bitmap->LoadBitmap(Picture("c.bmp", 2, 2, {0, 255, 255, 0}, 10000)), kx::BitmapLoaded);
    bitmap->SetZLevels(3.0, 1.0);
    bitmap->SetTranslation(1.0, 2.0);
    bitmap->SetKeepAspectRatio(false);
    OperationBitmap* copy = part()->AddOperationBitmap(&cutter);
    copy->CopyFrom(*bitmap);
    EXPECT_TRUE(copy->IsBitmapLoaded());
    EXPECT_EQ(copy->GetBitmapFileName(), bitmap->GetBitmapFileName());
    EXPECT_EQ(copy->GetZLevelWhite(), 3.0);
    EXPECT_EQ(copy->GetXTranslation(), 1.0);
    EXPECT_FALSE(copy->GetKeepAspectRatio());
    double grey = 0;
    // Reads the second pixel, which is white. grey starts at 0, so 1.0 proves that the copy holds
    // the pixels and not just the file name.
    ASSERT_TRUE(copy->GetGreyValue(1, 0, &grey));
    EXPECT_EQ(grey, 1.0);
}

// Without a mesh the picture alone makes the part's view box and centre.
TEST_F(OperationBitmapTest, PictureWidensTheViewBoxAndTheCentre)
{
    ASSERT_EQ(bitmap->LoadBitmap(Plain(100, 50, 10000)), kx::BitmapLoaded);
    bitmap->SetTranslation(20.0, 10.0);
    double tx, ty, tz;
    part()->GetTranslation(&tx, &ty, &tz);
    double cx, cy, cz;
    part()->GetCentre(&cx, &cy, &cz);
    // The picture measures 10 by 5 mm and starts at 20, 10, so its middle is at 25, 12.5.
    EXPECT_NEAR(cx, 25.0, 1e-9);
    EXPECT_NEAR(cy, 12.5, 1e-9);
    kx::BoundingBox box;
    // The box is in part coordinates and may be larger than the picture, hence the subtracted
    // translation and the one-sided comparisons.
    part()->GetSceneBox(box, false, true, false);
    EXPECT_LE(box.minX, 20.0 - tx);
    EXPECT_GE(box.maxX, 30.0 - tx);
    EXPECT_LE(box.minY, 10.0 - ty);
    EXPECT_GE(box.maxY, 15.0 - ty);
    // Left out of the view box on request.
    part()->SetIncludeBitmapsInViewBox(false);
    part()->GetCentre(&cx, &cy, &cz);
    // With the picture left out, the centre is that of the part's own box.
    EXPECT_NEAR(cx, part()->GetPartBox().CentreX(), 1e-9);
}

// A new part segment puts a bitmap operation's segment back on its picture.
TEST_F(OperationBitmapTest, PartSegmentChangeKeepsTheSegmentOnThePicture)
{
    ASSERT_EQ(bitmap->LoadBitmap(Plain(100, 50, 10000)), kx::BitmapLoaded);
    bitmap->SetZLevels(3.0, 1.0);
    Calculated before(*bitmap);
    // The new part segment reaches 40 by 40 by 10. The relief's segment must not follow it but
    // stay at 10 by 5 mm, between the Z levels 1 and 3.
    ASSERT_TRUE(part()->SetSegmentRange(1, 0, 0, 0, 40, 40, 10, 0, 360));
    // The change still drops the calculated grid and toolpath, although the operation keeps its
    // method and ends up on the picture again.
    EXPECT_TRUE(before.zGrid());
    EXPECT_TRUE(before.toolpath());
    EXPECT_EQ(bitmap->GetSegmentMethod(), 3);
    const kx::SegmentBox& segment = bitmap->GetSegment();
    EXPECT_NEAR(segment.maxX, 10.0, 1e-9);
    EXPECT_NEAR(segment.maxY, 5.0, 1e-9);
    EXPECT_EQ(segment.minZ, 1.0);
    EXPECT_EQ(segment.maxZ, 3.0);
}

} // namespace
} // namespace kxtest
