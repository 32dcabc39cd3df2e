#pragma once

#include "dialogs/operation/DlgOperationSheet.h"

// The Segment page of the operation sheet: the part's segment, a custom box
// or freeformed outlines, typed or set in the graphical editors.
namespace kx {

class OperationSegmentState;

class COperationSegmentPage : public CDlgOperationPageBase {
public:
    explicit COperationSegmentPage(CDlgOperationSheet& sheet);

    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnApply() override;
    bool OnKillActive() override;
    void OnSetActive() override;

protected:
    void OnInitDialog() override;

private:
    OperationSegmentState& Segment() const;
    void ApplyEnableRules();
    void OnMethod(wxCommandEvent& event);
    void OnTranslated(wxCommandEvent& event);
    void OnSetGraphically(wxCommandEvent& event);
    void OnSetFreeformed(wxCommandEvent& event);
    // The box editor (method custom) or the outline editor (freeformed).
    void OpenEditor(int method);
    void UpdateBorders(bool reset);
};

} // namespace kx
