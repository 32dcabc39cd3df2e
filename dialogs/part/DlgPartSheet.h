#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include <wx/xrc/xmlres.h>

#include "common/wx/KXDialog.h"
#include "common/wx/KXPropertySheet.h"
#include "dialogs/part/PartSheetState.h"

class wxButton;
class wxCommandEvent;
class wxInitDialogEvent;

// The sheet in which the user edits one part, its pages' common base, and
// the chooser of the part to edit.
namespace kx {

class CDlgPartSheet;
class CProject;
class KxProject;
class Part;

class CPartPageBase : public CKXPropertyPage {
public:
    CPartPageBase(CDlgPartSheet& sheet, const char* templateName, unsigned captionId, int templateId);

    int TemplateId() const { return m_templateId; }

    // The page's values to its defaults, and the controls with them.
    virtual void SetPageDefaults() = 0;
    // Exchanges the page's values with its controls: save takes them from
    // the controls.
    virtual void UpdateData(bool save) = 0;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // Writes the page's values; the last page has the main window drawn
    // again.
    bool OnApply() override;

protected:
    virtual void OnInitDialog() {}
    // The page's own write.
    virtual void Write() = 0;

    CDlgPartSheet& Sheet() const { return m_sheet; }
    PartSheetState& State() const;
    template <class T>
    T* Control(const char* name) const
    {
        return dynamic_cast<T*>(FindWindow(wxXmlResource::GetXRCID(name)));
    }
    void Enable(const char* name, bool enable);
    void ShowControl(const char* name, bool show);
    void SetLabel(const char* name, const std::string& text);
    void Exchange(const char* name, std::string& value, bool save);
    void Exchange(const char* name, int& value, bool save);
    // A group of radio buttons: value is the index of the one checked.
    void ExchangeRadios(std::initializer_list<const char*> names, int& value, bool save);
    void SetUnitLabels(std::initializer_list<const char*> names);
    // Runs handler after a click of a button, check box or radio button
    // of the page.
    void OnClick(const char* name, std::function<void()> handler);

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnEdit(wxCommandEvent& event);

    CDlgPartSheet& m_sheet;
    int m_templateId;
};

class CDlgPartSheet : public CKXPropertySheet {
public:
    // object: the project object of part; null for the default part
    // (editingDefaults). Every page is made at the start, General shown.
    CDlgPartSheet(Part& part, CProject* object, bool editingDefaults, std::size_t startPage, wxWindow* parent);
    ~CDlgPartSheet() override;

    PartSheetState& State() { return *m_state; }
    CPartPageBase* PageAt(std::size_t index) const;
    // The caption follows the part's name as typed.
    void UpdateCaption();
    // Shows the values of page index again, when it has a window.
    void RefreshPage(std::size_t index);

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnRestoreDefaults(wxCommandEvent& event);

    std::unique_ptr<PartSheetState> m_state;
    wxButton* m_restore = nullptr;
};

// "Choose part to edit".
class CDlgChoosePart : public CKXDialog {
public:
    CDlgChoosePart(const KxProject& project, int preselected, wxWindow* parent);
    // After OK: the part picked, -1 for none.
    int GetSelectedIndex() const { return m_selected; }

protected:
    bool OnInitDialog() override;
    bool TransferDataFromWindow() override;

private:
    void OnHelp(wxCommandEvent& event);

    const KxProject& m_project;
    int m_selected;
};

} // namespace kx
