// The sheets of a bitmap operation in the program with the kernel built
// beside it: the full sheet from a double click with every page and its
// settings-only sheet over it, the settings-only sheet alone from a Ctrl +
// double click, a browsed picture taken back by Cancel, and the default
// operations from the default-settings menu.
#include <gtest/gtest.h>

#include "ModalAnswers.h"
#include "TreeClicks.h"
#include "ProgramWithKernel.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "common/MessageTarget.h"
#include "support/TestPictures.h"

namespace {

using kxtest::ProgramWithKernel;

// Finds a control by its resource name below root. The result is null when the control is missing
// or is not a T, so T has to match the real control class.
template <class T>
T* Find(wxWindow& root, const char* name)
{
    return dynamic_cast<T*>(root.FindWindow(XRCID(name)));
}

// Collects the labels in page order, so that one comparison checks names, order and number of
// pages.
std::vector<wxString> Tabs(wxBookCtrlBase& book)
{
    std::vector<wxString> tabs;
    for (std::size_t i = 0; i < book.GetPageCount(); ++i)
        tabs.push_back(book.GetPageText(i));
    return tabs;
}

// Waits for the modal loop to end after the click, so the caller does not go on while the sheet is
// still closing.
void CloseWith(wxDialog& sheet, int button)
{
    kxtest::Click(sheet.FindWindow(button));
    EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
}

// Gives each test a project with one bitmap operation of known picture and size. The tests drive
// the sheets with clicks, then read the values back from the project rather than from the
// controls.
class BitmapOperationSheet : public ProgramWithKernel {
protected:
    void SetUp() override
    {
        ProgramWithKernel::SetUp();
        // A fatal failure in the base SetUp returns only from that function; without this check
        // the code below would use a program that did not start.
        if (HasFatalFailure())
            return;
        first = Picture("grey.bmp", 600, 300);
        second = Picture("small.bmp", 200, 100);
        index = app->project.AddOperation(0, 2);
        ASSERT_GE(index, 0);
        std::string path = first;
        ASSERT_EQ(app->project.SetProjectValueString(0, static_cast<std::int16_t>(index), 200, &path), 0);
        // A custom size that is not the picture's at its DPI.
        ASSERT_EQ(app->project.SetProjectValueInt(0, static_cast<std::int16_t>(index), 210, 3), 0);
        // Values 213 and 214 are the X and Y size. The 600 x 300 picture at 300 DPI measures 600 /
        // 300 * 25.4 = 50.8 by 25.4, so 10 by 5 cannot be mistaken for it.
        ASSERT_EQ(app->project.SetProjectValueDouble(0, static_cast<std::int16_t>(index), 213, 10.0), 0);
        ASSERT_EQ(app->project.SetProjectValueDouble(0, static_cast<std::int16_t>(index), 214, 5.0), 0);
        // The tests find the operation's tree item and its sheet title by this name.
        name = Value(70);
        main->SendMessage(kx::WM_APP + 3, 0, 0);
    }
    // A grey picture of width x height pixels at 300 DPI; its path.
    std::string Picture(const std::string& file, int width, int height)
    {
        // BMP files give the resolution in pixels per metre: 300 / 0.0254 is about 11811.
        const auto bytes =
            kxtest::MakeGreyBmp(width, height, std::vector<std::uint8_t>(std::size_t(width) * height, 128), 11811);
        kxtest::WriteFileBytes(dir / file, std::string(bytes.begin(), bytes.end()));
        return (dir / file).string();
    }

    // A negative operation means the one added by SetUp; pass 0 to read the project's first
    // operation.
    std::string Value(int id, int operation = -1)
    {
        std::string text;
        app->project.GetProjectValueString(0, static_cast<std::int16_t>(operation < 0 ? index : operation), id,
                                           &text);
        return text;
    }
    double Real(int id)
    {
        double value = -1;
        EXPECT_EQ(app->project.GetProjectValueDouble(0, static_cast<std::int16_t>(index), id, &value), 0) << id;
        return value;
    }

    wxTreeCtrl& Tree() { return *main->LeftPane()->GetTreeView()->Tree(); }
    // Double-clicks the operation's label, with Ctrl held when ctrl, and
    // waits until the dialogs it opened are closed again.
    void DoubleClickAndWait(bool ctrl) { kxtest::DoubleClickItemAndWait(Tree(), name, ctrl); }
    // Runs script in the sheet opened by a double click.
    void InSheet(bool ctrl, const std::function<void(wxDialog&, wxBookCtrlBase&)>& script)
    {
        // The double click returns only when the sheet is closed again, while script runs with the
        // sheet open. So script has to close the sheet itself, usually by CloseWith.
        kxtest::RunModal([&] { DoubleClickAndWait(ctrl); return 0; }, [&](wxDialog& sheet) {
            wxBookCtrlBase* book = kxtest::BookOf(&sheet);
            ASSERT_NE(book, nullptr);
            script(sheet, *book);
        });
    }
    // A failed ASSERT here leaves only this function; the calling script still goes on.
    void ShowTab(wxBookCtrlBase& book, int page)
    {
        kxtest::ClickTab(&book, page);
        ASSERT_TRUE(kxtest::WaitFor([&] { return book.GetSelection() == page; }));
    }

    std::string first, second, name;
    int index = -1;
};

TEST_F(BitmapOperationSheet, FullSheetWithItsSettingsSheetOverIt)
{
    // Filled while the sheets are open and compared after they have closed, so a wrong title or
    // tab does not keep a sheet from being closed.
    wxString title, settingsTitle, sizeX, sizeY, dpi;
    std::vector<wxString> tabs, settingsTabs;
    bool fullDisabled = false;
    InSheet(false, [&](wxDialog& sheet, wxBookCtrlBase& book) {
        title = sheet.GetTitle();
        tabs = Tabs(book);
        // Opens each page once, then returns to the first, which has the controls used next.
        for (int i = 0; i < static_cast<int>(book.GetPageCount()); ++i)
            ShowTab(book, i);
        ShowTab(book, 0);
        EXPECT_TRUE(Find<wxStaticText>(sheet, "IDC_BITMAP_FILE")->GetLabel().EndsWith("grey.bmp"));
        // Has to be in place before the button is pressed, because the press opens the settings
        // sheet modally.
        kxtest::WhenModalTitled settings("Bitmap Settings", [&](wxDialog& dialog) {
            settingsTitle = dialog.GetTitle();
            fullDisabled = !sheet.IsEnabled();
            settingsTabs = Tabs(*kxtest::BookOf(&dialog));
            auto* x = Find<wxTextCtrl>(dialog, "IDC_SIZE_X");
            EXPECT_EQ(x->GetValue(), "10.00");
            EXPECT_TRUE(x->IsEnabled()) << "custom size";
            kxtest::Click(Find<wxWindow>(dialog, "IDC_SIZE_DPI"));
            // Choosing the size by DPI replaces the custom 10.00 with the picture's own 50.80 and
            // locks the field.
            EXPECT_TRUE(kxtest::WaitFor([&] { return x->GetValue() == "50.80"; }));
            sizeX = x->GetValue();
            sizeY = Find<wxTextCtrl>(dialog, "IDC_SIZE_Y")->GetValue();
            dpi = Find<wxTextCtrl>(dialog, "IDC_DPI")->GetValue();
            EXPECT_FALSE(x->IsEnabled());
            CloseWith(dialog, wxID_OK);
        });
        kxtest::Press(Find<wxWindow>(sheet, "IDC_BITMAP_SETTINGS"));
        EXPECT_TRUE(settings.ran);
        // The full sheet must be enabled and the active dialog again before its own OK can be
        // clicked.
        EXPECT_TRUE(kxtest::WaitFor([&] { return kxtest::ActiveModalDialog() == &sheet && sheet.IsEnabled(); }));
        CloseWith(sheet, wxID_OK);
    });
    EXPECT_EQ(title, "Bitmap Operation Parameters - '" + name + "'");
    EXPECT_EQ(tabs, (std::vector<wxString>{"General", "Strategy", "Roughing", "Segment", "Borders", "Movement",
                                           "Advanced", "Simulation"}));
    EXPECT_EQ(settingsTitle, "Bitmap Settings");
    EXPECT_EQ(settingsTabs, (std::vector<wxString>{"Bitmap XY", "Bitmap Z"}));
    EXPECT_TRUE(fullDisabled) << "the full sheet waits for the settings";
    EXPECT_EQ(sizeX, "50.80");
    EXPECT_EQ(sizeY, "25.40");
    EXPECT_EQ(dpi, "300");
    // Both sheets were closed with OK, so the project now holds the picture's size instead of 10
    // by 5.
    EXPECT_NEAR(Real(213), 50.8, 1e-9);
    EXPECT_NEAR(Real(214), 25.4, 1e-9);
}

// The same two tabs as above, but with no full sheet beneath them.
TEST_F(BitmapOperationSheet, CtrlDoubleClickOpensTheSettingsAlone)
{
    wxString title;
    std::vector<wxString> tabs;
    InSheet(true, [&](wxDialog& sheet, wxBookCtrlBase& book) {
        title = sheet.GetTitle();
        tabs = Tabs(book);
        ShowTab(book, 1);
        CloseWith(sheet, wxID_CANCEL);
    });
    EXPECT_EQ(title, "Bitmap Settings");
    EXPECT_EQ(tabs, (std::vector<wxString>{"Bitmap XY", "Bitmap Z"}));
}

TEST_F(BitmapOperationSheet, CancelAfterBrowseBringsThePictureBack)
{
    InSheet(false, [&](wxDialog& sheet, wxBookCtrlBase&) {
        kxtest::FileDialogAnswer answer(second);
        kxtest::Press(Find<wxWindow>(sheet, "IDC_BROWSE"));
        // The project takes the new path while the sheet is still open, so Cancel has to undo a
        // change already made, not merely drop one.
        EXPECT_TRUE(kxtest::WaitFor([&] { return Value(200) == second; }));
        EXPECT_TRUE(kxtest::WaitFor(
            [&] { return Find<wxStaticText>(sheet, "IDC_BITMAP_FILE")->GetLabel().EndsWith("small.bmp"); }));
        EXPECT_TRUE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
        CloseWith(sheet, wxID_CANCEL);
    });
    EXPECT_EQ(Value(200), first);
    // The small picture would measure 200 / 300 * 25.4, about 16.93, so 10.0 shows that its size
    // was not left behind.
    EXPECT_NEAR(Real(213), 10.0, 1e-9) << "the operation's own size stands";
}

TEST_F(BitmapOperationSheet, DefaultSettingsMenuEditsTheDefaultOperations)
{
    // Once changed, once restored: File New's operation follows each time.
    for (const bool restore : {false, true}) {
        // The order matters: the first pass stores the name "mine", and the second expects it in
        // the title before restoring "operation".
        SCOPED_TRACE(restore);
        bool restoreOffered = false;
        const wxString title = wxString("Default Operation Parameters - '") + (restore ? "mine" : "operation") + "'";
        kxtest::WhenModalTitled sheet(title, [&](wxDialog& dialog) {
            auto* restoreButton = dynamic_cast<wxButton*>(dialog.FindWindow(14));
            restoreOffered = restoreButton && restoreButton->GetLabel() == "Restore Korvantix defaults";
            auto* field = Find<wxTextCtrl>(dialog, "IDC_NAME");
            if (restore)
                kxtest::Click(restoreButton);
            else
                field->SetValue("mine");
            EXPECT_TRUE(kxtest::WaitFor([&] { return field->GetValue() == (restore ? "operation" : "mine"); }));
            CloseWith(dialog, wxID_OK);
        });
        // Remembers the count so that the first notice raised by this command can be picked out
        // below.
        const std::size_t notices = boxes.notices.size();
        main->RunCommand(32834);
        ASSERT_TRUE(sheet.ran);
        EXPECT_TRUE(restoreOffered);
        ASSERT_GT(boxes.notices.size(), notices);
        EXPECT_EQ(boxes.notices[notices].text.rfind("You're about to change the settings for the default operation(s).",
                                                    0),
                  0u);
        // The project changed here is not kept.
        boxes.answerYes = false;
        // File New asks about the changed project; No discards it.
        ui.answer(kx::kButtonNo);
        main->RunCommand(57600);
        // Operation 0 of the new project takes its name from the defaults just edited.
        EXPECT_EQ(Value(70, 0), restore ? "operation" : "mine");
    }

    const struct {
        int command;
        const char* title;
    } sheets[] = {{32874, "2D Operation Parameters - '2D operation'"},
                  {32883, "Bitmap Operation Parameters - 'Bitmap operation'"}};
    // These two sheets are only opened and cancelled, so no name is changed here.
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.command);
        std::vector<wxString> tabs;
        bool restoreOffered = false;
        kxtest::WhenModalTitled sheet(s.title, [&](wxDialog& dialog) {
            tabs = Tabs(*kxtest::BookOf(&dialog));
            restoreOffered = dialog.FindWindow(14) != nullptr;
            CloseWith(dialog, wxID_CANCEL);
        });
        main->RunCommand(s.command);
        EXPECT_TRUE(sheet.ran);
        EXPECT_TRUE(restoreOffered);
        // At least five tabs tell a full sheet from the settings-only sheet, which has two.
        EXPECT_GE(tabs.size(), 5u);
    }
}

} // namespace
