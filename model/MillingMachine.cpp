/*
 * Holds the settings of one machine and marks it modified when they change. Apart from
 * SetPostProcessor, the setters pass through StoreIfDifferent, whose result in some of them
 * decides whether observers are told, and limits are put in order before they are compared.
 * SetDefaults and CopyFrom replace the whole Fields block instead and mark the machine modified
 * without a comparison.
 */
#include "model/MillingMachine.h"

#include <tuple>
#include <utility>

#include "common/Texts.h"
#include "model/Observers.h"
#include "model/PostProcessor.h"

namespace kx {

namespace {

// String id of the name of a new machine.
constexpr unsigned kNamelessMachineText = 555;

// Swaps reversed limits, then pulls the default inside them.
template <class T>
void NormaliseLimits(T& minimum, T& defaultValue, T& maximum)
{
    // Reversed limits are swapped before the clamp, which needs them in order: 90, 5, 10 becomes
    // 10 to 90 with the default raised to 10.
    if (minimum > maximum)
        std::swap(minimum, maximum);
    if (defaultValue < minimum)
        defaultValue = minimum;
    if (defaultValue > maximum)
        defaultValue = maximum;
}

} // namespace

MillingMachine::MillingMachine()
{
    SetDefaults();
    // SetDefaults leaves the flag false; a newly built machine starts with it true although it has
    // no postprocessor.
    postProcessorFound_ = true;
}

void MillingMachine::SetDefaults()
{
    // Observers and the missing postprocessor name live outside Fields and survive this.
    fields_ = Fields{};
    postProcessorFound_ = false;
    SetName(LoadStr(kNamelessMachineText));
    SetModified();
}

void MillingMachine::SetPostProcessor(PostProcessor* postProcessor)
{
    // A postprocessor that was ever edited may have changed what this machine
    // writes, so taking it again still counts as a change to save.
    PostProcessor* current = fields_.PostProcessorUsed;
    if (postProcessor != current || (current && current->IsChanged())) {
        fields_.PostProcessorUsed = postProcessor;
        SetModified();
    }
    // Stands outside the test above, so the flag follows the argument even when the pointer is
    // unchanged.
    postProcessorFound_ = postProcessor != nullptr;
}

void MillingMachine::SetWorkingArea(double x, double y, double z)
{
    StoreIfDifferent(std::tie(fields_.WorkingAreaXSize, fields_.WorkingAreaYSize, fields_.WorkingAreaZSize),
                     std::make_tuple(x, y, z));
}

void MillingMachine::SetColletDiameter(double value)
{
    StoreIfDifferent(fields_.ColletDiameter, value);
}

void MillingMachine::SetFeedrates(double minimum, double defaultValue, double maximum)
{
    // Ordering comes before the compare, so passing the stored limits reversed is no change.
    NormaliseLimits(minimum, defaultValue, maximum);
    StoreIfDifferent(std::tie(fields_.MinimumFeedrate, fields_.DefaultFeedrate, fields_.MaximumFeedrate),
                     std::make_tuple(minimum, defaultValue, maximum));
}

void MillingMachine::SetSpindlespeeds(int minimum, int defaultValue, int maximum)
{
    NormaliseLimits(minimum, defaultValue, maximum);
    StoreIfDifferent(std::tie(fields_.MinimumSpindlespeed, fields_.DefaultSpindlespeed, fields_.MaximumSpindlespeed),
                     std::make_tuple(minimum, defaultValue, maximum));
}

void MillingMachine::SetNumberOfTools(int value)
{
    StoreIfDifferent(fields_.NumberOfTools, value);
}

void MillingMachine::SetMillingTimeCorrectionFactor(double value)
{
    StoreIfDifferent(fields_.MillingTimeCorrectionFactor, value);
}

void MillingMachine::SetRotationAxis(bool has, double centreLevel)
{
    StoreIfDifferent(fields_.HasRotationAxis, has);
    // The new switch value is read here, so one call can turn the axis on and set its level; with
    // the axis off the old level is kept. Observers hear of the level, not of the switch.
    if (fields_.HasRotationAxis && StoreIfDifferent(fields_.AxisCentreLevel, centreLevel))
        NotifyEach(observers_, [](Observer_MillingMachine& o) { o.AxisCentreLevelChanged(); });
}

void MillingMachine::SetRotationAxisExceeds360(bool value)
{
    if (StoreIfDifferent(fields_.RotationAxisExceeds360, value))
        NotifyEach(observers_, [](Observer_MillingMachine& o) { o.RotationAxisExceeds360Changed(); });
}

void MillingMachine::Set5thAxis(bool has, double distance)
{
    StoreIfDifferent(fields_.Has5thAxis, has);
    if (StoreIfDifferent(fields_.Dist5thTo4thAxis, distance))
        NotifyEach(observers_, [](Observer_MillingMachine& o) { o.Dist5thTo4thAxisChanged(); });
}

void MillingMachine::SetOptimizeCurvesAtConstantZ(bool value)
{
    if (StoreIfDifferent(fields_.OptimizeCurvesAtConstantZ, value))
        NotifyEach(observers_, [](Observer_MillingMachine& o) { o.OptimizeCurvesChanged(); });
}

void MillingMachine::CopyFrom(const MillingMachine& other)
{
    SetName(other.GetName());
    // Copies the postprocessor pointer, not the object: both machines then share one.
    fields_ = other.fields_;
    postProcessorFound_ = other.postProcessorFound_;
    SetModified();
}

} // namespace kx
