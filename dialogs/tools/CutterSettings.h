#pragma once

#include <string>

// What the cutter settings dialog shows and checks, without a window: the
// values as the fields hold them (lengths as texts in the display unit),
// the rules that enable fields, the checks in their order and the write-back
// into the cutter.
namespace kx {

class Cutter;
class Preferences;

// The controls of the dialog, by their ids.
enum CutterControl : int {
    kCutterNoControl = 0,
    kCutterName = 1250,
    kCutterFileName = 1251,
    kCutterDiameter = 1258,
    kCutterTipDiameter = 1259,
    kCutterCuttingLength = 1260,
    kCutterFreeLength = 1261,
    kCutterNumberInMachine = 1263,
    kCutterMaximumSpindlespeed = 1264,
    kCutterTipAngle = 1262,
    kCutterSlopeAngle = 1266,
    kCutterShaftDiameter = 1267,
    kCutterFluteLength = 1268,
    kCutterAutoFeedrate = 2003,
    kCutterAutoSpindlespeed = 2010,
};

struct CutterSettingsValues {
    std::string name;
    std::string fileName;
    // The shape radio, 0..5 (see CutterTypeOfRadio).
    int radio = 0;
    std::string freeLength, shaftDiameter, slopeAngle, fluteLength, cuttingLength, cuttingDiameter, tipDiameter,
        tipAngle;
    bool multipleDiameter = false;
    std::string maximumSpindlespeed, numberInMachine;
    bool autoSpeeds = false;
    std::string autoFeedrate, autoSpindlespeed;
};

// The numbers of the length and angle fields: each text's leading number
// ("C" locale; 0 without one).
struct CutterSettingsNumbers {
    double diameter, tipDiameter, cuttingLength, freeLength, fluteLength, shaftDiameter, tipAngle, slopeAngle;
};
CutterSettingsNumbers NumbersOf(const CutterSettingsValues& values);

// The radios in their order on screen against the cutter type codes; the
// table is its own inverse. Outside 0..5 the value stays as it is.
int CutterTypeOfRadio(int radio);
int RadioOfCutterType(int type);

// The tip diameter is a field of the tipped shapes, the tip angle of the
// conic ones.
bool CutterTipDiameterEnabled(int radio);
bool CutterTipAngleEnabled(int radio);

// The cutter's values: lengths times the unit factor with at most six
// decimals (trailing zeros dropped down to the unit's own decimals), angles
// with two decimals.
CutterSettingsValues CutterSettingsFrom(const Cutter& cutter, const std::string& fileTitle,
                                        const Preferences& preferences);

// The first failing check: its code (0 none), the control at fault and
// the message.
struct CutterCheck {
    int code = 0;
    int control = kCutterNoControl;
    // True for the codes whose values the preview cannot draw.
    bool PreviewInvalid() const;
    // Code 13 is a warning: the values pass after it was shown.
    bool Passes() const { return code == 0 || code == 13; }
    unsigned MessageId() const;
    // 172 "Cutter Property Warning" for the warning, else 284.
    unsigned CaptionId() const;
};

// Every number is the leading number of its text ("C" locale; 0 without one).
CutterCheck CheckCutterSettings(const CutterSettingsValues& values);

// Writes the values into the cutter, lengths divided by the unit factor.
// Without multiple diameter the cutting diameter is the shaft and the free
// length the flute. A length whose text is still as shown (the cutter's
// values as CutterSettingsFrom gave them) keeps the cutter's value, bit for
// bit.
void WriteCutterSettings(const CutterSettingsValues& values, const CutterSettingsValues& shown, double unitFactor,
                         Cutter& cutter);

} // namespace kx
