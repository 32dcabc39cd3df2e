/*
 * Runs the tabbed sheet that edits one operation: it makes the pages, gives them one shared
 * OperationSheetState and passes changes on one page to the pages that depend on it. An edit
 * bubbles from a control to its page, which marks itself modified and brings the chain button on.
 * Applying goes page by page, and the last page has the geometry information and the views
 * redrawn. Calculation is suspended from the first apply until the sheet is destroyed. The free
 * functions at the top are helpers for data exchange, start position and cutter lists.
 */
#include "dialogs/operation/DlgOperationSheet.h"

#include <algorithm>
#include <climits>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "calc/CalculationDriver.h"
#include "common/MessageTarget.h"
#include "common/Texts.h"
#include "common/wx/MessageTargetLink.h"
#include "common/wx/WxUserInterface.h"
#include "dialogs/operation/OperationGeneralPage.h"
#include "dialogs/operation/OperationMovementPage.h"
#include "dialogs/operation/OperationMovementState.h"
#include "dialogs/operation/OperationRoughingPage.h"
#include "dialogs/operation/OperationSegmentPage.h"
#include "dialogs/operation/OperationStrategyPage.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "files/File_ToolBase.h"
#include "model/Cutter.h"
#include "model/Library_Cutter.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

constexpr int kIdApplyToChain = 2121;
constexpr int kIdRestoreDefaults = 14;

} // namespace

bool UpdateDataHandler(wxWindow& dialog)
{
    return dialog.TransferDataFromWindow();
}

// The result of taking the values is dropped on purpose of showing them again: a control that
// could not be read still gets the state's value back, and the caller learns only whether showing
// worked.
bool UpdateControls(wxWindow& dialog)
{
    dialog.TransferDataFromWindow();
    return dialog.TransferDataToWindow();
}

void OpenAtStartPosition(CKXPropertySheet& sheet, std::size_t startPage)
{
    if (const Preferences* preferences = ThePreferences()) {
        const int x = preferences->GetDialogStartPositionX();
        const int y = preferences->GetDialogStartPositionY();
        // Either coordinate at INT_MAX counts as unset, and the sheet then stays where the toolkit
        // put it.
        if (x != INT_MAX && y != INT_MAX)
            sheet.Move(x, y);
    }
    // Pages are visited from last to first, so with nine pages the indexes run 8 to 0 before the
    // start page is shown. A start page beyond the end, such as one remembered from a sheet with
    // more tabs, falls back to page 0.
    for (std::size_t i = sheet.GetPageCount(); i-- > 0;)
        sheet.SetActivePage(i);
    sheet.SetActivePage(startPage < sheet.GetPageCount() ? startPage : 0);
}

// An entry whose tool is not a Cutter gives a null element instead of being skipped, so an index
// in the result equals the index in the library. Callers must expect nulls, and an empty vector
// when there is no library.
std::vector<Cutter*> LibraryCutters()
{
    std::vector<Cutter*> cutters;
    if (TheCutterLibrary)
        for (int i = 0; i < TheCutterLibrary->GetCount(); ++i)
            cutters.push_back(dynamic_cast<Cutter*>(TheCutterLibrary->GetEntry(i)->GetTool()));
    return cutters;
}

Cutter* LibraryDefaultCutter()
{
    return TheCutterLibrary ? dynamic_cast<Cutter*>(TheCutterLibrary->GetDefault()) : nullptr;
}

// Does nothing for a sheet whose window was never made, so the stored position is not overwritten
// by a meaningless one.
void StoreStartPosition(const CKXPropertySheet& sheet)
{
    if (sheet.GetHandle())
        if (Preferences* preferences = ThePreferences()) {
            const wxPoint position = sheet.GetPosition();
            preferences->StoreDialogStartPosition(position.x, position.y);
        }
}

void ShowAppliedValues(const CKXPropertyPage& page, const CKXPropertySheet& sheet, CProject* project)
{
    // Every page calls this after applying, but just the one at the highest index gets past this
    // test, so the views are redrawn once, after the earlier pages have had their turn.
    if (!page.GetSheet() || sheet.GetPageCount() == 0 || sheet.GetPage(sheet.GetPageCount() - 1) != &page)
        return;
    if (project)
        project->UpdateGeometryInfoDlg();
    if (wxWindow* parent = sheet.GetParent()) {
        // Refresh only marks the window as dirty; Update paints it at once instead of waiting for
        // the event loop.
        parent->Refresh();
        parent->Update();
    }
}

// ---------------------------------------------------------------------------
// CDlgOperationPageBase

CDlgOperationPageBase::CDlgOperationPageBase(const wxString& templateName, unsigned captionId, int templateId,
                                             CDlgOperationSheet& sheet)
    : CKXPropertyPage(templateName, captionId), m_templateId(templateId), m_sheet(sheet)
{
    // Command events travel up from the controls to the page, so binding here on the page covers
    // its controls without one binding for each.
    Bind(wxEVT_INIT_DIALOG, &CDlgOperationPageBase::OnInitDialogEvent, this);
    // Clicks, selection changes and edits: the events the controls send on
    // the user's input only (the pages fill them with ChangeValue).
    for (const auto& type : {wxEVT_BUTTON, wxEVT_CHECKBOX, wxEVT_RADIOBUTTON, wxEVT_CHOICE, wxEVT_COMBOBOX,
                             wxEVT_LISTBOX, wxEVT_TEXT})
        Bind(type, &CDlgOperationPageBase::OnEdit, this);
}

// Reaches the state through the sheet at each call. A sheet made with the protected constructor
// has no state until AttachState, so a page must not call this before then.
OperationSheetState& CDlgOperationPageBase::State() const
{
    return m_sheet.State();
}

const DisplayUnits& CDlgOperationPageBase::Units() const
{
    return m_sheet.State().Units();
}

void CDlgOperationPageBase::SetUnitLabels(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (auto* label = Control<wxStaticText>(name))
            label->SetLabel(wxString::FromUTF8(Units().unit));
}

void CDlgOperationPageBase::OnInitDialog() {}

// OnInitDialog comes first because lists must be filled before UpdateData can select an entry in
// them. The event is not skipped, so the toolkit's default handler does not transfer the data a
// second time.
void CDlgOperationPageBase::OnInitDialogEvent(wxInitDialogEvent&)
{
    OnInitDialog();
    UpdateData(false);
}

void CDlgOperationPageBase::OnEdit(wxCommandEvent& event)
{
    // Skipping lets the event travel on to other handlers; this one only takes note that something
    // was changed.
    event.Skip();
    m_sheet.EnableApplyToChain();
    SetModified(true);
}

bool CDlgOperationPageBase::OnApply()
{
    CalculationSuspended = 1;
    return FinishApply();
}

bool CDlgOperationPageBase::FinishApply()
{
    ShowAppliedValues(*this, m_sheet, m_sheet.Project());
    return CKXPropertyPage::OnApply();
}

// ---------------------------------------------------------------------------
// CDlgOperationSheet

CDlgOperationSheet::CDlgOperationSheet(Operation& operation, CProject* project, bool defaults,
                                       std::size_t startPage, wxWindow* parent)
    : CKXPropertySheet(wxString::FromUTF8(OperationSheetState::CaptionOf(defaults, operation.GetName())), parent,
                       startPage),
      m_ownState(std::make_unique<OperationSheetState>(
          operation, project && operation.GetPart() ? operation.GetPart()->GetProject() : nullptr, defaults,
          CurrentDisplayUnits())),
      m_state(m_ownState.get()), m_project(project), m_startPage(startPage), m_suspendedAtOpen(CalculationSuspended)
{
    // General is made apart from the other pages because AddOperationPages takes it as a
    // parameter, which lets a derived sheet pass a General page of its own.
    m_general = new COperationGeneralPage(*this);
    AddOperationPages(*m_general, m_state->PageIds());
    Bind(wxEVT_INIT_DIALOG, &CDlgOperationSheet::OnInitDialogEvent, this);
}

CDlgOperationSheet::CDlgOperationSheet(const wxString& caption, CProject* project, std::size_t startPage,
                                       wxWindow* parent)
    : CKXPropertySheet(caption, parent, startPage), m_project(project), m_startPage(startPage),
      m_suspendedAtOpen(CalculationSuspended)
{
    Bind(wxEVT_INIT_DIALOG, &CDlgOperationSheet::OnInitDialogEvent, this);
}

void CDlgOperationSheet::AddOperationPages(CDlgOperationPageBase& general, const std::vector<int>& shown)
{
    m_strategy = new COperationStrategyPage(*this);
    m_roughing = new COperationRoughingPage(*this);
    m_segment = new COperationSegmentPage(*this);
    m_borders = new COperationBordersPage(*this);
    m_movement = new COperationMovementPage(*this);
    m_advanced = new COperationAdvancedPage(*this);
    m_simulation = new COperationSimulationPage(*this);
    m_fifthAxis = new COperation5thAxisPage(*this);
    // The order of this list is the order of the tabs.
    for (CDlgOperationPageBase* page : std::initializer_list<CDlgOperationPageBase*>{
             &general, m_strategy, m_roughing, m_segment, m_borders, m_movement, m_advanced, m_simulation,
             m_fifthAxis}) {
        // A page that is not shown is still made and kept, so the page pointers stay valid;
        // CutterOrPrecisionChanged and StrategyChanged use them without a null test.
        if (std::find(shown.begin(), shown.end(), page->TemplateId()) != shown.end())
            AddPage(page);
        else
            m_unused.emplace_back(page);
    }
}

CDlgOperationSheet::~CDlgOperationSheet()
{
    // Must happen here, while the window still exists; the base destructors take it down
    // afterwards.
    StoreStartPosition(*this);
    // The views draw and calculate again whatever ended the sheet, unless
    // it was opened while another sheet held them.
    CalculationSuspended = m_suspendedAtOpen;
}

CDlgOperationPageBase* CDlgOperationSheet::PageAt(std::size_t index) const
{
    return dynamic_cast<CDlgOperationPageBase*>(GetPage(index));
}

void CDlgOperationSheet::UpdateTitle(const std::string& name)
{
    SetTitle(wxString::FromUTF8(m_state->Caption(name)));
}

void CDlgOperationSheet::RefreshPrecisionLists()
{
    m_general->FillPrecisionLists();
}

void CDlgOperationSheet::EnableApplyToChain()
{
    // m_extra may also be the Restore defaults button, which has to stay enabled, so the id is
    // tested as well as the pointer.
    if (m_extra && m_extra->GetId() == kIdApplyToChain)
        m_extra->Enable();
}

void CDlgOperationSheet::DisableApplyToChain()
{
    if (m_extra && m_extra->GetId() == kIdApplyToChain)
        m_extra->Disable();
}

void CDlgOperationSheet::CutterOrPrecisionChanged()
{
    m_roughing->UpdateData(false);
    m_borders->Recompute();
}

void CDlgOperationSheet::StrategyChanged(bool meanderChanged)
{
    // The movement page is touched only when the meander rule may have changed; the borders are
    // recomputed in either case. A strategy that excludes meander passes (true, false), any other
    // (false, true).
    if (meanderChanged) {
        const bool excluded = m_state->Strategy().excludesMeander;
        m_movement->SetMeanderExcluded(excluded, !excluded);
    }
    m_borders->Recompute();
}

// Done on the event and not in the constructor, because UpdateTitle and ExtraKind are virtual and
// a derived sheet's overrides are not reached while the base is being constructed.
void CDlgOperationSheet::OnInitDialogEvent(wxInitDialogEvent&)
{
    UpdateTitle(m_state->GetOperation().GetName());
    OpenAtStartPosition(*this, m_startPage);
    AddExtraButton();
    FitAllTabs();
}

void CDlgOperationSheet::AddExtraButton()
{
    wxWindow* ok = FindWindow(wxID_OK);
    wxSizer* row = ok ? ok->GetContainingSizer() : nullptr;
    if (!row)
        return;
    auto* help = new wxButton(this, wxID_HELP);
    row->Add(help, 0, wxLEFT, 6);
    help->Bind(wxEVT_BUTTON, &CDlgOperationSheet::OnHelp, this);
    const OperationSheetState::ExtraButton kind = ExtraKind();
    if (kind != OperationSheetState::ExtraButton::None) {
        const bool chain = kind == OperationSheetState::ExtraButton::ApplyToChain;
        m_extra = new wxButton(this, chain ? kIdApplyToChain : kIdRestoreDefaults,
                               wxString::FromUTF8(LoadStr(chain ? 125 : 134)));
        m_extra->SetMinSize(wxSize(2 * ok->GetSize().GetWidth(), -1));
        m_extra->Enable(!chain);
        // The extra button goes in at index 0 and the stretching spacer at 1, which keeps it at
        // the left edge and pushes OK and its neighbours, Help last, to the right.
        row->Insert(0, m_extra, 0, wxRIGHT, 6);
        row->InsertStretchSpacer(1);
        m_extra->Bind(wxEVT_BUTTON, chain ? &CDlgOperationSheet::OnApplyToChain : &CDlgOperationSheet::OnRestoreDefaults,
                      this);
    }
    Layout();
    GetSizer()->SetSizeHints(this);
}

OperationSheetState::ExtraButton CDlgOperationSheet::ExtraKind() const
{
    return m_state->Extra();
}

// Null when no page is active or when the active page is not an operation page; HelpTopic then
// gives topic 0.
CDlgOperationPageBase* CDlgOperationSheet::ActivePage() const
{
    const int active = GetActiveIndex();
    return active >= 0 ? PageAt(static_cast<std::size_t>(active)) : nullptr;
}

int CDlgOperationSheet::HelpTopic() const
{
    CDlgOperationPageBase* page = ActivePage();
    return page ? page->TemplateId() : 0;
}

void CDlgOperationSheet::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, HelpTopic());
}

void CDlgOperationSheet::OnRestoreDefaults(wxCommandEvent&)
{
    for (std::size_t i = 0; i < GetPageCount(); ++i)
        if (CDlgOperationPageBase* page = PageAt(i)) {
            // Defaults go into the values first and are then shown. Only the pages added to the
            // sheet are reset, not those in m_unused.
            page->SetPageDefaults();
            page->UpdateData(false);
        }
}

void CDlgOperationSheet::OnApplyToChain(wxCommandEvent&)
{
    wxWindow* apply = FindWindow(wxID_APPLY);
    if (!apply)
        return;
    // Presses Apply on the user's behalf, so the pages go through the same checks as with a real
    // click. ProcessEvent returns after the handlers have run.
    wxCommandEvent press(wxEVT_BUTTON, wxID_APPLY);
    press.SetEventObject(apply);
    apply->GetEventHandler()->ProcessEvent(press);
    // An Apply button still enabled means that the changes were not taken, so nothing is passed on
    // to the chain.
    if (apply->IsEnabled())
        return;
    m_state->GetOperation().ApplyChangesToChain();
}

} // namespace kx
