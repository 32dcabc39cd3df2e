#pragma once

#include "common/wx/KXDialog.h"
#include "dialogs/project/DefaultViewValues.h"

namespace kx {

class Part;

// "Default View": what the four views of the default part show and their
// rotation, read from its first view and written into all four on OK, so
// that the views of new parts start that way.
class CDlgDefaultView : public CKXDialog {
public:
    static constexpr int kTemplateId = 2043;

    // activeX/Y/Z: the rotation of the program's active view, which "Copy
    // From Active View" takes.
    CDlgDefaultView(Part& defaultPart, double activeX, double activeY, double activeZ, wxWindow* parent);

protected:
    bool OnInitDialog() override;

private:
    // Takes the values over from the controls, then enables each qualifying
    // box only while its subject is shown.
    void UpdateControlStates();
    void TransferFromControls();
    void TransferToControls();
    void OnSubject(wxCommandEvent& event);
    void OnKxDefaults(wxCommandEvent& event);
    void OnActiveView(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    Part& m_part;
    double m_active[3];
    DefaultViewValues m_values;
};

} // namespace kx
