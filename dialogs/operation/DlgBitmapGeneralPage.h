#pragma once

#include "dialogs/operation/DlgBitmapOperationSheet.h"

class wxChoice;

// The first page of the full bitmap sheet: name, picture file, cutter,
// precision, feed rate and speed, and the button to the picture's settings.
// Its apply runs first, checks every page and writes the picture's settings
// too.
namespace kx {

class CDisabledItemComboBox;
class OperationGeneralState;

class CDlgBitmapGeneralPage : public CBitmapOperationPageBase {
public:
    explicit CDlgBitmapGeneralPage(CDlgBitmapOperationSheet& sheet);

    void FillPrecisionLists();

    void LoadFromOperation() override;
    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnKillActive() override;
    bool OnApply() override;
    void OnCancel() override;
    void OnSetActive() override;

protected:
    void OnInitDialog() override;

private:
    OperationGeneralState& General() const;
    void ShowFileName();
    void OnName(wxCommandEvent& event);
    void OnCutter(wxCommandEvent& event);
    void OnBrowse();
    void OnReload();
    void OnSettings();
    // The picture changed: the size follows it.
    void PictureChanged();

    CDisabledItemComboBox* m_stepsizeList = nullptr;
    CDisabledItemComboBox* m_distanceList = nullptr;
    wxChoice* m_cutterList = nullptr;
};

} // namespace kx
