#pragma once

#include <memory>

#include <wx/xrc/xmlres.h>

#include "common/wx/KXPropertySheet.h"
#include "dialogs/project/PreferencePages.h"

namespace kx {

class CPrefGeneralPage;
class CPrefColorsPage;
class CPrefNCOutputPage;
class CPrefWizardPage;
class CPrefAdvancedPage;

// "Preferences": the sheet of the kernel's one Preferences object. What a
// page applies is in effect at once; the Advanced page's Apply and the
// sheet's OK write the store. Cancel puts back every value the sheet edits as it was at the
// last Apply or at the opening, whichever pages were shown.
class CSettingSheet : public CKXPropertySheet {
public:
    CSettingSheet(const wxString& caption, wxWindow* parent, std::size_t startPage, Preferences& preferences,
                  bool hideWizard);

    // Runs the sheet modally and records where it was left
    // (OnDestroyStoreWindow); OK writes the preferences to the store:
    // wxID_OK or wxID_CANCEL.
    int Run();

    Preferences& GetPreferences() const { return m_preferences; }
    CPrefGeneralPage* GeneralPage() const { return m_general; }
    CPrefNCOutputPage* NCOutputPage() const { return m_ncOutput; }
    bool HasWizardPage() const { return m_wizard != nullptr; }

    // A page applied; when it is the last page with a window, the whole
    // sheet was, and Cancel returns to this state from now on.
    void PageApplied(const class CDlgPrefPage* page);
    // Cancel: the values go back once, however many pages report it.
    void Cancelled();

private:
    void OnHelp(wxCommandEvent& event);
    void OnDestroyStoreWindow();

    Preferences& m_preferences;
    PreferenceSheetState m_state;
    bool m_restored = false;
    CPrefGeneralPage* m_general;
    CPrefColorsPage* m_colors;
    CPrefNCOutputPage* m_ncOutput;
    CPrefWizardPage* m_wizard = nullptr;
    CPrefAdvancedPage* m_advanced;
};

// The base of the sheet's pages: fills its controls when first shown, and
// any change the user makes in them (not the filling itself) enables Apply.
class CDlgPrefPage : public CKXPropertyPage {
public:
    CDlgPrefPage(CSettingSheet& sheet, const wxString& templateName, unsigned captionId);

    // The page has been shown, so it has a window and takes part in Apply.
    bool IsCreated() const { return m_created; }

    void OnSetActive() override;
    bool OnKillActive() override;
    bool OnApply() override;
    void OnCancel() override;

    // Takes the controls' contents into the page's values.
    virtual void Store() {}

protected:
    CSettingSheet& Sheet() const { return m_sheet; }
    // Fills the controls once, when the page is first shown.
    virtual void OnInitPage() {}
    // Validates and applies the page's values; false keeps the sheet open.
    virtual bool ApplyPage() = 0;

    template <class T>
    T* Control(const char* name) const
    {
        return dynamic_cast<T*>(FindWindow(XRCID(name)));
    }

    CSettingSheet& m_sheet;
    Preferences& m_preferences;
    bool m_initialising = true;

private:
    void OnChange(wxCommandEvent& event);
    void OnHelpKey(wxHelpEvent& event);

    bool m_created = false;
};

} // namespace kx
