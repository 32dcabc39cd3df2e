/*
 * Keeps the values of the sheet's last pages apart from the operation: the constructors copy them
 * in, the pages edit them and Apply writes them back. Lengths and the tilt are held as the text
 * shown and parsed when checked or written. Some answers depend on the strategy's code or the
 * General page's precision, which are reached through the sheet and read at the time of the call.
 * Validate has to pass before Apply, because only the movement values are checked again while
 * writing.
 */
#include "dialogs/operation/OperationMovementState.h"

#include <algorithm>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "dialogs/operation/OperationSheetState.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "model/Operation.h"

namespace kx {

namespace {

constexpr unsigned kCaptionPropertyError = 280;
// Index i is the angle of radio button i. Radio and Choose index the array up to kCustomRadio, so
// it needs that many entries.
constexpr int kTilts[] = {0, 15, 30, 45, 60, 75, 90};

} // namespace

bool IsWaterlineCode(int code)
{
    return code == 5 || code == 6;
}

bool IsLevelCode(int code)
{
    return IsWaterlineCode(code) || code == 9;
}

// ---------------------------------------------------------------------------
// OperationMovementState

OperationMovementState::OperationMovementState(OperationSheetState& sheet) : sheet_(sheet)
{
    const Operation& operation = sheet.GetOperation();
    // The direction serves as a radio button position, so an unknown value is pulled to the
    // nearest valid one: 5 becomes 2.
    direction = std::clamp(operation.GetDirection(), 0, 2);
    plunge = operation.GetPlungeRate();
    startRate = operation.GetStartRate();
    stayLow = operation.GetAlwaysStayLow();
    freeHeight = sheet.Units().Length(operation.GetFreeMovementHeight());
}

// Meander with (true, false) becomes Conventional and sets switchedMeander_; a following (false,
// true) finds the flag and brings meander back. The early return is needed because the lines below
// clear the flag.
void OperationMovementState::SetMeanderExcluded(bool excluded, bool wasExcluded)
{
    if (excluded && !wasExcluded && direction == kMeander) {
        direction = kConventional;
        switchedMeander_ = true;
        meanderExcluded = excluded;
        return;
    }
    if (!excluded && wasExcluded && switchedMeander_)
        direction = kMeander;
    switchedMeander_ = false;
    meanderExcluded = excluded;
}

OperationMovementState::Rules OperationMovementState::EnableRules() const
{
    Rules rules;
    const bool feedrate = sheet_.GetOperation().PostProcessorUsesFeedrate();
    rules.plunge = feedrate;
    rules.highChipLoad = feedrate && !IsWaterlineCode(sheet_.Strategy().code);
    return rules;
}

bool OperationMovementState::HeightValid() const
{
    return ParseTypedNumber(freeHeight) >= 0.0;
}

bool OperationMovementState::Validate() const
{
    if (HeightValid())
        return true;
    ShowMessage(LoadStr(339), LoadStr(kCaptionPropertyError), kMsgOk | kMsgIconWarning);
    return false;
}

// Checks before the first setter, so the operation gets either all five values or none. The
// message is left to Validate.
bool OperationMovementState::Apply() const
{
    if (!HeightValid())
        return false;
    Operation& operation = sheet_.GetOperation();
    operation.SetDirection(direction);
    operation.SetPlungeRate(plunge);
    operation.SetStartRate(startRate);
    operation.SetFreeMovementHeight(sheet_.Units().ParseLength(freeHeight));
    operation.SetAlwaysStayLow(stayLow);
    return true;
}

void OperationMovementState::SetDefaults()
{
    direction = kMeander;
    switchedMeander_ = false;
    stayLow = false;
    plunge = 100;
    startRate = 30;
    freeHeight = sheet_.Units().Length(5.0);
}

// ---------------------------------------------------------------------------
// OperationAdvancedState

OperationAdvancedState::OperationAdvancedState(OperationSheetState& sheet) : sheet_(sheet)
{
    const Operation& operation = sheet.GetOperation();
    collision = operation.GetColletDiameter();
    ratio = operation.GetVerticalPlaneRatio();
    vertical = operation.GetCheckForVerticalPlanes() ? 1 : 0;
    skip = std::clamp(operation.GetSkipAmbient(), 0, 2);
    ignoreEnclosed = operation.GetSkipAmbientIgnoreEnclosed();
    // The chain dialog's answers go to working_, while written_ remembers what Cancel puts back.
    working_ = *operation.GetNCSteps();
    written_ = working_;
}

bool OperationAdvancedState::IgnoreEnclosedEnabled() const
{
    return skip != kSkipNone && !IsLevelCode(sheet_.Strategy().code);
}

// Changes skip as well as answering: total becomes extra for codes 5, 6 and 9, and it stays extra
// when another strategy is chosen later.
bool OperationAdvancedState::OnShown()
{
    if (!IsLevelCode(sheet_.Strategy().code))
        return true;
    if (skip == kSkipTotal)
        skip = kSkipExtra;
    return false;
}

bool OperationAdvancedState::TakeChainAnswer(const OperationChainLink& link, bool sameMachine)
{
    if (!sameMachine)
        return false;
    working_ = link;
    return true;
}

bool OperationAdvancedState::Validate() const
{
    // The operation keeps the ratio it accepts: the check reads it back.
    Operation& operation = sheet_.GetOperation();
    operation.SetVerticalPlaneRatio(ratio);
    if (operation.GetVerticalPlaneRatio() > 0)
        return true;
    ShowMessage(LoadStr(424), LoadStr(286), kMsgOk | kMsgIconWarning);
    return false;
}

void OperationAdvancedState::Apply()
{
    Operation& operation = sheet_.GetOperation();
    operation.SetColletDiameter(collision);
    operation.SetVerticalPlaneRatio(ratio);
    operation.SetCheckForVerticalPlanes(vertical == 1);
    operation.SetSkipAmbient(skip);
    // With a strategy that follows levels the box is disabled, so the operation keeps the setting
    // it had.
    if (!IsLevelCode(sheet_.Strategy().code))
        operation.SetSkipAmbientIgnoreEnclosed(ignoreEnclosed);
    operation.SetNCSteps(working_);
    // From here on Cancel returns to the link just applied; without this line it would undo the
    // applied steps.
    written_ = working_;
}

void OperationAdvancedState::Cancel() const
{
    sheet_.GetOperation().SetNCSteps(written_);
}

void OperationAdvancedState::SetDefaults()
{
    collision = false;
    ratio = 20;
    skip = kSkipNone;
    vertical = 0;
    ignoreEnclosed = true;
}

// ---------------------------------------------------------------------------
// OperationSimulationState

int OperationSimulationState::SliderOfMethod(int method)
{
    // Methods run opposite to the slider: method 1 is position 3. An unknown method is shown at
    // position 4, which MethodOfSlider turns into method 0.
    return method >= 0 && method <= 4 ? 4 - method : 4;
}

int OperationSimulationState::MethodOfSlider(int position)
{
    return position >= 0 && position <= 4 ? 4 - position : 0;
}

OperationSimulationState::OperationSimulationState(OperationSheetState& sheet) : sheet_(sheet)
{
    const Operation& operation = sheet.GetOperation();
    slider = SliderOfMethod(operation.GetSimulationDetailMethod());
    sourceRemoved = operation.GetUseSimulationPrecisionAsToleranceForRemoved() ? kUsePrecision : kCustom;
    sourceRest = operation.GetUseSimulationPrecisionAsToleranceForRest() ? kUsePrecision : kCustom;
    bool use = false;
    double tolerance = 0.0;
    operation.GetSimulationToleranceRemoved(&use, &tolerance);
    checkRemoved = use;
    toleranceRemoved = sheet.Units().Length(tolerance);
    operation.GetSimulationToleranceRest(&use, &tolerance);
    checkRest = use;
    toleranceRest = sheet.Units().Length(tolerance);
    // A picture has no geometry to compare the simulation with.
    if (!CompareEnabled())
        checkRemoved = checkRest = false;
}

bool OperationSimulationState::CompareEnabled() const
{
    return sheet_.GetOperation().GetKind() != OperationKind_Bitmap;
}

OperationSimulationState::Rules OperationSimulationState::EnableRules() const
{
    Rules rules;
    rules.removedSource = checkRemoved;
    rules.removedValue = checkRemoved && sourceRemoved == kCustom;
    rules.restSource = checkRest;
    rules.restValue = checkRest && sourceRest == kCustom;
    return rules;
}

// A tolerance with a custom source is left alone. The precision is the smaller of distance and
// stepsize, divided by the sub-sampling factor: distance 0.6, stepsize 0.4 and factor 2 give 0.2,
// which is then fitted to the cutter. A factor below 1 counts as 1, which also rules out a
// division by zero.
void OperationSimulationState::RefreshPrecisionValues()
{
    if (sourceRemoved == kCustom && sourceRest == kCustom)
        return;
    const Operation& operation = sheet_.GetOperation();
    const OperationGeneralState& general = sheet_.General();
    const int factor = std::max(operation.GetToolpathSubSamplingFactor(), 1);
    const double value =
        operation.FitDistanceToCutter(std::min(general.distance, general.stepsize) / factor, general.cutter);
    const ShownText text = sheet_.Units().Length(value);
    if (sourceRemoved == kUsePrecision)
        toleranceRemoved = text;
    if (sourceRest == kUsePrecision)
        toleranceRest = text;
}

void OperationSimulationState::Apply() const
{
    Operation& operation = sheet_.GetOperation();
    const DisplayUnits& units = sheet_.Units();
    operation.SetSimulationDetailMethod(MethodOfSlider(slider));
    operation.SetSimulationToleranceRemoved(checkRemoved, units.ParseLength(toleranceRemoved));
    operation.SetSimulationToleranceRest(checkRest, units.ParseLength(toleranceRest));
    operation.SetUseSimulationPrecisionAsTolerance(sourceRemoved == kUsePrecision, sourceRest == kUsePrecision);
}

void OperationSimulationState::SetDefaults()
{
    slider = 2;
    checkRemoved = checkRest = false;
    sourceRemoved = sourceRest = kUsePrecision;
    // Reads the stepsize the General page has now, so that page's defaults have to be set first
    // for the tolerances to match them. Without a positive stepsize the tolerance texts stay
    // unchanged.
    const double stepsize = sheet_.General().stepsize;
    if (stepsize > 0.0)
        toleranceRemoved = toleranceRest = sheet_.Units().Length(stepsize);
}

// ---------------------------------------------------------------------------
// OperationFifthAxisState

OperationFifthAxisState::OperationFifthAxisState(OperationSheetState& sheet) : sheet_(sheet)
{
    const double angle = sheet.GetOperation().GetTiltAngle();
    tilt = FormatText(sheet.Units().Format(), {angle});
    custom = std::find(std::begin(kTilts), std::end(kTilts), angle) == std::end(kTilts);
}

// The custom flag wins over the text, so 45 typed under Custom keeps that button. Otherwise the
// parsed text must equal a fixed angle exactly, 45 giving button 3; without a match the answer is
// Custom.
int OperationFifthAxisState::Radio() const
{
    if (custom)
        return kCustomRadio;
    const double angle = ParseTypedNumber(tilt);
    for (int i = 0; i < kCustomRadio; ++i)
        if (kTilts[i] == angle)
            return i;
    return kCustomRadio;
}

// Button 2 sets the text to 30, while Custom keeps the typed text. A negative number, for no
// button, clears the flag and leaves the text; the range test keeps it from indexing the array.
void OperationFifthAxisState::Choose(int radio)
{
    custom = radio == kCustomRadio;
    if (!custom && radio >= 0 && radio < kCustomRadio)
        tilt = std::to_string(kTilts[radio]);
}

bool OperationFifthAxisState::Validate() const
{
    const double angle = ParseTypedNumber(tilt);
    if (angle >= 0.0 && angle <= 90.0)
        return true;
    ShowMessage(LoadStr(2127), LoadStr(kCaptionPropertyError), kMsgOk | kMsgIconWarning);
    return false;
}

// Parses and writes the text without a check, so Validate must have passed before.
void OperationFifthAxisState::Apply() const
{
    sheet_.GetOperation().SetTiltAngle(ParseTypedNumber(tilt));
}

void OperationFifthAxisState::SetDefaults()
{
    tilt = FormatText(sheet_.Units().Format(), {0.0});
    custom = false;
}

} // namespace kx
