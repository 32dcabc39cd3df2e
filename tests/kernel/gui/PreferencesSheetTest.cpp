// The Preferences sheet on screen over a preferences object of the test:
// which pages apply, what reaches the store, what Cancel puts back, and the
// controls each page locks or shows.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "dialogs/project/SettingSheet.h"
#include "harness/GuiTest.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
namespace fs = std::filesystem;

using kxtest::BookOf;

// Clicks the tab of page index and waits until its page is shown.
void ClickTab(wxWindow* sheet, int index)
{
    wxBookCtrlBase* book = BookOf(sheet);
    // The qualified helper takes the book, while this one takes the sheet and adds the wait. A
    // failed wait is reported with the index, and the script goes on.
    kxtest::ClickTab(book, index);
    EXPECT_TRUE(kxtest::WaitFor([&] { return book && book->GetSelection() == index; })) << index;
}

// Gives null both for a missing control and for one of another class, and records a failure in
// either case. The script is not stopped, so a caller that dereferences the result at once depends
// on the control being there.
template <class T>
T* Find(wxWindow& sheet, const char* name)
{
    auto* control = dynamic_cast<T*>(sheet.FindWindow(XRCID(name)));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Replaces the text of a field as a user does: empties it, then types.
void Retype(wxWindow& sheet, const char* name, const wxString& text)
{
    auto* field = Find<wxTextCtrl>(sheet, name);
    ASSERT_NE(field, nullptr);
    // For an empty text this is the whole change, as nothing is typed afterwards. Clearing also
    // sends a text event, so the sheet notices it like typing.
    field->Clear();
    EXPECT_TRUE(kxtest::ClickAndType(field, text)) << name;
}

// The condition is polled while events run, so it should describe the effect of the click and be
// false before it. A null control ends only this helper, and the calling script continues.
void ClickAndWait(wxWindow* control, const std::function<bool()>& done)
{
    ASSERT_NE(control, nullptr);
    kxtest::Click(control);
    EXPECT_TRUE(kxtest::WaitFor(done));
}

// Ends the sheet with a button and waits until it has left its loop.
void End(wxDialog& sheet, int button)
{
    kxtest::Click(sheet.FindWindow(button));
    // Values the script needs from the sheet must be read before this, as the sheet's loop is over
    // afterwards.
    EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
}

// Each test gets its own folders, registry and preferences object, while the page resources are
// loaded once for the whole suite.
class PreferencesSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* file : {"PrefGeneralPage", "PrefColorsPage", "PrefNCOutputPage", "PrefWizardPage",
                                 "PrefAdvancedPage", "ComSettingsDlg"})
            ASSERT_TRUE(wxXmlResource::Get()->Load(wxString(KX_SOURCE_DIR "/resources/kernel/xrc/") + file + ".xrc"));
    }

    PreferencesSheet()
    {
        for (const char* name : {"data", "drivers", "temp", "nc"})
            fs::create_directories(dir / name);
        // Every location gets a different folder, so a test can tell which of them a page shows or
        // stores.
        prefs.SetFileLocations(Folder("data"), Folder("drivers"), Folder("temp"), "", Folder("nc"), false);
    }

    // Ends with a slash, because the tests compare it with stored locations as plain text: "data"
    // gives the path of dir followed by "/data/".
    std::string Folder(const std::string& name) const { return (dir / name).string() + "/"; }

    // Runs the sheet with script inside; the sheet's result.
    int Run(const std::function<void(wxDialog&)>& script, bool hideWizard = false)
    {
        // A new sheet is built on each call over the same prefs, so a second Run in a test starts
        // from what the first one left. The sheet is gone when Run returns, which is why scripts
        // copy what they check into locals.
        CSettingSheet sheet("Preferences", nullptr, 0, prefs, hideWizard);
        return kxtest::RunModal([&] { return sheet.Run(); }, script);
    }

    // The order of these members matters. The initialiser of prefs uses dir, and the scoped
    // registry is in place before prefs is constructed. Destruction runs the other way, so prefs
    // goes first and the folder last.
    kxtest::TempDir dir;
    kxtest::ScopedRegistry registry;
    kxtest::ScriptedUserInterface ui;
    Preferences prefs{(dir / "kernel").string()};
};

// OK writes what it applied, so that a second process (a batch run beside
// the open program) sees it at once.
TEST_F(PreferencesSheet, OkAtOnceAppliesTheGeneralPageAndWritesIt)
{
    fs::create_directories(dir / "elsewhere");
    bool applyEnabled = true;
    const int result = Run([&](wxDialog& sheet) {
        // Read before anything is edited, since the Retype below is a real change.
        applyEnabled = sheet.FindWindow(wxID_APPLY)->IsEnabled();
        Retype(sheet, "IDC_DATA_FOLDER", wxString::FromUTF8((dir / "elsewhere").string()));
        End(sheet, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_FALSE(applyEnabled) << "filling the controls is no change";
    EXPECT_EQ(prefs.GetDataLocation(), Folder("elsewhere"));
    // Reloading first makes the checks look at what was written to the store.
    registry.reload();
    // The fallback "none", like the -1 below, differs from the expected value, so a missing key
    // fails the test.
    EXPECT_EQ(KernelProfile().GetString("Preferences File Locations", "DataLocation", "none"), Folder("elsewhere"));
    EXPECT_EQ(KernelProfile().GetInt("Preferences General", "Unit", -1), 0);
}

TEST_F(PreferencesSheet, AVisitToAdvancedWritesEveryPreference)
{
    Run([&](wxDialog& sheet) {
        auto* inch = Find<wxRadioButton>(sheet, "IDC_UNIT_INCH");
        // The unit is switched before the size is typed, so the "2" entered on the Wizard page
        // counts as inches.
        ClickAndWait(inch, [&] { return inch && inch->GetValue(); });
        ClickTab(&sheet, 3);
        Retype(sheet, "IDC_FLOATING_X", "2");
        ClickTab(&sheet, 4);
        auto* smooth = Find<wxRadioButton>(sheet, "IDC_PRIORITY_SMOOTH");
        ClickAndWait(smooth, [&] { return smooth && smooth->GetValue(); });
        End(sheet, wxID_OK);
    });
    registry.reload();
    const Profile& store = KernelProfile();
    EXPECT_EQ(store.GetInt("Preferences General", "Unit", 0), 1);
    // The store holds millimetres whatever the display unit: 2 inches times 25.4 gives 50.8.
    EXPECT_EQ(store.GetString("Preferences Wizard", "WizardFloatingSizeX", ""), "50.8");
    EXPECT_EQ(store.GetInt("Preferences Advanced", "ThreadPriority", 0), -15);
    // This field was not edited in the sheet, yet its value has to be in the store as well.
    EXPECT_EQ(store.GetString("Preferences File Locations", "DataLocation", ""), Folder("data"));
    // The unit's warning came with the click.
    ASSERT_FALSE(ui.shown().empty());
    EXPECT_EQ(ui.shown()[0].text, LoadStr(532));
}

TEST_F(PreferencesSheet, WithoutTheWizardPageAdvancedIsTheFourth)
{
    std::vector<wxString> tabs;
    int index = -1;
    Run(
        [&](wxDialog& sheet) {
            wxBookCtrlBase* book = BookOf(&sheet);
            for (std::size_t page = 0; book && page < book->GetPageCount(); ++page)
                tabs.push_back(book->GetPageText(page));
            // With the Wizard page hidden, Advanced moves from index 4 to index 3.
            ClickTab(&sheet, 3);
            index = book ? book->GetSelection() : -1;
            EXPECT_NE(sheet.FindWindow(wxID_HELP), nullptr);
            End(sheet, wxID_CANCEL);
        },
        true);
    EXPECT_EQ(tabs, (std::vector<wxString>{"General", "Colors", "NC Output", "Advanced"}));
    EXPECT_EQ(PreferencesHelpTopic(index), 2047);
    // Where the sheet was left, also after Cancel.
    EXPECT_NE(prefs.GetDialogStartPositionX(), Preferences::kUnsetPosition);
    EXPECT_NE(prefs.GetDialogStartPositionY(), Preferences::kUnsetPosition);
}

TEST_F(PreferencesSheet, CancelReturnsToTheLastApply)
{
    // This colour is neither the chosen 0x0000FF nor the default 0xFFFFFF, so the last check can
    // tell a true return from either.
    prefs.SetColor(Preferences::kColorBackground, 0x123456);
    Run([&](wxDialog& sheet) {
        // Applied: stays.
        auto* limited = Find<wxCheckBox>(sheet, "IDC_REMEMBER_LAST_DIR");
        ClickAndWait(limited, [&] { return limited && limited->GetValue(); });
        // Apply makes the current state the new point of return for Cancel. The wait ensures this
        // has happened before the next change.
        ClickAndWait(sheet.FindWindow(wxID_APPLY), [&] { return prefs.GetRememberLastDirectory(); });
        // Not applied: goes back, though the Colors page was never shown.
        auto* inch = Find<wxRadioButton>(sheet, "IDC_UNIT_INCH");
        // The click reaches prefs at once, without OK or Apply. Cancel therefore has to put the
        // old value back and cannot simply drop the edits.
        ClickAndWait(inch, [&] { return prefs.IsInch(); });
        End(sheet, wxID_CANCEL);
    });
    EXPECT_FALSE(prefs.IsInch());
    EXPECT_TRUE(prefs.GetRememberLastDirectory());

    Run([&](wxDialog& sheet) {
        ClickTab(&sheet, 1);
        // What the colour chooser does with its OK.
        prefs.SetColor(Preferences::kColorBackground, 0x0000FF);
        // The defaults button also writes straight to prefs. Cancel must undo two changes here,
        // from 0x123456 to 0x0000FF and then to 0xFFFFFF.
        ClickAndWait(Find<wxButton>(sheet, "IDC_COLOR_DEFAULTS"),
                     [&] { return prefs.GetColorBackground() == 0xFFFFFF; });
        End(sheet, wxID_CANCEL);
    });
    EXPECT_EQ(prefs.GetColorBackground(), 0x123456u);
    // Applied in the first sheet, so cancelling the second one must not take it back.
    EXPECT_TRUE(prefs.GetRememberLastDirectory());
}

TEST_F(PreferencesSheet, RememberingTheLastDirectoryLocksTheDataFolder)
{
    // Each flag starts opposite to its expected value, so a script that never ran would fail the
    // checks.
    bool before = false, after = true, browse = true;
    Run([&](wxDialog& sheet) {
        before = Find<wxTextCtrl>(sheet, "IDC_DATA_FOLDER")->IsEnabled();
        auto* remember = Find<wxCheckBox>(sheet, "IDC_REMEMBER_LAST_DIR");
        ClickAndWait(remember, [&] { return !sheet.FindWindow(XRCID("IDC_DATA_FOLDER"))->IsEnabled(); });
        after = Find<wxTextCtrl>(sheet, "IDC_DATA_FOLDER")->IsEnabled();
        browse = Find<wxButton>(sheet, "IDC_BROWSE_DATA")->IsEnabled();
        End(sheet, wxID_CANCEL);
    });
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_FALSE(browse);
}

TEST_F(PreferencesSheet, TheLimitFollowsTheDrawingModeAndMustBeAnInteger)
{
    bool lockedKept = false;
    bool stillOpen = false;
    const int result = Run([&](wxDialog& sheet) {
        ClickTab(&sheet, 4);
        auto* limit = Find<wxTextCtrl>(sheet, "IDC_ENTITY_LIMIT");
        ClickAndWait(Find<wxRadioButton>(sheet, "IDC_DRAW_COMPLETE"), [&] { return !limit->IsEnabled(); });
        // Locking the field must not empty it, so the limit is still there when limited drawing is
        // chosen again.
        lockedKept = limit->GetValue() == "100000";
        ClickAndWait(Find<wxRadioButton>(sheet, "IDC_DRAW_LIMITED"), [&] { return limit->IsEnabled(); });
        // The text starts with digits, so a parser that stops at the first other character would
        // accept it as 12. The sheet must refuse it as a whole.
        Retype(sheet, "IDC_ENTITY_LIMIT", "12x");
        kxtest::Click(sheet.FindWindow(wxID_OK));
        // Exactly one message is expected, so this also fails if an earlier step had already shown
        // one.
        EXPECT_TRUE(kxtest::WaitFor([&] { return ui.shown().size() == 1; }));
        stillOpen = sheet.IsModal();
        // The refused OK left the sheet running, so the script has to close it with Cancel for Run
        // to return.
        End(sheet, wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(lockedKept);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, "Please enter an integer.");
}

TEST_F(PreferencesSheet, AnUnknownDeviceHidesTheDetails)
{
    // No entry of the device list matches this name, which leaves the choice without a selection.
    prefs.SetNCOutputDevice("COM7");
    int selection = 0;
    bool detailsShown = true;
    bool folderLocked = false;
    wxString folder;
    Run([&](wxDialog& sheet) {
        ClickTab(&sheet, 2);
        selection = Find<wxChoice>(sheet, "IDC_NC_DEVICE")->GetSelection();
        detailsShown = Find<wxTextCtrl>(sheet, "IDC_DETAILS")->IsShown();
        folderLocked = !Find<wxTextCtrl>(sheet, "IDC_NC_FOLDER")->IsEnabled();
        folder = Find<wxTextCtrl>(sheet, "IDC_NC_FOLDER")->GetValue();
        End(sheet, wxID_OK);
    });
    EXPECT_EQ(selection, wxNOT_FOUND);
    EXPECT_FALSE(detailsShown);
    EXPECT_TRUE(folderLocked);
    // The folder field shows the data folder, not the "nc" folder that the fixture passed in.
    EXPECT_EQ(folder, wxString::FromUTF8(Folder("data")));
    // OK with nothing selected must keep the stored name and not overwrite it with an empty or
    // first entry.
    EXPECT_EQ(prefs.GetNCOutputDevice(), "COM7");
    EXPECT_EQ(prefs.GetNCFileLocation(), Folder("data"));
}

TEST_F(PreferencesSheet, ComDefaultsStayWhenTheComDialogIsCancelled)
{
    prefs.SetNCOutputDevice("COM2");
    // These settings differ from ComSettings{}, so the wait for the defaults below cannot be met
    // before the button is clicked.
    prefs.SetComSettings({300, 2, 7, 1, 2});
    // Paths are indexed from zero, so index 1 belongs to COM2, the device chosen above.
    prefs.SetSerialPortPath(1, "/dev/ttyUSB1");
    wxString summary, path;
    Run([&](wxDialog& sheet) {
        ClickTab(&sheet, 2);
        auto* details = Find<wxTextCtrl>(sheet, "IDC_DETAILS");
        EXPECT_FALSE(details->IsEditable());
        auto* button = Find<wxButton>(sheet, "IDC_DETAILS_BUTTON");
        EXPECT_EQ(button->GetLabel(), "Setup...");
        // A second modal loop runs inside the sheet's own. Its result is not used, so the first
        // callable just returns 0 once the inner dialog has closed.
        kxtest::RunModal(
            [&] {
                kxtest::Press(button);
                return 0;
            },
            [&](wxDialog& com) {
                path = Find<wxTextCtrl>(com, "IDC_DEVICE_PATH")->GetValue();
                // The defaults go into prefs on the click itself, and the inner Cancel does not
                // take them back. OK on the sheet then keeps them.
                ClickAndWait(com.FindWindow(XRCID("IDC_COM_DEFAULTS")),
                             [&] { return prefs.GetComSettings() == ComSettings{}; });
                End(com, wxID_CANCEL);
            });
        // Read after the inner dialog has closed, to show that the summary was refreshed with the
        // defaults.
        summary = details->GetValue();
        End(sheet, wxID_OK);
    });
    EXPECT_EQ(path, "/dev/ttyUSB1");
    EXPECT_EQ(prefs.GetComSettings(), ComSettings{});
    // The defaults button resets the port's path along with the settings.
    EXPECT_EQ(prefs.GetSerialPortPaths()[1], "/dev/ttyS1");
    EXPECT_EQ(summary, "9600 baud; 8 data bits; parity bits: None; stop bits: 1; flow control: None");
}

TEST_F(PreferencesSheet, TheWizardPageShowsTheDisplayUnit)
{
    prefs.SetUnit(true);
    // Sizes are passed in millimetres: with inches as the display unit, 25.4 must appear as
    // "1.0000". The leading 0 selects the mode in which the fixed size is locked.
    prefs.SetWizardSizes(0, 0.0, 0.0, 25.4, 10.0);
    wxString shown, unit;
    bool fixedLocked = false;
    Run([&](wxDialog& sheet) {
        ClickTab(&sheet, 3);
        shown = Find<wxTextCtrl>(sheet, "IDC_FLOATING_X")->GetValue();
        unit = Find<wxWindow>(sheet, "IDC_UNIT_1001")->GetLabel();
        fixedLocked = !Find<wxTextCtrl>(sheet, "IDC_FIXED_X")->IsEnabled();
        // An emptied field counts as a change, which enables Apply, and OK stores it as 0 in place
        // of the former 10.
        Retype(sheet, "IDC_FLOATING_Y", "");
        EXPECT_TRUE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
        End(sheet, wxID_OK);
    });
    EXPECT_EQ(shown, "1.0000");
    EXPECT_EQ(unit, "inch");
    EXPECT_TRUE(fixedLocked);
    // X was shown but not edited, so the trip through inches must give back the same 25.4.
    EXPECT_DOUBLE_EQ(prefs.GetWizardFloatingSizeX(), 25.4);
    EXPECT_EQ(prefs.GetWizardFloatingSizeY(), 0.0);
}

} // namespace
