#include "dialogs/operation/DlgParametersEditOperation.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "kernel/KxKernelApp.h"

namespace kx {

namespace {
constexpr int kTemplateId = 2018;
}

CDlgParametersEditOperation::CDlgParametersEditOperation(const Part& part, wxWindow* parent, int filter)
    : CKXDialog("IDD_PARAMETERS_EDIT_OPERATION", parent), m_part(part), m_filter(filter)
{
}

bool CDlgParametersEditOperation::OnInitDialog()
{
    m_state = std::make_unique<OperationChooserState>(m_part, m_filter, m_mode == "ADD");
    if (const unsigned caption = m_state->CaptionId())
        SetTitle(wxString::FromUTF8(LoadStr(caption)));
    if (auto* list = dynamic_cast<wxListBox*>(FindWindow(wxXmlResource::GetXRCID("IDC_OPERATION_LIST")))) {
        list->Clear();
        for (const std::string& name : m_state->Names())
            list->Append(wxString::FromUTF8(name));
        list->Bind(wxEVT_LISTBOX, &CDlgParametersEditOperation::OnSelection, this);
        list->Bind(wxEVT_LISTBOX_DCLICK, &CDlgParametersEditOperation::OnDoubleClick, this);
    }
    if (wxWindow* help = FindWindow(wxID_HELP))
        help->Bind(wxEVT_BUTTON, &CDlgParametersEditOperation::OnHelp, this);
    return CKXDialog::OnInitDialog();
}

void CDlgParametersEditOperation::OnSelection(wxCommandEvent& event)
{
    m_chosen = m_state->ChosenIndex(event.GetSelection());
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Enable(m_chosen >= 0);
}

void CDlgParametersEditOperation::OnDoubleClick(wxCommandEvent& event)
{
    m_chosen = m_state->ChosenIndex(event.GetSelection());
    if (m_chosen >= 0)
        EndModal(wxID_OK);
}

void CDlgParametersEditOperation::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
