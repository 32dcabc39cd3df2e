// Help beside the dialogs of the program, under a window manager: help asked
// for in one dialog, closed, then asked for in another; help up while a
// modal dialog is, both taking input, and the dialog closed with Escape.
// Each sequence ends with the program alive and its menus answering a click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "GtkWidgets.h"
#include "HelpWindow.h"
#include "ProgramWithKernel.h"
#include "ScreenInput.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "harness/XDisplay.h"

// X last: its macros (None, Bool) would hide names of the program's headers.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

using namespace kx;
using namespace kx::app;
using kxtest::ShownHelp;

// The first menu title (File) of the window's menu bar, on screen, as GTK
// laid it out; wxDefaultPosition when there is none.
wxPoint FirstMenuTitle(wxFrame* frame)
{
    GtkWidget* bar = kxtest::FindGtkWidget(static_cast<GtkWidget*>(frame->GetHandle()), GTK_TYPE_MENU_BAR);
    if (!bar)
        return wxDefaultPosition;
    GList* titles = gtk_container_get_children(GTK_CONTAINER(bar));
    GtkWidget* title = titles ? GTK_WIDGET(titles->data) : nullptr;
    g_list_free(titles);
    GdkWindow* window = title ? gtk_widget_get_window(title) : nullptr;
    if (!window)
        return wxDefaultPosition;
    GtkAllocation box;
    gtk_widget_get_allocation(title, &box);
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    return {x + box.x + box.width / 2, y + box.y + box.height / 2};
}

// The help window once it shows a page, or null.
wxHtmlHelpFrame* HelpShown()
{
    wxHtmlHelpFrame* help = nullptr;
    kxtest::WaitFor([&] {
        help = ShownHelp();
        return help && help->GetHelpWindow() && !help->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage().empty();
    });
    return help;
}

// Whether window is top or one of the windows top lies over (its owners).
bool IsOrOwns(const wxWindow* window, const wxWindow* top)
{
    for (const wxWindow* w = top; w; w = w->GetParent() ? wxGetTopLevelParent(w->GetParent()) : nullptr)
        if (w == window)
            return true;
    return false;
}

// A point on the rim of within (client coordinates, where a window has
// bare margin, no control) that no other window of the program may cover,
// or wxDefaultPosition.
wxPoint UncoveredPointOf(wxWindow* within)
{
    const wxWindow* top = wxGetTopLevelParent(within);
    const wxSize size = within->GetClientSize();
    std::vector<wxPoint> rim;
    for (int x = 3; x < size.x - 3; x += 10) {
        rim.emplace_back(x, 3);
        rim.emplace_back(x, size.y - 3);
    }
    for (int y = 3; y < size.y - 3; y += 10) {
        rim.emplace_back(3, y);
        rim.emplace_back(size.x - 3, y);
    }
    for (const wxPoint& point : rim) {
        const wxPoint on = within->ClientToScreen(point);
        bool covered = false;
        for (wxWindow* window : wxTopLevelWindows)
            covered = covered || (!IsOrOwns(window, top) && window->IsShown() && window->GetScreenRect().Contains(on));
        if (!covered)
            return point;
    }
    return wxDefaultPosition;
}

// Gives window the keyboard as a user does: a click on a part of within
// that is in sight, else a request to the desktop.
bool Activate(wxTopLevelWindow* window, wxWindow* within)
{
    const wxPoint point = UncoveredPointOf(within);
    if (point == wxDefaultPosition)
        window->Raise();
    else
        kxtest::ClickAt(within, point);
    return kxtest::WaitFor([&] { return window->IsActive(); });
}

bool Activate(wxTopLevelWindow* window)
{
    return Activate(window, window);
}

bool ActivateHelp(wxHtmlHelpFrame* help)
{
    return Activate(help, help->GetStatusBar());
}

// Closes the help window as a user does, with the desktop's Alt+F4.
void CloseHelpAtTheDesktop(wxHtmlHelpFrame* help)
{
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(ActivateHelp(help)) << kxtest::DescribePointer();
    kxtest::PressKey(WXK_F4, wxMOD_ALT);
    EXPECT_TRUE(kxtest::WaitFor([] { return ShownHelp() == nullptr; })) << "the close box did nothing";
}

class HelpBesideDialogs : public kxtest::ProgramWithKernel {
protected:
    // F1 on the project tree; the help window that comes.
    wxHtmlHelpFrame* AskInMainWindow()
    {
        Activate(main);
        main->LeftPane()->GetTreeView()->Tree()->SetFocus();
        kxtest::PressKey(WXK_F1);
        return HelpShown();
    }

    // A click on the menu bar opens its first menu, and Escape closes it.
    void ExpectMenusAnswer()
    {
        bool opened = false, closed = false;
        auto open = [&](wxMenuEvent& event) {
            opened = true;
            event.Skip();
        };
        auto close = [&](wxMenuEvent& event) {
            closed = true;
            event.Skip();
        };
        main->Bind(wxEVT_MENU_OPEN, open);
        main->Bind(wxEVT_MENU_CLOSE, close);
        Activate(main);
        const wxPoint title = FirstMenuTitle(main);
        ASSERT_NE(title, wxDefaultPosition);
        wxUIActionSimulator sim;
        sim.MouseMove(title);
        kxtest::WaitFor([&] { return wxGetMousePosition() == title; });
        sim.MouseClick();
        EXPECT_TRUE(kxtest::WaitFor([&] { return opened; })) << "the menu did not open: " << kxtest::DescribePointer();
        kxtest::PressKey(WXK_ESCAPE);
        EXPECT_TRUE(kxtest::WaitFor([&] { return closed; }));
        main->Unbind(wxEVT_MENU_OPEN, open);
        main->Unbind(wxEVT_MENU_CLOSE, close);
    }
};

// How help is asked for in a dialog.
enum class Ask { F1, HelpButton };

struct DialogHelp {
    int command; // the menu command that opens the dialog
    Ask ask;
};

TEST_F(HelpBesideDialogs, HelpFromOneDialogClosedThenFromAnotherShowsItsPage)
{
    // Project parameters, part parameters, operation parameters, preferences.
    const struct {
        std::vector<DialogHelp> dialogs;
    } sequences[] = {
        {{{32810, Ask::F1}, {32811, Ask::F1}}},
        {{{32836, Ask::HelpButton}, {32812, Ask::F1}}},
        {{{32812, Ask::F1}, {32810, Ask::HelpButton}, {32836, Ask::F1}}},
    };
    for (const auto& sequence : sequences) {
        for (const DialogHelp& step : sequence.dialogs) {
            SCOPED_TRACE(step.command);
            wxString page;
            kxtest::RunModal([&] { return main->RunCommand(step.command) ? 0 : 1; },
                             [&](wxDialog& dialog) {
                                 if (step.ask == Ask::F1) {
                                     ASSERT_TRUE(Activate(&dialog));
                                     kxtest::PressKey(WXK_F1);
                                 } else {
                                     kxtest::Click(dialog.FindWindow(wxID_HELP));
                                 }
                                 wxHtmlHelpFrame* help = HelpShown();
                                 ASSERT_NE(help, nullptr) << "no help came";
                                 page = help->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage();
                                 CloseHelpAtTheDesktop(help);
                                 kxtest::Click(dialog.FindWindow(wxID_CANCEL));
                             });
            EXPECT_FALSE(page.empty());
            EXPECT_EQ(kxtest::ActiveModalDialog(), nullptr);
        }
        ExpectMenusAnswer();
    }
}

TEST_F(HelpBesideDialogs, WithHelpUpAModalDialogTakesClicksAndEscapeLeavesTheProgramWhole)
{
    // Help first asked for in the main window, or first in the dialog.
    for (const bool mainWindowFirst : {false, true}) {
        SCOPED_TRACE(mainWindowFirst ? "help from the main window first" : "help from the dialog first");
        if (mainWindowFirst)
            ASSERT_NE(AskInMainWindow(), nullptr);
        wxHtmlHelpFrame* help = nullptr;
        kxtest::RunModal([&] { return main->RunCommand(32812) ? 0 : 1; },
                         [&](wxDialog& sheet) {
                             ASSERT_TRUE(Activate(&sheet));
                             kxtest::PressKey(WXK_F1);
                             help = HelpShown();
                             ASSERT_NE(help, nullptr);
                             // The sheet takes a click on another tab while the help is up
                             // (brought over the help first, where the two overlap).
                             ASSERT_TRUE(Activate(&sheet));
                             wxBookCtrlBase* book = kxtest::BookOf(&sheet);
                             const int other = book->GetSelection() == 0 ? 1 : 0;
                             kxtest::ClickTab(book, other);
                             EXPECT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == other; }))
                                 << kxtest::DescribePointer();
                             // So does the help window.
                             EXPECT_TRUE(ActivateHelp(help)) << kxtest::DescribePointer();
                             ASSERT_TRUE(Activate(&sheet));
                             kxtest::PressKey(WXK_ESCAPE);
                             EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
                         });
        EXPECT_EQ(kxtest::ActiveModalDialog(), nullptr);
        EXPECT_EQ(ShownHelp(), help) << "the help stays up beside the program";
        ExpectMenusAnswer();
        CloseHelpAtTheDesktop(ShownHelp());
        ExpectMenusAnswer();
    }
}

// The toolkit deletes the windows still up at the program's end without
// closing them, possibly before the kernel ends.
TEST_F(HelpBesideDialogs, TheProgramEndsWithTheHelpWindowDeletedUnclosed)
{
    wxHtmlHelpFrame* help = AskInMainWindow();
    ASSERT_NE(help, nullptr);
    delete help;
    kxtest::StopOnKernel(app);
    EXPECT_EQ(ShownHelp(), nullptr);
}

TEST_F(HelpBesideDialogs, TheProgramEndsWithTheHelpWindowUp)
{
    ASSERT_NE(AskInMainWindow(), nullptr);
    kxtest::StopOnKernel(app);
    EXPECT_EQ(ShownHelp(), nullptr);
}

// Where a top-level window stands among the desktop's windows, from the
// bottom: the place of the frame the window manager put it in.
int StackingPlace(wxWindow* top)
{
    auto display = kxtest::OpenXDisplay();
    GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(top->GetHandle()));
    if (!display || !gdk)
        return -1;
    Window window = GDK_WINDOW_XID(gdk), root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // Up to the window below the root: the frame.
    for (;;) {
        if (!XQueryTree(display.get(), window, &root, &parent, &children, &count))
            return -1;
        if (children)
            XFree(children);
        if (parent == root)
            break;
        window = parent;
    }
    XQueryTree(display.get(), root, &root, &parent, &children, &count);
    int place = -1;
    for (unsigned i = 0; i < count; ++i)
        if (children[i] == window)
            place = static_cast<int>(i);
    if (children)
        XFree(children);
    return place;
}

// The Help button and every label of dialog, on screen.
std::vector<std::pair<wxString, wxRect>> HelpButtonAndLabels(wxDialog& dialog)
{
    std::vector<std::pair<wxString, wxRect>> shown;
    for (wxWindow* window : kxtest::WindowsOf(&dialog))
        if (window->IsShownOnScreen() && (window->GetId() == wxID_HELP || dynamic_cast<wxStaticText*>(window)))
            shown.emplace_back(window->GetLabel(), window->GetScreenRect());
    return shown;
}

// Help asked in a dialog stands beside it, where the dialog's labels and
// Help button stay in sight, in front of the program's windows; Escape in
// it closes it.
TEST_F(HelpBesideDialogs, HelpStandsBesideTheDialogInFrontAndEscapeClosesIt)
{
    // Project parameters, part parameters, operation parameters, preferences.
    for (const int command : {32810, 32811, 32812, 32836}) {
        SCOPED_TRACE(command);
        kxtest::RunModal([&] { return main->RunCommand(command) ? 0 : 1; }, [&](wxDialog& dialog) {
            // From the middle of the screen, where a dialog opens.
            dialog.CentreOnScreen();
            ASSERT_TRUE(kxtest::WaitUntilPlaced(&dialog));
            ASSERT_TRUE(Activate(&dialog));
            kxtest::PressKey(WXK_F1);
            wxHtmlHelpFrame* help = HelpShown();
            ASSERT_NE(help, nullptr) << "no help came";
            ASSERT_TRUE(kxtest::WaitUntilPlaced(help));
            const wxRect helpRect = help->GetScreenRect();
            const wxRect screen = wxDisplay(0u).GetClientArea();
            const wxRect placed = dialog.GetScreenRect();
            // Where the screen has no room beside the dialog, the help may
            // cover its right half, never what stands on its left.
            const bool room = std::max(placed.GetLeft() - screen.GetLeft(), screen.GetRight() - placed.GetRight()) >= 300;
            const auto inSight = HelpButtonAndLabels(dialog);
            EXPECT_FALSE(inSight.empty());
            for (const auto& [label, rect] : inSight)
                if (room || rect.GetRight() < placed.GetLeft() + placed.width / 2)
                    EXPECT_FALSE(helpRect.Intersects(rect)) << "the help covers \"" << label << "\"";
            EXPECT_GT(StackingPlace(help), StackingPlace(main)) << "the help stands behind the main window";
            EXPECT_GT(StackingPlace(help), StackingPlace(&dialog)) << "the help stands behind the dialog";
            ASSERT_TRUE(ActivateHelp(help));
            kxtest::PressKey(WXK_ESCAPE);
            EXPECT_TRUE(kxtest::WaitFor([] { return ShownHelp() == nullptr; })) << "Escape left the help up";
            EXPECT_TRUE(dialog.IsModal()) << "Escape in the help reached the dialog";
            kxtest::Click(dialog.FindWindow(wxID_CANCEL));
        });
    }
    ExpectMenusAnswer();
}

// F1 in a message box opens the topic of the dialog it stands over; in the
// About box, the topic of the About command.
TEST_F(HelpBesideDialogs, F1InAMessageBoxAndInTheAboutBoxOpensTheirTopic)
{
    // The box is the desktop's own, answered here, not by the kernel's hook.
    boxes.Unregister();
    wxString overSheet, overAbout;
    kxtest::RunModal([&] { return main->RunCommand(32812) ? 0 : 1; }, [&](wxDialog& sheet) {
        wxMessageDialog box(&sheet, "A message", "Korvantix", wxOK);
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            auto* widget = static_cast<GtkWidget*>(box.GetHandle());
            if (!widget || !gtk_widget_get_mapped(widget)) {
                timer.StartOnce(50);
                return;
            }
            kxtest::StrikeKeyIn(&box, XK_F1);
            if (wxHtmlHelpFrame* help = HelpShown())
                overSheet = help->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage();
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
        });
        timer.StartOnce(50);
        box.ShowModal();
        if (ShownHelp())
            CloseHelpAtTheDesktop(ShownHelp());
        kxtest::Click(sheet.FindWindow(wxID_CANCEL));
    });
    EXPECT_TRUE(overSheet.Contains("op-general.html")) << "F1 in the box opened \"" << overSheet << "\"";
    boxes.Register();
    kxtest::RunModal([&] { return main->RunCommand(57664) ? 0 : 1; }, [&](wxDialog& about) {
        ASSERT_TRUE(Activate(&about));
        kxtest::PressKey(WXK_F1);
        if (wxHtmlHelpFrame* help = HelpShown()) {
            overAbout = help->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage();
            CloseHelpAtTheDesktop(help);
        }
        about.EndModal(wxID_OK);
    });
    EXPECT_TRUE(overAbout.Contains("menu-help.html")) << "F1 in the About box opened \"" << overAbout << "\"";
}

} // namespace
