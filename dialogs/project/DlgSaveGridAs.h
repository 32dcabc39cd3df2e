#pragma once

#include "common/wx/KXDialog.h"
#include "dialogs/project/SaveGridAs.h"

class wxChoice;
class wxListBox;

namespace kx {

class CFileAcceptEdit;
class Part;

// "Export ZGrid As..." / "Export Simulation As...": one operation of the
// part, a file type, its format and a file name; OK calculates what is
// outdated and writes the file. The choices and their rules live in
// SaveGridAsState; this window shows them.
class CDlgSaveGridAs : public CKXDialog {
public:
    static constexpr int kTemplateId = 840;
    static constexpr const char* kTemplateName = "IDD_SAVE_GRID_AS";

    // simulation 0 exports the Z-grid, 1 the simulation.
    CDlgSaveGridAs(Part* part, int simulation, wxWindow* parent);

protected:
    bool OnInitDialog() override;

private:
    // Fills the subtype box with the type's formats and selects the
    // state's subtype.
    void FillSubtypes();
    void TransferToControls();
    void TransferFromControls();
    void UpdateOk();
    std::string Caption() const;

    void OnFileTypeChange(wxCommandEvent& event);
    void OnSubtypeChange(wxCommandEvent& event);
    void OnFileNameChange(wxCommandEvent& event);
    void OnOperationSelChange(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    Part* m_part;
    int m_simulation;
    SaveGridAsState m_state;
    wxChoice* m_type = nullptr;
    wxChoice* m_subtype = nullptr;
    CFileAcceptEdit* m_name = nullptr;
    wxListBox* m_operations = nullptr;
    // Set while the controls are being filled, when their events are not
    // the user's.
    bool m_filling = false;
};

} // namespace kx
