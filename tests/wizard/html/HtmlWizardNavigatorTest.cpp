// The HTML wizard's navigator: the page list and what the window shows and
// offers for it, and the delivery of the seven events to both sides.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "HtmlWizardRecorders.h"
#include "common/FileBase.h"
#include "common/RunInputs.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "wizard/html/KxHtmlWizardLoader.h"

namespace kxtest {
namespace {

using Strings = std::vector<std::string>;

// Runs a navigator against a recording window and browser. What they are told to do ends up as
// lines in rig.log, so a test compares the whole sequence of effects and not just the final state.
class Navigator : public ::testing::Test {
protected:
    // pages "p0".."p<n-1>", page current shown; the log emptied.
    void Pages(int n, int current)
    {
        // Adding pages does not show one, so with a current of -1 the list is filled while no page
        // is on display.
        for (int i = 0; i < n; ++i)
            rig.navigator->AddPage("p" + std::to_string(i));
        if (current >= 0)
            rig.navigator->SetCurrentPage(current);
        // Drops the lines the preparation caused, so that the test sees those of its own
        // operation.
        Take(rig.log);
    }
    Strings PageList() const
    {
        Strings pages;
        // The index stays within the page count, which is why the result of GetPage can be
        // dereferenced unchecked.
        for (int i = 0; i < rig.navigator->GetPageCount(); ++i)
            pages.push_back(*rig.navigator->GetPage(i));
        return pages;
    }

    // Declared before rig and so destroyed after it: message boxes still have a receiver while the
    // navigator goes.
    ScriptedUserInterface ui;
    WizardRig rig;
};

TEST_F(Navigator, PageListOperationsMoveTheCurrentPageAndRefreshTheWindow)
{
    // One operation on a list of pages "p0", "p1" and so on, with its result, the list and current
    // index afterwards, and the log lines it must cause. An operation that fails has an empty log.
    struct Case {
        const char* what;
        int pages, current;
        std::function<bool(CKxHtmlWizardNavigator&)> operation;
        bool result;
        Strings list;
        int currentAfter;
        Strings log;
    };
    // "buttons 1/2 next same" means current index 1 of 2 pages, with Next left as it was.
    // Inserting needs index + copies to be at most the page count: 1 + 2 fits three pages but not
    // two. When a removal changes the page on display there are two button lines, one from showing
    // the page with Next off and one from the refresh after the removal. A current index below 0
    // shows about:blank and sets no caption.
    const Case cases[] = {
        {"add keeps Next as it is", 1, 0, [](auto& n) { return n.AddPage("new"); }, true, {"p0", "new"}, 0,
         {"buttons 0/2 next same"}},
        {"insert at the end fails: it never appends", 2, 0, [](auto& n) { return n.InsertPages(2, "x", 1); }, false,
         {"p0", "p1"}, 0, {}},
        {"insert into an empty list fails", 0, -1, [](auto& n) { return n.InsertPages(0, "x", 1); }, false, {}, -1,
         {}},
        {"insert before the current page keeps it on display", 1, 0, [](auto& n) { return n.InsertPages(0, "x", 1); },
         true, {"x", "p0"}, 1, {"buttons 1/2 next same"}},
        {"insert copies after the current page", 3, 0, [](auto& n) { return n.InsertPages(1, "x", 2); }, true,
         {"p0", "x", "x", "p1", "p2"}, 0, {"buttons 0/5 next same"}},
        {"insert needs index + copies pages", 2, 0, [](auto& n) { return n.InsertPages(1, "x", 2); }, false,
         {"p0", "p1"}, 0, {}},
        {"negative insert index", 2, 0, [](auto& n) { return n.InsertPages(-1, "x", 1); }, false, {"p0", "p1"}, 0,
         {}},
        {"no copies", 2, 0, [](auto& n) { return n.InsertPages(0, "x", 0); }, false, {"p0", "p1"}, 0, {}},
        {"removing the current last of three shows the second", 3, 2,
         [](auto& n) { return n.RemovePages(2, 1); }, true, {"p0", "p1"}, 1,
         {"navigate p1", "caption Title of p1", "buttons 1/2 next off", "buttons 1/2 next same"}},
        {"removing the block holding current near the end leaves -2", 4, 1,
         [](auto& n) { return n.RemovePages(0, 3); }, true, {"p3"}, -2,
         {"navigate about:blank", "buttons -2/1 next off", "buttons -2/1 next same"}},
        {"removing pages before current moves it back", 4, 3, [](auto& n) { return n.RemovePages(0, 2); }, true,
         {"p2", "p3"}, 1,
         {"navigate p3", "caption Title of p3", "buttons 1/2 next off", "buttons 1/2 next same"}},
        {"removing the current page in the middle shows the next one", 4, 1,
         [](auto& n) { return n.RemovePages(1, 1); }, true, {"p0", "p2", "p3"}, 1,
         {"navigate p2", "caption Title of p2", "buttons 1/3 next off", "buttons 1/3 next same"}},
        {"removing after current shows nothing anew", 3, 0, [](auto& n) { return n.RemovePages(1, 2); }, true,
         {"p0"}, 0, {"buttons 0/1 next same"}},
        {"removing beyond the list fails", 2, 0, [](auto& n) { return n.RemovePages(1, 2); }, false, {"p0", "p1"}, 0,
         {}},
        {"negative remove index", 2, 0, [](auto& n) { return n.RemovePages(-1, 1); }, false, {"p0", "p1"}, 0, {}},
        {"negative remove count", 2, 0, [](auto& n) { return n.RemovePages(0, -1); }, false, {"p0", "p1"}, 0, {}},
        {"remove all shows nothing", 2, 1, [](auto& n) { return n.RemoveAllPages(); }, true, {}, -1,
         {"navigate about:blank", "buttons -1/0 next off"}},
        {"set current shows the page with Next off", 3, 0, [](auto& n) { return n.SetCurrentPage(2); }, true,
         {"p0", "p1", "p2"}, 2, {"navigate p2", "caption Title of p2", "buttons 2/3 next off"}},
        {"set current out of range changes nothing", 3, 0, [](auto& n) { return n.SetCurrentPage(3); }, false,
         {"p0", "p1", "p2"}, 0, {}},
        {"enable Next", 2, 0, [](auto& n) { return n.EnableNext(true); }, true, {"p0", "p1"}, 0,
         {"buttons 0/2 next on"}},
    };
    for (const Case& c : cases) {
        // The cases share one navigator, so each starts by clearing what the last one left. The
        // lines this logs are dropped in Pages.
        rig.navigator->RemoveAllPages();
        Pages(c.pages, c.current);
        EXPECT_EQ(c.operation(*rig.navigator), c.result) << c.what;
        EXPECT_EQ(PageList(), c.list) << c.what;
        EXPECT_EQ(rig.navigator->GetCurrentPage(), c.currentAfter) << c.what;
        EXPECT_EQ(Take(rig.log), c.log) << c.what;
    }
}

TEST_F(Navigator, APageTheViewCannotOpenShowsBlankAndKeepsTheCaption)
{
    // Makes the view refuse p1; p0, shown first, still opens.
    rig.browser.refuse.insert("p1");
    Pages(2, 0);
    // The move succeeds even though the view refuses the page: the current index becomes 1, as the
    // button line shows, and only the display falls back.
    EXPECT_TRUE(rig.navigator->SetCurrentPage(1));
    EXPECT_EQ(Take(rig.log), (Strings{"navigate p1", "navigate about:blank", "buttons 1/2 next off"}));
}

// A page file that is a pipe, a device or larger than any page is named in
// an error and never given to the view, which would wait on it or fill the
// memory; the window shows a blank page instead.
TEST_F(Navigator, APageThatIsNoRegularFileOrTooLargeIsNamedAndNeverOpened)
{
    TempDir dir;
    const std::string good = (dir / "good.htm").string();
    const std::string pipe = (dir / "pipe.htm").string();
    const std::string huge = (dir / "huge.htm").string();
    WriteFileBytes(good, "<html><title>Good</title></html>");
    // Opening a pipe for reading waits until somebody writes to it, so a navigator that tried
    // would hang this test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    WriteFileBytes(huge, "<html>");
    // 17 * 1048576 = 17825792 bytes. Growing the file by its size alone avoids writing that much
    // data.
    std::filesystem::resize_file(huge, std::uintmax_t(17) << 20);
    // None of the three is shown yet, so a file is judged when its page becomes current and not
    // when it is added.
    for (const std::string& page : {good, pipe, huge})
        rig.navigator->AddPage(page);
    Take(rig.log);
    // page refers to the strings above and copies nothing.
    const struct {
        int index;
        const std::string& page;
        const char* reason; // empty: the page is opened
    } cases[] = {
        {0, good, ""},
        {1, pipe, "not a regular file"},
        {2, huge, "larger than the program reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // Boxes add up over the cases, so each case compares with the number before its own step.
        const std::size_t shown = ui.shown().size();
        // True for the refused files as well: the page becomes current although its content is not
        // shown.
        ASSERT_TRUE(rig.navigator->SetCurrentPage(c.index));
        const Strings log = Take(rig.log);
        ASSERT_FALSE(log.empty());
        if (*c.reason == '\0') {
            // The regular file goes straight to the view, and no box appears for it.
            EXPECT_EQ(log[0], "navigate " + c.page);
            EXPECT_EQ(ui.shown().size(), shown);
            continue;
        }
        // Being the first line, it shows that the view was not given the file's path before the
        // blank page.
        EXPECT_EQ(log[0], "navigate about:blank");
        ASSERT_EQ(ui.shown().size(), shown + 1);
        // The box must name both the file and the reason, so that the user can tell which page is
        // at fault.
        EXPECT_NE(ui.shown().back().text.find(c.page), std::string::npos) << ui.shown().back().text;
        EXPECT_NE(ui.shown().back().text.find(c.reason), std::string::npos) << ui.shown().back().text;
        EXPECT_TRUE(ui.shown().back().style & kMsgIconError);
    }
}

TEST_F(Navigator, PageHandlersGoWheneverAnotherPageIsShown)
{
    RecordingHandler handler(rig.log, "page next");
    Pages(2, 0);
    rig.navigator->SetPageHandler(Wizard_OnNext, &handler);
    // The recorder counts from 0, so 1 is the one reference held by the navigator's slot.
    EXPECT_EQ(handler.references, 1u);
    // Moving to p1 empties the page side's slots and gives the reference back.
    rig.navigator->SetCurrentPage(1);
    EXPECT_EQ(handler.references, 0u);
    EXPECT_EQ(rig.navigator->GetPageHandler(Wizard_OnNext), nullptr);
}

TEST_F(Navigator, HandlerSlotsTakeOnlyAnEventAndAnObject)
{
    RecordingHandler first(rig.log, "first"), second(rig.log, "second");
    rig.navigator->SetScriptHandler(Wizard_OnFinish, &first);
    // The seven events are numbered 0 to 6, so 7 is the first number past the end. It and -1 are
    // ignored without taking a reference, as the count of 0 below confirms.
    rig.navigator->SetScriptHandler(7, &second);
    rig.navigator->SetScriptHandler(-1, &second);
    // A null object does not clear the slot: the first handler stays in place. Slots are emptied
    // by the release calls or by binding the host again.
    rig.navigator->SetScriptHandler(Wizard_OnFinish, nullptr);
    EXPECT_EQ(rig.navigator->GetScriptHandler(Wizard_OnFinish), &first);
    EXPECT_EQ(rig.navigator->GetScriptHandler(7), nullptr);
    EXPECT_EQ(second.references, 0u);
    // Replacing a handler releases the old one and takes a reference on the new one.
    rig.navigator->SetScriptHandler(Wizard_OnFinish, &second);
    EXPECT_EQ(first.references, 0u);
    EXPECT_EQ(second.references, 1u);
    // Binding the host again lets the script side's handlers go.
    rig.navigator->SetScriptEnabler(nullptr);
    EXPECT_EQ(second.references, 0u);
}

// Every button with a handler object on the script side and the page's
// function on the page side: what runs, in which order, and what follows.
TEST_F(Navigator, EventsReachTheScriptSideThenThePageSideThenMove)
{
    struct Case {
        const char* what;
        int pages, current;
        // Pointer to the button's method, so that one loop can press each of them.
        bool (CKxHtmlWizardNavigator::*button)();
        int event;
        Strings log;
        int currentAfter;
    };
    // The start cases have no page on display, so just the script side hears them. With two pages,
    // start shows page 0; with one, it asks the window to close, which in turn fires the close
    // event. Next on index 1 of 2 does the same after both sides have had their turn. Finish and
    // cancel send no WM_CLOSE here: they deliver their event and leave the current page alone.
    const Case cases[] = {
        {"start with two pages shows page 0", 2, -1, &CKxHtmlWizardNavigator::OnStart, Wizard_OnStart,
         {"script Wizard_OnStart", "navigate p0", "caption Title of p0", "buttons 0/2 next off"}, 0},
        {"start with one page closes the wizard", 1, -1, &CKxHtmlWizardNavigator::OnStart, Wizard_OnStart,
         {"script Wizard_OnStart", "WM_CLOSE", "script Wizard_OnClose"}, -1},
        {"next moves on", 3, 1, &CKxHtmlWizardNavigator::OnNext, Wizard_OnNext,
         {"script Wizard_OnNext", "page Wizard_OnNext", "navigate p2", "caption Title of p2", "buttons 2/3 next off"},
         2},
        {"next on the last page closes", 2, 1, &CKxHtmlWizardNavigator::OnNext, Wizard_OnNext,
         {"script Wizard_OnNext", "page Wizard_OnNext", "WM_CLOSE", "script Wizard_OnClose", "page Wizard_OnClose"},
         1},
        {"back moves back", 3, 2, &CKxHtmlWizardNavigator::OnPrevious, Wizard_OnPrevious,
         {"script Wizard_OnPrevious", "page Wizard_OnPrevious", "navigate p1", "caption Title of p1",
          "buttons 1/3 next off"},
         1},
        {"back on the first page stays", 2, 0, &CKxHtmlWizardNavigator::OnPrevious, Wizard_OnPrevious,
         {"script Wizard_OnPrevious", "page Wizard_OnPrevious"}, 0},
        {"finish", 2, 1, &CKxHtmlWizardNavigator::OnFinish, Wizard_OnFinish,
         {"script Wizard_OnFinish", "page Wizard_OnFinish"}, 1},
        {"cancel", 2, 0, &CKxHtmlWizardNavigator::OnCancel, Wizard_OnCancel,
         {"script Wizard_OnCancel", "page Wizard_OnCancel"}, 0},
        {"close", 2, 0, &CKxHtmlWizardNavigator::OnClose, Wizard_OnClose,
         {"script Wizard_OnClose", "page Wizard_OnClose"}, 0},
        {"help handled gives no help topic", 2, 0, &CKxHtmlWizardNavigator::OnHelp, Wizard_OnHelp,
         {"script Wizard_OnHelp", "page Wizard_OnHelp"}, 0},
    };
    for (const Case& c : cases) {
        rig.navigator->RemoveAllPages();
        Pages(c.pages, c.current);
        // Each page gets a function for each event, so the page side can answer whichever page is
        // on display.
        RecordingBrowser::Page functions;
        for (int event = 0; event < kWizardEventCount; ++event)
            functions.functions.insert(WizardEventName(event));
        // The page functions run on the page shown when the event came.
        for (int i = 0; i < c.pages; ++i)
            rig.browser.pages["p" + std::to_string(i)] = functions;
        // Held by pointer so that the handlers keep their addresses while the vector grows; the
        // navigator's slots point to them.
        std::vector<std::unique_ptr<RecordingHandler>> handlers;
        for (int event = 0; event < kWizardEventCount; ++event) {
            handlers.push_back(std::make_unique<RecordingHandler>(rig.log, std::string("script ") +
                                                                               WizardEventName(event)));
            rig.navigator->SetScriptHandler(event, handlers.back().get());
        }
        // Delivery, move and any closing are all done when the button's method returns, so the log
        // can be compared at once.
        EXPECT_TRUE((rig.navigator->*c.button)()) << c.what;
        EXPECT_EQ(Take(rig.log), c.log) << c.what;
        EXPECT_EQ(rig.navigator->GetCurrentPage(), c.currentAfter) << c.what;
        // The handlers are destroyed at the end of this round, so the navigator must let them go
        // before that.
        rig.navigator->ReleaseScriptHandlers();
        // Some cases close the window; the next one needs it open again.
        rig.dialog->Show();
    }
    // None of the deliveries above may have raised an error box.
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(Navigator, FinishReleasesPageThenScriptHandlersAndCloseOnlyTheScripts)
{
    Pages(2, 1);
    RecordingHandler script(rig.log, "script"), page(rig.log, "page");
    // The handlers sit on the help event, which none of the three buttons fires. They are
    // therefore released by the button's own cleanup without having run.
    const auto set = [&] {
        rig.navigator->SetScriptHandler(Wizard_OnHelp, &script);
        rig.navigator->SetPageHandler(Wizard_OnHelp, &page);
    };
    struct Case {
        bool (CKxHtmlWizardNavigator::*button)();
        bool pageKept;
    };
    // Finish and cancel empty both sides. Close empties the script side and leaves the page's
    // handler with its one reference.
    for (const auto& [button, pageKept] : {Case{&CKxHtmlWizardNavigator::OnFinish, false},
                                            Case{&CKxHtmlWizardNavigator::OnCancel, false},
                                            Case{&CKxHtmlWizardNavigator::OnClose, true}}) {
        set();
        (rig.navigator->*button)();
        EXPECT_EQ(script.references, 0u);
        EXPECT_EQ(page.references, pageKept ? 1u : 0u);
        // Needed after the close case: the rig outlives this test's handlers, so a slot still
        // filled would point to a destroyed object.
        rig.navigator->ReleasePageHandlers();
    }
}

TEST_F(Navigator, AHandlerObjectRunsInsteadOfTheNamedFunction)
{
    Pages(2, 0);
    // The page has a function for the same event, so the log shows which of the two was chosen.
    rig.browser.pages["p0"].functions = {"Wizard_OnPrevious"};
    RecordingHandler page(rig.log, "page handler");
    rig.navigator->SetPageHandler(Wizard_OnPrevious, &page);
    EXPECT_EQ(rig.navigator->FirePageEvent(Wizard_OnPrevious), CKxHtmlWizardNavigator::Delivery::Handled);
    // One line: the object replaces the named function and does not run in addition to it.
    EXPECT_EQ(Take(rig.log), Strings{"page handler"});
    rig.navigator->ReleasePageHandlers();
    // With the slot empty, the delivery falls back to the page's function of the event's name.
    EXPECT_EQ(rig.navigator->FirePageEvent(Wizard_OnPrevious), CKxHtmlWizardNavigator::Delivery::Handled);
    EXPECT_EQ(Take(rig.log), Strings{"page Wizard_OnPrevious"});
    // Neither an object nor a function exists for this event. The number 7 below is no event at
    // all and gives the same answer.
    EXPECT_EQ(rig.navigator->FirePageEvent(Wizard_OnNext), CKxHtmlWizardNavigator::Delivery::NotHandled);
    EXPECT_EQ(rig.navigator->FirePageEvent(7), CKxHtmlWizardNavigator::Delivery::NotHandled);
    EXPECT_TRUE(rig.log.empty());
}

TEST_F(Navigator, HelpWithNobodyHandlingItOpensTheWizardsHelpTopic)
{
    // No handler and no page function is set up, so both sides leave the help event unhandled.
    Pages(1, 0);
    EXPECT_TRUE(rig.navigator->OnHelp());
    // The help topic is the fallback; when a side handles the event, as in the button table above,
    // no such line appears.
    EXPECT_EQ(Take(rig.log), Strings{"help 105"});
}

// A failing handler or page function: an error box with its error, and
// the event stops there (no other side, no move).
TEST_F(Navigator, AFailureIsShownAndTheEventGoesNoFurther)
{
    Pages(3, 0);
    // The name goes into both sets: the page has the function, and calling it fails.
    rig.browser.pages["p0"].functions = {"Wizard_OnNext"};
    rig.browser.pages["p0"].failing = {"Wizard_OnNext"};
    // False tells the caller that the event was broken off. A page follows p0, so without the
    // failure the wizard would have moved on.
    EXPECT_FALSE(rig.navigator->OnNext());
    EXPECT_EQ(Take(rig.log), Strings{"page Wizard_OnNext"});
    EXPECT_EQ(rig.navigator->GetCurrentPage(), 0);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, "page error in Wizard_OnNext");
    EXPECT_TRUE(ui.shown()[0].style & kMsgIconError);

    // The last argument makes this handler fail when it is invoked.
    RecordingHandler failing(rig.log, "script next", true);
    rig.navigator->SetScriptHandler(Wizard_OnNext, &failing);
    EXPECT_FALSE(rig.navigator->OnNext());
    // The page's function is still there but is not reached, because the script side comes first
    // and its failure ends the event.
    EXPECT_EQ(Take(rig.log), Strings{"script next"});
    EXPECT_EQ(rig.navigator->GetCurrentPage(), 0);
    // The second box joins the first, so the new error is at index 1.
    ASSERT_EQ(ui.shown().size(), 2u);
    EXPECT_NE(ui.shown()[1].text.find("boom"), std::string::npos) << ui.shown()[1].text;
    // The handler is a local of this test and must leave the slot before it is destroyed.
    rig.navigator->ReleaseScriptHandlers();
}

TEST_F(Navigator, WithoutHostOrWindowNothingIsDelivered)
{
    // The handler outlives the navigator, which releases it as it goes.
    RecordingHandler handler(rig.log, "handler");
    CKxHtmlWizardNavigator alone;
    alone.SetScriptHandler(Wizard_OnNext, &handler);
    alone.SetPageHandler(Wizard_OnNext, &handler);
    // The slot is filled, yet without a host the script handler is not invoked; the page side
    // likewise needs a window.
    EXPECT_EQ(alone.FireScriptEvent(Wizard_OnNext), CKxHtmlWizardNavigator::Delivery::NotHandled);
    EXPECT_EQ(alone.FirePageEvent(Wizard_OnNext), CKxHtmlWizardNavigator::Delivery::NotHandled);
    // Enabling Next is a matter of the window, so it fails without one. Adding pages and choosing
    // the current one work on the list alone and succeed.
    EXPECT_FALSE(alone.EnableNext(true));
    alone.AddPage("a");
    alone.AddPage("b");
    EXPECT_TRUE(alone.SetCurrentPage(1));
    // Without a window the command has nowhere to go and does nothing.
    alone.Copy();
    EXPECT_TRUE(rig.log.empty());
}

TEST_F(Navigator, ClipboardCommandsGoToTheView)
{
    rig.navigator->Copy();
    rig.navigator->Cut();
    rig.navigator->Paste();
    EXPECT_EQ(Take(rig.log), (Strings{"copy", "cut", "paste"}));
}

TEST(NavigatorLoad, AWizardOfTheLoaderFillsTheListAndShowsItsFirstPage)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kxnav" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Wizard");
    const auto write = [&](const char* name, const char* text) { std::ofstream(folder / "Wizard" / name) << text; };
    write("one.kxw", "[Korvantix HTML Wizard]\nName=One\nPageCount=1\nPage0=http://one\n");
    write("two.kxw", "[Korvantix HTML Wizard]\nName=Two\nPageCount=2\nPage0=http://a\nPage1=http://b\n");
    CKxHtmlWizardLoader loader(folder.string(), "English");
    // Wizards are listed by file name, so one.kxw has index 0 and two.kxw index 1. The loads below
    // count on that.
    ASSERT_EQ(loader.GetWizardCount(), 2);

    ScriptedUserInterface ui;
    WizardRig rig;
    // A page already in the list shows whether a load replaces the old pages or leaves them.
    rig.navigator->AddPage("old");
    Take(rig.log);
    // Index 2 is one past the last wizard. The load fails before it touches the list, so the old
    // page is still there.
    EXPECT_FALSE(rig.navigator->LoadWizard(loader, 2));
    EXPECT_EQ(rig.navigator->GetPageCount(), 1);
    // One page: shown at once, with Finish (the last page) disabled.
    EXPECT_TRUE(rig.navigator->LoadWizard(loader, 0));
    // The order of a load: the old pages are removed, which blanks the window, then the new page
    // is added, and then it is shown. Unlike OnStart, a load of a single page does not close the
    // wizard.
    EXPECT_EQ(Take(rig.log), (Strings{"navigate about:blank", "buttons -1/0 next off", "buttons -1/1 next same",
                                      "navigate http://one", "caption Title of http://one", "buttons 0/1 next off"}));
    // Two pages and not three: the first wizard's page has gone.
    EXPECT_TRUE(rig.navigator->LoadWizard(loader, 1));
    EXPECT_EQ(rig.navigator->GetPageCount(), 2);
    EXPECT_EQ(rig.navigator->GetCurrentPage(), 0);
    std::filesystem::remove_all(folder);
}

// A wizard's pages may write NC programs: none may replace the wizard file
// or one of its pages while the wizard is loaded.
TEST(NavigatorLoad, TheWizardFileAndItsPagesAreInputsOfTheRunWhileItIsLoaded)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kxnavinputs" + std::to_string(::getpid()));
    const std::filesystem::path wizards = folder / "Wizard";
    std::filesystem::create_directories(wizards);
    std::ofstream(wizards / "page.html") << "<html></html>";
    std::ofstream(wizards / "one.kxw") << "[Korvantix HTML Wizard]\nName=One\nPageCount=1\nPage0=page.html\n";
    CKxHtmlWizardLoader loader(folder.string(), "English");
    ASSERT_EQ(loader.GetWizardCount(), 1);
    // Tells whether file is among the run's inputs. SameFile compares the files and not the texts,
    // so a path spelled in another way still matches.
    const auto held = [](const std::filesystem::path& file) {
        for (const std::string& path : kx::RunInputPaths())
            if (kx::FileBase::SameFile(path, file.string()))
                return true;
        return false;
    };
    {
        ScriptedUserInterface ui;
        WizardRig rig;
        // Listing a wizard in the loader does not make it an input; loading it into the navigator
        // does.
        EXPECT_FALSE(held(wizards / "one.kxw"));
        ASSERT_TRUE(rig.navigator->LoadWizard(loader, 0));
        EXPECT_TRUE(held(wizards / "one.kxw"));
        // The profile names the page as plain page.html, so the path held must be the one found in
        // the Wizard folder.
        EXPECT_TRUE(held(wizards / "page.html"));
    }
    // The end of the block destroyed the rig and its navigator, which gives up the inputs.
    // Otherwise the files would stay barred from writing for the rest of the process.
    EXPECT_FALSE(held(wizards / "one.kxw"));
    EXPECT_FALSE(held(wizards / "page.html"));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace kxtest
