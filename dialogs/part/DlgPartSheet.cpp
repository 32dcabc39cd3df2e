/*
 * Runs the property sheet for a part and a small dialog that picks a part from a project. Six
 * pages share one PartSheetState owned by the sheet: UpdateData(false) fills a page's controls
 * from it, UpdateData(true) reads them back, and OnApply calls the page's Write. The page base
 * class supplies the helpers that find controls by resource name and move texts, check boxes and
 * radio groups in either direction. The sheet also gives the state a callback for opening the
 * segment editor, so the state itself needs no window.
 */
#include "dialogs/part/DlgPartSheet.h"

#include <climits>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/Texts.h"
#include "common/wx/WxUserInterface.h"
#include "dialogs/part/PartPages.h"
#include "dialogs/project/DlgSetSegment.h"
#include "kernel/KxKernelApp.h"
#include "model/KxProject.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

constexpr int kIdRestoreDefaults = 14;
constexpr int kChooserTemplateId = 2011;

} // namespace

// ---------------------------------------------------------------------------
// CPartPageBase

CPartPageBase::CPartPageBase(CDlgPartSheet& sheet, const char* templateName, unsigned captionId, int templateId)
    : CKXPropertyPage(templateName, captionId), m_sheet(sheet), m_templateId(templateId)
{
    // Command events travel up from the controls to the page, so binding here covers the page's
    // controls without naming them.
    Bind(wxEVT_INIT_DIALOG, &CPartPageBase::OnInitDialogEvent, this);
    // The user's clicks, choices and typing enable Apply.
    for (const auto& type : {wxEVT_BUTTON, wxEVT_CHECKBOX, wxEVT_RADIOBUTTON, wxEVT_CHOICE, wxEVT_LISTBOX, wxEVT_TEXT})
        Bind(type, &CPartPageBase::OnEdit, this);
}

PartSheetState& CPartPageBase::State() const
{
    return m_sheet.State();
}

void CPartPageBase::OnInitDialogEvent(wxInitDialogEvent&)
{
    // The page prepares its controls first, so that the values loaded next find them ready.
    OnInitDialog();
    UpdateData(false);
}

void CPartPageBase::OnEdit(wxCommandEvent& event)
{
    event.Skip();
    SetModified(true);
}

bool CPartPageBase::TransferDataToWindow()
{
    UpdateData(false);
    return true;
}

bool CPartPageBase::TransferDataFromWindow()
{
    UpdateData(true);
    return true;
}

bool CPartPageBase::OnApply()
{
    Write();
    // Only the last page repaints the parent window, which saves a redraw for each page. Update()
    // paints at once instead of waiting for the event loop.
    const bool last = m_sheet.GetPageCount() > 0 && m_sheet.GetPage(m_sheet.GetPageCount() - 1) == this;
    if (last)
        if (wxWindow* parent = m_sheet.GetParent()) {
            parent->Refresh();
            parent->Update();
        }
    return CKXPropertyPage::OnApply();
}

void CPartPageBase::Enable(const char* name, bool enable)
{
    // A name without a control on the page is passed over silently; the other helpers treat it the
    // same way.
    if (wxWindow* control = FindWindow(wxXmlResource::GetXRCID(name)))
        control->Enable(enable);
}

void CPartPageBase::ShowControl(const char* name, bool show)
{
    if (wxWindow* control = FindWindow(wxXmlResource::GetXRCID(name)))
        control->Show(show);
}

void CPartPageBase::SetLabel(const char* name, const std::string& text)
{
    if (auto* label = Control<wxStaticText>(name))
        label->SetLabel(wxString::FromUTF8(text));
    else if (auto* control = FindWindow(wxXmlResource::GetXRCID(name)))
        control->SetLabel(wxString::FromUTF8(text));
}

void CPartPageBase::Exchange(const char* name, std::string& value, bool save)
{
    auto* edit = Control<wxTextCtrl>(name);
    if (!edit)
        return;
    // Loading uses ChangeValue, which sends no text event, so filling a page does not enable Apply
    // through OnEdit. Equal text is left alone, which keeps the cursor where the user has it.
    if (save)
        value = edit->GetValue().utf8_string();
    else if (edit->GetValue().utf8_string() != value)
        edit->ChangeValue(wxString::FromUTF8(value));
}

void CPartPageBase::Exchange(const char* name, int& value, bool save)
{
    auto* box = Control<wxCheckBox>(name);
    if (!box)
        return;
    // Only 1 shows as checked, and saving yields just 0 or 1. A value of 2 appears unchecked and
    // becomes 0 at the next save.
    if (save)
        value = box->GetValue() ? 1 : 0;
    else
        box->SetValue(value == 1);
}

void CPartPageBase::ExchangeRadios(std::initializer_list<const char*> names, int& value, bool save)
{
    // The value is the position in names. If no button is checked, saving leaves the value as it
    // was.
    int index = 0;
    for (const char* name : names) {
        if (auto* radio = Control<wxRadioButton>(name)) {
            if (save && radio->GetValue())
                value = index;
            else if (!save && index == value)
                radio->SetValue(true);
        }
        // Counted for a missing control too, so the buttons after it keep their numbers.
        ++index;
    }
}

void CPartPageBase::OnClick(const char* name, std::function<void()> handler)
{
    wxWindow* control = FindWindow(wxXmlResource::GetXRCID(name));
    if (!control)
        return;
    auto run = [handler](wxCommandEvent& event) {
        // Skipping lets the event go on to the page, where OnEdit enables Apply. The handler is
        // captured by copy because the binding outlives this call.
        event.Skip();
        handler();
    };
    for (const auto& type : {wxEVT_BUTTON, wxEVT_CHECKBOX, wxEVT_RADIOBUTTON})
        control->Bind(type, run);
}

void CPartPageBase::SetUnitLabels(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        SetLabel(name, State().Units().unit);
}

// ---------------------------------------------------------------------------
// CDlgPartSheet

CDlgPartSheet::CDlgPartSheet(Part& part, CProject* object, bool editingDefaults, std::size_t startPage,
                             wxWindow* parent)
    : CKXPropertySheet(wxString(), parent, startPage),
      m_state(std::make_unique<PartSheetState>(part, object, editingDefaults, CurrentDisplayUnits()))
{
    // The state already exists at this point, which matters because pages reach it through the
    // sheet. The order sets the page indexes, and the last page is the one that repaints the
    // parent in OnApply.
    AddPage(new CPartGeneralPage(*this));
    AddPage(new CPartTransformPage(*this));
    AddPage(new CPartSupportPage(*this));
    AddPage(new CPartSegmentPage(*this));
    AddPage(new CPartAmbientPage(*this));
    AddPage(new CPartTranslatePage(*this));
    AddHelpButton();
    // The segment and bridge editors open over the page that asks.
    m_state->SetSegmentEditor([this](Part& copy, SegmentBox& segment, const SegmentBox& reference, bool relative,
                                     const double t[3], bool rotary, bool bridge, int& shape) {
        // The active page owns the dialog, or the sheet itself if no page is active and the index
        // is negative. The shape is passed in and out for bridges only, and it is written back
        // only after OK.
        const int active = GetActiveIndex();
        wxWindow* owner = active >= 0 ? static_cast<wxWindow*>(GetPage(static_cast<std::size_t>(active))) : this;
        CDlgSetSegment dialog(segment, reference, copy, nullptr, relative, t[0], t[1], t[2], rotary, bridge, owner);
        if (bridge)
            dialog.SetShape(shape);
        const bool ok = dialog.DoModal() == wxID_OK;
        if (ok && bridge)
            shape = dialog.GetShape();
        return ok;
    });
    Bind(wxEVT_INIT_DIALOG, &CDlgPartSheet::OnInitDialogEvent, this);
}

CDlgPartSheet::~CDlgPartSheet()
{
    // A sheet that never became a window has no position worth storing.
    if (GetHandle())
        if (Preferences* preferences = ThePreferences()) {
            const wxPoint position = GetPosition();
            preferences->StoreDialogStartPosition(position.x, position.y);
        }
}

CPartPageBase* CDlgPartSheet::PageAt(std::size_t index) const
{
    return dynamic_cast<CPartPageBase*>(GetPage(index));
}

void CDlgPartSheet::UpdateCaption()
{
    SetTitle(wxString::FromUTF8(m_state->Caption()));
}

void CDlgPartSheet::RefreshPage(std::size_t index)
{
    CPartPageBase* page = PageAt(index);
    if (page && page->GetSheet())
        page->UpdateData(false);
}

void CDlgPartSheet::OnInitDialogEvent(wxInitDialogEvent&)
{
    if (const Preferences* preferences = ThePreferences()) {
        const int x = preferences->GetDialogStartPositionX();
        const int y = preferences->GetDialogStartPositionY();
        // INT_MAX in either coordinate means that no position is stored, and the sheet stays where
        // it is.
        if (x != INT_MAX && y != INT_MAX)
            Move(x, y);
    }
    UpdateCaption();
    // Every page's window is made once, from the last to the first, so that
    // the General page is the one shown whatever start page was asked for.
    for (std::size_t i = GetPageCount(); i-- > 0;)
        SetActivePage(i);
    if (wxWindow* help = FindWindow(wxID_HELP))
        help->Bind(wxEVT_BUTTON, &CDlgPartSheet::OnHelp, this);
    wxWindow* ok = FindWindow(wxID_OK);
    wxSizer* row = ok ? ok->GetContainingSizer() : nullptr;
    // The extra button appears only while defaults are edited, and only if the OK button sits in a
    // sizer that can take it.
    if (m_state->EditingDefaults() && row) {
        m_restore = new wxButton(this, kIdRestoreDefaults, wxString::FromUTF8(LoadStr(134)));
        m_restore->SetMinSize(wxSize(2 * ok->GetSize().GetWidth(), -1));
        // The button goes to the front of the row and the stretch spacer behind it, which pushes
        // OK and its neighbours to the right. The size hints are then set again so that the sheet
        // is large enough for the wider row.
        row->Insert(0, m_restore, 0, wxRIGHT, 6);
        row->InsertStretchSpacer(1);
        m_restore->Bind(wxEVT_BUTTON, &CDlgPartSheet::OnRestoreDefaults, this);
        Layout();
        GetSizer()->SetSizeHints(this);
    }
}

void CDlgPartSheet::OnHelp(wxCommandEvent&)
{
    const int active = GetActiveIndex();
    CPartPageBase* page = active >= 0 ? PageAt(static_cast<std::size_t>(active)) : nullptr;
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, page ? page->TemplateId() : 0);
}

void CDlgPartSheet::OnRestoreDefaults(wxCommandEvent&)
{
    m_state->RestoreDefaults();
    // The state has changed beneath the controls, so the pages are reloaded. Otherwise the next
    // save would write the old values back.
    for (std::size_t i = 0; i < GetPageCount(); ++i)
        RefreshPage(i);
    UpdateCaption();
}

// ---------------------------------------------------------------------------
// CDlgChoosePart

CDlgChoosePart::CDlgChoosePart(const KxProject& project, int preselected, wxWindow* parent)
    : CKXDialog("IDD_CHOOSE_PART", parent), m_project(project), m_selected(preselected)
{
}

bool CDlgChoosePart::OnInitDialog()
{
    if (auto* list = dynamic_cast<wxListBox*>(FindWindow(wxXmlResource::GetXRCID("IDC_PART_LIST")))) {
        list->Clear();
        // Entries are added in project order without sorting, so that the list position can serve
        // as the part's index.
        for (int i = 0; i < m_project.GetPartCount(); ++i)
            list->Append(wxString::FromUTF8(m_project.GetPart(i)->GetName()));
        // A preselected index outside the list, such as -1, leaves nothing selected.
        if (m_selected >= 0 && m_selected < static_cast<int>(list->GetCount()))
            list->SetSelection(m_selected);
        list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
            // EndModal closes the dialog without collecting the controls, so the selection is read
            // first.
            TransferDataFromWindow();
            EndModal(wxID_OK);
        });
    }
    if (wxWindow* help = FindWindow(wxID_HELP))
        help->Bind(wxEVT_BUTTON, &CDlgChoosePart::OnHelp, this);
    return CKXDialog::OnInitDialog();
}

bool CDlgChoosePart::TransferDataFromWindow()
{
    auto* list = dynamic_cast<wxListBox*>(FindWindow(wxXmlResource::GetXRCID("IDC_PART_LIST")));
    // The result is -1 when nothing is selected or the list is missing. The transfer still
    // succeeds, so OK can close the dialog without a choice and the caller has to expect -1.
    m_selected = list ? list->GetSelection() : -1;
    return true;
}

void CDlgChoosePart::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kChooserTemplateId);
}

} // namespace kx
