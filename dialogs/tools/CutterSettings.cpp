/*
 * Turns a cutter into the texts of its settings dialog, judges edited texts and writes them back.
 * CutterSettingsFrom makes the first set of texts; the dialog keeps one copy as shown and edits
 * another. CheckCutterSettings parses the edited set through NumbersOf and reports one finding as
 * a CutterCheck, which then answers for its message, its caption and whether the drawing is
 * possible. WriteCutterSettings does no checking of its own, so it belongs after a check that
 * passes, and it needs the untouched first set and the same unit factor that made it.
 */
#include "dialogs/tools/CutterSettings.h"

#include "common/NumberText.h"
#include "dialogs/tools/ShownValue.h"
#include "dialogs/tools/FileTitleRules.h"
#include "model/Cutter.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// Indexed by radio, giving the type. Because RadioOfCutterType reads the same table backwards, a
// new order must still be its own inverse: if radio 1 gives type 3, radio 3 must give type 1.
constexpr int kRadioTypes[6] = {CutterType_Flat,         CutterType_Ball,         CutterType_BallFlatTip,
                                CutterType_Conic,        CutterType_ConicFlatTip, CutterType_ConicBallTip};

double Number(const std::string& text)
{
    return ParseDouble(text);
}

int Integer(const std::string& text)
{
    return ParseIntClamped(text);
}

// A dot anywhere counts, so a title typed with an extension, such as "mill.txt", fails with code
// 3.
bool HasDriveOrPath(const std::string& title)
{
    return title.find_first_of(".\\:") != std::string::npos;
}

} // namespace

// The initialisers follow the declaration order of CutterSettingsNumbers, and CheckCutterSettings
// unpacks them by position again. All eight are doubles, so a swap in one place would still
// compile and mix up the sizes.
CutterSettingsNumbers NumbersOf(const CutterSettingsValues& v)
{
    return {Number(v.cuttingDiameter), Number(v.tipDiameter),   Number(v.cuttingLength), Number(v.freeLength),
            Number(v.fluteLength),     Number(v.shaftDiameter), Number(v.tipAngle),      Number(v.slopeAngle)};
}

int CutterTypeOfRadio(int radio)
{
    return radio >= 0 && radio < 6 ? kRadioTypes[radio] : radio;
}

int RadioOfCutterType(int type)
{
    // The table swaps 1 and 3, and 2 and 4: the same lookup serves both ways.
    return CutterTypeOfRadio(type);
}

bool CutterTipDiameterEnabled(int radio)
{
    const int type = CutterTypeOfRadio(radio);
    return type == CutterType_BallFlatTip || type == CutterType_ConicFlatTip || type == CutterType_ConicBallTip;
}

bool CutterTipAngleEnabled(int radio)
{
    const int type = CutterTypeOfRadio(radio);
    return type == CutterType_Conic || type == CutterType_ConicFlatTip || type == CutterType_ConicBallTip;
}

CutterSettingsValues CutterSettingsFrom(const Cutter& cutter, const std::string& fileTitle,
                                        const Preferences& preferences)
{
    // Only lengths are scaled; angles and speeds have no display unit. With a factor of 1/25.4 a
    // length of 6 becomes 0.2362204..., and the rounded text 0.23622 would read back as 5.999988.
    // That loss is why WriteCutterSettings also wants the texts as first shown.
    const double factor = preferences.GetUnitFactor();
    auto length = [&](double value) {
        std::string text;
        preferences.FormatNumber(text, value * factor, 6);
        return text;
    };
    CutterSettingsValues v;
    v.name = cutter.GetName();
    v.fileName = fileTitle;
    v.radio = RadioOfCutterType(cutter.GetType());
    v.freeLength = length(cutter.GetFreeLength());
    v.fluteLength = length(cutter.GetFluteLength());
    v.cuttingLength = length(cutter.GetCuttingLength());
    v.shaftDiameter = length(cutter.GetShaftDiameter());
    v.cuttingDiameter = length(cutter.GetDiameter());
    v.tipDiameter = length(cutter.GetTipDiameter());
    v.slopeAngle = FormatFixed(cutter.GetSlopeAngle(), 2);
    v.tipAngle = FormatFixed(cutter.GetAngle(), 2);
    v.multipleDiameter = cutter.GetMultipleDiameter();
    v.maximumSpindlespeed = IntToText(cutter.GetMaximumSpindlespeed());
    v.numberInMachine = IntToText(cutter.GetNumberInMachine());
    v.autoSpeeds = cutter.GetUseAutoSpeeds();
    v.autoFeedrate = IntToText(cutter.GetAutoFeedrate());
    v.autoSpindlespeed = IntToText(cutter.GetAutoSpindlespeed());
    return v;
}

// Codes 1 to 3, 9, 10, 13 and 20 to 22 leave the drawing on. Only one code is kept, so an empty
// name can hide a diameter of 0 here; CutterPreviewStrokes tests its divisors itself and draws the
// cross then.
bool CutterCheck::PreviewInvalid() const
{
    return (code >= 4 && code <= 8) || code == 11 || code == 12 || (code >= 14 && code <= 19);
}

unsigned CutterCheck::MessageId() const
{
    switch (code) {
    case 1: return 392;
    case 2: return 393;
    case 3: return 394;
    case 4: return 397;
    case 5: return 398;
    case 6: return 399;
    case 8: return 401;
    case 9: return 402;
    case 10: return 403;
    case 11: return 405;
    case 12: return 406;
    case 13: return 407;
    case 14: return 408;
    case 15: return 409;
    case 16: return 410;
    case 17: return 420;
    case 18: return 447;
    case 19: return 401;
    case 20: return 155;
    case 21: return 156;
    case 22: return 860;
    default: return 0;
    }
}

unsigned CutterCheck::CaptionId() const
{
    return code == 13 ? 172 : 284;
}

// Works in three stages, each returning early if it found something, so later tests can rely on
// earlier ones. Sizes in fields that are switched off do not block: tip and angle are tested by
// type, and flute, shaft and slope only with multiple diameter.
CutterCheck CheckCutterSettings(const CutterSettingsValues& v)
{
    CutterCheck check;
    auto fail = [&](int code, int control) {
        check.code = code;
        check.control = control;
    };
    const int type = CutterTypeOfRadio(v.radio);
    const bool tipped = type == CutterType_ConicFlatTip || type == CutterType_ConicBallTip;
    const auto [diameter, tip, cutting, free, flute, shaft, angle, slope] = NumbersOf(v);
    const bool multiple = v.multipleDiameter;

    if (v.name.empty())
        fail(1, kCutterName);
    else if (v.fileName.empty())
        fail(2, kCutterFileName);
    else if (HasDriveOrPath(v.fileName))
        fail(3, kCutterFileName);

    // A tip diameter of 0 passes but one equal to the cutting diameter does not: with diameter 6,
    // tips from 0 to just under 6 are accepted.
    if (check.code == 0) {
        if (diameter <= 0)
            fail(4, kCutterDiameter);
        else if (tipped && (tip < 0 || tip >= diameter))
            fail(5, kCutterTipDiameter);
        else if (cutting <= 0)
            fail(6, kCutterCuttingLength);
    }
    // The angle of a pointed cone outranks every earlier finding; a cone
    // with a ball tip is checked like the other values.
    const bool badAngle = angle <= 0 || angle > 90;
    // This may overwrite a code set above: a conic cutter with an empty name and an angle of 0
    // reports 8, not 1.
    if (badAngle && (type == CutterType_Conic || type == CutterType_ConicFlatTip))
        fail(8, kCutterTipAngle);
    else if (badAngle && type == CutterType_ConicBallTip && check.code == 0)
        fail(8, kCutterTipAngle);
    if (check.code != 0)
        return check;

    const bool invalidTitle = HasForbiddenFileCharacter(v.fileName);
    // The signs are tested before the comparisons. The diameter is above 0 here, so a shaft of -1
    // would also fail as smaller than the diameter; testing it first gives it code 15 instead of
    // 11. The free length is still unchecked, so flute 5 with free length 0 reports 12 rather than
    // 17.
    if (Integer(v.numberInMachine) < 1)
        fail(9, kCutterNumberInMachine);
    else if (Integer(v.maximumSpindlespeed) < 1)
        fail(10, kCutterMaximumSpindlespeed);
    else if (multiple && flute < 0)
        fail(14, kCutterFluteLength);
    else if (multiple && shaft < 0)
        fail(15, kCutterShaftDiameter);
    else if (multiple && shaft < diameter)
        fail(11, kCutterShaftDiameter);
    else if (multiple && flute > free)
        fail(12, kCutterFluteLength);
    else if (invalidTitle)
        fail(16, kCutterFileName);
    if (check.code != 0)
        return check;

    // The warning, code 13, must stay last. Passes() accepts it, so any failure tested after it
    // would be hidden and let through. Cutting 20, flute 15 and free length 30 gives the warning;
    // with free length 18 the same cutter fails with 18.
    if (free <= 0)
        fail(17, kCutterFreeLength);
    else if (cutting > free)
        fail(18, kCutterCuttingLength);
    else if (multiple && (slope <= 0 || slope > 90))
        fail(19, kCutterSlopeAngle);
    else if (v.autoSpeeds && Integer(v.autoSpindlespeed) > Integer(v.maximumSpindlespeed))
        fail(20, kCutterAutoSpindlespeed);
    else if (v.autoSpeeds && Integer(v.autoSpindlespeed) < 1)
        fail(21, kCutterAutoSpindlespeed);
    else if (v.autoSpeeds && Integer(v.autoFeedrate) < 1)
        fail(22, kCutterAutoFeedrate);
    else if (multiple && cutting > flute)
        fail(13, kCutterCuttingLength);
    return check;
}

void WriteCutterSettings(const CutterSettingsValues& v, const CutterSettingsValues& shown, double unitFactor,
                         Cutter& cutter)
{
    // All eight sizes are worked out before the first setter runs, because FieldValue takes the
    // cutter's present value as its fallback and a setter could already have changed it.
    const double cuttingDiameter = FieldValue(v.cuttingDiameter, shown.cuttingDiameter, cutter.GetDiameter(), unitFactor);
    const double tipDiameter = FieldValue(v.tipDiameter, shown.tipDiameter, cutter.GetTipDiameter(), unitFactor);
    const double cuttingLength = FieldValue(v.cuttingLength, shown.cuttingLength, cutter.GetCuttingLength(),
                                            unitFactor);
    const double freeLength = FieldValue(v.freeLength, shown.freeLength, cutter.GetFreeLength(), unitFactor);
    const double shaftDiameter = FieldValue(v.shaftDiameter, shown.shaftDiameter, cutter.GetShaftDiameter(),
                                            unitFactor);
    const double fluteLength = FieldValue(v.fluteLength, shown.fluteLength, cutter.GetFluteLength(), unitFactor);
    const double tipAngle = FieldValue(v.tipAngle, shown.tipAngle, cutter.GetAngle());
    const double slopeAngle = FieldValue(v.slopeAngle, shown.slopeAngle, cutter.GetSlopeAngle());
    cutter.SetName(v.name);
    cutter.SetShape(CutterTypeOfRadio(v.radio), cuttingDiameter, tipDiameter, tipAngle);
    cutter.SetCuttingLength(cuttingLength);
    cutter.SetFreeLength(freeLength);
    cutter.SetNumberInMachine(Integer(v.numberInMachine));
    cutter.SetMaximumSpindlespeed(Integer(v.maximumSpindlespeed));
    cutter.SetMultipleDiameter(v.multipleDiameter);
    // Shaft and flute texts are ignored when the box is off, even if they were edited before it
    // was cleared.
    if (v.multipleDiameter) {
        cutter.SetShaftDiameter(shaftDiameter);
        cutter.SetFluteLength(fluteLength);
    } else {
        cutter.SetShaftDiameter(cuttingDiameter);
        cutter.SetFluteLength(freeLength);
    }
    cutter.SetSlopeAngle(slopeAngle);
    cutter.SetUseAutoSpeeds(v.autoSpeeds);
    cutter.SetAutoFeedrate(Integer(v.autoFeedrate));
    cutter.SetAutoSpindlespeed(Integer(v.autoSpindlespeed));
}

} // namespace kx
