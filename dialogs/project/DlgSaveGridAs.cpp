/*
 * Exports the grid of one of a part's operations to a file, with the choices kept in m_state and
 * mirrored by the controls. User events copy the controls into the state, which then decides
 * whether OK is enabled. Subtypes count from 1 in the state and from 0 in the choice box and the
 * file dialog's filter list, so each crossing adds or subtracts one.
 */
#include "dialogs/project/DlgSaveGridAs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "common/wx/FileAcceptEdit.h"
#include "common/wx/XFileDialog.h"
#include "kernel/KxKernelApp.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

CDlgSaveGridAs::CDlgSaveGridAs(Part* part, int simulation, wxWindow* parent)
    : CKXDialog(kTemplateName, parent), m_part(part), m_simulation(simulation), m_state(part)
{
}

std::string CDlgSaveGridAs::Caption() const { return LoadStr(m_simulation == 0 ? 145 : 146); }

bool CDlgSaveGridAs::OnInitDialog()
{
    SetTitle(wxString::FromUTF8(Caption()));
    m_type = XRCCTRL(*this, "IDC_FILE_TYPE", wxChoice);
    m_subtype = XRCCTRL(*this, "IDC_SUBTYPE", wxChoice);
    m_operations = XRCCTRL(*this, "IDC_OPERATION", wxListBox);
    m_name = new CFileAcceptEdit(this, wxID_ANY);
    wxXmlResource::Get()->AttachUnknownControl("IDC_FILE_NAME", m_name, this);

    m_filling = true;
    for (const std::string& name : m_state.OperationNames())
        m_operations->Append(wxString::FromUTF8(name));
    if (m_state.item >= 0)
        m_operations->SetSelection(m_state.item);
    for (int type = 0; type < kGridFileTypeCount; ++type)
        m_type->Append(wxString::FromUTF8(GridFileTypeText(type)));
    m_type->SetSelection(m_state.type);
    FillSubtypes();
    m_filling = false;
    TransferToControls();
    UpdateOk();

    m_type->Bind(wxEVT_CHOICE, &CDlgSaveGridAs::OnFileTypeChange, this);
    m_subtype->Bind(wxEVT_CHOICE, &CDlgSaveGridAs::OnSubtypeChange, this);
    m_name->Bind(wxEVT_TEXT, &CDlgSaveGridAs::OnFileNameChange, this);
    m_operations->Bind(wxEVT_LISTBOX, &CDlgSaveGridAs::OnOperationSelChange, this);
    Bind(wxEVT_BUTTON, &CDlgSaveGridAs::OnBrowse, this, XRCID("IDC_BROWSE"));
    Bind(wxEVT_BUTTON, &CDlgSaveGridAs::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgSaveGridAs::OnHelp, this, wxID_HELP);
    Layout();
    Fit();
    return CKXDialog::OnInitDialog();
}

void CDlgSaveGridAs::FillSubtypes()
{
    m_subtype->Clear();
    for (const std::string& text : GridSubtypeTexts(m_state.type))
        m_subtype->Append(wxString::FromUTF8(text));
    // Subtype 1 is the first entry, index 0.
    m_subtype->SetSelection(m_state.subtype - 1);
}

void CDlgSaveGridAs::TransferToControls()
{
    m_state.FitName();
    // The old flag is put back instead of false, so a call made during a longer filling does not
    // end it early.
    const bool filling = m_filling;
    m_filling = true;
    m_name->ChangeValue(wxString::FromUTF8(m_state.name));
    m_filling = filling;
}

void CDlgSaveGridAs::TransferFromControls()
{
    m_state.name = m_name->GetValue().utf8_string();
    m_state.item = m_operations->GetSelection();
    m_state.FitName();
}

// Reads the controls into the state first, so the answer fits what is on screen. The fitted name
// stays in the state and the edit box is not rewritten, which leaves the user's typing alone.
void CDlgSaveGridAs::UpdateOk()
{
    if (wxWindow* ok = FindWindow(wxID_OK)) {
        TransferFromControls();
        ok->Enable(m_state.CanExport());
    }
}

void CDlgSaveGridAs::OnFileTypeChange(wxCommandEvent&)
{
    if (m_filling)
        return;
    m_state.SetType(m_type->GetSelection());
    m_filling = true;
    // The box must be emptied before UpdateOk, which reads it back into the state and would
    // otherwise bring the old type's file name with it.
    m_name->ChangeValue(wxString());
    FillSubtypes();
    m_filling = false;
    UpdateOk();
}

void CDlgSaveGridAs::OnSubtypeChange(wxCommandEvent&)
{
    if (m_filling)
        return;
    // Saves the typed name and the selected operation before the subtype changes.
    TransferFromControls();
    m_state.SetSubtype(m_subtype->GetSelection() + 1);
    UpdateOk();
    TransferToControls();
}

void CDlgSaveGridAs::OnFileNameChange(wxCommandEvent&)
{
    if (!m_filling)
        UpdateOk();
}

void CDlgSaveGridAs::OnOperationSelChange(wxCommandEvent&) { UpdateOk(); }

void CDlgSaveGridAs::OnBrowse(wxCommandEvent&)
{
    TransferFromControls();
    const std::string extension = GridDefaultExtensionText(m_state.type);
    // The dialog gets the extension text without its first two characters, so that text must have
    // at least two; substr throws on a shorter one.
    XFileDialog dialog(false, wxString::FromUTF8(extension.substr(2)), wxString::FromUTF8(m_state.name),
                       wxFD_OVERWRITE_PROMPT, wxString::FromUTF8(GridBrowseFilter(m_state.type)), this);
    dialog.SetMessage(wxString::FromUTF8(Caption()));
    dialog.SetDirectory(wxGetCwd());
    // Filter index 0 stands for subtype 1, so the browse filter has to list its entries in subtype
    // order.
    dialog.SetFilterIndex(m_state.subtype - 1);
    if (dialog.ShowModal() == wxID_OK) {
        m_state.TakeBrowsed(dialog.GetPathName().utf8_string(), dialog.GetFilterIndex() + 1);
        m_subtype->SetSelection(m_state.subtype - 1);
    }
    // Runs after a cancelled dialog too, and then shows the name as fitted by the state.
    TransferToControls();
    UpdateOk();
}

void CDlgSaveGridAs::OnOK(wxCommandEvent&)
{
    wxBusyCursor wait;
    TransferFromControls();
    // Returning here leaves the dialog open, since only EndModal closes it.
    if (!m_state.CanExport())
        return;
    // The list position is first turned into the part's own operation index, as the two need not
    // agree. An operation of another class gives null and exports nothing, yet the dialog still
    // ends with OK.
    auto* operation = dynamic_cast<Operation*>(m_part->GetOperation(m_state.OperationIndexOfItem(m_state.item)));
    // A grid kind other than the two exports nothing.
    if (operation && (m_simulation == 0 || m_simulation == 1)) {
        const Preferences* prefs = ThePreferences();
        ExportOperationGrid(*operation, m_simulation != 0, m_state.type, m_state.subtype, m_state.name,
                            m_part->GetProgressObserver(), prefs && prefs->IsInch());
    }
    EndModal(wxID_OK);
}

void CDlgSaveGridAs::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
