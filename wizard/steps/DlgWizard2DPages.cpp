/*
 * Runs the dialog pages of the wizard's 2D job, with handlers that move values between the
 * controls and a state object held by the page. Button handlers do their work on the project
 * through Step; a false result, or a success flag left false, ends the handler before views and
 * wizard buttons are refreshed. The buttons come from the state once it has done its work, or are
 * a fixed Back and Next on the pen depth page. OnInitDialog fills the controls and binds the
 * handlers, and OnSetActive sets the wizard buttons again when a page is shown.
 */
#include "wizard/steps/DlgWizard2DPages.h"

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "common/MessageTarget.h"
#include "common/Texts.h"
#include "common/wx/ToolLibraryControls.h"
#include "kernel/Project.h"
#include "wizard/steps/WizardSequence.h"

namespace kx {

namespace {

// DlgWizardPages.cpp sends the same number under the same name, so the two constants must change
// together.
constexpr std::uint32_t kRefillTree = WM_APP + 3;

// XRCID turns the resource name into the numeric id at run time. A page without that control is
// passed over silently.
void EnableControl(wxWindow* page, const char* name, bool enable)
{
    if (wxWindow* control = page->FindWindow(XRCID(name)))
        control->Enable(enable);
}

} // namespace

// ---------------------------------------------------------------- 2DAdd, 2DRemove

CDlgWizardPage2DStep::CDlgWizardPage2DStep(CDlgWizardSheet& sheet, const char* templateName, int templateId,
                                           const char* button, Wizard2DStepState::Step step)
    : CKXWizardPage(sheet, templateName, templateId), m_button(button), m_state(sheet.GetProject(), step)
{
}

// Serves both the Add and the Remove page: the state knows which step Press stands for, and
// m_button names the control.
void CDlgWizardPage2DStep::OnInitDialog()
{
    OnClick(m_button, [this] {
        if (!Step([&] { m_state.Press(); }))
            return;
        SendToMainWindow(kRefillTree);
        // The tree item states are updated on the Add page alone, after the refill has been sent.
        // The result of this Step is not looked at, so a failure here still lets the views and
        // buttons follow the successful press.
        if (GetTemplateId() == kWizardPage2DAdd) {
            const int view = GetActiveView();
            Step([&] { GetProject().UpdateTreeItemStates(view); });
        }
        RedrawViews();
        EnableControl(this, m_button, m_state.buttonEnabled);
        SetWizardButtons(m_state.Buttons());
    });
}

// The state outlives a visit to the page, so coming back shows the button as the last press left
// it.
void CDlgWizardPage2DStep::OnSetActive()
{
    EnableControl(this, m_button, m_state.buttonEnabled);
    SetWizardButtons(m_state.Buttons());
    FocusLater(m_button);
}

// The template id given here is also what OnInitDialog compares to pick the extra tree update of
// the Add page.
CDlgWizardPage2DAdd::CDlgWizardPage2DAdd(CDlgWizardSheet& sheet)
    : CDlgWizardPage2DStep(sheet, "IDD_WIZARD_2D_ADD", kWizardPage2DAdd, "IDC_ADD_2D_OPERATION",
                           Wizard2DStepState::kAdd)
{
}

CDlgWizardPage2DRemove::CDlgWizardPage2DRemove(CDlgWizardSheet& sheet)
    : CDlgWizardPage2DStep(sheet, "IDD_WIZARD_2D_REMOVE", kWizardPage2DRemove, "IDC_REMOVE_OPERATIONS",
                           Wizard2DStepState::kRemove)
{
}

// ---------------------------------------------------------------- 2DLoadGeom

CDlgWizardPage2DLoadGeom::CDlgWizardPage2DLoadGeom(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_2D_LOADGEOM", kWizardPage2DLoadGeom), m_state(sheet.GetProject())
{
}

void CDlgWizardPage2DLoadGeom::OnInitDialog()
{
    OnClick("IDC_BROWSE_2D", [this] {
        bool loaded = false;
        // Two conditions are needed: Step tells whether the call went through, loaded whether it
        // brought in an outline. The flag starts as false, so a step that breaks off counts as not
        // loaded.
        if (!Step([&] { loaded = m_state.Load(); }) || !loaded)
            return;
        RedrawViews();
        SetWizardButtons(m_state.Buttons());
        // The progress window of the load raises the main window as it goes:
        // the wizard, where the user works, comes back on top after it.
        CallAfter([sheet = wxWeakRef<wxWindow>(&GetParentSheet())] {
            // The weak reference becomes null when the sheet is destroyed before this deferred
            // call runs, so a wizard closed in between is not touched.
            if (sheet)
                sheet->Raise();
        });
    });
}

void CDlgWizardPage2DLoadGeom::OnSetActive()
{
    SetWizardButtons(m_state.Buttons());
    FocusLater("IDC_BROWSE_2D");
}

// ---------------------------------------------------------------- Scale2D

CDlgWizardPageScale2D::CDlgWizardPageScale2D(CDlgWizardSheet& sheet)
    : CDlgWizardPageScale(sheet), m_scale2D(sheet.Shared(), sheet.GetProject())
{
}

void CDlgWizardPageScale2D::OnInitDialog()
{
    // The base binds the Uniform box and the scale fields to its typing handler, which ends in the
    // virtual FollowTyped and so reaches the override below.
    CDlgWizardPageScale::OnInitDialog();
    // An outline has no Z to scale: the field keeps the default part's
    // factor for the check of Next.
    for (const char* name : {"IDC_SCALE_Z", "IDC_SCALE_Z_LABEL"})
        if (wxWindow* control = FindWindow(XRCID(name)))
            control->Hide();
    // The figures of an outline are on the information window's 2D tab.
    if (auto* text = Control<wxStaticText>("IDC_SCALE_TEXT")) {
        // Wrap puts line breaks into the current label, so it has to come after SetLabel.
        text->SetLabel(wxString::FromUTF8(LoadStr(2141)));
        text->Wrap(360);
    }
    // Hidden controls and a text of another height change the space needed, which the sizers take
    // up on a new layout.
    Layout();
}

// Hands the base's m_state, just filled by Read, to the outline's scale. Unlike the base version
// it does not call FollowPlacement. True tells the caller to redraw.
bool CDlgWizardPageScale2D::FollowTyped()
{
    bool applied = false;
    return Step([&] { applied = m_scale2D.Follow(m_state); }) && applied;
}

// Takes the place of the base version and does not call it, so m_scale2D.Leave decides here
// whether the page may be left.
bool CDlgWizardPageScale2D::OnKillActive()
{
    Read();
    bool left = false;
    if (!Step([&] { left = m_scale2D.Leave(m_state); }) || !left)
        return false;
    RedrawViews();
    return true;
}

// ---------------------------------------------------------------- 2DSetZDepth

CDlgWizardPage2DSetZDepth::CDlgWizardPage2DSetZDepth(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_2D_SETZDEPTH", kWizardPage2DSetZDepth),
      m_state(sheet.Shared(), sheet.GetProject())
{
}

void CDlgWizardPage2DSetZDepth::OnInitDialog()
{
    // Init comes first because the level and the unit shown below are taken from the state.
    Step([&] { m_state.Init(); });
    if (auto* field = Control<wxTextCtrl>("IDC_PEN_DOWN"))
        field->ChangeValue(wxString::FromUTF8(m_state.level));
    if (auto* unit = Control<wxStaticText>("IDC_UNIT"))
        unit->SetLabel(wxString::FromUTF8(m_state.unit));
}

void CDlgWizardPage2DSetZDepth::OnSetActive()
{
    SetWizardButtons(kWizBack | kWizNext);
}

// Returns 0 to go on and -1 to stay. The level is passed on as typed text and judged by Next; a
// refused one puts the focus back in the field.
int CDlgWizardPage2DSetZDepth::OnWizardNext()
{
    auto* field = Control<wxTextCtrl>("IDC_PEN_DOWN");
    if (field)
        m_state.level = field->GetValue().utf8_string();
    bool passed = false;
    if (Step([&] { passed = m_state.Next(); }) && passed)
        return 0;
    FocusLater("IDC_PEN_DOWN");
    return -1;
}

// ---------------------------------------------------------------- 2DCutter

CDlgWizardPage2DCutter::CDlgWizardPage2DCutter(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_2D_CUTTER", kWizardPage2DCutter), m_state(sheet.GetProject())
{
}

void CDlgWizardPage2DCutter::OnInitDialog()
{
    Step([&] { m_state.Init(); });
    if (auto* cutters = Control<wxChoice>("IDC_CUTTER")) {
        for (const std::string& name : m_state.cutters)
            cutters->Append(wxString::FromUTF8(name));
        WidenToLongestItem(*cutters);
        // The list position is stored as the cutter index, so the entries must keep the order of
        // m_state.cutters. Sorting the control would select another cutter.
        cutters->SetSelection(m_state.cutter);
        cutters->Bind(wxEVT_CHOICE, [this, cutters](wxCommandEvent&) {
            m_state.cutter = cutters->GetSelection();
            SetWizardButtons(m_state.Buttons());
        });
    }
}

void CDlgWizardPage2DCutter::OnSetActive()
{
    SetWizardButtons(m_state.Buttons());
}

// No read of the list is needed, since its handler stores a new choice at once. A failed Leave
// returns false.
bool CDlgWizardPage2DCutter::OnKillActive()
{
    return Step([&] { m_state.Leave(); });
}

// ---------------------------------------------------------------- 2DCalculate

CDlgWizardPage2DCalculate::CDlgWizardPage2DCalculate(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_2D_CALCULATE", kWizardPage2DCalculate),
      m_state(sheet.Shared(), sheet.GetProject())
{
}

void CDlgWizardPage2DCalculate::OnInitDialog()
{
    OnClick("IDC_CALCULATE", [this] {
        const int view = GetActiveView();
        bool done = false;
        // The button is not disabled after a successful run, unlike on the Calculate page of the
        // other jobs.
        if (!Step([&] { done = m_state.Calculate(view); }) || !done)
            return;
        SetWizardButtons(m_state.Buttons());
        RedrawViews();
    });
}

void CDlgWizardPage2DCalculate::OnSetActive()
{
    // Activate gives the buttons for a fresh showing of the page, while the click handler asks
    // Buttons after its work.
    SetWizardButtons(m_state.Activate());
    FocusLater("IDC_CALCULATE");
}

// ---------------------------------------------------------------- 2DWriteNC

CDlgWizardPage2DWriteNC::CDlgWizardPage2DWriteNC(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_2D_WRITENC", kWizardPage2DWriteNC), m_state(sheet.GetProject())
{
}

void CDlgWizardPage2DWriteNC::OnInitDialog()
{
    // A successful write leaves this button enabled, so the program can be written again without
    // leaving the page.
    OnClick("IDC_WRITE_NC", [this] {
        bool written = false;
        if (!Step([&] { written = m_state.Write(GetActiveView()); }) || !written)
            return;
        // The program just written joins the main window's NC Files list.
        SendToMainWindow(kRefillTree);
        SetWizardButtons(m_state.Buttons());
    });
}

void CDlgWizardPage2DWriteNC::OnSetActive()
{
    SetWizardButtons(m_state.Activate());
    FocusLater("IDC_WRITE_NC");
}

} // namespace kx
