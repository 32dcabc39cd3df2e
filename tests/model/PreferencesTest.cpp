/*
 * Checks how Preferences gets its values, keeps them and passes them on. Reload reads a store
 * reached through KernelProfile() and Save writes to it, so many tests prepare one side and look
 * at the other: they put raw values into the store and read the getters, or use the setters and
 * load a second object. The fixture gives each test its own temporary folder, registry and
 * scripted user interface. A second fixture adds a program folder with shipped driver files, which
 * has to look the same before and after a run.
 */
#include "model/Preferences.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

#include "common/RegistryHelpers.h"
#include "model/Cutter.h"
#include "model/Library_Cutter.h"
#include "model/Observers.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kx {
namespace {

// Goes into the scripted screen next to its size and comes back as the default position of both
// windows, so 4 is expected there for x and y.
constexpr int kFrame = 4;

// Members are built in the order of their declaration, so dir has to stay above kernel, whose
// first value is made from dir.path(). The kernel folder itself is not created here: tests that
// need it on disk make it themselves.
class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest() : kernel(dir.path().string() + "/kernel") { ui.setScreen({1920, 1080, kFrame}); }

    // Tests use this to put raw values into the store before Reload, or to see what was written,
    // without going through a Preferences object.
    const Profile& profile() { return KernelProfile(); }

    kxtest::TempDir dir;
    kxtest::ScopedRegistry registry;
    kxtest::ScriptedUserInterface ui;
    std::string kernel;
};

TEST_F(PreferencesTest, AFirstRunWritesTheLocationsAndCreatesTheFolders)
{
    // The user's projects and temporary files stay outside the program's
    // folder, which a clean build or an update replaces. An empty or
    // relative setting counts as none, as the desktop's rules ask.
    enum Setting { Absolute, Relative, None };
    // The three rows cover the three ways of XDG_DATA_HOME. A relative path and an empty one have
    // to lead to the same place, the folder below HOME.
    const struct {
        Setting dataHome;
        bool tmpdir;
    } cases[] = {{Absolute, true}, {Relative, false}, {None, false}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        const std::string root = dir.path().string() + "/case" + std::to_string(i);
        const std::string home = root + "/home";
        const std::string program = root + "/kernel";
        // With an absolute setting the folder is root/xdg/korvantix/. In the other two cases it is
        // root/home/.local/share/korvantix/, and "relative/xdg" appears nowhere in it.
        const std::string data =
            c.dataHome == Absolute ? root + "/xdg/korvantix/" : home + "/.local/share/korvantix/";
        const std::string temp = c.tmpdir ? root + "/tmp/" : "/tmp/";
        // A new registry for each case keeps the locations stored by the case before from being
        // found, which would make this no first run. The environment variables are set after it,
        // so theirs are the values in force when Reload runs.
        kxtest::ScopedRegistry fresh;
        kxtest::ScopedEnvironment homeFolder("HOME", home);
        kxtest::ScopedEnvironment dataHome(
            "XDG_DATA_HOME", c.dataHome == Absolute ? root + "/xdg" : c.dataHome == Relative ? "relative/xdg" : "");
        kxtest::ScopedEnvironment tmpdir("TMPDIR", c.tmpdir ? root + "/tmp" : "");

        Preferences prefs(program);
        // The temporary folder is expected as a new one just where TMPDIR names it; the fallback
        // /tmp/ belongs to the system.
        std::vector<std::string> made{data, data + "drivers/"};
        if (c.tmpdir)
            made.push_back(temp);
        // The program's own default folders are made, and none is reported.
        EXPECT_EQ(prefs.Reload(true), std::vector<std::string>());
        for (const std::string& folder : made)
            EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
        EXPECT_EQ(profile().GetString("Preferences File Locations", "DataLocation", ""), data);
        EXPECT_EQ(profile().GetString("Preferences File Locations", "DriversLocation", ""), data + "drivers/");
        EXPECT_EQ(profile().GetString("Preferences File Locations", "TempLocation", ""), temp);
        EXPECT_EQ(profile().GetString("Preferences File Locations", "NCFileLocation", ""), data);
        // Reload has written the locations to the store itself, so nothing is left to save.
        EXPECT_FALSE(prefs.IsModified());
        EXPECT_TRUE(prefs.Reload(true).empty()); // the folders are there now
        EXPECT_FALSE(std::filesystem::exists(program)) << "nothing is made in the program's folder";
    }
}

// The program's folder as an installation leaves it: its shipped drivers,
// folder and files without write permission.
class UserDrivers : public PreferencesTest {
protected:
    // Copies the three real driver files into the program folder of this test, so the later
    // comparisons work on the bytes that are shipped.
    UserDrivers()
    {
        namespace fs = std::filesystem;
        fs::create_directories(shipped);
        for (const char* name : {"Ball 6mm.ctr", "Generic 3-axis.mch", "Generic G-code.ppr"})
            fs::copy_file(kxtest::DataFile("../../drivers") / name, shipped / name);
    }
    // Runs before the base class destroys dir, so the folder is writable again by the time its
    // contents have to be removed.
    ~UserDrivers() override { MakeWritable(); }

    void MakeReadOnly()
    {
        namespace fs = std::filesystem;
        // Symbolic links are skipped because permissions() follows them: for a link whose target
        // is missing it would throw.
        for (const auto& entry : fs::directory_iterator(shipped))
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // The folder keeps its execute bits, as without them the files inside could not be opened
        // by an ordinary user even though they are readable.
        fs::permissions(shipped, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }
    // Adds the owner's rights to the folder and leaves the other bits alone. The files stay
    // read-only, since deleting a file needs write permission on its folder and not on the file.
    void MakeWritable()
    {
        std::filesystem::permissions(shipped, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    }

    // Every entry of a folder with its bytes and mode bits: nothing of it
    // may change when the program runs (the tests run as root, for whom the
    // mode bits alone would not refuse a write).
    static std::vector<std::string> Snapshot(const std::filesystem::path& folder)
    {
        std::vector<std::string> entries;
        // With an error code a missing folder gives an empty list; the overload without one would
        // throw.
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
            // symlink_status looks at the link itself, so a link without a target still gets an
            // entry with a mode.
            const auto mode = static_cast<unsigned>(entry.symlink_status().permissions());
            entries.push_back(entry.path().lexically_relative(folder).string() + " " + std::to_string(mode) + " " +
                              kxtest::ReadFileBytes(entry.path()));
        }
        // Directory iteration has no fixed order, so two lists can be compared only once they are
        // sorted.
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // Lists the plain names of one folder level, sorted. A missing folder and an empty one both
    // give an empty list, which the case with the user's own preference relies on.
    static std::vector<std::string> Names(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Can be made from kernel here, because the base class is complete before this member gets its
    // value.
    std::filesystem::path shipped = std::filesystem::path(kernel) / "drivers";
};

// Decides when the shipped drivers are copied: the user's folder is missing, empty or holds no
// library file. One library file of the user's is enough to stop the copy, and so is a drivers
// location already in the store. In each case the program folder must keep its content and modes.
TEST_F(UserDrivers, AFirstRunCopiesTheUserDriversIntoTheUsersFolderOnly)
{
    namespace fs = std::filesystem;
    const std::vector<std::string> all{"Ball 6mm.ctr", "Generic 3-axis.mch", "Generic G-code.ppr"};
    // The state of the drivers folder before Reload. UserLanguageCutter has a language name after
    // the .ctr extension and must still count as a library file.
    enum Before { Missing, Empty, OtherFile, UserLibrary, UserLanguageCutter, OwnPreference };
    const struct {
        Before before;
        std::vector<std::string> files; // in the drivers folder in use afterwards
    } cases[] = {
        {Missing, all},
        {Empty, all},
        {OtherFile, {"Ball 6mm.ctr", "Generic 3-axis.mch", "Generic G-code.ppr", "notes.txt"}},
        // A library file of the user's: the folder is in use, nothing is added.
        {UserLibrary, {"Ball 6mm.ctr"}},
        {UserLanguageCutter, {"Kugel.ctr.German"}},
        // A drivers folder the preferences name is kept as it is.
        {OwnPreference, {}},
    };
    MakeReadOnly();
    // Has to follow MakeReadOnly, since the snapshot holds the mode bits and would differ from the
    // later ones otherwise.
    const std::vector<std::string> program = Snapshot(kernel);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        kxtest::ScopedRegistry fresh;
        const std::string userDrivers = fresh.folder().string() + "/data-home/korvantix/drivers/";
        const std::string own = dir.path().string() + "/own" + std::to_string(i) + "/";
        // In the Missing case Reload has to create the folder itself. With OwnPreference it must
        // not appear at all, which is checked at the end of the loop.
        if (c.before != Missing && c.before != OwnPreference)
            fs::create_directories(userDrivers);
        if (c.before == OtherFile)
            kxtest::WriteFileBytes(userDrivers + "notes.txt", "mine");
        if (c.before == UserLibrary)
            kxtest::WriteFileBytes(userDrivers + "Ball 6mm.ctr", "mine");
        if (c.before == UserLanguageCutter)
            kxtest::WriteFileBytes(userDrivers + "Kugel.ctr.German", "mine");
        // The location must be in the store before Reload, or that would take the default folder
        // and fill it.
        if (c.before == OwnPreference)
            profile().WriteString("Preferences File Locations", "DriversLocation", own);

        Preferences prefs(kernel);
        prefs.Reload(true);
        const std::string inUse = c.before == OwnPreference ? own : userDrivers;
        EXPECT_EQ(prefs.GetDriversLocation(), inUse);
        EXPECT_EQ(Names(inUse), c.files);
        const bool usersOwn = c.before == UserLibrary || c.before == UserLanguageCutter;
        for (const std::string& name : c.files) {
            // Files put there by the test hold the text "mine", so a shipped file of the same name
            // copied over them would be noticed: Ball 6mm.ctr exists on both sides in the
            // UserLibrary case. The remaining files must match the shipped bytes.
            const std::string expected =
                usersOwn || name == "notes.txt" ? "mine" : kxtest::ReadFileBytes(shipped / name);
            EXPECT_EQ(kxtest::ReadFileBytes(inUse + name), expected) << name;
        }
        if (c.before == OwnPreference) {
            EXPECT_FALSE(fs::exists(userDrivers));
        }
        EXPECT_TRUE(ui.shown().empty());
        EXPECT_EQ(Snapshot(kernel), program);
    }
}

// One unreadable file must not stop the copy: the other three arrive, and the user gets a single
// message with the path of the failed file and the system's reason.
TEST_F(UserDrivers, AShippedFileThatCannotBeReadIsNamedAndTheOthersAreCopied)
{
    namespace fs = std::filesystem;
    // The link points to a file that does not exist, so opening it fails even for root, whom
    // missing read permission would not stop. It has to be made before the folder becomes
    // read-only.
    fs::create_symlink(dir.path() / "gone.ctr", shipped / "Lost.ctr");
    MakeReadOnly();
    Preferences prefs(kernel);
    prefs.Reload(true);
    const std::string userDrivers = registry.folder().string() + "/data-home/korvantix/drivers/";
    EXPECT_EQ(Names(userDrivers), (std::vector<std::string>{"Ball 6mm.ctr", "Generic 3-axis.mch",
                                                            "Generic G-code.ppr"}));
    // ASSERT stops the test when nothing was shown, as the next lines read the first message.
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find((shipped / "Lost.ctr").string()), std::string::npos) << ui.shown()[0].text;
    EXPECT_NE(ui.shown()[0].text.find("No such file"), std::string::npos) << ui.shown()[0].text;
}

// Follows the drivers location into a library: the cutter is added through the path that
// Preferences gives and has to end up as Mine.ctr in the user's folder, with the program folder
// untouched.
TEST_F(UserDrivers, ANewCutterIsSavedInTheUsersFolder)
{
    MakeReadOnly();
    const std::vector<std::string> program = Snapshot(kernel);
    Preferences prefs(kernel);
    prefs.Reload(true);
    Library_Cutter cutters(prefs.GetDriversLocation(), "nameless cutter", "", prefs);
    ASSERT_FALSE(cutters.Load());
    auto* cutter = new Cutter();
    cutter->SetName("Mine");
    ASSERT_TRUE(cutters.Add(cutter, "Mine"));
    const std::string userDrivers = registry.folder().string() + "/data-home/korvantix/drivers/";
    EXPECT_NE(kxtest::ReadFileBytes(userDrivers + "Mine.ctr").find("Mine"), std::string::npos);
    EXPECT_EQ(Snapshot(kernel), program);
}

TEST_F(PreferencesTest, AnEmptyStoreGivesEveryDefault)
{
    Preferences prefs(kernel);
    // The first run was tested with true; here and in most tests below the argument is false, and
    // the values read from the store are what matters.
    prefs.Reload(false);
    // long long holds each flag, number and colour in the table, so one loop can compare them and
    // name the key that fails.
    struct Case {
        const char* key;
        long long got;
        long long expected;
    };
    const Case cases[] = {
        {"Unit", prefs.IsInch(), 0},
        {"COM_BaudRate", prefs.GetComSettings().baudRate, 9600},
        {"COM_FlowControl", prefs.GetComSettings().flowControl, 0},
        {"COM_ByteSize", prefs.GetComSettings().byteSize, 8},
        {"COM_Parity", prefs.GetComSettings().parity, 0},
        {"COM_StopBits", prefs.GetComSettings().stopBits, 0},
        {"DialogStartPositionX", prefs.GetDialogStartPositionX(), kFrame},
        {"DialogStartPositionY", prefs.GetDialogStartPositionY(), kFrame},
        {"GeomInfoPositionX", prefs.GetGeomInfoPositionX(), kFrame},
        {"GeomInfoPositionY", prefs.GetGeomInfoPositionY(), kFrame},
        {"GeomInfoOnStartup", prefs.GetGeomInfoOnStartup(), 0},
        {"GeomInfoPage", prefs.GetGeomInfoPage(), 3},
        {"RememberLastDirectory", prefs.GetRememberLastDirectory(), 0},
        {"UseDataDirForNC", prefs.GetUseDataDirForNC(), 1},
        {"ColorBackground", prefs.GetColorBackground(), 0xFFFFFF},
        {"ColorTitle", prefs.GetColorTitle(), 0},
        {"ColorOrientator", prefs.GetColorOrientator(), 0x40E040},
        {"ColorWorkingArea", prefs.GetColorWorkingArea(), 0x808000},
        {"ColorGeometryWireframe", prefs.GetColorGeometryWireframe(), 0x404040},
        {"ColorGeometryRendered", prefs.GetColorGeometryRendered(), 0xE6B478},
        {"ColorGeometryPoints", prefs.GetColorGeometryPoints(), 0},
        {"ColorSegment", prefs.GetColorSegment(), 0x0080FF},
        {"ColorOriginOrientator", prefs.GetColorOriginOrientator(), 0xE06038},
        {"ColorZGrid4", prefs.GetZGridColors()[3], 0xA00000},
        {"ColorZGridRendered2", prefs.GetZGridRenderedColors()[1], 0x00E0E0},
        {"ColorToolpath1", prefs.GetToolpathColors()[0], 0x0000FF},
        {"ColorToolpath3 copy", prefs.GetToolpathColorsCopy()[2], 0x0000C0},
        {"ColorToolpathReduced3", prefs.GetToolpathReducedColors()[2], 0xC000C0},
        {"ColorSimulation4", prefs.GetSimulationColors()[3], 0x4080A0},
        {"ColorSubsegment2", prefs.GetSubsegmentColors()[1], 0x00D800},
        {"UseFog", prefs.GetUseFog(), 1},
        {"WizardBlockSizeMethod", prefs.GetWizardBlockSizeMethod(), 0},
        {"QuickDynamicDrawing", prefs.GetQuickDynamicDrawing(), 1},
        {"DynamicDrawingValue", prefs.GetDynamicDrawingValue(), 100000},
        {"ThreadPriority", prefs.GetThreadPriority(), 0},
        {"ShowWizard", prefs.GetShowWizard(), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.key;
    // These are doubles and stay out of the table, where a fraction would be cut off by the
    // conversion.
    EXPECT_EQ(prefs.GetWizardFloatingSizeX(), 25.0);
    EXPECT_EQ(prefs.GetWizardFloatingSizeY(), 10.0);
    EXPECT_EQ(prefs.GetWizardFixedSizeX(), 0.0);
    EXPECT_EQ(prefs.GetLanguage(), "English");
    EXPECT_EQ(prefs.GetNCOutputDevice(), "None");
    EXPECT_EQ(prefs.GetSerialPortPaths(), (SerialPortPaths{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"}));
    EXPECT_EQ(prefs.GetNCOutputMachineName(), "");
    EXPECT_EQ(prefs.GetProgramLocation(), "");
    // With nothing stored, the last directory and the current NC folder both fall back to the data
    // location.
    EXPECT_EQ(prefs.GetLastDirectory(), prefs.GetDataLocation());
    EXPECT_EQ(prefs.GetCurrentNCFolder(), prefs.GetDataLocation());
    EXPECT_EQ(prefs.GetDataLocation(), std::string(std::getenv("XDG_DATA_HOME")) + "/korvantix/");
    EXPECT_EQ(prefs.GetLastCustomWizardName(), "");
    EXPECT_EQ(prefs.GetUnitFactor(), 1.0);
}

TEST_F(PreferencesTest, PositionsStayUnsetWithoutAScreen)
{
    // An empty screen description gives nothing to derive a position from, so the marker value has
    // to remain instead of a number like 0 that would look like a real position.
    ui.setScreen({});
    Preferences prefs(kernel);
    prefs.Reload(false);
    EXPECT_EQ(prefs.GetDialogStartPositionX(), Preferences::kUnsetPosition);
    EXPECT_EQ(prefs.GetGeomInfoPositionY(), Preferences::kUnsetPosition);
}

// The stored number is compared with 1 and not just tested for being nonzero: 2 and -1 mean mm.
// The unit then decides decimals, format and unit text together, 4 places for inch and 2 for mm.
TEST_F(PreferencesTest, OnlyOneMeansInch)
{
    struct Case {
        int stored;
        bool inch;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{-1, false}}) {
        profile().WriteInt("Preferences General", "Unit", c.stored);
        Preferences prefs(kernel);
        prefs.Reload(false);
        EXPECT_EQ(prefs.IsInch(), c.inch) << c.stored;
        EXPECT_EQ(prefs.GetDecimals(), c.inch ? 4 : 2);
        EXPECT_EQ(prefs.GetFormatString(), c.inch ? "%.4f" : "%.2f");
        EXPECT_EQ(prefs.GetUnitString(), c.inch ? "inch" : "mm");
    }
}

// The default sizes depend on the unit: 25.4 by 12.7 with inch stored, against 25 by 10 without.
// The unit therefore has to be known before the defaults are chosen.
TEST_F(PreferencesTest, InchWithoutStoredWizardSizes)
{
    profile().WriteInt("Preferences General", "Unit", 1);
    Preferences prefs(kernel);
    prefs.Reload(false);
    EXPECT_DOUBLE_EQ(prefs.GetWizardFloatingSizeX(), 25.4);
    EXPECT_DOUBLE_EQ(prefs.GetWizardFloatingSizeY(), 12.7);
    EXPECT_DOUBLE_EQ(prefs.GetUnitFactor(), 1.0 / 25.4);
}

// A stored language counts when a folder named resourcekernel plus that language exists below
// lang; otherwise English is used. The name is case-sensitive, and a text with path parts in it is
// turned down.
TEST_F(PreferencesTest, OnlyALanguageWithAModuleIsKept)
{
    std::filesystem::create_directories(kernel + "/lang/resourcekernelDeutsch");
    // This module lies beside the executable and not in the kernel folder, so Nederlands is found
    // just in the row that sets the executable folder.
    std::filesystem::create_directories(dir.path() / "app" / "lang" / "resourcekernelNederlands");
    struct Case {
        const char* stored;
        const char* executableFolder;
        const char* expected;
    };
    const Case cases[] = {
        {"Deutsch", nullptr, "Deutsch"},
        {"Klingon", nullptr, "English"},
        {"english", nullptr, "English"},
        {"Deutsch/../Deutsch", nullptr, "English"},
        {"../lang/resourcekernelDeutsch", nullptr, "English"},
        {"Nederlands", nullptr, "English"},
        {"Nederlands", "app", "Nederlands"},
    };
    for (const auto& c : cases) {
        profile().WriteString("Preferences General", "Language", c.stored);
        Preferences prefs(kernel);
        // Must come before Reload, because the language is checked against the module folders
        // while loading.
        if (c.executableFolder)
            prefs.SetExecutableFolder((dir.path() / c.executableFolder).string());
        prefs.Reload(false);
        EXPECT_EQ(prefs.GetLanguage(), c.expected) << c.stored;
    }
}

// Sets each group to values unlike its defaults, saves, and reads them with a second object.
// Neighbouring colours get consecutive numbers, so two swapped entries would be seen.
TEST_F(PreferencesTest, EverySettingSurvivesSaveAndLoad)
{
    // Without this folder the stored Deutsch would be replaced by English on loading.
    std::filesystem::create_directories(kernel + "/lang/resourcekernelDeutsch");
    Preferences prefs(kernel);
    prefs.Reload(false);
    // The four folders are given without a final separator and come back with one, such as /d as
    // /d/. The program is a file, and its path stays as it is.
    ASSERT_TRUE(prefs.SetFileLocations(dir.path().string() + "/d", dir.path().string() + "/v",
                                       dir.path().string() + "/t", "/usr/bin/sender", dir.path().string() + "/nc",
                                       false));
    prefs.SetUnit(true);
    prefs.SetLanguage("Deutsch");
    prefs.SetNCOutputDevice("COM2");
    prefs.SetNCOutputMachineName("Mill \"A\"");
    prefs.SetComSettings({19200, 1, 7, 2, 1});
    // Ports 1 and 3 are changed, while 0 and 2 have to keep their default paths after loading.
    prefs.SetSerialPortPath(1, "/dev/ttyUSB0");
    prefs.SetSerialPortPath(3, "/dev/serial/by-id/usb-mill-if00");
    prefs.StoreDialogStartPosition(100, 200);
    prefs.SetGeomInfoWindow(300, 400, 1, true);
    prefs.SetUseDataDirForNC(false);
    prefs.SetViewColors(1, 2, 3, false);
    prefs.SetGeometryColors(4, 5, 6, 7, 8, 9);
    prefs.SetZGridColors(10, 11, 12, 13);
    prefs.SetZGridRenderedColors(14, 15, 16, 17);
    prefs.SetToolpathColors(18, 19, 20, 21);
    prefs.SetToolpathReducedColors(22, 23, 24, 25);
    prefs.SetSubsegmentColors(26, 27, 28, 29);
    // Chosen to expose rounding in the stored text: with six decimals 1e-7 would become 0.000000,
    // and 1.0 / 3.0 would not come back as the same double.
    prefs.SetWizardSizes(2, 1e-7, 0.1234567, 1.0 / 3.0, 123456.789);
    prefs.SetLastCustomWizardName("my wizard");
    prefs.SetDrawingOptions(false, 5000);
    prefs.SetThreadPriority(-2);
    prefs.SetShowWizard(false);
    EXPECT_TRUE(prefs.IsModified());
    prefs.Save();
    EXPECT_FALSE(prefs.IsModified());

    registry.reload();
    // A second object has none of the values set above, so what it returns must come from the
    // store.
    Preferences loaded(kernel);
    loaded.Reload(false);
    EXPECT_EQ(loaded.GetDataLocation(), dir.path().string() + "/d/");
    EXPECT_EQ(loaded.GetDriversLocation(), dir.path().string() + "/v/");
    EXPECT_EQ(loaded.GetTempLocation(), dir.path().string() + "/t/");
    EXPECT_EQ(loaded.GetNCFileLocation(), dir.path().string() + "/nc/");
    EXPECT_EQ(loaded.GetProgramLocation(), "/usr/bin/sender");
    EXPECT_TRUE(loaded.IsInch());
    EXPECT_EQ(loaded.GetLanguage(), "Deutsch");
    EXPECT_EQ(loaded.GetNCOutputDevice(), "COM2");
    EXPECT_EQ(loaded.GetNCOutputMachineName(), "Mill \"A\"");
    EXPECT_EQ(loaded.GetComSettings(), (ComSettings{19200, 1, 7, 2, 1}));
    EXPECT_EQ(loaded.GetSerialPortPaths(),
              (SerialPortPaths{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS2", "/dev/serial/by-id/usb-mill-if00"}));
    EXPECT_EQ(loaded.GetDialogStartPositionX(), 100);
    EXPECT_EQ(loaded.GetDialogStartPositionY(), 200);
    EXPECT_EQ(loaded.GetGeomInfoPositionX(), 300);
    EXPECT_EQ(loaded.GetGeomInfoPositionY(), 400);
    EXPECT_EQ(loaded.GetGeomInfoPage(), 1);
    EXPECT_TRUE(loaded.GetGeomInfoOnStartup());
    EXPECT_FALSE(loaded.GetUseDataDirForNC());
    EXPECT_EQ(loaded.GetColorBackground(), 1u);
    EXPECT_FALSE(loaded.GetUseFog());
    EXPECT_EQ(loaded.GetColorOriginOrientator(), 9u);
    EXPECT_EQ(loaded.GetZGridColors(), (Preferences::ColorTable{10, 11, 12, 13}));
    EXPECT_EQ(loaded.GetZGridRenderedColors(), (Preferences::ColorTable{14, 15, 16, 17}));
    EXPECT_EQ(loaded.GetToolpathColors(), (Preferences::ColorTable{18, 19, 20, 21}));
    // The same four colours are expected from both getters, though they were set once.
    EXPECT_EQ(loaded.GetToolpathColorsCopy(), (Preferences::ColorTable{18, 19, 20, 21}));
    EXPECT_EQ(loaded.GetToolpathReducedColors(), (Preferences::ColorTable{22, 23, 24, 25}));
    EXPECT_EQ(loaded.GetSubsegmentColors(), (Preferences::ColorTable{26, 27, 28, 29}));
    EXPECT_EQ(loaded.GetWizardBlockSizeMethod(), 2u);
    // Doubles come back exactly, small ones included.
    EXPECT_EQ(loaded.GetWizardFixedSizeX(), 1e-7);
    EXPECT_EQ(loaded.GetWizardFixedSizeY(), 0.1234567);
    EXPECT_EQ(loaded.GetWizardFloatingSizeX(), 1.0 / 3.0);
    EXPECT_EQ(loaded.GetWizardFloatingSizeY(), 123456.789);
    EXPECT_EQ(loaded.GetLastCustomWizardName(), "my wizard");
    EXPECT_FALSE(loaded.GetQuickDynamicDrawing());
    EXPECT_EQ(loaded.GetDynamicDrawingValue(), 5000);
    EXPECT_EQ(loaded.GetThreadPriority(), -2);
    EXPECT_FALSE(loaded.GetShowWizard());
}

// Sizes written with a fixed six decimals must still be read. A missing size gets its default,
// here 10, and so does a text that is no number, here 0.
TEST_F(PreferencesTest, OldSixDecimalSizesStillRead)
{
    profile().WriteInt("Preferences Wizard", "WizardBlockSizeMethod", 1);
    profile().WriteString("Preferences Wizard", "WizardFloatingSizeX", "12.500000");
    profile().WriteString("Preferences Wizard", "WizardFixedSizeY", "garbage");
    Preferences prefs(kernel);
    prefs.Reload(false);
    EXPECT_EQ(prefs.GetWizardFloatingSizeX(), 12.5);
    EXPECT_EQ(prefs.GetWizardFloatingSizeY(), 10.0);
    EXPECT_EQ(prefs.GetWizardFixedSizeY(), 0.0);
}

// The current folder belongs to the whole process, so the test keeps the old one and restores it
// at the end; later tests would otherwise run from a folder that is deleted with dir.
TEST_F(PreferencesTest, RememberedDirectoryBecomesTheCurrentFolder)
{
    const auto before = std::filesystem::current_path();
    std::filesystem::create_directories(dir.path() / "work");
    profile().WriteInt("Preferences General", "RememberLastDirectory", 1);
    profile().WriteString("Preferences General", "LastDirectory", (dir.path() / "work").string() + "/");
    Preferences prefs(kernel);
    prefs.Reload(false);
    EXPECT_EQ(std::filesystem::current_path(), dir.path() / "work");
    std::filesystem::current_path(dir.path());
    // Takes the folder the process is in now, not the one loaded before, and stores it with a
    // final separator.
    prefs.SaveLastDirectory();
    EXPECT_EQ(profile().GetString("Preferences General", "LastDirectory", ""), dir.path().string() + "/");
    std::filesystem::current_path(before);
}

// Writes its name and the call into a log shared by reference, so the order of calls across
// several observers can be compared as one list. The log must outlive the observers.
class RecordingObserver : public Observer_Preferences {
public:
    explicit RecordingObserver(std::string name, std::vector<std::string>& log, bool agree = true)
        : name_(std::move(name)), log_(log), agree_(agree)
    {
    }
    void ResetToolpaths() override { log_.push_back(name_ + " reset"); }
    void BeforeDriversChange() override { log_.push_back(name_ + " before"); }
    void AfterDriversChange() override { log_.push_back(name_ + " after"); }
    void LocationsChanged() override { log_.push_back(name_ + " locations"); }
    bool CanChangeDrivers() override
    {
        log_.push_back(name_ + " asked");
        return agree_;
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
    bool agree_;
};

// A change of drivers runs in rounds: each observer is asked, then each hears before, after and
// finally locations, in the order of registration. A single no ends it after the questions, before
// anything is stored.
TEST_F(PreferencesTest, ObserversAreToldInOrderAndAVetoChangesNothing)
{
    Preferences prefs(kernel);
    prefs.Reload(false);
    std::vector<std::string> log;
    RecordingObserver first("first", log), second("second", log);
    prefs.AddObserver(&first);
    prefs.AddObserver(&second);

    ASSERT_TRUE(prefs.SetFileLocations("/new/data", "/new/drivers", kernel, "", kernel + "/data", false));
    EXPECT_EQ(log, (std::vector<std::string>{"first asked", "second asked", "first before", "second before",
                                             "first after", "second after", "first locations", "second locations"}));
    EXPECT_EQ(prefs.GetDriversLocation(), "/new/drivers/");

    log.clear();
    RecordingObserver refusing("refusing", log, false);
    prefs.AddObserver(&refusing);
    // Clears the flag left by the successful change above; otherwise the check after the refusal
    // could not tell whether the refused call had raised it.
    prefs.Save();
    // Each folder and the program differ from the current values, so the getters below would show
    // a part stored before the refusal.
    EXPECT_FALSE(prefs.SetFileLocations("/other/data", "/other/drivers", "/other/temp", "p", "/other/nc", false));
    EXPECT_EQ(log, (std::vector<std::string>{"first asked", "second asked", "refusing asked"}));
    EXPECT_EQ(prefs.GetDriversLocation(), "/new/drivers/");
    EXPECT_EQ(prefs.GetDataLocation(), "/new/data/");
    EXPECT_EQ(prefs.GetTempLocation(), kernel + "/");
    EXPECT_EQ(prefs.GetProgramLocation(), "");
    EXPECT_FALSE(prefs.IsModified());

    // Unchanged drivers, but force: asked again.
    prefs.RemoveObserver(&refusing);
    log.clear();
    // The final true is what makes the observers hear about the same drivers folder again. Two
    // observers with three calls each give 6 entries, against 8 when the folders really changed.
    EXPECT_TRUE(prefs.SetFileLocations("/new/data/", "/new/drivers/", kernel + "/", "", kernel + "/data/", true));
    EXPECT_EQ(log.size(), 6u);
    prefs.RemoveObserver(&first);
    prefs.RemoveObserver(&second);
}

TEST_F(PreferencesTest, UnchangedLocationsAreNoChange)
{
    Preferences prefs(kernel);
    prefs.Reload(false);
    ASSERT_FALSE(prefs.IsModified());
    // The same folders, written with and without their separator.
    std::string data = prefs.GetDataLocation();
    data.pop_back();
    std::string temp = prefs.GetTempLocation();
    // A location of just "/" must keep its one character, since an empty folder is refused with an
    // exception.
    if (temp.size() > 1)
        temp.pop_back();
    std::string drivers = prefs.GetDriversLocation();
    drivers.pop_back();
    EXPECT_TRUE(prefs.SetFileLocations(data, drivers, temp, "", prefs.GetNCFileLocation(), false));
    EXPECT_FALSE(prefs.IsModified());
    // The empty data folder is refused before the drivers folder is touched, as the next check
    // shows.
    EXPECT_THROW(prefs.SetFileLocations("", "/x", "/y", "", "/z", false), std::invalid_argument);
    EXPECT_EQ(prefs.GetDriversLocation(), drivers + "/");
    EXPECT_TRUE(prefs.SetFileLocations(kernel + "/data", kernel + "/drivers", kernel, "", "/nc", false));
    EXPECT_TRUE(prefs.IsModified());
    EXPECT_EQ(prefs.GetCurrentNCFolder(), "/nc/");
}

// Setting the value already held must not raise the flag, as with the default colours passed here.
// SetGeomInfoWindow is the exception and raises it for equal values too.
TEST_F(PreferencesTest, SettersMarkModifiedOnlyOnChange)
{
    Preferences prefs(kernel);
    prefs.Reload(false);
    prefs.SetLanguage("English");
    prefs.SetThreadPriority(0);
    prefs.SetZGridColors(0xFF0000, 0xE00000, 0xC00000, 0xA00000);
    prefs.SetUnit(false);
    EXPECT_FALSE(prefs.IsModified());
    // The return value tells whether something changed: false for the defaults, true once 5
    // replaces 100000.
    EXPECT_FALSE(prefs.SetDrawingOptions(true, 100000));
    EXPECT_TRUE(prefs.SetDrawingOptions(true, 5));
    EXPECT_TRUE(prefs.IsModified());

    prefs.Save();
    prefs.SetLanguage("Deutsch");
    EXPECT_EQ(prefs.GetPreviousLanguage(), "English");
    EXPECT_TRUE(prefs.IsModified());
    prefs.Save();
    prefs.SetGeomInfoWindow(prefs.GetGeomInfoPositionX(), prefs.GetGeomInfoPositionY(), prefs.GetGeomInfoPage(),
                            prefs.GetGeomInfoOnStartup());
    EXPECT_TRUE(prefs.IsModified()); // always
}

// The number is formatted with the decimals asked for, then zeros at the end are dropped down to
// the places of the unit, 2 for mm and 4 for inch. So 1.5 with 4 decimals gives 1.50 in mm and
// 1.5000 in inch, while 1.2345 loses nothing.
TEST_F(PreferencesTest, FormatNumberDropsZerosBeyondTheUnit)
{
    Preferences prefs(kernel);
    prefs.Reload(false);
    struct Case {
        double value;
        int decimals;
        const char* mm;
        const char* inch;
    };
    // As a double, 1.005 lies slightly below that value, and plain printf rounding would give
    // 1.00, so the expected 1.01 needs a correction before formatting. Negative decimals give an
    // empty text.
    const Case cases[] = {
        {1.5, 4, "1.50", "1.5000"},   {1.2345, 4, "1.2345", "1.2345"}, {1.5, 2, "1.50", "1.50"},
        {2.0, 0, "2", "2"},           {1.005, 2, "1.01", "1.01"},      {7.25, 6, "7.25", "7.2500"},
        {1.5, -1, "", ""},
    };
    for (const auto& c : cases) {
        // The old text must be replaced, even by an empty one.
        std::string out = "old";
        prefs.SetUnit(false);
        prefs.FormatNumber(out, c.value, c.decimals);
        EXPECT_EQ(out, c.mm) << c.value << " " << c.decimals;
        prefs.SetUnit(true);
        prefs.FormatNumber(out, c.value, c.decimals);
        EXPECT_EQ(out, c.inch) << c.value << " " << c.decimals;
    }
}

TEST_F(PreferencesTest, AnOlderMainProgramIsToldToShutDown)
{
    Preferences prefs(kernel);
    EXPECT_EQ(prefs.GetExecutableMajorVersion(), 2);
    EXPECT_FALSE(prefs.CheckExecutableVersion()); // check off
    prefs.EnableVersionCheck(true);
    // The version ends at the first space, so the build text is dropped. 5.0000 is recent enough
    // and brings no message, while 4.1 further down is too old.
    prefs.SetExecutableVersion("5.0000 build 7");
    EXPECT_EQ(prefs.GetExecutableVersion(), "5.0000");
    EXPECT_FALSE(prefs.CheckExecutableVersion());
    EXPECT_TRUE(ui.shown().empty());
    prefs.SetExecutableVersion("4.1");
    EXPECT_TRUE(prefs.CheckExecutableVersion());
    const auto shown = ui.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("newer version number (v5.0000)"), std::string::npos);
    EXPECT_EQ(shown[0].caption, "Error");
}

// Copies part of the settings: language, unit, priority and port values are taken, while the
// wizard switch and the last wizard name keep the target's own values. Unlike the copy of a
// PostProcessor, it leaves the modified flag down.
TEST_F(PreferencesTest, CopyFromTakesWhatTheDialogEdits)
{
    Preferences source(kernel), target(kernel);
    source.Reload(false);
    target.Reload(false);
    source.SetLanguage("Deutsch");
    source.SetUnit(true);
    source.SetShowWizard(false);
    source.SetLastCustomWizardName("w");
    source.SetThreadPriority(3);
    source.SetComSettings({4800, 0, 8, 0, 0});
    source.SetSerialPortPath(0, "/dev/ttyACM0");
    target.CopyFrom(source);
    EXPECT_EQ(target.GetSerialPortPaths()[0], "/dev/ttyACM0");
    EXPECT_EQ(target.GetLanguage(), "Deutsch");
    EXPECT_TRUE(target.IsInch());
    EXPECT_EQ(target.GetThreadPriority(), 3);
    EXPECT_EQ(target.GetComSettings().baudRate, 4800u);
    EXPECT_TRUE(target.GetShowWizard());
    EXPECT_EQ(target.GetLastCustomWizardName(), "");
    EXPECT_FALSE(target.IsModified());
}

TEST(PreferenceHelpers, FoldersAndSeparators)
{
    kxtest::TempDir dir;
    std::string text = "/data";
    AppendBackslash(text);
    EXPECT_EQ(text, "/data/");
    AppendBackslash(text);
    EXPECT_EQ(text, "/data/");
    // A drive name with just its colon stays without a separator, and an empty text is an error,
    // not a root folder.
    text = "C:";
    AppendBackslash(text);
    EXPECT_EQ(text, "C:");
    text.clear();
    EXPECT_THROW(AppendBackslash(text), std::invalid_argument);

    // The part after the last separator is taken as a file name and not created. The backslash
    // counts as a separator as well, so b\c becomes folder c inside b.
    CreateFolderPath(dir.path().string() + "/a/b\\c/last");
    EXPECT_TRUE(FolderExists(dir.path().string() + "/a/b/c"));
    EXPECT_FALSE(FolderExists(dir.path().string() + "/a/b/c/last"));
    // Each of the two checks has to tell a file from a folder and not just see that the path
    // exists.
    kxtest::WriteFileBytes(dir.path() / "f", "x");
    EXPECT_TRUE(FileExists((dir.path() / "f").string()));
    EXPECT_FALSE(FileExists(dir.path().string()));
    EXPECT_FALSE(FolderExists((dir.path() / "f").string()));
}

} // namespace
} // namespace kx
