// The pages of the Preferences sheet without their windows: folder checks,
// languages, colours, drawing and priority, the NC output device and its
// serial settings, the wizard sizes in the display unit, and what Cancel
// puts back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "common/Utilities.h"
#include "dialogs/project/PreferencePages.h"
#include "model/Observers.h"
#include "platform/RawPrintJob.h"
#include "support/CupsQueue.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
namespace fs = std::filesystem;

// Watches the drivers folder as the project does; may refuse a change.
class DriversWatch : public Observer_Preferences {
public:
    // While this is true, CanChangeDrivers answers no, and a change of the drivers folder fails
    // before either of the two calls around it is made.
    bool refuse = false;
    // Keeps the notifications in the order they arrive. ResetToolpaths and CanChangeDrivers leave
    // no entry, so a list of "before" and "after" means that the drivers change was announced once
    // and LocationsChanged did not come.
    std::vector<std::string> calls;
    void ResetToolpaths() override {}
    void BeforeDriversChange() override { calls.push_back("before"); }
    void AfterDriversChange() override { calls.push_back("after"); }
    void LocationsChanged() override { calls.push_back("locations"); }
    bool CanChangeDrivers() override { return !refuse; }
};

// Gives each test Preferences whose folders really exist on disk, so a folder check fails only
// where a test breaks one. The order of the members matters: prefs takes its path from dir, so dir
// must be constructed before it.
class PreferencePages : public ::testing::Test {
protected:
    PreferencePages()
    {
        for (const char* name : {"data", "drivers", "temp", "nc"})
            fs::create_directories(dir / name);
        // The locations are set before the observer is added, so this first change of the drivers
        // folder leaves nothing in watch.calls.
        prefs.SetFileLocations(Folder("data"), Folder("drivers"), Folder("temp"), "", Folder("nc"), false);
        prefs.AddObserver(&watch);
    }
    // watch is declared after prefs and is therefore destroyed before it. Taking it off the list
    // here keeps prefs from holding a pointer to a dead observer.
    ~PreferencePages() override { prefs.RemoveObserver(&watch); }

    // Ends in a slash because the stored locations do. Apply brings a typed folder into the same
    // form, so the two compare equal as strings.
    std::string Folder(const std::string& name) const { return (dir / name).string() + "/"; }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& shown : ui.shown())
            texts.push_back(shown.text);
        return texts;
    }

    kxtest::TempDir dir;
    kxtest::ScopedRegistry registry;
    kxtest::ScriptedUserInterface ui;
    Preferences prefs{(dir / "kernel").string()};
    DriversWatch watch;
};

// ----------------------------------------------------------------- General

TEST_F(PreferencePages, AMissingFolderIsCreatedLevelByLevelOnYes)
{
    GeneralPageModel general(prefs);
    general.dataFolder = (dir / "new" / "deeper" / "data").string();
    std::string nc = Folder("nc");
    // The answer has to be queued before Apply, which asks while it runs. One Yes covers all three
    // missing levels, as the single message below shows.
    ui.answer(kButtonYes);
    ASSERT_TRUE(general.Apply(prefs, "", "", nc));
    EXPECT_TRUE(fs::is_directory(dir / "new" / "deeper" / "data"));
    // Apply writes the completed path back into the page's own field: the text was set without a
    // slash and comes back with one.
    EXPECT_EQ(general.dataFolder, (dir / "new" / "deeper" / "data").string() + "/");
    EXPECT_EQ(prefs.GetDataLocation(), general.dataFolder);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, LoadStr(545));
    EXPECT_EQ(ui.shown()[0].caption, "Preferences Error");
    EXPECT_EQ(ui.shown()[0].style & kMsgButtonsMask, unsigned(kMsgYesNo));
}

TEST_F(PreferencePages, AFolderThatFailsStopsTheCheckAndAppliesNothing)
{
    struct Case {
        const char* name;
        // A pointer to member lets a row spoil just one folder of the model while the others stay
        // valid. The NC folder is no field of this page but an argument of Apply, hence the null.
        std::string GeneralPageModel::*folder; // null: the NC folder
        const char* value;
        // Zero means that no answer is queued for the row.
        int answer;
        unsigned message;
    };
    const Case cases[] = {
        {"empty data", &GeneralPageModel::dataFolder, "", 0, 421},
        {"empty drivers", &GeneralPageModel::driversFolder, "", 0, 422},
        {"empty temp", &GeneralPageModel::tempFolder, "", 0, 423},
        {"empty nc", nullptr, "", 0, 545},
        {"missing temp, No", &GeneralPageModel::tempFolder, "missing", kButtonNo, 545},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the messages of this row alone, so the count below starts from zero each time.
        kxtest::ScriptedUserInterface said;
        GeneralPageModel general(prefs);
        // The unit here and "German" below both differ from what prefs holds, so either would show
        // up below if Apply had stored anything before the folder check failed.
        general.unit = 1;
        std::string nc = Folder("nc");
        // An empty value must stay empty. Joined to dir it would name the test folder itself,
        // which exists and would pass.
        const std::string value = *c.value ? (dir / c.value).string() : std::string();
        (c.folder ? general.*c.folder : nc) = value;
        if (c.answer)
            said.answer(c.answer);
        EXPECT_FALSE(general.Apply(prefs, "German", "", nc));
        ASSERT_EQ(said.shown().size(), 1u);
        EXPECT_EQ(said.shown()[0].text, LoadStr(c.message));
        EXPECT_FALSE(prefs.IsInch());
        EXPECT_EQ(prefs.GetLanguage(), "English");
        // Answering No must leave the disk alone too, not just the preferences.
        EXPECT_FALSE(fs::exists(dir / "missing"));
    }
}

TEST_F(PreferencePages, ARefusedDriversChangeKeepsTheFoldersButNotTheLanguage)
{
    GeneralPageModel general(prefs);
    fs::create_directories(dir / "other");
    general.driversFolder = Folder("other");
    // The unit and the language are changed along with the folder to show where Apply stops: the
    // language is stored before the folders are tried, the unit only after they were accepted.
    general.unit = 1;
    std::string nc = Folder("nc");
    watch.refuse = true;
    EXPECT_FALSE(general.Apply(prefs, "German", "", nc));
    EXPECT_EQ(prefs.GetDriversLocation(), Folder("drivers"));
    EXPECT_EQ(prefs.GetLanguage(), "German");
    EXPECT_FALSE(prefs.IsInch());
    // The same model is applied again. Its fields survived the refusal, so the second try needs
    // nothing typed anew.
    watch.refuse = false;
    EXPECT_TRUE(general.Apply(prefs, "German", "", nc));
    EXPECT_EQ(prefs.GetDriversLocation(), Folder("other"));
    // Apply ran twice but only one pair is recorded, so the refused try announced nothing.
    EXPECT_EQ(watch.calls, (std::vector<std::string>{"before", "after"}));
    EXPECT_TRUE(prefs.IsInch());
}

TEST_F(PreferencePages, LanguagesAreTheModuleFoldersAfterEnglish)
{
    const fs::path program = dir / "program";
    // Only what follows "resourcekernel" counts as a language, with its first letter raised:
    // "resourcekernelgerman" gives "German". The bare prefix gives no entry, nor does
    // "otherGerman", and the names are created unsorted to show that the list sorts them.
    for (const char* name : {"resourcekernelzulu", "resourcekernel", "resourcekernelgerman", "resourcekernelFrench",
                             "otherGerman"})
        fs::create_directories(program / "lang" / name);
    // A plain file with the right prefix must not become a language "File".
    std::ofstream(program / "lang" / "resourcekernelfile") << "not a module";
    const std::vector<std::string> list = GeneralPageModel::LanguageList(program.string());
    EXPECT_EQ(list, (std::vector<std::string>{"English", "French", "German", "Zulu"}));
    // A program folder that does not exist is no error: English is there without any module.
    EXPECT_EQ(GeneralPageModel::LanguageList((dir / "none").string()), std::vector<std::string>{"English"});

    // Case is ignored, but the whole name has to match: "german" finds index 2, while "Germ" below
    // finds nothing.
    EXPECT_EQ(GeneralPageModel::FindLanguage(list, "german"), 2);
    EXPECT_EQ(GeneralPageModel::FindLanguage(list, "English"), 0);
    EXPECT_EQ(GeneralPageModel::FindLanguage(list, "Klingon"), -1);
    EXPECT_EQ(GeneralPageModel::FindLanguage(list, "Germ"), -1);
}

TEST_F(PreferencePages, EveryUnitClickWarnsEvenWithoutAChange)
{
    // The unit is already mm here, so this click changes nothing and still has to produce the
    // first of the two warnings.
    GeneralPageModel::ClickUnit(prefs, false);
    GeneralPageModel::ClickUnit(prefs, true);
    EXPECT_TRUE(prefs.IsInch());
    ASSERT_EQ(ui.shown().size(), 2u);
    for (const auto& shown : ui.shown()) {
        EXPECT_EQ(shown.text, LoadStr(532));
        EXPECT_EQ(shown.caption, "Warning");
        // The style holds buttons and icon in one number, so the mask picks out the icon bits
        // before comparing.
        EXPECT_EQ(shown.style & kMsgIconMask, unsigned(kMsgIconWarning));
    }
}

TEST_F(PreferencePages, RememberingTheLastDirectoryLocksTheDataFolder)
{
    GeneralPageModel general(prefs);
    EXPECT_TRUE(general.DataFolderEditable());
    // The answer follows the page's own field at once. Nothing has been applied to prefs at this
    // point.
    general.rememberLastDirectory = true;
    EXPECT_FALSE(general.DataFolderEditable());
}

// ------------------------------------------------------------------ Colors

TEST_F(PreferencePages, DefaultColorsAreTheTablesColours)
{
    struct Expected {
        int button;
        int r, g, b;
    };
    const Expected table[] = {
        {1480, 255, 255, 255}, {1482, 0, 0, 0},       {1481, 64, 224, 64},   {1516, 0, 128, 128},
        {1483, 64, 64, 64},    {1484, 120, 180, 230}, {1485, 0, 0, 0},       {1486, 255, 128, 0},
        {1491, 56, 96, 224},   {1497, 0, 255, 0},     {1498, 0, 216, 0},     {1499, 0, 176, 0},
        {1500, 0, 136, 0},     {1487, 0, 0, 255},     {1488, 0, 0, 224},     {1489, 0, 0, 192},
        {1490, 0, 0, 160},     {1502, 255, 255, 0},   {1503, 224, 224, 0},   {1504, 192, 192, 0},
        {1505, 160, 160, 0},   {1492, 255, 0, 0},     {1493, 224, 0, 0},     {1494, 192, 0, 0},
        {1495, 160, 0, 0},     {1509, 255, 0, 255},   {1511, 224, 0, 224},   {1512, 192, 0, 192},
        {1514, 160, 0, 160},   {1863, 255, 128, 64},  {1501, 224, 128, 64},  {1506, 192, 128, 64},
        {1510, 160, 128, 64},
    };
    // Paints all colours with a value that no row of the table has, so a colour that
    // SetDefaultColors skipped would keep 0x123456 and fail.
    for (const ColorSwatch& swatch : ColorSwatches())
        prefs.SetColor(swatch.color, 0x123456);
    // Fog is turned off first, otherwise the check below could not tell whether SetDefaultColors
    // turns it on.
    prefs.SetUseFog(false);
    prefs.SetDefaultColors();
    EXPECT_TRUE(prefs.GetUseFog());
    for (const Expected& e : table) {
        SCOPED_TRACE(e.button);
        const int color = ColorOfButton(e.button);
        // An unknown button gives -1, which must not go on to GetColor as an index.
        ASSERT_GE(color, 0);
        // Red sits in the lowest byte, then green, then blue. Button 1484 with 120, 180, 230 (hex
        // 78, B4, E6) therefore expects 0xE6B478.
        EXPECT_EQ(prefs.GetColor(color), ColorRef(e.r | e.g << 8 | e.b << 16));
    }
}

TEST_F(PreferencePages, EachButtonAndSwatchStandsForOneColour)
{
    // Sets swallow duplicates, so a set as large as the list proves that no id occurs twice.
    std::set<int> buttons, swatches, colors;
    for (const ColorSwatch& swatch : ColorSwatches()) {
        buttons.insert(swatch.button);
        swatches.insert(swatch.swatch);
        colors.insert(swatch.color);
    }
    EXPECT_EQ(ColorSwatches().size(), 33u);
    EXPECT_EQ(buttons.size(), 33u);
    EXPECT_EQ(swatches.size(), 33u);
    // Together with the 33 rows this shows that no two swatches share a colour and that none of
    // the kColorCount colours goes without one.
    EXPECT_EQ(colors.size(), std::size_t(Preferences::kColorCount));
    // 1507 lies among the ids of the colour buttons but belongs to none of them, so a lookup by
    // range instead of by table would fail here.
    EXPECT_EQ(ColorOfButton(1507), -1);
    EXPECT_EQ(ColorOfButton(1), -1);
    // A chosen colour reaches the stored value of its name.
    prefs.SetColor(ColorOfButton(1506), 0x010203);
    // The profile is read directly below, so the colour has to be saved first.
    prefs.Save();
    EXPECT_EQ(KernelProfile().GetInt("Preferences Colors", "ColorSimulation3", 0), 0x010203);
}

// ---------------------------------------------------------------- Advanced

TEST_F(PreferencePages, DrawingAndPriorityAreSavedWithEveryPreference)
{
    AdvancedPageModel advanced(prefs);
    EXPECT_EQ(advanced.drawingMode, 1);
    EXPECT_EQ(advanced.limitText, "100000");
    EXPECT_TRUE(advanced.LimitEditable());
    advanced.drawingMode = 0;
    EXPECT_FALSE(advanced.LimitEditable());
    // Blanks around the number are accepted: " 2500 " is stored as 2500.
    advanced.limitText = " 2500 ";
    advanced.priority = 1;
    prefs.SetUnit(true); // as another page applied it
    ASSERT_TRUE(advanced.Apply(prefs));
    EXPECT_FALSE(prefs.GetQuickDynamicDrawing());
    EXPECT_EQ(prefs.GetDynamicDrawingValue(), 2500);
    const Profile& store = KernelProfile();
    // The page counts priorities as items while the store holds the thread's value: item 1 becomes
    // -15 and item 0 becomes 0.
    EXPECT_EQ(store.GetInt("Preferences Advanced", "ThreadPriority", 0), -15);
    EXPECT_EQ(store.GetInt("Preferences Advanced", "QuickDynamicDrawing", 1), 0);
    // This page has no unit field. The value set through prefs above reaches the store because
    // Apply saves the whole set of preferences and not just its own.
    EXPECT_EQ(store.GetInt("Preferences General", "Unit", 0), 1);
    advanced.priority = 0;
    ASSERT_TRUE(advanced.Apply(prefs));
    // The fallback is -1 here, so a stored 0 can be told from a missing entry.
    EXPECT_EQ(store.GetInt("Preferences Advanced", "ThreadPriority", -1), 0);
}

TEST_F(PreferencePages, ALimitThatIsNoIntegerKeepsThePage)
{
    // The text as a whole must be an integer that fits: "12x" and "1.5" fail although they begin
    // with digits, and 99999999999 is beyond 32 bits.
    for (const char* text : {"", "12x", "1.5", "-", "99999999999", "x12"}) {
        SCOPED_TRACE(text);
        kxtest::ScriptedUserInterface said;
        AdvancedPageModel advanced(prefs);
        advanced.limitText = text;
        // A valid change next to the bad limit. It must not get through either, so the limit has
        // to be checked before anything is stored.
        advanced.priority = 1;
        EXPECT_FALSE(advanced.Apply(prefs));
        ASSERT_EQ(said.shown().size(), 1u);
        EXPECT_EQ(said.shown()[0].text, "Please enter an integer.");
        EXPECT_EQ(prefs.GetThreadPriority(), 0);
        // Getting the fallback 7 back means that no entry was written at all.
        EXPECT_EQ(KernelProfile().GetInt("Preferences Advanced", "ThreadPriority", 7), 7);
    }
}

// --------------------------------------------------------------- NC Output

TEST_F(PreferencePages, TheStoredDeviceSelectsItsItem)
{
    struct Case {
        const char* stored;
        // Index into DeviceList, or -1 when the stored name is not in the list, as with "COM7".
        // Case does not matter: "com3" finds item 5.
        int item;
        DeviceDetails details;
    };
    const Case cases[] = {
        {"Use printer driver", 0, DeviceDetails::Printer},
        {"LPT2", 2, DeviceDetails::Hidden},
        {"com3", 5, DeviceDetails::SerialPort},
        {"External program", 7, DeviceDetails::ExternalProgram},
        {"None", 8, DeviceDetails::Hidden},
        {"COM7", -1, DeviceDetails::Hidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        prefs.SetNCOutputDevice(c.stored);
        NCOutputPageModel nc(prefs);
        EXPECT_EQ(nc.device, c.item);
        // Guards the index: -1 cast to size_t would read far outside the list.
        if (c.item >= 0)
            EXPECT_EQ(DetailsOf(DeviceList()[static_cast<std::size_t>(c.item)].name), c.details);
        else
            EXPECT_EQ(nc.DetailsText(prefs), "");
    }
}

TEST_F(PreferencePages, TheSerialSummaryAndItsLists)
{
    EXPECT_EQ(FormatComSummary(prefs.GetComSettings()),
              "9600 baud; 8 data bits; parity bits: None; stop bits: 1; flow control: None");
    // The fields run baud, flow control, data bits, parity, stop bits. Here flow control 2 reads
    // as Xon / Xoff, parity 4 as Space and stop bits 1 as "1.5", so the last one is a code and not
    // a count.
    EXPECT_EQ(FormatComSummary({115200, 2, 7, 4, 1}),
              "115200 baud; 7 data bits; parity bits: Space; stop bits: 1.5; flow control: Xon / Xoff");
    // One code without a list entry, here flow control 3 and below it parity 5, blanks the whole
    // summary instead of leaving a gap in it.
    EXPECT_EQ(FormatComSummary({9600, 3, 8, 0, 0}), "");
    EXPECT_EQ(FormatComSummary({9600, 0, 8, 5, 0}), "");

    const ComLists& lists = ComSettingLists();
    EXPECT_EQ(lists.baud.size(), 15u);
    // The lists are in display order and not in code order, so a code must go through
    // ComChoiceIndex: parity 0 stands at position 2 and flow control 2 at position 0.
    EXPECT_EQ(ComChoiceIndex(lists.parity, 0), 2);
    EXPECT_EQ(ComChoiceIndex(lists.flowControl, 2), 0);
    EXPECT_EQ(ComChoiceIndex(lists.baud, 9601), -1);

    prefs.SetNCOutputDevice("COM2");
    prefs.SetComSettings({19200, 1, 7, 1, 2});
    // Port paths count from zero, so index 1 belongs to COM2.
    prefs.SetSerialPortPath(1, "/dev/ttyUSB0");
    NCOutputPageModel nc(prefs);
    EXPECT_EQ(nc.DetailsText(prefs), "19200 baud; 7 data bits; parity bits: Odd; stop bits: 2; flow control: Hardware");
    ResetComSettings(prefs);
    EXPECT_EQ(prefs.GetComSettings(), ComSettings{});
    // The reset covers the port paths as well as the settings: the path set above is gone and
    // index 1 is back at its default device.
    EXPECT_EQ(prefs.GetSerialPortPaths()[1], "/dev/ttyS1");
}

TEST_F(PreferencePages, TheChosenDeviceIsStoredByItsName)
{
    const std::vector<NCDevice> list = DeviceList();
    struct Case {
        int item;
        const char* stored;
    };
    for (const Case& c : {Case{1, "LPT1"}, Case{8, "None"}, Case{6, "COM4"}}) {
        SCOPED_TRACE(c.stored);
        // Both models are built anew in each round, so they start from the device that the round
        // before has stored.
        GeneralPageModel general(prefs);
        NCOutputPageModel nc(prefs);
        nc.device = c.item;
        ASSERT_TRUE(nc.Apply(prefs, general, "", PrintQueueExists));
        EXPECT_EQ(prefs.GetNCOutputDevice(), c.stored);
    }
    // An entry has a text to show and a name to store. The preferences take the name, which is
    // what TheStoredDeviceSelectsItsItem looks up again.
    EXPECT_EQ(list[8].text, "None");
    EXPECT_EQ(list[0].name, "Use printer driver");
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(PreferencePages, TheDetailsOfProgramAndPrinterAreChecked)
{
    std::string error;
    // The printer rows need a real print queue, because PrintQueueExists is passed to Apply as the
    // check. Without one the test stops here and gives the reason.
    kxtest::CupsQueue* queue = kxtest::CupsQueue::Get(error);
    ASSERT_NE(queue, nullptr) << error;
    const std::string program = (dir / "send.sh").string();
    std::ofstream(program) << "#!/bin/sh\n";
    struct Case {
        int item;
        std::string details;
        unsigned message; // 0: applied
    };
    const Case cases[] = {
        {7, "", 370},
        {7, Folder("data"), 462},
        {7, (dir / "absent").string(), 462},
        {7, program, 0},
        {0, "", 461},
        {0, "kx-no-such-queue", 463},
        {0, kxtest::CupsQueue::kQueue, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.details);
        kxtest::ScriptedUserInterface said;
        // Each row starts from "None", so a failed Apply can be seen to leave the device alone,
        // and a device stored by an earlier row cannot pass for this one's.
        prefs.SetNCOutputDevice("None");
        GeneralPageModel general(prefs);
        NCOutputPageModel nc(prefs);
        nc.device = c.item;
        EXPECT_EQ(nc.Apply(prefs, general, c.details, PrintQueueExists), c.message == 0);
        if (c.message) {
            ASSERT_EQ(said.shown().size(), 1u);
            EXPECT_EQ(said.shown()[0].text, LoadStr(c.message));
            EXPECT_EQ(said.shown()[0].caption, "Preferences Error");
            EXPECT_EQ(prefs.GetNCOutputDevice(), "None");
        } else {
            EXPECT_TRUE(said.shown().empty());
            EXPECT_EQ(prefs.GetNCOutputDevice(), DeviceList()[static_cast<std::size_t>(c.item)].name);
        }
    }
    // The program was stored by the fourth row and is still there after the printer rows: each
    // device keeps its details in a place of its own.
    EXPECT_EQ(prefs.GetProgramLocation(), program);
    EXPECT_EQ(prefs.GetNCOutputMachineName(), kxtest::CupsQueue::kQueue);
}

TEST_F(PreferencePages, TheDataFolderServesAsNCFolder)
{
    prefs.SetUseDataDirForNC(true);
    GeneralPageModel general(prefs);
    NCOutputPageModel nc(prefs);
    EXPECT_EQ(nc.ShownFolder(general), Folder("data"));
    general.rememberLastDirectory = true;
    // With the last directory remembered, the data folder is wherever the program currently is,
    // and the NC folder shown follows it there.
    EXPECT_EQ(nc.ShownFolder(general), GetCurrentDir());
    general.rememberLastDirectory = false;
    // Typed while the data folder is in use, so Apply has to ignore it and store the data folder
    // instead.
    nc.ncFolder = Folder("nc");
    ASSERT_TRUE(nc.Apply(prefs, general, "", PrintQueueExists));
    EXPECT_EQ(prefs.GetNCFileLocation(), Folder("data"));
    EXPECT_TRUE(prefs.GetUseDataDirForNC());

    // The data folder went into the page's own field as it was applied.
    EXPECT_EQ(nc.ncFolder, Folder("data"));
    nc.useDataFolder = false;
    // The field has to be filled again, since the Apply above replaced its text with the data
    // folder.
    nc.ncFolder = Folder("nc");
    EXPECT_EQ(nc.ShownFolder(general), Folder("nc"));
    ASSERT_TRUE(nc.Apply(prefs, general, "", PrintQueueExists));
    EXPECT_EQ(prefs.GetNCFileLocation(), Folder("nc"));
    EXPECT_FALSE(prefs.GetUseDataDirForNC());
}

// ------------------------------------------------------------------ Wizard

TEST_F(PreferencePages, WizardSizesAreShownAndReadInTheDisplayUnit)
{
    prefs.SetUnit(true);
    // The sizes are in mm whatever the unit, in the order fixed X, fixed Y, floating X, floating
    // Y. Shown in inch, 12.7 becomes 0.5000 and 25.4 becomes 1.0000.
    prefs.SetWizardSizes(1, 0.0, 12.7, 25.4, 10.0);
    WizardPageModel wizard;
    wizard.Fill(prefs);
    EXPECT_EQ(wizard.method, 1);
    EXPECT_EQ(wizard.floatingX, "1.0000");
    EXPECT_EQ(wizard.fixedY, "0.5000");
    // Two inches, stored as 2 * 25.4 = 50.8 mm. The empty text, "nan" and the overflowing "1e999"
    // all end up as 0.
    wizard.floatingX = "2";
    wizard.fixedX = "";
    wizard.floatingY = "nan";
    wizard.fixedY = "1e999";
    wizard.method = 0;
    wizard.Apply(prefs);
    EXPECT_DOUBLE_EQ(prefs.GetWizardFloatingSizeX(), 50.8);
    EXPECT_EQ(prefs.GetWizardFixedSizeX(), 0.0);
    EXPECT_EQ(prefs.GetWizardFloatingSizeY(), 0.0);
    EXPECT_EQ(prefs.GetWizardFixedSizeY(), 0.0);
    EXPECT_EQ(prefs.GetWizardBlockSizeMethod(), 0u);

    prefs.SetUnit(false);
    wizard.Fill(prefs);
    // Millimetres are shown with two decimals, inches with four.
    EXPECT_EQ(wizard.floatingX, "50.80");
}

// Sizes left as shown go back to the bit, in either unit; and texts shown
// in mm stay mm when the General page switches to inch before OK (they were
// read as inch: 120 mm became 3048 mm).
TEST_F(PreferencePages, WizardSizesLeftAsShownStayAndKeepTheUnitTheyWereShownIn)
{
    // Each size has more digits than its text can show: 120.0000001 appears as "120.00" in mm, so
    // reading the text back would lose the rest.
    const double sizes[4] = {120.0000001, 79.9999999, 25.4000004, 10.0000001};
    for (const bool inch : {false, true}) {
        SCOPED_TRACE(inch);
        prefs.SetUnit(inch);
        prefs.SetWizardSizes(1, sizes[0], sizes[1], sizes[2], sizes[3]);
        WizardPageModel wizard;
        wizard.Fill(prefs);
        wizard.Apply(prefs);
        // Compared exactly and not as EXPECT_DOUBLE_EQ would: a size read back from its text has
        // to fail here.
        EXPECT_EQ(prefs.GetWizardFixedSizeX(), sizes[0]);
        EXPECT_EQ(prefs.GetWizardFixedSizeY(), sizes[1]);
        EXPECT_EQ(prefs.GetWizardFloatingSizeX(), sizes[2]);
        EXPECT_EQ(prefs.GetWizardFloatingSizeY(), sizes[3]);
        // The unit switched after the page was filled: typed texts are read
        // in the unit they were typed in.
        prefs.SetUnit(!inch);
        // Either text means 127 mm in the unit the page was filled in: 5 inch * 25.4, or 127 mm as
        // typed. Read in the unit set just above, both would go wrong.
        wizard.fixedX = inch ? "5" : "127";
        wizard.Apply(prefs);
        EXPECT_DOUBLE_EQ(prefs.GetWizardFixedSizeX(), 127.0);
        EXPECT_EQ(prefs.GetWizardFixedSizeY(), sizes[1]);
    }
}

TEST(PreferenceNumbers, OnlyFiniteNumbersCount)
{
    struct Case {
        const char* text;
        double value;
    };
    // The number at the start counts and the rest is ignored: " -1.25mm" gives -1.25, and "1,5"
    // stops at the comma and gives 1. Without a finite number the result is 0.
    for (const Case& c : {Case{"2.5", 2.5}, Case{" -1.25mm", -1.25}, Case{"1,5", 1.0}, Case{"abc", 0.0},
                          Case{"inf", 0.0}, Case{"-infinity", 0.0}, Case{"NaN", 0.0}, Case{"1e400", 0.0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FiniteNumber(c.text), c.value);
    }
}

// ------------------------------------------------------------ sheet state

TEST_F(PreferencePages, CancelPutsBackEveryValueSinceTheLastApply)
{
    // Takes its copy of the preferences on construction. Applied below replaces that copy, so
    // Restore returns to inch and the red background and not to the values the fixture began with.
    PreferenceSheetState state(prefs);
    prefs.SetUnit(true);
    prefs.SetColor(Preferences::kColorBackground, 0x0000FF);
    prefs.SetComSettings({300, 1, 7, 2, 2});
    prefs.SetWizardSizes(1, 5, 5, 5, 5);
    state.Applied();

    prefs.SetUnit(false);
    prefs.SetColor(Preferences::kColorBackground, 0x00FF00);
    ResetComSettings(prefs);
    prefs.SetThreadPriority(-15);
    prefs.SetLanguage("German");
    fs::create_directories(dir / "other");
    ASSERT_TRUE(prefs.SetFileLocations(Folder("data"), Folder("other"), Folder("temp"), "prog", Folder("data"),
                                       false));
    // Moving to the other drivers folder made its own two entries. They are cleared so that the
    // list below shows only what Restore causes.
    watch.calls.clear();

    EXPECT_TRUE(state.Restore());
    EXPECT_TRUE(prefs.IsInch());
    // The factor is derived from the unit and has to come back with it.
    EXPECT_DOUBLE_EQ(prefs.GetUnitFactor(), 1 / 25.4);
    EXPECT_EQ(prefs.GetColorBackground(), 0x0000FFu);
    EXPECT_EQ(prefs.GetComSettings(), (ComSettings{300, 1, 7, 2, 2}));
    EXPECT_EQ(prefs.GetThreadPriority(), 0);
    EXPECT_EQ(prefs.GetLanguage(), "English");
    EXPECT_EQ(prefs.GetWizardFixedSizeX(), 5.0);
    EXPECT_EQ(prefs.GetDriversLocation(), Folder("drivers"));
    EXPECT_EQ(prefs.GetNCFileLocation(), Folder("nc"));
    EXPECT_EQ(prefs.GetProgramLocation(), "");
    // The libraries of the drivers folder follow it back.
    EXPECT_EQ(watch.calls, (std::vector<std::string>{"before", "after"}));
}

TEST_F(PreferencePages, ARefusedDriversReturnKeepsTheFoldersOnly)
{
    PreferenceSheetState state(prefs);
    fs::create_directories(dir / "other");
    ASSERT_TRUE(prefs.SetFileLocations(Folder("data"), Folder("other"), Folder("temp"), "", Folder("nc"), false));
    prefs.SetUnit(true);
    // Set only after the move to the other folder, which would otherwise have been refused itself.
    watch.refuse = true;
    EXPECT_FALSE(state.Restore());
    // The folders go back together or not at all, while the unit checked next returns to mm even
    // though Restore reports failure.
    EXPECT_EQ(prefs.GetDriversLocation(), Folder("other"));
    EXPECT_FALSE(prefs.IsInch());
}

TEST(PreferencesHelp, TopicsByPageIndex)
{
    // Indices outside the pages, -1 and 5 here, fall back to the topic of page 0, and pages 3 and
    // 4 share one topic.
    const std::pair<int, int> table[] = {{-1, 2045}, {0, 2045}, {1, 2046}, {2, 2100},
                                         {3, 2047},  {4, 2047}, {5, 2045}};
    for (const auto& [index, topic] : table)
        EXPECT_EQ(PreferencesHelpTopic(index), topic) << index;
}

} // namespace
