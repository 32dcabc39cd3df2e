// The HTML wizard driven by JScript on both sides: a script file run by the
// host, and pages run by a JScript engine of their own as the web view runs
// them. Each side marks what ran with a pause of its own length (a script's
// sleep), which the test's user interface records in order:
//   1xx a script's Wizard_On* procedure, 2xx a handler set through
//   htmlWizardDialog, 3xx a page's Wizard_On* function, 4xx a handler set
//   through wizard; xx is the event's number.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "HtmlWizardRecorders.h"
#include "support/ScriptedUserInterface.h"
#include "wizard/html/KxHtmlWizardLoader.h"
#include "wizard/script/KxScriptEnabler.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;
using Marks = std::vector<std::uint32_t>;
using Strings = std::vector<std::string>;

// Each test has its own folder, script host and recorders. Tests send wizard events to the
// navigator and then compare the marks that the scripts and pages left.
class JScriptWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name make the folder unique, so tests running at the same
        // time do not share files.
        folder = fs::temp_directory_path() / ("kxjsw" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run may have left under the same name.
        fs::remove_all(folder);
        fs::create_directories(folder / "Wizard");
        // Has to be set before Load, which has the host run the files as JScript.
        rig.host->SetLanguage("JScript");
    }
    void TearDown() override { fs::remove_all(folder); }

    // The temporary stream is closed at the end of its statement, so the file is complete when the
    // path is returned. Folders are not created: besides the root there is just Wizard.
    std::string Write(const std::string& relative, const std::string& text)
    {
        const fs::path path = folder / relative;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    void Load(const std::string& name, const std::string& code)
    {
        // Loading a file also runs its top-level code, so handlers are set and wizards built by
        // the time this returns.
        ASSERT_TRUE(rig.host->LoadFile(Write(name, code))) << rig.host->GetErrorText();
    }
    // The marks since the last call.
    Marks NewMarks()
    {
        // The user interface keeps every wait since the start; seen is where the last call
        // stopped, so each mark is handed out once.
        const std::vector<std::uint32_t> all = ui.waits();
        Marks fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return fresh;
    }

    // Declared before the rig, so it is built first and destroyed last.
    ScriptedUserInterface ui;
    WizardRig rig;
    fs::path folder;
    std::size_t seen = 0;
};

TEST_F(JScriptWizard, AListedWizardIsWalkedWithEachEventOnBothSidesInOrder)
{
    // The loader needs the files to exist; what a page does comes from the script given to the
    // browser below.
    for (const char* page : {"a.html", "b.html", "c.html"})
        Write(std::string("Wizard/") + page, "<html/>");
    Write("Wizard/walk.kxw", "[Korvantix HTML Wizard]\nName=Walk\nPageCount=3\nPage0=a.html\nPage1=b.html\n"
                             "Page2=c.html\n");
    const CKxHtmlWizardLoader loader(folder.string(), "English");
    ASSERT_EQ(loader.GetWizardCount(), 1);
    // Built with "/" as the navigator puts it together, because the browser finds a page's script
    // by this exact string.
    const std::string pages = folder.string() + "/Wizard/";
    const std::string pageScript = "function Wizard_OnNext() { external.sleep(301); }\n"
                                   "function Wizard_OnCancel() { external.sleep(303); }\n"
                                   "external.wizard.onprevious = function () { external.sleep(402); };\n";
    // The first two pages get the same script and the last one its own, so the marks 306 and 300
    // can come from the last page alone.
    for (const char* page : {"a.html", "b.html"})
        rig.browser.pages[pages + page].script = pageScript;
    rig.browser.pages[pages + "c.html"].script = "function Wizard_OnFinish() { external.sleep(306); }\n"
                                                 "function Wizard_OnClose() { external.sleep(300); }\n";
    Load("walk.js", "function Wizard_OnNext() { Korvantix.sleep(101); }\n"
                    "function Wizard_OnPrevious() { Korvantix.sleep(102); }\n"
                    "function Wizard_OnCancel() { Korvantix.sleep(103); }\n"
                    "function Wizard_OnFinish() { Korvantix.sleep(106); }\n"
                    "function Wizard_OnClose() { Korvantix.sleep(100); }\n"
                    "Korvantix.htmlWizardDialog.oncancel = function () { Korvantix.sleep(203); };\n");

    ASSERT_TRUE(rig.navigator->LoadWizard(loader, 0));
    // Stands for the web view reporting the page as loaded; the test calls it after each change of
    // page before it sends the next event.
    rig.browser.Loaded();
    EXPECT_EQ(rig.browser.shown, pages + "a.html");
    EXPECT_EQ(rig.dialog->Caption(), "Title of " + pages + "a.html");
    EXPECT_TRUE(rig.navigator->OnNext());
    rig.browser.Loaded();
    // The script side answers before the page side, and the page is the one being left.
    EXPECT_EQ(NewMarks(), (Marks{101, 301}));
    EXPECT_TRUE(rig.navigator->OnPrevious());
    rig.browser.Loaded();
    // The page has no Wizard_OnPrevious, so its handler set through wizard answers: 402 rather
    // than 302.
    EXPECT_EQ(NewMarks(), (Marks{102, 402}));
    EXPECT_EQ(rig.navigator->GetCurrentPage(), 0);
    // From page 0 to page 2, with both sides answering at each step.
    for (int step = 0; step < 2; ++step) {
        rig.navigator->OnNext();
        rig.browser.Loaded();
    }
    EXPECT_EQ(NewMarks(), (Marks{101, 301, 101, 301}));
    EXPECT_EQ(rig.navigator->GetCurrentPage(), 2);
    // Finish, as the window's button on the last page does it: the finish
    // events, then the close.
    EXPECT_TRUE(rig.navigator->OnFinish());
    rig.dialog->SendMessage(WM_CLOSE, 0, 0);
    // Finish and close are separate events, each answered by the script before the page.
    EXPECT_EQ(NewMarks(), (Marks{106, 306, 100, 300}));

    // The next run: finish let the script's cancel handler go, so its
    // procedure of that name answers.
    ASSERT_TRUE(rig.navigator->LoadWizard(loader, 0));
    rig.browser.Loaded();
    rig.dialog->Show();
    EXPECT_TRUE(rig.navigator->OnCancel());
    // 103 instead of 203 shows the handler is gone; as long as it is set, the handler answers in
    // place of the procedure.
    EXPECT_EQ(NewMarks(), (Marks{103, 303}));
    // The text after << is evaluated on failure alone, so indexing the list is fine when it is
    // empty.
    EXPECT_TRUE(ui.shown().empty()) << ui.shown()[0].text;
}

TEST_F(JScriptWizard, ScriptHandlersAndProceduresAnswerAndNewCodeLetsTheHandlersGo)
{
    rig.browser.pages["p0"].script = "function Wizard_OnNext() { external.sleep(301); }\n";
    // The script defines both a handler and a procedure for Next, to show which of them answers.
    Load("first.js", "var d = Korvantix.htmlWizardDialog;\n"
                     "d.create();\n"
                     "d.addPage('p0'); d.addPage('p1'); d.addPage('p2');\n"
                     "d.currentPage = 0;\n"
                     "d.onnext = function () { Korvantix.sleep(201); };\n"
                     "function Wizard_OnNext() { Korvantix.sleep(101); }\n"
                     "function Wizard_OnCancel() { Korvantix.sleep(103); }\n");
    EXPECT_EQ(rig.browser.shown, "p0");
    rig.browser.Loaded();
    ASSERT_NE(rig.navigator->GetScriptHandler(Wizard_OnNext), nullptr);
    EXPECT_TRUE(rig.navigator->OnNext());
    // The handler's 201 comes in place of the procedure's 101, not in addition to it.
    EXPECT_EQ(NewMarks(), (Marks{201, 301}));
    EXPECT_TRUE(rig.navigator->OnCancel());
    // No 303 follows, since neither page has a function or handler for Cancel.
    EXPECT_EQ(NewMarks(), Marks{103});

    rig.navigator->SetCurrentPage(0);
    rig.browser.Loaded();
    Load("second.js", "Korvantix.htmlWizardDialog.onnext = function () { Korvantix.sleep(201); };\n");
    // This file does not touch the wizard at all; merely loading new code lets go of the handler
    // that the second file set.
    Load("third.js", "var loaded = true;\n");
    EXPECT_EQ(rig.navigator->GetScriptHandler(Wizard_OnNext), nullptr);
    // Code accumulates: the procedure of the first file answers now.
    EXPECT_TRUE(rig.navigator->OnNext());
    EXPECT_EQ(NewMarks(), (Marks{101, 301}));
}

TEST_F(JScriptWizard, AScriptBuildsItsWizardAndPagesKeepSessionValues)
{
    // The first page stores a value as it is left. The second page sees it although each page has
    // an engine of its own, so the value must live in the wizard.
    rig.browser.pages["first"].script =
        "external.wizard.showNext(true);\n"
        "external.wizard.onnext = function () { external.wizard.setSessionVarString('tool', 'ball 6'); };\n";
    rig.browser.pages["second"].script =
        "function Wizard_OnFinish() {\n"
        "  external.sleep(external.wizard.getSessionVarString('tool') == 'ball 6' ? 306 : 999);\n"
        "}\n";
    // If the window cannot be made the script throws, the file fails to load and Load reports it.
    Load("build.js", "var d = Korvantix.htmlWizardDialog;\n"
                     "if (!d.create()) throw new Error('no window');\n"
                     "d.addPage('first');\n"
                     "d.addPage('second');\n"
                     "d.show();\n");
    // The script shows the wizard without choosing a page, so none is current (-1) until OnStart
    // goes to the first.
    EXPECT_EQ(rig.navigator->GetCurrentPage(), -1);
    EXPECT_EQ(rig.dialog->LastButtons().index, -1);
    EXPECT_TRUE(rig.navigator->OnStart());
    rig.browser.Loaded();
    EXPECT_EQ(rig.browser.shown, "first");
    EXPECT_EQ(rig.dialog->LastButtons().nextState, IHtmlWizardDialog::kNextEnabled);
    EXPECT_TRUE(rig.navigator->OnNext());
    rig.browser.Loaded();
    EXPECT_EQ(rig.browser.shown, "second");
    // The first page's showNext(true) does not carry over to the second, where Next is disabled.
    EXPECT_EQ(rig.dialog->LastButtons().nextState, IHtmlWizardDialog::kNextDisabled);
    EXPECT_TRUE(rig.navigator->OnFinish());
    // 306 means the stored text came back unchanged; any other value would give 999.
    EXPECT_EQ(NewMarks(), Marks{306});
}

TEST_F(JScriptWizard, APagesCloseReturnsBeforeTheCloseEvents)
{
    // The mark is 304 if close() returns true while the handler is still running, and 999
    // otherwise.
    rig.browser.pages["p0"].script = "function Wizard_OnHelp() { external.sleep(external.wizard.close() ? 304 : 999); }\n"
                                     "function Wizard_OnClose() { external.sleep(300); }\n";
    Load("close.js", "function Wizard_OnClose() { Korvantix.sleep(100); }\n");
    rig.navigator->AddPage("p0");
    rig.navigator->SetCurrentPage(0);
    rig.browser.Loaded();
    // Empties the log of what loading the page left, so the next Take holds the help event's
    // entries alone.
    Take(rig.log);
    EXPECT_TRUE(rig.navigator->OnHelp());
    EXPECT_EQ(NewMarks(), Marks{304});
    // The close is posted, not sent, so the page's function can finish before the close events run
    // in it.
    EXPECT_EQ(Take(rig.log), (Strings{"page Wizard_OnHelp", "posted WM_CLOSE"}));
    // Delivers the waiting WM_CLOSE, and the script's and the page's close events follow in that
    // order.
    rig.dialog->DeliverPosted();
    EXPECT_EQ(NewMarks(), (Marks{100, 300}));
    EXPECT_FALSE(rig.dialog->IsVisible());
}

TEST_F(JScriptWizard, AFailingPageFunctionIsShownWithItsLineAndNothingMoves)
{
    // The faulty call stands on the second line, which the message must name.
    rig.browser.pages["p0"].script = "function Wizard_OnNext() {\n  nosuch.call();\n}\n";
    Load("fail.js", "function Wizard_OnNext() { Korvantix.sleep(101); }\n");
    rig.navigator->AddPage("p0");
    rig.navigator->AddPage("p1");
    rig.navigator->SetCurrentPage(0);
    rig.browser.Loaded();
    EXPECT_FALSE(rig.navigator->OnNext());
    // The script side had already answered when the page failed; its mark stays, but the page does
    // not change.
    EXPECT_EQ(NewMarks(), Marks{101});
    EXPECT_EQ(rig.navigator->GetCurrentPage(), 0);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find("line 2"), std::string::npos) << ui.shown()[0].text;

    // A failing script handler: its line, and the page side is not reached.
    Load("fail2.js", "Korvantix.htmlWizardDialog.onnext = function () {\n  undefinedThing();\n};\n");
    EXPECT_FALSE(rig.navigator->OnNext());
    // Exactly one new message: had the page's function been called too, its own failure would have
    // added a third.
    ASSERT_EQ(ui.shown().size(), 2u);
    EXPECT_NE(ui.shown()[1].text.find("undefinedThing"), std::string::npos) << ui.shown()[1].text;
    EXPECT_EQ(rig.navigator->GetCurrentPage(), 0);
}

} // namespace
} // namespace kxtest
