#pragma once

#include "dialogs/operation/DlgOperationSheet.h"

// The Roughing page (layers, skin, vertical surfaces) and the Borders page
// (how far the machined area reaches beyond the segment) of the operation
// sheet.
namespace kx {

class OperationBordersState;
class OperationRoughingState;

class COperationRoughingPage : public CDlgOperationPageBase {
public:
    explicit COperationRoughingPage(CDlgOperationSheet& sheet);

    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnApply() override;
    // The Roughing values reach the operation before the General page fits
    // the precision to the cutter.
    void ApplyValues();

protected:
    void OnInitDialog() override;

private:
    OperationRoughingState& Roughing() const;
    void ApplyEnableRules();
    void OnSkinOrLayers(wxCommandEvent& event);
    void OnMethod(wxCommandEvent& event);
};

class COperationBordersPage : public CDlgOperationPageBase {
public:
    explicit COperationBordersPage(CDlgOperationSheet& sheet);

    // The borders of the method chosen, after a change of cutter,
    // precision, strategy, skin or roughing layers.
    void Recompute();
    void ResetToNoExtra();
    // The enable rules, which follow the Segment page's method.
    void UpdateControls();

    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    OperationBordersState& Borders() const;
    void ApplyEnableRules();
    void OnMethod(wxCommandEvent& event);
};

} // namespace kx
