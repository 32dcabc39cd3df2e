/*
 * Moves values between the page's controls and the sheet's OperationGeneralState, which holds the
 * working values and the rules. UpdateData(true) reads the controls into the state, and
 * UpdateData(false) shows the state again. Handlers read first, let the state work out what
 * follows, then refresh the controls and tell the sheet. The free functions build, fill and read
 * the two precision lists and need only a page and a state. Applying first collects every page,
 * then writes the roughing values and the general ones to the operation.
 */
#include "dialogs/operation/OperationGeneralPage.h"

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

#include "common/MessageTarget.h"
#include "common/wx/DisabledItemComboBox.h"
#include "common/wx/MessageTargetLink.h"
#include "common/wx/ToolLibraryControls.h"
#include "common/wx/WxUserInterface.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "dialogs/operation/OperationPageControls.h"
#include "dialogs/operation/OperationRoughingPage.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "files/File_ToolBase.h"
#include "kernel/KxKernelApp.h"
#include "model/Cutter.h"
#include "model/Library_Cutter.h"

namespace kx {

namespace {

constexpr int kTemplateId = 2020;

// A precision list: its entries can be disabled, and a value no entry
// holds can be typed.
class CPrecisionComboBox : public CDisabledItemComboBox {
public:
    CPrecisionComboBox(wxWindow* parent, const wxString& name)
    {
        // Created without the read-only style, so that text can be typed. The popup is set after
        // Create, as it belongs to the finished control.
        wxOwnerDrawnComboBox::Create(parent, wxXmlResource::GetXRCID(name), wxString(), wxDefaultPosition,
                                     wxSize(160, -1), wxArrayString(), 0, wxDefaultValidator, name);
        SetPopupControl(new CListBoxInsideComboBox(this));
    }
};

// ChangeValue sends no text event, so filling the name field from the state does not run OnName.
// Text that is already equal is left alone, which keeps the caret where the user has it.
void ChangeText(wxTextCtrl* field, const std::string& text)
{
    const wxString value = wxString::FromUTF8(text);
    if (field && field->GetValue() != value)
        field->ChangeValue(value);
}

} // namespace

CDisabledItemComboBox* MakePrecisionList(wxWindow& page, const char* name)
{
    auto* list = new CPrecisionComboBox(&page, name);
    wxXmlResource::Get()->AttachUnknownControl(name, list, &page);
    return list;
}

void FillPrecisionLists(const OperationGeneralState& general, CDisabledItemComboBox* stepsize,
                        CDisabledItemComboBox* distance)
{
    if (!stepsize || !distance)
        return;
    // Both lists offer the same entries, as these depend on the cutter and skin and not on the
    // value shown. The item data carries the enabled flag, 1 or 0.
    const auto entries = general.PrecisionEntries();
    for (CDisabledItemComboBox* list : {stepsize, distance}) {
        list->Clear();
        for (const auto& entry : entries) {
            const unsigned index = list->Append(wxString::FromUTF8(entry.text));
            list->SetItemData(index, entry.enabled ? 1 : 0);
        }
    }
    // Clear has dropped what the lists showed, so the values are put back from general.
    SelectPrecisionValues(general, stepsize, distance);
}

void SelectPrecisionValues(const OperationGeneralState& general, CDisabledItemComboBox* stepsize,
                           CDisabledItemComboBox* distance)
{
    const std::pair<CDisabledItemComboBox*, double> lists[] = {{stepsize, general.stepsize},
                                                               {distance, general.distance}};
    for (const auto& [list, value] : lists) {
        if (!list)
            continue;
        const int match = general.MatchingEntry(value);
        list->SetSelection(match);
        // A value that no entry holds is shown as plain text. It is written after the selection is
        // cleared, so that it is the last text put into the field.
        if (match < 0)
            list->ChangeValue(wxString::FromUTF8(general.PrecisionText(value)));
    }
}

double PrecisionListValue(const OperationGeneralState& general, CDisabledItemComboBox* list, double current)
{
    const wxString text = list->GetValue();
    // The text is looked up rather than the selection, so an entry's text typed in full counts as
    // that entry. Without a match FindString gives -1, and ListValue then reads the text as a
    // typed number.
    const int found = list->FindString(text, true);
    return general.ListValue(found, text.utf8_string(), current);
}

void EnableDistanceControls(wxWindow& page, const OperationGeneralState& general, CDisabledItemComboBox* distance)
{
    const bool enabled = general.DistanceEnabled();
    EnableControls(page, {"IDC_DISTANCE_LABEL", "IDC_UNIT_1"}, enabled);
    if (distance)
        distance->Enable(enabled);
}

void BindTypedList(wxWindow* list, wxWindow* field, std::function<bool()> take, std::function<bool()> check,
                   std::function<void()> changed)
{
    // An entry chosen is taken without running check; only typed values are checked here.
    list->Bind(wxEVT_COMBOBOX, [take, changed](wxCommandEvent& event) {
        event.Skip();
        if (take())
            changed();
    });
    if (!field)
        return;
    // The check runs once the focus has moved on: a message box inside the
    // change of focus would take the focus again.
    field->Bind(wxEVT_KILL_FOCUS, [list, take, check, changed](wxFocusEvent& event) {
        event.Skip();
        list->CallAfter([take, check, changed] {
            // The order matters: check judges the state that take has just filled, and changed
            // runs only when both succeed. A value that fails check still stays in the state.
            if (take() && (!check || check()))
                changed();
        });
    });
}

COperationGeneralPage::COperationGeneralPage(CDlgOperationSheet& sheet)
    : CDlgOperationPageBase("IDD_OPERATION_GENERAL", 203, kTemplateId, sheet)
{
}

OperationGeneralState& COperationGeneralPage::General() const
{
    return State().General();
}

void COperationGeneralPage::OnInitDialog()
{
    SetUnitLabels({"IDC_UNIT_1", "IDC_UNIT_2"});
    m_distanceList = MakePrecisionList(*this, "IDC_DISTANCE");
    m_stepsizeList = MakePrecisionList(*this, "IDC_STEPSIZE");
    m_cutterList = Control<wxChoice>("IDC_CUTTER");
    if (m_cutterList && TheCutterLibrary) {
        FillComboBox(*TheCutterLibrary, *m_cutterList);
        // The library's list has to be filled before a name can be selected in it.
        if (General().cutter)
            m_cutterList->SetStringSelection(wxString::FromUTF8(General().cutter->GetName()));
        m_cutterList->Bind(wxEVT_CHOICE, &COperationGeneralPage::OnCutter, this);
    }
    FillPrecisionLists();
    if (auto* feed = Control<wxTextCtrl>("IDC_FEEDRATE"))
        feed->Enable(General().FeedrateEnabled());
    if (auto* speed = Control<wxTextCtrl>("IDC_SPINDLESPEED")) {
        speed->Enable(General().SpindlespeedEnabled());
        // The validator has no variable to write to; UpdateData reads the number itself and uses
        // the validator only to report bad input.
        speed->SetValidator(wxIntegerValidator<int>(nullptr, wxNUM_VAL_DEFAULT));
    }
    if (auto* unit = Control<wxStaticText>("IDC_FEEDRATE_UNIT"))
        unit->SetLabel(wxString::FromUTF8(General().FeedrateUnitText()));
    if (auto* name = Control<wxTextCtrl>("IDC_NAME"))
        name->Bind(wxEVT_TEXT, &COperationGeneralPage::OnName, this);
    // A precision chosen or typed: the borders' grid terms follow.
    for (CDisabledItemComboBox* list : {m_distanceList, m_stepsizeList})
        BindTypedList(list, list->GetTextCtrl(), [this] { return UpdateData(true); },
                      [this] { return General().CheckPrecision(); },
                      [this] {
                          Sheet().CutterOrPrecisionChanged();
                          ShowMachinedNote();
                      });
    ShowMachinedNote();
    for (wxWindow* list : {static_cast<wxWindow*>(m_distanceList), static_cast<wxWindow*>(m_stepsizeList)})
        list->GetParent()->Layout();
    Layout();
}

void COperationGeneralPage::FillPrecisionLists()
{
    kx::FillPrecisionLists(General(), m_stepsizeList, m_distanceList);
}

bool COperationGeneralPage::UpdateData(bool save)
{
    // Before the window exists there are no controls to read or fill, and the state already holds
    // the values.
    if (!GetHandle())
        return true;
    auto* name = Control<wxTextCtrl>("IDC_NAME");
    auto* feed = Control<wxTextCtrl>("IDC_FEEDRATE");
    auto* speed = Control<wxTextCtrl>("IDC_SPINDLESPEED");
    OperationGeneralState& general = General();
    if (save) {
        general.name = name->GetValue().utf8_string();
        general.feedrate = feed->GetValue().utf8_string();
        long number = 0;
        // Text that is no whole number, an empty field included, stops the read here. Name and
        // feed rate are already taken by then, while spindle speed and both precisions keep their
        // former values.
        if (!speed->GetValue().ToLong(&number)) {
            if (wxValidator* validator = speed->GetValidator())
                validator->Validate(this);
            speed->SetFocus();
            return false;
        }
        general.spindlespeed = static_cast<int>(number);
        // The value held so far is passed as current, so a list the user has not touched gives it
        // back without rounding.
        general.stepsize = PrecisionListValue(general, m_stepsizeList, general.stepsize);
        general.distance = PrecisionListValue(general, m_distanceList, general.distance);
        // Runs after both lists are read: with the contour strategy it replaces the distance just
        // read by the step size.
        general.TakeDistanceRule();
        return true;
    }
    ChangeText(name, general.name);
    ChangeText(feed, general.feedrate);
    ChangeText(speed, std::to_string(general.spindlespeed));
    if (m_cutterList && general.cutter)
        m_cutterList->SetStringSelection(wxString::FromUTF8(general.cutter->GetName()));
    SelectPrecisionValues(general, m_stepsizeList, m_distanceList);
    return true;
}

void COperationGeneralPage::OnSetActive()
{
    // Done at each activation because the strategy that decides this is held outside this page and
    // may have changed meanwhile.
    EnableDistanceControls(*this, General(), m_distanceList);
    ShowMachinedNote();
}

void COperationGeneralPage::ShowMachinedNote()
{
    auto* note = Control<wxStaticText>("IDC_MACHINED_NOTE");
    if (!note)
        return;
    const wxString text = wxString::FromUTF8(General().MachinedNote());
    // A new layout is made only when the text differs, as this runs after many small changes.
    if (note->GetLabel() == text)
        return;
    note->SetLabel(text);
    Layout();
}

void COperationGeneralPage::OnName(wxCommandEvent& event)
{
    event.Skip();
    // Takes the whole page on each change of the name, then passes the new name on to the sheet's
    // title.
    UpdateData(true);
    Sheet().UpdateTitle(General().name);
}

void COperationGeneralPage::OnCutter(wxCommandEvent& event)
{
    event.Skip();
    // Typed values are saved first, otherwise UpdateData(false) below would overwrite them with
    // the older state. ChooseCutter comes next, since it may replace feed rate and spindle speed,
    // and the lists are rebuilt after it because their entries are fractions of the new diameter.
    UpdateData(true);
    const int selection = m_cutterList->GetSelection();
    if (selection != wxNOT_FOUND)
        General().ChooseCutter(static_cast<Cutter*>(m_cutterList->GetClientData(selection)));
    FillPrecisionLists();
    UpdateData(false);
    Sheet().CutterOrPrecisionChanged();
    ShowMachinedNote();
}

void COperationGeneralPage::SetPageDefaults()
{
    General().SetDefaults(LibraryCutters(), LibraryDefaultCutter());
    UpdateData(false);
    FillPrecisionLists();
    // The title is set by hand, since filling the name field sends no event that would do it.
    Sheet().UpdateTitle(General().name);
}

bool COperationGeneralPage::ValidatePage()
{
    return General().Validate();
}

bool COperationGeneralPage::OnApply()
{
    // Every page's values are taken and checked first; the checks only warn.
    for (std::size_t i = 0; i < Sheet().GetPageCount(); ++i)
        if (CDlgOperationPageBase* page = Sheet().PageAt(i)) {
            // Results are ignored on purpose: a page that cannot be read or fails its check does
            // not stop the others or the apply itself.
            page->UpdateData(true);
            page->ValidatePage();
        }
    // The skin and layer are in the operation before the precision is
    // fitted to the cutter.
    if (COperationRoughingPage* roughing = Sheet().RoughingPage())
        roughing->ApplyValues();
    // The factor comes from the strategy state, which the loop above has brought up to date along
    // with the other pages.
    General().Apply(State().Strategy().factor);
    if (IMessageTarget* target = LinkedMessageTarget(GetMessageOwnerWindow()))
        target->SendMessage(WM_APP + 9, 0, 0);
    return CDlgOperationPageBase::OnApply();
}

} // namespace kx
