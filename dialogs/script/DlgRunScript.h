#pragma once

#include <memory>
#include <string>

#include "common/wx/KXDialog.h"
#include "dialogs/script/RunScriptState.h"

class wxChoice;
class wxListBox;
class wxStaticText;

namespace kx {

namespace KxScript {
class CKxObjectModelFactory;
}

// "Run Script": a script file, its language and its functions; Run runs
// the selected one and keeps the dialog open for more. The rules live in
// RunScriptState; this window shows them.
class CDlgRunScript : public CKXDialog {
public:
    static constexpr int kTemplateId = 2918;
    static constexpr const char* kTemplateName = "IDD_RUN_SCRIPT";

    CDlgRunScript(KxScript::CKxObjectModelFactory& factory, wxWindow* parent);
    // The file loaded as soon as the dialog opens.
    void SetScriptPath(const std::string& path) { m_presetPath = path; }

protected:
    bool OnInitDialog() override;

private:
    void LoadScript(const std::string& path);
    void TransferToControls();
    void TransferFromControls();

    void OnBrowse(wxCommandEvent& event);
    void OnRun(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    RunScriptState m_state;
    std::string m_presetPath;
    wxStaticText* m_path = nullptr;
    wxChoice* m_language = nullptr;
    wxListBox* m_procedures = nullptr;
    wxWindow* m_group = nullptr;
};

} // namespace kx
