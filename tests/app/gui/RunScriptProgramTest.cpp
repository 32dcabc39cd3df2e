// Scripts in the real program: File > Run Script picks a file, lists its
// functions and runs one; a file given on the command line runs its
// function; a script's Korvantix.exit() closes the program. JScript and
// VBScript alike.
#include <gtest/gtest.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "RealKernelProgram.h"
#include "ScreenInput.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <wx/evtloop.h>
#include <wx/glcanvas.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <X11/keysym.h>

#include "files/Rs274Check.h"
#include "support/RunProcess.h"
#include "support/TestMeshes.h"

namespace {

using namespace kx;
// The program on the kernel, whose start moves into the data folder: the
// folder the test started in comes back after it.
class RunScriptInProgram : public kxtest::ProgramWithKernel {
protected:
    void TearDown() override
    {
        ProgramWithKernel::TearDown();
        std::filesystem::current_path(cwd);
    }
    // A script stopped by the user: its message followed the notices shown
    // before, and the program answers again, its window taking input and
    // the Stop window gone.
    void ExpectStopped(std::size_t noticesBefore)
    {
        ASSERT_GT(boxes.notices.size(), noticesBefore);
        // Named by its file (and line, where the engine has one).
        EXPECT_EQ(boxes.notices.back().text.rfind("/", 0), 0u) << boxes.notices.back().text;
        EXPECT_NE(boxes.notices.back().text.find(": The script was stopped."), std::string::npos)
            << boxes.notices.back().text;
        EXPECT_TRUE(main->IsEnabled());
        EXPECT_EQ(kxtest::ShownWindowTitled("Running Script"), nullptr);
    }
    std::filesystem::path cwd = std::filesystem::current_path();
};

double PartCount(kx::app::CKxApp& app)
{
    double parts = 0;
    app.project.GetProjectValueDouble(0, 0, 2001, &parts);
    return parts;
}

// Inside the Run Script dialog: Browse, the file answered in the file
// dialog, and the functions listed.
void BrowseTo(wxDialog& dialog, const std::string& path, int functions)
{
    kxtest::FileDialogAnswer answer(path);
    kxtest::Press(dialog.FindWindow(XRCID("IDC_BROWSE")));
    auto* list = XRCCTRL(dialog, "IDC_FUNCTIONS", wxListBox);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(kxtest::WaitFor([&] { return static_cast<int>(list->GetCount()) == functions; }));
}

TEST_F(RunScriptInProgram, RunScriptListsTheFilesFunctionsAndRunsTheChosenOne)
{
    const struct {
        const char* name;
        const char* code;
    } files[] = {
        {"parts.js", "function AddPart() { Korvantix.project.addPart(); }\nfunction Nothing() {}\n"},
        {"parts.vbs", "Sub AddPart\n  Korvantix.project.addPart\nEnd Sub\n"
                      "Function Count()\n  Count = Korvantix.project.parts.length\nEnd Function\n"},
    };
    for (const auto& file : files) {
        const std::string path = (dir / file.name).string();
        kxtest::WriteFileBytes(path, file.code);
        const double before = PartCount(*app);
        bool runBeforeFile = true;
        wxString selected;
        kxtest::WhenModalTitled dialog("Run Script", [&](wxDialog& d) {
            runBeforeFile = d.FindWindow(wxID_OK)->IsEnabled();
            BrowseTo(d, path, 2);
            auto* list = XRCCTRL(d, "IDC_FUNCTIONS", wxListBox);
            selected = list->GetStringSelection();
            ASSERT_TRUE(kxtest::WaitFor([&] { return d.FindWindow(wxID_OK)->IsEnabled(); }));
            kxtest::Press(d.FindWindow(wxID_OK));
            // The dialog stays for more runs.
            ASSERT_TRUE(kxtest::WaitFor([&] { return PartCount(*app) == before + 1 && d.IsShown(); }));
            kxtest::Press(d.FindWindow(wxID_CANCEL));
        });
        main->RunCommand(32877);
        ASSERT_TRUE(dialog.ran) << file.name;
        EXPECT_FALSE(runBeforeFile) << file.name;
        EXPECT_EQ(selected, "AddPart") << file.name;
        EXPECT_EQ(PartCount(*app), before + 1) << file.name;
    }
    for (const auto& notice : boxes.notices)
        EXPECT_EQ(notice.text.find("Error"), std::string::npos) << notice.text;
}

TEST_F(RunScriptInProgram, AFileThatFailsToLoadIsReportedAndNothingCanBeRun)
{
    const std::string path = (dir / "broken.js").string();
    kxtest::WriteFileBytes(path, "function A() {\n  return (;\n}\n");
    bool listEnabled = true, runEnabled = true;
    wxString shownPath = "unset";
    kxtest::WhenModalTitled dialog("Run Script", [&](wxDialog& d) {
        listEnabled = XRCCTRL(d, "IDC_FUNCTIONS", wxListBox)->IsEnabled();
        runEnabled = d.FindWindow(wxID_OK)->IsEnabled();
        shownPath = XRCCTRL(d, "IDC_SCRIPT_PATH", wxStaticText)->GetLabel();
        kxtest::Press(d.FindWindow(wxID_CANCEL));
    });
    // A file without a function name opens the dialog on the file.
    EXPECT_EQ(app->project.RunScriptFile(path, ""), 2);
    ASSERT_TRUE(dialog.ran);
    EXPECT_FALSE(listEnabled);
    EXPECT_FALSE(runEnabled);
    EXPECT_EQ(shownPath, "");
    ASSERT_FALSE(boxes.notices.empty());
    // The line and the message, never the source text.
    EXPECT_EQ(boxes.notices.back().text.rfind("Unable to load file " + path + ":\nLine 2: ", 0), 0u)
        << boxes.notices.back().text;
    EXPECT_EQ(boxes.notices.back().text.find("return"), std::string::npos) << boxes.notices.back().text;
}

TEST_F(RunScriptInProgram, ExitFromAScriptInRunScriptEndsTheDialogThenTheProgram)
{
    const std::string path = (dir / "quit.js").string();
    kxtest::WriteFileBytes(path, "function Quit() { Korvantix.exit(); }\n");
    ui.answer(kx::kButtonNo); // do not save the project
    bool dialogEnded = false;
    kxtest::WhenModalTitled dialog("Run Script", [&](wxDialog& d) {
        BrowseTo(d, path, 1);
        kxtest::Press(d.FindWindow(wxID_OK));
        dialogEnded = kxtest::WaitFor([&] { return !d.IsModal(); });
    });
    main->RunCommand(32877);
    ASSERT_TRUE(dialog.ran);
    EXPECT_TRUE(dialogEnded);
    EXPECT_TRUE(kxtest::WaitFor([&] { return app->MainFrame() == nullptr; }));
    EXPECT_EQ(ui.pending(), 0u) << "the save question was asked";
}

TEST_F(RunScriptInProgram, SleepKeepsTheViewsPaintingAndHoldsTheUsersInputUntilItEnds)
{
    const std::string path = (dir / "sleep.js").string();
    kxtest::WriteFileBytes(path, "function Main() { Korvantix.sleep(600); }\n");
    wxWindow* view = nullptr;
    for (wxWindow* window : kxtest::WindowsOf(main))
        if (!view && dynamic_cast<wxGLCanvas*>(window) && window->IsShownOnScreen())
            view = window;
    ASSERT_NE(view, nullptr);
    // Shared with the handlers, which may outlive the test's frame.
    struct Seen {
        int ticks = 0;
        int paints = 0;
        bool returned = false;
        bool key = false;
        bool keyBeforeReturn = false;
    };
    auto seen = std::make_shared<Seen>();
    view->Bind(wxEVT_PAINT, [seen](wxPaintEvent& event) {
        ++seen->paints;
        event.Skip();
    });
    main->Bind(wxEVT_CHAR_HOOK, [seen](wxKeyEvent& event) {
        if (event.GetKeyCode() != 'Q') {
            event.Skip();
            return;
        }
        seen->key = true;
        seen->keyBeforeReturn = !seen->returned;
    });
    main->SetFocus();
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [seen, view, this](wxTimerEvent&) {
        if (++seen->ticks == 2) {
            seen->paints = 0;
            view->Refresh();
            // A key the user pressed meanwhile, queued as the window system
            // hands it over.
            auto* key = new wxKeyEvent(wxEVT_CHAR_HOOK);
            key->m_keyCode = 'Q';
            wxQueueEvent(main, key);
        }
    });
    timer.Start(50);
    EXPECT_EQ(app->project.RunScriptFile(path, "Main"), 1);
    seen->returned = true;
    timer.Stop();
    EXPECT_GE(seen->ticks, 4) << "timers ran during the wait";
    EXPECT_GT(seen->paints, 0) << "the view painted during the wait";
    EXPECT_TRUE(kxtest::WaitFor([&] { return seen->key; }));
    EXPECT_FALSE(seen->keyBeforeReturn) << "the key waited for the script";
}

// A script that never ends, in either language, started from Run Script
// or as a command-line script is: the program shows a window with Stop
// while it runs and keeps painting; Stop (or Escape) ends the script with a
// message, and the program answers again.
TEST_F(RunScriptInProgram, AnEndlessScriptIsStoppedByStopOrEscapeAndTheProgramAnswers)
{
    const struct {
        const char* file;
        const char* code;
        bool fromDialog; // else as a command-line script runs
        bool escape;     // else the Stop button is clicked
    } cases[] = {
        {"loop.js", "function Main() {\n  var i = 0;\n  while (true) { i++; }\n}\n", true, false},
        {"loop.vbs", "Sub Main\n  Dim i\n  Do\n    i = i + 1\n  Loop\nEnd Sub\n", false, true},
        // A regular expression that backtracks for ever ends alike.
        {"regexp.vbs", "Sub Main\n  Dim re, x\n  Set re = New RegExp\n  re.Pattern = \"(a+)+$\"\n"
                       "  x = re.Test(String(40, \"a\") & \"b\")\nEnd Sub\n", true, true},
    };
    wxWindow* view = nullptr;
    for (wxWindow* window : kxtest::WindowsOf(main))
        if (!view && dynamic_cast<wxGLCanvas*>(window) && window->IsShownOnScreen())
            view = window;
    ASSERT_NE(view, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        kxtest::WriteFileBytes(path, c.code);
        // Shared with the handlers, which may outlive the test's frame.
        struct Seen {
            int paints = 0;
            bool stopShown = false;
            bool mainEnabled = true;
            bool acted = false;
        };
        auto seen = std::make_shared<Seen>();
        view->Bind(wxEVT_PAINT, [seen](wxPaintEvent& event) {
            ++seen->paints;
            event.Skip();
        });
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&, seen](wxTimerEvent&) {
            wxTopLevelWindow* stop = kxtest::ShownWindowTitled("Running Script");
            if (!stop || seen->acted)
                return;
            if (!seen->stopShown) {
                seen->stopShown = true;
                seen->mainEnabled = main->IsEnabled();
                seen->paints = 0;
                view->Refresh();
                return;
            }
            if (seen->paints == 0)
                return; // the view has not painted yet
            seen->acted = true;
            kxtest::WaitUntilDrawn(stop);
            if (c.escape) {
                stop->FindWindow(wxID_CANCEL)->SetFocus();
                wxUIActionSimulator().Char(WXK_ESCAPE);
            } else {
                kxtest::Click(stop->FindWindow(wxID_CANCEL));
            }
        });
        timer.Start(50);
        const std::size_t noticesBefore = boxes.notices.size();
        if (c.fromDialog) {
            kxtest::WhenModalTitled dialog("Run Script", [&](wxDialog& d) {
                BrowseTo(d, path, 1);
                kxtest::Press(d.FindWindow(wxID_OK));
                kxtest::Press(d.FindWindow(wxID_CANCEL));
            });
            main->RunCommand(32877);
            EXPECT_TRUE(dialog.ran);
        } else {
            EXPECT_EQ(app->project.RunScriptFile(path, "Main"), 1);
        }
        timer.Stop();
        EXPECT_TRUE(seen->stopShown);
        EXPECT_FALSE(seen->mainEnabled) << "the main window took input while the script ran";
        EXPECT_TRUE(seen->acted) << "the view painted while the script ran";
        ExpectStopped(noticesBefore);
        // The program paints again.
        seen->paints = 0;
        view->Refresh();
        EXPECT_TRUE(kxtest::WaitFor([&] { return seen->paints > 0; }));
    }
}

// Escape stops a script from its first moment on, before the Stop window
// comes, in either language; the program answers again.
TEST_F(RunScriptInProgram, EscapeStopsAScriptBeforeItsStopWindowComes)
{
    const struct {
        const char* file;
        const char* code;
    } cases[] = {
        {"loop.js", "function Main() {\n  var i = 0;\n  while (true) { i++; }\n}\n"},
        {"loop.vbs", "Sub Main\n  Dim i\n  Do\n    i = i + 1\n  Loop\nEnd Sub\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        kxtest::WriteFileBytes(path, c.code);
        // The keyboard is the main window's, as after a command-line start
        // or a choice in its menu.
        kxtest::MoveTo(main, wxPoint(main->GetClientSize().x / 2, main->GetClientSize().y / 2));
        main->Raise();
        kxtest::WaitFor([&] { return main->IsActive(); }, 3000);
        // Shared with the handler, which may outlive the test's frame.
        struct Seen {
            bool pressed = false;
            bool stopShown = false;
            bool clickedStop = false;
        };
        auto seen = std::make_shared<Seen>();
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&, seen](wxTimerEvent&) {
            wxTopLevelWindow* stop = kxtest::ShownWindowTitled("Running Script");
            if (!seen->pressed) {
                seen->pressed = true;
                seen->stopShown = stop != nullptr;
                kxtest::StrikeKey(XK_Escape);
            } else if (stop && !seen->clickedStop) {
                // The key was not taken: Stop ends the script, so that the
                // test fails instead of waiting for ever.
                seen->clickedStop = true;
                kxtest::Press(stop->FindWindow(wxID_CANCEL));
            }
        });
        // The first tick comes at the script's first check of its way out.
        timer.Start(20);
        const std::size_t noticesBefore = boxes.notices.size();
        EXPECT_EQ(app->project.RunScriptFile(path, "Main"), 1);
        timer.Stop();
        ASSERT_TRUE(seen->pressed);
        EXPECT_FALSE(seen->stopShown) << "Escape came after the Stop window";
        EXPECT_FALSE(seen->clickedStop) << "Escape did not stop the script";
        ExpectStopped(noticesBefore);
    }
}

// An array grown without end, in either language, or strings held without
// end, end with "Out of memory" at the engines' limit (set small here)
// instead of taking the machine's memory; the program goes on.
// The program started with the engines' memory limit set small.
class RunScriptUnderASmallLimit : public RunScriptInProgram {
protected:
    void SetUp() override
    {
        KernelProfile().WriteInt("Preferences General", "ScriptHeapLimitMB", 16);
        RunScriptInProgram::SetUp();
    }
};

TEST_F(RunScriptUnderASmallLimit, AnArrayGrownWithoutEndEndsOutOfMemory)
{
    const struct {
        const char* file;
        const char* code;
    } cases[] = {
        {"grow.js", "function Main() { var a = []; for (;;) a.push([1, 2, 3, 4, 5, 6, 7, 8]); }\n"},
        {"grow.vbs", "Sub Main\n  Dim a(), i\n  ReDim a(0)\n  Do\n    i = i * 2 + 1\n    ReDim Preserve a(i)\n"
                     "    a(i) = Array(1, 2, 3, 4, 5, 6, 7, 8)\n  Loop\nEnd Sub\n"},
        // Strings count too: many of a megabyte, none large.
        {"strings.vbs", "Sub Main\n  Dim a(63), i\n  For i = 0 To 63\n    a(i) = Space(1048576) & i\n  Next\nEnd Sub\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        kxtest::WriteFileBytes(path, c.code);
        const std::size_t noticesBefore = boxes.notices.size();
        EXPECT_EQ(app->project.RunScriptFile(path, "Main"), 1);
        ASSERT_GT(boxes.notices.size(), noticesBefore);
        EXPECT_NE(boxes.notices.back().text.find("Out of memory"), std::string::npos) << boxes.notices.back().text;
        EXPECT_TRUE(main->IsEnabled());
    }
}

class ScriptOnTheCommandLine : public kxtest::RealKernelProgram {
protected:
    // Runs the script's Main from the command line: it loads box.stl,
    // calculates and writes job.nc, then ends the program; the NC program
    // must parse.
    void RunJob(const std::string& name, const std::string& text)
    {
        const std::string script = (dir / name).string();
        kxtest::WriteFileBytes(script, text);
        RunScript(script, "Main");
    }
    // Runs a script file's procedure from the command line, which ends the
    // program (or leaves it open, to be closed then); nc (or the file written
    // tells when given) must then parse.
    void RunScript(const std::string& script, const std::string& procedure,
                   const std::function<std::filesystem::path()>& written = {}, bool ends = true)
    {
        kxtest::KernelBoxes boxes(false);
        kxtest::ScriptedUserInterface ui;
        Launch(script, procedure, ui, ends);
        // No failure, and no script error (which names its file and line).
        for (const auto& notice : boxes.notices) {
            EXPECT_EQ(notice.text.find("Error"), std::string::npos) << notice.text;
            EXPECT_EQ(notice.text.find(script + ", line "), std::string::npos) << notice.text;
        }
        EXPECT_EQ(ui.pending(), 0u) << "the save question was asked";
        if (written)
            nc = written();
        ASSERT_TRUE(std::filesystem::exists(nc)) << nc;
        kxtest::WriteFileBytes(dir / "tools.tbl", "T1 P1 D6.0 Z0 ;flat\nT2 P2 D6.0 Z0 ;ball\nT3 P3 D3.0 Z0 ;ball\n");
        const kxtest::ProcessResult check = kxtest::RunRs274((dir / "tools.tbl").string(), nc.string());
        EXPECT_EQ(check.exitCode, 0) << check.output;
        EXPECT_NE(check.output.find("STRAIGHT_FEED("), std::string::npos);
    }
    // Writes the script and starts the program on its Main, which ends the
    // program.
    void RunMain(const std::string& name, const std::string& text, kxtest::ScriptedUserInterface& ui)
    {
        const std::string script = (dir / name).string();
        kxtest::WriteFileBytes(script, text);
        Launch(script, "Main", ui);
    }
    // Starts the program on the script's procedure and waits for it to end
    // (closes its window when the script leaves it open); the save question
    // is answered No.
    void Launch(const std::string& script, const std::string& procedure, kxtest::ScriptedUserInterface& ui,
                bool ends = true)
    {
        ui.answer(kx::kButtonNo);
        {
            kx::app::CKxApp app(KX_PROGRAM_FOLDER);
            ASSERT_TRUE(app.InitInstance({script, procedure}));
            if (!ends && app.MainFrame())
                app.MainFrame()->Close();
            EXPECT_TRUE(kxtest::WaitFor([&] { return app.MainFrame() == nullptr; }));
            app.ExitInstance();
        }
        kx::CoFreeUnusedLibraries();
    }
    void SetUp() override
    {
        RealKernelProgram::SetUp();
        kxtest::WriteFileBytes(dir / "box.stl", kxtest::BoxStl(40, 30, 10));
    }

    std::filesystem::path nc = dir / "job.nc";
    std::string stl = (dir / "box.stl").string();
};

// Ends every dialog that is no message box with OK at once, as a user who
// takes what it offers.
class OkToEveryDialog : public wxModalDialogHook {
public:
    OkToEveryDialog() { Register(); }
    ~OkToEveryDialog() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<wxMessageDialogBase*>(dialog))
            return wxID_NONE;
        ++answered;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
    int answered = 0;
};

// Scripts from the command line that once broke the program: one adding
// geometry to geometry at once (the placement dialog, parented to the
// splash, went with it) and one removing the only part (every repaint
// reported a failed drawing). Each runs to its exit with no failure shown.
TEST_F(ScriptOnTheCommandLine, ScriptsThatAddGeometryAtStartOrRemoveTheOnlyPartRunToTheirEnd)
{
    const struct {
        const char* name;
        std::string body;
        bool placed; // the placement of the added geometry was asked
    } cases[] = {
        {"add.js", "  p.loadGeometry(true, '" + stl + "');\n", true},
        {"remove.js", "  p.removePart(0);\n  Korvantix.sleep(500);\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kxtest::KernelBoxes boxes(false);
        OkToEveryDialog dialogs;
        kxtest::ScriptedUserInterface ui;
        RunMain(c.name,
                "function Main() {\n  var p = Korvantix.project;\n"
                "  if (!p.loadGeometry(false, '" + stl + "')) throw 1;\n" + c.body + "  Korvantix.exit();\n}\n",
                ui);
        EXPECT_EQ(dialogs.answered > 0, c.placed);
        for (const auto& notice : boxes.notices)
            EXPECT_EQ(notice.text.find("failed"), std::string::npos) << notice.text;
    }
}

// A script named on the command line runs before the program's main loop
// has started. Its Stop window still comes laid out and drawn, and Stop
// ends the script; without the window the script gives up after 20 s.
TEST_F(ScriptOnTheCommandLine, ALongScriptAtStartShowsItsWholeStopWindow)
{
    const std::string script = (dir / "loop.js").string();
    kxtest::WriteFileBytes(script, "function Main() {\n  var end = new Date().getTime() + 20000;\n"
                                   "  while (new Date().getTime() < end) {}\n}\n");
    kxtest::KernelBoxes boxes(false);
    kxtest::ScriptedUserInterface ui;
    ui.answer(kx::kButtonNo);
    wxSize stopSize;
    int paints = 0;
    bool clicked = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxTopLevelWindow* stop = kxtest::ShownWindowTitled("Running Script");
        if (!stop || clicked)
            return;
        if (stopSize == wxSize()) {
            stopSize = stop->GetSize();
            stop->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
                ++paints;
                event.Skip();
            });
            stop->Refresh();
            return;
        }
        if (paints == 0)
            return;
        clicked = true;
        kxtest::Click(stop->FindWindow(wxID_CANCEL));
    });
    timer.Start(50);
    {
        kx::app::CKxApp app(KX_PROGRAM_FOLDER);
        // As at the program's start: no event loop runs yet.
        wxEventLoopBase* running = wxEventLoopBase::GetActive();
        wxEventLoopBase::SetActive(nullptr);
        const bool started = app.InitInstance({script, "Main"});
        wxEventLoopBase::SetActive(running);
        timer.Stop();
        EXPECT_TRUE(started);
        EXPECT_GE(stopSize.GetWidth(), 100);
        EXPECT_GE(stopSize.GetHeight(), 50);
        EXPECT_GT(paints, 0);
        EXPECT_TRUE(clicked);
        const std::string shown = boxes.notices.empty() ? std::string() : boxes.notices.back().text;
        EXPECT_NE(shown.find(script + ", line "), std::string::npos) << shown;
        EXPECT_NE(shown.find(": The script was stopped."), std::string::npos) << shown;
        if (app.MainFrame())
            app.MainFrame()->Close(true);
        EXPECT_TRUE(kxtest::WaitFor([&] { return app.MainFrame() == nullptr; }));
        app.ExitInstance();
    }
    kx::CoFreeUnusedLibraries();
}

TEST_F(ScriptOnTheCommandLine, AScriptFileAndAFunctionRunAJobAndEndTheProgram)
{
    RunJob("job.js", "function Main() {\n"
                     "  var p = Korvantix.project;\n"
                     "  if (!p.loadGeometry(false, '" + stl + "')) throw 1;\n"
                     "  p.parts(0).operations(0).setToolpathStepsizeDistance(2, 2);\n"
                     "  if (!p.calculateToolpaths()) throw new Error('not calculated');\n"
                     "  p.writeNCProgram('" + nc.string() + "');\n"
                     "  Korvantix.exit();\n"
                     "}\n");
}

// The shipped samples as the program ships them beside itself, with the
// mesh they name, in a program folder that may not be written (copied where
// the test may change it, on a fresh data folder): "Kx Sample.js Main" takes
// its relative names beside the script, not in the folder the program works
// in, and writes its NC program into the data folder without a message;
// MainAndExit ends the program too.
TEST_F(ScriptOnTheCommandLine, TheShippedSamplesWriteIntoTheDataFolderNotBesideThemselves)
{
    namespace fs = std::filesystem;
    for (const char* sample : {"Sample.js", "Sample.vbs"}) {
        for (const char* procedure : {"Main", "MainAndExit"}) {
            SCOPED_TRACE(std::string(sample) + " " + procedure);
            const fs::path folder = dir / (std::string(sample) + "." + procedure);
            fs::copy(fs::path(KX_PROGRAM_FOLDER) / "Scripts", folder);
            ASSERT_TRUE(fs::exists(folder / "part.stl"));
            fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            nc = dir / "data" / "part.nc";
            fs::remove(nc);
            ASSERT_NE(fs::current_path(), folder);
            RunScript((folder / sample).string(), procedure, {}, std::string(procedure) == "MainAndExit");
            EXPECT_FALSE(fs::exists(folder / "part.nc"));
            fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
            if (HasFatalFailure())
                return;
        }
    }
}

// A job as users write it in VBScript, started as "Kx job.vbs Main" beside
// its mesh: a class holds its settings, whole numbers of several kinds go
// to the program as written, the NC file's name carries the date, a
// regular expression picks the part, expected errors are handled. It ends
// the program, asking whether to save the project.
TEST_F(ScriptOnTheCommandLine, AVBScriptJobWithAClassDatesARegExpAndErrorHandling)
{
    const std::filesystem::path script = dir / "job.vbs";
    std::filesystem::copy_file(std::filesystem::path(KX_SOURCE_DIR) / "tests/data/script/job.vbs", script);
    const auto today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char name[32];
        std::strftime(name, sizeof name, "job_%Y%m%d.nc", &local);
        return std::string(name);
    };
    const std::string before = today();
    RunScript(script.string(), "Main", [&] {
        // The day may have turned during the run.
        const std::filesystem::path first = dir / before;
        return std::filesystem::exists(first) ? first : dir / today();
    });
}

TEST_F(ScriptOnTheCommandLine, AVBScriptFileRunsTheSameJob)
{
    // Saved with a byte-order mark and CR LF line ends, as editors do. A
    // small literal is an Integer, which the kernel's numbers take.
    RunJob("job.vbs", "\xEF\xBB\xBFOption Explicit\r\n"
                      "Sub Main\r\n"
                      "  Dim p\r\n"
                      "  Set p = Korvantix.project\r\n"
                      "  If Not p.loadGeometry(False, \"" + stl + "\") Then _\r\n"
                      "    Err.Raise 5\r\n"
                      "  p.parts(0).operations(0).setToolpathStepsizeDistance 2, 2\r\n"
                      "  If Not p.calculateToolpaths() Then Err.Raise 5\r\n"
                      "  p.writeNCProgram \"" + nc.string() + "\"\r\n"
                      "  Korvantix.exit\r\n"
                      "End Sub\r\n");
}

} // namespace
