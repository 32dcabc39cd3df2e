/*
 * Runs the preferences sheet and gives its pages their common life cycle. A page fills its
 * controls on first activation, stores them when left or applied, and then applies its values
 * through ApplyPage. The sheet keeps a restore state beside the live preferences: pages report to
 * PageApplied, which may renew that state, and to Cancelled, which puts it back. Page constructors
 * already ask the sheet for its preferences, so that member must be initialised before the pages
 * are made.
 */
#include "dialogs/project/SettingSheet.h"

#include <wx/button.h>

#include "dialogs/project/PrefPages.h"
#include "kernel/KxKernelApp.h"

namespace kx {

// ------------------------------------------------------------------ sheet

CSettingSheet::CSettingSheet(const wxString& caption, wxWindow* parent, std::size_t startPage,
                             Preferences& preferences, bool hideWizard)
    : CKXPropertySheet(caption, parent, startPage), m_preferences(preferences), m_state(preferences),
      m_general(new CPrefGeneralPage(*this)), m_colors(new CPrefColorsPage(*this)),
      m_ncOutput(new CPrefNCOutputPage(*this)), m_advanced(new CPrefAdvancedPage(*this))
{
    AddPage(m_general);
    AddPage(m_colors);
    AddPage(m_ncOutput);
    if (!hideWizard) {
        m_wizard = new CPrefWizardPage(*this);
        AddPage(m_wizard);
    }
    // Advanced is added last with or without the wizard page, and PageApplied goes by this order.
    AddPage(m_advanced);
    AddHelpButton();
    Bind(wxEVT_BUTTON, &CSettingSheet::OnHelp, this, wxID_HELP);
}

int CSettingSheet::Run()
{
    const int result = DoModal();
    // The position can be read only while the window still exists.
    if (GetHandle())
        OnDestroyStoreWindow();
    // What OK applied reaches the store at once, so that a program started
    // beside this one (a batch run) works with it, not with the settings of
    // the last exit.
    if (result == wxID_OK)
        m_preferences.Save();
    return result;
}

void CSettingSheet::OnDestroyStoreWindow()
{
    const wxPoint corner = GetScreenPosition();
    m_preferences.StoreDialogStartPosition(corner.x, corner.y);
}

void CSettingSheet::PageApplied(const CDlgPrefPage* page)
{
    // Searches from the back for the last page that was shown. If only the first and third were,
    // the third page's report renews the restore state and the first one's does not.
    for (std::size_t i = GetPageCount(); i-- > 0;) {
        const auto* last = dynamic_cast<const CDlgPrefPage*>(GetPage(i));
        if (last && last->IsCreated()) {
            if (last == page)
                m_state.Applied();
            return;
        }
    }
}

void CSettingSheet::Cancelled()
{
    if (m_restored)
        return;
    m_restored = true;
    m_state.Restore();
}

void CSettingSheet::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, PreferencesHelpTopic(GetActiveIndex()));
}

// ------------------------------------------------------------------- page

CDlgPrefPage::CDlgPrefPage(CSettingSheet& sheet, const wxString& templateName, unsigned captionId)
    : CKXPropertyPage(templateName, captionId), m_sheet(sheet), m_preferences(sheet.GetPreferences())
{
    // Command events travel up from the controls to the page, so one binding per type covers them
    // all.
    for (const auto& type : {wxEVT_BUTTON, wxEVT_CHECKBOX, wxEVT_RADIOBUTTON, wxEVT_CHOICE, wxEVT_TEXT})
        Bind(type, &CDlgPrefPage::OnChange, this);
    Bind(wxEVT_HELP, &CDlgPrefPage::OnHelpKey, this);
}

void CDlgPrefPage::OnSetActive()
{
    if (!m_created) {
        m_created = true;
        // Filling the controls can send change events; the flag keeps OnChange from taking them
        // for the user's edits.
        m_initialising = true;
        OnInitPage();
    }
    m_initialising = false;
}

bool CDlgPrefPage::OnKillActive()
{
    Store();
    return true;
}

bool CDlgPrefPage::OnApply()
{
    // Store comes first because ApplyPage works on the page's stored values. A refused page
    // returns before reporting, so the restore state is not renewed by it.
    Store();
    if (!ApplyPage())
        return false;
    m_sheet.PageApplied(this);
    return CKXPropertyPage::OnApply();
}

void CDlgPrefPage::OnCancel()
{
    m_sheet.Cancelled();
    CKXPropertyPage::OnCancel();
}

void CDlgPrefPage::OnChange(wxCommandEvent& event)
{
    // Skipping lets other handlers of the same event still run.
    event.Skip();
    if (!m_initialising)
        SetModified(true);
}

void CDlgPrefPage::OnHelpKey(wxHelpEvent&)
{
    // The help key is turned into a press of the Help button, so both end in the sheet's OnHelp.
    wxCommandEvent help(wxEVT_BUTTON, wxID_HELP);
    m_sheet.ProcessWindowEvent(help);
}

} // namespace kx
