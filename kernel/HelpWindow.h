#pragma once

#include <memory>

#include <wx/html/helpctrl.h>
#include <wx/weakref.h>

namespace kx {

// Where a help window of size goes beside the window at beside on screen,
// so that the window stays readable: beside it on the side with room,
// narrowed down to the room on the side with more where the whole width
// does not fit; only on a screen too small for both over the window's right
// half at most, away from its labels and Help button. As high as beside, kept on
// the screen.
wxRect RectBeside(const wxRect& beside, const wxSize& size, const wxRect& screen);

// F1 in a message box asks for the help of the window the message stands
// over: the modal dialog under the box (its page or Help button answer),
// else the main window. The boxes are the desktop's own windows, which take
// no key of the program's: the toolkit's key signal is watched while this
// lives.
class MessageBoxHelp {
public:
    MessageBoxHelp();
    ~MessageBoxHelp();
    MessageBoxHelp(const MessageBoxHelp&) = delete;
    MessageBoxHelp& operator=(const MessageBoxHelp&) = delete;

private:
    unsigned long hook_ = 0;
};

// The help book and its window. The window is a frame of its own beside
// every other window of the program: no dialog owns it, so it outlives the
// dialog that asked for it and is never left with a freed owner; a modal
// dialog's hold on the input does not reach it, and it holds none itself,
// so the dialog and the help both take clicks and keys while both are up.
class CHelpController : public wxHtmlHelpController {
public:
    CHelpController();
    // The window goes with the book.
    ~CHelpController() override;

    // Shows the page of the context id, or the book's contents, in the help
    // window, beside owner's window; false when the page cannot be shown.
    bool ShowPage(wxWindow* owner, int contextId);
    bool ShowContents(wxWindow* owner);

protected:
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override;

private:
    wxHtmlHelpWindow* Open(wxWindow* owner);
    // Moves the help window beside owner's window, unless it was placed
    // there last.
    void PlaceBeside(wxTopLevelWindow* frame, wxWindow* owner);
    // Puts the help window in front of the program's windows.
    void BringToFront(wxTopLevelWindow* frame);

    wxWindow* owner_ = nullptr; // while ShowPage opens the window
    wxWeakRef<wxWindow> placedBeside_;
    // The window's own size, which a place with less room narrows.
    wxSize wantedSize_;
    // This controller for the windows it made, null once it is gone.
    std::shared_ptr<CHelpController*> self_ = std::make_shared<CHelpController*>(this);
};

} // namespace kx
