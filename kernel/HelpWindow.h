#pragma once

#include <memory>

#include <wx/html/helpctrl.h>
#include <wx/weakref.h>

namespace kx {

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

    wxWindow* owner_ = nullptr; // while ShowPage opens the window
    wxWeakRef<wxWindow> placedBeside_;
    // This controller for the windows it made, null once it is gone.
    std::shared_ptr<CHelpController*> self_ = std::make_shared<CHelpController*>(this);
};

} // namespace kx
