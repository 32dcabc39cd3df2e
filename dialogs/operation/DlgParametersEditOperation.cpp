/*
 * Lets the user pick one operation of a part from a list and hands its index back to the caller.
 * OperationChooserState supplies the names and turns a list row into an index in the part; the
 * dialog keeps the OK button in step with the selection.
 */
#include "dialogs/operation/DlgParametersEditOperation.h"

#include <wx/button.h>
#include <wx/listctrl.h>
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
    // Built here and not in the constructor, because SetMode may be called between construction
    // and DoModal.
    m_state = std::make_unique<OperationChooserState>(m_part, m_filter, m_mode == "ADD");
    if (const unsigned caption = m_state->CaptionId())
        SetTitle(wxString::FromUTF8(LoadStr(caption)));
    // A list of one column: the toolkit's own list box always keeps one
    // entry selected, and nothing may be chosen before the user chooses.
    if (auto* list = dynamic_cast<wxListCtrl*>(FindWindow(wxXmlResource::GetXRCID("IDC_OPERATION_LIST")))) {
        list->ClearAll();
        list->AppendColumn(wxString(), wxLIST_FORMAT_LEFT, list->GetClientSize().GetWidth());
        long row = 0;
        // Rows follow the order of Names, since ChosenIndex is given the row number.
        for (const std::string& name : m_state->Names())
            list->InsertItem(row++, wxString::FromUTF8(name));
        list->Bind(wxEVT_LIST_ITEM_SELECTED, &CDlgParametersEditOperation::OnSelection, this);
        // Deselection is handled too, so that OK goes off again when nothing is selected.
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, &CDlgParametersEditOperation::OnSelection, this);
        list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CDlgParametersEditOperation::OnDoubleClick, this);
    }
    // Nothing to take until an entry is chosen.
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Disable();
    if (wxWindow* help = FindWindow(wxID_HELP))
        help->Bind(wxEVT_BUTTON, &CDlgParametersEditOperation::OnHelp, this);
    return CKXDialog::OnInitDialog();
}

void CDlgParametersEditOperation::OnSelection(wxListEvent&)
{
    auto* list = dynamic_cast<wxListCtrl*>(FindWindow(wxXmlResource::GetXRCID("IDC_OPERATION_LIST")));
    // A missing list or an empty selection gives -1, which is passed to ChosenIndex like any row.
    const long selected = list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
    m_chosen = m_state->ChosenIndex(static_cast<int>(selected));
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Enable(m_chosen >= 0);
}

void CDlgParametersEditOperation::OnDoubleClick(wxListEvent& event)
{
    m_chosen = m_state->ChosenIndex(static_cast<int>(event.GetIndex()));
    // Closes as OK would, but only when the row stands for an operation.
    if (m_chosen >= 0)
        EndModal(wxID_OK);
}

void CDlgParametersEditOperation::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
