/*
 * Keeps the state that operations share: the cutter and its observer link, speeds, roughing layer,
 * chain to a following operation, and the cached validation result. Speeds are derived from cutter
 * and machine by UpdateSpeeds and judged later by CheckSpeeds, whose answer Validate turns into a
 * message code. SetChanged is the route by which a setting marks the operation and its part
 * modified and drops the cached result, so the next IsValid validates again. Chain links are
 * single pointers, and the project is asked which operation points at another one.
 */
#include "model/Operation_Base.h"

#include <cmath>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/NumberText.h"
#include "common/Texts.h"
#include "geometry/Point3D.h"
#include "model/Cutter.h"
#include "model/FeedUnit.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"
#include "model/SettingsFile.h"

namespace kx {

Operation_Base::Operation_Base(int kind_, const char* name_, Part* part_, Cutter* cutter_)
    : part(part_), cutter(cutter_), kind(kind_)
{
    // Throws on a null name, and does so before the cutter is given this object as observer, so a
    // failed construction leaves no dangling observer behind.
    SetName(name_);
    if (cutter)
        cutter->AddObserver(this);
    modified = true;
    validationResult = -1;
    // Virtual dispatch still reaches this class here, so the speeds are
    // stored without any derived reaction.
    UpdateSpeeds();
    plungeRate = 100;
    gridCalculationFlag = true;
    calculating = false;
}

Operation_Base::~Operation_Base()
{
    // The cutter is observed, not owned: it must still exist here, and it would keep a pointer to
    // a destroyed object if the observer stayed registered.
    if (cutter)
        cutter->RemoveObserver(this);
}

bool Operation_Base::SetName(const char* text)
{
    if (text == nullptr)
        throw std::invalid_argument("operation name missing");
    // A refused name and an unchanged one differ in the result: false keeps the old name, while
    // true for an equal name leaves the modified flag alone.
    if (BreaksLine(text))
        return false;
    if (name == text)
        return true;
    name = text;
    modified = true;
    return true;
}

// Returns the new modified state, not whether the call succeeded: SetSaved(true) gives false.
bool Operation_Base::SetSaved(bool saved)
{
    modified = !saved;
    return modified;
}

bool Operation_Base::SetCutter(Cutter* newCutter)
{
    if (newCutter == cutter)
        return false;
    if (cutter)
        cutter->RemoveObserver(this);
    cutter = newCutter;
    if (cutter) {
        cutter->AddObserver(this);
        if (cutter->GetUseAutoSpeeds())
            SetFeedrateAndSpindlespeed(cutter->GetAutoFeedrate(), cutter->GetAutoSpindlespeed());
    }
    modified = true;
    return true;
}

// Part and kind stay those of this operation. The observer registration moves along with the
// cutter pointer, so that exactly the cutter in use notifies this object.
void Operation_Base::CopyFrom(const Operation_Base& other)
{
    if (&other == this)
        return;
    name = other.name;
    if (other.cutter != cutter) {
        if (cutter)
            cutter->RemoveObserver(this);
        cutter = other.cutter;
        if (cutter)
            cutter->AddObserver(this);
    }
    alwaysStayLow = other.alwaysStayLow;
    plungeRate = other.plungeRate;
    feedrate = other.feedrate;
    spindlespeed = other.spindlespeed;
    modified = other.modified;
    useRoughingLayers = other.useRoughingLayers;
    roughingLayerMethod = other.roughingLayerMethod;
    roughingLayer = other.roughingLayer;
    chainLink = other.chainLink;
    // The copied link is dropped again, since otherwise two operations would lead to the same
    // successor. If there was a link, this also sets the modified flag; without one, the flag
    // copied from the other operation stands.
    ResetChain(false, true);
}

void Operation_Base::SetPlungeRate(int rate)
{
    plungeRate = rate;
}

bool Operation_Base::SetFeedrateAndSpindlespeed(double feed, int spindle)
{
    if (feed == feedrate && spindle == spindlespeed)
        return false;
    feedrate = feed;
    spindlespeed = spindle;
    modified = true;
    return true;
}

// Method 1 takes the entered layer. Otherwise the cutting length is used, less the height the
// tilted tip takes up on a 5th-axis part: cutting length 20, tip diameter 10 and a tilt of 30
// degrees give 20 - 5 * 0.5 = 17.5. The result can reach zero or below, which Validate rejects
// when roughing layers are on.
double Operation_Base::GetRoughingLayer() const
{
    if (roughingLayerMethod == 1)
        return roughingLayer;
    double layer = cutter ? cutter->GetCuttingLength() : 0.0;
    if (part && part->Uses5thAxis() && cutter)
        layer -= cutter->GetTipDiameter() * 0.5 * std::sin(GetTiltAngle() * kDegToRad);
    return layer;
}

void Operation_Base::SetAlwaysStayLow(bool stayLow)
{
    if (stayLow == alwaysStayLow)
        return;
    alwaysStayLow = stayLow;
    SetChanged(kChangeAlwaysStayLow);
    InvalidateGrids();
}

// Without a cutter or a machine the speeds stay as they are. Automatic speeds are clamped to the
// machine's range.
void Operation_Base::UpdateSpeeds()
{
    const MillingMachine* machine = part ? part->GetMachine() : nullptr;
    if (cutter == nullptr || machine == nullptr)
        return;
    double feed;
    int spindle;
    if (cutter->GetUseAutoSpeeds()) {
        feed = cutter->GetAutoFeedrate();
        if (feed > machine->GetMaximumFeedrate())
            feed = machine->GetMaximumFeedrate();
        else if (feed < machine->GetMinimumFeedrate())
            feed = machine->GetMinimumFeedrate();
        spindle = cutter->GetAutoSpindlespeed();
        if (spindle > machine->GetMaximumSpindlespeed())
            spindle = machine->GetMaximumSpindlespeed();
        else if (spindle < machine->GetMinimumSpindlespeed())
            spindle = machine->GetMinimumSpindlespeed();
    } else {
        feed = machine->GetDefaultFeedrate();
        // The machine's default spindle speed is lowered to the cutter's maximum, but not below
        // the machine's minimum. With default 10000 and minimum 3000, a cutter maximum of 8000
        // gives 8000, and one of 2000 gives 3000, which CheckSpeeds then reports as a cutter
        // slower than the machine.
        const int cutterMaximum = cutter->GetMaximumSpindlespeed();
        if (cutterMaximum > machine->GetDefaultSpindlespeed())
            spindle = machine->GetDefaultSpindlespeed();
        else if (cutterMaximum < machine->GetMinimumSpindlespeed())
            spindle = machine->GetMinimumSpindlespeed();
        else
            spindle = cutterMaximum;
    }
    SetFeedrateAndSpindlespeed(feed, spindle);
}

double Operation_Base::GetCutterCornerRadius(const Cutter* other) const
{
    const Cutter* c = other ? other : cutter;
    if (c == nullptr)
        return 0.0;
    switch (c->GetType()) {
    case CutterType_Ball:
        return c->GetDiameter() * 0.5;
    case CutterType_BallFlatTip: {
        if (c->GetDiameter() > c->GetTipDiameter())
            return (c->GetDiameter() - c->GetTipDiameter()) * 0.5;
        // The tip is an arc of radius R at least as wide as the cutter, so the result is the arc's
        // height over the cutter's radius r: tip diameter 10 and diameter 6 give 5 - sqrt(25 - 9)
        // = 1. The test above keeps r from exceeding R and the root from going negative.
        const double R = c->GetTipDiameter() * 0.5;
        const double r = c->GetDiameter() * 0.5;
        return R - std::sqrt(R * R - r * r);
    }
    default:
        return 0.0;
    }
}

namespace {

const PostProcessor* PostProcessorOf(const Part* part)
{
    const MillingMachine* machine = part ? part->GetMachine() : nullptr;
    return machine ? machine->GetPostProcessor() : nullptr;
}

} // namespace

bool Operation_Base::PostProcessorUsesFeedrate() const
{
    const PostProcessor* p = PostProcessorOf(part);
    return p && p->GetFeedrateToBeUsed();
}

bool Operation_Base::PostProcessorUsesSpindlespeed() const
{
    const PostProcessor* p = PostProcessorOf(part);
    return p && p->GetSpindlespeedToBeUsed();
}

void Operation_Base::SetChanged(std::uint32_t bits)
{
    changeMask |= bits;
    validationResult = -1;
    if (part)
        part->SetModified();
    modified = true;
}

bool Operation_Base::IsValid()
{
    if (validationResult == -1)
        Validate();
    // Reads the stored result, not Validate's return value: for an operation without geometry
    // Validate returns kNoGeometry but stores 0, so it counts as valid here.
    return validationResult == 0;
}

// Does nothing, not even to the modified flag, when no successor is set. With keepSuccessor only
// the flag changes.
void Operation_Base::ResetChain(bool keepSuccessor, bool modifiedValue)
{
    if (chainLink.GetChainedOperation() == nullptr)
        return;
    modified = modifiedValue;
    if (!keepSuccessor)
        chainLink.SetChainedOperation(nullptr);
}

namespace {

KxProject* ProjectOf(const Part* part)
{
    return part ? part->GetProject() : nullptr;
}

} // namespace

bool Operation_Base::SetChainOperation(Operation_Base* successor, bool modifiedValue)
{
    if (successor == chainLink.GetChainedOperation())
        return true;
    KxProject* project = ProjectOf(part);
    Operation_Base* leader = project && successor ? project->FindOperationLinkingTo(successor) : nullptr;
    if (leader == nullptr) {
        chainLink.SetChainedOperation(successor);
        modified = modifiedValue;
        return true;
    }
    // An operation may follow only one other, so the present leader lets go before the link is
    // taken over. The false result tells the caller that another operation's chain was cut.
    leader->ResetChain(false, true);
    chainLink.SetChainedOperation(successor);
    return false;
}

void Operation_Base::RemoveFromChain()
{
    KxProject* project = ProjectOf(part);
    // Closes the gap: with A leading to B and B to C, removing B links A to C. The successor has
    // to be read before this operation's own link is reset.
    Operation_Base* predecessor = project ? project->FindOperationLinkingTo(this) : nullptr;
    if (predecessor) {
        if (Operation_Base* successor = GetChainOperation())
            predecessor->SetChainOperation(successor, true);
        else
            predecessor->ResetChain(false, true);
    }
    ResetChain(false, true);
}

void Operation_Base::SetPendingChainNames(const std::string& operationName, const std::string& partName)
{
    pendingChainOperation = operationName;
    pendingChainPart = partName;
}

bool Operation_Base::AllocateFacetFlags(std::int64_t count)
{
    return facetFlags.Create(count, true);
}

bool Operation_Base::AllocateFacetAngleRanges(std::int64_t count)
{
    return facetAngleRanges.Allocate(count, std::uint16_t{0}, std::uint16_t{36000}, false);
}

void Operation_Base::FreeCalculationBuffers()
{
    gridCalculationFlag = true;
    facetFlags.Free();
    facetAngleRanges.Clear();
}

// The first problem wins, and Validate uses the result as an index into kSpeedCodes, so the
// enumeration and that table must keep the same order. Feed and spindle tests are skipped when
// there is no postprocessor or it does not use the value.
Operation_Base::SpeedProblem Operation_Base::CheckSpeeds() const
{
    const MillingMachine* machine = part ? part->GetMachine() : nullptr;
    const bool feedTests = PostProcessorUsesFeedrate() && machine;
    const bool spindleTests = PostProcessorUsesSpindlespeed() && machine;
    const int cutterMaximum = cutter ? cutter->GetMaximumSpindlespeed() : 0;
    if (feedTests && feedrate <= 0.0)
        return kSpeedFeedZero;
    if (spindleTests && spindlespeed <= 0)
        return kSpeedSpindleZero;
    if (feedTests && (feedrate < machine->GetMinimumFeedrate() || feedrate > machine->GetMaximumFeedrate()))
        return kSpeedFeedOutOfMachineRange;
    // Tested before the spindle speed itself, because no spindle speed can suit both machine and
    // cutter in this case. A missing cutter counts as a maximum of 0.
    if (spindleTests && cutterMaximum < machine->GetMinimumSpindlespeed())
        return kSpeedCutterSlowerThanMachine;
    if (spindleTests &&
        (spindlespeed < machine->GetMinimumSpindlespeed() || spindlespeed > machine->GetMaximumSpindlespeed()))
        return kSpeedSpindleOutOfMachineRange;
    if (spindleTests && spindlespeed > cutterMaximum)
        return kSpeedSpindleAboveCutter;
    return kSpeedsValid;
}

std::string Operation_Base::FormatFeedrateRange(const std::string& text) const
{
    const MillingMachine* machine = part ? part->GetMachine() : nullptr;
    const PostProcessor* post = machine ? machine->GetPostProcessor() : nullptr;
    // In the unit the sheets show feed rates in.
    const Preferences* preferences = ThePreferences();
    FeedUnit unit = FeedUnitOf(post, preferences && preferences->IsInch());
    if (!post)
        unit.decimals += 6;
    const double low = machine ? machine->GetMinimumFeedrate() : 0.0;
    const double high = machine ? machine->GetMaximumFeedrate() : 0.0;
    return FormatText(text, {unit.Show(low), unit.Show(high)});
}

std::string Operation_Base::FormatSpindleRange(const std::string& text) const
{
    const MillingMachine* machine = part ? part->GetMachine() : nullptr;
    const int low = machine ? machine->GetMinimumSpindlespeed() : 0;
    int high = machine ? machine->GetMaximumSpindlespeed() : 0;
    // The upper limit shown is the lower of machine and cutter: 24000 and 18000 give 18000.
    if (cutter)
        high = std::min(high, cutter->GetMaximumSpindlespeed());
    return FormatText(text, {IntToText(low), IntToText(high)});
}

} // namespace kx
