// The states of the pages of the sheet of 2D operations and of the Align
// dialog: checks, defaults, the file taken back on Cancel, the XY apply with
// its rollback, the align computation, the precision list and the layer.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/Texts.h"
#include "dialogs/operation/AlignState.h"
#include "dialogs/operation/Operation2DSheetState.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "geometry/BoundingBox.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "support/TestMeshes.h"
#include "support/TestOutlines.h"
#include "InchRoundTrip.h"

namespace {

using namespace kx;

// The factor is multiplied into a millimetre value to show it and divided out of a typed one, so
// 25.4 mm reads as 1 inch.
DisplayUnits Inch()
{
    DisplayUnits units;
    units.factor = 1.0 / 25.4;
    units.inch = true;
    units.unit = "inch";
    return units;
}

// A 2D operation beside the project's first (3D) operation, and drawings of
// a 10 x 20 rectangle with its lower left corner at (5, 5) and of a 4 x 4
// square at the origin.
class Operation2DStates : public ::testing::Test {
protected:
    // The machine allows feeds from 1 to 99 and speeds from 1000 to 20000, and the cutter alone
    // would allow 30000, so the machine sets the upper limit. Feed 50 and speed 10000 lie inside
    // all of these, which keeps tests about other pages free of warnings. No drawing is loaded
    // here; a test that needs one calls Load.
    void SetUp() override
    {
        machine.SetPostProcessor(&post);
        machine.SetFeedrates(1.0, 10.0, 99.0);
        machine.SetSpindlespeeds(1000, 5000, 20000);
        cutter.SetShape(3, 6.0, 0.0, 0.0);
        cutter.SetMaximumSpindlespeed(30000);
        cutter.SetCuttingLength(20.0);
        part = project.GetPart(0);
        operation = part->AddOperation2D(&cutter);
        ASSERT_NE(operation, nullptr);
        operation->SetFeedrateAndSpindlespeed(50.0, 10000);
        Write(rectangle, {{{5, 5}, {15, 5}, {15, 25}, {5, 25}}, true});
        Write(square, {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true});
    }
    void Write(const std::string& path, const kxtest::TestOutline& outline)
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before anything loads it. An existing file is overwritten, which the Cancel
        // test uses to bring a removed drawing back.
        std::ofstream(path, std::ios::binary) << kxtest::LwPolylineDxf({outline});
    }
    void Load(Operation2D& target, const std::string& path)
    {
        target.SetGeometryFileName(path);
        // A failed ASSERT in a helper leaves only the helper: the calling test is marked as failed
        // but runs on.
        ASSERT_EQ(target.LoadGeometryFile(path, false, false), Outlines2DLoaded) << path;
    }
    // Builds the pages from what the operation holds at this moment. A test therefore sets up the
    // operation first and asks for the sheet afterwards; without an argument the texts are in
    // millimetres.
    std::unique_ptr<Operation2DSheetState> Sheet(DisplayUnits units = {})
    {
        return std::make_unique<Operation2DSheetState>(*operation, units);
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const auto& shown : ui.shown())
            out.push_back(shown.text);
        return out;
    }

    // Collects the messages the pages show, though no page is handed it. Each test gets its own
    // fixture and so starts with an empty list, but within a test the messages pile up; loops
    // therefore compare with the count taken before the step.
    kxtest::ScriptedUserInterface ui;
    kxtest::TempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    const std::string rectangle = (dir / "rectangle.dxf").string();
    const std::string square = (dir / "square.dxf").string();
    PostProcessor post;
    MillingMachine machine;
    Cutter cutter;
    // Holds pointers to the machine and the cutter. Declared after them, it is destroyed before
    // them.
    KxProject project{"", "part", "operation", &machine, &cutter, false, nullptr};
    // Set in SetUp and not deleted by the fixture: the part comes from the project and the
    // operation from the part.
    Part* part = nullptr;
    Operation2D* operation = nullptr;
};

// A failed check on the General page only warns: Apply shows one message, the first that fits, and
// writes the name, cutter, feed, speed and level all the same. The loop confirms the written
// values for refused and accepted input alike.
TEST_F(Operation2DStates, GeneralChecksInOrderOnlyWarnAndTheValuesAreApplied)
{
    Cutter slow;
    slow.SetShape(3, 6.0, 0.0, 0.0);
    slow.SetMaximumSpindlespeed(500);
    Cutter medium;
    medium.SetShape(3, 6.0, 0.0, 0.0);
    medium.SetMaximumSpindlespeed(8000);
    struct Case {
        const char* name;
        std::string feedrate;
        int speed;
        Cutter* chosen;
        unsigned text;
    };
    // The speed limits combine machine and cutter. The slow cutter's maximum of 500 lies below the
    // machine's minimum of 1000, which leaves no usable speed and has its own message, 344. Speed
    // 30000 breaks the machine's maximum of 20000, while 10000 with the medium cutter breaks only
    // that cutter's 8000.
    const Case cases[] = {
        {"", "50", 10000, &cutter, 331},    {"n", "0", 10000, &cutter, 337},  {"n", "50", 0, &cutter, 338},
        {"n", "100", 10000, &cutter, 334},  {"n", "50", 10000, &slow, 344},   {"n", "50", 30000, &cutter, 335},
        {"n", "50", 10000, &medium, 336},   {"n", "50", 10000, &cutter, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t before = ui.shown().size();
        auto sheet = Sheet();
        Operation2DGeneralState& general = sheet->General();
        general.name = c.name;
        general.feedrate = c.feedrate;
        general.spindlespeed = c.speed;
        general.cutter = c.chosen;
        general.level = "-1.5";
        general.Apply();
        if (c.text == 0) {
            EXPECT_EQ(ui.shown().size(), before);
        } else {
            ASSERT_EQ(ui.shown().size(), before + 1);
            // Some of these texts have limits filled in, so only their beginning is compared here.
            // The filled texts are compared in full after the loop.
            EXPECT_EQ(ui.shown().back().text.substr(0, 20), LoadStr(c.text).substr(0, 20));
            EXPECT_EQ(ui.shown().back().caption, LoadStr(280));
        }
        EXPECT_EQ(operation->GetName(), c.name);
        EXPECT_EQ(operation->GetCutter(), c.chosen);
        EXPECT_DOUBLE_EQ(operation->GetFeedrate(), std::stod(c.feedrate));
        EXPECT_EQ(operation->GetSpindlespeed(), c.speed);
        EXPECT_DOUBLE_EQ(operation->GetZLevelPenDown(), -1.5);
    }
    // The first seven cases show one message each, so the index here is the row in the table. The
    // last text names 8000, the lower of the machine's and the medium cutter's maximum.
    EXPECT_EQ(ui.shown()[3].text, FormatText(LoadStr(334), {"1", "99"}));
    EXPECT_EQ(ui.shown()[5].text, FormatText(LoadStr(335), {"1000", "20000"}));
    EXPECT_EQ(ui.shown()[6].text, FormatText(LoadStr(336), {"1000", "8000"}));
}

// In millimetres the defaults look for a ball cutter of 6 mm, in inch for one of 6.35 mm, a
// quarter inch. The flat cutter has the right diameter but the wrong shape, and the second ball is
// an equal match that must lose to the first. With no match the fallback is taken.
TEST_F(Operation2DStates, DefaultsTakeTheFirstSixMillimetreBallAndTheMachineSpeeds)
{
    Cutter flat, ball, second, quarterInch;
    flat.SetShape(1, 6.0, 0.0, 0.0);
    ball.SetShape(3, 6.0, 0.0, 0.0);
    second.SetShape(3, 6.0, 0.0, 0.0);
    quarterInch.SetShape(3, 6.35, 0.0, 0.0);
    const std::vector<Cutter*> cutters = {&flat, &quarterInch, &ball, &second};
    Cutter fallback;
    struct Case {
        bool inch;
        std::vector<Cutter*> cutters;
        Cutter* expected;
        const char* level;
    };
    const Case cases[] = {
        {false, cutters, &ball, "0.00"},
        {true, cutters, &quarterInch, "0.0000"},
        {false, {&flat}, &fallback, "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inch);
        auto sheet = Sheet(c.inch ? Inch() : DisplayUnits{});
        Operation2DGeneralState& general = sheet->General();
        // The name is emptied and the level set to 7 so that the expected texts can only come from
        // SetDefaults.
        general.name.clear();
        general.level = "7";
        general.SetDefaults(c.cutters, &fallback);
        EXPECT_EQ(general.name, "2D operation");
        EXPECT_EQ(general.cutter, c.expected);
        EXPECT_EQ(general.feedrate, FormatFeedrateOf(*operation, 10.0, sheet->Units()));
        EXPECT_EQ(general.spindlespeed, 5000);
        EXPECT_EQ(general.level, c.level);
    }
    EXPECT_EQ(Sheet()->General().FeedrateUnitText(), "mm/sec") << "a new postprocessor's feed unit";
    EXPECT_EQ(Sheet(Inch())->General().FeedrateUnitText(), "inch/sec") << "shown in inch";
}

// Choosing a cutter always refreshes the layer while the method is 0, but replaces feed and speed
// only if the cutter has automatic speeds. The limits play no part in the choice: 1234 goes into
// the feed text although the machine ends at 99.
TEST_F(Operation2DStates, ACutterWithAutomaticSpeedsOverwritesFeedAndSpeedAndTheLayer)
{
    Cutter automatic;
    automatic.SetShape(3, 3.0, 0.0, 0.0);
    automatic.SetUseAutoSpeeds(true);
    automatic.SetAutoFeedrate(1234);
    automatic.SetAutoSpindlespeed(15000);
    automatic.SetCuttingLength(8.0);
    Cutter manual;
    manual.SetShape(3, 3.0, 0.0, 0.0);
    manual.SetCuttingLength(9.0);
    auto sheet = Sheet();
    sheet->General().feedrate = "40";
    sheet->General().spindlespeed = 9000;
    sheet->ChooseCutter(&manual);
    EXPECT_EQ(sheet->General().feedrate, "40");
    EXPECT_EQ(sheet->General().spindlespeed, 9000);
    EXPECT_EQ(sheet->Roughing().layer, "9.00");
    sheet->ChooseCutter(&automatic);
    EXPECT_EQ(sheet->General().feedrate, "1234");
    EXPECT_EQ(sheet->General().spindlespeed, 15000);
    EXPECT_EQ(sheet->Roughing().layer, "8.00");
    // Method 1 means a layer of the user's own, so the cutting length of 9 of the next cutter must
    // not replace the 2.50.
    sheet->Roughing().method = 1;
    sheet->Roughing().layer = "2.50";
    sheet->ChooseCutter(&manual);
    EXPECT_EQ(sheet->Roughing().layer, "2.50") << "a custom layer stays";
}

// The sixth argument of the project makes it the one that holds the defaults. The sheet is built
// before the drawing is loaded, so ReloadEnabled has to ask the operation each time rather than
// remember the answer from the start.
TEST_F(Operation2DStates, TheDefaultOperationCannotBrowseAndReloadsOnlyWithGeometry)
{
    KxProject defaults{"", "part", "operation", &machine, &cutter, true, nullptr};
    Operation2D* template2D = defaults.GetPart(0)->AddOperation2D(&cutter);
    ASSERT_NE(template2D, nullptr);
    Operation2DSheetState sheet(*template2D, {});
    EXPECT_TRUE(sheet.IsDefaults());
    EXPECT_FALSE(sheet.General().BrowseEnabled());
    EXPECT_FALSE(sheet.General().ReloadEnabled());
    Load(*template2D, rectangle);
    EXPECT_TRUE(sheet.General().ReloadEnabled());
    auto own = Sheet();
    EXPECT_FALSE(own->IsDefaults());
    EXPECT_TRUE(own->General().BrowseEnabled());
}

// Cancel after Browse: the committed file comes back when it can, and the
// name the project saves is the one the operation had, never the page's
// "<none>".
TEST_F(Operation2DStates, CancelAfterBrowseTakesTheFileBack)
{
    struct Case {
        const char* name;
        bool firstLoaded;
        bool firstRemoved;
        std::string expectedName;
        bool expectedGeometry;
    };
    // Browse loads the new drawing into the operation at once, so Cancel has real work to do. If
    // the earlier file is gone, its name still returns but the operation is left without geometry,
    // rather than keeping the square under the rectangle's name.
    const Case cases[] = {
        {"first loaded again", true, false, rectangle, true},
        {"first gone meanwhile", true, true, rectangle, false},
        {"no file before", false, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case because the second one removes it.
        Write(rectangle, {{{5, 5}, {15, 5}, {15, 25}, {5, 25}}, true});
        Operation2D* target = part->AddOperation2D(&cutter);
        target->SetGeometryFileName("");
        if (c.firstLoaded)
            Load(*target, rectangle);
        Operation2DSheetState sheet(*target, {});
        EXPECT_EQ(sheet.General().ShownFileName(), c.firstLoaded ? rectangle : "<none>");
        ASSERT_TRUE(sheet.General().Browse(square));
        EXPECT_EQ(target->GetGeometryFileName(), square);
        // The right edge tells the drawings apart: 4 for the square, 15 for the rectangle.
        EXPECT_EQ(target->GetContourBox().maxX, 4.0);
        if (c.firstRemoved)
            std::filesystem::remove(rectangle);
        sheet.General().Cancel();
        EXPECT_EQ(target->GetGeometryFileName(), c.expectedName);
        EXPECT_EQ(target->HasGeometry(), c.expectedGeometry);
        if (c.expectedGeometry) {
            EXPECT_EQ(target->GetContourBox().maxX, 15.0);
        }
    }
}

// Apply moves the committed file on to the browsed one, so a later Cancel returns to the square
// and no longer to the rectangle.
TEST_F(Operation2DStates, ApplyKeepsABrowsedFileAndCancelThenLeavesIt)
{
    Load(*operation, rectangle);
    auto sheet = Sheet();
    ASSERT_TRUE(sheet->General().Browse(square));
    sheet->General().Apply();
    EXPECT_EQ(sheet->General().committedFile, square);
    sheet->General().Cancel();
    EXPECT_EQ(operation->GetGeometryFileName(), square);
    EXPECT_TRUE(operation->HasGeometry());
}

// The uniform box is not stored but follows from the two scales being equal when the page opens.
// While it is set, typing X copies the text to Y; once it is cleared, Y keeps the last copy.
TEST_F(Operation2DStates, XYPageFormatsUniformScalesAndRefusesZero)
{
    operation->SetScale(1.5, 1.5);
    operation->SetZRotation(12.345);
    operation->SetTranslate(1.0, -2.0);
    auto sheet = Sheet();
    Operation2DXYState& xy = sheet->XY();
    EXPECT_EQ(xy.scaleX, "1.50000");
    EXPECT_EQ(xy.scaleY, "1.50000");
    EXPECT_EQ(xy.rotation, "12.35");
    EXPECT_EQ(xy.translateX, "1.00");
    EXPECT_TRUE(xy.uniform);
    EXPECT_FALSE(xy.ScaleYEnabled());
    xy.TypeScaleX("2");
    EXPECT_EQ(xy.scaleY, "2");
    xy.SetUniform(false);
    xy.TypeScaleX("3");
    EXPECT_EQ(xy.scaleY, "2");
    xy.SetDefaults();
    EXPECT_EQ(xy.scaleX, "1.00000");
    EXPECT_EQ(xy.rotation, "0.00");
    EXPECT_EQ(xy.translateY, "0.00");

    Load(*operation, rectangle);
    // The scales are checked before anything is written. Rotation, translation and the free height
    // of the Z page are changed as well, to show that a zero or negative scale stops them all.
    for (const auto& [x, y] : {std::pair<std::string, std::string>{"0", "1"}, {"1", "0"}, {"-1", "1"}}) {
        SCOPED_TRACE(x + " " + y);
        auto refused = Sheet();
        refused->XY().SetUniform(false);
        refused->XY().scaleX = x;
        refused->XY().scaleY = y;
        refused->XY().rotation = "45";
        refused->XY().translateX = "9";
        refused->Z().freeHeight = "17";
        const std::size_t before = ui.shown().size();
        EXPECT_FALSE(refused->ApplyXY());
        ASSERT_EQ(ui.shown().size(), before + 1);
        EXPECT_EQ(ui.shown().back().text, LoadStr(298));
        EXPECT_EQ(ui.shown().back().caption, LoadStr(288));
        EXPECT_DOUBLE_EQ(operation->GetScaleX(), 1.5);
        EXPECT_DOUBLE_EQ(operation->GetZRotation(), 12.345);
        EXPECT_DOUBLE_EQ(operation->GetTranslateX(), 1.0);
        EXPECT_DOUBLE_EQ(operation->GetFreeMovementHeight(), 5.0) << "nothing of the page written";
    }
}

// ApplyXY writes the free height of the Z page and the translation first, then tries scale and
// rotation and lets the operation judge the result. On a refusal only scale and rotation go back
// to their old values; height and translation stay written.
TEST_F(Operation2DStates, XYApplyTakesTheZValuesFirstAndRollsBackWhatTheOperationRefuses)
{
    KxProject defaults{"", "part", "operation", &machine, &cutter, true, nullptr};
    Operation2D* template2D = defaults.GetPart(0)->AddOperation2D(&cutter);
    template2D->SetFeedrateAndSpindlespeed(50.0, 10000);
    Load(*operation, rectangle);
    struct Case {
        const char* name;
        Operation2D* target;
        double level;        // the machining level already applied
        const char* height;  // the free height typed on the Z page
        bool passes;
        int code;
    };
    // Level 7 is above the height of 5 the operation starts with. Typing 10 resolves that only
    // because the height is written before the check; with the order turned round, the second case
    // would fail. Typing 6 still leaves the level above the height. A missing file is forgiven on
    // the operation that holds the defaults.
    const Case cases[] = {
        {"valid", operation, 0.0, "5", true, 0},
        {"the typed height lifts the level's conflict", operation, 7.0, "10", true, 0},
        {"level above the height", operation, 7.0, "6", false, Operation2D::kPenDownAbovePenUp},
        {"no file on the default operation", template2D, 0.0, "5", true, Operation2D::kNoFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three cases share one operation, so its scale, rotation, height and level are put back
        // before each.
        c.target->SetScale(1.0, 1.0);
        c.target->SetZRotation(0.0);
        c.target->SetFreeMovementHeight(5.0);
        c.target->SetZLevelPenDown(c.level);
        Operation2DSheetState sheet(*c.target, {});
        sheet.XY().TypeScaleX("2");
        // Written past TypeScaleX to leave a stale Y in the page. As the scales are uniform, Apply
        // has to ignore the 7 and use 2 for both.
        sheet.XY().scaleY = "7";
        sheet.XY().rotation = "90";
        sheet.XY().translateX = "3";
        sheet.Z().freeHeight = c.height;
        const std::size_t before = ui.shown().size();
        EXPECT_EQ(sheet.ApplyXY(), c.passes);
        EXPECT_DOUBLE_EQ(c.target->GetFreeMovementHeight(), std::stod(c.height));
        EXPECT_DOUBLE_EQ(c.target->GetTranslateX(), 3.0) << "the translation stays applied";
        EXPECT_DOUBLE_EQ(c.target->GetScaleX(), c.passes ? 2.0 : 1.0);
        EXPECT_DOUBLE_EQ(c.target->GetScaleY(), c.passes ? 2.0 : 1.0) << "uniform: X for both";
        EXPECT_DOUBLE_EQ(c.target->GetZRotation(), c.passes ? 90.0 : 0.0);
        if (c.passes) {
            EXPECT_EQ(ui.shown().size(), before);
        } else {
            ASSERT_EQ(ui.shown().size(), before + 1);
            EXPECT_EQ(ui.shown().back().text, c.target->GetValidationMessage(c.code));
            EXPECT_EQ(ui.shown().back().caption, LoadStr(288));
        }
    }
    // Without a file the project's own operation does not pass.
    Operation2D* empty = part->AddOperation2D(&cutter);
    Operation2DSheetState sheet(*empty, {});
    EXPECT_FALSE(sheet.ApplyXY());
    EXPECT_EQ(ui.shown().back().text, empty->GetValidationMessage(Operation2D::kNoFile));
}

// The translation the computation gives, applied to the operation, puts its
// own contour box where the choice says.
TEST_F(Operation2DStates, AlignPutsThePlacedContourOnTheReferenceSides)
{
    Load(*operation, rectangle);
    // The reference runs from -30 to 50 in X and from -40 to 60 in Y, so its centre is at 10, 10.
    // Choice 1 is the left side in X but the top in Y, and 3 is the right side in X but the bottom
    // in Y; 2 is the centre in both.
    BoundingBox reference;
    reference.SetMinMax(-30.0, -40.0, 0.0, 50.0, 60.0, 0.0);
    struct Sides {
        int x, y;
        double wantX, wantY; // where the contour box's named corner goes
    };
    const Sides sides[] = {{1, 3, -30.0, -40.0}, {2, 2, 10.0, 10.0}, {3, 1, 50.0, 60.0}};
    for (double rotation : {0.0, 90.0})
        for (const auto& [kx, ky] : {std::pair{1.0, 1.0}, {2.0, 2.0}, {2.0, 1.0}})
            for (const Sides& s : sides) {
                SCOPED_TRACE(testing::Message() << "rotation " << rotation << " scales " << kx << "," << ky
                                                << " sides " << s.x << "," << s.y);
                // The operation keeps scale 1 while the page holds the typed scales, so Align has
                // to compute with the page's values. The old translation of 7, 8 must not show in
                // the result: unscaled and unrotated, the left edge at 5 needs -35 to reach -30.
                operation->SetScale(1.0, 1.0);
                operation->SetZRotation(rotation);
                operation->SetTranslate(7.0, 8.0);
                auto sheet = Sheet();
                sheet->XY().SetUniform(kx == ky);
                sheet->XY().scaleX = FormatText("%.5f", {kx});
                sheet->XY().scaleY = FormatText("%.5f", {ky});
                sheet->XY().Align(reference, s.x, s.y);
                EXPECT_DOUBLE_EQ(operation->GetScaleX(), 1.0) << "the operation is left alone";
                EXPECT_DOUBLE_EQ(operation->GetTranslateX(), 7.0);
                // Align fills only the translation texts of the page. The scales and those texts
                // are now applied by hand, and the operation's own contour box is the judge.
                operation->SetScale(kx, ky);
                operation->SetTranslate(std::stod(sheet->XY().translateX), std::stod(sheet->XY().translateY));
                const BoundingBox& box = operation->GetContourBox();
                const double x = s.x == 1 ? box.minX : s.x == 2 ? box.CentreX() : box.maxX;
                const double y = s.y == 3 ? box.minY : s.y == 2 ? box.CentreY() : box.maxY;
                // The translation passes through a text of two decimals, which can shift it by up
                // to 0.005.
                EXPECT_NEAR(x, s.wantX, 0.006);
                EXPECT_NEAR(y, s.wantY, 0.006);
            }
    auto sheet = Sheet();
    sheet->XY().translateX = "1.23";
    sheet->XY().translateY = "4.56";
    // Choice 0 means no side on that axis and leaves the typed translation as it is.
    sheet->XY().Align(reference, 0, 0);
    EXPECT_EQ(sheet->XY().translateX, "1.23");
    EXPECT_EQ(sheet->XY().translateY, "4.56");
}

TEST_F(Operation2DStates, ZSettingsPrecisionList)
{
    struct Case {
        double diameter;
        std::size_t count;
        std::string first, last;
    };
    // The divisors run 1, 3, 5, 9, 17 and on, one more than a power of two, until the step gets
    // too fine. For 6 mm that is nine entries up to 6/257 = 0.023, for 1 mm seven entries up to
    // 1/65 = 0.015.
    for (const Case& c : {Case{6.0, 9, "6.00  (d/1)", "0.02  (d/257)"}, Case{1.0, 7, "1.00  (d/1)", "0.02  (d/65)"}}) {
        SCOPED_TRACE(c.diameter);
        cutter.SetShape(3, c.diameter, 0.0, 0.0);
        auto sheet = Sheet();
        const auto entries = sheet->Z().PrecisionEntries();
        ASSERT_EQ(entries.size(), c.count);
        EXPECT_EQ(entries.front().text, c.first);
        EXPECT_EQ(entries.back().text, c.last);
    }
    cutter.SetShape(3, 6.0, 0.0, 0.0);
    struct Stored {
        double precision;
        int index;
        std::string text;
        double after;
    };
    // A stored precision close to an entry selects it but keeps its own value: 2.0002 shows as d/3
    // and is not snapped to 2. One that fits no entry gives index -1 and a text of its own, and
    // 0.0004 is raised to 0.001.
    for (const Stored& s : {Stored{0.0004, -1, "0.001", 0.001}, Stored{2.0002, 1, "2.00  (d/3)", 2.0002},
                            Stored{1.5, -1, "1.500", 1.5}}) {
        SCOPED_TRACE(s.precision);
        operation->SetProjectionPrecision(s.precision);
        auto sheet = Sheet();
        std::string text;
        EXPECT_EQ(sheet->Z().SelectPrecisionValue(text), s.index);
        EXPECT_EQ(text, s.text);
        EXPECT_DOUBLE_EQ(sheet->Z().precision, s.after);
    }
    auto sheet = Sheet();
    // With an index the value comes from the list, here 6/5, and the text is ignored; with -1 the
    // typed text is read.
    EXPECT_DOUBLE_EQ(sheet->Z().ListValue(2, ""), 1.2);
    EXPECT_DOUBLE_EQ(sheet->Z().ListValue(-1, "0.25"), 0.25);
    sheet->Z().freeHeight = "9";
    sheet->Z().SetDefaults();
    std::string text;
    EXPECT_EQ(sheet->Z().SelectPrecisionValue(text), 2);
    EXPECT_EQ(text, "1.20  (d/5)");
    EXPECT_EQ(sheet->Z().freeHeight, "5.00");
    // Inch texts have five decimals here: 1.5 mm is 0.059055 inch.
    auto inch = Sheet(Inch());
    inch->Z().precision = 1.5;
    inch->Z().SelectPrecisionValue(text);
    EXPECT_EQ(text, "0.05906");
}

// A precision typed or chosen while the projection uses it: from above 0 up
// to the cutter's diameter (6 mm), else the message and the old precision.
TEST_F(Operation2DStates, AListValueOutsideZeroToTheDiameterIsRefusedWhileTheProjectionUsesIt)
{
    struct Case {
        const char* name;
        bool inch;
        bool relative;
        int index;
        const char* typed;
        bool taken;
        double precision; // mm, after
    };
    // The diameter itself is still allowed. In inch the typed value is converted before the
    // comparison: 0.23622 gives 5.999988 mm and passes, 0.3 gives 7.62 mm and does not. Without
    // projection the limit is not applied, so even 50 is kept.
    const Case cases[] = {
        {"the diameter typed", false, true, -1, "6", true, 6.0},
        {"an entry", false, true, 2, "", true, 1.2},
        {"finer than the list", false, true, -1, "0.0005", true, 0.0005},
        {"just above the diameter", false, true, -1, "6.001", false, 2.0},
        {"zero", false, true, -1, "0", false, 2.0},
        {"negative", false, true, -1, "-1", false, 2.0},
        {"no number", false, true, -1, "fine", false, 2.0},
        {"in inch, the diameter", true, true, -1, "0.23622", true, 0.23622 * 25.4},
        {"in inch, above it", true, true, -1, "0.3", false, 2.0},
        {"not projected: kept as it is", false, false, -1, "50", true, 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        operation->SetProjectionPrecision(2.0);
        auto sheet = c.inch ? Sheet(Inch()) : Sheet();
        sheet->Z().relativeToPart = c.relative;
        const std::size_t before = ui.shown().size();
        EXPECT_EQ(sheet->Z().TakeListValue(c.index, c.typed), c.taken);
        EXPECT_NEAR(sheet->Z().precision, c.precision, 1e-9);
        ASSERT_EQ(ui.shown().size(), before + (c.taken ? 0 : 1));
        if (!c.taken) {
            // The message names the diameter in the unit of the page, with three decimals in
            // millimetres and five in inch.
            const std::string diameter = c.inch ? "0.23622" : "6.000";
            EXPECT_EQ(ui.shown().back().text, FormatText(LoadStr(30961), {diameter}));
            EXPECT_EQ(ui.shown().back().caption, LoadStr(280));
        }
    }
}

// The page first takes over the operation's setting, even where nothing can be projected onto.
// TakeProjectionRule then clears it on the page, since the project has no 3D geometry.
TEST_F(Operation2DStates, ProjectionOnlyOntoA3DFirstOperationOfAProjectWithGeometry)
{
    operation->SetRelativeToPart(true);
    auto sheet = Sheet();
    EXPECT_FALSE(sheet->Z().has3D) << "no geometry loaded";
    EXPECT_TRUE(sheet->Z().relativeToPart);
    sheet->Z().TakeProjectionRule();
    EXPECT_FALSE(sheet->Z().relativeToPart);
}

// The warn switch decides only whether the message appears. Apply returns false either way and
// writes nothing, which the projection setting shows: it was changed on the page but stays off in
// the operation.
TEST_F(Operation2DStates, ANegativeFreeHeightIsRefusedLoudlyOrSilently)
{
    for (bool warn : {true, false}) {
        SCOPED_TRACE(warn);
        auto sheet = Sheet();
        sheet->Z().freeHeight = "-0.5";
        sheet->Z().relativeToPart = true;
        sheet->Z().warn = warn;
        const std::size_t before = ui.shown().size();
        EXPECT_FALSE(sheet->Z().Apply());
        EXPECT_EQ(ui.shown().size(), before + (warn ? 1 : 0));
        if (warn) {
            EXPECT_EQ(ui.shown().back().text, LoadStr(339));
            EXPECT_EQ(ui.shown().back().caption, LoadStr(280));
        }
        EXPECT_DOUBLE_EQ(operation->GetFreeMovementHeight(), 5.0);
        EXPECT_FALSE(operation->GetRelativeToPart());
    }
    auto sheet = Sheet();
    // Zero is the lowest height accepted, and the precision is written along with it.
    sheet->Z().freeHeight = "0";
    sheet->Z().precision = 0.5;
    EXPECT_TRUE(sheet->Z().Apply());
    EXPECT_DOUBLE_EQ(operation->GetFreeMovementHeight(), 0.0);
    EXPECT_DOUBLE_EQ(operation->GetProjectionPrecision(), 0.5);
}

TEST_F(Operation2DStates, RoughingLayerNeverShowsMoreThanTheCuttingLength)
{
    struct Case {
        double length;
        int method;
        bool inch;
        std::string shown;
    };
    // With method 0 the text shows the cutting length and must not exceed it, or the shown layer
    // would be deeper than the cutter can cut: 12.346 reads 12.34. Method 1 rounds normally to
    // 12.35. The inch case of 25.4 guards the other side, as cutting a product a hair below one
    // would show 0.9999.
    const Case cases[] = {
        {12.345, 0, false, "12.34"}, {12.346, 0, false, "12.34"}, {12.346, 1, false, "12.35"},
        {12.344, 0, false, "12.34"}, {25.4, 0, true, "1.0000"},   {12.7001, 0, true, "0.5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " method " << c.method);
        auto sheet = Sheet(c.inch ? Inch() : DisplayUnits{});
        sheet->Roughing().method = c.method;
        EXPECT_EQ(sheet->Roughing().FormatLayer(c.length), c.shown);
    }
}

// A layer of 25 exceeds the cutting length of 20, which brings one message, yet Apply writes it.
// The length itself passes and 0 does not. SetDefaults turns the layers off and returns to method
// 0 and the cutting length, but leaves rise as it was.
TEST_F(Operation2DStates, RoughingWarnsOnlyAndDefaultsKeepRise)
{
    operation->SetRoughingRiseFreeMovement(false);
    auto sheet = Sheet();
    Operation2DRoughingState& roughing = sheet->Roughing();
    EXPECT_FALSE(roughing.rise);
    EXPECT_EQ(roughing.layer, "20.00");
    roughing.useLayers = true;
    roughing.method = 1;
    roughing.layer = "25";
    roughing.Apply();
    ASSERT_EQ(Texts(), std::vector<std::string>{LoadStr(322)});
    EXPECT_TRUE(operation->GetUseRoughingLayers());
    EXPECT_EQ(operation->GetRoughingLayerMethod(), 1);
    EXPECT_DOUBLE_EQ(operation->GetRoughingLayer(), 25.0);
    roughing.layer = "0";
    EXPECT_FALSE(roughing.Validate());
    roughing.layer = "20";
    EXPECT_TRUE(roughing.Validate());
    EXPECT_TRUE(roughing.LayerEnabled());
    roughing.SetDefaults();
    EXPECT_FALSE(roughing.useLayers);
    EXPECT_EQ(roughing.method, 0);
    EXPECT_EQ(roughing.layer, "20.00");
    EXPECT_FALSE(roughing.rise);
    EXPECT_FALSE(roughing.MethodEnabled());
}

TEST_F(Operation2DStates, AdvancedWritesPlungeRateAndChainOnlyOnApply)
{
    auto sheet = Sheet();
    Operation2DAdvancedState& advanced = sheet->Advanced();
    advanced.plungeRate = 40;
    // The page edits its own copy of the chain. If it shared the operation's steps, this text
    // would already be in the operation and Cancel could not drop it.
    advanced.chain.GetPreStep()->UserDefined = "M8";
    EXPECT_NE(operation->GetPlungeRate(), 40);
    EXPECT_TRUE(operation->GetNCSteps()->GetPreStep()->UserDefined.empty());
    // Sets the plunge rate to 100 but leaves the typed step alone: M8 still reaches the operation
    // with the Apply below.
    advanced.SetDefaults();
    EXPECT_EQ(advanced.plungeRate, 100);
    advanced.plungeRate = 40;
    advanced.Apply();
    EXPECT_EQ(operation->GetPlungeRate(), 40);
    EXPECT_EQ(operation->GetNCSteps()->GetPreStep()->UserDefined, "M8");
}

TEST_F(Operation2DStates, PlungeRateIsAWholeNumberFromOneToHundred)
{
    auto sheet = Sheet();
    Operation2DAdvancedState& advanced = sheet->Advanced();
    advanced.plungeRate = 70;
    // The whole text has to be a number, so "5x" and "2.5" are refused rather than read as 5 or 2.
    // Blanks around the number are accepted, as " 100 " shows. A refusal leaves the earlier 70 in
    // place.
    for (const char* refused : {"0", "101", "x", "", "5x", "2.5", "-3"}) {
        SCOPED_TRACE(refused);
        const std::size_t before = ui.shown().size();
        EXPECT_FALSE(advanced.TakePlungeRate(refused));
        ASSERT_EQ(ui.shown().size(), before + 1);
        EXPECT_EQ(ui.shown().back().text, "Please enter an integer between 1 and 100.");
        EXPECT_EQ(advanced.plungeRate, 70);
    }
    for (const auto& [typed, rate] : {std::pair{"1", 1}, {" 100 ", 100}, {"40", 40}}) {
        EXPECT_TRUE(advanced.TakePlungeRate(typed)) << typed;
        EXPECT_EQ(advanced.plungeRate, rate);
    }
}

TEST_F(Operation2DStates, CaptionAndHelpByPage)
{
    EXPECT_EQ(Operation2DSheetState::Caption("cut"), "2D Operation Parameters - 'cut'");
    // The index is that of the page. One outside the five pages, -1 included, gives 0.
    const std::pair<int, int> topics[] = {{0, 2101}, {1, 2910}, {2, 2913}, {3, 2120}, {4, 2928}, {5, 0}, {-1, 0}};
    for (const auto& [index, topic] : topics)
        EXPECT_EQ(Operation2DSheetState::HelpTopic(index), topic) << index;
}

// --- the Align dialog

TEST_F(Operation2DStates, AlignPresetsTheSidesOnTheZeroPoint)
{
    struct Case {
        double x, y;
        int xChoice, yChoice;
    };
    // Each axis is judged by itself: a translation of 0 presets the left side in X or the bottom
    // in Y, any other value leaves 0, no choice. With 0, 2 only X is preset.
    for (const Case& c : {Case{0, 0, 1, 3}, Case{0, 2, 1, 0}, Case{2, 0, 0, 3}, Case{1, 1, 0, 0}}) {
        operation->SetTranslate(c.x, c.y);
        AlignState align(part, operation);
        EXPECT_EQ(align.xChoice, c.xChoice) << c.x;
        EXPECT_EQ(align.yChoice, c.yChoice) << c.y;
    }
    AlignState align(part, operation);
    // Both axes need a side before the dialog can be confirmed; one alone is not enough.
    align.xChoice = 0;
    EXPECT_FALSE(align.CanConfirm());
    align.xChoice = 2;
    align.yChoice = 0;
    EXPECT_FALSE(align.CanConfirm());
    align.yChoice = 2;
    EXPECT_TRUE(align.CanConfirm());
    EXPECT_EQ(align.Caption("Align"), "Align '" + operation->GetName() + "'");
}

// The list leaves out the aligned operation itself and those that hold nothing: the 2D operation
// without a drawing, the picture operation without a picture and the 3D operation without
// geometry. That leaves the square alone.
TEST_F(Operation2DStates, AlignListsOtherOperationsHoldingSomethingByName)
{
    Load(*operation, rectangle);
    Operation2D* empty = part->AddOperation2D(&cutter);
    Operation2D* drawn = part->AddOperation2D(&cutter);
    Load(*drawn, square);
    drawn->SetName("b square");
    OperationBitmap* picture = part->AddOperationBitmap(&cutter);
    ASSERT_NE(picture, nullptr);
    part->GetOperation(0)->SetName("z relief");
    operation->SetName("a aligned");
    empty->SetName("c empty");

    AlignState align(part, operation);
    align.Open();
    EXPECT_EQ(align.reference, 1);
    EXPECT_FALSE(align.PartReferencesEnabled()) << "no geometry";
    ASSERT_EQ(align.Entries().size(), 1u) << "without geometry the 3D operation offers nothing";
    EXPECT_EQ(align.Entries()[0].name, "b square");
    EXPECT_TRUE(align.OperationReferenceEnabled());

    // Here the square is aligned, so the roles change and the rectangle's operation is the one
    // offered.
    AlignState lone(part, drawn);
    part->DeleteOperation(part->GetNumberOfOperations() - 1, false);
    lone.Open();
    ASSERT_EQ(lone.Entries().size(), 1u);
    EXPECT_EQ(lone.Entries()[0].name, "a aligned");
    operation->RemoveGeometry();
    // Opened again so the list is built anew. With no operation left to offer, that kind of
    // reference is disabled.
    lone.Open();
    EXPECT_FALSE(lone.OperationReferenceEnabled());
}

TEST_F(Operation2DStates, AlignReferenceBoxes)
{
    Load(*operation, rectangle);
    Operation2D* other = part->AddOperation2D(&cutter);
    Load(*other, square);
    other->SetTranslate(100.0, 200.0);
    const std::string stl = (dir / "box.stl").string();
    std::ofstream(stl) << kxtest::BoxStl(30.0, 40.0, 5.0);
    ASSERT_EQ(project.LoadGeometry(stl, false, nullptr, false), 0);
    part->SetTranslation(4, 4, 4, 1.0, 2.0, 3.0, 0.0);
    double tx = 0, ty = 0, tz = 0;
    part->GetTranslation(&tx, &ty, &tz);
    ASSERT_DOUBLE_EQ(tx, 1.0);
    // Segment and part box come without the part's translation, so the expected boxes are shifted
    // by it here. The 2D contour in the table is not shifted, because its box already includes the
    // operation's own placement.
    BoundingBox segment = part->GetSegment();
    segment.Translate(tx, ty, tz);
    BoundingBox partBox = part->GetPartBox();
    partBox.Translate(tx, ty, tz);
    BoundingBox shifted3D = static_cast<Operation*>(part->GetOperation(0))->GetSegment();
    shifted3D.Translate(tx, ty, tz);

    struct Case {
        const char* name;
        int reference;
        Operation_Base* chosen;
        bool found;
        BoundingBox expected;
    };
    // The references are 0 none, 1 the zero point, 2 the part's segment, 3 the part's box and 4
    // another operation. Kind 4 without a chosen entry finds no box.
    const Case cases[] = {
        {"none", 0, nullptr, false, {}},
        {"zero point", 1, nullptr, true, {}},
        {"part segment", 2, nullptr, true, segment},
        {"part box", 3, nullptr, true, partBox},
        {"operation without one chosen", 4, nullptr, false, {}},
        {"a 2D contour", 4, other, true, other->GetContourBox()},
        {"a 3D segment", 4, part->GetOperation(0), true, shifted3D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlignState align(part, operation);
        align.Open();
        align.reference = c.reference;
        // An entry's position in the list is not its position in the part. The index it carries is
        // used to find the operation, and the list position is what ChooseEntry takes.
        for (std::size_t i = 0; i < align.Entries().size(); ++i)
            if (c.chosen && part->GetOperation(align.Entries()[i].index) == c.chosen)
                align.ChooseEntry(static_cast<int>(i));
        BoundingBox box;
        // Filled with 9 so that the zero point case passes only if the box is really written.
        box.SetMinMax(9, 9, 9, 9, 9, 9);
        ASSERT_EQ(align.GetReferenceBox(&box), c.found);
        if (!c.found)
            continue;
        // Only X and Y are compared, the two axes Align works on.
        EXPECT_DOUBLE_EQ(box.minX, c.expected.minX);
        EXPECT_DOUBLE_EQ(box.minY, c.expected.minY);
        EXPECT_DOUBLE_EQ(box.maxX, c.expected.maxX);
        EXPECT_DOUBLE_EQ(box.maxY, c.expected.maxY);
    }
    EXPECT_EQ(other->GetContourBox().minX, 100.0) << "the contour box is where the operation placed it";
}

// In inch every length and the feed of the pages shows inch, and one left as
// it was shown is written back bit for bit: the projection precision too,
// whether a list entry shows it or its own text, and the scale and rotation.
TEST_F(Operation2DStates, InchShowsEveryLengthAndFeedAndAnUntouchedOneWritesBackAsItWas)
{
    Load(*operation, rectangle);
    // These values have more digits than their texts show. Reading a rounded text back would
    // change them, so they survive only if an untouched text is recognised and the stored value
    // kept.
    operation->SetFeedrateAndSpindlespeed(12.3456789, 10000);
    operation->SetZLevelPenDown(-1.2345678);
    operation->SetTranslate(3.3333333, -7.7777777);
    operation->SetScale(1.234567891, 1.234567891);
    operation->SetZRotation(12.3456789);
    operation->SetFreeMovementHeight(5.5555555);
    operation->SetUseRoughingLayers(true);
    operation->SetRoughingLayer(1, 0.9876543);
    // The first precision is close enough to 6/5 to select that entry, the second fits no entry
    // and is shown by its own text. Both ways back have to keep the exact value.
    for (const double precision : {1.2000001, 0.7123456}) {
        SCOPED_TRACE(precision);
        operation->SetProjectionPrecision(precision);
        auto sheet = Sheet(Inch());
        Operation2DGeneralState& general = sheet->General();
        const FeedUnit feed = FeedUnitOf(&post, true);
        std::string precisionShown;
        const int entry = sheet->Z().SelectPrecisionValue(precisionShown);
        EXPECT_EQ(entry >= 0, precision == 1.2000001) << "d/5 of the 6 mm cutter is listed";
        // Each row holds the shown text, the value before Apply, the factor that turns it into the
        // shown unit and a getter. The value is copied now, while the getter reads the operation
        // again after everything has been applied.
        const std::vector<kxtest::Control> controls = {
            {"feed rate", general.feedrate, operation->GetFeedrate(), feed.factor, [&] { return operation->GetFeedrate(); }},
            {"pen-down level", general.level, operation->GetZLevelPenDown(), kxtest::kInch,
             [&] { return operation->GetZLevelPenDown(); }},
            {"translate X", sheet->XY().translateX, operation->GetTranslateX(), kxtest::kInch,
             [&] { return operation->GetTranslateX(); }},
            {"translate Y", sheet->XY().translateY, operation->GetTranslateY(), kxtest::kInch,
             [&] { return operation->GetTranslateY(); }},
            {"free movement height", sheet->Z().freeHeight, operation->GetFreeMovementHeight(), kxtest::kInch,
             [&] { return operation->GetFreeMovementHeight(); }},
            {"projection precision", precisionShown, precision, kxtest::kInch,
             [&] { return operation->GetProjectionPrecision(); }},
            {"roughing layer", sheet->Roughing().layer, operation->GetRoughingLayer(), kxtest::kInch,
             [&] { return operation->GetRoughingLayer(); }},
            // No lengths, but rounded in their texts too.
            {"scale X", sheet->XY().scaleX, operation->GetScaleX(), 1.0, [&] { return operation->GetScaleX(); }},
            {"scale Y", sheet->XY().scaleY, operation->GetScaleY(), 1.0, [&] { return operation->GetScaleY(); }},
            {"rotation", sheet->XY().rotation, operation->GetZRotation(), 1.0,
             [&] { return operation->GetZRotation(); }},
        };
        // The page reads its precision back as it reads the list.
        const auto entries = sheet->Z().PrecisionEntries();
        // Stays -1 if no entry has this text, and ListValue then reads the text itself.
        int found = -1;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].text == precisionShown)
                found = static_cast<int>(i);
        sheet->Z().precision = sheet->Z().ListValue(found, precisionShown);
        general.Apply();
        // Writes the free height of the Z page too, so that page needs no Apply of its own here.
        ASSERT_TRUE(sheet->ApplyXY());
        sheet->Roughing().Apply();
        kxtest::ExpectShownAndUntouched(controls);
    }
    // Typed values are read in inch, the feed in inch per the time unit.
    auto sheet = Sheet(Inch());
    // -0.1 inch becomes -2.54 mm. The feed is divided by its own factor, which depends on the
    // postprocessor's feed unit and not on the length unit alone.
    sheet->General().level = "-0.1";
    sheet->General().feedrate = "2";
    sheet->XY().translateX = "1";
    sheet->General().Apply();
    ASSERT_TRUE(sheet->ApplyXY());
    EXPECT_DOUBLE_EQ(operation->GetZLevelPenDown(), -2.54);
    EXPECT_DOUBLE_EQ(operation->GetTranslateX(), 25.4);
    EXPECT_NEAR(operation->GetFeedrate(), 2 / FeedUnitOf(&post, true).factor, 1e-9);
}

} // namespace
