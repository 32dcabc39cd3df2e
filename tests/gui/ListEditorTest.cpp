// CLBEditorWnd: renaming a list item in place the way the dialogs offer it.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "common/wx/LBEditorWnd.h"
#include "harness/GuiTest.h"

namespace {

using kx::CLBEditorWnd;
using kxtest::WaitFor;

// Stands for the owner's object behind a list item. The rename callback writes the new name
// through the item's data pointer.
struct Named {
    std::string name;
};

class ListEditor : public testing::Test {
protected:
    void SetUp() override
    {
        // A dialog with a Cancel button, which Escape would press unless the
        // editor keeps the key.
        dialog_ = new wxDialog(nullptr, wxID_ANY, "List", wxPoint(20, 20), wxSize(360, 300));
        panel_ = new wxPanel(dialog_);
        list_ = new wxListBox(panel_, wxID_ANY, wxPoint(10, 10), wxSize(220, 160));
        // Untyped client data is not deleted by wx, so the items may point at members of the
        // fixture. The third item has a null pointer on purpose.
        list_->Append("Part 1", &first_);
        list_->Append("Part 2", &second_);
        list_->Append("Comment", static_cast<void*>(nullptr));
        elsewhere_ = new wxButton(panel_, wxID_ANY, "Elsewhere", wxPoint(10, 200));
        new wxButton(panel_, wxID_CANCEL, "Cancel", wxPoint(140, 200));
        // The owner's pattern: a click on the item already selected opens
        // the editor; any other click selects as usual.
        list_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
            const int hit = list_->HitTest(event.GetPosition());
            if (hit != wxNOT_FOUND && hit == list_->GetSelection()) {
                // Opening is put off until the click has been dealt with. The lambda copies hit,
                // since the handler's local variable is gone by then.
                list_->CallAfter([this, hit] {
                    auto rename = [this](void* item, const wxString& name) {
                        renamed_.emplace_back(item, name.ToStdString());
                        // The pointer is used without a check, so this callback relies on never
                        // being called for an item whose data is null.
                        static_cast<Named*>(item)->name = name.ToStdString();
                    };
                    (new CLBEditorWnd(list_, rename))->BeginEdit(hit);
                });
                return;
            }
            event.Skip();
        });
        ASSERT_TRUE(kxtest::ShowAndWait(dialog_));
        // Each test starts with the focus on a neutral button and nothing selected, so Editor()
        // gives null and a first click can only select.
        elsewhere_->SetFocus();
        list_->SetSelection(wxNOT_FOUND);
        ASSERT_TRUE(WaitFor([&] { return elsewhere_->HasFocus(); }));
    }

    void TearDown() override { dialog_->Destroy(); }

    // The editor is recognised by having the focus, so null means either that there is none or
    // that the focus is elsewhere.
    CLBEditorWnd* Editor() { return dynamic_cast<CLBEditorWnd*>(wxWindow::FindFocus()); }

    // The middle of item index, found the way a user aims at it.
    wxPoint MiddleOf(int index)
    {
        // Tries each pixel row in the middle column and keeps the first and last that hit the
        // item. Rows 20 to 39, for example, give 29. An item out of view is reported as a failure.
        const wxSize size = list_->GetClientSize();
        int top = -1, bottom = -1;
        for (int y = 0; y < size.y; ++y)
            if (list_->HitTest(wxPoint(size.x / 2, y)) == index) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        EXPECT_GE(top, 0) << "item " << index << " is not visible";
        return {size.x / 2, (top + bottom) / 2};
    }

    // Selects item index with one click, then opens the editor with a second.
    CLBEditorWnd* OpenEditor(int index)
    {
        kxtest::ClickAt(list_, MiddleOf(index));
        // The second click opens the editor only if the item is already selected, so the selection
        // must have arrived before it is sent.
        EXPECT_TRUE(WaitFor([&] { return list_->GetSelection() == index; }));
        kxtest::WaitUntilDrawn(dialog_);
        EXPECT_EQ(Editor(), nullptr) << "the first click only selects";
        kxtest::ClickAt(list_, MiddleOf(index));
        CLBEditorWnd* editor = nullptr;
        // The assignment inside the condition keeps the editor that ended the wait. After a
        // timeout the result is null, which is why the tests assert on it.
        EXPECT_TRUE(WaitFor([&] { return (editor = Editor()) != nullptr; }));
        if (editor) {
            EXPECT_EQ(editor->GetValue(), list_->GetString(index));
            EXPECT_TRUE(kxtest::WaitUntilDrawn(editor->GetParent()));
        }
        return editor;
    }

    void Type(const char* text)
    {
        // Simulated keys go to whichever window has the focus, so the editor must be open and
        // focused before this is called.
        wxUIActionSimulator sim;
        sim.Text(text);
    }

    wxDialog* dialog_ = nullptr;
    wxPanel* panel_ = nullptr;
    wxListBox* list_ = nullptr;
    wxButton* elsewhere_ = nullptr;
    Named first_{"Part 1"};
    Named second_{"Part 2"};
    std::vector<std::pair<void*, std::string>> renamed_;
};

TEST_F(ListEditor, EnterRenamesTheItemKeepingItsData)
{
    CLBEditorWnd* editor = OpenEditor(1);
    ASSERT_NE(editor, nullptr);
    Type("Roughing");
    ASSERT_TRUE(WaitFor([&] { return editor->GetValue() == "Roughing"; })) << "typing replaces the text: " << editor->GetValue();
    kxtest::PressKey(WXK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return list_->GetString(1) == "Roughing"; }));
    EXPECT_EQ(list_->GetCount(), 3u);
    // The pointer must be the same one as before: the rename changes the object behind it and may
    // not lose or replace the item's data.
    EXPECT_EQ(list_->GetClientData(1), &second_);
    EXPECT_EQ(list_->GetSelection(), 1);
    EXPECT_EQ(second_.name, "Roughing");
    EXPECT_EQ(renamed_.size(), 1u);
    EXPECT_EQ(first_.name, "Part 1");
    EXPECT_TRUE(WaitFor([&] { return Editor() == nullptr; })) << "the editor goes away";
}

TEST_F(ListEditor, EscapeKeepsTheOldText)
{
    CLBEditorWnd* editor = OpenEditor(0);
    ASSERT_NE(editor, nullptr);
    Type("Finishing");
    ASSERT_TRUE(WaitFor([&] { return editor->GetValue() == "Finishing"; }));
    kxtest::PressKey(WXK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return Editor() == nullptr; }));
    EXPECT_EQ(list_->GetString(0), "Part 1");
    EXPECT_EQ(list_->GetClientData(0), &first_);
    EXPECT_TRUE(renamed_.empty());
    EXPECT_TRUE(dialog_->IsShown()) << "Escape ends the edit, not the dialog";
}

TEST_F(ListEditor, LeavingTheEditorAcceptsAndAnItemWithoutDataOnlyChangesItsText)
{
    CLBEditorWnd* editor = OpenEditor(2);
    ASSERT_NE(editor, nullptr);
    Type("Note");
    ASSERT_TRUE(WaitFor([&] { return editor->GetValue() == "Note"; }));
    kxtest::Click(elsewhere_);
    ASSERT_TRUE(WaitFor([&] { return list_->GetString(2) == "Note"; }));
    // The text has changed although the item has no data. The callback was not called, or it would
    // have written through the null pointer.
    EXPECT_EQ(list_->GetClientData(2), nullptr);
    EXPECT_TRUE(renamed_.empty());
}

TEST_F(ListEditor, NoEditorForAnItemThatIsNotThere)
{
    // Valid indices are 0 to 2, so 3 is the first one past the end, and -1 is wxNOT_FOUND, the
    // result of a click on no item.
    EXPECT_FALSE((new CLBEditorWnd(list_))->BeginEdit(3));
    EXPECT_FALSE((new CLBEditorWnd(list_))->BeginEdit(-1));
    // The three are the list box and the two buttons made in SetUp.
    EXPECT_EQ(panel_->GetChildren().size(), 3u) << "no window was made";
}

} // namespace
