// CKXPropertySheet and CKXPropertyPage: the modified flag, the ways a sheet
// ends, pages added while on screen, captions and the dialog font.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "common/wx/DialogTemplates.h"
#include "common/wx/KXPropertySheet.h"
#include "harness/GuiTest.h"

namespace {

using kx::CKXPropertySheet;
using kxtest::BookOf;
using kxtest::Click;
using kxtest::ClickTab;
using kxtest::RunModal;
using kxtest::WaitFor;

// Counts the calls the sheet makes into a page and passes them on to the base class, so the sheet
// meets a page with normal behaviour. OnSetActive is the exception: it only counts. The counters
// are never reset, so a check reads the total since the page was made.
class TestPage : public kx::CKXPropertyPage {
public:
    using CKXPropertyPage::CKXPropertyPage;

    int activated = 0;
    int applied = 0;
    int cancelled = 0;
    int finished = 0;
    bool mayLeave = true;

    void OnSetActive() override { ++activated; }
    // With mayLeave false the && stops early: the page refuses and the base class's OnKillActive
    // does not run.
    bool OnKillActive() override { return mayLeave && CKXPropertyPage::OnKillActive(); }
    bool OnApply() override
    {
        ++applied;
        return CKXPropertyPage::OnApply();
    }
    void OnCancel() override
    {
        ++cancelled;
        CKXPropertyPage::OnCancel();
    }
    bool OnWizardFinish() override
    {
        ++finished;
        return CKXPropertyPage::OnWizardFinish();
    }
};

// A sheet of the three test pages; the pages stay reachable for the checks.
struct ThreePages {
    CKXPropertySheet sheet{wxString("Sheet"), nullptr};
    // These pointers are for looking only, and nothing here deletes them. The tests still read the
    // counters after DoModal has returned, so the page objects must outlive the run of the dialog.
    TestPage* pages[3] = {new TestPage("IDD_PAGE_ONE"), new TestPage("IDD_PAGE_TWO"),
                          new TestPage("IDD_PAGE_THREE")};

    ThreePages()
    {
        // Added in array order, so pages[i] is also the sheet's page i.
        for (TestPage* page : pages)
            sheet.AddPage(page);
    }
};

wxWindow* Button(wxWindow* sheet, int id)
{
    // FindWindow searches children at every depth, so it does not matter which panel holds the
    // button.
    wxWindow* button = sheet->FindWindow(id);
    EXPECT_NE(button, nullptr) << "no button " << id;
    return button;
}

TEST(PropertySheet, PagesOnlyViewedLeaveItUnmodified)
{
    ThreePages s;
    // DoModal blocks, so the script runs from a timer inside the dialog's own event loop, once the
    // dialog is placed and drawn. A script that leaves the dialog open gets kLeftRunning as the
    // result.
    const int result = RunModal([&] { return s.sheet.DoModal(); }, [&](wxDialog& shown) {
        EXPECT_FALSE(Button(&shown, wxID_APPLY)->IsEnabled());
        ClickTab(BookOf(&shown), 1);
        EXPECT_TRUE(WaitFor([&] { return s.sheet.GetActiveIndex() == 1; }));
        Click(Button(&shown, wxID_CANCEL));
        // Click returns when the input is sent, not when it is handled. Without this wait the
        // script could end first, and RunModal would close the dialog with kLeftRunning instead of
        // wxID_CANCEL.
        EXPECT_TRUE(WaitFor([&] { return !shown.IsModal(); }));
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_FALSE(s.sheet.IsModified());
    // Opening the sheet activates page 0 by itself; page 1 got its one call from the tab click.
    EXPECT_EQ(s.pages[0]->activated, 1);
    EXPECT_EQ(s.pages[1]->activated, 1);
    EXPECT_EQ(s.pages[2]->activated, 0);
    for (TestPage* page : s.pages)
        EXPECT_EQ(page->applied, 0);
    // Cancel reaches the pages that were shown.
    EXPECT_EQ(s.pages[0]->cancelled, 1);
    EXPECT_EQ(s.pages[2]->cancelled, 0);
}

TEST(PropertySheet, OneApplyLeavesItModifiedForGood)
{
    ThreePages s;
    const int result = RunModal([&] { return s.sheet.DoModal(); }, [&](wxDialog& shown) {
        wxWindow* apply = Button(&shown, wxID_APPLY);
        s.pages[0]->SetModified();
        // Checked without a wait: SetModified on a page must enable Apply before it returns.
        EXPECT_TRUE(apply->IsEnabled());
        Click(apply);
        // The sheet's flag records that something was applied, not that something is pending, so
        // it turns true just as Apply goes back to disabled.
        EXPECT_TRUE(WaitFor([&] { return s.sheet.IsModified(); }));
        EXPECT_FALSE(apply->IsEnabled()) << "nothing left to apply";
        Click(Button(&shown, wxID_CANCEL));
        EXPECT_TRUE(WaitFor([&] { return !shown.IsModal(); }));
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(s.sheet.IsModified()) << "Cancel after Apply keeps the flag";
    // Still one: the Cancel that followed did not apply the page again.
    EXPECT_EQ(s.pages[0]->applied, 1);
    EXPECT_EQ(s.pages[1]->applied, 0) << "a page never shown is not applied";
}

TEST(PropertySheet, OkAppliesEveryPageShown)
{
    ThreePages s;
    const int result = RunModal([&] { return s.sheet.DoModal(); }, [&](wxDialog& shown) {
        // Jumps from page 0 straight to page 2, so page 1 is never shown. That is why its count
        // must stay 0 below while the other two reach 1.
        BookOf(&shown)->SetSelection(2);
        Click(Button(&shown, wxID_OK));
        EXPECT_TRUE(WaitFor([&] { return !shown.IsModal(); }));
    });
    EXPECT_EQ(result, wxID_OK);
    // No page called SetModified here. OK applies the pages shown and sets the flag even when
    // nothing was edited.
    EXPECT_TRUE(s.sheet.IsModified());
    EXPECT_EQ(s.pages[0]->applied, 1);
    EXPECT_EQ(s.pages[1]->applied, 0);
    EXPECT_EQ(s.pages[2]->applied, 1);
}

TEST(PropertySheet, APageThatMayNotBeLeftKeepsTheSheet)
{
    ThreePages s;
    s.pages[0]->mayLeave = false;
    const int result = RunModal([&] { return s.sheet.DoModal(); }, [&](wxDialog& shown) {
        // No change is expected, so there is no condition to wait for. ClickTab itself waits until
        // the button release has been seen; otherwise the next check could pass before the click
        // arrived.
        ClickTab(BookOf(&shown), 1);
        EXPECT_EQ(s.sheet.GetActiveIndex(), 0);
        // A change asked for by code needs the page's consent just as a tab click does, and false
        // reports the refusal.
        EXPECT_FALSE(s.sheet.SetActivePage(2));
        wxWindow* ok = Button(&shown, wxID_OK);
        // Waits for the release to be handled, which Click does not do. After a plain Click the
        // dialog could still be modal merely because the input was on its way.
        kxtest::ClickAtAndWait(ok, ok->GetClientRect().GetPosition() + ok->GetClientSize() / 2);
        EXPECT_TRUE(shown.IsModal()) << "OK must not close over a page that refuses";
        EXPECT_FALSE(s.sheet.IsModified());
        // The refusal is not remembered: the page is asked afresh, so the same call that failed
        // above now succeeds.
        s.pages[0]->mayLeave = true;
        EXPECT_TRUE(s.sheet.SetActivePage(2));
        EXPECT_EQ(s.pages[2]->activated, 1);
    });
    // The script leaves the sheet open on purpose, so RunModal ends it. Another value would mean
    // that the sheet had closed itself despite the refusal.
    EXPECT_EQ(result, kxtest::kLeftRunning);
    EXPECT_FALSE(s.sheet.IsModified());
}

TEST(PropertySheet, CancelOnAPageEndsTheModalLoopAtOnce)
{
    ThreePages s;
    const int result = RunModal([&] { return s.sheet.DoModal(); }, [&](wxDialog& shown) {
        s.pages[0]->OnCancel();
        // No WaitFor on purpose: the modal state must be over when OnCancel returns, before
        // another event is handled.
        EXPECT_FALSE(shown.IsModal());
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_FALSE(s.sheet.IsModified());
}

TEST(PropertySheet, WizardFinishEndsTheModalLoopAtOnce)
{
    CKXPropertySheet sheet(wxString("Wizard"), nullptr);
    sheet.SetWizardMode();
    auto* first = new TestPage("IDD_PAGE_ONE");
    auto* second = new TestPage("IDD_PAGE_TWO");
    sheet.AddPage(first);
    sheet.AddPage(second);
    const int result = RunModal([&] { return sheet.DoModal(); }, [&](wxDialog& shown) {
        wxWindow* back = Button(&shown, wxID_BACKWARD);
        wxWindow* next = Button(&shown, wxID_FORWARD);
        // Finish is the wxID_OK button in wizard mode, which is why a finished wizard returns
        // wxID_OK.
        wxWindow* finish = Button(&shown, wxID_OK);
        // On the first of two pages there is nothing to go back to and Next is offered. On the
        // last page Next gives its place to Finish.
        EXPECT_FALSE(back->IsEnabled());
        EXPECT_TRUE(next->IsShown());
        EXPECT_FALSE(finish->IsShown());
        Click(next);
        // A failed ASSERT leaves only this lambda. RunModal then closes the dialog and the checks
        // after it still run.
        ASSERT_TRUE(WaitFor([&] { return sheet.GetActiveIndex() == 1; }));
        EXPECT_TRUE(back->IsEnabled());
        EXPECT_FALSE(next->IsShown());
        ASSERT_TRUE(WaitFor([&] { return finish->IsShownOnScreen(); }));
        // Finish has only just appeared, and Click aims at a point on the screen, so the button
        // must be shown and the dialog repainted before the click is sent.
        kxtest::WaitUntilDrawn(&shown);
        Click(finish);
        // Waits for the counter and not for IsModal, so that the next line shows the loop ended
        // along with the finish call.
        EXPECT_TRUE(WaitFor([&] { return second->finished == 1; }));
        EXPECT_FALSE(shown.IsModal());
    });
    EXPECT_EQ(result, wxID_OK);
    // The first page was shown too, but only the page on which Finish was pressed is told.
    EXPECT_EQ(first->finished, 0);
    EXPECT_EQ(second->finished, 1);
}

TEST(PropertySheet, PagesAddedWhileOnScreenJoinInTheDialogFont)
{
    CKXPropertySheet sheet(wxString("Sheet"), nullptr);
    sheet.AddPage(new TestPage("IDD_PAGE_ONE"));
    RunModal([&] { return sheet.DoModal(); }, [&](wxDialog& shown) {
        auto* added = new TestPage("IDD_PAGE_THREE");
        // With the sheet on screen the page is built during this call: the book has its tab and
        // GetSheet its answer without any event handled in between.
        ASSERT_TRUE(sheet.AddPage(added));
        EXPECT_EQ(sheet.GetPageCount(), 2u);
        EXPECT_EQ(BookOf(&shown)->GetPageCount(), 2u);
        EXPECT_EQ(added->GetSheet(), &sheet);
        EXPECT_TRUE(sheet.SetActivePage(1));
        EXPECT_EQ(added->activated, 1);
        auto* label = XRCCTRL(*added, "IDC_LABEL", wxStaticText);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->GetFont() == kx::GetDialogFont());
        // The sheet grew to show the wider page whole.
        EXPECT_GE(BookOf(&shown)->GetSize().x, added->GetBestSize().x);

        // On a visible sheet a missing template is reported here, and the page is not counted. For
        // a sheet not yet shown the failure comes out of DoModal as -1.
        EXPECT_FALSE(sheet.AddPage(new TestPage("IDD_NO_SUCH_PAGE")));
        EXPECT_EQ(sheet.GetPageCount(), 2u);
    });
}

TEST(PropertySheet, EveryWindowUsesTheDialogFont)
{
    ThreePages s;
    RunModal([&] { return s.sheet.DoModal(); },
             [&](wxDialog& shown) { kxtest::ExpectDialogFontEverywhere(&shown); });
}

TEST(PropertySheet, CaptionsComeFromTheStringIdOrTheTemplate)
{
    // Its destructor takes the module out of use again, so the tests that follow get the built-in
    // texts and templates. Declared first, it outlives both sheets.
    kxtest::LanguageModuleInUse language;
    CKXPropertySheet sheet(wxString("Sheet"), nullptr);
    sheet.AddPage(new TestPage("IDD_PAGE_ONE", 64001)); // a text of the language module
    sheet.AddPage(new TestPage("IDD_PAGE_TWO"));        // the language module's template
    sheet.AddPage(new TestPage("IDD_PAGE_THREE"));      // only built in
    RunModal([&] { return sheet.DoModal(); }, [&](wxDialog& shown) {
        wxBookCtrlBase* book = BookOf(&shown);
        EXPECT_EQ(book->GetPageText(0), "Erste Seite");
        EXPECT_EQ(book->GetPageText(1), "Zwei");
        EXPECT_EQ(book->GetPageText(2), "Three");
        // The translated page names a font of its own too.
        auto* label = XRCCTRL(*sheet.GetPage(1), "IDC_LABEL", wxStaticText);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetLabel(), "Zweite Seite");
        EXPECT_TRUE(label->GetFont() == kx::GetDialogFont());
    });
    // A sheet's title can be a text id as well: 64001 gives the same text as it gave for the page
    // caption above.
    CKXPropertySheet byId(64001u, nullptr);
    byId.AddPage(new TestPage("IDD_PAGE_ONE"));
    RunModal([&] { return byId.DoModal(); },
             [&](wxDialog& shown) { EXPECT_EQ(shown.GetTitle(), "Erste Seite"); });
}

TEST(PropertySheet, MissingPageTemplateGivesNoWindow)
{
    CKXPropertySheet sheet(wxString("Sheet"), nullptr);
    sheet.AddPage(new TestPage("IDD_PAGE_ONE"));
    sheet.AddPage(new TestPage("IDD_NO_SUCH_PAGE"));
    // The count covers all tests run so far in this process and never goes down, so only its
    // difference tells whether a dialog was entered.
    const int modalsBefore = kxtest::ModalDialogsEntered();
    EXPECT_EQ(sheet.DoModal(), -1);
    EXPECT_EQ(sheet.GetHandle(), nullptr);
    EXPECT_EQ(kxtest::ModalDialogsEntered(), modalsBefore);
    EXPECT_THROW(sheet.AddPage(nullptr), std::invalid_argument);
}

TEST(PropertySheet, ModelessSheetGoesAwayWhenCancelled)
{
    // Made with new because a modeless sheet deletes itself. The last argument is the index of the
    // page to open with, given before the pages exist.
    auto* sheet = new CKXPropertySheet(wxString("Modeless"), nullptr, 1);
    auto* second = new TestPage("IDD_PAGE_TWO");
    sheet->AddPage(new TestPage("IDD_PAGE_ONE"));
    sheet->AddPage(second);
    ASSERT_TRUE(sheet->Create(nullptr));
    // Turns null when the window is destroyed. After Cancel the plain pointer may dangle, so only
    // this one is asked.
    wxWeakRef<wxWindow> alive(sheet);
    ASSERT_TRUE(kxtest::ShowAndWait(sheet));
    EXPECT_EQ(sheet->GetActiveIndex(), 1) << "the first page given";
    EXPECT_EQ(second->activated, 1);
    Click(Button(sheet, wxID_CANCEL));
    EXPECT_TRUE(WaitFor([&] { return !alive; })) << "the sheet deletes itself";
}

} // namespace
