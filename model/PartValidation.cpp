// Whether a part can be machined: its own settings against its operations
// and its machine, then each operation.
#include <algorithm>

#include "common/Texts.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

constexpr double kSegmentTolerance = 0.05;

bool Sticks(double partMinimum, double partMaximum, double minimum, double maximum)
{
    return partMinimum > minimum + kSegmentTolerance || maximum - kSegmentTolerance > partMaximum;
}

} // namespace

// The checks run in a fixed order and the first failure wins. An index of -1 means the returned
// code concerns the part itself; otherwise the code comes from the operation at that index.
int Part::Validate(int* operationIndex)
{
    *operationIndex = -1;
    int code = PartValid;
    if (name.empty())
        code = PartNoName;
    else if (machine && !machine->IsPostProcessorFound())
        code = PartPostProcessorMissing;
    const bool rotary = UsesRotationAxis();
    const SegmentBox& p = segment;
    if (code == PartValid) {
        for (const Operation_Base* base : operations) {
            if (base->GetKind() != OperationKind_3D)
                continue;
            const auto* operation = static_cast<const Operation*>(base);
            // Segment method 0 is exempt from the comparison; only an operation with another
            // method is held against the part's range.
            if (operation->GetSegmentMethod() == 0)
                continue;
            const SegmentBox& s = operation->GetSegment();
            bool outside = Sticks(p.minX, p.maxX, s.minX, s.maxX) || Sticks(p.minZ, p.maxZ, s.minZ, s.maxZ);
            // Y matters only for a flat part. On the rotation axis the angles take its place, and
            // a part covering the full turn has no angular limit to exceed.
            if (!rotary)
                outside = outside || Sticks(p.minY, p.maxY, s.minY, s.maxY);
            else if (p.GetAngleSpan() < 360.0)
                outside = outside || Sticks(p.minAngle, p.maxAngle, s.minAngle, s.maxAngle);
            if (outside) {
                code = PartOperationSegmentOutside;
                break;
            }
        }
    }
    if (code == PartValid) {
        // Equal limits pass here, so a segment of zero size is not rejected by this test.
        if (p.minX > p.maxX || p.minZ > p.maxZ || (rotary ? p.minAngle > p.maxAngle : p.minY > p.maxY))
            code = PartSegmentInvalid;
        else if (rotary && p.GetAngleSpan() > 360.0)
            code = PartAngleRangeAbove360;
    }
    if (code == PartValid && machine) {
        double needX, needY, needZ;
        GetRequiredWorkingArea(&needX, &needY, &needZ);
        // X is tested first, then Z, then Y, so a part too large in several directions reports
        // only one of them. For a rotary part the farther reach from the axis counts: Z from -40
        // to 30 needs an axis centre level of at least 40.
        if (needX > machine->GetWorkingAreaXSize())
            code = PartTooWideX;
        else if (needZ > machine->GetWorkingAreaZSize())
            code = PartTooHighZ;
        else if (!rotary && needY > machine->GetWorkingAreaYSize())
            code = PartTooWideY;
        else if (rotary && std::max(-p.minZ, p.maxZ) > machine->GetAxisCentreLevel())
            code = PartCollidesWithTable;
        else if (!rotary && (needX < 0.0 || needY < 0.0))
            code = PartNothingToCut;
        else if (rotary && (needX < 0.0 || p.GetAngleSpan() <= 0.0))
            code = PartNothingToCut;
    }
    if (code != PartValid) {
        validationResult = code;
        return code;
    }
    // Only the part's own result is remembered. A failing operation found below is returned to the
    // caller but does not change this value.
    validationResult = PartValid;
    for (int i = 0; i < GetNumberOfOperations(); ++i) {
        Operation_Base* operation = operations[i];
        // An operation that is being calculated is passed over, so its state does not enter the
        // result.
        if (operation->IsCalculating())
            continue;
        if (const int result = operation->Validate(); result != 0) {
            *operationIndex = i;
            return result;
        }
    }
    return PartValid;
}

// The value -1 marks a part not validated yet, and only then is Validate run. The answer covers
// the part's own checks; the index of a failing operation is dropped.
bool Part::IsValid()
{
    if (validationResult == -1) {
        int index;
        Validate(&index);
    }
    return validationResult == PartValid;
}

void Part::GetMaxBordersizes(double* startX, double* startY, double* endX, double* endY) const
{
    *startX = *startY = *endX = *endY = 0.0;
    bool first = true;
    for (const Operation_Base* base : operations) {
        const auto* operation = dynamic_cast<const Operation*>(base);
        if (operation == nullptr)
            continue;
        int method;
        double sx, sy, ex, ey;
        operation->GetBordersize(&method, &sx, &sy, &ex, &ey);
        // The first operation's sizes are taken as they are, because the initial zeros would hide
        // negative ones: -2 and -5 must give -2, not 0. The zeros remain only if no operation has
        // a border.
        if (first) {
            *startX = sx;
            *startY = sy;
            *endX = ex;
            *endY = ey;
            first = false;
            continue;
        }
        *startX = std::max(*startX, sx);
        *startY = std::max(*startY, sy);
        *endX = std::max(*endX, ex);
        *endY = std::max(*endY, ey);
    }
}

// Works on X and Z only; Y keeps its limits. The limits are only ever widened, so calls for
// several operations add up.
void WidenByTiltedSegment(Operation& operation, double& lowX, double& highX, double& lowZ, double& highZ)
{
    SegmentBox s;
    operation.GetSegmentBox(s);
    // Prepares the operation for the ToTiltedFrame calls that follow.
    operation.SetUpTilt();
    // Each corner serves one limit after tilting: the first gives the lowest Z, the second the
    // highest Z, the third the lowest X and the fourth the highest X. Reordering them would break
    // the index use below.
    double c[4][2] = {{s.minX, s.minZ}, {s.maxX, s.maxZ}, {s.minX, s.maxZ}, {s.maxX, s.minZ}};
    for (auto& corner : c)
        operation.ToTiltedFrame(&corner[0], &corner[1], 0.0, 0.0);
    lowZ = std::min(lowZ, c[0][1] - operation.GetCutterCornerRadius());
    highZ = std::max(highZ, c[1][1] + operation.GetFreeMovementHeight());
    lowX = std::min(lowX, c[2][0]);
    highX = std::max(highX, c[3][0]);
}

// Starts from the part's segment and widens it by the operations, the ambient level and the
// borders; the outputs are the resulting extents, not positions. Validate compares them with the
// machine, and GetValidationMessage shows them.
void Part::GetRequiredWorkingArea(double* x, double* y, double* z)
{
    const SegmentBox& p = segment;
    double lowX = p.minX, highX = p.maxX, lowY = p.minY, highY = p.maxY, lowZ = p.minZ, highZ = p.maxZ;
    const bool fifth = Uses5thAxis();
    for (Operation_Base* base : operations) {
        const int kind = base->GetKind();
        if (kind != OperationKind_3D && kind != OperationKind_Bitmap)
            continue;
        auto* operation = static_cast<Operation*>(base);
        SegmentBox s;
        operation->GetSegmentBox(s);
        const double r = operation->GetCutterCornerRadius();
        const double h = operation->GetFreeMovementHeight();
        if (fifth) {
            WidenByTiltedSegment(*operation, lowX, highX, lowZ, highZ);
        } else {
            // Only a bitmap widens X and Y, as it may lie beside the part. A 3D operation adds
            // height alone; Validate has already held its segment against the part's.
            if (kind == OperationKind_Bitmap) {
                lowX = std::min(lowX, s.minX);
                highX = std::max(highX, s.maxX);
                lowY = std::min(lowY, s.minY);
                highY = std::max(highY, s.maxY);
            }
            // The cutter reaches below the segment by its corner radius and travels above it by
            // the free movement height: -10 to 0 with 2 and 5 becomes -12 to 5.
            lowZ = std::min(lowZ, s.minZ - r);
            highZ = std::max(highZ, s.maxZ + h);
        }
    }
    lowX = std::min(lowX, p.minX);
    highX = std::max(highX, p.maxX);
    // The ambient level may lie outside the segment and has to be reachable as well.
    lowZ = std::min({lowZ, p.minZ, ambientlevelZ});
    highZ = std::max({highZ, p.maxZ, ambientlevelZ});
    double startX, startY, endX, endY;
    GetMaxBordersizes(&startX, &startY, &endX, &endY);
    // Borders can be negative; those leave the area as it is instead of shrinking it.
    if (startX > 0.0)
        lowX -= startX;
    if (startY > 0.0)
        lowY -= startY;
    if (endX > 0.0)
        highX += endX;
    if (endY > 0.0)
        highY += endY;
    // An automatic rotary segment needs the whole radius on both sides of the axis. With method 2
    // and a radius of 30 the segment spans only 0 to 30, but the low side is taken down to at
    // least -30.
    if (UsesRotationAxis() && !fifth && segmentMethod != 1) {
        highZ = std::max(highZ, rotaryRadius);
        lowZ = std::min(lowZ, -rotaryRadius);
    }
    *x = highX - lowX;
    *y = highY - lowY;
    *z = highZ - lowZ;
}

namespace {

// Without preferences the value is printed unscaled with two decimals and a unit from the text
// table; otherwise format, factor and unit all come from the preferences.
std::string FormatLength(double value)
{
    const Preferences* preferences = ThePreferences();
    if (preferences == nullptr)
        return FormatText("%s %s", {FormatText("%.2f", {value}), LoadStr(571)});
    return FormatText("%s %s", {FormatText(preferences->GetFormatString(), {value * preferences->GetUnitFactor()}),
                                preferences->GetUnitString()});
}

} // namespace

std::string Part::GetValidationMessage(int code) const
{
    switch (code) {
    case PartNoName: return LoadStr(279);
    case PartPostProcessorMissing:
        return FormatText(LoadStr(446), {machine ? machine->GetMissingPostProcessorName() : std::string()});
    case PartOperationSegmentOutside: return LoadStr(323);
    case PartSegmentInvalid: return LoadStr(325);
    case PartAngleRangeAbove360: return LoadStr(329);
    case PartCollidesWithTable: return LoadStr(330);
    case PartNothingToCut: return LoadStr(328);
    case PartTooWideX:
    case PartTooWideY:
    case PartTooHighZ: {
        double need[3];
        // The cast is needed because the calculation is not const: it sets up the tilt of
        // operations on a 5th axis.
        const_cast<Part*>(this)->GetRequiredWorkingArea(&need[0], &need[1], &need[2]);
        const double size[3] = {segment.SizeX(), segment.SizeY(), segment.SizeZ()};
        // Without a machine the available area counts as 0, so each positive need gets the marker
        // below.
        const double area[3] = {machine ? machine->GetWorkingAreaXSize() : 0.0,
                                machine ? machine->GetWorkingAreaYSize() : 0.0,
                                machine ? machine->GetWorkingAreaZSize() : 0.0};
        std::string cells[3][4];
        // Cells per axis are size, allowance, total need and available area. A size of 100 with a
        // need of 112 shows an allowance of 12, and an area of 105 gets the marker text appended.
        for (int axis = 0; axis < 3; ++axis) {
            cells[axis][0] = FormatLength(size[axis]);
            cells[axis][1] = FormatLength(need[axis] - size[axis]);
            cells[axis][2] = FormatLength(need[axis]);
            cells[axis][3] = FormatLength(area[axis]);
            if (need[axis] > area[axis])
                cells[axis][3] += " " + LoadStr(753);
        }
        // The text takes twelve values, four for each axis in the order X, Y, Z, so its
        // placeholders have to keep to that order.
        return FormatText(LoadStr(752), {cells[0][0], cells[0][1], cells[0][2], cells[0][3], cells[1][0], cells[1][1],
                                         cells[1][2], cells[1][3], cells[2][0], cells[2][1], cells[2][2],
                                         cells[2][3]});
    }
    // A code without a case, PartValid among them, gives an empty message.
    default: return {};
    }
}

std::string Part::GetValidationCaption(int code) const
{
    if (code == 0)
        return {};
    // The three size errors share one caption that does not include the part's name, unlike the
    // caption for the remaining codes.
    if (code == PartTooWideX || code == PartTooWideY || code == PartTooHighZ)
        return LoadStr(755);
    return FormatText(LoadStr(273), {name});
}

} // namespace kx
