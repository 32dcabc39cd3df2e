// The states of the bitmap operation's pages: the picture's size modes and
// DPI, its placement and segment, its Z levels, the General page's picture
// and precision, the help topics and the default operation's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "calc/CalculationDriver.h"
#include "common/Picture.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "dialogs/operation/BitmapSheetState.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "dialogs/operation/OperationRoughingState.h"
#include "dialogs/operation/OperationSegmentState.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"
#include "InchRoundTrip.h"
#include "OperationSheetUnits.h"

namespace {

using namespace kx;

// 300 DPI in the pixels per metre a BMP declares.
constexpr std::int32_t k300Dpi = 11811;

// Gives each test a project with one part and one bitmap operation, and builds sheet states on
// that operation. The tests write a state's fields as a dialog would, call the rule or Apply, and
// then look at the texts, at the operation or at the messages recorded by ui. Texts on the pages
// are in millimetres unless a test builds its sheet with other units.
class BitmapSheetStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A global, reset here so that a value left by an earlier test does not carry over.
        CalculationSuspended = 0;
        // Needed before the first picture is loaded. The decoder is a member of this fixture, so
        // TearDown withdraws it before it is destroyed.
        SetThePictureDecoder(&decoder);
        machine.SetPostProcessor(&post);
        machine.SetFeedrates(1.0, 10.0, 99.0);
        machine.SetSpindlespeeds(1000, 5000, 20000);
        // 5.5 mm divides into 11 steps of 0.5 mm: the grid step stays 0.5.
        cutter.SetShape(3, 5.5, 0.0, 0.0);
        cutter.SetMaximumSpindlespeed(30000);
        part = project.GetPart(0);
        // The part's segment spans X 0 to 100, Y 0 to 50 and Z -20 to 0, with the full circle of
        // angles; the Z range test builds on these numbers.
        part->SetSegmentRange(1, 0.0, 0.0, -20.0, 100.0, 50.0, 0.0, 0.0, 360.0);
        bitmap = part->AddOperationBitmap(&cutter);
        // The 0.5 mm step is the base of the expected sizes: 600 pixels at one step each are 300
        // mm.
        bitmap->SetPrecision(0.5, 0.5, 1);
    }
    void TearDown() override { SetThePictureDecoder(nullptr); }

    // A grey picture of width x height pixels at 300 DPI; its path.
    std::string Picture(const std::string& name, int width, int height)
    {
        // Every pixel is grey 128. Widening width first makes the product a size_t, so it is not
        // computed in int.
        const auto bytes = kxtest::MakeGreyBmp(width, height,
                                               std::vector<std::uint8_t>(std::size_t(width) * height, 128), k300Dpi);
        // The file lasts as long as the fixture's folder, and a second call with the same name
        // replaces it.
        const std::string path = (dir / name).string();
        kxtest::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // ASSERT_EQ leaves only this helper, so after a failed load the test itself still goes on,
    // without a picture.
    void LoadPicture() { ASSERT_EQ(bitmap->LoadBitmap(Picture("grey.bmp", 600, 300)), BitmapLoaded); }
    // Builds the sheet on whatever operation bitmap points to at the moment, so a test that swaps
    // the operation does so first. For the defaults sheet the project is null.
    std::unique_ptr<BitmapSheetState> Sheet(bool defaults = false)
    {
        return std::make_unique<BitmapSheetState>(*bitmap, defaults ? nullptr : &project, defaults, DisplayUnits{});
    }
    // Tests compare this count before and after a step, so messages from earlier steps do not
    // matter.
    std::size_t Shown() const { return ui.shown().size(); }

    // Declared first, so it exists before the other members and is destroyed after them.
    kxtest::ScriptedUserInterface ui;
    kxtest::TempDir dir;
    kxtest::BmpTestDecoder decoder;
    PostProcessor post;
    MillingMachine machine;
    Cutter cutter;
    // Takes the addresses of machine and cutter, so it has to stay below them: members are built
    // in this order and destroyed in reverse.
    KxProject project{"", "part", "operation", &machine, &cutter, false, nullptr};
    Part* part = nullptr;
    // Not owned here. Some tests point it at another operation before they call Sheet.
    OperationBitmap* bitmap = nullptr;
};

TEST_F(BitmapSheetStates, SizeFollowsTheTypeFromPixelsPrecisionOrDpi)
{
    LoadPicture();
    struct Case {
        const char* name;
        int type, factorX, factorY;
        const char *x, *y;
    };
    // By DPI, 600 / 300 * 25.4 gives 50.80. By precision, 600 pixels * 0.5 mm give 300, factor 2
    // doubles that to 600, and factor -2 halves it to 150. Y has 300 pixels, so its factor 1 gives
    // 150.
    const Case cases[] = {
        {"the picture's DPI", BitmapXYState::kDpi, 1, 1, "50.80", "25.40"},
        {"one pixel a grid step", BitmapXYState::kScaleOne, 1, 1, "300.00", "150.00"},
        {"two steps a pixel", BitmapXYState::kFactors, 2, 2, "600.00", "300.00"},
        {"half a step a pixel", BitmapXYState::kFactors, -2, 1, "150.00", "150.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = Sheet();
        BitmapXYState& xy = sheet->XY();
        // Comes from the file: 11811 pixels per metre * 0.0254 is 299.9994, rounded to 300.
        ASSERT_EQ(xy.dpi, 300);
        xy.type = c.type;
        xy.factorX = c.factorX;
        xy.factorY = c.factorY;
        // Writing the fields changes nothing else; this call works out the size texts and passes
        // the new size on to the segment.
        xy.UpdateBitmapSize();
        EXPECT_EQ(xy.sizeX, c.x);
        EXPECT_EQ(xy.sizeY, c.y);
        // The segment follows the picture's size while it is the method.
        const SegmentBox& box = sheet->Sheet().Segment().Working();
        EXPECT_DOUBLE_EQ(box.maxX - box.minX, std::stod(c.x));
    }
}

TEST_F(BitmapSheetStates, UpDownsSkipZeroAndMinusOneAndKeepTheAspect)
{
    // A positive factor is grid steps per pixel, a negative one pixels per grid step; zero has no
    // text.
    EXPECT_EQ(BitmapXYState::FactorText(3), "1 : 3");
    EXPECT_EQ(BitmapXYState::FactorText(-3), "3 : 1");
    EXPECT_EQ(BitmapXYState::FactorText(0), "");
    struct Case {
        int from;
        int delta;
        bool keep;
        int x, y;
    };
    // Stepping down raises the factor: -2, 1, 2. Stepping up lowers it: 2, 1, -2, -3. Zero has no
    // meaning and -1 would be the same 1 : 1 as 1, so both are passed over. With the aspect kept Y
    // takes the value of X, otherwise it stays at 5.
    const Case cases[] = {
        {1, -1, true, 2, 2},   {-2, -1, true, 1, 1}, {1, 1, true, -2, -2},
        {-2, 1, false, -3, 5}, {2, 1, false, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " delta " << c.delta);
        auto sheet = Sheet();
        BitmapXYState& xy = sheet->XY();
        xy.type = BitmapXYState::kFactors;
        xy.keepAspect = c.keep;
        xy.factorX = c.from;
        xy.factorY = 5;
        xy.StepFactor(true, c.delta);
        EXPECT_EQ(xy.factorX, c.x);
        EXPECT_EQ(xy.factorY, c.y);
    }
    auto sheet = Sheet();
    sheet->XY().factorY = -2;
    // The first argument chooses the axis: false moves Y, here from -2 across the gap to 1.
    sheet->XY().StepFactor(false, -1);
    EXPECT_EQ(BitmapXYState::FactorText(sheet->XY().factorY), "1 : 1");
}

TEST_F(BitmapSheetStates, CustomSizeKeepsTheRatioAndTheDpiFollowsTheDiagonal)
{
    LoadPicture();
    auto sheet = Sheet();
    BitmapXYState& xy = sheet->XY();
    xy.type = BitmapXYState::kCustom;
    xy.keepAspect = true;
    xy.sizeX = "100";
    // True says that X was typed, so Y is derived from it: 100 * 300 / 600 is 50. With false
    // below, X follows Y.
    xy.SizeTyped(true);
    EXPECT_EQ(xy.sizeY, "50.00");
    EXPECT_EQ(xy.dpi, 152); // 600 pixels over 100 / 25.4 inch
    xy.sizeY = "25.4";
    xy.SizeTyped(false);
    EXPECT_EQ(xy.sizeX, "50.80");
    EXPECT_EQ(xy.dpi, 300);

    // Off the picture's ratio without keeping it: no DPI, and still valid.
    xy.keepAspect = false;
    // The picture's ratio asks for 50.00 here. At 49.90 the two directions no longer share one
    // resolution, so the DPI becomes -1.
    xy.sizeX = "100.00";
    xy.sizeY = "49.90";
    xy.SizeTyped(true);
    EXPECT_EQ(xy.dpi, -1);
    // Within 0.001 of the picture's ratio the DPI stands.
    xy.sizeY = "49.99";
    xy.SizeTyped(false);
    EXPECT_EQ(xy.dpi, 152);
    // Goes back to the size without a DPI, so that Apply is tested with -1 and has to store it
    // without a message.
    xy.sizeY = "49.90";
    xy.SizeTyped(false);
    const std::size_t before = Shown();
    EXPECT_TRUE(xy.Apply());
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(bitmap->GetBitmapDPI(), -1);
    EXPECT_DOUBLE_EQ(bitmap->GetYBitmapSize(), 49.9);
}

TEST_F(BitmapSheetStates, WithoutAPictureThereIsNoDpi)
{
    auto sheet = Sheet();
    BitmapXYState& xy = sheet->XY();
    // The DPI needs the pixel counts of a picture; without them the result is -1 whatever the
    // size.
    EXPECT_EQ(xy.ComputeDPIFromSize(10.0, 5.0), -1);
    xy.type = BitmapXYState::kCustom;
    xy.keepAspect = true;
    xy.sizeX = "10";
    xy.SizeTyped(true);
    EXPECT_EQ(xy.dpi, -1);
    // There is no ratio to keep either, so the other side becomes zero.
    EXPECT_EQ(xy.sizeY, "0.00");
    // Sizes of a missing picture are not checked.
    EXPECT_TRUE(xy.Validate());
}

TEST_F(BitmapSheetStates, RadialCentreOfTheOperationIsInThePartsCoordinatesOfAMovedPart)
{
    LoadPicture();
    struct Case {
        const char* name;
        double moveX, moveY;
    };
    const Case cases[] = {{"part not moved", 0.0, 0.0}, {"part moved", 7.0, -3.0}, {"part moved back", -5.0, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        part->SetTranslation(4, 4, 4, c.moveX, c.moveY, 0.0, 0.0);
        // A custom segment, given in the part's coordinates.
        bitmap->SetSegmentValues(1, 10.0, 5.0, -20.0, 50.0, 25.0, 0.0, 0.0, 360.0);
        bitmap->SetStrategy(12);
        bitmap->SetStrategyCentre(1, 0.0, 0.0);
        auto sheet = Sheet();
        StrategyPanelState& radial = sheet->Sheet().Strategy().Panel(kPanelRadial);
        // Method 1 takes the middle of the segment, method 2 further down the typed centre.
        radial.centreMethod = 1;
        radial.RefreshCentre();
        // What the calculation takes as the centre.
        EXPECT_EQ(radial.centreX, FormatText("%.2f", {bitmap->GetStrategyCentreX()}));
        EXPECT_EQ(radial.centreY, FormatText("%.2f", {bitmap->GetStrategyCentreY()}));
        EXPECT_EQ(radial.centreX, "30.00");
        EXPECT_EQ(radial.centreY, "15.00");
        // A custom centre in the part's coordinates lies inside the segment
        // by the same measure.
        radial.centreMethod = 2;
        // With the part moved by 7, a segment wrongly shifted along would span X 17 to 57. It
        // would then leave out 12 and take in 52, the reverse of what is expected here.
        radial.centreX = "12.00";
        radial.centreY = "7.00";
        EXPECT_TRUE(radial.RefreshCentre().inside);
        radial.centreX = "52.00";
        EXPECT_FALSE(radial.RefreshCentre().inside);
    }
}

TEST_F(BitmapSheetStates, RotationAxisTurnsTheYRangeIntoAngles)
{
    LoadPicture();
    // The machine needs an axis and the part has to use it; the assertion below confirms that both
    // took effect.
    machine.SetRotationAxis(true, 0.0);
    part->SetOperationsType(OperationsType_RotationAxis);
    ASSERT_TRUE(part->UsesRotationAxis());
    part->SetTranslation(4, 4, 4, 0.0, 0.0, 5.0, 0.0);
    auto sheet = Sheet();
    sheet->Z().white = "30.00";
    sheet->Z().black = "25.00"; // the bottom, 20 mm above the part's Z
    BitmapXYState& xy = sheet->XY();
    xy.type = BitmapXYState::kCustom;
    xy.keepAspect = false;
    xy.sizeX = "10.00";
    // The Y size is taken as an arc at the bottom's radius of 20: 31.4 / 20 is 1.57 rad, or 89.95
    // degrees, hence the tolerance of 0.1.
    xy.sizeY = "31.40";
    xy.UpdateBitmapSize();
    const SegmentBox& box = sheet->Sheet().Segment().Working();
    EXPECT_NEAR(box.minAngle, 0.0, 1e-9);
    EXPECT_NEAR(box.maxAngle, 90.0, 0.1);
}

TEST_F(BitmapSheetStates, ZRangeComesFromTheLevelsOrThePartSegment)
{
    part->SetTranslation(4, 4, 4, 0.0, 0.0, 10.0, 0.0);
    struct Case {
        const char* name;
        bool relative;
        int method;
        double white, black;
        double minZ, maxZ;
    };
    // The part's segment reaches from -20 to 0, moved up by 10.
    const Case cases[] = {
        {"levels", false, OperationSegmentState::kPartSegment, 5.0, -2.0, -2.0, 5.0},
        {"on the part, low below", true, OperationSegmentState::kPartSegment, 0.0, -3.0, -13.0, 10.0},
        {"on the part, high above", true, OperationSegmentState::kBitmapSize, 4.0, 0.0, -10.0, 14.0},
        {"on the part, custom segment", true, OperationSegmentState::kCustom, 4.0, 1.0, 1.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = Sheet();
        sheet->Z().relative = c.relative;
        sheet->Z().white = FormatText("%.2f", {c.white});
        sheet->Z().black = FormatText("%.2f", {c.black});
        sheet->Sheet().Segment().method = c.method;
        SegmentBox box;
        // True reads the sheet's fields, false below the operation's stored values. Both have to
        // follow the same rule, so the same numbers are expected after storing them.
        sheet->ComputeBitmapZRange(box, true);
        EXPECT_DOUBLE_EQ(box.minZ, c.minZ);
        EXPECT_DOUBLE_EQ(box.maxZ, c.maxZ);
        // The same from the operation's own values.
        bitmap->SetZLevels(c.white, c.black);
        bitmap->SetRelativeToPart(c.relative);
        bitmap->SetSegment(c.method, &sheet->Sheet().Segment().Working(), true);
        SegmentBox stored;
        sheet->ComputeBitmapZRange(stored, false);
        EXPECT_DOUBLE_EQ(stored.minZ, c.minZ);
        EXPECT_DOUBLE_EQ(stored.maxZ, c.maxZ);
    }
}

TEST_F(BitmapSheetStates, SizeCheckNamesTheFieldToCorrect)
{
    LoadPicture();
    struct Case {
        const char* name;
        int type;
        const char *x, *y;
        int dpi;
        int control;
    };
    // The control is the field to go to, and 0 means valid. X is checked before Y, so with both
    // wrong 1938 is named. A DPI of 0 is refused for the DPI type, while -1 is accepted with a
    // custom size.
    const Case cases[] = {
        {"custom, X zero", BitmapXYState::kCustom, "0", "10", 300, 1938},
        {"custom, Y zero", BitmapXYState::kCustom, "10", "0", 300, 1939},
        {"custom, both below zero", BitmapXYState::kCustom, "-1", "-1", 300, 1938},
        {"DPI zero", BitmapXYState::kDpi, "10", "10", 0, 1950},
        {"precision, no size", BitmapXYState::kScaleOne, "0", "0", 300, 1950},
        {"valid, no DPI", BitmapXYState::kCustom, "10", "10", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = Sheet();
        BitmapXYState& xy = sheet->XY();
        xy.type = c.type;
        // The bad texts are set directly and UpdateBitmapSize is left out, since for the types
        // that derive the size it would replace them.
        xy.sizeX = c.x;
        xy.sizeY = c.y;
        xy.dpi = c.dpi;
        EXPECT_EQ(xy.FailingControl(), c.control);
        std::size_t before = Shown();
        EXPECT_EQ(xy.Validate(), c.control == 0);
        EXPECT_EQ(Shown(), before + (c.control == 0 ? 0 : 1));
        if (c.control != 0) {
            EXPECT_EQ(ui.shown().back().text, LoadStr(167));
            // Refused: nothing is written.
            EXPECT_FALSE(xy.Apply());
            EXPECT_EQ(bitmap->GetBitmapDimensionsType(), BitmapXYState::kDpi);
        }
        // Turns off only the message, not the check.
        xy.warn = false;
        before = Shown();
        xy.Validate();
        EXPECT_EQ(Shown(), before);
    }
}

TEST_F(BitmapSheetStates, ZPageLevelsDefaultsAndApply)
{
    LoadPicture();
    auto sheet = Sheet();
    BitmapZState& z = sheet->Z();
    // No geometry: the picture cannot lie on it.
    EXPECT_FALSE(z.has3D);
    // Set against the rule on purpose: without geometry TakeRelativeRule has to take it back.
    z.relative = true;
    z.TakeRelativeRule();
    EXPECT_FALSE(z.relative);
    z.SetDefaults();
    EXPECT_EQ(z.white, "5.00");
    EXPECT_EQ(z.black, "0.00");
    z.white = "7.00";
    z.black = "1.50";
    z.Apply();
    EXPECT_DOUBLE_EQ(bitmap->GetZLevelWhite(), 7.0);
    EXPECT_DOUBLE_EQ(bitmap->GetZLevelBlack(), 1.5);
    // The segment follows the levels and the picture's size.
    EXPECT_DOUBLE_EQ(bitmap->GetSegment().minZ, 1.5);
    EXPECT_DOUBLE_EQ(bitmap->GetSegment().maxZ, 7.0);
    // Size by the picture's DPI: 600 / 300 * 25.4 is 50.8 mm.
    EXPECT_NEAR(bitmap->GetXBitmapSize(), 50.8, 1e-9);
}

TEST_F(BitmapSheetStates, GeneralSharesThePrecisionRulesAndDefaults)
{
    cutter.SetShape(3, 6.0, 0.0, 0.0);
    auto sheet = Sheet();
    OperationGeneralState& general = sheet->Sheet().General();
    // The skin is added on both sides of the 6 mm cutter, so d is 7 and the entries read 7 / 1 =
    // 7.00 and 7 / 3 = 2.33. The whole diameter is listed but cannot be chosen.
    sheet->Sheet().Roughing().skin = "0.50";
    const auto entries = general.PrecisionEntries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "7.00  (d/1)");
    EXPECT_FALSE(entries[0].enabled);
    EXPECT_EQ(entries[1].text, "2.33  (d/3)");
    EXPECT_TRUE(entries[1].enabled);

    sheet->Sheet().Strategy().code = Strategy_Contour;
    general.stepsize = 0.4;
    general.distance = 1.0;
    // For a contour the distance may not stay above the step, so 1.0 comes down to 0.4.
    general.TakeDistanceRule();
    EXPECT_DOUBLE_EQ(general.distance, 0.4);

    // The checks only warn, each with its own text.
    struct Case {
        const char* name;
        std::string text;
        unsigned message;
    };
    // Each row breaks one rule only: an empty name with a valid step, then a valid name with step
    // 0.
    const Case cases[] = {{"", "1", 331}, {"a", "0", 333}};
    for (const Case& c : cases) {
        general.name = c.name;
        general.stepsize = std::stod(c.text);
        const std::size_t before = Shown();
        EXPECT_FALSE(general.Validate());
        ASSERT_EQ(Shown(), before + 1);
        // Only the first 20 characters are compared, which tells the two messages apart and leaves
        // the rest open.
        EXPECT_EQ(ui.shown().back().text.substr(0, 20), LoadStr(c.message).substr(0, 20));
    }

    Cutter ball;
    ball.SetShape(3, 6.0, 0.0, 0.0);
    // This is the bitmap's own General page, while general is the page shared with the other
    // operations. The defaults set on the first have to show up in the second, with the first
    // cutter of the list chosen.
    sheet->General().SetDefaults({&cutter, &ball}, nullptr);
    EXPECT_EQ(general.name, "Bitmap operation");
    EXPECT_EQ(general.cutter, &cutter);
    // The default step is a ninth of the cutter's 6 mm, about 0.67; the skin typed above does not
    // enter into it.
    EXPECT_DOUBLE_EQ(general.stepsize, 6.0 / 9.0);
}

TEST_F(BitmapSheetStates, AnotherCutterResizesAPictureThatFollowsThePrecision)
{
    LoadPicture();
    // Declared outside the loop so that it outlives each sheet that is given its address.
    Cutter six;
    six.SetShape(3, 6.0, 0.0, 0.0);
    for (int type : {BitmapXYState::kScaleOne, BitmapXYState::kFactors}) {
        SCOPED_TRACE(type);
        auto sheet = Sheet();
        BitmapXYState& xy = sheet->XY();
        xy.type = type;
        xy.UpdateBitmapSize();
        EXPECT_EQ(xy.sizeX, "300.00");
        // 6 mm does not divide into 0.5 mm steps: the step becomes 6 / 13.
        sheet->Sheet().General().ChooseCutter(&six);
        xy.UpdateBitmapSize();
        EXPECT_EQ(xy.sizeX, FormatText("%.2f", {600 * 6.0 / 13.0}));
    }
}

TEST_F(BitmapSheetStates, CancelAfterBrowseBringsThePreviousPictureBack)
{
    // The two widths differ, 600 and 200 pixels, so the width alone tells which picture is loaded.
    const std::string first = Picture("first.bmp", 600, 300);
    const std::string second = Picture("second.bmp", 200, 100);
    struct Case {
        const char* name;
        bool withPicture;
    };
    for (const Case c : {Case{"with a picture", true}, Case{"without one", false}}) {
        SCOPED_TRACE(c.name);
        if (c.withPicture)
            ASSERT_EQ(bitmap->LoadBitmap(first), BitmapLoaded);
        else
            bitmap->LoadBitmap("<none>");
        auto sheet = Sheet();
        BitmapGeneralState& general = sheet->General();
        // Has to come before the browse, because it notes the picture that Cancel returns to.
        general.Open();
        EXPECT_EQ(general.shown, c.withPicture ? first : "<none>");
        EXPECT_EQ(general.ReloadEnabled(), c.withPicture);
        EXPECT_EQ(general.SettingsEnabled(), c.withPicture);
        // Browsing loads the picture into the operation at once, before anything is applied, which
        // is why Cancel has work to undo.
        ASSERT_TRUE(bitmap->BrowseBitmapFile(second));
        // Reports whether the shown name changed, so a second call with the same file returns
        // false.
        EXPECT_TRUE(general.TakeOperationFile());
        EXPECT_EQ(general.shown, second);
        EXPECT_FALSE(general.TakeOperationFile());
        const std::size_t before = Shown();
        // Returning to no picture is a normal outcome here and must not be announced as a failed
        // load.
        general.Cancel();
        EXPECT_EQ(Shown(), before) << "no load error on Cancel";
        EXPECT_EQ(bitmap->IsBitmapLoaded(), c.withPicture);
        EXPECT_EQ(bitmap->GetBitmapWidth(), c.withPicture ? 600 : 0);
        EXPECT_NE(bitmap->GetBitmapFileName(), "<none>") << "the display name is never the file's";
    }
    // Applied, the chosen picture is the committed one.
    auto sheet = Sheet();
    sheet->General().Open();
    ASSERT_TRUE(bitmap->BrowseBitmapFile(second));
    // Moves the point that Cancel returns to, so the Cancel below keeps the 200 pixel picture.
    sheet->General().ApplyPicture();
    EXPECT_EQ(sheet->General().committed, second);
    sheet->General().Cancel();
    EXPECT_EQ(bitmap->GetBitmapWidth(), 200);
}

TEST_F(BitmapSheetStates, HelpTopicsByIndexAndPage)
{
    struct Case {
        int index, page, topic;
    };
    // The page decides, not the index: index 0 leads to four different topics, and the Strategy
    // page has the same one at index 0 and 1. A page without a topic gives 0.
    const Case cases[] = {
        {0, kPageBitmapGeneral, 2920}, {0, kPageBitmapXY, 2921}, {1, kPageBitmapZ, 2922},
        {0, kPageBitmapZ, 2922},       {1, kPageStrategy, 2021}, {0, kPageStrategy, 2021},
        {1, kPageRoughing, 2022},      {2, kPageRoughing, 2022}, {3, kPageSegment, 2023},
        {6, kPageAdvanced, 2900},      {7, kPageSimulation, 2911}, {8, kPageFifthAxis, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitmapSheetState::HelpTopic(c.index, c.page), c.topic) << c.index << " " << c.page;
}

TEST_F(BitmapSheetStates, PagesAndCaptionsOfTheTwoSheets)
{
    auto sheet = Sheet();
    // Sheet 1 is the small settings sheet with the picture's two pages, sheet 0 the full one. Only
    // the full sheet's caption carries the operation's name.
    EXPECT_EQ(sheet->PageIds(1), (std::vector<int>{kPageBitmapXY, kPageBitmapZ}));
    const std::vector<int> full = {kPageBitmapGeneral, kPageStrategy, kPageRoughing, kPageSegment,
                                   kPageBorders,       kPageMovement, kPageAdvanced, kPageSimulation};
    EXPECT_EQ(sheet->PageIds(0), full);
    // On the rotation axis the Simulation page stays.
    machine.SetRotationAxis(true, 0.0);
    part->SetOperationsType(OperationsType_RotationAxis);
    EXPECT_EQ(sheet->PageIds(0), full);
    EXPECT_EQ(BitmapSheetState::Caption(0, "relief"), "Bitmap Operation Parameters - 'relief'");
    EXPECT_EQ(BitmapSheetState::Caption(1, "relief"), "Bitmap Settings");
    // The 3D pages' defaults: the picture's own size, no borders.
    sheet->Sheet().Segment().SetDefaults();
    EXPECT_EQ(sheet->Sheet().Segment().method, OperationSegmentState::kBitmapSize);
    sheet->Sheet().Borders().SetDefaults();
    EXPECT_EQ(sheet->Sheet().Borders().method, OperationBordersState::kNoExtra);
}

// The default bitmap operation lives in the default-settings project: it
// has no picture of its own to size or align.
TEST_F(BitmapSheetStates, DefaultOperationHasNoPictureToSize)
{
    // A local project, so it is declared before the sheet that works on its operation and outlives
    // it.
    KxProject defaults{"", "part", "operation", &machine, &cutter, true, nullptr};
    bitmap = defaults.GetPart(0)->AddOperationBitmap(&cutter);
    auto sheet = Sheet(true);
    ASSERT_TRUE(sheet->EditsTemplates());
    // Each way of giving a size needs pixels, so size, DPI and alignment are all locked and the
    // DPI is hidden as well.
    const BitmapXYState::Rules rules = sheet->XY().EnableRules();
    EXPECT_TRUE(rules.dpiHidden);
    EXPECT_FALSE(rules.dpi);
    EXPECT_FALSE(rules.size);
    EXPECT_FALSE(rules.custom);
    EXPECT_FALSE(rules.align);
    BitmapGeneralState& general = sheet->General();
    EXPECT_FALSE(general.BrowseEnabled());
    EXPECT_FALSE(general.ReloadEnabled());
    // Open even without a picture, unlike for an ordinary operation, where the settings stay
    // closed until one is loaded.
    EXPECT_TRUE(general.SettingsEnabled());
    ASSERT_EQ(bitmap->LoadBitmap(Picture("grey.bmp", 600, 300)), BitmapLoaded);
    EXPECT_TRUE(general.ReloadEnabled());
    // Unloads the picture again, so that Apply below meets an operation without one.
    ASSERT_EQ(bitmap->LoadBitmap("<none>"), BitmapNoFile);
    // No picture (code 32) is no fault of the default operation.
    general.Open();
    const std::size_t before = Shown();
    general.Apply();
    EXPECT_EQ(Shown(), before);

    // An operation of a project without a picture says so.
    bitmap = part->AddOperationBitmap(&cutter);
    auto own = Sheet();
    own->General().Open();
    own->General().Apply();
    ASSERT_EQ(Shown(), before + 1);
    EXPECT_EQ(ui.shown().back().text, LoadStr(493));
}

// In inch the picture's size, its placement and its Z levels show inch, and
// one left as it was shown is written back bit for bit (the pages the bitmap
// sheets share with the 3D sheet: OperationSheetStateTest).
TEST_F(BitmapSheetStates, InchShowsEveryLengthAndAnUntouchedOneWritesBackAsItWas)
{
    LoadPicture();
    // A custom size without a kept ratio is left alone by UpdateBitmapSize; the other types would
    // work out a new one from the picture.
    bitmap->SetBitmapDimensionsType(BitmapXYState::kCustom);
    bitmap->SetKeepAspectRatio(false);
    // These values have more decimals than a page shows, so reading the shown text back would
    // change them. That makes an untouched field that is written from its text visible.
    bitmap->SetBitmapSize(33.3333333, 16.6666667);
    bitmap->SetTranslation(1.1111111, -2.2222222);
    bitmap->SetZLevels(0.3333333, -4.4444444);
    BitmapSheetState sheet(*bitmap, &project, false, kxtest::Inch());
    BitmapXYState& xy = sheet.XY();
    xy.UpdateBitmapSize();
    // Built before Apply, so the values passed in are the ones from before it; the lambdas read
    // the operation again afterwards for the comparison.
    const std::vector<kxtest::Control> controls = {
        {"size X", xy.sizeX, bitmap->GetXBitmapSize(), kxtest::kInch, [&] { return bitmap->GetXBitmapSize(); }},
        {"size Y", xy.sizeY, bitmap->GetYBitmapSize(), kxtest::kInch, [&] { return bitmap->GetYBitmapSize(); }},
        {"translation X", xy.translateX, bitmap->GetXTranslation(), kxtest::kInch,
         [&] { return bitmap->GetXTranslation(); }},
        {"translation Y", xy.translateY, bitmap->GetYTranslation(), kxtest::kInch,
         [&] { return bitmap->GetYTranslation(); }},
        {"white level", sheet.Z().white, bitmap->GetZLevelWhite(), kxtest::kInch,
         [&] { return bitmap->GetZLevelWhite(); }},
        {"black level", sheet.Z().black, bitmap->GetZLevelBlack(), kxtest::kInch,
         [&] { return bitmap->GetZLevelBlack(); }},
    };
    ASSERT_TRUE(xy.Apply());
    sheet.Z().Apply();
    kxtest::ExpectShownAndUntouched(controls);
    // A typed size is read in inch.
    xy.sizeX = "2";
    xy.SizeTyped(true);
    ASSERT_TRUE(xy.Apply());
    EXPECT_DOUBLE_EQ(bitmap->GetXBitmapSize(), 50.8);
}

} // namespace
