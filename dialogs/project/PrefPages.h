#pragma once

#include <string>

#include "common/wx/KXDialog.h"
#include "dialogs/project/SettingSheet.h"

class wxPaintEvent;

namespace kx {

// Shows the folder chooser owned by owner with title, opened on folder;
// the chosen folder (without a separator at its end) replaces folder. False
// when the user cancelled.
bool BrowseForFolder(wxWindow* owner, const wxString& title, std::string& folder);

// "General": working folders, remember-last-directory, unit and language.
class CPrefGeneralPage : public CDlgPrefPage {
public:
    static constexpr int kTemplateId = 2045;
    explicit CPrefGeneralPage(CSettingSheet& sheet);

    GeneralPageModel& Model() { return m_model; }
    void Store() override;
    // Checks the four folders, creating missing ones on request.
    bool ValidateFolders();

private:
    void OnInitPage() override;
    bool ApplyPage() override;
    void Load();
    void EnableDataFolder();
    void OnRemember(wxCommandEvent& event);
    void OnUnit(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);

    GeneralPageModel m_model;
};

// "Colors": the 33 drawing colours and fog.
class CPrefColorsPage : public CDlgPrefPage {
public:
    static constexpr int kTemplateId = 2046;
    explicit CPrefColorsPage(CSettingSheet& sheet);

    // The colour index the button of commandId edits, -1 for none.
    static int GetColorOfButton(int commandId);
    void Store() override;

private:
    void OnInitPage() override;
    bool ApplyPage() override;
    void ChooseColor(int color);
    void OnColorButton(wxCommandEvent& event);
    void OnDefaults(wxCommandEvent& event);
    void OnPaintSwatch(wxPaintEvent& event);

    bool m_useFog;
};

// "NC Output": the NC folder and the device NC programs are sent to.
class CPrefNCOutputPage : public CDlgPrefPage {
public:
    static constexpr int kTemplateId = 2100;
    explicit CPrefNCOutputPage(CSettingSheet& sheet);

    NCOutputPageModel& Model() { return m_model; }
    void OnSetActive() override;
    void Store() override;

private:
    void OnInitPage() override;
    bool ApplyPage() override;
    void OnUseDataPath();
    void OnDeviceChanged();
    void OnDetailsButton(wxCommandEvent& event);
    void BrowseExternalProgram();
    void PrinterSetup();
    void EditComSettings();
    std::string DeviceName() const;

    NCOutputPageModel m_model;
    std::string m_details;
};

// "Wizard": the material block of the two-sided wizard, in the display unit.
class CPrefWizardPage : public CDlgPrefPage {
public:
    static constexpr int kTemplateId = 2901;
    explicit CPrefWizardPage(CSettingSheet& sheet);

    void OnSetActive() override;
    void Store() override;

private:
    bool ApplyPage() override;
    void EnableMethod();

    WizardPageModel m_model;
};

// "Advanced": drawing while dragging, calculation priority; its Apply
// writes every preference to the store.
class CPrefAdvancedPage : public CDlgPrefPage {
public:
    static constexpr int kTemplateId = 2047;
    explicit CPrefAdvancedPage(CSettingSheet& sheet);

    void Store() override;

private:
    void OnInitPage() override;
    bool ApplyPage() override;
    void EnableLimit();

    AdvancedPageModel m_model;
};

// "COM port settings" of one port (0 to 3 for COM1 to COM4): the line
// settings of the preferences and the port's device path. Defaults puts the
// defaults into the preferences at once; OK stores the lists' choices.
class CComSettingsDlg : public CKXDialog {
public:
    static constexpr int kTemplateId = 793;
    CComSettingsDlg(wxWindow* parent, Preferences& preferences, int port);

protected:
    bool OnInitDialog() override;

private:
    // With reset the preferences get the defaults first; then each list
    // shows the stored value.
    void SelectRecordValues(bool reset);
    void OnOK(wxCommandEvent& event);

    Preferences& m_preferences;
    int m_port;
};

} // namespace kx
