#pragma once

#include <string>
#include <utility>
#include <vector>

#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

#include "common/wx/KXDialog.h"

// The settings panels of the strategies, shown one at a time on the
// Strategy page, and the dialog choosing the surface sampling refinement.
namespace kx {

class COperationStrategyPage;
class StrategyPanelState;

class CDlgStrategyBase : public wxPanel {
public:
    // The panel of kind panel (StrategyPanel) on page; codes: its radio
    // buttons with the strategy codes they stand for.
    CDlgStrategyBase(int panel, COperationStrategyPage& page,
                     std::vector<std::pair<const char*, int>> codes);

    // Makes the panel's window from its template inside parent, hidden.
    bool Make(wxWindow* parent);

    StrategyPanelState& State() const;
    int StrategyType() const;
    double Angle() const;
    // Writes the panel's values; false keeps the sheet open.
    virtual bool ApplyToOperation();
    virtual bool ValidatePage();
    virtual void SetPageDefaults();
    // Exchanges the values with the controls; save takes them.
    virtual bool UpdateData(bool save);
    // The panel has been shown: its refinement box tells whether the
    // page's factor is not the default one.
    void OnShown();

protected:
    virtual void OnInitDialog();
    // Whether the panel's box or button id changes the strategy's code or
    // its meander rule: the page then hears of the click.
    virtual bool ChangesStrategy(int id) const;
    COperationStrategyPage& Page() const { return m_page; }
    template <class T>
    T* Control(const char* name) const;

private:
    // A click on one of the panel's own boxes or buttons.
    void OnChoice(wxCommandEvent& event);
    void OnAngle(wxCommandEvent& event);
    void OnRefinement(wxCommandEvent& event);
    void OnRefinementSettings(wxCommandEvent& event);
    void OnCentre(wxCommandEvent& event);
    void OnSetCentre(wxCommandEvent& event);
    void ExchangeCentre(bool save);

    int m_panel;
    COperationStrategyPage& m_page;
    std::vector<std::pair<const char*, int>> m_codes;
};

class CDlgStrategyParallelV41 : public CDlgStrategyBase {
public:
    explicit CDlgStrategyParallelV41(COperationStrategyPage& page);
};
class CDlgStrategyCrosswiseV41 : public CDlgStrategyBase {
public:
    explicit CDlgStrategyCrosswiseV41(COperationStrategyPage& page);
};
class CDlgStrategyBlockV41 : public CDlgStrategyBase {
public:
    explicit CDlgStrategyBlockV41(COperationStrategyPage& page);
};
class CDlgStrategySpiralV41 : public CDlgStrategyBase {
public:
    explicit CDlgStrategySpiralV41(COperationStrategyPage& page);
};
class CDlgStrategyWaterlineV41 : public CDlgStrategyBase {
public:
    explicit CDlgStrategyWaterlineV41(COperationStrategyPage& page);
};
class CDlgStrategyContourV41 : public CDlgStrategyBase {
public:
    explicit CDlgStrategyContourV41(COperationStrategyPage& page);
};
class CDlgStrategyRadialV50 : public CDlgStrategyBase {
public:
    explicit CDlgStrategyRadialV50(COperationStrategyPage& page);
};
// Its spiral changes the meander rule as its direction changes the code.
class CDlgStrategyCircularV50 : public CDlgStrategyBase {
public:
    explicit CDlgStrategyCircularV50(COperationStrategyPage& page);

protected:
    bool ChangesStrategy(int id) const override;
};

// The surface sampling refinement: factor is the page's, written on OK.
class CDlgOperationStrategySSR : public CKXDialog {
public:
    CDlgOperationStrategySSR(int& factor, int defaultFactor, COperationStrategyPage& page);

protected:
    bool OnInitDialog() override;

private:
    void OnOk(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    int& m_factor;
    int m_defaultFactor;
    COperationStrategyPage& m_page;
};

template <class T>
T* CDlgStrategyBase::Control(const char* name) const
{
    return dynamic_cast<T*>(FindWindow(wxXmlResource::GetXRCID(name)));
}

} // namespace kx
