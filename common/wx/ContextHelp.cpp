/*
 * Turns the next click, menu choice or tool bar button into a help request, and wires F1 handling
 * into dialogs. While the mode is on, one shared event filter sees events before their normal
 * handlers; a left click or a command ends the mode and queues a wxEVT_HELP for its window, while
 * Escape or the right or middle button just ends it. In a bound dialog, F1 sends the same event
 * straight from the focused control, and a help event arriving at the dialog becomes a press of
 * its Help button.
 */
#include "common/wx/ContextHelp.h"

#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/weakref.h>

namespace kx {

namespace {

// Sends a help request to target once the event that asked for it is over:
// a menu is closed and a click has ended by then.
void AskForHelp(wxWindow* target, int id, wxPoint point, wxObject* source)
{
    // The window may be destroyed before the queued call runs; the weak reference then turns null
    // and the request is dropped.
    wxWeakRef<wxWindow> weak(target);
    wxTheApp->CallAfter([weak, id, point, source] {
        if (!weak)
            return;
        wxHelpEvent help(wxEVT_HELP, id, point, wxHelpEvent::Origin_HelpButton);
        help.SetEventObject(source ? source : weak.get());
        weak->GetEventHandler()->ProcessEvent(help);
    });
}

// A filter of every event of the program while the mode lasts: wx's own
// context help captures the mouse, which keeps menus and tool bar buttons
// from answering.
class ContextHelpMode : public wxEventFilter {
public:
    static ContextHelpMode& Get()
    {
        static ContextHelpMode mode;
        return mode;
    }

    bool Active() const { return active_; }

    void Begin()
    {
        // Shift+F1 can be pressed again while the mode is on, and the filter must be registered
        // only once.
        if (active_)
            return;
        active_ = true;
        wxEvtHandler::AddFilter(this);
        wxSetCursor(wxCursor(wxCURSOR_QUESTION_ARROW));
    }

    void End()
    {
        // Lets the destructor call this again after the mode has already ended.
        if (!active_)
            return;
        active_ = false;
        wxEvtHandler::RemoveFilter(this);
        wxSetCursor(wxNullCursor);
    }

    // Event_Skip lets an event go on to its normal handlers and Event_Processed swallows it, so a
    // click that asks for help does not also press the button under it.
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
            auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
            if (!window)
                return Event_Skip;
            // The mode ends before the request is queued, so it covers a single click and the help
            // handler runs without the filter.
            End();
            AskForHelp(window, window->GetId(), wxGetMousePosition(), nullptr);
            return Event_Processed;
        }
        if (type == wxEVT_MENU) {
            // A menu or a tool bar: the type is checked before the cast.
            wxObject* source = event.GetEventObject();
            wxWindow* target = dynamic_cast<wxToolBar*>(source);
            // A menu's event names the menu as its source, so the window has to come from the
            // menu; a source that is neither menu nor tool bar leaves target null and passes
            // through.
            if (auto* menu = dynamic_cast<wxMenu*>(source))
                target = menu->GetWindow();
            if (!target)
                return Event_Skip;
            End();
            AskForHelp(target, event.GetId(), wxGetMousePosition(), source);
            return Event_Processed;
        }
        if (type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN) {
            End();
            return Event_Processed;
        }
        if ((type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) &&
            static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE) {
            End();
            return Event_Processed;
        }
        return Event_Skip;
    }

private:
    ContextHelpMode() = default;
    ~ContextHelpMode() override { End(); }

    bool active_ = false;
};

} // namespace

void BeginContextHelp()
{
    ContextHelpMode::Get().Begin();
}

bool InContextHelp()
{
    return ContextHelpMode::Get().Active();
}

void AskHelpOfFocus(wxWindow& top)
{
    wxWindow* focus = wxWindow::FindFocus();
    // The focus may be nowhere or in another top-level window; the request then starts from top
    // itself.
    if (!focus || wxGetTopLevelParent(focus) != &top)
        focus = &top;
    wxHelpEvent help(wxEVT_HELP, focus->GetId(), wxDefaultPosition, wxHelpEvent::Origin_Keyboard);
    help.SetEventObject(focus);
    focus->GetEventHandler()->ProcessEvent(help);
}

void BindDialogHelp(wxDialog& dialog)
{
    dialog.Bind(wxEVT_CHAR_HOOK, [&dialog](wxKeyEvent& event) {
        const int modifiers = event.GetModifiers();
        if (event.GetKeyCode() != WXK_F1 || (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT)) {
            event.Skip();
            return;
        }
        if (modifiers == wxMOD_SHIFT) {
            BeginContextHelp();
            return;
        }
        AskHelpOfFocus(dialog);
    });
    dialog.Bind(wxEVT_HELP, [&dialog](wxHelpEvent& event) {
        wxWindow* button = dialog.FindWindow(wxID_HELP);
        if (!button || !button->IsShown() || !button->IsEnabled()) {
            event.Skip();
            return;
        }
        wxCommandEvent click(wxEVT_BUTTON, wxID_HELP);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    });
}

} // namespace kx
