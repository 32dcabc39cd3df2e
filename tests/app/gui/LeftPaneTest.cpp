// The left pane of the main window: the caption strip of its panes, the NC
// file list (against the real kernel's NC program list, and against a
// recording kernel where the calls themselves count), the splitter of its
// two rows and the height of the tree row kept from one run to the next.
#include <gtest/gtest.h>

#include "KernelBoxes.h"
#include "KernelFolders.h"

#include <filesystem>
#include <fstream>

#include <algorithm>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "RecordedApp.h"
#include "RecordingKernel.h"
#include "app/KernelBinding.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "app/KxToolBar.h"
#include "app/AppTexts.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "app/NCFileListView.h"
#include "app/ViewCaption.h"
#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "harness/GuiTest.h"
#include "platform/InprocServer.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kx::app;
using kxtest::KernelCall;

// ------------------------------------------------------------ caption strip

class CaptionStrip : public testing::Test {
protected:
    // The strip sits on a panel that records button commands. Command events travel up from a
    // child to its parents, which is how a press in the strip gets to this handler.
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "caption", wxDefaultPosition, wxSize(300, 120));
        parent = new wxPanel(frame, wxID_ANY);
        parent->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { passed.push_back(event.GetId()); });
        frame->Show();
    }
    // Destroying the frame takes the panel and any strip still on it along.
    void TearDown() override { frame->Destroy(); }

    // The style is set before Create, so the strip starts out with the buttons of that style. The
    // rectangle is 40 high on purpose: the strip has to choose its own height. EXPECT is used
    // because an ASSERT cannot stand in a function that returns a value.
    CViewCaption* Make(int flags, const wxString& text = "Project Tree")
    {
        auto* caption = new CViewCaption;
        caption->SetCaptionStyle(flags);
        EXPECT_TRUE(caption->Create(text, wxBORDER_NONE, wxRect(0, 0, 200, 40), parent, 1154));
        return caption;
    }

    wxFrame* frame = nullptr;
    wxPanel* parent = nullptr;
    // The ids of the commands that reached the parent, in order of arrival.
    std::vector<int> passed;
};

TEST_F(CaptionStrip, IsAsWideAsTheRectangleAndNineteenHigh)
{
    CViewCaption* caption = Make(0x10102);
    EXPECT_EQ(caption->GetPosition(), wxPoint(0, 0));
    // The width is taken from the rectangle of 200 by 40; its height is not.
    EXPECT_EQ(caption->GetSize(), wxSize(200, 19));
    EXPECT_EQ(caption->GetCaptionText(), "Project Tree");
}

TEST_F(CaptionStrip, ShowsTheButtonsOfItsStyleWhereTheStyleSays)
{
    // The low bits choose the button: 2 gives 1155, 1 gives 1156, 4 gives 1160 and 8 gives 1161.
    // 0x100 puts it at the right, 0x200 at the left, and 0x10000 is the sunken edge. A button is
    // 17 wide, so in a strip of 200 it starts at 182 with one pixel left over, or at 181 when
    // sunken.
    const struct {
        int flags;
        int shown;       // control id of the one button shown
        wxPoint at;      // its place in a strip 200 wide
    } cases[] = {
        {0x10102, 1155, {181, 2}}, // sunken, at the right: one pixel further in
        {0x00102, 1155, {182, 0}},
        {0x00201, 1156, {0, 0}},
        {0x10201, 1156, {1, 2}},   // sunken, at the left: one pixel further in
        {0x10104, 1160, {181, 2}},
        {0x10108, 1161, {181, 2}},
    };
    for (const auto& c : cases) {
        CViewCaption* caption = Make(c.flags);
        for (const int id : {1155, 1156, 1160, 1161}) {
            wxWindow* button = caption->Button(id);
            // A button the style does not ask for may never have been made, or may be there and
            // hidden; both are right.
            if (id != c.shown) {
                EXPECT_TRUE(!button || !button->IsShown()) << std::hex << c.flags << " " << std::dec << id;
                continue;
            }
            ASSERT_NE(button, nullptr) << std::hex << c.flags;
            EXPECT_TRUE(button->IsShown());
            EXPECT_EQ(button->GetPosition(), c.at) << std::hex << c.flags;
            EXPECT_EQ(button->GetSize(), wxSize(17, 16));
        }
        // Each case starts with a new strip, so no button made for an earlier style is left over.
        caption->Destroy();
    }
}

// Goes from hide to show and back. Buttons are made on demand and afterwards only shown or hidden,
// so a pointer to one stays good across style changes.
TEST_F(CaptionStrip, AStyleChangeMakesAButtonNeverMadeAndHidesTheOthers)
{
    CViewCaption* caption = Make(0x10108, "NC Files");
    ASSERT_EQ(caption->Button(1160), nullptr);
    caption->SetCaptionStyle(0x10104);
    wxWindow* show = caption->Button(1160);
    ASSERT_NE(show, nullptr) << "made when first asked for";
    EXPECT_TRUE(show->IsShown());
    EXPECT_EQ(show->GetPosition(), wxPoint(181, 2));
    EXPECT_FALSE(caption->Button(1161)->IsShown());
    caption->SetCaptionStyle(0x10108);
    // The same window as before, now hidden and not destroyed.
    EXPECT_FALSE(show->IsShown());
    EXPECT_TRUE(caption->Button(1161)->IsShown());
}

TEST_F(CaptionStrip, ButtonsFollowTheWidth)
{
    CViewCaption* caption = Make(0x10102);
    caption->SetSize(120, 19);
    // 120 less 19 is 101, the same distance from the right edge as 181 in a strip of 200.
    EXPECT_EQ(caption->Button(1155)->GetPosition(), wxPoint(101, 2));
}

TEST_F(CaptionStrip, ButtonsTellTheirTextsFromTheStringTable)
{
    CViewCaption* caption = Make(0x10102);
    // All four button bits at once, so that each button exists and can be asked for its tip.
    caption->SetCaptionStyle(0x1 | 0x2 | 0x4 | 0x8 | 0x100);
    const struct {
        int id;
        const char* tip;
    } cases[] = {
        {1155, "Hide Project Tree"},
        {1156, "Show Project Tree"},
        {1160, "Show NC File list"},
        {1161, "Hide NC File list"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(caption->Button(c.id), nullptr) << c.id;
        EXPECT_EQ(caption->Button(c.id)->GetToolTipText(), c.tip) << c.id;
    }
}

TEST_F(CaptionStrip, AClickPassesTheButtonsCommandToTheParent)
{
    CViewCaption* caption = Make(0x10102);
    // Simulated clicks go to whatever is on the screen, so the strip has to be drawn first.
    ASSERT_TRUE(kxtest::WaitUntilDrawn(caption));
    // The point (8, 8) is about the middle of a button of 17 by 16.
    kxtest::ClickAtAndWait(caption->Button(1155), wxPoint(8, 8));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !passed.empty(); }));
    EXPECT_EQ(passed, std::vector<int>{1155});
    // A click on the strip itself passes nothing.
    kxtest::ClickAtAndWait(caption, wxPoint(40, 8));
    EXPECT_EQ(passed.size(), 1u);
}

// ------------------------------------------------------------ pure rules

TEST(NCProgramPath, SplitsAtTheLastSlashOrBackslash)
{
    // Whichever separator comes last decides, and it belongs to neither part. So "/part.nc" has an
    // empty folder and not "/", and "/jobs/" has an empty name.
    const struct {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"/home/jobs/part.nc", "part.nc", "/home/jobs"},
        {"C:\\jobs\\part.nc", "part.nc", "C:\\jobs"},
        {"/mixed\\dir/sub\\p.nc", "p.nc", "/mixed\\dir/sub"},
        {"part.nc", "part.nc", ""},
        {"/part.nc", "part.nc", ""},
        {"/jobs/", "", "/jobs"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const NCProgramPathParts parts = SplitNCProgramPath(c.path);
        EXPECT_EQ(parts.name, c.name) << c.path;
        EXPECT_EQ(parts.folder, c.folder) << c.path;
    }
}

TEST(NCProgramDate, ShowsTheLocalTimeAndNothingForZeroOrLess)
{
    const char* zone = std::getenv("TZ");
    // The text is copied because setenv may invalidate what getenv returned. Later on the pointer
    // is only compared with null, which tells an unset zone from an empty one.
    const std::string saved = zone ? zone : "";
    setenv("TZ", "UTC", 1);
    // The C library takes up a changed TZ for certain only after tzset, so each change is followed
    // by one.
    tzset();
    EXPECT_EQ(NCProgramDateText(0), "");
    EXPECT_EQ(NCProgramDateText(-86400), "");
    // Month, day and two-digit year, in that order.
    EXPECT_EQ(NCProgramDateText(1609556645), "01/02/21 03:04:05"); // 2021-01-02 03:04:05 UTC
    // The sign in these zone names is reversed: GMT-2 is two hours ahead of UTC, so 03:04:05
    // becomes 05:04:05.
    setenv("TZ", "Etc/GMT-2", 1); // two hours east of Greenwich
    tzset();
    EXPECT_EQ(NCProgramDateText(1609556645), "01/02/21 05:04:05");
    // The checks above are EXPECTs, so this restoring is reached even when one fails and later
    // tests keep their zone.
    if (zone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// ------------------------------------------------------------ pane templates

TEST(PaneTemplate, ComesFromTheProgramsLanguageModuleWhenThatHoldsASoundOne)
{
    // Each case makes a pane with another language module in place, or none, and looks for a mark
    // that only the module's template carries. A module template without the list must not be
    // used: the program's own takes its place.
    kxtest::ScopedRegistry registry;
    kxtest::TempDir dir;
    kxtest::RecordingKernel kernel;
    CKxApp app(dir.path().string());
    app.project = CProjectProxy(kernel.Make("CProject"));
    const std::string list = R"(<object class="wxListCtrl" name="IDC_NCFILELIST" subclass="kx::app::CNCProgramListCtrl">
        <style>wxLC_REPORT|wxLC_VIRTUAL</style></object>)";
    // A control that only the module's template has; finding it in the pane shows where the
    // template came from.
    const std::string mark = R"(<object class="wxStaticText" name="IDC_LANGUAGE_MARK"><label>x</label></object>)";
    const struct {
        const char* what;
        std::string children; // of the language module's pane; none: no module
        bool fromModule;
    } cases[] = {
        {"no module", "", false},
        {"a sound template", list + mark, true},
        {"a template without the list", mark, false},
    };
    auto* frame = new wxFrame(nullptr, wxID_ANY, "templates", wxDefaultPosition, wxSize(300, 200));
    for (const auto& c : cases) {
        std::shared_ptr<const LanguageModule> module;
        // No children means that no folder is written and the module stays null, which is the case
        // without a language.
        if (!c.children.empty()) {
            const std::filesystem::path folder = dir.path() / c.what;
            std::filesystem::create_directories(folder / "xrc");
            std::filesystem::create_directories(folder / "strings");
            // One translated text, the tip of button 1161, is enough to see that the strings come
            // from the module.
            std::ofstream(folder / "strings" / "app.txt") << "1161\tNC-Liste ausblenden\n";
            std::ofstream(folder / "xrc" / "NCFileList.xrc")
                << R"(<?xml version="1.0" encoding="UTF-8"?><resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">)"
                << R"(<object class="wxPanel" name="IDD_NCFILELIST">)" << c.children << "</object></resource>";
            std::string error;
            module = LanguageModule::Load(folder, error);
            ASSERT_NE(module, nullptr) << error;
        }
        // Set before the pane is created, because the template and the texts are taken when it is.
        SetAppLanguageModule(module);
        auto* pane = new CKxNCFileListView;
        ASSERT_TRUE(pane->Create(frame, wxRect(0, 0, 200, 150))) << c.what;
        // Holds in all three cases, the refused template included, since the pane then falls back
        // to one that has the list.
        EXPECT_NE(pane->List(), nullptr) << c.what;
        EXPECT_EQ(pane->FindWindow(XRCID("IDC_LANGUAGE_MARK")) != nullptr, c.fromModule) << c.what;
        // The template and the texts are decided apart: in the third case the template is refused,
        // yet the tip is still the translated one.
        EXPECT_EQ(pane->Caption()->Button(1161)->GetToolTipText(), module ? "NC-Liste ausblenden" : "Hide NC File list")
            << c.what << ": the program's texts come from its module too";
        pane->Destroy();
    }
    // The module belongs to the whole process, so it is taken away again for the tests that
    // follow.
    SetAppLanguageModule(nullptr);
    frame->Destroy();
}

// ------------------------------------------------------------ NC list, real kernel

class NCList : public testing::Test {
protected:
    // The program object is built but not started. It is handed the kernel's project and
    // preferences directly, so the pane can be tested in a plain frame without the main window.
    void SetUp() override
    {
        kxtest::PointKernelAt(dir.path(), KX_PROGRAM_FOLDER);
        KernelObjects objects;
        KernelLoadError error;
        ASSERT_TRUE(LoadKernel(KX_PROGRAM_FOLDER, objects, error)) << error.why;
        app = std::make_unique<CKxApp>(KX_PROGRAM_FOLDER);
        app->project = objects.project;
        app->preferenceSet = objects.preferenceSet;
        ASSERT_TRUE(app->project.New());
        frame = new wxFrame(nullptr, wxID_ANY, "list", wxDefaultPosition, wxSize(500, 300));
        frame->Show();
        pane = MakePane();
    }

    // SetUp may have stopped at a failed ASSERT, so the frame can be null here. The program
    // object, which holds the kernel's objects, goes before the unused libraries are let go.
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        frame = nullptr;
        app.reset();
        CoFreeUnusedLibraries();
    }

    // Also used to make a second pane in the same frame, as a later run would.
    CKxNCFileListView* MakePane()
    {
        auto* made = new CKxNCFileListView;
        EXPECT_TRUE(made->Create(frame, wxRect(0, 0, 400, 240)));
        return made;
    }

    // Writes the files and adds them to the kernel's list; their paths.
    std::vector<std::filesystem::path> AddFiles(const std::vector<std::string>& names)
    {
        std::vector<std::filesystem::path> paths;
        for (const std::string& name : names) {
            const std::filesystem::path path = dir.path() / name;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path) << "G0 X0\n";
            EXPECT_TRUE(app->project.AddNCProgram(path.string()));
            paths.push_back(path);
        }
        // Adding to the kernel's list does not go through the pane, so the pane is filled again,
        // once, after the last file.
        pane->FillNCFileList();
        return paths;
    }

    // The texts of one column from top to bottom as the list shows them, so a change of the
    // sorting shows up here.
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (long i = 0; i < pane->List()->GetItemCount(); ++i)
            texts.emplace_back(pane->List()->GetItemText(i, column).utf8_str());
        return texts;
    }

    // Adds to what is selected already; nothing is deselected.
    void Select(std::initializer_list<long> items)
    {
        for (const long item : items)
            pane->List()->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    kxtest::ScopedRegistry registry;
    kxtest::ScriptedUserInterface ui;
    kxtest::TempDir dir;
    // Kernel questions are answered with No, so a test cannot agree to anything by accident. The
    // program's own questions go to ui instead.
    kxtest::KernelBoxes notices{false};
    std::unique_ptr<CKxApp> app;
    wxFrame* frame = nullptr;
    CKxNCFileListView* pane = nullptr;
};

TEST_F(NCList, ShowsNameFolderAndDateOfEachProgram)
{
    ASSERT_EQ(pane->List()->GetColumnCount(), 3);
    const char* titles[] = {"Name", "Folder", "Date"};
    for (int i = 0; i < 3; ++i) {
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        pane->List()->GetColumn(i, header);
        EXPECT_EQ(header.GetText(), titles[i]);
        // Without stored widths each column is half as wide as the pane, so the three together are
        // wider than what is visible.
        EXPECT_EQ(pane->List()->GetColumnWidth(i), pane->GetClientSize().GetWidth() / 2) << "column " << i;
    }
    EXPECT_EQ(pane->List()->GetItemCount(), 0);
    const auto paths = AddFiles({"a/one.nc", "b/c/two.tap"});
    ASSERT_EQ(pane->List()->GetItemCount(), 2);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"one.nc", "two.tap"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{paths[0].parent_path().string(), paths[1].parent_path().string()}));
    // Nothing has been sorted yet, so row i is also the kernel's program i.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Column(2)[i], NCProgramDateText(app->project.GetNCProgramDate(i)));
}

TEST_F(NCList, ColumnWidthsAreKeptInTheProfile)
{
    pane->List()->SetColumnWidth(0, 77);
    pane->List()->SetColumnWidth(1, 88);
    pane->List()->SetColumnWidth(2, 99);
    // A child window is deleted at once by Destroy, so the widths are in the profile by the next
    // lines. The old pointer is dead from here until MakePane replaces it.
    pane->Destroy();
    const Profile& profile = AppProfile();
    // The default of 0 makes a width that was not stored fail the comparison.
    EXPECT_EQ(profile.GetInt("Settings", "NCFileListColumn0", 0), 77);
    EXPECT_EQ(profile.GetInt("Settings", "NCFileListColumn1", 0), 88);
    EXPECT_EQ(profile.GetInt("Settings", "NCFileListColumn2", 0), 99);
    pane = MakePane();
    EXPECT_EQ(pane->List()->GetColumnWidth(0), 77);
    EXPECT_EQ(pane->List()->GetColumnWidth(2), 99);
}

TEST_F(NCList, AHeaderClickSortsAscendingASecondDescendingAnotherColumnAscendingAgain)
{
    // The names and folders are chosen so that the two sort orders differ: by name a, b, c, but by
    // folder x, y, z, which gives c, b, a.
    AddFiles({"y/b.nc", "z/a.nc", "x/c.nc"});
    ASSERT_TRUE(kxtest::WaitUntilDrawn(pane->List()));
    // The third step shows the same names as the second, so the names alone would not prove a
    // change. The wait below asks for the sort column and direction as well.
    const struct {
        int column;
        int descending;
        std::vector<std::string> names;
    } steps[] = {
        {0, 0, {"a.nc", "b.nc", "c.nc"}},
        {0, 1, {"c.nc", "b.nc", "a.nc"}},
        {1, 0, {"c.nc", "b.nc", "a.nc"}}, // folders x, y, z
        {0, 0, {"a.nc", "b.nc", "c.nc"}},
    };
    for (const auto& step : steps) {
        // Into the header, a few pixels into the column.
        int x = 6;
        // Each column starts after the widths of those before it: column 1 is clicked at the width
        // of column 0 plus 6.
        for (int i = 0; i < step.column; ++i)
            x += pane->List()->GetColumnWidth(i);
        // A click on the list's body first, so two clicks on one header
        // are never taken for a double click.
        const wxSize body = pane->List()->GetClientSize();
        kxtest::ClickAt(pane->List(), wxPoint(20, body.GetHeight() - 40));
        kxtest::ClickAt(pane->List(), wxPoint(x, 6));
        ASSERT_TRUE(kxtest::WaitFor([&] {
            return pane->SortColumn() == step.column && pane->SortDescending() == step.descending;
        })) << step.column << " " << step.descending;
        EXPECT_EQ(Column(0), step.names) << step.column << " " << step.descending;
        for (int i = 0; i < 3; ++i) {
            wxListItem header;
            header.SetMask(wxLIST_MASK_IMAGE);
            pane->List()->GetColumn(i, header);
            // The picture index in the header is the direction itself, 0 ascending and 1
            // descending; -1 takes the mark away from the other columns.
            EXPECT_EQ(header.GetImage(), i == step.column ? step.descending : -1) << "sort mark of column " << i;
        }
    }
}

// Entries 0 and 2 are chosen because the order of removal matters: taking 0 out first would move
// three.nc to index 1, and index 2 would no longer be there.
TEST_F(NCList, DeleteRemovesTheSelectedEntriesAndKeepsTheirFiles)
{
    const auto paths = AddFiles({"one.nc", "two.nc", "three.nc"});
    Select({0, 2});
    pane->OnPaneCommand(33303);
    EXPECT_EQ(Column(0), std::vector<std::string>{"two.nc"});
    for (const auto& path : paths)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    // A selection is kept by row, so one left over would now mark an entry the user did not
    // choose.
    EXPECT_EQ(pane->List()->GetSelectedItemCount(), 0);
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(NCList, CtrlDeleteAsksAndDeletesTheFilesOnlyOnYes)
{
    const auto paths = AddFiles({"one.nc", "two.nc", "three.nc"});
    pane->OnPaneCommand(32881);
    EXPECT_TRUE(ui.shown().empty()) << "nothing selected, nothing asked";

    // The selection is made once for both attempts. After the No it has to be still in place, as
    // the second command deletes the same two files without selecting again.
    Select({0, 2});
    ui.answer(kButtonNo);
    pane->OnPaneCommand(32881);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text,
              "Are you sure you wish to delete the selected file(s)?\nThis will permanently delete the file(s).");
    // The masks cut the buttons and the icon out of the style, so other bits do not matter here.
    EXPECT_EQ(ui.shown()[0].style & (kMsgButtonsMask | kMsgIconMask), kMsgYesNo | kMsgIconQuestion);
    EXPECT_EQ(pane->List()->GetItemCount(), 3);
    for (const auto& path : paths)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;

    ui.answer(kButtonYes);
    pane->OnPaneCommand(32881);
    EXPECT_FALSE(std::filesystem::exists(paths[0]));
    EXPECT_TRUE(std::filesystem::exists(paths[1]));
    EXPECT_FALSE(std::filesystem::exists(paths[2]));
    EXPECT_EQ(Column(0), std::vector<std::string>{"two.nc"});
}

TEST_F(NCList, ShrinkingBelowTwentyPixelsTurnsTheCaptionButtonIntoShow)
{
    // The heights go back and forth over the limit, so both directions of the change are seen: 19
    // is too low, 20 is just enough.
    const struct {
        int height;
        int style;
        int shown;
    } cases[] = {{100, 0x10108, 1161}, {19, 0x10104, 1160}, {20, 0x10108, 1161}, {5, 0x10104, 1160}};
    for (const auto& c : cases) {
        pane->SetSize(400, c.height);
        EXPECT_EQ(pane->Caption()->GetCaptionStyle(), c.style) << c.height;
        EXPECT_TRUE(pane->Caption()->Button(c.shown)->IsShown()) << c.height;
    }
}

// ------------------------------------------------------------ main window

class LeftPaneInFrame : public testing::Test, protected kxtest::RecordedProgram {
protected:
    // SetUp and TearDown only call Start and Stop, so a test can also end the program and start it
    // again on the same stored settings.
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }

    void Start()
    {
        app = kxtest::StartAgainstRecordingKernel(kernel, folder.path().string());
        ASSERT_NE(app, nullptr);
        frame = app->MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(kxtest::WaitUntilDrawn(frame));
        // The start makes calls of its own; the counts in the tests begin after them.
        kernel.calls.clear();
    }
    void Stop()
    {
        if (app && app->MainFrame()) {
            // As the window's close does.
            wxWindow* closing = app->MainFrame();
            closing->Destroy();
            // A top-level window is deleted later, when events are handled. The wait lets that
            // happen before the program object it uses goes away.
            kxtest::WaitFor([&] { return !wxTheApp->IsScheduledForDestruction(closing); });
        }
        app.reset();
    }

    int Calls(int dispid) const { return RecordedProgram::Calls("CProject", dispid); }
    CKxSplitterWnd* Rows() const { return frame->LeftPane()->Splitter(); }
    // What is left of the height under the tree row, whose height is the sash position, and the
    // sash itself.
    int ListRowHeight() const
    {
        return Rows()->GetClientSize().GetHeight() - Rows()->GetSashPosition() - Rows()->GetSashSize();
    }

    CKxMainFrame* frame = nullptr;
};

TEST_F(LeftPaneInFrame, TheTreeIsOverTheNCListInTwoRows)
{
    CLeftPaneWnd* pane = frame->LeftPane();
    ASSERT_TRUE(Rows()->IsSplit());
    // Horizontal describes the bar, so the two windows are one above the other and the first is
    // the upper.
    EXPECT_EQ(Rows()->GetSplitMode(), wxSPLIT_HORIZONTAL);
    // Both sides are compared as wxWindow pointers, since the address of a base part can differ
    // from that of the whole object.
    EXPECT_EQ(Rows()->GetWindow1(), static_cast<wxWindow*>(pane->GetTreeView()));
    EXPECT_EQ(Rows()->GetWindow2(), static_cast<wxWindow*>(pane->GetNCListView()));
    EXPECT_EQ(pane->GetNCListView()->Caption()->GetCaptionText(), "NC Files");
}

TEST_F(LeftPaneInFrame, DroppedFilesAreAllAddedThenTheListIsCountedOnce)
{
    CKxNCFileListView* list = frame->LeftPane()->GetNCListView();
    // The event owns its names.
    auto* names = new wxString[3]{"/jobs/a.nc", "/jobs/b.nc", "/jobs/c.nc"};
    std::vector<std::string> added;
    // Stands in for the kernel's adding of a program and records each path. The arguments of a
    // dispatch call are stored last first, so rgvarg[0] is the last one.
    kernel.Script("CProject", 117, [&](DISPPARAMS* params, VARIANT* result) {
        added.emplace_back(BstrView(params->rgvarg[0].bstrVal));
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
    });
    wxDropFilesEvent drop(wxEVT_DROP_FILES, 3, names);
    drop.SetEventObject(list->List());
    // ProcessEvent runs the handler before it returns, so no wait is needed before the checks.
    list->List()->GetEventHandler()->ProcessEvent(drop);
    EXPECT_EQ(added, (std::vector<std::string>{"/jobs/a.nc", "/jobs/b.nc", "/jobs/c.nc"}));
    EXPECT_EQ(Calls(112), 1) << "one refresh after all of them";
    // Both searches run from the end and so find the latest call of each kind. A smaller distance
    // from the end means later: the count has to come after even the last add.
    const auto last = std::find(kernel.calls.rbegin(), kernel.calls.rend(), KernelCall{"CProject", 112});
    const auto firstAdd = std::find(kernel.calls.rbegin(), kernel.calls.rend(), KernelCall{"CProject", 117});
    EXPECT_LT(last - kernel.calls.rbegin(), firstAdd - kernel.calls.rbegin()) << "counted after the adds";
}

TEST_F(LeftPaneInFrame, DeleteKeyOnTheListRemovesItsSelection)
{
    // The kernel goes on reporting three programs whatever is removed, so the rows stay there for
    // the second half of the test.
    kernel.Script("CProject", 112, [](DISPPARAMS*, VARIANT* result) {
        result->vt = VT_I4;
        result->lVal = 3;
        return S_OK;
    });
    CKxNCFileListView* list = frame->LeftPane()->GetNCListView();
    list->FillNCFileList();
    std::vector<int> removed;
    kernel.Script("CProject", 115, [&](DISPPARAMS* params, VARIANT* result) {
        removed.push_back(params->rgvarg[0].lVal);
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
    });
    // Row 2 is selected before row 0 here and again below; the removals are expected by falling
    // index.
    list->List()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // The focus into the list: a click below its items, which clears the
    // selection.
    ASSERT_GT(list->List()->GetClientSize().GetHeight(), 120);
    kxtest::ClickAt(list->List(), wxPoint(20, list->List()->GetClientSize().GetHeight() - 40));
    ASSERT_TRUE(kxtest::WaitFor([&] {
        // The focus may be in a window inside the list, so the search goes up through the parents.
        for (const wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
            if (w == list->List())
                return true;
        return false;
    }));
    // Selected again, because the click that brought the focus cleared the selection.
    list->List()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    kxtest::PressKeyAndWait(WXK_DELETE);
    ASSERT_TRUE(kxtest::WaitFor([&] { return !removed.empty(); }));
    // Removing from the end keeps the indices still to come valid.
    EXPECT_EQ(removed, (std::vector<int>{2, 0})) << "the last first";
    EXPECT_EQ(Calls(116), 0) << "no file deleted";

    // Ctrl+Delete asks first.
    list->List()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // The answer is set before the key is pressed, as the question is asked while the key is
    // handled.
    ui.answer(kButtonNo);
    kxtest::PressKeyAndWait(WXK_DELETE, wxMOD_CONTROL);
    ASSERT_TRUE(kxtest::WaitFor([&] { return !ui.shown().empty(); }));
    EXPECT_EQ(Calls(116), 0);
}

TEST_F(LeftPaneInFrame, TheKernelsMenuChoiceRunsOnTheClickedEntry)
{
    kernel.Script("CProject", 112, [](DISPPARAMS*, VARIANT* result) {
        result->vt = VT_I4;
        result->lVal = 3;
        return S_OK;
    });
    // Only entry 1 has a path, so a file sent later can be known to be the clicked one. The string
    // is newly allocated because the caller of a dispatch method frees its result.
    kernel.Script("CProject", 113, [](DISPPARAMS* params, VARIANT* result) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(params->rgvarg[0].lVal == 1 ? "/jobs/b.nc" : "");
        return S_OK;
    });
    CKxNCFileListView* list = frame->LeftPane()->GetNCListView();
    list->FillNCFileList();
    ASSERT_TRUE(kxtest::WaitUntilDrawn(list->List()));
    // One answer is enough: of the five choices only the deletion of the file asks.
    ui.answer(kButtonNo);
    const struct {
        std::uint32_t chosen;
        std::vector<int> calls; // the list's changes and sending after the menu
    } cases[] = {
        {32874, {115}},           // remove the selected entry from the list
        {32875, {}},              // delete its file: asked, answered No
        {32876, {117}},           // add files, chosen by the kernel
        {32878, {8}},             // send the clicked entry's file
        {0, {}},                  // the menu closed without a choice
    };
    std::string sent;
    kernel.Script("CProject", 8, [&](DISPPARAMS* params, VARIANT* result) {
        sent = BstrView(params->rgvarg[0].bstrVal);
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
    });
    std::int64_t owner = 0;
    // Starts at a value that is no row, so a menu call that never came is noticed.
    std::int32_t clicked = -2;
    std::uint32_t chosen = 0;
    // Plays the kernel's menu. It returns whatever chosen holds at that moment, so the loop only
    // changes the variable. With the arguments stored last first, index 2 lies before the owner
    // window.
    kernel.Script("CProject", 114, [&](DISPPARAMS* params, VARIANT* result) {
        clicked = params->rgvarg[2].lVal;
        owner = params->rgvarg[1].llVal;
        result->vt = VT_UI4;
        result->ulVal = chosen;
        return S_OK;
    });
    for (const auto& c : cases) {
        // Selected anew for each case, since the one before may have cleared it.
        list->List()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        chosen = c.chosen;
        kernel.calls.clear();
        wxRect row;
        ASSERT_TRUE(list->List()->GetItemRect(1, row));
        // As a right click on the row's body sends it.
        const wxPoint at = list->List()->ClientToScreen(row.GetPosition() + wxPoint(5, row.height / 2));
        // The window under the pointer may be one inside the list, and the event is sent to it as
        // a real click would be.
        wxWindow* body = wxFindWindowAtPoint(at);
        ASSERT_NE(body, nullptr);
        wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, body->GetId(), at);
        menu.SetEventObject(body);
        body->GetEventHandler()->ProcessEvent(menu);
        EXPECT_EQ(clicked, 1) << c.chosen;
        // The window goes to the kernel as a 64-bit number. It is turned into a wxWindow pointer
        // first, so that the number is the address of that base part.
        EXPECT_EQ(owner, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(static_cast<wxWindow*>(list))));
        std::vector<int> after;
        bool menuSeen = false;
        // Only calls made after the menu count, and of those only removing, deleting, adding and
        // sending. Reading the list again is expected and left out.
        for (const KernelCall& call : kernel.calls) {
            if (call.dispid == 114) {
                menuSeen = true;
                continue;
            }
            if (menuSeen && (call.dispid == 115 || call.dispid == 116 || call.dispid == 117 || call.dispid == 8))
                after.push_back(call.dispid);
        }
        EXPECT_EQ(after, c.calls) << c.chosen;
        // Holds for the closed menu as well: the list is counted again whatever was chosen.
        EXPECT_EQ(kernel.calls.back(), (KernelCall{"CProject", 112})) << c.chosen << ": the list is counted again";
    }
    EXPECT_EQ(ui.shown().size(), 1u) << "only the delete asked";
    EXPECT_EQ(sent, "/jobs/b.nc");
}

TEST_F(LeftPaneInFrame, TheCaptionButtonOfTheListHidesAndShowsIt)
{
    CKxNCFileListView* list = frame->LeftPane()->GetNCListView();
    // The list has to start open, or the button that hides it would not be the one shown.
    ASSERT_GE(ListRowHeight(), 20);
    wxWindow* hide = list->Caption()->Button(1161);
    ASSERT_NE(hide, nullptr);
    kxtest::ClickAtAndWait(hide, wxPoint(8, 8));
    // Hidden means that the row shrinks to the 19 pixels of its caption, so the button that brings
    // it back stays in reach.
    ASSERT_TRUE(kxtest::WaitFor([&] { return ListRowHeight() == 19; })) << ListRowHeight();
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(WxIdOf(32909)));
    // The button may not exist until the first time it is needed, so null is part of the wait.
    ASSERT_TRUE(kxtest::WaitFor([&] { return list->Caption()->Button(1160) && list->Caption()->Button(1160)->IsShown(); }));
    kxtest::ClickAtAndWait(list->Caption()->Button(1160), wxPoint(8, 8));
    ASSERT_TRUE(kxtest::WaitFor([&] { return ListRowHeight() >= 20; }));
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(WxIdOf(32909)));
}

TEST_F(LeftPaneInFrame, NoRowIsEverLowerThanACaption)
{
    const int total = Rows()->GetClientSize().GetHeight();
    // Both rows need their 19 pixels and the drag needs room, so a very low window would make the
    // test meaningless.
    ASSERT_GT(total, 100);
    const int sash = Rows()->GetSashSize();
    // Dragging the bar down until the list would be 5 pixels high.
    const int y = Rows()->GetSashPosition() + sash / 2;
    // The press has to land on the bar itself, so the pointer goes to the middle of its thickness.
    kxtest::MoveTo(Rows(), wxPoint(Rows()->GetClientSize().GetWidth() / 2, y));
    wxUIActionSimulator sim;
    sim.MouseDown();
    // Half the bar is taken off as well, because the pointer holds it in the middle: the list
    // under it would then be 5 high.
    kxtest::MoveTo(Rows(), wxPoint(Rows()->GetClientSize().GetWidth() / 2, total - 5 - sash / 2));
    sim.MouseUp();
    ASSERT_TRUE(kxtest::WaitFor([&] { return ListRowHeight() == 19; })) << ListRowHeight();
    EXPECT_EQ(Rows()->GetSashPosition(), total - sash - 19) << "the tree row gave up the difference";

    // Traced for 190 of 200 with a bar of 5: the list would have 5, lacks 14 of its 19, and the
    // tree goes to 176. For 40 in all, 40 - 5 - 19 leaves the tree only 16, so it stays at 19 and
    // the list gets the 16.
    const struct {
        int position, total, sash, upper;
    } cases[] = {
        {100, 200, 5, 100}, // both rows high enough
        {190, 200, 5, 176}, // the list takes what it lacks from the tree
        {10, 200, 5, 19},   // the tree keeps its minimum
        {30, 40, 5, 19},    // too low for both: the tree gives up only down to its minimum
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKxSplitterWnd::RowSashPosition(c.position, c.total, c.sash), c.upper) << c.position << " of " << c.total;
}

TEST_F(LeftPaneInFrame, TheTreeRowHeightIsKeptFromOneRunToTheNext)
{
    Rows()->SetSashPosition(123);
    ASSERT_TRUE(kxtest::WaitFor([&] { return Rows()->GetSashPosition() == 123; }));
    // Ending the program writes the height and the next start reads it, both in this test's own
    // settings.
    Stop();
    EXPECT_EQ(AppProfile().GetInt("Settings", "SplitterHeightLast", 0), 123);
    Start();
    ASSERT_TRUE(kxtest::WaitFor([&] { return Rows()->GetSashPosition() == 123; })) << Rows()->GetSashPosition();
}

TEST_F(LeftPaneInFrame, AStoredTreeHeightTallerThanThePaneGivesTheTreeTwoThirds)
{
    Stop();
    // Written only after Stop, which stores the current height itself and would overwrite this
    // one.
    AppProfile().WriteInt("Settings", "SplitterHeightLast", 5000);
    Start();
    const int h = frame->LeftPane()->GetClientSize().GetHeight();
    ASSERT_GT(h, 0);
    // Whole-number division, rounded down: a pane 400 high gives the tree 266.
    EXPECT_EQ(Rows()->GetSashPosition(), 2 * h / 3);
}

TEST_F(LeftPaneInFrame, LargeButtonsGiveEveryToolItsPictureInTheLargeSize)
{
    CKxToolBar* bar = frame->ToolBar();
    // The command switches between the two sizes, so three runs from the small start show large,
    // small and large again.
    const struct {
        bool large;
        wxSize size;
    } steps[] = {{true, {32, 32}}, {false, {16, 15}}, {true, {32, 32}}};
    for (const auto& step : steps) {
        frame->RunCommand(32878);
        EXPECT_EQ(bar->large, step.large);
        EXPECT_EQ(bar->GetToolBitmapSize(), step.size) << step.large;
        // A few commands stand for the whole bar. The size of each tool's own picture is checked
        // too, as the bar could report the new size with old pictures.
        for (const int command : {57600, 32805, 57669}) {
            const wxToolBarToolBase* tool = bar->FindById(WxIdOf(command));
            ASSERT_NE(tool, nullptr) << command;
            EXPECT_EQ(tool->GetNormalBitmap().GetSize(), step.size) << command << " large " << step.large;
        }
        // The default of -1 equals neither state, so a setting that was never written fails.
        EXPECT_EQ(AppProfile().GetInt("Settings", "LargeToolbarButtons", -1), step.large ? 1 : 0);
    }
    // The bar keeps its name through the three changes.
    EXPECT_EQ(bar->GetName(), "Toolbar");
}

} // namespace
