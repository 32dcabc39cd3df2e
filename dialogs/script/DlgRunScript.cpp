/*
 * Connects the Run Script controls to a RunScriptState, which does the work. OnInitDialog finds
 * the controls and binds the handlers. OnBrowse and OnRun first copy the controls into the state,
 * then let it act, and the result is copied back to the window. That order matters because the
 * state cannot see the controls.
 */
#include "dialogs/script/DlgRunScript.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "common/wx/XFileDialog.h"
#include "kernel/KxKernelApp.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/script/KxScriptEnabler.h"

namespace kx {

// The state keeps a reference to the factory's script host, so the host must exist here and
// outlive the dialog.
CDlgRunScript::CDlgRunScript(KxScript::CKxObjectModelFactory& factory, wxWindow* parent)
    : CKXDialog(kTemplateName, parent), m_state(*factory.GetScriptEnabler())
{
}

bool CDlgRunScript::OnInitDialog()
{
    m_path = XRCCTRL(*this, "IDC_SCRIPT_PATH", wxStaticText);
    m_language = XRCCTRL(*this, "IDC_SCRIPT_TYPE", wxChoice);
    m_procedures = XRCCTRL(*this, "IDC_FUNCTIONS", wxListBox);
    // The group box is the list's parent (the controls of a static box
    // sizer are its children).
    m_group = wxDynamicCast(m_procedures->GetParent(), wxStaticBox);
    Bind(wxEVT_BUTTON, &CDlgRunScript::OnBrowse, this, XRCID("IDC_BROWSE"));
    Bind(wxEVT_BUTTON, &CDlgRunScript::OnRun, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgRunScript::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &CDlgRunScript::OnHelp, this, wxID_HELP);
    // The close box is Cancel.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        wxCommandEvent cancel;
        OnCancel(cancel);
    });
    // This needs the control pointers set above. A preset file is loaded afterwards, in the same
    // way as a browsed one.
    TransferToControls();
    if (!m_presetPath.empty())
        LoadScript(m_presetPath);
    return CKXDialog::OnInitDialog();
}

void CDlgRunScript::LoadScript(const std::string& path)
{
    m_state.LoadScript(path);
    TransferToControls();
}

void CDlgRunScript::TransferToControls()
{
    m_path->SetLabel(wxString::FromUTF8(m_state.path));
    m_language->SetSelection(m_state.language);
    m_procedures->Clear();
    for (const std::string& name : m_state.procedures)
        m_procedures->Append(wxString::FromUTF8(name));
    // Refilling the list dropped its selection, so it is set again from the state; -1 leaves
    // nothing selected.
    if (m_state.selected >= 0)
        m_procedures->SetSelection(m_state.selected);
    m_procedures->Enable(m_state.listEnabled);
    if (m_group)
        m_group->Enable(m_state.listEnabled);
    if (wxWindow* run = FindWindow(wxID_OK))
        run->Enable(m_state.runEnabled);
    Layout();
}

void CDlgRunScript::TransferFromControls()
{
    // A choice with no selection gives -1, which becomes kNoLanguage. The list's -1 is kept, and
    // RunSelected answers it with a message.
    m_state.language = std::max(m_language->GetSelection(), 0);
    m_state.selected = m_procedures->GetSelection();
}

void CDlgRunScript::OnBrowse(wxCommandEvent&)
{
    TransferFromControls();
    const CKxKernelApp* app = TheKernelApp();
    XFileDialog dialog(true, wxString(), wxString(), 0, wxString::FromUTF8(RunScriptState::BrowseFilter()),
                       GetParent());
    dialog.SetDirectory(wxString::FromUTF8(RunScriptState::ScriptsFolder(app ? app->GetKernelFolder() : "")));
    if (dialog.ShowModal() == wxID_OK)
        LoadScript(dialog.GetPathName().utf8_string());
    // The program may have begun to exit while the file dialog or the load was running; the dialog
    // is then not ended from here.
    if (app && app->Exiting)
        return;
    // A cancelled file dialog gets here as well: procedures listed earlier keep this dialog open,
    // an empty list ends it.
    if (!m_state.StaysOpenAfterBrowse())
        EndModal(wxID_OK);
}

void CDlgRunScript::OnRun(wxCommandEvent&)
{
    TransferFromControls();
    // Reloading before the window is hidden shows a load error over the visible dialog;
    // RunSelected then returns at once.
    const bool loaded = m_state.Reload();
    // Hidden, not ended: the dialog's own Show(false) would end it.
    wxDialogBase::Show(false);
    m_state.RunSelected(loaded);
    // A failed reload has cleared the path, which the label has to show.
    TransferToControls();
    wxDialogBase::Show(true);
}

void CDlgRunScript::OnCancel(wxCommandEvent&)
{
    m_state.Cancel();
    EndModal(wxID_CANCEL);
}

void CDlgRunScript::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
