// A view's Viewpoint in the program on the kernel built beside it: the
// dialog shows the view's rotation and sets what the user types.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"

#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/DrawFrame.h"
#include "app/DrawView.h"

namespace {

using kxtest::ProgramWithKernel;

// Gives view 1 a known rotation, opens its dialog by a menu command sent to the view, replaces
// only the X angle and confirms with OK. The project is then asked for the rotation, which shows
// that the typed angle arrived and that Y, Z and view 0 were left alone.
constexpr int kViewpoint = 32779;

TEST_F(ProgramWithKernel, AViewsViewpointSetsTheRotationTyped)
{
    // Three different angles, so that a mix-up of the axes would show.
    ASSERT_TRUE(app->project.SetViewpointRotation(1, 10.0, 20.0, 30.0, 10));
    kx::app::CKxDrawView* view = main->DrawFrame()->View(1);
    wxString shownX;
    wxString title;
    const int result = kxtest::RunModal(
        [&] {
            wxCommandEvent command(wxEVT_MENU, kViewpoint);
            command.SetEventObject(view);
            view->GetEventHandler()->ProcessEvent(command);
            return 0;
        },
        [&](wxDialog& dialog) {
            title = dialog.GetTitle();
            auto* x = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(XRCID("IDC_VIEWPOINT_ROTATION_X")));
            // A failed ASSERT in here leaves only this lambda, not the test.
            ASSERT_NE(x, nullptr);
            shownX = x->GetValue();
            dialog.Raise();
            kxtest::WaitFor([&] { return dialog.IsActive(); }, 3000);
            kxtest::Click(x);
            ASSERT_TRUE(kxtest::WaitFor([&] { return x->HasFocus(); }));
            // Selects the shown 10.00 so that the typed text replaces it instead of being added to
            // it.
            kxtest::PressKey('A', wxMOD_CONTROL);
            wxUIActionSimulator().Text("45.5");
            ASSERT_TRUE(kxtest::WaitFor([&] { return x->GetValue() == "45.5"; })) << x->GetValue();
            kxtest::Click(dialog.FindWindow(wxID_OK));
            kxtest::WaitFor([&] { return !dialog.IsModal(); });
        });
    (void)result;
    EXPECT_EQ(title, "Viewpoint");
    EXPECT_EQ(shownX, "10.00");
    double rx = 0, ry = 0, rz = 0;
    ASSERT_TRUE(app->project.GetViewpointRotation(1, &rx, &ry, &rz));
    EXPECT_DOUBLE_EQ(rx, 45.5);
    EXPECT_DOUBLE_EQ(ry, 20.0);
    EXPECT_DOUBLE_EQ(rz, 30.0);
    // The other views keep theirs.
    ASSERT_TRUE(app->project.GetViewpointRotation(0, &rx, &ry, &rz));
    EXPECT_NE(rx, 45.5);
}

} // namespace
