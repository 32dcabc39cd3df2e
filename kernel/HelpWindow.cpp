#include "kernel/HelpWindow.h"

#include <algorithm>

#include <gtk/gtk.h>

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/bookctrl.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/treectrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>

#include "common/wx/ContextHelp.h"
#include "common/wx/WxUserInterface.h"

namespace kx {

namespace {

// The narrowest the help window is made to stay beside a dialog: its
// contents list and a page still read side by side.
constexpr int kNarrowestBeside = 300;

// The help window's book of lists (contents, index, search) lays out its
// pages only once the toolkit has given them their size on screen, after it
// has placed their controls where they stood when made: the contents tree at
// 10 pixels, the lists at no height, less than their scroll bars need, which
// the toolkit reports as a fault. Each list and the tree get six lines at
// least (a list's frame and heading take part of that, its scroll bar's
// slider needs the rest), and each page's controls are laid out at the
// page's best size before the window shows; the page's real size follows at
// once.
void GiveListsSomeLines(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        if (dynamic_cast<wxListBox*>(child) || dynamic_cast<wxTreeCtrl*>(child))
            child->SetMinSize(wxSize(-1, 6 * child->GetCharHeight()));
        GiveListsSomeLines(child);
    }
}

void LayOutPagesAhead(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(child))
            for (size_t i = 0; i < book->GetPageCount(); ++i)
                if (wxWindow* page = book->GetPage(i); page->GetSizer())
                    page->GetSizer()->SetDimension(wxPoint(0, 0), page->GetBestSize());
        LayOutPagesAhead(child);
    }
}

} // namespace

wxRect RectBeside(const wxRect& beside, const wxSize& size, const wxRect& screen)
{
    const int roomRight = screen.GetRight() - beside.GetRight();
    const int roomLeft = beside.GetLeft() - screen.GetLeft();
    const int height = std::min(size.y, screen.GetHeight());
    const int lowest = screen.GetBottom() + 1 - height;
    const int y = std::clamp(beside.GetTop(), screen.GetTop(), std::max(screen.GetTop(), lowest));
    // Where the screen has room beside the window, on the side with more:
    // narrowed to that room when the whole width does not fit.
    if (roomRight >= size.x)
        return {beside.GetRight() + 1, y, size.x, height};
    if (roomLeft >= size.x)
        return {beside.GetLeft() - size.x, y, size.x, height};
    if (std::max(roomRight, roomLeft) >= kNarrowestBeside) {
        if (roomRight >= roomLeft)
            return {beside.GetRight() + 1, y, roomRight, height};
        return {screen.GetLeft(), y, roomLeft, height};
    }
    // No room: over the window's right half at most, away from its labels
    // and its Help button, which stand on the left.
    const int x = std::max(screen.GetRight() + 1 - std::min(size.x, screen.GetWidth()),
                           beside.GetLeft() + beside.GetWidth() / 2);
    return {x, y, std::min(size.x, screen.GetRight() + 1 - x), height};
}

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
    // The window the help stands beside takes the keyboard back as the help
    // goes: raised in front, the help had it, and without a window manager
    // nothing else would give it back.
    frame->Bind(wxEVT_CLOSE_WINDOW, [self = self_](wxCloseEvent& event) {
        if (*self)
            if (wxWindow* back = (*self)->placedBeside_.get(); back && back->IsShownOnScreen())
                back->Raise();
        event.Skip();
    });
    // Escape closes the help as it closes a dialog.
    frame->Bind(wxEVT_CHAR_HOOK, [frame](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE)
            frame->Close();
        else
            event.Skip();
    });
    GiveListsSomeLines(frame);
    LayOutPagesAhead(frame);
    wantedSize_ = frame->GetSize();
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
    frame->SetSize(RectBeside(top->GetScreenRect(), wantedSize_, screen));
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
    if (wxHtmlHelpFrame* frame = GetFrame()) {
        PlaceBeside(frame, owner);
        BringToFront(frame);
    }
    return GetHelpWindow();
}

void CHelpController::BringToFront(wxTopLevelWindow* frame)
{
    // Kept above the main window by the desktop itself: a window that only
    // asks to be raised may be put behind the one that has the focus. Only
    // the desktop's hint: the toolkit's own tie would take the help into the
    // main window's group, which a modal dialog holds.
    wxWindow* main = GetMessageOwnerWindow();
    GdkWindow* help = gtk_widget_get_window(frame->GetHandle());
    GdkWindow* under = main && main != frame && main->GetHandle() ? gtk_widget_get_window(main->GetHandle()) : nullptr;
    if (help && under)
        gdk_window_set_transient_for(help, under);
    frame->Raise();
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

namespace {

// The modal dialog of the program that a message box stands over, the one
// shown last, or null.
wxDialog* ModalDialogUnderBox()
{
    wxDialog* under = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal() && dialog->IsShown() && !dynamic_cast<wxMessageDialogBase*>(dialog))
            under = dialog;
    }
    return under;
}

// Watches every key pressed in a window of the toolkit's: F1 in a message
// box, seen once, as its window gets it.
gboolean OnKeyPressed(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count < 2)
        return TRUE;
    GObject* target = static_cast<GObject*>(g_value_get_object(&values[0]));
    const auto* event = static_cast<const GdkEventKey*>(g_value_get_boxed(&values[1]));
    const GdkModifierType held = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    if (!GTK_IS_MESSAGE_DIALOG(target) || event->type != GDK_KEY_PRESS || event->keyval != GDK_KEY_F1 || held != 0)
        return TRUE;
    wxWindow* under = ModalDialogUnderBox();
    if (!under)
        under = GetMessageOwnerWindow();
    if (under)
        AskHelpOfFocus(*under);
    return TRUE;
}

} // namespace

MessageBoxHelp::MessageBoxHelp()
{
    hook_ = g_signal_add_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), 0, OnKeyPressed,
                                       nullptr, nullptr);
}

MessageBoxHelp::~MessageBoxHelp()
{
    if (hook_)
        g_signal_remove_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), hook_);
}

} // namespace kx
