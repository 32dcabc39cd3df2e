#pragma once

#include <memory>

#include "common/wx/KXPropertySheet.h"
#include "dialogs/project/ProjectSheetEditing.h"

class wxChoice;
class wxListBox;

// "Project Parameters": the project's geometry file, facets and parts
// (General) and its operation chains (Chaining). Opened on the project of
// the project object, or on the default project without one.
namespace kx {

class CProject;
class KxProject;

class CDlgProjectPageBase : public CKXPropertyPage {
public:
    CDlgProjectPageBase(const wxString& templateName, unsigned captionId, KxProject& project, CProject* object,
                        bool editingDefaults);

    // Fills the page with default values.
    virtual void SetPageDefaults() = 0;
    // Checks the page; false stops the apply.
    virtual bool ValidatePage() = 0;

protected:
    KxProject& m_project;
    CProject* m_object;
    bool m_editingDefaults;
};

// The General page.
class CDlgProject : public CDlgProjectPageBase {
public:
    static constexpr int kTemplateId = 2010;
    static constexpr const char* kTemplateName = "IDD_PROJECT";

    CDlgProject(KxProject& project, CProject* object, bool editingDefaults);
    ~CDlgProject() override;

    void SetPageDefaults() override {}
    bool ValidatePage() override;
    bool OnApply() override;
    void OnCancel() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    void OnAddPart(wxCommandEvent& event);
    void OnCopyPart(wxCommandEvent& event);
    void OnRemovePart(wxCommandEvent& event);
    void OnReload(wxCommandEvent& event);

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void MovePart(bool (ProjectGeneralEditor::*move)());
    void OnPartSelChange(wxCommandEvent& event);
    void OnListClick(wxMouseEvent& event);
    void FillPartList();
    void UpdateButtons();
    void BeginRename(int index);

    ProjectGeneralEditor m_editor;
    wxListBox* m_parts = nullptr;
};

// The Chaining page.
class CDlgProjectChainPage : public CDlgProjectPageBase {
public:
    static constexpr int kTemplateId = 887;
    static constexpr const char* kTemplateName = "IDD_PROJECT_CHAINING";
    using InternalChain = ProjectChainEditor::Chain;

    CDlgProjectChainPage(KxProject& project, CProject* object, bool editingDefaults);

    void SetPageDefaults() override {}
    bool ValidatePage() override { return true; }
    bool OnApply() override;
    void OnSetActive() override;

    void OnNewChain(wxCommandEvent& event);
    void OnDeleteChain(wxCommandEvent& event);

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnChainSelChange(wxCommandEvent& event);
    void OnAddToChain(wxCommandEvent& event);
    void OnRemoveFromChain(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnListSelect(wxCommandEvent& event);
    // Shows the editor's state: combo, both lists, selections and buttons.
    void ShowChains();
    void EnableChainControls(bool enable);
    // Shows the new state and marks the page changed when changed says so.
    void Changed(bool changed);

    ProjectChainEditor m_editor;
    wxChoice* m_combo = nullptr;
    wxListBox* m_chained = nullptr;
    wxListBox* m_unchained = nullptr;
};

class CDlgProjectSheet : public CKXPropertySheet {
public:
    CDlgProjectSheet(KxProject& project, CProject* object, bool editingDefaults, wxWindow* parent);

private:
    void AddPages();
    void OnHelp();

    KxProject& m_project;
    CProject* m_object;
    bool m_editingDefaults;
};

} // namespace kx
