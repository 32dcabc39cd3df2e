// The wizard's jobs on a rotation axis without windows: their sequences,
// the support bar, the copies of an N-sided job and the bottom level.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ProjectObjectFixture.h"
#include "calc/CutterAroundAxis.h"
#include "common/Texts.h"
#include "geometry/Point3D.h"
#include "geometry/TransformationMatrix.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "model/Cutter.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "wizard/steps/WizardPageStates.h"
#include "wizard/steps/WizardRotaryStates.h"
#include "wizard/steps/WizardSequence.h"
#include "wizard/steps/WizardTwoSidedStates.h"
#include "calc/Toolpath3D_Base.h"
#include "geometry/Geometry.h"
#include "support/TempDir.h"
#include "support/TestMeshes.h"
#include "model/Preferences.h"

namespace kxtest {
namespace {

// The ids are gathered in page order and compared as one vector, so a missing, extra or swapped
// page fails the test. The two jobs differ in one page: type 3 has 200 straight after 162, while
// type 4 has 274 after 167.
TEST(WizardRotarySequence, BothJobsStartOnTheRotationAxisPage)
{
    struct Case {
        int type;
        std::vector<int> templates;
    } cases[] = {
        {3, {199, 2049, 162, 200, 163, 167, 190, 166, 168, 169}},
        {4, {199, 2049, 162, 163, 167, 274, 190, 166, 168, 169}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<int> templates;
        for (const WizardPageEntry& page : WizardPagesForType(c.type)) {
            templates.push_back(page.templateId);
            EXPECT_NE(page.pictureId, 0) << page.templateId;
            EXPECT_EQ(page.kind, c.type) << page.templateId;
        }
        EXPECT_EQ(templates, c.templates);
    }
}

// Gives a test a project on the ramp model with a rotation axis on the machine, and a helper that
// starts a wizard job through the welcome page. The sheet member carries what one wizard page
// leaves for the next, so a test that drives several pages passes the same sheet to them.
class WizardRotary : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        NewProjectOnRamp();
        // The axis is switched on in two machines, that of the default part and that of the part
        // already in the project. A test that changes the axis later has to choose which of the
        // two it means, or set both.
        GetDefaultPart(&TheDefaultProject)->GetMachine()->SetRotationAxis(true, 0.0);
        Active().GetMachine()->SetRotationAxis(true, 0.0);
    }
    // The casts here and in First are unchecked, so the object must be a CProject and operation 0
    // an Operation. The accessors look their target up at each call, which lets a test go on using
    // them after parts have been added or dropped.
    CProject& Project() { return *static_cast<CProject*>(object); }
    KxProject& Model() { return *Project().ModelProject(); }
    Part& Active() { return *Model().GetActivePart(); }
    Part& PartAt(int i) { return *Model().GetPart(i); }
    Operation& First(int i) { return static_cast<Operation&>(*PartAt(i).GetOperation(0)); }
    // The wizard's part on a model of 100 x 50 x 30 mm, turned so that no
    // quarter turn about X maps it onto itself.
    void StartJob(int type)
    {
        WizardWelcomeState welcome(sheet, Project(), NoScriptWizards());
        welcome.checked = type == kWizardNSided ? WizardWelcomeState::kNSided : WizardWelcomeState::kRotationAxis;
        // An ASSERT in a helper returns from the helper, not from the test that called it. If the
        // job cannot be started, the scaling and turning below are skipped and the calling test
        // still runs on.
        ASSERT_TRUE(welcome.RadioEnabled(welcome.checked));
        ASSERT_EQ(welcome.Next(), type);
        Project().WizardSetPartScale(10.0, 5.0, 30.0);
        Project().WizardSetPartRotation(0.0, 0.0, 20.0);
    }
    WizardSheetState sheet;
};

// The part's transformed mesh, each point relative to the first.
std::vector<Point3D> Shape(const Part& part)
{
    // Taking the first point away from the others cancels the part's translation, so two parts can
    // be compared by rotation and scale alone. Entry 0 is therefore zero, and the mesh must have
    // at least four points.
    std::vector<Point3D> points;
    Point3D origin;
    part.GetTransformedPoint(0, origin);
    for (std::int64_t i = 0; i < 4; ++i) {
        Point3D p;
        part.GetTransformedPoint(i, p);
        points.push_back(Point3D(p.x - origin.x, p.y - origin.y, p.z - origin.z));
    }
    return points;
}

TEST_F(WizardRotary, FourSidesAreFourChainedPartsEachTurnedAQuarterFurther)
{
    StartJob(kWizardNSided);
    // Taken before the copies are made, so that the expected shapes come from the part as the job
    // first set it up and not from anything the copying does to it.
    const std::vector<Point3D> first = Shape(PartAt(0));
    const SegmentBox start = PartAt(0).GetSegment();
    double size = 0, height = 0;
    ASSERT_TRUE(Project().WizardMakeRotatedCopies(4, size, height));
    ASSERT_EQ(Model().GetPartCount(), 4);
    const char* names[] = {"Part set by wizard", "Part (2) set by Wizard", "Part (3) set by Wizard",
                           "Part (4) set by Wizard"};
    // The minima start at 1e300 and the top at -1e300 so that the first part replaces them. The
    // top cannot start at 0, because a segment lying wholly below zero would then be missed.
    double yMax = 0, yMin = 1e300, zMax = 0, zMin = 1e300, top = -1e300;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PartAt(i).GetName(), names[i]);
        if (i > 0)
            EXPECT_EQ(First(i).GetName(), "Operation for part (" + std::to_string(i + 1) + ") set by Wizard");
        const OperationChainLink& link = *First(i).GetNCSteps();
        // The operations form a chain from part 0 to part 3, and the last link has no successor.
        // The pre-step angles run 0, 90, 180, 270, measured from the start and not from the
        // previous side. The post step has its flag on the last operation alone, with angle 0,
        // which ends the chain back at the start angle.
        EXPECT_EQ(link.GetChainedOperation(), i < 3 ? &First(i + 1) : nullptr);
        EXPECT_EQ(link.GetPreStep()->Flags, 8);
        EXPECT_DOUBLE_EQ(link.GetPreStep()->Angle, 90.0 * i);
        EXPECT_EQ(link.GetPostStep()->Flags, i == 3 ? 8 : 0);
        EXPECT_DOUBLE_EQ(link.GetPostStep()->Angle, 0.0);
        // What the axis presents at 90 i degrees: part 0 turned so.
        TransformationMatrix turn;
        turn.SetRotationX(90.0 * i);
        const std::vector<Point3D> shape = Shape(PartAt(i));
        // The shape of copy i must equal the first shape turned 90 i degrees about X. Point 0 is
        // zero on both sides and proves nothing; the other three points fix the orientation.
        for (std::size_t k = 0; k < first.size(); ++k) {
            Point3D want = first[k];
            turn.Transform(want);
            EXPECT_NEAR(shape[k].x, want.x, 1e-6) << k;
            EXPECT_NEAR(shape[k].y, want.y, 1e-6) << k;
            EXPECT_NEAR(shape[k].z, want.z, 1e-6) << k;
        }
        const SegmentBox& s = PartAt(i).GetSegment();
        yMax = std::max(yMax, s.maxY - s.minY), yMin = std::min(yMin, s.maxY - s.minY);
        zMax = std::max(zMax, s.maxZ - s.minZ), zMin = std::min(zMin, s.maxZ - s.minZ);
        top = std::max(top, s.maxZ);
    }
    // The bar is a fifth of the largest Y or Z extent among the parts, but no thicker than the
    // smallest extent. With extents between 30 and 50 it is min(0.2 * 50, 30, 30) = 10; with a
    // part only 6 thick it would be 6.
    EXPECT_DOUBLE_EQ(size, std::min({0.2 * std::max(yMax, zMax), yMin, zMin}));
    EXPECT_DOUBLE_EQ(height, top);
    EXPECT_GT(start.maxZ - start.minZ, 0.0);
}

TEST_F(WizardRotary, TwoSidesAreAtLeastHalfAsHighAsEachCopyIsWide)
{
    StartJob(kWizardNSided);
    double size = 0, height = 0;
    ASSERT_TRUE(Project().WizardMakeRotatedCopies(2, size, height));
    ASSERT_EQ(Model().GetPartCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const SegmentBox& s = PartAt(i).GetSegment();
        // The height must reach both the top of each copy's segment and half its width. A copy 50
        // wide with its top at 15 needs at least 25. These are lower bounds, so the test does not
        // tie down the exact height.
        EXPECT_GE(height, (s.maxY - s.minY) / 2.0) << i;
        EXPECT_GE(height, s.maxZ) << i;
    }
    // The step between sides is 360 degrees divided by their number, so the second of two sides
    // stands at 180.
    EXPECT_DOUBLE_EQ(First(1).GetNCSteps()->GetPreStep()->Angle, 180.0);
}

TEST_F(WizardRotary, OneSideOrLessMakesNoCopy)
{
    StartJob(kWizardNSided);
    const SegmentBox s = PartAt(0).GetSegment();
    // A count of 1 or less is not an error: the call succeeds, leaves the single part and still
    // gives a bar size and a height, now from that part alone. Later pages need these two values
    // whatever the count was.
    for (int n : {1, 0, -3}) {
        SCOPED_TRACE(n);
        // Starting both results at -1 makes a call that returns true without filling them in fail
        // the comparisons below.
        double size = -1, height = -1;
        ASSERT_TRUE(Project().WizardMakeRotatedCopies(n, size, height));
        EXPECT_EQ(Model().GetPartCount(), 1);
        EXPECT_DOUBLE_EQ(size, std::min({0.2 * std::max(s.maxY - s.minY, s.maxZ - s.minZ), s.maxY - s.minY,
                                         s.maxZ - s.minZ}));
        EXPECT_DOUBLE_EQ(height, s.maxZ);
        EXPECT_EQ(First(0).GetNCSteps()->GetPreStep()->Flags, 8);
    }
}

TEST_F(WizardRotary, SupportBarOnPartZeroTheOthersShareIt)
{
    StartJob(kWizardNSided);
    double size = 0, height = 0;
    Project().WizardMakeRotatedCopies(3, size, height);
    // The result is the number of parts reached, here 3. Part 0 gets type 2 and owns the bar's
    // dimensions; parts 1 and 2 get type 3, so the bar's size has to be read from part 0.
    EXPECT_EQ(Project().WizardSetSupportBlocks(size), 3);
    EXPECT_EQ(PartAt(0).GetSupportBlockType(), 2);
    const BoxSolid& bar = PartAt(0).GetSupportBlock().Leftbridge;
    EXPECT_TRUE(bar.active);
    EXPECT_DOUBLE_EQ(bar.size.y, size);
    EXPECT_DOUBLE_EQ(bar.size.z, size);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(PartAt(i).GetSupportBlockType(), 3) << i;
}

TEST_F(WizardRotary, SetupPartsMachinesEachPartFromItsBottomToTheHeight)
{
    StartJob(kWizardNSided);
    double size = 0, height = 0;
    Project().WizardMakeRotatedCopies(2, size, height);
    Operation* defaults = static_cast<Operation*>(GetDefaultPart(&TheDefaultProject)->GetOperation(0));
    // The default is changed after the copies exist. The 12.5 expected at the end can therefore
    // not have come along with the copying and must have been taken over by the setup call.
    defaults->SetFreeMovementHeight(12.5);
    Project().WizardSetupParts(height);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const BoundingBox box = PartAt(i).GetPartBox();
        const SegmentBox& s = PartAt(i).GetSegment();
        EXPECT_EQ(PartAt(i).GetSegmentMethod(), 1);
        EXPECT_NEAR(s.minX, box.minX, 0.005);
        EXPECT_NEAR(s.maxY, box.maxY, 0.005);
        EXPECT_NEAR(s.minZ, box.minZ, 0.005);
        // The sides and the bottom of the segment follow the part's own box, but the top is the
        // height shared by the parts. A copy that is lower than the others is still machined down
        // from the common level.
        EXPECT_NEAR(s.maxZ, height, 0.005);
        int method = -1;
        double border[4];
        First(i).GetBordersize(&method, &border[0], &border[1], &border[2], &border[3]);
        // The border is uneven: the second and fourth sizes are half the cutter's diameter, the
        // first and third are zero. A 6 mm cutter gives 0, 3, 0, 3.
        const double half = First(i).GetCutter()->GetDiameter() / 2.0;
        EXPECT_EQ(method, 3);
        EXPECT_DOUBLE_EQ(border[0], 0.0);
        EXPECT_DOUBLE_EQ(border[1], half);
        EXPECT_DOUBLE_EQ(border[2], 0.0);
        EXPECT_DOUBLE_EQ(border[3], half);
        EXPECT_EQ(PartAt(i).GetTranslationMethodX(), 1);
        EXPECT_EQ(PartAt(i).GetTranslationMethodY(), 0);
        EXPECT_EQ(PartAt(i).GetTranslationMethodZ(), 0);
        EXPECT_DOUBLE_EQ(First(i).GetFreeMovementHeight(), 12.5);
    }
}

TEST_F(WizardRotary, BottomLevelByDepth)
{
    StartJob(kWizardNSided);
    double size = 0, height = 0;
    Project().WizardMakeRotatedCopies(2, size, height);
    // Modes 0, 1 and 2 set the bottom to the lowest point, the given level and the middle of the
    // box. Modes 4 and 7 must succeed without changing a segment. A custom level of 1e6 lies above
    // the parts and is the one case that must return false, again with the segments untouched.
    struct Case {
        const char* name;
        double level;
        short mode;
        bool result;
    } cases[] = {
        {"lowest point", 0.0, 0, true}, {"halfway", 0.0, 2, true},     {"custom", 1.0, 1, true},
        {"check only", 0.0, 4, true},   {"above the top", 1e6, 1, false}, {"unknown mode", 0.0, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SegmentBox> before;
        for (int i = 0; i < 2; ++i) {
            // PartSetSegment works on the active part, so the index is moved first. Resetting both
            // segments for every case keeps one case's result out of the next, and reading them
            // back gives the exact values to compare with. Part 1 is left active, yet the depth
            // call below must reach both parts.
            Model().SetActivePartIndex(i);
            Project().PartSetSegment(1, -7, 7, -6, 6, -5, 5);
            before.push_back(PartAt(i).GetSegment());
        }
        EXPECT_EQ(Project().SetSegmentByDepth(c.level, c.mode), c.result);
        for (int i = 0; i < 2; ++i) {
            const BoundingBox box = PartAt(i).GetPartBox();
            const SegmentBox& s = PartAt(i).GetSegment();
            // A part keeps its whole segment if the call fails, if the mode changes nothing, or if
            // a custom level is at or below its own box. With level 1, a box starting at 0 gets
            // its bottom at 1, while a box starting at 2 keeps the -5 set above.
            if (!c.result || c.mode == 4 || c.mode == 7 || (c.mode == 1 && c.level <= box.minZ)) {
                EXPECT_EQ(s.minX, before[i].minX) << i;
                EXPECT_EQ(s.minZ, before[i].minZ) << i;
                continue;
            }
            // Where the level applies, X is widened to the part's box as well as the bottom being
            // moved. Y and the top stay as they were.
            const double bottom = c.mode == 0 ? box.minZ : c.mode == 2 ? box.CentreZ() : c.level;
            EXPECT_NEAR(s.minZ, bottom, 0.005) << i;
            EXPECT_NEAR(s.minX, box.minX, 0.005) << i;
            EXPECT_NEAR(s.maxX, box.maxX, 0.005) << i;
            EXPECT_EQ(s.minY, before[i].minY) << i;
            EXPECT_EQ(s.maxY, before[i].maxY) << i;
            EXPECT_EQ(s.maxZ, before[i].maxZ) << i;
        }
    }
}

TEST_F(WizardRotary, ACustomLevelBelowAPartsBoxLeavesThatPart)
{
    StartJob(kWizardNSided);
    // Part 0 raised so that its box reaches down to 8 only.
    Project().SetProjectValueInt(0, 0, 1138, 0);
    Part& part = PartAt(0);
    const BoundingBox box = part.GetPartBox();
    Project().PartSetSegment(1, box.minX, box.maxX, box.minY, box.maxY, box.minZ, box.maxZ);
    const SegmentBox before = part.GetSegment();
    // A level below the box counts as success even though the part is left alone; false is for a
    // level that is too high. The second call, 1 above the bottom, shows that the same part does
    // respond once the level is inside its box.
    EXPECT_TRUE(Project().SetSegmentByDepth(box.minZ - 1.0, 1));
    EXPECT_EQ(part.GetSegment().minZ, before.minZ);
    EXPECT_TRUE(Project().SetSegmentByDepth(box.minZ + 1.0, 1));
    EXPECT_NEAR(part.GetSegment().minZ, box.minZ + 1.0, 1e-9);
}

TEST_F(WizardRotary, ReducingToOnePartDropsTheCopiesAndTheBar)
{
    StartJob(kWizardNSided);
    double size = 0, height = 0;
    Project().WizardMakeRotatedCopies(4, size, height);
    Project().WizardSetSupportBlocks(size);
    Project().WizardSetupParts(height);
    // The reduction has to undo three earlier steps: the copies, the support bar and the segment
    // from the setup. The top is checked against the part's own box because the setup had put it
    // at the common height.
    EXPECT_TRUE(Project().WizardReduceToOnePart());
    ASSERT_EQ(Model().GetPartCount(), 1);
    EXPECT_EQ(&Active(), &PartAt(0));
    EXPECT_EQ(Active().GetSupportBlockType(), 0);
    EXPECT_EQ(Active().GetSegmentMethod(), 0);
    const BoundingBox box = Active().GetPartBox();
    const SegmentBox& s = Active().GetSegment();
    EXPECT_NEAR(s.minZ, box.minZ, 0.005);
    EXPECT_NEAR(s.maxZ, box.maxZ, 0.005);
    EXPECT_DOUBLE_EQ(s.minAngle, 0.0);
    EXPECT_DOUBLE_EQ(s.maxAngle, 360.0);
}

TEST_F(WizardRotary, TheRotationAxisPageSwitchesRotaryMillingOn)
{
    struct Case {
        int type;
        bool axis;
        const char* explanation;
        // The value 3 equals kWizBack | kWizNext, which the walk through the defaults further down
        // expects from this same page. Without an axis the page gives 4, which holds neither of
        // these, so the user cannot go on.
        unsigned buttons;
    } cases[] = {
        {kWizardRotationAxis, true, "In the new part the wizard has checked the option 'use rotation axis'.", 3},
        {kWizardNSided, true, "In the new part it is needed to have a machine that supports a rotation axis.", 3},
        {kWizardRotationAxis, false, "Your default machine does not have rotation axis support.", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.explanation);
        StartJob(c.type);
        // Borders of 3 are set on purpose, so that the zeros checked below show that activating
        // the page clears them. This holds with and without an axis.
        First(0).SetAmbientSize(1, 3.0, 3.0, 3.0, 3.0);
        Active().GetMachine()->SetRotationAxis(c.axis, 0.0);
        sheet.type = c.type;
        WizardRotationAxisState page(sheet, Project());
        EXPECT_EQ(page.Activate(), c.buttons);
        // Searching with rfind from position 0 can match only at the start, so this tests the
        // beginning of the text and leaves the rest free to change.
        EXPECT_EQ(page.explanation.rfind(c.explanation, 0), 0u) << page.explanation;
        EXPECT_EQ(page.hint, c.axis ? "" : " Options -> Default Part Parameters");
        int method = -1;
        double border[4];
        First(0).GetBordersize(&method, &border[0], &border[1], &border[2], &border[3]);
        EXPECT_EQ(method, 0);
        for (double b : border)
            EXPECT_EQ(b, 0.0);
        if (!c.axis)
            continue;
        // A nonzero value is stored first so that the 0 read after Next shows that the page reset
        // it.
        Project().SetProjectValueInt(0, 0, 1138, 3);
        page.Next();
        EXPECT_TRUE(Active().UsesRotationAxis());
        EXPECT_EQ(Active().GetSegmentMethod(), 2);
        EXPECT_EQ(ReadInt(0, 0, 1138), 0);
    }
}

TEST_F(WizardRotary, TheModelIsCentredOnTheAxisUnlessTheUserSaysNo)
{
    StartJob(kWizardRotationAxis);
    sheet.type = kWizardRotationAxis;
    EXPECT_EQ(WizardRotateOnAxis(sheet, Project()),
              "Now rotate your 3D geometry in order to make the intended rotation axis parallel to the X-axis.");
    // For the rotation axis job the call returns an instruction and leaves the centring off. It is
    // the adjust page that turns it on when left, since its choice starts as yes.
    EXPECT_FALSE(Active().GetCentreAroundRotationAxis());
    WizardAdjustAxisState adjust(Project());
    adjust.Leave();
    EXPECT_TRUE(Active().GetCentreAroundRotationAxis());
    adjust.centre = 0;
    adjust.Leave();
    EXPECT_FALSE(Active().GetCentreAroundRotationAxis());
    sheet.type = kWizardNSided;
    // The N-sided job gets no instruction, and the centring is switched on by the call itself. It
    // was off just before this, so the check that follows cannot pass on an old value.
    EXPECT_EQ(WizardRotateOnAxis(sheet, Project()), "");
    EXPECT_TRUE(Active().GetCentreAroundRotationAxis());
}

TEST_F(WizardRotary, NSidedScaleMachinesTheWholeModelWithoutTheAxis)
{
    StartJob(kWizardNSided);
    sheet.type = kWizardNSided;
    // Next on the axis page turns rotary milling on for this job too. The scale check then has to
    // turn it off again, because each side is milled flat between two turns of the axis.
    WizardRotationAxisState(sheet, Project()).Next();
    ASSERT_TRUE(Active().UsesRotationAxis());
    WizardPlacementState scale(sheet, Project(), true, nullptr);
    EXPECT_TRUE(scale.CheckScale());
    EXPECT_FALSE(Active().UsesRotationAxis());
    EXPECT_EQ(Active().GetSegmentMethod(), 0);
}

TEST_F(WizardRotary, TheBottomLevelInTheDisplayUnitReachesEveryPartBelowIt)
{
    StartJob(kWizardNSided);
    double size = 0, height = 0;
    Project().WizardMakeRotatedCopies(2, size, height);
    ThePreferences()->SetUnit(true);
    WizardSheetState inch;
    inch.type = kWizardNSided;
    WizardBottomState bottom(inch, Project());
    bottom.Init();
    // For the N-sided job Init leaves the level field empty but already applies the halfway
    // choice, so both segments start at the middle of their boxes.
    EXPECT_EQ(bottom.level, "");
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(PartAt(i).GetSegment().minZ, PartAt(i).GetPartBox().CentreZ(), 0.005) << i;
    bottom.checked = WizardBottomState::kCustom;
    // The field is read in the display unit, so 1 inch becomes 25.4 mm in the segments. A part
    // whose box starts at 25.4 or higher is left alone, which is why the loop below tests the box
    // first.
    bottom.level = "1";
    bottom.Read();
    EXPECT_EQ(bottom.level, "0");
    for (int i = 0; i < 2; ++i)
        if (PartAt(i).GetPartBox().minZ < 25.4)
            EXPECT_NEAR(PartAt(i).GetSegment().minZ, 25.4, 1e-9) << i;
    // The checks above are EXPECT, which carry on after a failure, so the unit is put back even
    // when one of them fails.
    ThePreferences()->SetUnit(false);
    // Next tests level 0: it passes while part 0's block top is above it.
    EXPECT_TRUE(bottom.Next());
    // Once told to skip, the page applies nothing the next time it reads.
    bottom.checked = WizardBottomState::kLowest;
    inch.skipBottomOnce = true;
    // The flag makes this one Read do nothing but clear it, so the bottom stays at 25.4 although
    // the lowest point is now chosen. The second Read finds the flag cleared and applies the
    // choice.
    bottom.Read();
    EXPECT_FALSE(inch.skipBottomOnce);
    EXPECT_NEAR(PartAt(0).GetSegment().minZ, 25.4, 1e-9);
    bottom.Read();
    EXPECT_NEAR(PartAt(0).GetSegment().minZ, PartAt(0).GetPartBox().minZ, 0.005);
    EXPECT_EQ(WizardBottomState::Explanation().rfind("Please set your bottomlevel", 0), 0u);
}

TEST_F(WizardRotary, TheSidesFieldMakesTheCopiesUpTo360)
{
    StartJob(kWizardNSided);
    sheet.type = kWizardNSided;
    struct Case {
        const char* text;
        bool next;
        int parts;
    } cases[] = {{"361", false, 1}, {"100000", false, 1}, {"x", true, 1}, {"1", true, 1}, {"0", true, 1},
                 {"3", true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Going back to one part makes each case independent of the copies made by the one before,
        // so the cases can be put in another order.
        Project().WizardReduceToOnePart();
        WizardSetSidesState sides(sheet, Project());
        sides.sides = c.text;
        // Counting the messages before and after shows that a refused number gives exactly one and
        // an accepted one none. Text that is no number, such as x, is accepted and leaves a single
        // part.
        const std::size_t before = ui.shown().size();
        EXPECT_EQ(sides.Next(), c.next);
        EXPECT_EQ(Model().GetPartCount(), c.parts);
        EXPECT_EQ(ui.shown().size(), before + (c.next ? 0 : 1));
        if (!c.next)
            EXPECT_EQ(ui.shown().back().text, "Please enter an integer between 0 and 360.");
        else
            EXPECT_GT(sheet.sidesHeight, 0.0);
    }
}

TEST_F(WizardRotary, BridgesPutsTheBarOnTheRotationAxisJob)
{
    StartJob(kWizardRotationAxis);
    sheet.type = kWizardRotationAxis;
    WizardRotationAxisState(sheet, Project()).Next();
    WizardBridgesState bridges(sheet, Project());
    // The button is a toggle. The first press adds the bar and changes its own text to the
    // removal, and the second press takes the bar away again.
    EXPECT_EQ(bridges.Press(), kWizBack | kWizNext);
    EXPECT_EQ(Active().GetSupportBlockType(), 2);
    const SegmentBox& s = Active().GetSegment();
    const double size = std::min({0.2 * std::max(s.maxY - s.minY, s.maxZ - s.minZ), s.maxY - s.minY,
                                  s.maxZ - s.minZ});
    EXPECT_DOUBLE_EQ(Active().GetSupportBlock().Leftbridge.size.y, size);
    EXPECT_EQ(bridges.ButtonText(), "Remove Support Blocks");
    bridges.Press();
    EXPECT_EQ(Active().GetSupportBlockType(), 0);
    EXPECT_TRUE(bridges.Next());
}

TEST_F(WizardRotary, BridgesOfNSidedUsesTheSidesAndBackRemovesTheCopies)
{
    StartJob(kWizardNSided);
    sheet.type = kWizardNSided;
    WizardSetSidesState sides(sheet, Project());
    // The field is left as the page fills it, which gives four sides. Next stores the bar size and
    // the height in the sheet, and the bridges page takes them from there, so both pages must
    // share one sheet.
    ASSERT_TRUE(sides.Next());
    ASSERT_EQ(Model().GetPartCount(), 4);
    WizardBridgesState bridges(sheet, Project());
    bridges.Press();
    EXPECT_EQ(PartAt(0).GetSupportBlockType(), 2);
    EXPECT_DOUBLE_EQ(PartAt(0).GetSupportBlock().Leftbridge.size.z, sheet.sidesSupportSize);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(PartAt(i).GetSupportBlockType(), 3) << i;
    // The segment tops must be at the shared height both with the bar and after its removal, so
    // taking the bar away must not fall back to the parts' own tops.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(PartAt(i).GetSegment().maxZ, sheet.sidesHeight, 0.005) << i;
    bridges.Press();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(PartAt(i).GetSupportBlockType(), 0) << i;
        EXPECT_NEAR(PartAt(i).GetSegment().maxZ, sheet.sidesHeight, 0.005) << i;
    }
    // The bar is put on a third time so that Back has both copies and a bar to remove. Back also
    // sets the flag that makes the bottom page skip its next reading.
    bridges.Press();
    bridges.Back();
    EXPECT_EQ(Model().GetPartCount(), 1);
    EXPECT_EQ(Active().GetSupportBlockType(), 0);
    EXPECT_EQ(bridges.ButtonText(), "Add Support Blocks");
    EXPECT_TRUE(sheet.skipBottomOnce);
}

TEST_F(WizardRotary, WriteNCTellsTheMaterialToCut)
{
    StartJob(kWizardRotationAxis);
    sheet.type = kWizardRotationAxis;
    WizardRotationAxisState(sheet, Project()).Next();
    double s[6];
    Project().PartGetSegment(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
    WizardWriteNCState rotary(sheet, Project(), kWizardRotationAxis);
    // The top of the segment is measured from the axis and so is a radius, hence the doubling: a
    // top at 15 asks for a cylinder of 30 in diameter.
    EXPECT_EQ(rotary.SizeText(), FormatText("Cut your material to contain at least a cylinder of size\n\n"
                                            "   ( X, diam. ) = (%2.2f, %2.2f ) mm.\n\nThe workpiece zero point "
                                            "should be set at the left side, exactly on the rotation axis.",
                                            {s[1] - s[0], 2.0 * s[5]}));
    EXPECT_EQ(rotary.Explanation().rfind("The NC program file contains", 0), 0u);
    sheet.type = kWizardNSided;
    WizardWriteNCState sided(sheet, Project(), kWizardNSided);
    const BoundingBox box = PartAt(0).GetPartBox();
    EXPECT_NE(sided.SizeText().find(FormatText("( X, Y, Z) = (%2.2f, %2.2f, %2.2f  ) mm.",
                                               {box.maxX - box.minX, box.maxY - box.minY, box.maxZ - box.minZ})),
              std::string::npos)
        << sided.SizeText();
    EXPECT_EQ(sided.Explanation().rfind("\n\nAfter finishing this wizard", 0), 0u);
    EXPECT_EQ(WizardWriteNCState(sheet, Project(), 0).SizeText(), "");
}

// The wizard's rotation-axis job on the loaded model with every default,
// but for the centring on the axis; the toolpaths calculated.
void WalkRotationAxisDefaults(WizardSheetState& sheet, CProject& project, int centre)
{
    // The pages are driven in the order of the wizard, since later ones rely on what earlier ones
    // set. The bridges page is passed without pressing its button, so no bar is added. An ASSERT
    // here ends only this helper, and the caller has to look for a fatal failure itself.
    WizardWelcomeState welcome(sheet, project, NoScriptWizards());
    welcome.checked = WizardWelcomeState::kRotationAxis;
    ASSERT_EQ(welcome.Next(), kWizardRotationAxis);
    sheet.type = kWizardRotationAxis;
    WizardRotationAxisState axis(sheet, project);
    ASSERT_EQ(axis.Activate(), kWizBack | kWizNext);
    axis.Next();
    WizardRotateOnAxis(sheet, project);
    ASSERT_TRUE(WizardPlacementState(sheet, project, false, nullptr).Leave());
    WizardAdjustAxisState adjust(project);
    adjust.centre = centre;
    adjust.Leave();
    WizardPlacementState scale(sheet, project, true, nullptr);
    ASSERT_TRUE(scale.CheckScale());
    ASSERT_TRUE(scale.Leave());
    WizardCutterState cutter(sheet, project);
    cutter.Init();
    cutter.Next();
    ASSERT_TRUE(WizardBridgesState(sheet, project).Next());
    WizardBottomState bottom(sheet, project);
    bottom.Init();
    ASSERT_TRUE(bottom.Next());
    ASSERT_TRUE(WizardCalculateState(sheet, project).Calculate(0));
}

// A model milled round the axis with the wizard's defaults is cut to its
// own shape: every movement, and every straight move between two of them
// along the axis, round it or both, keeps the cutter outside the model
// turned to each angle on the way; and where the model stands under the cutter the
// cuts are on it, not on a cylinder inside it or in the air around it.
TEST_F(WizardRotary, EveryDefaultMillsTheModelAtEveryAngle)
{
    const struct {
        const char* name;
        std::string stl;
        int centre;
    } cases[] = {
        {"a box", BoxStl(0, 0, 0, 40, 30, 10), 1},
        {"a box beside the axis", BoxStl(-20, 4, 2, 20, 24, 12), 0},
        {"a slab", BoxStl(0, 0, 0, 40, 56, 8), 1},
    };
    // The axis stands high enough above the table for each model to turn.
    GetDefaultPart(&TheDefaultProject)->GetMachine()->SetRotationAxis(true, 60.0);
    // The slab reaches furthest from the axis. Centred, 56 wide and 8 high, its corners turn at
    // sqrt(28^2 + 4^2), about 28.3, well within 60.
    Active().GetMachine()->SetRotationAxis(true, 60.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stl = (folders.dir / "model.stl").string();
        WriteFileBytes(stl, c.stl);
        ASSERT_TRUE(CallBool(33, {Bool(false), Str(stl)}));
        WalkRotationAxisDefaults(sheet, Project(), c.centre);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(Active().UsesRotationAxis());
        Operation& op = First(0);
        const Cutter& cutter = *op.GetCutter();
        // The exact cutter below is built from a radius and a corner radius alone, which cannot
        // describe a conic one.
        ASSERT_FALSE(cutter.IsConic());
        std::vector<Tri> placed;
        // The facets are taken after the part's transformation, so the check uses the model where
        // the wizard placed it and not the coordinates in the file.
        for (std::int64_t k = 0; k < Model().GetGeometry()->GetNumberOfFacets(); ++k) {
            Facet f;
            Active().GetTransformedFacet(k, f);
            Tri t;
            for (int v = 0; v < 3; ++v)
                t.p[v][0] = f.vertex[v].x, t.p[v][1] = f.vertex[v].y, t.p[v][2] = f.vertex[v].z;
            placed.push_back(t);
        }
        CutterAroundAxis exact(CutterProfile::BullNose(cutter.GetDiameter() / 2, op.GetCutterCornerRadius()),
                               placed);
        double ox, oy, nx, ny, nz, na;
        op.GetGridOrigin(&ox, &oy, false, false);
        op.GetNCOffsets(&nx, &ny, &nz, &na);
        const double dx = op.GetGridDistanceX(), dy = op.GetGridDistanceY();
        Toolpath3D_Base& toolpath = *op.GetToolpath();
        int onModel = 0;
        for (std::int64_t i = 0; i < toolpath.GetMovementCount(); ++i) {
            const CUTTERMOVEMENT& m = toolpath.GetMovement(i);
            // A movement is turned into a place around the axis: x less the grid origin is the
            // position along it, y with the angle offset added is the angle, and z is the distance
            // from the axis.
            const AxisPlace here{m.x - ox, m.y + na, m.z};
            // TipRadius is the smallest distance at which the cutter still clears the model. If it
            // is 15 here, a movement at 14.9 is 0.1 too deep and fails.
            ASSERT_LE(exact.TipRadius(here.angle, here.x) - here.radius, 1e-6)
                << "movement " << i << " at " << here.x << " angle " << here.angle << " radius " << here.radius;
            if (i > 0) {
                // Between two movements no more than a gouge, read finely.
                const CUTTERMOVEMENT& b = toolpath.GetMovement(i - 1);
                AxisPlace at = here;
                ASSERT_LE(exact.DeepestOnMove({b.x - ox, b.y + na, b.z}, here, 0.05, 0.5, at), 0.005)
                    << "movement " << i << " at " << at.x << " angle " << at.angle << " radius " << at.radius;
            }
            // A rise before a move, or a descent after one, stands over its
            // neighbour at the height of the move: no cut.
            bool corner = false;
            for (std::int64_t n : {i - 1, i + 1})
                if (n >= 0 && n < toolpath.GetMovementCount()) {
                    const CUTTERMOVEMENT& o = toolpath.GetMovement(n);
                    // Exact comparison is right here, as a pure rise or descent keeps the same x
                    // and y. A movement at 15 next to one at 10 in the same place is such a
                    // corner.
                    corner = corner || (o.x == m.x && o.y == m.y && o.z < m.z);
                }
            if (m.moveType != kMoveRotary || corner)
                continue;
            // A cut goes down to the model, to its layer's bottom or, where
            // no model is near, to the axis (the ball's centre on it).
            double bottom = -op.GetCutterCornerRadius();
            // 0xFFFF means the movement has no layer, so the lower limit stays. Otherwise the
            // bounds must be computed before the bottom is read. With a corner radius of 3 and a
            // layer bottom at 5 the limit is 5; without a layer it is -3.
            if (m.layer != 0xFFFF) {
                toolpath.ComputeLayerBounds(m.layer);
                bottom = std::max(bottom, toolpath.GetLayerBottom());
            }
            // This is the opposite check to the gouge tests: the cutter may not stay too high
            // either. The model is searched one grid step around the place, because a cut may be
            // held up by a neighbouring high point.
            EXPECT_LE(m.z, std::max(exact.HighestTipRadiusWithin(here.angle, here.x, dx, dy), bottom) + 0.05)
                << "movement " << i << " at " << here.x << " angle " << here.angle << " layer " << m.layer;
            onModel += exact.TipRadius(here.angle, here.x) > 0.0;
        }
        // Without this count, an empty toolpath or one that never meets the model would pass the
        // checks in the loop.
        EXPECT_GT(onModel, 100);
    }
}

TEST_F(WizardRotary, BackToWelcomeStartsTheJobAfresh)
{
    StartJob(kWizardNSided);
    // The second start must replace the first job's part and not add to it. The unnumbered name
    // shows that the remaining part is a fresh first part.
    StartJob(kWizardNSided);
    ASSERT_EQ(Model().GetPartCount(), 1);
    EXPECT_EQ(Active().GetName(), "Part set by wizard");
}

TEST_F(WizardRotary, NSidedCalculatesEveryPartAndWritesOneProgramWithoutTheChainQuestion)
{
    StartJob(kWizardNSided);
    sheet.type = kWizardNSided;
    WizardSetSidesState sides(sheet, Project());
    sides.sides = "2";
    ASSERT_TRUE(sides.Next());
    ASSERT_EQ(Model().GetPartCount(), 2);
    WizardCalculateState calculate(sheet, Project());
    EXPECT_TRUE(calculate.Calculate(0));
    EXPECT_FALSE(sheet.needsCalculation);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ReadInt(i, 0, 271), 1) << i;
    // Both values of the setting are tried, since writing must neither ask a question nor leave
    // the setting changed in either case.
    for (int own : {0, 1}) {
        SCOPED_TRACE(own);
        ASSERT_EQ(SetInt(0, 0, 3010, own), 0);
        WizardWriteNCState write(sheet, Project(), kWizardNSided);
        // Each pass has its own file name, so a file written by the first cannot satisfy the
        // existence check of the second.
        const std::string path = (folders.dir / ("sides" + std::to_string(own) + ".nc")).string();
        Project().SetStandardNCOutputFile(path);
        const std::size_t before = ui.shown().size();
        EXPECT_TRUE(write.Write(0));
        EXPECT_EQ(ui.shown().size(), before);
        EXPECT_TRUE(std::filesystem::exists(write.firstFile));
        // The project's own choice is back.
        double now = -1.0;
        EXPECT_EQ(Project().GetProjectValueDouble(0, 0, 3010, &now), 0);
        EXPECT_EQ(now, own);
    }
}

} // namespace
} // namespace kxtest
