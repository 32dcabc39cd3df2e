#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "calc/AxisWallCorners.h"
#include "calc/CalculationDriver.h"
#include "calc/CutterZGrid.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3DRound_Base.h"
#include "calc/Toolpath3DSquare_Base.h"
#include "calc/Toolpath_Circular.h"
#include "calc/Twister.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "geometry/Geometry.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "platform/MemoryStatus.h"

// The two rotary paths of a 3D operation's calculation: parts turning on the
// rotation axis, and the radial and circular strategies. Both rasterise one
// narrow slice of the geometry per angle and copy its centre line into a
// column of the operation's main grids, so that the skip map, the strategy
// and the clean-up work on them as on a three-axis grid.
namespace kx {

namespace {

constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr std::uint16_t kHalfTurn = 18000;
constexpr std::uint16_t kFullTurn = 36000;
// The bar's share of judging a rotation-axis path's moves against the turned
// facets.
constexpr int kAxisWallShare = 20;
// How far inside its cylinder a chord of a wrapped picture's relief may lie.
constexpr double kWrapChordError = 0.001;
// What a wrapped relief's triangle holds through the calculation: itself,
// its index in the slices' candidate list and its angle range.
constexpr double kBytesPerWrappedFacet = sizeof(Facet) + sizeof(std::int64_t) + 2 * sizeof(std::uint16_t);
constexpr double kMegabyte = 1048576.0;
constexpr unsigned kWrappedReliefTooLarge = 30902;
constexpr unsigned kErrorCaption = 288;

// The wrapped relief is held whole while the slices are cut: one that the
// free memory cannot hold is refused, naming the picture, before any of it
// is made, as the grids' memory is weighed before they are allocated.
bool WrappedReliefFits(const OperationBitmap& relief)
{
    const std::int64_t facets = relief.CountWrappedFacets(kWrapChordError);
    const double needed = static_cast<double>(facets) * kBytesPerWrappedFacet;
    const double available = static_cast<double>(QueryMemoryStatus().availablePhysical);
    if (needed <= available)
        return true;
    ShowMessage(FormatText(LoadStr(kWrappedReliefTooLarge),
                           {relief.GetBitmapFileName(), static_cast<long long>(facets),
                            static_cast<long long>(std::ceil(needed / kMegabyte)),
                            static_cast<long long>(available / kMegabyte)}),
                LoadStr(kErrorCaption), kMsgOk | kMsgIconError);
    return false;
}

// The chords of a wrapped relief lie a little inside their cylinders and
// let the cutter sink by as much below the cylinder it stands on. Where
// that is the cylinder of the ambient level, the cutter stands at the level
// itself, as over a flat relief's ground: the contour follows the cells at
// that very level. level is the tool centre's over that ground.
void LiftChordsToLevel(InterZGrid& grid, int column, double level)
{
    for (int j = 0; j < grid.GetRowCount(); ++j) {
        double& z = grid.Row(j)[column];
        if (z < level && z >= level - kWrapChordError)
            z = level;
    }
}

// The progress ends of the slices and the strategy.
void RotaryProgressPlan(int code, bool gridOnly, bool rotationAxis, int& sliceEnd, int& strategyEnd)
{
    const bool crosswise = rotationAxis && code == Strategy_Crosswise;
    if (gridOnly) {
        sliceEnd = crosswise ? 40 : 100;
        strategyEnd = sliceEnd;
    } else {
        sliceEnd = crosswise ? 40 : 60;
        strategyEnd = crosswise ? 70 : 90;
    }
}

// Slices with more candidate triangles than this share them among threads.
constexpr std::size_t kThreadedSlice = 50000;

// The triangles of one rotary slice: every triangle of the mesh during the
// first slice, afterwards only those whose angle range reaches the slice.
class SliceTriangles : public ZGridTriangleSource {
public:
    SliceTriangles(Operation& operation, const std::vector<std::int64_t>* candidates)
        : operation(operation), candidates(candidates)
    {
    }
    std::int64_t GetTriangleCount() override
    {
        return candidates ? static_cast<std::int64_t>(candidates->size()) : operation.GetNumberOfFacets();
    }
    bool GetGridTriangle(std::int64_t index, Facet& triangle, bool unturned, int&) override
    {
        const std::int64_t k = candidates ? (*candidates)[static_cast<std::size_t>(index)] : index;
        return operation.GetGridTriangle(k, triangle, unturned);
    }
    bool CanFetchConcurrently() const override { return operation.CanFetchConcurrently(); }

private:
    Operation& operation;
    const std::vector<std::int64_t>* candidates;
};

// The triangles still in play whose range reaches the angle or its opposite.
void GatherCandidates(Operation& operation, std::uint16_t angle, std::uint16_t opposite,
                      std::vector<std::int64_t>& out)
{
    out.clear();
    const AngleRangeTable& ranges = operation.GetFacetAngleRanges();
    const BitArray& flags = operation.GetFacetFlags();
    const std::int64_t n = ranges.GetCount();
    for (std::int64_t k = 0; k < n; ++k)
        if (ranges.Overlaps(k, angle, opposite) && flags.Get(k))
            out.push_back(k);
}

// Whether a facet of a part on the rotation axis stays beyond the grid box
// along X at every turn, in the frame tilted by the 5th axis: the tilt moves
// a point along X by its height, and a turn can give a point any height
// within its distance from the axis.
bool TiltedFacetOutsideX(const Operation& operation, const Facet& facet, const BoundingBox& box)
{
    double lowest = std::numeric_limits<double>::max(), highest = kLowest;
    for (const Point3D& v : facet.vertex) {
        const double reach = std::hypot(v.y, v.z);
        for (const double z : {-reach, reach}) {
            double x = v.x, height = z;
            operation.ToTiltedFrame(&x, &height, 0.0, 0.0);
            lowest = std::min(lowest, x);
            highest = std::max(highest, x);
        }
    }
    return highest < box.minX || lowest > box.maxX;
}

} // namespace

int Operation::FillSlice(double progress, std::vector<std::int64_t>& candidates)
{
    const std::vector<std::int64_t>* list = nullptr;
    if (anglesKnown) {
        GatherCandidates(*this, currentAngleLow, currentAngleHigh, candidates);
        list = &candidates;
    }
    // A narrow slice with few triangles costs less than starting threads.
    const bool threaded = !anglesKnown || candidates.size() > kThreadedSlice;
    sliceZGrid->SetThreadCount(threaded ? 0 : 1);
    sliceZGrid->SetProgressObserver(part ? part->GetProgressObserver() : nullptr);
    SliceTriangles triangles(*this, list);
    return sliceZGrid->Fill(triangles, progress, progress);
}

int Operation::StartRotaryPath()
{
    if (!AllocateFacetFlags(GetNumberOfFacets()))
        return kCalculationFailed;
    if (!AllocateFacetAngleRanges(GetNumberOfFacets())) {
        FreeCalculationBuffers();
        return kCalculationFailed;
    }
    if (cutterGrid->IsModified()) {
        const int cutterResult = ApplyVerticalPlaneCheck();
        if (cutterResult != kCalculationDone) {
            FreeCalculationBuffers();
            return cutterResult;
        }
    }
    return kCalculationDone;
}

IProgressObserver* Operation::BeginSliceProgress(bool gridOnly)
{
    IProgressObserver* progress = part ? part->GetProgressObserver() : nullptr;
    if (progress) {
        progress->Begin(gridOnly ? kProgressZGrid : kProgressToolpath, true);
        progress->SetOperationMessage(gridOnly ? kMessageZValues : kMessageCutterCorrections, this);
    }
    return progress;
}

int Operation::ToolCentreSlice(const OperationZGrid& slice, int column, double from, double to, double& lowest,
                               double& highest)
{
    sliceInterGrid->Fill(kLowest);
    double low = std::numeric_limits<double>::max(), high = kLowest;
    const int result = sliceInterGrid->Calculate(slice, &low, &high, from, to, false);
    if (result != kCalculationDone)
        return result;
    lowest = std::min(lowest, low);
    highest = std::max(highest, high);
    for (int j = 0; j < sliceInterGrid->GetRowCount(); ++j)
        interGrid->Row(j)[column] = sliceInterGrid->Row(j)[0];
    return kCalculationDone;
}

void Operation::EndRotaryPath()
{
    // What the slices told is read by the strategy's last pass, if it came
    // that far.
    if (auto* round = dynamic_cast<Toolpath3DRound_Base*>(strategy))
        round->GetWallSteps().Free();
    FreeCalculationBuffers();
    anglesKnown = false;
    interGrid->Free();
    if (IProgressObserver* progress = part ? part->GetProgressObserver() : nullptr)
        progress->End();
}

bool Operation::SetUpSliceGrids(int sliceWidth, bool borderRing, bool tilted, bool rotarySlice,
                                std::vector<std::int64_t>& candidates)
{
    int xCount, yCount, tcX, tcY, ambient[4];
    GetZGridSize(&xCount, &yCount, false);
    GetToolCentreGridSize(&tcX, &tcY);
    GetAmbientCells(&ambient[0], &ambient[1], &ambient[2], &ambient[3], false);
    const BoundingBox partBox = part ? part->GetPartBox() : BoundingBox();
    // A slice holds no height above the top of the mesh in its frame. Turned
    // about a ray's vertical axis the mesh keeps its Z range; turned about X
    // it reaches, at some angle, as high as its farthest point from the
    // axis, which stands above the unturned box wherever the mesh is wider
    // than high. (The part's own rotary radius may stand for its custom
    // segment instead.)
    double bottom = partBox.minZ, top = partBox.maxZ;
    if (!rotarySlice) {
        top = FarthestPlacedFromAxisX();
        bottom = -top;
    }
    const double ambientLevel = GetAmbientLevel();
    // The mesh under a bitmap relief is filled as a 3D operation fills it; a
    // relief wrapped round the axis lies on its ambient level, as a flat
    // one does, which the cutter beyond the picture's edges stands on.
    const double floor = wrappedRelief.empty() ? Operation::GetAmbientLevel() : ambientLevel;
    if (!sliceZGrid->Init(xCount, sliceWidth, floor, GetLowestToolZ(false), borderRing, tilted, rotarySlice,
                          bottom, top, 1, false) ||
        !sliceInterGrid->Init(xCount, sliceWidth, tcX, 1, ambient[0], ambient[1], ambient[2], ambient[3],
                              ambientLevel, tilted) ||
        !zGrid->Create(xCount, yCount) || !interGrid->Setup(xCount, yCount, tcX, tcY, ambientLevel, tilted))
        return false;
    // The tool-centre slice is one column: more threads would only wait.
    sliceInterGrid->SetThreadCount(1);
    try {
        candidates.reserve(static_cast<std::size_t>(GetNumberOfFacets()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void Operation::BuildAngleMatrices()
{
    ClearAngleMatrices();
    const double a = GetRotaryAngleStep();
    const int n = static_cast<int>(360.0 / a + 1e-6);
    for (int i = 0; i <= n; ++i) {
        auto* m = new TransformationMatrix;
        m->SetRotationX(a * i + segment.minAngle);
        angleMatrices.push_back(m);
    }
}

bool Operation::BuildPolarLayout()
{
    const int code = strategyCode;
    const bool rayOrder = code == Strategy_RadialX || (code == Strategy_CircularY && direction != 2) ||
                          (code == Strategy_CircularX && direction != 1);
    const bool passOrder = code == Strategy_CircularY || (code == Strategy_RadialX && direction == 1) ||
                           (code == Strategy_RadialY && direction == 2);
    const bool spiral = (code == Strategy_CircularX || code == Strategy_CircularY) && strategyCircularSpiral;
    const bool thinRays = code == Strategy_RadialX || code == Strategy_RadialY;
    const bool halveThinning = direction == 0;

    const Point2D centre(GetStrategyCentreX(), GetStrategyCentreY());
    SegmentBox segmentBox;
    GetSegmentBox(segmentBox);
    BoundingBox layoutBox;
    layoutBox.SetMinMax(segmentBox.minX, segmentBox.minY, segmentBox.minZ, segmentBox.maxX, segmentBox.maxY,
                        segmentBox.maxZ);
    const double margin = GetToolWidth() / 2;
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    const bool corners = MustMachineCorners();
    double reach = 0.0;
    if (corners) {
        reach = std::sqrt(2.0) * 0.5 * std::max(dx, dy);
        if (!cutterGrid->IsModified())
            reach = cutterGrid->GetReachRadius(dx, dy) - margin;
    }
    int method;
    double startX, startY, endX, endY;
    GetBordersize(&method, &startX, &startY, &endX, &endY);
    BoundingBox area = layoutBox;
    area.minX -= startX + (GetBorderSizeKind(startX) == 1 ? reach : 0.0);
    area.minY -= startY + (GetBorderSizeKind(startY) == 1 ? reach : 0.0);
    area.maxX += endX + (GetBorderSizeKind(endX) == 1 ? reach : 0.0);
    area.maxY += endY + (GetBorderSizeKind(endY) == 1 ? reach : 0.0);
    return twister->Build(dx, dy, margin, layoutBox, area, centre, corners, rayOrder, passOrder, spiral, thinRays,
                          halveThinning);
}

bool Operation::GetGridTriangle(std::int64_t index, Facet& facet, bool unturned)
{
    if (threeAxis)
        return FacetForZGrid(index, facet, unturned);
    if (!part || !facetFlags.Get(index))
        return false;
    AngleRangeTable& ranges = facetAngleRanges;
    if (anglesKnown && !ranges.Overlaps(index, currentAngleLow, currentAngleHigh))
        return false;
    GetPlacedFacet(index, facet);
    if (!anglesKnown) {
        // The first slice sees every triangle once: those that no slice can
        // reach leave for good, the others get their angle range.
        bool outside;
        if (rotaryStrategy) {
            const BoundingBox& covered = twister->GetCoveredBox();
            outside = facet.vertex[0].x < covered.minX && facet.vertex[1].x < covered.minX &&
                      facet.vertex[2].x < covered.minX;
            outside = outside || (facet.vertex[0].x > covered.maxX && facet.vertex[1].x > covered.maxX &&
                                  facet.vertex[2].x > covered.maxX);
            outside = outside || (facet.vertex[0].y < covered.minY && facet.vertex[1].y < covered.minY &&
                                  facet.vertex[2].y < covered.minY);
            outside = outside || (facet.vertex[0].y > covered.maxY && facet.vertex[1].y > covered.maxY &&
                                  facet.vertex[2].y > covered.maxY);
        } else if (GetUsed5thAxis()) {
            outside = TiltedFacetOutsideX(*this, facet, gridBox);
        } else {
            outside = gridBox.FacetOutsideX(facet);
        }
        if (outside) {
            facetFlags.Set(index, false);
            return false;
        }
        if (rotaryStrategy)
            ranges.SetTriangle(index, facet, sliceBox, &twister->GetCentre());
        else
            ranges.SetTriangleAboutX(index, facet, sliceBox);
        if (!ranges.Overlaps(index, currentAngleLow, currentAngleHigh))
            return false;
    }
    if (rotaryStrategy) {
        const Point2D& centre = twister->GetCentre();
        for (Point3D& v : facet.vertex) {
            v.x -= centre.x;
            v.y -= centre.y;
            currentMatrix->Transform2D(v.x, v.y);
        }
        // sliceBox holds the slice's extent along the ray in X.
        if (gridBox.FacetOutsideY(facet) || sliceBox.FacetOutsideX(facet))
            return false;
    } else {
        for (Point3D& v : facet.vertex)
            currentMatrix->Transform(v);
        if (gridBox.FacetOutsideY(facet))
            return false;
        if (GetUsed5thAxis())
            for (Point3D& v : facet.vertex)
                ToTiltedFrame(&v.x, &v.z, 0.0, 0.0);
    }
    facet.Translate(gridOriginX - raySpiralOffset, gridOriginY, 0.0);
    return true;
}

int Operation::CalculateRotationAxis(bool gridOnly)
{
    // A picture's relief is machined wrapped round the axis, in place of
    // the part's mesh, for this calculation only.
    if (GetKind() == OperationKind_Bitmap) {
        if (!WrappedReliefFits(static_cast<const OperationBitmap&>(*this)))
            return kCalculationRefused;
        try {
            static_cast<OperationBitmap*>(this)->WrapRelief(kWrapChordError, wrappedRelief);
        } catch (const std::bad_alloc&) {
            wrappedRelief = std::vector<Facet>();
            return kCalculationFailed;
        }
        wrappedReach = 0.0;
        wrappedBox = BoundingBox();
        for (const Facet& f : wrappedRelief)
            for (const Point3D& v : f.vertex) {
                wrappedReach = std::max(wrappedReach, std::hypot(v.y, v.z));
                wrappedBox.Extend(v);
            }
    }
    // The wrapped relief is all there is to machine: its grids are clipped
    // to the ambient cells alone, as a relief's are, not to a part's mesh.
    SetGridCalculationFlag(wrappedRelief.empty());
    const int result = CalculateRotationAxisSlices(gridOnly);
    wrappedRelief = std::vector<Facet>();
    return result;
}

int Operation::CalculateRotationAxisSlices(bool gridOnly)
{
    const int startResult = StartRotaryPath();
    if (startResult != kCalculationDone)
        return startResult;
    int sliceEnd, strategyEnd;
    RotaryProgressPlan(strategyCode, gridOnly, true, sliceEnd, strategyEnd);
    if (used5thAxis)
        SetUpTilt();
    PrepareGridBox();
    sliceBox = gridBox;

    int xCount, yCount, tcX, tcY, cx, cy;
    GetZGridSize(&xCount, &yCount, false);
    GetToolCentreGridSize(&tcX, &tcY);
    GetCutterGridSize(&cx, &cy);
    std::vector<std::int64_t> candidates;
    if (!SetUpSliceGrids(cy, false, used5thAxis, false, candidates)) {
        FreeCalculationBuffers();
        return kCalculationFailed;
    }
    BuildAngleMatrices();
    GetZGridOrigin(&gridOriginX, &gridOriginY, false, false);
    anglesKnown = false;
    IProgressObserver* progress = BeginSliceProgress(gridOnly);

    double lowest = std::numeric_limits<double>::max();
    double highest = kLowest;
    double untiltedLowest = std::numeric_limits<double>::max();
    double untiltedHighest = kLowest;
    double tcOriginX = 0.0, tcOriginY = 0.0;
    GetGridOrigin(&tcOriginX, &tcOriginY, false, false);
    const double dx = GetGridDistanceX();
    const int centreColumn = cy / 2;
    // The columns are whole angle steps from the range's start; the last is
    // the first at or past its end. Where whole steps do not fill the range
    // that column stands at its end, as the passes do (the toolpath's
    // GridToXY), so it is sliced there: the cutter against the facets turned
    // to the end angle, not to a step beyond it.
    const double step = GetRotaryAngleStep();
    const double span = segment.GetAngleSpan();
    const bool endsBetweenSteps = GetNumberOfRotarySegmentSteps() * step - span > 1e-6 * step;
    rangeEndTurn.SetRotationX(segment.minAngle + span);
    int result = kCalculationDone;
    double previousEnd = 0.0;
    for (int i = 0; i < tcY && result == kCalculationDone; ++i) {
        const double end = static_cast<double>(i + 1) * sliceEnd / tcY;
        const bool atRangeEnd = endsBetweenSteps && i == tcY - 1;
        currentAngle = atRangeEnd ? segment.minAngle + span : step * i + segment.minAngle;
        currentAngleLow = AngleHundredths(currentAngle, 360.0, 1.0);
        currentAngleHigh = static_cast<std::uint16_t>((currentAngleLow + kHalfTurn) % kFullTurn);
        currentMatrix = atRangeEnd ? &rangeEndTurn : angleMatrices[static_cast<std::size_t>(i)];
        result = FillSlice(previousEnd, candidates);
        if (result != kCalculationDone)
            break;
        for (int j = 0; j < xCount; ++j)
            zGrid->Row(j)[i] = sliceZGrid->Row(j)[centreColumn];
        if (!gridOnly) {
            result = ToolCentreSlice(*sliceZGrid, i, previousEnd, end, lowest, highest);
            if (result != kCalculationDone)
                break;
            if (!wrappedRelief.empty())
                LiftChordsToLevel(*interGrid, i, GetAmbientToolCentreZ());
            // Tilted heights count in the machine's frame.
            for (int j = 0; j < tcX && used5thAxis; ++j) {
                double x = j * dx - tcOriginX;
                double z = interGrid->Row(j)[i];
                FromTiltedFrame(&x, &z, 0.0, 0.0);
                untiltedLowest = std::min(untiltedLowest, z);
                untiltedHighest = std::max(untiltedHighest, z);
            }
        } else if (progress && !progress->SetProgress(static_cast<int>(end))) {
            result = kCalculationCancelled;
        }
        anglesKnown = true;
        previousEnd = end;
    }
    if (result == kCalculationDone) {
        zGrid->SetModified(false);
        if (!gridOnly)
            result = FinishRotaryToolpath(sliceEnd, strategyEnd, used5thAxis ? untiltedLowest : lowest,
                                          used5thAxis ? untiltedHighest + 1e-4 : highest);
    }
    EndRotaryPath();
    return result;
}

bool Operation::AddAxisWallCorners(Toolpath3DSquare_Base& toolpath, int from, int to)
{
    // The part's facets as the slices read them, before the turn.
    std::vector<ExactToolCentre::Triangle> facets;
    try {
        facets.resize(static_cast<std::size_t>(std::max<std::int64_t>(part ? GetNumberOfFacets() : 0, 0)));
        for (std::size_t k = 0; k < facets.size(); ++k) {
            Facet f;
            GetPlacedFacet(static_cast<std::int64_t>(k), f);
            for (int v = 0; v < 3; ++v) {
                facets[k].p[v][0] = f.vertex[v].x;
                facets[k].p[v][1] = f.vertex[v].y;
                facets[k].p[v][2] = f.vertex[v].z;
            }
        }
        const CutterFlutes flutes(CutterZGrid::ShapeOf(*this));
        // The slices' table of each facet's angles holds for any angle.
        AxisWallCorners::Angles angles;
        if (anglesKnown)
            angles = {&facetAngleRanges, &facetFlags};
        // Tilted, the moves stand in the frame the slices tilt the turned
        // facets into.
        AxisWallCorners::Tilt tilt;
        if (used5thAxis)
            tilt = {tiltAngle, tiltCentreX, tiltCentreZ};
        // Where the tilt's limits kept the moves within the tilted
        // segment, the corners keep within its far side where they can.
        if (used5thAxis && tiltAngle > 0.0 && tiltAngle < 90.0) {
            const Toolpath3DSquare_Base::TiltLimitLines lines = toolpath.GetTiltLimitLines();
            tilt.farLimit = lines.high;
            tilt.limitSlope = lines.slope;
        }
        AxisWallCorners corners(flutes, std::move(facets), angles, tilt);
        double ox = 0.0, oy = 0.0;
        GetGridOrigin(&ox, &oy, false, false);
        WorkGate gate(progressObserver);
        int shown = -1;
        corners.AddCorners(toolpath.GetMovements(), ox, segment.minAngle, interGrid->GetThreadCount(), gate,
                           [&](std::int64_t done, std::int64_t count) {
                               const int percent =
                                   from + static_cast<int>(static_cast<double>(to - from) *
                                                           static_cast<double>(done) / static_cast<double>(count));
                               if (percent != shown) {
                                   gate.Report(percent);
                                   shown = percent;
                               }
                           });
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const ToolpathCalculationException&) {
        return false;
    }
    return true;
}

int Operation::FinishRotaryToolpath(int sliceEnd, int strategyEnd, double lowest, double highest)
{
    Skipper& skipper = interGrid->GetSkipper();
    skipper.MarkOutsideSegment();
    skipper.MarkAmbient();
    SetHighestToolCentreZ(highest);
    strategy->SetAlwaysStayLow(GetAlwaysStayLow());
    if (rotaryStrategy) {
        auto* round = dynamic_cast<Toolpath3DRound_Base*>(strategy);
        if (!round)
            return kCalculationFailed;
        round->Setup(interGrid, lowest, GetSegmentTopZ() + roughingSkin);
        interGrid->ApplyBorderSlopes(GetToolCentreBorder(), nullptr);
        const int strategyResult = round->Calculate(sliceEnd, strategyEnd);
        if (strategyResult != kCalculationDone)
            return strategyResult;
        round->SetCleanUpAgain(false);
        bool ok = round->PostProcess(strategyEnd, 98) && round->ReduceLifts(true, true);
        if (ok && round->GetCleanUpAgain())
            ok = round->PostProcess(98, 99);
        const MillingMachine* machine = Machine();
        auto* circular = dynamic_cast<Toolpath_Circular*>(strategy);
        if (ok && machine && machine->GetOptimizeCurvesAtConstantZ() && circular && !IsDistanceCutterWidth())
            circular->RemoveFlatRingPoints();
        if (ok && !(GetPart() && GetPart()->UsesRotationAxis()))
            round->AddWallCorners();
        return CleanUpResult(ok);
    }

    auto* square = dynamic_cast<Toolpath3DSquare_Base*>(strategy);
    if (!square)
        return kCalculationFailed;
    square->SetupOptions(interGrid, true, used5thAxis, false, lowest, GetSegmentMaxZ() + roughingSkin);
    interGrid->ApplyBorderSlopes(GetToolCentreBorder(), nullptr);
    // The moves are judged against the turned facets, tilted as the slices
    // tilt them on a 5th axis, up to a quarter turn, where the axis stands
    // upright under the cutter. That can take longer than the strategy
    // itself and gets its own stretch of the bar, taken from the
    // strategy's.
    const bool axisWalls = !used5thAxis || (tiltAngle >= 0.0 && tiltAngle <= 90.0);
    const int pathEnd = axisWalls ? std::max(sliceEnd, strategyEnd - kAxisWallShare) : strategyEnd;
    const int strategyResult = square->Calculate(sliceEnd, pathEnd);
    if (strategyResult != kCalculationDone)
        return strategyResult;
    square->SetCleanUpAgain(false);
    bool ok;
    if (used5thAxis && tiltAngle > 0.0 && tiltAngle < 90.0) {
        ok = square->ClipToTiltLimits();
        if (ok && square->GetCleanUpAgain())
            ok = square->PostProcess(pathEnd, pathEnd + 2);
        ok = ok && square->ReduceLifts(true, true) && square->PostProcess(pathEnd + 3, pathEnd + 3) &&
             AddAxisWallCorners(*square, pathEnd + 3, 99);
    } else if (axisWalls) {
        ok = square->PostProcess(pathEnd, pathEnd + 2) && square->ReduceLifts(true, false) &&
             square->PostProcess(pathEnd + 3, pathEnd + 3) && AddAxisWallCorners(*square, pathEnd + 3, 99);
    } else {
        ok = square->PostProcess(strategyEnd, 98) && square->ReduceLifts(true, false) && square->PostProcess(99, 100);
    }
    return CleanUpResult(ok);
}

int Operation::CalculateRoundStrategy(bool gridOnly)
{
    const int startResult = StartRotaryPath();
    if (startResult != kCalculationDone)
        return startResult;
    int sliceEnd, strategyEnd;
    RotaryProgressPlan(strategyCode, gridOnly, false, sliceEnd, strategyEnd);
    PrepareGridBox();
    if (!BuildPolarLayout()) {
        FreeCalculationBuffers();
        return kCalculationFailed;
    }
    borders.active = twister->IsOffGrid();

    int xCount, yCount, cx, cy;
    GetCutterGridSize(&cx, &cy);
    GetZGridSize(&xCount, &yCount, false);
    const int w = cy + 2;
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    // The slice about one ray: across it the cutter's cells and one more
    // column each side, every column holding all the ground over it (the
    // cutter's grid reaches the outer ones where its edge meets a cell's
    // nearest side, and the moves between neighbouring rays read them);
    // along it the reach of the layout's cells and the cutter.
    const double halfWidth = dy * (w / 2 + 0.5);
    const double along = dx * (cx / 2 + 1);
    gridBox.minY = -halfWidth;
    gridBox.maxY = halfWidth;
    gridBox.maxZ = std::max(gridBox.maxZ, part ? part->GetPartBox().maxZ : gridBox.maxZ);
    sliceBox.SetMinMax(twister->GetMinDistance() - along, -halfWidth, 0.0,
                       twister->GetRayDistance(twister->GetMaxLastCell() - twister->GetMinFirstCell()) + along,
                       halfWidth, 0.0);
    double maxSpiral = 0.0;
    for (int ray = 0; ray < twister->GetRayCount(); ++ray)
        maxSpiral = std::max(maxSpiral, twister->GetSpiralOffset(ray));
    sliceBox.maxX += maxSpiral;

    std::vector<std::int64_t> candidates;
    auto* bitmap = GetKind() == OperationKind_Bitmap ? static_cast<OperationBitmap*>(this) : nullptr;
    std::vector<ReliefRun> runs;
    bool sized = SetUpSliceGrids(w, inverseMilling, false, true, candidates);
    if (sized && bitmap) {
        const BoundingBox partBox = part ? part->GetPartBox() : BoundingBox();
        sized = sliceReliefGrid->Init(xCount, w, reliefOnGeometry ? 0.0 : GetAmbientLevel(), kLowest, false, false,
                                      true, partBox.minZ, partBox.maxZ, 1, false);
        // The relief, not the mesh, bounds the heights of its cells.
        ZGridLayout reliefLayout = sliceReliefGrid->GetLayout();
        bitmap->GetPartZRange(&reliefLayout.partBottom, &reliefLayout.partTop);
        sliceReliefGrid->SetUp(reliefLayout);
        bitmap->PrepareFacets();
    }
    if (!sized) {
        FreeCalculationBuffers();
        return kCalculationFailed;
    }
    // Slice cell (i, j) lies i - cx / 2 steps out from the layout's first
    // step and j - w / 2 cells across the ray.
    gridOriginX = (cx / 2) * dx - twister->GetMinDistance();
    gridOriginY = (w / 2) * dy;
    anglesKnown = false;
    IProgressObserver* progress = BeginSliceProgress(gridOnly);

    // While each ray's slice exists, what it tells of the ground between
    // neighbouring cells along the ray, for the moves between them.
    PolarWallSteps* wallSteps = nullptr;
    if (auto* round = dynamic_cast<Toolpath3DRound_Base*>(strategy); round != nullptr && !gridOnly) {
        int tcX = 0, tcY = 0;
        GetToolCentreGridSize(&tcX, &tcY);
        wallSteps = &round->GetWallSteps();
        const bool rings = strategyCode == Strategy_CircularX || strategyCode == Strategy_CircularY;
        if (!wallSteps->Begin(*cutterGrid, *twister, tcX, dx, dy, rings))
            wallSteps = nullptr;
    }

    double lowest = std::numeric_limits<double>::max();
    double highest = kLowest;
    const int rays = twister->GetRayCount();
    const int minFirst = twister->GetMinFirstCell();
    int result = kCalculationDone;
    double previousEnd = 0.0;
    for (int i = 0; i < rays && result == kCalculationDone; ++i) {
        const double end = static_cast<double>(i + 1) * sliceEnd / rays;
        currentAngle = twister->GetAngle(i);
        currentAngleLow = AngleHundredths(currentAngle, 2.0 * kPi, kRadToDeg);
        currentAngleHigh = static_cast<std::uint16_t>((currentAngleLow + kHalfTurn) % kFullTurn);
        raySpiralOffset = twister->GetSpiralOffset(i);
        currentMatrix = &twister->GetRayMatrix(i);
        const int firstRow = twister->GetFirstCell(i) - minFirst;
        const int lastRow = twister->GetLastCell(i) - minFirst + cx - 1;
        sliceZGrid->SetXWindow(firstRow, lastRow);
        if (!bitmap || reliefOnGeometry) {
            SetGridCalculationFlag(true);
            result = FillSlice(previousEnd, candidates);
            if (result != kCalculationDone)
                break;
        }
        // A relief's slice feeds the column, standing on the mesh's slice
        // when it lies on the part.
        OperationZGrid* fed = sliceZGrid;
        if (bitmap) {
            SetGridCalculationFlag(false);
            sliceReliefGrid->SetXWindow(firstRow, lastRow);
            result = FillReliefSlice(previousEnd, runs);
            if (result != kCalculationDone)
                break;
            if (reliefOnGeometry) {
                const BoundingBox partBox = part ? part->GetPartBox() : BoundingBox();
                sliceReliefGrid->StandOnMesh(*sliceZGrid, std::min(bitmap->GetZLevelWhite(), bitmap->GetZLevelBlack()),
                                             sliceZGrid->GetLayout().ambientLevel, partBox.minZ);
            }
            fed = sliceReliefGrid;
        }
        for (int j = 0; j < xCount; ++j)
            zGrid->Row(j)[i] = fed->Row(j)[w / 2];
        if (!gridOnly) {
            result = ToolCentreSlice(*fed, i, previousEnd, end, lowest, highest);
            if (result == kCalculationDone && wallSteps != nullptr) {
                int offsetRow = 0, offsetColumn = 0;
                sliceInterGrid->GetGeometryOffsets(offsetRow, offsetColumn);
                wallSteps->TakeRay(i, *fed, fed->GetClipXMin(), fed->GetClipXMax(), offsetRow, offsetColumn,
                                   *interGrid);
            }
        } else if (progress && !progress->SetProgress(static_cast<int>(end))) {
            result = kCalculationCancelled;
        }
        anglesKnown = true;
        previousEnd = end;
    }
    raySpiralOffset = 0.0;
    if (result == kCalculationDone) {
        zGrid->SetModified(false);
        if (!gridOnly)
            result = FinishRotaryToolpath(sliceEnd, strategyEnd, lowest, highest);
    }
    EndRotaryPath();
    return result;
}

namespace {

// Relief runs of one ray, as pairs of flat triangles in the slice's frame.
class RayReliefTriangles : public ZGridTriangleSource {
public:
    RayReliefTriangles(const std::vector<ReliefRun>& runs, const Point2D& centre, const TransformationMatrix& ray,
                       double shiftX, double shiftY)
        : runs(runs), centre(centre), ray(ray), shiftX(shiftX), shiftY(shiftY)
    {
    }
    std::int64_t GetTriangleCount() override { return 2 * static_cast<std::int64_t>(runs.size()); }
    bool GetGridTriangle(std::int64_t index, Facet& triangle, bool, int&) override
    {
        const ReliefRun& r = runs[static_cast<std::size_t>(index / 2)];
        if (index % 2 == 0) {
            triangle.vertex[0] = Point3D(r.x0, r.y1, r.z);
            triangle.vertex[1] = Point3D(r.x1, r.y1, r.z);
            triangle.vertex[2] = Point3D(r.x0, r.y0, r.z);
        } else {
            triangle.vertex[0] = Point3D(r.x1, r.y0, r.z);
            triangle.vertex[1] = Point3D(r.x0, r.y0, r.z);
            triangle.vertex[2] = Point3D(r.x1, r.y1, r.z);
        }
        for (Point3D& v : triangle.vertex) {
            v.x -= centre.x;
            v.y -= centre.y;
            ray.Transform2D(v.x, v.y);
            v.x += shiftX;
            v.y += shiftY;
        }
        return true;
    }
    bool CanFetchConcurrently() const override { return true; }

private:
    const std::vector<ReliefRun>& runs;
    const Point2D& centre;
    const TransformationMatrix& ray;
    double shiftX;
    double shiftY;
};

} // namespace

int Operation::FillReliefSlice(double progress, std::vector<ReliefRun>& runs)
{
    auto& bitmap = static_cast<OperationBitmap&>(*this);
    // The part of the part's plane the slice's window covers, one cell wider
    // on every side so that every cell the window holds lies well inside it;
    // in the slice's frame, then turned back about the strategy centre.
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    const double shiftX = gridOriginX - raySpiralOffset;
    const double shiftY = gridOriginY;
    const double s0 = (sliceReliefGrid->GetClipXMin() - 1.5) * dx - shiftX;
    const double s1 = (sliceReliefGrid->GetClipXMax() + 1.5) * dx - shiftX;
    const double t0 = (sliceReliefGrid->GetClipYMin() - 1.5) * dy - shiftY;
    const double t1 = (sliceReliefGrid->GetClipYMax() + 1.5) * dy - shiftY;
    const TransformationMatrix& m = *currentMatrix;
    const Point2D& centre = twister->GetCentre();
    // The ray's turn is a rotation: its transpose turns back.
    auto back = [&](double s, double t) {
        return Point2D(centre.x + s * m.Get(0, 0) + t * m.Get(0, 1), centre.y + s * m.Get(1, 0) + t * m.Get(1, 1));
    };
    const Point2D quad[4] = {back(s0, t0), back(s1, t0), back(s1, t1), back(s0, t1)};
    bitmap.CollectRuns(quad, runs);
    sliceReliefGrid->SetThreadCount(2 * runs.size() > kThreadedSlice ? 0 : 1);
    sliceReliefGrid->SetProgressObserver(part ? part->GetProgressObserver() : nullptr);
    RayReliefTriangles triangles(runs, centre, m, shiftX, shiftY);
    return sliceReliefGrid->Fill(triangles, progress, progress);
}

} // namespace kx
