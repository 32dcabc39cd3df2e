#pragma once

#include <functional>

#include "dialogs/operation/DlgOperationSheet.h"

class wxChoice;

// The first page of the operation sheet: name, cutter, the two precisions,
// feed rate and spindle speed. Its apply runs first and checks every page.
namespace kx {

class CDisabledItemComboBox;
class OperationGeneralState;

// The precision lists of the General pages of the 3D and bitmap sheets:
// made in place of the template's placeholder name, filled with the
// entries of general and showing its stepsize and distance, read back.
CDisabledItemComboBox* MakePrecisionList(wxWindow& page, const char* name);
void FillPrecisionLists(const OperationGeneralState& general, CDisabledItemComboBox* stepsize,
                        CDisabledItemComboBox* distance);
void SelectPrecisionValues(const OperationGeneralState& general, CDisabledItemComboBox* stepsize,
                           CDisabledItemComboBox* distance);
// current: the value the list showed.
double PrecisionListValue(const OperationGeneralState& general, CDisabledItemComboBox* list, double current);
// The distance list, with its label and unit, enabled when general's
// rules let the distance be set.
void EnableDistanceControls(wxWindow& page, const OperationGeneralState& general, CDisabledItemComboBox* distance);
// A list that takes typing answers the user: an entry chosen takes effect
// at once; a value typed stays as it is typed and is taken and checked when
// field, the list's text field, is left. take reads the page (false when it
// cannot), check (when given) tells what is wrong with the value taken,
// changed tells the sheet.
void BindTypedList(wxWindow* list, wxWindow* field, std::function<bool()> take, std::function<bool()> check,
                   std::function<void()> changed);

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
    void OnName(wxCommandEvent& event);
    void OnCutter(wxCommandEvent& event);
    // The note on what the strategy machines of the two spacings.
    void ShowMachinedNote();

    CDisabledItemComboBox* m_stepsizeList = nullptr;
    CDisabledItemComboBox* m_distanceList = nullptr;
    wxChoice* m_cutterList = nullptr;
};

} // namespace kx
