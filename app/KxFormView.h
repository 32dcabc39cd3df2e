#pragma once

#include <wx/panel.h>
#include <wx/string.h>

namespace kx::app {

// The base of the two left panes: a borderless child window made from a
// template of the program, taken from the program's language module when
// that holds a sound one, else from the program's own templates.
class CKxFormView : public wxPanel {
public:
    explicit CKxFormView(wxString templateName) : templateName_(std::move(templateName)) {}

    // Makes the pane from its template as a child of parent and places it
    // at rect; false when the template is missing or does not load.
    bool Create(wxWindow* parent, const wxRect& rect);

    const wxString& TemplateName() const { return templateName_; }

protected:
    // Runs a command of the main window as its menu would.
    void SendCommandToMainFrame(int command);
    // The caption strip along the top of a pane of size, and body below it.
    static void PlaceBelowCaption(wxWindow* body, wxWindow* caption, const wxSize& size);

private:
    wxString templateName_;
};

} // namespace kx::app
