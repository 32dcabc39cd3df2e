// The part sheet in the program with the kernel built beside it: Part
// Parameters with two parts asks for the part first; every page is shown,
// the name and the scale typed in go to the part with OK and the tree
// follows; a double click on a part in the tree opens its sheet.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "ProgramWithKernel.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "common/RegistryHelpers.h"

namespace {

using kxtest::ProgramWithKernel;

// Gives null both when root holds no control of that name and when the control is of another class
// than T, so a caller that uses the result unchecked relies on both.
template <class T>
T* Find(wxWindow& root, const char* name)
{
    return dynamic_cast<T*>(root.FindWindow(XRCID(name)));
}

// Replaces the text of field as a user does: click, select all, type.
void Retype(wxTextCtrl* field, const wxString& text)
{
    // A failed ASSERT leaves only this helper; the calling script runs on with the field
    // unchanged.
    ASSERT_NE(field, nullptr);
    kxtest::Click(field);
    // The keys go to whichever window has the focus, so Ctrl+A before the field has it would
    // select nothing here and the text would land elsewhere.
    ASSERT_TRUE(kxtest::WaitFor([&] { return field->HasFocus(); }));
    kxtest::PressKey('A', wxMOD_CONTROL);
    wxUIActionSimulator().Text(text.utf8_str());
    EXPECT_TRUE(kxtest::WaitFor([&] { return field->GetValue() == text; })) << field->GetValue();
}

// Runs script in the modal dialog that comes on screen after the one open
// now, for dialogs opened one after the other by the same command.
class NextDialog {
public:
    // Polling starts with the construction, so the object must exist before the awaited dialog
    // opens. It must also outlive that dialog, as the timer's handler works on this object.
    explicit NextDialog(std::function<bool(wxDialog&)> wanted, std::function<void(wxDialog&)> script)
        : wanted_(std::move(wanted)), script_(std::move(script))
    {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            wxDialog* dialog = kxtest::ActiveModalDialog();
            if (!dialog || !dialog->IsShown() || !wanted_(*dialog)) {
                // The timer fires once per start and is started again only while the wanted dialog
                // is missing. The script therefore runs at most once, even if it handles events
                // while it waits.
                timer_.StartOnce(20);
                return;
            }
            // Set before the script, so it tells that the dialog came up, not that the script got
            // through.
            ran = true;
            if (kxtest::WaitUntilDrawn(dialog))
                script_(*dialog);
            // A script that stops early, say at a failed ASSERT, leaves the dialog open and the
            // command that opened it blocked. It is ended here, but only after this handler has
            // returned, and IsModal is asked again because the dialog may have closed by then.
            if (kxtest::ActiveModalDialog() == dialog && dialog->IsModal())
                dialog->CallAfter([dialog] {
                    if (dialog->IsModal())
                        dialog->EndModal(kxtest::kLeftRunning);
                });
        });
        timer_.StartOnce(20);
    }
    bool ran = false;

private:
    std::function<bool(wxDialog&)> wanted_;
    std::function<void(wxDialog&)> script_;
    wxTimer timer_;
};

// The title is compared up to the opening quote, so the part may have any name. "Default Part
// Parameters - '" does not match, as the test is on the start of the title.
bool IsPartSheet(wxDialog& dialog)
{
    return dialog.GetTitle().StartsWith("Part Parameters - '");
}

// The helpers read the project and the tree directly, so the tests compare what a dialog left
// behind with what was typed into it.
class PartSheet : public ProgramWithKernel {
protected:
    std::string PartName(int part)
    {
        std::string name;
        app->project.GetProjectValueString(static_cast<std::int16_t>(part), 0, 1001, &name);
        return name;
    }
    // A failed read is reported but does not stop the test; the caller goes on with whatever value
    // holds, 0 if the call left it alone.
    double PartDouble(int part, int id)
    {
        double value = 0;
        EXPECT_EQ(app->project.GetProjectValueDouble(static_cast<std::int16_t>(part), 0, id, &value), 0);
        return value;
    }
    wxTreeCtrl& Tree() { return *main->LeftPane()->GetTreeView()->Tree(); }
    // Collects the rows from the root down in the order shown; items under a collapsed parent are
    // not among them.
    std::vector<std::string> TreeLabels()
    {
        std::vector<std::string> labels;
        for (wxTreeItemId item = Tree().GetRootItem(); item.IsOk(); item = Tree().GetNextVisible(item))
            labels.push_back(Tree().GetItemText(item).utf8_string());
        return labels;
    }
};

// One command opens two dialogs in turn: RunModal's script answers the chooser, and the NextDialog
// waits behind it for the sheet.
TEST_F(PartSheet, PartParametersChoosesThePartAndOKWritesNameAndScale)
{
    ASSERT_EQ(app->project.AddPart(), 1);
    // The part was added straight to the project and not by a command of the window, so the
    // message is sent before the window is used.
    main->SendMessage(kx::WM_APP + 3, 0, 0);
    const std::string second = PartName(1);
    const double sizeX = PartDouble(0, 1150);
    std::vector<std::string> choices;
    wxString chooserTitle, sheetTitle;
    std::vector<bool> pagesShown;
    // Declared outside the action so that it lives until the command is over and ran can still be
    // read afterwards.
    std::unique_ptr<NextDialog> sheet;
    kxtest::RunModal(
        [&] {
            sheet = std::make_unique<NextDialog>(IsPartSheet, [&](wxDialog& shown) {
                sheetTitle = shown.GetTitle();
                wxBookCtrlBase* book = kxtest::BookOf(&shown);
                ASSERT_NE(book, nullptr);
                ASSERT_EQ(book->GetPageCount(), 6u);
                EXPECT_EQ(book->GetSelection(), 0);
                for (int page = 0; page < 6; ++page) {
                    kxtest::ClickTab(book, page);
                    // The outcome is stored instead of asserted, so one page that fails to show
                    // does not keep the others from being tried.
                    pagesShown.push_back(kxtest::WaitFor([&] {
                        return book->GetSelection() == page && book->GetPage(page)->IsShownOnScreen();
                    }));
                }
                // The name field is on the first page and has to be on screen to be clicked.
                kxtest::ClickTab(book, 0);
                ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == 0; }));
                Retype(Find<wxTextCtrl>(shown, "IDC_PART_NAME"), "Finishing");
                // OK has not been pressed yet: the title follows the typing.
                EXPECT_TRUE(kxtest::WaitFor([&] { return shown.GetTitle() == "Part Parameters - 'Finishing'"; }))
                    << shown.GetTitle();
                kxtest::ClickTab(book, 1);
                ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == 1; }));
                auto* uniform = Find<wxCheckBox>(shown, "IDC_UNIFORM");
                ASSERT_NE(uniform, nullptr);
                EXPECT_TRUE(uniform->GetValue());
                Retype(Find<wxTextCtrl>(shown, "IDC_SCALE_X"), "2");
                // Only X was typed and waited for; Z is read at once, so it must have changed
                // together with X.
                EXPECT_EQ(Find<wxTextCtrl>(shown, "IDC_SCALE_Z")->GetValue(), "2") << "uniform: Z follows X";
                kxtest::Click(shown.FindWindow(wxID_OK));
                // Waiting for the sheet to close keeps NextDialog from finding it still modal and
                // ending it with kLeftRunning.
                EXPECT_TRUE(kxtest::WaitFor([&] { return !shown.IsModal(); }));
            });
            return main->RunCommand(32811) ? 0 : 1;
        },
        [&](wxDialog& chooser) {
            chooserTitle = chooser.GetTitle();
            auto* list = Find<wxListBox>(chooser, "IDC_PART_LIST");
            ASSERT_NE(list, nullptr);
            for (unsigned i = 0; i < list->GetCount(); ++i)
                choices.push_back(list->GetString(i).utf8_string());
            // The active part, the new one, is offered first; the user
            // takes the first part.
            EXPECT_EQ(list->GetSelection(), 1);
            // The point is relative to the list and lies within its first row.
            kxtest::ClickAt(list, wxPoint(20, 6));
            ASSERT_TRUE(kxtest::WaitFor([&] { return list->GetSelection() == 0; }));
            kxtest::Click(chooser.FindWindow(wxID_OK));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !chooser.IsModal(); }));
        });
    ASSERT_TRUE(sheet->ran) << "no part sheet after the chooser";
    EXPECT_EQ(chooserTitle, "Choose part to edit");
    EXPECT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[1], second);
    EXPECT_TRUE(sheetTitle.StartsWith("Part Parameters - '")) << sheetTitle;
    // Comparing with six true values catches a page never reached as well as one that did not
    // show.
    EXPECT_EQ(pagesShown, std::vector<bool>(6, true));
    EXPECT_EQ(PartName(0), "Finishing");
    EXPECT_EQ(PartName(1), second) << "the part not chosen stays";
    EXPECT_DOUBLE_EQ(PartDouble(0, 1010), 2.0);
    EXPECT_DOUBLE_EQ(PartDouble(0, 1012), 2.0);
    EXPECT_NEAR(PartDouble(0, 1150), 2 * sizeX, 1e-6) << "the part box follows the scale";
    // The size of the first part before scaling serves for the second too, since both start out
    // equally large.
    EXPECT_NEAR(PartDouble(1, 1150), sizeX, 1e-6);
    const std::vector<std::string> labels = TreeLabels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Finishing"), labels.end()) << "the tree follows";
}

TEST_F(PartSheet, ADoubleClickOnAPartInTheTreeOpensItsSheet)
{
    const std::string name = PartName(0);
    wxTreeItemId item;
    for (wxTreeItemId i = Tree().GetRootItem(); i.IsOk(); i = Tree().GetNextVisible(i))
        if (Tree().GetItemText(i).utf8_string() == name)
            item = i;
    ASSERT_TRUE(item.IsOk());
    wxRect rect;
    // The rectangle covers the label's text only, so the point 4 pixels in from its left edge hits
    // the text and not the icon.
    Tree().GetBoundingRect(item, rect, true);
    wxString title;
    bool done = false;
    kxtest::RunModal(
        [&] {
            kxtest::MoveToAndWait(&Tree(), wxPoint(rect.x + 4, rect.y + rect.height / 2));
            wxUIActionSimulator().MouseDblClick();
            // The simulated double click only queues input, and the sheet opens later from the
            // tree's own event. The action must stay alive until the script has closed it.
            return kxtest::WaitFor([&] { return done; }) ? 0 : 1;
        },
        [&](wxDialog& sheet) {
            title = sheet.GetTitle();
            EXPECT_EQ(sheet.FindWindow(14), nullptr) << "no Restore button for a project's part";
            kxtest::Click(sheet.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
            done = true;
        });
    EXPECT_EQ(title, wxString::FromUTF8("Part Parameters - '" + name + "'"));
}

TEST_F(PartSheet, DefaultPartParametersEditTheDefaultPartThatAddedPartsTake)
{
    bool restoreOffered = false;
    wxString title;
    NextDialog sheet(
        [](wxDialog& dialog) { return dialog.GetTitle().StartsWith("Default Part Parameters - '"); },
        [&](wxDialog& dialog) {
            title = dialog.GetTitle();
            auto* restore = dynamic_cast<wxButton*>(dialog.FindWindow(14));
            restoreOffered = restore && restore->GetLabel() == "Restore Korvantix defaults";
            Retype(Find<wxTextCtrl>(dialog, "IDC_PART_NAME"), "Stock part");
            kxtest::Click(dialog.FindWindow(wxID_OK));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !dialog.IsModal(); }));
        });
    // Counted before the command, so the entry at this index is the first notice the command
    // itself brings up.
    const std::size_t notices = boxes.notices.size();
    main->RunCommand(32833);
    ASSERT_TRUE(sheet.ran) << "no default part sheet";
    EXPECT_TRUE(restoreOffered);
    ASSERT_GT(boxes.notices.size(), notices);
    // rfind from position 0 can match only at the very start, which makes this a test for the
    // beginning of the text.
    EXPECT_EQ(boxes.notices[notices].text.rfind("You're about to change the settings for the default part.", 0), 0u);
    EXPECT_NE(PartName(0), "Stock part") << "the project's own part is not the default one";
    // A part added afterwards is named after the default part.
    const int added = app->project.AddPart();
    ASSERT_EQ(added, 1);
    EXPECT_EQ(PartName(added), "Stock part");
}

// The part sheet with the preferences in inch.
class PartSheetInInch : public PartSheet {
protected:
    void SetUp() override
    {
        // Stored before the base SetUp, so whatever that reads already finds the unit set.
        kx::KernelProfile().WriteInt("Preferences General", "Unit", 1);
        PartSheet::SetUp();
    }
    // The page of book that holds the control name.
    static int PageWith(wxBookCtrlBase& book, const char* name)
    {
        for (std::size_t page = 0; page < book.GetPageCount(); ++page)
            if (book.GetPage(page)->FindWindow(XRCID(name)))
                return static_cast<int>(page);
        // No page holds the control; the callers check for this before they use the result as a
        // page index.
        return -1;
    }
};

// Lengths show in inch; one typed is read in inch, the others go back to
// the part as they were, to the bit.
TEST_F(PartSheetInInch, LengthsShowInInchAndOnlyTheTypedOneChanges)
{
    // These values have more digits than the sheet shows. 3.1415926 / 25.4 shows as 0.1237, and
    // reading that back would give 3.14198, so a rewritten field would be noticed.
    ASSERT_EQ(app->project.SetProjectValueDouble(0, 0, 1145, 3.1415926), 0);
    ASSERT_EQ(app->project.SetProjectValueDouble(0, 0, 1147, 0.5772156), 0);
    ASSERT_EQ(app->project.SetProjectValueInt(0, 0, 1130, 2), 0);
    ASSERT_EQ(app->project.SetProjectValueDouble(0, 0, 1131, 0.4444444), 0);
    std::vector<std::string> shown;
    bool ran = false;
    kxtest::RunModal([&] { return main->RunCommand(32811) ? 0 : 1; },
                     [&](wxDialog& sheet) {
                         // With a single part no chooser comes first, so the first dialog must
                         // already be the sheet.
                         ran = IsPartSheet(sheet);
                         wxBookCtrlBase* book = kxtest::BookOf(&sheet);
                         ASSERT_NE(book, nullptr);
                         const int ambient = PageWith(*book, "IDC_AMBIENT_LEVEL");
                         const int translate = PageWith(*book, "IDC_TRANSLATE_X");
                         ASSERT_GE(ambient, 0);
                         ASSERT_GE(translate, 0);
                         kxtest::ClickTab(book, ambient);
                         ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == ambient; }));
                         shown.push_back(Find<wxTextCtrl>(sheet, "IDC_AMBIENT_LEVEL")->GetValue().utf8_string());
                         kxtest::ClickTab(book, translate);
                         ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == translate; }));
                         shown.push_back(sheet.FindWindow(XRCID("IDC_UNIT_TX"))->GetLabel().utf8_string());
                         shown.push_back(Find<wxTextCtrl>(sheet, "IDC_TRANSLATE_X")->GetValue().utf8_string());
                         Retype(Find<wxTextCtrl>(sheet, "IDC_TRANSLATE_Z"), "1");
                         kxtest::Click(sheet.FindWindow(wxID_OK));
                         EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
                     });
    ASSERT_TRUE(ran) << "no part sheet";
    // 0.4444444 / 25.4 is 0.017498, shown as 0.0175.
    EXPECT_EQ(shown, (std::vector<std::string>{"0.0175", "inch", "0.1237"}));
    // Compared exactly and not within a tolerance, because an untouched length must not pass
    // through its rounded text.
    EXPECT_EQ(PartDouble(0, 1131), 0.4444444);
    EXPECT_EQ(PartDouble(0, 1145), 3.1415926);
    // The 1 typed in inch is stored as 25.4 in place of 0.5772156.
    EXPECT_DOUBLE_EQ(PartDouble(0, 1147), 25.4);
}

} // namespace
