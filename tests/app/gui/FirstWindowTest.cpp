// The main window as a new user meets it, with the kernel built beside the
// program: what its panes, columns and buttons show on the first start, the
// context menus, and the screen compared with pictures of how it should look.
#include <gtest/gtest.h>

#include "KernelBoxes.h"
#include "KernelFolders.h"
#include "KernelProgram.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "ScreenInput.h"
#include "app/DrawFrame.h"
#include "app/DrawView.h"
#include "app/KxApp.h"
#include "app/KxDoc.h"
#include "app/KxMainFrame.h"
#include "app/KxToolBar.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "app/NCFileListView.h"
#include "app/Thumbwheel.h"
#include "common/MessageTarget.h"
#include "harness/GuiTest.h"
#include "platform/InprocServer.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kx::app;

// A menu as it opened: each item's text and whether it could be chosen.
struct OpenedItem {
    int command;
    std::string text;
    bool enabled;
};

class FirstWindow : public testing::Test, protected kxtest::ProgramOnKernel {
protected:
    void SetUp() override { kxtest::PointKernelAt(dir.path(), KX_PROGRAM_FOLDER); }

    void Start(const std::vector<std::string>& arguments = {})
    {
        app = kxtest::StartOnKernel(KX_PROGRAM_FOLDER, arguments);
        ASSERT_NE(app, nullptr);
        main = app->MainFrame();
        main->SetSize(1000, 700);
        main->Raise();
        Settle();
    }

    // Lets the window finish its layout and painting.
    void Settle()
    {
        main->DrawFrame()->RedrawViews();
        const auto until = wxGetLocalTimeMillis() + 600;
        kxtest::WaitFor([&] { return wxGetLocalTimeMillis() > until; }, 2000);
    }

    void TearDown() override { Stop(); }

    void Stop() { kxtest::StopOnKernel(app); }

    // Right-clicks window at point and records the menu that opens there,
    // then closes it with Escape as a user would.
    std::vector<OpenedItem> RightClickMenu(wxWindow* window, const wxPoint& point)
    {
        std::vector<OpenedItem> items;
        bool opened = false;
        bool closed = false;
        auto record = [&](wxMenuEvent& event) {
            event.Skip();
            if (!event.GetMenu() || opened)
                return;
            opened = true;
            for (const wxMenuItem* item : event.GetMenu()->GetMenuItems())
                if (!item->IsSeparator())
                    items.push_back({CommandOfWxId(item->GetId()), item->GetItemLabelText().ToStdString(wxConvUTF8),
                                     item->IsEnabled()});
        };
        auto close = [&](wxMenuEvent& event) {
            event.Skip();
            closed = opened;
        };
        // The menu runs a loop of its own and takes the keyboard once it is
        // on screen: Escape goes in from a timer until it has closed.
        wxTimer escape;
        escape.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (opened && !closed)
                wxUIActionSimulator().Char(WXK_ESCAPE);
        });
        wxTheApp->Bind(wxEVT_MENU_OPEN, record);
        wxTheApp->Bind(wxEVT_MENU_CLOSE, close);
        kxtest::MoveTo(window, point);
        escape.Start(300);
        wxUIActionSimulator().MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(kxtest::WaitFor([&] { return closed; }, 10000)) << "the menu did not open and close";
        escape.Stop();
        wxTheApp->Unbind(wxEVT_MENU_OPEN, record);
        wxTheApp->Unbind(wxEVT_MENU_CLOSE, close);
        return items;
    }

    CKxMainFrame* main = nullptr;
};

// The status panes' texts 1 to 4.
std::vector<std::string> StatusTexts(wxStatusBar* bar)
{
    std::vector<std::string> texts;
    for (int i = 1; i <= 4; ++i)
        texts.push_back(bar->GetStatusText(i).ToStdString(wxConvUTF8));
    return texts;
}

TEST_F(FirstWindow, AMeshNamedOnTheCommandLineIsWhatTheStatusBarNames)
{
    const std::filesystem::path stl = dir / "relief.stl";
    std::filesystem::copy_file(kxtest::DataFile("e2e/relief_binary.stl"), stl);
    Start({stl.string()});
    const std::vector<std::string> texts = StatusTexts(main->GetStatusBar());
    bool named = false;
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find("No 3D geometry loaded"), std::string::npos) << text;
        named = named || text.find("relief.stl") != std::string::npos;
    }
    EXPECT_TRUE(named) << texts[0] << " | " << texts[1] << " | " << texts[2] << " | " << texts[3];
}

TEST_F(FirstWindow, TheTreeRootNamesTheProjectTheTitleBarNames)
{
    const std::filesystem::path stl = dir / "relief.stl";
    std::filesystem::copy_file(kxtest::DataFile("e2e/relief_binary.stl"), stl);
    Start({stl.string()});
    wxTreeCtrl* tree = main->LeftPane()->GetTreeView()->Tree();
    auto root = [&] { return tree->GetItemText(tree->GetRootItem()).ToStdString(wxConvUTF8); };
    const std::filesystem::path project = dir / "data" / "job.kxj";
    // Each step, then the tree filled again as adding an operation fills it.
    const struct {
        const char* step;
        std::function<void()> run;
        const char* root;
    } steps[] = {
        {"save", [&] { ASSERT_TRUE(app->Document()->DoSave(project.string())); }, "job"},
        {"new", [&] { ASSERT_TRUE(app->FileNew()); }, "untitled"},
        {"open", [&] { ASSERT_TRUE(app->OpenDocumentFile(project.string())); }, "job"},
        {"operation added", [&] { ASSERT_GE(app->project.AddOperation(0, 0), 0); }, "job"},
    };
    for (const auto& step : steps) {
        step.run();
        main->RefreshTree();
        EXPECT_EQ(root(), step.root) << step.step;
        EXPECT_EQ(main->GetTitle().ToStdString(), std::string(step.root) + (step.root == std::string("job") ? ".kxj" : "") +
                                                      " - Korvantix")
            << step.step;
    }
}

TEST_F(FirstWindow, ContextMenusOfferTheirCommandsWithoutToolkitComplaints)
{
    // A failed toolkit assertion fails the test through the harness.
    Start();
    const std::filesystem::path program = dir / "job.nc";
    kxtest::WriteFileBytes(program, "G0 X0 Y0\n");
    ASSERT_TRUE(app->project.AddNCProgram(program.string()));
    main->FillNCFileList();
    CNCProgramListCtrl* list = main->LeftPane()->GetNCListView()->List();
    ASSERT_EQ(list->GetItemCount(), 1);
    wxRect row;
    ASSERT_TRUE(list->GetItemRect(0, row));
    const std::vector<OpenedItem> listMenu = RightClickMenu(list, row.GetPosition() + wxPoint(10, row.height / 2));
    const struct {
        int command;
        bool enabled;
    } expected[] = {{32874, true}, {32875, true}, {32876, true}};
    for (const auto& e : expected) {
        const auto found = std::find_if(listMenu.begin(), listMenu.end(),
                                        [&](const OpenedItem& item) { return item.command == e.command; });
        ASSERT_NE(found, listMenu.end()) << e.command;
        EXPECT_EQ(found->enabled, e.enabled) << e.command << " " << found->text;
    }
    CKxDrawView* view = main->DrawFrame()->View(0);
    const std::vector<OpenedItem> viewMenu = RightClickMenu(view, {view->GetClientSize().x / 2, 40});
    ASSERT_EQ(viewMenu.size(), 2u);
    EXPECT_EQ(viewMenu[0].command, 32778);
    EXPECT_EQ(viewMenu[1].command, 32779);
}

// Whether the picture shows anything: some pixels drawn, not all one colour.
bool ShowsSomething(const wxImage& image)
{
    int drawn = 0;
    bool varied = false;
    const wxImage::RGBValue first(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (image.HasAlpha() && image.GetAlpha(x, y) < 64)
                continue;
            ++drawn;
            varied = varied || image.GetRed(x, y) != first.red || image.GetGreen(x, y) != first.green ||
                     image.GetBlue(x, y) != first.blue;
        }
    return drawn > image.GetWidth() * image.GetHeight() / 10 && (varied || image.HasAlpha());
}

TEST_F(FirstWindow, EveryToolBarButtonHasAPictureOfItsOwnInBothFormsAndScales)
{
    Start();
    CKxToolBar* bar = main->ToolBar();
    for (const bool large : {false, true}) {
        if (bar->large != large)
            main->RunCommand(32878);
        const wxSize size = bar->ImageSize();
        std::vector<std::pair<int, wxImage>> pictures;
        for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
            const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
            if (tool->IsSeparator())
                continue;
            const int command = CommandOfWxId(tool->GetId());
            const wxBitmapBundle bundle = tool->GetNormalBitmapBundle();
            for (const int scale : {1, 2}) {
                const wxBitmap bitmap = bundle.GetBitmap(size * scale);
                ASSERT_TRUE(bitmap.IsOk()) << command << " large " << large << " x" << scale;
                EXPECT_EQ(bitmap.GetSize(), size * scale) << command << " large " << large;
                EXPECT_TRUE(ShowsSomething(bitmap.ConvertToImage())) << command << " large " << large << " x" << scale;
            }
            pictures.emplace_back(command, bundle.GetBitmap(size).ConvertToImage());
        }
        EXPECT_EQ(pictures.size(), 28u);
        for (std::size_t a = 0; a < pictures.size(); ++a)
            for (std::size_t b = a + 1; b < pictures.size(); ++b) {
                const wxImage& p = pictures[a].second;
                const wxImage& q = pictures[b].second;
                const bool same = std::equal(p.GetData(), p.GetData() + 3 * size.x * size.y, q.GetData()) &&
                                  (!p.HasAlpha() || std::equal(p.GetAlpha(), p.GetAlpha() + size.x * size.y,
                                                               q.GetAlpha()));
                EXPECT_FALSE(same) << pictures[a].first << " and " << pictures[b].first << " look alike, large "
                                   << large;
            }
    }
}

TEST_F(FirstWindow, ColumnsPanesAndControlsHaveTheirRoomOnTheFirstStart)
{
    const std::filesystem::path stl = dir / "relief.stl";
    std::filesystem::copy_file(kxtest::DataFile("e2e/relief_binary.stl"), stl);
    Start({stl.string()});
    // Every label of the project tree shows whole, without scrolling
    // sideways, the longer ones of a second 3D operation and a 2D operation
    // too.
    ASSERT_GE(app->project.AddOperation(0, 1), 0);
    ASSERT_GE(app->project.AddOperation(0, 0), 0);
    main->RefreshTree();
    Settle();
    wxTreeCtrl* tree = main->LeftPane()->GetTreeView()->Tree();
    int labels = 0;
    for (wxTreeItemId item = tree->GetRootItem(); item.IsOk(); item = tree->GetNextVisible(item)) {
        wxRect text;
        ASSERT_TRUE(tree->GetBoundingRect(item, text, true)) << tree->GetItemText(item);
        EXPECT_LE(text.GetRight(), tree->GetClientSize().x) << tree->GetItemText(item);
        ++labels;
    }
    EXPECT_GE(labels, 3);
    // The NC list's columns show their titles.
    CNCProgramListCtrl* list = main->LeftPane()->GetNCListView()->List();
    for (int i = 0; i < list->GetColumnCount(); ++i) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(i, column);
        EXPECT_GE(list->GetColumnWidth(i), list->GetTextExtent(column.GetText()).x + 16) << i;
    }
    // The coordinate panes hold their numbers with the pane's margins.
    wxStatusBar* status = main->GetStatusBar();
    // The top view of the four-view layout shows the model plane's
    // coordinates wherever the pointer is.
    main->DrawFrame()->SetViewLayout(1);
    CKxDrawView* view = main->DrawFrame()->View(1);
    ASSERT_TRUE(kxtest::WaitFor([&] { return view->IsShownOnScreen(); }));
    Settle();
    kxtest::MoveToAndWait(view, {view->GetClientSize().x / 3, view->GetClientSize().y / 4});
    ASSERT_TRUE(kxtest::WaitFor([&] { return !status->GetStatusText(6).empty(); }));
    for (int pane = 6; pane <= 8; ++pane) {
        wxRect field;
        ASSERT_TRUE(status->GetFieldRect(pane, field));
        EXPECT_GE(field.width, status->GetTextExtent(status->GetStatusText(pane)).x + 8)
            << "pane " << pane << " " << status->GetStatusText(pane);
    }
    // The rotation disc shows whole where it reaches into the view area:
    // its red, not the view's background, above and right of the corner.
    CThumbwheel* disc = main->DrawFrame()->Wheel(2);
    const wxRect placed = disc->GetRect();
    const wxPoint inside(placed.x + placed.width * 3 / 4, placed.y + placed.height / 3);
    ASSERT_TRUE(main->DrawFrame()->GetViewArea().Contains(inside));
    const wxColour seen = kxtest::ScreenPixel(main->DrawFrame(), inside);
    EXPECT_GT(seen.Red(), 150) << seen.GetAsString().ToStdString();
    EXPECT_LT(seen.Green(), 100) << seen.GetAsString().ToStdString();
}

TEST_F(FirstWindow, AWidthTheUserGaveTheTreeColumnStaysAsTheLabelsGrow)
{
    AppProfile().WriteInt("Settings", "SplitterWidthLast", 140);
    const std::filesystem::path stl = dir / "relief.stl";
    std::filesystem::copy_file(kxtest::DataFile("e2e/relief_binary.stl"), stl);
    Start({stl.string()});
    ASSERT_GE(app->project.AddOperation(0, 1), 0);
    main->RefreshTree();
    Settle();
    EXPECT_EQ(main->LeftColumnWidth(), 140);
}

// A small window gives the views at least half of its width; the tree
// column comes back to the width the user gave it once there is room.
TEST_F(FirstWindow, ASmallWindowLeavesTheViewsHalfItsWidth)
{
    AppProfile().WriteInt("Settings", "SplitterWidthLast", 330);
    Start();
    ASSERT_EQ(main->LeftColumnWidth(), 330);
    const struct {
        wxSize window;
        bool roomForTheColumn;
    } sizes[] = {{{400, 300}, false}, {{1000, 700}, true}, {{500, 400}, false}, {{1000, 700}, true}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(testing::Message() << c.window.x << " x " << c.window.y);
        main->SetSize(c.window);
        Settle();
        const int total = main->Splitter()->GetClientSize().x;
        if (c.roomForTheColumn) {
            EXPECT_EQ(main->LeftColumnWidth(), 330);
        } else {
            ASSERT_LT(total, 660);
            EXPECT_LE(main->LeftColumnWidth(), total / 2);
            EXPECT_GE(main->DrawFrame()->GetSize().x, total / 2 - main->Splitter()->GetSashSize());
        }
    }
}

// The screen reduced to blocks of kBlock x kBlock pixels, each the mean of
// its colours: small enough to keep, and blind to how one font or another
// draws a letter while a pane, a column or a picture out of place shows.
constexpr int kBlock = 10;
// A block differs when one of its mean colours moved by more than this.
constexpr int kBlockTolerance = 40;
// How many blocks may differ: a row of the NC list alone is eight.
constexpr int kMostDifferingBlocks = 4;

wxImage Blocks(const wxImage& screen)
{
    const int w = screen.GetWidth() / kBlock, h = screen.GetHeight() / kBlock;
    wxImage blocks(w, h);
    for (int by = 0; by < h; ++by)
        for (int bx = 0; bx < w; ++bx) {
            int sum[3] = {};
            for (int y = by * kBlock; y < (by + 1) * kBlock; ++y)
                for (int x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
                    sum[0] += screen.GetRed(x, y);
                    sum[1] += screen.GetGreen(x, y);
                    sum[2] += screen.GetBlue(x, y);
                }
            const int n = kBlock * kBlock;
            blocks.SetRGB(bx, by, static_cast<unsigned char>(sum[0] / n), static_cast<unsigned char>(sum[1] / n),
                          static_cast<unsigned char>(sum[2] / n));
        }
    return blocks;
}

// The blocks that differ from the picture kept; -1 when the sizes differ.
int DifferingBlocks(const wxImage& kept, const wxImage& seen)
{
    if (kept.GetSize() != seen.GetSize())
        return -1;
    int differing = 0;
    const int count = kept.GetWidth() * kept.GetHeight();
    const unsigned char* a = kept.GetData();
    const unsigned char* b = seen.GetData();
    for (int i = 0; i < count; ++i) {
        int most = 0;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int{a[3 * i + c]} - int{b[3 * i + c]}));
        differing += most > kBlockTolerance;
    }
    return differing;
}

TEST_F(FirstWindow, TheScreenLooksAsItsPicturesShowIt)
{
    const std::filesystem::path stl = dir / "relief.stl";
    std::filesystem::copy_file(kxtest::DataFile("e2e/relief_binary.stl"), stl);
    const std::filesystem::path program = dir / "relief.nc";
    kxtest::WriteFileBytes(program, "G0 X0 Y0\n");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void()> then;
    } cases[] = {
        {"first_window", {}, [] {}},
        {"loaded_mesh", {stl.string()}, [] {}},
        {"nc_list", {stl.string()}, [&] {
             ASSERT_TRUE(app->project.AddNCProgram(program.string()));
             main->FillNCFileList();
         }},
    };
    // KX_UPDATE_GOLDENS=1 keeps what the screen shows now as the pictures.
    const bool update = std::getenv("KX_UPDATE_GOLDENS") != nullptr;
    for (const auto& c : cases) {
        Start(c.arguments);
        c.then();
        // The pointer away from the window: no hover, no coordinates.
        wxUIActionSimulator().MouseMove(main->GetScreenRect().GetBottomRight() + wxPoint(40, 40));
        Settle();
        const wxImage screen = kxtest::ScreenImage(main);
        ASSERT_TRUE(screen.IsOk()) << c.name;
        const wxImage seen = Blocks(screen);
        const std::filesystem::path kept = kxtest::DataFile(std::string("gui/") + c.name + ".png");
        const std::filesystem::path shown = std::filesystem::path(testing::TempDir()) / (std::string(c.name) + ".png");
        if (update) {
            ASSERT_TRUE(seen.SaveFile(kept.string(), wxBITMAP_TYPE_PNG)) << kept;
            screen.SaveFile(shown.string(), wxBITMAP_TYPE_PNG);
        } else {
            wxImage picture;
            ASSERT_TRUE(picture.LoadFile(kept.string(), wxBITMAP_TYPE_PNG))
                << kept << " is missing: KX_UPDATE_GOLDENS=1 makes it from the screen";
            const int differing = DifferingBlocks(picture, seen);
            if (differing < 0 || differing > kMostDifferingBlocks)
                screen.SaveFile(shown.string(), wxBITMAP_TYPE_PNG);
            EXPECT_GE(differing, 0) << c.name << ": the window has another size";
            EXPECT_LE(differing, kMostDifferingBlocks) << c.name << ": the screen as shown is in " << shown;
        }
        Stop();
    }
}

} // namespace
