// FillListBox and FillComboBox: a tool library shown in a list box or a
// drop-down list of a dialog.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>

#include "common/wx/ToolLibraryControls.h"
#include "harness/GuiTest.h"
#include "model/Library_PostProcessor.h"
#include "model/PostProcessor.h"
#include "support/TempDir.h"

namespace {

using kx::FillComboBox;
using kx::FillListBox;
using kx::Library_PostProcessor;

// Takes the base class shared by list box, combo box and choice, and returns UTF-8 strings that
// compare directly with the names given to the library.
std::vector<std::string> Items(const wxItemContainer& control)
{
    std::vector<std::string> items;
    for (unsigned i = 0; i < control.GetCount(); ++i)
        items.push_back(control.GetString(i).utf8_string());
    return items;
}

class ToolLibraryControls : public testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Library", wxPoint(20, 20), wxSize(320, 300));
        panel_ = new wxPanel(frame_);
        // Created without wxLB_SORT. A sorting list box would reorder the items, and comparing
        // them with the library's order would fail.
        list_ = new wxListBox(panel_, wxID_ANY, wxPoint(10, 10), wxSize(220, 160));
    }
    void TearDown() override { frame_->Destroy(); }

    // Entries appended in the given order (Add keeps it).
    static void AddEntries(Library_PostProcessor& library, const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            auto* postProcessor = new kx::PostProcessor;
            // Named before it is added, since the tests later remove and find entries by this
            // name. A failed ASSERT leaves only this helper, not the test that called it.
            ASSERT_TRUE(postProcessor->SetName(name));
            ASSERT_TRUE(library.Add(postProcessor, "file " + name)) << name;
        }
    }

    // Must stay above library_: members are built in this order and destroyed in reverse, so the
    // folder exists before the library gets its path and is still there when the library goes.
    kxtest::TempDir drivers_;
    Library_PostProcessor library_{drivers_.path().string() + "/", "nameless postprocessor"};
    wxFrame* frame_ = nullptr;
    wxPanel* panel_ = nullptr;
    wxListBox* list_ = nullptr;
};

TEST_F(ToolLibraryControls, FillListBoxListsTheEntriesAndKeepsTheSelectedIndex)
{
    struct Case {
        const char* what;
        std::vector<std::string> before; // the list box's items before
        int selected;                    // selected before
        std::vector<std::string> entries;
        int expected;                    // selected after
    };
    // The index is kept, not the item: with 1 selected, "b" before becomes "alpha" after. An index
    // past the end moves to the last item, so 3 with two entries gives 1. No selection stays none,
    // and an empty library leaves none. The names are out of alphabetical order to show that the
    // library's order is kept.
    const std::vector<Case> cases = {
        {"kept", {"a", "b", "c"}, 1, {"Zeta", "alpha", "Mid"}, 1},
        {"kept at the last item", {"a", "b", "c"}, 2, {"Zeta", "alpha", "Mid"}, 2},
        {"first kept in a longer list", {"a"}, 0, {"Zeta", "alpha", "Mid"}, 0},
        {"past the end: the last item", {"a", "b", "c", "d"}, 3, {"Zeta", "alpha"}, 1},
        {"none stays none", {"a", "b", "c"}, wxNOT_FOUND, {"Zeta", "alpha", "Mid"}, wxNOT_FOUND},
        {"none in an empty list box", {}, wxNOT_FOUND, {"Zeta"}, wxNOT_FOUND},
        {"empty library", {"a", "b"}, 1, {}, wxNOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder and library for each case, because AddEntries only appends and entries of
        // the previous case would remain.
        kxtest::TempDir drivers;
        Library_PostProcessor library(drivers.path().string() + "/", "nameless postprocessor");
        AddEntries(library, c.entries);
        // The list box is shared by the cases, so the items left by the previous one have to go
        // first.
        list_->Clear();
        for (const std::string& item : c.before)
            list_->Append(wxString::FromUTF8(item));
        // wxNOT_FOUND clears the selection, which sets up the cases that start with none.
        list_->SetSelection(c.selected);

        FillListBox(library, *list_);
        EXPECT_EQ(Items(*list_), c.entries);
        EXPECT_EQ(list_->GetSelection(), c.expected);
    }
}

TEST_F(ToolLibraryControls, FillListBoxAfterRemovingTheLastEntrySelectsTheNewLastItem)
{
    AddEntries(library_, {"First", "Second", "Third"});
    FillListBox(library_, *list_);
    list_->SetSelection(2);

    // The list box does not follow the library by itself and has to be filled again. Index 2 is
    // then past the end of two items, so the selection moves to 1.
    ASSERT_TRUE(library_.Remove("Third"));
    FillListBox(library_, *list_);
    EXPECT_EQ(Items(*list_), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(list_->GetSelection(), 1);
}

TEST_F(ToolLibraryControls, FillComboBoxCarriesEachEntrysTool)
{
    auto* combo = new wxComboBox(panel_, wxID_ANY, "", wxPoint(10, 180), wxSize(220, -1), 0, nullptr,
                                 wxCB_READONLY);
    auto* choice = new wxChoice(panel_, wxID_ANY, wxPoint(10, 230), wxSize(220, -1));
    const std::vector<std::string> names = {"Zeta", "alpha", "Mid"};
    AddEntries(library_, names);
    // Both kinds of drop-down list go through the same checks by way of their common base class.
    std::vector<wxItemContainer*> controls = {combo, choice};
    for (wxItemContainer* control : controls) {
        // An earlier fill, and items without data, are replaced.
        control->Append("old");
        FillComboBox(library_, *control);
        // The first call starts from an item without data, the second from items that carry tools.
        // Either way each name must appear just once afterwards.
        FillComboBox(library_, *control);
        ASSERT_EQ(Items(*control), names);
        // Compares pointers: the data of item i is the library's own object, not a copy with the
        // same name.
        for (int i = 0; i < library_.GetCount(); ++i)
            EXPECT_EQ(control->GetClientData(static_cast<unsigned>(i)), library_.FindByName(names[i])) << i;
    }

    kxtest::TempDir drivers;
    const Library_PostProcessor empty(drivers.path().string() + "/", "nameless postprocessor");
    // The combo box still holds the three names from the loop, so this shows that an empty library
    // clears it.
    FillComboBox(empty, *combo);
    EXPECT_EQ(combo->GetCount(), 0u);
}

} // namespace
