// The project object's tree methods on a real tree control, called by
// dispatch id: placing with images and states, the status texts and their
// buffer limit, renaming, removing with its questions, and the context
// menu's states and command.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <map>

#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/treectrl.h>

#include "../ProjectObjectFixture.h"
#include "common/MessageTarget.h"
#include "common/UserInterface.h"
#include "harness/GuiTest.h"

namespace {

using namespace kx;
using kxtest::I4;

// Pointers travel to the dispatch calls as 64-bit integers: the tests cast the tree control, the
// text buffers and the width cells, and pass 0 where there is none.
VARIANT I8(std::int64_t v)
{
    VARIANT r;
    r.vt = VT_I8;
    r.llVal = v;
    return r;
}

// The frame is the tree's parent, so destroying the frame takes the tree with it. SetUp creates
// the control but does not hand it to the project object; a test does that with Place.
class TreeMethods : public kxtest::ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "tree");
        tree = new wxTreeCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(300, 300),
                              wxTR_HAS_BUTTONS | wxTR_EDIT_LABELS | wxTR_SINGLE);
        // State images need a state image list to be kept.
        auto* states = new wxImageList(16, 16);
        // Ten images give the state indices 0 to 9, which covers the states 1 and 7 that the
        // placing test accepts.
        for (int i = 0; i < 10; ++i)
            states->Add(wxBitmap(16, 16));
        // Assign, unlike Set, gives the list to the control, so nothing here deletes it.
        tree->AssignStateImageList(states);
        // Menu ids are turned back into the kernel's command numbers, so the tests can compare
        // with values such as 33301.
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { commands.push_back(CommandOfWxId(event.GetId())); });
        ASSERT_TRUE(CallBool(29));
    }
    void TearDown() override
    {
        // The project object forgets the control before it goes.
        Call(9, {I8(0), I8(0)});
        frame->Destroy();
        ProjectObject::TearDown();
    }
    // Called again after the model changes, because items placed earlier may no longer match it. A
    // failed ASSERT leaves only this helper; the test body goes on.
    void Place() { ASSERT_TRUE(CallBool(9, {I8(reinterpret_cast<std::int64_t>(tree)), I8(0)})); }
    // Searches depth first and returns the first item with the label, so of two equal labels the
    // upper one wins. Without a start item it begins at the root, which needs a placed tree. An
    // invalid id means not found.
    wxTreeItemId Find(const std::string& label, wxTreeItemId from = {}) const
    {
        if (!from.IsOk())
            from = tree->GetRootItem();
        if (tree->GetItemText(from).ToStdString() == label)
            return from;
        // The cookie holds the place in this parent's children; each level of the recursion needs
        // its own.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(from, cookie); child.IsOk();
             child = tree->GetNextChild(from, cookie))
            if (wxTreeItemId found = Find(label, child); found.IsOk())
                return found;
        return {};
    }
    void Select(const std::string& label)
    {
        const wxTreeItemId item = Find(label);
        ASSERT_TRUE(item.IsOk()) << label;
        tree->SelectItem(item);
    }
    // Asks the project object and not the tree, so finding an item by this name ties the item to
    // the model.
    std::string PartName(int part)
    {
        std::string name;
        GetString(part, 0, 1001, name);
        return name;
    }
    // Takes over the string: it is passed by reference and freed after the call, whether or not
    // the rename was accepted. Callers must not use it afterwards; null is allowed.
    bool SetLabel(BSTR text)
    {
        VARIANT ref;
        ref.vt = VT_BSTR | VT_BYREF;
        ref.pbstrVal = &text;
        const bool answer = CallBool(102, {ref});
        SysFreeString(text);
        return answer;
    }

    wxFrame* frame = nullptr;
    wxTreeCtrl* tree = nullptr;
    std::vector<int> commands;
};

// SetUp has built the control, but Place is not called, so the object has no tree to work on.
TEST_F(TreeMethods, WithoutATreeEveryMethodButTheStatesAnswersFalse)
{
    EXPECT_TRUE(CallBool(10, {I4(0)}));
    for (DISPID id : {43, 44, 87, 120, 127})
        EXPECT_FALSE(CallBool(id)) << id;
    EXPECT_FALSE(CallBool(11, {I4(0)}));
    EXPECT_FALSE(CallBool(13, {I4(0)}));
    EXPECT_FALSE(CallBool(128, {I4(0)}));
    EXPECT_FALSE(SetLabel(SysAllocString("x")));
}

TEST_F(TreeMethods, PlacesTheProjectWithImagesAndStates)
{
    ASSERT_GE(CallInt(147), 1); // a second part
    Place();
    const wxTreeItemId root = tree->GetRootItem();
    ASSERT_TRUE(root.IsOk());
    // Only direct children are counted, one for each part; the operations below them are left out.
    EXPECT_EQ(tree->GetChildrenCount(root, false), 2u);
    EXPECT_EQ(tree->GetItemImage(root), 2);
    const wxTreeItemId first = Find(PartName(0));
    const wxTreeItemId second = Find(PartName(1));
    ASSERT_TRUE(first.IsOk() && second.IsOk());
    // The new part is the active one.
    EXPECT_EQ(tree->GetItemImage(second), 6);
    EXPECT_EQ(tree->GetItemImage(first), 4);
    // The icon for the selected state equals the normal one, so selecting the active part does not
    // change its picture.
    EXPECT_EQ(tree->GetItemImage(second, wxTreeItemIcon_Selected), 6);
    const int state = tree->GetItemState(first);
    EXPECT_TRUE(state == 1 || state == 7) << state;
    wxTreeItemIdValue cookie;
    const wxTreeItemId operation = tree->GetFirstChild(second, cookie);
    ASSERT_TRUE(operation.IsOk());
    EXPECT_EQ(tree->GetItemImage(operation), 10);
}

TEST_F(TreeMethods, StatusTextsStayInsideTheirBuffers)
{
    // A geometry file 300 characters deep.
    std::filesystem::path folder = folders.dir.path();
    // Each round adds a separator and 20 characters. Many short folders are used because file
    // systems limit the length of a single name.
    while (folder.string().size() < 280)
        folder /= std::string(20, 'd');
    std::filesystem::create_directories(folder);
    std::filesystem::path file = folder / "part.stl";
    // Fills the path up to 300 characters: with a folder of 285, the path with "part.stl" has 294
    // and gets 6 more. The min keeps the unsigned subtraction from wrapping when the path is
    // already longer than 300.
    const std::string padding(300 - std::min<std::size_t>(300, file.string().size()), 'x');
    file = folder / (padding + "part.stl");
    std::filesystem::copy_file(WriteStl("flat.stl"), file);
    ASSERT_GE(file.string().size(), 300u);
    ASSERT_TRUE(CallBool(33, {kxtest::Bool(false), kxtest::Str(file.string())}));
    Place();
    tree->SelectItem(tree->GetRootItem());

    char texts[4][300];
    std::int32_t widths[4] = {-1, -1, -1, -1};
    // The buffers are longer than the 256 characters allowed and filled with a marker, so a write
    // past the limit shows. The widths start at -1 so that a 0 must have been written.
    std::memset(texts, 0x7F, sizeof texts);
    std::vector<VARIANT> args;
    for (int i = 0; i < 4; ++i) {
        args.push_back(I8(reinterpret_cast<std::int64_t>(texts[i])));
        args.push_back(I8(reinterpret_cast<std::int64_t>(&widths[i])));
    }
    ASSERT_TRUE(CallBool(48, args));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i][0], '\0');
        EXPECT_EQ(widths[i], 0);
    }
    // 255 characters and the terminator fill the 256; index 256 is the first byte that must keep
    // its marker.
    EXPECT_EQ(std::strlen(texts[3]), 255u);
    EXPECT_EQ(std::string(texts[3], 10), "Geometry: ");
    EXPECT_EQ(texts[3][256], 0x7F) << "nothing written past the 256 characters";
    // The width counts the whole text at 6 a character, not the part that fitted: a path of 300
    // gives 310 * 6 = 1860.
    EXPECT_EQ(widths[3], static_cast<int>(("Geometry: " + file.string()).size()) * 6);
}

TEST_F(TreeMethods, TheProjectWithoutGeometryHasItsText)
{
    Place();
    tree->SelectItem(tree->GetRootItem());
    char texts[4][256] = {};
    std::int32_t widths[4] = {};
    // A zero in place of a width cell is accepted; only the fourth width is asked for.
    ASSERT_TRUE(CallBool(48, {I8(reinterpret_cast<std::int64_t>(texts[0])), I8(0),
                              I8(reinterpret_cast<std::int64_t>(texts[1])), I8(0),
                              I8(reinterpret_cast<std::int64_t>(texts[2])), I8(0),
                              I8(reinterpret_cast<std::int64_t>(texts[3])),
                              I8(reinterpret_cast<std::int64_t>(&widths[3]))}));
    EXPECT_STREQ(texts[3], "No 3D geometry loaded");
    // 21 characters at 6 each.
    EXPECT_EQ(widths[3], 126);
}

TEST_F(TreeMethods, LabelsAreTextsNeverEmpty)
{
    Place();
    const std::string old = PartName(0);
    struct Case {
        bool selectRoot;
        BSTR text;
        bool renamed;
    };
    const Case cases[] = {
        {false, nullptr, false},
        {false, SysAllocString(""), false},
        {true, SysAllocString("Lid"), false},
        // Short texts that look like string ids are names, too.
        {false, SysAllocString("7"), true},
        {false, SysAllocString("Lid"), true},
    };
    for (const Case& c : cases) {
        if (c.selectRoot)
            tree->SelectItem(tree->GetRootItem());
        else
            Select(PartName(0));
        // Copied before the call, because SetLabel frees the string.
        const std::string text = c.text ? std::string(BstrView(c.text)) : std::string();
        EXPECT_EQ(SetLabel(c.text), c.renamed) << text;
        EXPECT_EQ(PartName(0), c.renamed ? text : PartName(0));
        // Gives the items the model's current names, by which the next round's Select looks for
        // the part.
        Place();
    }
    EXPECT_EQ(PartName(0), "Lid");
    EXPECT_NE(old, "Lid");
}

TEST_F(TreeMethods, RemoveAsksAndKeepsTheOnlyPart)
{
    Place();
    Select(PartName(0));
    const std::size_t before = ui.shown().size();
    EXPECT_FALSE(CallBool(44)) << "the only part";
    // The refusal comes without a question.
    EXPECT_EQ(ui.shown().size(), before);

    ASSERT_GE(CallInt(147), 1);
    Place();
    const std::string second = PartName(1);
    Select(second);
    ui.answer(kButtonNo);
    EXPECT_FALSE(CallBool(44));
    ui.answer(kButtonYes);
    EXPECT_TRUE(CallBool(44));
    // One question for the No and one for the Yes; the refused removal of the only part added
    // none.
    ASSERT_EQ(ui.shown().size(), before + 2);
    EXPECT_EQ(ui.shown().back().text, "Do you really want to remove this part\n'" + second + "' ?");
    EXPECT_EQ(ui.shown().back().caption, "Warning");
    std::int32_t count = 0;
    GetInt(0, 0, 2001, count);
    EXPECT_EQ(count, 1);
    // The items left answer until the tree is placed again.
    EXPECT_TRUE(CallBool(10, {I4(0)}));
}

TEST_F(TreeMethods, ItemsLeftStaleByAChangeElsewhereAreNotUsed)
{
    ASSERT_GE(CallInt(147), 1);
    Place();
    Select(PartName(1));
    // The part goes through the automation, not through the tree.
    ASSERT_TRUE(CallBool(149, {I4(1)}));
    EXPECT_TRUE(CallBool(10, {I4(0)}));
    EXPECT_FALSE(CallBool(11, {I4(0)}));
    EXPECT_FALSE(SetLabel(SysAllocString("gone")));
    EXPECT_FALSE(CallBool(44));
    // Placed again, the tree works on the model as it is.
    Place();
    Select(PartName(0));
    EXPECT_TRUE(SetLabel(SysAllocString("kept")));
    EXPECT_EQ(PartName(0), "kept");
}

TEST_F(TreeMethods, TheContextMenuShowsStatesAndItsCommandReachesTheOwner)
{
    ASSERT_TRUE(kxtest::ShowAndWait(frame));
    Place();
    // The only part, active.
    Select(PartName(0));
    std::map<int, std::pair<bool, bool>> seen; // command: enabled, checked
    // The menu exists only while call 13 is running, so its states are recorded as it opens and
    // checked after the call returns.
    frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        if (wxMenu* menu = event.GetMenu())
            for (const wxMenuItem* item : menu->GetMenuItems())
                if (!item->IsSeparator())
                    seen[CommandOfWxId(item->GetId())] = {item->IsEnabled(), item->IsCheckable() && item->IsChecked()};
        // The first entry: the part's parameters.
        frame->CallAfter([] {
            // Sent through CallAfter, once the open event has been handled; Down moves to the
            // first entry and Return picks it.
            kxtest::PressKey(WXK_DOWN);
            kxtest::PressKey(WXK_RETURN);
        });
    });
    EXPECT_TRUE(CallBool(13, {I4(0)}));
    // Checked before the lookups below, since indexing the map would add a command that was not in
    // the menu.
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[33303], std::make_pair(false, false)) << "remove: the only part";
    EXPECT_EQ(seen[33304], std::make_pair(false, true)) << "make current: it is";
    EXPECT_EQ(seen[32890], std::make_pair(false, false));
    EXPECT_EQ(seen[32891], std::make_pair(false, false));
    EXPECT_EQ(seen[33301], std::make_pair(true, false));
    EXPECT_EQ(commands, std::vector<int>{33301});
}

} // namespace
