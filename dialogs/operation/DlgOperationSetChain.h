#pragma once

#include <memory>

#include "common/wx/KXDialog.h"
#include "dialogs/operation/OperationChainState.h"

// "Operation Start/End settings": the NC commands and axis moves before and
// after an operation, and the operation that follows it in a chain. It
// works on a copy of the link; nothing reaches the operation before the
// sheet applies.
namespace kx {

class CDisabledItemComboBox;

class CDlgOperationSetChain : public CKXDialog {
public:
    // locked: the default operation's, whose chain is not the user's.
    CDlgOperationSetChain(wxWindow* parent, Operation_Base& operation, const OperationChainLink& link, bool locked);

    // False, with its message, when the next operation chosen belongs to a
    // part with another machine.
    bool CheckSameMachine() const { return m_state.CheckSameMachine(); }
    OperationChainLink GetResult() const { return m_state.GetResult(); }

    bool TransferDataFromWindow() override;
    bool TransferDataToWindow() override;

protected:
    bool OnInitDialog() override;

private:
    void FillPartList();
    void FillOperationList();
    void OnBox(wxCommandEvent& event);
    void OnPart(wxCommandEvent& event);
    void OnOperation(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    OperationChainState m_state;
    // The step controls as the user left them: a box ticked over an empty
    // edit stays ticked while the dialog is open.
    OperationChainState::StepControls m_controls[2];
    bool m_locked;
    CDisabledItemComboBox* m_parts = nullptr;
    CDisabledItemComboBox* m_operations = nullptr;
};

} // namespace kx
