/*
 * Shows one machine's settings as text in a main and an advanced dialog, checks them and writes
 * them back. Both dialogs share kFields, which ties a control's XRC name to the control number of
 * a check and to a string of MachineSettingsValues. The main dialog fills m_values and m_shown
 * when it opens. Before the advanced dialog opens, the controls are read into m_values; the
 * advanced dialog edits a copy, which goes back with its OK. The machine and the file title are
 * written last, in the main dialog's OnOK, once CheckMachineSettings passes.
 */
#include "dialogs/tools/DlgMillingMachineSettings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/wx/ToolLibraryControls.h"
#include "dialogs/tools/DlgToolLibrary.h"
#include "files/File_ToolBase.h"
#include "kernel/KxKernelApp.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// One row ties three things together: the XRC name that finds the control, the number a
// MachineCheck uses to blame it, and the string it edits. member is null for a control that holds
// no such text; ReadFields and WriteFields pass over it, but NameOfControl still finds it.
struct Field {
    const char* name;
    int control;
    std::string MachineSettingsValues::*member;
};

// The rows of both dialogs stand in one table. A new text field needs its row here, or it is
// neither filled nor read back, and a check that blames it cannot focus it.
constexpr Field kFields[] = {
    {"IDC_MACHINE_NAME", kMachineName, &MachineSettingsValues::name},
    {"IDC_MACHINE_FILE_NAME", kMachineFileName, &MachineSettingsValues::fileName},
    {"IDC_MACHINE_AREA_X", kMachineAreaX, &MachineSettingsValues::areaX},
    {"IDC_MACHINE_AREA_Y", kMachineAreaY, &MachineSettingsValues::areaY},
    {"IDC_MACHINE_AREA_Z", kMachineAreaZ, &MachineSettingsValues::areaZ},
    {"IDC_MACHINE_COLLET", kMachineCollet, &MachineSettingsValues::collet},
    {"IDC_MACHINE_FEED_MIN", kMachineFeedMinimum, &MachineSettingsValues::feedMinimum},
    {"IDC_MACHINE_FEED_DEFAULT", kMachineFeedDefault, &MachineSettingsValues::feedDefault},
    {"IDC_MACHINE_FEED_MAX", kMachineFeedMaximum, &MachineSettingsValues::feedMaximum},
    {"IDC_MACHINE_SPINDLE_MIN", kMachineSpindleMinimum, &MachineSettingsValues::spindleMinimum},
    {"IDC_MACHINE_SPINDLE_DEFAULT", kMachineSpindleDefault, &MachineSettingsValues::spindleDefault},
    {"IDC_MACHINE_SPINDLE_MAX", kMachineSpindleMaximum, &MachineSettingsValues::spindleMaximum},
    {"IDC_MACHINE_TOOLS", kMachineTools, &MachineSettingsValues::tools},
    {"IDC_MACHINE_CORRECTION", kMachineCorrection, &MachineSettingsValues::correction},
    {"IDC_MACHINE_POSTPROCESSOR", kMachinePostProcessor, nullptr},
    {"IDC_MACHINE_ADVANCED", kMachineAdvancedButton, nullptr},
    {"IDC_ADVANCED_TABLE_DISTANCE", kMachineTableDistance, &MachineSettingsValues::tableDistance},
    {"IDC_ADVANCED_AXIS_DISTANCE", kMachineAxisDistance, &MachineSettingsValues::axisDistance},
};

const char* NameOfControl(int control)
{
    for (const Field& field : kFields)
        if (field.control == control)
            return field.name;
    // No row carries kMachineNoControl, so a check that blames no control ends here and the focus
    // is left alone.
    return nullptr;
}

// A value whose text control is not found in this dialog stays as it was. So the table can serve
// both dialogs, and reading one does not blank the values that belong to the other.
void ReadFields(wxWindow* dialog, MachineSettingsValues& values)
{
    for (const Field& field : kFields)
        if (field.member)
            if (auto* text = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID(field.name))))
                values.*field.member = text->GetValue().utf8_string();
}

void WriteFields(wxWindow* dialog, const MachineSettingsValues& values)
{
    // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not look like
    // typing.
    for (const Field& field : kFields)
        if (field.member)
            if (auto* text = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID(field.name))))
                text->ChangeValue(wxString::FromUTF8(values.*field.member));
}

wxCheckBox* Box(wxWindow* dialog, const char* name)
{
    return dynamic_cast<wxCheckBox*>(dialog->FindWindow(XRCID(name)));
}

void SetUnitLabels(wxWindow* dialog, std::initializer_list<const char*> names)
{
    // Without preferences the label falls back to "mm" just as UnitFactor falls back to 1.0; the
    // two must agree, or the label would not fit the numbers.
    const std::string unit = ThePreferences() ? ThePreferences()->GetUnitString() : std::string("mm");
    for (const char* name : names)
        if (wxWindow* label = dialog->FindWindow(XRCID(name)))
            label->SetLabel(wxString::FromUTF8(unit));
}

void ShowHelp(wxWindow* dialog, int templateId)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(dialog, templateId);
}

// The factor between the machine's lengths and the shown ones. OnOK hands it to
// WriteMachineSettings, so it must be the one MachineSettingsFrom multiplied by, which comes from
// the same preferences.
double UnitFactor()
{
    return ThePreferences() ? ThePreferences()->GetUnitFactor() : 1.0;
}

} // namespace

void ReportMachineCheck(wxWindow* dialog, const MachineCheck& check)
{
    std::string text = LoadStr(check.message);
    // An argument comes with the messages that quote a limit, such as the working area's height
    // for the table distance; the other texts are shown unformatted.
    if (!check.argument.empty())
        text = FormatText(text, {check.argument});
    ShowMessage(text, LoadStr(283), kMsgOk | kMsgIconWarning);
    // The focus moves after the message has closed. For a control that is not a text field, such
    // as the Advanced button, it moves without selecting anything.
    if (const char* name = NameOfControl(check.control))
        FocusWithTextSelected(dialog, name);
}

// ---------------------------------------------------------------- settings

CDlgMillingMachineSettings::CDlgMillingMachineSettings(MillingMachine& machine, Library_PostProcessor& postProcessors,
                                                       std::string& fileTitle, int mode, wxWindow* owner)
    : CKXDialog(kTemplateName, owner), m_machine(machine), m_postProcessors(postProcessors),
      m_fileTitle(fileTitle), m_mode(mode)
{
}

wxChoice* CDlgMillingMachineSettings::PostProcessorChoice() const
{
    return dynamic_cast<wxChoice*>(FindWindow(XRCID("IDC_MACHINE_POSTPROCESSOR")));
}

// The order matters: the postprocessor to show is settled first, then the values are taken, the
// choice is filled and selected, and the feed units are read from that selection.
bool CDlgMillingMachineSettings::OnInitDialog()
{
    // The file name can be typed for a new machine (mode 1) and is locked for a library entry.
    if (wxWindow* file = FindWindow(XRCID("IDC_MACHINE_FILE_NAME")))
        file->Enable(m_mode == 1);
    const PostProcessor* own = m_machine.GetPostProcessor();
    // The short circuit guards own: its name is looked up in the library only when the machine has
    // a postprocessor. One that exists but is not in the library counts as missing too.
    const bool missing =
        !own || !m_machine.IsPostProcessorFound() || !m_postProcessors.ContainsName(own->GetName());
    std::string shown = own ? own->GetName() : std::string();
    if (missing)
        // Only shown: the machine keeps what it names until OK.
        shown = m_postProcessors.GetCount() > 0 ? m_postProcessors.GetEntry(0)->GetTool()->GetName() : std::string();
    // Both copies start equal. m_values follows the controls from here on, while m_shown must stay
    // untouched, because WriteMachineSettings compares against the first texts.
    if (const Preferences* prefs = ThePreferences())
        m_shown = m_values = MachineSettingsFrom(m_machine, m_fileTitle, shown, *prefs);
    if (wxChoice* choice = PostProcessorChoice()) {
        // The entries must be in the choice before one can be selected by its text. With an empty
        // library shown is empty and the choice may end up without a selection, which
        // ShowFeedUnits and FromControls both allow for.
        FillComboBox(m_postProcessors, *choice);
        choice->SetStringSelection(wxString::FromUTF8(shown));
    }
    ToControls();
    SetUnitLabels(this, {"IDC_UNIT_1001", "IDC_UNIT_1002", "IDC_UNIT_1003", "IDC_UNIT_1006"});
    // Selecting from code sends no wxEVT_CHOICE, so the first labels have to be set by hand.
    ShowFeedUnits();

    Bind(wxEVT_CHOICE, &CDlgMillingMachineSettings::OnPostProcessor, this, XRCID("IDC_MACHINE_POSTPROCESSOR"));
    Bind(wxEVT_BUTTON, &CDlgMillingMachineSettings::OnAdvanced, this, XRCID("IDC_MACHINE_ADVANCED"));
    Bind(wxEVT_BUTTON, &CDlgMillingMachineSettings::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgMillingMachineSettings::OnHelp, this, wxID_HELP);
    Layout();
    Fit();
    const bool result = CKXDialog::OnInitDialog();
    // The warning waits until the dialog is filled and laid out. A new machine (mode 1) gets none,
    // even if its postprocessor is missing.
    if (m_mode == 0 && missing)
        ShowMessage(FormatText(LoadStr(446), {m_machine.GetMissingPostProcessorName()}), LoadStr(289),
                    kMsgOk | kMsgIconWarning);
    return result;
}

void CDlgMillingMachineSettings::FromControls()
{
    ReadFields(this, m_values);
    if (wxChoice* choice = PostProcessorChoice()) {
        const int selected = choice->GetSelection();
        // No selection gives an empty name, which CheckMachineSettings refuses, so OnOK goes no
        // further.
        m_values.postProcessor = selected == wxNOT_FOUND ? std::string() : choice->GetString(selected).utf8_string();
    }
}

void CDlgMillingMachineSettings::ToControls()
{
    WriteFields(this, m_values);
}

// Labels the three feed fields with the unit of the selected postprocessor. Without a selection
// the old labels stay.
void CDlgMillingMachineSettings::ShowFeedUnits()
{
    wxChoice* choice = PostProcessorChoice();
    const int selected = choice ? choice->GetSelection() : wxNOT_FOUND;
    if (selected == wxNOT_FOUND)
        return;
    // The client data is an untyped pointer: it has to be cast to ToolBase, the type the combo box
    // is filled with, before it is cast down to PostProcessor.
    const auto* post = static_cast<const PostProcessor*>(static_cast<ToolBase*>(choice->GetClientData(selected)));
    const wxString unit = wxString::FromUTF8(FeedUnitText(*post, ThePreferences() && ThePreferences()->IsInch()));
    for (const char* name : {"IDC_FEED_UNIT_1007", "IDC_FEED_UNIT_1008", "IDC_FEED_UNIT_1009"})
        if (wxWindow* label = FindWindow(XRCID(name)))
            label->SetLabel(unit);
}

void CDlgMillingMachineSettings::OnPostProcessor(wxCommandEvent&)
{
    // Just the labels change; the numbers in the feed fields stay as typed.
    ShowFeedUnits();
}

void CDlgMillingMachineSettings::OnAdvanced(wxCommandEvent&)
{
    // The advanced dialog checks its distances against the working area in m_values, so sizes
    // typed a moment ago must be read before it copies them. With X changed from 300 to 200, an
    // axis distance of 250 is then refused.
    FromControls();
    CDlgMillingMachineAdvancedSettings dialog(*this);
    dialog.DoModal();
}

void CDlgMillingMachineSettings::OnOK(wxCommandEvent&)
{
    FromControls();
    const MachineCheck check = CheckMachineSettings(m_values);
    // A failing check returns before anything is written, so the dialog stays open with the
    // machine and the file title untouched.
    if (!check.Passes()) {
        ReportMachineCheck(this, check);
        return;
    }
    m_fileTitle = m_values.fileName;
    // The choice holds names, so the postprocessor is looked up again by the name just checked to
    // be non-empty.
    auto* post = static_cast<PostProcessor*>(m_postProcessors.FindByName(m_values.postProcessor));
    WriteMachineSettings(m_values, m_shown, post, UnitFactor(), ThePreferences() && ThePreferences()->IsInch(),
                         m_machine);
    EndModal(wxID_OK);
}

void CDlgMillingMachineSettings::OnHelp(wxCommandEvent&)
{
    ShowHelp(this, kTemplateId);
}

// ---------------------------------------------------------------- advanced

CDlgMillingMachineAdvancedSettings::CDlgMillingMachineAdvancedSettings(CDlgMillingMachineSettings& settings)
    : CKXDialog(kTemplateName, &settings), m_settings(settings), m_values(settings.Values())
{
}

// Fills the controls from the copy made in the constructor. ApplyEnabling comes after the boxes
// are set, because it reads them and SetValue sends no checkbox event.
bool CDlgMillingMachineAdvancedSettings::OnInitDialog()
{
    WriteFields(this, m_values);
    if (wxCheckBox* box = Box(this, "IDC_ADVANCED_ROTATION"))
        box->SetValue(m_values.rotationAxis);
    if (wxCheckBox* box = Box(this, "IDC_ADVANCED_EXCEEDS_360"))
        box->SetValue(m_values.exceeds360);
    if (wxCheckBox* box = Box(this, "IDC_ADVANCED_FIFTH"))
        box->SetValue(m_values.fifthAxis);
    if (wxCheckBox* box = Box(this, "IDC_ADVANCED_STRIP"))
        box->SetValue(m_values.stripCurves);
    SetUnitLabels(this, {"IDC_UNIT_1001", "IDC_UNIT_1002"});
    ApplyEnabling();
    Bind(wxEVT_CHECKBOX, &CDlgMillingMachineAdvancedSettings::OnAxisBox, this, XRCID("IDC_ADVANCED_ROTATION"));
    Bind(wxEVT_CHECKBOX, &CDlgMillingMachineAdvancedSettings::OnAxisBox, this, XRCID("IDC_ADVANCED_FIFTH"));
    Bind(wxEVT_BUTTON, &CDlgMillingMachineAdvancedSettings::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgMillingMachineAdvancedSettings::OnHelp, this, wxID_HELP);
    Layout();
    Fit();
    return CKXDialog::OnInitDialog();
}

void CDlgMillingMachineAdvancedSettings::FromControls()
{
    ReadFields(this, m_values);
    if (wxCheckBox* box = Box(this, "IDC_ADVANCED_ROTATION"))
        m_values.rotationAxis = box->GetValue();
    if (wxCheckBox* box = Box(this, "IDC_ADVANCED_EXCEEDS_360"))
        m_values.exceeds360 = box->GetValue();
    if (wxCheckBox* box = Box(this, "IDC_ADVANCED_FIFTH"))
        m_values.fifthAxis = box->GetValue();
    if (wxCheckBox* box = Box(this, "IDC_ADVANCED_STRIP"))
        m_values.stripCurves = box->GetValue();
}

// The table distance and the box for more than 360 degrees depend on the rotation box, the axis
// distance on the box for the 5th axis. A box that is not found counts as unticked. Disabled
// fields keep their text, and FromControls still reads them.
void CDlgMillingMachineAdvancedSettings::ApplyEnabling()
{
    const wxCheckBox* rotation = Box(this, "IDC_ADVANCED_ROTATION");
    const wxCheckBox* fifth = Box(this, "IDC_ADVANCED_FIFTH");
    const bool hasRotation = rotation && rotation->GetValue();
    for (const char* name : {"IDC_ADVANCED_TABLE_DISTANCE", "IDC_ADVANCED_EXCEEDS_360"})
        if (wxWindow* control = FindWindow(XRCID(name)))
            control->Enable(hasRotation);
    if (wxWindow* control = FindWindow(XRCID("IDC_ADVANCED_AXIS_DISTANCE")))
        control->Enable(fifth && fifth->GetValue());
}

void CDlgMillingMachineAdvancedSettings::OnAxisBox(wxCommandEvent&)
{
    ApplyEnabling();
}

void CDlgMillingMachineAdvancedSettings::OnOK(wxCommandEvent&)
{
    FromControls();
    const MachineCheck check = CheckAdvancedMachineSettings(m_values);
    if (!check.Passes()) {
        ReportMachineCheck(this, check);
        return;
    }
    // Hands back the whole set, not just the advanced values. The main dialog's own texts come
    // back as OnAdvanced read them, since it is blocked while this modal dialog runs. Leaving any
    // other way drops the copy.
    m_settings.Values() = m_values;
    EndModal(wxID_OK);
}

void CDlgMillingMachineAdvancedSettings::OnHelp(wxCommandEvent&)
{
    ShowHelp(this, kTemplateId);
}

} // namespace kx
