#pragma once

#include <cstddef>
#include <vector>

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/string.h>

class wxBookCtrlBase;
class wxBookCtrlEvent;
class wxCommandEvent;

// The bases of every property sheet and property page. A sheet is a dialog
// with one tab per page and OK, Cancel and Apply buttons, or, in wizard mode,
// one page at a time with Back, Next, Finish and Cancel. Pages come from
// templates (XRC panels, language module first) and, like the sheet, always
// use the dialog font.
namespace kx {

class CKXPropertySheet;

class CKXPropertyPage : public wxPanel {
public:
    // The page of template templateName. Its caption is LoadStr(captionId),
    // or, for 0, the template's own <title>.
    explicit CKXPropertyPage(const wxString& templateName, unsigned captionId = 0);

    // The sheet the page's window lies in; null while it has no window.
    CKXPropertySheet* GetSheet() const;
    const wxString& GetCaption() const { return m_caption; }
    // Says the page holds changes not applied yet: the sheet's Apply button
    // comes on while any page does.
    void SetModified(bool changed = true);

    // The page has become the visible one.
    virtual void OnSetActive();
    // The page is being left (another tab, OK, Apply, Next): false keeps it.
    // The base validates the controls and takes their values.
    virtual bool OnKillActive();
    // Takes the page's values over; the base does nothing.
    virtual void OnOK();
    // Cancel: ends the sheet's modal loop at once.
    virtual void OnCancel();
    // OK or Apply: marks the sheet modified, then OnOK; false keeps the
    // sheet open on this page.
    virtual bool OnApply();
    // Wizard Back and Next: 0 goes to the neighbouring page, -1 stays.
    virtual int OnWizardBack();
    virtual int OnWizardNext();
    // Wizard Finish: ends the sheet's modal loop at once; false keeps it.
    virtual bool OnWizardFinish();

private:
    friend class CKXPropertySheet;
    // Makes the page's window from its template inside book.
    bool MakeWindow(wxBookCtrlBase* book);

    wxString m_templateName;
    wxString m_caption;
    bool m_activated = false;
    bool m_changed = false;
};

class CKXPropertySheet : public wxDialog {
public:
    CKXPropertySheet(const wxString& caption, wxWindow* parent, std::size_t firstPage = 0);
    CKXPropertySheet(unsigned captionId, wxWindow* parent, std::size_t firstPage = 0);
    ~CKXPropertySheet() override;

    // Wizard buttons for SetWizardButtons.
    static constexpr unsigned kWizardBack = 0x1;
    static constexpr unsigned kWizardNext = 0x2;
    static constexpr unsigned kWizardFinish = 0x4;
    // Finish in Next's place, but disabled.
    static constexpr unsigned kWizardDisabledFinish = 0x8;

    // Appends page, which the sheet owns from now on (std::invalid_argument
    // for null). On a sheet already on screen the page's window is made at
    // once; when its template is in neither place the page is deleted and
    // the result is false.
    bool AddPage(CKXPropertyPage* page);
    // Takes page index out of the sheet; the caller owns it from now on.
    // A page that has a window keeps it, hidden, so that AddPage can put
    // it back as it was. Null for an index outside the list.
    CKXPropertyPage* RemovePage(std::size_t index);
    std::size_t GetPageCount() const { return m_pages.size(); }
    CKXPropertyPage* GetPage(std::size_t index) const;
    // Index of the visible page, -1 without a window.
    int GetActiveIndex() const;
    // Shows page index after the visible page agreed to be left.
    bool SetActivePage(std::size_t index);

    // True once any page was applied (OK or Apply); never false again.
    bool IsModified() const { return m_modified; }

    // One page at a time with wizard buttons; call before the window exists.
    void SetWizardMode() { m_wizard = true; }
    void SetWizardButtons(unsigned buttons);
    // The Cancel button's label.
    void SetCancelText(const wxString& text);
    // Finish as if clicked, once the current event has been handled.
    void PressFinish();
    // A Help button (wxID_HELP) beside Apply; its click is the derived
    // sheet's to handle. Call before the window exists.
    void AddHelpButton() { m_helpButton = true; }

    // Runs the sheet modally: wxID_OK (OK or Finish), wxID_CANCEL, or -1,
    // with no window, when a page's template is in neither place.
    int DoModal();
    // Shows the sheet modelessly (hidden unless show). The sheet deletes
    // itself when it is closed, so it must have been made with new. style
    // -1: a caption and, unless a wizard, a close box. False when a page's
    // template is in neither place.
    bool Create(wxWindow* parent, long style = -1, bool show = true);

    // Ends the sheet at once with result (a modeless sheet goes away).
    void EndSheet(int result);
    // Widens the sheet until every tab shows: GTK scrolls the tabs that do
    // not fit and so hides pages from the user.
    void FitAllTabs();

private:
    friend class CKXPropertyPage;

    bool MakeWindow(wxWindow* parent, long style);
    void Activate(std::size_t index);
    bool ApplyAll();
    void UpdateApplyButton();
    void OnOk(wxCommandEvent& event);
    void OnApplyButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);
    void OnBack(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);
    void OnFinish(wxCommandEvent& event);
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);

    wxString m_caption;
    wxWindow* m_ownerWindow;
    std::size_t m_firstPage;
    std::vector<CKXPropertyPage*> m_pages;
    wxBookCtrlBase* m_book = nullptr;
    bool m_modified = false;
    bool m_wizard = false;
    bool m_helpButton = false;
    bool m_modeless = false;
    bool m_ending = false;
};

} // namespace kx
