// The Set Segment dialog on screen with its GL side view: the frame's
// layout, the mouse texts, the picture and its outline, boxes drawn and
// typed, the rotary tools, and the remembered placement.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "../../drawing/CubeProject.h"
#include "../../drawing/GLRecorder.h"
#include "ScreenInput.h"
#include "ViewPicture.h"
#include "dialogs/project/DlgSetSegment.h"
#include "dialogs/sideview/SegmentStandardView.h"
#include "harness/GuiTest.h"
#include "model/OperationBitmap.h"

namespace {

using namespace kx;

// A cube of 40 mm, its segment the cube, edited in part mode.
class SetSegmentDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded before a test builds the dialog, which takes its controls from this template.
        ASSERT_TRUE(wxXmlResource::Get()->Load(KX_SOURCE_DIR "/resources/kernel/xrc/DlgSetSegment.xrc"));
        drawing.Cube(40);
        box = drawing.part()->GetSegment();
        // Both boxes start as the part's own segment. Only box is read back by the tests, which
        // see the dialog's edits in it while the dialog is still open.
        reference = box;
    }

    // Runs the dialog with script inside it; the dialog's result.
    int Run(const std::function<void(CDlgSetSegment&)>& script, Operation_Base* operation = nullptr,
            bool rotary = false)
    {
        // The dialog is local to one Run, so its destructor has finished when Run returns, and a
        // test may then check what it puts back. The fixture's box outlives it and keeps its edits
        // for a second Run in the same test. Each script ends the dialog itself, by EndModal or a
        // click on OK.
        CDlgSetSegment dialog(box, reference, *drawing.part(), operation, false, 0, 0, 0, rotary, false, nullptr);
        return kxtest::RunModal([&] { return dialog.DoModal(); },
                                [&](wxDialog&) {
                                    // A failed ASSERT leaves only this lambda, so the script is
                                    // skipped when the view does not become ready, but Run still
                                    // returns to the test.
                                    ASSERT_TRUE(kxtest::EditorReady(dialog, dialog.SegmentView()));
                                    script(dialog);
                                });
    }

    static wxString Text(wxWindow& dialog, const char* name)
    {
        wxWindow* w = dialog.FindWindow(XRCID(name));
        // The placeholder makes a misspelt name fail the callers' checks instead of dereferencing
        // null: it is neither empty nor a number with a decimal point.
        return w ? w->GetLabel() : wxString("<missing>");
    }
    static void Press(CDlgSetSegment& dialog, int id)
    {
        wxBitmapToggleButton* button = dialog.ToolButton(id);
        ASSERT_TRUE(button) << id;
        kxtest::Click(button);
        // The click arrives through the event loop, so the button's pushed state is awaited before
        // the test goes on. Meant for a button that is not down yet.
        ASSERT_TRUE(kxtest::WaitFor([&] { return button->GetValue(); })) << id;
    }

    // Declared before the drawing, so the preferences are there when the drawing is made and are
    // destroyed after it.
    kxtest::TestPreferences preferences;
    kxtest::DrawingProject drawing;
    SegmentBox box, reference;
};

TEST_F(SetSegmentDialog, TheViewTakesTheRoomThePanelLeaves)
{
    Run([&](CDlgSetSegment& dialog) {
        EXPECT_GE(dialog.PanelWidth(), CGraphicalEditorDialog::kSmallestPanelWidth);
        EXPECT_EQ(dialog.ToolButton(1554)->GetToolTipText(), "Top View");
        EXPECT_EQ(dialog.ToolButton(1570)->GetToolTipText(), "Select Segment Boundary");
        for (int id : {1554, 1562, 1569})
            EXPECT_TRUE(dialog.ToolButton(id)->GetValue()) << id << ": top view, rendered, resize";
        for (int id : {1555, 1563, 1564, 1566, 1570})
            EXPECT_FALSE(dialog.ToolButton(id)->GetValue()) << id;
        EXPECT_EQ(dialog.GetMinSize().x, 2 * dialog.PanelWidth());
        EXPECT_GE(dialog.GetSize().x, dialog.GetMinSize().x);
        EXPECT_GE(dialog.GetSize().y, dialog.GetMinSize().y);
        wxWindow* view = dialog.SegmentView();
        wxWindow* ok = dialog.FindWindow(wxID_OK);
        wxWindow* top = dialog.ToolButton(1554);
        const wxSize before = dialog.GetClientSize();
        const wxSize viewBefore = view->GetSize();
        const wxPoint okBefore = ok->GetPosition(), topBefore = top->GetPosition();
        dialog.SetSize(dialog.GetSize() + wxSize(120, 80));
        // A resize may arrive late and the view is laid out after the dialog, so both sizes must
        // have changed before positions are compared.
        ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetClientSize() != before && view->GetSize() != viewBefore; }));
        // The growth really granted, not the 120 by 80 asked for, because a window manager may
        // give another size. The view must take all of it, the OK button moves by both parts and
        // the top view button by the width alone.
        const wxSize grown = dialog.GetClientSize() - before;
        EXPECT_EQ(view->GetSize(), viewBefore + grown);
        EXPECT_EQ(ok->GetPosition(), okBefore + wxPoint(grown.x, grown.y)) << "the lower controls follow both edges";
        EXPECT_EQ(top->GetPosition(), topBefore + wxPoint(grown.x, 0)) << "the upper ones keep to the top";
        // Never below the minimum.
        dialog.SetSize(wxSize(50, 50));
        // The condition is never true, so this just runs events for 200 ms. A dialog that refuses
        // to shrink may show no change that could be waited for.
        kxtest::WaitFor([&] { return false; }, 200);
        EXPECT_GE(dialog.GetSize().x, dialog.GetMinSize().x);
        EXPECT_GE(dialog.GetSize().y, dialog.GetMinSize().y);
        dialog.EndModal(wxID_CANCEL);
    });
}

TEST_F(SetSegmentDialog, TheMouseTextsNameTheAxisAlongTheViewAsNotApplicable)
{
    Run([&](CDlgSetSegment& dialog) {
        wxWindow* view = dialog.SegmentView();
        const wxPoint centre(view->GetClientSize().x / 2, view->GetClientSize().y / 2);
        struct Case {
            int button;
            const char* notApplicable;
        } cases[] = {{1554, "IDC_MOUSE_Z"}, {1555, "IDC_MOUSE_Y"}, {1556, "IDC_MOUSE_X"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            // The top view is in force when the dialog opens, so its button is already down and
            // only the other two are pressed.
            if (c.button != 1554)
                Press(dialog, c.button);
            // Moving the pointer to where it already is may give no motion event. The detour of
            // three pixels makes sure the view sees one at the centre.
            kxtest::MoveToAndWait(view, centre + wxPoint(3, 0));
            kxtest::MoveToAndWait(view, centre);
            ASSERT_TRUE(kxtest::WaitFor([&] { return Text(dialog, c.notApplicable) == "not applicable"; }));
            // The two axes across the view must show a coordinate, recognised by its decimal
            // point, which neither "not applicable" nor the missing-control text contains.
            for (const char* name : {"IDC_MOUSE_X", "IDC_MOUSE_Y", "IDC_MOUSE_Z"})
                if (std::string(name) != c.notApplicable)
                    EXPECT_NE(Text(dialog, name).find('.'), wxString::npos) << name << ": " << Text(dialog, name);
        }
        // Out of the view: nothing shown.
        kxtest::MoveToAndWait(&dialog, dialog.FindWindow(wxID_CANCEL)->GetPosition() + wxPoint(3, 3));
        // The last case looked along X, so this field read "not applicable" until now. Its going
        // empty shows that this text is cleared too, not only the numbers.
        EXPECT_TRUE(kxtest::WaitFor([&] { return Text(dialog, "IDC_MOUSE_X").empty(); }));
        EXPECT_TRUE(Text(dialog, "IDC_MOUSE_Z").empty());
        dialog.EndModal(wxID_CANCEL);
    });
}

TEST_F(SetSegmentDialog, TheCubeCoversTheCentreAndTheOutlineLiesOnItsEdges)
{
    Run([&](CDlgSetSegment& dialog) {
        CSegmentStandardView* view = dialog.SegmentView();
        const ViewRect outline = view->Editing().Outline();
        const int w = view->Viewport().Width(), h = view->Viewport().Height();
        ASSERT_GT(w, 50);
        // A pixel close to the corner serves as the background colour, so the cube must not reach
        // that far in the opening view.
        const wxColour background = kxtest::ViewPicture(view).At(2, 2);
        kxtest::ViewPicture shown(view);
        EXPECT_NE(shown.At(w / 2, h / 2), background) << "the cube, seen from the top";
        // Without the outline: the cube's edges along the middle row and
        // column are where the mapping puts the segment, which is the cube.
        view->ToggleOverlay();
        // The toggle shows only after a repaint. A pixel on the outline's left edge that differs
        // from the first picture tells that the outline has gone.
        ASSERT_TRUE(kxtest::WaitFor([&] { return kxtest::ViewPicture(view).At(outline.left, h / 2) != shown.At(outline.left, h / 2); }));
        kxtest::ViewPicture plain(view);
        int first = -1, last = -1;
        // Finds the cube's extent in the middle row: first is set once, while it is still
        // negative, and last is overwritten by each later hit. With hits at 12, 13 and 14 they end
        // as 12 and 14. The column scan below works the same way.
        for (int x = 0; x < w; ++x)
            if (plain.At(x, h / 2) != background)
                last = x, first = first < 0 ? x : first;
        EXPECT_NEAR(first, outline.left, 1);
        EXPECT_NEAR(last, outline.right, 1);
        int topRow = -1, bottomRow = -1;
        for (int y = 0; y < h; ++y)
            if (plain.At(w / 2, y) != background)
                bottomRow = y, topRow = topRow < 0 ? y : topRow;
        EXPECT_NEAR(topRow, outline.top, 1);
        EXPECT_NEAR(bottomRow, outline.bottom, 1);
        // Shown again: the picture as it was.
        view->ToggleOverlay();
        ASSERT_TRUE(kxtest::WaitFor([&] { return kxtest::ViewPicture(view).At(outline.left, h / 2) == shown.At(outline.left, h / 2); }));
        kxtest::ViewPicture again(view);
        // The wait above proves only one pixel restored. Here each differing pixel adds one, so
        // anything the toggling left behind elsewhere is found as well.
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differing += again.At(x, y) != shown.At(x, y);
        EXPECT_EQ(differing, 0);
        dialog.EndModal(wxID_CANCEL);
    });
}

TEST_F(SetSegmentDialog, ABoxDrawnWithTheMouseReachesTheFields)
{
    const int result = Run([&](CDlgSetSegment& dialog) {
        CSegmentStandardView* view = dialog.SegmentView();
        Press(dialog, 1570);
        EXPECT_FALSE(dialog.ToolButton(1569)->GetValue()) << "one tool pushed";
        EXPECT_EQ(view->GetMouseTool(), CSegmentStandardView::kToolSelect);
        const ViewRect o = view->Editing().Outline();
        // From five pixels inside the upper left corner to the middle of the outline. On the 40 mm
        // cube this leaves the maximum X at about half the width, well below the 40 checked at the
        // end.
        const wxPoint from(o.left + 5, o.top + 5), to((o.left + o.right) / 2, (o.top + o.bottom) / 2);
        kxtest::DragAndWait(view, from, to);
        const auto& m = view->Mapping();
        // The expected limits come from the view's own mapping of the same pixels, so only
        // floating-point error is allowed for. Screen rows count downwards, so the start of the
        // drag, the upper row, gives the maximum Y.
        EXPECT_NEAR(box.minX, m.ScreenToModelX(from.x), 1e-9);
        EXPECT_NEAR(box.maxX, m.ScreenToModelX(to.x), 1e-9);
        EXPECT_NEAR(box.maxY, m.ScreenToModelY(from.y), 1e-9);
        EXPECT_EQ(box.minZ, 0) << "Z is not seen from the top";
        auto* maxX = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(XRCID("IDC_SEG_MAX_X")));
        // The field is rounded to two decimals while the box keeps the full value, so the text is
        // compared with the formatted box and not the other way round.
        EXPECT_EQ(maxX->GetValue(), wxString::Format("%.2f", box.maxX));
        kxtest::Click(dialog.FindWindow(wxID_OK));
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_LT(box.maxX, 40);
}

TEST_F(SetSegmentDialog, AZoomWindowBandEnlargesThePicture)
{
    Run([&](CDlgSetSegment& dialog) {
        CSegmentStandardView* view = dialog.SegmentView();
        Press(dialog, 1568);
        EXPECT_EQ(view->GetMouseTool(), CSideView::kToolZoomWindow);
        const double scale = view->Mapping().Scale();
        const wxPoint middle(view->GetClientSize().x / 2, view->GetClientSize().y / 2);
        // The band is 60 pixels square around the middle. The check asks only for more than twice
        // the old scale, so it does not depend on the view's exact size, but the view must be
        // clearly larger than 120 pixels.
        kxtest::DragAndWait(view, middle - wxPoint(30, 30), middle + wxPoint(30, 30));
        EXPECT_TRUE(kxtest::WaitFor([&] { return view->Mapping().Scale() > 2 * scale; }))
            << scale << " to " << view->Mapping().Scale();
        dialog.EndModal(wxID_CANCEL);
    });
}

TEST_F(SetSegmentDialog, ALostCaptureEndsAnEdgeDragAsTheReleaseWould)
{
    Run([&](CDlgSetSegment& dialog) {
        CSegmentStandardView* view = dialog.SegmentView();
        const ViewRect o = view->Editing().Outline();
        const wxPoint edge(o.left, (o.top + o.bottom) / 2);
        kxtest::MoveToAndWait(view, edge + wxPoint(10, 0));
        kxtest::MoveToAndWait(view, edge);
        // The handle follows the pointer's motion, so it must be the left one before the button
        // goes down. Otherwise the press would not start an edge drag.
        ASSERT_TRUE(kxtest::WaitFor([&] { return view->Editing().Handle() == kHandleLeft; }));
        // The simulator is used directly because the button has to stay down while the capture is
        // lost, which a complete drag would not allow.
        wxUIActionSimulator sim;
        sim.MouseDown();
        ASSERT_TRUE(kxtest::WaitFor([&] { return view->HasCapture(); }));
        kxtest::BreakMouseCapture();
        ASSERT_TRUE(kxtest::WaitFor([&] { return !view->HasCapture(); }));
        // Read after the capture has gone, so it is the value the drag ended with. The later
        // comparison can therefore be exact.
        const double minX = box.minX;
        // The pointer moves on with the button still down: no drag any more.
        sim.MouseMove(view->ClientToScreen(edge + wxPoint(20, 0)));
        kxtest::WaitFor([&] { return kxtest::PointerIn(view) == edge + wxPoint(20, 0); });
        // The pointer being in place does not mean its motion event has been handled. Yielding
        // dispatches it, so a drag still going on would have changed the box by the next line.
        wxYield();
        EXPECT_EQ(box.minX, minX);
        EXPECT_FALSE(view->HasCapture());
        // The simulated button is let go even though the drag is over, or it would still be down
        // for whatever runs next.
        sim.MouseUp();
        dialog.EndModal(wxID_CANCEL);
    });
}

TEST_F(SetSegmentDialog, AViewNotOnScreenDrawsNothing)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "hidden");
    // Fills both of the view's callback roles with answers that do nothing, so the view can be
    // made without a dialog. The same object is passed for each role.
    struct Quiet : ISegmentBoxDialog, ISideViewPointer {
        void UpdateBoxTexts(double, double, double, double, double, double, double, double) override {}
        bool VerticalEdgesAllowed() const override { return true; }
        void SetMousePosition(double, double, double, bool) override {}
    } quiet;
    auto* view = new CSegmentStandardView(frame, quiet, quiet, drawing.part(), true, false, false, box);
    EXPECT_FALSE(view->DrawNow()) << "its context cannot be made current";
    frame->Destroy();
}

TEST_F(SetSegmentDialog, ATypedLimitEqualToTheOtherIsRefused)
{
    Run([&](CDlgSetSegment& dialog) {
        auto* minX = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(XRCID("IDC_SEG_MIN_X")));
        // The box is in millimetres and the field in the user's unit, so typed values are
        // multiplied by this factor.
        const double unit = ThePreferences()->GetUnitFactor();
        auto typeOver = [&](double value) {
            kxtest::Click(minX);
            EXPECT_TRUE(kxtest::WaitFor([&] { return minX->HasFocus(); }));
            minX->SelectAll();
            // Ten significant digits keep the step of 0.001: with a factor of 1 the second value
            // is typed as 39.999, where two decimals would have made it 40.00, the refused value.
            const wxString text = wxString::Format("%.10g", value * unit);
            wxUIActionSimulator().Text(text.utf8_str());
            EXPECT_TRUE(kxtest::WaitFor([&] { return minX->GetValue() == text; })) << minX->GetValue();
        };
        typeOver(40);
        // The text passes through "4" on its way to "40", so the box is only required to stay
        // below 40, not to keep its old value.
        EXPECT_LT(box.minX, 40) << "equal to the maximum is refused";
        EXPECT_EQ(minX->GetValue(), wxString::Format("%.10g", 40 * unit)) << "the refused text stays";
        typeOver(40 - 0.001);
        EXPECT_NEAR(box.minX, 40 - 0.001, 1e-9) << "just below the maximum is taken";
        dialog.EndModal(wxID_CANCEL);
    });
}

TEST_F(SetSegmentDialog, AlongTheRotationAxisSelectIsNoToolTheTopViewGivesItBack)
{
    Run(
        [&](CDlgSetSegment& dialog) {
            CSegmentStandardView* view = dialog.SegmentView();
            // Select is pushed before the view is turned, so the turn itself has to take the tool
            // away and fall back to resize, besides disabling the button.
            Press(dialog, 1570);
            Press(dialog, 1556);
            EXPECT_EQ(view->GetViewDirection(), kSideRight);
            EXPECT_FALSE(dialog.ToolButton(1554)->GetValue());
            EXPECT_EQ(view->GetMouseTool(), CSegmentStandardView::kToolResize);
            EXPECT_TRUE(dialog.ToolButton(1569)->GetValue());
            EXPECT_FALSE(dialog.ToolButton(1570)->GetValue());
            EXPECT_FALSE(dialog.ToolButton(1570)->IsEnabled());
            EXPECT_EQ(Text(dialog, "IDC_SEG_Y_LABEL"), "A");
            EXPECT_EQ(Text(dialog, "IDC_REF_Y_LABEL"), "Y") << "part mode";
            Press(dialog, 1554);
            EXPECT_TRUE(dialog.ToolButton(1570)->IsEnabled());
            dialog.EndModal(wxID_CANCEL);
        },
        nullptr, true);
}

TEST_F(SetSegmentDialog, ABitmapNotRelativeToThePartKeepsItsZ)
{
    OperationBitmap* bitmap = drawing.part()->AddOperationBitmap(&drawing.cutter);
    // Set before the dialog is made, which is given this operation. Its Z fields are then
    // disabled, while X can still be edited.
    bitmap->SetRelativeToPart(false);
    Run(
        [&](CDlgSetSegment& dialog) {
            EXPECT_FALSE(dialog.FindWindow(XRCID("IDC_SEG_MIN_Z"))->IsEnabled());
            EXPECT_FALSE(dialog.FindWindow(XRCID("IDC_SEG_MAX_Z"))->IsEnabled());
            EXPECT_TRUE(dialog.FindWindow(XRCID("IDC_SEG_MIN_X"))->IsEnabled());
            EXPECT_EQ(dialog.GetTitle(), wxString::Format("Set Segment Of Operation '%s' Of Part '%s'",
                                                          bitmap->GetName(), drawing.part()->GetName()));
            dialog.EndModal(wxID_CANCEL);
        },
        bitmap);
    EXPECT_TRUE(drawing.part()->GetIncludeContoursInViewBox()) << "set back when the dialog went";
}

TEST_F(SetSegmentDialog, ReopenedItComesBackWhereItWasLeft)
{
    wxRect left;
    Run([&](CDlgSetSegment& dialog) {
        // Both size and position are moved off what the dialog opened with, so a second dialog
        // that merely took its defaults would not match.
        dialog.SetSize(dialog.GetSize() + wxSize(60, 40));
        dialog.Move(dialog.GetPosition() + wxPoint(15, 10));
        // Gives the window manager 200 ms to apply the move and the resize, so the rectangle read
        // next is the settled one.
        kxtest::WaitFor([&] { return false; }, 200);
        left = dialog.GetRect();
        dialog.EndModal(wxID_CANCEL);
    });
    wxRect reopened;
    Run([&](CDlgSetSegment& dialog) {
        reopened = dialog.GetRect();
        dialog.EndModal(wxID_CANCEL);
    });
    // The size must come back exactly. The position may be two pixels off, since a window manager
    // can shift a window when it places it.
    EXPECT_EQ(reopened.GetSize(), left.GetSize());
    EXPECT_NEAR(reopened.x, left.x, 2);
    EXPECT_NEAR(reopened.y, left.y, 2);
}

} // namespace
