/*
 * Connects the pages of a job on a rotation axis to state objects that hold the values and do the
 * project work. Control contents are copied into the state, one of its methods runs inside Step,
 * and the resulting texts, flags and buttons are copied back. Step turns an exception into a
 * message and false, and the Next handlers answer that with -1 to keep the page in front. Controls
 * are looked up by name and tested at each use, so one that the template lacks is skipped. Changes
 * to the project are followed by messages asking the main window to refresh.
 */
#include "wizard/steps/DlgWizardRotaryPages.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/MessageTarget.h"
#include "kernel/Project.h"
#include "wizard/steps/WizardSequence.h"

namespace kx {

namespace {

// DlgWizardTwoSidedPages.cpp defines this number and the next one again, so a change has to be
// made in both files and in the window that receives them.
constexpr std::uint32_t kRefillTree = WM_APP + 3;
constexpr std::uint32_t kSetLayout = WM_APP + 4;
constexpr std::uint32_t kSetViewpoint = WM_APP + 5;
constexpr std::uint64_t kFrontViewpoint = 1;
constexpr std::uint64_t kDefaultViewpoint = 7;

// ReadControls, Write and the event binding all walk this table, so a further choice needs its row
// here to be read, shown and reacted to.
constexpr std::pair<const char*, int> kBottomRadios[] = {{"IDC_BOTTOM_LOWEST", WizardBottomState::kLowest},
                                                          {"IDC_BOTTOM_HALFWAY", WizardBottomState::kHalfway},
                                                          {"IDC_BOTTOM_CUSTOM", WizardBottomState::kCustom}};

// The states keep UTF-8 text. FromUTF8 gives an empty string for bytes that are not valid UTF-8.
wxString Wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

} // namespace

// ---------------------------------------------------------------- RotationAxis

CDlgWizardPageRotationAxis::CDlgWizardPageRotationAxis(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_ROTATION_AXIS", kWizardPageRotationAxis),
      m_state(sheet.Shared(), sheet.GetProject())
{
}

void CDlgWizardPageRotationAxis::OnSetActive()
{
    // Stays in force if Activate throws before it has given its own buttons, so the user can still
    // move on or back.
    unsigned buttons = kWizBack | kWizNext;
    Step([&] { buttons = m_state.Activate(); });
    if (auto* text = Control<wxStaticText>("IDC_AXIS_TEXT")) {
        text->SetLabel(Wx(m_state.explanation));
        // Wrap breaks the label that is set at that moment, so it has to follow SetLabel.
        text->Wrap(360);
    }
    // An empty hint leaves the text already in the control.
    if (auto* hint = Control<wxStaticText>("IDC_HINT"); hint && !m_state.hint.empty())
        hint->SetLabel(Wx(m_state.hint));
    Layout();
    SetWizardButtons(buttons);
}

// The state's Next gives no verdict here, so only an exception keeps the user on the page.
int CDlgWizardPageRotationAxis::OnWizardNext()
{
    return Step([&] { m_state.Next(); }) ? 0 : -1;
}

// ---------------------------------------------------------------- AdjustAxis

CDlgWizardPageAdjustAxis::CDlgWizardPageAdjustAxis(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_ADJUST_AXIS", kWizardPageAdjustAxis), m_state(sheet.GetProject())
{
}

void CDlgWizardPageAdjustAxis::OnSetActive()
{
    if (auto* centre = Control<wxCheckBox>("IDC_CENTRE_AXIS"))
        centre->SetValue(m_state.centre == 1);
    SetWizardButtons(kWizBack | kWizNext);
}

// The choice is applied on leaving the page and not in a Next handler. A failing Leave is reported
// by Step, but the page is left all the same.
bool CDlgWizardPageAdjustAxis::OnKillActive()
{
    if (auto* centre = Control<wxCheckBox>("IDC_CENTRE_AXIS"))
        m_state.centre = centre->GetValue() ? 1 : 0;
    Step([&] { m_state.Leave(); });
    RedrawViews();
    return true;
}

// ---------------------------------------------------------------- Bottom

CDlgWizardPageBottom::CDlgWizardPageBottom(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_BOTTOM", kWizardPageBottom), m_state(sheet.Shared(), sheet.GetProject())
{
}

void CDlgWizardPageBottom::OnInitDialog()
{
    // Init has to come before the Write at the end, which fills the controls from the state.
    Step([&] { m_state.Init(); });
    if (auto* text = Control<wxStaticText>("IDC_BOTTOM_TEXT")) {
        text->SetLabel(Wx(WizardBottomState::Explanation()));
        text->Wrap(360);
    }
    for (const auto& [name, radio] : kBottomRadios)
        if (wxWindow* button = FindWindow(XRCID(name)))
            button->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
                Read();
                Write();
            });
    // Only reads: writing the text back at each keystroke would replace what the user is typing.
    if (auto* level = Control<wxTextCtrl>("IDC_BOTTOM_LEVEL"))
        level->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Read(); });
    Write();
}

// Copies the controls without running the state's Read. If no radio is set, the earlier choice
// stays.
void CDlgWizardPageBottom::ReadControls()
{
    for (const auto& [name, radio] : kBottomRadios)
        if (auto* button = Control<wxRadioButton>(name); button && button->GetValue())
            m_state.checked = radio;
    if (auto* level = Control<wxTextCtrl>("IDC_BOTTOM_LEVEL"))
        m_state.level = std::string(level->GetValue().utf8_str());
}

void CDlgWizardPageBottom::Read()
{
    ReadControls();
    Step([&] { m_state.Read(); });
    RedrawViews();
}

void CDlgWizardPageBottom::Write()
{
    for (const auto& [name, radio] : kBottomRadios)
        if (auto* button = Control<wxRadioButton>(name))
            button->SetValue(m_state.checked == radio);
    if (auto* level = Control<wxTextCtrl>("IDC_BOTTOM_LEVEL")) {
        // ChangeValue sends no text event, unlike SetValue, so Write does not set off Read through
        // the handler bound in OnInitDialog.
        level->ChangeValue(Wx(m_state.level));
        level->Enable(m_state.LevelEnabled());
    }
}

void CDlgWizardPageBottom::OnSetActive()
{
    if (auto* unit = Control<wxStaticText>("IDC_UNIT1"))
        unit->SetLabel(Wx(Shared().units.unit));
    // Leaving the page sends kDefaultViewpoint, not the viewpoint the user had before.
    SendToMainWindow(kSetViewpoint, kFrontViewpoint);
    SetGeometryInfoHidden(false);
    SetWizardButtons(kWizBack | kWizNext);
    Write();
}

bool CDlgWizardPageBottom::OnKillActive()
{
    SendToMainWindow(kSetViewpoint, kDefaultViewpoint);
    return true;
}

// Two results count: ran is false when Next threw, passed is false when it refused. Both must be
// true to go on, but the views are redrawn in either case.
int CDlgWizardPageBottom::OnWizardNext()
{
    ReadControls();
    bool passed = false;
    const bool ran = Step([&] { passed = m_state.Next(); });
    RedrawViews();
    return ran && passed ? 0 : -1;
}

void CDlgWizardPageBottom::OnCancel()
{
    SetGeometryInfoHidden(true);
}

// ---------------------------------------------------------------- SetSides

CDlgWizardPageSetSides::CDlgWizardPageSetSides(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_SET_SIDES", kWizardPageSetSides), m_state(sheet.Shared(), sheet.GetProject())
{
}

void CDlgWizardPageSetSides::OnSetActive()
{
    if (auto* sides = Control<wxTextCtrl>("IDC_SIDES"))
        sides->ChangeValue(Wx(m_state.sides));
    SetWizardButtons(kWizBack | kWizNext);
    FocusLater("IDC_SIDES");
}

int CDlgWizardPageSetSides::OnWizardNext()
{
    if (auto* sides = Control<wxTextCtrl>("IDC_SIDES"))
        m_state.sides = std::string(sides->GetValue().utf8_str());
    bool passed = false;
    if (!Step([&] { passed = m_state.Next(); }) || !passed)
        return -1;
    // Reached only after the state accepted the number, so a refused entry sends the main window
    // nothing.
    SendToMainWindow(kRefillTree);
    SendToMainWindow(kSetLayout, 0);
    RedrawViews();
    return 0;
}

} // namespace kx
