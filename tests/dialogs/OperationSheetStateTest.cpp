// The states of the General and Strategy pages of the operation sheet and
// of the operation chooser: lists, checks, defaults and the rules between
// strategy code, radio button and panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/CalculationDriver.h"
#include "common/Texts.h"
#include "dialogs/operation/OperationChooserState.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "dialogs/operation/OperationMovementState.h"
#include "dialogs/operation/OperationRoughingState.h"
#include "dialogs/operation/OperationSheetState.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "InchRoundTrip.h"
#include "OperationSheetUnits.h"
#include "support/ScriptedUserInterface.h"

namespace {

using namespace kx;

using kxtest::Inch;

// Drives the page states of the operation sheet and the operation chooser without any window. The
// fixture holds one project with one part and one operation. A test sets up the operation, part,
// machine or postprocessor, builds a sheet on them, changes the public fields of a page as a user
// would, and then calls Validate or Apply. Results are read back from the page, from the
// operation, or from the messages that the scripted user interface collected. The sheet works on
// the fixture's operation itself, so what a page applies is at once visible there.
class OperationSheetStates : public ::testing::Test {
protected:
    // The machine accepts feeds of 1 to 99 and speeds of 1000 to 20000, with 10 and 5000 in
    // between as the values that the defaults take. The cutter allows 30000, more than the
    // machine, so with this pair the machine sets the upper speed limit.
    void SetUp() override
    {
        // This is a global, so a value left behind by an earlier test would carry over into this
        // one.
        CalculationSuspended = 0;
        machine.SetPostProcessor(&post);
        machine.SetFeedrates(1.0, 10.0, 99.0);
        machine.SetSpindlespeeds(1000, 5000, 20000);
        cutter.SetShape(3, 6.0, 0.0, 0.0);
        cutter.SetMaximumSpindlespeed(30000);
        part = project.GetPart(0);
        operation = dynamic_cast<Operation*>(part->GetOperation(0));
        // The cast gives null when the first operation is of another class. A fatal failure in
        // SetUp makes the test framework skip the test body, so the tests can use the pointer
        // without checking it.
        ASSERT_NE(operation, nullptr);
    }
    // Builds a new state from what the operation holds at that moment. Call it after the
    // operation, part or machine has been set up, and call it again after a change to them. The
    // false argument means a project's operation, not the stored default parameters.
    std::unique_ptr<OperationSheetState> Sheet(DisplayUnits units = {})
    {
        return std::make_unique<OperationSheetState>(*operation, &project, false, units);
    }
    std::vector<std::string> Texts(const OperationGeneralState& general)
    {
        std::vector<std::string> out;
        for (const auto& entry : general.PrecisionEntries())
            out.push_back(entry.text);
        return out;
    }

    // Collects the messages shown during one test. The fixture is built anew for each test, so the
    // list starts empty there, but it grows over the cases of a loop.
    kxtest::ScriptedUserInterface ui;
    PostProcessor post;
    MillingMachine machine;
    Cutter cutter;
    // Takes the addresses of the machine and the cutter, so it has to be declared after them:
    // members are built in this order and destroyed in reverse, which lets both outlive the
    // project.
    KxProject project{"", "part", "operation", &machine, &cutter, false, nullptr};
    Part* part = nullptr;
    Operation* operation = nullptr;
};

// An entry is the cutter diameter plus the skin on both sides, divided by the number after "d/".
// With a 6 mm cutter and a skin of 0.5 the base is 6 + 2 x 0.5 = 7, so d/3 shows 2.33.
TEST_F(OperationSheetStates, PrecisionListsDivideTheCutterAndSkin)
{
    struct Case {
        const char* name;
        double diameter, skin;
        bool inch;
        std::size_t count;
        std::vector<std::pair<std::size_t, std::string>> texts;
        // Pairs of list index and expected state. With the skin, entry 0 is 7.00, more than the 6
        // mm cutter, and is disabled; without skin it equals the diameter and stays enabled.
        std::vector<std::pair<std::size_t, bool>> enabled;
    };
    // The list ends before a value drops under 0.01 mm. For the 1 mm cutter, 1/65 is about 0.015
    // and is kept as the seventh entry, while the next divisor would fall below the limit. The
    // inch case divides by 25.4 for the text: 6 / 25.4 = 0.2362.
    const Case cases[] = {
        {"6 mm, no skin", 6.0, 0.0, false, 9,
         {{0, "6.00  (d/1)"}, {1, "2.00  (d/3)"}, {2, "1.20  (d/5)"}, {3, "0.67  (d/9)"}, {8, "0.02  (d/257)"}},
         {{0, true}, {8, true}}},
        {"skin 0.5 mm", 6.0, 0.5, false, 9, {{0, "7.00  (d/1)"}, {1, "2.33  (d/3)"}}, {{0, false}, {1, true}}},
        {"1 mm stops above 0.01 mm", 1.0, 0.0, false, 7, {{6, "0.02  (d/65)"}}, {}},
        {"inch, four decimals", 6.0, 0.0, true, 9, {{0, "0.2362  (d/1)"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cutter.SetShape(3, c.diameter, 0.0, 0.0);
        operation->SetRoughingSkin(c.skin);
        // The sheet is built after the cutter and the skin are changed, so its list is worked out
        // from the values of this case.
        auto sheet = Sheet(c.inch ? Inch() : DisplayUnits{});
        const auto entries = sheet->General().PrecisionEntries();
        ASSERT_EQ(entries.size(), c.count);
        for (const auto& [index, text] : c.texts)
            EXPECT_EQ(entries[index].text, text);
        for (const auto& [index, enabled] : c.enabled)
            EXPECT_EQ(entries[index].enabled, enabled);
    }
}

// Matching a value to an entry allows a small difference: 2.0005 finds 6/3 and 0.6667 finds 6/9,
// but 1.5 lies between entries and gives -1. With index -1 the typed text counts instead of the
// list.
TEST_F(OperationSheetStates, PrecisionSelectionAndTypedValues)
{
    auto sheet = Sheet();
    OperationGeneralState& general = sheet->General();
    EXPECT_EQ(general.MatchingEntry(2.0005), 1);
    EXPECT_EQ(general.MatchingEntry(0.6667), 3);
    EXPECT_EQ(general.MatchingEntry(1.5), -1);
    EXPECT_EQ(general.PrecisionText(1.5), "1.500");
    // An index returns the exact quotient 6/5 and the text is ignored, so the two decimals shown
    // in the list cost no precision.
    EXPECT_DOUBLE_EQ(general.ListValue(2, ""), 1.2);
    EXPECT_DOUBLE_EQ(general.ListValue(-1, "1.25"), 1.25);
    auto inch = Sheet(Inch());
    EXPECT_EQ(inch->General().PrecisionText(1.5), "0.05906");
    // Typed text is in the units of the sheet and comes back in millimetres: 0.1 x 25.4 = 2.54.
    EXPECT_DOUBLE_EQ(inch->General().ListValue(-1, "0.1"), 2.54);
}

// The General page looks up the strategy code on the Strategy page when asked, so the two pages
// have to belong to the same sheet.
TEST_F(OperationSheetStates, ContourOnlyTakesTheStepsizeAsDistance)
{
    auto sheet = Sheet();
    OperationGeneralState& general = sheet->General();
    general.stepsize = 0.5;
    general.distance = 1.0;
    general.TakeDistanceRule();
    EXPECT_DOUBLE_EQ(general.distance, 1.0);
    EXPECT_TRUE(general.DistanceEnabled());
    // Changing the code alone disables the distance field but leaves its value. The distance
    // becomes the stepsize, 0.5 here, when TakeDistanceRule runs afterwards.
    sheet->Strategy().code = Strategy_Contour;
    EXPECT_FALSE(general.DistanceEnabled());
    general.TakeDistanceRule();
    EXPECT_DOUBLE_EQ(general.distance, 0.5);
}

// The checks stop at the first failure and show one warning. Several cases therefore break a
// second rule that is checked later, such as an empty name together with stepsize 0, and expect
// just the earlier message. Moving a check in Validate changes which message appears.
TEST_F(OperationSheetStates, GeneralChecksInOrderWarnAndStillApply)
{
    // The two cutters sit on either side of the machine's minimum of 1000: with 500 no speed suits
    // both, with 8000 the shared range is 1000 to 8000. They are declared before the cases because
    // the lambdas hold references to them.
    Cutter slow;
    slow.SetShape(3, 6.0, 0.0, 0.0);
    slow.SetMaximumSpindlespeed(500);
    Cutter medium;
    medium.SetShape(3, 6.0, 0.0, 0.0);
    medium.SetMaximumSpindlespeed(8000);
    struct Case {
        const char* name;
        std::function<void(OperationGeneralState&)> change;
        std::string message; // empty: passes
    };
    // The upper speed limit in the text is the smaller of machine and cutter, here 8000. Which
    // text appears depends on the speed: 50000 is beyond the machine's 20000 and blames the
    // machine, 9000 is within it and blames the cutter.
    const Case cases[] = {
        {"passes", [](OperationGeneralState&) {}, ""},
        {"empty name", [](OperationGeneralState& g) { g.name.clear(); g.stepsize = 0; }, "The name of the operation is obligatory."},
        {"stepsize above diameter, before distance",
         [](OperationGeneralState& g) { g.stepsize = 6.1; g.distance = 0; },
         "The 'Stepsize along toolpath' should be\nlarger than 0 and equal to or smaller\nthan the diameter of the cutter.\nDiameter of cutter is 6.000."},
        {"distance 0", [](OperationGeneralState& g) { g.distance = 0; g.feedrate = "0"; },
         "The 'Distance between toolpaths' should be\nlarger than 0 and equal to or smaller\nthan the diameter of the cutter.\nDiameter of cutter is 6.000."},
        {"feed 0", [](OperationGeneralState& g) { g.feedrate = "0"; g.spindlespeed = 0; }, "The feedrate should be larger than 0."},
        {"speed 0", [](OperationGeneralState& g) { g.spindlespeed = 0; g.feedrate = "200"; }, "The spindlespeed should be larger than 0."},
        {"feed above the machine", [](OperationGeneralState& g) { g.feedrate = "200"; },
         "The milling machine can't handle this feedrate.\nShould be between 1 and 99."},
        {"cutter slower than the machine", [&](OperationGeneralState& g) { g.cutter = &slow; g.spindlespeed = 50000; },
         "The maximum spindlespeed of the cutter is smaller\nthan the minimum spindlespeed of the machine.\nOne of the two should be changed in the libraries."},
        {"speed above the machine", [&](OperationGeneralState& g) { g.cutter = &medium; g.spindlespeed = 50000; },
         "The milling machine can't handle this spindlespeed.\nShould be between 1000 and 8000."},
        {"speed above the cutter", [&](OperationGeneralState& g) { g.cutter = &medium; g.spindlespeed = 9000; },
         "The chosen cutter can't handle this spindlespeed.\nShould be between 1000 and 8000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = Sheet();
        OperationGeneralState& general = sheet->General();
        // Puts valid values in all the checked numbers first, so that a failure comes from the
        // change of this case alone.
        general.stepsize = general.distance = 1.0;
        general.feedrate = "10";
        general.spindlespeed = 5000;
        c.change(general);
        // Messages pile up over the cases, so the check compares with the count before the call
        // and not with a fixed number.
        const std::size_t before = ui.shown().size();
        EXPECT_EQ(general.Validate(), c.message.empty());
        if (c.message.empty()) {
            EXPECT_EQ(ui.shown().size(), before);
            continue;
        }
        ASSERT_EQ(ui.shown().size(), before + 1);
        EXPECT_EQ(ui.shown().back().text, c.message);
        EXPECT_EQ(ui.shown().back().caption, "Operation Property Error");
        // The mask picks the icon bits out of the style, so the buttons of the message don't
        // matter here.
        EXPECT_EQ(ui.shown().back().style & kMsgIconMask, kMsgIconWarning);
    }
}

// When the postprocessor writes neither feed nor speed, both fields are disabled and their checks
// are left out, so zeros pass. Apply then leaves the feed of the operation alone, or the 0 in the
// field would overwrite it.
TEST_F(OperationSheetStates, PostprocessorWithoutFeedAndSpeedSkipsThem)
{
    post.SetFeedrateSettings(false, false, "F", "", 4, 0, 1.0, 0, 0, 1);
    post.SetSpindlespeedSettings(false, "S", "", 4, 0, 1.0, 0);
    auto sheet = Sheet();
    OperationGeneralState& general = sheet->General();
    EXPECT_FALSE(general.FeedrateEnabled());
    EXPECT_FALSE(general.SpindlespeedEnabled());
    general.feedrate = "0";
    general.spindlespeed = 0;
    EXPECT_TRUE(general.Validate());
    // Has to be read before Apply, as it is the value that Apply must leave in place.
    const double feed = operation->GetFeedrate();
    general.Apply(1);
    EXPECT_DOUBLE_EQ(operation->GetFeedrate(), feed);
}

// The unit label comes from the postprocessor's settings: this sheet is built in millimetres and
// still says "inch/sec".
TEST_F(OperationSheetStates, FeedUnitLabelAndAutomaticSpeeds)
{
    post.SetFeedrateSettings(true, false, "F", "", 4, 0, 1.0, 0, 3, 0);
    auto sheet = Sheet();
    OperationGeneralState& general = sheet->General();
    EXPECT_EQ(general.FeedrateUnitText(), "inch/sec");
    general.feedrate = "12";
    general.spindlespeed = 4000;
    Cutter manual;
    manual.SetShape(3, 3.0, 0.0, 0.0);
    // A cutter without automatic speeds keeps what was typed. This step comes before the automatic
    // cutter, because that one replaces both the feed text and the speed.
    general.ChooseCutter(&manual);
    EXPECT_EQ(general.feedrate, "12");
    EXPECT_EQ(general.spindlespeed, 4000);
    Cutter automatic;
    automatic.SetShape(3, 3.0, 0.0, 0.0);
    automatic.SetUseAutoSpeeds(true);
    automatic.SetAutoFeedrate(37);
    automatic.SetAutoSpindlespeed(12000);
    general.ChooseCutter(&automatic);
    EXPECT_EQ(general.feedrate, "37");
    EXPECT_EQ(general.spindlespeed, 12000);
    EXPECT_EQ(general.cutter, &automatic);
}

// The default cutter is the first in the library with both the right shape and the right diameter:
// 6 mm, or 6.35 mm when working in inch. The flat 6 mm cutter comes first to show that the
// diameter alone is not enough.
TEST_F(OperationSheetStates, GeneralDefaults)
{
    Cutter flat6, ball3, ball6, ballInch, fallback;
    flat6.SetShape(0, 6.0, 0.0, 0.0);
    ball3.SetShape(3, 3.0, 0.0, 0.0);
    ball6.SetShape(3, 6.0, 0.0, 0.0);
    ballInch.SetShape(3, 6.35, 0.0, 0.0);
    fallback.SetShape(0, 4.5, 0.0, 0.0);
    struct Case {
        const char* name;
        std::vector<Cutter*> library;
        bool inch;
        Cutter* expected;
    };
    const Case cases[] = {
        {"first 6 mm ball in library order", {&flat6, &ball3, &ball6, &ballInch}, false, &ball6},
        {"inch takes 6.35 mm", {&flat6, &ball6, &ballInch}, true, &ballInch},
        {"none: the default cutter", {&flat6, &ball3}, false, &fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        operation->SetName("other");
        auto sheet = Sheet(c.inch ? Inch() : DisplayUnits{});
        OperationGeneralState& general = sheet->General();
        // The second argument is used when the library holds no match. Its 4.5 mm then gives a
        // stepsize and distance of 4.5 / 9 = 0.5, so both follow the chosen cutter and not the one
        // the operation had.
        general.SetDefaults(c.library, &fallback);
        EXPECT_EQ(general.name, "operation");
        EXPECT_EQ(general.cutter, c.expected);
        EXPECT_DOUBLE_EQ(general.stepsize, c.expected->GetDiameter() / 9);
        EXPECT_DOUBLE_EQ(general.distance, c.expected->GetDiameter() / 9);
        // The machine's feed of 10 mm/sec is shown in the units of the sheet: 10 / 25.4 = 0.39
        // with two decimals.
        EXPECT_EQ(general.feedrate, c.inch ? "0.39" : "10") << "10 mm/sec";
        EXPECT_EQ(general.spindlespeed, 5000);
        EXPECT_EQ(operation->GetName(), "other") << "defaults reach the controls only";
    }
}

// One direction of the grid runs along the toolpaths and takes the stepsize, the other runs across
// them and takes the distance. Codes with no single direction take the smaller of the two for
// both, here 0.5.
TEST_F(OperationSheetStates, GridSpacingFollowsTheStrategyDirection)
{
    struct Case {
        int code;
        double x, y;
    };
    // Stepsize 0.5, distance 1.0: the smaller is the stepsize.
    const Case cases[] = {
        {0, 0.5, 1.0}, {10, 0.5, 1.0}, {12, 0.5, 1.0}, {13, 0.5, 1.0},
        {1, 1.0, 0.5}, {11, 1.0, 0.5}, {14, 1.0, 0.5}, {15, 1.0, 0.5},
        {2, 0.5, 0.5}, {4, 0.5, 0.5}, {9, 0.5, 0.5},
    };
    auto sheet = Sheet();
    sheet->General().stepsize = 0.5;
    sheet->General().distance = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // One sheet serves all cases because the spacing is worked out at each call from the
        // current code.
        sheet->Strategy().code = c.code;
        // The expected value goes through the same fitting to the cutter, since the sheet returns
        // a fitted spacing and not the plain 0.5 or 1.0.
        EXPECT_DOUBLE_EQ(sheet->GetGridSpacingX(), operation->FitDistanceToCutter(c.x, &cutter));
        EXPECT_DOUBLE_EQ(sheet->GetGridSpacingY(), operation->FitDistanceToCutter(c.y, &cutter));
    }
}

// Several codes share a panel, so going from code to panel loses detail that the panel has to keep
// in its own fields. Code 11 opens the parallel panel, and that panel must answer 11 again, not 0,
// or opening and applying the sheet would change the strategy.
TEST_F(OperationSheetStates, StrategyCodesPanelsAndCaptions)
{
    struct Case {
        int code;
        int panel;
        int templateId;
        unsigned caption;
        int defaultFactor;
        bool excludesMeander;
    };
    // Code 16 belongs to no panel. It checks the fallbacks of the lookup functions: template 0,
    // caption 0 and factor 1.
    const Case cases[] = {
        {0, kPanelParallel, 2903, 710, 1, false},  {1, kPanelParallel, 2903, 710, 1, false},
        {10, kPanelParallel, 2903, 710, 1, false}, {11, kPanelParallel, 2903, 710, 1, false},
        {4, kPanelCrosswise, 2904, 712, 1, false}, {2, kPanelBlock, 2905, 711, 1, true},
        {3, kPanelBlock, 2905, 711, 1, true},      {7, kPanelSpiral, 2906, 713, 3, true},
        {8, kPanelSpiral, 2906, 713, 3, true},     {5, kPanelWaterline, 2907, 714, 3, true},
        {6, kPanelWaterline, 2907, 714, 3, true},  {9, kPanelContour, 2908, 715, 3, true},
        {12, kPanelRadial, 2924, 818, 1, false},   {13, kPanelRadial, 2924, 818, 1, false},
        {14, kPanelCircular, 2925, 819, 1, false}, {15, kPanelCircular, 2925, 819, 1, false},
        {16, kPanelNone, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(PanelOfCode(c.code), c.panel);
        EXPECT_EQ(TemplateOfPanel(c.panel), c.templateId);
        EXPECT_EQ(CaptionOfPanel(c.panel), c.caption);
        EXPECT_EQ(OperationStrategyState::DefaultSubSamplingFactor(c.code), c.defaultFactor);
        EXPECT_EQ(OperationStrategyState::ExcludesMeander(c.code, false), c.excludesMeander);
        // A code without a panel has nothing to show or to ask for its type, so it is kept away
        // from the sheet.
        if (c.panel != kPanelNone) {
            operation->SetStrategy(c.code);
            auto sheet = Sheet();
            EXPECT_EQ(sheet->Strategy().VisiblePanel(), c.panel);
            EXPECT_EQ(sheet->Strategy().Panel(c.panel).StrategyType(), c.code) << "the panel takes the exact code";
        }
    }
    // For the circular codes the second argument decides: the table above expects false without a
    // spiral, and here the spiral makes the same codes exclude meander.
    EXPECT_TRUE(OperationStrategyState::ExcludesMeander(14, true));
    EXPECT_TRUE(OperationStrategyState::ExcludesMeander(15, true));
}

// Choose returns whether the strategy code changed. Through its second argument it tells whether
// the exclusion of meander changed, which is a separate question: a new code can leave it as it
// was.
TEST_F(OperationSheetStates, ChoosingAPanelResetsTheFactorAndTellsTheMeander)
{
    operation->SetStrategy(0);
    auto sheet = Sheet();
    OperationStrategyState& strategy = sheet->Strategy();
    strategy.factor = 5;
    bool meander = false;
    EXPECT_FALSE(strategy.Choose(kPanelParallel, meander));
    EXPECT_EQ(strategy.factor, 5) << "the same code keeps the factor";
    EXPECT_FALSE(meander);
    EXPECT_TRUE(strategy.Choose(kPanelBlock, meander));
    EXPECT_EQ(strategy.code, 2);
    EXPECT_EQ(strategy.factor, 1);
    EXPECT_TRUE(meander);
    // The flag is still true from the call before, so the false expected below also proves that
    // Choose clears it when nothing changed. The factor becomes 3, the default of a waterline
    // strategy.
    EXPECT_TRUE(strategy.Choose(kPanelWaterline, meander));
    EXPECT_EQ(strategy.factor, 3);
    EXPECT_FALSE(meander) << "still excluded";
    strategy.Panel(kPanelCircular).spiral = true;
    strategy.Choose(kPanelCircular, meander);
    EXPECT_FALSE(meander);
    // Choosing the same panel again still counts for meander: without the spiral the exclusion
    // ends, and the flag reports that change.
    strategy.Panel(kPanelCircular).spiral = false;
    strategy.Choose(kPanelCircular, meander);
    EXPECT_TRUE(meander);
    EXPECT_FALSE(strategy.excludesMeander);
}

// A part with a fifth axis can't use the waterline, contour, radial and circular strategies. An
// operation that holds one of them opens as crosswise, code 4, and the other codes tried here open
// unchanged.
TEST_F(OperationSheetStates, FifthAxisPartOpensAsCrosswise)
{
    machine.SetRotationAxis(true, 0.0);
    machine.Set5thAxis(true, 100.0);
    part->SetOperationsType(OperationsType_5thAxis);
    // Makes sure that the machine and the part together really count as fifth axis; otherwise the
    // cases below would test an ordinary part.
    ASSERT_TRUE(part->Uses5thAxis());
    struct Case {
        int code;
        int opened;
        int factor;
    };
    // A replaced code also loses its stored factor of 4 and takes 1, the default of crosswise.
    // Codes 2, 0 and 11 are kept and keep the 4.
    const Case cases[] = {{5, 4, 1}, {9, 4, 1}, {12, 4, 1}, {15, 4, 1}, {2, 2, 4}, {0, 0, 4}, {11, 11, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        operation->SetStrategy(c.code);
        operation->SetPrecision(1.0, 1.0, 4);
        auto sheet = Sheet();
        EXPECT_EQ(sheet->Strategy().code, c.opened);
        EXPECT_EQ(sheet->Strategy().factor, c.factor);
        EXPECT_FALSE(sheet->Strategy().RadioEnabled(kPanelWaterline));
        EXPECT_FALSE(sheet->Strategy().RadioEnabled(kPanelContour));
        EXPECT_FALSE(sheet->Strategy().RadioEnabled(kPanelRadial));
        EXPECT_FALSE(sheet->Strategy().RadioEnabled(kPanelCircular));
        EXPECT_TRUE(sheet->Strategy().RadioEnabled(kPanelBlock));
        EXPECT_FALSE(sheet->Strategy().Panel(kPanelParallel).AngleEnabled());
    }
}

// Shown and enabled are separate rules: on a three-axis part the spiral radio button is hidden,
// yet it reports enabled. A rotation part disables radial and circular but, unlike a fifth-axis
// part, keeps waterline.
TEST_F(OperationSheetStates, RadioRulesOfAThreeAxisAndARotationPart)
{
    auto sheet = Sheet();
    for (int panel = 0; panel < kPanelCount; ++panel) {
        EXPECT_EQ(sheet->Strategy().RadioShown(panel), panel != kPanelSpiral) << panel;
        EXPECT_TRUE(sheet->Strategy().RadioEnabled(panel)) << panel;
    }
    EXPECT_EQ(sheet->Strategy().Panel(kPanelParallel).SecondCaption(0), 799u);
    EXPECT_EQ(sheet->Strategy().Panel(kPanelCrosswise).SecondCaption(1), 804u);
    machine.SetRotationAxis(true, 0.0);
    part->SetOperationsType(OperationsType_RotationAxis);
    ASSERT_TRUE(part->UsesRotationAxis());
    // A second sheet is built because the part has changed its type. It stays in a variable, as
    // the panel reference below points into it.
    auto rotary = Sheet();
    EXPECT_TRUE(rotary->Strategy().RadioEnabled(kPanelWaterline));
    EXPECT_FALSE(rotary->Strategy().RadioEnabled(kPanelRadial));
    EXPECT_FALSE(rotary->Strategy().RadioEnabled(kPanelCircular));
    const StrategyPanelState& parallel = rotary->Strategy().Panel(kPanelParallel);
    EXPECT_EQ(parallel.SecondCaption(0), 801u);
    EXPECT_EQ(parallel.SecondCaption(1), 802u);
    EXPECT_EQ(rotary->Strategy().Panel(kPanelCrosswise).SecondCaption(0), 805u);
    EXPECT_EQ(rotary->Strategy().Panel(kPanelCrosswise).SecondCaption(1), 806u);
    EXPECT_FALSE(parallel.AngleEnabled());
}

// The angle range includes 0 and excludes 90, so 89.9 passes. The waterline distance must be above
// 0. A failed check makes Validate return false, but Apply doesn't repeat it and writes the value,
// even -1.
TEST_F(OperationSheetStates, PanelChecksWarnAndApplyAllTheSame)
{
    struct Case {
        int panel;
        const char* value;
        const char* message; // null: passes
    };
    const Case cases[] = {
        {kPanelParallel, "-1", "Angle with X-axis should be 0 or larger, and less than 90 degrees"},
        {kPanelParallel, "90", "Angle with X-axis should be 0 or larger, and less than 90 degrees"},
        {kPanelParallel, "89.9", nullptr},
        {kPanelCrosswise, "90", "Angle with X-axis should be 0 or larger, and less than 90 degrees"},
        {kPanelBlock, "0", nullptr},
        {kPanelWaterline, "0", "The toolpath waterline distance can not be equal or below 0."},
        {kPanelWaterline, "0.2", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.panel) + " " + c.value);
        // A temporary panel state supplies a strategy code that belongs to the panel. With that
        // code stored, the next sheet opens with this panel visible, and the messages expected
        // below are those of the visible panel.
        operation->SetStrategy(StrategyPanelState(c.panel, Sheet()->Strategy()).StrategyType());
        auto sheet = Sheet();
        StrategyPanelState& panel = sheet->Strategy().Panel(c.panel);
        if (c.panel == kPanelWaterline)
            panel.waterlineDistance = c.value;
        else
            panel.angle = c.value;
        const std::size_t before = ui.shown().size();
        EXPECT_EQ(sheet->Strategy().Validate(), c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(ui.shown().size(), before + 1);
            EXPECT_EQ(ui.shown().back().text, c.message);
            EXPECT_EQ(ui.shown().back().caption, "Error");
        }
        EXPECT_TRUE(sheet->Strategy().Apply()) << "a panel's check only warns";
        if (c.panel == kPanelWaterline)
            EXPECT_DOUBLE_EQ(operation->GetWaterlineDistance(), ParseTypedNumber(c.value));
        else
            EXPECT_DOUBLE_EQ(operation->GetStrategyParallelAngle(), ParseTypedNumber(c.value));
    }
}

// This message is advice and not a failed check: its caption is "Warning" instead of "Error", and
// Validate returns true although it was shown.
TEST_F(OperationSheetStates, ContourOnlyWithInverseMillingWarnsAndApplies)
{
    part->SetInverseMilling(true);
    operation->SetStrategy(0);
    auto sheet = Sheet();
    // Changes the page and not the operation, which still holds 0 until Apply writes the new code.
    sheet->Strategy().code = Strategy_Contour;
    EXPECT_TRUE(sheet->Strategy().Validate());
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].caption, "Warning");
    EXPECT_TRUE(sheet->Strategy().Apply());
    EXPECT_EQ(operation->GetStrategy(), Strategy_Contour);
}

// The defaults reset all panels and not just the visible one, so a panel opened later also starts
// from them. Code and factor start at 7 and 4 to show that both are really replaced.
TEST_F(OperationSheetStates, PanelDefaultsAndTypes)
{
    auto sheet = Sheet();
    OperationStrategyState& strategy = sheet->Strategy();
    strategy.code = 7;
    strategy.factor = 4;
    strategy.SetDefaults();
    EXPECT_EQ(strategy.code, 0);
    EXPECT_EQ(strategy.factor, 1);
    // Indexed by panel number, so the order has to follow the panel constants. Each value is the
    // code that a panel gives with its default settings.
    const int types[kPanelCount] = {0, 4, 2, 7, 5, 9, 12, 14};
    for (int panel = 0; panel < kPanelCount; ++panel) {
        EXPECT_EQ(strategy.Panel(panel).StrategyType(), types[panel]) << panel;
        EXPECT_FALSE(strategy.Panel(panel).refinement);
    }
    EXPECT_EQ(strategy.Panel(kPanelWaterline).waterlineDistance, "1.0");
    EXPECT_EQ(strategy.Panel(kPanelRadial).centreMethod, 1);
    EXPECT_EQ(strategy.Panel(kPanelCircular).centreX, "0.0");
    EXPECT_EQ(strategy.Panel(kPanelParallel).angle, "0.0");
}

// Centre method 0 takes the middle of the part, 1 the middle of the segment and 2 the typed texts.
// For the first two RefreshCentre overwrites the texts; for a custom centre it leaves them and
// checks whether the point lies inside the segment.
TEST_F(OperationSheetStates, CentreTextsAndACustomCentreOutsideTheSegment)
{
    // The segment runs from 10 to 30 in X and from 20 to 60 in Y, so its centre is (10 + 30) / 2 =
    // 20 and (20 + 60) / 2 = 40.
    operation->SetSegmentValues(1, 10.0, 20.0, 0.0, 30.0, 60.0, 5.0, 0.0, 360.0);
    operation->SetStrategy(12);
    auto sheet = Sheet();
    StrategyPanelState& radial = sheet->Strategy().Panel(kPanelRadial);
    radial.corners = false;
    radial.centreMethod = 1;
    auto rules = radial.RefreshCentre();
    EXPECT_EQ(radial.centreX, "20.00");
    EXPECT_EQ(radial.centreY, "40.00");
    EXPECT_TRUE(rules.cornersEnabled);
    EXPECT_FALSE(rules.customEnabled);
    radial.centreMethod = 0;
    radial.RefreshCentre();
    const BoundingBox box = part->GetPartBox();
    EXPECT_EQ(radial.centreX, FormatText("%.2f", {box.CentreX()}));
    // The method has to be custom before the refresh, or the texts typed below would be replaced.
    // The point 25, 30 is inside the segment, so the corners option stays free and off.
    radial.centreMethod = 2;
    radial.centreX = "25";
    radial.centreY = "30";
    rules = radial.RefreshCentre();
    EXPECT_TRUE(rules.inside);
    EXPECT_TRUE(rules.customEnabled);
    EXPECT_FALSE(radial.corners);
    // X = 50 is beyond the segment's 30. With the centre outside, the corners option is switched
    // on and locked, so a refresh can change this field as well as report on it.
    radial.centreX = "50";
    rules = radial.RefreshCentre();
    EXPECT_FALSE(rules.inside);
    EXPECT_FALSE(rules.cornersEnabled);
    EXPECT_TRUE(radial.corners);
    EXPECT_EQ(radial.centreX, "50") << "a custom centre keeps its text";
}

// The second argument is the factor to mark as default. Entry i - 1 belongs to factor i, so a
// default of 3 marks index 2.
TEST_F(OperationSheetStates, RefinementEntries)
{
    auto sheet = Sheet();
    sheet->General().stepsize = 0.9;
    sheet->General().distance = 1.2;
    const auto waterline = RefinementEntries(*sheet, 3);
    ASSERT_EQ(waterline.size(), 9u);
    EXPECT_EQ(waterline[0], "1 (no refinement)");
    EXPECT_EQ(waterline[2].substr(waterline[2].size() - 10), " = default");
    for (int i = 2; i <= 9; ++i) {
        const std::string grid = FormatText("%.2f", {sheet->GetStepValue(i)});
        // Compares the text up to the first comma, which leaves the calculation time out of this
        // check. The grid size comes from the sheet, so the list has to show the same spacing that
        // the sheet will use.
        EXPECT_EQ(waterline[i - 1].substr(0, waterline[i - 1].find(',')),
                  std::to_string(i) + " (gridsize " + grid)
            << i;
    }
    // With default 1 the first entry has a wording of its own instead of a mark added to the usual
    // text.
    const auto parallel = RefinementEntries(*sheet, 1);
    EXPECT_EQ(parallel[0], "1 (no refinement, fits most cases) = default");
}

TEST_F(OperationSheetStates, EqualGridTextsKeepTheCalculationTime)
{
    // A fine cutter grid: adjacent factors fit to the same spacing.
    auto sheet = Sheet();
    sheet->General().stepsize = sheet->General().distance = 0.011;
    const auto entries = RefinementEntries(*sheet, 1);
    int previousM = 1;
    std::string previousGrid = FormatText("%.2f", {sheet->GetStepValue(1)});
    for (int i = 2; i <= 9; ++i) {
        const std::string grid = FormatText("%.2f", {sheet->GetStepValue(i)});
        // The time factor goes up by one when the grid text differs from the one before. If factor
        // 2 shows the same grid as factor 1, its entry still reads "calculationtime 1 x 1", since
        // the finer factor brings no finer grid.
        const int m = previousM + (grid != previousGrid ? 1 : 0);
        EXPECT_NE(entries[i - 1].find("calculationtime " + std::to_string(m) + " x " + std::to_string(m)),
                  std::string::npos)
            << entries[i - 1];
        previousM = m;
        previousGrid = grid;
    }
    // With eight different steps the count would end at 1 + 8 = 9. Less than 9 proves that equal
    // texts did occur, so the loop tested the rule and not just plain counting.
    EXPECT_LT(previousM, 9) << "the case must hold equal grid texts";
}

// A second operation in the part is not enough for the chain button; the two have to be linked,
// and then either one offers it. The sheet for default parameters offers to restore them, but
// shows no extra button once its operation is in a chain.
TEST_F(OperationSheetStates, ExtraButtonByChainAndDefaults)
{
    Operation* second = part->AddOperation3D(&cutter);
    auto alone = Sheet();
    EXPECT_EQ(alone->Extra(), OperationSheetState::ExtraButton::None);
    EXPECT_EQ(OperationSheetState(*operation, nullptr, true, {}).Extra(),
              OperationSheetState::ExtraButton::RestoreDefaults);
    // The expectations below depend on the link, so a refused link ends the test here.
    ASSERT_TRUE(operation->SetChainOperation(second, false));
    EXPECT_EQ(Sheet()->Extra(), OperationSheetState::ExtraButton::ApplyToChain);
    EXPECT_EQ(OperationSheetState(*second, &project, false, {}).Extra(),
              OperationSheetState::ExtraButton::ApplyToChain);
    EXPECT_EQ(OperationSheetState(*operation, nullptr, true, {}).Extra(), OperationSheetState::ExtraButton::None);
    EXPECT_EQ(Sheet()->Caption("x"), "Operation Parameters - 'x'");
    EXPECT_EQ(OperationSheetState(*operation, nullptr, true, {}).Caption("y"), "Default Operation Parameters - 'y'");
}

// The values 0, 1 and 2 pass through, and -1 becomes 2, the third state of a check box.
TEST_F(OperationSheetStates, CheckStateOf)
{
    EXPECT_EQ(CheckStateOf(0), 0);
    EXPECT_EQ(CheckStateOf(1), 1);
    EXPECT_EQ(CheckStateOf(2), 2);
    EXPECT_EQ(CheckStateOf(-1), 2);
}

// A filter selects by kind of operation: 1 and 4 give the 3D ones, 2 and 5 the 2D ones, 3 and 6
// the bitmaps, and 0 gives all. The unknown values 7 and -1 give an empty list.
TEST_F(OperationSheetStates, ChooserFilters)
{
    // The operations are added in mixed kinds so that a row in a filtered list differs from the
    // index in the part. The fixture's own operation is index 0 and is named "rough" below.
    part->AddOperation2D(&cutter)->SetName("outline");
    part->AddOperation3D(&cutter)->SetName("finish");
    part->AddOperationBitmap(&cutter)->SetName("relief");
    part->AddOperation3D(&cutter)->SetName("rest");
    operation->SetName("rough");
    struct Case {
        int filter;
        std::vector<std::string> names;
        // The index in the part for each row. With filter 1, row 1 is "finish", which is operation
        // 2 of the part.
        std::vector<int> indexes;
    };
    const Case cases[] = {
        {0, {"rough", "outline", "finish", "relief", "rest"}, {0, 1, 2, 3, 4}},
        {1, {"rough", "finish", "rest"}, {0, 2, 4}},
        {4, {"rough", "finish", "rest"}, {0, 2, 4}},
        {2, {"outline"}, {1}},
        {5, {"outline"}, {1}},
        {3, {"relief"}, {3}},
        {6, {"relief"}, {3}},
        {7, {}, {}},
        {-1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        OperationChooserState chooser(*part, c.filter, false);
        EXPECT_EQ(chooser.Names(), c.names);
        for (std::size_t i = 0; i < c.indexes.size(); ++i)
            EXPECT_EQ(chooser.ChosenIndex(static_cast<int>(i)), c.indexes[i]);
        // No selection and a row just past the end both give -1, so a caller has to check for it
        // before using the index.
        EXPECT_EQ(chooser.ChosenIndex(-1), -1);
        EXPECT_EQ(chooser.ChosenIndex(static_cast<int>(c.indexes.size())), -1);
        EXPECT_EQ(chooser.CaptionId(), 0u);
    }
    EXPECT_EQ(OperationChooserState(*part, 1, true).CaptionId(), 170u);
}

// In inch every length and feed of the pages shows inch, and one left as it
// was shown is written back bit for bit.
TEST_F(OperationSheetStates, InchShowsEveryLengthAndFeedAndAnUntouchedOneWritesBackAsItWas)
{
    // The values have more digits than the fields show, so reading the shown text back would
    // change them. They are set before the sheet is built, because the fields take their text at
    // that point.
    operation->SetFeedrateAndSpindlespeed(12.3456789, 5000);
    operation->SetPrecision(0.7123456, 0.6543219, 1);
    operation->SetFreeMovementHeight(10.0);
    operation->SetRoughingSkin(0.3333333);
    operation->SetRoughingLayer(1, 3.1415926);
    OperationSheetState sheet(*operation, &project, false, kxtest::Inch());
    OperationGeneralState& general = sheet.General();
    EXPECT_EQ(general.FeedrateUnitText().substr(0, 5), "inch/");
    // Shown feed is stored feed times this factor. It depends on the postprocessor's unit, so it
    // is not simply the inch factor used for the lengths.
    const FeedUnit feed = FeedUnitOf(&post, true);
    // The page shows a precision no entry holds as a text and reads it back.
    const std::string stepsizeShown = general.PrecisionText(general.stepsize);
    const std::string distanceShown = general.PrecisionText(general.distance);
    // A control holds the text shown, the stored value from before Apply, the factor between them
    // and a way to read the value afterwards. The list has to be built before the pages are
    // applied, or old and new would be the same reading.
    const std::vector<kxtest::Control> controls = {
        {"feed rate", general.feedrate, operation->GetFeedrate(), feed.factor, [&] { return operation->GetFeedrate(); }},
        {"stepsize", stepsizeShown, operation->GetToolpathStepsize(false), kxtest::kInch,
         [&] { return operation->GetToolpathStepsize(false); }},
        {"distance", distanceShown, operation->GetToolpathDistance(false), kxtest::kInch,
         [&] { return operation->GetToolpathDistance(false); }},
        {"free movement height", sheet.Movement().freeHeight, operation->GetFreeMovementHeight(), kxtest::kInch,
         [&] { return operation->GetFreeMovementHeight(); }},
        {"roughing skin", sheet.Roughing().skin, operation->GetRoughingSkin(), kxtest::kInch,
         [&] { return operation->GetRoughingSkin(); }},
        {"roughing layer", sheet.Roughing().layer, operation->GetRoughingLayer(), kxtest::kInch,
         [&] { return operation->GetRoughingLayer(); }},
    };
    // As the page reads its lists: the value each showed is the current one.
    general.stepsize = general.ListValue(-1, stepsizeShown, general.stepsize);
    // The third argument is the value to keep when the text is unchanged. Read from the text
    // alone, 0.6543219 mm would show as 0.02576 inch and come back as 0.654304.
    general.distance = general.ListValue(-1, distanceShown, general.distance);
    general.Apply(1);
    sheet.Roughing().Apply();
    ASSERT_TRUE(sheet.Movement().Apply());
    kxtest::ExpectShownAndUntouched(controls);
    // A feed typed in inch per time is kept in the postprocessor's unit.
    general.feedrate = "2";
    general.Apply(1);
    // A typed feed is converted by a division, so it is compared with a small tolerance and not
    // bit for bit.
    EXPECT_NEAR(operation->GetFeedrate(), 2 / feed.factor, 1e-9);
}

// The skin and the layer differ below the decimals shown, so both fields
// show one text: each writes back its own value, and that text typed into
// the free movement height is read as typed, not as either of theirs.
TEST_F(OperationSheetStates, FieldsShowingOneTextEachWriteBackTheirOwnValue)
{
    struct Case {
        const char* name;
        DisplayUnits units;
        double skin, layer;
    };
    const Case cases[] = {
        {"mm", DisplayUnits(), 1.004, 1.001},
        {"inch", Inch(), 0.3333333, 0.3333339},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        operation->SetRoughingSkin(c.skin);
        operation->SetRoughingLayer(1, c.layer);
        operation->SetFreeMovementHeight(10.0);
        OperationSheetState sheet(*operation, &project, false, c.units);
        OperationRoughingState& roughing = sheet.Roughing();
        // The test rests on this: if the two texts differed, a mix-up between the fields would not
        // show.
        ASSERT_EQ(roughing.skin, roughing.layer.text);
        const std::vector<kxtest::Control> controls = {
            {"roughing skin", roughing.skin, c.skin, c.units.factor, [&] { return operation->GetRoughingSkin(); }},
            {"roughing layer", roughing.layer, c.layer, c.units.factor, [&] { return operation->GetRoughingLayer(); }},
        };
        // Hands over the plain text, as typing would, and not the field with the value it
        // remembers.
        sheet.Movement().freeHeight = roughing.skin.text;
        roughing.Apply();
        ASSERT_TRUE(sheet.Movement().Apply());
        kxtest::ExpectShownAndUntouched(controls);
        // In the mm case the height becomes 1, not the 1.004 or 1.001 behind the same text in the
        // other fields.
        EXPECT_EQ(operation->GetFreeMovementHeight(), ParseDouble(roughing.skin.text) / c.units.factor);
    }
}

} // namespace
