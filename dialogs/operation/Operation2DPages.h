#pragma once

#include "dialogs/operation/Dlg2DOperationSheet.h"

class wxChoice;
class wxComboBox;

// The five pages of the sheet of a 2D operation. Each exchanges its state
// (Operation2DSheetState.h) with its controls; the rules live there.
namespace kx {

// Name, 2D file, cutter, speeds and machining level.
class CDlg2DGeneralPage : public C2DOperationPageBase {
public:
    explicit CDlg2DGeneralPage(CDlg2DOperationSheet& sheet);

    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnApply() override;
    void OnCancel() override;

protected:
    void OnInitDialog() override;

private:
    Operation2DGeneralState& General() const { return State().General(); }
    void ShowCutter();
    void OnName(wxCommandEvent& event);
    void OnCutter(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnReload(wxCommandEvent& event);

    wxChoice* m_cutterList = nullptr;
};

// Scale, rotation and translation; "Align to...".
class CDlg2DXYTransformPage : public C2DOperationPageBase {
public:
    explicit CDlg2DXYTransformPage(CDlg2DOperationSheet& sheet);

    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    Operation2DXYState& XY() const { return State().XY(); }
    void OnUniform(wxCommandEvent& event);
    void OnScaleX(wxCommandEvent& event);
    void OnAlign(wxCommandEvent& event);
};

// Free movement height and the projection on the part.
class CDlg2DZSettingsPage : public C2DOperationPageBase {
public:
    explicit CDlg2DZSettingsPage(CDlg2DOperationSheet& sheet);

    // Rebuilds the precision list for the cutter chosen now.
    void FillPrecisionList();

    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    Operation2DZState& Z() const { return State().Z(); }
    void SelectPrecisionValue();
    void UpdateProjection();
    void OnRelative(wxCommandEvent& event);

    wxComboBox* m_precision = nullptr;
};

// Milling in layers.
class CDlg2DRoughingPage : public C2DOperationPageBase {
public:
    explicit CDlg2DRoughingPage(CDlg2DOperationSheet& sheet);

    // The layer follows the cutting length while the cutter's is chosen.
    void RefreshLayer(double cuttingLength);

    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    Operation2DRoughingState& Roughing() const { return State().Roughing(); }
    void UpdateControls();
};

// Plunge rate and the start/end steps with the chain.
class CDlgOperation2DAdvancedPage : public C2DOperationPageBase {
public:
    explicit CDlgOperation2DAdvancedPage(CDlg2DOperationSheet& sheet);

    void SetPageDefaults() override;
    bool UpdateData(bool save) override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    Operation2DAdvancedState& Advanced() const { return State().Advanced(); }
    void OnSettings(wxCommandEvent& event);
};

} // namespace kx
