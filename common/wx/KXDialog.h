#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

// The base of every dialog: its window comes from a template (the language
// module's when it has a sound one, else the built-in one, see
// DialogTemplates.h), always in the dialog font, and it can remember where
// the user left it.
namespace kx {

class CKXDialog : public wxDialog {
public:
    // For a dialog whose window is made by Create or by the derived class.
    CKXDialog();
    // For a dialog shown from template templateName by DoModal.
    CKXDialog(const wxString& templateName, wxWindow* parent);
    ~CKXDialog() override;

    // Makes the window from the template unless it exists, runs it modally
    // and remembers where it was left. The button id that ended it, or -1
    // (and no window) when the template is in neither place.
    virtual int DoModal();
    // Makes the window, hidden, from template templateName for modeless use.
    // False, and no window, when the template is in neither place or the
    // window exists already.
    virtual bool Create(const wxString& templateName, wxWindow* parent);
    // Remembers the placement of a modeless dialog before it goes.
    bool Destroy() override;

protected:
    // Called once, when the window has been made from its template and
    // before it is first shown. The base brings back the remembered
    // placement; a derived dialog fills its controls and calls the base.
    virtual bool OnInitDialog();

    // Lays the window out again after controls were shown, hidden or given
    // new texts: grown first where they no longer fit, so that none is
    // squeezed below its own borders.
    void LayoutGrown();

    // The name the placement is remembered under, in the kernel profile's
    // "Settings" section; set by a derived dialog's constructor. Null: not
    // remembered.
    const char* m_placementName = nullptr;

private:
    bool MakeFromTemplate(const wxString& templateName, wxWindow* parent);
    void RememberPlacement();
    void GrowToFitContents();
    // Grows the window where its controls, as last measured, need more room
    // than it has; false when they fit.
    bool GrowToFit();

    wxString m_templateName;
    wxWindow* m_templateParent = nullptr;
    // Set while the window may have moved since the placement was stored.
    bool m_placementUnsaved = false;
    bool m_grownToFit = false;
};

} // namespace kx
