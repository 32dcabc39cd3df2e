// The project sheet from the program's menu and its tree with the kernel
// built beside it: parts added, copied and renamed, operations chained and
// kept through Save and Open, and a project whose geometry file moved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"

namespace {

using kxtest::FileDialogAnswer;
using kxtest::ProgramWithKernel;

// Null both when no child has the XRC id and when the child is of another class, so callers check
// the pointer before they use it.
template <class T>
T* Find(wxWindow& dialog, const char* name)
{
    return dynamic_cast<T*>(dialog.FindWindow(XRCID(name)));
}

// A null list gives an empty vector, so a missing control shows up as a failed comparison and not
// as a crash.
std::vector<std::string> Items(const wxListBox* list)
{
    std::vector<std::string> items;
    for (unsigned i = 0; list && i < list->GetCount(); ++i)
        items.push_back(list->GetString(i).utf8_string());
    return items;
}

// The in-place editor over a list item, when one is open.
wxTextCtrl* OpenEditor(wxWindow& dialog)
{
    // Text controls that are not on screen are passed over, so a null result also serves the tests
    // as the sign that editing has ended.
    for (wxWindow* window : kxtest::WindowsOf(&dialog))
        if (auto* edit = dynamic_cast<wxTextCtrl*>(window); edit && edit->IsShownOnScreen())
            return edit;
    return nullptr;
}

// Clicks the first row of list and waits until it is selected. The list
// takes the click natively, so only the selection tells it arrived.
void ClickFirstRow(wxListBox* list)
{
    kxtest::ClickAt(list, wxPoint(20, 6));
    EXPECT_TRUE(kxtest::WaitFor([&] { return list->GetSelection() == 0; }));
}

// Shows page index of the sheet as a click on its tab does.
void ShowPage(wxWindow& sheet, int index)
{
    for (wxWindow* window : kxtest::WindowsOf(&sheet))
        if (auto* book = dynamic_cast<wxNotebook*>(window)) {
            // SetSelection sends the page change events a click would cause, which ChangeSelection
            // would not.
            book->SetSelection(index);
            // The tests click on controls of the page next, so it has to be on screen first.
            kxtest::WaitUntilDrawn(book->GetPage(index));
            return;
        }
    ADD_FAILURE() << "no tabs";
}

// Reads the same project from two sides: PartName and PartCount ask the project object, TreeLabels
// and ShownChain ask the controls the user sees. A change made in the sheet has to show up in
// both.
class ProjectSheet : public ProgramWithKernel {
protected:
    // Parts count from 0. The name stays empty when the call writes nothing, which then fails the
    // comparison with the expected name.
    std::string PartName(int part)
    {
        std::string name;
        app->project.GetProjectValueString(static_cast<std::int16_t>(part), 0, 1001, &name);
        return name;
    }
    int PartCount()
    {
        // Starts at -1 so that a call that writes nothing cannot pass for a real count.
        std::int32_t count = -1;
        app->project.GetProjectValueInt(0, 0, 2001, &count);
        return count;
    }
    std::vector<std::string> TreeLabels()
    {
        wxTreeCtrl& tree = *main->LeftPane()->GetTreeView()->Tree();
        std::vector<std::string> labels;
        // Items below a collapsed parent are left out, so a label found here belongs to a branch
        // that is open in the tree.
        for (wxTreeItemId item = tree.GetRootItem(); item.IsOk(); item = tree.GetNextVisible(item))
            labels.push_back(tree.GetItemText(item).utf8_string());
        return labels;
    }
    // The chained operations the sheet shows for its first chain; the sheet
    // is left with Cancel. Opened from the tree's root when fromTree.
    std::vector<std::string> ShownChain(bool fromTree, wxString* title)
    {
        std::vector<std::string> chained;
        // Set as the last step of the answer below. The double click only queues input, so open
        // must keep waiting on this flag until the sheet has been dealt with.
        bool done = false;
        const auto open = [&] {
            if (!fromTree)
                return main->RunCommand(32810) ? 0 : 1;
            wxTreeCtrl& tree = *main->LeftPane()->GetTreeView()->Tree();
            wxRect rect;
            tree.GetBoundingRect(tree.GetRootItem(), rect, true);
            // MouseDblClick takes no position and acts where the pointer is, so the pointer goes
            // to the middle of the root's label first.
            kxtest::MoveToAndWait(&tree, wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
            wxUIActionSimulator().MouseDblClick();
            // The tree opens the sheet once the clicks are handled.
            return kxtest::WaitFor([&] { return done; }) ? 0 : 1;
        };
        kxtest::RunModal(open, [&](wxDialog& sheet) {
            *title = sheet.GetTitle();
            ShowPage(sheet, 1);
            auto* combo = Find<wxChoice>(sheet, "IDC_CHAIN");
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(combo->GetString(0), "Chain 1");
            // Copied as strings while the sheet is open, so the result does not depend on the list
            // control afterwards.
            chained = Items(Find<wxListBox>(sheet, "IDC_CHAINED"));
            kxtest::Click(sheet.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
            done = true;
        });
        return chained;
    }
};

// One run of the sheet makes all the edits and copies its lists out. Once it is closed with OK
// they are compared with the project and the tree, and the chain once more after the saved file is
// opened.
TEST_F(ProjectSheet, PartsAddedCopiedRenamedAndChainedStayThroughSaveAndOpen)
{
    const std::string first = PartName(0);
    std::vector<std::string> chained;
    std::vector<std::string> parts;
    kxtest::RunModal(
        [&] { return main->RunCommand(32810) ? 0 : 1; },
        [&](wxDialog& sheet) {
            EXPECT_TRUE(sheet.GetTitle().StartsWith("Project Parameters - '")) << sheet.GetTitle();
            auto* list = Find<wxListBox>(sheet, "IDC_PART_LIST");
            ASSERT_NE(list, nullptr);
            // Remove is disabled while a single part is left and is expected to be enabled again
            // once the second one exists.
            EXPECT_FALSE(sheet.FindWindow(XRCID("IDC_REMOVE_PART"))->IsEnabled()) << "the only part";
            // Simulated keys go to the active window, so the sheet must be in front before any
            // typing.
            sheet.Raise();
            kxtest::WaitFor([&] { return sheet.IsActive(); }, 3000);

            // Add opens the editor on the new part: the user names it.
            kxtest::Click(sheet.FindWindow(XRCID("IDC_ADD_PART")));
            ASSERT_TRUE(kxtest::WaitFor([&] { return list->GetCount() == 2 && OpenEditor(sheet); }));
            wxTextCtrl* editor = OpenEditor(sheet);
            ASSERT_TRUE(kxtest::WaitFor([&] { return editor->HasFocus(); }));
            // Selects the whole proposed name, so that the typed text replaces it and is not added
            // to it.
            kxtest::PressKey('A', wxMOD_CONTROL);
            wxUIActionSimulator().Text("Finishing");
            ASSERT_TRUE(kxtest::WaitFor([&] { return editor->GetValue() == "Finishing"; })) << editor->GetValue();
            // The editor goes with the key.
            kxtest::PressKey(WXK_RETURN);
            // Waits for both effects of the key: the editor gone and the new name in row 1.
            ASSERT_TRUE(kxtest::WaitFor([&] { return !OpenEditor(sheet) && list->GetString(1) == "Finishing"; }));
            EXPECT_TRUE(sheet.FindWindow(XRCID("IDC_REMOVE_PART"))->IsEnabled());

            // Copy of the first part, its name kept.
            ClickFirstRow(list);
            // Copy acts on the selected row, hence the click on row 0 before it; otherwise the
            // copy might be taken from the part just added.
            kxtest::Click(sheet.FindWindow(XRCID("IDC_COPY_PART")));
            ASSERT_TRUE(kxtest::WaitFor([&] { return list->GetCount() == 3 && OpenEditor(sheet); }));
            // The copy goes to the end of the list and becomes the selection: rows 0 and 1 were
            // there, so it is row 2.
            EXPECT_EQ(list->GetSelection(), 2);
            // Escape closes the editor without a change, so the copy keeps the name it was given,
            // the first part's with " [#1]" after it.
            kxtest::PressKey(WXK_ESCAPE);
            ASSERT_TRUE(kxtest::WaitFor([&] { return !OpenEditor(sheet); }));
            parts = Items(list);

            // The first operations of the first two parts become a chain.
            ShowPage(sheet, 1);
            auto* unchained = Find<wxListBox>(sheet, "IDC_UNCHAINED");
            auto* chain = Find<wxListBox>(sheet, "IDC_CHAINED");
            ASSERT_TRUE(unchained && chain);
            EXPECT_FALSE(sheet.FindWindow(XRCID("IDC_ADD_TO_CHAIN"))->IsEnabled()) << "no chain yet";
            kxtest::Click(sheet.FindWindow(XRCID("IDC_NEW_CHAIN")));
            ASSERT_TRUE(kxtest::WaitFor([&] { return sheet.FindWindow(XRCID("IDC_ADD_TO_CHAIN"))->IsEnabled(); }));
            // An operation added to the chain leaves the unchained list, so row 0 is the first
            // part's operation in the first pass and that of "Finishing" in the second.
            for (int i = 0; i < 2; ++i) {
                ClickFirstRow(unchained);
                kxtest::Click(sheet.FindWindow(XRCID("IDC_ADD_TO_CHAIN")));
                // The chain holds 1 entry after the first pass and 2 after the second. Waiting
                // here keeps the next click from meeting a list that has not changed yet.
                ASSERT_TRUE(kxtest::WaitFor([&] { return chain->GetCount() == unsigned(i + 1); }));
            }
            chained = Items(chain);
            kxtest::Click(sheet.FindWindow(wxID_OK));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
        });
    ASSERT_EQ(parts, (std::vector<std::string>{first, "Finishing", first + " [#1]"}));
    ASSERT_EQ(PartCount(), 3);
    EXPECT_EQ(PartName(1), "Finishing");
    const std::vector<std::string> labels = TreeLabels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Finishing"), labels.end()) << "the tree shows the parts";
    EXPECT_NE(std::find(labels.begin(), labels.end(), first + " [#1]"), labels.end());
    ASSERT_EQ(chained.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix;
    // what follows the arrow is left open.
    EXPECT_EQ(chained[0].rfind("(" + first + ") -> ", 0), 0u) << chained[0];
    EXPECT_EQ(chained[1].rfind("(Finishing) -> ", 0), 0u) << chained[1];

    const std::string saved = (dir / "job.kxj").string();
    ASSERT_TRUE(app->project.Save(saved));
    ASSERT_TRUE(app->OpenDocumentFile(saved));
    wxString title;
    // Goes in by a double click on the root this time, so the tree's way to the sheet is covered
    // as well as the menu's.
    EXPECT_EQ(ShownChain(true, &title), chained) << "the chain came back from the file";
    EXPECT_EQ(title, "Project Parameters - 'job'");
}

TEST_F(ProjectSheet, AProjectWhoseGeometryFileMovedOpensTheSheetToBrowseForIt)
{
    const std::string saved = (dir / "moved.kxj").string();
    ASSERT_TRUE(app->project.Save(saved));
    std::filesystem::create_directories(dir / "elsewhere");
    // Only the folder changes. The file name stays the same, so the sheet's label must be compared
    // as a whole to see that the new path was taken.
    const std::filesystem::path moved = dir / "elsewhere" / "relief.stl";
    std::filesystem::rename(dir / "relief.stl", moved);

    // Must exist before Browse is clicked, since it answers the file dialog that click opens.
    FileDialogAnswer answer(moved.string());
    wxString shown;
    wxString title;
    bool present = false;
    // No command opens the sheet here: it comes up while OpenDocumentFile is still running.
    kxtest::RunModal([&] { return app->OpenDocumentFile(saved) ? 0 : 1; },
                     [&](wxDialog& sheet) {
                         title = sheet.GetTitle();
                         EXPECT_FALSE(app->project.IsGeometryPresent());
                         auto* geometry = Find<wxStaticText>(sheet, "IDC_GEOMETRY_FILE");
                         ASSERT_NE(geometry, nullptr);
                         const wxString before = geometry->GetLabel();
                         EXPECT_TRUE(before.Contains("relief.stl")) << "the file the project names";
                         kxtest::Click(sheet.FindWindow(XRCID("IDC_BROWSE")));
                         // Taken while the sheet is still open, which shows that choosing the file
                         // is enough and OK is not needed for it.
                         present = kxtest::WaitFor([&] { return app->project.IsGeometryPresent(); });
                         EXPECT_TRUE(kxtest::WaitFor([&] { return geometry->GetLabel() != before; }));
                         shown = geometry->GetLabel();
                         // Without a window manager nobody hands the sheet back
                         // its place when the file dialog goes; a desktop does.
                         sheet.Raise();
                         kxtest::WaitFor([&] { return sheet.IsActive(); }, 3000);
                         kxtest::Click(sheet.FindWindow(wxID_OK));
                         EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
                     });
    EXPECT_EQ(title, "Project Parameters - 'moved'");
    EXPECT_TRUE(present);
    EXPECT_TRUE(shown.Contains("relief.stl")) << shown;
    EXPECT_TRUE(app->project.IsGeometryPresent());
}

} // namespace
