// The kernel's application object in the test process: set-up mode, the
// dates of start-up, the import of an older version's settings, help and
// compact path texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "KernelTestSupport.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/KxKernelApp.h"
#include "model/Library_Cutter.h"
#include "model/Preferences.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedUserInterface.h"

namespace {

using namespace kx;

// Starts and stops CKxKernelApp on private folders and checks what a start reads, creates, asks
// and leaves behind. Tests store registry and profile values first, because InitInstance acts on
// them, then compare the stored values, the boxes shown and the global preferences and cutter
// library. Start and Stop can be repeated within one test, with the stored values carrying over
// from one run to the next. ImportOlderSettings adds the keys and library files of an older
// version. The set-up mode and compact path functions are tested without an app.
const std::string kSetupSettings = std::string(kMachineInstallKey) + "\\Settings";

class KernelApp : public ::testing::Test {
protected:
    // Stop leaves app null, so only an app that a test left in place is exited here, and
    // ExitInstance does not run twice on it.
    void TearDown() override
    {
        if (app)
            app->ExitInstance();
    }

    // The new app is constructed before the one still held by app is destroyed, so a test that
    // starts again has to call Stop first.
    bool Start(const std::string& processPath = "/usr/bin/kx")
    {
        app = std::make_unique<CKxKernelApp>(folders.kernelFolder(), processPath);
        return app->InitInstance();
    }

    void Stop()
    {
        app->ExitInstance();
        app.reset();
    }

    // Searches only the fixture's ui. A test that puts its own ScriptedUserInterface in place has
    // to search that one instead.
    bool Asked559() const
    {
        for (const auto& box : ui.shown())
            if (box.text == LoadStr(559))
                return true;
        return false;
    }

    KernelFolders folders;
    kxtest::ScriptedUserInterface ui;
    // Declared last and so destroyed first, while the folders and the ui still exist.
    std::unique_ptr<CKxKernelApp> app;
};

TEST(SetupMode, FromInstallValuesAndProcessPath)
{
    struct Case {
        int machine, user;
        const char* path;
        int mode;
    };
    // A 1 in either value wins over a 2 in the other, and 3 counts as no mode. With both values 0
    // the process name decides: it is matched without regard to case and may have more after
    // "regsvr32.exe", but "regsvr32" without the extension does not count.
    const Case cases[] = {
        {0, 0, "/opt/korvantix/kx", 0},
        {1, 0, "/opt/korvantix/kx", 1},
        {0, 1, "/opt/korvantix/kx", 1},
        {2, 1, "/opt/korvantix/kx", 1},
        {2, 0, "/opt/korvantix/kx", 2},
        {0, 2, "/opt/korvantix/kx", 2},
        {0, 0, "/opt/wine/RegSvr32.EXE", 2},
        {0, 0, "/opt/wine/regsvr32.exe.bak", 2},
        {0, 0, "/opt/wine/regsvr32", 0},
        {3, 0, "/opt/korvantix/kx", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKxKernelApp::SetupModeOf(c.machine, c.user, c.path), c.mode) << c.path << ' ' << c.machine << c.user;
}

TEST_F(KernelApp, SetupModeBuildsNothingAndClearsBothValuesOnExit)
{
    for (int mode : {1, 2}) {
        for (bool machineKey : {true, false}) {
            // Only one of the two keys gets the value in each pass, which shows that either is
            // enough to enter set-up mode and that both read 0 after the exit.
            WriteRegistryDword(machineKey ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                               machineKey ? kMachineInstallKey : kUserInstallKey, kSetupInProcessValue, mode);
            ASSERT_TRUE(Start());
            EXPECT_EQ(app->SetupMode(), mode);
            EXPECT_EQ(ThePreferences(), nullptr);
            EXPECT_EQ(TheCutterLibrary, nullptr);
            // Covers both modes in one comparison: mode 1 must have stored today's date, mode 2
            // must not have.
            EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kSetupSettings, kSetupDateValue) == TodayDate(), mode == 1);
            Stop();
            EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kMachineInstallKey, kSetupInProcessValue), 0);
            EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kUserInstallKey, kSetupInProcessValue), 0);
            // Without this, the date stored by the last pass in mode 1 would still be there in
            // mode 2 and make the comparison above true.
            RegDeleteTree(HKEY_LOCAL_MACHINE, kSetupSettings);
        }
    }
}

TEST_F(KernelApp, SetupModeRemovesOnlyOurOwnProjectAssociation)
{
    WriteRegistryDword(HKEY_CURRENT_USER, kUserInstallKey, kSetupInProcessValue, 2);
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, ".kxj", key), RegError::Ok);
    // The extension belongs to another program here, so mode 2 must leave everything alone, even
    // the Kx.Document key.
    RegSetString(key, "", "Other.Viewer");
    RegCreateKey(HKEY_CLASSES_ROOT, ".kxj\\OpenWithProgids", key);
    RegCreateKey(HKEY_CLASSES_ROOT, "Other.Viewer\\shell", key);
    RegCreateKey(HKEY_CLASSES_ROOT, "Kx.Document\\DefaultIcon", key);
    ASSERT_TRUE(Start());
    Stop();
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, ".kxj\\OpenWithProgids", key), RegError::Ok);
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "Other.Viewer\\shell", key), RegError::Ok);
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "Kx.Document", key), RegError::Ok);

    RegOpenKey(HKEY_CLASSES_ROOT, ".kxj", key);
    // Now the extension names our own class, in lower case to show that the comparison ignores
    // case. The .kxj and Kx.Document keys must both go, while the other program's key stays.
    RegSetString(key, "", "kx.document");
    // The first exit cleared the value, so the mode has to be stored again for the second start.
    WriteRegistryDword(HKEY_CURRENT_USER, kUserInstallKey, kSetupInProcessValue, 2);
    ASSERT_TRUE(Start());
    Stop();
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, ".kxj", key), RegError::NotFound);
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "Kx.Document", key), RegError::NotFound);
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "Other.Viewer\\shell", key), RegError::Ok);
}

TEST_F(KernelApp, FirstStartWithoutOlderVersionAsksNothing)
{
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Asked559());
    // Nothing was stored before, so the start writes today as the set-up date and takes the same
    // date for the settings.
    const int setupDate = ReadDword(HKEY_LOCAL_MACHINE, kSetupSettings, kSetupDateValue);
    EXPECT_EQ(setupDate, TodayDate());
    EXPECT_EQ(KernelProfile().GetInt("General", kSettingsDateValue, 0), setupDate);
    ASSERT_NE(ThePreferences(), nullptr);
    ASSERT_NE(TheCutterLibrary, nullptr);
    EXPECT_EQ(TheCutterLibrary->GetFolder(), folders.drivers());
    EXPECT_EQ(TheCutterLibrary->GetCount(), 0); // read later, by the project object
    EXPECT_FALSE(app->ShowInitialSettings);
    Stop();
    EXPECT_EQ(ThePreferences(), nullptr);
    EXPECT_EQ(TheCutterLibrary, nullptr);
}

TEST_F(KernelApp, MissingLocationsAreNamedWhenTheyAreMade)
{
    const std::string data = (folders.dir / "gone" / "data").string() + "/";
    const std::string temp = (folders.dir / "gone" / "temp").string() + "/";
    KernelProfile().WriteString("Preferences File Locations", "DataLocation", data);
    KernelProfile().WriteString("Preferences File Locations", "TempLocation", temp);
    ASSERT_TRUE(Start());
    // The list is kept in a variable so that begin, end and the box found all refer to one
    // container.
    const auto shown = ui.shown();
    // Found by the beginning of its text, because the names of the folders follow the message.
    const auto box = std::find_if(shown.begin(), shown.end(),
                                  [](const auto& b) { return b.text.rfind(LoadStr(427), 0) == 0; });
    ASSERT_NE(box, shown.end());
    EXPECT_EQ(box->text, LoadStr(427) + "\n\n" + data + "\n" + temp);
    EXPECT_TRUE(std::filesystem::is_directory(data));
    EXPECT_TRUE(std::filesystem::is_directory(temp));
    Stop();

    // Made once, they are not named again.
    const std::size_t before = ui.shown().size();
    ASSERT_TRUE(Start());
    EXPECT_EQ(ui.shown().size(), before);
}

// A first start makes the program's own default folders without a word:
// nothing there is the user's to know about.
TEST_F(KernelApp, TheDefaultFoldersAreMadeQuietly)
{
    const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/korvantix/";
    const std::string temp = (folders.dir / "tmp").string();
    // Points TMPDIR at the folder stored as TempLocation below, which makes that location the
    // default one.
    kxtest::ScopedEnvironment tmpdir("TMPDIR", temp);
    KernelProfile().WriteString("Preferences File Locations", "DataLocation", data);
    KernelProfile().WriteString("Preferences File Locations", "DriversLocation", data + "drivers/");
    KernelProfile().WriteString("Preferences File Locations", "TempLocation", temp + "/");
    // The folder must not exist yet, or the start would have nothing to make and the test would
    // prove nothing.
    ASSERT_FALSE(std::filesystem::exists(data));
    ASSERT_TRUE(Start());
    for (const auto& box : ui.shown())
        EXPECT_EQ(box.text.find(LoadStr(427)), std::string::npos) << box.text;
    EXPECT_TRUE(std::filesystem::is_directory(data + "drivers/"));
    EXPECT_TRUE(std::filesystem::is_directory(temp));
}

// The dates read at start-up: which set-up date stands afterwards, which
// settings date, and whether the user is asked about older settings.
TEST_F(KernelApp, DatesOfStartUp)
{
    struct Case {
        int setupDate;       // 0: none stored
        int settingsDate;    // 0: none stored
        int setupAfter;      // -1: today
        int settingsAfter;   // -1: today
        bool asked;
    };
    // Dates are numbers of the form yyyymmdd, so comparing them as integers follows the calendar.
    // Settings from 20230101 are older than a set-up of 20240101: the user is asked and the
    // settings date moves up to 20240101. Settings from 20250101 are newer, and both dates stay.
    // With no set-up date, or one out of range such as 18991231, both become today, and the
    // question comes only if a settings date was stored.
    const Case cases[] = {
        {20240101, 20240101, 20240101, 20240101, false},
        {20240101, 20250101, 20240101, 20250101, false},
        {20240101, 20230101, 20240101, 20240101, true},
        // a settings date out of range becomes the day before the set-up
        {20240101, 19000101, 20240101, 20240101, true},
        // 2038 and later are ordinary dates here
        {20400101, 20400101, 20400101, 20400101, false},
        {99991231, 99991231, 99991231, 99991231, false},
        {0, 20230101, -1, -1, true},
        {18991231, 0, -1, -1, false},
    };
    for (const Case& c : cases) {
        // Removes the dates the previous case left behind; otherwise a 0 in the table would not
        // mean that none is stored.
        RegDeleteTree(HKEY_LOCAL_MACHINE, kSetupSettings);
        RegDeleteTree(HKEY_CURRENT_USER, std::string(kKernelProfileKey) + "\\General");
        if (c.setupDate)
            WriteRegistryDword(HKEY_LOCAL_MACHINE, kSetupSettings, kSetupDateValue, c.setupDate);
        if (c.settingsDate)
            KernelProfile().WriteInt("General", kSettingsDateValue, c.settingsDate);
        // A new user interface for each case, so its list holds only the boxes of this start.
        kxtest::ScriptedUserInterface answers;
        ASSERT_TRUE(Start());
        Stop();
        const int today = TodayDate();
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kSetupSettings, kSetupDateValue),
                  c.setupAfter < 0 ? today : c.setupAfter) << c.setupDate << ' ' << c.settingsDate;
        EXPECT_EQ(KernelProfile().GetInt("General", kSettingsDateValue, 0),
                  c.settingsAfter < 0 ? today : c.settingsAfter) << c.setupDate << ' ' << c.settingsDate;
        bool asked = false;
        for (const auto& box : answers.shown())
            asked = asked || box.text == LoadStr(559);
        EXPECT_EQ(asked, c.asked) << c.setupDate << ' ' << c.settingsDate;
    }
}

TEST_F(KernelApp, OlderSettingsKeptOrDeclined)
{
    WriteRegistryDword(HKEY_LOCAL_MACHINE, kSetupSettings, kSetupDateValue, 20240101);
    // A year older than the set-up date, which is what brings up the question about older
    // settings.
    KernelProfile().WriteInt("General", kSettingsDateValue, 20230101);
    KernelProfile().WriteString("Preferences File Locations", "DataLocation", "/nowhere/else/");

    ui.answer(kButtonNo);
    ASSERT_TRUE(Start());
    // After No the initial settings are to be shown, and the stored location stays as it was.
    EXPECT_TRUE(app->ShowInitialSettings);
    EXPECT_EQ(ThePreferences()->GetDataLocation(), "/nowhere/else/");
    Stop();

    // The first start moved the settings date up to the set-up date, so the older date has to be
    // stored again for the question to return.
    KernelProfile().WriteInt("General", kSettingsDateValue, 20230101);
    ui.answer(kButtonYes);
    ASSERT_TRUE(Start());
    EXPECT_FALSE(app->ShowInitialSettings);
    // Keeping the old settings resets the file locations to their defaults.
    EXPECT_EQ(ThePreferences()->GetDataLocation(), std::string(std::getenv("XDG_DATA_HOME")) + "/korvantix/");
    EXPECT_EQ(KernelProfile().GetInt("General", kSettingsDateValue, 0), 20240101);
}

TEST_F(KernelApp, SetupDateThatCannotBeWrittenFailsTheStart)
{
    // A store folder that is a file takes no write.
    const std::filesystem::path file = folders.dir / "store";
    kxtest::WriteFileBytes(file, "x");
    ::setenv("KX_REGISTRY_DIR", file.c_str(), 1);
    // Drops what was already read from the old store, so that the next access goes to the new
    // path.
    ResetRegistryCache();
    EXPECT_FALSE(Start());
    EXPECT_EQ(ThePreferences(), nullptr);
    // ExitInstance has to cope with a start that failed before the preferences existed.
    Stop();
    EXPECT_EQ(ThePreferences(), nullptr);
    EXPECT_EQ(TheCutterLibrary, nullptr);
}

// ------------------------------------------------------ older settings

class ImportOlderSettings : public KernelApp {
protected:
    // Fixes the set-up date, so that the settings date after an import can be compared with
    // 20240101 instead of the current day.
    void SetUp() override
    {
        WriteRegistryDword(HKEY_LOCAL_MACHINE, kSetupSettings, kSetupDateValue, 20240101);
        oldDrivers = folders.dir / "olddrivers";
        std::filesystem::create_directories(oldDrivers);
    }

    // The keys are created without values; the version is taken from the key's name alone.
    void AddVersions(std::initializer_list<const char*> names)
    {
        RegKey key;
        for (const char* name : names)
            RegCreateKey(HKEY_LOCAL_MACHINE, std::string(kVersionsKey) + "\\" + name, key);
    }

    // Writes under the older program's key. The import has to carry values from there to
    // kKernelProfileKey, where NewSection looks.
    void OldValue(const std::string& section, const std::string& name, const std::string& text)
    {
        RegKey key;
        RegCreateKey(HKEY_CURRENT_USER, "Software\\Morvelle\\KxKernel\\" + section, key);
        RegSetString(key, name, text);
    }

    void OldDword(const std::string& section, const std::string& name, int value)
    {
        WriteRegistryDword(HKEY_CURRENT_USER, "Software\\Morvelle\\KxKernel\\" + section, name, value);
    }

    // RegOpenKey does not create a missing key, so the question leaves the profile as it is.
    bool NewSection(const std::string& section)
    {
        RegKey key;
        return RegOpenKey(HKEY_CURRENT_USER, std::string(kKernelProfileKey) + "\\" + section, key) == RegError::Ok;
    }

    void WriteTool(const std::string& file, const std::string& text)
    {
        kxtest::WriteFileBytes(oldDrivers / file, text);
    }

    std::filesystem::path oldDrivers;
};

TEST_F(ImportOlderSettings, HighestOlderVersionIsTakenWithSectionsAndLibraryFiles)
{
    // 4.5 is the highest version below 5.0, which does not count as older. The listing is out of
    // order, so taking the last or the first entry would give the wrong one.
    AddVersions({"3.2", "4.5", "4.1", "5.0"});
    // A value in each section makes it exist in the old settings. "Unlisted" is there to show that
    // sections the import does not know are left behind.
    for (const char* section : {"Preferences Colors", "Part0 View0", "Part0 Operation0", "Part0 Operation1",
                                "Part0 Operation2", "Part0 Operation3", "Unlisted"})
        OldValue(section, "Marker", section);
    // Three operations means 0 to 2. Operation 3 lies beyond the count, so neither its section nor
    // its cutter file "Flat 6mm.ctr" may be imported, although both exist.
    OldDword("Part0", "NumberOfOperations", 3);
    OldValue("Part0", "Machine", "Old mill");
    // IsInch is true for a Unit of 1, which lets the test see the imported value in the live
    // preferences as well as in the profile.
    OldDword("Preferences General", "Unit", 1);
    // The section with the version in its name has to win. The plain one below points to a folder
    // that would yield no files.
    OldValue("Preferences File Locations v4.5", "DriversLocation", oldDrivers.string());
    OldValue("Preferences File Locations", "DriversLocation", "/wrong/folder");
    OldValue("Part0 Operation0", "Cutter", "Ball nose, radius 3 = diameter 6 mm");
    OldValue("Part0 Operation1", "Cutter", "Flat end mill, diameter 3 mm");
    // A cutter that no file provides must not stop the import: this operation's section is still
    // copied.
    OldValue("Part0 Operation2", "Cutter", "Not in the library");
    OldValue("Part0 Operation3", "Cutter", "Flat end mill, diameter 6 mm");
    for (const std::string name : {"Ball 6mm.ctr", "Flat 3mm.ctr", "Flat 6mm.ctr", "Generic 3-axis.mch",
                                   "Generic G-code.ppr"})
        std::filesystem::copy_file(std::filesystem::path(KX_SOURCE_DIR) / "drivers" / name, oldDrivers / name);
    std::filesystem::rename(oldDrivers / "Generic 3-axis.mch", oldDrivers / "mill.mch");
    std::string mill = kxtest::ReadFileBytes(oldDrivers / "mill.mch");
    // The machine is found by the name in its file, not by the file title.
    const auto at = mill.find("Name = ");
    ASSERT_NE(at, std::string::npos);
    // Replaces the text from "Name = " to the end of that line, so the name in the file matches
    // the machine of Part0 while the title "mill" does not.
    mill.replace(at, mill.find('\n', at) - at, "Name = Old mill");
    kxtest::WriteFileBytes(oldDrivers / "mill.mch", mill);
    // The imported files go to the user's drivers folder, not the program's.
    const std::filesystem::path drivers = folders.registry.folder() / "data-home/korvantix/drivers/";
    std::filesystem::create_directories(drivers);
    // A file with the same name as one to be imported; its bytes must still be "kept" afterwards.
    kxtest::WriteFileBytes(drivers / "Flat 3mm.ctr", "kept");

    ui.answer(kButtonYes);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Asked559());
    for (const char* section : {"Preferences Colors", "Part0 View0", "Part0 Operation0", "Part0 Operation2"})
        EXPECT_TRUE(NewSection(section)) << section;
    EXPECT_FALSE(NewSection("Part0 Operation3"));
    EXPECT_FALSE(NewSection("Unlisted"));
    // The imported preferences are the ones in use, not overwritten by
    // defaults.
    EXPECT_TRUE(ThePreferences()->IsInch());
    EXPECT_EQ(KernelProfile().GetInt("Preferences General", "Unit", 0), 1);

    EXPECT_EQ(ThePreferences()->GetDriversLocation(), drivers.string());
    EXPECT_TRUE(std::filesystem::exists(drivers / "mill.mch"));
    EXPECT_TRUE(std::filesystem::exists(drivers / "Generic G-code.ppr"));
    EXPECT_TRUE(std::filesystem::exists(drivers / "Ball 6mm.ctr"));
    EXPECT_EQ(kxtest::ReadFileBytes(drivers / "Flat 3mm.ctr"), "kept");
    EXPECT_FALSE(std::filesystem::exists(drivers / "Flat 6mm.ctr"));
    EXPECT_EQ(KernelProfile().GetInt("General", kSettingsDateValue, 0), 20240101);
}

TEST_F(ImportOlderSettings, ExistingLibraryFileIsLeftUnchanged)
{
    AddVersions({"4.5"});
    OldDword("Part0", "NumberOfOperations", 1);
    OldValue("Part0", "Machine", "Generic 3-axis machine");
    OldValue("Preferences File Locations v4.5", "DriversLocation", oldDrivers.string());
    OldValue("Part0 Operation0", "Cutter", "Ball nose, radius 3 = diameter 6 mm");
    for (const std::string name : {"Ball 6mm.ctr", "Generic 3-axis.mch", "Generic G-code.ppr"})
        std::filesystem::copy_file(std::filesystem::path(KX_SOURCE_DIR) / "drivers" / name, oldDrivers / name);
    const std::filesystem::path newDrivers = folders.registry.folder() / "data-home/korvantix/drivers/";
    std::filesystem::create_directories(newDrivers);
    // Takes the file name of the machine that is to be imported, with other contents. It must
    // survive byte for byte, and the cutter file must still be copied, so one existing file does
    // not end the import.
    kxtest::WriteFileBytes(newDrivers / "Generic 3-axis.mch", "mine");
    ui.answer(kButtonYes);
    ASSERT_TRUE(Start());
    EXPECT_EQ(kxtest::ReadFileBytes(newDrivers / "Generic 3-axis.mch"), "mine");
    EXPECT_TRUE(std::filesystem::exists(newDrivers / "Ball 6mm.ctr"));
}

TEST_F(ImportOlderSettings, NothingFromVersionsThatAreNotOlderOrEndInZero)
{
    // 5.0 alone is not older, 4.0 is older but ends in zero, and 5.5 and 6.1 are newer. None of
    // these lists offers a version to import from.
    for (auto versions : {std::initializer_list<const char*>{"5.0"}, {"4.0", "5.0"}, {"5.5", "5.0"}, {"6.1"}}) {
        // Clears the versions and the settings date of the previous pass, so that each list is
        // judged alone.
        RegDeleteTree(HKEY_LOCAL_MACHINE, kVersionsKey);
        RegDeleteTree(HKEY_CURRENT_USER, std::string(kKernelProfileKey) + "\\General");
        WriteRegistryDword(HKEY_LOCAL_MACHINE, kSetupSettings, kSetupDateValue, 20240101);
        AddVersions(versions);
        OldValue("Preferences Colors", "Marker", "old");
        kxtest::ScriptedUserInterface answers;
        // Were the question asked by mistake, this Yes would let the import run and the marker
        // would appear in the new profile.
        answers.answer(kButtonYes);
        ASSERT_TRUE(Start());
        EXPECT_TRUE(answers.shown().empty()) << *versions.begin();
        EXPECT_EQ(KernelProfile().GetString("Preferences Colors", "Marker", ""), "");
        EXPECT_EQ(KernelProfile().GetInt("General", kSettingsDateValue, 0), 20240101);
        Stop();
    }
}

TEST_F(ImportOlderSettings, DecliningCopiesNothingAndKeepsTheLocations)
{
    AddVersions({"4.5"});
    OldValue("Preferences Colors", "Marker", "old");
    ui.answer(kButtonNo);
    ASSERT_TRUE(Start());
    EXPECT_EQ(KernelProfile().GetString("Preferences Colors", "Marker", ""), "");
    EXPECT_TRUE(app->ShowInitialSettings);
    EXPECT_EQ(ThePreferences()->GetDriversLocation(), folders.drivers());
    // The settings date moves up to the set-up date even after No, so the next start no longer
    // finds the settings older than the set-up.
    EXPECT_EQ(KernelProfile().GetInt("General", kSettingsDateValue, 0), 20240101);
}

// ------------------------------------------------------------------ help

TEST_F(KernelApp, HelpBookOfTheLanguage)
{
    ASSERT_TRUE(Start());
    const std::string folder = folders.kernelFolder();
    struct Case {
        const char* language;
        std::string book;
    };
    // "English" with a capital gives the main book, while "english" is treated like any other
    // language, so the comparison is case-sensitive. A language with path parts in it must not
    // lead out of the folder and falls back to the main book. The path does not depend on the file
    // being there: the next test finds kx.htb missing in this same folder.
    const Case cases[] = {
        {"English", folder + "kx.htb"},
        {"german", folder + "lang/kxgerman.htb"},
        {"english", folder + "lang/kxenglish.htb"},
        {"../../etc", folder + "kx.htb"},
    };
    for (const Case& c : cases) {
        ThePreferences()->SetLanguage(c.language);
        EXPECT_EQ(app->HelpBookPath(), c.book) << c.language;
    }
}

TEST_F(KernelApp, MissingHelpBookIsExplained)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->ShowHelpTopic(nullptr, 2031), nullptr);
    const auto shown = ui.shown();
    // Exactly one box, which also shows that the plain start before it put up none.
    ASSERT_EQ(shown.size(), 1u);
    const auto& box = shown[0];
    EXPECT_EQ(box.caption, "Help Error");
    EXPECT_EQ(box.text, "There is a problem with the helpfile (" + folders.kernelFolder() +
                            "kx.htb)\nThe file could not be found.\n");
    // The mask leaves only the icon bits, so the button flags in the style do not matter.
    EXPECT_EQ(box.style & kMsgIconMask, unsigned{kMsgIconError});
}

// ------------------------------------------------------------ compact path

TEST(CompactPath, KeepsLeadingFoldersThatFit)
{
    const std::string path = "C:/Data/Projects/2011/Part.kxj";
    struct Case {
        std::size_t width; // texts narrower than this many characters fit
        const char* result;
    };
    // The file name is kept whole, and as many leading folders as fit stand before "..". At width
    // 28 the 28 characters of "C:/Data/Projects/../Part.kxj" do not fit, so the 19 of
    // "C:/Data/../Part.kxj" are used; at 29 the longer text fits, but the full 30 do not. At 14
    // even "C:/../Part.kxj" is too long, and the full path comes back unshortened.
    const Case cases[] = {
        {100, "C:/Data/Projects/2011/Part.kxj"},
        {std::string("C:/Data/../Part.kxj").size() + 1, "C:/Data/../Part.kxj"},
        {std::string("C:/Data/Projects/../Part.kxj").size(), "C:/Data/../Part.kxj"},
        {std::string("C:/Data/Projects/../Part.kxj").size() + 1, "C:/Data/Projects/../Part.kxj"},
        {std::string("C:/../Part.kxj").size() + 1, "C:/../Part.kxj"},
        {std::string("C:/../Part.kxj").size(), "C:/Data/Projects/2011/Part.kxj"},
        {3, "C:/Data/Projects/2011/Part.kxj"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompactPath(path, [&](const std::string& t) { return t.size() < c.width; }), c.result) << c.width;
    // Without a folder there is nothing to leave out, so the name comes back although nothing
    // fits.
    EXPECT_EQ(CompactPath("Part.kxj", [](const std::string&) { return false; }), "Part.kxj");
    // The root slash stays with the first folder: "/home/../Part.kxj" has 17 characters and fits
    // below 18, while "/home/u/../Part.kxj" with 19 does not.
    EXPECT_EQ(CompactPath("/home/u/a/b/Part.kxj", [](const std::string& t) { return t.size() < 18; }),
              "/home/../Part.kxj");
}

} // namespace
