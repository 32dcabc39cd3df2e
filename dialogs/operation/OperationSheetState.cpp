/*
 * Holds what the pages of an operation sheet share while it is open: the operation, the display
 * units and the pages' state objects. The constructor builds those states in dependency order and
 * hands each a reference back to the sheet, through which they can reach one another. Other
 * methods decide which pages, caption and extra button apply, or combine values of several states,
 * read anew at every call, into grid spacings.
 */
#include "dialogs/operation/OperationSheetState.h"

#include <algorithm>

#include "common/NumberText.h"
#include "common/Texts.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "dialogs/operation/OperationMovementState.h"
#include "dialogs/operation/OperationRoughingState.h"
#include "dialogs/operation/OperationSegmentState.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "geometry/FreeformSegment.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"

namespace kx {

int CheckStateOf(int value)
{
    return value == 0 || value == 1 ? value : 2;
}

ShownText DisplayUnits::Length(double mm) const
{
    return Show(Format(), mm);
}

ShownText DisplayUnits::Show(const std::string& format, double mm) const
{
    // 10 mm at factor 1/25.4 shows as 0.3937, which alone would read back as 9.99998, so the exact
    // length travels along with the text.
    return {FormatText(format, {mm * factor}), mm};
}

ShownText DisplayUnits::ShowFeed(const FeedUnit& unit, double feed) const
{
    return {unit.Show(feed), feed};
}

DisplayUnits CurrentDisplayUnits()
{
    DisplayUnits units;
    if (const Preferences* preferences = ThePreferences()) {
        units.factor = preferences->GetUnitFactor();
        units.inch = preferences->IsInch();
        units.unit = preferences->GetUnitString();
    }
    return units;
}

double ParseTypedNumber(const std::string& text)
{
    return ParseDouble(text);
}

OperationSheetState::OperationSheetState(Operation& operation, KxProject* project, bool defaults, DisplayUnits units)
    : operation_(operation), project_(project), defaults_(defaults), units_(std::move(units))
{
    // The change mask tells "Apply to chain" what this sheet changed.
    operation_.ClearChangeMask();
    // The sheet is still incomplete when the states receive it, so a state's constructor may read
    // only the operation, the project, the units and states created above it.
    general_ = std::make_unique<OperationGeneralState>(*this);
    strategy_ = std::make_unique<OperationStrategyState>(*this);
    // The roughing layer reads the tilt; the borders read roughing and
    // segment.
    fifthAxis_ = std::make_unique<OperationFifthAxisState>(*this);
    roughing_ = std::make_unique<OperationRoughingState>(*this);
    segment_ = std::make_unique<OperationSegmentState>(*this);
    borders_ = std::make_unique<OperationBordersState>(*this);
    movement_ = std::make_unique<OperationMovementState>(*this);
    advanced_ = std::make_unique<OperationAdvancedState>(*this);
    simulation_ = std::make_unique<OperationSimulationState>(*this);
}

std::vector<int> OperationSheetState::PageIds() const
{
    std::vector<int> ids = {kPageGeneral,  kPageStrategy, kPageRoughing, kPageSegment,
                            kPageBorders, kPageMovement, kPageAdvanced};
    const Part* part = GetPart();
    // The 5th axis is tested first, so a part that also uses a rotation axis still gets this page.
    // Without a part the Simulation page is added.
    if (part && part->Uses5thAxis())
        ids.push_back(kPageFifthAxis);
    else if (!part || !part->UsesRotationAxis())
        ids.push_back(kPageSimulation);
    return ids;
}

// Defined here because unique_ptr needs the complete state classes to delete them, and the header
// only declares them forward.
OperationSheetState::~OperationSheetState() = default;

Part* OperationSheetState::GetPart() const
{
    return operation_.GetPart();
}

std::string OperationSheetState::CaptionOf(bool defaults, const std::string& name)
{
    return FormatText(LoadStr(defaults ? 217 : 210), {name});
}

OperationSheetState::ExtraButton OperationSheetState::Extra() const
{
    const Part* part = GetPart();
    KxProject* project = part ? part->GetProject() : nullptr;
    const bool chained = project && project->GetChainStart(&operation_) != nullptr;
    if (defaults_)
        return chained ? ExtraButton::None : ExtraButton::RestoreDefaults;
    return chained ? ExtraButton::ApplyToChain : ExtraButton::None;
}

namespace {

// Strategies along X step along X by the stepsize, those along Y by the
// distance; others take the smaller of the two in both directions.
double SpacingAlong(bool x, int strategy, double stepsize, double distance)
{
    // With stepsize 2 and distance 5, code 0 gives 2 along X and 5 along Y, code 1 the reverse,
    // and code 2 gives 2 both ways.
    switch (strategy) {
    case 0: case 10: case 12: case 13: return x ? stepsize : distance;
    case 1: case 11: case 14: case 15: return x ? distance : stepsize;
    default: return std::min(stepsize, distance);
    }
}

} // namespace

double OperationSheetState::GetGridSpacingX() const
{
    return operation_.FitDistanceToCutter(
        SpacingAlong(true, strategy_->code, general_->stepsize, general_->distance), general_->cutter);
}

double OperationSheetState::GetGridSpacingY() const
{
    return operation_.FitDistanceToCutter(
        SpacingAlong(false, strategy_->code, general_->stepsize, general_->distance), general_->cutter);
}

double OperationSheetState::GetStepValue(int n) const
{
    if (n == 0)
        n = strategy_->factor;
    // With distance 5, stepsize 2 and n = 4 the value is 0.5 before it is fitted to the cutter. As
    // n divides, the factor must not be 0.
    return operation_.FitDistanceToCutter(std::min(general_->distance, general_->stepsize) / n, general_->cutter);
}

double OperationSheetState::RoughingSkin() const
{
    return roughing_->SkinMm();
}

const FreeformSegment& OperationSheetState::WorkingSegment() const
{
    return segment_->Working();
}

void OperationSheetState::WorkingBox(SegmentBox& box) const
{
    // Copies just the box, without the outlines; later edits do not reach it, unlike the reference
    // WorkingSegment returns.
    box = segment_->Working();
}

} // namespace kx
