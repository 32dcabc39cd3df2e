// The freeform segment dialog on screen: the drawing tools only from above,
// the hint with New Polyline, a rectangle drawn with the mouse, the picked
// polygon in red under the pointer that deletes it, OK whatever the outline.
#include <gtest/gtest.h>

#include <wx/tglbtn.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "../../drawing/CubeProject.h"
#include "../../drawing/GLRecorder.h"
#include "ViewPicture.h"
#include "dialogs/project/DlgSetFreeformSegment.h"
#include "dialogs/sideview/EditorCursors.h"
#include "dialogs/sideview/SegmentFreeformView.h"
#include "geometry/Polygon2D.h"
#include "harness/GuiTest.h"
#include "model/Operation.h"

namespace {

using namespace kx;

// Opens the real dialog on a part with a cube and lets a test act as its user. The dialog edits
// segment in place, so a test can watch the outline change while the dialog is still open. Clicks
// and mouse moves take effect through the event loop, so the tests wait for each result before
// they go on.
class FreeformSegmentDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layout has to be loaded before Run builds a dialog.
        ASSERT_TRUE(wxXmlResource::Get()->Load(KX_SOURCE_DIR "/resources/kernel/xrc/DlgSetFreeformSegment.xrc"));
        drawing.Cube(40);
        operation = drawing.part()->AddOperation3D(&drawing.cutter);
        // Both segments start with the part's box, but only the edited one is switched to
        // freeform.
        segment.SetSegmentBox(drawing.part()->GetSegment());
        segment.SetFreeform(true);
        reference.SetSegmentBox(drawing.part()->GetSegment());
    }

    // Shows the dialog, runs script inside its modal loop and returns the button id it closed
    // with. The script has to close the dialog itself, with OK or EndModal.
    int Run(const std::function<void(CDlgSetFreeformSegment&)>& script)
    {
        CDlgSetFreeformSegment dialog(segment, reference, *drawing.part(), operation, false, 0, 0, 0, false, false,
                                      nullptr);
        // Handed over before the dialog is shown, so a test must set importer before it calls Run.
        if (importer)
            dialog.SetOutlineImporter(importer);
        return kxtest::RunModal([&] { return dialog.DoModal(); },
                                [&](wxDialog&) {
                                    // The scripts compute mouse positions from the view's size, so
                                    // the view has to be ready first. A failed ASSERT leaves this
                                    // lambda, not the test, and the script is skipped.
                                    ASSERT_TRUE(kxtest::EditorReady(dialog, dialog.FreeformView()));
                                    script(dialog);
                                });
    }
    // Clicks a tool and waits until it is down, since the click is handled later by the event
    // loop. A failed ASSERT returns from Press alone; the calling script goes on.
    static void Press(CDlgSetFreeformSegment& dialog, int id)
    {
        wxBitmapToggleButton* button = dialog.ToolButton(id);
        ASSERT_TRUE(button) << id;
        kxtest::Click(button);
        ASSERT_TRUE(kxtest::WaitFor([&] { return button->GetValue(); })) << id;
    }

    // Members are destroyed in reverse order, so the preferences outlive the drawing project and
    // the segments go before both.
    kxtest::TestPreferences preferences;
    kxtest::DrawingProject drawing;
    Operation* operation = nullptr;
    FreeformSegment segment, reference;
    // Empty unless a test fills it, and then the dialog gets no importer.
    std::function<bool(FreeformSegment&)> importer;
};

TEST_F(FreeformSegmentDialog, TheDrawingToolsWorkOnlyFromAbove)
{
    Run([&](CDlgSetFreeformSegment& dialog) {
        CSegmentFreeformView* view = dialog.FreeformView();
        wxWindow* hint = dialog.FindWindow(XRCID("IDC_HINT"));
        EXPECT_FALSE(hint->IsShown());
        Press(dialog, 1575);
        EXPECT_EQ(view->GetMouseTool(), FreeformEditing::kNewPolyline);
        EXPECT_TRUE(hint->IsShown()) << "the hint with New Polyline";
        // Leaves the view from above while New Polyline is active: the tool falls back to Resize,
        // whose button 1569 goes down, and the hint disappears.
        Press(dialog, 1555);
        EXPECT_EQ(view->GetMouseTool(), FreeformEditing::kResize);
        EXPECT_TRUE(dialog.ToolButton(1569)->GetValue());
        for (int id = 1571; id <= 1577; ++id)
            EXPECT_FALSE(dialog.ToolButton(id)->IsEnabled()) << id;
        EXPECT_FALSE(hint->IsShown());
        // Back to the view from above, where the drawing tools can be used again.
        Press(dialog, 1554);
        for (int id = 1571; id <= 1577; ++id)
            EXPECT_TRUE(dialog.ToolButton(id)->IsEnabled()) << id;
        EXPECT_FALSE(dialog.ToolButton(1565)->IsEnabled()) << "nothing to undo";
        EXPECT_EQ(dialog.DefaultButtonId(), wxID_CANCEL) << "no outline yet";
        // Closes the dialog; OK can be clicked although Cancel is the default button.
        kxtest::Click(dialog.FindWindow(XRCID("IDC_FREEFORM_OK")));
    });
}

TEST_F(FreeformSegmentDialog, ARectangleDrawnWithTheMouseIsAPolygonAndPickedItShowsRed)
{
    const int result = Run([&](CDlgSetFreeformSegment& dialog) {
        CSegmentFreeformView* view = dialog.FreeformView();
        Press(dialog, 1572);
        const wxPoint middle(view->GetClientSize().x / 2, view->GetClientSize().y / 2);
        wxUIActionSimulator sim;
        // The drag runs from 20 left of and above the middle to 20 right of and 10 below it, so
        // the rectangle is 40 x 30 pixels.
        kxtest::MoveToAndWait(view, middle - wxPoint(20, 20));
        sim.MouseDown();
        // The polygon exists from the press on, before the mouse has moved.
        ASSERT_TRUE(kxtest::WaitFor([&] { return segment.GetNumPolygons() == 1; }));
        sim.MouseMove(view->ClientToScreen(middle + wxPoint(20, 10)));
        // The release must not overtake the move, or the rectangle would end at the wrong corner.
        ASSERT_TRUE(kxtest::WaitFor([&] { return kxtest::PointerIn(view) == middle + wxPoint(20, 10); }));
        sim.MouseUp();
        // The drag is finished when the view has let go of the mouse and Undo is enabled; the box
        // is measured only after that.
        ASSERT_TRUE(kxtest::WaitFor([&] { return !view->HasCapture() && dialog.ToolButton(1565)->IsEnabled(); }));
        double minX, minY, maxX, maxY;
        ASSERT_TRUE(segment.GetPolygon(0)->GetBox(minX, minY, maxX, maxY));
        const double scale = view->Mapping().Scale();
        // The box is in model units; times the scale it is in pixels again and may differ from the
        // drag by one.
        EXPECT_NEAR((maxX - minX) * scale, 40, 1.0);
        EXPECT_NEAR((maxY - minY) * scale, 30, 1.0);
        // With an outline present the default button changes from Cancel to OK.
        EXPECT_EQ(dialog.DefaultButtonId(), XRCID("IDC_FREEFORM_OK"));
        // Picked for deletion, the rectangle's edge turns red.
        Press(dialog, 1576);
        // Both points lie inside the rectangle, so the second move takes place over the polygon.
        // Its inside is enough to pick it; the pointer need not be on the edge.
        kxtest::MoveToAndWait(view, middle + wxPoint(3, 3));
        kxtest::MoveToAndWait(view, middle);
        ASSERT_TRUE(kxtest::WaitFor([&] { return view->Editing().IsPicked(); }));
        EXPECT_TRUE(view->GetCursor().IsSameAs(FreeformCursorImage(FreeformCursor::DeletePolygon)))
            << "the pointer says a click deletes it";
        const int left = view->Mapping().ModelToScreenX(minX);
        ASSERT_TRUE(kxtest::WaitFor([&] {
            // The rectangle reaches from 20 above the middle to 10 below, so 5 above is halfway
            // down its left edge, far from the corners. The picture is read again until the
            // repaint has happened.
            const wxColour c = kxtest::ViewPicture(view).At(left, middle.y - 5);
            return c.IsOk() && c.Red() > 200 && c.Green() < 60 && c.Blue() < 60;
        }));
        // Undone, the rectangle is gone.
        kxtest::Click(dialog.ToolButton(1565));
        EXPECT_TRUE(kxtest::WaitFor([&] { return segment.GetNumPolygons() == 0; }));
        // The outline is empty again after the undo, and OK still closes the dialog with wxID_OK.
        kxtest::Click(dialog.FindWindow(XRCID("IDC_FREEFORM_OK")));
    });
    EXPECT_EQ(result, wxID_OK) << "OK whatever the outline";
}

TEST_F(FreeformSegmentDialog, APanDragMovesThePictureWithThePointer)
{
    Run([&](CDlgSetFreeformSegment& dialog) {
        CSegmentFreeformView* view = dialog.FreeformView();
        Press(dialog, 1566);
        EXPECT_EQ(view->GetMouseTool(), CSideView::kToolPan);
        // Where model x = 0 lies on the screen serves as the mark that has to move with the
        // picture.
        const int before = view->Mapping().ModelToScreenX(0);
        const wxPoint middle(view->GetClientSize().x / 2, view->GetClientSize().y / 2);
        kxtest::DragAndWait(view, middle, middle + wxPoint(40, 0));
        // Half of the 40 pixel drag is enough, which leaves room for moves that are lost before
        // the pan begins.
        EXPECT_TRUE(kxtest::WaitFor([&] { return view->Mapping().ModelToScreenX(0) > before + 20; }))
            << before << " to " << view->Mapping().ModelToScreenX(0);
        dialog.EndModal(wxID_CANCEL);
    });
}

TEST_F(FreeformSegmentDialog, AnImportedOutlineIsOneUndoStep)
{
    // Takes the place of a file choice by the user: it reads a fixed file and counts anything but
    // kImportDone as a failure.
    importer = [](FreeformSegment& s) {
        return s.ImportFile(nullptr, KX_SOURCE_DIR "/tests/data/geometry2d/circle_and_square.dxf", false) ==
               FreeformSegment::kImportDone;
    };
    Run([&](CDlgSetFreeformSegment& dialog) {
        wxWindow* import = dialog.FindWindow(XRCID("IDC_IMPORT"));
        ASSERT_TRUE(import->IsShown());
        // Compared with the count before the click, so steps that are already there do not matter.
        const int steps = dialog.FreeformView()->Editing().UndoCount();
        kxtest::Click(import);
        ASSERT_TRUE(kxtest::WaitFor([&] { return segment.GetNumPolygons() > 0; }));
        EXPECT_EQ(dialog.FreeformView()->Editing().UndoCount(), steps + 1);
        EXPECT_TRUE(dialog.ToolButton(1565)->IsEnabled());
        kxtest::Click(dialog.ToolButton(1565));
        // However many polygons the file brought, a single Undo removes them all.
        EXPECT_TRUE(kxtest::WaitFor([&] { return segment.GetNumPolygons() == 0; }));
        dialog.EndModal(wxID_CANCEL);
    });
}

TEST_F(FreeformSegmentDialog, WithoutAnImporterThereIsNoImportButton)
{
    Run([&](CDlgSetFreeformSegment& dialog) {
        // The button is still part of the dialog and can be found; it is hidden, not absent.
        EXPECT_FALSE(dialog.FindWindow(XRCID("IDC_IMPORT"))->IsShown());
        dialog.EndModal(wxID_CANCEL);
    });
}

} // namespace
