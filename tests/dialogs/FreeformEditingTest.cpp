// The freeform segment's editing rules without a window: polygons drawn
// point by point, shapes, deletions, refused clicks, the undo list.
#include <gtest/gtest.h>

#include <vector>

#include "dialogs/project/FreeformSegmentValues.h"
#include "dialogs/project/SetSegmentValues.h"
#include "dialogs/sideview/FreeformEditing.h"
#include "geometry/Polygon2D.h"

namespace {

using namespace kx;

// The dialog's side: the reference box 0..100 x 0..100, questions answered
// as told, messages and beeps counted.
class Host : public IFreeformDialog {
public:
    // values is given the address of reference before the box is set. That works because reference
    // is declared, and so constructed, ahead of values, and because the rules look at the box when
    // asked: a test may still change it later, as the one with the width of 80 does.
    explicit Host(FreeformSegment& segment) : segment(segment), values(segment, &reference)
    {
        reference.Set(0, 0, 0, 100, 100, 50, 0, 360, false);
    }
    // Placing and clamping go to the real rules, not to canned answers, so the tests see the
    // limits of the reference box.
    bool CanPlacePoint(double x, double y) override { return values.CanPlacePoint(x, y); }
    void ClampPoint(double& x, double& y) override { values.ClampPoint(x, y); }
    // A copy, when given, is written into the same segment object, so references to the segment
    // stay valid. Without one there is nothing to do, as this host has no texts.
    void UpdateBoundaryTexts(const FreeformSegment* copy) override
    {
        if (copy)
            segment.CopyFrom(*copy);
    }
    void UpdateButtons() override { ++buttonUpdates; }
    bool VerticalEdgesAllowed() const override { return true; }
    // Returns the prepared answer, true for OK and false for Cancel, and keeps the id so that a
    // test can tell which question came up and how often.
    bool Ask(int id) override
    {
        asked.push_back(id);
        return answer;
    }
    void Tell(int id) override { told.push_back(id); }
    void Beep() override { ++beeps; }

    FreeformSegment& segment;
    FreeformSegment reference;
    FreeformSegmentValues values;
    bool answer = true;
    std::vector<int> asked, told;
    int beeps = 0, buttonUpdates = 0;
};

// A top view at 2 pixels per millimetre: pixel (100, 100) is the model
// point (50, 50), y up.
class FreeformEditingTest : public ::testing::Test {
protected:
    // The segment gets its box and its freeform flag before the editing is built, because the
    // editing takes its first undo copy at construction. The view has to be set before the first
    // pointer event, as it turns pixels into millimetres: x = 50 + (px - 100) / 2 and y = 50 - (py
    // - 100) / 2.
    FreeformEditingTest()
    {
        segment.Set(0, 0, 0, 100, 100, 50, 0, 360, false);
        segment.SetFreeform(true);
        editing = std::make_unique<FreeformEditing>(host, segment);
        SideViewMapping m;
        m.Update(kSideTop, 2.0, Point3D(50, 50, 25), 0, 0, 200, 200);
        editing->SetView(m, {0, 0, 200, 200});
    }
    // The move without a button comes first, as with a real mouse, so that the editing knows what
    // lies under the pointer when the press arrives.
    void Click(ScreenPoint p)
    {
        editing->Move(p, false);
        editing->LeftDown(p);
        editing->LeftUp();
    }
    // Leaves a polygon with the corners (30, 30), (70, 30) and (50, 70) in millimetres, in this
    // order, and the polyline tool still selected. The right button ends the drawing and drops the
    // rubber point that follows the pointer, so three points remain.
    void Triangle()
    {
        editing->SetMouseTool(FreeformEditing::kNewPolyline);
        Click({60, 140});
        Click({140, 140});
        Click({100, 60});
        editing->RightDown();
    }
    // Shift is passed with the move while the button is down, the step that shapes the figure.
    void Drag(ScreenPoint from, ScreenPoint to, bool shift = false)
    {
        editing->Move(from, false);
        editing->LeftDown(from);
        editing->Move(to, true, shift);
        editing->LeftUp();
    }

    // The order matters: host refers to segment, and editing is built on both, so editing is
    // declared last and destroyed first.
    FreeformSegment segment;
    Host host{segment};
    std::unique_ptr<FreeformEditing> editing;
};

TEST_F(FreeformEditingTest, ThreeClicksAndTheRightButtonMakeATriangle)
{
    EXPECT_EQ(host.values.DefaultButton(editing->IsDrawing()), FreeformSegmentValues::kCancelButton);
    Triangle();
    ASSERT_EQ(segment.GetNumPolygons(), 1);
    EXPECT_EQ(segment.GetPolygon(0)->GetCount(), 3);
    EXPECT_FALSE(editing->IsDrawing());
    EXPECT_TRUE(host.asked.empty());
    EXPECT_EQ(host.values.DefaultButton(editing->IsDrawing()), FreeformSegmentValues::kOkButton);
    EXPECT_NEAR(segment.GetPolygon(0)->GetPoint(2)->y, 70.0, 1e-9) << "y runs up";
}

TEST_F(FreeformEditingTest, TwoRealPointsAskBeforeTheRightButtonDeletesThem)
{
    editing->SetMouseTool(FreeformEditing::kNewPolyline);
    Click({60, 140});
    Click({140, 140});
    // While a polygon is being drawn Cancel stays the default button, even with points already
    // set.
    EXPECT_EQ(host.values.DefaultButton(editing->IsDrawing()), FreeformSegmentValues::kCancelButton);
    host.answer = false;
    editing->RightDown();
    EXPECT_EQ(host.asked, std::vector<int>{795});
    EXPECT_TRUE(editing->IsDrawing()) << "Cancel goes on drawing";
    Click({100, 60});
    editing->RightDown();
    // Three points show that the first two outlived the refused question.
    EXPECT_EQ(segment.GetPolygon(0)->GetCount(), 3);
    // Two points again, and OK this time.
    Click({20, 20});
    Click({40, 20});
    host.answer = true;
    editing->RightDown();
    EXPECT_EQ(segment.GetNumPolygons(), 1);
    EXPECT_FALSE(editing->IsDrawing());
}

TEST_F(FreeformEditingTest, DeletingAPointOfATriangleAsksAndOKDeletesTheTriangle)
{
    Triangle();
    editing->SetMouseTool(FreeformEditing::kDeletePoint);
    host.answer = true;
    // One pixel off the corner at (60, 140) in both directions; a point is picked within a small
    // distance, not only by an exact hit.
    Click({61, 139});
    EXPECT_EQ(host.asked, std::vector<int>{793});
    // A triangle less one point would no longer enclose an area, so the whole polygon goes, and a
    // single undo brings it back.
    EXPECT_EQ(segment.GetNumPolygons(), 0);
    EXPECT_TRUE(editing->CanUndo());
    editing->Undo();
    EXPECT_EQ(segment.GetNumPolygons(), 1);
}

TEST_F(FreeformEditingTest, ShiftMakesASquareOfTheSmallerSide)
{
    editing->SetMouseTool(FreeformEditing::kRectangle);
    // The drag covers 40 x 20 pixels, so with Shift both sides become 20 pixels or 10 mm. The box
    // is in millimetres, hence the factor 2 in the checks.
    Drag({50, 50}, {90, 70}, true);
    ASSERT_EQ(segment.GetNumPolygons(), 1);
    double minX, minY, maxX, maxY;
    ASSERT_TRUE(segment.GetPolygon(0)->GetBox(minX, minY, maxX, maxY));
    EXPECT_NEAR((maxX - minX) * 2, 20, 1e-9);
    EXPECT_NEAR((maxY - minY) * 2, 20, 1e-9);
    editing->SetMouseTool(FreeformEditing::kEllipse);
    Drag({120, 120}, {160, 140});
    ASSERT_TRUE(segment.GetPolygon(1)->GetBox(minX, minY, maxX, maxY));
    EXPECT_NEAR((maxX - minX) * 2, 40, 1e-6) << "without Shift the drag as it is";
    EXPECT_EQ(segment.GetPolygon(1)->GetCount(), FreeformEditing::kShapePoints);
}

TEST_F(FreeformEditingTest, AddingAPointWithoutAPolygonSaysSo)
{
    editing->SetMouseTool(FreeformEditing::kAddPoint);
    Click({100, 100});
    EXPECT_EQ(host.told, std::vector<int>{794});
    EXPECT_EQ(segment.GetNumPolygons(), 0);
    // The refused click stores no state, so there is nothing to undo.
    EXPECT_FALSE(editing->CanUndo());
}

TEST_F(FreeformEditingTest, AClickOutsideTheReferenceBeepsAndLeavesNoUndoStep)
{
    for (int tool : {FreeformEditing::kNewPolyline, FreeformEditing::kRectangle, FreeformEditing::kEllipse}) {
        SCOPED_TRACE(tool);
        editing->SetMouseTool(tool);
        // The counts are taken anew for each tool, as host and editing are shared by the three
        // passes. Exactly one more beep means that the press is refused and the release adds no
        // second one.
        const int before = editing->UndoCount(), beeps = host.beeps;
        // Pixel -5 is 105 pixels left of the middle, so x = 50 - 52.5 = -2.5, just outside the
        // reference that begins at 0.
        Click({-10 + 5, 100}); // x = -47.5 mm
        EXPECT_EQ(host.beeps, beeps + 1);
        EXPECT_EQ(segment.GetNumPolygons(), 0);
        EXPECT_EQ(editing->UndoCount(), before);
    }
}

TEST_F(FreeformEditingTest, APointDraggedPastTheReferenceStopsAtItsEdge)
{
    // The reference is narrowed to x = 80 while the segment keeps its 100, which shows which of
    // the two limits the point. The triangle reaches only x = 70 and can still be drawn.
    host.reference.Set(0, 0, 0, 80, 100, 50, 0, 360, false);
    Triangle();
    editing->SetMouseTool(FreeformEditing::kResize);
    editing->Move({140, 141}, false);
    // The press grabs what the last move found, so the test makes sure it is the corner and not an
    // edge.
    ASSERT_EQ(editing->Handle(), FreeformEditing::kPoint);
    editing->LeftDown({140, 141});
    // Pixel 199 would be x = 99.5; the point is clamped to 80 instead of being refused.
    editing->Move({199, 141}, true);
    editing->LeftUp();
    EXPECT_DOUBLE_EQ(segment.GetPolygon(0)->GetPoint(1)->x, 80.0);
}

TEST_F(FreeformEditingTest, TheUndoListKeepsTheLastTenStates)
{
    EXPECT_EQ(editing->UndoCount(), 1) << "the first copy at construction";
    EXPECT_FALSE(editing->CanUndo());
    editing->SaveUndoState();
    EXPECT_EQ(editing->UndoCount(), 1) << "an equal state stores nothing";
    // The lower Z limit serves as the state's number. With the first copy, 0, thirteen states are
    // saved and the list keeps the last ten, 3 to 12. That allows nine undos, since the oldest
    // state kept is where they end.
    for (int i = 1; i <= 12; ++i) {
        segment.SetZRange(i, 100);
        editing->SaveUndoState();
    }
    EXPECT_EQ(editing->UndoCount(), FreeformEditing::kUndoDepth);
    int undos = 0;
    while (editing->CanUndo()) {
        editing->Undo();
        ++undos;
    }
    EXPECT_EQ(undos, 9);
    EXPECT_EQ(segment.minZ, 3) << "the oldest two states are gone";
    editing->Redo();
    editing->Redo();
    EXPECT_EQ(segment.minZ, 5);
    // Two undos and a change drop the undone states.
    editing->Undo();
    editing->Undo();
    // The list stands at state 3 with 4 to 12 ahead of it. Saving a new state there cuts those
    // off, which leaves 3 and 42.
    segment.SetZRange(42, 100);
    editing->SaveUndoState();
    EXPECT_FALSE(editing->CanRedo());
    EXPECT_EQ(editing->UndoCount(), 2);
    editing->Undo();
    EXPECT_EQ(segment.minZ, 3);
}

TEST_F(FreeformEditingTest, UndoWhileDrawingEndsTheDrawingFirst)
{
    Triangle();
    editing->SetMouseTool(FreeformEditing::kNewPolyline);
    Click({20, 20});
    Click({40, 20});
    Click({40, 40});
    Click({20, 40}); // four real points and the rubber one, stored
    ASSERT_TRUE(editing->IsDrawing());
    editing->Undo();
    EXPECT_FALSE(editing->IsDrawing());
    // The next click starts a polygon of its own instead of writing into
    // one that the undo replaced.
    const int polygons = segment.GetNumPolygons();
    // The polygons are counted after the undo, since the undo may itself change their number; only
    // the difference of one counts.
    Click({150, 150});
    EXPECT_EQ(segment.GetNumPolygons(), polygons + 1);
    EXPECT_TRUE(editing->IsDrawing());
}

TEST_F(FreeformEditingTest, ALostCaptureEndsAShapeAsTheReleaseWould)
{
    editing->SetMouseTool(FreeformEditing::kRectangle);
    editing->Move({50, 50}, false);
    editing->LeftDown({50, 50});
    editing->Move({90, 70}, true);
    // Counted in the middle of the drag, so the one step added afterwards belongs to the lost
    // capture. No release follows in this test.
    const int before = editing->UndoCount();
    editing->CaptureLost();
    EXPECT_EQ(editing->UndoCount(), before + 1);
    // The button is still reported as down, and yet the move must not touch the rectangle: its
    // width stays 90 - 50 = 40 pixels.
    editing->Move({120, 120}, true);
    double minX, minY, maxX, maxY;
    segment.GetPolygon(0)->GetBox(minX, minY, maxX, maxY);
    EXPECT_NEAR((maxX - minX) * 2, 40, 1e-9) << "a later move reshapes nothing";
}

// The pointer tells what a click would do where it rests: over the
// triangle's corner (60, 140), its lower edge (100, 140), inside it
// (100, 120) or on bare ground (20, 20).
TEST_F(FreeformEditingTest, ThePointerShowsWhatAClickWouldDo)
{
    Triangle();
    struct Case {
        int tool;
        ScreenPoint at;
        FreeformCursor cursor;
    };
    const Case cases[] = {
        {FreeformEditing::kResize, {60, 140}, FreeformCursor::MovePoint},
        {FreeformEditing::kResize, {100, 140}, FreeformCursor::MoveEdge},
        {FreeformEditing::kResize, {100, 120}, FreeformCursor::Arrow},
        {FreeformEditing::kAddPoint, {100, 120}, FreeformCursor::AddPoint},
        {FreeformEditing::kDeletePoint, {139, 141}, FreeformCursor::DeletePointAt},
        {FreeformEditing::kDeletePoint, {100, 120}, FreeformCursor::DeletePoint},
        {FreeformEditing::kNewPolyline, {20, 20}, FreeformCursor::Pen},
        {FreeformEditing::kDeletePolyline, {100, 120}, FreeformCursor::DeletePolygon},
        {FreeformEditing::kDeletePolyline, {20, 20}, FreeformCursor::NoPolygon},
        {FreeformEditing::kMovePolyline, {100, 120}, FreeformCursor::NoPolygon},
        {FreeformEditing::kRectangle, {20, 20}, FreeformCursor::Arrow},
    };
    for (const Case& c : cases) {
        editing->SetMouseTool(c.tool);
        // The stop at (0, 0) takes the pointer off the previous case's spot, so each cursor comes
        // from a fresh approach with the tool just chosen.
        editing->Move({0, 0}, false);
        editing->Move(c.at, false);
        EXPECT_EQ(editing->Cursor(), c.cursor) << "tool " << c.tool << " at " << c.at.x << ", " << c.at.y;
    }
    // A polygon to move shows so once the press picked it.
    editing->SetMouseTool(FreeformEditing::kMovePolyline);
    // No move goes before this press: the pointer was last at (20, 20), so the press has to find
    // the polygon from its own position.
    editing->LeftDown({100, 120});
    EXPECT_EQ(editing->Cursor(), FreeformCursor::MovePolygon);
    editing->LeftUp();
    // A shape being dragged shows the cross until the release.
    editing->SetMouseTool(FreeformEditing::kEllipse);
    editing->Move({20, 20}, false);
    editing->LeftDown({20, 20});
    editing->Move({40, 40}, true);
    EXPECT_EQ(editing->Cursor(), FreeformCursor::Cross);
    editing->LeftUp();
    EXPECT_EQ(editing->Cursor(), FreeformCursor::Arrow);
}

// From the front only the Z range is edited: the polygon tools show the
// arrow, the range's top edge (z 50 at y 50) the up-down arrows.
TEST_F(FreeformEditingTest, TheSideViewsPointAtTheZEdgesOnly)
{
    Triangle();
    SideViewMapping front;
    front.Update(kSideFront, 2.0, Point3D(50, 50, 25), 0, 0, 200, 200);
    editing->SetView(front, {0, 0, 200, 200});
    editing->SetMouseTool(FreeformEditing::kResize);
    // Z runs up with 25 at pixel 100, so the top edge, z 50, is at 100 - 25 * 2 = 50 and the
    // pointer rests 2 pixels below it. The next move, to pixel 100, is z 25, too far from either
    // edge.
    editing->Move({100, 52}, false);
    EXPECT_EQ(editing->Cursor(), FreeformCursor::SizeNS);
    editing->Move({100, 100}, false);
    EXPECT_EQ(editing->Cursor(), FreeformCursor::Arrow);
    for (int tool : {FreeformEditing::kAddPoint, FreeformEditing::kDeletePoint, FreeformEditing::kDeletePolyline,
                     FreeformEditing::kMovePolyline}) {
        editing->SetMouseTool(tool);
        // Seen from the top, this pixel lies inside the triangle and gives each of these tools a
        // cursor other than the arrow; here the view alone makes the difference.
        editing->Move({100, 120}, false);
        EXPECT_EQ(editing->Cursor(), FreeformCursor::Arrow) << "tool " << tool;
    }
}

TEST(FreeformSegmentValues, ATypedMinimumZAboveTheMaximumLeavesTheRange)
{
    FreeformSegment segment;
    segment.Set(0, 0, 0, 10, 10, 20, 0, 360, false);
    // A copy of the box, so typing into the segment leaves the reference as it is.
    SegmentBox reference = segment;
    SetSegmentSetup setup;
    setup.freeform = true;
    setup.mode = SetSegmentMode::Operation;
    SetSegmentValues values(segment, reference, setup);
    EXPECT_FALSE(values.Type(2, "30"));
    // A minimum equal to the maximum is refused as well, as the range would have no height. A
    // refused text leaves the segment's old value in place.
    EXPECT_FALSE(values.Type(2, "20"));
    EXPECT_EQ(segment.minZ, 0);
    EXPECT_TRUE(values.Type(2, "5"));
    EXPECT_EQ(segment.minZ, 5);
    // Field 5 is the maximum Z and field 2 the minimum. "inf" is read as 0, which lies below the
    // minimum of 5 just typed, so the maximum stays at 20.
    EXPECT_FALSE(values.Type(5, "inf")) << "no number is 0, below the minimum";
    EXPECT_EQ(segment.maxZ, 20);
    EXPECT_EQ(values.Title("P", "Op"), "Set Freeformed Segment Of Operation 'Op' Of Part 'P'");
    EXPECT_EQ(values.HelpTopic(), 2917);
    // Without a reference box there is nothing to limit a point, so even one far outside the
    // segment's own 10 x 10 mm is accepted.
    FreeformSegmentValues rules(segment, nullptr);
    EXPECT_TRUE(rules.CanPlacePoint(-1000, 1000)) << "part mode places anywhere";
}

} // namespace
