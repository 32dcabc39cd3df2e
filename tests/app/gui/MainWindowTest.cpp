// The main program's window and commands against a kernel that records
// every call: the title, the status panes and the splitter, every command
// of the frame, the document and the application reaching its kernel call,
// the menu states, the kernel's messages and the exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "RecordedApp.h"
#include "RecordingKernel.h"
#include "app/KxApp.h"
#include "app/KxDoc.h"
#include "app/KxMainFrame.h"
#include "app/DrawFrame.h"
#include "app/KxToolBar.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "app/ViewCaption.h"
#include "common/RegistryHelpers.h"
#include "harness/GuiTest.h"
#include "platform/Registry.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kx::app;
using kxtest::KernelCall;
using kxtest::kReleased;

// Fixture that starts the whole program anew for each test. The recorder, the scripted user
// interface, the temporary folder and the app come from the RecordedProgram base. A test works on
// `frame` and then reads back what the recorder or the user interface has collected.
class MainWindow : public testing::Test, protected kxtest::RecordedProgram {
protected:
    void SetUp() override
    {
        app = kxtest::StartAgainstRecordingKernel(kernel, folder.path().string());
        // A fatal failure in SetUp() makes gtest skip the test body, so the tests use `app` and
        // `frame` without checking them again.
        ASSERT_NE(app, nullptr);
        frame = app->MainFrame();
        ASSERT_NE(frame, nullptr);
    }

    void TearDown() override
    {
        // The frame goes before the application that hands it out. It is asked for again instead
        // of taken from `frame`, so that a test which ended the program, and left it without a
        // frame, skips the Destroy().
        if (app->MainFrame())
            app->MainFrame()->Destroy();
        app.reset();
    }

    // Calls are told apart by object name and dispatch id. They pile up over the test, so a test
    // that wants the calls of one step empties kernel.calls just before it.
    bool Called(const std::string& object, int dispid) const { return Calls(object, dispid) > 0; }
    int Count(const std::string& object, int dispid) const { return Calls(object, dispid); }

    // The tests speak in the program's own command numbers, and WxIdOf() turns them into the ids
    // the toolkit knows. FindItem() gives null for an id the menu bar lacks, and callers use the
    // result directly, so pass only commands that are in the menu.
    wxMenuItem* Item(int id) const { return frame->GetMenuBar()->FindItem(WxIdOf(id)); }
    wxTreeCtrl* Root() const { return frame->LeftPane()->GetTreeView()->Tree(); }

    CKxMainFrame* frame = nullptr;
};

TEST_F(MainWindow, ANewProjectIsUntitledInTheFrameTitle)
{
    EXPECT_EQ(frame->GetTitle(), "untitled - Korvantix");
}

TEST_F(MainWindow, NineStatusPanesTheLastEightFlat)
{
    wxStatusBar* bar = frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetFieldsCount(), 9);
    // The tree's panes start as narrow as a pane can be with nothing inside
    // its borders: narrower, the toolkit is asked to redraw a negative
    // rectangle whenever their texts change.
    const int narrowest = 2 * bar->GetBorderX() + 1;
    // Pane 0 is left out, as the styles and widths here hold for panes 1 to 8 only. With a border
    // of 2, for example, panes 1 to 5 are 2 * 2 + 1 = 5 wide, which leaves 1 inside.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(bar->GetStatusStyle(i), wxSB_FLAT) << "pane " << i;
        EXPECT_EQ(bar->GetStatusWidth(i), i <= 5 ? narrowest : 10) << "pane " << i;
        wxRect inside;
        ASSERT_TRUE(bar->GetFieldRect(i, inside));
        EXPECT_GE(inside.width, 0) << "pane " << i;
    }
}

// The kernel's texts of the chosen tree item come with these widths, the
// first w0, each next step more.
void TreeTextWidths(kxtest::RecordingKernel& kernel, std::int32_t w0, std::int32_t step)
{
    // COM passes arguments last first, so the four widths sit at rgvarg[6], [4], [2] and [0] for i
    // = 0 to 3. Each argument carries an address as a 64-bit integer, hence the two casts before
    // writing. With w0 = 20 and step = 20 the widths come out as 20, 40, 60 and 80. The other
    // arguments stay untouched.
    kernel.Script("CProject", 48, [w0, step](DISPPARAMS* params, VARIANT* result) {
        // Each text comes with its width; the arguments run backwards.
        for (int i = 0; i < 4; ++i)
            *reinterpret_cast<std::int32_t*>(static_cast<std::intptr_t>(params->rgvarg[6 - 2 * i].llVal)) =
                w0 + step * i;
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
    });
}

TEST_F(MainWindow, TheTreeItemsWidthsShareOutTheStatusBar)
{
    TreeTextWidths(kernel, 20, 20);
    frame->SetClientSize(836, 400);
    frame->UpdateStatusPanes();
    wxStatusBar* bar = frame->GetStatusBar();
    // The client width is read back instead of taken as 836, since the window system may grant
    // another size. If it is granted, rest is 836 - 66 = 770 and m is 540, so pane 1 gets 770 * 20
    // / 540 = 28 and pane 4 gets 770 * 80 / 540 = 114, both rounded down by the integer division.
    const int rest = frame->GetClientSize().GetWidth() - 36 - 30;
    const int m = 20 + 40 + 60 + 80 + 340;
    EXPECT_EQ(bar->GetStatusWidth(1), rest * 20 / m);
    EXPECT_EQ(bar->GetStatusWidth(4), rest * 80 / m);
    EXPECT_EQ(bar->GetStatusWidth(5), 2 * bar->GetBorderX() + 1) << "pane 5 keeps its width";
    EXPECT_EQ(bar->GetStatusWidth(6), 10);
}

TEST_F(MainWindow, TreeItemTextsWithoutWidthLeaveNoPaneWithANegativeInside)
{
    // By the formula of the test above, a text of width 0 has a share of rest * 0 / 340 = 0. A
    // pane that narrow would be smaller than its own borders, so a lower limit has to apply. This
    // loop takes in pane 0 as well.
    TreeTextWidths(kernel, 0, 0);
    frame->SetClientSize(836, 400);
    frame->UpdateStatusPanes();
    wxStatusBar* bar = frame->GetStatusBar();
    for (int i = 0; i < bar->GetFieldsCount(); ++i) {
        wxRect inside;
        ASSERT_TRUE(bar->GetFieldRect(i, inside));
        EXPECT_GE(inside.width, 0) << "pane " << i;
    }
}

TEST_F(MainWindow, SplitterHasTheLeftColumnAtItsStoredWidth)
{
    wxSplitterWindow* splitter = frame->Splitter();
    ASSERT_TRUE(splitter->IsSplit());
    EXPECT_EQ(splitter->GetSplitMode(), wxSPLIT_VERTICAL) << "one row, two columns";
    EXPECT_EQ(splitter->GetWindow1(), static_cast<wxWindow*>(frame->LeftPane()));
    // The same 159 must come back when the tree is hidden and shown again, which the caption
    // button test checks.
    EXPECT_EQ(splitter->GetSashPosition(), 159);
    EXPECT_EQ(splitter->GetMinimumPaneSize(), 17);
}

TEST_F(MainWindow, TheCaptionButtonsHideAndShowTheProjectTree)
{
    CViewCaption* treeCaption = frame->LeftPane()->GetTreeView()->Caption();
    CViewCaption* strip = frame->DrawFrame()->TreeButtonStrip();
    ASSERT_NE(treeCaption, nullptr);
    EXPECT_EQ(treeCaption->GetCaptionText(), "Project Tree");
    EXPECT_EQ(strip->GetId(), 1157);
    EXPECT_EQ(strip->GetPosition(), wxPoint(1, 1));
    // Each click goes through the button itself, as the user's would.
    const auto Click = [](CViewCaption* caption, int id) {
        // The event is handed to the button and climbs from there through its parents, as command
        // events do, so the whole route from caption to frame is under test. ASSERT_NE leaves only
        // this lambda, which therefore has to return void; the test itself runs on after a
        // failure.
        wxWindow* button = caption->Button(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    };
    int commands = 0;
    // Handlers bound at run time are tried before the frame's own, the latest first. Without
    // Skip() the event would end here, the count would rise and the tree would never hide.
    frame->Bind(
        wxEVT_MENU, [&](wxCommandEvent& event) { ++commands, event.Skip(); }, WxIdOf(32776));
    EXPECT_FALSE(strip->IsShown()) << "the tree is shown";
    Click(treeCaption, CViewCaption::kHideTreeId);
    EXPECT_EQ(commands, 1);
    EXPECT_TRUE(strip->IsShown());
    // The tick is read without a call of InitMenu() from the test, so it must already be right
    // once the command has run.
    EXPECT_FALSE(Item(32776)->IsChecked());
    EXPECT_EQ(frame->LeftColumnWidth(), 0) << "the tree column is closed";
    EXPECT_FALSE(frame->LeftPane()->IsShown());
    Click(strip, CViewCaption::kShowTreeId);
    EXPECT_EQ(commands, 2);
    EXPECT_EQ(frame->LeftColumnWidth(), 159) << "the column comes back at its width";
    EXPECT_FALSE(strip->IsShown());
    EXPECT_TRUE(Item(32776)->IsChecked());
    // The pane's own button strip only ever has its one button.
    EXPECT_EQ(strip->Button(CViewCaption::kHideTreeId), nullptr);
}

TEST_F(MainWindow, TheThumbwheelsCommandShowsOrHidesThemAndRemembers)
{
    ASSERT_TRUE(frame->DrawFrame()->AreThumbwheelsShown());
    EXPECT_TRUE(Item(32901)->IsChecked());
    // The wheels start out shown, so the first run of the command hides them and the second brings
    // them back. The default of -1 keeps a missing profile entry apart from a stored 0.
    for (const bool shown : {false, true}) {
        EXPECT_TRUE(frame->RunCommand(32901));
        EXPECT_EQ(frame->DrawFrame()->AreThumbwheelsShown(), shown);
        EXPECT_EQ(Item(32901)->IsChecked(), shown);
        EXPECT_EQ(AppProfile().GetInt("Settings", "ShowThumbWheels", -1), shown ? 1 : 0);
    }
}

TEST_F(MainWindow, ViewTicksFollowTheBarsAndEachCommandShowsOrHidesItsBar)
{
    const struct {
        int command;
        std::function<bool()> shown;
        // Whether the room of the bar goes to the client area and back.
        bool framesBar;
    } cases[] = {
        {59392, [&] { return frame->ToolBar()->IsShown(); }, true},
        {59393, [&] { return frame->GetStatusBar()->IsShown(); }, true},
        {32776, [&] { return frame->LeftColumnWidth() != 0; }, false},
        {32909, [&] { return frame->LeftPane()->ListRowHeight() >= 20; }, false},
        {32901, [&] { return frame->DrawFrame()->AreThumbwheelsShown(); }, false},
    };
    // The bars' IsShown() and the client heights are compared on a frame that is really on screen,
    // so the window must be up before the first case.
    ASSERT_TRUE(kxtest::ShowAndWait(frame));
    for (const auto& c : cases) {
        EXPECT_TRUE(c.shown()) << c.command << " is shown at the start";
        frame->InitMenu();
        EXPECT_TRUE(Item(c.command)->IsChecked()) << c.command;
        const int height = frame->GetClientSize().y;
        // Hiding first and showing second leaves every bar as it was, so the next case again
        // starts with all of them shown and the height it measures is that of a complete frame.
        for (const bool shown : {false, true}) {
            EXPECT_TRUE(frame->RunCommand(c.command)) << c.command;
            EXPECT_EQ(c.shown(), shown) << c.command;
            frame->InitMenu();
            EXPECT_EQ(Item(c.command)->IsChecked(), shown) << c.command;
            if (c.framesBar) {
                // The new layout may need some events to arrive, so the height is waited for. With
                // the bar hidden the wait ends once the client area is higher than before; with
                // the bar back, once it is no longer higher.
                EXPECT_TRUE(kxtest::WaitFor([&] { return (frame->GetClientSize().y > height) == !shown; }))
                    << c.command << " client height " << frame->GetClientSize().y << " was " << height;
            }
            if (c.command == 59392) {
                EXPECT_EQ(Item(32878)->IsEnabled(), shown) << "large buttons only with the tool bar";
            }
        }
    }
}

TEST_F(MainWindow, TheKeysOfTheMenuTextsRunTheirCommands)
{
    const struct {
        int key;
        int modifiers;
        const char* object;
        int dispid;
        int calls;
    } cases[] = {
        {'W', wxMOD_CONTROL, "CProject", 101, 1},   // Start Wizard
        {'W', wxMOD_NONE, "CProject", 101, 0},      // W alone is no command
        // '+' is typed with Shift on the X server's keyboard.
        {'+', wxMOD_CONTROL | wxMOD_SHIFT, "CProject", 16, 1}, // Zoom In
        {WXK_NUMPAD_ADD, wxMOD_CONTROL, "CProject", 16, 1},
        {'-', wxMOD_CONTROL, "CProject", 16, 1},    // Zoom Out
    };
    ASSERT_TRUE(kxtest::ShowAndWait(frame));
    frame->Raise();
    for (const auto& c : cases) {
        Root()->SetFocus();
        ASSERT_TRUE(kxtest::WaitFor([&] { return Root()->HasFocus(); }));
        // Emptied only after the tree has the focus, so that calls caused by the focus change are
        // not counted for the key.
        kernel.calls.clear();
        kxtest::PressKeyAndWait(c.key, c.modifiers);
        // A key that should run a command ends the wait with its first call. For the case with 0
        // calls the condition can never hold, so the full time passes and a stray call has its
        // chance to show up before the count is checked.
        kxtest::WaitFor([&] { return Count(c.object, c.dispid) >= c.calls && c.calls > 0; }, 500);
        EXPECT_EQ(Count(c.object, c.dispid), c.calls) << "key " << char(c.key) << " modifiers " << c.modifiers;
    }
}

TEST_F(MainWindow, ACommandNotBuiltYetSaysSoByItsName)
{
    kernel.Fail("CLibraryMillingMachine", 1, E_NOTIMPL);
    kernel.Fail("CProject", 101, E_NOTIMPL);
    const struct {
        int command;
        const char* text;
    } cases[] = {
        {32830, "Library of Machines is not available yet."},
        {32856, "Start Wizard is not available yet."},
    };
    for (const auto& c : cases) {
        // The list of shown messages grows over the whole test, so each command is measured
        // against the length before it. The ASSERT that follows also keeps back() from being
        // called on an empty list.
        const std::size_t before = ui.shown().size();
        EXPECT_TRUE(frame->RunCommand(c.command)) << c.command;
        ASSERT_EQ(ui.shown().size(), before + 1) << c.command;
        EXPECT_EQ(ui.shown().back().text, c.text) << c.command;
    }
    // Keys that belong to the panes are no command of the menu: no message.
    const std::size_t before = ui.shown().size();
    // False means that the frame did not take the command at all, unlike the commands above, which
    // are handled and answer true although the kernel refuses them.
    EXPECT_FALSE(frame->RunCommand(57643));
    EXPECT_EQ(ui.shown().size(), before);
}

TEST_F(MainWindow, TheToolBarHasItsThirtyFiveEntries)
{
    // The count takes in separators as well as buttons, so positions 0 and 34 are the first and
    // the last of the 35 entries.
    EXPECT_EQ(frame->ToolBar()->GetToolsCount(), 35u);
    EXPECT_EQ(frame->ToolBar()->GetToolPos(WxIdOf(57600)), 0);
    EXPECT_EQ(frame->ToolBar()->GetToolPos(WxIdOf(57669)), 34);
}

TEST_F(MainWindow, TheDocumentTypeIsRegistered)
{
    std::string icon, clsid;
    EXPECT_EQ(ReadRegistryString(HKEY_CLASSES_ROOT, "Kx.Document\\DefaultIcon", "", icon), kRegValueDone);
    // The icon's path begins with the folder that SetUp() handed to the program at its start.
    EXPECT_EQ(icon, folder.path().string() + "/Kx,0");
    EXPECT_EQ(ReadRegistryString(HKEY_CLASSES_ROOT, "Kx.Document\\CLSID", "", clsid), kRegValueDone);
    EXPECT_EQ(clsid, "{08F85B43-1A29-11D2-A406-B905F78D3C6C}");
}

TEST_F(MainWindow, EveryCommandReachesItsKernelCall)
{
    const struct {
        int command;
        const char* object;
        int dispid;
    } cases[] = {
        // the document
        {32772, "CProject", 33}, {32773, "CProject", 3},   {32775, "CProject", 103}, {32810, "CProject", 35},
        {32811, "CProject", 36}, {32812, "CProject", 37},  {32821, "CProject", 6},   {32823, "CProject", 7},
        {32864, "CProject", 78}, {32870, "CProject", 97},  {32820, "CProject", 5},   {32869, "CProject", 86},
        {32825, "CProject", 8},  {32879, "CProject", 118}, {32899, "CProject", 126}, {32900, "CProject", 126},
        // the main frame
        {32856, "CProject", 101}, {32877, "CProject", 111}, {32876, "CProject", 108}, {32865, "CProject", 142},
        {32837, "CProject", 142},
        // the main frame, for the active view
        {32778, "CProject", 19}, {32779, "CProject", 18}, {32800, "CProject", 16}, {32801, "CProject", 16},
        {32802, "CProject", 16},
        // the application, with objects made for the one command
        {32830, "CLibraryMillingMachine", 1}, {32831, "CLibraryPostProcessor", 1}, {32832, "CLibraryCutter", 1},
        {32873, "CDefaultSet", 6}, {32833, "CDefaultSet", 1}, {32834, "CDefaultSet", 2}, {32874, "CDefaultSet", 7},
        {32883, "CDefaultSet", 8}, {32835, "CDefaultSet", 3}, {32836, "CPreferenceSet", 12},
        {57600, "CProject", 29},
    };
    for (const auto& c : cases) {
        // Emptied for each command, since several of them share a dispatch id, such as 126 for
        // 32899 and 32900. Otherwise the call of an earlier command would satisfy the check of a
        // later one.
        kernel.calls.clear();
        const int aliveBefore = kernel.alive;
        EXPECT_TRUE(frame->RunCommand(c.command)) << c.command;
        EXPECT_TRUE(Called(c.object, c.dispid)) << c.command << " calls " << c.object << " " << c.dispid;
        EXPECT_EQ(kernel.alive, aliveBefore) << c.command << ": a per-command object lives for the call";
        // The project and the preferences live until the program exits, so only the other objects
        // are made and released within the command. Their release must be the last thing recorded,
        // after the call itself.
        if (std::string(c.object) != "CProject" && std::string(c.object) != "CPreferenceSet") {
            EXPECT_EQ(kernel.calls.back(), (KernelCall{c.object, kReleased})) << c.command;
        }
    }
    // RunCommand() also answers true when the kernel call fails and a message is shown, so only
    // the empty list proves that the calls went through.
    EXPECT_TRUE(ui.shown().empty()) << "no call failed";
}

TEST_F(MainWindow, CalculationsRedrawWhetherTheySucceedOrNot)
{
    // A redraw first asks whether the kernel is calculating. A cancelled
    // or failed run redraws too: it takes away what the run drew meanwhile.
    frame->RunCommand(32821);
    EXPECT_TRUE(Called("CProject", 10)) << "tree states after the calculation";
    // Nothing empties the calls in this test, so this number runs on into the second run. If both
    // runs ask equally often, say 2 times each, the total goes from 2 to 4, which is the doubling
    // checked at the end.
    const int afterFailure = Count("CProject", 109);
    EXPECT_GT(afterFailure, 0);
    kernel.AnswerBool("CProject", 6, true);
    frame->RunCommand(32821);
    EXPECT_EQ(Count("CProject", 109), 2 * afterFailure);
}

TEST_F(MainWindow, AFailedCallShowsItsMessageAndTheProgramGoesOn)
{
    // The failure is set for this one call only, so the next command still reaches the kernel and
    // shows that the program goes on.
    kernel.Fail("CProject", 6, E_FAIL);
    EXPECT_TRUE(frame->RunCommand(32821));
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find("CalculateToolpaths"), std::string::npos) << ui.shown()[0].text;
    kernel.calls.clear();
    EXPECT_TRUE(frame->RunCommand(32820));
    EXPECT_TRUE(Called("CProject", 5));
    // A per-command object that cannot be made is reported the same way.
    app->SetObjectMaker([](const std::string&, const IID&, HRESULT* hr) -> IDispatch* {
        *hr = REGDB_E_CLASSNOTREG;
        return nullptr;
    });
    // The project and the preferences exist since the start, so the new maker is first asked for
    // the object this command needs. The message must name the class that could not be made.
    EXPECT_TRUE(frame->RunCommand(32833));
    ASSERT_EQ(ui.shown().size(), 2u);
    EXPECT_NE(ui.shown()[1].text.find("KxKernel.DefaultSet"), std::string::npos) << ui.shown()[1].text;
}

TEST_F(MainWindow, MenuTextsAndStatesFollowTheKernel)
{
    // Both answers are run through, so an item stuck in one state fails in one of the passes.
    // InitMenu() and the popup's own update come after the new answer, as the states are taken
    // from the kernel at that moment. GetItemLabel() keeps the & of the mnemonic, so its place is
    // checked too.
    for (const bool geometry : {false, true}) {
        kernel.AnswerBool("CProject", 4, geometry);
        frame->InitMenu();
        frame->InitMenuPopup(0);
        EXPECT_EQ(Item(32772)->GetItemLabel(), geometry ? "Add Geometr&y..." : "Load Geometry...");
        EXPECT_EQ(Item(32773)->IsEnabled(), geometry);
    }
    for (const bool flag : {false, true}) {
        kernel.AnswerBool("CProject", 68, flag);
        kernel.AnswerBool("CPreferenceSet", 4, flag);
        kernel.AnswerBool("CProject", 32, flag);
        frame->InitMenu();
        frame->InitMenuPopup(4);
        frame->InitMenuPopup(5);
        EXPECT_EQ(Item(32870)->IsEnabled(), !flag) << "rotation axis " << flag;
        EXPECT_EQ(Item(32825)->IsEnabled(), !flag) << "no NC output " << flag;
        EXPECT_EQ(Item(32879)->IsEnabled(), !flag) << "no NC output " << flag;
        EXPECT_EQ(Item(32775)->IsChecked(), flag) << "geometry window visible " << flag;
    }
}

TEST_F(MainWindow, KernelMessagesReachTheirWindows)
{
    EXPECT_EQ(frame->SendMessage(WM_APP + 1, 0, 0), 0) << "the active view";
    kernel.calls.clear();
    frame->SendMessage(WM_APP, 0, 0);
    // One redraw asks the kernel twice whether it is calculating, so a count of 2 stands for a
    // single redraw.
    EXPECT_EQ(Count("CProject", 109), 2) << "a redraw";
    kernel.calls.clear();
    frame->SendMessage(WM_APP + 3, 0, 0);
    EXPECT_EQ(Count("CProject", 9), 1) << "the tree is placed anew";
    EXPECT_TRUE(Called("CProject", 112)) << "the NC list is counted again";
    frame->SendMessage(WM_APP + 4, 6, 0);
    EXPECT_EQ(frame->DrawFrame()->GetViewLayout(), 1);
    kernel.calls.clear();
    frame->SendMessage(WM_APP + 5, 3, 0);
    // front() needs at least one recorded call, and the check asks for more than the call having
    // happened: it must be the first one after the message.
    EXPECT_EQ(kernel.calls.front(), (KernelCall{"CProject", 21})) << "the viewpoint of the active view";
    kernel.calls.clear();
    frame->SendMessage(WM_APP + 9, 0, 0);
    EXPECT_EQ(Count("CProject", 48), 1) << "the status texts of the selected item";
    EXPECT_EQ(frame->SendMessage(WM_APP + 10, 0, 0), 0);
    EXPECT_EQ(frame->SendMessage(WM_APP + 6, 0, 0), 0) << "a message nobody handles";
}

TEST_F(MainWindow, KernelFileNewAnswersWhetherTheNewProjectIsUnmodified)
{
    EXPECT_EQ(frame->SendMessage(WM_APP + 2, 0, 0), 1);
    EXPECT_TRUE(Called("CProject", 29));
    // A modified project the user does not save, and that the kernel still
    // calls modified afterwards.
    kernel.AnswerBool("CProject", 31, true);
    // The answer is laid ready beforehand, because the question comes up while SendMessage() is
    // still running.
    ui.answer(kButtonNo);
    EXPECT_EQ(frame->SendMessage(WM_APP + 2, 0, 0), 0);
}

TEST_F(MainWindow, LanguageSwitchFlagIsSetOnlyWhileTheKernelSwitches)
{
    // Starts at -1, a value the message never answers here, so a script that was not run is told
    // apart from an answer of 0.
    std::int64_t during = -1;
    kernel.Script("CPreferenceSet", 6, [](DISPPARAMS*, VARIANT* result) {
        result->vt = VT_BSTR;
        // A string handed out in a result belongs to the receiver, who frees it with
        // SysFreeString(), so it has to be allocated and cannot be a literal.
        result->bstrVal = SysAllocString("Deutsch");
        return S_OK;
    });
    kernel.Script("CProject", 107, [&](DISPPARAMS*, VARIANT* result) {
        // The message is sent from within the kernel's own call, the only moment at which the flag
        // should be set. The script then answers false, so the checks after the switch also show
        // that the flag is dropped when the kernel declines.
        during = frame->SendMessage(WM_APP + 8, 0, 0);
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_FALSE;
        return S_OK;
    });
    EXPECT_EQ(frame->SendMessage(WM_APP + 8, 0, 0), 0);
    app->SwitchLanguage();
    EXPECT_EQ(during, 1);
    EXPECT_EQ(frame->SendMessage(WM_APP + 8, 0, 0), 0);
    EXPECT_FALSE(app->IsLanguageSwitching());
}

TEST_F(MainWindow, KernelFileSaveAnswersOneOnlyAfterASave)
{
    bool asked = false;
    // The comma expression notes that the chooser ran and then returns false, which stands for a
    // cancelled dialog. The chooser further down works the same way, but fills in the name and
    // returns true.
    app->Document()->SetSaveFileChooser([&](std::string&, bool&) { return asked = true, false; });
    EXPECT_EQ(frame->SendMessage(WM_COMMAND, 57603, 0), 0) << "Save As cancelled";
    EXPECT_TRUE(asked);
    EXPECT_FALSE(Called("CProject", 2));

    const std::string file = (folder.path() / "job.kxj").string();
    app->Document()->SetSaveFileChooser([&](std::string& name, bool&) { return name = file, true; });
    kernel.AnswerBool("CProject", 2, false);
    EXPECT_EQ(frame->SendMessage(WM_COMMAND, 57603, 0), 0) << "the kernel's save failed";
    kernel.AnswerBool("CProject", 2, true);
    // The recording kernel places no items: the root the real one would.
    Root()->AddRoot("Untitled");
    // After a save the frame title shows the file name with its extension, while the root of the
    // tree shows it without: job.kxj against job.
    EXPECT_EQ(frame->SendMessage(WM_COMMAND, 57603, 0), 1);
    EXPECT_EQ(app->Document()->GetPathName(), file);
    EXPECT_EQ(frame->GetTitle(), "job.kxj - Korvantix");
    EXPECT_EQ(Root()->GetItemText(Root()->GetRootItem()), "job");
}

TEST_F(MainWindow, AFailedOpenLeavesTheDocumentWithoutAPath)
{
    const std::string saved = (folder.path() / "saved.kxj").string();
    const std::string other = (folder.path() / "other.kxj").string();
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before the open. A missing file therefore cannot be the reason for the failure; the kernel's
    // answer is.
    std::ofstream(other) << "[Project]\n";
    app->Document()->SetPathName(saved);
    kernel.AnswerBool("CProject", 1, false);
    EXPECT_FALSE(app->OpenDocumentFile(other));
    EXPECT_TRUE(app->Document()->GetPathName().empty()) << "a later Save must not write over " << saved;
    bool asked = false;
    app->Document()->SetSaveFileChooser([&](std::string&, bool&) { return asked = true, false; });
    frame->RunCommand(57603);
    EXPECT_TRUE(asked) << "Save asks for a name";
}

TEST_F(MainWindow, TheBatchHandsEachPartItsOwnNCName)
{
    int parts = 3;
    // The number of parts goes back as a double through the last argument. `parts` is captured by
    // reference, so setting it to 0 further down changes the answer without a new script.
    kernel.Script("CProject", 92, [&](DISPPARAMS* params, VARIANT* result) {
        *params->rgvarg[0].pdblVal = parts;
        result->vt = VT_I4;
        result->lVal = 0;
        return S_OK;
    });
    std::vector<std::string> names;
    kernel.Script("CProject", 84, [&](DISPPARAMS* params, VARIANT*) {
        // Copied into a std::string, because the BSTR belongs to the caller and may be gone once
        // the call returns.
        names.emplace_back(BstrView(params->rgvarg[0].bstrVal));
        return S_OK;
    });
    kernel.AnswerBool("CProject", 7, true);
    // The batch needs a document with a path; without one it writes nothing and answers false, as
    // the next test shows.
    app->Document()->SetPathName((folder.path() / "job.kxj").string());
    // The first part takes the given name unchanged. The later ones are numbered in one of two
    // forms: 01 and 02 added at the very end, even after an extension, or #2 and #3 set before the
    // extension. The second part is thus 01 in one form and #2 in the other.
    const struct {
        const char* output;
        std::vector<std::string> expected;
    } cases[] = {
        {"out", {"out", "out01", "out02"}},
        {"my.job.nc", {"my.job.nc", "my.job.nc01", "my.job.nc02"}},
        {"/a.b/out.nc", {"/a.b/out.nc", "/a.b/out#2.nc", "/a.b/out#3.nc"}},
    };
    for (const auto& c : cases) {
        names.clear();
        EXPECT_TRUE(app->WriteAllNCPrograms(c.output)) << c.output;
        EXPECT_EQ(names, c.expected) << c.output;
    }
    // Each part is active while it writes, and the standard name is dropped
    // after each.
    kernel.calls.clear();
    app->WriteAllNCPrograms("out");
    std::vector<int> perPart;
    // Only the four calls that make up a part are kept, so other kernel calls in between do not
    // matter. Per part the order is 106, 84, 7, 85: the name is set before the write at 7 and
    // dropped after it.
    for (const KernelCall& call : kernel.calls)
        if (call.dispid == 106 || call.dispid == 84 || call.dispid == 7 || call.dispid == 85)
            perPart.push_back(call.dispid);
    EXPECT_EQ(perPart, (std::vector<int>{106, 84, 7, 85, 106, 84, 7, 85, 106, 84, 7, 85}));

    // A part that writes nothing makes the run fail, the other parts still
    // write.
    names.clear();
    int written = 0;
    // This script takes the place of the fixed answer given to call 7 above. The counter is raised
    // before the comparison, so exactly the second part reports a failure, and three collected
    // names prove that the third still had its turn.
    kernel.Script("CProject", 7, [&](DISPPARAMS*, VARIANT* result) {
        result->vt = VT_BOOL;
        result->boolVal = ++written == 2 ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    });
    EXPECT_FALSE(app->WriteAllNCPrograms("out.nc"));
    EXPECT_EQ(names.size(), 3u);

    parts = 0;
    names.clear();
    EXPECT_TRUE(app->WriteAllNCPrograms("out.nc")) << "no part, nothing to write";
    EXPECT_TRUE(names.empty());
}

TEST_F(MainWindow, ABatchOfAProjectThatDidNotOpenWritesNothing)
{
    app->Document()->SetPathName({});
    kernel.calls.clear();
    // An empty path answers false, whereas an opened project with no parts answers true, although
    // neither writes anything.
    EXPECT_FALSE(app->WriteAllNCPrograms("out.nc"));
    EXPECT_FALSE(Called("CProject", 84));
    EXPECT_FALSE(Called("CProject", 7));
}

TEST_F(MainWindow, ExitShutsTheKernelDownThenReleasesPreferencesThenProject)
{
    app->ExitInstance();
    const std::vector<KernelCall> expected = {
        {"CProject", 144}, {"CPreferenceSet", kReleased}, {"CProject", kReleased}};
    // The whole recording is compared and not just its end, so ExitInstance() may make no other
    // kernel call, and the start must have left none behind. The preferences go before the
    // project, and the shutdown call comes while both are still held.
    EXPECT_EQ(kernel.calls, expected);
}

} // namespace
