#pragma once

#include <array>

#include "dialogs/operation/DlgOperationSheet.h"

// The second page of the operation sheet: the strategy by radio button and
// the settings panel of the strategy chosen.
namespace kx {

class CDlgStrategyBase;
class OperationStrategyState;

class COperationStrategyPage : public CDlgOperationPageBase {
public:
    explicit COperationStrategyPage(CDlgOperationSheet& sheet);
    ~COperationStrategyPage() override;

    OperationStrategyState& Strategy() const;
    CDlgOperationSheet& OwnerSheet() const { return Sheet(); }
    CDlgStrategyBase* Panel(int panel) const { return m_panels[static_cast<std::size_t>(panel)]; }

    // A strategy radio button clicked, or the circular panel's direction or
    // spiral: the code follows, with its factor, panel and meander rule.
    void OnStrategyClicked();
    // The refinement dialog for the factor.
    void OnRefinementSettings();
    void ResetSubSamplingFactor();
    bool IsDefaultSubSamplingFactor() const;

    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    void ShowPanel();
    // The picture of the path the chosen strategy makes.
    void ShowPicture();
    int CheckedRadio() const;
    void OnRadio(wxCommandEvent& event);

    std::array<CDlgStrategyBase*, 8> m_panels{};
    CDlgStrategyBase* m_visible = nullptr;
    int m_picture = 0;
};

} // namespace kx
