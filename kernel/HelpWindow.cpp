#include "kernel/HelpWindow.h"

#include <algorithm>

#include <gtk/gtk.h>

#include <wx/display.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>

namespace kx {

namespace {

// Where a window of size goes beside the window at beside on screen: to its
// right where the screen has room, else to its left, else at the edge of the
// screen on the side with more room; as high as beside, kept on the screen.
wxPoint PointBeside(const wxRect& beside, const wxSize& size, const wxRect& screen)
{
    const int roomRight = screen.GetRight() - beside.GetRight();
    const int roomLeft = beside.GetLeft() - screen.GetLeft();
    int x = roomRight >= roomLeft ? screen.GetRight() + 1 - size.x : screen.GetLeft();
    if (roomRight >= size.x)
        x = beside.GetRight() + 1;
    else if (roomLeft >= size.x)
        x = beside.GetLeft() - size.x;
    const int lowest = std::max(screen.GetTop(), screen.GetBottom() + 1 - size.y);
    return {std::max(x, screen.GetLeft()), std::clamp(beside.GetTop(), screen.GetTop(), lowest)};
}

} // namespace

CHelpController::CHelpController() : wxHtmlHelpController(wxHF_DEFAULT_STYLE, nullptr) {}

CHelpController::~CHelpController()
{
    *self_ = nullptr;
    // The window reads the book, which goes with the controller: the window
    // is unhooked and goes first, at once.
    if (wxHtmlHelpFrame* frame = GetFrame()) {
        wxCloseEvent closing(wxEVT_CLOSE_WINDOW, frame->GetId());
        OnCloseFrame(closing);
        delete frame;
    }
}

wxHtmlHelpFrame* CHelpController::CreateHelpFrame(wxHtmlHelpData* data)
{
    wxHtmlHelpFrame* frame = wxHtmlHelpController::CreateHelpFrame(data);
    // While a modal dialog is up the toolkit lets the close box close
    // dialogs only.
    frame->SetExtraStyle(frame->GetExtraStyle() | wxTOPLEVEL_EX_DIALOG);
    // A modal dialog holds the input of the windows of its window group;
    // the help window has a group of its own.
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, GTK_WINDOW(frame->GetHandle()));
    g_object_unref(group);
    // The toolkit destroys the windows still up at the program's end
    // without closing them: the window leaves the controller as it goes.
    frame->Bind(wxEVT_DESTROY, [self = self_, frame](wxWindowDestroyEvent& event) {
        if (*self && event.GetEventObject() == frame && (*self)->GetFrame() == frame) {
            wxCloseEvent closing(wxEVT_CLOSE_WINDOW, frame->GetId());
            (*self)->OnCloseFrame(closing);
        }
        event.Skip();
    });
    placedBeside_ = nullptr;
    PlaceBeside(frame, owner_);
    return frame;
}

void CHelpController::PlaceBeside(wxTopLevelWindow* frame, wxWindow* owner)
{
    wxWindow* top = owner ? wxGetTopLevelParent(owner) : nullptr;
    if (!top || top == placedBeside_)
        return;
    const int display = wxDisplay::GetFromWindow(top);
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    frame->Move(PointBeside(top->GetScreenRect(), frame->GetSize(), screen));
    placedBeside_ = top;
}

wxHtmlHelpWindow* CHelpController::Open(wxWindow* owner)
{
    // Not the controller's Display: over a modal dialog that holds all input
    // of the program until the help window is closed.
    owner_ = owner;
    CreateHelpWindow();
    owner_ = nullptr;
    // A window up already moves beside the window that asks now.
    if (wxHtmlHelpFrame* frame = GetFrame())
        PlaceBeside(frame, owner);
    return GetHelpWindow();
}

bool CHelpController::ShowPage(wxWindow* owner, int contextId)
{
    wxHtmlHelpWindow* window = Open(owner);
    return window && window->Display(contextId);
}

bool CHelpController::ShowContents(wxWindow* owner)
{
    wxHtmlHelpWindow* window = Open(owner);
    return window && window->DisplayContents();
}

} // namespace kx
