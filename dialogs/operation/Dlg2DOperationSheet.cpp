/*
 * Runs the property sheet for one 2D operation and the plumbing its five pages share. The sheet
 * owns the Operation2DSheetState; the pages keep a reference to the sheet and reach the values
 * through it. When a page's init event arrives, OnInitDialog prepares the controls and
 * UpdateData(false) fills them; from then on typing and selection changes mark the page changed.
 * For the default operation the sheet also gets a button that sends SetPageDefaults to its pages.
 */
#include "dialogs/operation/Dlg2DOperationSheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/Texts.h"
#include "dialogs/operation/DlgOperationSheet.h"
#include "dialogs/operation/Operation2DPages.h"
#include "kernel/KxKernelApp.h"
#include "model/Operation2D.h"

namespace kx {

namespace {

constexpr int kIdRestoreDefaults = 14;

} // namespace

// ---------------------------------------------------------------------------
// C2DOperationPageBase

C2DOperationPageBase::C2DOperationPageBase(const wxString& templateName, unsigned captionId,
                                           CDlg2DOperationSheet& sheet)
    : CKXPropertyPage(templateName, captionId), m_sheet(sheet)
{
    Bind(wxEVT_INIT_DIALOG, &C2DOperationPageBase::OnInitDialogEvent, this);
    // Selection changes and typing mark the page changed; clicks do not,
    // the pages whose clicks change something say so themselves.
    for (const auto& type : {wxEVT_CHOICE, wxEVT_COMBOBOX, wxEVT_TEXT})
        Bind(type, &C2DOperationPageBase::OnEdit, this);
    Bind(wxEVT_HELP, &C2DOperationPageBase::OnHelpKey, this);
}

Operation2DSheetState& C2DOperationPageBase::State() const
{
    return m_sheet.State();
}

void C2DOperationPageBase::SetUnitLabels(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (auto* label = Control<wxStaticText>(name))
            label->SetLabel(wxString::FromUTF8(Units().unit));
}

void C2DOperationPageBase::ShowText(const char* name, const std::string& text)
{
    auto* field = Control<wxTextCtrl>(name);
    const wxString value = wxString::FromUTF8(text);
    // ChangeValue sends no wxEVT_TEXT, so OnEdit does not run and the page stays unmarked;
    // SetValue would mark it. Equal text is left alone, which keeps the caret where the user has
    // it.
    if (field && field->GetValue() != value)
        field->ChangeValue(value);
}

std::string C2DOperationPageBase::TextOf(const char* name) const
{
    auto* field = Control<wxTextCtrl>(name);
    return field ? field->GetValue().utf8_string() : std::string();
}

void C2DOperationPageBase::ShowCheck(const char* name, bool value)
{
    if (auto* box = Control<wxCheckBox>(name))
        box->SetValue(value);
}

bool C2DOperationPageBase::CheckOf(const char* name) const
{
    auto* box = Control<wxCheckBox>(name);
    // A missing box reads as false, the same as an unchecked one.
    return box && box->GetValue();
}

void C2DOperationPageBase::EnableControl(const char* name, bool enable)
{
    if (wxWindow* control = Control<wxWindow>(name))
        control->Enable(enable);
}

void C2DOperationPageBase::OnInitDialogEvent(wxInitDialogEvent&)
{
    // Lists and labels are set up before values go into them. The event is not skipped, so
    // wxWidgets' own handler, which would fill the page a second time through
    // TransferDataToWindow, is not reached.
    OnInitDialog();
    UpdateData(false);
}

void C2DOperationPageBase::OnEdit(wxCommandEvent& event)
{
    event.Skip();
    SetModified(true);
}

void C2DOperationPageBase::OnHelpKey(wxHelpEvent&)
{
    m_sheet.OnHelp();
}

bool C2DOperationPageBase::OnApply()
{
    ShowAppliedValues(*this, m_sheet, m_sheet.Project());
    return CKXPropertyPage::OnApply();
}

// ---------------------------------------------------------------------------
// CDlg2DOperationSheet

CDlg2DOperationSheet::CDlg2DOperationSheet(Operation2D& operation, CProject* project, wxWindow* parent,
                                           std::size_t startPage)
    : CKXPropertySheet(wxString(), parent, startPage),
      m_state(std::make_unique<Operation2DSheetState>(operation, CurrentDisplayUnits())), m_project(project),
      m_startPage(startPage)
{
    // The initializer list has already built m_state, so a page's constructor may ask the sheet
    // for it. The order in the list below is the tab order that startPage and the index given to
    // HelpTopic count in: 0 is General, 4 is Advanced.
    m_general = new CDlg2DGeneralPage(*this);
    m_xy = new CDlg2DXYTransformPage(*this);
    m_z = new CDlg2DZSettingsPage(*this);
    m_roughing = new CDlg2DRoughingPage(*this);
    m_advanced = new CDlgOperation2DAdvancedPage(*this);
    for (CKXPropertyPage* page : std::initializer_list<CKXPropertyPage*>{m_general, m_xy, m_z, m_roughing, m_advanced})
        AddPage(page);
    AddHelpButton();
    Bind(wxEVT_INIT_DIALOG, &CDlg2DOperationSheet::OnInitDialogEvent, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, wxID_HELP);
}

CDlg2DOperationSheet::~CDlg2DOperationSheet()
{
    // Counterpart of OpenAtStartPosition. It stands in the destructor body because the base
    // classes, and with them the window, are still alive here.
    StoreStartPosition(*this);
}

void CDlg2DOperationSheet::UpdateTitle(const std::string& name)
{
    SetTitle(wxString::FromUTF8(Operation2DSheetState::Caption(name)));
}

void CDlg2DOperationSheet::OnHelp()
{
    // A topic of 0 means no help for this page; then, as without an application object, nothing
    // happens.
    if (CKxKernelApp* app = TheKernelApp())
        if (const int topic = Operation2DSheetState::HelpTopic(GetActiveIndex()))
            app->ShowHelpTopic(this, topic);
}

void CDlg2DOperationSheet::OnInitDialogEvent(wxInitDialogEvent&)
{
    UpdateTitle(m_state->GetOperation().GetName());
    OpenAtStartPosition(*this, m_startPage);
    if (m_state->IsDefaults())
        AddRestoreButton();
    FitAllTabs();
}

void CDlg2DOperationSheet::AddRestoreButton()
{
    // The button joins the row that holds OK. Without that row the sheet simply opens without the
    // button.
    wxWindow* ok = FindWindow(wxID_OK);
    wxSizer* row = ok ? ok->GetContainingSizer() : nullptr;
    if (!row)
        return;
    auto* restore = new wxButton(this, kIdRestoreDefaults, wxString::FromUTF8(LoadStr(134)));
    // Twice as wide as OK, so 150 pixels for an OK of 75; -1 leaves the height to the button.
    restore->SetMinSize(wxSize(2 * ok->GetSize().GetWidth(), -1));
    row->Insert(0, restore, 0, wxRIGHT, 6);
    // Goes in at index 1, right after the new button, and takes up the spare width: the button
    // stays left, OK and its neighbours stay right.
    row->InsertStretchSpacer(1);
    restore->Bind(wxEVT_BUTTON, &CDlg2DOperationSheet::OnRestoreDefaults, this);
    Layout();
    GetSizer()->SetSizeHints(this);
}

void CDlg2DOperationSheet::OnRestoreDefaults(wxCommandEvent&)
{
    // A page not derived from C2DOperationPageBase gives null in the cast and is passed over.
    for (std::size_t i = 0; i < GetPageCount(); ++i)
        if (auto* page = dynamic_cast<C2DOperationPageBase*>(GetPage(i)))
            page->SetPageDefaults();
}

} // namespace kx
