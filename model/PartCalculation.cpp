/*
 * Calculates a part's toolpaths, adds up their machining time and writes them as an NC program.
 * Visibility in the given scene decides which operations take part, except along a chain, which is
 * followed link by link whatever is shown. Output runs through WriteNCProgram: it checks the
 * target file, lets AskChainOutput settle and calculate the chain, then hands the chain's start to
 * the writer. Timing reads the movement lists as it finds them, and an operation without movements
 * adds nothing, so the toolpaths have to be calculated first.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "calc/CalculationDriver.h"
#include "calc/Toolpath3D_Base.h"
#include "common/ReplacedFile.h"
#include "common/Texts.h"
#include "common/Tolerance.h"
#include "common/UserInterface.h"
#include "files/File_NCProgram.h"
#include "model/Drawing.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/Part.h"
#include "model/PostProcessor.h"

namespace kx {

namespace {

// Text numbers for LoadStr. Both questions share the caption, and the replace question is a format
// that takes the file name as its one argument.
constexpr unsigned kIdWarningCaption = 275;
constexpr unsigned kIdChainQuestion = 693;
constexpr unsigned kIdReplaceQuestion = 817;

// Operations listed in the chain question before "...".
constexpr int kChainLinesShown = 5;

// Bit of the project option flags: a chain is written without asking.
constexpr std::uint32_t kOptionWriteChainWithoutAsking = 0x1;

// Millimetres per distance unit (mm, cm, m, inch, ft) and minutes per time
// unit (sec, min, hr) of the postprocessor's feed rates.
double DistanceUnitFactor(int unit)
{
    // Indexed by the unit number in the order given above; a number outside the table counts as
    // millimetres.
    static constexpr double kFactors[] = {1.0, 10.0, 1000.0, 25.4, 304.8};
    return unit >= 0 && unit < 5 ? kFactors[unit] : 1.0;
}

// Used as a divisor: a rate per second is divided by 1/60 and so becomes 60 times as large per
// minute. An unknown unit counts as minutes.
double TimeUnitFactor(int unit)
{
    static constexpr double kFactors[] = {1.0 / 60.0, 1.0, 60.0};
    return unit >= 0 && unit < 3 ? kFactors[unit] : 1.0;
}

} // namespace

// An operation that has no drawing in the scene counts as hidden, so it is neither calculated nor
// timed on its own.
bool Part::IsOperationVisible(const Operation_Base* operation, int scene) const
{
    const Drawing_Operation_Base* drawing = GetOperationDrawing(operation, scene);
    return drawing != nullptr && drawing->IsVisible();
}

// The second test catches an operation that others link to but that does not report itself as
// chained, such as the end of a chain.
bool Part::BelongsToChain(const Operation_Base* operation) const
{
    return operation->IsChained() || project->FindOperationLinkingTo(operation) != nullptr;
}

// Stops at the first operation that gives a result other than 0 and returns that result; the
// operations after it are not calculated. With nothing visible the result is 0.
int Part::CalculateToolpaths(bool gridOnly, int scene)
{
    if (Uses5thAxis())
        Compute5thAxisRadius();
    int result = 0;
    for (Operation_Base* base : operations) {
        if (!IsOperationVisible(base, scene))
            continue;
        if (auto* outline = dynamic_cast<Operation2D*>(base)) {
            result = outline->CalculateToolpaths(gridOnly);
        } else {
            // Whatever is not an Operation2D is taken to be an Operation without a check, so a new
            // kind outside these two classes needs its own branch here.
            auto* operation = static_cast<Operation*>(base);
            operation->SetLastResult(0);
            result = operation->CalculateToolpaths(gridOnly);
        }
        if (result != 0) {
            ShowCalculationDrawings(false, -1);
            break;
        }
    }
    return result;
}

// With chain set, the list is the whole chain of the first visible chained 3D operation, hidden
// links included, and the part's other operations are left out. If there is no such operation, it
// falls back to the visible operations of the part.
std::vector<Operation_Base*> Part::GetTimedOperations(int scene, bool chain) const
{
    std::vector<Operation_Base*> sequence;
    if (chain) {
        if (Operation_Base* chained = GetFirstVisibleChainedOperation(scene)) {
            for (Operation_Base* op = project->GetChainStart(chained); op != nullptr; op = op->GetChainOperation()) {
                // A chain read from a damaged file could loop.
                if (std::find(sequence.begin(), sequence.end(), op) != sequence.end())
                    break;
                sequence.push_back(op);
            }
            return sequence;
        }
    }
    for (Operation_Base* op : operations)
        if (IsOperationVisible(op, scene))
            sequence.push_back(op);
    return sequence;
}

// The output pointers are written without a check, so none may be null. The length is the plain
// path length; feed rates affect the times only. The return value is always 0.
int Part::CalculateMachiningTime(int scene, int* operationCount, double* pathLength, double* time,
                                 double* correctedTime, bool chain)
{
    const PostProcessor* pp = machine->GetPostProcessor();
    // Turns the feed rate into millimetres per minute: inch per minute gives 25.4 / 1 = 25.4, mm
    // per second gives 1 / (1/60) = 60. Without a postprocessor the rate is taken as mm per
    // minute.
    const double unitFactor = pp ? DistanceUnitFactor(pp->GetFeedrateDistanceUnit()) /
                                       TimeUnitFactor(pp->GetFeedrateTimeUnit())
                                 : 1.0;
    const bool rotary = UsesRotationAxis();
    const double minimumFeedrate = machine->GetMinimumFeedrate();
    const double maximumFeedrate = machine->GetMaximumFeedrate();
    // About -0.577, compared below with the height change per unit of horizontal travel.
    const double steepSlope = std::tan(-30.0 * std::numbers::pi / 180.0);
    constexpr double kDegree = std::numbers::pi / 180.0;

    int count = 0;
    double length = 0.0;
    double minutes = 0.0;
    for (Operation_Base* base : GetTimedOperations(scene, chain)) {
        const Toolpath23D_Base* path = base->GetMovementList();
        // Without movements there is no starting point: nothing to time.
        // A feed rate of 0 has no time either (validation refuses it).
        if (path == nullptr || path->GetMovementCount() == 0 || !(base->GetFeedrate() > 0.0))
            continue;
        const double plunge = base->GetPlungeRate() / 100.0;
        const double feedrate = base->GetFeedrate();
        double weighted = 0.0;
        const std::int64_t n = path->GetMovementCount();
        // Movement 0 only supplies the starting point. Each later movement carries the type and
        // feed factor of the stretch that leads to it.
        for (std::int64_t i = 1; i < n; ++i) {
            const CUTTERMOVEMENT& prev = path->GetMovement(i - 1);
            const CUTTERMOVEMENT& now = path->GetMovement(i);
            const double dx = now.x - prev.x;
            const double dz = now.z - prev.z;
            // On a rotary axis y is an angle in degrees, so the distance is the arc at the mean z
            // of both ends: 90 degrees at z = 20 gives 1.571 * 20, about 31.4 mm.
            const double dy = rotary ? (now.y * kDegree - prev.y * kDegree) * (prev.z + now.z) / 2.0 : now.y - prev.y;
            const double step = std::sqrt(dx * dx + dy * dy + dz * dz);
            length += step;

            // s is the share of the programmed feed rate that applies to this step; 1.0 is the
            // full rate.
            double s = 1.0;
            if (now.moveType & kMoveRapid) {
                s = maximumFeedrate / feedrate;
            } else if (plunge != 1.0) {
                const bool sameX = now.x == prev.x;
                const bool sameY = now.y == prev.y;
                double slope;
                // Handled apart because there is no horizontal travel to divide by. Straight down
                // gets -3, which is beyond the steep limit; straight up gets 0 and keeps the full
                // rate.
                if (sameX && sameY)
                    slope = dz < 0.0 ? -3.0 : 0.0;
                else if (sameX)
                    slope = dz / std::fabs(dy);
                else if (sameY)
                    slope = dz / std::fabs(dx);
                else
                    slope = dz / std::sqrt(dx * dx + dy * dy);
                // With a plunge rate of 40 percent, 10 mm along and 2 mm down has slope -0.2 and
                // runs at 0.4 + 0.2 = 0.6; 10 mm down instead has slope -1 and runs at 0.4. The
                // cap at 1.0 matters for plunge rates above 80 percent.
                if (slope >= 0.0)
                    s = 1.0;
                else if (slope > steepSlope)
                    s = std::min(1.0, plunge + 0.2);
                else
                    s = plunge;
            }
            s *= now.feedFactor;
            // Checked after the feed factor, so that the factor cannot push the rate below the
            // machine's minimum. With a minimum of 50 and a feed rate of 1000, a share of 0.02 is
            // raised to 0.05.
            if (s * feedrate < minimumFeedrate)
                s = minimumFeedrate / feedrate;
            // Collects the length that would take the same time at full feed: 10 mm at a share of
            // 0.5 count as 20 mm.
            weighted += step / s;
        }
        minutes += weighted / (feedrate * unitFactor);
        ++count;
    }
    *operationCount = count;
    *pathLength = length;
    *time = minutes;
    *correctedTime = machine->GetMillingTimeCorrectionFactor() * minutes;
    return 0;
}

// Finds the first operation that belongs to a chain. hasOthers tells whether some operation
// considered stands outside that chain, either unchained or in another chain. Both outputs may be
// null, and they stay untouched when the result is false.
bool Part::FindChainedOperations(bool onlyVisible, int scene, Operation_Base** first, bool* hasOthers) const
{
    Operation_Base* found = nullptr;
    Operation_Base* foundStart = nullptr;
    bool others = false;
    for (Operation_Base* op : operations) {
        if (onlyVisible && !IsOperationVisible(op, scene))
            continue;
        if (!BelongsToChain(op)) {
            others = true;
            continue;
        }
        if (found == nullptr) {
            found = op;
            foundStart = project->GetChainStart(op);
        } else if (project->GetChainStart(op) != foundStart) {
            // Two operations are in the same chain exactly when their chain starts are the same
            // object.
            others = true;
        }
    }
    if (found == nullptr)
        return false;
    if (first)
        *first = found;
    if (hasOthers)
        *hasOthers = others;
    return true;
}

Operation_Base* Part::GetFirstVisibleChainedOperation(int scene) const
{
    for (Operation_Base* op : operations)
        if (op->GetKind() == OperationKind_3D && IsOperationVisible(op, scene) && BelongsToChain(op))
            return op;
    return nullptr;
}

// Yes, or the project option, leads to the calculation; No gives PartChainNone, and any other
// answer cancels. chainStart is set only together with PartChainWhole.
int Part::AskChainOutput(int scene, Operation_Base** chainStart)
{
    Operation_Base* first = nullptr;
    if (!FindChainedOperations(true, scene, &first, nullptr))
        return PartChainNone;
    Operation_Base* start = project->GetChainStart(first);

    if (!(project->GetOptionFlags() & kOptionWriteChainWithoutAsking)) {
        std::string text = LoadStr(kIdChainQuestion) + "\r\n\r\n";
        int listed = 0;
        for (Operation_Base* op = start; op != nullptr; op = op->GetChainOperation()) {
            // Five operations are listed in full; a sixth turns into the dots. The limit also ends
            // the walk if the chain loops.
            if (listed == kChainLinesShown) {
                text += "...";
                break;
            }
            text += FormatText("%s -> %s\r\n", {op->GetPart()->GetName(), op->GetName()});
            ++listed;
        }
        const int answer = ShowMessage(text, LoadStr(kIdWarningCaption), kMsgYesNoCancel | kMsgIconQuestion);
        if (answer != kButtonYes)
            return answer == kButtonNo ? PartChainNone : PartChainCancelled;
    }

    // The writer reads the toolpaths right after: no worker may still fill
    // them.
    SynchronousCalculation inline_;
    if (project->CalculateChain(start) != 0)
        return PartChainFailed;
    // Remembers the starts already calculated, so that a chain with several operations in this
    // part is calculated once. Hidden operations are not skipped here.
    std::vector<Operation_Base*> calculated{start};
    for (Operation_Base* op : operations) {
        if (!BelongsToChain(op))
            continue;
        Operation_Base* otherStart = project->GetChainStart(op);
        if (otherStart == nullptr || std::find(calculated.begin(), calculated.end(), otherStart) != calculated.end())
            continue;
        calculated.push_back(otherStart);
        if (project->CalculateChain(otherStart) != 0)
            return PartChainFailed;
    }
    *chainStart = start;
    return PartChainWhole;
}

// The cheap refusals come first: input file, replace question, chain. The result is one of the
// PartNC codes, kReplacesInput or what the writer returns, so callers have to tell these apart.
int Part::WriteNCProgram(const std::string& path, int scene, bool askBeforeReplace, bool namedByProgram)
{
    File_NCProgram writer(path, false, false, namedByProgram);
    writer.SetInputFiles(File_NCProgram::InputFilesOf(*this));
    if (writer.ReplacesInput())
        return File_NCProgram::kReplacesInput;
    std::error_code error;
    // With the error code, exists does not throw; if the path cannot be examined it yields false
    // and no question is asked.
    if (askBeforeReplace && std::filesystem::exists(path, error)) {
        // A link is written through: the question names the file replaced.
        const int answer = ShowMessage(FormatText(LoadStr(kIdReplaceQuestion), {ReplacedFile(path)}),
                                       LoadStr(kIdWarningCaption), kMsgYesNoCancel | kMsgIconQuestion);
        if (answer != kButtonYes)
            return PartNCReplaceRefused;
    }
    Operation_Base* chainStart = nullptr;
    const int answer = AskChainOutput(scene, &chainStart);
    if (answer == PartChainCancelled)
        return PartNCChainCancelled;
    if (answer == PartChainFailed)
        return PartNCChainCalculationFailed;
    // After PartChainNone, chainStart is still null and the flag before it is false.
    return writer.Write(this, scene, progressObserver, answer == PartChainWhole, chainStart);
}

// Compares cutter objects, not their sizes: two separate cutters of equal shape count as several.
bool Part::UsesSeveralCutters(int scene) const
{
    const Cutter* first = nullptr;
    for (const Operation_Base* op : operations) {
        if (!IsOperationVisible(op, scene))
            continue;
        if (first == nullptr)
            first = op->GetCutter();
        else if (op->GetCutter() != first)
            return true;
    }
    return false;
}

// Each visible 3D operation is compared with the first one, not with its neighbour, so small
// differences cannot add up unnoticed along the list.
bool Part::UsesSeveralTiltAngles(int scene) const
{
    const Operation_Base* reference = nullptr;
    for (const Operation_Base* op : operations) {
        if (op->GetKind() != OperationKind_3D || !IsOperationVisible(op, scene))
            continue;
        if (reference == nullptr)
            reference = op;
        else if (std::fabs(op->GetTiltAngle() - reference->GetTiltAngle()) >= 1e-6)
            return true;
    }
    return false;
}

} // namespace kx
