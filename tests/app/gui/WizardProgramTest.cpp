// The step-by-step wizard from the running program, page by page.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "ScreenInput.h"
#include "WizardWalk.h"
#include "app/LeftPane.h"
#include "app/KxTreeView.h"
#include "app/NCFileListView.h"
#include "calc/CutterOnMesh.h"
#include "common/RegistryHelpers.h"
#include "common/UserInterface.h"
#include "files/Rs274Check.h"

namespace {

using kxtest::ProgramWithKernel;

// The tests pass this number to the main window's RunCommand when they open the wizard later than
// at the start.
constexpr int kStartWizard = 32856;
// The wizard stays one dialog from the first page to the last and only its title changes, so the
// titles here and in the tests tell which page is up.
constexpr const char* kWelcome = "Korvantix Wizard - Welcome";
constexpr const char* kLoadGeom = "Korvantix Wizard - Loading your Geometry";
// WhileCalculating knows the progress window by this title alone.
constexpr const char* kCalculating = "Calculating Toolpath...";

wxWindow* Button(wxDialog& dialog, int id)
{
    return dialog.FindWindow(id);
}

// XRCID makes an id even for a name no resource uses, so a misspelt name shows as a null result
// here and not as an error.
wxWindow* Control(wxDialog& dialog, const char* name)
{
    return dialog.FindWindow(XRCID(name));
}

// Presses Next and waits for the page titled title. The button is pressed
// by its event: without a window manager the main window, handed the focus
// by a step of a page, may come over the wizard.
void NextTo(wxDialog& dialog, const wxString& title)
{
    // The button belongs to the dialog, not to a page, so the pointer stays good when the page
    // changes.
    wxWindow* next = Button(dialog, wxID_FORWARD);
    // A page may turn Next on only after its step is done. A failed ASSERT leaves this function
    // alone: the calling script goes on with its next line.
    ASSERT_TRUE(kxtest::WaitFor([&] { return next->IsShown() && next->IsEnabled(); })) << dialog.GetTitle();
    kxtest::Press(next);
    // A page that refuses to be left keeps its title, so on failure the message names the page
    // where the wizard stuck.
    ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetTitle() == title; })) << dialog.GetTitle();
}

// Ends the wizard with its Cancel button.
void CancelWizard(wxDialog& dialog)
{
    kxtest::Press(Button(dialog, wxID_CANCEL));
    EXPECT_TRUE(kxtest::WaitFor([&] { return !dialog.IsModal(); }));
}

// Picks the entry text of a list, as a user's choice reports it.
void Choose(wxChoice* list, const wxString& text)
{
    ASSERT_NE(list, nullptr);
    const int index = list->FindString(text);
    ASSERT_NE(index, wxNOT_FOUND) << text;
    // SetSelection sends no event, so without the one built below the page would not learn of the
    // choice. ProcessEvent runs the handler before it returns, and the page has taken the entry
    // when Choose ends.
    list->SetSelection(index);
    wxCommandEvent picked(wxEVT_CHOICE, list->GetId());
    picked.SetEventObject(list);
    picked.SetInt(index);
    list->GetEventHandler()->ProcessEvent(picked);
}

// Looks at the progress window of a calculation the test's own call runs:
// whether the wizard's Next was on while it was shown, and Cancel in it when
// asked.
class WhileCalculating {
public:
    // Make it before Calculate is pressed and read its flags after: the press runs the calculation
    // to its end, and the timer gets its turns from the events handled meanwhile.
    WhileCalculating(wxDialog& wizard, bool cancel) : wizard_(&wizard), cancel_(cancel)
    {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (wxTopLevelWindow* progress = kxtest::ShownWindowTitled(kCalculating)) {
                shown = true;
                // One look with Next on is enough, and nextOn is not reset. The weak reference
                // turns null if the wizard is destroyed first.
                if (wizard_ && wizard_->FindWindow(wxID_FORWARD)->IsEnabled())
                    nextOn = true;
                // The progress window can be met on many ticks but Cancel is pressed once. While
                // the button is missing or hidden the next tick tries again.
                if (cancel_ && !cancelled)
                    if (wxWindow* cancel = progress->FindWindow(wxID_CANCEL); cancel && cancel->IsShown()) {
                        cancelled = true;
                        kxtest::Press(cancel);
                    }
            }
            // The timer is one-shot and set again only at the end of the handler, so a tick cannot
            // start inside another even if the press above handles events.
            timer_.StartOnce(20);
        });
        timer_.StartOnce(20);
    }
    bool shown = false;
    bool nextOn = false;
    bool cancelled = false;

private:
    // Null once the wizard is gone, which a plain pointer would not tell.
    wxWeakRef<wxDialog> wizard_;
    bool cancel_;
    // Declared last, so it is destroyed first and stops before the members its handler reads are
    // gone.
    wxTimer timer_;
};

// Whether the tree of the main window holds an item labelled label.
bool TreeHolds(wxTreeCtrl& tree, const wxTreeItemId& item, const wxString& label)
{
    // An empty tree has no valid root, and this ends the search with false.
    if (!item.IsOk())
        return false;
    if (tree.GetItemText(item) == label)
        return true;
    // Each level of the recursion needs its own cookie, because GetNextChild continues from the
    // place kept in it. Children of collapsed items are visited too.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk(); child = tree.GetNextChild(item, cookie))
        if (TreeHolds(tree, child, label))
            return true;
    return false;
}

// The project of this fixture has its mesh already, so each page lets the user go on. Cancel comes
// on the calculation page, and the part's name read afterwards shows that the wizard's work stays
// in the project.
TEST_F(ProgramWithKernel, TheWizardLeadsFromALoadedMeshThroughPlacementSegmentAndCutterToTheCalculation)
{
    wxPoint position;
    const int result = kxtest::RunStepWizard(app->project, [&](wxDialog& dialog) {
        ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetTitle() == kWelcome; }));
        // The window may reach its place only after it is shown, so the position is read once x
        // has become 0.
        ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetPosition().x == 0; }));
        position = dialog.GetPosition();
        NextTo(dialog, kLoadGeom);
        // The mesh is there already: nothing to load.
        wxWindow* next = Button(dialog, wxID_FORWARD);
        ASSERT_TRUE(kxtest::WaitFor([&] { return next->IsEnabled(); }));
        EXPECT_FALSE(Control(dialog, "IDC_LOAD_GEOMETRY")->IsEnabled());
        NextTo(dialog, "Korvantix Wizard - Rotating the geometry");
        NextTo(dialog, "Korvantix Wizard - Scaling your geometry");
        NextTo(dialog, "Korvantix Wizard - Segmenting your geometry");
        NextTo(dialog, "Korvantix Wizard - Choosing the cutter");
        NextTo(dialog, "Korvantix Wizard - Calculating the toolpaths");
        // Cancel keeps the steps done.
        CancelWizard(dialog);
    });
    // A cancelled wizard gives 2, a finished one 1.
    EXPECT_EQ(result, 2);
    // At the left edge, a quarter of the first display's height down: a height of 1080 gives y =
    // 270. The division is in whole numbers, so 1050 gives 262.
    EXPECT_EQ(position, wxPoint(0, wxDisplay(0u).GetGeometry().GetHeight() / 4));
    std::string part;
    app->project.GetProjectValueString(0, 0, 1001, &part);
    EXPECT_EQ(part, "Part set by wizard");
}

// The part's state in the tree follows a scale typed on the Scale page: too
// large for the machine it turns red, scaled back to fit it turns green at
// once, before any later page.
TEST_F(ProgramWithKernel, TheTreeTellsAtOnceWhetherTheScaledPartFitsItsMachine)
{
    wxTreeCtrl* tree = main->LeftPane()->GetTreeView()->Tree();
    // Reads the state of the root's first child, the part. Without a part it gives -1, which
    // matches neither state expected below.
    const auto partState = [&] {
        wxTreeItemIdValue cookie;
        const wxTreeItemId part = tree->GetFirstChild(tree->GetRootItem(), cookie);
        return part.IsOk() ? tree->GetItemState(part) : -1;
    };
    std::vector<std::pair<const char*, int>> seen;
    kxtest::RunStepWizard(app->project, [&](wxDialog& dialog) {
        ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetTitle() == kWelcome; }));
        NextTo(dialog, kLoadGeom);
        NextTo(dialog, "Korvantix Wizard - Rotating the geometry");
        NextTo(dialog, "Korvantix Wizard - Scaling your geometry");
        auto* x = dynamic_cast<wxTextCtrl*>(Control(dialog, "IDC_SCALE_X"));
        ASSERT_NE(x, nullptr);
        // The large scale comes first, so that the second value proves the way back from red and
        // not just the state the part began with.
        for (const char* typed : {"1000", "1"}) {
            // SetValue sends the text event, which ChangeValue would not.
            x->SetValue(typed); // as typing does: each change reaches the part
            // Read without waiting on purpose: the tree must have changed by the time the text
            // event has been handled.
            seen.emplace_back(typed, partState());
        }
        CancelWizard(dialog);
    });
    // A failed ASSERT in the script leaves only the script, so the count is checked before the
    // entries are used.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, 8) << "1000 times: red, the part shown";
    EXPECT_EQ(seen[1].second, 2) << "back to its size: green";
}

// The program started as a new user starts it: the wizard shows at the
// start. Each test runs the wizard's pages in script.
class WizardAtStart : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before Start, which creates the program.
        kxtest::PointKernelAt(dir.path(), KX_PROGRAM_FOLDER);
        stl = dir / "relief.stl";
        std::filesystem::copy_file(KX_SOURCE_DIR "/tests/data/e2e/relief_binary.stl", stl);
    }
    // Runs while the fixture's members still exist, so the program ends before its registry,
    // folder and scripted answers go.
    void TearDown() override { kxtest::StopOnKernel(app); }

    // Starts the program with arguments and "ShowWizard" as given; true when
    // the wizard came and ran script.
    bool Start(const std::vector<std::string>& arguments, std::function<void(wxDialog&)> script,
               bool showWizard = true)
    {
        // Written before InitInstance, which decides on it whether the wizard comes.
        kx::KernelProfile().WriteInt("Preferences Advanced", "ShowWizard", showWizard ? 1 : 0);
        // The watcher must exist before InitInstance, because the wizard runs modally inside that
        // call and the script runs there too. By then app is set, so a script may use the main
        // window.
        kxtest::WhenModalTitled wizard(kWelcome, std::move(script));
        app = std::make_unique<kx::app::CKxApp>(KX_PROGRAM_FOLDER);
        EXPECT_TRUE(app->InitInstance(arguments));
        // InitInstance returns after the wizard has closed, so the flag is final here. False is a
        // proper result where no wizard is expected.
        return wizard.ran;
    }

    // The order of these members matters: they are destroyed from the last to the first, so app
    // goes before the user interface, the boxes, the folder and the registry.
    kxtest::ScopedRegistry registry;
    kxtest::TempDir dir;
    kxtest::KernelBoxes boxes;
    kxtest::ScriptedUserInterface ui;
    std::unique_ptr<kx::app::CKxApp> app;
    std::filesystem::path stl;
};

// Walks the whole 3D job with a file, then checks the written program against the mesh by geometry
// instead of comparing its text. What the script sees is kept in variables and judged after the
// wizard has closed.
TEST_F(WizardAtStart, ANewUserGoesFromAMeshFileToAnNCProgramThatTheInterpreterReads)
{
    const std::filesystem::path nc = dir / "relief.nc";
    wxPoint position;
    // Each flag starts at the value that fails, so a script that stops early cannot pass the
    // checks below.
    bool nextBeforeLoad = true, nextBeforeCalculation = true;
    bool nextOnWhileCalculating = true, progressShown = false;
    const bool ran = Start({}, [&](wxDialog& dialog) {
        ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetPosition().x == 0; }));
        position = dialog.GetPosition();
        // The 3D job is the wizard's own first choice; the script does not select it.
        ASSERT_TRUE(dynamic_cast<wxRadioButton*>(Control(dialog, "IDC_WIZARD_3D"))->GetValue());
        NextTo(dialog, kLoadGeom);
        wxWindow* next = Button(dialog, wxID_FORWARD);
        nextBeforeLoad = next->IsEnabled();
        {
            // The answer must be in place before the press, which opens the file dialog. The block
            // ends it before another dialog could take it.
            kxtest::FileDialogAnswer answer(stl.string());
            kxtest::Press(Control(dialog, "IDC_LOAD_GEOMETRY"));
        }
        ASSERT_TRUE(kxtest::WaitFor([&] { return next->IsEnabled(); })) << "no geometry loaded";
        EXPECT_FALSE(Control(dialog, "IDC_LOAD_GEOMETRY")->IsEnabled());
        NextTo(dialog, "Korvantix Wizard - Rotating the geometry");
        NextTo(dialog, "Korvantix Wizard - Scaling your geometry");
        {
            // With Uniform Scaling Y and Z follow X as it is typed, and the
            // geometry information shows the part at that size at once.
            const auto PartWidth = [] {
                // Gives a text for every state instead of failing, so that WaitFor can ask again
                // until the window and its page are there, and the failure message shows the last
                // state.
                wxTopLevelWindow* info = kxtest::ShownWindowTitled("Geometry Information");
                wxBookCtrlBase* book = info ? kxtest::BookOf(info) : nullptr;
                wxWindow* page = book ? book->GetCurrentPage() : nullptr;
                if (!page || book->GetPageText(book->GetSelection()) != "Part")
                    return wxString("no Part page shown");
                auto* text = dynamic_cast<wxStaticText*>(page->FindWindow(XRCID("IDC_GEOM_DELTA_X")));
                return text ? text->GetLabel() : wxString("no width");
            };
            auto* uniform = dynamic_cast<wxCheckBox*>(Control(dialog, "IDC_UNIFORM"));
            ASSERT_NE(uniform, nullptr);
            // The box is ticked only when it is off. SetValue on a check box sends no event, so
            // the page is told by hand, as in Choose.
            if (!uniform->GetValue()) {
                uniform->SetValue(true);
                wxCommandEvent check(wxEVT_CHECKBOX, uniform->GetId());
                check.SetEventObject(uniform);
                check.SetInt(1);
                uniform->GetEventHandler()->ProcessEvent(check);
            }
            auto* x = dynamic_cast<wxTextCtrl*>(Control(dialog, "IDC_SCALE_X"));
            ASSERT_NE(x, nullptr);
            // The relief is 60 mm wide. Scale 2 must show 120.00 and scale 1 again 60.00; this
            // first wait also lets the information window appear.
            ASSERT_TRUE(kxtest::WaitFor([&] { return PartWidth() == "60.00"; })) << PartWidth();
            x->SetValue("2"); // as typed: one change of the text
            for (const char* other : {"IDC_SCALE_Y", "IDC_SCALE_Z"})
                EXPECT_EQ(dynamic_cast<wxTextCtrl*>(Control(dialog, other))->GetValue(), "2") << other;
            EXPECT_TRUE(kxtest::WaitFor([&] { return PartWidth() == "120.00"; })) << PartWidth();
            // Back to full size, which the later check needs: it compares the program with the
            // mesh as it stands in the file.
            x->SetValue("1");
            EXPECT_TRUE(kxtest::WaitFor([&] { return PartWidth() == "60.00"; })) << PartWidth();
        }
        NextTo(dialog, "Korvantix Wizard - Segmenting your geometry");
        NextTo(dialog, "Korvantix Wizard - Choosing the cutter");
        // The radius of 1.5 must agree with the tool table and the cutter model further down.
        Choose(dynamic_cast<wxChoice*>(Control(dialog, "IDC_CUTTER")), "Ball nose, radius 1.5 = diameter 3 mm");
        NextTo(dialog, "Korvantix Wizard - Calculating the toolpaths");
        nextBeforeCalculation = next->IsEnabled();
        wxWindow* calculate = Control(dialog, "IDC_CALCULATE");
        ASSERT_TRUE(calculate->IsEnabled());
        {
            WhileCalculating watch(dialog, false);
            kxtest::Press(calculate);
            // Read inside the block, while the watcher still lives; the press has returned, so the
            // calculation is over.
            progressShown = watch.shown;
            nextOnWhileCalculating = watch.nextOn;
        }
        ASSERT_TRUE(kxtest::WaitFor([&] { return next->IsEnabled(); })) << "no toolpaths";
        EXPECT_FALSE(calculate->IsEnabled());
        NextTo(dialog, "Korvantix Wizard - Writing the NC program file");
        // Back until the program is written, Finish at any time.
        wxWindow* back = Button(dialog, wxID_BACKWARD);
        wxWindow* finish = Button(dialog, wxID_OK);
        EXPECT_TRUE(back->IsEnabled());
        EXPECT_TRUE(finish->IsShown() && finish->IsEnabled());
        {
            kxtest::FileDialogAnswer answer(nc.string());
            kxtest::Press(Control(dialog, "IDC_WRITE_NC"));
        }
        // Back going off is the sign that the program was written.
        ASSERT_TRUE(kxtest::WaitFor([&] { return !back->IsEnabled(); })) << "nothing written";
        EXPECT_FALSE(Control(dialog, "IDC_WRITE_NC")->IsEnabled());
        EXPECT_TRUE(finish->IsShown() && finish->IsEnabled());
        // The main window's NC Files list names the program at once.
        wxListCtrl* programs = app->MainFrame()->LeftPane()->GetNCListView()->List();
        EXPECT_TRUE(kxtest::WaitFor([&] { return programs->GetItemCount() == 1; })) << programs->GetItemCount();
        kxtest::Press(finish);
        EXPECT_TRUE(kxtest::WaitFor([&] { return !dialog.IsModal(); }));
    });
    ASSERT_TRUE(ran);
    // ASSERT failures in the script end only the script. Stopping here keeps the rest from working
    // on a program that was not written.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(position, wxPoint(0, wxDisplay(0u).GetGeometry().GetHeight() / 4));
    EXPECT_FALSE(nextBeforeLoad);
    EXPECT_FALSE(nextBeforeCalculation);
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(nextOnWhileCalculating);
    // The job should raise no notice at all, so each one that came is reported as a failure with
    // its text.
    for (const auto& notice : boxes.notices)
        ADD_FAILURE() << notice.caption << ": " << notice.text;

    // The tree shows the wizard's part.
    wxTreeCtrl& tree = *app->MainFrame()->LeftPane()->GetTreeView()->Tree();
    EXPECT_TRUE(TreeHolds(tree, tree.GetRootItem(), "Part set by wizard"));

    // The interpreter reads the program; no feed move cuts into the mesh.
    ASSERT_TRUE(std::filesystem::exists(nc));
    std::string table;
    // Tools 1 to 20 are all the same 3 mm ball, so the interpreter finds a fitting tool whichever
    // of these numbers the program calls. The first line reads "T1 P1 D3.0 Z0 ;ball".
    for (int tool = 1; tool <= 20; ++tool)
        table += "T" + std::to_string(tool) + " P" + std::to_string(tool) + " D3.0 Z0 ;ball\n";
    kxtest::WriteFileBytes(dir / "tools.tbl", table);
    const kxtest::ProcessResult run = kxtest::RunRs274((dir / "tools.tbl").string(), nc.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The program stands in the part's translation: its methods over the
    // machined box.
    std::int32_t method[3] = {-1, -1, -1};
    // Values 1136, 1137 and 1138 hold the methods for X, Y and Z. One that could not be read stays
    // -1 and fails in translation.
    for (int axis = 0; axis < 3; ++axis)
        app->project.GetProjectValueInt(0, 0, static_cast<std::int16_t>(1136 + axis), &method[axis]);
    double box[6] = {0, 0, 0, 0, 0, 0};
    app->project.PartGetSegment(&box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
    // The shift from mesh to program coordinates on one axis. For a box from 0 to 60 in X, method
    // 1 gives 0 and method 3 gives -30. In Z method 1 puts zero at the top: a box from -10 to 0
    // gives 0, one from 0 to 10 gives -10.
    const auto translation = [&](int axis) {
        const double low = box[2 * axis], high = box[2 * axis + 1];
        switch (method[axis]) {
        case 0: return 0.0;
        case 1: return axis == 2 ? -high : -low;
        case 3: return -(low + high) / 2.0;
        default: ADD_FAILURE() << "translation method " << method[axis]; return 0.0;
        }
    };
    const double tx = translation(0), ty = translation(1), tz = translation(2);
    const kxtest::CutterOnMesh oracle(1.5, 1.5, kxtest::StlTriangles(kxtest::ReadFileBytes(stl)));
    int checked = 0;
    for (const kxtest::Position& p : kxtest::InterpretedPositions(run.output, true)) {
        // Taking the shift off leads back to the mesh: with tx = -30 the program's X 0 is the
        // mesh's X 30. The result is the lowest height the tip may have there without cutting into
        // the mesh.
        const double floor = oracle.TipHeight(p[0] - tx, p[1] - ty);
        // Up to 0.002 mm below that height is allowed.
        ASSERT_GE(p[2] - tz, floor - 0.002) << "feed to " << p[0] << ", " << p[1] << ", " << p[2];
        ++checked;
    }
    // Without this an output with no feed moves would pass, as the loop would check nothing.
    EXPECT_GT(checked, 1000);
}

TEST_F(WizardAtStart, AMeshOnTheCommandLineIsKeptForTheWizardsJob)
{
    bool nextOn = false, loadOn = true;
    const bool ran = Start({stl.string()}, [&](wxDialog& dialog) {
        // The script starts only when the welcome page is up, so it need not wait for that title.
        NextTo(dialog, kLoadGeom);
        nextOn = kxtest::WaitFor([&] { return Button(dialog, wxID_FORWARD)->IsEnabled(); });
        loadOn = Control(dialog, "IDC_LOAD_GEOMETRY")->IsEnabled();
        CancelWizard(dialog);
    });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(nextOn);
    EXPECT_FALSE(loadOn);
    // The text after << is evaluated only on failure, when shown() has an entry, so front() is
    // never asked of an empty list.
    EXPECT_TRUE(ui.shown().empty()) << "no new project, so no save question: " << ui.shown().front().text;
}

TEST_F(WizardAtStart, WithoutShowWizardOnlyStartWizardOpensIt)
{
    // The script should not run here. It cancels all the same, so that a wizard coming by mistake
    // fails the test instead of holding it up.
    EXPECT_FALSE(Start({}, [](wxDialog& dialog) { CancelWizard(dialog); }, false));
    ASSERT_NE(app->MainFrame(), nullptr);
    // Set up before the command, which returns only after the wizard has closed.
    kxtest::WhenModalTitled wizard(kWelcome, [](wxDialog& dialog) { CancelWizard(dialog); });
    app->MainFrame()->RunCommand(kStartWizard);
    EXPECT_TRUE(wizard.ran);
}

TEST_F(ProgramWithKernel, StartWizardOnAModifiedProjectKeptAtTheSaveQuestionOpensNoWizard)
{
    // The answer is queued before the command asks. An empty queue afterwards proves that the
    // question came, and the geometry still present that the project was not replaced.
    ui.answer(kx::kButtonCancel);
    kxtest::WhenModalTitled wizard(kWelcome, [](wxDialog& dialog) { CancelWizard(dialog); });
    main->RunCommand(kStartWizard);
    EXPECT_EQ(ui.pending(), 0u) << "no save question";
    EXPECT_FALSE(wizard.ran);
    EXPECT_TRUE(app->project.IsGeometryPresent());
}

TEST_F(ProgramWithKernel, CancelInTheCalculationsProgressLeavesTheWizardWithBackOnly)
{
    bool cancelled = false;
    bool nextOn = true, backOn = false, calculateOn = false;
    kxtest::RunStepWizard(app->project, [&](wxDialog& dialog) {
        NextTo(dialog, kLoadGeom);
        NextTo(dialog, "Korvantix Wizard - Rotating the geometry");
        NextTo(dialog, "Korvantix Wizard - Scaling your geometry");
        NextTo(dialog, "Korvantix Wizard - Segmenting your geometry");
        NextTo(dialog, "Korvantix Wizard - Choosing the cutter");
        // The finest precision, so the calculation lasts until Cancel.
        for (const char* name : {"IDC_DISTANCE", "IDC_STEPSIZE"}) {
            auto* list = dynamic_cast<wxChoice*>(Control(dialog, name));
            ASSERT_NE(list, nullptr);
            // The last entry of either list is its finest setting.
            Choose(list, list->GetString(list->GetCount() - 1));
        }
        NextTo(dialog, "Korvantix Wizard - Calculating the toolpaths");
        {
            WhileCalculating watch(dialog, true);
            kxtest::Press(Control(dialog, "IDC_CALCULATE"));
            // The press returns after the cancelled calculation has ended, so this flag and the
            // buttons below are read in their final state.
            cancelled = watch.cancelled;
        }
        nextOn = Button(dialog, wxID_FORWARD)->IsEnabled();
        backOn = Button(dialog, wxID_BACKWARD)->IsEnabled();
        calculateOn = Control(dialog, "IDC_CALCULATE")->IsEnabled();
        CancelWizard(dialog);
    });
    ASSERT_TRUE(cancelled) << "the progress window never came";
    EXPECT_FALSE(nextOn);
    EXPECT_TRUE(backOn);
    EXPECT_TRUE(calculateOn) << "the toolpaths are still to be calculated";
    // Starts at -1, so that a value never filled in is not taken for the expected 0.
    std::int32_t calculated = -1;
    EXPECT_EQ(app->project.GetProjectValueInt(0, 0, 271, &calculated), 0);
    EXPECT_EQ(calculated, 0);
}

// The wizard with the preferences in inch.
class WizardInInch : public ProgramWithKernel {
protected:
    void SetUp() override
    {
        // The unit must be stored before the base class starts the program; 1 stands for inch.
        kx::KernelProfile().WriteInt("Preferences General", "Unit", 1);
        ProgramWithKernel::SetUp();
    }
    struct Segment {
        double v[6] = {0, 0, 0, 0, 0, 0}; // min X, max X, min Y, max Y, min Z, max Z
    };
    // The sides come in mm whatever unit the pages show, so the test converts by 25.4 itself.
    Segment PartSegment()
    {
        Segment s;
        app->project.PartGetSegment(&s.v[0], &s.v[1], &s.v[2], &s.v[3], &s.v[4], &s.v[5]);
        return s;
    }
};

// The segment page shows inch; made custom as it stands the segment keeps
// its values to the bit, and a maximum typed in inch reaches the part in mm
// when the field is left. (The relief, read in inch, is too large for the
// machine to go on.)
TEST_F(WizardInInch, TheSegmentPageShowsInchAndReadsTheTypedValueInInch)
{
    // Three states of the part: as the page opens, after the choice of custom, and after the typed
    // maximum was taken.
    Segment whole, custom, typed;
    std::string unit, shownMaxX;
    double typedMaxX = 0;
    kxtest::RunStepWizard(app->project, [&](wxDialog& dialog) {
        NextTo(dialog, kLoadGeom);
        NextTo(dialog, "Korvantix Wizard - Rotating the geometry");
        NextTo(dialog, "Korvantix Wizard - Scaling your geometry");
        NextTo(dialog, "Korvantix Wizard - Segmenting your geometry");
        whole = PartSegment();
        unit = kxtest::WizardControl(dialog, "IDC_UNIT1")->GetLabel().utf8_string();
        auto* maxX = dynamic_cast<wxTextCtrl*>(kxtest::WizardControl(dialog, "IDC_MAX_X"));
        ASSERT_NE(maxX, nullptr);
        shownMaxX = maxX->GetValue().utf8_string();
        auto* radio = dynamic_cast<wxRadioButton*>(kxtest::WizardControl(dialog, "IDC_SEGMENT_CUSTOM"));
        ASSERT_NE(radio, nullptr);
        // SetValue on a radio button sends no event either; the one below makes the page switch to
        // custom and enable the fields.
        radio->SetValue(true);
        wxCommandEvent choose(wxEVT_RADIOBUTTON, radio->GetId());
        choose.SetEventObject(radio);
        choose.SetInt(1);
        radio->GetEventHandler()->ProcessEvent(choose);
        ASSERT_TRUE(kxtest::WaitFor([&] { return maxX->IsEnabled(); }));
        custom = PartSegment();
        // A tenth of an inch less, typed as a user types.
        typedMaxX = std::stod(shownMaxX) - 0.1;
        // Real mouse and key input is used here because the field is read when it loses the focus,
        // which setting its text from code would not bring about.
        kxtest::Click(maxX);
        ASSERT_TRUE(kxtest::WaitFor([&] { return maxX->HasFocus(); }));
        // Selects the old text, so that the typed one replaces it.
        kxtest::PressKey('A', wxMOD_CONTROL);
        wxUIActionSimulator().Text(wxString::Format("%.4f", typedMaxX).utf8_str());
        ASSERT_TRUE(kxtest::WaitFor([&] { return maxX->GetValue() == wxString::Format("%.4f", typedMaxX); }));
        // Leaving the field takes it.
        kxtest::PressKey(WXK_TAB);
        ASSERT_TRUE(kxtest::WaitFor([&] { return !maxX->HasFocus(); }));
        // Waits for the part itself to change, since losing the focus alone does not show that the
        // value has arrived.
        ASSERT_TRUE(kxtest::WaitFor([&] { return PartSegment().v[1] != whole.v[1]; }));
        typed = PartSegment();
        CancelWizard(dialog);
    });
    EXPECT_EQ(unit, "inch");
    // The allowance is half a unit of the fourth decimal: 100 mm is 3.937008 inch, and 3.9370 is
    // within it.
    EXPECT_NEAR(std::stod(shownMaxX), whole.v[1] / 25.4, 0.00005) << shownMaxX;
    // Compared exactly, so a segment read back from the rounded fields would fail: 3.9370 inch is
    // 99.9998 mm, not 100.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(custom.v[i], whole.v[i]) << "made custom, side " << i << " moved";
    // Computed from the four decimals that were typed, not from the unrounded number: 3.8370 inch
    // must arrive as 97.4598 mm.
    EXPECT_NEAR(typed.v[1], std::stod(wxString::Format("%.4f", typedMaxX).ToStdString()) * 25.4, 1e-9);
    // Index 1, the maximum of X, is left out; the other five sides must be untouched to the bit.
    for (int i : {0, 2, 3, 4, 5})
        EXPECT_EQ(typed.v[i], whole.v[i]) << "side " << i << " was not typed";
}

} // namespace
