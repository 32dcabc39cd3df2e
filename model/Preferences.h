#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SerialPort.h"

namespace kx {

class Observer_Preferences;

// A colour as 0x00BBGGRR.
using ColorRef = std::uint32_t;

// Serial settings of the NC output.
using ComSettings = SerialSettings;

// The kernel's program settings, kept in the kernel's profile (one section
// per group). Folders always end in a separator once set. Objects that must
// react to a new drivers or data folder register as Observer_Preferences.
class Preferences {
public:
    // Position value meaning "never stored".
    static constexpr int kUnsetPosition = 2147483647;

    explicit Preferences(const std::string& kernelFolder);
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // --- defaults, loading and saving
    void SetDefaults();
    void SetDefaultFileLocations();
    void SetDefaultColors();
    void SetDefaultComSettings();
    // Reads every key; with createFolders makes the data, drivers and
    // temporary folders that are missing, and seeds the user's own drivers
    // folder (SeedDriversFolder). The folders it made other than the
    // program's own defaults, in that order.
    std::vector<std::string> Load(bool createFolders);
    // SetDefaults, then Load.
    std::vector<std::string> Reload(bool createFolders);
    void Save();
    void SaveFileLocations();
    // When the drivers folder is the user's own default one and holds no
    // library file yet, makes it and copies the program's shipped drivers
    // into it; a file already there is never replaced. A shipped file that
    // cannot be read, or a copy that cannot be written, is reported by name.
    void SeedDriversFolder();
    // Stores the current folder as LastDirectory when RememberLastDirectory.
    void SaveLastDirectory();
    // Copies what the preferences dialog edits (not ShowWizard, LastDirectory,
    // LastCustomWizardName, the kernel and executable folders, the versions,
    // quiet, the observers or the modified flag). Without withFolders the
    // five folders (and the current NC folder) stay as they are.
    void CopyFrom(const Preferences& other, bool withFolders = true);

    // --- setters: each marks the preferences modified when the value changes
    void SetUnit(bool inch);
    void SetLanguage(const std::string& name);
    void SetNCOutputDevice(const std::string& device);
    void SetNCOutputMachineName(const std::string& name);
    // Folders get a separator appended (an empty one throws
    // std::invalid_argument before anything changes). A new drivers folder,
    // or force, asks the observers first: false when one refuses, and then
    // nothing changed.
    bool SetFileLocations(const std::string& data, const std::string& drivers, const std::string& temp,
                          const std::string& program, const std::string& nc, bool force);
    bool SetThreadPriority(int priority);
    bool SetDrawingOptions(bool quickDynamicDrawing, int dynamicDrawingValue);
    void SetViewColors(ColorRef background, ColorRef title, ColorRef orientator, bool useFog);
    void SetGeometryColors(ColorRef wireframe, ColorRef rendered, ColorRef points, ColorRef segment,
                           ColorRef workingArea, ColorRef originOrientator);
    void SetZGridColors(ColorRef c1, ColorRef c2, ColorRef c3, ColorRef c4);
    void SetZGridRenderedColors(ColorRef c1, ColorRef c2, ColorRef c3, ColorRef c4);
    void SetToolpathColors(ColorRef c1, ColorRef c2, ColorRef c3, ColorRef c4);
    void SetToolpathReducedColors(ColorRef c1, ColorRef c2, ColorRef c3, ColorRef c4);
    void SetSubsegmentColors(ColorRef c1, ColorRef c2, ColorRef c3, ColorRef c4);
    // One colour by its index (ColorIndex); an index out of range is ignored.
    void SetColor(int index, ColorRef color);
    void SetUseFog(bool use);
    void SetWizardSizes(std::uint32_t method, double fixedX, double fixedY, double floatingX, double floatingY);
    // 25.4 x 12.7 for inch, 25 x 10 for millimetre; leaves modified alone.
    void ResetWizardFloatingSizes();
    void SetUseDataDirForNC(bool use);
    void SetRememberLastDirectory(bool remember);
    void SetComSettings(const ComSettings& settings);
    // port 0 to 3 for COM1 to COM4.
    void SetSerialPortPath(int port, const std::string& path);
    // The top-left corner of a dialog that was just placed.
    void StoreDialogStartPosition(int x, int y);
    // Always marks modified.
    void SetGeomInfoWindow(int x, int y, int page, bool onStartup);
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    void SetLastCustomWizardName(const std::string& name);
    void SetShowWizard(bool show);
    void ClearPreviousLanguage() { previousLanguage_.clear(); }
    // The main program's folder (with a separator appended); language
    // modules are looked for there first.
    void SetExecutableFolder(const std::string& folder);
    // The main program's version text: its first character is the major
    // version, its first six characters the version text.
    void SetExecutableVersion(const std::string& version);
    void EnableVersionCheck(bool enable) { versionCheck_ = enable; }

    // --- queries
    const std::string& GetLanguage() const { return language_; }
    const std::string& GetPreviousLanguage() const { return previousLanguage_; }
    bool GetShowWizard() const { return showWizard_; }
    bool IsModified() const { return modified_; }
    const std::string& GetKernelFolder() const { return kernelFolder_; }
    const std::string& GetDataLocation() const { return dataLocation_; }
    const std::string& GetDriversLocation() const { return driversLocation_; }
    const std::string& GetTempLocation() const { return tempLocation_; }
    const std::string& GetProgramLocation() const { return programLocation_; }
    const std::string& GetNCOutputMachineName() const { return ncOutputMachineName_; }
    const std::string& GetNCFileLocation() const { return ncFileLocation_; }
    const std::string& GetCurrentNCFolder() const { return currentNCFolder_; }
    void SetCurrentNCFolder(const std::string& folder) { currentNCFolder_ = folder; }
    const std::string& GetNCOutputDevice() const { return ncOutputDevice_; }
    const std::string& GetLastDirectory() const { return lastDirectory_; }
    const std::string& GetExecutableFolder() const { return executableFolder_; }
    bool GetRememberLastDirectory() const { return rememberLastDirectory_; }
    bool GetUseDataDirForNC() const { return useDataDirForNC_; }
    bool IsInch() const { return inch_; }
    double GetUnitFactor() const { return unitFactor_; }
    int GetExecutableMajorVersion() const { return executableMajorVersion_; }
    const std::string& GetExecutableVersion() const { return executableVersion_; }
    const ComSettings& GetComSettings() const { return com_; }
    const SerialPortPaths& GetSerialPortPaths() const { return comPaths_; }
    std::uint32_t GetWizardBlockSizeMethod() const { return wizardBlockSizeMethod_; }
    int GetThreadPriority() const { return threadPriority_; }
    double GetWizardFloatingSizeX() const { return wizardFloatingSizeX_; }
    double GetWizardFloatingSizeY() const { return wizardFloatingSizeY_; }
    double GetWizardFixedSizeX() const { return wizardFixedSizeX_; }
    double GetWizardFixedSizeY() const { return wizardFixedSizeY_; }
    const std::string& GetLastCustomWizardName() const { return lastCustomWizardName_; }
    ColorRef GetColorBackground() const { return colorBackground_; }
    ColorRef GetColorTitle() const { return colorTitle_; }
    ColorRef GetColorOrientator() const { return colorOrientator_; }
    ColorRef GetColorWorkingArea() const { return colorWorkingArea_; }
    ColorRef GetColorGeometryWireframe() const { return colorGeometryWireframe_; }
    ColorRef GetColorGeometryRendered() const { return colorGeometryRendered_; }
    ColorRef GetColorGeometryPoints() const { return colorGeometryPoints_; }
    ColorRef GetColorSegment() const { return colorSegment_; }
    ColorRef GetColorOriginOrientator() const { return colorOriginOrientator_; }
    using ColorTable = std::array<ColorRef, 4>;
    const ColorTable& GetZGridRenderedColors() const { return colorZGridRendered_; }
    const ColorTable& GetZGridColors() const { return colorZGrid_; }
    const ColorTable& GetToolpathColors() const { return colorToolpath_; }
    const ColorTable& GetToolpathReducedColors() const { return colorToolpathReduced_; }
    // The 33 colours the user chooses, one index each: background, title,
    // orientator, working area, geometry wireframe, rendered and points,
    // segment, workpiece zero-point, then four each of sub-segment, Z-grid,
    // rendered Z-grid, toolpath, reduced feed rate and simulation.
    enum ColorIndex : int {
        kColorBackground = 0,
        kColorTitle,
        kColorOrientator,
        kColorWorkingArea,
        kColorGeometryWireframe,
        kColorGeometryRendered,
        kColorGeometryPoints,
        kColorSegment,
        kColorOriginOrientator,
        kColorSubsegment1,
        kColorZGrid1 = kColorSubsegment1 + 4,
        kColorZGridRendered1 = kColorZGrid1 + 4,
        kColorToolpath1 = kColorZGridRendered1 + 4,
        kColorToolpathReduced1 = kColorToolpath1 + 4,
        kColorSimulation1 = kColorToolpathReduced1 + 4,
        kColorCount = kColorSimulation1 + 4,
    };
    // The colour of an index; 0 for an index out of range.
    ColorRef GetColor(int index) const;
    // The copy of the toolpath colours taken at load and by the defaults.
    const ColorTable& GetToolpathColorsCopy() const { return colorToolpathCopy_; }
    const ColorTable& GetSubsegmentColors() const { return colorSubsegment_; }
    const ColorTable& GetSimulationColors() const { return colorSimulation_; }
    int GetDialogStartPositionX() const { return dialogStartPositionX_; }
    int GetDialogStartPositionY() const { return dialogStartPositionY_; }
    int GetGeomInfoPositionX() const { return geomInfoPositionX_; }
    int GetGeomInfoPositionY() const { return geomInfoPositionY_; }
    int GetGeomInfoPage() const { return geomInfoPage_; }
    bool GetGeomInfoOnStartup() const { return geomInfoOnStartup_; }
    bool GetUseFog() const { return useFog_; }
    bool GetQuickDynamicDrawing() const { return quickDynamicDrawing_; }
    int GetDynamicDrawingValue() const { return dynamicDrawingValue_; }
    bool IsQuiet() const { return quiet_; }
    bool IsVersionCheckEnabled() const { return versionCheck_; }

    // "mm" or "inch".
    std::string GetUnitString() const;
    // 2 for millimetre, 4 for inch.
    int GetDecimals() const;
    // "%.2f" or "%.4f".
    std::string GetFormatString() const;
    // The value with the decimals (empty for negative decimals), trailing
    // zeros beyond the unit's decimals removed.
    void FormatNumber(std::string& out, double value, int decimals) const;
    // Tells the user when the main program is older than the kernel (with the
    // version check on); true when the program must then shut down.
    bool CheckExecutableVersion() const;

    // --- observers (not owned)
    void AddObserver(Observer_Preferences* observer);
    void RemoveObserver(Observer_Preferences* observer);
    bool CanChangeDrivers();
    void NotifyBeforeDriversChange();
    void NotifyAfterDriversChange();
    void NotifyLocationsChanged();

private:
    std::string language_;
    std::string previousLanguage_;
    bool showWizard_ = true;
    bool modified_ = true;
    std::string kernelFolder_;
    std::string dataLocation_;
    std::string driversLocation_;
    std::string tempLocation_;
    std::string programLocation_;
    std::string ncOutputMachineName_;
    std::string ncFileLocation_;
    std::string currentNCFolder_;
    std::string ncOutputDevice_;
    std::string lastDirectory_;
    std::string executableFolder_;
    bool rememberLastDirectory_ = false;
    bool useDataDirForNC_ = true;
    bool inch_ = false;
    double unitFactor_ = 1.0;
    int executableMajorVersion_ = 2;
    std::string executableVersion_ = "2.0";
    ComSettings com_;
    SerialPortPaths comPaths_ = kDefaultSerialPortPaths;
    std::uint32_t wizardBlockSizeMethod_ = 0;
    int threadPriority_ = 0;
    double wizardFloatingSizeX_ = 25.0;
    double wizardFloatingSizeY_ = 10.0;
    double wizardFixedSizeX_ = 0.0;
    double wizardFixedSizeY_ = 0.0;
    std::string lastCustomWizardName_;
    ColorRef colorBackground_ = 0;
    ColorRef colorTitle_ = 0;
    ColorRef colorOrientator_ = 0;
    ColorRef colorWorkingArea_ = 0;
    ColorRef colorGeometryWireframe_ = 0;
    ColorRef colorGeometryRendered_ = 0;
    ColorRef colorGeometryPoints_ = 0;
    ColorRef colorSegment_ = 0;
    ColorRef colorOriginOrientator_ = 0;
    ColorTable colorZGridRendered_{};
    ColorTable colorZGrid_{};
    ColorTable colorToolpath_{};
    ColorTable colorToolpathReduced_{};
    ColorTable colorToolpathCopy_{};
    ColorTable colorSubsegment_{};
    ColorTable colorSimulation_{};
    int dialogStartPositionX_ = kUnsetPosition;
    int dialogStartPositionY_ = kUnsetPosition;
    int geomInfoPositionX_ = kUnsetPosition;
    int geomInfoPositionY_ = kUnsetPosition;
    int geomInfoPage_ = 0;
    bool geomInfoOnStartup_ = false;
    bool useFog_ = true;
    bool quickDynamicDrawing_ = true;
    int dynamicDrawingValue_ = 100000;
    bool quiet_ = false;
    bool versionCheck_ = false;
    std::vector<Observer_Preferences*> observers_;

    // The field of a colour index of self (const or not), null out of range.
    template <class Self>
    static auto ColorField(Self& self, int index) -> decltype(&self.colorBackground_);
};

// The kernel's one preferences object, set by the kernel at start-up; null
// until then, and the model then works in millimetres.
Preferences* ThePreferences();
void SetThePreferences(Preferences* preferences);

// True when path names an existing file that is not a folder.
bool FileExists(const std::string& path);
// True when path names an existing folder.
bool FolderExists(const std::string& path);
// Creates every folder level of path up to its last separator ('/' or '\');
// a last component without a separator after it is not created.
void CreateFolderPath(const std::string& path);
// Appends the folder separator '/' unless text already ends in '/', '\' or
// ':'. An empty text throws std::invalid_argument.
void AppendBackslash(std::string& text);

} // namespace kx
