// The project tree pane against the real kernel: the items with their
// images and states, the root that neither collapses nor takes a new name,
// label editing with its limit, removing with its question, clicks on state
// images, labels and the right button, and the status texts.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "KernelBoxes.h"
#include "KernelFolders.h"
#include "app/KernelBinding.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "app/SplashWnd.h"
#include "common/RegistryHelpers.h"
#include "harness/GuiTest.h"
#include "platform/InprocServer.h"
#include "support/ScopedRegistry.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kx::app;

// Drives a tree pane in a frame of its own, with a freshly loaded kernel project behind it. The
// tests act on the pane by simulated keys and clicks, or on the project through app, and compare
// the tree's items with the values the project reports. Items are addressed by their place among
// the shown rows: 0 is the project, 1 the first part, 2 its operation, and after AddPart 3 and 4
// are the second part and its operation. The last test reads the main window's own tree instead of
// pane.
class TreeView : public testing::Test {
protected:
    void SetUp() override
    {
        kxtest::PointKernelAt(dir.path(), KX_PROGRAM_FOLDER);
        KernelObjects objects;
        KernelLoadError error;
        // A failed ASSERT leaves SetUp here but TearDown still runs, so frame and app may be null
        // there.
        ASSERT_TRUE(LoadKernel(KX_PROGRAM_FOLDER, objects, error)) << error.why;
        app = std::make_unique<CKxApp>(KX_PROGRAM_FOLDER);
        app->project = std::move(objects.project);
        app->preferenceSet = std::move(objects.preferenceSet);
        ASSERT_TRUE(app->StartWithKernel({}));
        // The splash would bring the main window to the front while the
        // tests type into the tree.
        CSplashWnd::HideSplash();
        // The frame is freed by Destroy in TearDown, and the pane goes with it as its child; hence
        // the plain pointers.
        frame = new wxFrame(nullptr, wxID_ANY, "tree", wxDefaultPosition, wxSize(320, 400));
        pane = new CKxTreeView;
        ASSERT_TRUE(pane->Create(frame, wxRect(0, 0, 320, 400)));
        ASSERT_TRUE(kxtest::ShowAndWait(frame));
        // The frame's 320 by 400 includes its title bar and borders, so the pane made at that size
        // is fitted to the client area.
        pane->SetSize(frame->GetClientSize());
        pane->RefreshTree();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        if (app) {
            app->ExitInstance();
            if (app->MainFrame())
                app->MainFrame()->Destroy();
            app.reset();
        }
        // Comes after app.reset(), since COM unloads only servers whose objects have been
        // released.
        CoFreeUnusedLibraries();
        // cwd was taken when the fixture was constructed, before SetUp; it is restored before the
        // temporary directory's member is destroyed.
        std::filesystem::current_path(cwd);
    }

    wxTreeCtrl& tree() const { return *pane->Tree(); }
    std::vector<wxTreeItemId> Shown() const
    {
        std::vector<wxTreeItemId> items;
        // Children of a collapsed item are skipped, so the number of items also tells whether
        // something collapsed.
        for (wxTreeItemId item = tree().GetRootItem(); item.IsOk(); item = tree().GetNextVisible(item))
            items.push_back(item);
        return items;
    }
    std::string Label(const wxTreeItemId& item) const { return tree().GetItemText(item).ToStdString(wxConvUTF8); }
    // The n-th item (0 the project), as shown.
    wxTreeItemId At(std::size_t n) const
    {
        // Walks the tree anew on each call, so it finds the current item even after the tree was
        // rebuilt. Past the end the id is invalid: with three items, At(3) is not IsOk.
        const auto items = Shown();
        return n < items.size() ? items[n] : wxTreeItemId();
    }
    wxPoint Centre(const wxTreeItemId& item) const
    {
        wxRect rect;
        // With true the rectangle covers the label alone, so the centre lies on the text and not
        // on an image.
        tree().GetBoundingRect(item, rect, true);
        return {rect.x + rect.width / 2, rect.y + rect.height / 2};
    }
    // A point of item where the hit test finds what flags names.
    wxPoint PointOn(const wxTreeItemId& item, int wanted) const
    {
        const wxPoint centre = Centre(item);
        // Scans the item's row from the left edge towards the middle of the label. The result lies
        // two pixels inside the first hit: a hit at x = 20 gives 22.
        for (int x = 0; x < centre.x; ++x) {
            int flags = 0;
            if (tree().HitTest(wxPoint(x, centre.y), flags) == item && (flags & wanted))
                return {x + 2, centre.y};
        }
        ADD_FAILURE() << "nothing of that kind on " << Label(item);
        return centre;
    }
    std::string PartName(int part)
    {
        std::string name;
        app->project.GetProjectValueString(static_cast<std::int16_t>(part), 0, 1001, &name);
        return name;
    }
    int ActivePart()
    {
        // If the call writes nothing, -1 remains, which matches no part.
        std::int32_t value = -1;
        app->project.GetProjectValueInt(0, 0, 2010, &value);
        return value;
    }
    void AddPart()
    {
        app->project.AddPart();
        pane->RefreshTree();
    }

    // Members are destroyed in reverse order, so the registry scope and the temporary directory
    // outlast app.
    kxtest::ScopedRegistry registry;
    kxtest::TempDir dir;
    std::filesystem::path cwd = std::filesystem::current_path();
    std::unique_ptr<CKxApp> app;
    wxFrame* frame = nullptr;
    CKxTreeView* pane = nullptr;
    kxtest::KernelBoxes questions;
};

TEST_F(TreeView, ShowsProjectPartAndOperationWithTheirImages)
{
    const auto items = Shown();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(tree().GetItemImage(items[0]), 2);
    EXPECT_EQ(tree().GetItemState(items[0]), wxTREE_ITEMSTATE_NONE) << "a project without geometry is valid";
    EXPECT_EQ(Label(items[1]), PartName(0));
    EXPECT_EQ(tree().GetItemImage(items[1]), 6);
    const int partState = tree().GetItemState(items[1]);
    EXPECT_TRUE(partState == 2 || partState == 8) << partState;
    EXPECT_EQ(tree().GetItemImage(items[2]), 10);
    const int operationState = tree().GetItemState(items[2]);
    EXPECT_TRUE(operationState == 2 || operationState == 8) << operationState;
    // The status panes show the project's texts.
    tree().SelectItem(items[0]);
    // The pane sits in the test's own frame, yet its selection reaches the status bar of the main
    // window.
    EXPECT_EQ(app->MainFrame()->GetStatusBar()->GetStatusText(4), "No 3D geometry loaded");
}

TEST_F(TreeView, TheRootNeitherCollapsesNorTakesANewName)
{
    const wxTreeItemId root = tree().GetRootItem();
    tree().Collapse(root);
    EXPECT_TRUE(tree().IsExpanded(root));
    tree().SelectItem(root);
    const std::string before = Label(root);
    pane->EditSelectedLabel();
    // The condition is never true: this just runs the event loop for 200 ms, so that an edit
    // control opening late would be seen.
    kxtest::WaitFor([] { return false; }, 200);
    EXPECT_EQ(tree().GetEditControl(), nullptr);
    EXPECT_EQ(Label(root), before);
}

TEST_F(TreeView, RenamingTakesAtMost127CharactersAndNeverAnEmptyName)
{
    const std::string old = PartName(0);
    struct Case {
        std::string typed;
        std::string expected;
    };
    // The cases build on each other: the second expects the 127 characters that the first left
    // behind.
    const Case cases[] = {
        {std::string(130, 'p'), std::string(127, 'p')},
        {"", std::string(127, 'p')}, // emptied: the old name stays
        {"lid", "lid"},
    };
    for (const Case& c : cases) {
        tree().SetFocus();
        tree().SelectItem(At(1));
        kxtest::PressKeyAndWait(WXK_F2);
        ASSERT_TRUE(kxtest::WaitFor([&] { return tree().GetEditControl() != nullptr; }));
        wxTextCtrl* edit = tree().GetEditControl();
        ASSERT_TRUE(kxtest::WaitFor([&] { return edit->HasFocus(); }));
        // Selecting all and deleting empties the field, so the result depends on c.typed alone;
        // for the empty case this is the whole edit.
        kxtest::PressKey('A', wxMOD_CONTROL);
        kxtest::PressKey(WXK_DELETE);
        for (char ch : c.typed)
            kxtest::PressKey(ch);
        kxtest::PressKey(WXK_RETURN);
        ASSERT_TRUE(kxtest::WaitFor([&] { return tree().GetEditControl() == nullptr; }));
        kxtest::WaitFor([] { return false; }, 100);
        EXPECT_EQ(PartName(0), c.expected);
        EXPECT_EQ(Label(At(1)), c.expected);
    }
    EXPECT_NE(old, "lid");
}

TEST_F(TreeView, DeleteAsksAndRemovesButNeverTheOnlyPart)
{
    tree().SetFocus();
    tree().SelectItem(At(1));
    kxtest::PressKeyAndWait(WXK_DELETE);
    EXPECT_TRUE(questions.texts.empty()) << "the only part";
    EXPECT_EQ(Shown().size(), 3u);

    AddPart();
    ASSERT_EQ(Shown().size(), 5u);
    // Read while the second part still exists, because the question's text is checked after its
    // removal.
    const std::string second = PartName(1);
    tree().SetFocus();
    tree().SelectItem(At(3));
    // A refused question is recorded too, so the accepted one below is texts[1]. The second key
    // press relies on the part still being selected after the refusal.
    questions.answerYes = false;
    kxtest::PressKeyAndWait(WXK_DELETE);
    EXPECT_EQ(Shown().size(), 5u);
    questions.answerYes = true;
    kxtest::PressKeyAndWait(WXK_DELETE);
    ASSERT_EQ(questions.texts.size(), 2u);
    EXPECT_EQ(questions.texts[1], "Do you really want to remove this part\n'" + second + "' ?");
    EXPECT_EQ(Shown().size(), 3u);
}

TEST_F(TreeView, AStateImageClickMakesThePartActive)
{
    AddPart();
    // Adding a part makes it the active one, so the click on part 0 has something to change.
    ASSERT_EQ(ActivePart(), 1);
    const wxTreeItemId first = At(1);
    kxtest::ClickAtAndWait(&tree(), PointOn(first, wxTREE_HITTEST_ONITEMSTATEICON));
    EXPECT_EQ(ActivePart(), 0);
    // The active part shows image 6 and the other image 4. The id taken before the click is used
    // again, so the click must leave that item in place.
    EXPECT_EQ(tree().GetItemImage(first), 6);
    EXPECT_EQ(tree().GetItemImage(At(3)), 4);
}

// Cancels the operation sheets a test opens on its way, as a user would.
class CancelOperationSheets : public wxModalDialogHook {
public:
    CancelOperationSheets() { Register(); }
    ~CancelOperationSheets() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        // Any value but wxID_NONE makes ShowModal return it at once, without showing the dialog;
        // other dialogs open as usual.
        if (dialog->GetTitle().StartsWith("Operation Parameters"))
            return wxID_CANCEL;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

TEST_F(TreeView, ADoubleClickOnALabelKeepsTheSamePositionSelected)
{
    CancelOperationSheets sheets;
    AddPart();
    // Kept as a point, since the item ids change when the tree is rebuilt.
    const wxPoint point = Centre(At(4));
    // The tree outlives the test and tells of every item it deletes at its
    // end: the count lives as long as the handler.
    auto deleted = std::make_shared<int>(0);
    tree().Bind(wxEVT_TREE_DELETE_ITEM, [deleted](wxTreeEvent& event) {
        ++*deleted;
        event.Skip();
    });
    kxtest::MoveToAndWait(&tree(), point);
    wxUIActionSimulator sim;
    sim.MouseDblClick();
    // Five items are there before the click too; only the deletion count proves that the tree was
    // emptied and filled again.
    ASSERT_TRUE(kxtest::WaitFor([&] { return *deleted > 0 && tree().GetCount() == 5; }));
    // The tree was placed anew: a new item at the same position.
    EXPECT_EQ(Label(tree().GetSelection()), Label(At(4)));
    EXPECT_EQ(tree().GetSelection(), At(4));
    EXPECT_EQ(Shown().size(), 5u) << "nothing collapsed";
}

// A double click on the operation already selected opens its sheet and
// starts no rename, however long the user keeps the sheet open.
TEST_F(TreeView, ADoubleClickOnTheSelectedOperationStartsNoRename)
{
    const wxTreeItemId operation = At(2);
    tree().SelectItem(operation);
    int edits = 0;
    tree().Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [&](wxTreeEvent& event) {
        ++edits;
        event.Skip();
    });
    wxString title;
    wxTimer sheetTimer;
    // The sheet runs its own modal loop, so the timer works on it from inside. It fires once per
    // start and is restarted only until the sheet is shown, so the long wait below is not entered
    // twice.
    sheetTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* sheet = kxtest::ActiveModalDialog();
        if (!sheet || !sheet->IsShown()) {
            sheetTimer.StartOnce(50);
            return;
        }
        title = sheet->GetTitle();
        // Longer than the tree waits before a click on the selected item
        // starts a rename.
        kxtest::WaitFor([] { return false; }, 1500);
        sheet->EndModal(wxID_CANCEL);
    });
    sheetTimer.StartOnce(50);
    kxtest::MoveToAndWait(&tree(), Centre(operation));
    wxUIActionSimulator sim;
    sim.MouseDblClick();
    ASSERT_TRUE(kxtest::WaitFor([&] { return !title.empty() && kxtest::ActiveModalDialog() == nullptr; }));
    EXPECT_TRUE(title.StartsWith("Operation Parameters")) << title;
    // Gives a rename delayed until after the sheet closed the time to show itself.
    kxtest::WaitFor([] { return false; }, 1000);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(tree().GetEditControl(), nullptr);
}

TEST_F(TreeView, ARightClickSelectsTheItemBeforeTheMenuOpens)
{
    // Starts on another item, so that the selection seen later must come from the right click.
    tree().SelectItem(At(0));
    std::string selectedWhenOpen;
    int entries = 0;
    pane->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        if (tree().GetSelection().IsOk())
            selectedWhenOpen = Label(tree().GetSelection());
        if (event.GetMenu())
            entries = static_cast<int>(event.GetMenu()->GetMenuItemCount());
        // The open menu holds the event loop until it closes. Escape is queued, because a key
        // pressed within this handler would come before the menu is ready for it.
        pane->CallAfter([] { kxtest::PressKey(WXK_ESCAPE); });
    });
    const wxTreeItemId operation = At(2);
    kxtest::MoveToAndWait(&tree(), Centre(operation));
    wxUIActionSimulator sim;
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(kxtest::WaitFor([&] { return !selectedWhenOpen.empty(); }));
    EXPECT_EQ(selectedWhenOpen, Label(operation));
    EXPECT_EQ(entries, 13) << "the operation's menu, separators included";
}

} // namespace

TEST_F(TreeView, TheMainWindowsTreeFollowsChangesMadeThroughTheProjectObject)
{
    CLeftPaneWnd* left = app->MainFrame()->LeftPane();
    ASSERT_NE(left->GetTreeView(), nullptr);
    wxTreeCtrl& shown = *left->GetTreeView()->Tree();
    // Shown() reads the pane of the fixture, so the main window's tree needs a walk of its own.
    const auto Labels = [&] {
        std::vector<std::string> labels;
        for (wxTreeItemId item = shown.GetRootItem(); item.IsOk(); item = shown.GetNextVisible(item))
            labels.push_back(shown.GetItemText(item).ToStdString(wxConvUTF8));
        return labels;
    };
    // The start-up placed the new project's tree: project, part, operation.
    ASSERT_EQ(Labels().size(), 3u);
    // Calls the project directly; the fixture's AddPart would refresh pane as well.
    app->project.AddPart();
    EXPECT_EQ(Labels().size(), 3u) << "nothing told the main window yet";
    // SendMessage returns after the message is handled, so the labels can be read without waiting.
    app->MainFrame()->SendMessage(WM_APP + 3, 0, 0);
    const auto labels = Labels();
    ASSERT_EQ(labels.size(), 5u) << "the new part and its operation, each once";
    EXPECT_EQ(labels[1], PartName(0));
    EXPECT_EQ(labels[3], PartName(1));
    // Different names make sure the two label checks above can tell the parts apart.
    EXPECT_NE(PartName(0), PartName(1));
    // The kernel may ask again with nothing changed: the same tree, not a
    // second copy of it.
    app->MainFrame()->SendMessage(WM_APP + 3, 0, 0);
    EXPECT_EQ(Labels(), labels);
}
