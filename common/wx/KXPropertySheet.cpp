/*
 * Builds a dialog around a book of pages and passes control between the two. The window is made
 * late, by DoModal or Create; pages added before that wait in m_pages, later ones get their window
 * at once. Position i in m_pages and in m_book means the same page, and the switching code relies
 * on it. Switching asks the old page's OnKillActive, which may refuse, then Activate runs
 * InitDialog on a first visit and OnSetActive on each. OK and Apply go through ApplyAll, and
 * closing goes through EndSheet.
 */
#include "common/wx/KXPropertySheet.h"

#include <stdexcept>

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "common/wx/ContextHelp.h"
#include "common/wx/DialogTemplates.h"
#include "common/wx/TemplatePictures.h"

namespace kx {

// ---------------------------------------------------------------------------
// CKXPropertyPage

CKXPropertyPage::CKXPropertyPage(const wxString& templateName, unsigned captionId)
    : m_templateName(templateName)
{
    // For 0 the caption stays empty, which tells MakeWindow to take it from the template.
    if (captionId != 0)
        m_caption = wxString::FromUTF8(LoadStr(captionId));
}

CKXPropertySheet* CKXPropertyPage::GetSheet() const
{
    // The page's parent is the book and the book's parent is the sheet, hence the two steps up.
    // The cast gives null when the page lies in some other window.
    if (!GetHandle() || !GetParent())
        return nullptr;
    return dynamic_cast<CKXPropertySheet*>(GetParent()->GetParent());
}

void CKXPropertyPage::SetModified(bool changed)
{
    // The flag is kept even without a sheet window; the sheet's MakeWindow ends with
    // UpdateApplyButton, which then counts it.
    m_changed = changed;
    if (CKXPropertySheet* sheet = GetSheet())
        sheet->UpdateApplyButton();
}

void CKXPropertyPage::OnSetActive() {}

bool CKXPropertyPage::OnKillActive()
{
    // When validation fails the transfer is not run, so the page's variables keep their former
    // values.
    return Validate() && TransferDataFromWindow();
}

void CKXPropertyPage::OnOK() {}

void CKXPropertyPage::OnCancel()
{
    if (CKXPropertySheet* sheet = GetSheet())
        sheet->EndSheet(wxID_CANCEL);
}

bool CKXPropertyPage::OnApply()
{
    // Set before OnOK, so IsModified is already true while the page takes its values over.
    if (CKXPropertySheet* sheet = GetSheet())
        sheet->m_modified = true;
    OnOK();
    return true;
}

int CKXPropertyPage::OnWizardBack()
{
    return 0;
}

int CKXPropertyPage::OnWizardNext()
{
    return 0;
}

bool CKXPropertyPage::OnWizardFinish()
{
    // OnFinish calls EndSheet again after the true returned here; m_ending makes that second call
    // do nothing.
    if (CKXPropertySheet* sheet = GetSheet())
        sheet->EndSheet(wxID_OK);
    return true;
}

bool CKXPropertyPage::MakeWindow(wxBookCtrlBase* book)
{
    // A page taken out of the sheet comes back with its window.
    if (GetHandle())
        return GetParent() == book && book->AddPage(this, m_caption);
    wxXmlResource* resources = FindTemplate(m_templateName, "wxPanel");
    if (!resources || !resources->LoadPanel(this, book, m_templateName))
        return false;
    // An empty caption is filled from the template's direct title child. This has to happen before
    // AddPage, which gives the book its tab text.
    if (m_caption.empty()) {
        const wxXmlNode* node = resources->GetResourceNode(m_templateName);
        for (const wxXmlNode* child = node ? node->GetChildren() : nullptr; child; child = child->GetNext())
            if (child->GetName() == "title")
                m_caption = child->GetNodeContent();
    }
    ShowTemplatePictures(this);
    ApplyDialogFont(this);
    return book->AddPage(this, m_caption);
}

// ---------------------------------------------------------------------------
// CKXPropertySheet

CKXPropertySheet::CKXPropertySheet(const wxString& caption, wxWindow* parent, std::size_t firstPage)
    : m_caption(caption), m_ownerWindow(parent), m_firstPage(firstPage)
{
    BindDialogHelp(*this);
}

CKXPropertySheet::CKXPropertySheet(unsigned captionId, wxWindow* parent, std::size_t firstPage)
    : CKXPropertySheet(wxString::FromUTF8(LoadStr(captionId)), parent, firstPage)
{
}

CKXPropertySheet::~CKXPropertySheet()
{
    // Pages with a window go with the sheet's window; the others are ours.
    for (CKXPropertyPage* page : m_pages)
        if (!page->GetHandle())
            delete page;
}

bool CKXPropertySheet::AddPage(CKXPropertyPage* page)
{
    if (!page)
        throw std::invalid_argument("CKXPropertySheet::AddPage: null page");
    // Without a book the page is only listed, and its window is made later by MakeWindow. With
    // one, the window comes first, so a page that fails never enters m_pages and the indexes stay
    // in step with the book's.
    if (m_book) {
        if (!page->MakeWindow(m_book)) {
            delete page;
            return false;
        }
        if (wxSizer* sizer = GetSizer())
            sizer->SetSizeHints(this);
    }
    m_pages.push_back(page);
    return true;
}

CKXPropertyPage* CKXPropertySheet::RemovePage(std::size_t index)
{
    if (index >= m_pages.size())
        return nullptr;
    CKXPropertyPage* page = m_pages[index];
    // Read before anything is removed, as the book's selection may change with the removal.
    const int active = GetActiveIndex();
    // Out of the list first: the book may report the new selection while
    // it removes the page.
    m_pages.erase(m_pages.begin() + static_cast<std::ptrdiff_t>(index));
    // The removed page is not asked through OnKillActive. If it was the visible one, the page the
    // book selected instead is activated here, under its index in the shortened list.
    if (m_book && page->GetHandle()) {
        m_book->RemovePage(index);
        page->Hide();
        const int now = m_book->GetSelection();
        if (active == static_cast<int>(index) && now >= 0)
            Activate(static_cast<std::size_t>(now));
    }
    return page;
}

CKXPropertyPage* CKXPropertySheet::GetPage(std::size_t index) const
{
    return index < m_pages.size() ? m_pages[index] : nullptr;
}

int CKXPropertySheet::GetActiveIndex() const
{
    return m_book ? m_book->GetSelection() : -1;
}

bool CKXPropertySheet::SetActivePage(std::size_t index)
{
    const int active = GetActiveIndex();
    if (active < 0 || index >= m_pages.size())
        return false;
    // Choosing the page already shown succeeds without asking it or activating it again.
    // ChangeSelection sends no page events, so OnKillActive and Activate are called by hand around
    // it.
    if (static_cast<std::size_t>(active) != index) {
        if (!m_pages[active]->OnKillActive())
            return false;
        m_book->ChangeSelection(index);
        Activate(index);
    }
    return true;
}

void CKXPropertySheet::SetWizardButtons(unsigned buttons)
{
    wxWindow* back = FindWindow(wxID_BACKWARD);
    wxWindow* next = FindWindow(wxID_FORWARD);
    wxWindow* finish = FindWindow(wxID_OK);
    // These buttons exist together only in a wizard that has its window; otherwise the call does
    // nothing.
    if (!m_wizard || !back || !next || !finish)
        return;
    back->Enable((buttons & kWizardBack) != 0);
    // Next and Finish share one place, so exactly one is shown. Back with Next (0x1 | 0x2 = 0x3)
    // shows Next enabled; kWizardDisabledFinish alone (0x8) shows Finish greyed and disables Back.
    const bool finishing = (buttons & (kWizardFinish | kWizardDisabledFinish)) != 0;
    next->Show(!finishing);
    next->Enable((buttons & kWizardNext) != 0);
    finish->Show(finishing);
    finish->Enable((buttons & kWizardFinish) != 0);
    SetDefaultItem(finishing ? finish : next);
    Layout();
}

void CKXPropertySheet::SetCancelText(const wxString& text)
{
    if (wxWindow* cancel = FindWindow(wxID_CANCEL))
        cancel->SetLabel(text);
}

void CKXPropertySheet::PressFinish()
{
    CallAfter([this] {
        wxCommandEvent event;
        OnFinish(event);
    });
}

int CKXPropertySheet::DoModal()
{
    // An existing window is used again, so the pages are built and the first one activated only
    // once.
    if (!GetHandle() && !MakeWindow(m_ownerWindow, -1))
        return -1;
    // Cleared for a repeated run, or EndSheet would ignore the request to close it.
    m_ending = false;
    return ShowModal();
}

bool CKXPropertySheet::Create(wxWindow* parent, long style, bool show)
{
    if (GetHandle())
        return false;
    // Set before the window is built, because activating the first page may already call EndSheet,
    // which chooses between Destroy and EndModal by this flag.
    m_modeless = true;
    if (!MakeWindow(parent, style))
        return false;
    if (show)
        Show();
    return true;
}

void CKXPropertySheet::EndSheet(int result)
{
    // Several callers may ask to end the same run, such as each page's OnCancel and then
    // OnCancelButton. The first result counts and the rest are ignored.
    if (m_ending)
        return;
    if (m_modeless) {
        m_ending = true;
        Destroy();
    } else if (IsModal()) {
        m_ending = true;
        EndModal(result);
    }
}

bool CKXPropertySheet::MakeWindow(wxWindow* parent, long style)
{
    // All templates are looked up before the dialog is created, so that a missing one leaves no
    // half-built window.
    for (CKXPropertyPage* page : m_pages)
        if (!FindTemplate(page->m_templateName, "wxPanel"))
            return false;
    if (style == -1)
        style = m_wizard ? wxCAPTION : wxDEFAULT_DIALOG_STYLE;
    if (!wxDialog::Create(parent, wxID_ANY, m_caption, wxDefaultPosition, wxDefaultSize, style))
        return false;

    if (m_wizard)
        m_book = new wxSimplebook(this, wxID_ANY);
    else
        m_book = new wxNotebook(this, wxID_ANY);
    // Pages whose window could not be made are deleted and left out, or later indexes in m_pages
    // would be one ahead of the book's.
    std::vector<CKXPropertyPage*> made;
    for (CKXPropertyPage* page : m_pages) {
        if (page->MakeWindow(m_book))
            made.push_back(page);
        else
            delete page;
    }
    m_pages = std::move(made);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_book, 1, wxEXPAND | wxALL, 7);
    if (m_wizard) {
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* back = new wxButton(this, wxID_BACKWARD, wxGetTranslation("< &Back"));
        auto* next = new wxButton(this, wxID_FORWARD, wxGetTranslation("&Next >"));
        auto* finish = new wxButton(this, wxID_OK, wxGetTranslation("&Finish"));
        auto* cancel = new wxButton(this, wxID_CANCEL);
        if (m_helpButton)
            buttons->Add(new wxButton(this, wxID_HELP), 0, wxRIGHT, 12);
        buttons->AddStretchSpacer();
        for (wxButton* button : {back, next, finish})
            buttons->Add(button, 0, wxLEFT, 5);
        buttons->Add(cancel, 0, wxLEFT, 12);
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 7);
        back->Bind(wxEVT_BUTTON, &CKXPropertySheet::OnBack, this);
        next->Bind(wxEVT_BUTTON, &CKXPropertySheet::OnNext, this);
        finish->Bind(wxEVT_BUTTON, &CKXPropertySheet::OnFinish, this);
    } else {
        auto* buttons = new wxStdDialogButtonSizer;
        auto* ok = new wxButton(this, wxID_OK);
        auto* apply = new wxButton(this, wxID_APPLY);
        buttons->AddButton(ok);
        buttons->AddButton(new wxButton(this, wxID_CANCEL));
        buttons->AddButton(apply);
        if (m_helpButton)
            buttons->AddButton(new wxButton(this, wxID_HELP));
        buttons->Realize();
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 7);
        ok->SetDefault();
        ok->Bind(wxEVT_BUTTON, &CKXPropertySheet::OnOk, this);
        apply->Bind(wxEVT_BUTTON, &CKXPropertySheet::OnApplyButton, this);
        // Bound after the pages were added, so filling the notebook does not reach the handlers.
        // The wizard's book needs neither: its pages change by ChangeSelection.
        m_book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &CKXPropertySheet::OnPageChanging, this);
        m_book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CKXPropertySheet::OnPageChanged, this);
    }
    // Cancel, Escape and the close box all arrive as wxID_CANCEL.
    Bind(wxEVT_BUTTON, &CKXPropertySheet::OnCancelButton, this, wxID_CANCEL);
    SetSizer(sizer);
    // The font comes before the size hints, since they are computed from the controls' measures.
    ApplyDialogFont(this);
    sizer->SetSizeHints(this);
    CentreOnParent();

    if (!m_pages.empty()) {
        // A first page outside the list falls back to 0: asking for page 5 of 3 opens page 0.
        const std::size_t first = m_firstPage < m_pages.size() ? m_firstPage : 0;
        m_book->ChangeSelection(first);
        Activate(first);
    }
    UpdateApplyButton();
    return true;
}

void CKXPropertySheet::Activate(std::size_t index)
{
    CKXPropertyPage* page = m_pages[index];
    if (m_wizard) {
        // Default buttons by position: of three pages, index 0 gets Next, index 1 Back and Next,
        // index 2 Back and Finish. OnSetActive runs later, so a page can replace them with its own
        // SetWizardButtons call.
        SetWizardButtons((index > 0 ? kWizardBack : 0) |
                         (index + 1 < m_pages.size() ? kWizardNext : kWizardFinish));
        SetTitle(page->GetCaption().empty() ? m_caption : page->GetCaption());
    }
    // InitDialog runs on the first visit only; running it again would load the controls anew over
    // what the user entered. The flag also tells ApplyAll and OnCancelButton which pages were ever
    // opened.
    if (!page->m_activated) {
        page->m_activated = true;
        page->InitDialog();
    }
    page->OnSetActive();
}

bool CKXPropertySheet::ApplyAll()
{
    // Only the visible page is asked here; the others agreed when the user left them.
    const int active = GetActiveIndex();
    if (active >= 0 && !m_pages[active]->OnKillActive())
        return false;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        CKXPropertyPage* page = m_pages[i];
        // Pages never opened are skipped, as their controls were never filled. If page 2 refuses
        // after page 0 applied, page 0 stays applied, page 2 is shown and the changed flags
        // remain, so Apply stays as it was.
        if (page->m_activated && !page->OnApply()) {
            if (static_cast<int>(i) != active) {
                m_book->ChangeSelection(i);
                Activate(i);
            }
            return false;
        }
    }
    for (CKXPropertyPage* page : m_pages)
        page->m_changed = false;
    UpdateApplyButton();
    return true;
}

void CKXPropertySheet::UpdateApplyButton()
{
    wxWindow* apply = FindWindow(wxID_APPLY);
    // A wizard has no Apply button, and before the window is made there is none either.
    if (!apply)
        return;
    bool changed = false;
    for (const CKXPropertyPage* page : m_pages)
        changed = changed || page->m_changed;
    apply->Enable(changed);
}

void CKXPropertySheet::OnOk(wxCommandEvent&)
{
    if (ApplyAll())
        EndSheet(wxID_OK);
}

void CKXPropertySheet::OnApplyButton(wxCommandEvent&)
{
    ApplyAll();
}

void CKXPropertySheet::OnCancelButton(wxCommandEvent&)
{
    // Each opened page gets its OnCancel, though the base version already ends the sheet at the
    // first. The EndSheet below covers sheets where no page did so.
    for (CKXPropertyPage* page : m_pages)
        if (page->m_activated)
            page->OnCancel();
    EndSheet(wxID_CANCEL);
}

void CKXPropertySheet::OnBack(wxCommandEvent&)
{
    const int active = GetActiveIndex();
    // The tests run in order: a page answering -1 is not validated. Going back also needs
    // OnKillActive to agree.
    if (active <= 0 || m_pages[active]->OnWizardBack() == -1 || !m_pages[active]->OnKillActive())
        return;
    m_book->ChangeSelection(active - 1);
    Activate(active - 1);
}

void CKXPropertySheet::OnNext(wxCommandEvent&)
{
    // The page's Next may append the pages that follow it.
    const int active = GetActiveIndex();
    if (active < 0)
        return;
    CKXPropertyPage* page = m_pages[active];
    // The page count is compared after OnWizardNext, so pages appended there count: with one page,
    // active 0 gives 1 >= 1 and stays, but after one is added 1 >= 2 fails and the wizard moves
    // on.
    if (page->OnWizardNext() == -1 || !page->OnKillActive() ||
        static_cast<std::size_t>(active) + 1 >= m_pages.size())
        return;
    m_book->ChangeSelection(active + 1);
    Activate(active + 1);
}

void CKXPropertySheet::OnFinish(wxCommandEvent&)
{
    const int active = GetActiveIndex();
    // Finish asks only the visible page's OnWizardFinish; neither OnKillActive nor OnApply is
    // called from here.
    if (active >= 0 && m_pages[active]->OnWizardFinish())
        EndSheet(wxID_OK);
}

void CKXPropertySheet::OnPageChanging(wxBookCtrlEvent& event)
{
    const int old = event.GetOldSelection();
    // Book events travel up from child windows, so a notebook inside a page may arrive here too;
    // its indexes do not refer to m_pages and it is let through.
    if (event.GetEventObject() == m_book && old >= 0 && static_cast<std::size_t>(old) < m_pages.size() &&
        !m_pages[old]->OnKillActive())
        event.Veto();
    else
        event.Skip();
}

void CKXPropertySheet::OnPageChanged(wxBookCtrlEvent& event)
{
    event.Skip();
    // The upper bound matters during AddPage, when the book holds the new page before m_pages
    // does.
    if (event.GetEventObject() == m_book && event.GetSelection() >= 0 &&
        static_cast<std::size_t>(event.GetSelection()) < m_pages.size())
        Activate(event.GetSelection());
}

void CKXPropertySheet::FitAllTabs()
{
    if (!m_book)
        return;
    constexpr int kTabPadding = 48;
    int tabs = 0;
    for (std::size_t i = 0; i < m_book->GetPageCount(); ++i)
        tabs += m_book->GetTextExtent(m_book->GetPageText(i)).x + kTabPadding;
    // Texts of 60, 80 and 100 pixels need 240 + 3 * 48 = 384; a book 300 wide lacks 84, and the
    // sheet grows by that much. The minimum size is raised too, so the user cannot shrink it below
    // this width.
    const int missing = tabs - m_book->GetClientSize().x;
    if (missing > 0) {
        const wxSize size = GetSize() + wxSize(missing, 0);
        SetMinSize(size);
        SetSize(size);
    }
}

} // namespace kx
