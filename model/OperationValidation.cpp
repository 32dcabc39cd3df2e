// Checks of a 3D operation against its cutter, the part's machine, the
// machine's postprocessor and the part's segment.
#include <algorithm>
#include <cmath>

#include "common/NumberText.h"
#include "common/Texts.h"
#include "model/Cutter.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// The first problem found by Validate.
enum OperationValidation : int {
    kValid = 0,
    kNoName = 1,
    kFeedZero = 5,
    kSpindleZero = 6,
    kFeedOutOfMachineRange = 7,
    kSpindleOutOfMachineRange = 8,
    kSpindleAboveCutter = 9,
    kCutterSlowerThanMachine = 10,
    kSegmentOutsidePart = 11,
    kSegmentInvalid = 12,
    kAngleRangeAbove360 = 13,
    kCutterTooBig = 14,
    kRotaryBorderWithLowAmbient = 16,
    kRoughingLayer = 17,
    kFreeMovementHeight = 19,
    kNegativeSkin = 20,
    kPrecision = 21,
    kWaterlineDistance = 24,
    kNoGeometry = 25,
    kStrategyAngle = 31,
    kDistanceBelowGrid = 33,
    kRoundStrategyOnTurningPart = 34,
    kContourOnTiltedPart = 36,
    // Not 32, 35 or 37: the bitmap operation tells its own problems by them.
    kStepsizeBelowGrid = 38,
    kTiltOutsideQuarterTurn = 39,
};

// The cells the grids hold along one side at most: their sizes and indexes
// are ints, and a finer spacing would only end in a failed allocation.
constexpr double kMaxGridCellsPerSide = 1 << 20;

constexpr double kSegmentTolerance = 0.05;

struct MessageText {
    int code;
    unsigned id;
};

constexpr MessageText kMessages[] = {
    {1, 331},  {2, 724},  {3, 725},  {4, 341},  {5, 337},  {6, 338},  {7, 334},  {8, 335},
    {9, 336},  {10, 344}, {11, 324}, {12, 325}, {13, 329}, {14, 343}, {16, 342}, {17, 322},
    {18, 340}, {19, 339}, {20, 685}, {21, 722}, {22, 742}, {23, 743}, {24, 746}, {25, 356},
    {31, 152}, {33, 31903}, {34, 31910}, {36, 31911}, {38, 31902}, {39, 31913},
};

bool Outside(double minimum, double maximum, double partMinimum, double partMaximum)
{
    return minimum < partMinimum - kSegmentTolerance || maximum > partMaximum + kSegmentTolerance;
}

} // namespace

std::string Operation::FormatLength(double length)
{
    const Preferences* preferences = ThePreferences();
    // Enough decimals that a small length does not show as 0.
    const int fine = length > 0.0 && length < 0.01 ? 6 : 0;
    if (preferences == nullptr)
        return FormatFixed(length, std::max(2, fine)) + " " + LoadStr(571);
    return FormatFixed(length * preferences->GetUnitFactor(), std::max(preferences->GetDecimals(), fine)) + " " +
           preferences->GetUnitString();
}

std::string Operation::FormatDiameter() const
{
    return FormatLength(cutter ? cutter->GetDiameter() : 0.0);
}

double Operation::GetSmallestToolpathSpacing() const
{
    const double side = std::max({std::fabs(segment.maxX - segment.minX), std::fabs(segment.maxY - segment.minY),
                                  std::fabs(segment.maxZ - segment.minZ)}) +
                        2.0 * std::fabs(GetToolWidth()) + std::max(borderStartX, 0.0) + std::max(borderEndX, 0.0) +
                        std::max(borderStartY, 0.0) + std::max(borderEndY, 0.0);
    // The grid spacing is the smaller of the two divided by the factor.
    return side * std::max(subSamplingFactor, 1) / kMaxGridCellsPerSide;
}

int Operation::Validate()
{
    const double diameter = cutter ? cutter->GetDiameter() : 0.0;

    auto finish = [this](int code) {
        validationResult = code;
        return code;
    };

    if (name.empty())
        return finish(kNoName);
    if (gridPrecision <= 0.0 || gridPrecision > diameter)
        return finish(kPrecision);
    const double smallest = GetSmallestToolpathSpacing();
    if (!(toolpathStepsize >= smallest))
        return finish(kStepsizeBelowGrid);
    if (!(toolpathDistance >= smallest))
        return finish(kDistanceBelowGrid);
    if (waterlineDistance <= 0.0)
        return finish(kWaterlineDistance);
    static constexpr int kSpeedCodes[] = {kValid,
                                          kFeedZero,
                                          kSpindleZero,
                                          kFeedOutOfMachineRange,
                                          kCutterSlowerThanMachine,
                                          kSpindleOutOfMachineRange,
                                          kSpindleAboveCutter};
    if (const SpeedProblem speeds = CheckSpeeds(); speeds != kSpeedsValid)
        return finish(kSpeedCodes[speeds]);
    // The rays and rings of the radial and circular strategies lie on a flat
    // part: on a part that turns or tilts their distances would be written
    // as angles, and their heights would cut through it.
    if (IsRotaryStrategy() && (PartUsesRotationAxis() || PartUses5thAxis()))
        return finish(kRoundStrategyOnTurningPart);
    // A tilted part is not offered the contour strategy: refused by name
    // rather than ended in an empty toolpath.
    if (strategyCode == Strategy_Contour && PartUses5thAxis())
        return finish(kContourOnTiltedPart);
    // The heights of a tilted part are measured along the cutter, which
    // stands over the part's top only below a quarter turn: at 90 degrees
    // they would stretch without end. A file or a script can set what the
    // operation's page does not take.
    if (PartUses5thAxis() && !(tiltAngle >= 0.0 && tiltAngle < 90.0))
        return finish(kTiltOutsideQuarterTurn);
    if (!HasInput()) {
        // Without geometry the operation is reported but not shown as broken:
        // the user may be about to machine a 2D file.
        validationResult = 0;
        return kNoGeometry;
    }
    if (strategyParallelAngle < 0.0 || strategyParallelAngle >= 90.0)
        return finish(kStrategyAngle);

    const bool rotary = PartUsesRotationAxis();
    const SegmentBox& p = PartSegment();
    const SegmentBox& s = segment;
    if (kind == OperationKind_3D) {
        bool outside = Outside(s.minX, s.maxX, p.minX, p.maxX) || Outside(s.minZ, s.maxZ, p.minZ, p.maxZ);
        if (!rotary)
            outside = outside || Outside(s.minY, s.maxY, p.minY, p.maxY);
        else if (p.GetAngleSpan() < 360.0)
            outside = outside || Outside(s.minAngle, s.maxAngle, p.minAngle, p.maxAngle);
        if (outside)
            return finish(kSegmentOutsidePart);
    }
    if (s.minX > s.maxX || s.minY > s.maxY || s.minZ > s.maxZ)
        return finish(kSegmentInvalid);
    if (rotary && s.GetAngleSpan() > 360.0)
        return finish(kAngleRangeAbove360);

    // Without a cutter width there is no grid spacing to size grids with.
    if (diameter * 0.5 + roughingSkin <= 0.0)
        return finish(kNegativeSkin);

    // The calculation relies on what validation prepares.
    PrepareBorderCells();
    if (part)
        part->Compute5thAxisRadius();
    // The radial and circular strategies' tool-centre grid is that of their
    // ray layout, which exists only once laid out; a calculation running now
    // reads the layout it laid out itself.
    if (IsRotaryStrategy() && !IsCalculating())
        BuildPolarLayout();

    int columns, rows;
    GetToolCentreGridSize(&columns, &rows);
    if (columns < 1 || rows < 1)
        return finish(kCutterTooBig);
    if (rotary && GetAmbientLevel() < 1.0 && (borderStartX > 0.0 || borderEndX > 0.0))
        return finish(kRotaryBorderWithLowAmbient);
    if (useRoughingLayers) {
        const double layer = GetRoughingLayer();
        if (layer <= 0.0 || layer > (cutter ? cutter->GetCuttingLength() : 0.0))
            return finish(kRoughingLayer);
    }
    if (freeMovementHeight < 0.0)
        return finish(kFreeMovementHeight);
    return finish(kValid);
}

std::string Operation::GetValidationMessage(int code) const
{
    const MessageText* entry = std::find_if(std::begin(kMessages), std::end(kMessages),
                                            [code](const MessageText& m) { return m.code == code; });
    if (entry == std::end(kMessages))
        return {};
    const std::string text = LoadStr(entry->id);
    switch (code) {
    case 4:
    case 21:
        return FormatText(text, {FormatDiameter()});
    case 20:
        return FormatText(text, {FormatDiameter(), ""});
    case kStepsizeBelowGrid:
        return FormatText(text, {FormatLength(toolpathStepsize), FormatLength(GetSmallestToolpathSpacing())});
    case kDistanceBelowGrid:
        return FormatText(text, {FormatLength(toolpathDistance), FormatLength(GetSmallestToolpathSpacing())});
    case kTiltOutsideQuarterTurn:
        return FormatText(text, {DoubleToText(tiltAngle)});
    case 7:
        return FormatFeedrateRange(text);
    case 8:
    case 9:
        return FormatSpindleRange(text);
    default:
        return text;
    }
}

} // namespace kx
