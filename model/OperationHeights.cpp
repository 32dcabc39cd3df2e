// Heights, the 5th-axis tilt frame and the small answers a 3D operation
// gives its calculation.
#include <algorithm>
#include <cmath>

#include "calc/CutterZGrid.h"
#include "calc/Twister.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

// The Z range of the segment in part coordinates: mirrored about the part
// segment when the part is milled from below.
void SegmentZ(const Operation& operation, double bottomTop[2])
{
    SegmentBox box;
    operation.GetSegmentBox(box);
    bottomTop[0] = box.minZ;
    bottomTop[1] = box.maxZ;
}

// Gives 0 without a grid or with an empty one, so the result can be added without a check by the
// caller.
double CutterGridCentre(const CutterZGrid* grid)
{
    if (grid == nullptr || grid->GetRowCount() == 0 || grid->GetColumnCount() == 0)
        return 0.0;
    return grid->Get(grid->GetRowCount() / 2, grid->GetColumnCount() / 2);
}

} // namespace

double Operation::GetLowestToolZ(bool withSkin) const
{
    double z[2];
    SegmentZ(*this, z);
    double bottom = z[0];
    // Milled from below, the segment's top becomes its lowest side: with the part from 0 to 20 and
    // the segment from 5 to 12, the bottom is 0 + 20 - 12 = 8.
    if (PartMilledInverse()) {
        const SegmentBox& p = PartSegment();
        bottom = p.minZ + p.maxZ - z[1];
    }
    double lowest = bottom - GetCutterCornerRadius();
    if (withSkin)
        lowest += roughingSkin;
    return lowest;
}

double Operation::GetAmbientLevel() const
{
    const double lowest = GetLowestToolZ(false);
    double level = 0.0;
    switch (part ? part->GetAmbientLevelMethod() : 0) {
    case 0:
        level = lowest;
        break;
    case 1:
        level = PartSegment().maxZ;
        if (PartMilledInverse())
            level -= 1e-6;
        break;
    case 2:
        level = part->GetAmbientLevelZ();
        break;
    default:
        break;
    }
    // Whatever the method gives, the level never lies below the lowest tool Z. A method outside 0
    // to 2 leaves 0, so the larger of 0 and that limit comes out.
    return std::max(level, lowest);
}

double Operation::GetAmbientToolCentreZ() const
{
    return GetAmbientLevel() + CutterGridCentre(cutterGrid);
}

double Operation::GetSegmentTopZ() const
{
    double z[2];
    SegmentZ(*this, z);
    // The counterpart of the mirroring in GetLowestToolZ: here the segment's bottom becomes the
    // top, so a segment from 5 to 12 in a part from 0 to 20 ends at 15.
    if (PartMilledInverse()) {
        const SegmentBox& p = PartSegment();
        return p.minZ + p.maxZ - z[0];
    }
    return z[1];
}

namespace {

// The share of the free movement height that counts under a tilt: at 60 degrees half of it,
// without the 5th axis all of it.
double FreeMovementFactor(bool used5thAxis, double tiltDegrees)
{
    return used5thAxis ? std::cos(tiltDegrees * kDegToRad) : 1.0;
}

} // namespace

double Operation::GetSafeHeight() const
{
    const double f = freeMovementHeight * FreeMovementFactor(used5thAxis, tiltAngle);
    return f + std::max(GetSegmentTopZ(), highestToolCentreZ);
}

double Operation::GetEffectiveFreeMovementHeight() const
{
    const double f = freeMovementHeight * FreeMovementFactor(used5thAxis, tiltAngle);
    // Matters when the segment ends below the part's top: with a free height of 5 and no tilt, a
    // segment top of 12, a highest tool centre of 10 and a part top of 20, the safe height is 17
    // but the result is 25.
    return std::max(GetSafeHeight(), f + PartSegment().maxZ);
}

// --- the 5th-axis tilt frame

void Operation::SetUpTilt()
{
    const MillingMachine* machine = Machine();
    tiltCentreX = PartSegment().minX - (part ? part->GetTranslationDist2Part() : 0.0);
    tiltCentreZ = machine ? -machine->GetDist5thTo4thAxis() : 0.0;
    tiltMinus.SetRotation(0.0, -tiltAngle, 0.0);
    tiltPlus.SetRotation(0.0, tiltAngle, 0.0);
    tiltedOriginX = 0.0;
    tiltedOriginZ = 0.0;
    // ToTiltedFrame reads the tilt centre and tiltMinus, so both must be set before the origin is
    // carried into the tilted frame.
    ToTiltedFrame(&tiltedOriginX, &tiltedOriginZ, 0.0, 0.0);
    const double t = tiltAngle * kDegToRad;
    tanTilt = std::tan(t);
    inverseCosTilt = 1.0 / std::cos(t);
}

namespace {

// Moves the centre to zero, turns and moves back. The point is changed in place and its new Z is
// also the result.
double TurnAbout(const TransformationMatrix& turn, double* x, double* z, double cx, double cz)
{
    double px = *x - cx;
    double pz = *z - cz;
    turn.TransformXZ(px, pz);
    *x = px + cx;
    *z = pz + cz;
    return *z;
}

} // namespace

double Operation::ToTiltedFrame(double* x, double* z, double dx, double dz) const
{
    return TurnAbout(tiltMinus, x, z, dx + tiltCentreX, dz + tiltCentreZ);
}

// Undoes ToTiltedFrame when dx and dz are the same in both calls, because the opposite angle is
// then turned about the same centre. The two values move the centre, not the point.
double Operation::FromTiltedFrame(double* x, double* z, double dx, double dz) const
{
    return TurnAbout(tiltPlus, x, z, dx + tiltCentreX, dz + tiltCentreZ);
}

// The height, at x in the tilted frame, of the plane that lay level at z before the tilt. Such a
// plane rises by tanTilt per unit of x, and its distance z from the origin's plane is z / cos when
// measured upright: at 60 degrees z = 3 adds 6.
double Operation::TiltedHeight(double x, double z) const
{
    return (x - tiltedOriginX) * tanTilt + tiltedOriginZ + z * inverseCosTilt;
}

double Operation::GetTiltedSegmentStartX() const
{
    SegmentBox box;
    GetSegmentBox(box);
    const MillingMachine* machine = Machine();
    // d and h are the distances of the segment's upper corner at its smallest X from the tilt
    // centre of SetUpTilt. The turn takes d to d * cos - h * sin, so the corner moves toward -X by
    // d * (1 - cos) + h * sin: with d = 10 and h = 20 that is 30 at 90 degrees.
    const double d = (part ? part->GetTranslationDist2Part() : 0.0) + (box.minX - PartSegment().minX);
    const double h = (machine ? machine->GetDist5thTo4thAxis() : 0.0) + box.maxZ;
    const double t = tiltAngle * kDegToRad;
    return d * (1.0 - std::cos(t)) + std::sin(t) * h;
}

double Operation::GetTiltedSegmentSizeX() const
{
    double size = GetSegmentSizeX();
    // GetSegmentSizeX adds half the tool width in full; this leaves only its cosine share. A width
    // of 10 at 60 degrees keeps 5 - 2.5 = 2.5.
    if (used5thAxis)
        size -= GetToolWidth() * 0.5 * (1.0 - std::cos(tiltAngle * kDegToRad));
    return size;
}

double Operation::GetTiltClearance(bool complement) const
{
    if (!(GetTiltAngle() > 0.0))
        return 0.0;
    const CutterZGrid* grid = cutterGrid;
    if (grid == nullptr || grid->GetRowCount() == 0 || grid->GetColumnCount() == 0)
        return 0.0;
    const double degrees = complement ? 90.0 - tiltAngle : tiltAngle;
    const double e = std::tan(degrees * kDegToRad);
    const double dX = GetGridDistanceX();
    const int rows = grid->GetRowCount();
    const int rc = (rows - 1) / 2;
    const int cc = (grid->GetColumnCount() - 1) / 2;
    const double h0 = grid->Get(rc, cc);
    double highest = h0;
    // Goes from the middle cell to the edge and looks for the place where the cutter's height plus
    // the slope rises most above the middle. With a slope of 1, a spacing of 0.5 and heights 0,
    // -0.1 and -0.8 the sums are 0, 0.4 and 0.2, so the clearance is 0.4.
    for (int k = rc; k < rows; ++k)
        highest = std::max(highest, (k - rc) * e * dX + grid->Get(k, cc));
    return std::max(highest - h0, 0.0);
}

BoundingBox Operation::GetPartBoxUnderTilt() const
{
    BoundingBox box = part ? part->GetPartBox() : BoundingBox();
    // On the rotation axis any side of the part can turn up, so Z reaches equally far both ways. A
    // box whose Z limits are the wrong way round is left alone and gains no extent.
    if (PartUsesRotationAxis() && box.minZ <= box.maxZ) {
        const double reach = FarthestPlacedFromAxisX();
        box.minZ = -reach;
        box.maxZ = reach;
    }
    return box;
}

void Operation::SetUpStrategyAngleMatrices()
{
    // Without a strategy angle both matrices stay the identity, so points can be sent through them
    // in either case.
    angleMinus.SetIdentity();
    anglePlus.SetIdentity();
    if (UsesStrategyAngle()) {
        angleMinus.SetRotation(0.0, 0.0, -strategyParallelAngle);
        anglePlus.SetRotation(0.0, 0.0, strategyParallelAngle);
    }
}

// --- answers for the calculation

void Operation::GetProgressPlan(int* gridEnd, int* interEnd, int* strategyEnd) const
{
    if (strategyCode == Strategy_WaterlineDown || strategyCode == Strategy_WaterlineUp) {
        *gridEnd = 5;
        *interEnd = 10;
    } else if (strategyCode == Strategy_Contour) {
        *gridEnd = 5;
        *interEnd = 30;
    } else {
        *gridEnd = 10;
        *interEnd = 20;
    }
    *strategyEnd = 90;
}

void Operation::RecordCellLimits(int maxColumn, int maxRow, int column, int row, IntArray& lowestRow,
                                 IntArray& highestRow, IntArray& lowestColumn, IntArray& highestColumn)
{
    // std::clamp needs an upper limit that is not below the lower one, so negative limits become 0
    // first.
    maxColumn = std::max(maxColumn, 0);
    maxRow = std::max(maxRow, 0);
    column = std::clamp(column, 0, maxColumn);
    row = std::clamp(row, 0, maxRow);
    // Only running limits are kept: the lists must start with high values for the lowest and low
    // values for the highest, or the first cell recorded has no effect. Cells beyond the end of a
    // list are skipped.
    if (column < lowestRow.GetCount() && column < highestRow.GetCount()) {
        lowestRow.Set(column, std::min(lowestRow.Get(column), row));
        highestRow.Set(column, std::max(highestRow.Get(column), row));
    }
    if (row < lowestColumn.GetCount() && row < highestColumn.GetCount()) {
        lowestColumn.Set(row, std::min(lowestColumn.Get(row), column));
        highestColumn.Set(row, std::max(highestColumn.Get(row), column));
    }
}

int Operation::GetBorderCellState(double border, double other, double cells, double spacing, bool plain,
                                  bool full) const
{
    const double s = spacing / 2.0;
    const double r = cutter ? cutter->GetShaftDiameter() * 0.5 : 0.0;
    const double k = roughingSkin;
    double fullBorder;
    if (UsesStrategyAngle()) {
        if (border <= -s)
            return 0;
        const double a = strategyParallelAngle * kDegToRad;
        // Under an angle the full border is wider, as the offset has a share in both directions: k
        // + r = 5 at 45 degrees needs about 7.07.
        fullBorder = (k + r) * (std::cos(a) + std::sin(a));
    } else {
        const bool none = plain ? border <= -s : s < cells * spacing - (border + other);
        if (none)
            return 0;
        fullBorder = k + r;
    }
    // A border up to 1e-4 short of the full one still counts as full. When full is false, 2 is
    // never given.
    if (full && (std::fabs(border - fullBorder) <= 1e-4 || border > fullBorder))
        return 2;
    return 1;
}

int Operation::GetBorderSizeKind(double size) const
{
    const double halfShaft = cutter ? cutter->GetShaftDiameter() * 0.5 : 0.0;
    // This test has to come first: without a cutter and a skin, a size of 0 would match the next
    // two as well.
    if (size == 0.0)
        return 0;
    if (std::fabs(size - (roughingSkin + halfShaft)) <= 1e-4)
        return 1;
    if (std::fabs(size + halfShaft) <= 1e-4)
        return 2;
    return 3;
}

void Operation::SwitchPolarToCrosswise()
{
    // The flag keeps a second call from saving the temporary strategy over the real one.
    if (!IsRotaryStrategy() || strategySwitched)
        return;
    savedStrategy = strategyCode;
    strategySwitched = true;
    strategyCode = Strategy_Crosswise;
}

int Operation::RestoreStrategy()
{
    if (strategySwitched) {
        strategyCode = savedStrategy;
        strategySwitched = false;
    }
    return strategyCode;
}

void Operation::GetZGridExtentForSimulation(double* x, double* y, double* z)
{
    // Only a switch made here is undone here; one already in force when the call comes stays so.
    const bool switched = !strategySwitched && IsRotaryStrategy();
    if (switched)
        SwitchPolarToCrosswise();
    GetZGridExtent(x, y, z, nullptr, nullptr, nullptr, false);
    if (switched)
        RestoreStrategy();
}

std::int64_t Operation::GetNumberOfFacets() const
{
    // A wrapped relief takes the place of the mesh. GetPlacedFacet chooses in the same order, so
    // an index below this count fits the source it reads from.
    if (!wrappedRelief.empty())
        return static_cast<std::int64_t>(wrappedRelief.size());
    const KxProject* project = part ? part->GetProject() : nullptr;
    const Geometry* mesh = project ? project->GetGeometry() : nullptr;
    return mesh ? mesh->GetNumberOfFacets() : 0;
}

void Operation::GetPlacedFacet(std::int64_t index, Facet& facet) const
{
    if (!wrappedRelief.empty())
        facet = wrappedRelief[static_cast<std::size_t>(index)];
    else
        part->GetTransformedFacet(index, facet);
}

double Operation::FarthestPlacedFromAxisX() const
{
    if (!wrappedRelief.empty())
        return wrappedReach;
    return part ? part->FarthestFromAxisX() : 0.0;
}

void Operation::ClearAngleMatrices()
{
    // The operation owns these matrices; the list is emptied after the deletes so that no freed
    // pointer stays in it.
    for (TransformationMatrix* m : angleMatrices)
        delete m;
    angleMatrices.clear();
}

int Operation::ApplyVerticalPlaneCheck()
{
    return cutterGrid->Calculate();
}

void Operation::GetPolarGridShift(double* x, double* y)
{
    *x = 0.0;
    *y = 0.0;
    // A shift is needed only while Crosswise stands in for a polar strategy; otherwise both
    // outputs stay 0.
    if (!strategySwitched)
        return;
    // With a spacing of 1, mx = 6 and cc = 10, the cells give 6 - 5 - 0.5 = 0.5 in X, from which
    // the box shift is then taken.
    int mx, my, px, py, cc, cr;
    GetAmbientCells(&mx, &my, &px, &py, false);
    GetCutterGridSize(&cc, &cr);
    // From a polar movement (its place less the segment's corner, moved by
    // the layout's box shift) to the same place in the rectangular frame.
    *x = GetGridDistanceX() * (mx - (cc + 1) / 2 - 0.5) - twister->GetBoxShiftX();
    *y = GetGridDistanceY() * (my - (cr + 1) / 2 - 0.5) - twister->GetBoxShiftY();
}

} // namespace kx
