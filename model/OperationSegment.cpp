// The segment of a 3D operation and the grid ranges that follow from it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "calc/Twister.h"
#include "common/NumberText.h"
#include "model/Cutter.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace kx {

namespace {

// Ends a list of outlines: the getters return it when no polygon is left, and AddOutlineText takes
// it as the sign to finish the segment.
constexpr const char* kNoFurtherOutline = "END";

} // namespace

// --- part queries

const MillingMachine* Operation::Machine() const
{
    // Like the queries below, this answers without a part too, so callers need to test only the
    // result.
    return part ? part->GetMachine() : nullptr;
}

bool Operation::PartUsesRotationAxis() const
{
    return part && part->UsesRotationAxis();
}

bool Operation::PartUses5thAxis() const
{
    return part && part->Uses5thAxis();
}

bool Operation::PartMilledInverse() const
{
    return part && part->GetInverseMilling();
}

const SegmentBox& Operation::PartSegment() const
{
    static const SegmentBox kNone;
    return part ? part->GetSegment() : kNone;
}

void Operation::SegmentShift(double* x, double* y, double* z) const
{
    *x = *y = *z = 0.0;
    // Only a bitmap operation has a shift. GetSegmentBox and GetSegmentAsSet subtract it: a stored
    // range of 10 to 60 with a translation of 10 is given out as 0 to 50.
    if (kind == OperationKind_Bitmap && part)
        part->GetTranslation(x, y, z);
}

// --- the segment

bool Operation::SetSegment(int method, const FreeformSegment* record, bool force)
{
    // With force the call counts as a change even when nothing differs, so the grid, the toolpath
    // and the simulation are invalidated in any case.
    bool changed = force;
    // The cast refuses negative methods as well, since -1 becomes a very large unsigned number. A
    // refused method leaves the segment's method and box as they were.
    if (static_cast<unsigned>(method) <= 3u) {
        if (method != segmentMethod) {
            segment.SetFreeform(method == 2);
            segmentMethod = method;
            changed = true;
        }
        if (record) {
            // The caller's record stays untouched. The copy is first adjusted to the method, so
            // that the comparison below sees the values as they would be stored.
            FreeformSegment wanted;
            wanted.CopyFrom(*record);
            const SegmentBox& partSegment = PartSegment();
            // Method 0 always takes the part's box, whatever limits the record holds; method 1
            // keeps the record's own box but snaps it to the part's.
            if (method == 0) {
                wanted.SetSegmentBox(partSegment);
                wanted.SetFreeform(false);
            } else if (method == 1) {
                wanted.SetFreeform(false);
                wanted.SnapTo(partSegment);
            }
            // Setting the same segment again must not throw away a calculated grid and toolpath,
            // so equal values count as no change.
            if (!wanted.IsEqual(segment)) {
                // A picture's own segment (3) takes its Y range from the
                // picture, not from the radii it sweeps on a rotation axis.
                segment.Assign(wanted, PartUsesRotationAxis() && method != 3);
                segment.UpdatePolygonNesting();
                segment.TriangulatePolygons();
                changed = true;
            }
        }
    }
    // A freeform segment has no borders, as when the project is opened.
    if (segmentMethod == 2)
        DropBorders();
    if (changed) {
        SetChanged(0);
        Invalidate(kInvalidateZGrid | kInvalidateToolpath | kInvalidateSimulation);
    }
    return changed;
}

bool Operation::SetSegmentValues(int method, double minX, double minY, double minZ, double maxX, double maxY,
                                 double maxZ, double minAngle, double maxAngle)
{
    FreeformSegment record;
    record.Set(minX, minY, minZ, maxX, maxY, maxZ, minAngle, maxAngle, false);
    record.SetFreeform(method == 2);
    return SetSegment(method, &record, false);
}

void Operation::ResetSegmentToPart()
{
    // The zero limits have no effect, because SetSegment puts the part's segment in their place
    // for method 0. The other methods do not follow the part.
    if (segmentMethod == 0)
        SetSegmentValues(0, 0, 0, 0, 0, 0, 0, 0, 360);
}

void Operation::GetSegmentBox(SegmentBox& box) const
{
    // Takes only the box, without the outlines; GetSegmentAsSet gives both.
    box = segment;
    double x, y, z;
    SegmentShift(&x, &y, &z);
    box.Translate(-x, -y, -z);
}

void Operation::GetSegmentAsSet(FreeformSegment& out) const
{
    out.CopyFrom(segment);
    double x, y, z;
    SegmentShift(&x, &y, &z);
    out.Translate(-x, -y, -z);
}

SegmentBox Operation::ShiftedSegment() const
{
    SegmentBox box;
    GetSegmentBox(box);
    return box;
}

double Operation::GetSegmentMinX() const { return ShiftedSegment().minX; }
double Operation::GetSegmentMinY() const { return ShiftedSegment().minY; }
double Operation::GetSegmentMaxY() const { return ShiftedSegment().maxY; }
double Operation::GetSegmentBottomZ() const { return ShiftedSegment().minZ; }
double Operation::GetSegmentMaxZ() const { return ShiftedSegment().maxZ; }

double Operation::GetSegmentYCentreOffset() const
{
    SegmentBox box;
    GetSegmentBox(box);
    const SegmentBox& p = PartSegment();
    // A difference of sums, so twice the distance between the centres: a segment from 0 to 10 in a
    // part from 0 to 40 gives 10 - 40 = -30, with the centres 15 apart.
    return (box.minY + box.maxY) - (p.minY + p.maxY);
}

// Works on the stored segment, without the shift of SegmentShift, and returns its smallest Y
// besides changing y.
double Operation::MirrorYInSegment(double* y) const
{
    *y = segment.minY + segment.maxY - *y;
    return segment.minY;
}

// --- grid spacing and sizes

double Operation::GridDistanceFor(int code, bool x) const
{
    // In the first group X takes the step size and Y the distance between paths; the second group
    // swaps the two. Any other code has the same spacing both ways.
    switch (code) {
    case 0:
    case 10:
    case 12:
    case 13:
        return FitDistanceToCutter(x ? toolpathStepsize : toolpathDistance);
    case 1:
    case 11:
    case 14:
    case 15:
        return FitDistanceToCutter(x ? toolpathDistance : toolpathStepsize);
    default:
        return FitDistanceToCutter(gridPrecision);
    }
}

double Operation::GetGridDistanceX() const
{
    return GridDistanceFor(strategyCode, true);
}

double Operation::GetGridDistanceY() const
{
    return GridDistanceFor(strategyCode, false);
}

double Operation::GetZGridDistanceX() const
{
    // A rotary strategy takes the spacing of Crosswise here, the strategy that
    // SwitchPolarToCrosswise puts in its place, so the height grid has the same cells before and
    // after the switch.
    return GridDistanceFor(IsRotaryStrategy() ? int{Strategy_Crosswise} : strategyCode, true);
}

double Operation::GetZGridDistanceY() const
{
    return GridDistanceFor(IsRotaryStrategy() ? int{Strategy_Crosswise} : strategyCode, false);
}

double Operation::GetToolWidth() const
{
    double width = 0.0;
    if (cutter)
        width = cutter->GetMultipleDiameter() ? cutter->GetShaftDiameter() : cutter->GetDiameter();
    const MillingMachine* machine = Machine();
    if (colletDiameter && machine && machine->GetColletDiameter() > width)
        width = machine->GetColletDiameter();
    // The skin lies on both sides of the tool: a width of 10 with a skin of 0.5 gives 11.
    return width + 2.0 * roughingSkin;
}

void Operation::GetCutterGridSize(int* columns, int* rows) const
{
    const double dX = GetGridDistanceX();
    const double dY = GetGridDistanceY();
    const double a = (cutter ? cutter->GetDiameter() : 0.0) + 2.0 * roughingSkin;
    double g = 0.0;
    // g stays 0 unless the shaft is wider than the cutting part; extra is then negative and adds
    // no cells.
    if (cutter && cutter->GetMultipleDiameter() && cutter->GetShaftDiameter() + 2.0 * roughingSkin > a)
        g = cutter->GetShaftDiameter() + 2.0 * roughingSkin;
    const MillingMachine* machine = Machine();
    if (colletDiameter && machine && machine->GetColletDiameter() + 2.0 * roughingSkin > g)
        g = machine->GetColletDiameter() + 2.0 * roughingSkin;
    if (!(dX > 0.0) || !(dY > 0.0)) {
        *columns = *rows = 0;
        return;
    }
    const double extra = g - a;
    int ec = 0;
    int er = 0;
    if (extra > 0.0) {
        // The small addition keeps a quotient such as 5.9999999 from losing a cell when it is cut
        // to an integer.
        ec = static_cast<int>(extra / dX + 1e-4);
        er = static_cast<int>(extra / dY + 1e-4);
        // An odd count is raised to an even one so that both sides of the cutter get the same
        // number of extra cells. With a = 10, g = 13 and a spacing of 1, the 3 extra cells become
        // 4 and the grid has 14 columns.
        ec += ec % 2;
        er += er % 2;
    }
    *columns = static_cast<int>(a / dX + 1e-4) + ec;
    *rows = static_cast<int>(a / dY + 1e-4) + er;
}

double Operation::GetSegmentSizeX() const
{
    const double sizeX = segment.maxX - segment.minX;
    if (!PartUses5thAxis())
        return sizeX;
    const double t = tiltAngle * kDegToRad;
    // The extent along X of the tilted box, plus half a tool: at 30 degrees a box 100 long and 20
    // high takes 10 + 86.6 = 96.6 before the tool is added.
    return std::sin(t) * (segment.maxZ - segment.minZ) + std::cos(t) * sizeX + GetToolWidth() * 0.5;
}

void Operation::GetZGridDimensions(int* columns, int* rows, bool ignoreAngle) const
{
    double a = GetSegmentSizeX();
    double b = segment.maxY - segment.minY;
    if (std::fabs(b) < 1e-4)
        b = 0.0;
    if (UsesStrategyAngle() && !ignoreAngle) {
        // The sizes of the upright rectangle round the turned one, for angles from 0 to 90
        // degrees, where sine and cosine are not negative. 100 by 50 at 30 degrees becomes about
        // 111.6 by 93.3.
        const double s = strategyParallelAngle * kDegToRad;
        const double turnedA = std::sin(s) * b + std::cos(s) * a;
        const double turnedB = std::sin(s) * a + std::cos(s) * b;
        a = turnedA;
        b = turnedB;
    }
    // The counts below are of grid points, one more than the whole cells that fit: a length of 100
    // with a spacing of 0.5 gives 201.
    const double dX = GetGridDistanceX();
    const double dY = GetGridDistanceY();
    // A cutter without width has no spacing and no grid.
    if (!(dX > 0.0) || !(dY > 0.0)) {
        *columns = *rows = 0;
        return;
    }
    *columns = static_cast<int>(a / dX) + 1;
    *rows = static_cast<int>(b / dY) + 1;
}

void Operation::GetAmbientCells(int* minusX, int* minusY, int* plusX, int* plusY, bool unturned)
{
    // Must come first, as the border sizes are read from the fields below.
    UpdateBorderSizes();
    int cx, cy, gx, gy;
    GetCutterGridSize(&cx, &cy);
    GetZGridDimensions(&gx, &gy, unturned);
    // Each side gets half the cutter grid, rounded up, besides its border. With cx = 10, a spacing
    // of 1, borders of 3 and a segment 100 long (gx = 101), minusX is 5 + ceil(3.5) = 9 and plusX
    // is 5 - 101 + floor(104.5) = 8.
    const int a = (cx + 1) / 2;
    const int o = (cy + 1) / 2;
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    if (!(dx > 0.0) || !(dy > 0.0)) {
        *minusX = *minusY = *plusX = *plusY = 0;
        return;
    }
    double sx = GetSegmentSizeX();
    double sy = segment.maxY - segment.minY;
    double startX = borderStartX, startY = borderStartY, endX = borderEndX, endY = borderEndY;
    if (UsesStrategyAngle() && !unturned) {
        const double t = strategyParallelAngle * kDegToRad;
        const double s = std::sin(t);
        const double c = std::cos(t);
        // Each turned side takes a share of two neighbouring borders. At 90 degrees the sides
        // simply change places, and the start in X becomes the end in Y.
        startX = s * borderEndY + c * borderStartX;
        startY = s * borderStartX + c * borderStartY;
        endX = s * borderStartY + c * borderEndX;
        endY = s * borderEndX + c * borderEndY;
        const double turnedX = s * sy + c * sx;
        const double turnedY = s * sx + c * sy;
        sx = turnedX;
        sy = turnedY;
    }
    *minusX = a + static_cast<int>(std::ceil(startX / dx + 0.5));
    *minusY = o + static_cast<int>(std::ceil(startY / dy + 0.5));
    *plusX = a - gx + static_cast<int>(std::floor((endX + sx) / dx + 1.5));
    *plusY = o - gy + static_cast<int>(std::floor((endY + sy) / dy + 1.5));
    // Rows go round the axis and need no border. The count, not above zero, adds no rows in
    // GetZGridSize, while GetZGridOrigin makes a Y origin of it: cy = 10 gives -5 and an origin of
    // 5 cells.
    if (PartUsesRotationAxis())
        *minusY = *plusY = -(cy / 2);
}

void Operation::GetZGridSize(int* columns, int* rows, bool plain)
{
    if (IsRotaryStrategy()) {
        // Distance steps along X (with the cutter's cells), one ray per row.
        int cc, cr;
        GetCutterGridSize(&cc, &cr);
        *columns = twister->GetMaxLastCell() + cc - twister->GetMinFirstCell();
        *rows = twister->GetRayCount();
        zGridColumns = *columns;
        zGridRows = *rows;
        return;
    }
    int c, r, mx, my, px, py;
    GetZGridDimensions(&c, &r, plain);
    // Negative borders can make these counts negative. They are raised to 0 here, so the height
    // grid always covers the segment, whereas GetToolCentreGridSize uses them as they are.
    GetAmbientCells(&mx, &my, &px, &py, plain);
    *columns = c + std::max(mx, 0) + std::max(px, 0);
    // On the rotation axis a row is an angle, and one more row than steps is needed to hold both
    // ends of the arc.
    const int baseRows = PartUsesRotationAxis() ? GetNumberOfRotarySegmentSteps() + 1 : r;
    *rows = baseRows + std::max(my, 0) + std::max(py, 0);
    zGridColumns = *columns;
    zGridRows = *rows;
}

void Operation::GetToolCentreGridSize(int* columns, int* rows)
{
    if (IsRotaryStrategy()) {
        *columns = twister->GetMaxLastCell() - twister->GetMinFirstCell() + 1;
        *rows = twister->GetRayCount();
        return;
    }
    int c, r, mx, my, px, py, cc, cr;
    GetZGridDimensions(&c, &r, false);
    GetAmbientCells(&mx, &my, &px, &py, false);
    // The tool centre stays half a cutter grid away from either edge of the height grid. With mx =
    // 9, px = 8, c = 101 and cc = 10 there are 9 + 8 + 101 - 10 = 108 columns.
    GetCutterGridSize(&cc, &cr);
    *columns = mx + px + c - ((cc + 1) / 2) * 2;
    if (PartUsesRotationAxis()) {
        // An arc with fewer rows than the cutter grid leaves no tool centre at all.
        const int steps = GetNumberOfRotarySegmentSteps() + 1;
        *rows = steps < cr ? 0 : steps;
    } else {
        *rows = my + py + r - ((cr + 1) / 2) * 2;
    }
}

namespace {

// The box in the frame turned by the strategy angle, mirrored first when the
// part is milled from below.
void TurnBox(SegmentBox& box, double angle, bool mirror, double mirrorAxis)
{
    // Mirroring before turning is the order TurnToStrategyFrame uses for the facets; the other
    // order would put the box and the relief in different places.
    if (mirror)
        box.MirrorY(mirrorAxis);
    TransformationMatrix turn;
    turn.SetRotation(0.0, 0.0, -angle);
    // The corners are not needed here: the callers read the turned limits from the box.
    Point3D corners[8];
    box.Transform(corners, turn);
}

} // namespace

void Operation::GetZGridOrigin(double* x, double* y, bool noTilt, bool noAngle)
{
    if (IsRotaryStrategy()) {
        *x = -twister->GetOriginX();
        *y = -twister->GetOriginY();
        return;
    }
    SegmentBox box;
    GetSegmentBox(box);
    if (UsesStrategyAngle() && !noAngle) {
        const SegmentBox& p = PartSegment();
        TurnBox(box, strategyParallelAngle, PartMilledInverse(), (p.minY + p.maxY) * 0.5);
    }
    int bx, by, px, py;
    GetAmbientCells(&bx, &by, &px, &py, noAngle);
    // The origin is what is added to a place to get its grid coordinate. With bx = 9, a spacing of
    // 1 and minX = 20 it is 9 - 0.5 - 20 = -11.5, so the segment's edge comes to 8.5.
    const double dX = GetGridDistanceX();
    const double dY = GetGridDistanceY();
    *x = std::max(bx, 0) * dX - dX / 2 - box.minX;
    // The tilt carries the segment's start toward -X by this distance, and adding it brings the
    // start back to its place in the grid.
    if (PartUses5thAxis() && !noTilt)
        *x += GetTiltedSegmentStartX();
    if (PartUsesRotationAxis())
        *y = -dY * by;
    else
        *y = std::max(by, 0) * dY - dY / 2 - box.minY;
}

void Operation::GetGridOrigin(double* x, double* y, bool noAngle, bool noTilt)
{
    // The two flags stand in the other order than in GetZGridOrigin, and the compiler does not
    // notice when they are exchanged.
    SegmentBox box;
    GetSegmentBox(box);
    if (IsRotaryStrategy()) {
        // A polar path's movement is its place less the segment's corner,
        // moved by the layout's box shift: that is undone here, so the NC
        // program puts each movement where it was calculated.
        *x = twister->GetBoxShiftX() - box.minX;
        *y = twister->GetBoxShiftY() - box.minY;
        return;
    }
    const bool turned = UsesStrategyAngle() && !noAngle;
    if (turned) {
        const SegmentBox& p = PartSegment();
        TurnBox(box, strategyParallelAngle, PartMilledInverse(), (p.minY + p.maxY) * 0.5);
    }
    int bx, by, px, py, cc, cr;
    GetAmbientCells(&bx, &by, &px, &py, noAngle);
    GetCutterGridSize(&cc, &cr);
    // Unlike the origin of the height grid, this one leaves out half the cutter grid, because it
    // belongs to tool centres. With bx = 9, cc = 10, a spacing of 1 and minX = 20 it is 4 - 20.5 =
    // -16.5, five cells less than there.
    const double dX = GetGridDistanceX();
    const double dY = GetGridDistanceY();
    *x = dX * (bx - (cc + 1) / 2) - (dX / 2 + box.minX);
    if (PartUses5thAxis() && !noTilt)
        *x += GetTiltedSegmentStartX();
    if (PartUsesRotationAxis())
        *y = 0.0;
    else
        *y = dY * (by - (cr + 1) / 2) - (dY / 2 + box.minY);
    // Without a strategy angle TurnBox has not mirrored the box, so the mirrored place is made up
    // for here. A segment from 0 to 10 in a part from 0 to 40 lies at 30 to 40 when mirrored, and
    // the offset of -30 fits that start.
    if (PartMilledInverse() && !UsesStrategyAngle())
        *y += GetSegmentYCentreOffset();
}

void Operation::GetGridOriginInMachine(double* x, double* y, double* z)
{
    GetGridOrigin(x, y, true, false);
    double cx = 0.0, cy = 0.0, cz = 0.0;
    if (part)
        part->GetCentre(&cx, &cy, &cz);
    *x += cx;
    *y += cy;
    *z = cz;
}

void Operation::GetSegmentRelativeToPart(double* x, double* y, double* z, double* angle)
{
    double tx = 0.0, ty = 0.0, tz = 0.0, oy = 0.0, oz = 0.0;
    if (part) {
        part->GetTranslation(&tx, &ty, &tz);
        part->GetInverseMillingShift(&oy, &oz);
    }
    // Movements stand in the unturned grid's frame, also under a strategy
    // angle (the turned grid is turned back as it is read): the program's
    // offset is that frame's origin, or a turned path lands beside the part.
    double gx, gy;
    GetGridOrigin(&gx, &gy, true, false);
    *x = tx - gx;
    *y = ty - gy + oy;
    *z = tz + oz;
    *angle = PartUsesRotationAxis() ? segment.minAngle : 0.0;
}

void Operation::GetZGridExtent(double* x, double* y, double* z, double* cx, double* cy, double* cz, bool noAngle)
{
    GetZGridOrigin(x, y, false, noAngle);
    double pcx = 0.0, pcy = 0.0, pcz = 0.0;
    if (part)
        part->GetCentre(&pcx, &pcy, &pcz);
    if (IsRotaryStrategy()) {
        *y = -twister->GetOriginY();
        *z = 0.0;
        // Only a rotary strategy gives the centre out separately; in the other cases it goes into
        // x, y and z, and cx, cy and cz are not written. A caller that passes cx must pass cy and
        // cz too.
        if (cx != nullptr) {
            *cx = pcx;
            *cy = pcy + (PartMilledInverse() ? GetSegmentYCentreOffset() : 0.0);
            *cz = pcz;
        }
    } else if (PartUsesRotationAxis()) {
        *x += pcx;
        *y = pcy;
        *z = pcz;
    } else if (UsesStrategyAngle() && !noAngle) {
        *x = pcx;
        *y = pcy;
        *z = pcz;
    } else {
        if (PartMilledInverse())
            *y += GetSegmentYCentreOffset();
        *x += pcx;
        *y += pcy;
        *z = pcz;
    }
}

void Operation::GetToolCentreGridExtent(double* x, double* y, double* z, double* cx, double* cy, double* cz)
{
    double pcx = 0.0, pcy = 0.0, pcz = 0.0;
    if (part)
        part->GetCentre(&pcx, &pcy, &pcz);
    // Without cx there is nowhere to put the centre, so the call goes on to the code below, which
    // adds it to the origin instead.
    if (IsRotaryStrategy() && cx != nullptr) {
        *x = -(twister->GetOriginX() + twister->GetBoxShiftX());
        *y = -twister->GetOriginY();
        *z = 0.0;
        *cx = pcx;
        *cy = pcy;
        *cz = pcz;
        return;
    }
    if (UsesStrategyAngle()) {
        *x = pcx;
        *y = pcy;
    } else {
        GetGridOrigin(x, y, false, false);
        *x += pcx;
        *y += pcy;
    }
    *z = pcz;
}

void Operation::GetPartZRange(double* bottom, double* top) const
{
    const SegmentBox& p = PartSegment();
    *bottom = p.minZ;
    *top = p.maxZ;
}

// --- rotary steps

double Operation::GetRotaryAngleStep() const
{
    // On the rotation axis a picture's relief is wrapped round its own
    // cylinder, whatever the part's mesh.
    double r = part ? part->GetRotaryRadius() : 0.0;
    // The kind alone makes the cast valid, so every operation of this kind has to be an
    // OperationBitmap.
    if (GetKind() == OperationKind_Bitmap && PartUsesRotationAxis())
        r = static_cast<const OperationBitmap*>(this)->GetCylinderRadius();
    // A radius of 0 would make the division below meaningless, so 50 is taken instead.
    if (r == 0.0)
        r = 50.0;
    double b;
    if (strategyCode == 0 || strategyCode == 10)
        b = GetToolpathDistance(true);
    else if (strategyCode == 1 || strategyCode == 11)
        b = GetToolpathStepsize(true);
    else
        b = gridPrecision;
    // The angle at which a length b, touching the cylinder at its middle, is seen from the axis.
    // The count is then raised to a whole number, so that the steps close the turn and none is
    // wider than theta. With r = 50 and b = 1, 314.17 becomes 315 steps of about 1.143 degrees.
    const double theta = 2.0 * std::atan(b * 0.5 / r);
    const int n = static_cast<int>(2.0 * kPi / theta) + 1;
    return 360.0 / n;
}

int Operation::GetNumberOfRotarySteps() const
{
    // Rounds up, but the 1e-6 keeps a quotient that is whole except for rounding from gaining a
    // step: 315.0000001 stays 315.
    return static_cast<int>(360.0 / GetRotaryAngleStep() + 1.0 - 1e-6);
}

int Operation::GetNumberOfRotarySegmentSteps() const
{
    // A partial step counts as a whole one: a span of 90 degrees in steps of 360 / 315 is 78.75
    // and gives 79.
    return static_cast<int>(segment.GetAngleSpan() / GetRotaryAngleStep() + 1.0 - 1e-6);
}

// --- strategy centre and options

Point2D Operation::StrategyCentre() const
{
    if (strategyCentreMethod == 2)
        return Point2D(strategyCentreX, strategyCentreY);
    // Method 0 centres on the part's segment and any other, except the entered point of method 2,
    // on the operation's own, with the picture's shift taken off.
    const SegmentBox box = strategyCentreMethod == 0 ? PartSegment() : ShiftedSegment();
    return Point2D((box.minX + box.maxX) * 0.5, (box.minY + box.maxY) * 0.5);
}

double Operation::GetStrategyCentreX() const { return StrategyCentre().x; }
double Operation::GetStrategyCentreY() const { return StrategyCentre().y; }

bool Operation::MustMachineCorners() const
{
    if (strategyMachineCorners || segment.IsFreeform())
        return true;
    SegmentBox box;
    GetSegmentBox(box);
    // A centre outside the box turns corner machining on whatever the option says; one exactly on
    // the edge does not.
    const double x = GetStrategyCentreX();
    const double y = GetStrategyCentreY();
    return x < box.minX || x > box.maxX || y < box.minY || y > box.maxY;
}

bool Operation::IsFullCircleRotaryParallel() const
{
    const MillingMachine* machine = Machine();
    // The angles are compared exactly, so an arc from 0 to 359.999 is not a full circle.
    return PartUsesRotationAxis() && machine && machine->GetRotationAxisExceeds360() &&
           (strategyCode == 1 || strategyCode == 11) && segment.minAngle == 0.0 && segment.maxAngle == 360.0;
}

bool Operation::UsesStrategyAngle() const
{
    // The angle is ignored on the rotation axis and under the 5th axis, so the turned sizes and
    // origins above are never combined with a wrapped or tilted grid.
    return strategyParallelAngle != 0.0 && StrategyUsesAngle(strategyCode) && !PartUsesRotationAxis() &&
           !PartUses5thAxis();
}

bool Operation::IsDistanceCutterWidth() const
{
    const double width = (cutter ? cutter->GetDiameter() : 0.0) + 2.0 * roughingSkin;
    return std::fabs(GetToolpathDistance(true) - width) < 1e-6;
}

// --- outlines as text

namespace {

std::string OutlineText(const Polygon2D& polygon)
{
    std::string text;
    for (int i = 0; i < polygon.GetCount(); ++i) {
        const Point2D* p = polygon.GetPoint(i);
        // Two decimals are kept, so a coordinate of 1.234 comes back as 1.23 after a trip through
        // the text.
        text += FormatFixed(p->x, 2);
        text += ';';
        text += FormatFixed(p->y, 2);
        text += '|';
    }
    return text;
}

} // namespace

std::string Operation::GetFirstOutlineText()
{
    // Polygon 0 is answered by this call, so the next one starts at 1. The getter for further
    // outlines checks the cursor against the count each time, as polygons may have gone in
    // between.
    outlineCursor = 1;
    if (!segment.IsFreeform() || segment.GetNumPolygons() < 1)
        return kNoFurtherOutline;
    return OutlineText(*segment.GetPolygon(0));
}

std::string Operation::GetNextOutlineText()
{
    if (!segment.IsFreeform() || outlineCursor < 0 || outlineCursor >= segment.GetNumPolygons())
        return kNoFurtherOutline;
    return OutlineText(*segment.GetPolygon(outlineCursor++));
}

namespace {

// The points of an outline text, "x;y|" each; false when a number is no
// finite number: grids and triangles are made of the points.
bool ParseOutlineText(std::string_view rest, std::vector<Point2D>& points)
{
    // A point counts only when its bar is there: "1;2|3;4" gives just (1, 2). A piece without a
    // semicolon has y = 0, so "5|" is the point (5, 0).
    for (std::size_t bar = rest.find('|'); bar != std::string_view::npos; bar = rest.find('|')) {
        const std::string_view piece = rest.substr(0, bar);
        const std::size_t semicolon = piece.find(';');
        const double x = ParseDouble(piece.substr(0, semicolon));
        const double y = semicolon == std::string_view::npos ? 0.0 : ParseDouble(piece.substr(semicolon + 1));
        if (!std::isfinite(x) || !std::isfinite(y))
            return false;
        points.push_back({x, y});
        rest.remove_prefix(bar + 1);
    }
    return true;
}

} // namespace

bool Operation::SetFirstOutlineText(const char* text)
{
    if (!segment.IsFreeform())
        return true;
    std::vector<Point2D> points;
    // The text is tested before the old outlines are deleted, so a bad number leaves the segment
    // as it was. A null text passes and simply empties the segment.
    if (text != nullptr && std::strcmp(text, kNoFurtherOutline) != 0 && !ParseOutlineText(text, points))
        return false;
    segment.DeletePolygons();
    return AddOutlineText(text);
}

bool Operation::AddOutlineText(const char* text)
{
    if (!segment.IsFreeform() || text == nullptr)
        return true;
    if (std::strcmp(text, kNoFurtherOutline) == 0) {
        // Bounds, nesting and triangles are worked out once, after the last outline. Until the
        // closing text arrives they do not yet take account of the polygons added.
        segment.UpdateBoundsFromPolygons(true);
        segment.UpdatePolygonNesting();
        segment.TriangulatePolygons();
        return true;
    }
    // All points are read before a polygon is made, so a text that fails leaves no half-filled
    // outline behind.
    std::vector<Point2D> points;
    if (!ParseOutlineText(text, points))
        return false;
    Polygon2D* polygon = segment.AddPolygon();
    for (const Point2D& p : points)
        segment.AddPolygonPoint(polygon, p.x, p.y, false);
    return true;
}

void Operation::TakeSegmentOutlines(const FreeformSegment& source)
{
    // The copy works out the nesting and the triangles of an outline
    // segment; a box segment keeps the outlines unused.
    segment.CopyFrom(source);
    // Unlike SetSegment, this invalidates without comparing and leaves segmentMethod as it is.
    SetChanged(0);
    Invalidate(kInvalidateZGrid | kInvalidateToolpath | kInvalidateSimulation);
}

} // namespace kx
