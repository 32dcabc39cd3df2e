/*
 * Converts a machine to the texts of its settings dialogs, checks those texts and writes them
 * back. MachineSettingsFrom formats lengths and feeds in the user's units; the checks compare the
 * texts as numbers in those same units, and WriteMachineSettings converts them back. The checks
 * change nothing and return the first fault, as a message with the control to blame.
 * WriteMachineSettings does not check anything itself, so the caller must run CheckMachineSettings
 * first.
 */
#include "dialogs/tools/MachineSettings.h"

#include "common/NumberText.h"
#include "dialogs/tools/ShownValue.h"
#include "dialogs/operation/OperationSheetState.h"
#include "dialogs/tools/FileTitleRules.h"
#include "common/Texts.h"
#include "model/MillingMachine.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"

namespace kx {

namespace {

double Number(const std::string& text)
{
    return ParseDouble(text);
}

int Integer(const std::string& text)
{
    return ParseIntClamped(text);
}

MachineCheck Fail(unsigned message, int control, std::string argument = {})
{
    return {message, control, std::move(argument)};
}

// The minimum, default and maximum of a range: 0 <= minimum <= default <=
// maximum and default > 0, else the control to blame (0 when it passes).
template <class T>
int RangeFault(T minimum, T defaultValue, T maximum, int minimumControl, int defaultControl, int maximumControl)
{
    if (minimum < 0)
        return minimumControl;
    // Tested on its own, because 0, 0, 100 would pass the other tests.
    if (defaultValue == 0)
        return defaultControl;
    // The minimum is blamed, not the default: 100, 50, 200 points to the minimum field. A negative
    // default ends here as well, since the minimum is at least 0 by now.
    if (defaultValue < minimum)
        return minimumControl;
    if (defaultValue > maximum)
        return maximumControl;
    return kMachineNoControl;
}

// The distance must lie strictly between 0 and the area's Z size: with a Z of 100, both 0 and 100
// fail and 99.9 passes. Both texts are in the same unit, so they compare without conversion.
// control is passed in because each dialog blames a different one.
MachineCheck CheckTableDistance(const MachineSettingsValues& v, int control)
{
    const double distance = Number(v.tableDistance);
    if (distance <= 0 || distance >= Number(v.areaZ))
        return Fail(387, control, v.areaZ);
    return {};
}

MachineCheck CheckAxisDistance(const MachineSettingsValues& v, int control)
{
    const double distance = Number(v.axisDistance);
    // Unlike the table distance, 0 is allowed here; the X size itself is already too much.
    if (distance < 0 || distance >= Number(v.areaX))
        return Fail(522, control, v.areaX);
    return {};
}

} // namespace

MachineSettingsValues MachineSettingsFrom(const MillingMachine& machine, const std::string& fileTitle,
                                          const std::string& postProcessor, const Preferences& preferences)
{
    const double factor = preferences.GetUnitFactor();
    const int decimals = preferences.GetDecimals();
    // Scaled first, then rounded: with a factor of 0.1 and two decimals, 123.456 becomes "12.35".
    // The text can thus be less exact than the machine's value, which is why the dialog keeps the
    // texts it first showed.
    auto length = [&](double value) { return FormatFixed(value * factor, decimals); };
    const FeedUnit feedUnit = FeedUnitOf(machine.GetPostProcessor(), preferences.IsInch());
    auto feed = [&](double value) { return feedUnit.Show(value); };

    MachineSettingsValues v;
    v.name = machine.GetName();
    v.fileName = fileTitle;
    v.postProcessor = postProcessor;
    v.areaX = length(machine.GetWorkingAreaXSize());
    v.areaY = length(machine.GetWorkingAreaYSize());
    v.areaZ = length(machine.GetWorkingAreaZSize());
    v.collet = length(machine.GetColletDiameter());
    v.feedMinimum = feed(machine.GetMinimumFeedrate());
    v.feedDefault = feed(machine.GetDefaultFeedrate());
    v.feedMaximum = feed(machine.GetMaximumFeedrate());
    v.spindleMinimum = IntToText(machine.GetMinimumSpindlespeed());
    v.spindleDefault = IntToText(machine.GetDefaultSpindlespeed());
    v.spindleMaximum = IntToText(machine.GetMaximumSpindlespeed());
    v.tools = IntToText(machine.GetNumberOfTools());
    v.correction = FormatFixed(machine.GetMillingTimeCorrectionFactor(), 2);
    v.rotationAxis = machine.HasRotationAxis();
    v.exceeds360 = machine.GetRotationAxisExceeds360();
    v.tableDistance = length(machine.GetAxisCentreLevel());
    v.fifthAxis = machine.GetHas5thAxis();
    v.axisDistance = length(machine.GetDist5thTo4thAxis());
    v.stripCurves = machine.GetOptimizeCurvesAtConstantZ();
    return v;
}

std::string FeedUnitText(const PostProcessor& postProcessor, bool inch)
{
    return FeedUnitOf(&postProcessor, inch).Text();
}

// Stops at the first fault, so the order of the tests decides which message appears. The working
// area comes before the two distances, which are measured against it.
MachineCheck CheckMachineSettings(const MachineSettingsValues& v)
{
    if (v.name.empty())
        return Fail(372, kMachineName);
    if (v.fileName.empty())
        return Fail(373, kMachineFileName);
    // These three characters have their own message and are tested first, so a name such as "a.b?"
    // gets this one and not the next.
    if (v.fileName.find_first_of(".\\:") != std::string::npos)
        return Fail(374, kMachineFileName);
    if (HasForbiddenFileCharacter(v.fileName))
        return Fail(410, kMachineFileName);
    if (v.postProcessor.empty())
        return Fail(377, kMachinePostProcessor);
    for (auto [text, control] : {std::pair{&v.areaX, kMachineAreaX}, std::pair{&v.areaY, kMachineAreaY},
                                 std::pair{&v.areaZ, kMachineAreaZ}})
        if (Number(*text) <= 0)
            return Fail(kStrWorkingAreaNotPositive, control);
    // RangeFault returns the control to blame, and 0 for a good range reads as false here.
    if (const int control = RangeFault(Number(v.feedMinimum), Number(v.feedDefault), Number(v.feedMaximum),
                                       kMachineFeedMinimum, kMachineFeedDefault, kMachineFeedMaximum))
        return Fail(380, control);
    if (const int control = RangeFault(Integer(v.spindleMinimum), Integer(v.spindleDefault),
                                       Integer(v.spindleMaximum), kMachineSpindleMinimum, kMachineSpindleDefault,
                                       kMachineSpindleMaximum))
        return Fail(381, control);
    if (Integer(v.tools) < 1)
        return Fail(382, kMachineTools);
    // Checked again although the advanced dialog did so, because the area can change afterwards: a
    // table distance of 150 passed with a Z of 200 but fails once Z is 100. The Advanced button is
    // blamed, as the distance field is in the other dialog. An unticked axis skips its test.
    if (v.rotationAxis)
        if (MachineCheck check = CheckTableDistance(v, kMachineAdvancedButton); !check.Passes())
            return check;
    if (v.fifthAxis)
        if (MachineCheck check = CheckAxisDistance(v, kMachineAdvancedButton); !check.Passes())
            return check;
    if (Number(v.collet) <= 0)
        return Fail(379, kMachineCollet);
    // A factor of 1 is the least allowed. The fault names no control, so the message appears
    // without moving the focus.
    if (Number(v.correction) < 1)
        return Fail(852, kMachineNoControl);
    return {};
}

MachineCheck CheckAdvancedMachineSettings(const MachineSettingsValues& v)
{
    // The faults name the distance fields themselves here, as this dialog shows them. The table
    // distance is tested first and hides a fault in the axis distance.
    if (MachineCheck check = CheckTableDistance(v, kMachineTableDistance); !check.Passes())
        return check;
    return CheckAxisDistance(v, kMachineAxisDistance);
}

// Works in two steps: all lengths and feeds are computed first, then the setters run. FieldValue
// is given the machine's present values, so no setter may come before the last of these reads.
void WriteMachineSettings(const MachineSettingsValues& v, const MachineSettingsValues& shown,
                          PostProcessor* postProcessor, double unitFactor, bool inch, MillingMachine& machine)
{
    // The feed factor belongs to the postprocessor being assigned, not to the one the machine
    // still has.
    const double feedFactor = FeedUnitOf(postProcessor, inch).factor;
    const double areaX = FieldValue(v.areaX, shown.areaX, machine.GetWorkingAreaXSize(), unitFactor);
    const double areaY = FieldValue(v.areaY, shown.areaY, machine.GetWorkingAreaYSize(), unitFactor);
    const double areaZ = FieldValue(v.areaZ, shown.areaZ, machine.GetWorkingAreaZSize(), unitFactor);
    const double collet = FieldValue(v.collet, shown.collet, machine.GetColletDiameter(), unitFactor);
    const double feedMinimum = FieldValue(v.feedMinimum, shown.feedMinimum, machine.GetMinimumFeedrate(), feedFactor);
    const double feedDefault = FieldValue(v.feedDefault, shown.feedDefault, machine.GetDefaultFeedrate(), feedFactor);
    const double feedMaximum = FieldValue(v.feedMaximum, shown.feedMaximum, machine.GetMaximumFeedrate(), feedFactor);
    const double tableDistance = FieldValue(v.tableDistance, shown.tableDistance, machine.GetAxisCentreLevel(),
                                            unitFactor);
    const double axisDistance = FieldValue(v.axisDistance, shown.axisDistance, machine.GetDist5thTo4thAxis(),
                                           unitFactor);
    machine.SetName(v.name);
    machine.SetPostProcessor(postProcessor);
    machine.SetWorkingArea(areaX, areaY, areaZ);
    machine.SetColletDiameter(collet);
    machine.SetFeedrates(feedMinimum, feedDefault, feedMaximum);
    machine.SetSpindlespeeds(Integer(v.spindleMinimum), Integer(v.spindleDefault), Integer(v.spindleMaximum));
    machine.SetNumberOfTools(Integer(v.tools));
    machine.SetMillingTimeCorrectionFactor(Number(v.correction));
    machine.SetRotationAxis(v.rotationAxis, tableDistance);
    machine.SetRotationAxisExceeds360(v.exceeds360);
    machine.Set5thAxis(v.fifthAxis, axisDistance);
    machine.SetOptimizeCurvesAtConstantZ(v.stripCurves);
}

} // namespace kx
