/*
 * Carries preference values between the live Preferences object and plain fields that a dialog can
 * edit, checking them on the way back. The General, NC Output and Advanced models are built from
 * the preferences, the Wizard model is loaded by Fill, and an Apply call writes the edited fields
 * back. The General and NC Output pages depend on each other's values, because SetFileLocations
 * takes all five folders at once. AdvancedPageModel::Apply is the step that calls Save, so changes
 * from the other pages have to be applied before it to be part of that save. Unit clicks and COM
 * defaults change the live object at once, and PreferenceSheetState keeps the copy from which a
 * cancel puts values back.
 */
#include "dialogs/project/PreferencePages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "common/AsciiCase.h"
#include "common/NumberText.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/Utilities.h"

namespace kx {

namespace {

constexpr unsigned kPreferencesErrorCaption = 286;
// "Please enter an integer."
constexpr unsigned kEnterIntegerText = 30950;

void SayError(unsigned textId)
{
    ShowMessage(LoadStr(textId), LoadStr(kPreferencesErrorCaption), kMsgOk | kMsgIconWarning);
}

} // namespace

// Keeps an infinity or a NaN typed into a size field out of the arithmetic in
// WizardPageModel::Apply, where it would pass through the division into the stored sizes.
double FiniteNumber(const std::string& text)
{
    const double value = ParseDouble(text);
    return std::isfinite(value) ? value : 0.0;
}

// ------------------------------------------------------------------ sheet

int PreferencesHelpTopic(int pageIndex)
{
    // The topics are the template ids of the pages. Indexes 3 and 4 share one because the Advanced
    // page sits at 3 without the Wizard page and at 4 with it. An index outside the list falls
    // back to the General topic.
    switch (pageIndex) {
    case 1:
        return 2046;
    case 2:
        return 2100;
    case 3:
    case 4:
        return 2047;
    default:
        return 2045;
    }
}


// Only a reference to live is kept, so the preferences must outlive this object. The copy starts
// with the same kernel folder and gets its values from Applied().
PreferenceSheetState::PreferenceSheetState(Preferences& live)
    : live_(live), saved_(std::make_unique<Preferences>(live.GetKernelFolder()))
{
    Applied();
}

// Overwrites the previous copy, so a later Restore can't go back further than this call. Call it
// only once the sheet's values were accepted.
void PreferenceSheetState::Applied()
{
    saved_->CopyFrom(live_);
}

bool PreferenceSheetState::Restore()
{
    // The folders go first because the result decides the second argument of CopyFrom: after a
    // refusal the copy must leave the live folders alone, or they would differ from what the
    // observers follow.
    const Preferences& s = *saved_;
    const bool folders = live_.SetFileLocations(s.GetDataLocation(), s.GetDriversLocation(), s.GetTempLocation(),
                                                s.GetProgramLocation(), s.GetNCFileLocation(), false);
    live_.CopyFrom(s, folders);
    return folders;
}

// ---------------------------------------------------------------- General

GeneralPageModel::GeneralPageModel(const Preferences& preferences)
    : dataFolder(preferences.GetDataLocation()), driversFolder(preferences.GetDriversLocation()),
      tempFolder(preferences.GetTempLocation()), rememberLastDirectory(preferences.GetRememberLastDirectory()),
      unit(preferences.IsInch() ? 1 : 0)
{
}

std::vector<std::string> GeneralPageModel::LanguageList(const std::string& programFolder)
{
    static constexpr std::string_view kPrefix = "resourcekernel";
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable lang folder from throwing. The loop
    // then ends at once or early, and the list still holds "English" and whatever was found
    // before.
    for (std::filesystem::directory_iterator it(std::filesystem::path(programFolder) / "lang", ec), end;
         !ec && it != end; it.increment(ec)) {
        // A separate error code, so an entry whose kind can't be read is skipped without ending
        // the loop through ec.
        std::error_code kindError;
        if (!it->is_directory(kindError))
            continue;
        const std::string file = it->path().filename().string();
        // The name must be longer than the prefix, which makes name[0] below valid.
        // "resourcekernelgerman" gives "German", while a folder named just "resourcekernel" is
        // skipped.
        if (file.size() <= kPrefix.size() || file.compare(0, kPrefix.size(), kPrefix) != 0)
            continue;
        std::string name = file.substr(kPrefix.size());
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values, which a plain char above 127 can have.
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        names.push_back(std::move(name));
    }
    // Sorting comes before the insertion so that "English" stays at index 0 whatever the other
    // names are.
    std::sort(names.begin(), names.end());
    names.insert(names.begin(), "English");
    return names;
}

int GeneralPageModel::FindLanguage(const std::vector<std::string>& list, const std::string& language)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (EqualsIgnoringCase(list[i], language))
            return static_cast<int>(i);
    return -1;
}

void GeneralPageModel::ClickUnit(Preferences& preferences, bool inch)
{
    // This writes to the live preferences before any Apply, so taking the click back is left to
    // PreferenceSheetState::Restore.
    preferences.SetUnit(inch);
    ShowMessage(LoadStr(532), LoadStr(275), kMsgOk | kMsgIconWarning);
}

bool GeneralPageModel::ValidateFolders(std::string& ncFolder)
{
    struct Folder {
        // A reference, so that the separator appended below reaches the model's own field or the
        // caller's ncFolder rather than a copy.
        std::string& value;
        unsigned emptyText;
    };
    const Folder folders[] = {{dataFolder, 421}, {driversFolder, 422}, {tempFolder, 423}, {ncFolder, 545}};
    for (const Folder& folder : folders) {
        if (folder.value.empty()) {
            SayError(folder.emptyText);
            return false;
        }
        // An existing folder is accepted with its text unchanged; only a folder about to be
        // created gets a separator at its end.
        if (FolderExists(folder.value))
            continue;
        if (ShowMessage(LoadStr(545), LoadStr(kPreferencesErrorCaption), kMsgYesNo | kMsgIconQuestion) !=
            kButtonYes)
            return false;
        AppendBackslash(folder.value);
        CreateFolderPath(folder.value);
    }
    return true;
}

bool GeneralPageModel::Apply(Preferences& preferences, const std::string& language, const std::string& program,
                             std::string& ncFolder)
{
    // Validation runs before the first setter, so a rejected folder leaves the preferences
    // untouched. It may already have changed the folder texts and created folders for earlier
    // entries.
    if (!ValidateFolders(ncFolder))
        return false;
    if (!language.empty())
        preferences.SetLanguage(language);
    // A refusal here comes after the language was set but before the remember choice and the unit,
    // which then keep their previous values.
    if (!preferences.SetFileLocations(dataFolder, driversFolder, tempFolder, program, ncFolder, false))
        return false;
    preferences.SetRememberLastDirectory(rememberLastDirectory);
    preferences.SetUnit(unit == 1);
    return true;
}

// ----------------------------------------------------------------- Colors

const std::vector<ColorSwatch>& ColorSwatches()
{
    using P = Preferences;
    // Each row is button id, swatch id, colour index. The ids follow no usable pattern, hence a
    // table. The "+ 1" to "+ 3" rows rely on the four colours of a group having consecutive
    // indexes in Preferences.
    static const std::vector<ColorSwatch> swatches = {
        {1480, 1460, P::kColorBackground},
        {1482, 1461, P::kColorTitle},
        {1481, 1462, P::kColorOrientator},
        {1516, 1517, P::kColorWorkingArea},
        {1483, 1463, P::kColorGeometryWireframe},
        {1484, 1464, P::kColorGeometryRendered},
        {1485, 1465, P::kColorGeometryPoints},
        {1486, 1466, P::kColorSegment},
        {1491, 1479, P::kColorOriginOrientator},
        {1497, 1468, P::kColorSubsegment1},
        {1498, 1469, P::kColorSubsegment1 + 1},
        {1499, 1470, P::kColorSubsegment1 + 2},
        {1500, 1471, P::kColorSubsegment1 + 3},
        {1487, 1450, P::kColorZGrid1},
        {1488, 1451, P::kColorZGrid1 + 1},
        {1489, 1452, P::kColorZGrid1 + 2},
        {1490, 1453, P::kColorZGrid1 + 3},
        {1502, 1467, P::kColorZGridRendered1},
        {1503, 1473, P::kColorZGridRendered1 + 1},
        {1504, 1474, P::kColorZGridRendered1 + 2},
        {1505, 1475, P::kColorZGridRendered1 + 3},
        {1492, 1455, P::kColorToolpath1},
        {1493, 1456, P::kColorToolpath1 + 1},
        {1494, 1457, P::kColorToolpath1 + 2},
        {1495, 1458, P::kColorToolpath1 + 3},
        {1509, 1477, P::kColorToolpathReduced1},
        {1511, 1496, P::kColorToolpathReduced1 + 1},
        {1512, 1513, P::kColorToolpathReduced1 + 2},
        {1514, 1515, P::kColorToolpathReduced1 + 3},
        {1863, 1862, P::kColorSimulation1},
        {1501, 1472, P::kColorSimulation1 + 1},
        {1506, 1476, P::kColorSimulation1 + 2},
        {1510, 1478, P::kColorSimulation1 + 3},
    };
    return swatches;
}

int ColorOfButton(int commandId)
{
    // Callers must test for -1 before using the result as a colour index, since ids outside the
    // table are expected here.
    for (const ColorSwatch& swatch : ColorSwatches())
        if (swatch.button == commandId)
            return swatch.color;
    return -1;
}

// --------------------------------------------------------------- Advanced

AdvancedPageModel::AdvancedPageModel(const Preferences& preferences)
    : drawingMode(preferences.GetQuickDynamicDrawing() ? 1 : 0),
      limitText(IntToText(preferences.GetDynamicDrawingValue())),
      priority(preferences.GetThreadPriority() != 0 ? 1 : 0)
{
}

namespace {

// The whole text as an int (white space around it allowed), as a number
// field takes it.
bool ReadInteger(const std::string& text, int& value)
{
    std::size_t start = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    // Text of nothing but spaces and tabs ends here, so body below has at least one character and
    // body[0] is valid.
    if (start == std::string::npos)
        return false;
    const std::string body = text.substr(start, end - start + 1);
    std::size_t digits = (body[0] == '-' || body[0] == '+') ? 1 : 0;
    // Checked by hand because std::stoll would accept "12a" as 12. A lone "-" has digits == 1 ==
    // body.size() and is rejected too, so stoll is never called without a digit.
    if (digits == body.size() ||
        !std::all_of(body.begin() + static_cast<std::ptrdiff_t>(digits), body.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    try {
        std::size_t used = 0;
        const long long parsed = std::stoll(body, &used);
        // Catches values that fit a long long but not an int: 3000000000 is rejected here, while a
        // number of thirty digits makes stoll throw and ends in the handler below.
        if (parsed < INT32_MIN || parsed > INT32_MAX)
            return false;
        value = static_cast<int>(parsed);
        return true;
    } catch (const std::out_of_range&) {
        return false;
    }
}

} // namespace

bool AdvancedPageModel::Apply(Preferences& preferences) const
{
    int limit = 0;
    // The limit is read before any setter, so bad text changes nothing. It must be an integer even
    // with drawingMode 0, when the field can't be edited.
    if (!ReadInteger(limitText, limit)) {
        ShowMessage(LoadStr(kEnterIntegerText), LoadStr(kPreferencesErrorCaption), kMsgOk | kMsgIconWarning);
        return false;
    }
    preferences.SetDrawingOptions(drawingMode == 1, limit);
    // The model knows two states only: 1 is stored as -15, and the constructor reads any non-zero
    // priority back as 1.
    preferences.SetThreadPriority(priority == 1 ? -15 : 0);
    preferences.Save();
    return true;
}

// -------------------------------------------------------------- NC Output

const char* const kDeviceUsePrinter = "Use printer driver";
const char* const kDeviceExternalProgram = "External program";
const char* const kDeviceNone = "None";

std::vector<NCDevice> DeviceList()
{
    // NCOutputPageModel::device is an index into this order: 0 is the printer, 1 to 6 are the
    // strings 104 to 109, 7 is the external program and 8 is none. The strings 104 to 109 serve as
    // stored names too, so changing their text means that names stored earlier no longer match.
    std::vector<NCDevice> list;
    list.push_back({LoadStr(131), kDeviceUsePrinter});
    for (unsigned id = 104; id <= 109; ++id)
        list.push_back({LoadStr(id), LoadStr(id)});
    list.push_back({LoadStr(111), kDeviceExternalProgram});
    list.push_back({LoadStr(110), kDeviceNone});
    return list;
}

DeviceDetails DetailsOf(const std::string& deviceName)
{
    // These comparisons respect case, while the stored name is matched ignoring case. The model
    // therefore passes the name taken from DeviceList(), not the one read from the preferences.
    if (deviceName == kDeviceUsePrinter)
        return DeviceDetails::Printer;
    if (deviceName == kDeviceExternalProgram)
        return DeviceDetails::ExternalProgram;
    if (deviceName.find("COM") != std::string::npos)
        return DeviceDetails::SerialPort;
    return DeviceDetails::Hidden;
}

const ComLists& ComSettingLists()
{
    // The initializers are positional: baud, data bits, parity, stop bits, flow control. The order
    // shown is independent of the stored value: "Even" is the first parity item but stores 2, and
    // one stop bit stores 0.
    static const ComLists lists = {
        {{"110", 110},
         {"300", 300},
         {"600", 600},
         {"1200", 1200},
         {"2400", 2400},
         {"4800", 4800},
         {"9600", 9600},
         {"14400", 14400},
         {"19200", 19200},
         {"38400", 38400},
         {"56000", 56000},
         {"57600", 57600},
         {"115200", 115200},
         {"128000", 128000},
         {"256000", 256000}},
        {{"4", 4}, {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}},
        {{"Even", 2}, {"Odd", 1}, {"None", 0}, {"Mark", 3}, {"Space", 4}},
        {{"1", 0}, {"1.5", 1}, {"2", 2}},
        {{"Xon / Xoff", 2}, {"Hardware", 1}, {"None", 0}},
    };
    return lists;
}

int ComChoiceIndex(const std::vector<ComChoice>& list, int value)
{
    // The decrement inside the condition lets an unsigned index run from size - 1 down to 0
    // without wrapping, and an empty list skips the loop. For the parity list, value 2 gives index
    // 0.
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i].value == value)
            return static_cast<int>(i);
    return -1;
}

void ResetComSettings(Preferences& preferences)
{
    preferences.SetComSettings(ComSettings{});
    for (std::size_t port = 0; port < kDefaultSerialPortPaths.size(); ++port)
        preferences.SetSerialPortPath(static_cast<int>(port), kDefaultSerialPortPaths[port]);
}

std::string FormatComSummary(const ComSettings& settings)
{
    // These arrays are indexed by stored value, so their order must agree with the values in
    // ComSettingLists(), not with its item order. Parity 2 gives "Even" and stop bits 0 gives "1".
    static const char* const parity[] = {"None", "Odd", "Even", "Mark", "Space"};
    static const char* const stopBits[] = {"1", "1.5", "2"};
    static const char* const flow[] = {"None", "Hardware", "Xon / Xoff"};
    // The limits are the last indexes of the three arrays and have to grow with them; without this
    // test a stored value out of range would read past an array.
    if (settings.parity > 4 || settings.stopBits > 2 || settings.flowControl > 2)
        return {};
    return FormatText(LoadStr(140), {static_cast<int>(settings.baudRate), static_cast<int>(settings.byteSize),
                                     parity[settings.parity], stopBits[settings.stopBits],
                                     flow[settings.flowControl]});
}

NCOutputPageModel::NCOutputPageModel(const Preferences& preferences)
    : useDataFolder(preferences.GetUseDataDirForNC()), ncFolder(preferences.GetNCFileLocation()),
      programPath(preferences.GetProgramLocation()), printerName(preferences.GetNCOutputMachineName())
{
    // With no match, device keeps its initial -1, which DetailsText and Apply both test before
    // indexing the list.
    const std::vector<NCDevice> list = DeviceList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (EqualsIgnoringCase(list[i].name, preferences.GetNCOutputDevice()))
            device = static_cast<int>(i);
}

std::string NCOutputPageModel::ShownFolder(const GeneralPageModel& general) const
{
    if (!useDataFolder)
        return ncFolder;
    // Taken from the General page's model rather than the preferences, so an edit there shows
    // before it is applied. The current folder is asked for on each call and can differ between
    // calls.
    return general.rememberLastDirectory ? GetCurrentDir() : general.dataFolder;
}

std::string NCOutputPageModel::DetailsText(const Preferences& preferences) const
{
    if (device < 0)
        return {};
    switch (DetailsOf(DeviceList()[static_cast<std::size_t>(device)].name)) {
    case DeviceDetails::Printer:
        return printerName;
    case DeviceDetails::ExternalProgram:
        return programPath;
    case DeviceDetails::SerialPort:
        // Read from the preferences, not from this model, because the COM settings dialog stores
        // its choices there directly.
        return FormatComSummary(preferences.GetComSettings());
    case DeviceDetails::Hidden:
        break;
    }
    return {};
}

bool NCOutputPageModel::Apply(Preferences& preferences, const GeneralPageModel& general, const std::string& details,
                              bool (*knownQueue)(const std::string&))
{
    // Without a selection the stored device stays as it is.
    std::string name = preferences.GetNCOutputDevice();
    // Only the external program and the printer use the details text; for a serial port or "None"
    // it is ignored. An accepted text is kept in the model even if a later check fails.
    if (device >= 0) {
        name = DeviceList()[static_cast<std::size_t>(device)].name;
        const DeviceDetails kind = DetailsOf(name);
        if (kind == DeviceDetails::ExternalProgram) {
            if (details.empty()) {
                SayError(370);
                return false;
            }
            if (!FileExists(details)) {
                SayError(462);
                return false;
            }
            programPath = details;
        } else if (kind == DeviceDetails::Printer) {
            if (details.empty()) {
                SayError(461);
                return false;
            }
            if (!knownQueue(details)) {
                SayError(463);
                return false;
            }
            printerName = details;
        }
    }
    // The shown folder replaces this page's own before the check for empty, so that check also
    // covers an empty data folder.
    if (useDataFolder)
        ncFolder = ShownFolder(general);
    if (ncFolder.empty()) {
        SayError(545);
        return false;
    }
    // Passes the General page's folders along with this page's two, since the call sets all five.
    // The device settings below are stored only once it succeeds.
    if (!preferences.SetFileLocations(general.dataFolder, general.driversFolder, general.tempFolder, programPath,
                                      ncFolder, false))
        return false;
    preferences.SetUseDataDirForNC(useDataFolder);
    preferences.SetNCOutputDevice(name);
    preferences.SetNCOutputMachineName(printerName);
    return true;
}

// ----------------------------------------------------------------- Wizard

void WizardPageModel::Fill(const Preferences& preferences)
{
    // Any stored method other than 1 is taken as 0, so the model holds one of two values.
    method = preferences.GetWizardBlockSizeMethod() == 1 ? 1 : 0;
    factor_ = preferences.GetUnitFactor();
    const int decimals = preferences.GetDecimals();
    const double sizes[4] = {preferences.GetWizardFixedSizeX(), preferences.GetWizardFixedSizeY(),
                             preferences.GetWizardFloatingSizeX(), preferences.GetWizardFloatingSizeY()};
    std::string* texts[4] = {&fixedX, &fixedY, &floatingX, &floatingY};
    for (int i = 0; i < 4; ++i) {
        // Both the exact size and its rounded text are kept for Apply. With a factor of 1/25.4 and
        // three decimals, 100 mm is shown as "3.937", which would convert back to 99.9998 mm.
        filled_[i] = sizes[i];
        shown_[i] = *texts[i] = FormatFixed(sizes[i] * factor_, decimals);
    }
}

void WizardPageModel::Apply(Preferences& preferences) const
{
    const std::string* texts[4] = {&fixedX, &fixedY, &floatingX, &floatingY};
    double sizes[4];
    // An untouched text returns the exact size, so opening and applying the page doesn't make
    // sizes drift. A changed text is divided by the factor saved in Fill, not the current one.
    // Fill must have run first: before it the texts and shown_ are all empty, which would store
    // sizes of 0.
    for (int i = 0; i < 4; ++i)
        sizes[i] = *texts[i] == shown_[i] ? filled_[i] : FiniteNumber(*texts[i]) / factor_;
    preferences.SetWizardSizes(static_cast<std::uint32_t>(method), sizes[0], sizes[1], sizes[2], sizes[3]);
}

} // namespace kx
