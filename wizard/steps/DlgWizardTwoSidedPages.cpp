/*
 * Handles the wizard pages for support blocks, material dimensions, the copied second part and the
 * closing report of a two-sided job. Each page passes user input to its state object inside Step,
 * then updates its labels and buttons and asks the main window to refresh. Later pages depend on
 * earlier ones through the sheet: the second part's hint takes a reference value from the
 * dimensions page, and the closing page takes file names from the two pages that wrote them. When
 * such a page does not exist, 0.0 or an empty name stands in.
 */
#include "wizard/steps/DlgWizardTwoSidedPages.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "common/MessageTarget.h"
#include "common/Texts.h"
#include "common/wx/XFileDialog.h"
#include "kernel/Project.h"
#include "wizard/steps/DlgWizardPages.h"
#include "wizard/steps/WizardSequence.h"

namespace kx {

namespace {

constexpr std::uint32_t kRefillTree = WM_APP + 3;
constexpr std::uint32_t kSetLayout = WM_APP + 4;
// The Cutter page of the two-sided sequence.
constexpr std::size_t kCutterPageIndex = 4;

wxString Wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

// The desktop's default application for the file; no command line is built
// from the path.
void OpenWithDesktop(const std::string& file)
{
    wxLaunchDefaultApplication(Wx(file));
}

} // namespace

// ---------------------------------------------------------------- Bridges

CDlgWizardPageBridges::CDlgWizardPageBridges(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_BRIDGES", kWizardPageBridges), m_state(sheet.Shared(), sheet.GetProject())
{
}

void CDlgWizardPageBridges::OnInitDialog()
{
    OnClick("IDC_SUPPORT_BLOCKS", [this] {
        // Keeps Back and Next enabled if Press throws.
        unsigned buttons = kWizBack | kWizNext;
        Step([&] { buttons = m_state.Press(); });
        // The caption comes from the state after the press, so it is read again each time, also
        // after a failed one.
        if (wxWindow* button = FindWindow(XRCID("IDC_SUPPORT_BLOCKS")))
            button->SetLabel(Wx(m_state.ButtonText()));
        SetWizardButtons(buttons);
        RedrawViews();
    });
}

// Only the N-sided job has something to undo here. Other jobs go straight back, while a failing
// Back of the state keeps the user on the page.
int CDlgWizardPageBridges::OnWizardBack()
{
    if (Shared().type != kWizardNSided)
        return 0;
    if (!Step([&] { m_state.Back(); }))
        return -1;
    // The state's Back may change what the button offers, so its caption is fetched again for the
    // next visit.
    if (wxWindow* button = FindWindow(XRCID("IDC_SUPPORT_BLOCKS")))
        button->SetLabel(Wx(m_state.ButtonText()));
    SendToMainWindow(kRefillTree);
    SendToMainWindow(kSetLayout, 0);
    RedrawViews();
    return 0;
}

int CDlgWizardPageBridges::OnWizardNext()
{
    bool passed = false;
    // An exception and a plain refusal both keep the page.
    if (!Step([&] { passed = m_state.Next(); }) || !passed)
        return -1;
    RedrawViews();
    return 0;
}

// ---------------------------------------------------------------- Dimensions

CDlgWizardPageDimensions::CDlgWizardPageDimensions(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_DIMENSIONS", kWizardPageDimensions), m_state(sheet.Shared(), sheet.GetProject())
{
}

void CDlgWizardPageDimensions::OnInitDialog()
{
    for (const char* unit : {"IDC_UNIT1", "IDC_UNIT2", "IDC_UNIT3", "IDC_UNIT4"})
        if (auto* label = Control<wxStaticText>(unit))
            label->SetLabel(Wx(Shared().units.unit));
    // Each edit updates the saw height and the buttons at once.
    if (auto* material = Control<wxTextCtrl>("IDC_MATERIAL_HEIGHT"))
        material->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ReadMaterial(); });
}

// Called for each edit and again by OnSetActive, so the saw height and the buttons always come
// from the text in the field.
void CDlgWizardPageDimensions::ReadMaterial()
{
    if (auto* material = Control<wxTextCtrl>("IDC_MATERIAL_HEIGHT"))
        m_state.material = std::string(material->GetValue().utf8_str());
    const unsigned buttons = m_state.ReadMaterial();
    if (auto* saw = Control<wxStaticText>("IDC_SAW_Z"))
        saw->SetLabel(Wx(m_state.texts.sawZ));
    SetWizardButtons(buttons);
}

void CDlgWizardPageDimensions::OnSetActive()
{
    Step([&] { m_state.Activate(); });
    // The table below points into these texts, so Activate must have filled them first.
    const auto& t = m_state.texts;
    const std::pair<const char*, const std::string*> fields[] = {
        {"IDC_MODEL_X", &t.modelX},         {"IDC_MODEL_Y", &t.modelY},         {"IDC_MODEL_HEIGHT", &t.modelHeight},
        {"IDC_MARGIN_X", &t.twiceMarginX},  {"IDC_MARGIN_Y", &t.twiceMarginY},  {"IDC_SUGGESTED_X", &t.suggestedX},
        {"IDC_SUGGESTED_Y", &t.suggestedY}, {"IDC_SAW_X", &t.sawX},             {"IDC_SAW_Y", &t.sawY}};
    for (const auto& [name, text] : fields)
        if (auto* label = Control<wxStaticText>(name))
            label->SetLabel(Wx(*text));
    // ChangeValue sends no text event, so ReadMaterial has to be called by hand after it.
    if (auto* material = Control<wxTextCtrl>("IDC_MATERIAL_HEIGHT"))
        material->ChangeValue(Wx(m_state.material));
    ReadMaterial();
    Layout();
    RedrawViews();
    FocusLater("IDC_MATERIAL_HEIGHT");
}

int CDlgWizardPageDimensions::OnWizardNext()
{
    // Takes the field's text once more, so that Next judges exactly what is shown.
    if (auto* material = Control<wxTextCtrl>("IDC_MATERIAL_HEIGHT"))
        m_state.material = std::string(material->GetValue().utf8_str());
    bool passed = false;
    const bool ran = Step([&] { passed = m_state.Next(); });
    RedrawViews();
    // The jump waits until this handler has returned, because changing the page in the middle of a
    // page change would upset the sheet. It does not depend on passed, so a refused Next can still
    // lead to the Cutter page. Index 4 is the fifth page, with Welcome at 0.
    if (ran && m_state.jumpToCutter)
        CallAfter([this] { GetParentSheet().SetActivePage(kCutterPageIndex); });
    return ran && passed ? 0 : -1;
}

// ---------------------------------------------------------------- SecondPart

CDlgWizardPageSecondPart::CDlgWizardPageSecondPart(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_SECONDPART", kWizardPageSecondPart), m_state(sheet.Shared(), sheet.GetProject())
{
}

void CDlgWizardPageSecondPart::OnInitDialog()
{
    OnClick("IDC_COPY_PART", [this] {
        // Asked once, so the copy and the tree's item states refer to the same view even if the
        // active view changes in between.
        const int view = GetActiveView();
        // After a failed copy the button stays enabled, and the user can try again.
        if (!Step([&] { m_state.Copy(view); }))
            return;
        RedrawViews();
        SendToMainWindow(kRefillTree);
        // Comes after the refill, so that the states are set on the new items. A failure here is
        // reported but does not undo the copy.
        Step([&] { GetProject().UpdateTreeItemStates(view); });
        // Only one copy can be made from this page.
        if (wxWindow* button = FindWindow(XRCID("IDC_COPY_PART")))
            button->Enable(false);
        // Asked again after the copy, since the buttons depend on the state.
        SetWizardButtons(m_state.Buttons());
    });
}

void CDlgWizardPageSecondPart::OnSetActive()
{
    const CDlgWizardPageDimensions* dimensions = GetParentSheet().DimensionsPage();
    if (auto* hint = Control<wxStaticText>("IDC_SECOND_HINT")) {
        // The reference value is read on each visit, so a change made by going back to the
        // dimensions page shows up here.
        hint->SetLabel(Wx(m_state.Hint(dimensions ? dimensions->GetReferenceY() : 0.0)));
        hint->Wrap(360);
    }
    Layout();
    SetWizardButtons(m_state.Buttons());
    FocusLater("IDC_COPY_PART");
}

// ---------------------------------------------------------------- TwoSidedDone

CDlgWizardPageTwoSidedDone::CDlgWizardPageTwoSidedDone(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_TWOSIDED_DONE", kWizardPageTwoSidedDone),
      m_state(sheet.Shared(), sheet.GetProject())
{
}

void CDlgWizardPageTwoSidedDone::OnInitDialog()
{
    if (auto* note = Control<wxStaticText>("IDC_DONE_NOTE")) {
        note->SetLabel(Wx(LoadStr(116)));
        note->Wrap(360);
    }
    OnClick("IDC_CREATE_REPORT", [this] {
        // Gives false and leaves the path alone when the user cancels the dialog.
        auto choose = [this](std::string& path) {
            XFileDialog dialog(false, "txt", "wizardlog.txt", wxFD_OVERWRITE_PROMPT, "Text Files (*.txt)|*.txt||",
                               this);
            if (dialog.ShowModal() != wxID_OK)
                return false;
            path = std::string(dialog.GetPathName().utf8_str());
            return true;
        };
        // The state gets the file choice and the opening of the file as functions, so it needs no
        // window code of its own. The names are fetched at the click, not when the page is made.
        Step([&] { m_state.Report(choose, OpenWithDesktop, FirstFile(), SecondFile()); });
    });
}

std::string CDlgWizardPageTwoSidedDone::FirstFile() const
{
    const CDlgWizardPageWriteNC* page = GetParentSheet().WriteNCPage(false);
    return page ? page->GetFirstFile() : std::string();
}

// Both output pages are of the same class and have both name fields, so the second name has to be
// asked of the second side's page.
std::string CDlgWizardPageTwoSidedDone::SecondFile() const
{
    const CDlgWizardPageWriteNC* page = GetParentSheet().WriteNCPage(true);
    return page ? page->GetSecondFile() : std::string();
}

void CDlgWizardPageTwoSidedDone::OnSetActive()
{
    const std::string done = WizardTwoSidedDoneState::DoneText(FirstFile(), SecondFile());
    auto* text = Control<wxStaticText>("IDC_DONE_TEXT");
    // An empty text leaves the label as it is.
    if (text && !done.empty()) {
        text->SetLabel(Wx(done));
        text->Wrap(360);
        Layout();
    }
    // The report is there for who wants it, the job is done without it.
    SetWizardButtons(kWizFinish);
    FocusLater("IDC_CREATE_REPORT");
}

} // namespace kx
