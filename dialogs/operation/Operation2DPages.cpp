/*
 * Moves the values of a 2D operation between the dialog's controls and the state the pages share
 * through the sheet, one class for each page. UpdateData(true) reads a page's controls into the
 * state, UpdateData(false) shows the state again, and handlers that change values save first, let
 * the state work out the result and then refresh. A new cutter on the general page also reaches
 * the precision list of the Z page and the layer of the roughing page. On Apply each page hands
 * its part of the state on first and then calls the base class.
 */
#include "dialogs/operation/Operation2DPages.h"

#include <climits>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>
#include <wx/weakref.h>

#include "calc/CalculationDriver.h"
#include "common/MessageTarget.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/wx/MessageTargetLink.h"
#include "common/wx/ToolLibraryControls.h"
#include "common/wx/WxUserInterface.h"
#include "common/wx/XFileDialog.h"
#include "dialogs/operation/DlgAlign.h"
#include "dialogs/operation/DlgOperationSetChain.h"
#include "dialogs/operation/DlgOperationSheet.h"
#include "dialogs/operation/OperationGeneralPage.h"
#include "dialogs/operation/OperationPageControls.h"
#include "geometry/BoundingBox.h"
#include "kernel/KxKernelApp.h"
#include "model/Cutter.h"
#include "model/Library_Cutter.h"
#include "model/Operation2D.h"

namespace kx {

namespace {

// The label the 2D file's path is shortened to fit.
constexpr const char* kFileLabel = "IDC_2D_FILE";
// "Please enter an integer."
constexpr unsigned kEnterIntegerText = 30950;

// Reads an integer field; one that holds no integer (its validator takes
// digits only as the user types, not what a paste puts there) says so and
// takes the focus.
bool ReadInteger(wxTextCtrl* field, int& value)
{
    // A missing field counts as success and leaves value as it was.
    if (!field)
        return true;
    long number = 0;
    // ToLong wants the whole text to be a number, so an empty field or "12a" is refused. The range
    // test matters where long is wider than int: 3000000000 then fits the long but would be
    // mangled by the cast below.
    if (!field->GetValue().ToLong(&number) || number < INT_MIN || number > INT_MAX) {
        ShowMessage(LoadStr(kEnterIntegerText), std::string(), kMsgOk | kMsgIconWarning);
        field->SetFocus();
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// General

CDlg2DGeneralPage::CDlg2DGeneralPage(CDlg2DOperationSheet& sheet)
    : C2DOperationPageBase("IDD_2D_GENERAL", 203, sheet)
{
}

// Sets labels, enabled states and handlers but no values; those come into the controls through
// UpdateData(false).
void CDlg2DGeneralPage::OnInitDialog()
{
    SetUnitLabels({"IDC_LEVEL_UNIT"});
    m_cutterList = Control<wxChoice>("IDC_CUTTER");
    // OnCutter is bound only when the list exists, which is why it can use m_cutterList without a
    // test of its own.
    if (m_cutterList && TheCutterLibrary) {
        FillComboBox(*TheCutterLibrary, *m_cutterList);
        m_cutterList->Bind(wxEVT_CHOICE, &CDlg2DGeneralPage::OnCutter, this);
    }
    EnableControl("IDC_FEEDRATE", General().FeedrateEnabled());
    if (auto* speed = Control<wxTextCtrl>("IDC_SPINDLESPEED")) {
        speed->Enable(General().SpindlespeedEnabled());
        // The validator has no variable to write to: it only filters keys, and UpdateData does the
        // transfer.
        speed->SetValidator(wxIntegerValidator<int>(nullptr, wxNUM_VAL_DEFAULT));
    }
    if (auto* unit = Control<wxStaticText>("IDC_FEEDRATE_UNIT"))
        unit->SetLabel(wxString::FromUTF8(General().FeedrateUnitText()));
    EnableControl("IDC_BROWSE", General().BrowseEnabled());
    if (auto* name = Control<wxTextCtrl>("IDC_NAME"))
        name->Bind(wxEVT_TEXT, &CDlg2DGeneralPage::OnName, this);
    if (auto* browse = Control<wxButton>("IDC_BROWSE"))
        browse->Bind(wxEVT_BUTTON, &CDlg2DGeneralPage::OnBrowse, this);
    if (auto* reload = Control<wxButton>("IDC_RELOAD"))
        reload->Bind(wxEVT_BUTTON, &CDlg2DGeneralPage::OnReload, this);
    Layout();
}

// The entry is found by the cutter's name. With no cutter chosen the selection stays as it is.
void CDlg2DGeneralPage::ShowCutter()
{
    if (m_cutterList && General().cutter)
        m_cutterList->SetStringSelection(wxString::FromUTF8(General().cutter->GetName()));
}

bool CDlg2DGeneralPage::UpdateData(bool save)
{
    // Before the window exists there is nothing to exchange, so the call succeeds and leaves the
    // state alone. The other pages do the same.
    if (!GetHandle())
        return true;
    Operation2DGeneralState& general = General();
    if (save) {
        // The one field that can be refused is read first: on failure none of the page's other
        // values has been taken yet.
        if (!ReadInteger(Control<wxTextCtrl>("IDC_SPINDLESPEED"), general.spindlespeed))
            return false;
        general.name = TextOf("IDC_NAME");
        general.feedrate = TextOf("IDC_FEEDRATE");
        general.level = TextOf("IDC_LEVEL");
        return true;
    }
    // A file Browse loaded counts as a change of the page.
    const std::string file = State().GetOperation().GetGeometryFileName();
    // An operation without a file is no change, even if the names differ.
    if (file != general.committedFile && !file.empty())
        SetModified(true);
    // Only this copy is shortened for the label; the state keeps the name it had.
    std::string shown = general.ShownFileName();
    SetCompactPathText(shown, this, wxXmlResource::GetXRCID(kFileLabel));
    if (auto* label = Control<wxStaticText>(kFileLabel))
        label->SetLabel(wxString::FromUTF8(shown));
    EnableControl("IDC_RELOAD", general.ReloadEnabled());
    ShowCutter();
    ShowText("IDC_NAME", general.name);
    ShowText("IDC_FEEDRATE", general.feedrate);
    ShowText("IDC_SPINDLESPEED", std::to_string(general.spindlespeed));
    ShowText("IDC_LEVEL", general.level);
    return true;
}

// The name goes into the state and the sheet's title with every edit, without waiting for Apply.
void CDlg2DGeneralPage::OnName(wxCommandEvent& event)
{
    event.Skip();
    General().name = TextOf("IDC_NAME");
    Sheet().UpdateTitle(General().name);
}

// Saves before anything else, because the refresh at the end writes the state over the controls
// and would undo what was typed since the last save. The state must know the new cutter before the
// precision list is rebuilt, as its entries come from the state.
void CDlg2DGeneralPage::OnCutter(wxCommandEvent& event)
{
    event.Skip();
    UpdateData(true);
    const int selection = m_cutterList->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    auto* cutter = static_cast<Cutter*>(m_cutterList->GetClientData(selection));
    State().ChooseCutter(cutter);
    // Both pages are reached through pointers that may be null; a page that isn't there is passed
    // over.
    if (CDlg2DZSettingsPage* z = Sheet().ZSettingsPage())
        z->FillPrecisionList();
    // No cutter counts as a cutting length of 0.
    if (CDlg2DRoughingPage* roughing = Sheet().RoughingPage())
        roughing->RefreshLayer(cutter ? cutter->GetCuttingLength() : 0.0);
    UpdateData(false);
}

// The controls are saved first so that the refresh after a successful load keeps them. If the
// dialog is cancelled or the state does not accept the file, the handler ends without a refresh.
void CDlg2DGeneralPage::OnBrowse(wxCommandEvent&)
{
    UpdateData(true);
    XFileDialog dialog(true, wxString(), wxString(), wxFD_FILE_MUST_EXIST, wxString::FromUTF8(LoadStr(821)), &Sheet());
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (!General().Browse(dialog.GetPathName().utf8_string()))
        return;
    ValidatePage();
    UpdateData(false);
    RedrawViews();
    // The progress window of the load raises the main window as it goes:
    // the sheet, where the user works, comes back on top after it.
    CallAfter([sheet = wxWeakRef<wxWindow>(&Sheet())] {
        // This runs later from the event loop, when the sheet may already be destroyed; the weak
        // reference is null then.
        if (sheet)
            sheet->Raise();
    });
}

void CDlg2DGeneralPage::OnReload(wxCommandEvent&)
{
    General().Reload();
    ValidatePage();
}

void CDlg2DGeneralPage::SetPageDefaults()
{
    General().SetDefaults(LibraryCutters(), LibraryDefaultCutter());
    UpdateData(false);
}

bool CDlg2DGeneralPage::ValidatePage()
{
    return General().Validate();
}

// The refresh follows Apply, so the controls show the state as Apply leaves it.
bool CDlg2DGeneralPage::OnApply()
{
    General().Apply();
    UpdateData(false);
    return C2DOperationPageBase::OnApply();
}

void CDlg2DGeneralPage::OnCancel()
{
    General().Cancel();
    C2DOperationPageBase::OnCancel();
}

// ---------------------------------------------------------------------------
// XY transform

CDlg2DXYTransformPage::CDlg2DXYTransformPage(CDlg2DOperationSheet& sheet)
    : C2DOperationPageBase("IDD_2D_XY_TRANSFORM", 757, sheet)
{
}

void CDlg2DXYTransformPage::OnInitDialog()
{
    SetUnitLabels({"IDC_XY_UNIT_1", "IDC_XY_UNIT_2"});
    EnableControl("IDC_SCALE_Y", XY().ScaleYEnabled());
    // Aligning needs the operation's part, so the button is off while the state stands for
    // defaults.
    EnableControl("IDC_ALIGN", !State().IsDefaults());
    if (auto* uniform = Control<wxCheckBox>("IDC_UNIFORM"))
        uniform->Bind(wxEVT_CHECKBOX, &CDlg2DXYTransformPage::OnUniform, this);
    if (auto* scale = Control<wxTextCtrl>("IDC_SCALE_X"))
        scale->Bind(wxEVT_TEXT, &CDlg2DXYTransformPage::OnScaleX, this);
    if (auto* align = Control<wxButton>("IDC_ALIGN"))
        align->Bind(wxEVT_BUTTON, &CDlg2DXYTransformPage::OnAlign, this);
}

// The numbers are taken as plain text and saving succeeds whatever they hold; judging them is left
// to ValidatePage.
bool CDlg2DXYTransformPage::UpdateData(bool save)
{
    if (!GetHandle())
        return true;
    Operation2DXYState& xy = XY();
    if (save) {
        xy.scaleX = TextOf("IDC_SCALE_X");
        xy.scaleY = TextOf("IDC_SCALE_Y");
        xy.uniform = CheckOf("IDC_UNIFORM");
        xy.translateX = TextOf("IDC_TRANSLATE_X");
        xy.translateY = TextOf("IDC_TRANSLATE_Y");
        xy.rotation = TextOf("IDC_ROTATE_Z");
        return true;
    }
    ShowText("IDC_SCALE_X", xy.scaleX);
    ShowText("IDC_SCALE_Y", xy.scaleY);
    ShowCheck("IDC_UNIFORM", xy.uniform);
    ShowText("IDC_TRANSLATE_X", xy.translateX);
    ShowText("IDC_TRANSLATE_Y", xy.translateY);
    ShowText("IDC_ROTATE_Z", xy.rotation);
    // Set again on each refresh, so that a click on the uniform box, which ends in one, also
    // switches this field.
    EnableControl("IDC_SCALE_Y", xy.ScaleYEnabled());
    return true;
}

void CDlg2DXYTransformPage::OnUniform(wxCommandEvent&)
{
    UpdateData(true);
    XY().SetUniform(XY().uniform);
    UpdateData(false);
    SetModified(true);
}

// Follows each change of the X scale. Without uniform scaling the save is all that is needed; with
// it the state works on the typed text and the refresh shows the outcome.
void CDlg2DXYTransformPage::OnScaleX(wxCommandEvent& event)
{
    event.Skip();
    if (!UpdateData(true) || !XY().uniform)
        return;
    XY().TypeScaleX(XY().scaleX);
    UpdateData(false);
}

void CDlg2DXYTransformPage::OnAlign(wxCommandEvent&)
{
    Operation2D& operation = State().GetOperation();
    CDlgAlign dialog(operation.GetPart(), &operation, this);
    BoundingBox reference;
    // The reference box is asked for only after OK. If there is none, the transform stays
    // unchanged.
    if (dialog.DoModal() != wxID_OK || !dialog.GetReferenceBox(&reference))
        return;
    XY().Align(reference, dialog.GetXChoice(), dialog.GetYChoice());
    UpdateData(false);
}

bool CDlg2DXYTransformPage::ValidatePage()
{
    return XY().Validate();
}

// When the state refuses, neither the redraw nor the base class's part takes place.
bool CDlg2DXYTransformPage::OnApply()
{
    if (!State().ApplyXY())
        return false;
    if (wxWindow* parent = Sheet().GetParent()) {
        parent->Refresh();
        // Refresh only marks the window for painting; Update paints it at once.
        parent->Update();
    }
    return C2DOperationPageBase::OnApply();
}

void CDlg2DXYTransformPage::SetPageDefaults()
{
    XY().SetDefaults();
    UpdateData(false);
}

// ---------------------------------------------------------------------------
// Z settings

CDlg2DZSettingsPage::CDlg2DZSettingsPage(CDlg2DOperationSheet& sheet)
    : C2DOperationPageBase("IDD_2D_Z_SETTINGS", 756, sheet)
{
}

void CDlg2DZSettingsPage::OnInitDialog()
{
    SetUnitLabels({"IDC_Z_UNIT_1", "IDC_Z_UNIT_2"});
    // Hidden, yet still in use: UpdateData carries alwaysStayLow through this box, so the value
    // set there comes back on the next save.
    if (wxWindow* low = Control<wxWindow>("IDC_ALWAYS_LOW"))
        low->Hide();
    m_precision = Control<wxComboBox>("IDC_PRECISION");
    FillPrecisionList();
    if (m_precision)
        BindTypedList(m_precision, m_precision, [this] { return UpdateData(true); }, {},
                      [this] { SetModified(true); });
    if (auto* relative = Control<wxCheckBox>("IDC_RELATIVE"))
        relative->Bind(wxEVT_CHECKBOX, &CDlg2DZSettingsPage::OnRelative, this);
    if (auto* low = Control<wxCheckBox>("IDC_ALWAYS_LOW"))
        low->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { SetModified(true); });
    // Has to come before UpdateProjection, which begins by reading the controls: fields not yet
    // filled would overwrite the state.
    UpdateData(false);
    UpdateProjection();
    SetModified(true);
}

// The general page calls this on a new cutter, possibly before this page has been set up;
// m_precision is null then and OnInitDialog fills the list later. Clearing the list loses the
// selection, so it is set again at the end.
void CDlg2DZSettingsPage::FillPrecisionList()
{
    if (!m_precision)
        return;
    m_precision->Clear();
    for (const auto& entry : Z().PrecisionEntries())
        m_precision->Append(wxString::FromUTF8(entry.text));
    SelectPrecisionValue();
}

// An index of 0 or more picks that list entry. A negative one means the value is not in the list,
// and its text goes into the edit field instead; ChangeValue does so without sending a text event.
void CDlg2DZSettingsPage::SelectPrecisionValue()
{
    if (!m_precision)
        return;
    std::string text;
    const int index = Z().SelectPrecisionValue(text);
    if (index >= 0)
        m_precision->SetSelection(index);
    else
        m_precision->ChangeValue(wxString::FromUTF8(text));
}

// Saving can fail only on the precision, and by then the other three values have already been
// taken.
bool CDlg2DZSettingsPage::UpdateData(bool save)
{
    if (!GetHandle())
        return true;
    Operation2DZState& z = Z();
    if (save) {
        z.relativeToPart = CheckOf("IDC_RELATIVE");
        z.freeHeight = TextOf("IDC_FREE_HEIGHT");
        z.alwaysStayLow = CheckOf("IDC_ALWAYS_LOW");
        if (m_precision) {
            const wxString typed = m_precision->GetValue();
            // A value refused goes back to the one the field had.
            if (!z.TakeListValue(m_precision->FindString(typed, true), typed.utf8_string())) {
                SelectPrecisionValue();
                m_precision->SetFocus();
                return false;
            }
        }
    } else {
        ShowCheck("IDC_RELATIVE", z.relativeToPart);
        ShowText("IDC_FREE_HEIGHT", z.freeHeight);
        ShowCheck("IDC_ALWAYS_LOW", z.alwaysStayLow);
    }
    // Done after a save too, so that the field shows the value as the state now gives it.
    SelectPrecisionValue();
    return true;
}

// The order counts: the controls are read, the state applies its rule to them, and only then are
// the precision controls switched by relativeToPart and everything shown, so both see the state as
// the rule leaves it.
void CDlg2DZSettingsPage::UpdateProjection()
{
    UpdateData(true);
    EnableControl("IDC_RELATIVE", Z().has3D);
    Z().TakeProjectionRule();
    for (const char* name : {"IDC_PRECISION", "IDC_PRECISION_LABEL", "IDC_Z_UNIT_2"})
        EnableControl(name, Z().relativeToPart);
    UpdateData(false);
}

void CDlg2DZSettingsPage::OnRelative(wxCommandEvent&)
{
    UpdateProjection();
    SetModified(true);
}

// The focus moves to the free height only when the state has set warn; otherwise the failure is
// just returned.
bool CDlg2DZSettingsPage::ValidatePage()
{
    if (Z().Validate())
        return true;
    if (Z().warn)
        if (wxWindow* field = Control<wxWindow>("IDC_FREE_HEIGHT"))
            field->SetFocus();
    return false;
}

bool CDlg2DZSettingsPage::OnApply()
{
    // The page checks itself here, so values that Validate refuses are not applied even if the
    // caller has not asked before.
    if (!ValidatePage())
        return false;
    Z().Apply();
    return C2DOperationPageBase::OnApply();
}

// The list is rebuilt and the defaults are shown before UpdateProjection runs. As that reads the
// controls first, the old contents would otherwise replace the defaults just set.
void CDlg2DZSettingsPage::SetPageDefaults()
{
    Z().SetDefaults();
    FillPrecisionList();
    UpdateData(false);
    UpdateProjection();
}

// ---------------------------------------------------------------------------
// Roughing

CDlg2DRoughingPage::CDlg2DRoughingPage(CDlg2DOperationSheet& sheet)
    : C2DOperationPageBase("IDD_2D_ROUGHING", 213, sheet)
{
}

void CDlg2DRoughingPage::OnInitDialog()
{
    SetUnitLabels({"IDC_ROUGH_UNIT"});
    if (auto* use = Control<wxCheckBox>("IDC_USE_LAYERS"))
        use->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); });
    for (const char* name : {"IDC_LAYER_CUTTING", "IDC_LAYER_CUSTOM"})
        if (auto* method = Control<wxRadioButton>(name))
            method->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateControls(); });
    // The controls must hold the state's values before UpdateControls, which starts with a save.
    UpdateData(false);
    UpdateControls();
}

bool CDlg2DRoughingPage::UpdateData(bool save)
{
    if (!GetHandle())
        return true;
    Operation2DRoughingState& roughing = Roughing();
    auto* custom = Control<wxRadioButton>("IDC_LAYER_CUSTOM");
    auto* cutting = Control<wxRadioButton>("IDC_LAYER_CUTTING");
    if (save) {
        roughing.useLayers = CheckOf("IDC_USE_LAYERS");
        // Method 1 is the custom layer, 0 the cutter's cutting length. A missing custom button
        // gives 0.
        roughing.method = custom && custom->GetValue() ? 1 : 0;
        roughing.layer = TextOf("IDC_LAYER");
        roughing.rise = CheckOf("IDC_RISE");
        return true;
    }
    ShowCheck("IDC_USE_LAYERS", roughing.useLayers);
    if (custom && cutting)
        (roughing.method == 1 ? custom : cutting)->SetValue(true);
    ShowText("IDC_LAYER", roughing.layer);
    ShowCheck("IDC_RISE", roughing.rise);
    return true;
}

// Takes the clicks on the box and the radio buttons: saves them, switches the dependent controls
// by the state's rules, then has the layer worked out again and shown.
void CDlg2DRoughingPage::UpdateControls()
{
    UpdateData(true);
    Operation2DRoughingState& roughing = Roughing();
    for (const char* name : {"IDC_LAYER_CUTTING", "IDC_LAYER_CUSTOM"})
        EnableControl(name, roughing.MethodEnabled());
    EnableControl("IDC_LAYER", roughing.LayerEnabled());
    EnableControl("IDC_RISE", roughing.RiseEnabled());
    const Cutter* cutter = State().ChosenCutter();
    RefreshLayer(cutter ? cutter->GetCuttingLength() : 0.0);
    // Also as the sheet opens: Apply is offered from the start.
    SetModified(true);
}

// Also called by the general page for a new cutter. If this page has no window yet, the state is
// still brought up to date and the refresh does nothing.
void CDlg2DRoughingPage::RefreshLayer(double cuttingLength)
{
    Roughing().RefreshLayer(cuttingLength);
    UpdateData(false);
}

bool CDlg2DRoughingPage::ValidatePage()
{
    return Roughing().Validate();
}

bool CDlg2DRoughingPage::OnApply()
{
    Roughing().Apply();
    return C2DOperationPageBase::OnApply();
}

void CDlg2DRoughingPage::SetPageDefaults()
{
    Roughing().SetDefaults();
    UpdateData(false);
    // Reads the defaults back from the controls just filled, and switches the fields to match
    // them.
    UpdateControls();
}

// ---------------------------------------------------------------------------
// Advanced

CDlgOperation2DAdvancedPage::CDlgOperation2DAdvancedPage(CDlg2DOperationSheet& sheet)
    : C2DOperationPageBase("IDD_2D_ADVANCED", 230, sheet)
{
}

void CDlgOperation2DAdvancedPage::OnInitDialog()
{
    if (auto* rate = Control<wxTextCtrl>("IDC_PLUNGE_RATE")) {
        // Keys that would leave the range are refused as the user types; a
        // value that gets there otherwise is the data exchange's to refuse.
        wxIntegerValidator<int> validator(nullptr, wxNUM_VAL_DEFAULT);
        validator.SetRange(1, 100);
        rate->SetValidator(validator);
    }
    if (auto* settings = Control<wxButton>("IDC_CHAIN_SETTINGS"))
        settings->Bind(wxEVT_BUTTON, &CDlgOperation2DAdvancedPage::OnSettings, this);
}

// This page has no ValidatePage of its own: a plunge rate the state does not take is refused here,
// with the focus put on the field and false returned.
bool CDlgOperation2DAdvancedPage::UpdateData(bool save)
{
    if (!GetHandle())
        return true;
    if (save) {
        if (Advanced().TakePlungeRate(TextOf("IDC_PLUNGE_RATE")))
            return true;
        if (wxWindow* field = Control<wxWindow>("IDC_PLUNGE_RATE"))
            field->SetFocus();
        return false;
    }
    ShowText("IDC_PLUNGE_RATE", std::to_string(Advanced().plungeRate));
    return true;
}

void CDlgOperation2DAdvancedPage::OnSettings(wxCommandEvent&)
{
    CDlgOperationSetChain dialog(this, State().GetOperation(), Advanced().chain, false);
    // The chain is replaced only after OK and when the machine check holds; otherwise the
    // assignment is skipped.
    if (dialog.DoModal() == wxID_OK && dialog.CheckSameMachine())
        Advanced().chain = dialog.GetResult();
}

bool CDlgOperation2DAdvancedPage::OnApply()
{
    Advanced().Apply();
    return C2DOperationPageBase::OnApply();
}

void CDlgOperation2DAdvancedPage::SetPageDefaults()
{
    Advanced().SetDefaults();
    UpdateData(false);
}

} // namespace kx
