// The progress window closed by the desktop (its title bar's close box)
// during a long calculation cancels it, running or paused, and gives the
// main window back: its menus answer at once.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "harness/XDisplay.h"

namespace {

using kxtest::ProgramWithKernel;
using kxtest::ShownWindowTitled;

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

int PercentShown(wxTopLevelWindow* progress)
{
    wxWindow* percent = progress ? progress->FindWindow(XRCID("IDC_PROGRESS_PERCENT")) : nullptr;
    return percent ? wxAtoi(percent->GetLabel()) : -1;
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
        ASSERT_TRUE(kxtest::WaitFor([&] {
            progress = ShownWindowTitled("Calculating Toolpath...");
            return progress && PercentShown(progress) > 0;
        }, 120000)) << "messages " << ui.shown().size();
        ASSERT_TRUE(kxtest::WaitUntilPlaced(progress));
        EXPECT_FALSE(main->IsEnabled());
        if (paused) {
            wxWindow* pause = progress->FindWindow(XRCID("IDC_PROGRESS_PAUSE"));
            ASSERT_TRUE(pause && pause->IsShown());
            kxtest::ClickAtAndWait(pause, wxPoint(pause->GetClientSize().x / 2, pause->GetClientSize().y / 2));
            ASSERT_TRUE(kxtest::WaitFor([&] { return pause->GetLabel() == "Resume"; }));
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
