#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>

#include <wx/xrc/xmlres.h>

#include "common/wx/KXPropertySheet.h"
#include "dialogs/operation/Operation2DSheetState.h"

class wxCommandEvent;
class wxHelpEvent;
class wxInitDialogEvent;
class wxTextCtrl;

// The sheet in which the user edits one 2D operation, and the base of its
// five pages. Unlike the sheet of 3D operations it leaves the drawing of
// operations running, keeps no change mask and offers no "Apply to chain";
// a click alone does not mark a page changed.
namespace kx {

class CDlg2DOperationSheet;
class CDlg2DGeneralPage;
class CDlg2DXYTransformPage;
class CDlg2DZSettingsPage;
class CDlg2DRoughingPage;
class CDlgOperation2DAdvancedPage;
class CProject;

class C2DOperationPageBase : public CKXPropertyPage {
public:
    C2DOperationPageBase(const wxString& templateName, unsigned captionId, CDlg2DOperationSheet& sheet);

    // The page's values to its defaults, shown.
    virtual void SetPageDefaults() = 0;
    // The page's checks: the first failure warns, false.
    virtual bool ValidatePage() { return true; }
    // Exchanges the page's values with its controls: save takes them from
    // the controls. False when a control holds no value of its kind.
    virtual bool UpdateData(bool save) = 0;

    bool TransferDataToWindow() override { return UpdateData(false); }
    bool TransferDataFromWindow() override { return UpdateData(true); }
    // The last page has the views drawn again.
    bool OnApply() override;

protected:
    // The page's window exists: fill its controls. Once, before it shows.
    virtual void OnInitDialog() {}

    CDlg2DOperationSheet& Sheet() const { return m_sheet; }
    Operation2DSheetState& State() const;
    const DisplayUnits& Units() const { return State().Units(); }
    template <class T>
    T* Control(const char* name) const
    {
        return dynamic_cast<T*>(FindWindow(wxXmlResource::GetXRCID(name)));
    }
    void SetUnitLabels(std::initializer_list<const char*> names);
    // Puts text into the field without it counting as the user's edit.
    void ShowText(const char* name, const std::string& text);
    std::string TextOf(const char* name) const;
    void ShowCheck(const char* name, bool value);
    bool CheckOf(const char* name) const;
    void EnableControl(const char* name, bool enable);

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnHelpKey(wxHelpEvent& event);

    CDlg2DOperationSheet& m_sheet;
};

class CDlg2DOperationSheet : public CKXPropertySheet {
public:
    // project: the project object of operation, null for the default
    // operation. The sheet opens on page startPage.
    CDlg2DOperationSheet(Operation2D& operation, CProject* project, wxWindow* parent, std::size_t startPage);
    ~CDlg2DOperationSheet() override;

    Operation2DSheetState& State() { return *m_state; }
    CProject* Project() const { return m_project; }
    CDlg2DGeneralPage* GeneralPage() const { return m_general; }
    CDlg2DXYTransformPage* XYTransformPage() const { return m_xy; }
    CDlg2DZSettingsPage* ZSettingsPage() const { return m_z; }
    CDlg2DRoughingPage* RoughingPage() const { return m_roughing; }
    CDlgOperation2DAdvancedPage* AdvancedPage() const { return m_advanced; }

    // The caption follows the operation's name as typed.
    void UpdateTitle(const std::string& name);
    // The help of the page shown.
    void OnHelp();

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void AddRestoreButton();
    void OnRestoreDefaults(wxCommandEvent& event);

    std::unique_ptr<Operation2DSheetState> m_state;
    CProject* m_project;
    std::size_t m_startPage;
    CDlg2DGeneralPage* m_general = nullptr;
    CDlg2DXYTransformPage* m_xy = nullptr;
    CDlg2DZSettingsPage* m_z = nullptr;
    CDlg2DRoughingPage* m_roughing = nullptr;
    CDlgOperation2DAdvancedPage* m_advanced = nullptr;
};

} // namespace kx
