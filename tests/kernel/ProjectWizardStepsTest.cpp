// The wizard's steps on the project object: the wizard's part made from the
// default part, its reset, and the placement applied as the part sheet does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ProjectObjectFixture.h"
#include "dialogs/operation/OperationSheetState.h"
#include "dialogs/part/PartSheetState.h"
#include "kernel/Project.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kxtest {
namespace {

// Reaches past the fixture's numbered calls to the C++ objects themselves, so that a test can run
// one wizard step directly and read the part it leaves. The accessors walk from the object to the
// project, its model and the active part afresh on each call, so after a rebuild or a restart they
// give the part now in place, where a kept reference could be to the old one.
class WizardSteps : public ProjectObject {
protected:
    CProject& Project() { return *static_cast<CProject*>(object); }
    KxProject& Model() { return *Project().ModelProject(); }
    Part& Active() { return *Model().GetActivePart(); }
    // Names come in index order, so comparing the vector checks the count, the order and the names
    // at once.
    std::vector<std::string> PartNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < Model().GetPartCount(); ++i)
            names.push_back(Model().GetPart(i)->GetName());
        return names;
    }
};

TEST_F(WizardSteps, ANewJobReplacesTheOnlyPartByTheWizardsPart)
{
    NewProjectOnRamp();
    // A name of its own marks the old part: had the step kept it, "x" would still be in the list.
    ASSERT_TRUE(Active().SetName("x"));
    Project().WizardRebuildFromDefaultPart();
    EXPECT_EQ(PartNames(), std::vector<std::string>{"Part set by wizard"});
    EXPECT_EQ(Model().GetActivePartIndex(), 0);
    ASSERT_EQ(Active().GetNumberOfOperations(), 1);
    EXPECT_EQ(Active().GetOperation(0)->GetName(), "Operation for part set by Wizard.");
    for (int scene = 0; scene < 4; ++scene)
        EXPECT_TRUE(Active().AreAllOperationsShown(scene)) << scene;
}

TEST_F(WizardSteps, ANewJobBesideSeveralPartsIsTheLastAndActive)
{
    NewProjectOnRamp();
    Project().AddPart();
    Project().AddPart();
    ASSERT_EQ(Model().GetPartCount(), 3);
    // Moves the active index to 0 so that the 3 expected below has to come from the rebuild and
    // cannot be left over from AddPart.
    Project().setActivePart(0);
    const std::vector<std::string> before = PartNames();
    Project().WizardRebuildFromDefaultPart();
    std::vector<std::string> want = before;
    // With several parts nothing is replaced: the three stay in their order at 0 to 2 and the
    // wizard's part is appended at index 3.
    want.push_back("Part set by wizard");
    EXPECT_EQ(PartNames(), want);
    EXPECT_EQ(Model().GetActivePartIndex(), 3);
}

TEST_F(WizardSteps, ResetReturnsThePartAndItsFirstOperationToTheStartingState)
{
    NewProjectOnRamp();
    // Both this reference and the one to the first operation are read again after the reset, so
    // the test relies on the reset changing the two objects in place rather than making new ones.
    Part& part = Active();
    // The values set from here on differ from the starting state, such as scale X 2 against 1 or
    // start rate 20 against 50, so that a setting the reset skips shows up in the table.
    part.SetRotation(10.0, 20.0, 30.0);
    part.SetScale(2.0, 3.0, 4.0);
    part.SetMirror(true, false, true);
    part.SetInverseMilling(true);
    part.SetAmbientLevel(2, 7.0);
    part.SetSegmentRange(1, 1.0, 1.0, 0.2, 5.0, 5.0, 0.8, 0.0, 360.0);
    // Two more beside the first make three; the reset has to remove these and keep operation 0.
    part.AddOperation3D(nullptr);
    part.AddOperation3D(nullptr);
    ASSERT_EQ(part.GetNumberOfOperations(), 3);
    auto& first = static_cast<Operation&>(*part.GetOperation(0));
    // The cast above checks nothing at run time, so the kind is asserted before the setters are
    // used through it.
    ASSERT_EQ(first.GetKind(), OperationKind_3D);
    first.SetAmbientSize(0, 1.0, 1.0, 1.0, 1.0);
    first.SetSkipAmbient(1);
    first.SetSkipAmbientIgnoreEnclosed(true);
    first.SetDirection(1);
    first.SetColletDiameter(true);
    first.SetUseRoughingLayers(true);
    first.SetFreeMovementHeight(12.0);
    first.SetCheckForVerticalPlanes(true);
    first.SetStartRate(20);
    first.SetPlungeRate(30);

    Project().WizardResetActivePart();

    // Starts at values the table does not expect, so a getter that wrote nothing would fail
    // against method 1 and size 3.0.
    int borderMethod = -1;
    double border[4] = {0, 0, 0, 0};
    first.GetBordersize(&borderMethod, &border[0], &border[1], &border[2], &border[3]);
    // Taken after the reset, because scale and rotation change the part's box: the segment must
    // match the box of the part as it is now.
    const BoundingBox box = part.GetPartBox();
    // Flags and integers are widened to double so that one table and one comparison serve them
    // beside the real values; numbers this small convert exactly.
    struct Case {
        const char* what;
        double got, want;
    } cases[] = {
        {"operations", double(part.GetNumberOfOperations()), 1},
        {"rotation X", part.GetRotationX(), 0}, {"rotation Y", part.GetRotationY(), 0},
        {"rotation Z", part.GetRotationZ(), 0}, {"scale X", part.GetScaleX(), 1},
        {"scale Y", part.GetScaleY(), 1}, {"scale Z", part.GetScaleZ(), 1},
        {"mirror X", double(part.GetMirrorX()), 0}, {"mirror Z", double(part.GetMirrorZ()), 0},
        {"inverse milling", double(part.GetInverseMilling()), 0},
        {"ambient level method", double(part.GetAmbientLevelMethod()), 0},
        {"operations type", double(part.GetStoredOperationsType()), 0},
        {"segment method", double(part.GetSegmentMethod()), 0},
        {"segment min X is the box", part.GetSegment().minX, box.minX},
        {"segment max Z is the box", part.GetSegment().maxZ, box.maxZ},
        {"support block", double(part.GetSupportBlockType()), 0},
        {"border method", double(borderMethod), 1}, {"border start X", border[0], 3.0},
        {"border end Y", border[3], 3.0}, {"own segment", double(first.GetSegmentMethod()), 0},
        {"skip ambient", double(first.GetSkipAmbient()), 0},
        {"skip enclosed", double(first.GetSkipAmbientIgnoreEnclosed()), 0},
        {"direction", double(first.GetDirection()), 0},
        {"collet", double(first.GetColletDiameter()), 0},
        {"roughing layers", double(first.GetUseRoughingLayers()), 0},
        {"free movement height", first.GetFreeMovementHeight(), 5.0},
        {"vertical planes", double(first.GetCheckForVerticalPlanes()), 0},
        {"start rate", double(first.GetStartRate()), 50}, {"plunge rate", double(first.GetPlungeRate()), 100},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.got, c.want) << c.what;
}

TEST_F(WizardSteps, ScaleIsTheTypedValuesWhateverUniformWas)
{
    NewProjectOnRamp();
    Active().SetScale(3.0, 3.0, 3.0);
    Project().WizardSetPartScale(2.0, 2.0, 2.0);
    EXPECT_DOUBLE_EQ(Active().GetScaleX(), 2.0);
    EXPECT_DOUBLE_EQ(Active().GetScaleY(), 2.0);
    EXPECT_DOUBLE_EQ(Active().GetScaleZ(), 2.0);
    // Three different values after a uniform scale: if the axes were still tied together, Y and Z
    // would follow X to 2.
    Project().WizardSetPartScale(2.0, 4.0, 0.5);
    EXPECT_DOUBLE_EQ(Active().GetScaleY(), 4.0);
    EXPECT_DOUBLE_EQ(Active().GetScaleZ(), 0.5);
    // The box includes the scale: the ramp is 10 long in Y, and 10 times 4 gives 40.
    EXPECT_DOUBLE_EQ(Active().GetPartBox().SizeY(), 40.0);
}

// The wizard's rotation must leave the part as the part sheet does when the
// user types the angles on its Transform page and applies.
TEST_F(WizardSteps, RotationGivesWhatTheSheetsApplyGives)
{
    struct Case {
        int segmentMethod; // the part's, before the rotation
        int supportType;
    } cases[] = {{0, 0}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segmentMethod);
        // Run once for each of the two routes, so that both start from the same part. The segment
        // is drawn in by 1 on the four X and Y sides and keeps the full Z range, which makes it
        // differ from the part's box.
        auto prepare = [&] {
            NewProjectOnRamp();
            Part& part = Active();
            const BoundingBox box = part.GetPartBox();
            part.SetSegmentRange(c.segmentMethod, box.minX + 1.0, box.minY + 1.0, box.minZ, box.maxX - 1.0,
                                 box.maxY - 1.0, box.maxZ, 0.0, 360.0);
            part.SetSupportBlock(c.supportType, nullptr, nullptr, nullptr, nullptr, true);
        };
        prepare();
        Project().WizardSetPartRotation(90.0, 0.0, 90.0);
        const Part& wizard = Active();
        // The results are copied out as values here, since the restart below ends the life of the
        // part that the reference names.
        const SegmentBox wizardSegment = wizard.GetSegment();
        const BoundingBox wizardBox = wizard.GetPartBox();
        const double wizardRotation[3] = {wizard.GetRotationX(), wizard.GetRotationY(), wizard.GetRotationZ()};
        const int wizardSupport = wizard.GetSupportBlockType();

        Restart();
        prepare();
        {
            // The inner block ends the sheet before the part is read and before the next restart.
            PartSheetState sheet(Active(), nullptr, false, CurrentDisplayUnits());
            // Angles go in as text, as typed. The middle one is left untouched, which matches the
            // 0.0 given to the wizard.
            sheet.Transform().rotation[0] = "90";
            sheet.Transform().rotation[2] = "90";
            // Asserted step by step: if the page refused the entry, the comparison below would be
            // with a part that was never rotated.
            ASSERT_TRUE(sheet.Transform().Leave());
            ASSERT_TRUE(sheet.Apply());
        }
        const Part& sheetPart = Active();
        EXPECT_DOUBLE_EQ(wizardRotation[0], sheetPart.GetRotationX());
        EXPECT_DOUBLE_EQ(wizardRotation[2], sheetPart.GetRotationZ());
        EXPECT_DOUBLE_EQ(wizardRotation[1], 0.0);
        // Sizes and segment limits are computed from the rotated shape, so the two routes may
        // differ by rounding; the angles above are stored values and get the tighter comparison.
        EXPECT_NEAR(wizardBox.SizeZ(), sheetPart.GetPartBox().SizeZ(), 1e-9);
        EXPECT_NEAR(wizardSegment.minX, sheetPart.GetSegment().minX, 1e-9);
        EXPECT_NEAR(wizardSegment.maxY, sheetPart.GetSegment().maxY, 1e-9);
        EXPECT_NEAR(wizardSegment.maxZ, sheetPart.GetSegment().maxZ, 1e-9);
        EXPECT_EQ(wizardSupport, sheetPart.GetSupportBlockType());
        Restart();
    }
}

TEST_F(WizardSteps, ShowOperationsShowsThemInOneViewOnly)
{
    NewProjectOnRamp();
    // Hides the operations first, so that view 2 has to be turned on by the step and view 0 shows
    // that the step went no further.
    Active().SetOperationsShown(false, -1, nullptr);
    Project().WizardShowOperations(2);
    EXPECT_TRUE(Active().AreAllOperationsShown(2));
    EXPECT_TRUE(Active().AreNoOperationsShown(0));
}

} // namespace
} // namespace kxtest
