#pragma once

#include "dialogs/operation/DlgOperationSheet.h"

// The last pages of the operation sheet: Movement, Advanced, Simulation
// and 5th-axis.
namespace kx {

class OperationAdvancedState;
class OperationFifthAxisState;
class OperationMovementState;
class OperationSimulationState;

class COperationMovementPage : public CDlgOperationPageBase {
public:
    explicit COperationMovementPage(CDlgOperationSheet& sheet);

    // The strategy starts or stops excluding meander.
    void SetMeanderExcluded(bool excluded, bool wasExcluded);

    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    // A negative free movement height keeps the sheet open on this page.
    bool OnApply() override;
    void OnSetActive() override;

protected:
    void OnInitDialog() override;

private:
    OperationMovementState& Movement() const;
};

class COperationAdvancedPage : public CDlgOperationPageBase {
public:
    explicit COperationAdvancedPage(CDlgOperationSheet& sheet);

    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnApply() override;
    void OnSetActive() override;
    void OnCancel() override;

protected:
    void OnInitDialog() override;

private:
    OperationAdvancedState& Advanced() const;
    void ApplyEnableRules();
    void OnChainSettings(wxCommandEvent& event);
};

class COperationSimulationPage : public CDlgOperationPageBase {
public:
    explicit COperationSimulationPage(CDlgOperationSheet& sheet);

    // The tolerances that follow the precision show the one chosen now.
    void RefreshPrecisionValues();

    void SetPageDefaults() override;
    bool ValidatePage() override { return true; }
    bool UpdateData(bool save) override;
    bool OnApply() override;
    void OnSetActive() override;

protected:
    void OnInitDialog() override;

private:
    OperationSimulationState& Simulation() const;
    void ApplyEnableRules();
};

class COperation5thAxisPage : public CDlgOperationPageBase {
public:
    explicit COperation5thAxisPage(CDlgOperationSheet& sheet);

    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    OperationFifthAxisState& FifthAxis() const;
};

} // namespace kx
