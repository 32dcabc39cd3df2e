#include "kernel/KxKernelApp.h"

#include <array>
#include <filesystem>

#include "common/AsciiCase.h"
#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "files/File_Cutter.h"
#include "files/File_ToolBase.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// The sections of an older profile that carry over.
constexpr std::array kImportedSections = {
    "Korvantix Project",    "Part0",                "Part0 DefaultOperation2D", "Part0 DefaultOperationBitmap",
    "Part0 View0",          "Preferences Advanced", "Preferences Colors",       "Preferences General",
    "Preferences Wizard",   "Settings",
};
constexpr char kThisVersion[] = "5.0";
constexpr int kThisMajor = 5;
constexpr int kThisMinor = 0;

int DigitValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

struct Version {
    int major = 0;
    int minor = 0;
};

// The highest installed version older than this one. A version whose minor
// digit is 0 imports nothing.
Version FindOlderVersion()
{
    Version best;
    RegKey versions;
    if (RegCreateKey(HKEY_LOCAL_MACHINE, kVersionsKey, versions) != RegError::Ok)
        return best;
    std::string name;
    for (std::size_t i = 0; RegEnumKey(versions, i, name) == RegError::Ok; ++i) {
        if (name == kThisVersion || name.empty())
            continue;
        const Version v{DigitValue(name.front()), DigitValue(name.back())};
        // A newer version's settings may not read back here.
        if (v.major > kThisMajor || (v.major == kThisMajor && v.minor >= kThisMinor))
            continue;
        if (v.major > best.major)
            best = v;
        else if (v.major == best.major && v.minor > best.minor)
            best.minor = v.minor;
    }
    return best;
}

bool IsImportedSection(const std::string& name, int operations)
{
    for (const char* section : kImportedSections)
        if (EqualsIgnoringCase(name, section))
            return true;
    for (int i = 0; i < operations; ++i)
        if (EqualsIgnoringCase(name, "Part0 Operation" + std::to_string(i)))
            return true;
    return false;
}

// Copies folder/title+extension from one folder into another, keeping a file
// that exists there already.
void CopyLibraryFile(const std::string& from, const std::string& to, const std::string& title,
                     const std::string& extension)
{
    std::error_code ec;
    std::filesystem::copy_file(from + title + extension, to + title + extension,
                               std::filesystem::copy_options::skip_existing, ec);
}

void ImportLibraryFiles(const std::string& oldKernelKey, const std::string& oldLocationsSection, int operations)
{
    std::string oldDrivers, machineName, cutterName;
    if (ReadRegistryString(HKEY_CURRENT_USER, oldKernelKey + "\\" + oldLocationsSection, "DriversLocation",
                           oldDrivers) != kRegValueDone ||
        ReadRegistryString(HKEY_CURRENT_USER, oldKernelKey + "\\Part0", "Machine", machineName) != kRegValueDone ||
        ReadRegistryString(HKEY_CURRENT_USER, oldKernelKey + "\\Part0 Operation0", "Cutter", cutterName) !=
            kRegValueDone)
        return;
    AppendBackslash(oldDrivers);
    const std::string& newDrivers = ThePreferences()->GetDriversLocation();
    // The shipped files first, as in a folder that is in use already: an
    // old file of the same name does not replace them.
    ThePreferences()->SeedDriversFolder();
    CreateFolderPath(newDrivers);

    Library_Cutter cutters(oldDrivers, LoadStr(557), LoadStr(558), *ThePreferences());
    Library_PostProcessor postProcessors(oldDrivers, LoadStr(556));
    Library_MillingMachine machines(oldDrivers, LoadStr(555), postProcessors);
    cutters.Load();
    postProcessors.Load();
    machines.Load();

    if (auto* machine = dynamic_cast<MillingMachine*>(machines.FindByName(machineName))) {
        if (auto title = machines.GetFileTitleOfTool(machine))
            CopyLibraryFile(oldDrivers, newDrivers, *title, ".mch");
        if (auto title = postProcessors.GetFileTitleOfTool(machine->GetPostProcessor()))
            CopyLibraryFile(oldDrivers, newDrivers, *title, ".ppr");
    }
    const std::string cutterExtension = File_Cutter::Extension(ThePreferences()->GetLanguage());
    for (int i = 0; i < operations; ++i) {
        std::string name;
        if (ReadRegistryString(HKEY_CURRENT_USER, oldKernelKey + "\\Part0 Operation" + std::to_string(i), "Cutter",
                               name) != kRegValueDone)
            continue;
        if (auto title = cutters.GetFileTitleOfTool(cutters.FindByName(name)))
            CopyLibraryFile(oldDrivers, newDrivers, *title, cutterExtension);
    }
}

// Copies the sections and then the library files; a section that cannot be
// opened or copied ends the import there.
void ImportSections(const Version& old)
{
    // Only versions before 5 reach here, and their profiles carried no
    // version in the key name.
    const std::string oldKernelKey = "Software\\Morvelle\\KxKernel";
    const std::string oldLocationsSection =
        FormatText("Preferences File Locations v%d.%d", {old.major, old.minor});
    RegKey oldKey, newKey;
    if (RegCreateKey(HKEY_CURRENT_USER, oldKernelKey, oldKey) != RegError::Ok ||
        RegCreateKey(HKEY_CURRENT_USER, kKernelProfileKey, newKey) != RegError::Ok)
        return;

    int operations = 1;
    const int read = ReadRegistryDword(HKEY_CURRENT_USER, oldKernelKey + "\\Part0", "NumberOfOperations", operations);
    if (read == kRegValueFailed)
        operations = 0;

    std::string name;
    for (std::size_t i = 0; RegEnumKey(oldKey, i, name) == RegError::Ok; ++i) {
        if (!IsImportedSection(name, operations))
            continue;
        RegKey section;
        if (RegOpenKey(oldKey, name, section) != RegError::Ok || CopyRegistryKey(section, newKey, name) != 0)
            return;
    }
    ImportLibraryFiles(oldKernelKey, oldLocationsSection, operations);
}

} // namespace

void CKxKernelApp::ImportOldVersionSettings(int setupDate)
{
    const Version old = FindOlderVersion();
    if (old.major != 0 && old.minor != 0) {
        const int answer = ShowMessage(LoadStr(559), LoadStr(276),
                                       kMsgYesNo | kMsgIconQuestion | kMsgDefaultButton2 | kMsgSetForeground);
        if (answer == kButtonYes) {
            ImportSections(old);
            // Whatever was copied, the locations are this installation's.
            ThePreferences()->SetDefaultFileLocations();
            ThePreferences()->SaveFileLocations();
        } else {
            ThePreferences()->ClearPreviousLanguage();
            ShowInitialSettings = true;
        }
    }
    // The preferences are saved once they have been read (InitInstance):
    // saving them before would write their built-in defaults over the
    // user's profile and over the sections just imported.
    KernelProfile().WriteInt("General", kSettingsDateValue, setupDate);
}

} // namespace kx
