// The program with the kernel built beside it shows its long work in the
// progress window: a calculation started from the menu rises in percent and
// stops at the user's Cancel, at Pause it holds until Resume, and the
// desktop's close box on the window cancels it and gives the main window
// back.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"
#include "SimulationProgress.h"

#include <set>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "harness/XDisplay.h"
#include "model/TreeItem.h"

using kxtest::ClickToLabel;
using kxtest::PercentShown;
using kxtest::StartSimulation;
using kxtest::WaitForProgress;

namespace {

using kxtest::ProgramWithKernel;
using kxtest::ShownWindowTitled;

TEST_F(ProgramWithKernel, CalculateRisesAndCancelEndsItCancelled)
{
    // A grid fine enough that the calculation lasts while the user looks.
    app->project.OperationSetPrecision(0.03, 0.03);
    main->RunCommand(32821);
    wxWeakRef<wxTopLevelWindow> progress;
    ASSERT_TRUE(kxtest::WaitFor([&] { return (progress = ShownWindowTitled("Calculating Toolpath...")) != nullptr; }));
    EXPECT_EQ(progress->GetParent(), main);
    // Nothing but the progress window takes input meanwhile.
    EXPECT_FALSE(main->IsEnabled());
    std::set<int> seen;
    ASSERT_TRUE(kxtest::WaitFor([&] {
        progress = ShownWindowTitled("Calculating Toolpath...");
        wxWindow* percent = progress ? progress->FindWindow(XRCID("IDC_PROGRESS_PERCENT")) : nullptr;
        if (percent)
            seen.insert(wxAtoi(percent->GetLabel()));
        return seen.size() >= 2;
    })) << "percentages seen: " << seen.size() << " first " << *seen.begin() << ", messages " << ui.shown().size()
         << (ui.shown().empty() ? std::string() : ui.shown().front().text);
    ASSERT_NE(progress, nullptr);
    EXPECT_LT(*seen.rbegin(), 100);
    // Beside Pause, as the simulation's.
    wxWindow* cancel = progress->FindWindow(XRCID("IDC_PROGRESS_CANCEL"));
    ASSERT_TRUE(cancel && cancel->IsShown());
    kxtest::Click(cancel);
    ASSERT_TRUE(kxtest::WaitFor([&] { return progress && !progress->IsShown(); }));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !app->project.IsCalculating(); }));
    std::int32_t calculated = -1;
    EXPECT_EQ(app->project.GetProjectValueInt(0, 0, 271, &calculated), 0);
    EXPECT_EQ(calculated, 0);
    EXPECT_TRUE(main->IsEnabled());
}

} // namespace

namespace {

using kxtest::ProgramWithKernel;
using kxtest::ShownWindowTitled;

// Pauses the work shown in progress, checks that its percentage stands
// still until Resume and rises after it, then cancels it.
void PauseResumeAndCancel(kx::app::CKxApp& app, wxWeakRef<wxTopLevelWindow>& progress)
{
    wxWindow* pause = progress->FindWindow(XRCID("IDC_PROGRESS_PAUSE"));
    wxWindow* cancel = progress->FindWindow(XRCID("IDC_PROGRESS_CANCEL"));
    ASSERT_TRUE(pause && pause->IsShown());
    ASSERT_TRUE(cancel && cancel->IsShown());
    EXPECT_EQ(pause->GetLabel(), "Pause");
    ASSERT_TRUE(ClickToLabel(pause, "Resume"));
    // A report already on its way may still land; after that nothing moves.
    int held = PercentShown(progress);
    for (int settling = 0, moved = 1; moved && settling < 4; ++settling) {
        moved = kxtest::WaitFor([&] { return PercentShown(progress) != held; }, 500);
        held = PercentShown(progress);
    }
    EXPECT_FALSE(kxtest::WaitFor([&] { return PercentShown(progress) != held; }, 1000)) << "paused work goes on";
    EXPECT_TRUE(app.project.IsCalculating());
    ASSERT_TRUE(ClickToLabel(pause, "Pause"));
    EXPECT_TRUE(kxtest::WaitFor([&] { return !progress || PercentShown(progress) > held || !progress->IsShown(); }))
        << "resumed work stands still";
    if (progress && progress->IsShown())
        kxtest::Click(cancel);
    ASSERT_TRUE(kxtest::WaitFor([&] { return !progress || !progress->IsShown(); }));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !app.project.IsCalculating(); }));
}

// A simulation on a worker thread can be paused: the percentage stands still
// until Resume, and Cancel still ends it.
TEST_F(ProgramWithKernel, SimulationOffersPauseThatHoldsItUntilResume)
{
    // A simulation fine enough to last while the user looks.
    wxWeakRef<wxTopLevelWindow> progress;
    ASSERT_NO_FATAL_FAILURE(StartSimulation(*app, ui, 0.05, progress));
    PauseResumeAndCancel(*app, progress);
    EXPECT_TRUE(main->IsEnabled());
}

// The toolpath calculation offers the same Pause; cancelled, it leaves no
// toolpath marked calculated.
// Fine enough that the work outlasts the clicks on a loaded machine.
TEST_F(ProgramWithKernel, CalculationOffersPauseThatHoldsItUntilResume)
{
    app->project.OperationSetPrecision(0.02, 0.02);
    main->RunCommand(32821);
    wxWeakRef<wxTopLevelWindow> progress;
    ASSERT_TRUE(WaitForProgress("Calculating Toolpath...", progress)) << "messages " << ui.shown().size();
    PauseResumeAndCancel(*app, progress);
    std::int32_t calculated = -1;
    EXPECT_EQ(app->project.GetProjectValueInt(0, 0, 271, &calculated), 0);
    EXPECT_EQ(calculated, 0);
    EXPECT_TRUE(main->IsEnabled());
}

// Asks the window manager to close the window, as its close box does: the
// manager then sends the window its WM_DELETE_WINDOW.
void CloseAtTheDesktop(wxTopLevelWindow* window)
{
    const kxtest::XDisplay display = kxtest::OpenXDisplay();
    ASSERT_TRUE(display);
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    ASSERT_NE(gdkWindow, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(gdkWindow);
    event.xclient.message_type = XInternAtom(display.get(), "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager or the user, not the program
    XSendEvent(display.get(), DefaultRootWindow(display.get()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display.get());
}

// F10 opens the first menu of the main window's menu bar, Escape closes it.
void ExpectMenusAnswer(wxFrame* main)
{
    bool opened = false, closed = false;
    auto open = [&](wxMenuEvent& event) {
        opened = true;
        event.Skip();
    };
    auto close = [&](wxMenuEvent& event) {
        closed = opened;
        event.Skip();
    };
    main->Bind(wxEVT_MENU_OPEN, open);
    main->Bind(wxEVT_MENU_CLOSE, close);
    EXPECT_TRUE(kxtest::WaitFor([&] { return main->IsActive(); })) << kxtest::DescribePointer();
    kxtest::PressKey(WXK_F10);
    EXPECT_TRUE(kxtest::WaitFor([&] { return opened; })) << "the menu did not open: " << kxtest::DescribePointer();
    kxtest::PressKey(WXK_ESCAPE);
    EXPECT_TRUE(kxtest::WaitFor([&] { return closed; }));
    main->Unbind(wxEVT_MENU_OPEN, open);
    main->Unbind(wxEVT_MENU_CLOSE, close);
}

TEST_F(ProgramWithKernel, ClosingTheProgressWindowCancelsAndGivesTheMainWindowBack)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        // A grid fine enough that the calculation lasts while the user looks.
        app->project.OperationSetPrecision(0.03, 0.03);
        main->RunCommand(32821);
        wxWeakRef<wxTopLevelWindow> progress;
        ASSERT_TRUE(WaitForProgress("Calculating Toolpath...", progress)) << "messages " << ui.shown().size();
        ASSERT_TRUE(kxtest::WaitUntilPlaced(progress));
        EXPECT_FALSE(main->IsEnabled());
        if (paused) {
            wxWindow* pause = progress->FindWindow(XRCID("IDC_PROGRESS_PAUSE"));
            ASSERT_TRUE(pause && pause->IsShown());
            ASSERT_TRUE(ClickToLabel(pause, "Resume"));
        }
        CloseAtTheDesktop(progress);
        ASSERT_TRUE(kxtest::WaitFor([&] { return !progress || !progress->IsShown(); }, 120000))
            << "the progress window stays";
        ASSERT_TRUE(kxtest::WaitFor([&] { return !app->project.IsCalculating(); }, 120000));
        EXPECT_TRUE(main->IsEnabled());
        // Cancelled: no toolpath.
        std::int32_t calculated = -1;
        EXPECT_EQ(app->project.GetProjectValueInt(0, 0, 271, &calculated), 0);
        EXPECT_EQ(calculated, 0);
        ExpectMenusAnswer(main);
    }
}

} // namespace

namespace {

using kxtest::ProgramWithKernel;
using kxtest::ShownWindowTitled;

// The menus of the bar that stay open: View (2) and Help (6).
void ExpectOnlyViewingMenusOpen(wxFrame* main, bool paused)
{
    wxMenuBar* bar = main->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        EXPECT_EQ(bar->IsEnabledTop(i), !paused || i == 2 || i == 6) << "menu " << i;
    wxToolBar* tools = main->GetToolBar();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->GetToolEnabled(kx::WxIdOf(32821)), !paused) << "Calculate Toolpaths";
    EXPECT_EQ(tools->GetToolEnabled(kx::WxIdOf(57601)), !paused) << "Open";
    EXPECT_TRUE(tools->GetToolEnabled(kx::WxIdOf(32780))) << "Top View";
}

// Looks around in the paused simulation and tries what would pull the
// project from under it.
void LookAroundWhilePaused(kx::app::CKxApp& app, kx::app::CKxMainFrame* main, kxtest::ScriptedUserInterface& ui,
                           int viewpoint)
{
    ExpectOnlyViewingMenusOpen(main, true);
    // A viewpoint command turns the active view.
    const int view = main->ActiveViewIndex();
    double before[3] = {}, after[3] = {};
    app.project.GetViewpointRotation(view, &before[0], &before[1], &before[2]);
    main->RunCommand(viewpoint);
    app.project.GetViewpointRotation(view, &after[0], &after[1], &after[2]);
    EXPECT_TRUE(before[0] != after[0] || before[1] != after[1] || before[2] != after[2]) << "the view did not turn";
    // A new project, the tree's Delete and Exit are refused; closing the
    // window says why.
    EXPECT_TRUE(main->RunCommand(57600));
    EXPECT_TRUE(main->LeftPane()->GetTreeView()->OnCommand(kx::kTreeCommandRemove));
    EXPECT_TRUE(main->RunCommand(57665));
    const size_t shown = ui.shown().size();
    EXPECT_FALSE(main->Close());
    ASSERT_EQ(ui.shown().size(), shown + 1);
    EXPECT_NE(ui.shown().back().text.find("simulation is paused"), std::string::npos) << ui.shown().back().text;
    EXPECT_TRUE(app.project.IsGeometryPresent());
    std::int32_t operations = 0;
    EXPECT_EQ(app.project.GetProjectValueInt(0, 0, 1006, &operations), 0);
    EXPECT_EQ(operations, 1);
    EXPECT_TRUE(app.project.IsCalculating());
}

// While the simulation is paused the main window is open for looking at it:
// views turn, whatever would change the project it reads waits, and after
// Resume the window is closed again until the simulation has finished.
TEST_F(ProgramWithKernel, APausedSimulationOpensTheWindowForViewingOnlyAndFinishesAfterResume)
{
    // A simulation fine enough to last for a few pauses, coarse enough to
    // finish on a loaded machine.
    wxWeakRef<wxTopLevelWindow> progress;
    ASSERT_NO_FATAL_FAILURE(StartSimulation(*app, ui, 0.12, progress));
    wxWindow* pause = progress->FindWindow(XRCID("IDC_PROGRESS_PAUSE"));
    ASSERT_TRUE(pause && pause->IsShown());
    EXPECT_FALSE(main->IsEnabled());
    ExpectOnlyViewingMenusOpen(main, false);
    const int viewpoints[] = {32780, 32781, 32786};
    int pauses = 0;
    for (const int viewpoint : viewpoints) {
        SCOPED_TRACE(viewpoint);
        if (!progress || !progress->IsShown())
            break;
        ++pauses;
        ASSERT_TRUE(ClickToLabel(pause, "Resume"));
        ASSERT_TRUE(kxtest::WaitFor([&] { return main->IsEnabled(); })) << "the paused simulation keeps the window";
        LookAroundWhilePaused(*app, main, ui, viewpoint);
        const int held = PercentShown(progress);
        ASSERT_TRUE(ClickToLabel(pause, "Pause"));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !main->IsEnabled() || !app->project.IsCalculating(); }));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !progress || PercentShown(progress) > held || !progress->IsShown(); }))
            << "resumed simulation stands still at " << held << " %";
    }
    EXPECT_GE(pauses, 1) << "the simulation ended before it could be paused";
    ASSERT_TRUE(kxtest::WaitFor([&] { return !app->project.IsCalculating(); }, 120000))
        << "the simulation stands at " << PercentShown(progress) << " %, its button reads " << pause->GetLabel();
    ASSERT_TRUE(kxtest::WaitFor([&] { return !progress || !progress->IsShown(); }));
    EXPECT_EQ(PercentShown(progress), 100) << "the simulation did not finish";
    EXPECT_TRUE(main->IsEnabled());
    ExpectOnlyViewingMenusOpen(main, false);
    EXPECT_TRUE(boxes.notices.empty()) << boxes.notices.front().text;
}

} // namespace

namespace {

using kxtest::ProgramWithKernel;

// Cancel on a paused simulation ends it and gives the whole window back,
// every menu open again.
TEST_F(ProgramWithKernel, CancelOnAPausedSimulationGivesTheWholeWindowBack)
{
    wxWeakRef<wxTopLevelWindow> progress;
    ASSERT_NO_FATAL_FAILURE(StartSimulation(*app, ui, 0.05, progress));
    wxWindow* pause = progress->FindWindow(XRCID("IDC_PROGRESS_PAUSE"));
    wxWindow* cancel = progress->FindWindow(XRCID("IDC_PROGRESS_CANCEL"));
    ASSERT_TRUE(pause && cancel);
    ASSERT_TRUE(ClickToLabel(pause, "Resume"));
    ASSERT_TRUE(kxtest::WaitFor([&] { return main->IsEnabled(); }));
    kxtest::Click(cancel);
    ASSERT_TRUE(kxtest::WaitFor([&] { return !progress || !progress->IsShown(); }));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !app->project.IsCalculating(); }));
    EXPECT_LT(PercentShown(progress), 100);
    EXPECT_TRUE(main->IsEnabled());
    ExpectOnlyViewingMenusOpen(main, false);
    ExpectMenusAnswer(main);
}

} // namespace
