/*
 * Keeps a working copy of an operation's name, cutter, precisions and speeds, which reaches the
 * operation only through Apply. Lengths are held in millimetres and turned into the display unit
 * just for text. The precision lists are computed on demand from the cutter diameter and the
 * roughing skin, so a change of either shows at the next call. Checks stop at the first problem,
 * show one warning and return false without altering a value. The free functions for feed rates,
 * default cutter and speeds take all they need as arguments and do not depend on the class.
 */
#include "dialogs/operation/OperationGeneralState.h"

#include <cmath>

#include "common/Texts.h"
#include "common/Tolerance.h"
#include "common/UserInterface.h"
#include "dialogs/operation/OperationSheetState.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "model/Cutter.h"
#include "model/MachinedSpacing.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/PostProcessor.h"

namespace kx {

namespace {

// After the first, each divisor is a power of two plus one: entry i stands for 2^i + 1. ListValue
// computes the divisor from the index by that rule, so the two must be changed together.
constexpr int kDivisors[] = {1, 3, 5, 9, 17, 33, 65, 129, 257};
constexpr unsigned kCaptionPropertyError = 280;
constexpr unsigned kIdMachinedNote = 31991;
constexpr int kBallNose = 3;

// Null when the operation has no part, the part no machine or the machine no postprocessor; the
// feed unit is then chosen with a null postprocessor.
const PostProcessor* PostOf(const Operation_Base& operation)
{
    const Part* part = operation.GetPart();
    const MillingMachine* machine = part ? part->GetMachine() : nullptr;
    return machine ? machine->GetPostProcessor() : nullptr;
}

const MillingMachine* MachineOf(const Operation_Base& operation)
{
    const Part* part = operation.GetPart();
    return part ? part->GetMachine() : nullptr;
}

void Warn(const std::string& text)
{
    ShowMessage(text, LoadStr(kCaptionPropertyError), kMsgOk | kMsgIconWarning);
}

} // namespace

std::string FeedrateUnitTextOf(const Operation_Base& operation, const DisplayUnits& units)
{
    return FeedUnitOf(PostOf(operation), units.inch).Text();
}

ShownText FormatFeedrateOf(const Operation_Base& operation, double feed, const DisplayUnits& units)
{
    return units.ShowFeed(FeedUnitOf(PostOf(operation), units.inch), feed);
}

double ParseFeedrateOf(const Operation_Base& operation, const ShownText& text, const DisplayUnits& units)
{
    return units.ParseFeed(FeedUnitOf(PostOf(operation), units.inch), text);
}

Cutter* DefaultCutterOf(const std::vector<Cutter*>& cutters, Cutter* fallback, const DisplayUnits& units)
{
    // Diameters are in millimetres, so a quarter inch is divided by the display factor: at 1/25.4
    // that gives 6.35. The metric default is 6.
    const double wanted = units.inch ? 0.25 / units.factor : 6.0;
    for (Cutter* candidate : cutters)
        if (candidate && candidate->GetType() == kBallNose && DoubleEqual(candidate->GetDiameter(), wanted))
            return candidate;
    return fallback;
}

void TakeAutoSpeeds(const Operation_Base& operation, const DisplayUnits& units, const Cutter* cutter,
                    ShownText& feedrate, int& spindlespeed)
{
    // Without a cutter, or with one that does not use automatic speeds, both values stay as the
    // user left them.
    if (cutter && cutter->GetUseAutoSpeeds()) {
        spindlespeed = cutter->GetAutoSpindlespeed();
        const FeedUnit unit = FeedUnitOf(PostOf(operation), units.inch);
        const int feed = cutter->GetAutoFeedrate();
        // With a unit factor of 1 the whole number is shown as it is, without decimals; otherwise
        // it is converted for display.
        feedrate = unit.factor == 1.0 ? ShownText(FormatText("%d", {feed}), feed) : units.ShowFeed(unit, feed);
    }
}

// Values the postprocessor does not use are not checked. The basic checks for a positive feed and
// a speed of at least 1 come first, as they need no machine; the limits follow only when there is
// one.
bool CheckSpeeds(const Operation_Base& operation, const DisplayUnits& units, const Cutter* cutter,
                 const ShownText& feedrate, int spindlespeed)
{
    const MillingMachine* machine = MachineOf(operation);
    const bool feedUsed = operation.PostProcessorUsesFeedrate();
    const bool speedUsed = operation.PostProcessorUsesSpindlespeed();
    const double feed = ParseFeedrateOf(operation, feedrate, units);
    if (feedUsed && feed <= 0.0) {
        Warn(LoadStr(337));
        return false;
    }
    if (speedUsed && spindlespeed < 1) {
        Warn(LoadStr(338));
        return false;
    }
    if (!machine)
        return true;
    if (feedUsed && (feed < machine->GetMinimumFeedrate() || feed > machine->GetMaximumFeedrate())) {
        Warn(FormatText(LoadStr(334), {FormatFeedrateOf(operation, machine->GetMinimumFeedrate(), units).text,
                                       FormatFeedrateOf(operation, machine->GetMaximumFeedrate(), units).text}));
        return false;
    }
    if (!speedUsed)
        return true;
    // Without a cutter the machine's own maximum stands in, so the cutter sets no further limit.
    const int cutterMaximum = cutter ? cutter->GetMaximumSpindlespeed() : machine->GetMaximumSpindlespeed();
    // When even the cutter's top speed is below the machine's minimum, no speed could satisfy
    // both, so this is reported before any range is named.
    if (cutterMaximum < machine->GetMinimumSpindlespeed()) {
        Warn(LoadStr(344));
        return false;
    }
    const std::string low = FormatText("%d", {machine->GetMinimumSpindlespeed()});
    // The range shown ends at the lower of the two maxima. With a machine from 5000 to 24000 and a
    // cutter up to 18000, both messages name 5000 to 18000: 30000 fails the machine's test, 20000
    // the cutter's below.
    const std::string high = FormatText("%d", {std::min(machine->GetMaximumSpindlespeed(), cutterMaximum)});
    if (spindlespeed < machine->GetMinimumSpindlespeed() || spindlespeed > machine->GetMaximumSpindlespeed()) {
        Warn(FormatText(LoadStr(335), {low, high}));
        return false;
    }
    if (cutterMaximum < spindlespeed) {
        Warn(FormatText(LoadStr(336), {low, high}));
        return false;
    }
    return true;
}

OperationGeneralState::OperationGeneralState(OperationSheetState& sheet) : sheet_(sheet)
{
    Operation& operation = sheet.GetOperation();
    name = operation.GetName();
    cutter = operation.GetCutter();
    stepsize = operation.GetToolpathStepsize(false);
    distance = operation.GetToolpathDistance(false);
    feedrate = FormatFeedrate(operation.GetFeedrate());
    spindlespeed = operation.GetSpindlespeed();
}

double OperationGeneralState::CutterDiameter() const
{
    return cutter ? cutter->GetDiameter() : 0.0;
}

std::vector<OperationGeneralState::PrecisionEntry> OperationGeneralState::PrecisionEntries() const
{
    const DisplayUnits& units = sheet_.Units();
    // The skin counts on both sides of the cutter. With diameter 6 and skin 1, d is 8: the first
    // entry, 8, is wider than the cutter and is listed disabled, while the second, 2.667, can be
    // chosen.
    const double d = CutterDiameter() + 2.0 * sheet_.RoughingSkin();
    std::vector<PrecisionEntry> entries;
    for (int n : kDivisors) {
        const double v = d / n;
        // The divisors rise, so only entries at the end are left out and an entry's position still
        // equals its divisor's. With d = 2, 2/257 is about 0.008 and drops out.
        if (v < 0.01)
            continue;
        PrecisionEntry entry;
        entry.text = FormatText(units.Format() + "  (d/%d)", {v * units.factor, n});
        entry.enabled = v <= CutterDiameter();
        entry.value = v;
        entries.push_back(entry);
    }
    return entries;
}

int OperationGeneralState::MatchingEntry(double value) const
{
    const std::vector<PrecisionEntry> entries = PrecisionEntries();
    // The tolerance lets a stored value that differs slightly from the exact fraction still show
    // as its entry; -1 means it has to be shown as typed text.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (std::fabs(entries[i].value - value) <= 0.001)
            return static_cast<int>(i);
    return -1;
}

std::string OperationGeneralState::PrecisionText(double value) const
{
    const DisplayUnits& units = sheet_.Units();
    return units.Precision(value).text;
}

double OperationGeneralState::ListValue(int index, const std::string& typed, double current) const
{
    // The text shown for current, left as it was, keeps current exactly.
    if (index < 0)
        return FieldValue(typed, PrecisionText(current), current, sheet_.Units().factor);
    // Choosing the entry already shown returns the stored value and not the exact fraction, so
    // reading the page back does not shift it by up to 0.001.
    if (index == MatchingEntry(current))
        return current;
    const double d = CutterDiameter() + 2.0 * sheet_.RoughingSkin();
    // Index 3 gives 2^3 + 1 = 9, so d = 6 becomes 0.667. Index 0 is apart because the formula
    // would give 2 instead of 1.
    return index == 0 ? d : d / (std::ldexp(1.0, index) + 1.0);
}

bool OperationGeneralState::FeedrateEnabled() const
{
    return sheet_.GetOperation().PostProcessorUsesFeedrate();
}

bool OperationGeneralState::SpindlespeedEnabled() const
{
    return sheet_.GetOperation().PostProcessorUsesSpindlespeed();
}

bool OperationGeneralState::DistanceEnabled() const
{
    return sheet_.Strategy().code != Strategy_Contour;
}

std::string OperationGeneralState::FeedrateUnitText() const
{
    return FeedrateUnitTextOf(sheet_.GetOperation(), sheet_.Units());
}

ShownText OperationGeneralState::FormatFeedrate(double feed) const
{
    return FormatFeedrateOf(sheet_.GetOperation(), feed, sheet_.Units());
}

void OperationGeneralState::ChooseCutter(Cutter* chosen)
{
    cutter = chosen;
    TakeAutoSpeeds(sheet_.GetOperation(), sheet_.Units(), cutter, feedrate, spindlespeed);
}

void OperationGeneralState::TakeDistanceRule()
{
    // The contour strategy has no distance of its own to set, so it follows the step size and
    // later checks and Apply see a valid value.
    if (!DistanceEnabled())
        distance = stepsize;
}

std::string OperationGeneralState::MachinedNote() const
{
    const Operation& operation = sheet_.GetOperation();
    const MachinedSpacing machined =
        MachinedSpacingFor(operation, sheet_.Strategy().code, stepsize, distance, sheet_.Strategy().factor, cutter);
    // The values entered are fitted to the cutter before they are compared, so a difference that
    // comes from the fitting alone gives no note. An empty text means there is nothing to tell.
    const auto same = [&](double a, double b) { return std::fabs(operation.FitDistanceToCutter(a, cutter) - b) < 1e-9; };
    if (same(stepsize, machined.stepsize) && same(distance, machined.distance))
        return {};
    const DisplayUnits& units = sheet_.Units();
    const auto shown = [&](double mm) { return units.Precision(mm).text + " " + units.unit; };
    return FormatText(LoadStr(kIdMachinedNote), {shown(machined.distance), shown(machined.stepsize)});
}

void OperationGeneralState::SetDefaults(const std::vector<Cutter*>& cutters, Cutter* fallback)
{
    name = LoadStr(554);
    Cutter* found = DefaultCutterOf(cutters, fallback, sheet_.Units());
    // When neither a matching cutter nor a fallback exists, the present cutter stays.
    if (found)
        cutter = found;
    // Follows the choice of cutter, whose diameter it needs. A 6 mm cutter gives 0.667, the d/9
    // entry when there is no skin. Without a machine the speeds below keep their values.
    stepsize = distance = CutterDiameter() / 9.0;
    if (const MillingMachine* machine = MachineOf(sheet_.GetOperation())) {
        feedrate = FormatFeedrate(machine->GetDefaultFeedrate());
        spindlespeed = machine->GetDefaultSpindlespeed();
    }
}

bool OperationGeneralState::CheckPrecision() const
{
    const std::string diameter = PrecisionText(CutterDiameter());
    // The limit is the bare diameter without the skin, the same bound that disables list entries.
    // A value equal to the diameter passes; without a cutter the diameter is 0 and no value does.
    if (stepsize <= 0.0 || stepsize > CutterDiameter()) {
        Warn(FormatText(LoadStr(333), {diameter}));
        return false;
    }
    if (distance <= 0.0 || distance > CutterDiameter()) {
        Warn(FormatText(LoadStr(332), {diameter}));
        return false;
    }
    return true;
}

bool OperationGeneralState::Validate() const
{
    if (name.empty()) {
        Warn(LoadStr(331));
        return false;
    }
    if (!CheckPrecision())
        return false;
    return CheckSpeeds(sheet_.GetOperation(), sheet_.Units(), cutter, feedrate, spindlespeed);
}

void OperationGeneralState::Apply(int subSamplingFactor)
{
    Operation& operation = sheet_.GetOperation();
    // The cutter is set before the precision, which is fitted to it. Without one the operation
    // keeps the cutter it has.
    if (cutter)
        operation.SetCutter(cutter);
    operation.SetName(name.c_str());
    operation.SetPrecision(stepsize, distance, subSamplingFactor);
    // Both values are written together as soon as the postprocessor uses one of them; if it uses
    // neither, the operation's own stay untouched.
    if (FeedrateEnabled() || SpindlespeedEnabled())
        operation.SetFeedrateAndSpindlespeed(ParseFeedrateOf(operation, feedrate, sheet_.Units()), spindlespeed);
}

} // namespace kx
