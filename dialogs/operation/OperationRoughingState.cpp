/*
 * Holds what the user has entered on the Roughing and Borders pages, as texts in the display unit,
 * and turns it into millimetres for the operation. The constructors read the operation, Load and
 * Save exchange values with the pages, Validate warns about values that cannot be used, and Apply
 * writes them back. Both classes reach the other pages' state through the shared sheet state, so a
 * cutter or tilt chosen there counts before it is applied. The border extra also takes the skin
 * from the roughing state.
 */
#include "dialogs/operation/OperationRoughingState.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "dialogs/operation/OperationMovementState.h"
#include "dialogs/operation/OperationSegmentState.h"
#include "dialogs/operation/OperationSheetState.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "model/Cutter.h"
#include "model/FirstOperation.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr unsigned kCaptionPropertyError = 280;

void Warn(const std::string& text)
{
    ShowMessage(text, LoadStr(kCaptionPropertyError), kMsgOk | kMsgIconWarning);
}

} // namespace

// ---------------------------------------------------------------------------
// OperationRoughingState

OperationRoughingState::OperationRoughingState(OperationSheetState& sheet) : sheet_(sheet)
{
    const Operation& operation = sheet.GetOperation();
    skin = sheet.Units().Length(operation.GetRoughingSkin());
    // The method has to be set before the layer, because LayerText rounds down only for the
    // cutting-length method. A stored value other than kCustom is taken as cutting length.
    method = operation.GetRoughingLayerMethod() == kCustom ? kCustom : kCuttingLength;
    layer = LayerText(operation.GetRoughingLayer());
    protect = operation.GetRoughingVerticalPlaneCheck();
    firstOperation = IsFirstOfItsKind(operation);
    // The first operation of its kind shows roughing layers as on whatever the operation stores,
    // and UseLayersEnabled keeps the user from turning them off.
    useLayers = operation.GetUseRoughingLayers() || firstOperation;
}

const Cutter* OperationRoughingState::ChosenCutter() const
{
    // The cutter picked on the General page goes before the operation's own; the result is null
    // when neither exists.
    return sheet_.General().cutter ? sheet_.General().cutter : sheet_.GetOperation().GetCutter();
}

double OperationRoughingState::SkinMm() const
{
    return sheet_.Units().ParseLength(skin);
}

double OperationRoughingState::EffectiveCuttingLength() const
{
    const Cutter* cutter = ChosenCutter();
    if (!cutter)
        return 0.0;
    double length = cutter->GetCuttingLength();
    const Part* part = sheet_.GetPart();
    if (part && part->Uses5thAxis()) {
        const double tilt = ParseTypedNumber(sheet_.FifthAxis().tilt) * std::numbers::pi / 180.0;
        // A cutting length of 20 mm, a tip diameter of 6 mm and a tilt of 30 degrees give 20 - 3 *
        // 0.5 = 18.5 mm.
        length -= cutter->GetTipDiameter() / 2.0 * std::sin(tilt);
    }
    return length;
}

ShownText OperationRoughingState::LayerText(double mm) const
{
    const DisplayUnits& units = sheet_.Units();
    const double shown = mm * units.factor;
    ShownText text = units.Length(mm);
    // Only a text that was rounded up needs work. With two decimals, 12.348 mm would show as
    // 12.35; taking off 0.005 gives 12.343, which shows as 12.34.
    if (method != kCuttingLength || ParseTypedNumber(text) <= shown)
        return text;
    // Rounded down, the text stands for the shorter layer it shows.
    const double halfLastDecimal = units.inch ? 0.00005 : 0.005;
    const std::string down = FormatText(units.Format(), {shown - halfLastDecimal});
    return {down, ParseTypedNumber(down) / units.factor};
}

void OperationRoughingState::Load()
{
    // A custom layer is left as typed; the other method follows the present cutter and tilt at
    // each load.
    if (method == kCuttingLength)
        layer = LayerText(EffectiveCuttingLength());
}

bool OperationRoughingState::Validate() const
{
    const DisplayUnits& units = sheet_.Units();
    if (useLayers && method == kCustom) {
        const double value = ParseTypedNumber(layer);
        // The typed layer is converted to mm before the comparison, and the small tolerance keeps
        // conversion error from refusing a layer equal to the cutting length. With 20 mm
        // available, 20 passes and 20.01 is refused. Without a cutter the length is 0, so a custom
        // layer is refused.
        if (value <= 0.0 || value / units.factor - 1e-6 > EffectiveCuttingLength()) {
            Warn(LoadStr(322));
            return false;
        }
    }
    const Cutter* cutter = ChosenCutter();
    const double diameter = cutter ? cutter->GetDiameter() * units.factor : 0.0;
    // A negative skin is accepted while it stays smaller than the cutter's radius: with a 10 mm
    // diameter, -4.9 passes and -5 is refused. Without a cutter the skin must be above zero.
    if (ParseTypedNumber(skin) + diameter / 2.0 <= 0.0) {
        Warn(FormatText(LoadStr(685), {FormatText(units.Format(), {diameter}), units.unit}));
        return false;
    }
    return true;
}

void OperationRoughingState::Apply() const
{
    Operation& operation = sheet_.GetOperation();
    const DisplayUnits& units = sheet_.Units();
    operation.SetRoughingLayer(method, units.ParseLength(layer));
    operation.SetRoughingSkin(SkinMm());
    // For a first operation useLayers is forced on, so with the cutting-length method the
    // operation's own flag is left alone instead of being overwritten by the forced one.
    if (!firstOperation || method == kCustom)
        operation.SetUseRoughingLayers(useLayers);
    operation.SetRoughingVerticalPlaneCheck(protect);
}

void OperationRoughingState::SetDefaults()
{
    useLayers = firstOperation;
    protect = false;
    skin = sheet_.Units().Length(0.0);
    // Set before LayerText, which reads the method to decide on rounding down.
    method = kCuttingLength;
    const Cutter* own = sheet_.GetOperation().GetCutter();
    layer = LayerText(own ? own->GetCuttingLength() : 0.0);
}

// ---------------------------------------------------------------------------
// OperationBordersState

int OperationBordersState::MethodOfRadio(int radio)
{
    // The operation numbers the first two methods the other way round: button 0 (extra for the
    // cutter) is stored as 1 and button 1 (no extra) as 0, while 2 and 3 are the same in both.
    switch (radio) {
    case kExtraForCutter: return 1;
    case kNoExtra: return 0;
    default: return radio;
    }
}

int OperationBordersState::RadioOfMethod(int method)
{
    // The mapping is its own inverse.
    return MethodOfRadio(method);
}

OperationBordersState::OperationBordersState(OperationSheetState& sheet) : sheet_(sheet)
{
    const Operation& operation = sheet.GetOperation();
    int stored = 0;
    double startX = 0.0, startY = 0.0, endX = 0.0, endY = 0.0;
    operation.GetBordersize(&stored, &startX, &startY, &endX, &endY);
    method = RadioOfMethod(stored);
    const DisplayUnits& units = sheet.Units();
    xLeft = units.Length(startX);
    // The Y borders go into the stored texts; yFront and yBack stay empty until Load decides
    // whether they may be shown.
    yFrontStored = units.Length(startY);
    xRight = units.Length(endX);
    yBackStored = units.Length(endY);
    if (const Part* part = operation.GetPart()) {
        rotation = part->UsesRotationAxis();
        fifthAxis = part->Uses5thAxis();
    }
}

double OperationBordersState::Extra() const
{
    const Cutter* cutter = sheet_.General().cutter ? sheet_.General().cutter : sheet_.GetOperation().GetCutter();
    double extra = cutter ? cutter->GetShaftDiameter() / 2.0 : 0.0;
    const OperationRoughingState& roughing = sheet_.Roughing();
    // With a 10 mm shaft the extra is 5 mm; a skin of 2 mm makes it 7 mm, but only with layers on
    // and the extra-for-cutter method.
    if (roughing.useLayers && method == kExtraForCutter)
        extra += roughing.SkinMm();
    return extra * sheet_.Units().factor;
}

void OperationBordersState::Recompute()
{
    const DisplayUnits& units = sheet_.Units();
    const auto set = [&](double x, double y) {
        // The Y values are written to the stored texts, from which Load at the end of Recompute
        // fills the shown ones.
        xLeft = xRight = FormatText(units.Format(), {x});
        yFrontStored = yBackStored = FormatText(units.Format(), {y});
    };
    switch (method) {
    case kExtraForCutter: {
        const double e = Extra();
        const OperationStrategyState& strategy = sheet_.Strategy();
        if (!strategy.AngleApplies()) {
            set(e, e);
            break;
        }
        // At an angle the grid spacing is added to the extra. With e = 5 and spacings of 1 in X
        // and 2 in Y, 0 degrees gives borders of 6 in X and 7 in Y, and 90 degrees swaps them to 7
        // and 6.
        const double a = strategy.GetAngle() * std::numbers::pi / 180.0;
        const double s = std::sin(a), c = std::cos(a);
        const double gx = sheet_.GetGridSpacingX() * units.factor;
        const double gy = sheet_.GetGridSpacingY() * units.factor;
        set(e * (s + c) + std::fabs(std::max(c * gx, s * gy)), e * (s + c) + std::fabs(std::max(c * gy, s * gx)));
        break;
    }
    case kNoExtra: set(0.0, 0.0); break;
    case kWithinSegment: {
        // The skin belongs to the extra for the cutter only.
        const double e = Extra();
        set(-e, -e);
        break;
    }
    // Custom keeps its texts, but the Load below still copies the stored Y texts over the shown
    // ones, so typed Y values must have gone through Save first.
    default: break;
    }
    Load();
}

void OperationBordersState::ResetToNoExtra()
{
    method = kNoExtra;
    Recompute();
}

void OperationBordersState::Load()
{
    if (rotation) {
        yFront = ShownText();
        yBack = ShownText();
    } else {
        yFront = yFrontStored;
        yBack = yBackStored;
    }
}

void OperationBordersState::Save()
{
    // With a rotation axis the shown Y texts are blank; copying them would wipe the stored borders
    // that Apply sends to the operation.
    if (rotation)
        return;
    yFrontStored = yFront;
    yBackStored = yBack;
}

OperationBordersState::Rules OperationBordersState::EnableRules() const
{
    Rules rules;
    rules.xEnabled = method == kCustom;
    rules.yEnabled = method == kCustom && !rotation;
    rules.yShown = !rotation;
    // A freeformed segment or a 5th-axis part leaves no choice among the methods this flag
    // controls.
    rules.choiceEnabled = !sheet_.Segment().IsFreeformed() && !fifthAxis;
    return rules;
}

bool OperationBordersState::Validate() const
{
    if (!rotation)
        return true;
    const Operation& operation = sheet_.GetOperation();
    const Part* part = sheet_.GetPart();
    double level = 0.0;
    if (part && part->GetAmbientLevelMethod() != 0) {
        level = operation.GetAmbientLevel();
    } else {
        const Cutter* cutter = sheet_.General().cutter;
        level = sheet_.Segment().MinimumZ() - operation.GetCutterCornerRadius(cutter);
    }
    // With a lowest segment Z of 4 and a corner radius of 3.5 the level is 0.5, so an X border of
    // 2 is refused while 0 or a negative one passes.
    if (level < 1.0 && (ParseTypedNumber(xLeft) > 0.0 || ParseTypedNumber(xRight) > 0.0)) {
        Warn(LoadStr(342));
        return false;
    }
    return true;
}

void OperationBordersState::Apply() const
{
    const DisplayUnits& units = sheet_.Units();
    sheet_.GetOperation().SetAmbientSize(MethodOfRadio(method), units.ParseLength(xLeft),
                                         units.ParseLength(yFrontStored), units.ParseLength(xRight),
                                         units.ParseLength(yBackStored));
}

void OperationBordersState::SetDefaults()
{
    // A picture is machined within its own size.
    if (sheet_.GetOperation().GetKind() == OperationKind_Bitmap) {
        ResetToNoExtra();
        return;
    }
    // Recompute works from the method, so it is set first.
    method = kExtraForCutter;
    Recompute();
}

} // namespace kx
