// CDisabledItemComboBox: disabled items are never chosen, by the keys on the
// closed box, by the keys in the dropped list, or by the pointer.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "common/wx/DisabledItemComboBox.h"
#include "harness/GuiTest.h"

namespace {

using kx::CDisabledItemComboBox;
using kxtest::WaitFor;

constexpr int kComboId = 4242;

class DisabledItemCombo : public testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Combo", wxPoint(20, 20), wxSize(320, 260));
        auto* panel = new wxPanel(frame_);
        combo_ = new CDisabledItemComboBox(panel, kComboId, wxPoint(10, 10), wxSize(220, -1));
        // Alpha and Gamma enabled, Beta and Delta disabled.
        const char* names[] = {"Alpha", "Beta", "Gamma", "Delta"};
        // The item has to exist before its data can be set. Even indexes get 1 and odd ones 0, so
        // enabled and disabled items alternate.
        for (int i = 0; i < 4; ++i) {
            combo_->Append(names[i]);
            combo_->SetItemData(i, i % 2 == 0 ? 1 : 0);
        }
        // Records the index carried by each selection event, so tests can check both that an event
        // came and that none did.
        combo_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
            EXPECT_EQ(event.GetId(), kComboId);
            notified_.push_back(event.GetInt());
        });
        ASSERT_TRUE(kxtest::ShowAndWait(frame_));
    }

    void TearDown() override { frame_->Destroy(); }

    // Gives the closed box the focus.
    void FocusCombo()
    {
        combo_->SetFocus();
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(WaitFor([&] {
            // The focus may land on a child window of the combo box instead of the box itself.
            const wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == combo_ || focus->GetParent() == combo_);
        }));
    }

    // The dropped list; opens it with a click.
    wxVListBox* OpenList()
    {
        kxtest::Click(combo_);
        EXPECT_TRUE(WaitFor([&] { return combo_->IsPopupShown(); }));
        // Null if the popup holds another kind of control. A function that returns a value cannot
        // use ASSERT, so callers check the pointer themselves.
        auto* list = dynamic_cast<wxVListBox*>(combo_->GetPopupControl()->GetControl());
        EXPECT_NE(list, nullptr);
        if (list) {
            // The pointer tests need the items laid out before they ask for their rectangles.
            EXPECT_TRUE(kxtest::WaitUntilDrawn(list));
        }
        return list;
    }

    // In the list's own coordinates. The item must be visible, as GetItemRect gives an empty
    // rectangle otherwise.
    wxPoint MiddleOf(wxVListBox* list, int item)
    {
        const wxRect rect = list->GetItemRect(item);
        return {rect.x + rect.width / 2, rect.y + rect.height / 2};
    }

    wxFrame* frame_ = nullptr;
    CDisabledItemComboBox* combo_ = nullptr;
    std::vector<int> notified_;
};

TEST_F(DisabledItemCombo, ItemDataBitZeroEnables)
{
    EXPECT_TRUE(combo_->IsItemEnabled(0));
    EXPECT_FALSE(combo_->IsItemEnabled(1));
    // 0x3 has bit zero set and 0x2 does not, though both have bit one: the higher bit has no say.
    combo_->SetItemData(1, 0x3);
    EXPECT_TRUE(combo_->IsItemEnabled(1));
    combo_->SetItemData(1, 0x2);
    EXPECT_FALSE(combo_->IsItemEnabled(1));
    // Outside the list counts as enabled.
    EXPECT_TRUE(combo_->IsItemEnabled(-1));
    // With four items the last index is 3, so 4 is just past the end.
    EXPECT_TRUE(combo_->IsItemEnabled(4));
}

// When expected equals start, the key must neither move the selection nor send an event; -1 stands
// for no selection.
struct KeyCase {
    int start;
    int key;
    int expected;
};

TEST_F(DisabledItemCombo, KeysOnTheClosedBoxPassOverDisabledItems)
{
    // Down from 0 skips Beta and lands on 2; from 2 only the disabled Delta follows, so it stays.
    // End falls back from 3 to 2 for the same reason. With no selection, Up and Down leave it at
    // -1.
    const KeyCase cases[] = {
        {0, WXK_DOWN, 2},  {2, WXK_DOWN, 2},     {2, WXK_UP, 0},     {0, WXK_UP, 0},
        {0, WXK_RIGHT, 2}, {2, WXK_LEFT, 0},     {2, WXK_HOME, 0},   {0, WXK_END, 2},
        {2, WXK_PAGEUP, 0}, {0, WXK_PAGEDOWN, 2}, {-1, WXK_DOWN, -1}, {-1, WXK_UP, -1},
        // Characters go to the next item starting with them, unless disabled.
        {0, 'b', 0},       {0, 'g', 2},          {2, 'a', 0},        {2, 'd', 2},
    };
    FocusCombo();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << " key " << c.key);
        combo_->SetSelection(c.start);
        // Emptied after the start is set, so that just the key press is measured.
        notified_.clear();
        // Several rows expect no change, which cannot be polled for, so the key must be fully
        // handled before the checks.
        kxtest::PressKeyAndWait(c.key);
        EXPECT_EQ(combo_->GetSelection(), c.expected);
        if (c.expected != c.start) {
            EXPECT_EQ(notified_, std::vector<int>{c.expected});
        } else {
            EXPECT_TRUE(notified_.empty());
        }
    }
}

TEST_F(DisabledItemCombo, ThePointerOverADisabledItemChangesNothing)
{
    combo_->SetSelection(0);
    wxVListBox* list = OpenList();
    ASSERT_NE(list, nullptr);
    // Puts the list's selection on 2 first, so that a move to Beta has something to disturb.
    kxtest::MoveTo(list, MiddleOf(list, 2));
    ASSERT_TRUE(WaitFor([&] { return list->GetSelection() == 2; })) << "hovering an enabled item";
    kxtest::MoveToAndWait(list, MiddleOf(list, 1));
    EXPECT_EQ(list->GetSelection(), 2) << "hovering a disabled item";

    // Clicking a disabled item must not even close the list, choose it or send an event.
    kxtest::ClickAtAndWait(list, MiddleOf(list, 1));
    EXPECT_TRUE(combo_->IsPopupShown());
    EXPECT_EQ(combo_->GetSelection(), 0);
    EXPECT_TRUE(notified_.empty());

    kxtest::ClickAt(list, MiddleOf(list, 2));
    EXPECT_TRUE(WaitFor([&] { return !combo_->IsPopupShown() && combo_->GetSelection() == 2; }));
    // Exactly one event with index 2; the ignored click on Beta must not have added another.
    EXPECT_TRUE(WaitFor([&] { return notified_ == std::vector<int>{2}; }));
}

TEST_F(DisabledItemCombo, KeysInTheDroppedListPassOverDisabledItems)
{
    combo_->SetSelection(0);
    wxVListBox* list = OpenList();
    ASSERT_NE(list, nullptr);
    // The list starts at the box's own selection, and the key steps below count from there.
    ASSERT_TRUE(WaitFor([&] { return list->GetSelection() == 0; }));
    kxtest::PressKeyAndWait(WXK_DOWN);
    EXPECT_EQ(list->GetSelection(), 2);
    // A letter keeps the current item instead of jumping to "Delta".
    kxtest::PressKeyAndWait('d');
    EXPECT_EQ(list->GetSelection(), 2);
    // End aims at Delta, which is disabled, so the selection stays on Gamma.
    kxtest::PressKeyAndWait(WXK_END);
    EXPECT_EQ(list->GetSelection(), 2);
    kxtest::PressKeyAndWait(WXK_UP);
    EXPECT_EQ(list->GetSelection(), 0);
    kxtest::PressKeyAndWait(WXK_DOWN);
    EXPECT_EQ(list->GetSelection(), 2);
    EXPECT_TRUE(combo_->IsPopupShown());
    EXPECT_EQ(combo_->GetSelection(), 0) << "moving in the list chooses nothing yet";
    // Return turns the list's selection into the box's and closes the list.
    kxtest::PressKey(WXK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return !combo_->IsPopupShown() && combo_->GetSelection() == 2; }));
}

TEST_F(DisabledItemCombo, KeyTargetsWithoutAnyEnabledItem)
{
    // Item 2, the starting point below, is disabled as well, so it may not be offered as a target
    // either.
    for (unsigned i = 0; i < combo_->GetCount(); ++i)
        combo_->SetItemData(i, 0);
    // The selection stays wherever nothing is enabled.
    for (int key : {WXK_HOME, WXK_END, WXK_UP, WXK_DOWN, WXK_PAGEUP, WXK_PAGEDOWN})
        EXPECT_EQ(combo_->FindForKey(key, 2), -1) << key;
    // No value differs from -1: -1 means a navigation key with nowhere to go, no value a key that
    // FindForKey does not treat as navigation.
    EXPECT_FALSE(combo_->FindForKey('x', 2).has_value()) << "not a navigation key";
    EXPECT_FALSE(combo_->FindForKey(WXK_F4, 2).has_value());
}

} // namespace
