// The states of the Roughing, Borders, Segment, Movement, Advanced,
// Simulation and 5th-axis pages of the operation sheet: texts, enable
// rules, the checks and what reaches the operation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calc/CalculationDriver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "dialogs/operation/OperationMovementState.h"
#include "dialogs/operation/OperationRoughingState.h"
#include "dialogs/operation/OperationSegmentState.h"
#include "dialogs/operation/OperationSheetState.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "OperationSheetUnits.h"
#include "support/ScriptedUserInterface.h"

namespace {

using namespace kx;

using kxtest::Inch;

// Exercises the pages of the operation sheet through their state objects, without windows. A test
// prepares machine, part and operation, builds a sheet with Sheet, changes a page's fields and
// then calls its Load, Recompute, Validate or Apply. The pages belong to one sheet and read each
// other: borders depend on the cutter, grid, skin and strategy, and the segment checks on borders
// and free height. Apply carries values to the operation, while the checks report through message
// boxes that ui records. Since a sheet is built from the model, a test changes the model first and
// then asks for a new sheet.
class OperationSheetPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        CalculationSuspended = 0;
        machine.SetPostProcessor(&post);
        machine.SetWorkingArea(500.0, 500.0, 500.0);
        // The default cutter is 6 mm wide with an equally wide shaft and a cutting length of 20
        // mm; tests in which shaft or tip matter bring their own cutter.
        cutter.SetShape(3, 6.0, 0.0, 0.0);
        cutter.SetCuttingLength(20.0);
        cutter.SetShaftDiameter(6.0);
        part = project.GetPart(0);
        // The part's box is 100 x 50 x 20 mm with its top at Z 0; the limits of the segment checks
        // are worked out from it.
        part->SetSegmentRange(1, 0.0, 0.0, -20.0, 100.0, 50.0, 0.0, 0.0, 360.0);
        // The part hands out the base class, but the sheet needs an Operation. A failed assertion
        // in SetUp keeps the test body from running with a null pointer.
        operation = dynamic_cast<Operation*>(part->GetOperation(0));
        ASSERT_NE(operation, nullptr);
        operation->SetSegmentValues(0, 0, 0, 0, 0, 0, 0, 0, 360);
    }
    // Each call builds a fresh sheet from the operation's present values, so edits left in an
    // earlier sheet do not show unless they were applied.
    std::unique_ptr<OperationSheetState> Sheet(DisplayUnits units = {})
    {
        return std::make_unique<OperationSheetState>(*operation, &project, false, units);
    }
    // Gives the machine the axis and then sets the part's type. A failed assertion here leaves
    // just this helper, so the calling test goes on but is marked as failed.
    void FifthAxisPart()
    {
        machine.Set5thAxis(true, 100.0);
        part->SetOperationsType(OperationsType_5thAxis);
        ASSERT_TRUE(part->Uses5thAxis());
    }
    // Works like FifthAxisPart for a rotation axis; sheets built afterwards follow the rules for
    // rotary parts.
    void RotationPart()
    {
        machine.SetRotationAxis(true, 0.0);
        part->SetOperationsType(OperationsType_RotationAxis);
        ASSERT_TRUE(part->UsesRotationAxis());
    }
    // The text of the last box and how many were shown since before.
    std::string LastMessage(std::size_t before) const
    {
        // If the number of boxes is not exactly one more than before, the caller gets a text such
        // as "(0 boxes)". It matches no message, so the comparison fails and prints the count.
        const auto shown = ui.shown();
        if (shown.size() != before + 1)
            return "(" + std::to_string(shown.size() - before) + " boxes)";
        return shown.back().text;
    }

    kxtest::ScriptedUserInterface ui;
    PostProcessor post;
    MillingMachine machine;
    Cutter cutter;
    // Uses the machine and cutter declared above it, and is destroyed before them.
    KxProject project{"", "part", "operation", &machine, &cutter, false, nullptr};
    Part* part = nullptr;
    Operation* operation = nullptr;
};

// ---------------------------------------------------------------------------
// Roughing

TEST_F(OperationSheetPages, CuttingLengthIsShownRoundedDown)
{
    struct Case {
        double length;
        bool inch;
        int method;
        const char* text;
    };
    // Ordinary rounding would show 9.996 as 10.00, which is more than the cutter can cut, so two
    // decimals are cut off to 9.99; in inch it is four, 0.39999 to 0.3999. 12.0 must not slip to
    // 11.99. A custom layer is rounded as usual.
    const Case cases[] = {
        {9.996, false, OperationRoughingState::kCuttingLength, "9.99"},
        {12.345, false, OperationRoughingState::kCuttingLength, "12.34"},
        {12.0, false, OperationRoughingState::kCuttingLength, "12.00"},
        {0.39999 * 25.4, true, OperationRoughingState::kCuttingLength, "0.3999"},
        {9.996, false, OperationRoughingState::kCustom, "10.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cutter.SetCuttingLength(c.length);
        auto sheet = Sheet(c.inch ? Inch() : DisplayUnits{});
        OperationRoughingState& roughing = sheet->Roughing();
        // LayerText picks its rounding by the method, so the method has to be set before the text
        // is asked for.
        roughing.method = c.method;
        EXPECT_EQ(roughing.LayerText(c.length), c.text);
        if (c.method == OperationRoughingState::kCuttingLength) {
            roughing.Load();
            EXPECT_EQ(roughing.layer, c.text);
        }
    }
}

TEST_F(OperationSheetPages, FifthAxisTiltShortensTheCuttingLength)
{
    Cutter tapered;
    tapered.SetShape(3, 6.0, 4.0, 0.0);
    tapered.SetCuttingLength(20.0);
    auto plain = Sheet();
    // The cutter is swapped on the General page alone; the operation keeps its own, so the result
    // shows that Roughing follows the unsaved choice.
    plain->General().cutter = &tapered;
    plain->FifthAxis().tilt = "30";
    EXPECT_DOUBLE_EQ(plain->Roughing().EffectiveCuttingLength(), 20.0) << "no 5th axis, no tilt";
    FifthAxisPart();
    auto sheet = Sheet();
    sheet->General().cutter = &tapered;
    const double tip = tapered.GetTipDiameter();
    for (const double tilt : {0.0, 30.0, 90.0}) {
        sheet->FifthAxis().tilt = FormatText("%.2f", {tilt});
        // The tilt takes half the tip diameter times its sine off the length: nothing at 0
        // degrees, a quarter of the tip diameter at 30 and half of it at 90.
        EXPECT_NEAR(sheet->Roughing().EffectiveCuttingLength(), 20.0 - tip / 2.0 * std::sin(tilt * M_PI / 180.0),
                    1e-9)
            << tilt;
    }
}

TEST_F(OperationSheetPages, FirstOperationAlwaysUsesLayers)
{
    Operation* second = part->AddOperation3D(&cutter);
    ASSERT_NE(second, nullptr);
    for (Operation* op : {operation, second})
        op->SetUseRoughingLayers(false);
    struct Case {
        Operation* op;
        int method;
        bool written; // the unticked box reaches the operation
    };
    // For the part's first operation an unticked box is held back when layers follow the cutting
    // length, but written with a custom layer. A later operation gets it written with the cutting
    // length too.
    const Case cases[] = {{operation, OperationRoughingState::kCuttingLength, false},
                          {operation, OperationRoughingState::kCustom, true},
                          {second, OperationRoughingState::kCuttingLength, true}};
    for (const Case& c : cases) {
        // Set before the sheet is built, so the box starts ticked and a false value afterwards can
        // only come from Apply.
        c.op->SetUseRoughingLayers(true);
        OperationSheetState sheet(*c.op, &project, false, {});
        OperationRoughingState& roughing = sheet.Roughing();
        EXPECT_EQ(roughing.UseLayersEnabled(), c.op != operation);
        EXPECT_TRUE(roughing.useLayers);
        roughing.useLayers = false;
        roughing.method = c.method;
        roughing.layer = "5.00";
        roughing.Apply();
        EXPECT_EQ(c.op->GetUseRoughingLayers(), !c.written);
    }
    // The custom case above left the first operation stored with layers off, and yet a new sheet
    // shows the box ticked.
    auto sheet = Sheet();
    EXPECT_TRUE(sheet->Roughing().useLayers) << "shown on for the first operation";
}

TEST_F(OperationSheetPages, RoughingChecks)
{
    struct Case {
        const char* name;
        // Applied on top of a page that passes, so each case breaks or relaxes one rule.
        std::function<void(OperationRoughingState&)> change;
        std::string message;
    };
    const std::string layer = "Roughing layer should be equal to or\nsmaller than cutting length of the cutter.";
    // The layer must lie above 0 and may exceed the 20 mm length by a tiny tolerance: 20.000001
    // passes and 20.00001 does not. The skin limit is exclusive: with the 6 mm cutter -3 is
    // refused and -2.99 accepted.
    const Case cases[] = {
        {"passes", [](OperationRoughingState&) {}, ""},
        {"layer 0", [](OperationRoughingState& r) { r.layer = "0"; }, layer},
        {"layer at the length", [](OperationRoughingState& r) { r.layer = "20.000001"; }, ""},
        {"layer above the length", [](OperationRoughingState& r) { r.layer = "20.00001"; }, layer},
        {"layer 0 without layers", [](OperationRoughingState& r) { r.layer = "0"; r.useLayers = false; }, ""},
        {"layer 0 by cutting length",
         [](OperationRoughingState& r) { r.layer = "0"; r.method = OperationRoughingState::kCuttingLength; }, ""},
        {"skin -3", [](OperationRoughingState& r) { r.skin = "-3"; },
         "With a negative skin the absolute skin value \nmust be less than half the radius of the cutter, \nwhich is "
         "0.5 x 6.00 mm."},
        {"skin -2.99", [](OperationRoughingState& r) { r.skin = "-2.99"; }, ""},
    };
    // The first operation has its layers box locked, so the case without layers needs a second
    // one.
    Operation* second = part->AddOperation3D(&cutter);
    ASSERT_NE(second, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationSheetState sheet(*second, &project, false, {});
        OperationRoughingState& roughing = sheet.Roughing();
        roughing.useLayers = true;
        // The layer text is checked for the custom method; by cutting length even "0" passes, as
        // one of the cases shows.
        roughing.method = OperationRoughingState::kCustom;
        roughing.layer = "2";
        roughing.skin = "0";
        c.change(roughing);
        const std::size_t before = ui.shown().size();
        EXPECT_EQ(roughing.Validate(), c.message.empty());
        if (c.message.empty())
            continue;
        EXPECT_EQ(LastMessage(before), c.message);
        EXPECT_EQ(ui.shown().back().caption, "Operation Property Error");
    }
}

// ---------------------------------------------------------------------------
// Borders

TEST_F(OperationSheetPages, BorderRadioButtonsAndStoredMethods)
{
    // Radio buttons 0 and 1 are stored as methods 1 and 0, while 2 and 3 keep their number.
    // Borders().method holds the radio number, and Apply turns it back into the stored method.
    const std::pair<int, int> table[] = {{0, 1}, {1, 0}, {2, 2}, {3, 3}};
    for (const auto& [radio, method] : table) {
        EXPECT_EQ(OperationBordersState::MethodOfRadio(radio), method);
        EXPECT_EQ(OperationBordersState::RadioOfMethod(method), radio);
        operation->SetAmbientSize(method, 1, 2, 3, 4);
        auto sheet = Sheet();
        EXPECT_EQ(sheet->Borders().method, radio);
        sheet->Borders().Apply();
        // Starts at a number that is no method, so a call that left it unset could not pass.
        int stored = -1;
        double sx, sy, ex, ey;
        operation->GetBordersize(&stored, &sx, &sy, &ex, &ey);
        EXPECT_EQ(stored, method);
    }
}

TEST_F(OperationSheetPages, BordersOfEachMethod)
{
    Cutter shaft;
    shaft.SetShape(3, 6.0, 0.0, 0.0);
    shaft.SetShaftDiameter(8.0);
    struct Case {
        const char* name;
        int method;
        bool useLayers;
        const char* skin;
        int strategy; // panel
        const char* angle;
        std::string x, y; // empty: the custom texts stay
    };
    const double gx = 0.5, gy = 0.25;
    // The angle is 30 degrees in radians; e is the 4 mm shaft radius plus the 0.5 mm skin.
    const double a = M_PI / 6, e = 4.5;
    // The grid spacings as the sheet fits them to the cutter.
    std::string x30, y30;
    {
        auto sheet = Sheet();
        sheet->General().cutter = &shaft;
        sheet->General().stepsize = gx;
        sheet->General().distance = gy;
        const double fx = sheet->GetGridSpacingX(), fy = sheet->GetGridSpacingY();
        // With equal spacings the X and Y formulas would give the same text and a mix-up of the
        // two would go unseen.
        EXPECT_NE(fx, fy);
        // The turned cutter needs e * (sin + cos), about 6.15 mm, plus the larger of the two grid
        // spacings projected on the axis. Y uses the same formula with the spacings swapped.
        x30 = FormatText("%.2f", {e * (std::sin(a) + std::cos(a)) + std::fabs(std::max(std::cos(a) * fx, std::sin(a) * fy))});
        y30 = FormatText("%.2f", {e * (std::sin(a) + std::cos(a)) + std::fabs(std::max(std::cos(a) * fy, std::sin(a) * fx))});
    }
    // Half of the 8 mm shaft gives 4.00, and the skin adds 0.5 just when layers are in use.
    // Borders within the segment take the same 4.00 as a negative number and ignore both skin and
    // angle.
    const Case cases[] = {
        {"extra: half the shaft", OperationBordersState::kExtraForCutter, false, "0.5", kPanelParallel, "0", "4.00",
         "4.00"},
        {"extra with the skin", OperationBordersState::kExtraForCutter, true, "0.5", kPanelParallel, "0", "4.50",
         "4.50"},
        {"extra at 30 degrees", OperationBordersState::kExtraForCutter, true, "0.5", kPanelParallel, "30", x30, y30},
        {"no extra", OperationBordersState::kNoExtra, true, "0.5", kPanelParallel, "30", "0.00", "0.00"},
        {"within: no skin", OperationBordersState::kWithinSegment, true, "0.5", kPanelParallel, "30", "-4.00",
         "-4.00"},
        {"custom writes nothing", OperationBordersState::kCustom, true, "0.5", kPanelParallel, "30", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = Sheet();
        sheet->General().cutter = &shaft;
        sheet->General().stepsize = gx;
        sheet->General().distance = gy;
        sheet->Roughing().useLayers = c.useLayers;
        sheet->Roughing().skin = c.skin;
        bool meander = false;
        sheet->Strategy().Panel(c.strategy).angle = c.angle;
        sheet->Strategy().Choose(c.strategy, meander);
        OperationBordersState& borders = sheet->Borders();
        // 7.77 serves as a marker that no formula here yields, so a border still holding it was
        // not recomputed.
        borders.xLeft = borders.xRight = borders.yFrontStored = borders.yBackStored = "7.77";
        borders.method = c.method;
        borders.Recompute();
        const std::string x = c.x.empty() ? "7.77" : c.x, y = c.y.empty() ? "7.77" : c.y;
        EXPECT_EQ(borders.xLeft, x);
        EXPECT_EQ(borders.xRight, x);
        // In the custom case 7.77 was put into yFrontStored alone, so finding it in yFront shows
        // that Recompute also copies the stored text to the shown one.
        EXPECT_EQ(borders.yFront, y);
        EXPECT_EQ(borders.yBackStored, y);
    }
}

TEST_F(OperationSheetPages, RotationAxisHidesAndKeepsTheYBorders)
{
    // The four values are start X, start Y, end X and end Y, so the Y borders to be kept are 2 and
    // 4.
    operation->SetAmbientSize(3, 1, 2, 3, 4);
    RotationPart();
    auto sheet = Sheet();
    OperationBordersState& borders = sheet->Borders();
    borders.Load();
    EXPECT_EQ(borders.yFront, "");
    EXPECT_EQ(borders.yBack, "");
    const auto rules = borders.EnableRules();
    EXPECT_TRUE(rules.xEnabled);
    EXPECT_FALSE(rules.yEnabled);
    EXPECT_FALSE(rules.yShown);
    borders.xLeft = "0";
    borders.xRight = "0";
    // Save takes over the shown texts and Apply writes them to the operation. The Y texts are
    // empty on a rotary part; read as numbers they would wipe out the stored 2 and 4.
    borders.Save();
    borders.Apply();
    int method = 0;
    double sx, sy, ex, ey;
    operation->GetBordersize(&method, &sx, &sy, &ex, &ey);
    EXPECT_DOUBLE_EQ(sy, 2.0);
    EXPECT_DOUBLE_EQ(ey, 4.0);
}

TEST_F(OperationSheetPages, FreeformedSegmentLeavesOnlyNoExtra)
{
    auto sheet = Sheet();
    OperationBordersState& borders = sheet->Borders();
    EXPECT_TRUE(borders.EnableRules().choiceEnabled);
    sheet->Segment().method = OperationSegmentState::kFreeformed;
    // Moves the choice to no extra and fills all four texts with zero, whatever was selected
    // before.
    borders.ResetToNoExtra();
    EXPECT_FALSE(borders.EnableRules().choiceEnabled);
    EXPECT_EQ(borders.method, OperationBordersState::kNoExtra);
    for (const ShownText* text : {&borders.xLeft, &borders.xRight, &borders.yFront, &borders.yBack})
        EXPECT_EQ(*text, "0.00");
    // A 5th-axis part locks the choice as well, even though this new sheet has no freeformed
    // segment chosen.
    FifthAxisPart();
    auto fifth = Sheet();
    EXPECT_FALSE(fifth->Borders().EnableRules().choiceEnabled);
}

TEST_F(OperationSheetPages, RotationAxisXBorderBelowLowAmbientLevel)
{
    RotationPart();
    part->SetAmbientLevel(0, 0.0);
    struct Case {
        const char* name;
        const char* minZ;
        const char* xLeft;
        bool warns;
    };
    // A ball of 6 mm has a corner radius of 3 mm.
    const Case cases[] = {
        {"level 0.9", "3.9", "1", true},
        {"level 1", "4", "1", false},
        {"no X border", "0", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = Sheet();
        sheet->Segment().texts[OperationSegmentState::kMinZ] = c.minZ;
        sheet->Borders().xLeft = c.xLeft;
        sheet->Borders().xRight = "0";
        const std::size_t before = ui.shown().size();
        EXPECT_EQ(sheet->Borders().Validate(), !c.warns);
        if (c.warns) {
            // A result of 0 from rfind means that the message starts with this text; the rest is
            // left open.
            EXPECT_EQ(LastMessage(before).rfind("When using a rotation-axis and an ambientlevel below 1 mm", 0), 0u);
        }
    }
}

// ---------------------------------------------------------------------------
// Segment

TEST_F(OperationSheetPages, TranslatedTextsAndEditedValues)
{
    part->SetTranslation(4, 4, 4, 10.0, 20.0, 30.0, 0.0);
    const double tx = 10.0, tz = 30.0;
    // Thirds cannot be written in two decimals, so a value that went through its text would be
    // seen to change.
    operation->SetSegmentValues(1, 1.0 / 3.0, 2.0 / 3.0, -10.0, 50.0, 40.0, -1.0, 0, 360);
    auto sheet = Sheet();
    OperationSegmentState& segment = sheet->Segment();
    EXPECT_EQ(segment.texts[OperationSegmentState::kMinX], "0.33");
    segment.displayTranslated = true;
    // Changing the flag does not by itself rewrite the texts. Minimum X now reads 10.33, which is
    // 1/3 plus the translation of 10.
    segment.ToTexts();
    EXPECT_EQ(segment.texts[OperationSegmentState::kMinX], FormatText("%.2f", {1.0 / 3.0 + tx}));
    EXPECT_EQ(segment.texts[OperationSegmentState::kMaxZ], FormatText("%.2f", {-1.0 + tz}));
    // Only the edited minimum X changes, in part coordinates.
    segment.texts[OperationSegmentState::kMinX] = FormatText("%.2f", {5.0 + tx});
    // Takes the translation off again, 15.00 becoming 5.0, and touches just the values whose text
    // was edited. The minimum Y stays at exactly 2/3 instead of the shown two decimals.
    segment.FromTexts();
    EXPECT_NEAR(segment.Working().minX, 5.0, 1e-9);
    EXPECT_EQ(segment.Working().minY, 2.0 / 3.0) << "untouched: full precision";
    // Leaving the page switches back to part coordinates and rewrites the texts, so other pages do
    // not meet translated numbers.
    segment.LeavePage();
    EXPECT_FALSE(segment.displayTranslated);
    EXPECT_EQ(segment.texts[OperationSegmentState::kMinX], "5.00");

    // On a rotary part the Z translation of 30 is left out, so the stored -1 is shown as it is and
    // not as 29.00.
    RotationPart();
    auto rotary = Sheet();
    rotary->Segment().displayTranslated = true;
    rotary->Segment().ToTexts();
    EXPECT_EQ(rotary->Segment().texts[OperationSegmentState::kMaxZ], "-1.00") << "no Z translation";
}

TEST_F(OperationSheetPages, SegmentChecksInOrder)
{
    Cutter wide;
    wide.SetShape(3, 6.0, 0.0, 0.0);
    wide.SetShaftDiameter(10.0);
    // The Y limit of 58 lies between the part's 50 mm and the 60 mm it takes with a border of half
    // the 10 mm shaft on both sides, so the extra borders alone break it.
    machine.SetWorkingArea(120.0, 58.0, 40.0);
    part->SetAmbientLevel(1, 0.0);
    using Box = std::array<double, 6>; // min x y z, max x y z
    struct Case {
        const char* name;
        int method;
        Box box;
        int borders; // radio
        const char* freeHeight;
        int code;
    };
    // Code 11 tolerates 0.04 mm beyond the part but not 0.06. A Y size of 5 is below the 6 mm
    // cutter (14), and 8 is below the 10 mm shaft (15). When X fails at the shaft as well, 15
    // replaces the 14 from Y. A free height of 25 on the 20 mm part makes 45, above the 40 mm area
    // (26). Sizes of zero raise no code.
    const Case cases[] = {
        {"the part's box", 1, {0, 0, -20, 100, 50, 0}, OperationBordersState::kNoExtra, "5", 0},
        {"0.04 beyond", 1, {-0.04, 0, -20, 100.04, 50, 0}, OperationBordersState::kNoExtra, "5", 0},
        {"0.06 beyond", 1, {0, 0, -20, 100.06, 50, 0}, OperationBordersState::kNoExtra, "5", 11},
        {"maximum below minimum", 1, {50, 0, -20, 40, 50, 0}, OperationBordersState::kNoExtra, "5", 12},
        {"freeformed without outline", 2, {0, 0, -20, 100, 50, 0}, OperationBordersState::kNoExtra, "5", 29},
        {"Y below the cutter", 1, {0, 0, -20, 100, 5, 0}, OperationBordersState::kWithinSegment, "5", 14},
        {"Y below the shaft", 1, {0, 0, -20, 100, 8, 0}, OperationBordersState::kWithinSegment, "5", 15},
        {"X shaft replaces Y", 1, {0, 0, -20, 8, 5, 0}, OperationBordersState::kWithinSegment, "5", 15},
        {"free height above the area", 1, {0, 0, -20, 100, 50, 0}, OperationBordersState::kNoExtra, "25", 26},
        {"borders beyond the area", 1, {0, 0, -20, 100, 50, 0}, OperationBordersState::kExtraForCutter, "5", 26},
        {"nothing left", 1, {50, 0, -20, 50, 0, 0}, OperationBordersState::kNoExtra, "5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = Sheet();
        sheet->General().cutter = &wide;
        OperationSegmentState& segment = sheet->Segment();
        segment.method = c.method;
        segment.Working().Set(c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5], 0, 360, false);
        // Brings the texts into line with the box just set, so both describe the same segment.
        segment.ToTexts();
        sheet->Borders().method = c.borders;
        // The border texts follow from method and cutter, so they are computed after both are set
        // and before the checks use them.
        sheet->Borders().Recompute();
        sheet->Movement().freeHeight = c.freeHeight;
        EXPECT_EQ(segment.Checks().code, c.code);
    }
}

TEST_F(OperationSheetPages, WorkingAreaMessageMarksTheExceededAxes)
{
    machine.SetWorkingArea(120.0, 60.0, 40.0);
    part->SetAmbientLevel(1, 0.0);
    auto sheet = Sheet();
    OperationSegmentState& segment = sheet->Segment();
    segment.method = OperationSegmentState::kCustom;
    segment.Working().Set(0, 0, -20, 100, 50, 0, 0, 360, false);
    segment.ToTexts();
    OperationBordersState& borders = sheet->Borders();
    borders.method = OperationBordersState::kCustom;
    // X needs 100 + 15 + 10 = 125 of 120 mm and is marked. Y counts only the positive border, 50 +
    // 1 = 51 of 60. Z needs 20 + 25 = 45 of 40 and is marked.
    borders.xLeft = "15";
    borders.xRight = "10";
    borders.yFrontStored = "-5"; // negative borders do not count
    borders.yBackStored = "1";
    sheet->Movement().freeHeight = "25";
    const auto check = segment.Checks();
    EXPECT_EQ(check.code, 26);
    // Each axis fills four places in the text: size, extra, sum and limit. The mark is added to
    // the limit of an axis that is exceeded.
    EXPECT_EQ(check.text, FormatText(LoadStr(752), {"100.00", "25.00", "125.00", "120.00 ERROR", "50.00", "1.00",
                                                      "51.00", "60.00", "20.00", "25.00", "45.00", "40.00 ERROR"}));
}

TEST_F(OperationSheetPages, SegmentChecksOnRotationAxis)
{
    RotationPart();
    auto sheet = Sheet();
    OperationSegmentState& segment = sheet->Segment();
    segment.method = OperationSegmentState::kCustom;
    // A rotary part has its A range open for editing in place of Y.
    const auto rules = segment.EnableRules();
    EXPECT_TRUE(rules.x);
    EXPECT_FALSE(rules.y);
    EXPECT_TRUE(rules.z);
    EXPECT_TRUE(rules.a);
    // X runs from 50 down to 40, which alone would give 12, but the A range of 400 degrees is
    // checked later and its code wins.
    segment.Working().Set(50, 0, -20, 40, 50, 0, 0, 400, true);
    EXPECT_EQ(segment.Checks().code, 13) << "more than 360 degrees replaces the earlier code";
    // With A from 90 down to 80 the code for a maximum below its minimum applies to the angles
    // too.
    segment.Working().Set(0, 0, -20, 100, 50, 0, 90, 80, true);
    EXPECT_EQ(segment.Checks().code, 12);
}

TEST_F(OperationSheetPages, FreeformedWithoutOutlineFallsBackToThePart)
{
    auto sheet = Sheet();
    OperationSegmentState& segment = sheet->Segment();
    segment.ChooseFreeformed();
    // A Z range unlike the part's makes the fallback visible: the minimum has to return from -5 to
    // the part's -20.
    segment.Working().SetZRange(-5, 0);
    const std::size_t before = ui.shown().size();
    // Validate refuses and repairs in one go: after the box the method is back on the part's
    // segment and the working box is the part's again.
    EXPECT_FALSE(segment.Validate());
    EXPECT_EQ(LastMessage(before).rfind("You have selected a freeformed segment", 0), 0u);
    EXPECT_EQ(segment.method, OperationSegmentState::kPartSegment);
    EXPECT_DOUBLE_EQ(segment.Working().minZ, -20.0);
    EXPECT_FALSE(segment.Working().IsFreeform());
}

TEST_F(OperationSheetPages, SegmentApplyWritesMethodAndBox)
{
    auto sheet = Sheet();
    OperationSegmentState& segment = sheet->Segment();
    segment.ChooseCustom();
    segment.texts[OperationSegmentState::kMaxX] = "60";
    // Takes the typed 60 into the working box, from which Apply writes to the operation; the
    // custom choice is stored as method 1.
    segment.FromTexts();
    segment.Apply();
    EXPECT_EQ(operation->GetSegmentMethod(), 1);
    EXPECT_DOUBLE_EQ(operation->GetSegment().maxX, 60.0);
}

// ---------------------------------------------------------------------------
// Movement

TEST_F(OperationSheetPages, MeanderFollowsTheStrategy)
{
    auto sheet = Sheet();
    OperationMovementState& movement = sheet->Movement();
    movement.direction = OperationMovementState::kMeander;
    // Excluding meander moves a chosen meander to conventional and remembers it, so that allowing
    // it again can bring it back. A climb chosen by the user was not switched and has to survive
    // the same round trip.
    movement.SetMeanderExcluded(true, false);
    EXPECT_EQ(movement.direction, OperationMovementState::kConventional);
    movement.SetMeanderExcluded(false, true);
    EXPECT_EQ(movement.direction, OperationMovementState::kMeander);
    movement.direction = OperationMovementState::kClimb;
    movement.SetMeanderExcluded(true, false);
    movement.SetMeanderExcluded(false, true);
    EXPECT_EQ(movement.direction, OperationMovementState::kClimb) << "only a switched meander comes back";
}

TEST_F(OperationSheetPages, MovementRulesChecksAndDefaults)
{
    // Both ends belong to the range: 1 and 100 are accepted, 0 and 101 are not.
    for (const int value : {0, 101})
        EXPECT_FALSE(OperationMovementState::PercentInRange(value));
    for (const int value : {1, 100})
        EXPECT_TRUE(OperationMovementState::PercentInRange(value));
    auto sheet = Sheet();
    OperationMovementState& movement = sheet->Movement();
    EXPECT_TRUE(movement.EnableRules().highChipLoad);
    // Strategy code 5 takes away the high chip load option but leaves plunge alone.
    sheet->Strategy().code = 5;
    EXPECT_FALSE(movement.EnableRules().highChipLoad);
    EXPECT_TRUE(movement.EnableRules().plunge);

    movement.SetDefaults();
    EXPECT_EQ(movement.direction, OperationMovementState::kMeander);
    EXPECT_EQ(movement.plunge, 100);
    EXPECT_EQ(movement.startRate, 30);
    EXPECT_EQ(movement.freeHeight, "5.00");
    // A new inch sheet shows the height stored in millimetres divided by 25.4, with four decimals
    // in place of two.
    EXPECT_EQ(Sheet(Inch())->Movement().freeHeight, FormatText("%.4f", {operation->GetFreeMovementHeight() / 25.4}));

    // A negative height warns and nothing of the page is written.
    const int direction = operation->GetDirection();
    // Changed together with the bad height, so that a partial write by Apply would show in the
    // operation's direction.
    movement.direction = OperationMovementState::kClimb;
    movement.freeHeight = "-1";
    const std::size_t before = ui.shown().size();
    EXPECT_FALSE(movement.Validate());
    EXPECT_EQ(LastMessage(before), "Free movement height should be\nequal to or larger than 0.");
    EXPECT_FALSE(movement.Apply());
    EXPECT_EQ(operation->GetDirection(), direction);
    // Zero is the lowest height accepted, and now the climb direction kept in the page goes
    // through as well.
    movement.freeHeight = "0";
    EXPECT_TRUE(movement.Apply());
    EXPECT_EQ(operation->GetDirection(), OperationMovementState::kClimb);
}

// ---------------------------------------------------------------------------
// Advanced

TEST_F(OperationSheetPages, AdvancedRulesByStrategy)
{
    struct Case {
        int code;
        bool total; // "Skip total ambient" offered
    };
    // Codes 5, 6 and 9 do not offer skipping the total ambient; 7 lies between them and does, so
    // the rule is not a plain range.
    const Case cases[] = {{0, true}, {5, false}, {6, false}, {9, false}, {7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto sheet = Sheet();
        sheet->Strategy().code = c.code;
        OperationAdvancedState& advanced = sheet->Advanced();
        advanced.skip = OperationAdvancedState::kSkipTotal;
        // OnShown returns whether the total choice is offered and, if it is not, moves a selection
        // of it to the extra one. The option for enclosed areas is enabled just while the total
        // choice is selected.
        EXPECT_EQ(advanced.OnShown(), c.total);
        EXPECT_EQ(advanced.skip, c.total ? OperationAdvancedState::kSkipTotal : OperationAdvancedState::kSkipExtra);
        EXPECT_EQ(advanced.IgnoreEnclosedEnabled(), c.total);
        advanced.skip = OperationAdvancedState::kSkipNone;
        EXPECT_FALSE(advanced.IgnoreEnclosedEnabled());
    }
}

TEST_F(OperationSheetPages, AdvancedRatioStepsAndDefaults)
{
    auto sheet = Sheet();
    OperationAdvancedState& advanced = sheet->Advanced();
    advanced.ratio = 0;
    const std::size_t before = ui.shown().size();
    EXPECT_FALSE(advanced.Validate());
    EXPECT_EQ(LastMessage(before), "The vertical surface ratio should be 1 or larger.");
    EXPECT_EQ(ui.shown().back().caption, "Preferences Error");

    OperationChainLink other;
    other.GetPreStep()->Flags = OperationStep::kZMovement;
    other.GetPreStep()->ZMovement = 12.0;
    // The second argument tells whether the chaining dialog was accepted. A false one leaves the
    // working link untouched, and the return value says whether the answer was taken.
    EXPECT_FALSE(advanced.TakeChainAnswer(other, false));
    EXPECT_EQ(advanced.WorkingLink().GetPreStep()->ZMovement, 0.0);
    EXPECT_TRUE(advanced.TakeChainAnswer(other, true));
    // Puts the refused ratio of 0 right before the page is applied.
    advanced.ratio = 20;
    advanced.Apply();
    EXPECT_EQ(operation->GetNCSteps()->GetPreStep()->ZMovement, 12.0);
    other.GetPreStep()->ZMovement = 30.0;
    advanced.TakeChainAnswer(other, true);
    // The operation now holds 30 as well, so doing nothing in Cancel would not be enough; it has
    // to write back the 12 of the last Apply.
    operation->SetNCSteps(other);
    advanced.Cancel();
    EXPECT_EQ(operation->GetNCSteps()->GetPreStep()->ZMovement, 12.0) << "the steps of the last Apply";

    advanced.SetDefaults();
    EXPECT_FALSE(advanced.collision);
    EXPECT_EQ(advanced.ratio, 20);
    EXPECT_EQ(advanced.skip, OperationAdvancedState::kSkipNone);
    EXPECT_EQ(advanced.vertical, 0);
    EXPECT_TRUE(advanced.ignoreEnclosed);
}

// ---------------------------------------------------------------------------
// Simulation

TEST_F(OperationSheetPages, SimulationSliderAndPrecision)
{
    // The slider runs against the method, position = 4 - method, so method 1 sits at 3. Methods
    // outside 0 to 4 go to position 4, which is why the way back is checked just for valid ones;
    // it would give 0 for them.
    const std::pair<int, int> table[] = {{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}, {7, 4}, {-1, 4}};
    for (const auto& [method, position] : table) {
        EXPECT_EQ(OperationSimulationState::SliderOfMethod(method), position) << method;
        if (method >= 0 && method <= 4) {
            EXPECT_EQ(OperationSimulationState::MethodOfSlider(position), method);
        }
    }
    // A position beyond the slider's end gives method 0 as well.
    EXPECT_EQ(OperationSimulationState::MethodOfSlider(5), 0);

    auto sheet = Sheet();
    OperationSimulationState& simulation = sheet->Simulation();
    // One tolerance follows the precision and the other is custom, so a single refresh shows both
    // that the first is computed and that the second is left alone.
    simulation.sourceRemoved = OperationSimulationState::kUsePrecision;
    simulation.sourceRest = OperationSimulationState::kCustom;
    simulation.toleranceRest = "0.33";
    sheet->General().stepsize = 0.4;
    sheet->General().distance = 0.6;
    simulation.RefreshPrecisionValues();
    // The expected text starts from the grid value 0.4, divides it by the subsampling factor and
    // fits the result to the cutter, before the sheet's units format it.
    EXPECT_EQ(simulation.toleranceRemoved,
              sheet->Units().Length(operation->FitDistanceToCutter(0.4 / operation->GetToolpathSubSamplingFactor(),
                                                                   sheet->General().cutter)));
    EXPECT_EQ(simulation.toleranceRest, "0.33");
}

// ---------------------------------------------------------------------------
// 5th axis

TEST_F(OperationSheetPages, TiltButtonsAndChecks)
{
    struct Case {
        double stored;
        int radio;
        const char* text;
    };
    // The buttons stand 15 degrees apart, so 45 belongs to button 3. 44.5 matches none of them and
    // selects the custom button.
    const Case cases[] = {{45, 3, "45.00"}, {44.5, OperationFifthAxisState::kCustomRadio, "44.50"}, {0, 0, "0.00"}};
    for (const Case& c : cases) {
        operation->SetTiltAngle(c.stored);
        auto sheet = Sheet();
        EXPECT_EQ(sheet->FifthAxis().Radio(), c.radio) << c.stored;
        EXPECT_EQ(sheet->FifthAxis().tilt, c.text);
    }
    auto sheet = Sheet();
    OperationFifthAxisState& fifth = sheet->FifthAxis();
    // Button 5 writes 5 x 15 = 75 into the edit, without the decimals a loaded angle has.
    fifth.Choose(5);
    EXPECT_EQ(fifth.tilt, "75");
    fifth.tilt = "12.5";
    // The custom button has no angle of its own and so leaves the typed text as it is.
    fifth.Choose(OperationFifthAxisState::kCustomRadio);
    EXPECT_EQ(fifth.tilt, "12.5");
    // One degree outside either end of the range; each attempt must bring up exactly one box.
    for (const char* bad : {"-1", "91"}) {
        fifth.tilt = bad;
        const std::size_t before = ui.shown().size();
        EXPECT_FALSE(fifth.Validate());
        EXPECT_EQ(LastMessage(before), "Tilt angle should be between 0 and 90 degrees.");
    }
}

// ---------------------------------------------------------------------------
// The sheet

TEST_F(OperationSheetPages, PagesByMachiningType)
{
    const std::vector<int> common = {kPageGeneral,  kPageStrategy, kPageRoughing, kPageSegment,
                                     kPageBorders, kPageMovement, kPageAdvanced};
    // Works on a copy, so the common list stays unchanged for the later comparisons.
    auto withLast = [&](int last) {
        std::vector<int> ids = common;
        ids.push_back(last);
        return ids;
    };
    EXPECT_EQ(Sheet()->PageIds(), withLast(kPageSimulation));
    RotationPart();
    // A part with just a rotation axis has no last page of its own: neither simulation nor 5th
    // axis.
    EXPECT_EQ(Sheet()->PageIds(), common);
    // The rotation axis is still on from RotationPart, so the machine now has both axes that the
    // combined type needs. With a 5th axis in use its page takes the place of the simulation page.
    machine.Set5thAxis(true, 100.0);
    part->SetOperationsType(OperationsType_RotationAnd5thAxis);
    EXPECT_EQ(Sheet()->PageIds(), withLast(kPageFifthAxis));
    part->SetOperationsType(OperationsType_5thAxis);
    EXPECT_EQ(Sheet()->PageIds(), withLast(kPageFifthAxis));
}

} // namespace
