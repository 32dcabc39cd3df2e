// The strategy-centre dialog on screen: a click takes the coordinates the
// view shows, the mark crosses at the centre, Cancel leaves the caller's
// values.
#include <gtest/gtest.h>

#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/xrc/xmlres.h>

#include "../../drawing/CubeProject.h"
#include "../../drawing/GLRecorder.h"
#include "ViewPicture.h"
#include "dialogs/operation/OperationEditors.h"
#include "dialogs/project/DlgSetStrategyCentre.h"
#include "dialogs/sideview/CentreMark.h"
#include "harness/GuiTest.h"
#include "model/Operation.h"

namespace {

using namespace kx;

// Runs the strategy-centre dialog on a 40 mm cube with one 3D operation and drives it by clicks
// into its view. Run hands the dialog pointers to the fixture's x and y, so a script sees a picked
// centre there while the dialog is still open. The last test goes through the installed editor
// instead, with variables of its own, to see what a caller gets back on Cancel.
class StrategyCentreDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wxXmlResource::Get()->Load(KX_SOURCE_DIR "/resources/kernel/xrc/DlgSetStrategyCentre.xrc"));
        drawing.Cube(40);
        operation = drawing.part()->AddOperation3D(&drawing.cutter);
        ASSERT_TRUE(operation);
    }

    int Run(const std::function<void(CDlgSetStrategyCentre&)>& script)
    {
        CDlgSetStrategyCentre dialog(*drawing.part(), *operation, false, &x, &y, nullptr);
        return kxtest::RunModal([&] { return dialog.DoModal(); },
                                [&](wxDialog&) {
                                    // The view must be ready before the script clicks into it or
                                    // reads its pixels. If it is not, the script is skipped.
                                    ASSERT_TRUE(kxtest::EditorReady(dialog, dialog.CentreView()));
                                    script(dialog);
                                });
    }

    kxtest::TestPreferences preferences;
    kxtest::DrawingProject drawing;
    Operation* operation = nullptr;
    double x = 5, y = 6;
};

TEST_F(StrategyCentreDialog, AClickTakesTheCoordinatesTheViewShows)
{
    // A click can set only the axes lying across the view: 1555 looks along Y and gives X, 1556
    // looks along X and gives Y, and the top view 1554 gives both.
    struct Case {
        int button;
        bool xChanges, yChanges;
    } cases[] = {{1555, true, false}, {1556, false, true}, {1554, true, true}};
    Run([&](CDlgSetStrategyCentre& dialog) {
        CStrategyCentreView* view = dialog.CentreView();
        EXPECT_EQ(view->GetMouseTool(), CStrategyCentreView::kToolSetCentre);
        EXPECT_TRUE(dialog.ToolButton(1579)->GetValue());
        int step = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            kxtest::Click(dialog.ToolButton(c.button));
            ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.ToolButton(c.button)->GetValue(); }));
            const double wasX = x, wasY = y;
            // Each step clicks elsewhere: 17, 26 and 35 pixels right of the middle and 11, 18 and
            // 25 above it. A repeated point could give the old coordinate again, which would count
            // as no change.
            const wxPoint p(view->GetClientSize().x / 2 + 17 + 9 * step, view->GetClientSize().y / 2 - 11 - 7 * step);
            ++step;
            kxtest::ClickAtAndWait(view, p);
            // Both halves must hold at once: the axes across the view changed, and the one along
            // it kept its value.
            EXPECT_TRUE(kxtest::WaitFor([&] { return (x != wasX) == c.xChanges && (y != wasY) == c.yChanges; }))
                << x << " " << y;
            // One field is checked in each step. In the top view, where both coordinates change,
            // it is the Y field.
            auto* field = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(XRCID(c.yChanges ? "IDC_CENTRE_Y" : "IDC_CENTRE_X")));
            EXPECT_EQ(field->GetValue(), wxString::Format("%.2f", c.yChanges ? y : x));
        }
        dialog.EndModal(wxID_OK);
    });
}

TEST_F(StrategyCentreDialog, TheMarkCrossesAtTheCentresPixel)
{
    // Off the cube's middle and unlike each other, so a swapped or mirrored axis would put the
    // mark on another pixel: 12 mirrored in 40 is 28, not 30.
    x = 12, y = 30;
    Run([&](CDlgSetStrategyCentre& dialog) {
        CStrategyCentreView* view = dialog.CentreView();
        const ScreenPoint c = CentreScreenPoint(view->Mapping(), x, y, view->Viewport().Height());
        kxtest::ViewPicture marked(view);
        view->ToggleOverlay();
        ASSERT_TRUE(kxtest::WaitFor([&] { return kxtest::ViewPicture(view).At(c.x + 10, c.y) != marked.At(c.x + 10, c.y); }));
        kxtest::ViewPicture plain(view);
        // On the arms the picture is inverted, beside them it is not.
        for (const wxPoint& on : {wxPoint(c.x + 10, c.y), wxPoint(c.x - 20, c.y), wxPoint(c.x, c.y + 15), wxPoint(c.x, c.y - 24)})
            EXPECT_NE(marked.At(on.x, on.y), plain.At(on.x, on.y)) << on.x << "," << on.y;
        // Two points lie two pixels beside an arm. The third lies on the horizontal arm's line but
        // past its end, 30 pixels out, while 24 is still on the vertical arm.
        for (const wxPoint& off : {wxPoint(c.x + 10, c.y + 2), wxPoint(c.x + 2, c.y + 15), wxPoint(c.x + 30, c.y)})
            EXPECT_EQ(marked.At(off.x, off.y), plain.At(off.x, off.y)) << off.x << "," << off.y;
        view->ToggleOverlay();
        dialog.EndModal(wxID_CANCEL);
    });
}

TEST_F(StrategyCentreDialog, TheInstalledEditorLeavesTheCallersCentreOnCancel)
{
    wxString title;
    double cx = 3, cy = 4;
    const bool ok = [&] {
        // Starts as true, so the false expected below can only have come from the editor. The 0
        // returned to RunModal carries nothing.
        bool result = true;
        kxtest::RunModal(
            [&] {
                result = WindowOperationEditors().SetStrategyCentre(nullptr, *drawing.part(), *operation, cx, cy);
                return 0;
            },
            [&](wxDialog& dialog) {
                title = dialog.GetTitle();
                // The editor makes the dialog itself, so the script gets a plain wxDialog and must
                // cast it to reach the centre view.
                auto* shown = dynamic_cast<CDlgSetStrategyCentre*>(&dialog);
                ASSERT_TRUE(shown);
                ASSERT_TRUE(kxtest::EditorReady(dialog, shown->CentreView()));
                // Picks another centre before Cancel. Without this click the caller's 3 and 4
                // would be unchanged anyway and the test would show nothing.
                kxtest::ClickAtAndWait(shown->CentreView(), {30, 30});
                kxtest::Click(dialog.FindWindow(wxID_CANCEL));
            });
        return result;
    }();
    EXPECT_FALSE(ok);
    EXPECT_EQ(title, wxString::Format("Set Centre Of Operation '%s' Of Part '%s'", operation->GetName(),
                                      drawing.part()->GetName()));
    EXPECT_EQ(cx, 3);
    EXPECT_EQ(cy, 4);
}

} // namespace
