// The Subjects dialog apart from its window: how the selected operations'
// entries merge into the boxes, what a box writes back, which boxes the
// selection allows, the lamps, and what OK writes into the view.
#include <gtest/gtest.h>

#include "dialogs/project/ViewSubjects.h"
#include "model/Cutter.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace {

using namespace kx;

// Checks the way of a view's settings through the Subjects dialog and back. ViewSubjects copies
// the visibility of each operation's drawings into its items; MergeSelection condenses the
// selected items into one state per box, ApplyToSelection spreads changed boxes over the selected
// items, and Apply writes the result into the view. Until Apply runs, the drawings keep their old
// settings. The fixture's part has one operation of each kind, because the kind decides which
// subjects an operation has at all.
TEST(MergeSubjectState, FirstEntrySetsADifferingOneMixesAnAbsentOneIsIgnored)
{
    // The number 2 has two meanings here: as an entry it says that the operation lacks the
    // subject, as a state it says that the operations differ. A state of -1 means that no entry
    // has been found yet.
    const struct {
        int state, entry, merged;
    } cases[] = {
        {-1, 0, 0}, {-1, 1, 1}, {-1, 2, -1}, // the first entry that exists sets the state
        {0, 0, 0},  {1, 1, 1},               // agreeing entries keep it
        {0, 1, 2},  {1, 0, 2},               // differing ones make it mixed
        {0, 2, 0},  {1, 2, 1},               // an absent subject changes nothing
        {2, 0, 2},  {2, 1, 2},  {2, 2, 2},   // mixed stays mixed
    };
    for (const auto& c : cases) {
        int state = c.state;
        MergeSubjectState(state, c.entry);
        EXPECT_EQ(state, c.merged) << c.state << " + " << c.entry;
    }
}

TEST(LampImage, LitWhenTickedRedWithACrossWhenInvalid)
{
    // The first argument is the tick, the second the validity. A valid item uses images 1 and 2,
    // an invalid one 7 and 8, the higher of each pair when ticked.
    EXPECT_EQ(LampImage(false, true), 1);
    EXPECT_EQ(LampImage(true, true), 2);
    EXPECT_EQ(LampImage(false, false), 7);
    EXPECT_EQ(LampImage(true, false), 8);
    // No operation counts as valid, so an item without one gets no red lamp.
    EXPECT_TRUE(IsItemValid(nullptr));
}

// A part with a 3D, a 2D and a bitmap operation, in that order.
class ViewSubjectsOfPart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The project already brings the 3D operation. The order is asserted because the tests
        // address operations by index and cast their drawings to the class of that kind; a failed
        // assertion here keeps the test body from running.
        part->AddOperation2D(&cutter);
        part->AddOperationBitmap(&cutter);
        ASSERT_EQ(part->GetNumberOfOperations(), 3);
        ASSERT_EQ(part->GetOperation(0)->GetKind(), OperationKind_3D);
        ASSERT_EQ(part->GetOperation(1)->GetKind(), OperationKind_2D);
        ASSERT_EQ(part->GetOperation(2)->GetKind(), OperationKind_Bitmap);
    }
    // The second scene is the one edited, which leaves the first to show that other views stay as
    // they are.
    Drawing_Scene& View() { return *part->GetDrawingScene(1); }
    Drawing_Operation_Base& Group(int i) { return View().GetOperationDrawing(i); }
    static void Select(ViewSubjects& subjects, std::initializer_list<int> selected)
    {
        for (SubjectItem& item : subjects.items)
            item.selected = false;
        for (int i : selected)
            subjects.items[i].selected = true;
        // The boxes do not follow the selection by themselves, so the states have to be merged
        // again after each change of it.
        subjects.MergeSelection();
    }

    // The project gets the addresses of machine and cutter, so both have to be declared before it.
    // They are then built earlier and destroyed later.
    MillingMachine machine;
    Cutter cutter;
    KxProject project{"", "part", "operation", &machine, &cutter, false, nullptr};
    Part* part = project.GetPart(0);
};

TEST_F(ViewSubjectsOfPart, EntriesFollowTheKindOfEachOperation)
{
    Group(0).GetZGridDrawing().SetVisible(true);
    Group(0).GetToolpathDrawing().SetVisible(false);
    static_cast<Drawing_Operation&>(Group(0)).GetSegmentDrawing().SetTranslucent(true);
    Group(1).SetVisible(false);
    static_cast<Drawing_Operation2D&>(Group(1)).GetContourDrawing().SetVisible(true);
    static_cast<Drawing_OperationBitmap&>(Group(2)).GetBitmapDrawing().SetVisible(false);
    // The constructor reads the drawings, so their visibility has to be set before this line.
    const ViewSubjects subjects(View());
    ASSERT_EQ(subjects.items.size(), 3u);
    const SubjectItem &solid = subjects.items[0], &outline = subjects.items[1], &picture = subjects.items[2];
    EXPECT_EQ(solid.name, part->GetOperation(0)->GetName());
    EXPECT_TRUE(solid.ticked);
    EXPECT_FALSE(outline.ticked);
    // Every item starts selected; the 2D operation's lamp has no operation.
    for (const SubjectItem& item : subjects.items)
        EXPECT_TRUE(item.selected);
    EXPECT_EQ(solid.operation, part->GetOperation(0));
    EXPECT_EQ(outline.operation, nullptr);
    EXPECT_EQ(picture.operation, part->GetOperation(2));

    // Plain numbers stand for subjects the test has set or the kind lacks, with 2 for lacking. The
    // rest are compared with what the drawings report, so the test does not depend on their
    // default settings.
    const std::array<int, kSubjectCount> expected[] = {
        // contours, bitmaps, Z-grids, rendered, toolpaths, simulations, sub-segments, translucent
        {2, 2, 1, Group(0).GetRenderedZGridDrawing().IsVisible(), 0, Group(0).GetSimulationDrawing().IsVisible(),
         static_cast<Drawing_Operation&>(Group(0)).GetSegmentDrawing().IsVisible(), 1},
        {1, 2, Group(1).GetZGridDrawing().IsVisible(), Group(1).GetRenderedZGridDrawing().IsVisible(),
         Group(1).GetToolpathDrawing().IsVisible(), Group(1).GetSimulationDrawing().IsVisible(), 2, 2},
        {2, 0, Group(2).GetZGridDrawing().IsVisible(), Group(2).GetRenderedZGridDrawing().IsVisible(),
         Group(2).GetToolpathDrawing().IsVisible(), Group(2).GetSimulationDrawing().IsVisible(),
         static_cast<Drawing_Operation&>(Group(2)).GetSegmentDrawing().IsVisible(),
         static_cast<Drawing_Operation&>(Group(2)).GetSegmentDrawing().IsTranslucent()},
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(subjects.items[i].entries, expected[i]) << "operation " << i;
    // Until the selection is merged the boxes are off.
    for (int state : subjects.states)
        EXPECT_EQ(state, 0);
}

TEST_F(ViewSubjectsOfPart, DifferingZGridsShowMixedAndAClickSetsThemForBoth)
{
    Group(0).GetZGridDrawing().SetVisible(true);
    Group(1).GetZGridDrawing().SetVisible(false);
    Group(0).GetToolpathDrawing().SetVisible(true);
    Group(1).GetToolpathDrawing().SetVisible(false);
    ViewSubjects subjects(View());
    Select(subjects, {0, 1});
    // One operation shows its grid and the other does not, so 1 and 0 merge to mixed.
    EXPECT_EQ(subjects.states[kSubjectZGrids], kSubjectMixed);
    EXPECT_EQ(subjects.states[kSubjectToolpaths], kSubjectMixed);
    // Only the 2D operation has contours, only the 3D one sub-segments.
    EXPECT_EQ(subjects.states[kSubject2DContours], subjects.items[1].entries[kSubject2DContours]);
    EXPECT_EQ(subjects.states[kSubjectSubsegments], subjects.items[0].entries[kSubjectSubsegments]);

    // The first click on the mixed box unticks it, the second ticks it.
    for (const int box : {0, 1}) {
        SCOPED_TRACE(box);
        subjects.states[kSubjectZGrids] = box;
        // Only the items change here. The toolpath box is still mixed and therefore has no value
        // to spread, so the entries 1 and 0 survive.
        subjects.ApplyToSelection();
        EXPECT_EQ(subjects.items[0].entries[kSubjectZGrids], box);
        EXPECT_EQ(subjects.items[1].entries[kSubjectZGrids], box);
        // The other mixed box leaves each operation as it was, and a
        // subject a kind lacks stays absent.
        EXPECT_EQ(subjects.items[0].entries[kSubjectToolpaths], 1);
        EXPECT_EQ(subjects.items[1].entries[kSubjectToolpaths], 0);
        EXPECT_EQ(subjects.items[0].entries[kSubject2DContours], kSubjectAbsent);
        EXPECT_EQ(subjects.items[1].entries[kSubjectSubsegments], kSubjectAbsent);
        // The unselected bitmap operation is not touched.
        EXPECT_EQ(subjects.items[2].entries[kSubjectZGrids], static_cast<int>(Group(2).GetZGridDrawing().IsVisible()));
        subjects.MergeSelection();
        // Merging the items again gives the box value back, as both entries now agree.
        EXPECT_EQ(subjects.states[kSubjectZGrids], box);
    }
    // Writes the entries of the last pass, with the box at 1, so both grids become visible, also
    // the one that was hidden at the start.
    subjects.Apply();
    EXPECT_TRUE(Group(0).GetZGridDrawing().IsVisible());
    EXPECT_TRUE(Group(1).GetZGridDrawing().IsVisible());
    EXPECT_TRUE(Group(0).GetToolpathDrawing().IsVisible());
    EXPECT_FALSE(Group(1).GetToolpathDrawing().IsVisible());
}

TEST_F(ViewSubjectsOfPart, TheSelectedKindsEnableTheBoxesOfTheirSubjects)
{
    // One selected operation that has the subject is enough to enable its box. With the 3D and the
    // 2D operation selected, contours come from one and sub-segments from the other. An empty
    // selection disables all three.
    const struct {
        std::initializer_list<int> selected;
        bool contours, bitmaps, subsegments;
    } cases[] = {
        {{0}, false, false, true},     {{1}, true, false, false},    {{2}, false, true, true},
        {{0, 1}, true, false, true},   {{1, 2}, true, true, true},   {{}, false, false, false},
    };
    ViewSubjects subjects(View());
    for (const auto& c : cases) {
        Select(subjects, c.selected);
        const ViewSubjectsEnabled enabled = subjects.Enabled();
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.selected)));
        EXPECT_EQ(enabled.contours2D, c.contours);
        EXPECT_EQ(enabled.bitmaps, c.bitmaps);
        EXPECT_EQ(enabled.subsegments, c.subsegments);
        // Simulations do not depend on the selection: the box stays enabled even when nothing is
        // selected.
        EXPECT_TRUE(enabled.simulations);
        // Only 2D operations selected: no sub-segments, so no translucency.
        if (!c.subsegments) {
            EXPECT_FALSE(enabled.subsegmentsTranslucent);
        }
    }
}

TEST_F(ViewSubjectsOfPart, TranslucencyOfSubSegmentsOnlyWhileTheyAreShown)
{
    // Hidden before ViewSubjects is built, so that the merged sub-segment box starts at 0.
    static_cast<Drawing_Operation&>(Group(0)).GetSegmentDrawing().SetVisible(false);
    ViewSubjects subjects(View());
    Select(subjects, {0});
    EXPECT_FALSE(subjects.Enabled().subsegmentsTranslucent);
    subjects.states[kSubjectSubsegments] = 1;
    subjects.ApplyToSelection();
    // The answer follows the box while the dialog is open; Apply has not run and the drawing is
    // still hidden.
    EXPECT_TRUE(subjects.Enabled().subsegmentsTranslucent);
}

TEST_F(ViewSubjectsOfPart, QualifyingBoxesFollowTheirSubjects)
{
    ViewSubjects subjects(View());
    for (const bool on : {false, true}) {
        // These three belong to the view as a whole, so no operation has to be selected or merged
        // for them.
        subjects.scene.rendered = subjects.scene.wireframe = subjects.scene.segment = on;
        const ViewSubjectsEnabled enabled = subjects.Enabled();
        EXPECT_EQ(enabled.downwardFaces, on);
        EXPECT_EQ(enabled.removeHiddenLines, on);
        EXPECT_EQ(enabled.segmentTranslucent, on);
    }
}

TEST_F(ViewSubjectsOfPart, InvalidParametersLightTheLampRed)
{
    Operation_Base* solid = part->GetOperation(0);
    // An operation without a name is not valid, which is the shortest way to an invalid one.
    solid->SetName("");
    ASSERT_FALSE(solid->IsValid());
    const ViewSubjects subjects(View());
    ASSERT_EQ(subjects.items[0].operation, solid);
    // The item holds the operation itself and no copy of its validity, so the lamp is worked out
    // from the operation when asked.
    EXPECT_FALSE(IsItemValid(subjects.items[0].operation));
    EXPECT_EQ(LampImage(true, IsItemValid(subjects.items[0].operation)), 8);
    EXPECT_EQ(LampImage(false, IsItemValid(subjects.items[0].operation)), 7);
}

TEST_F(ViewSubjectsOfPart, OKWritesTheViewAndEveryOperation)
{
    ViewSubjects subjects(View());
    subjects.scene.title = "Top";
    subjects.scene.showTitle = true;
    subjects.scene.wireframe = true;
    subjects.scene.removeHiddenLines = true;
    subjects.scene.rendered = false;
    subjects.scene.segmentTranslucent = true;
    subjects.scene.workingArea = true;
    subjects.items[0].ticked = false;
    subjects.items[1].ticked = true;
    // Select merges and so overwrites the states; the boxes can only be set after it.
    Select(subjects, {0, 2});
    subjects.states[kSubjectSubsegmentsTranslucent] = 1;
    subjects.states[kSubjectSimulations] = 1;
    subjects.states[kSubjectBitmaps] = 0;
    // The order matters: first the boxes go into the selected items, then the items go into the
    // view. Apply alone would write the entries as they were read.
    subjects.ApplyToSelection();
    subjects.Apply();
    // The title entered in the dialog is stored as the name of the scene.
    EXPECT_EQ(View().GetName(), "Top");
    EXPECT_TRUE(View().GetTitleDrawing().IsVisible());
    EXPECT_TRUE(View().GetGeometryWireframeDrawing().IsVisible());
    EXPECT_TRUE(View().GetGeometryWireframeDrawing().GetRemoveHiddenLines());
    EXPECT_FALSE(View().GetGeometryRenderedDrawing().IsVisible());
    EXPECT_TRUE(View().GetSegmentDrawing().IsTranslucent());
    EXPECT_TRUE(View().GetWorkingAreaDrawing().IsVisible());
    EXPECT_FALSE(Group(0).IsVisible());
    // Operation 1 is not selected, yet its tick is written. Ticks belong to the items, and only
    // the boxes go by the selection.
    EXPECT_TRUE(Group(1).IsVisible());
    EXPECT_TRUE(static_cast<Drawing_Operation&>(Group(0)).GetSegmentDrawing().IsTranslucent());
    EXPECT_TRUE(static_cast<Drawing_Operation&>(Group(2)).GetSegmentDrawing().IsTranslucent());
    EXPECT_TRUE(Group(0).GetSimulationDrawing().IsVisible());
    EXPECT_TRUE(Group(2).GetSimulationDrawing().IsVisible());
    EXPECT_FALSE(static_cast<Drawing_OperationBitmap&>(Group(2)).GetBitmapDrawing().IsVisible());
    // The other views are not touched.
    EXPECT_NE(part->GetDrawingScene(0)->GetName(), "Top");
}

TEST_F(ViewSubjectsOfPart, ARotaryPartsSimulationsAreDisabledAndNeverWritten)
{
    machine.SetRotationAxis(true, 0.0);
    // The machine has to offer the rotation axis and the part has to use it. Both are set before
    // ViewSubjects is built.
    part->SetAxesUsed(true, false);
    ASSERT_TRUE(part->UsesRotationAxis());
    for (int i = 0; i < 3; ++i)
        Group(i).GetSimulationDrawing().SetVisible(true);
    ViewSubjects subjects(View());
    // All items are selected from the start, so this merge takes in the three operations.
    subjects.MergeSelection();
    // Shown in the view, yet the box starts off and cannot be changed.
    EXPECT_EQ(subjects.states[kSubjectSimulations], 0);
    EXPECT_FALSE(subjects.Enabled().simulations);
    // The box stands at 0 and all operations are selected, so an ordinary subject would now be
    // switched off everywhere. For a rotary part the simulations have to be left out of this way
    // back, or pressing OK would hide them.
    subjects.ApplyToSelection();
    subjects.Apply();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Group(i).GetSimulationDrawing().IsVisible()) << i;
}

} // namespace
