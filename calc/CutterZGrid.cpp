#include "calc/CutterZGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "geometry/Point3D.h"
#include "model/Cutter.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr double kLowest = std::numeric_limits<double>::lowest();

// The shape after the skin has offset it: the surface that the cutter's tip
// must keep from the geometry.
struct Profile {
    int type = 0;
    double m = 0.0;     // skin
    double R = 0.0;     // outer radius
    double r = 0.0;     // tip radius (flat or ball tip, or the torus' flat)
    double q = 0.0;     // ball radius of type 5
    double cotA = 0.0;  // cone: height per unit of radius
    double sinA = 0.0;
    double cotS = 0.0;  // shaft transition
    bool rimFromTip = true; // type 4: a torus rim from r out to R
    bool shaft = false;
    double shaftRadius = 0.0;
    double fluteLength = 0.0;
    bool collet = false;
    double colletRadius = 0.0;
    double freeLength = 0.0;
};

// d x cot: a cone's height at distance d; a needle (cot infinite) has height
// 0 on its axis, not 0 x infinity.
double ConeHeight(double d, double cot)
{
    return d == 0.0 ? 0.0 : d * cot;
}

Profile MakeProfile(const CutterShape& shape)
{
    Profile p;
    const double A = shape.angle * kDegToRad;
    const double S = shape.slopeAngle * kDegToRad;
    p.type = shape.type;
    p.m = shape.skin;
    p.R = shape.diameter / 2.0;
    p.r = shape.tipDiameter / 2.0;
    p.q = p.r / std::cos(A);
    p.sinA = std::sin(A);
    p.cotA = std::cos(A) / p.sinA;
    p.cotS = std::cos(S) / std::sin(S);
    p.shaft = shape.multipleDiameter;
    p.shaftRadius = shape.shaftDiameter / 2.0;
    p.fluteLength = shape.fluteLength;
    p.collet = shape.colletCounts;
    p.colletRadius = shape.colletDiameter / 2.0;
    p.freeLength = shape.freeLength;
    // A torus whose diameter does not exceed its flat tip has no rim of its
    // own: its tip is sampled as a ball of the tip radius.
    p.rimFromTip = shape.diameter > shape.tipDiameter;

    const double m = p.m;
    if (m > 0.0) {
        switch (p.type) {
        case 0:
            // A flat end mill offset by the skin keeps its flat bottom and
            // grows a rim of radius m, whatever tip diameter it carries.
            p.type = 4;
            p.r = p.R;
            p.rimFromTip = true;
            break;
        case 1:
            p.type = 5;
            p.r = m * std::cos(A);
            p.q = m;
            break;
        case 2:
            p.r += m * std::cos(A / 2.0);
            break;
        case 5:
            p.r += m * std::cos(A);
            p.q = p.r / std::cos(A);
            break;
        default:
            break;
        }
    } else if (m < 0.0) {
        if (p.type == 2) {
            p.r += m * std::cos(A / 2.0);
            if (p.r < 0.0) {
                p.type = 1;
                p.r = 0.0;
            }
        } else if (p.type == 5) {
            p.r += m * std::cos(A);
            p.q = p.r / std::cos(A);
            if (p.r < 0.0) {
                p.type = 1;
                p.r = 0.0;
                p.q = 0.0;
            }
        }
    }
    if (m != 0.0) {
        p.R += m;
        p.shaftRadius += m;
        p.colletRadius += m;
    }
    return p;
}

// The rounded rim of a torus: radius R - r, from the flat of radius r out.
double TorusRim(const Profile& p, double d)
{
    const double w = p.R - p.r;
    const double e = d - p.r;
    return p.m - (w - std::sqrt(w * w - e * e));
}

double CutterValue(const Profile& p, double d, double halfCell)
{
    if (d <= p.R) {
        switch (p.type) {
        case 0:
            return p.m;
        case 1:
            return p.m - ConeHeight(d, p.cotA);
        case 2:
            return d <= p.r ? p.m : p.m - ConeHeight(d - p.r, p.cotA);
        case 3:
            return p.m - (p.R - std::sqrt(p.R * p.R - d * d));
        case 4:
            if (d <= p.r)
                return p.rimFromTip ? p.m : p.m - (p.r - std::sqrt(p.r * p.r - d * d));
            // Beyond the tip radius a ball of radius r has no surface; a
            // skin that widened R past it is the rim of the offset surface.
            return TorusRim(p, d);
        case 5:
            // q - sqrt(q^2 - d^2), written so that a nearly flat cone (a huge
            // q) does not lose the ball's height to cancellation.
            if (d < p.r)
                return p.m - d * d / (p.q + std::sqrt(p.q * p.q - d * d));
            // A cone of 90 degrees has no ball tip (q infinite): its ball
            // part sits at height 0.
            return p.m - (ConeHeight(d - p.r, p.cotA) + (std::isinf(p.q) ? 0.0 : p.q - p.q * p.sinA));
        default:
            return kLowest;
        }
    }
    if (p.shaft && d < p.shaftRadius + halfCell)
        return p.m - (p.fluteLength + ConeHeight(d - p.R, p.cotS));
    if (p.collet && d < p.colletRadius + halfCell)
        return p.m - p.freeLength;
    return kLowest;
}

// The slope of the cutter's surface at distance d (0 < d < R) from its
// axis, the derivative of CutterValue: never positive.
double CutterSlope(const Profile& p, double d)
{
    switch (p.type) {
    case 0:
        return 0.0;
    case 1:
        return -p.cotA;
    case 2:
        return d <= p.r ? 0.0 : -p.cotA;
    case 3:
        return -d / std::sqrt(p.R * p.R - d * d);
    case 4:
        if (d <= p.r)
            return p.rimFromTip ? 0.0 : -d / std::sqrt(p.r * p.r - d * d);
        {
            const double w = p.R - p.r;
            const double e = d - p.r;
            return -e / std::sqrt(w * w - e * e);
        }
    case 5:
        return d < p.r ? -d / std::sqrt(p.q * p.q - d * d) : -p.cotA;
    default:
        return -INFINITY;
    }
}

// The tangent of the surface at the centre of a cell (dx, dy) from the axis,
// bounding the surface over the cell (half sizes hx, hy) as seen from any
// axis position within spreadX, spreadY of the one given. The flutes alone
// are concave: a cell that reaches past them beside a shaft or collet, or
// whose centre is not inside them, keeps no tangent.
CutterTangent TangentAt(const Profile& p, double dx, double dy, double hx, double hy, double spreadX,
                        double spreadY)
{
    CutterTangent t;
    const double d = std::hypot(dx, dy);
    const double far = std::hypot(std::fabs(dx) + hx + spreadX, std::fabs(dy) + hy + spreadY);
    if (!(d < p.R) || ((p.shaft || p.collet) && far > p.R))
        return t;
    // On the axis 0 is among the slopes of every shape (the cone's apex
    // allows any up to its side's).
    const double slope = d > 0.0 ? CutterSlope(p, d) : 0.0;
    const double value = CutterValue(p, d, 0.0);
    if (!std::isfinite(slope) || !std::isfinite(value) || value == kLowest)
        return t;
    const double gx = d > 0.0 ? slope * dx / d : 0.0;
    const double gy = d > 0.0 ? slope * dy / d : 0.0;
    t.value = value + std::fabs(gx) * spreadX + std::fabs(gy) * spreadY;
    t.riseX = gx * hx;
    t.riseY = gy * hy;
    return t;
}

} // namespace

struct CutterFlutes::Profile : kx::Profile {};

CutterFlutes::CutterFlutes(const CutterShape& shape)
    : profile(std::make_unique<const Profile>(Profile{MakeProfile(shape)}))
{
    const Profile& p = *profile;
    closed.skin = p.m;
    closed.radius = p.R;
    if (p.type == 3)
        closed.kind = Closed::Ball;
    else if (p.type == 1 && std::isfinite(p.cotA)) {
        closed.kind = Closed::Cone;
        closed.cot = p.cotA;
    }
}

CutterFlutes::~CutterFlutes() = default;

double CutterFlutes::GeneralValue(double d) const
{
    return CutterValue(*profile, d, 0.0);
}

double CutterFlutes::GeneralSlope(double d) const
{
    return CutterSlope(*profile, d);
}

double CutterFlutes::Radius() const
{
    return profile->R;
}

bool CutterFlutes::HasShaftOrCollet() const
{
    return profile->shaft || profile->collet;
}

CutterZGrid::CutterZGrid(Operation* operation)
    : operation(operation)
{
}

CutterZGrid::~CutterZGrid() = default;

CutterShape CutterZGrid::ShapeOf(const Operation& op)
{
    CutterShape shape;
    const Cutter* cutter = op.GetCutter();
    if (cutter != nullptr) {
        shape.type = cutter->GetType();
        shape.diameter = cutter->GetDiameter();
        shape.tipDiameter = cutter->GetTipDiameter();
        shape.angle = cutter->GetAngle();
        shape.slopeAngle = cutter->GetSlopeAngle();
        shape.multipleDiameter = cutter->GetMultipleDiameter();
        shape.shaftDiameter = cutter->GetShaftDiameter();
        shape.fluteLength = cutter->GetFluteLength();
        shape.freeLength = cutter->GetFreeLength();
    }
    const MillingMachine* machine = op.GetPart() != nullptr ? op.GetPart()->GetMachine() : nullptr;
    shape.colletDiameter = machine != nullptr ? machine->GetColletDiameter() : 0.0;
    // The simulation removes material with the bare cutter.
    shape.colletCounts = op.GetColletDiameter() && !op.IsSimulating();
    shape.skin = op.IsSimulating() ? 0.0 : op.GetRoughingSkin();
    return shape;
}

int CutterZGrid::Calculate()
{
    subSampled = false;
    int columns = 0;
    int rows = 0;
    operation->GetCutterGridSize(&columns, &rows);
    // A mesh point anywhere in a cell may lie as close to the axis as the
    // cell's nearest edge, so each cell holds the cutter's highest surface
    // over it: the tool-centre height can then never come out below the
    // exact one. A cell whose nearest edge lies inside the cutter counts even
    // where its centre lies outside, so the grid takes one more ring than
    // the cells that the cutter's width fills; the geometry grid's border
    // already reaches that far.
    // Columns of the operation run along X: they are this grid's rows.
    return Build(2 * ((columns + 1) / 2) + 1, 2 * ((rows + 1) / 2) + 1, true);
}

int CutterZGrid::Build(int rowCountX, int columnCountY, bool edgeDistances)
{
    double sx = operation->GetGridDistanceX();
    double sy = operation->GetGridDistanceY();
    if (subSampled) {
        const double factor = operation->GetSimulationSubSampling();
        sx /= factor;
        sy /= factor;
    }
    return BuildShape(rowCountX, columnCountY, sx, sy, ShapeOf(*operation), edgeDistances);
}

int CutterZGrid::BuildShape(int newRows, int newColumns, double sx, double sy, const CutterShape& shape, bool edgeDistances)
{
    // The grid is centred on the cutter's axis: an even count (a spacing
    // that does not divide the cutter's width into an odd number of cells)
    // gets the next ring of cells on both sides.
    if (newRows % 2 == 0)
        ++newRows;
    if (newColumns % 2 == 0)
        ++newColumns;
    if (!Create(newRows, newColumns))
        return 2;
    if (!tree.Allocate(this) || !tree.BuildNodes())
        return 2;

    builtShape = shape;
    builtCellX = sx;
    builtCellY = sy;
    const Profile p = MakeProfile(shape);
    const double halfCell = std::max(sx, sy) / 2.0;
    const int h = newRows / 2;
    const int k = newColumns / 2;
    for (int iy = 0; iy <= k; ++iy) {
        const double v = (edgeDistances && iy != 0) ? iy - 0.5 : iy;
        for (int ix = 0; ix <= h; ++ix) {
            const double u = (edgeDistances && ix != 0) ? ix - 0.5 : ix;
            const double d = std::sqrt((u * sx) * (u * sx) + (v * sy) * (v * sy));
            // An infinitely steep side (an angle of 0) reaches minus
            // infinity: such a cell holds nothing the cutter covers.
            const double z = std::max(CutterValue(p, d, halfCell), kLowest);
            rows[h + ix][k + iy] = z;
            rows[h + ix][k - iy] = z;
            rows[h - ix][k + iy] = z;
            rows[h - ix][k - iy] = z;
        }
    }
    tree.ComputeRowExtents();
    tree.ComputeNodeStatistics();
    try {
        tangents.assign(static_cast<std::size_t>(newRows) * static_cast<std::size_t>(newColumns), CutterTangent());
    } catch (const std::bad_alloc&) {
        return 2;
    }
    for (int ix = -h; ix <= h; ++ix)
        for (int iy = -k; iy <= k; ++iy)
            tangents[static_cast<std::size_t>(h + ix) * static_cast<std::size_t>(newColumns) +
                     static_cast<std::size_t>(k + iy)] = TangentAt(p, ix * sx, iy * sy, sx / 2.0, sy / 2.0, 0.0, 0.0);
    // The steepest side the apex allows: the cone's, 0 for rounded tips.
    apexSlope = p.R > 0.0 ? std::max(0.0, -CutterSlope(p, std::min(1e-9, p.R / 2.0))) : 0.0;
    if (!std::isfinite(apexSlope))
        apexSlope = 0.0;
    needsRecalculation = false;
    return 0;
}

namespace {

// The shape's highest surface over cell offset (i, j) as seen from any point
// within `spread` cells of (shiftX, shiftY) along each axis.
double ShiftedCell(const Profile& p, double cellX, double cellY, double shiftX, double shiftY, double spread, int i,
                   int j)
{
    const double u = std::max(0.0, std::abs(i - shiftX) - 0.5 - spread) * cellX;
    const double v = std::max(0.0, std::abs(j - shiftY) - 0.5 - spread) * cellY;
    return std::max(CutterValue(p, std::sqrt(u * u + v * v), std::max(cellX, cellY) / 2.0), kLowest);
}

} // namespace

bool CutterZGrid::SampleShifted(double shiftX, double shiftY, double spread, DoubleArray2D& table,
                                std::vector<CutterTangent>* shiftedTangents) const
{
    const int h = rowCount / 2 + 1;
    const int k = columnCount / 2 + 1;
    if (!table.Create(2 * h + 1, 2 * k + 1))
        return false;
    const Profile p = MakeProfile(builtShape);
    for (int i = -h; i <= h; ++i) {
        double* row = table.Row(h + i);
        for (int j = -k; j <= k; ++j)
            row[k + j] = ShiftedCell(p, builtCellX, builtCellY, shiftX, shiftY, spread, i, j);
    }
    if (shiftedTangents == nullptr)
        return true;
    try {
        shiftedTangents->assign(static_cast<std::size_t>(2 * h + 1) * static_cast<std::size_t>(2 * k + 1),
                                CutterTangent());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = -h; i <= h; ++i)
        for (int j = -k; j <= k; ++j)
            (*shiftedTangents)[static_cast<std::size_t>(h + i) * static_cast<std::size_t>(2 * k + 1) +
                               static_cast<std::size_t>(k + j)] =
                TangentAt(p, (i - shiftX) * builtCellX, (j - shiftY) * builtCellY, builtCellX / 2.0, builtCellY / 2.0,
                          spread * builtCellX, spread * builtCellY);
    return true;
}

double CutterZGrid::ShiftedValue(double shiftX, double shiftY, int i, int j) const
{
    return ShiftedCell(MakeProfile(builtShape), builtCellX, builtCellY, shiftX, shiftY, 0.0, i, j);
}

double CutterZGrid::GetReachRadius(double cellX, double cellY) const
{
    double reach = std::sqrt((cellX / 2.0) * (cellX / 2.0) + (cellY / 2.0) * (cellY / 2.0));
    const int h = rowCount / 2;
    const int k = columnCount / 2;
    for (int i = 0; i <= h; ++i) {
        for (int j = 0; j <= k; ++j) {
            if (rows[i][j] == kLowest)
                continue;
            const double a = (k - j) + 0.5;
            const double b = (h - i) + 0.5;
            reach = std::max(reach, std::sqrt(a * a * cellY * cellY + b * b * cellX * cellX));
            break;
        }
    }
    return reach;
}

} // namespace kx
