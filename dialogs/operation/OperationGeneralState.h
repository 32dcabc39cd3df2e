#pragma once

#include <string>

#include "dialogs/tools/ShownValue.h"
#include <vector>

// The General page's values while the sheet is open: name, cutter, the two
// precisions chosen from lists of the cutter divided into odd numbers of
// steps, feed rate and spindle speed; their checks and how they reach the
// operation.
namespace kx {

class Cutter;
class Operation_Base;
class OperationSheetState;
struct DisplayUnits;

// What the General pages of the operation sheets share. Feed rates are kept
// in the feed unit of the postprocessor of the operation's machine and shown
// in the feed unit FeedUnitOf gives for it and units.
// "mm/sec" ... of the feed unit shown.
std::string FeedrateUnitTextOf(const Operation_Base& operation, const DisplayUnits& units);
// feed as shown.
ShownText FormatFeedrateOf(const Operation_Base& operation, double feed, const DisplayUnits& units);
// The feed rate kept for a text shown or typed.
double ParseFeedrateOf(const Operation_Base& operation, const ShownText& text, const DisplayUnits& units);
// The first 6 mm ball nose cutter of cutters (in library order; 1/4 inch
// with inch units), else fallback.
Cutter* DefaultCutterOf(const std::vector<Cutter*>& cutters, Cutter* fallback, const DisplayUnits& units);
// A cutter with automatic speeds gives its feed rate ("%d" where it is shown
// in its own unit) and speed.
void TakeAutoSpeeds(const Operation_Base& operation, const DisplayUnits& units, const Cutter* cutter,
                    ShownText& feedrate, int& spindlespeed);
// The checks of feed rate and spindle speed against the machine and cutter,
// where the postprocessor uses them; the first failure is shown as a warning.
bool CheckSpeeds(const Operation_Base& operation, const DisplayUnits& units, const Cutter* cutter,
                 const ShownText& feedrate, int spindlespeed);

class OperationGeneralState {
public:
    explicit OperationGeneralState(OperationSheetState& sheet);

    // One entry of a precision list; a disabled one cannot be chosen.
    struct PrecisionEntry {
        std::string text;
        bool enabled = true;
        double value = 0.0; // mm
    };

    std::string name;
    Cutter* cutter = nullptr;
    double stepsize = 0.0; // mm
    double distance = 0.0; // mm
    ShownText feedrate;
    int spindlespeed = 0;

    // d = cutter diameter + 2 x skin; entries d/1, d/3, d/5 ... d/257 from
    // 0.01 mm, those above the diameter disabled.
    std::vector<PrecisionEntry> PrecisionEntries() const;
    // The entry within 0.001 mm of value, or -1.
    int MatchingEntry(double value) const;
    // A value no entry matches, as its field shows it.
    std::string PrecisionText(double value) const;
    // The value of entry index of the lists, -1 reading typed; the entry
    // that matches current, or the text PrecisionText showed for current,
    // gives current itself.
    double ListValue(int index, const std::string& typed, double current = 0.0) const;

    bool FeedrateEnabled() const;
    bool SpindlespeedEnabled() const;
    // The distance is not the user's with contour only: it follows the
    // stepsize.
    bool DistanceEnabled() const;
    // "mm/sec" ... of the postprocessor's feed unit.
    std::string FeedrateUnitText() const;
    // The feed rate formatted with the postprocessor's decimals.
    ShownText FormatFeedrate(double feed) const;

    // Another cutter chosen: automatic speeds replace feed rate and speed.
    void ChooseCutter(Cutter* chosen);
    // Saving the controls: contour only takes the stepsize as distance.
    void TakeDistanceRule();
    // What the strategy chosen on the sheet machines of the stepsize and
    // distance when that is not the two as the lists round them (a strategy
    // on a grid of the smaller one takes the nearest whole number of its
    // cells): the note the page shows under them, empty otherwise.
    std::string MachinedNote() const;

    // The defaults: the first 6 mm ball nose cutter of cutters (in library
    // order; 1/4 inch with inch units), else fallback.
    void SetDefaults(const std::vector<Cutter*>& cutters, Cutter* fallback);
    // The checks in order; the first failure is shown as a warning. True
    // when all pass.
    bool Validate() const;
    // The checks of stepsize and distance alone, as Validate makes them.
    bool CheckPrecision() const;
    // Writes cutter, name, precision (with the sub-sampling factor) and,
    // where the postprocessor uses them, feed rate and speed.
    void Apply(int subSamplingFactor);

private:
    double CutterDiameter() const;

    OperationSheetState& sheet_;
};

} // namespace kx
