/*
 * Drives a page of strategy radio buttons, one visible settings panel out of eight and a picture,
 * which follow the strategy code kept in OperationStrategyState. A click saves the controls, lets
 * Choose settle the code, swaps panel and picture when needed and tells the sheet. The panels are
 * created with the page but become windows only in OnInitDialog, and UpdateData does nothing until
 * the page has a handle. Defaults, validation and apply are passed on to the state, which reads
 * and writes the operation.
 */
#include "dialogs/operation/OperationStrategyPage.h"

#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "common/Texts.h"
#include "common/wx/TemplatePictures.h"
#include "dialogs/operation/DlgStrategyBase.h"
#include "dialogs/operation/OperationStrategyState.h"

namespace kx {

namespace {

constexpr int kTemplateId = 2021;

// Indexed by StrategyPanel, so the order must match the enum and m_panels: entry 4 is
// kPanelWaterline in both.
constexpr const char* kRadios[kPanelCount] = {
    "IDC_STRATEGY_PARALLEL", "IDC_STRATEGY_CROSSWISE", "IDC_STRATEGY_BLOCK",  "IDC_STRATEGY_SPIRAL",
    "IDC_STRATEGY_WATERLINE", "IDC_STRATEGY_CONTOUR",  "IDC_STRATEGY_RADIAL", "IDC_STRATEGY_CIRCULAR",
};

} // namespace

COperationStrategyPage::COperationStrategyPage(CDlgOperationSheet& sheet)
    : CDlgOperationPageBase("IDD_OPERATION_STRATEGY", 212, kTemplateId, sheet)
{
    m_panels = {new CDlgStrategyParallelV41(*this), new CDlgStrategyCrosswiseV41(*this),
                new CDlgStrategyBlockV41(*this),    new CDlgStrategySpiralV41(*this),
                new CDlgStrategyWaterlineV41(*this), new CDlgStrategyContourV41(*this),
                new CDlgStrategyRadialV50(*this),   new CDlgStrategyCircularV50(*this)};
}

COperationStrategyPage::~COperationStrategyPage()
{
    // Panels made into windows go with the page's window.
    for (CDlgStrategyBase* panel : m_panels)
        if (!panel->GetHandle())
            delete panel;
}

OperationStrategyState& COperationStrategyPage::Strategy() const
{
    return State().Strategy();
}

void COperationStrategyPage::OnInitDialog()
{
    wxWindow* frame = Control<wxWindow>("IDC_STRATEGY_FRAME");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    frame->SetSizer(sizer);
    for (int panel : {kPanelParallel, kPanelCrosswise, kPanelBlock, kPanelSpiral, kPanelRadial, kPanelCircular,
                      kPanelWaterline, kPanelContour}) {
        CDlgStrategyBase* made = m_panels[static_cast<std::size_t>(panel)];
        made->Make(frame);
        sizer->Add(made, 1, wxEXPAND);
    }
    // The slot holds the largest panel.
    wxSize slot = frame->GetMinSize();
    // Width and height grow separately: best sizes of 300x100 and 200x150 give a slot of 300x150,
    // which fits either panel.
    for (CDlgStrategyBase* panel : m_panels)
        slot.IncTo(panel->GetBestSize());
    frame->SetMinSize(slot);
    for (int panel = 0; panel < kPanelCount; ++panel)
        if (auto* radio = Control<wxRadioButton>(kRadios[panel])) {
            radio->Show(Strategy().RadioShown(panel));
            radio->Enable(Strategy().RadioEnabled(panel));
            radio->Bind(wxEVT_RADIOBUTTON, &COperationStrategyPage::OnRadio, this);
        }
    ShowPanel();
}

void COperationStrategyPage::ShowPicture()
{
    auto* slot = Control<wxStaticBitmap>("IDC_STRATEGY_PICTURE");
    const int picture = PictureOfStrategy(Strategy().code, Strategy().Panel(kPanelCircular).spiral);
    // The bitmap is loaded only when the number changes, as this runs on each click. Picture 0
    // clears the slot.
    if (slot && picture != m_picture) {
        m_picture = picture;
        slot->SetBitmap(picture ? BuiltinPicture(wxString::Format("PICTURE_%d", picture)) : wxBitmapBundle());
    }
}

void COperationStrategyPage::ShowPanel()
{
    ShowPicture();
    if (m_visible)
        m_visible->Hide();
    // Cleared before the early return, so that a code without a panel leaves no stale pointer for
    // UpdateData to save through.
    m_visible = nullptr;
    const int panel = Strategy().VisiblePanel();
    if (panel == kPanelNone)
        return;
    m_visible = m_panels[static_cast<std::size_t>(panel)];
    m_visible->Show();
    if (auto* group = Control<wxStaticBox>("IDC_STRATEGY_GROUP"))
        group->SetLabel(wxString::FromUTF8(LoadStr(CaptionOfPanel(panel))));
    // The frame's layout gives the new panel its size, and only then can the panel arrange its own
    // controls.
    m_visible->GetParent()->Layout();
    m_visible->Layout();
    Layout();
    m_visible->OnShown();
}

int COperationStrategyPage::CheckedRadio() const
{
    for (int panel = 0; panel < kPanelCount; ++panel)
        if (auto* radio = Control<wxRadioButton>(kRadios[panel]); radio && radio->GetValue())
            return panel;
    return kPanelNone;
}

bool COperationStrategyPage::UpdateData(bool save)
{
    if (!GetHandle())
        return true;
    if (m_visible && !m_visible->UpdateData(save))
        return false;
    if (save) {
        const int panel = CheckedRadio();
        if (panel != kPanelNone) {
            // After a click the checked radio is already the new one while m_visible is still the
            // old panel. Both are read, since the checked panel's own controls decide the exact
            // code.
            if (m_panels[static_cast<std::size_t>(panel)] != m_visible)
                m_panels[static_cast<std::size_t>(panel)]->UpdateData(true);
            Strategy().code = m_panels[static_cast<std::size_t>(panel)]->StrategyType();
        }
        return true;
    }
    const int panel = Strategy().VisiblePanel();
    if (panel != kPanelNone)
        if (auto* radio = Control<wxRadioButton>(kRadios[panel]))
            radio->SetValue(true);
    return true;
}

void COperationStrategyPage::OnRadio(wxCommandEvent& event)
{
    event.Skip();
    OnStrategyClicked();
}

void COperationStrategyPage::OnStrategyClicked()
{
    // UpdateData(true) already writes the new code, so the old one is put back for Choose to
    // compare with. Going from 0 to Block, the code becomes 2, then 0 again, and Choose reports
    // the change to 2. Without this the panel would not be swapped.
    const int old = Strategy().code;
    UpdateData(true);
    Strategy().code = old;
    const int panel = CheckedRadio();
    if (panel == kPanelNone)
        return;
    bool meanderChanged = false;
    if (Strategy().Choose(panel, meanderChanged)) {
        ShowPanel();
        UpdateData(false);
    }
    // The circular panel's spiral changes the picture, not the panel.
    ShowPicture();
    // Called even when the code stayed the same, because a spiral toggle can change the meander
    // rule alone.
    OwnerSheet().StrategyChanged(meanderChanged);
}

void COperationStrategyPage::OnRefinementSettings()
{
    CDlgOperationStrategySSR dialog(Strategy().factor, OperationStrategyState::DefaultSubSamplingFactor(Strategy().code),
                                    *this);
    if (dialog.DoModal() == wxID_OK)
        UpdateData(false);
}

void COperationStrategyPage::ResetSubSamplingFactor()
{
    Strategy().ResetSubSamplingFactor();
}

bool COperationStrategyPage::IsDefaultSubSamplingFactor() const
{
    return Strategy().IsDefaultSubSamplingFactor();
}

void COperationStrategyPage::SetPageDefaults()
{
    const int old = Strategy().code;
    Strategy().SetDefaults();
    if (old != Strategy().code && GetHandle())
        ShowPanel();
    // Hidden panels are reloaded too: a later click saves the newly checked panel's controls
    // before showing it, and old texts there would overwrite the defaults.
    for (CDlgStrategyBase* panel : m_panels)
        if (panel->GetHandle())
            panel->UpdateData(false);
}

bool COperationStrategyPage::ValidatePage()
{
    return Strategy().Validate();
}

bool COperationStrategyPage::OnApply()
{
    if (!Strategy().Apply())
        return false;
    return CDlgOperationPageBase::OnApply();
}

} // namespace kx
