#pragma once

#include <string>

#include "common/wx/KXDialog.h"
#include "dialogs/tools/MachineSettings.h"

class wxChoice;
class wxCommandEvent;

namespace kx {

class Library_PostProcessor;
class MillingMachine;

// "Machine": one machine's name, file name, postprocessor, working area,
// collet, feed rates, spindle speeds, tools and correction factor; the
// rotation axis, the 5th axis and the curve option in its advanced dialog.
// The machine changes only with OK, its postprocessor too.
class CDlgMillingMachineSettings : public CKXDialog {
public:
    static constexpr int kTemplateId = 2033;
    static constexpr const char* kTemplateName = "IDD_MACHINE_SETTINGS";

    // mode 0 edits a library entry (its file name cannot change), 1 a new
    // machine; fileTitle receives the file name with OK.
    CDlgMillingMachineSettings(MillingMachine& machine, Library_PostProcessor& postProcessors,
                               std::string& fileTitle, int mode, wxWindow* owner);

    // The values the advanced dialog edits and checks against.
    MachineSettingsValues& Values() { return m_values; }

protected:
    bool OnInitDialog() override;

private:
    void FromControls();
    void ToControls();
    wxChoice* PostProcessorChoice() const;
    void ShowFeedUnits();

    void OnPostProcessor(wxCommandEvent& event);
    void OnAdvanced(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    MillingMachine& m_machine;
    Library_PostProcessor& m_postProcessors;
    std::string& m_fileTitle;
    int m_mode;
    MachineSettingsValues m_values;
    // The values as the dialog first showed them.
    MachineSettingsValues m_shown;
};

// "Advanced Machine Settings": the rotation axis with its distance to the
// working table, the 5th axis with its distance to the rotation axis, and
// the curve option. OK checks both distances, whatever the boxes say, and
// hands the values to the settings dialog.
class CDlgMillingMachineAdvancedSettings : public CKXDialog {
public:
    static constexpr int kTemplateId = 832;
    static constexpr const char* kTemplateName = "IDD_MACHINE_ADVANCED";

    explicit CDlgMillingMachineAdvancedSettings(CDlgMillingMachineSettings& settings);

protected:
    bool OnInitDialog() override;

private:
    void ApplyEnabling();
    void FromControls();

    void OnAxisBox(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    CDlgMillingMachineSettings& m_settings;
    MachineSettingsValues m_values;
};

// Shows the message of a failing machine check and focuses its control.
void ReportMachineCheck(wxWindow* dialog, const MachineCheck& check);

} // namespace kx
