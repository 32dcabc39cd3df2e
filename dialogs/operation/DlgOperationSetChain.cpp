/*
 * Shows and edits how an operation is chained to the next one, together with the user texts and
 * axis moves before and after it. Values pass from the controls into m_controls and on into
 * OperationChainState, and back the same way; the part and operation lists talk to the state
 * directly by entry index. Each click on a check box makes the full round trip, which keeps the
 * text fields and lists enabled in step with the boxes. A locked dialog never fills its lists.
 */
#include "dialogs/operation/DlgOperationSetChain.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <vector>

#include "common/Texts.h"
#include "common/wx/DisabledItemComboBox.h"
#include "kernel/KxKernelApp.h"

namespace kx {

namespace {

constexpr int kTemplateId = 2912;

// Each pair holds a check box first and its text field second. The moves run Z, Y, X, A, and their
// index is also the index into moveOn and move of the step's controls, so the order must stay;
// OnInitDialog relies on entry 3 being A.
struct StepNames {
    const char* user[2];
    const char* moves[4][2];
    const char* user2[2];
};
// Entry 0 is the step before the operation and entry 1 the one after it, parallel to m_controls.
constexpr StepNames kSteps[2] = {
    {{"IDC_PRE_USER", "IDC_PRE_USER_TEXT"},
     {{"IDC_PRE_Z", "IDC_PRE_Z_VALUE"}, {"IDC_PRE_Y", "IDC_PRE_Y_VALUE"}, {"IDC_PRE_X", "IDC_PRE_X_VALUE"},
      {"IDC_PRE_A", "IDC_PRE_A_VALUE"}},
     {"IDC_PRE_USER2", "IDC_PRE_USER2_TEXT"}},
    {{"IDC_POST_USER", "IDC_POST_USER_TEXT"},
     {{"IDC_POST_Z", "IDC_POST_Z_VALUE"}, {"IDC_POST_Y", "IDC_POST_Y_VALUE"}, {"IDC_POST_X", "IDC_POST_X_VALUE"},
      {"IDC_POST_A", "IDC_POST_A_VALUE"}},
     {"IDC_POST_USER2", "IDC_POST_USER2_TEXT"}},
};

template <class T>
T* Find(wxWindow* dialog, const char* name)
{
    return dynamic_cast<T*>(dialog->FindWindow(wxXmlResource::GetXRCID(name)));
}

// A list that may hold entries the user cannot choose.
CDisabledItemComboBox* AttachList(wxWindow* dialog, const char* name)
{
    // The dialog is the list's parent and so owns it; attaching puts the list in the place the
    // resource keeps for it under this name.
    auto* list = new CDisabledItemComboBox(dialog, wxXmlResource::GetXRCID(name));
    wxXmlResource::Get()->AttachUnknownControl(name, list, dialog);
    return list;
}

} // namespace

CDlgOperationSetChain::CDlgOperationSetChain(wxWindow* parent, Operation_Base& operation,
                                             const OperationChainLink& link, bool locked)
    : CKXDialog("IDD_OPERATION_SET_CHAIN", parent),
      m_state(operation, link, locked, CurrentDisplayUnits()),
      m_locked(locked)
{
}

bool CDlgOperationSetChain::OnInitDialog()
{
    m_parts = AttachList(this, "IDC_CHAIN_PART");
    m_operations = AttachList(this, "IDC_CHAIN_OPERATION");
    const DisplayUnits units = CurrentDisplayUnits();
    if (units.inch) {
        // The unit labels lie in the group boxes.
        std::vector<wxWindow*> windows(GetChildren().begin(), GetChildren().end());
        // The vector grows while it is walked, which reaches labels at any depth. The loop goes by
        // index because push_back may move the elements and would invalidate iterators.
        for (std::size_t i = 0; i < windows.size(); ++i) {
            for (wxWindow* child : windows[i]->GetChildren())
                windows.push_back(child);
            if (auto* text = dynamic_cast<wxStaticText*>(windows[i]); text && text->GetLabel() == LoadStr(571))
                text->SetLabel(wxString::FromUTF8(LoadStr(572)));
        }
    }
    wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    for (const char* name : {"IDC_WARNING", "IDC_WARNING_TEXT"})
        if (auto* text = Find<wxStaticText>(this, name)) {
            text->SetFont(bold);
            text->SetForegroundColour(*wxRED);
        }
    for (int s = 0; s < 2; ++s)
        Find<wxCheckBox>(this, kSteps[s].moves[3][0])->Enable(m_state.AxisAEnabled());
    Find<wxCheckBox>(this, "IDC_USE_CHAINING")->Enable(m_state.UseChainingEnabled());
    // Comes after the A boxes were set, so that unavailable moves switch off all four axes even
    // where A itself is enabled.
    if (!m_state.MovesAvailable())
        for (const StepNames& step : kSteps)
            for (const auto& move : step.moves)
                Find<wxCheckBox>(this, move[0])->Disable();
    m_parts->Enable(m_state.ListsEnabled());
    m_operations->Enable(m_state.ListsEnabled());
    if (!m_locked)
        FillPartList();
    // Fills m_controls, which TransferDataToWindow below shows; showing first would display empty
    // steps.
    m_state.Load(m_controls[0], m_controls[1]);
    Bind(wxEVT_CHECKBOX, &CDlgOperationSetChain::OnBox, this);
    m_parts->Bind(wxEVT_COMBOBOX, &CDlgOperationSetChain::OnPart, this);
    m_operations->Bind(wxEVT_COMBOBOX, &CDlgOperationSetChain::OnOperation, this);
    // Cancel, Escape and the close box.
    Bind(wxEVT_BUTTON, &CDlgOperationSetChain::OnCancel, this, wxID_CANCEL);
    if (wxWindow* help = FindWindow(wxID_HELP))
        help->Bind(wxEVT_BUTTON, &CDlgOperationSetChain::OnHelp, this);
    TransferDataToWindow();
    Layout();
    Fit();
    return CKXDialog::OnInitDialog();
}

void CDlgOperationSetChain::FillPartList()
{
    m_parts->Clear();
    // Item data 1 marks an entry the user can choose; the operation list uses 0 for those that are
    // shown but disabled.
    for (const std::string& name : m_state.PartNames())
        m_parts->SetItemData(m_parts->Append(wxString::FromUTF8(name)), 1);
    m_parts->SetSelection(m_state.ShownPartEntry());
}

void CDlgOperationSetChain::FillOperationList()
{
    m_operations->Clear();
    // Disabled operations are added too, so list positions match the state's entries and a
    // selection can be handed to ChooseOperation unchanged.
    for (const auto& entry : m_state.OperationEntries())
        m_operations->SetItemData(m_operations->Append(wxString::FromUTF8(entry.name)), entry.enabled ? 1 : 0);
    m_operations->SetSelection(m_state.NextOperationEntry());
}

bool CDlgOperationSetChain::TransferDataFromWindow()
{
    if (!GetHandle())
        return true;
    for (int s = 0; s < 2; ++s) {
        OperationChainState::StepControls& c = m_controls[s];
        c.userOn = Find<wxCheckBox>(this, kSteps[s].user[0])->GetValue();
        c.user = Find<wxTextCtrl>(this, kSteps[s].user[1])->GetValue().utf8_string();
        c.user2On = Find<wxCheckBox>(this, kSteps[s].user2[0])->GetValue();
        c.user2 = Find<wxTextCtrl>(this, kSteps[s].user2[1])->GetValue().utf8_string();
        for (int m = 0; m < 4; ++m) {
            c.moveOn[m] = Find<wxCheckBox>(this, kSteps[s].moves[m][0])->GetValue();
            c.move[m] = Find<wxTextCtrl>(this, kSteps[s].moves[m][1])->GetValue().utf8_string();
        }
    }
    m_state.Save(m_controls[0], m_controls[1]);
    m_state.useChaining = Find<wxCheckBox>(this, "IDC_USE_CHAINING")->GetValue();
    return true;
}

bool CDlgOperationSetChain::TransferDataToWindow()
{
    if (!GetHandle())
        return true;
    for (int s = 0; s < 2; ++s) {
        const OperationChainState::StepControls& c = m_controls[s];
        auto show = [&](const char* const names[2], bool on, const std::string& text) {
            Find<wxCheckBox>(this, names[0])->SetValue(on);
            auto* edit = Find<wxTextCtrl>(this, names[1]);
            // ChangeValue raises no text event, unlike SetValue.
            edit->ChangeValue(wxString::FromUTF8(text));
            // A cleared box only disables its field. The text stays and is read back with the
            // rest, so ticking the box again brings it back.
            edit->Enable(on);
        };
        show(kSteps[s].user, c.userOn, c.user);
        show(kSteps[s].user2, c.user2On, c.user2);
        for (int m = 0; m < 4; ++m)
            show(kSteps[s].moves[m], c.moveOn[m], c.move[m]);
    }
    Find<wxCheckBox>(this, "IDC_USE_CHAINING")->SetValue(m_state.useChaining);
    // The lists of a locked dialog keep what OnInitDialog gave them.
    if (m_locked)
        return true;
    // The state is brought up to date before its part entry and operations are read for the lists.
    m_state.Refresh();
    m_parts->Enable(m_state.useChaining);
    m_parts->SetSelection(m_state.ShownPartEntry());
    FillOperationList();
    // Part entry 0 leaves the operation list disabled even with chaining on; from entry 1 upwards
    // it opens.
    m_operations->Enable(m_state.useChaining && m_state.ShownPartEntry() > 0);
    return true;
}

void CDlgOperationSetChain::OnBox(wxCommandEvent& event)
{
    event.Skip();
    // Read first: the showing that follows rewrites every field and would otherwise discard text
    // typed since the last transfer.
    TransferDataFromWindow();
    TransferDataToWindow();
}

void CDlgOperationSetChain::OnPart(wxCommandEvent&)
{
    if (!m_state.useChaining)
        return;
    m_state.ChoosePart(m_parts->GetSelection());
    // The selection is set from the state again, since the state decides which entry is shown
    // after a choice. The operations depend on the part and are filled anew.
    m_parts->SetSelection(m_state.ShownPartEntry());
    FillOperationList();
    m_operations->Enable(m_state.ShownPartEntry() > 0);
}

void CDlgOperationSetChain::OnOperation(wxCommandEvent&)
{
    m_state.ChooseOperation(m_operations->GetSelection());
}

void CDlgOperationSetChain::OnCancel(wxCommandEvent&)
{
    // The state cancels before the modal loop ends. The event is not skipped, so this handler
    // alone closes the dialog.
    m_state.Cancel();
    EndModal(wxID_CANCEL);
}

void CDlgOperationSetChain::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
