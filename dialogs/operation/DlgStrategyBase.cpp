/*
 * Shows the settings of each machining strategy as a panel on the strategy page. All panels share
 * one base class: it loads the template chosen by the panel index and exchanges the controls with
 * the StrategyPanelState the page holds for that index, skipping controls a template lacks. The
 * derived classes supply little more than a table from radio buttons to strategy codes. User input
 * is first saved to the state, and then the page or the sheet is told, so that they work with the
 * new values. A small dialog at the end chooses the refinement factor.
 */
#include "dialogs/operation/DlgStrategyBase.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/Texts.h"
#include "common/wx/DialogTemplates.h"
#include "dialogs/operation/OperationEditors.h"
#include "dialogs/operation/OperationSheetState.h"
#include "dialogs/operation/OperationStrategyPage.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "geometry/FreeformSegment.h"
#include "kernel/KxKernelApp.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

// Indexed by the panel number, so the order must match the kPanel constants.
constexpr const char* kTemplates[kPanelCount] = {
    "IDD_STRATEGY_PARALLEL", "IDD_STRATEGY_CROSSWISE", "IDD_STRATEGY_BLOCK",  "IDD_STRATEGY_SPIRAL",
    "IDD_STRATEGY_WATERLINE", "IDD_STRATEGY_CONTOUR",  "IDD_STRATEGY_RADIAL", "IDD_STRATEGY_CIRCULAR",
};

// The position in this array is the value kept in centreMethod, from 0 to 2.
constexpr const char* kCentreMethods[3] = {"IDC_CENTRE_PART", "IDC_CENTRE_OPERATION", "IDC_CENTRE_CUSTOM"};

// Writes only a text that differs, which leaves the caret alone while the user types. ChangeValue
// sends no text event, so OnCentre can show values again without calling itself.
void ChangeText(wxTextCtrl* field, const std::string& text)
{
    const wxString value = wxString::FromUTF8(text);
    if (field && field->GetValue() != value)
        field->ChangeValue(value);
}

// A control the template does not have leaves the value as it is in both directions; this is what
// lets UpdateData serve all the panels.
void Exchange(wxTextCtrl* field, std::string& value, bool save)
{
    if (!field)
        return;
    if (save)
        value = field->GetValue().utf8_string();
    else
        ChangeText(field, value);
}

void Exchange(wxCheckBox* box, bool& value, bool save)
{
    if (!box)
        return;
    if (save)
        value = box->GetValue();
    else
        box->SetValue(value);
}

} // namespace

CDlgStrategyBase::CDlgStrategyBase(int panel, COperationStrategyPage& page,
                                   std::vector<std::pair<const char*, int>> codes)
    : m_panel(panel), m_page(page), m_codes(std::move(codes))
{
}

StrategyPanelState& CDlgStrategyBase::State() const
{
    return m_page.Strategy().Panel(m_panel);
}

int CDlgStrategyBase::StrategyType() const
{
    return State().StrategyType();
}

double CDlgStrategyBase::Angle() const
{
    return State().Angle();
}

// Second step of construction: the constructor makes no window. False when the template is not
// found or cannot be loaded. The panel stays hidden until it is shown from outside.
bool CDlgStrategyBase::Make(wxWindow* parent)
{
    wxXmlResource* resources = FindTemplate(kTemplates[m_panel], "wxPanel");
    if (!resources || !resources->LoadPanel(this, parent, kTemplates[m_panel]))
        return false;
    ApplyDialogFont(this);
    Hide();
    // Bound on the panel itself, so these catch clicks from its controls. The handlers bound below
    // on single controls run first and skip the event, after which OnChoice still sees it.
    Bind(wxEVT_RADIOBUTTON, &CDlgStrategyBase::OnChoice, this);
    Bind(wxEVT_CHECKBOX, &CDlgStrategyBase::OnChoice, this);
    if (auto* settings = Control<wxButton>("IDC_REFINEMENT_SETTINGS"))
        settings->Bind(wxEVT_BUTTON, &CDlgStrategyBase::OnRefinementSettings, this);
    if (auto* refinement = Control<wxCheckBox>("IDC_REFINEMENT"))
        refinement->Bind(wxEVT_CHECKBOX, &CDlgStrategyBase::OnRefinement, this);
    for (const char* name : kCentreMethods)
        if (auto* radio = Control<wxRadioButton>(name))
            radio->Bind(wxEVT_RADIOBUTTON, &CDlgStrategyBase::OnCentre, this);
    for (const char* name : {"IDC_CENTRE_X", "IDC_CENTRE_Y"})
        if (auto* field = Control<wxTextCtrl>(name))
            field->Bind(wxEVT_TEXT, &CDlgStrategyBase::OnCentre, this);
    if (auto* set = Control<wxButton>("IDC_SET_CENTRE"))
        set->Bind(wxEVT_BUTTON, &CDlgStrategyBase::OnSetCentre, this);
    if (auto* angle = Control<wxTextCtrl>("IDC_ANGLE"))
        angle->Bind(wxEVT_TEXT, &CDlgStrategyBase::OnAngle, this);
    // Called directly, since a panel loaded this way is not run as a dialog.
    OnInitDialog();
    return true;
}

void CDlgStrategyBase::OnInitDialog()
{
    const StrategyPanelState& state = State();
    // Only the Parallel and Crosswise panels have captions that come from the state; for the
    // others both entries stay null and the loop does nothing.
    const char* second[2] = {nullptr, nullptr};
    if (m_panel == kPanelParallel) {
        second[0] = "IDC_PARALLEL_Y";
        second[1] = "IDC_PARALLEL_Y_REVERSED";
    } else if (m_panel == kPanelCrosswise) {
        second[0] = "IDC_CROSSWISE_X_FIRST";
        second[1] = "IDC_CROSSWISE_Y_FIRST";
    }
    for (int i = 0; i < 2; ++i)
        if (second[i])
            if (auto* radio = Control<wxRadioButton>(second[i]))
                radio->SetLabel(wxString::FromUTF8(LoadStr(state.SecondCaption(i))));
    for (const char* name : {"IDC_ANGLE_LABEL", "IDC_ANGLE", "IDC_ANGLE_UNIT"})
        if (wxWindow* control = Control<wxWindow>(name))
            control->Enable(state.AngleEnabled());
    const wxString unit = wxString::FromUTF8(m_page.OwnerSheet().State().Units().unit);
    for (const char* name : {"IDC_UNIT_1", "IDC_UNIT_2"})
        if (auto* label = Control<wxStaticText>(name))
            label->SetLabel(unit);
    UpdateData(false);
}

bool CDlgStrategyBase::UpdateData(bool save)
{
    // Before Make there is no window: the state is then left as it is, and this counts as success.
    if (!GetHandle())
        return true;
    StrategyPanelState& state = State();
    for (const auto& [name, code] : m_codes)
        if (auto* radio = Control<wxRadioButton>(name)) {
            // Only the ticked button writes its code, so the state keeps its old code when none is
            // ticked. On the Parallel panel, ticking IDC_PARALLEL_X_REVERSED stores 10, and a
            // state holding 10 ticks that button again.
            if (save && radio->GetValue())
                state.code = code;
            else if (!save && state.code == code)
                radio->SetValue(true);
        }
    // Crosswise has no codes in its table; its two buttons set orderIndex instead, 1 when Y first
    // is ticked and 0 otherwise.
    if (m_panel == kPanelCrosswise) {
        auto* xFirst = Control<wxRadioButton>("IDC_CROSSWISE_X_FIRST");
        auto* yFirst = Control<wxRadioButton>("IDC_CROSSWISE_Y_FIRST");
        if (save)
            state.orderIndex = yFirst && yFirst->GetValue() ? 1 : 0;
        else if (xFirst && yFirst)
            (state.orderIndex == 0 ? xFirst : yFirst)->SetValue(true);
    }
    Exchange(Control<wxTextCtrl>("IDC_ANGLE"), state.angle, save);
    Exchange(Control<wxTextCtrl>("IDC_WATERLINE_DISTANCE"), state.waterlineDistance.text, save);
    Exchange(Control<wxCheckBox>("IDC_FILL_PLANES"), state.fill, save);
    // Panels with a centre exchange the corners box inside ExchangeCentre, because there it
    // depends on the centre rules.
    if (state.HasCentre()) {
        ExchangeCentre(save);
    } else {
        Exchange(Control<wxCheckBox>("IDC_CORNERS"), state.corners, save);
    }
    Exchange(Control<wxCheckBox>("IDC_REFINEMENT"), state.refinement, save);
    // Set when saving as well as when showing, so the button follows the box at once.
    if (auto* settings = Control<wxButton>("IDC_REFINEMENT_SETTINGS"))
        settings->Enable(state.refinement);
    return true;
}

void CDlgStrategyBase::ExchangeCentre(bool save)
{
    StrategyPanelState& state = State();
    auto* x = Control<wxTextCtrl>("IDC_CENTRE_X");
    auto* y = Control<wxTextCtrl>("IDC_CENTRE_Y");
    auto* corners = Control<wxCheckBox>("IDC_CORNERS");
    if (save) {
        // With no button ticked the method stays as it was.
        for (int method = 0; method < 3; ++method)
            if (auto* radio = Control<wxRadioButton>(kCentreMethods[method]); radio && radio->GetValue())
                state.centreMethod = method;
        Exchange(x, state.centreX.text, true);
        Exchange(y, state.centreY.text, true);
        Exchange(corners, state.corners, true);
        Exchange(Control<wxCheckBox>("IDC_CIRCULAR_SPIRAL"), state.spiral, true);
        return;
    }
    // A method outside 0 to 2 would index past kCentreMethods, so no button is ticked for it.
    if (state.centreMethod >= 0 && state.centreMethod < 3)
        if (auto* radio = Control<wxRadioButton>(kCentreMethods[state.centreMethod]))
            radio->SetValue(true);
    // Asked for before the corners and the coordinates are shown, so that the controls get the
    // state as the refresh leaves it.
    const StrategyPanelState::CentreRules rules = state.RefreshCentre();
    if (corners)
        corners->Enable(rules.cornersEnabled);
    const IOperationEditors* editors = GetOperationEditors();
    // Picking the centre needs the custom method and also an installed editor that supports it;
    // typing the coordinates needs only the method.
    if (auto* set = Control<wxButton>("IDC_SET_CENTRE"))
        set->Enable(rules.customEnabled && editors && editors->HasStrategyCentreEditor());
    for (wxTextCtrl* field : {x, y})
        if (field)
            field->Enable(rules.customEnabled);
    Exchange(corners, state.corners, false);
    Exchange(x, state.centreX.text, false);
    Exchange(y, state.centreY.text, false);
    Exchange(Control<wxCheckBox>("IDC_CIRCULAR_SPIRAL"), state.spiral, false);
}

void CDlgStrategyBase::OnShown()
{
    // The box is not remembered on its own: it is ticked exactly when the page's factor differs
    // from the default.
    State().refinement = !m_page.IsDefaultSubSamplingFactor();
    UpdateData(false);
}

void CDlgStrategyBase::OnChoice(wxCommandEvent& event)
{
    event.Skip();
    // Saved before the page is told, because OnStrategyClicked may read the new code from the
    // state.
    UpdateData(true);
    if (ChangesStrategy(event.GetId()))
        Page().OnStrategyClicked();
}

// Tells the buttons that select another strategy from the other boxes and buttons of the panel,
// whose clicks are only saved.
bool CDlgStrategyBase::ChangesStrategy(int id) const
{
    for (const auto& [name, code] : m_codes)
        if (id == wxXmlResource::GetXRCID(name))
            return true;
    return false;
}

void CDlgStrategyBase::OnAngle(wxCommandEvent& event)
{
    event.Skip();
    // The borders of the extra for the cutter turn with the lines.
    UpdateData(true);
    // False because turning the lines does not change the strategy itself, so the meander rule is
    // left alone.
    m_page.OwnerSheet().StrategyChanged(false);
}

void CDlgStrategyBase::OnRefinement(wxCommandEvent& event)
{
    event.Skip();
    // The state must hold the new tick before the page resets its factor.
    UpdateData(true);
    m_page.ResetSubSamplingFactor();
}

void CDlgStrategyBase::OnRefinementSettings(wxCommandEvent& event)
{
    event.Skip();
    m_page.OnRefinementSettings();
}

void CDlgStrategyBase::OnCentre(wxCommandEvent& event)
{
    event.Skip();
    UpdateData(true);
    // Showing straight after saving brings the enable rules up to date, for example when the
    // custom method is chosen and the coordinate fields must open.
    UpdateData(false);
}

void CDlgStrategyBase::OnSetCentre(wxCommandEvent& event)
{
    event.Skip();
    IOperationEditors* editors = GetOperationEditors();
    if (!editors || !UpdateData(true))
        return;
    OperationSheetState& sheet = m_page.OwnerSheet().State();
    const DisplayUnits& units = sheet.Units();
    StrategyPanelState& state = State();
    // The editor starts from the centre as typed, converted from display units, and changes x and
    // y in place.
    double x = units.ParseLength(state.centreX);
    double y = units.ParseLength(state.centreY);
    Operation& operation = sheet.GetOperation();
    Part* part = operation.GetPart();
    if (!part)
        return;
    // The editor works on a copy: a part of its own holding the operation
    // with the segment as the sheet has it now.
    Part temporary("temp", "temp", part->GetProject(), part->GetMachine(), operation.GetCutter(), false);
    temporary.CopyFrom(*part, false);
    temporary.SetName("temp");
    temporary.UpdateBoundingBox(true, true);
    Operation* copy = temporary.AddOperation3D(operation.GetCutter());
    copy->CopyFrom(operation);
    // Comes after CopyFrom, which would otherwise replace the sheet's working segment with the one
    // the operation has stored.
    copy->SetSegment(operation.GetSegmentMethod(), &sheet.WorkingSegment(), true);
    // Only a confirmed result is converted back to display units and shown; otherwise the state
    // keeps the centre it had. The real operation is not changed here but in ApplyToOperation.
    if (editors->SetStrategyCentre(this, temporary, *copy, x, y)) {
        state.centreX = units.Length(x);
        state.centreY = units.Length(y);
        UpdateData(false);
    }
}

bool CDlgStrategyBase::ApplyToOperation()
{
    // Takes the controls once more, so the operation gets what is on screen. For a panel without a
    // window the state is applied as it stands.
    UpdateData(true);
    State().Apply(m_page.OwnerSheet().State().GetOperation());
    return true;
}

// Checks the state and not the controls, so UpdateData(true) has to come first for typed values to
// count.
bool CDlgStrategyBase::ValidatePage()
{
    return State().Validate();
}

// Changes the state only; the controls follow at the next UpdateData(false).
void CDlgStrategyBase::SetPageDefaults()
{
    State().SetDefaults();
}

// ---------------------------------------------------------------------------
// The panels

CDlgStrategyParallelV41::CDlgStrategyParallelV41(COperationStrategyPage& page)
    : CDlgStrategyBase(kPanelParallel, page,
                       {{"IDC_PARALLEL_X", 0}, {"IDC_PARALLEL_X_REVERSED", 10}, {"IDC_PARALLEL_Y", 1},
                        {"IDC_PARALLEL_Y_REVERSED", 11}})
{
}

// With an empty table ChangesStrategy is false for each control here, so a click is saved without
// OnStrategyClicked being called.
CDlgStrategyCrosswiseV41::CDlgStrategyCrosswiseV41(COperationStrategyPage& page)
    : CDlgStrategyBase(kPanelCrosswise, page, {})
{
}

CDlgStrategyBlockV41::CDlgStrategyBlockV41(COperationStrategyPage& page)
    : CDlgStrategyBase(kPanelBlock, page, {{"IDC_BLOCK_OUTSIDE_IN", 2}, {"IDC_BLOCK_INSIDE_OUT", 3}})
{
}

CDlgStrategySpiralV41::CDlgStrategySpiralV41(COperationStrategyPage& page)
    : CDlgStrategyBase(kPanelSpiral, page, {{"IDC_SPIRAL_OUTSIDE_IN", 7}, {"IDC_SPIRAL_INSIDE_OUT", 8}})
{
}

CDlgStrategyWaterlineV41::CDlgStrategyWaterlineV41(COperationStrategyPage& page)
    : CDlgStrategyBase(kPanelWaterline, page, {{"IDC_WATERLINE_DOWN", 5}, {"IDC_WATERLINE_UP", 6}})
{
}

CDlgStrategyContourV41::CDlgStrategyContourV41(COperationStrategyPage& page)
    : CDlgStrategyBase(kPanelContour, page, {})
{
}

CDlgStrategyRadialV50::CDlgStrategyRadialV50(COperationStrategyPage& page)
    : CDlgStrategyBase(kPanelRadial, page, {{"IDC_RADIAL_CW", 12}, {"IDC_RADIAL_CCW", 13}})
{
}

CDlgStrategyCircularV50::CDlgStrategyCircularV50(COperationStrategyPage& page)
    : CDlgStrategyBase(kPanelCircular, page, {{"IDC_CIRCULAR_OUTSIDE_IN", 14}, {"IDC_CIRCULAR_INSIDE_OUT", 15}})
{
}

// The spiral box has no code in the table but counts as a change of strategy as well.
bool CDlgStrategyCircularV50::ChangesStrategy(int id) const
{
    return CDlgStrategyBase::ChangesStrategy(id) || id == wxXmlResource::GetXRCID("IDC_CIRCULAR_SPIRAL");
}

// ---------------------------------------------------------------------------
// CDlgOperationStrategySSR

CDlgOperationStrategySSR::CDlgOperationStrategySSR(int& factor, int defaultFactor, COperationStrategyPage& page)
    : CKXDialog("IDD_OPERATION_SSR", &page), m_factor(factor), m_defaultFactor(defaultFactor), m_page(page)
{
}

// Entries stand for factors from 1 upwards, so the selection is the factor less one: factor 3
// selects entry 2, and OnOk turns entry 2 back into 3.
bool CDlgOperationStrategySSR::OnInitDialog()
{
    if (auto* list = dynamic_cast<wxChoice*>(FindWindow(wxXmlResource::GetXRCID("IDC_REFINEMENT_LIST")))) {
        for (const std::string& entry : RefinementEntries(m_page.OwnerSheet().State(), m_defaultFactor))
            list->Append(wxString::FromUTF8(entry));
        list->SetSelection(m_factor - 1);
    }
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Bind(wxEVT_BUTTON, &CDlgOperationStrategySSR::OnOk, this);
    if (wxWindow* help = FindWindow(wxID_HELP))
        help->Bind(wxEVT_BUTTON, &CDlgOperationStrategySSR::OnHelp, this);
    return CKXDialog::OnInitDialog();
}

// The caller's factor is written only here, through the reference, so leaving the dialog another
// way keeps it. With no entry selected it also stays as it was.
void CDlgOperationStrategySSR::OnOk(wxCommandEvent&)
{
    if (auto* list = dynamic_cast<wxChoice*>(FindWindow(wxXmlResource::GetXRCID("IDC_REFINEMENT_LIST"))))
        if (list->GetSelection() != wxNOT_FOUND)
            m_factor = list->GetSelection() + 1;
    EndModal(wxID_OK);
}

void CDlgOperationStrategySSR::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, 2926);
}

} // namespace kx
