// Help in the program with the kernel and the help book built beside it: F1
// on the pages of a sheet, the context help mode on a tool bar button and in
// the menus, and the message when the book is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/html/helpdata.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/timer.h>
#include <wx/splitter.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "GtkWidgets.h"
#include "HelpWindow.h"
#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "app/DrawFrame.h"
#include "app/KxToolBar.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "app/MenuKeys.h"
#include "common/wx/ContextHelp.h"

namespace {

using namespace kx;
using namespace kx::app;
using kxtest::HelpTitleAfter;
using kxtest::ProgramWithKernel;
using kxtest::ShownHelp;

// The centre of a tool bar button in the tool bar's client coordinates,
// as GTK laid it out.
wxPoint ToolCentre(wxToolBar* bar, int command)
{
    // GetToolPos gives a negative position when the bar has no tool for the command. The function
    // then returns wxDefaultPosition, which a caller has to check for before clicking.
    const int position = bar->GetToolPos(WxIdOf(command));
    GtkWidget* handle = static_cast<GtkWidget*>(bar->GetHandle());
    // wxGTK wraps the native tool bar in a container, and the bar's handle is that container, so
    // the GtkToolbar is looked up by its type beneath it.
    GtkToolbar* toolbar = GTK_TOOLBAR(kxtest::FindGtkWidget(handle, GTK_TYPE_TOOLBAR));
    if (!toolbar || position < 0)
        return wxDefaultPosition;
    GtkToolItem* item = gtk_toolbar_get_nth_item(toolbar, position);
    GtkAllocation box;
    gtk_widget_get_allocation(GTK_WIDGET(item), &box);
    int x = 0, y = 0;
    // Half the width and height is the centre in the item's own coordinates: a 30 by 28 item has
    // it at (15, 14). The call then moves that point into the coordinates of the handle, the
    // widget that stands for the whole bar.
    gtk_widget_translate_coordinates(GTK_WIDGET(item), handle, box.width / 2, box.height / 2, &x, &y);
    return {x, y};
}

// Adds to the running program the one step that tests pressing keys in the main window share:
// giving the focus to a known control first.
class HelpInProgram : public ProgramWithKernel {
protected:
    // Keys reach the main window through its focused control: the tree.
    void FocusTree()
    {
        // The result of the wait for activation is ignored; only the focus is asserted. A failure
        // of that assertion returns from FocusTree alone, so the calling test goes on with the
        // failure recorded.
        main->Raise();
        kxtest::WaitFor([&] { return main->IsActive(); }, 3000);
        wxWindow* tree = main->LeftPane()->GetTreeView()->Tree();
        tree->SetFocus();
        ASSERT_TRUE(kxtest::WaitFor([&] { return tree->HasFocus(); }));
    }
};

TEST_F(HelpInProgram, F1AndShiftF1OnTheProjectSheetsPagesOpenEachPagesTopic)
{
    std::vector<wxString> titles;
    kxtest::RunModal([&] { return main->RunCommand(32810) ? 0 : 1; },
                     [&](wxDialog& sheet) {
                         EXPECT_NE(sheet.FindWindow(wxID_HELP), nullptr) << "the sheet has a Help button";
                         wxBookCtrlBase* book = kxtest::BookOf(&sheet);
                         for (const int page : {0, 1}) {
                             book->SetSelection(page);
                             kxtest::WaitUntilDrawn(book->GetPage(page));
                             sheet.Raise();
                             kxtest::WaitFor([&] { return sheet.IsActive(); }, 3000);
                             // HelpTitleAfter closes the help window and waits until the window
                             // under it is enabled again, so the next round can select a page and
                             // press F1 on the sheet once more.
                             titles.push_back(HelpTitleAfter([] { kxtest::PressKey(WXK_F1); }));
                         }
                         // Shift+F1, then a click on a list of the page shown.
                         wxWindow* list = sheet.FindWindow(XRCID("IDC_CHAINED"));
                         // The loop has left page 1 selected, so the list clicked here lies on the
                         // page on display and the third title repeats the second.
                         titles.push_back(HelpTitleAfter([&] {
                             // The mode is the kernel's, which the sheet belongs to.
                             kxtest::PressKeyAndWait(WXK_F1, wxMOD_SHIFT);
                             kxtest::ClickAt(list, wxPoint(list->GetClientSize().x / 2, list->GetClientSize().y / 2));
                         }));
                         // Cancel ends the sheet, so that the command that opened it can return.
                         kxtest::Click(sheet.FindWindow(wxID_CANCEL));
                     });
    EXPECT_EQ(titles, (std::vector<wxString>{"Project parameters: General", "Project parameters: Chaining",
                                             "Project parameters: Chaining"}));
}

TEST_F(HelpInProgram, F1OnAnOperationPageOpensThatPagesTopic)
{
    wxString title;
    kxtest::RunModal([&] { return main->RunCommand(32812) ? 0 : 1; },
                     [&](wxDialog& sheet) {
                         wxBookCtrlBase* book = kxtest::BookOf(&sheet);
                         // Page indices start at 0, so this is the fifth page of the sheet.
                         book->SetSelection(4);
                         kxtest::WaitUntilDrawn(book->GetPage(4));
                         sheet.Raise();
                         kxtest::WaitFor([&] { return sheet.IsActive(); }, 3000);
                         title = HelpTitleAfter([] { kxtest::PressKey(WXK_F1); });
                         kxtest::Click(sheet.FindWindow(wxID_CANCEL));
                     });
    EXPECT_EQ(title, "Operation parameters: Borders");
}

TEST_F(HelpInProgram, F1OnTheBitmapSheetsPagesOpensEachPagesTopic)
{
    std::vector<wxString> titles;
    // The handler has to be in place before the command is run, since the sheet is driven from
    // within it. Its ran flag shows afterwards that a sheet with this title did come up.
    kxtest::WhenModalTitled sheet("Bitmap Operation Parameters - 'Bitmap operation'", [&](wxDialog& dialog) {
        wxBookCtrlBase* book = kxtest::BookOf(&dialog);
        for (const wxString tab : {"General", "Borders"}) {
            // The page is found by the text of its tab, not by a fixed index. A tab that is
            // missing leaves page equal to the page count, which the assertion below reports with
            // the tab's name.
            int page = 0;
            while (page < static_cast<int>(book->GetPageCount()) && book->GetPageText(page) != tab)
                ++page;
            ASSERT_LT(page, static_cast<int>(book->GetPageCount())) << tab;
            book->SetSelection(page);
            kxtest::WaitUntilDrawn(book->GetPage(page));
            dialog.Raise();
            kxtest::WaitFor([&] { return dialog.IsActive(); }, 3000);
            titles.push_back(HelpTitleAfter([] { kxtest::PressKey(WXK_F1); }));
        }
        dialog.EndModal(wxID_CANCEL);
    });
    main->RunCommand(32883);
    EXPECT_TRUE(sheet.ran);
    // The Borders page leads to the same topic as the Borders page of the ordinary operation
    // sheet, while General has a topic of its own.
    EXPECT_EQ(titles,
              (std::vector<wxString>{"Bitmap operation parameters: General", "Operation parameters: Borders"}));
}

TEST_F(HelpInProgram, ShiftF1ThenAToolBarButtonOpensTheCommandsTopicInsteadOfRunningIt)
{
    FocusTree();
    // The starting value is pinned to 0 so that the same check at the end can show that the click
    // left the mouse function alone.
    ASSERT_EQ(main->MouseFunction(), 0);
    const wxPoint panning = ToolCentre(main->ToolBar(), 32806);
    ASSERT_NE(panning, wxDefaultPosition);
    const wxString title = HelpTitleAfter([&] {
        kxtest::PressKey(WXK_F1, wxMOD_SHIFT);
        // The click must wait until the mode is on; before that it would be an ordinary press of
        // the button.
        ASSERT_TRUE(kxtest::WaitFor([] { return InContextHelp(); }));
        kxtest::ClickAt(main->ToolBar(), panning);
    });
    EXPECT_EQ(title, "The View menu");
    EXPECT_FALSE(InContextHelp());
    EXPECT_EQ(main->MouseFunction(), 0) << "the button's command did not run";
}

TEST_F(HelpInProgram, ContextHelpOnAnAreaOfTheWindowOpensItsTopicAndEscapeEndsTheMode)
{
    wxSplitterWindow* rows = main->LeftPane()->Splitter();
    wxWindow* tree = rows->GetWindow1();
    // Each point has to fall on its own area. For the splitter it is the middle of the sash: a
    // sash at 200 that is 6 high gives y = 203, between the two panes.
    const struct {
        wxWindow* window;
        wxPoint point;
        const char* title;
    } areas[] = {
        {tree, {tree->GetClientSize().x / 2, tree->GetClientSize().y / 2}, "The project tree"},
        {rows, {rows->GetClientSize().x / 2, rows->GetSashPosition() + rows->GetSashSize() / 2}, "Panes"},
        {main->DrawFrame(), {main->DrawFrame()->GetClientSize().x / 2, 3}, "The drawing views"},
    };
    for (const auto& area : areas) {
        SCOPED_TRACE(area.title);
        const wxString title = HelpTitleAfter([&] {
            main->RunCommand(57669);
            kxtest::ClickAt(area.window, area.point);
        });
        EXPECT_EQ(title, area.title);
        // One click uses up the mode, so each round has to start it again with the command.
        EXPECT_FALSE(InContextHelp());
    }
    // Escape is sent as a key, so the main window needs the focus back after the help windows of
    // the loop.
    FocusTree();
    main->RunCommand(57669);
    ASSERT_TRUE(InContextHelp());
    kxtest::PressKey(WXK_ESCAPE);
    EXPECT_TRUE(kxtest::WaitFor([] { return !InContextHelp(); }));
    EXPECT_EQ(ShownHelp(), nullptr);
}

// F1 in the main window opens the topic of the area holding the focus; the
// focused control is no menu, and is never taken for one.
TEST_F(HelpInProgram, F1InTheMainWindowOpensTheTopicOfTheFocusedArea)
{
    FocusTree();
    EXPECT_EQ(HelpTitleAfter([] { kxtest::PressKey(WXK_F1); }), "The project tree");
    wxWindow* view = main->DrawFrame()->View(0);
    // The help window of the first half had come up over the main window, so that is raised again
    // before the view takes the focus.
    main->Raise();
    view->SetFocus();
    ASSERT_TRUE(kxtest::WaitFor([&] { return view->HasFocus(); }));
    EXPECT_EQ(HelpTitleAfter([] { kxtest::PressKey(WXK_F1); }), "The drawing views");
}

TEST_F(HelpInProgram, EveryMenuItemAndToolBarButtonHasATopicInTheBook)
{
    // The book is a zip archive read through wxFileSystem, which needs a zip handler. The path
    // only probes for one and need not exist; wxFileSystem takes ownership of the handler added.
    if (!wxFileSystem::HasHandlerForPath("book.htb#zip:index.html"))
        wxFileSystem::AddHandler(new wxZipFSHandler);
    wxHtmlHelpData book;
    ASSERT_TRUE(book.AddBook(KX_PROGRAM_FOLDER "/kx.htb"));
    // A std::function, because the lambda calls itself for submenus. The submenu entry itself is
    // not looked up, only the items inside it.
    std::function<void(wxMenu*)> visit = [&](wxMenu* menu) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSubMenu()) {
                visit(item->GetSubMenu());
            } else if (!item->IsSeparator()) {
                // A command's topic is filed under 0x10000 plus its number, so command 32806 is
                // looked up as 98342. FindPageById returns an empty string for an id the book does
                // not map.
                EXPECT_FALSE(book.FindPageById(0x10000 + CommandOfWxId(item->GetId())).empty())
                    << item->GetItemLabelText() << " " << CommandOfWxId(item->GetId());
            }
        }
    };
    wxMenuBar* bar = main->GetMenuBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        visit(bar->GetMenu(i));
    CKxToolBar* tools = main->ToolBar();
    for (size_t i = 0; i < tools->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = tools->GetToolByPos(static_cast<int>(i));
        if (!tool->IsSeparator()) {
            EXPECT_FALSE(book.FindPageById(0x10000 + CommandOfWxId(tool->GetId())).empty())
                << CommandOfWxId(tool->GetId());
        }
    }
}

// The program run from a folder of its own that holds the kernel but no book.
TEST(HelpWithoutBook, F1NamesTheMissingBook)
{
    // Locals are destroyed in reverse order, so the registry, the folder and the recorded boxes
    // declared before app outlive it.
    kxtest::ScopedRegistry registry;
    kxtest::TempDir dir;
    const std::filesystem::path program = dir / "program";
    std::filesystem::create_directories(program);
    // Only the kernel is copied, which leaves kx.htb absent from the folder the program is told to
    // run from.
    std::filesystem::copy_file(std::string(KX_PROGRAM_FOLDER) + "/KxKernel.so", program / "KxKernel.so");
    kxtest::PointKernelAt(dir.path(), KX_PROGRAM_FOLDER);
    kxtest::KernelBoxes boxes;
    kxtest::ScriptedUserInterface ui;
    auto app = std::make_unique<CKxApp>(program.string());
    ASSERT_TRUE(app->InitInstance({}));
    CKxMainFrame* main = app->MainFrame();
    ASSERT_TRUE(kxtest::WaitFor([&] { return main->IsShownOnScreen(); }));
    main->Raise();
    kxtest::WaitFor([&] { return main->IsActive(); }, 3000);
    kxtest::PressKey(WXK_F1);
    ASSERT_TRUE(kxtest::WaitFor([&] { return !boxes.notices.empty(); }));
    EXPECT_EQ(boxes.notices[0].caption, "Help Error");
    // rfind with position 0 matches only at the start, so the result is 0 exactly when the text
    // begins with this message. Whatever follows it is left open.
    EXPECT_EQ(boxes.notices[0].text.rfind("There is a problem with the helpfile (" + (program / "kx.htb").string() +
                                              ")\nThe file could not be found.\n",
                                          0),
              0u)
        << boxes.notices[0].text;
    EXPECT_EQ(ShownHelp(), nullptr);
    kxtest::StopOnKernel(app);
}

} // namespace
