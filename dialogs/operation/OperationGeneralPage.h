#pragma once

#include "dialogs/operation/DlgOperationSheet.h"

class wxChoice;

// The first page of the operation sheet: name, cutter, the two precisions,
// feed rate and spindle speed. Its apply runs first and checks every page.
namespace kx {

class CDisabledItemComboBox;
class OperationGeneralState;

class COperationGeneralPage : public CDlgOperationPageBase {
public:
    explicit COperationGeneralPage(CDlgOperationSheet& sheet);

    // Rebuilds both precision lists for the cutter chosen now.
    void FillPrecisionLists();

    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnApply() override;
    void OnSetActive() override;

protected:
    void OnInitDialog() override;

private:
    OperationGeneralState& General() const;
    void SelectPrecisionValues();
    double ListValue(CDisabledItemComboBox* list) const;
    void OnName(wxCommandEvent& event);
    void OnCutter(wxCommandEvent& event);

    CDisabledItemComboBox* m_stepsizeList = nullptr;
    CDisabledItemComboBox* m_distanceList = nullptr;
    wxChoice* m_cutterList = nullptr;
};

} // namespace kx
