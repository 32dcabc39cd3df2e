// The wizard's two-sided job without windows: its sequence, the support
// blocks, the block of material, the turned second part and the report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ProjectObjectFixture.h"
#include "common/Texts.h"
#include "geometry/Geometry.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"
#include "wizard/steps/WizardPageStates.h"
#include "wizard/steps/WizardSequence.h"
#include "wizard/steps/WizardTwoSidedStates.h"

namespace kxtest {
namespace {

// Templates 168 and 169 occur twice in the sequence, so a template id alone cannot tell the sides
// apart. The entry's kind does: 1 for the pair before page 2054 and 2 for the pair after it.
TEST(WizardTwoSidedSequence, TwoSidesEachCalculateAndWriteTheirOwnProgram)
{
    const std::vector<WizardPageEntry> pages = WizardPagesForType(2);
    std::vector<int> templates;
    std::vector<int> kinds;
    for (const WizardPageEntry& page : pages) {
        templates.push_back(page.templateId);
        // An entry's picture must agree with what WizardPictureOf gives for its template, and 0 is
        // refused because it would let an unknown template pass when both sides give 0.
        EXPECT_EQ(page.pictureId, WizardPictureOf(page.templateId));
        EXPECT_NE(page.pictureId, 0) << page.templateId;
        // Kinds are collected for the repeated templates alone, in page order, so the list ends up
        // with four values, two per side.
        if (page.templateId == 168 || page.templateId == 169)
            kinds.push_back(page.kind);
    }
    // Comparing whole vectors catches a missing, an extra and a moved page alike.
    EXPECT_EQ(templates, (std::vector<int>{2049, 162, 163, 167, 190, 191, 168, 169, 2054, 168, 169, 192}));
    EXPECT_EQ(kinds, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_TRUE(IsWizardTypeBuilt(2));
}

// Gives an empty string when the file cannot be opened, so a caller comparing contents has to
// check for that first, as the golden report test does.
std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps the report's "\r\n" line ends as they are on disk; a text mode that
    // translates them would break the comparison with ReportText.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fixture for the tests that need a project. The page states of one test share the sheet and the
// project, so what one page's Next or Press leaves behind is what the following page starts from.
class WizardTwoSided : public ProjectObject {
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the project on the ramp. The count of messages is
        // taken after both, so whatever they showed stays out of Shown().
        ProjectObject::SetUp();
        NewProjectOnRamp();
        startNotes = ui.shown().size();
        sheet.type = kWizardTwoSided;
        // Mode 0 sizes the block from the model plus the margins of 25 mm in X and 10 mm in Y on
        // either side; the 200 x 200 given here then has no effect. Mode 1 takes the fixed size
        // instead.
        Prefs().SetWizardSizes(0, 200.0, 200.0, 25.0, 10.0);
    }
    // The cast is unchecked: object has to hold a CProject, which it does once NewProjectOnRamp
    // has run.
    CProject& Project() { return *static_cast<CProject*>(object); }
    KxProject& Model() { return *Project().ModelProject(); }
    // Looks up the active part at every call. After the second part has been copied this is the
    // second part, so values of the first one must be saved before that.
    Part& Active() { return *Model().GetActivePart(); }
    // Operation 0 of the active part, not of the first part: it follows the active part just as
    // Active() does.
    Operation& FirstOperation() { return static_cast<Operation&>(*Active().GetOperation(0)); }
    Preferences& Prefs() { return *ThePreferences(); }
    // Joins caption and text with ": ", so the expected strings in the tests begin with the
    // caption. The list is rebuilt from the user interface at every call.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        const auto shown = ui.shown();
        for (std::size_t i = startNotes; i < shown.size(); ++i)
            texts.push_back(shown[i].caption + ": " + shown[i].text);
        return texts;
    }
    // The wizard's part, as Welcome's Next leaves it, on a model of
    // 100 x 50 x 30 mm.
    void StartJob()
    {
        WizardWelcomeState welcome(sheet, Project(), NoScriptWizards());
        welcome.checked = WizardWelcomeState::kTwoSided;
        // A failed ASSERT here leaves StartJob but not the test that called it, which then runs on
        // with an unfinished job.
        ASSERT_EQ(welcome.Next(), kWizardTwoSided);
        // The ramp measures 10 x 10 x 1 mm unscaled, so the factors 10, 5 and 30 give 100 x 50 x
        // 30 mm.
        Project().WizardSetPartScale(10.0, 5.0, 30.0);
    }
    // The first operation's cutter, kept alive by the test.
    void UseCutter(Cutter& cutter, int type, double diameter)
    {
        cutter.SetShape(type, diameter, 0.0, 0.0);
        // A false result from SetCutter is accepted as long as the operation ends up with this
        // very cutter, as when a table uses the same one in successive rows.
        ASSERT_TRUE(FirstOperation().SetCutter(&cutter) || FirstOperation().GetCutter() == &cutter);
    }
    // Returns a copy of the first operation's own box, so a value taken earlier stays as it was
    // when the active part changes.
    SegmentBox Subsegment()
    {
        SegmentBox box;
        FirstOperation().GetSegmentBox(box);
        return box;
    }

    // Shared by the page states of a test. Tests clear its needsCalculation before a step to see
    // whether that step sets it again.
    WizardSheetState sheet;
    // Number of messages already shown when set-up ended; Shown() starts from there.
    std::size_t startNotes = 0;
};

TEST_F(WizardTwoSided, WelcomeCountsBothSidesFromTheBlocksCorner)
{
    // This state is asked about its radio button and nothing else; StartJob makes a second one on
    // the same sheet to choose the job and press Next.
    WizardWelcomeState welcome(sheet, Project(), NoScriptWizards());
    EXPECT_TRUE(welcome.RadioEnabled(WizardWelcomeState::kTwoSided));
    StartJob();
    for (int id : {1136, 1137, 1138})
        EXPECT_EQ(ReadInt(0, 0, id), 1) << id;
    EXPECT_EQ(Active().GetName(), "Part set by wizard");
}

TEST_F(WizardTwoSided, TheBridgesButtonAddsAndRemovesTheSupportBlocks)
{
    StartJob();
    WizardBridgesState bridges(sheet, Project());
    EXPECT_EQ(bridges.ButtonText(), "Add Support Blocks");
    // One press and what must hold after it. The label names the opposite action: with the blocks
    // added (1) the button offers to remove them.
    struct Step {
        int supportBlock;
        const char* label;
    } steps[] = {{1, "Remove Support Blocks"}, {0, "Add Support Blocks"}, {1, "Remove Support Blocks"}};
    // The third press repeats the first, which shows that removing the blocks leaves nothing
    // behind that stops them from being added again.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        // Cleared before each press; otherwise the flag left by the previous one would satisfy the
        // check below.
        sheet.needsCalculation = false;
        EXPECT_EQ(bridges.Press(), kWizBack | kWizNext);
        EXPECT_TRUE(sheet.needsCalculation);
        EXPECT_EQ(bridges.ButtonText(), step.label);
        for (int i = 0; i < Model().GetPartCount(); ++i)
            EXPECT_EQ(Model().GetPart(i)->GetSupportBlockType(), step.supportBlock) << i;
        // Read after the press, so the segment is compared with the part box as it is with or
        // without the blocks. Segment method 0 goes with a segment equal to that box.
        const BoundingBox box = Active().GetPartBox();
        const SegmentBox& segment = Active().GetSegment();
        EXPECT_EQ(Active().GetSegmentMethod(), 0);
        EXPECT_DOUBLE_EQ(segment.minX, box.minX);
        EXPECT_DOUBLE_EQ(segment.maxY, box.maxY);
        EXPECT_DOUBLE_EQ(segment.maxZ, box.maxZ);
    }
}

TEST_F(WizardTwoSided, AFixedBlockMustLeaveAFrameOfFiveMillimetres)
{
    // The ramp of 10 x 10 mm in blocks of 20 x 20 leaves 5 mm per side.
    struct Case {
        // The sizes are in millimetres in every row, also where the message is in inches: 25.4 x
        // 19.0 is shown as 1.00 x 0.75. In the failing rows one side is too small: 19.98 leaves
        // (19.98 - 10) / 2 = 4.99 mm, and 19.0 leaves 4.5 mm.
        double fixedX, fixedY;
        bool inch;
        bool passes;
        const char* message;
    } cases[] = {
        {20.0, 20.0, false, true, nullptr},
        {19.98, 20.0, false, false, "fixed size: 19.98 x 20.00 mm.\nYour 3D geometry including support blocks "
                                    "(the Operation sub-segment)\nis 10.00 x 10.00 mm."},
        {20.0, 19.98, false, false, "fixed size: 20.00 x 19.98 mm."},
        {25.4, 19.0, true, false, "fixed size: 1.00 x 0.75 inch.\nYour 3D geometry including support blocks "
                                  "(the Operation sub-segment)\nis 0.39 x 0.39 inch."},
    };
    // StartJob is not called here, so the ramp keeps its 10 x 10 mm, which is 0.39 x 0.39 inch.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixedX);
        Prefs().SetWizardSizes(1, c.fixedX, c.fixedY, 25.0, 10.0);
        Prefs().SetUnit(c.inch);
        // A sheet state made after SetUnit, because a sheet goes on showing the unit it was made
        // under; the fixture's sheet would give millimetres in the inch row.
        WizardSheetState units;
        units.type = kWizardTwoSided;
        WizardBridgesState bridges(units, Project());
        const std::size_t before = Shown().size();
        EXPECT_EQ(bridges.Next(), c.passes);
        if (c.passes) {
            // A block that is large enough passes without a message.
            EXPECT_EQ(Shown().size(), before);
            continue;
        }
        ASSERT_EQ(Shown().size(), before + 1);
        const std::string shown = Shown().back();
        // rfind with position 0 is a test for "starts with". It covers the caption and the start
        // of the text, and the find below covers the sizes.
        EXPECT_EQ(shown.rfind("Error: Block size too small.: In the preferences", 0), 0u) << shown;
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    }
    // The last row leaves inches set, so the unit is put back to millimetres.
    Prefs().SetUnit(false);
}

TEST_F(WizardTwoSided, LeavingTheBridgesFitsTheFirstOperationToTheBlock)
{
    StartJob();
    WizardBridgesState bridges(sheet, Project());
    bridges.Press();
    Operation& first = FirstOperation();
    // A value other than 50, so that the start rate found at the end must have been set by Next.
    first.SetStartRate(80);
    ASSERT_TRUE(bridges.Next());
    // Box and sub-segment are both read after Next, with the support blocks already added by
    // Press.
    const BoundingBox box = Active().GetPartBox();
    const SegmentBox own = Subsegment();
    // Method 1 here is the operation's own segment, set to the part box in X, Y and the top in Z,
    // with both angles at 0.
    EXPECT_EQ(first.GetSegmentMethod(), 1);
    EXPECT_DOUBLE_EQ(own.minX, box.minX);
    EXPECT_DOUBLE_EQ(own.maxX, box.maxX);
    EXPECT_DOUBLE_EQ(own.minY, box.minY);
    EXPECT_DOUBLE_EQ(own.maxZ, box.maxZ);
    EXPECT_DOUBLE_EQ(own.minAngle, 0.0);
    EXPECT_DOUBLE_EQ(own.maxAngle, 0.0);
    // Starts at a value the call should not return, so a method left unwritten does not pass as 2.
    int method = -1;
    double border[4];
    first.GetBordersize(&method, &border[0], &border[1], &border[2], &border[3]);
    EXPECT_EQ(method, 2);
    // The expected border is minus the cutter's radius at all four values: a cutter of 6 mm would
    // give -3.
    const double half = first.GetCutter()->GetDiameter() / 2.0;
    for (double b : border)
        EXPECT_DOUBLE_EQ(b, -half);
    EXPECT_EQ(first.GetStartRate(), 50);
}

TEST_F(WizardTwoSided, TheMaterialSizesTheBlockAndTheMachinedArea)
{
    StartJob();
    // The cutters below are locals that die with this function, so the operation must get its own
    // cutter back before the end.
    Cutter* original = FirstOperation().GetCutter();
    Cutter flat, ball, stepped;
    // The material's surplus over the 30 mm model is split evenly: 30.5 gives 0.25 mm under and
    // over it. The flat cutter needs 1 mm under the machined area, so its bottom rises by 1 - 0.25
    // = 0.75, and by 4 - 0.25 = 3.75 with the ball cutter. At 40 there are 5 mm below, more than
    // either needs, and the rise is 0.
    struct Case {
        const char* material;
        Cutter* cutter;
        int type;
        bool multiple;
        // What ReadMaterial answers for the typed text. It is kept apart from next because the two
        // differ for the stepped cutter: the material is fine, yet Next refuses.
        unsigned buttons;
        bool next;
        double blockBelow, blockAbove; // the block's surplus under and over the model
        double machinedRise;          // of the machined area's bottom over the model's
        const char* message;
    } cases[] = {
        {"40", &flat, CutterType_Flat, false, kWizBack | kWizNext, true, 5.0, 5.0, 0.0, nullptr},
        {"30.5", &flat, CutterType_Flat, false, kWizBack | kWizNext, true, 0.25, 0.25, 0.75, nullptr},
        {"30", &flat, CutterType_Flat, false, kWizBack | kWizNext, true, 0.0, 0.0, 1.0, nullptr},
        // A corner radius of 3 needs 4 mm under the machined area.
        {"30.5", &ball, CutterType_Ball, false, kWizBack | kWizNext, true, 0.25, 0.25, 3.75, nullptr},
        {"40", &ball, CutterType_Ball, false, kWizBack | kWizNext, true, 5.0, 5.0, 0.0, nullptr},
        {"29", &flat, CutterType_Flat, false, kWizBack, false, 0, 0, 0, nullptr},
        {"abc", &flat, CutterType_Flat, false, kWizBack, false, 0, 0, 0, nullptr},
        {"inf", &flat, CutterType_Flat, false, kWizBack, false, 0, 0, 0, nullptr},
        {"40", &stepped, CutterType_Flat, true, kWizBack | kWizNext, false, 0, 0, 0,
         "Error: In the two-sided milling wizard the use of multiple diameter cutters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.material) + " type " + std::to_string(c.type));
        // Shape, multiple diameter flag and flute length are set again in every row, so nothing
        // carries over when a cutter is used twice.
        UseCutter(*c.cutter, c.type, 6.0);
        c.cutter->SetMultipleDiameter(c.multiple);
        c.cutter->SetFluteLength(20.0);
        // A new page state per row. Activate fills in its texts, and the same model size is
        // expected each time, so the block set by an earlier row must not change the model.
        WizardDimensionsState dimensions(sheet, Project());
        dimensions.Activate();
        EXPECT_EQ(dimensions.texts.modelX, "100.00");
        EXPECT_EQ(dimensions.texts.modelY, "50.00");
        EXPECT_EQ(dimensions.texts.modelHeight, "30.00");
        EXPECT_EQ(dimensions.texts.twiceMarginX, "2 x 25.00");
        EXPECT_EQ(dimensions.texts.twiceMarginY, "2 x 10.00");
        // The model plus both margins: 100 + 2 x 25 = 150, and 50 + 2 x 10 = 70 for Y.
        EXPECT_EQ(dimensions.texts.suggestedX, "150.00");
        EXPECT_EQ(dimensions.texts.suggestedY, "70.00");
        EXPECT_EQ(dimensions.texts.sawX, "150.00");
        // The material starts out at the model's height, the smallest value that is accepted.
        EXPECT_EQ(dimensions.material, "30.00");
        dimensions.material = c.material;
        // Reads the typed text, sets the saw height text and gives the buttons to enable. Text
        // that is no number and an infinite value are treated like 29: Back alone and "Too small
        // !".
        EXPECT_EQ(dimensions.ReadMaterial(), c.buttons);
        if (c.buttons == kWizBack) {
            EXPECT_EQ(dimensions.texts.sawZ, "Too small !");
        }
        // Taken before Next, so the comparisons below also require that Next leaves the model
        // where it is.
        const BoundingBox box = Active().GetPartBox();
        const std::size_t before = Shown().size();
        // Cleared so that the check after Next sees this row's effect: a refused Next must not ask
        // for a calculation.
        sheet.needsCalculation = false;
        EXPECT_EQ(dimensions.Next(), c.next);
        EXPECT_EQ(sheet.needsCalculation, c.next);
        // The stepped cutter is the one case with a message, and it also asks to jump to the
        // cutter page. Material that is too small is refused silently, since the page already says
        // so.
        if (c.message) {
            ASSERT_EQ(Shown().size(), before + 1);
            EXPECT_EQ(Shown().back().rfind(c.message, 0), 0u) << Shown().back();
            EXPECT_TRUE(dimensions.jumpToCutter);
        } else {
            EXPECT_EQ(Shown().size(), before);
            EXPECT_FALSE(dimensions.jumpToCutter);
        }
        if (!c.next)
            continue;
        const SegmentBox& block = Active().GetSegment();
        EXPECT_EQ(Active().GetSegmentMethod(), 1);
        EXPECT_NEAR(block.minX, box.minX - 25.0, 1e-9);
        EXPECT_NEAR(block.maxX, box.maxX + 25.0, 1e-9);
        EXPECT_NEAR(block.minY, box.minY - 10.0, 1e-9);
        EXPECT_NEAR(block.maxY, box.maxY + 10.0, 1e-9);
        // The surplus goes half below and half above: with 40 the block reaches from 5 mm under
        // the model to 5 mm over it.
        EXPECT_NEAR(block.minZ, box.minZ - c.blockBelow, 1e-9);
        EXPECT_NEAR(block.maxZ, box.maxZ + c.blockAbove, 1e-9);
        const SegmentBox machined = Subsegment();
        EXPECT_NEAR(machined.minX, box.minX, 1e-9);
        EXPECT_NEAR(machined.maxY, box.maxY, 1e-9);
        // The bottom of the machined area is raised where the block is too thin below, while its
        // top is the block's top rather than the model's.
        EXPECT_NEAR(machined.minZ, box.minZ + c.machinedRise, 1e-9);
        EXPECT_NEAR(machined.maxZ, block.maxZ, 1e-9);
        // The reference Y equals the block's width in Y, 50 + 2 x 10, and is what the second part
        // page names in its hint.
        EXPECT_DOUBLE_EQ(dimensions.referenceY, 70.0);
    }
    // Must come before flat, ball and stepped are destroyed, or the operation would be left with a
    // pointer to a dead cutter.
    FirstOperation().SetCutter(original);
}

TEST_F(WizardTwoSided, TheBlockFollowsTheFixedSizeAndTheInchUnit)
{
    StartJob();
    // With a fixed size the margin follows from the block: (120 - 100) / 2 = 10, and the 25 mm set
    // here is not used.
    Prefs().SetWizardSizes(1, 120.0, 80.0, 25.0, 10.0);
    WizardDimensionsState fixed(sheet, Project());
    fixed.Activate();
    EXPECT_EQ(fixed.texts.twiceMarginX, "2 x 10.00");
    EXPECT_EQ(fixed.texts.suggestedY, "80.00");

    Prefs().SetWizardSizes(0, 200.0, 200.0, 25.0, 10.0);
    // A height factor of 25.4 makes the model exactly one inch high.
    Project().WizardSetPartScale(10.0, 5.0, 25.4);
    Prefs().SetUnit(true);
    // Made after the switch to inches, because a sheet keeps showing the unit it was made under.
    WizardSheetState inch;
    inch.type = kWizardTwoSided;
    WizardDimensionsState dimensions(inch, Project());
    dimensions.Activate();
    EXPECT_EQ(dimensions.material, "1.0000");
    // 100 / 25.4 = 3.937, shown with two decimals, while the material has four.
    EXPECT_EQ(dimensions.texts.modelX, "3.94");
    // The material left as shown is the model's height to the bit.
    ASSERT_TRUE(dimensions.Next());
    EXPECT_EQ(Active().GetSegment().maxZ - Active().GetSegment().minZ, dimensions.modelHeight);
    dimensions.material = "1.5";
    EXPECT_EQ(dimensions.ReadMaterial(), kWizBack | kWizNext);
    // The typed 1.5 is taken in inches, and the saw height shows it with the material's four
    // decimals.
    EXPECT_EQ(dimensions.texts.sawZ, "1.5000");
    ASSERT_TRUE(dimensions.Next());
    const SegmentBox& block = Active().GetSegment();
    // The block itself stays in millimetres: 1.5 x 25.4 = 38.1.
    EXPECT_NEAR(block.maxZ - block.minZ, 38.1, 1e-9);
    // The reference plane is shown in the unit too: 70 mm.
    EXPECT_NE(WizardSecondPartState(inch, Project()).Hint(dimensions.referenceY).find("one on Y=2.76 (the max Y"),
              std::string::npos);
    // The fixture's sheet was made under millimetres and still shows them, although the preference
    // is inches by now.
    EXPECT_NE(WizardSecondPartState(sheet, Project()).Hint(70.0).find("one on Y=70.00 (the max Y"), std::string::npos);
    Prefs().SetUnit(false);
}

TEST_F(WizardTwoSided, TheSecondPartIsACopyOfTheFirstSharingItsBlock)
{
    StartJob();
    // The bridges page comes first because the copy is to take over what it leaves on the first
    // part: the start rate of 50 and the added support blocks.
    WizardBridgesState bridges(sheet, Project());
    bridges.Press();
    ASSERT_TRUE(bridges.Next());
    WizardSecondPartState second(sheet, Project());
    // Before the copy the page offers Back alone and after it Next alone, so the user cannot pass
    // without a second part nor return once it exists.
    EXPECT_EQ(second.Buttons(), kWizBack);
    sheet.needsCalculation = false;
    second.Copy(0);
    EXPECT_EQ(second.Buttons(), kWizNext);
    EXPECT_TRUE(sheet.needsCalculation);
    ASSERT_EQ(Model().GetPartCount(), 2);
    const Part& first = *Model().GetPart(0);
    const Part& copy = *Model().GetPart(1);
    // Copy makes the new part the active one; the wizard's later pages and this fixture's Active()
    // work on it from here.
    EXPECT_EQ(Model().GetActivePartIndex(), 1);
    EXPECT_EQ(first.GetName(), "Part set by wizard");
    EXPECT_EQ(copy.GetName(), "Part (2) set by wizard");
    ASSERT_EQ(copy.GetNumberOfOperations(), first.GetNumberOfOperations());
    EXPECT_EQ(copy.GetOperation(0)->GetName(), "Operation for part (2) set by Wizard.");
    // Both operations point to the same cutter object; the copy does not get one of its own.
    EXPECT_EQ(copy.GetOperation(0)->GetCutter(), first.GetOperation(0)->GetCutter());
    EXPECT_EQ(static_cast<const Operation*>(copy.GetOperation(0))->GetStartRate(), 50);
    // The copy does not keep the first part's support block type, which Press set to 1, but gets
    // 3.
    EXPECT_EQ(copy.GetSupportBlockType(), 3);
    EXPECT_EQ(copy.GetTranslationMethodX(), 1);
}

// Turned upside down about X, every point of the model keeps its X and
// changes the sign of Y and Z, up to where the part is placed.
TEST_F(WizardTwoSided, TheSecondPartIsTheFirstTurnedAboutX)
{
    struct Case {
        double x, y, z;
    } rotations[] = {{0, 0, 0}, {90, 0, 0}, {0, 90, 0}, {30, 45, 60}, {0, 0, 90}, {180, 0, 0}, {0, -90, 30}};
    for (const Case& r : rotations) {
        SCOPED_TRACE(std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.z));
        // Copy adds a part to the model, so each rotation needs a new project for the count of two
        // to hold.
        Restart();
        NewProjectOnRamp();
        StartJob();
        // The rotation has to be set before Copy, which derives the second part's position from
        // the first part's.
        Project().WizardSetPartRotation(r.x, r.y, r.z);
        WizardSecondPartState second(sheet, Project());
        second.Copy(0);
        ASSERT_EQ(Model().GetPartCount(), 2);
        const Part& first = *Model().GetPart(0);
        const Part& turned = *Model().GetPart(1);
        const std::int64_t points = Model().GetGeometry()->GetNumberOfPoints();
        // Point 0 serves as the base, so four points give three difference vectors, the least that
        // can pin down a turn in space.
        ASSERT_GE(points, 4);
        // Differences to point 0 take the placing of either part out of the comparison, leaving
        // the rotation and the scale.
        Point3D a0, b0;
        first.GetTransformedPoint(0, a0);
        turned.GetTransformedPoint(0, b0);
        for (std::int64_t i = 1; i < points; ++i) {
            Point3D a, b;
            first.GetTransformedPoint(i, a);
            turned.GetTransformedPoint(i, b);
            // A difference of (1, 2, 3) on the first part must be (1, -2, -3) on the second.
            EXPECT_NEAR(b.x - b0.x, a.x - a0.x, 1e-6) << i;
            EXPECT_NEAR(b.y - b0.y, -(a.y - a0.y), 1e-6) << i;
            EXPECT_NEAR(b.z - b0.z, -(a.z - a0.z), 1e-6) << i;
        }
    }
}

TEST_F(WizardTwoSided, TheSecondBlockKeepsTheFirstBlocksHeightAndPlace)
{
    StartJob();
    WizardDimensionsState dimensions(sheet, Project());
    dimensions.Activate();
    dimensions.material = "30.5";
    ASSERT_TRUE(dimensions.Next());
    // Both boxes are copied before the second part exists, since afterwards Active() and
    // Subsegment() answer for that part.
    const SegmentBox firstBlock = Active().GetSegment();
    const SegmentBox firstMachined = Subsegment();
    WizardSecondPartState second(sheet, Project());
    second.Copy(0);
    ASSERT_EQ(Model().GetActivePartIndex(), 1);
    const BoundingBox box = Active().GetPartBox();
    const SegmentBox block = Active().GetSegment();
    const SegmentBox machined = Subsegment();
    // The block is 30.5 high on both sides, and the machined area 30.5 - 0.25 - 0.75 = 29.5.
    EXPECT_NEAR(block.maxZ - block.minZ, firstBlock.maxZ - firstBlock.minZ, 1e-9);
    EXPECT_NEAR(machined.maxZ - machined.minZ, firstMachined.maxZ - firstMachined.minZ, 1e-9);
    // With a 30 mm model in a block of 30.5: the turned model's machined
    // area from 0.75 above its bottom to the block's top, 0.25 over it; the
    // block as wide as the first around the turned model.
    struct Case {
        const char* what;
        double got, want;
    } cases[] = {
        {"block min X", block.minX, box.minX - 25.0},   {"block max X", block.maxX, box.maxX + 25.0},
        {"block min Y", block.minY, box.minY - 10.0},   {"block max Y", block.maxY, box.maxY + 10.0},
        {"block min Z", block.minZ, box.minZ - 0.25},   {"block max Z", block.maxZ, box.maxZ + 0.25},
        {"machined min X", machined.minX, box.minX},    {"machined max Y", machined.maxY, box.maxY},
        {"machined min Z", machined.minZ, box.minZ + 0.75}, {"machined max Z", machined.maxZ, box.maxZ + 0.25},
    };
    // The label in the message tells which of the ten bounds is off.
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-9) << c.what;
}

TEST_F(WizardTwoSided, EachSideWritesItsOwnProgramAndTheReportNamesThemInOrder)
{
    StartJob();
    struct Side {
        int kind;
        const char* file;
        unsigned textId;
    } sides[] = {{kWizardFirstSide, "side1.nc", 249}, {kWizardSecondSide, "side2.nc", 250}};
    // Indexed by kind - 1: the first side's kind is 1 and the second side's is 2.
    std::string files[2];
    for (const Side& side : sides) {
        SCOPED_TRACE(side.kind);
        WizardWriteNCState write(sheet, Project(), side.kind);
        EXPECT_EQ(write.Explanation(), LoadStr(side.textId));
        EXPECT_EQ(write.Buttons(), kWizBack | kWizNext);
        // With no output file set nothing is written, and the buttons stay as they were, so the
        // user can try again or skip the side.
        EXPECT_FALSE(write.Write(0));
        EXPECT_EQ(write.Buttons(), kWizBack | kWizNext);
        Project().SetStandardNCOutputFile((folders.dir / side.file).string());
        ASSERT_TRUE(write.Write(0));
        // Once the program is written Back is gone.
        EXPECT_EQ(write.Buttons(), kWizNext);
        // A reference into the page state, which ends with this pass of the loop; the name is
        // therefore copied into files.
        const std::string& written = side.kind == kWizardFirstSide ? write.firstFile : write.secondFile;
        EXPECT_TRUE(std::filesystem::exists(written));
        // A side fills in its own file name and leaves the other side's empty.
        EXPECT_TRUE((side.kind == kWizardFirstSide ? write.secondFile : write.firstFile).empty());
        files[side.kind - 1] = written;
        // Takes the output file away again, so that the second side also starts without one and
        // its first Write fails as expected.
        Project().DisableStandardNCOutputFile();
    }
    WizardTwoSidedDoneState done(sheet, Project());
    const std::string report = done.ReportText("log.txt", files[0], files[1]);
    // The two names stand directly after each other, each on its own line, with the first side on
    // top.
    const std::size_t one = report.find(files[0] + "\r\n" + files[1] + "\r\n");
    EXPECT_NE(one, std::string::npos);
}

// A side whose NC program was skipped is not reported as written: the
// report and the last page name exactly the files there are.
TEST_F(WizardTwoSided, TheReportListsExactlyTheNCFilesThatWereWritten)
{
    StartJob();
    WizardTwoSidedDoneState done(sheet, Project());
    struct Case {
        const char* first;
        const char* second;
        const char* says;
        // True when DoneText gives an empty string, which leaves the page's own text in place.
        bool pageKeepsItsText;
    } cases[] = {
        {"/work/one.nc", "/work/two.nc", "Two NC-program files have been written already", true},
        {"", "/work/two.nc", "One NC-program file has been written, for the second side", false},
        {"/work/one.nc", "", "One NC-program file has been written, for the first side", false},
        {"", "", "No NC-program file has been written", false},
    };
    // The files are not created: the report goes by the names it is given, and an empty name means
    // the side was skipped.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " | " + c.second);
        const std::string report = done.ReportText("log.txt", c.first, c.second);
        EXPECT_NE(report.find(c.says), std::string::npos) << report;
        for (const char* file : {"/work/one.nc", "/work/two.nc"}) {
            // Comparing with a std::string compares the characters, not the pointers, so an empty
            // name matches neither path.
            const bool written = file == std::string(c.first) || file == std::string(c.second);
            EXPECT_EQ(report.find(file) != std::string::npos, written) << file;
        }
        // The first character of an empty string is 0, so the right-hand side is true when both
        // names are given.
        EXPECT_EQ(report.find("Two NC-program files") != std::string::npos, *c.first && *c.second);
        // No empty line stands for a file that is not there.
        EXPECT_EQ(report.find("\r\n\r\n\r\n"), std::string::npos);
        const std::string page = WizardTwoSidedDoneState::DoneText(c.first, c.second);
        EXPECT_EQ(page.empty(), c.pageKeepsItsText) << page;
        EXPECT_EQ(page.find("NC files are now ready"), std::string::npos) << page;
    }
}

TEST_F(WizardTwoSided, TheReportTellsHowToCutTurnAndPlaceTheBlock)
{
    StartJob();
    WizardDimensionsState dimensions(sheet, Project());
    dimensions.Activate();
    // 40 mm sets the block's height that the golden report describes, so another value here needs
    // another golden file.
    dimensions.material = "40";
    ASSERT_TRUE(dimensions.Next());
    WizardTwoSidedDoneState done(sheet, Project());
    const std::string golden =
        ReadFile(std::filesystem::path(KX_SOURCE_DIR) / "tests/data/wizard/twosided_report.txt");
    // Without this a missing golden file would show up as a confusing difference against an empty
    // string.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(done.ReportText("C:/work/wizardlog.txt", "/work/side one.nc", "/work/side two.nc"), golden);

    // Written whole where the user chose, then opened.
    const std::filesystem::path path = folders.dir / "wizardlog.txt";
    std::vector<std::string> opened;
    // The first callback puts the chosen path into its argument and returns true to go on; the
    // second receives the file to open once it is written.
    EXPECT_TRUE(done.Report(
        [&](std::string& chosen) {
            chosen = path.string();
            return true;
        },
        [&](const std::string& file) { opened.push_back(file); }, "a.nc", "b.nc"));
    // The path is passed to ReportText as well, so the expected text has to be made with the same
    // path.
    EXPECT_EQ(ReadFile(path), done.ReportText(path.string(), "a.nc", "b.nc"));
    EXPECT_EQ(opened, std::vector<std::string>{path.string()});
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

TEST_F(WizardTwoSided, AReportNotWrittenIsNeitherOpenedNorTakenForWritten)
{
    StartJob();
    WizardTwoSidedDoneState done(sheet, Project());
    std::vector<std::string> opened;
    // Shared by all the attempts below, so an open after any of them would show in the list.
    auto open = [&](const std::string& file) { opened.push_back(file); };
    // Cancel in the file dialog: nothing written, nothing said.
    EXPECT_FALSE(done.Report([](std::string&) { return false; }, open, "a.nc", "b.nc"));
    EXPECT_EQ(Shown(), std::vector<std::string>{});

    // A folder that is not there, and a file taken for a folder.
    std::ofstream(folders.dir / "plain") << "x";
    // Two ways for the write to fail, each with the system's own reason: the parent folder is
    // missing, or the parent is the ordinary file made above.
    struct Case {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {{folders.dir / "gone" / "wizardlog.txt", "No such file or directory"},
                 {folders.dir / "plain" / "wizardlog.txt", "Not a directory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const std::size_t before = Shown().size();
        EXPECT_FALSE(done.Report(
            [&](std::string& chosen) {
                chosen = c.path.string();
                return true;
            },
            open, "a.nc", "b.nc"));
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(std::filesystem::exists(c.path));
        // A failed write is told in one message with the path and the reason, unlike a cancelled
        // dialog, which stays silent.
        ASSERT_EQ(Shown().size(), before + 1);
        EXPECT_NE(Shown().back().find(c.path.string()), std::string::npos) << Shown().back();
        EXPECT_NE(Shown().back().find(c.reason), std::string::npos) << Shown().back();
    }
}

} // namespace
} // namespace kxtest
