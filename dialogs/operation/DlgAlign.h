#pragma once

#include "common/wx/KXDialog.h"
#include "dialogs/operation/AlignState.h"

class wxChoice;
class wxCommandEvent;

// "Align": which sides of a 2D contour or a picture go onto the same sides
// of a reference. It only chooses; its caller moves what is aligned.
namespace kx {

class CDlgAlign : public CKXDialog {
public:
    // operation: the 2D or bitmap operation of part being aligned.
    CDlgAlign(Part* part, Operation_Base* operation, wxWindow* parent);

    // The box of the reference chosen with OK; false without one.
    bool GetReferenceBox(BoundingBox* box) const { return m_state.GetReferenceBox(box); }
    int GetXChoice() const { return m_state.xChoice; }
    int GetYChoice() const { return m_state.yChoice; }

    bool TransferDataFromWindow() override;
    bool TransferDataToWindow() override;

protected:
    bool OnInitDialog() override;

private:
    void OnReference(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);

    AlignState m_state;
    wxChoice* m_operations = nullptr;
};

} // namespace kx
