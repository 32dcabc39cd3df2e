#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/Preferences.h"

// What the pages of the Preferences sheet hold and check, apart from any
// window so that it can be checked without a display. The wx pages only
// carry these values to and from their controls. Messages go through the
// user interface of common/UserInterface.h.
namespace kx {

// The help topic of the sheet's page index: the Wizard page (index 3 when
// shown) has none of its own and shows the Advanced page's.
int PreferencesHelpTopic(int pageIndex);

// The values the sheet edits as they were at its opening or at its last
// successful Apply, and their return on Cancel.
class PreferenceSheetState {
public:
    explicit PreferenceSheetState(Preferences& live);
    // The live values become the ones Cancel returns to.
    void Applied();
    // Puts every value the sheet edits back. The folders go back through
    // SetFileLocations, so the observers that follow them (the libraries of
    // the drivers folder) follow here too; when an observer refuses, the
    // folders stay and the rest still goes back. False then.
    bool Restore();

private:
    Preferences& live_;
    std::unique_ptr<Preferences> saved_;
};

// ----------------------------------------------------------------- General

class GeneralPageModel {
public:
    explicit GeneralPageModel(const Preferences& preferences);

    std::string dataFolder;
    std::string driversFolder;
    std::string tempFolder;
    bool rememberLastDirectory = false;
    // 0 millimetre, 1 inch.
    int unit = 0;

    // "English", then one entry per language module: each folder
    // lang/resourcekernel<Name> of programFolder, the first letter of the
    // name upper-cased, sorted (the folder's own order is none).
    static std::vector<std::string> LanguageList(const std::string& programFolder);
    // The entry that is language, ignoring case; -1 for none.
    static int FindLanguage(const std::vector<std::string>& list, const std::string& language);

    // The data folder can be edited only while the last directory is not
    // remembered.
    bool DataFolderEditable() const { return !rememberLastDirectory; }

    // A click on a unit button: the unit changes at once, then the warning
    // about the postprocessor's unit.
    static void ClickUnit(Preferences& preferences, bool inch);

    // The data, drivers and temporary folders and then ncFolder: an empty one
    // fails with its message, a missing one is created on request (ending in
    // '/'). False at the first failure.
    bool ValidateFolders(std::string& ncFolder);

    // Validates, then applies the language (empty: no choice, unchanged),
    // the five folders (program and nc as the NC Output page holds them),
    // the remember-last-directory choice and the unit. False keeps the
    // sheet open.
    bool Apply(Preferences& preferences, const std::string& language, const std::string& program,
               std::string& ncFolder);
};

// ------------------------------------------------------------------ Colors

struct ColorSwatch {
    int button;
    int swatch;
    int color; // Preferences::ColorIndex
};
// The 33 buttons and swatches of the page with the colour each edits.
const std::vector<ColorSwatch>& ColorSwatches();
// The colour index a button edits; -1 for any other id.
int ColorOfButton(int commandId);

// ---------------------------------------------------------------- Advanced

class AdvancedPageModel {
public:
    explicit AdvancedPageModel(const Preferences& preferences);

    // 0 draw complete subjects, 1 a limited number of entities.
    int drawingMode = 1;
    std::string limitText;
    // 0 as quickly as possible, 1 let other activities run smoothly.
    int priority = 0;

    bool LimitEditable() const { return drawingMode == 1; }
    // Applies drawing and priority, then saves every preference. A limit
    // that is no integer is said and keeps the page open (false).
    bool Apply(Preferences& preferences) const;
};

// --------------------------------------------------------------- NC Output

// The device names of the list, in its order, as the preferences store them.
extern const char* const kDeviceUsePrinter;
extern const char* const kDeviceExternalProgram;
extern const char* const kDeviceNone;

struct NCDevice {
    // What the list shows.
    std::string text;
    // What the preferences store.
    std::string name;
};
// The nine items of the device list.
std::vector<NCDevice> DeviceList();

// What the details controls show for a device.
enum class DeviceDetails { Hidden, Printer, SerialPort, ExternalProgram };
DeviceDetails DetailsOf(const std::string& deviceName);

// The serial settings as one line, "" for a value no list offers.
std::string FormatComSummary(const ComSettings& settings);

// The lists of the COM port settings dialog: text and stored value.
struct ComChoice {
    const char* text;
    int value;
};
struct ComLists {
    std::vector<ComChoice> baud, dataBits, parity, stopBits, flowControl;
};
const ComLists& ComSettingLists();
// The index of the item that carries value, searching from the last; -1.
int ComChoiceIndex(const std::vector<ComChoice>& list, int value);
// The default serial settings and device paths, in effect at once.
void ResetComSettings(Preferences& preferences);

class NCOutputPageModel {
public:
    explicit NCOutputPageModel(const Preferences& preferences);

    bool useDataFolder = true;
    std::string ncFolder;
    std::string programPath;
    std::string printerName;
    // The index in DeviceList(); -1 when the stored name matches no item.
    int device = -1;

    // The folder the NC folder field shows: with "use data folder" the
    // General page's data folder, or the current folder when the last
    // directory is remembered; otherwise this page's own.
    std::string ShownFolder(const GeneralPageModel& general) const;
    // The details text for the device; empty when hidden.
    std::string DetailsText(const Preferences& preferences) const;

    // Checks the device's details (details: the text of the details field)
    // and applies folders and device. false keeps the sheet open. knownQueue
    // asks the print system whether a queue exists.
    bool Apply(Preferences& preferences, const GeneralPageModel& general, const std::string& details,
               bool (*knownQueue)(const std::string&));
};

// ------------------------------------------------------------------ Wizard

class WizardPageModel {
public:
    // The four sizes in the display unit with its decimals; the method.
    void Fill(const Preferences& preferences);

    int method = 0;
    std::string fixedX, fixedY, floatingX, floatingY;

    // The texts read in the "C" locale (no number, infinite or not-a-number
    // is 0), back in millimetres in the unit they were filled in, even when
    // the unit changed since; a text left as filled gives its size back as
    // it was.
    void Apply(Preferences& preferences) const;

private:
    double factor_ = 1.0;
    // The sizes filled, in mm, in the order of the texts, and their texts.
    double filled_[4] = {0.0, 0.0, 0.0, 0.0};
    std::string shown_[4];
};

// The number a text starts with in the "C" locale; 0 when there is none or
// it is infinite or not a number.
double FiniteNumber(const std::string& text);

} // namespace kx
