#pragma once

#include <string>

// The import and export of a user's settings apart from any window, so that
// they can be checked without a display: the kernel's whole registry key
// written to an exchange file and such a file read back. Messages go through
// the user interface of common/UserInterface.h.
namespace kx {

class KxProject;
class Preferences;

// The key the kernel keeps every setting under, as the file names it.
inline constexpr char kSettingsRegistryKey[] = "HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0";
// The file dialogs' filter.
inline constexpr char kSettingsFileFilter[] = "Registry files (*.reg)|*.reg||";

// What the import and export need of the windows around them.
class ISettingsExchangeWindows {
public:
    virtual ~ISettingsExchangeWindows() = default;
    // The open or save dialog over kSettingsFileFilter (a save dialog asks
    // before it overwrites): false on Cancel.
    virtual bool ChooseFile(bool save, std::string& path) = 0;
    // Asks the main window to start a new project: false when the user kept
    // a project with unsaved changes.
    virtual bool StartNewProject() = 0;
    // The main window refills its project tree and NC file list.
    virtual void RefillMainWindow() = 0;
};

// Looks at the first 254 bytes of the file (UTF-16 when they start with its
// mark): 0 when they name kSettingsRegistryKey, 1 when they name the
// kernel's key of another version, 2 otherwise or when the file cannot be
// read.
int CheckRegistryFile(const std::string& path);
// What the Export text says below the key: the file of this computer that
// keeps the settings.
std::string SettingsStoreText();

// Export: the user chooses a file; the preferences and the default project
// are stored first, then the key is written to the file (through a temporary
// file, so that a failed write leaves no half file). True when it was
// written and said so.
bool ExportSettings(ISettingsExchangeWindows& windows, Preferences& preferences, KxProject** defaultProject);

// Import: the user chooses a file, which must pass the check and the
// question and parse whole; only then is a new project started (so that a
// Cancel or a refused file leaves the open project as it was) and the whole
// file applied. A file that does not parse or names a key outside the
// kernel's changes nothing and the user is told the file, the line and why.
// The preferences and the default project are then read again and the main
// window refilled. True when the settings were imported.
bool ImportSettings(ISettingsExchangeWindows& windows, Preferences& preferences, KxProject** defaultProject);

} // namespace kx
