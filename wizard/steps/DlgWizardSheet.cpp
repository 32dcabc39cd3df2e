/*
 * Runs the wizard's sheet and gives its pages their common behaviour. The sheet starts with the
 * Welcome page alone, and AddPagesForType then turns a job type into a list of entries and appends
 * a page for each. Pages reach the project and the shared job state through the sheet, and the
 * main window through messages to a linked target. A page must know its step before its dialog is
 * initialised, because the picture strip copies it at that moment. Kernel work goes through Step,
 * which reports an exception instead of letting it leave the event handler.
 */
#include "wizard/steps/DlgWizardSheet.h"

#include <stdexcept>

#include <wx/brush.h>
#include <wx/button.h>
#include <wx/dc.h>
#include <wx/pen.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/MessageTarget.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/wx/MessageTargetLink.h"
#include "common/wx/PictureStatic.h"
#include "common/wx/WxUserInterface.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "model/DefaultProject.h"
#include "model/Part.h"
#include "wizard/steps/DlgWizard2DPages.h"
#include "wizard/steps/DlgWizardPages.h"
#include "wizard/steps/DlgWizardRotaryPages.h"
#include "wizard/steps/DlgWizardTwoSidedPages.h"
#include "wizard/steps/WizardSequence.h"

namespace kx {

namespace {

// The messages the main window takes from the wizard.
constexpr std::uint32_t kRedraw = WM_APP;
constexpr std::uint32_t kActiveView = WM_APP + 1;
constexpr int kHelpId = wxID_HELP;

// The page's picture with a dot for each step of the job below it, those
// up to the page's own filled.
class CWizardStrip : public CPictureStatic {
public:
    CWizardStrip(wxWindow* parent, wxWindowID id, const wxSize& size, const WizardStep& step)
        : CPictureStatic(parent, id, size), m_step(step)
    {
    }

protected:
    // Draws over the picture on each paint, taking the dot positions from the current width.
    void DrawOver(wxDC& dc) override
    {
        constexpr int kRow = 262, kRadius = 3;
        const std::vector<int> centres = WizardDotCentres(m_step.steps, GetClientSize().GetWidth());
        dc.SetPen(*wxTRANSPARENT_PEN);
        for (std::size_t i = 0; i < centres.size(); ++i) {
            // The index counts from 0 and the step from 1: at step 2 of 5, dots 0 and 1 are white
            // and dots 2 to 4 are grey.
            const bool done = static_cast<int>(i) < m_step.step;
            dc.SetBrush(wxBrush(done ? wxColour(255, 255, 255) : wxColour(150, 165, 185)));
            dc.DrawCircle(centres[i], kRow, kRadius);
        }
    }

private:
    // A copy, so a later SetStep on the page does not change the dots.
    WizardStep m_step;
};

} // namespace

// ---------------------------------------------------------------- page base

CKXWizardPage::CKXWizardPage(CDlgWizardSheet& sheet, const char* templateName, int templateId)
    : CKXPropertyPage(templateName), m_sheet(sheet), m_templateId(templateId)
{
    // Subclasses override OnInitDialog instead of binding this event themselves, so the common
    // set-up runs before theirs.
    Bind(wxEVT_INIT_DIALOG, &CKXWizardPage::OnInitDialogEvent, this);
}

CProject& CKXWizardPage::GetProject() const
{
    return m_sheet.GetProject();
}

WizardSheetState& CKXWizardPage::Shared() const
{
    return m_sheet.Shared();
}

void CKXWizardPage::OnInitDialogEvent(wxInitDialogEvent&)
{
    if (auto* hint = Control<wxStaticText>("IDC_HINT"))
        hint->SetBackgroundColour(wxColour(250, 250, 200));
    // The template holds a plain panel where the page's picture goes.
    wxWindow* plain = FindWindow(XRCID("IDC_WIZARD_PICTURE"));
    // The cast keeps a second initialisation from replacing a strip that is already in place, and
    // without a sizer there is no slot to put one in.
    if (plain && !dynamic_cast<CPictureStatic*>(plain) && plain->GetContainingSizer()) {
        // Takes over the panel's id and minimum size, so a lookup by name finds the strip and the
        // layout keeps its room.
        auto* strip = new CWizardStrip(plain->GetParent(), plain->GetId(), plain->GetMinSize(), m_step);
        strip->SetBackgroundColour(wxColour(40, 70, 120));
        strip->SetPicture(WizardPictureResource(WizardPictureOf(m_templateId)));
        // The sizer must let go of the panel before it is destroyed, or it would go on laying out
        // a dead window.
        plain->GetContainingSizer()->Replace(plain, strip);
        plain->Destroy();
    }
    OnInitDialog();
    // A page sets some of its texts only now, longer ones than the
    // template's: laid out for the template's, a control would be narrower
    // than its own text.
    Layout();
}

void CKXWizardPage::SetWizardButtons(unsigned flags)
{
    m_sheet.SetWizardButtons(flags);
}

// Without a linked target the answer is 0, which a caller cannot tell from a real 0.
std::int64_t CKXWizardPage::SendToMainWindow(std::uint32_t message, std::uint64_t wParam)
{
    IMessageTarget* target = LinkedMessageTarget(GetMessageOwnerWindow());
    return target ? target->SendMessage(message, wParam, 0) : 0;
}

void CKXWizardPage::RedrawViews()
{
    SendToMainWindow(kRedraw);
}

// An answer outside 0 to 3 counts as view 0, so callers can use the result as one of four views.
int CKXWizardPage::GetActiveView()
{
    const auto view = static_cast<int>(SendToMainWindow(kActiveView));
    return view >= 0 && view < 4 ? view : 0;
}

void CKXWizardPage::SetGeometryInfoHidden(bool hide)
{
    CProject& project = GetProject();
    // ShowHideGeometryInformation takes no direction, so it may be called only when the window is
    // in the opposite state. With hide true and the window already hidden, false differs from true
    // and nothing happens.
    if (project.IsGeometryInformationVisible() != hide)
        return;
    // The page is chosen before the switch, 4 for the basic 2D job and 3 for the others.
    project.SetGeometryInfoPage(Shared().type == kWizardBasic2D ? 4 : 3);
    project.ShowHideGeometryInformation();
    RedrawViews();
    // Showing or hiding the window hands the focus to the main window,
    // which then covers the wizard where no window manager keeps an owned
    // window above its owner; nor may the window shown cover its buttons.
    m_sheet.Raise();
}

void CKXWizardPage::FocusLater(const char* control)
{
    const int id = XRCID(control);
    // Runs once the current event is done, so the page change cannot take the focus away again.
    // The control is looked up only then, and one that is missing or disabled gets no focus.
    CallAfter([this, id] {
        if (wxWindow* window = FindWindow(id); window && window->IsEnabled())
            window->SetFocus();
    });
}

// Works on the global default project, not on the project the sheet was opened for.
Operation* CKXWizardPage::GetDefaultOperation3D()
{
    return GetDefaultPart(&TheDefaultProject)->GetLastOperation3D();
}

// The handler is copied into the binding, so it may be a temporary, but what it captures must live
// as long as the control. A name not found is ignored.
void CKXWizardPage::OnClick(const char* name, std::function<void()> handler)
{
    if (wxWindow* control = FindWindow(XRCID(name)))
        control->Bind(wxEVT_BUTTON, [handler](wxCommandEvent&) { handler(); });
}

// The step runs before this returns, so callers may capture locals by reference. If it throws, a
// local it was to assign keeps its earlier value, which is why callers give their buttons and
// flags a default first. Only exceptions derived from std::exception are caught.
bool CKXWizardPage::Step(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        ShowMessage(e.what(), LoadStr(248), kMsgOk | kMsgIconError);
        return false;
    }
}

// ---------------------------------------------------------------- sheet

CDlgWizardSheet::CDlgWizardSheet(CProject& project, bool newProject, const IWizardList& scripts)
    : CKXPropertySheet(248, GetMessageOwnerWindow()), m_project(project), m_newProject(newProject),
      m_scripts(scripts)
{
    // The sheet keeps references to the project and the script list, so both must outlive it.
    SetWizardMode();
    AddPage(new CDlgWizardPageWelcome(*this));
}

CDlgWizardSheet::~CDlgWizardSheet() = default;

namespace {

// A job started again from the Welcome page appends its pages once more,
// but the sheet goes on with the pages appended first: they are the ones
// the user walks, so their siblings must be the pages read.
template <class Page>
Page* Keep(Page*& pointer, Page* page)
{
    if (!pointer)
        pointer = page;
    // The new page is handed back even when the pointer stays on an earlier one, so it is still
    // appended.
    return page;
}

} // namespace

void CDlgWizardSheet::AddPagesForType(int type, int scriptIndex)
{
    m_shared.type = type;
    // Other job types leave the script index as it was.
    if (type == kWizardScript)
        m_shared.scriptIndex = scriptIndex;
    const std::vector<WizardPageEntry> entries = WizardPagesForType(type);
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const WizardPageEntry& entry = entries[position];
        CKXWizardPage* page = nullptr;
        switch (entry.templateId) {
        case kWizardPageLoadGeom: page = new CDlgWizardPageLoadGeom(*this); break;
        case kWizardPageRotate: page = new CDlgWizardPageRotate(*this); break;
        case kWizardPageScale:
            // One template id serves two classes, and the entry's kind decides between them.
            if (entry.kind == kWizardBasic2D)
                page = new CDlgWizardPageScale2D(*this);
            else
                page = new CDlgWizardPageScale(*this);
            break;
        case kWizardPageSegment: page = Keep(m_segment, new CDlgWizardPageSegment(*this)); break;
        case kWizardPageCutter: page = new CDlgWizardPageCutter(*this); break;
        case kWizardPageCalculate: page = new CDlgWizardPageCalculate(*this, entry.kind); break;
        case kWizardPageWriteNC:
            // A two-sided job can have this page twice. The kind picks the pointer, so that the
            // results of each side can be read apart later.
            page = Keep(entry.kind == kWizardSecondSide ? m_writeNCSecond : m_writeNC,
                        new CDlgWizardPageWriteNC(*this, entry.kind));
            break;
        case kWizardPageBridges: page = new CDlgWizardPageBridges(*this); break;
        case kWizardPageDimensions: page = Keep(m_dimensions, new CDlgWizardPageDimensions(*this)); break;
        case kWizardPageSecondPart: page = new CDlgWizardPageSecondPart(*this); break;
        case kWizardPageTwoSidedDone: page = new CDlgWizardPageTwoSidedDone(*this); break;
        case kWizardPage2DAdd: page = new CDlgWizardPage2DAdd(*this); break;
        case kWizardPage2DRemove: page = new CDlgWizardPage2DRemove(*this); break;
        case kWizardPage2DLoadGeom: page = new CDlgWizardPage2DLoadGeom(*this); break;
        case kWizardPage2DSetZDepth: page = new CDlgWizardPage2DSetZDepth(*this); break;
        case kWizardPage2DCutter: page = new CDlgWizardPage2DCutter(*this); break;
        case kWizardPage2DCalculate: page = new CDlgWizardPage2DCalculate(*this); break;
        case kWizardPage2DWriteNC: page = new CDlgWizardPage2DWriteNC(*this); break;
        case kWizardPageRotationAxis: page = new CDlgWizardPageRotationAxis(*this); break;
        case kWizardPageAdjustAxis: page = new CDlgWizardPageAdjustAxis(*this); break;
        case kWizardPageBottom: page = new CDlgWizardPageBottom(*this); break;
        case kWizardPageSetSides: page = new CDlgWizardPageSetSides(*this); break;
        // A template id added to the sequence needs a case here. The pages of earlier entries are
        // already appended when this throws.
        default: throw std::logic_error("no wizard page for template " + std::to_string(entry.templateId));
        }
        // Must come before AddPage, so that the step is there when the page's strip is made.
        page->SetStep(WizardStepOf(type, position));
        AddPage(page);
    }
}

int CDlgWizardSheet::DoModal()
{
    AddHelpButton();
    // A sheet that already has its window keeps its place.
    if (!GetHandle()) {
        // The window is made by the base's DoModal; place it once it exists.
        CallAfter([this] {
            const int height = wxDisplay(static_cast<unsigned>(0)).GetGeometry().GetHeight();
            // On a first display 1080 pixels high the sheet goes to (0, 270).
            Move(0, height / 4);
            Raise();
        });
    }
    Bind(wxEVT_BUTTON, &CDlgWizardSheet::OnHelp, this, kHelpId);
    return CKXPropertySheet::DoModal();
}

void CDlgWizardSheet::OnHelp(wxCommandEvent&)
{
    const int active = GetActiveIndex();
    // No active page, or one not derived from CKXWizardPage, gives null, and the Help button then
    // does nothing.
    auto* page = active >= 0 ? dynamic_cast<CKXWizardPage*>(GetPage(static_cast<std::size_t>(active))) : nullptr;
    // The topic depends on the job type as well as the template, since several jobs share pages.
    if (page && TheKernelApp())
        TheKernelApp()->ShowHelpContext(this, WizardHelpContext(GetWizardType(), page->GetTemplateId()));
}

} // namespace kx
