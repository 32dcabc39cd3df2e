#pragma once

#include <wx/gdicmn.h>

#include "common/wx/KXDialog.h"
#include "dialogs/project/ViewSubjects.h"

// "Subjects In View": what one view draws, its fixed drawings and operation
// by operation, with lamps that also show invalid parameters.
namespace kx {

class CLampListBox;
class Drawing_Scene;

class CDlgViewSubjects : public CKXDialog {
public:
    static constexpr int kTemplateId = 2008;
    static constexpr const char* kTemplateName = "IDD_VIEW_SUBJECTS";

    CDlgViewSubjects(Drawing_Scene& view, wxWindow* parent);

    // Remembers where the dialog was left, where the next one opens in
    // this run of the program.
    int DoModal() override;

protected:
    bool OnInitDialog() override;

private:
    void TransferFromControls();
    void TransferToControls();
    // Enables each box that only some kinds of operation, the part or
    // another box allow.
    void UpdateControlStates();
    void OnSelectionChanged(wxCommandEvent& event);
    // A box of the operations: a mixed box clicked becomes unticked, so a
    // click only ever ticks or unticks; then the boxes go to the selection.
    void ApplyToSelection(wxCommandEvent& event);
    void OnSceneBox(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    ViewSubjects m_values;
    CLampListBox* m_list = nullptr;
    // The screen rectangle of the last one closed in this run.
    static wxRect s_lastPlace;
};

} // namespace kx
