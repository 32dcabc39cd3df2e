#pragma once

#include <memory>
#include <string>

#include "common/wx/KXDialog.h"

class wxListEvent;
#include "dialogs/operation/OperationChooserState.h"

// "Choose operation to edit": one operation of a part, of the kinds the
// filter lets through.
namespace kx {

class Part;

class CDlgParametersEditOperation : public CKXDialog {
public:
    // filter: see OperationChooserState.
    CDlgParametersEditOperation(const Part& part, wxWindow* parent, int filter);

    // "ADD" when the chooser picks the model of a new operation; "EDIT" by
    // default. Set before DoModal.
    void SetMode(const std::string& mode) { m_mode = mode; }
    // The index in the part of the operation chosen, -1 for none.
    int GetChosenIndex() const { return m_chosen; }

protected:
    bool OnInitDialog() override;

private:
    void OnSelection(wxListEvent& event);
    void OnDoubleClick(wxListEvent& event);
    void OnHelp(wxCommandEvent& event);

    std::string m_mode = "EDIT";
    int m_chosen = -1;
    const Part& m_part;
    int m_filter;
    std::unique_ptr<OperationChooserState> m_state;
};

} // namespace kx
