// The panes of the main window at the start, under a window manager that
// gives the window its size some time after it is shown: the project tree
// shows the part and its operation whatever height the last run kept.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/treectrl.h>

#include "KernelFolders.h"
#include "KernelProgram.h"
#include "app/KxMainFrame.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "common/RegistryHelpers.h"

namespace {

using namespace kx;
using namespace kx::app;

// The last item of the tree as shown (the operation of a new project).
wxTreeItemId LastShownItem(wxTreeCtrl& tree)
{
    wxTreeItemId last = tree.GetRootItem();
    for (wxTreeItemId item = last; item.IsOk(); item = tree.GetNextVisible(item))
        last = item;
    return last;
}

class PanesAtStart : public testing::Test, protected kxtest::ProgramOnKernel {
protected:
    void SetUp() override { kxtest::PointKernelAt(dir.path(), KX_PROGRAM_FOLDER); }
    void TearDown() override { kxtest::StopOnKernel(app); }
};

TEST_F(PanesAtStart, TheTreeShowsTheProjectWhateverHeightTheLastRunKept)
{
    // -1: nothing kept, as at the first start or after a crash.
    for (const int kept : {-1, 0, 1, 19, 30, 100000}) {
        SCOPED_TRACE(kept);
        if (kept >= 0)
            AppProfile().WriteInt("Settings", "SplitterHeightLast", kept);
        app = kxtest::StartOnKernel(KX_PROGRAM_FOLDER, {});
        ASSERT_NE(app, nullptr);
        CKxMainFrame* main = app->MainFrame();
        CLeftPaneWnd* pane = main->LeftPane();
        wxTreeCtrl& tree = *pane->GetTreeView()->Tree();
        // The window's own size has come once the pane is taller than its
        // two captions.
        ASSERT_TRUE(kxtest::WaitFor([&] { return pane->GetClientSize().GetHeight() > 200; }));
        const wxTreeItemId operation = LastShownItem(tree);
        ASSERT_TRUE(operation.IsOk());
        ASSERT_NE(operation, tree.GetRootItem()) << "a new project has a part and an operation";
        wxRect shown;
        EXPECT_TRUE(kxtest::WaitFor([&] {
            return tree.GetBoundingRect(operation, shown, true) && shown.GetBottom() < tree.GetClientSize().GetHeight();
        })) << "the tree row is " << pane->Splitter()->GetSashPosition() << " of " << pane->GetClientSize().GetHeight();
        EXPECT_GE(pane->ListRowHeight(), CKxSplitterWnd::kMinRowHeight);
        kxtest::StopOnKernel(app);
    }
}

TEST_F(PanesAtStart, ATreeHeightTheUserSetIsKeptForTheNextStart)
{
    app = kxtest::StartOnKernel(KX_PROGRAM_FOLDER, {});
    ASSERT_NE(app, nullptr);
    CLeftPaneWnd* pane = app->MainFrame()->LeftPane();
    ASSERT_TRUE(kxtest::WaitFor([&] { return pane->GetClientSize().GetHeight() > 300; }));
    pane->SetTreeRowHeight(150);
    kxtest::StopOnKernel(app);
    EXPECT_EQ(AppProfile().GetInt("Settings", "SplitterHeightLast", 0), 150);
    app = kxtest::StartOnKernel(KX_PROGRAM_FOLDER, {});
    ASSERT_NE(app, nullptr);
    pane = app->MainFrame()->LeftPane();
    EXPECT_TRUE(kxtest::WaitFor([&] { return pane->Splitter()->GetSashPosition() == 150; }))
        << pane->Splitter()->GetSashPosition();
}

// The first start, with no placement kept of an earlier run: the main window
// takes the screen, and the start wizard stands at the screen's left edge a
// quarter of its height down, below the rows of the new project in the tree.
// A later start gives the window back as the user left it.
TEST_F(PanesAtStart, TheFirstStartTakesTheScreenAndALaterOneKeepsWhatTheUserLeft)
{
    KernelProfile().WriteInt("Preferences Advanced", "ShowWizard", 1);
    app = std::make_unique<CKxApp>(KX_PROGRAM_FOLDER);
    const wxRect screen = wxDisplay(0u).GetGeometry();
    const wxRect workArea = wxDisplay(0u).GetClientArea();
    bool maximised = false;
    wxSize size;
    wxPoint wizardAt;
    int projectRowsEnd = -1;
    kxtest::RunModal([&] { return app->InitInstance({}) ? 0 : -1; }, [&](wxDialog& wizard) {
        CKxMainFrame* main = app->MainFrame();
        ASSERT_NE(main, nullptr);
        maximised = kxtest::WaitFor([&] { return main->IsMaximized(); });
        ASSERT_TRUE(kxtest::WaitUntilPlaced(main));
        size = main->GetSize();
        ASSERT_TRUE(kxtest::WaitFor([&] { return wizard.GetPosition().x == 0; }));
        ASSERT_TRUE(kxtest::WaitUntilPlaced(&wizard));
        wizardAt = wizard.GetPosition();
        wxTreeCtrl& tree = *main->LeftPane()->GetTreeView()->Tree();
        wxRect row;
        if (tree.GetBoundingRect(LastShownItem(tree), row, true))
            projectRowsEnd = tree.ClientToScreen(row.GetBottomLeft()).y;
    });
    EXPECT_TRUE(maximised);
    EXPECT_EQ(size, workArea.GetSize()) << "the window fills the screen's work area";
    EXPECT_EQ(wizardAt, wxPoint(0, screen.GetHeight() / 4));
    EXPECT_GT(projectRowsEnd, 0);
    EXPECT_LT(projectRowsEnd, wizardAt.y) << "the wizard covers the project's rows";

    // Left at a size of the user's: the next start keeps it.
    CKxMainFrame* main = app->MainFrame();
    ASSERT_NE(main, nullptr);
    main->Maximize(false);
    ASSERT_TRUE(kxtest::WaitFor([&] { return !main->IsMaximized(); }));
    main->SetSize(100, 80, 800, 600);
    ASSERT_TRUE(kxtest::WaitFor([&] { return main->GetSize() == wxSize(800, 600); }));
    // Closed as the user closes it, the window keeps its placement.
    main->Close();
    ASSERT_TRUE(kxtest::WaitFor([&] { return app->MainFrame() == nullptr; }));
    kxtest::StopOnKernel(app);
    KernelProfile().WriteInt("Preferences Advanced", "ShowWizard", 0);
    app = kxtest::StartOnKernel(KX_PROGRAM_FOLDER, {});
    ASSERT_NE(app, nullptr);
    main = app->MainFrame();
    ASSERT_TRUE(kxtest::WaitUntilPlaced(main));
    EXPECT_FALSE(main->IsMaximized());
    EXPECT_EQ(main->GetSize(), wxSize(800, 600));
}

TEST(StartTreeHeight, TakesTheKeptHeightOnlyWhereItShowsBothRows)
{
    const struct {
        int stored, pane, tree;
    } cases[] = {
        {-1, 600, 400},   // nothing kept: two thirds
        {0, 600, 400},    // a row of no height hides the tree
        {19, 600, 400},   // only the caption
        {78, 600, 400},   // the caption and less than three lines
        {79, 600, 79},
        {300, 600, 300},
        {600, 600, 600},  // the list keeps its caption through the splitter's minimum
        {601, 600, 400},  // taller than the pane
        {300, 0, 0},      // a pane not yet sized
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLeftPaneWnd::StartTreeHeight(c.stored, c.pane), c.tree) << c.stored << " in " << c.pane;
}

} // namespace
