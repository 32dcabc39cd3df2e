#pragma once

#include <string>

// What the machine settings dialog and its advanced dialog show and check,
// without a window: the values as the fields hold them (lengths as texts in
// the display unit, feed rates in the postprocessor's feed unit), the checks
// in their order and the write-back into the machine.
namespace kx {

class MillingMachine;
class PostProcessor;
class Preferences;

// The controls of the dialogs, by their ids.
enum MachineControl : int {
    kMachineNoControl = 0,
    kMachineName = 1280,
    kMachineFileName = 1281,
    kMachinePostProcessor = 1282,
    kMachineAreaX = 1283,
    kMachineAreaY = 1284,
    kMachineAreaZ = 1285,
    kMachineCollet = 1287,
    kMachineFeedMinimum = 1289,
    kMachineFeedDefault = 1290,
    kMachineFeedMaximum = 1291,
    kMachineSpindleMinimum = 1292,
    kMachineSpindleDefault = 1293,
    kMachineSpindleMaximum = 1294,
    kMachineTools = 1295,
    kMachineCorrection = 1655,
    kMachineAdvancedButton = 1885,
    // The advanced dialog's fields.
    kMachineTableDistance = 1588,
    kMachineAxisDistance = 1883,
};

struct MachineSettingsValues {
    std::string name;
    std::string fileName;
    // The postprocessor chosen in the combo; empty for none.
    std::string postProcessor;
    std::string areaX, areaY, areaZ, collet;
    std::string feedMinimum, feedDefault, feedMaximum;
    std::string spindleMinimum, spindleDefault, spindleMaximum, tools;
    std::string correction;
    // Edited in the advanced dialog.
    bool rotationAxis = false;
    bool exceeds360 = false;
    std::string tableDistance;
    bool fifthAxis = false;
    std::string axisDistance;
    bool stripCurves = false;
};

// The machine's values: lengths times the unit factor in the unit's number
// format, feed rates in the feed unit shown for the machine's postprocessor
// (FeedUnitOf), the correction factor with two decimals. postProcessor is the name
// the combo shows: the machine's own when its file named one of the library,
// else the name given as the first of the list.
MachineSettingsValues MachineSettingsFrom(const MillingMachine& machine, const std::string& fileTitle,
                                          const std::string& postProcessor, const Preferences& preferences);

// The feed unit shown for the postprocessor, "mm/min" and the like; with
// inch shown, "inch/min" for a metric one.
std::string FeedUnitText(const PostProcessor& postProcessor, bool inch);

// The message of a working-area size that is not larger than 0.
inline constexpr unsigned kStrWorkingAreaNotPositive = 31977;

// The first failing check: its message (0 none), the control to focus (none
// for the correction factor) and the text the message names, if any.
struct MachineCheck {
    unsigned message = 0;
    int control = kMachineNoControl;
    std::string argument;
    bool Passes() const { return message == 0; }
};

// Every number is the leading number of its text ("C" locale; 0 without one).
MachineCheck CheckMachineSettings(const MachineSettingsValues& values);
// The advanced dialog checks both distances whatever its boxes say.
MachineCheck CheckAdvancedMachineSettings(const MachineSettingsValues& values);

// Writes the values into the machine, lengths divided by the unit factor,
// feed rates brought back from the feed unit shown for postProcessor. A
// number whose text is still as shown (the machine's values as
// MachineSettingsFrom gave them) keeps the machine's value, bit for bit.
void WriteMachineSettings(const MachineSettingsValues& values, const MachineSettingsValues& shown,
                          PostProcessor* postProcessor, double unitFactor, bool inch, MillingMachine& machine);

} // namespace kx
