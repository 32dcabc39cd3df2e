/*
 * Moves values between the controls of four operation sheet pages and the state objects the sheet
 * holds. UpdateData(true) reads the controls into the state and UpdateData(false) writes the state
 * back. Both do nothing while a page has no window, so defaults and checks also work on a page
 * that was not opened. The enable rules read the state and not the controls, so a click handler
 * saves first and applies the rules afterwards. The strategy and precision chosen on other pages
 * decide part of what is enabled or shown here, which is why OnSetActive works it out again.
 */
#include "dialogs/operation/OperationMovementPage.h"

#include <algorithm>
#include <climits>

#include <wx/slider.h>
#include <wx/textctrl.h>

#include "dialogs/operation/DlgOperationSetChain.h"
#include "dialogs/operation/OperationMovementState.h"
#include "dialogs/operation/OperationPageControls.h"
#include "model/Operation.h"

namespace kx {

namespace {

// The position in a list is the value kept in the state: IDC_CLIMB is third, so it stands for
// direction 2, kClimb. Reordering the names would change what is saved.
const std::initializer_list<const char*> kDirections = {"IDC_MEANDER", "IDC_CONVENTIONAL", "IDC_CLIMB"};
const std::initializer_list<const char*> kSkips = {"IDC_SKIP_NONE", "IDC_SKIP_EXTRA", "IDC_SKIP_TOTAL"};
const std::initializer_list<const char*> kVerticals = {"IDC_VERTICAL_NONE", "IDC_VERTICAL_ASSUME"};
const std::initializer_list<const char*> kRemovedSources = {"IDC_REMOVED_PRECISION", "IDC_REMOVED_CUSTOM"};
const std::initializer_list<const char*> kRestSources = {"IDC_REST_PRECISION", "IDC_REST_CUSTOM"};
// The order must match the angles in OperationMovementState.cpp: positions 0 to 6 are 0 to 90
// degrees in steps of 15, and Custom at position 7 equals kCustomRadio.
const std::initializer_list<const char*> kTilts = {"IDC_TILT_0",  "IDC_TILT_15", "IDC_TILT_30",    "IDC_TILT_45",
                                                   "IDC_TILT_60", "IDC_TILT_75", "IDC_TILT_90", "IDC_TILT_CUSTOM"};
constexpr int kPercentLow = 1, kPercentHigh = 100;

} // namespace

// ---------------------------------------------------------------------------
// COperationMovementPage

COperationMovementPage::COperationMovementPage(CDlgOperationSheet& sheet)
    : CDlgOperationPageBase("IDD_OPERATION_MOVEMENT", 216, kPageMovement, sheet)
{
}

OperationMovementState& COperationMovementPage::Movement() const
{
    return State().Movement();
}

void COperationMovementPage::OnInitDialog()
{
    SetUnitLabels({"IDC_UNIT_FREE_HEIGHT"});
    SetNumberRange(*this, "IDC_PLUNGE", kPercentLow, kPercentHigh);
    SetNumberRange(*this, "IDC_CHIPLOAD", kPercentLow, kPercentHigh);
    SetMeanderExcluded(false, false);
}

// Takes the new and the previous answer, because the state switches the direction only on a
// change. The state goes first, so that the radio buttons UpdateData fills show the direction it
// may have replaced.
void COperationMovementPage::SetMeanderExcluded(bool excluded, bool wasExcluded)
{
    Movement().SetMeanderExcluded(excluded, wasExcluded);
    UpdateData(false);
    if (GetHandle())
        EnableControls(*this, {"IDC_MEANDER"}, !excluded);
}

void COperationMovementPage::OnSetActive()
{
    const OperationMovementState::Rules rules = Movement().EnableRules();
    EnableControls(*this, {"IDC_CHIPLOAD_LABEL", "IDC_CHIPLOAD", "IDC_CHIPLOAD_UNIT"}, rules.highChipLoad);
    EnableControls(*this, {"IDC_PLUNGE", "IDC_PLUNGE_LABEL", "IDC_PLUNGE_UNIT"}, rules.plunge);
}

bool COperationMovementPage::UpdateData(bool save)
{
    if (!GetHandle())
        return true;
    OperationMovementState& movement = Movement();
    if (save) {
        movement.freeHeight = GetText(*this, "IDC_FREE_HEIGHT");
        // The height is already stored as typed, and its sign is left to Validate. A failing
        // percentage ends the save here, so direction and stayLow keep their earlier values.
        if (!GetNumber(*this, "IDC_PLUNGE", kPercentLow, kPercentHigh, movement.plunge) ||
            !GetNumber(*this, "IDC_CHIPLOAD", kPercentLow, kPercentHigh, movement.startRate))
            return false;
        // A negative answer means that no button is set; the direction then stays as it was
        // instead of becoming an invalid position.
        const int radio = GetRadio(*this, kDirections);
        if (radio >= 0)
            movement.direction = radio;
        movement.stayLow = GetCheck(*this, "IDC_STAY_LOW");
        return true;
    }
    PutText(*this, "IDC_FREE_HEIGHT", movement.freeHeight);
    PutText(*this, "IDC_PLUNGE", std::to_string(movement.plunge));
    PutText(*this, "IDC_CHIPLOAD", std::to_string(movement.startRate));
    PutRadio(*this, kDirections, movement.direction);
    PutCheck(*this, "IDC_STAY_LOW", movement.stayLow);
    return true;
}

void COperationMovementPage::SetPageDefaults()
{
    Movement().SetDefaults();
}

bool COperationMovementPage::ValidatePage()
{
    return Movement().Validate();
}

bool COperationMovementPage::OnApply()
{
    if (Movement().Apply())
        return true;
    // The check has warned already, with the other pages' checks: the sheet
    // stays open on this page with the height to mend.
    if (auto* height = Control<wxTextCtrl>("IDC_FREE_HEIGHT")) {
        height->SetFocus();
        height->SelectAll();
    }
    return false;
}

// ---------------------------------------------------------------------------
// COperationAdvancedPage

COperationAdvancedPage::COperationAdvancedPage(CDlgOperationSheet& sheet)
    : CDlgOperationPageBase("IDD_OPERATION_ADVANCED", 230, kPageAdvanced, sheet)
{
}

OperationAdvancedState& COperationAdvancedPage::Advanced() const
{
    return State().Advanced();
}

void COperationAdvancedPage::OnInitDialog()
{
    SetNumberRange(*this, "IDC_RATIO", 0, 1000000);
    // These buttons decide whether the ratio and the ignore-enclosed box can be used. If the save
    // fails, the controls stay enabled or disabled as they were.
    BindClicks(*this, {"IDC_VERTICAL_NONE", "IDC_VERTICAL_ASSUME", "IDC_SKIP_NONE", "IDC_SKIP_EXTRA", "IDC_SKIP_TOTAL"},
               [this](wxCommandEvent& event) {
                   event.Skip();
                   if (UpdateData(true))
                       ApplyEnableRules();
               });
    BindClicks(*this, {"IDC_CHAIN_SETTINGS"}, [this](wxCommandEvent& event) { OnChainSettings(event); });
}

void COperationAdvancedPage::ApplyEnableRules()
{
    EnableControls(*this, {"IDC_RATIO"}, Advanced().RatioEnabled());
    EnableControls(*this, {"IDC_IGNORE_ENCLOSED"}, Advanced().IgnoreEnclosedEnabled());
}

// OnShown may turn total skipping into extra skipping, so it has to run before UpdateData sets the
// radio buttons. With strategy code 9 and skip 2, the page shows skip 1 and the total button is
// disabled.
void COperationAdvancedPage::OnSetActive()
{
    const bool total = Advanced().OnShown();
    UpdateData(false);
    EnableControls(*this, {"IDC_SKIP_TOTAL"}, total);
}

bool COperationAdvancedPage::UpdateData(bool save)
{
    if (!GetHandle())
        return true;
    OperationAdvancedState& advanced = Advanced();
    if (save) {
        advanced.collision = GetCheck(*this, "IDC_COLLISION");
        // Reads with the full int range, so refusing a ratio is left to Validate, which shows a
        // message.
        if (!GetNumber(*this, "IDC_RATIO", INT_MIN, INT_MAX, advanced.ratio))
            return false;
        const int skip = GetRadio(*this, kSkips);
        if (skip >= 0)
            advanced.skip = skip;
        const int vertical = GetRadio(*this, kVerticals);
        if (vertical >= 0)
            advanced.vertical = vertical;
        advanced.ignoreEnclosed = GetCheck(*this, "IDC_IGNORE_ENCLOSED");
        return true;
    }
    ApplyEnableRules();
    PutCheck(*this, "IDC_COLLISION", advanced.collision);
    PutText(*this, "IDC_RATIO", std::to_string(advanced.ratio));
    PutRadio(*this, kSkips, advanced.skip);
    PutRadio(*this, kVerticals, advanced.vertical);
    PutCheck(*this, "IDC_IGNORE_ENCLOSED", advanced.ignoreEnclosed);
    return true;
}

// OK hands the dialog's link to the state, which refuses it when the machines differ. A link that
// is taken waits in the state and reaches the operation with Apply.
void COperationAdvancedPage::OnChainSettings(wxCommandEvent& event)
{
    event.Skip();
    CDlgOperationSetChain dialog(this, State().GetOperation(), Advanced().WorkingLink(), State().IsDefaults());
    if (dialog.DoModal() == wxID_OK)
        Advanced().TakeChainAnswer(dialog.GetResult(), dialog.CheckSameMachine());
}

void COperationAdvancedPage::SetPageDefaults()
{
    Advanced().SetDefaults();
}

bool COperationAdvancedPage::ValidatePage()
{
    return Advanced().Validate();
}

bool COperationAdvancedPage::OnApply()
{
    Advanced().Apply();
    return CDlgOperationPageBase::OnApply();
}

// The state puts the last applied link back into the operation before the base class handles the
// cancelling.
void COperationAdvancedPage::OnCancel()
{
    Advanced().Cancel();
    CDlgOperationPageBase::OnCancel();
}

// ---------------------------------------------------------------------------
// COperationSimulationPage

COperationSimulationPage::COperationSimulationPage(CDlgOperationSheet& sheet)
    : CDlgOperationPageBase("IDD_OPERATION_SIMULATION", 682, kPageSimulation, sheet)
{
}

OperationSimulationState& COperationSimulationPage::Simulation() const
{
    return State().Simulation();
}

void COperationSimulationPage::OnInitDialog()
{
    SetUnitLabels({"IDC_UNIT_REMOVED", "IDC_UNIT_REST"});
    // Disabling the two boxes is enough for the fields that depend on them: the state cleared both
    // checks when it was built for such an operation, so ApplyEnableRules disables those fields
    // too.
    if (!Simulation().CompareEnabled()) {
        EnableControls(*this, {"IDC_CHECK_REMOVED", "IDC_CHECK_REST"}, false);
        EnableControls(*this, {"IDC_COMPARE_GROUP"}, false);
    }
    if (auto* slider = Control<wxSlider>("IDC_DETAIL"))
        slider->SetRange(0, 4);
    // A click here can make a tolerance follow the precision or stop following it. The save comes
    // first because both the rules and the refresh read the state; the refresh then writes the
    // page back.
    BindClicks(*this,
               {"IDC_CHECK_REMOVED", "IDC_CHECK_REST", "IDC_REMOVED_PRECISION", "IDC_REMOVED_CUSTOM",
                "IDC_REST_PRECISION", "IDC_REST_CUSTOM"},
               [this](wxCommandEvent& event) {
                   event.Skip();
                   if (UpdateData(true)) {
                       ApplyEnableRules();
                       RefreshPrecisionValues();
                   }
               });
    // Moving the slider marks the page as modified and enables applying to the chain; the position
    // itself is read at the next UpdateData(true).
    if (wxWindow* slider = Control<wxWindow>("IDC_DETAIL"))
        slider->Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) {
            event.Skip();
            Sheet().EnableApplyToChain();
            SetModified(true);
        });
}

// The source buttons follow their check box, and a value field needs the custom source as well.
// With the removed check set and the precision as its source, the buttons are enabled and the
// field is not.
void COperationSimulationPage::ApplyEnableRules()
{
    const OperationSimulationState::Rules rules = Simulation().EnableRules();
    EnableControls(*this, {"IDC_TOLERANCE_REMOVED_LABEL", "IDC_REMOVED_PRECISION", "IDC_REMOVED_CUSTOM"},
                   rules.removedSource);
    EnableControls(*this, {"IDC_TOLERANCE_REMOVED", "IDC_UNIT_REMOVED"}, rules.removedValue);
    EnableControls(*this, {"IDC_TOLERANCE_REST_LABEL", "IDC_REST_PRECISION", "IDC_REST_CUSTOM"}, rules.restSource);
    EnableControls(*this, {"IDC_TOLERANCE_REST", "IDC_UNIT_REST"}, rules.restValue);
}

// Recomputes in the state, then writes the whole page from it. Controls changed since the last
// save are overwritten, so save first, as the click handler does.
void COperationSimulationPage::RefreshPrecisionValues()
{
    Simulation().RefreshPrecisionValues();
    UpdateData(false);
}

void COperationSimulationPage::OnSetActive()
{
    RefreshPrecisionValues();
}

bool COperationSimulationPage::UpdateData(bool save)
{
    if (!GetHandle())
        return true;
    OperationSimulationState& simulation = Simulation();
    auto* slider = Control<wxSlider>("IDC_DETAIL");
    if (save) {
        simulation.toleranceRemoved = GetText(*this, "IDC_TOLERANCE_REMOVED");
        simulation.toleranceRest = GetText(*this, "IDC_TOLERANCE_REST");
        simulation.checkRemoved = GetCheck(*this, "IDC_CHECK_REMOVED");
        simulation.checkRest = GetCheck(*this, "IDC_CHECK_REST");
        if (slider)
            simulation.slider = slider->GetValue();
        // With no button set, the source becomes 0, the precision, where the other pages would
        // keep the earlier choice.
        simulation.sourceRemoved = std::max(GetRadio(*this, kRemovedSources), 0);
        simulation.sourceRest = std::max(GetRadio(*this, kRestSources), 0);
        return true;
    }
    PutText(*this, "IDC_TOLERANCE_REMOVED", simulation.toleranceRemoved);
    PutText(*this, "IDC_TOLERANCE_REST", simulation.toleranceRest);
    PutCheck(*this, "IDC_CHECK_REMOVED", simulation.checkRemoved);
    PutCheck(*this, "IDC_CHECK_REST", simulation.checkRest);
    if (slider)
        slider->SetValue(simulation.slider);
    PutRadio(*this, kRemovedSources, simulation.sourceRemoved);
    PutRadio(*this, kRestSources, simulation.sourceRest);
    ApplyEnableRules();
    return true;
}

void COperationSimulationPage::SetPageDefaults()
{
    Simulation().SetDefaults();
}

bool COperationSimulationPage::OnApply()
{
    Simulation().Apply();
    Sheet().DisableApplyToChain();
    return CDlgOperationPageBase::OnApply();
}

// ---------------------------------------------------------------------------
// COperation5thAxisPage

COperation5thAxisPage::COperation5thAxisPage(CDlgOperationSheet& sheet)
    : CDlgOperationPageBase("IDD_OPERATION_5THAXIS", 2126, kPageFifthAxis, sheet)
{
}

OperationFifthAxisState& COperation5thAxisPage::FifthAxis() const
{
    return State().FifthAxis();
}

void COperation5thAxisPage::OnInitDialog()
{
    if (auto* tilt = Control<wxTextCtrl>("IDC_TILT"))
        tilt->SetMaxLength(OperationFifthAxisState::kMaxTiltChars);
    BindClicks(*this, kTilts, [this](wxCommandEvent& event) {
        event.Skip();
        UpdateControls(*this);
    });
}

bool COperation5thAxisPage::UpdateData(bool save)
{
    if (!GetHandle())
        return true;
    OperationFifthAxisState& fifth = FifthAxis();
    if (save) {
        // The text is read before Choose, which keeps it for Custom and replaces it for a fixed
        // angle. In the other order the old text would overwrite the chosen angle: position 2 must
        // leave 30 in the state.
        fifth.tilt = GetText(*this, "IDC_TILT");
        fifth.Choose(GetRadio(*this, kTilts));
        EnableControls(*this, {"IDC_TILT"}, fifth.custom);
        return true;
    }
    PutRadio(*this, kTilts, fifth.Radio());
    PutText(*this, "IDC_TILT", fifth.tilt);
    EnableControls(*this, {"IDC_TILT"}, fifth.custom);
    return true;
}

void COperation5thAxisPage::SetPageDefaults()
{
    FifthAxis().SetDefaults();
}

bool COperation5thAxisPage::ValidatePage()
{
    return FifthAxis().Validate();
}

bool COperation5thAxisPage::OnApply()
{
    FifthAxis().Apply();
    return CDlgOperationPageBase::OnApply();
}

} // namespace kx
