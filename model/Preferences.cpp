/*
 * Holds the user's settings in one Preferences object: folders, unit, language, serial ports,
 * colours, wizard sizes and drawing options, and moves them to and from the kernel profile store.
 * The constructor fills in defaults, Load overlays what is stored, the setters change fields and
 * raise modified_, and Save writes the fields back and clears that flag. A change of the drivers
 * folder through SetFileLocations is first put to the registered observers, who can veto it. Load
 * can also create the folders and fill a fresh drivers folder from the shipped one. Free helpers
 * for paths and a global pointer to the current object complete it.
 */
#include "model/Preferences.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "common/FileBase.h"
#include "common/NumberText.h"
#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/Utilities.h"
#include "files/LibraryTexts.h"
#include "model/Observers.h"
#include "platform/ProcessStart.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"

namespace kx {

namespace {

// Section names of the stored profile. Load and Save must use the same section and key names;
// renaming one makes the values already stored under the old name fall back to their defaults.
constexpr char kLocations[] = "Preferences File Locations";
constexpr char kGeneral[] = "Preferences General";
constexpr char kColors[] = "Preferences Colors";
constexpr char kWizard[] = "Preferences Wizard";

// COM1_DevicePath to COM4_DevicePath.
std::string ComPathKey(std::size_t port)
{
    // Ports are counted from 0 in the array but from 1 in the key, so port 0 is stored under
    // "COM1_DevicePath".
    return "COM" + std::to_string(port + 1) + "_DevicePath";
}
constexpr char kAdvanced[] = "Preferences Advanced";

// Turns millimetres into inches by multiplication; dividing by it turns inches into millimetres,
// so 1.0 / kInchFactor is 25.4.
constexpr double kInchFactor = 1.0 / 25.4;

// These defaults serve twice: SetDefaultColors assigns whole tables, and Load uses each entry as
// the fallback for its own key, so a profile with some colours missing still gives a complete set.
constexpr Preferences::ColorTable kZGridDefaults = {0xFF0000, 0xE00000, 0xC00000, 0xA00000};
constexpr Preferences::ColorTable kZGridRenderedDefaults = {0x00FFFF, 0x00E0E0, 0x00C0C0, 0x00A0A0};
constexpr Preferences::ColorTable kToolpathDefaults = {0x0000FF, 0x0000E0, 0x0000C0, 0x0000A0};
constexpr Preferences::ColorTable kToolpathReducedDefaults = {0xFF00FF, 0xE000E0, 0xC000C0, 0xA000A0};
constexpr Preferences::ColorTable kSimulationDefaults = {0x4080FF, 0x4080E0, 0x4080C0, 0x4080A0};
constexpr Preferences::ColorTable kSubsegmentDefaults = {0x00FF00, 0x00D800, 0x00B000, 0x008800};

constexpr ColorRef kBackgroundDefault = 0xFFFFFF;
constexpr ColorRef kTitleDefault = 0;
constexpr ColorRef kOrientatorDefault = 0x40E040;
constexpr ColorRef kWorkingAreaDefault = 0x808000;
constexpr ColorRef kWireframeDefault = 0x404040;
constexpr ColorRef kRenderedDefault = 0xE6B478;
constexpr ColorRef kPointsDefault = 0;
constexpr ColorRef kSegmentDefault = 0x0080FF;
constexpr ColorRef kOriginOrientatorDefault = 0xE06038;

// Takes its argument by value so that the caller's text stays as it is. An empty text makes
// AppendBackslash throw std::invalid_argument, which passes through to the caller.
std::string WithSeparator(std::string text)
{
    AppendBackslash(text);
    return text;
}

// Only a stored 1 counts as true; another number, such as 2, reads as false. Save writes these
// flags as 1 or 0 to match.
bool ReadBool(const Profile& profile, const char* section, const char* key, int def)
{
    return profile.GetInt(section, key, def) == 1;
}

// Colours go through the profile as int. The casts here and in WriteColor must stay a matching
// pair so that a saved colour reads back unchanged.
ColorRef ReadColor(const Profile& profile, const char* key, ColorRef def)
{
    return static_cast<ColorRef>(profile.GetInt(kColors, key, static_cast<int>(def)));
}

void WriteColor(const Profile& profile, const std::string& key, ColorRef value)
{
    profile.WriteInt(kColors, key, static_cast<int>(value));
}

// The user's own folders, under the desktop's data home.
std::string UserDataFolder()
{
    return UserDataHome() + "/korvantix/";
}

// The closing slash is part of the value: SeedDriversFolder compares this text exactly with
// driversLocation_, which SetFileLocations also stores with a closing separator.
std::string UserDriversFolder()
{
    return UserDataFolder() + "drivers/";
}

// Cutters (".ctr", or ".ctr.<language>"), machines and postprocessors.
bool IsLibraryFileName(const std::string& name)
{
    const auto endsWith = [&name](const std::string& tail) {
        // The name must be longer than the ending, so a file called just ".ctr" does not count.
        // The comparison is case-sensitive: "mill.ctr" matches and "MILL.CTR" does not.
        return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(".ctr") || endsWith(".mch") || endsWith(".ppr") || name.find(".ctr.") != std::string::npos;
}

// Looks at the folder's direct entries only and stops at the first match. A folder that is missing
// or cannot be opened sets ec and gives false, the same answer as an empty one.
bool HoldsLibraryFile(const std::string& folder)
{
    std::error_code ec;
    // The increment overwrites ec, so an entry whose type cannot be read is passed over without
    // ending the scan; an error of the increment itself ends it.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && IsLibraryFileName(it->path().filename().string()))
            return true;
    return false;
}

// A shipped tool file holds a few dozen keys.
constexpr std::uint64_t kMaxShippedToolFileBytes = std::uint64_t(1) << 20;

// errno as an error, for the streams that set it but do not return it.
std::error_code LastError()
{
    // A stream can fail without setting errno. EIO stands in then, because an error code of 0
    // would read as success in CopyNewFile.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

// Copies from to a new file to: the bytes go to a temporary file beside it
// first, which becomes to by rename, so a failed copy leaves no part file. A
// file already at to is kept. Failures are reported naming the file.
void CopyNewFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code ec;
    if (std::filesystem::exists(to, ec))
        return;
    std::string bytes;
    // The whole file is read before anything is created in the target folder, so an unreadable or
    // oversized source ends in a message and leaves no trace there.
    if (int error = 0; !FileBase::ReadWhole(from.string(), kMaxShippedToolFileBytes, bytes, error)) {
        ShowMessage(FormatText(LoadStr(kStrDriverCannotBeOpened), {from.string(), FileBase::ErrorText(error)}),
                    LoadStr(kStrLibraryError), kMsgOk | kMsgIconWarning);
        return;
    }
    // Named unlike any library file, so that one left by a crash is neither
    // loaded nor taken for a folder in use.
    const std::filesystem::path temp = to.parent_path() / (".copying-" + std::to_string(::getpid()));
    // Cleared so that LastError reports a failure of this write and not an errno left over from
    // earlier calls.
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show up only here. The stream is therefore
    // tested after the close and not after the write.
    out.close();
    if (!out)
        ec = LastError();
    else
        std::filesystem::rename(temp, to, ec);
    if (ec) {
        ShowMessage(FormatText(LoadStr(kStrProblemAccessingFile), {to.string(), ec.message()}),
                    LoadStr(kStrLibraryError), kMsgOk | kMsgIconWarning);
        // Removal is a best effort after the message has been built; its result overwrites ec,
        // which is no longer needed.
        std::filesystem::remove(temp, ec);
    }
}

} // namespace

// ------------------------------------------------------------- free helpers

bool FileExists(const std::string& path)
{
    // Symbolic links are followed, so a link to a file counts and a dangling one does not.
    // Whatever exists and is no folder is accepted, not just regular files.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool FolderExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// Makes one folder level at each separator, from the left. Text behind the last separator is not
// created: "a/b/" makes a and a/b, while "a/b" makes only a. Callers that want the last level too
// must pass a closing separator.
void CreateFolderPath(const std::string& path)
{
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '/' && path[i] != '\\')
            continue;
        std::string prefix = path.substr(0, i + 1);
        std::replace(prefix.begin(), prefix.end(), '\\', '/');
        std::error_code ec;
        // The result is ignored on purpose of the loop: levels that already exist, such as the
        // root, are normal. A caller that must know whether the path now exists has to ask
        // FolderExists.
        std::filesystem::create_directory(prefix, ec);
    }
}

void AppendBackslash(std::string& text)
{
    // An empty name would become "/", the root of the file system, so it is refused instead of
    // completed.
    if (text.empty())
        throw std::invalid_argument("a folder name is empty");
    const char last = text.back();
    // A closing slash, backslash or colon is left as it is; otherwise a forward slash is added, so
    // "data" becomes "data/" and "data/" stays unchanged.
    if (last != '/' && last != '\\' && last != ':')
        text += '/';
}

// ------------------------------------------------------------ construction

Preferences::Preferences(const std::string& kernelFolder) : kernelFolder_(WithSeparator(kernelFolder))
{
    SetDefaults();
    modified_ = true;
    // Must follow SetDefaults, which resets the language to English. It gives the object the
    // stored language before Load has run; Load reads it again and checks that its module exists.
    language_ = KernelProfile().GetString(kGeneral, "Language", "English");
}

// Resets through the same path a user's change takes for the folders, so on a Reload registered
// observers may be asked about the drivers folder. Window positions and the last custom wizard's
// name are not touched here.
void Preferences::SetDefaults()
{
    rememberLastDirectory_ = false;
    SetDefaultFileLocations();
    inch_ = false;
    unitFactor_ = 1.0;
    SetDefaultComSettings();
    SetDefaultColors();
    useDataDirForNC_ = true;
    wizardBlockSizeMethod_ = 0;
    wizardFloatingSizeX_ = 25.0;
    wizardFloatingSizeY_ = 10.0;
    wizardFixedSizeX_ = 0.0;
    wizardFixedSizeY_ = 0.0;
    ncOutputDevice_ = "None";
    ncOutputMachineName_.clear();
    quickDynamicDrawing_ = true;
    dynamicDrawingValue_ = 100000;
    threadPriority_ = 0;
    showWizard_ = true;
    language_ = "English";
}

void Preferences::SetDefaultFileLocations()
{
    // The user's projects, tools and temporary files live outside the
    // program's folder: an installed program's folder is not the user's to
    // write, and a build folder goes with the next clean build.
    const std::string data = UserDataFolder();
    // The NC files start out in the data folder. The program location may be empty, as it is here,
    // because SetFileLocations adds a separator only to the other four.
    SetFileLocations(data, UserDriversFolder(), UserTemporaryFolder(), "", data, false);
}

void Preferences::SetDefaultColors()
{
    colorBackground_ = kBackgroundDefault;
    colorTitle_ = kTitleDefault;
    colorOrientator_ = kOrientatorDefault;
    colorWorkingArea_ = kWorkingAreaDefault;
    colorGeometryWireframe_ = kWireframeDefault;
    colorGeometryRendered_ = kRenderedDefault;
    colorGeometryPoints_ = kPointsDefault;
    colorSegment_ = kSegmentDefault;
    colorOriginOrientator_ = kOriginOrientatorDefault;
    colorZGrid_ = kZGridDefaults;
    colorZGridRendered_ = kZGridRenderedDefaults;
    colorToolpath_ = kToolpathDefaults;
    // The copy starts out equal to the toolpath colours, as it also does after Load.
    colorToolpathCopy_ = kToolpathDefaults;
    colorToolpathReduced_ = kToolpathReducedDefaults;
    colorSimulation_ = kSimulationDefaults;
    colorSubsegment_ = kSubsegmentDefaults;
    useFog_ = true;
    modified_ = true;
}

void Preferences::SetDefaultComSettings()
{
    com_ = ComSettings{};
    comPaths_ = kDefaultSerialPortPaths;
}

// ------------------------------------------------------------ load and save

std::vector<std::string> Preferences::Load(bool createFolders)
{
    // The current fields are the fallback for many keys, so a missing key keeps what the object
    // already holds. Reload calls SetDefaults first to make those fallbacks the defaults instead
    // of earlier edits.
    const Profile& profile = KernelProfile();

    dataLocation_ = profile.GetString(kLocations, "DataLocation", dataLocation_);
    driversLocation_ = profile.GetString(kLocations, "DriversLocation", driversLocation_);
    tempLocation_ = profile.GetString(kLocations, "TempLocation", tempLocation_);
    ncFileLocation_ = profile.GetString(kLocations, "NCFileLocation", ncFileLocation_);
    // Reading with an empty fallback shows whether a data folder is stored at all. If none is, the
    // locations now in use are written at once, without waiting for Save.
    if (profile.GetString(kLocations, "DataLocation", "").empty())
        SaveFileLocations();
    currentNCFolder_ = ncFileLocation_;

    programLocation_ = profile.GetString(kGeneral, "ProgramLocation", programLocation_);
    ncOutputDevice_ = profile.GetString(kGeneral, "NCOutputDevice", ncOutputDevice_);
    ncOutputMachineName_ = profile.GetString(kGeneral, "NCOutputMachineName", ncOutputMachineName_);
    // The unit has to be known before the wizard sizes are read further down, because their
    // fallbacks depend on inch_ and unitFactor_. Only a stored 1 selects inches.
    SetUnit(profile.GetInt(kGeneral, "Unit", 0) == 1);
    language_ = profile.GetString(kGeneral, "Language", language_);
    com_.baudRate = static_cast<std::uint32_t>(profile.GetInt(kGeneral, "COM_BaudRate", 9600));
    com_.flowControl = static_cast<std::uint8_t>(profile.GetInt(kGeneral, "COM_FlowControl", 0));
    com_.byteSize = static_cast<std::uint8_t>(profile.GetInt(kGeneral, "COM_ByteSize", 8));
    com_.parity = static_cast<std::uint8_t>(profile.GetInt(kGeneral, "COM_Parity", 0));
    com_.stopBits = static_cast<std::uint8_t>(profile.GetInt(kGeneral, "COM_StopBits", 0));
    for (std::size_t port = 0; port < comPaths_.size(); ++port)
        comPaths_[port] = profile.GetString(kGeneral, ComPathKey(port), kDefaultSerialPortPaths[port]);

    dialogStartPositionX_ = profile.GetInt(kGeneral, "DialogStartPositionX", dialogStartPositionX_);
    dialogStartPositionY_ = profile.GetInt(kGeneral, "DialogStartPositionY", dialogStartPositionY_);
    // Clamped before the values serve as fallbacks for the geometry window, so a position stored
    // on a larger screen is not carried over to that window. The window's own position is clamped
    // again afterwards.
    ClampToScreen(dialogStartPositionX_, dialogStartPositionY_);
    geomInfoPositionX_ = profile.GetInt(kGeneral, "GeomInfoPositionX", dialogStartPositionX_);
    geomInfoPositionY_ = profile.GetInt(kGeneral, "GeomInfoPositionY", dialogStartPositionY_);
    ClampToScreen(geomInfoPositionX_, geomInfoPositionY_);
    geomInfoOnStartup_ = ReadBool(profile, kGeneral, "GeomInfoOnStartup", 0);
    geomInfoPage_ = profile.GetInt(kGeneral, "GeomInfoPage", 3);

    // The language becomes part of a folder name: only a plain name whose
    // language module exists is kept.
    const std::string& moduleBase = executableFolder_.empty() ? kernelFolder_ : executableFolder_;
    // For "German" the folder lang/resourcekernelGerman must exist below the base folder. The
    // plain-name test comes first, so an unsuitable name is never joined into a path. Otherwise
    // the language falls back to English.
    if (!IsPlainLanguageName(language_) || !FolderExists(moduleBase + "lang/resourcekernel" + language_))
        language_ = "English";

    rememberLastDirectory_ = ReadBool(profile, kGeneral, "RememberLastDirectory", 0);
    lastDirectory_ = profile.GetString(kGeneral, "LastDirectory", dataLocation_);
    if (rememberLastDirectory_) {
        std::error_code ec;
        // Changes the working folder of the whole process, so relative paths resolve differently
        // from here on. A folder that no longer exists is ignored through ec and the working
        // folder stays as it was.
        std::filesystem::current_path(lastDirectory_, ec);
    }

    useDataDirForNC_ = ReadBool(profile, kGeneral, "UseDataDirForNC", 1);
    colorBackground_ = ReadColor(profile, "ColorBackground", kBackgroundDefault);
    colorTitle_ = ReadColor(profile, "ColorTitle", kTitleDefault);
    colorOrientator_ = ReadColor(profile, "ColorOrientator", kOrientatorDefault);
    colorWorkingArea_ = ReadColor(profile, "ColorWorkingArea", kWorkingAreaDefault);
    colorGeometryWireframe_ = ReadColor(profile, "ColorGeometryWireframe", kWireframeDefault);
    colorGeometryRendered_ = ReadColor(profile, "ColorGeometryRendered", kRenderedDefault);
    colorGeometryPoints_ = ReadColor(profile, "ColorGeometryPoints", kPointsDefault);
    colorSegment_ = ReadColor(profile, "ColorSegment", kSegmentDefault);
    colorOriginOrientator_ = ReadColor(profile, "ColorOriginOrientator", kOriginOrientatorDefault);
    // Keys are numbered from 1 and the tables from 0, so colorZGrid_[0] is stored under
    // "ColorZGrid1". Save builds the same names.
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        colorZGrid_[i] = ReadColor(profile, ("ColorZGrid" + n).c_str(), kZGridDefaults[i]);
        colorZGridRendered_[i] = ReadColor(profile, ("ColorZGridRendered" + n).c_str(), kZGridRenderedDefaults[i]);
        colorToolpath_[i] = ReadColor(profile, ("ColorToolpath" + n).c_str(), kToolpathDefaults[i]);
        // The copy has no key of its own; it takes the colour just read, and Save does not write
        // it.
        colorToolpathCopy_[i] = colorToolpath_[i];
        colorToolpathReduced_[i] =
            ReadColor(profile, ("ColorToolpathReduced" + n).c_str(), kToolpathReducedDefaults[i]);
        colorSimulation_[i] = ReadColor(profile, ("ColorSimulation" + n).c_str(), kSimulationDefaults[i]);
        colorSubsegment_[i] = ReadColor(profile, ("ColorSubsegment" + n).c_str(), kSubsegmentDefaults[i]);
    }
    useFog_ = ReadBool(profile, kColors, "UseFog", 1);

    // kUnsetPosition is used as a marker for "no method stored". The test below casts it to the
    // same unsigned type, so that the two compare equal.
    wizardBlockSizeMethod_ =
        static_cast<std::uint32_t>(profile.GetInt(kWizard, "WizardBlockSizeMethod", kUnsetPosition));
    // Sizes are held in millimetres. With inches selected the fallbacks are 1 and 0.5 inch, which
    // is 1.0 / unitFactor_ = 25.4 and 0.5 / unitFactor_ = 12.7; otherwise they are 25 and 10.
    wizardFloatingSizeX_ = ParseDouble(
        profile.GetString(kWizard, "WizardFloatingSizeX", DoubleToText(inch_ ? 1.0 / unitFactor_ : 25.0)));
    wizardFloatingSizeY_ = ParseDouble(
        profile.GetString(kWizard, "WizardFloatingSizeY", DoubleToText(inch_ ? 0.5 / unitFactor_ : 10.0)));
    wizardFixedSizeX_ = ParseDouble(profile.GetString(kWizard, "WizardFixedSizeX", "0"));
    wizardFixedSizeY_ = ParseDouble(profile.GetString(kWizard, "WizardFixedSizeY", "0"));
    // Without a stored method the wizard counts as never set up, and all four sizes are reset,
    // even if some of their keys were present.
    if (wizardBlockSizeMethod_ == static_cast<std::uint32_t>(kUnsetPosition)) {
        wizardBlockSizeMethod_ = 0;
        ResetWizardFloatingSizes();
        wizardFixedSizeX_ = 0.0;
        wizardFixedSizeY_ = 0.0;
    }
    lastCustomWizardName_ = profile.GetString(kWizard, "LastCustomWizardName", "");

    quickDynamicDrawing_ = ReadBool(profile, kAdvanced, "QuickDynamicDrawing", 1);
    dynamicDrawingValue_ = profile.GetInt(kAdvanced, "DynamicDrawingValue", 100000);
    threadPriority_ = profile.GetInt(kAdvanced, "ThreadPriority", 0);
    showWizard_ = ReadBool(profile, kAdvanced, "ShowWizard", 1);

    std::vector<std::string> created;
    if (createFolders) {
        // The program's own default folders are made without a word, as on
        // every first start; only a folder the user named is reported.
        const std::string defaults[] = {UserDataFolder(), UserDriversFolder(), WithSeparator(UserTemporaryFolder())};
        // The returned list names the folders that were missing and not among the defaults.
        // CreateFolderPath reports no failure, so being listed does not prove that the folder now
        // exists.
        for (const std::string* folder : {&dataLocation_, &driversLocation_, &tempLocation_}) {
            if (!FolderExists(*folder)) {
                CreateFolderPath(*folder);
                // Both sides get a closing separator before they are compared, so a default folder
                // stored without one is still recognised and not reported.
                if (std::find(std::begin(defaults), std::end(defaults), WithSeparator(*folder)) == std::end(defaults))
                    created.push_back(*folder);
            }
        }
        // Runs after the loop, so that the drivers folder has had its chance to be created.
        SeedDriversFolder();
    }
    // Cleared last, because SetUnit above and SetDefaults during a Reload may have raised it
    // although the fields now mirror the store.
    modified_ = false;
    return created;
}

std::vector<std::string> Preferences::Reload(bool createFolders)
{
    SetDefaults();
    return Load(createFolders);
}

// Writes the four folder keys by themselves. Load uses this when no data folder is stored, and
// Save includes it in its own run. The program location is not among them; Save writes it under
// the general section.
void Preferences::SaveFileLocations()
{
    const Profile& profile = KernelProfile();
    RegistryBatch batch;
    profile.WriteString(kLocations, "DataLocation", dataLocation_);
    profile.WriteString(kLocations, "DriversLocation", driversLocation_);
    profile.WriteString(kLocations, "TempLocation", tempLocation_);
    profile.WriteString(kLocations, "NCFileLocation", ncFileLocation_);
}

void Preferences::SeedDriversFolder()
{
    // Only the folder the program chose: a folder the user named is theirs.
    if (driversLocation_ != UserDriversFolder() || HoldsLibraryFile(driversLocation_))
        return;
    const std::string shipped = kernelFolder_ + "drivers/";
    std::error_code ec;
    if (!std::filesystem::is_directory(shipped, ec))
        return;
    CreateFolderPath(driversLocation_);
    // Every entry but a folder: a shipped link that leads nowhere is a file
    // that cannot be read, and the user is told so.
    for (std::filesystem::directory_iterator it(shipped, ec), end; !ec && it != end; it.increment(ec))
        if (std::error_code kind; !it->is_directory(kind))
            CopyNewFile(it->path(), driversLocation_ + it->path().filename().string());
}

// Records the process's working folder at the time of the call, the value Load returns to on the
// next start. Does nothing unless the user asked for it to be remembered.
void Preferences::SaveLastDirectory()
{
    if (!rememberLastDirectory_)
        return;
    const std::string current = GetCurrentDir();
    // The test for an empty text is needed because WithSeparator throws on one; the key then keeps
    // its earlier value.
    if (!current.empty())
        KernelProfile().WriteString(kGeneral, "LastDirectory", WithSeparator(current));
}

// Writes the keys that Load reads, with flags as 1 or 0. A new setting has to be added in both
// places, with the same section, key and encoding, to survive a restart.
void Preferences::Save()
{
    const Profile& profile = KernelProfile();
    RegistryBatch batch; // one write of the store for all the keys below
    SaveFileLocations();
    profile.WriteString(kGeneral, "ProgramLocation", programLocation_);
    profile.WriteString(kGeneral, "NCOutputDevice", ncOutputDevice_);
    profile.WriteString(kGeneral, "NCOutputMachineName", ncOutputMachineName_);
    profile.WriteInt(kGeneral, "Unit", inch_ ? 1 : 0);
    profile.WriteString(kGeneral, "Language", language_);
    profile.WriteInt(kGeneral, "DialogStartPositionX", dialogStartPositionX_);
    profile.WriteInt(kGeneral, "DialogStartPositionY", dialogStartPositionY_);
    profile.WriteInt(kGeneral, "GeomInfoPositionX", geomInfoPositionX_);
    profile.WriteInt(kGeneral, "GeomInfoPositionY", geomInfoPositionY_);
    profile.WriteInt(kGeneral, "GeomInfoPage", geomInfoPage_);
    profile.WriteInt(kGeneral, "GeomInfoOnStartup", geomInfoOnStartup_ ? 1 : 0);
    profile.WriteInt(kGeneral, "COM_BaudRate", static_cast<int>(com_.baudRate));
    profile.WriteInt(kGeneral, "COM_FlowControl", com_.flowControl);
    profile.WriteInt(kGeneral, "COM_ByteSize", com_.byteSize);
    profile.WriteInt(kGeneral, "COM_Parity", com_.parity);
    profile.WriteInt(kGeneral, "COM_StopBits", com_.stopBits);
    for (std::size_t port = 0; port < comPaths_.size(); ++port)
        profile.WriteString(kGeneral, ComPathKey(port), comPaths_[port]);
    profile.WriteInt(kGeneral, "UseDataDirForNC", useDataDirForNC_ ? 1 : 0);
    profile.WriteInt(kGeneral, "RememberLastDirectory", rememberLastDirectory_ ? 1 : 0);
    SaveLastDirectory();

    WriteColor(profile, "ColorBackground", colorBackground_);
    WriteColor(profile, "ColorTitle", colorTitle_);
    WriteColor(profile, "ColorOrientator", colorOrientator_);
    WriteColor(profile, "ColorWorkingArea", colorWorkingArea_);
    WriteColor(profile, "ColorGeometryWireframe", colorGeometryWireframe_);
    WriteColor(profile, "ColorGeometryRendered", colorGeometryRendered_);
    WriteColor(profile, "ColorGeometryPoints", colorGeometryPoints_);
    WriteColor(profile, "ColorSegment", colorSegment_);
    WriteColor(profile, "ColorOriginOrientator", colorOriginOrientator_);
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        WriteColor(profile, "ColorZGrid" + n, colorZGrid_[i]);
        WriteColor(profile, "ColorZGridRendered" + n, colorZGridRendered_[i]);
        WriteColor(profile, "ColorToolpath" + n, colorToolpath_[i]);
        WriteColor(profile, "ColorToolpathReduced" + n, colorToolpathReduced_[i]);
        WriteColor(profile, "ColorSimulation" + n, colorSimulation_[i]);
        WriteColor(profile, "ColorSubsegment" + n, colorSubsegment_[i]);
    }
    profile.WriteInt(kColors, "UseFog", useFog_ ? 1 : 0);

    profile.WriteInt(kWizard, "WizardBlockSizeMethod", static_cast<int>(wizardBlockSizeMethod_));
    // Sizes as text that reads back to the same number.
    profile.WriteString(kWizard, "WizardFloatingSizeX", DoubleToText(wizardFloatingSizeX_));
    profile.WriteString(kWizard, "WizardFloatingSizeY", DoubleToText(wizardFloatingSizeY_));
    profile.WriteString(kWizard, "WizardFixedSizeX", DoubleToText(wizardFixedSizeX_));
    profile.WriteString(kWizard, "WizardFixedSizeY", DoubleToText(wizardFixedSizeY_));
    profile.WriteString(kWizard, "LastCustomWizardName", lastCustomWizardName_);

    profile.WriteInt(kAdvanced, "QuickDynamicDrawing", quickDynamicDrawing_ ? 1 : 0);
    profile.WriteInt(kAdvanced, "DynamicDrawingValue", dynamicDrawingValue_);
    profile.WriteInt(kAdvanced, "ThreadPriority", threadPriority_);
    profile.WriteInt(kAdvanced, "ShowWizard", showWizard_ ? 1 : 0);
    modified_ = false;
}

// With withFolders false the object keeps its own folder settings. The fields are assigned
// directly, so no observer is asked or told about a new drivers or data folder, and modified_
// keeps its value.
void Preferences::CopyFrom(const Preferences& other, bool withFolders)
{
    if (withFolders) {
        dataLocation_ = other.dataLocation_;
        driversLocation_ = other.driversLocation_;
        tempLocation_ = other.tempLocation_;
        programLocation_ = other.programLocation_;
        ncFileLocation_ = other.ncFileLocation_;
        currentNCFolder_ = other.currentNCFolder_;
    }
    ncOutputDevice_ = other.ncOutputDevice_;
    ncOutputMachineName_ = other.ncOutputMachineName_;
    inch_ = other.inch_;
    unitFactor_ = other.unitFactor_;
    rememberLastDirectory_ = other.rememberLastDirectory_;
    useDataDirForNC_ = other.useDataDirForNC_;
    dialogStartPositionX_ = other.dialogStartPositionX_;
    dialogStartPositionY_ = other.dialogStartPositionY_;
    geomInfoPositionX_ = other.geomInfoPositionX_;
    geomInfoPositionY_ = other.geomInfoPositionY_;
    geomInfoOnStartup_ = other.geomInfoOnStartup_;
    geomInfoPage_ = other.geomInfoPage_;
    com_ = other.com_;
    comPaths_ = other.comPaths_;
    colorBackground_ = other.colorBackground_;
    colorTitle_ = other.colorTitle_;
    colorOrientator_ = other.colorOrientator_;
    colorWorkingArea_ = other.colorWorkingArea_;
    colorGeometryWireframe_ = other.colorGeometryWireframe_;
    colorGeometryRendered_ = other.colorGeometryRendered_;
    colorGeometryPoints_ = other.colorGeometryPoints_;
    colorSegment_ = other.colorSegment_;
    colorOriginOrientator_ = other.colorOriginOrientator_;
    colorZGridRendered_ = other.colorZGridRendered_;
    colorZGrid_ = other.colorZGrid_;
    colorToolpath_ = other.colorToolpath_;
    colorToolpathReduced_ = other.colorToolpathReduced_;
    colorToolpathCopy_ = other.colorToolpathCopy_;
    colorSubsegment_ = other.colorSubsegment_;
    colorSimulation_ = other.colorSimulation_;
    useFog_ = other.useFog_;
    wizardBlockSizeMethod_ = other.wizardBlockSizeMethod_;
    wizardFloatingSizeX_ = other.wizardFloatingSizeX_;
    wizardFloatingSizeY_ = other.wizardFloatingSizeY_;
    wizardFixedSizeX_ = other.wizardFixedSizeX_;
    wizardFixedSizeY_ = other.wizardFixedSizeY_;
    quickDynamicDrawing_ = other.quickDynamicDrawing_;
    dynamicDrawingValue_ = other.dynamicDrawingValue_;
    threadPriority_ = other.threadPriority_;
    language_ = other.language_;
}

// ------------------------------------------------------------------ setters

void Preferences::SetUnit(bool inch)
{
    if (inch != inch_)
        modified_ = true;
    inch_ = inch;
    unitFactor_ = inch ? kInchFactor : 1.0;
}

void Preferences::SetLanguage(const std::string& name)
{
    // Leaving early keeps previousLanguage_ intact: setting the current name again must not
    // overwrite it with that same name.
    if (name == language_)
        return;
    previousLanguage_ = language_;
    language_ = name;
    modified_ = true;
}

void Preferences::SetNCOutputDevice(const std::string& device)
{
    if (device != ncOutputDevice_) {
        ncOutputDevice_ = device;
        modified_ = true;
    }
}

void Preferences::SetNCOutputMachineName(const std::string& name)
{
    if (name != ncOutputMachineName_) {
        ncOutputMachineName_ = name;
        modified_ = true;
    }
}

// Gives false, with nothing changed, when an observer refuses the new drivers folder. The data,
// drivers, temp and nc texts must not be empty, or WithSeparator throws before a field is touched.
// With force the drivers part runs even for an unchanged folder, so observers go through the
// change again.
bool Preferences::SetFileLocations(const std::string& data, const std::string& drivers,
                                   const std::string& temp, const std::string& program,
                                   const std::string& nc, bool force)
{
    const std::string newData = WithSeparator(data);
    const std::string newDrivers = WithSeparator(drivers);
    const std::string newTemp = WithSeparator(temp);
    const std::string newNC = WithSeparator(nc);

    // The drivers folder comes first because it is the only part that can be refused; handled
    // later, a refusal would leave the other folders already changed.
    if (newDrivers != driversLocation_ || force) {
        if (!CanChangeDrivers())
            return false;
        // Observers are told once while driversLocation_ still names the old folder and again when
        // it names the new one. Both calls must stay on their side of the assignment.
        NotifyBeforeDriversChange();
        driversLocation_ = newDrivers;
        modified_ = true;
        NotifyAfterDriversChange();
    }
    if (newData != dataLocation_) {
        dataLocation_ = newData;
        modified_ = true;
        // An observer called here finds the new data and drivers folders in place, while the temp,
        // program and NC folders still have their previous values.
        NotifyLocationsChanged();
    }
    if (newTemp != tempLocation_) {
        tempLocation_ = newTemp;
        modified_ = true;
    }
    if (program != programLocation_) {
        programLocation_ = program;
        modified_ = true;
    }
    if (newNC != ncFileLocation_) {
        ncFileLocation_ = newNC;
        // A new NC folder also becomes the current one. If the folder is unchanged, the current NC
        // folder keeps whatever it was set to.
        currentNCFolder_ = newNC;
        modified_ = true;
    }
    return true;
}

// Stores the value and returns whether it changed, so the caller knows whether there is something
// to apply; no thread is touched here.
bool Preferences::SetThreadPriority(int priority)
{
    if (priority == threadPriority_)
        return false;
    threadPriority_ = priority;
    modified_ = true;
    return true;
}

bool Preferences::SetDrawingOptions(bool quickDynamicDrawing, int dynamicDrawingValue)
{
    if (quickDynamicDrawing == quickDynamicDrawing_ && dynamicDrawingValue == dynamicDrawingValue_)
        return false;
    quickDynamicDrawing_ = quickDynamicDrawing;
    dynamicDrawingValue_ = dynamicDrawingValue;
    modified_ = true;
    return true;
}

namespace {

// Common core of the simple setters. The flag is raised on a change and never lowered, so several
// calls in a row add up. Doubles are compared exactly. Field and value must have the same type, or
// the template argument cannot be deduced.
template <class T>
void Assign(T& field, const T& value, bool& modified)
{
    if (field != value) {
        field = value;
        modified = true;
    }
}

} // namespace

void Preferences::SetViewColors(ColorRef background, ColorRef title, ColorRef orientator, bool useFog)
{
    Assign(colorBackground_, background, modified_);
    Assign(colorTitle_, title, modified_);
    Assign(colorOrientator_, orientator, modified_);
    Assign(useFog_, useFog, modified_);
}

void Preferences::SetGeometryColors(ColorRef wireframe, ColorRef rendered, ColorRef points, ColorRef segment,
                                    ColorRef workingArea, ColorRef originOrientator)
{
    Assign(colorGeometryWireframe_, wireframe, modified_);
    Assign(colorGeometryRendered_, rendered, modified_);
    Assign(colorGeometryPoints_, points, modified_);
    Assign(colorSegment_, segment, modified_);
    Assign(colorWorkingArea_, workingArea, modified_);
    Assign(colorOriginOrientator_, originOrientator, modified_);
}

void Preferences::SetZGridColors(ColorRef c1, ColorRef c2, ColorRef c3, ColorRef c4)
{
    Assign(colorZGrid_, ColorTable{c1, c2, c3, c4}, modified_);
}

void Preferences::SetZGridRenderedColors(ColorRef c1, ColorRef c2, ColorRef c3, ColorRef c4)
{
    Assign(colorZGridRendered_, ColorTable{c1, c2, c3, c4}, modified_);
}

// Leaves colorToolpathCopy_ alone, so after an edit the copy still holds the earlier colours.
void Preferences::SetToolpathColors(ColorRef c1, ColorRef c2, ColorRef c3, ColorRef c4)
{
    Assign(colorToolpath_, ColorTable{c1, c2, c3, c4}, modified_);
}

void Preferences::SetToolpathReducedColors(ColorRef c1, ColorRef c2, ColorRef c3, ColorRef c4)
{
    Assign(colorToolpathReduced_, ColorTable{c1, c2, c3, c4}, modified_);
}

void Preferences::SetSubsegmentColors(ColorRef c1, ColorRef c2, ColorRef c3, ColorRef c4)
{
    Assign(colorSubsegment_, ColorTable{c1, c2, c3, c4}, modified_);
}

// Maps a colour index to the field that holds it, for GetColor and SetColor alike: Self is deduced
// as const or not, and the returned pointer follows. An index outside 0 to kColorCount - 1 gives
// nullptr.
template <class Self>
auto Preferences::ColorField(Self& self, int index) -> decltype(&self.colorBackground_)
{
    if (index < 0 || index >= kColorCount)
        return nullptr;
    // The order here and in the tables below is the meaning of the index, so it must match the
    // colour constants. Moving an entry would make an index reach another colour.
    decltype(&self.colorBackground_) singles[] = {
        &self.colorBackground_,        &self.colorTitle_,           &self.colorOrientator_,
        &self.colorWorkingArea_,       &self.colorGeometryWireframe_, &self.colorGeometryRendered_,
        &self.colorGeometryPoints_,    &self.colorSegment_,         &self.colorOriginOrientator_};
    if (index < kColorSubsegment1)
        return singles[index];
    decltype(&self.colorSubsegment_) tables[] = {&self.colorSubsegment_, &self.colorZGrid_,
                                                 &self.colorZGridRendered_, &self.colorToolpath_,
                                                 &self.colorToolpathReduced_, &self.colorSimulation_};
    // The remaining indices run through the tables, four colours each. For kColorSubsegment1 + 6,
    // 6 / 4 = 1 picks colorZGrid_ and 6 % 4 = 2 its third colour.
    const int inTables = index - kColorSubsegment1;
    return &(*tables[inTables / 4])[static_cast<std::size_t>(inTables % 4)];
}

ColorRef Preferences::GetColor(int index) const
{
    const ColorRef* field = ColorField(*this, index);
    // An index out of range gives 0, which is also a valid colour, so the result does not tell the
    // two cases apart. SetColor ignores such an index.
    return field ? *field : 0;
}

void Preferences::SetColor(int index, ColorRef color)
{
    if (ColorRef* field = ColorField(*this, index))
        Assign(*field, color, modified_);
}

void Preferences::SetUseFog(bool use)
{
    Assign(useFog_, use, modified_);
}

void Preferences::SetWizardSizes(std::uint32_t method, double fixedX, double fixedY, double floatingX,
                                 double floatingY)
{
    Assign(wizardBlockSizeMethod_, method, modified_);
    Assign(wizardFixedSizeX_, fixedX, modified_);
    Assign(wizardFixedSizeY_, fixedY, modified_);
    Assign(wizardFloatingSizeX_, floatingX, modified_);
    Assign(wizardFloatingSizeY_, floatingY, modified_);
}

void Preferences::ResetWizardFloatingSizes()
{
    // Gives round sizes in the unit in use, held in millimetres: 1 by 0.5 inch is 25.4 by 12.7,
    // otherwise 25 by 10. It relies on SetUnit having run and does not raise modified_.
    if (inch_) {
        wizardFloatingSizeX_ = 1.0 / unitFactor_;
        wizardFloatingSizeY_ = 0.5 / unitFactor_;
    } else {
        wizardFloatingSizeX_ = 25.0;
        wizardFloatingSizeY_ = 10.0;
    }
}

void Preferences::SetUseDataDirForNC(bool use)
{
    Assign(useDataDirForNC_, use, modified_);
}

void Preferences::SetRememberLastDirectory(bool remember)
{
    Assign(rememberLastDirectory_, remember, modified_);
}

void Preferences::SetComSettings(const ComSettings& settings)
{
    Assign(com_, settings, modified_);
}

void Preferences::SetSerialPortPath(int port, const std::string& path)
{
    // A port counts from 0; one outside the array is ignored and leaves modified_ as it is.
    if (port >= 0 && port < static_cast<int>(comPaths_.size()))
        Assign(comPaths_[static_cast<std::size_t>(port)], path, modified_);
}

void Preferences::StoreDialogStartPosition(int x, int y)
{
    Assign(dialogStartPositionX_, x, modified_);
    Assign(dialogStartPositionY_, y, modified_);
}

// Unlike the setters built on Assign, this marks the preferences modified even if the values are
// the same as before.
void Preferences::SetGeomInfoWindow(int x, int y, int page, bool onStartup)
{
    geomInfoPositionX_ = x;
    geomInfoPositionY_ = y;
    geomInfoPage_ = page;
    geomInfoOnStartup_ = onStartup;
    modified_ = true;
}

void Preferences::SetLastCustomWizardName(const std::string& name)
{
    Assign(lastCustomWizardName_, name, modified_);
}

void Preferences::SetShowWizard(bool show)
{
    Assign(showWizard_, show, modified_);
}

// Load looks for the language modules below this folder once it is set, and below the kernel
// folder before that, so it has to be set before Load to take effect there. An empty folder
// throws.
void Preferences::SetExecutableFolder(const std::string& folder)
{
    executableFolder_ = WithSeparator(folder);
}

void Preferences::SetExecutableVersion(const std::string& version)
{
    // Only the first character decides the major version: "7.31" gives 7, while an empty text or
    // one starting with a letter gives 0, which CheckExecutableVersion then compares as the lowest
    // version.
    executableMajorVersion_ = (!version.empty() && version[0] >= '0' && version[0] <= '9') ? version[0] - '0' : 0;
    executableVersion_ = version.substr(0, 6);
}

// ------------------------------------------------------------------ queries

std::string Preferences::GetUnitString() const
{
    return LoadStr(inch_ ? 572 : 571);
}

int Preferences::GetDecimals() const
{
    // An inch is 25.4 times as long as a millimetre, so it needs more decimals for similar detail:
    // 0.0001 inch is 0.00254 mm, whereas 0.01 inch would be 0.254 mm.
    return inch_ ? 4 : 2;
}

std::string Preferences::GetFormatString() const
{
    return "%." + std::to_string(GetDecimals()) + "f";
}

void Preferences::FormatNumber(std::string& out, double value, int decimals) const
{
    out.clear();
    // A negative count leaves out empty, since it was cleared just before.
    if (decimals < 0)
        return;
    // The small addition lifts values that binary storage holds just below a rounding limit. With
    // 2 decimals, 1.005 is stored slightly too low; adding 0.000001 makes it round to "1.01" and
    // not "1.00".
    out = FormatFixed(value + std::pow(10.0, -(decimals + 4)), decimals);
    // Removes zeros only from the decimals beyond the unit's usual number. In millimetres with 4
    // decimals, 2.5 becomes "2.5000" and then "2.50", while "2.5001" stays whole. With no extra
    // decimals the loop does not run.
    for (int i = 0; i < decimals - GetDecimals() && !out.empty() && out.back() == '0'; ++i)
        out.pop_back();
}

// Returns true when the executable's major version is below the kernel's and the user has been
// told so. False means that it is recent enough or that the check is switched off.
bool Preferences::CheckExecutableVersion() const
{
    const int kernelMajor = kProgramVersion[0] - '0';
    if (!versionCheck_ || executableMajorVersion_ >= kernelMajor)
        return false;
    ShowMessage(FormatText(LoadStr(683), {GetVersionLong()}), LoadStr(288),
                kMsgOk | kMsgIconError | kMsgSetForeground);
    return true;
}

// ---------------------------------------------------------------- observers

void Preferences::AddObserver(Observer_Preferences* observer)
{
    // The pointer is stored without taking ownership or looking for duplicates: an observer added
    // twice is called twice, and it must be removed before it is destroyed.
    observers_.push_back(observer);
}

void Preferences::RemoveObserver(Observer_Preferences* observer)
{
    // Searches from the back, so of several equal entries the one added last goes, one per call.
    // An unknown observer changes nothing.
    const auto it = std::find(observers_.rbegin(), observers_.rend(), observer);
    if (it != observers_.rend())
        observers_.erase(std::next(it).base());
    observers_.shrink_to_fit();
}

bool Preferences::CanChangeDrivers()
{
    // Stops at the first refusal, so later observers may not be asked at all. Being asked is
    // therefore no sign that a change follows; BeforeDriversChange is. With no observers the
    // answer is true.
    for (Observer_Preferences* o : observers_)
        if (!o->CanChangeDrivers())
            return false;
    return true;
}

void Preferences::NotifyBeforeDriversChange()
{
    // Calls run in the order of registration. An observer must not add or remove observers from
    // inside such a call, as that would invalidate the loop's iterators; the same holds for the
    // other notifications.
    for (Observer_Preferences* o : observers_)
        o->BeforeDriversChange();
}

void Preferences::NotifyAfterDriversChange()
{
    for (Observer_Preferences* o : observers_)
        o->AfterDriversChange();
}

void Preferences::NotifyLocationsChanged()
{
    for (Observer_Preferences* o : observers_)
        o->LocationsChanged();
}

namespace {

// Refers to the current preferences without owning them. It is null until SetThePreferences is
// called, and replacing it does not delete the earlier object, so whoever created that object must
// also clear this pointer before destroying it.
Preferences* thePreferences = nullptr;

} // namespace

Preferences* ThePreferences()
{
    return thePreferences;
}

void SetThePreferences(Preferences* preferences)
{
    thePreferences = preferences;
}

} // namespace kx
