// The graphical segment from the running program: the project object's
// method opens the Set Segment dialog on a copy of the active part, a box
// drawn in its side view and OK change the part's segment.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"
#include "ScreenInput.h"

#include <wx/tglbtn.h>
#include <wx/xrc/xmlres.h>

namespace {

using kxtest::ProgramWithKernel;

// The limits of a part's segment along each axis, in the order in which PartGetSegment takes them.
struct Segment {
    double minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
};

// Asks the project itself and not the dialog's copy, so a difference between two readings means
// that the part was changed.
Segment Read(const kx::app::CProjectProxy& project)
{
    Segment s;
    project.PartGetSegment(&s.minX, &s.maxX, &s.minY, &s.maxY, &s.minZ, &s.maxZ);
    return s;
}

TEST_F(ProgramWithKernel, ABoxDrawnInTheSetSegmentDialogBecomesThePartsSegment)
{
    const Segment before = Read(app->project);
    wxString title;
    wxColour centre, corner;
    kxtest::RunModal(
        [&] {
            app->project.PartSetGraphicaly();
            return 0;
        },
        [&](wxDialog& dialog) {
            title = dialog.GetTitle();
            wxWindow* view = wxWindow::FindWindowByName("SegmentView", &dialog);
            ASSERT_TRUE(view);
            ASSERT_TRUE(kxtest::WaitUntilDrawn(view));
            // The points are derived from the view's size at run time, so the test does not depend
            // on how large the dialog is laid out.
            const wxSize size = view->GetClientSize();
            const wxPoint middle(size.x / 2, size.y / 2);
            // The relief fills the middle of the top view.
            ASSERT_TRUE(kxtest::WaitFor([&] {
                // The view can be drawn before the relief is in it. Only when the centre differs
                // from the background near the corner is there something to draw a box on.
                centre = kxtest::ScreenPixel(view, middle);
                corner = kxtest::ScreenPixel(view, {2, 2});
                return centre.IsOk() && corner.IsOk() && centre != corner;
            }));
            auto* select = dynamic_cast<wxBitmapToggleButton*>(dialog.FindWindow(XRCID("IDC_SELECT_BOUNDARY")));
            ASSERT_TRUE(select);
            kxtest::Click(select);
            // The drag must not start before the button is down, as the view would then not take
            // it as the drawing of a box.
            ASSERT_TRUE(kxtest::WaitFor([&] { return select->GetValue(); }));
            // A box of 40 by 30 pixels around the middle: in a view of 400 by 300 it runs from
            // (180, 135) to (220, 165).
            kxtest::DragAndWait(view, middle - wxPoint(20, 15), middle + wxPoint(20, 15));
            kxtest::Click(dialog.FindWindow(wxID_OK));
            kxtest::WaitFor([&] { return !dialog.IsModal(); });
        });
    EXPECT_EQ(title, "Set Segment Of Part '-'");
    const Segment after = Read(app->project);
    // The limits in the part's units depend on the scale of the view, so the test asks only that
    // all four move inwards.
    EXPECT_GT(after.minX, before.minX);
    EXPECT_LT(after.maxX, before.maxX);
    EXPECT_GT(after.minY, before.minY);
    EXPECT_LT(after.maxY, before.maxY);
    // Guards against a box taken over with its sides exchanged.
    EXPECT_LT(after.minX, after.maxX);
    EXPECT_DOUBLE_EQ(after.minZ, before.minZ) << "Z is not seen from the top";
    EXPECT_DOUBLE_EQ(after.maxZ, before.maxZ);
}

// Draws the same box as the test with OK, so there is a changed copy for Cancel to drop.
TEST_F(ProgramWithKernel, CancelInTheSetSegmentDialogLeavesThePartsSegment)
{
    const Segment before = Read(app->project);
    kxtest::RunModal(
        [&] {
            app->project.PartSetGraphicaly();
            return 0;
        },
        [&](wxDialog& dialog) {
            wxWindow* view = wxWindow::FindWindowByName("SegmentView", &dialog);
            ASSERT_TRUE(view);
            ASSERT_TRUE(kxtest::WaitUntilDrawn(view));
            auto* select = dynamic_cast<wxBitmapToggleButton*>(dialog.FindWindow(XRCID("IDC_SELECT_BOUNDARY")));
            ASSERT_TRUE(select);
            kxtest::Click(select);
            ASSERT_TRUE(kxtest::WaitFor([&] { return select->GetValue(); }));
            const wxPoint middle(view->GetClientSize().x / 2, view->GetClientSize().y / 2);
            kxtest::DragAndWait(view, middle - wxPoint(20, 15), middle + wxPoint(20, 15));
            kxtest::Click(dialog.FindWindow(wxID_CANCEL));
            kxtest::WaitFor([&] { return !dialog.IsModal(); });
        });
    const Segment after = Read(app->project);
    // Compared exactly: limits written back with a mere rounding difference would fail as well.
    EXPECT_EQ(after.minX, before.minX);
    EXPECT_EQ(after.maxX, before.maxX);
    EXPECT_EQ(after.minY, before.minY);
}

} // namespace
