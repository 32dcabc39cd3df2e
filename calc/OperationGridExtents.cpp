#include <algorithm>
#include <cfloat>
#include <cmath>

#include "calc/OperationZGrid.h"
#include "geometry/BoundingBox.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"

// How far an operation's grids reach beyond its segment, which triangles the
// Z-grid sees, which border cells stay free of geometry and how the borders
// of the segment are treated.
namespace kx {

namespace {

// The box's corners brought into the tilted frame of the 5th axis (about Y),
// and the box of the result.
void TiltBox(const Operation& operation, BoundingBox& box)
{
    BoundingBox tilted;
    tilted.SetEmpty();
    for (const double x : {box.minX, box.maxX})
        for (const double z : {box.minZ, box.maxZ}) {
            double tx = x, tz = z;
            operation.ToTiltedFrame(&tx, &tz, 0.0, 0.0);
            tilted.minX = std::min(tilted.minX, tx);
            tilted.maxX = std::max(tilted.maxX, tx);
            tilted.minZ = std::min(tilted.minZ, tz);
            tilted.maxZ = std::max(tilted.maxZ, tz);
        }
    box.minX = tilted.minX;
    box.maxX = tilted.maxX;
    box.minZ = tilted.minZ;
    box.maxZ = tilted.maxZ;
}

} // namespace

void Operation::GetGridClipCells(int* minusX, int* minusY, int* plusX, int* plusY, bool unturned)
{
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    const bool bitmap = GetKind() == OperationKind_Bitmap;
    int mx0 = 0, mx1 = 0, my0 = 0, my1 = 0;
    if (GetKind() == OperationKind_3D || (bitmap && GetGridCalculationFlag())) {
        SegmentBox box;
        GetSegmentBox(box);
        const BoundingBox partBox = part ? part->GetPartBox() : BoundingBox();
        mx0 = static_cast<int>(std::ceil(gridMarginLowX / dx));
        mx1 = static_cast<int>(std::ceil(gridMarginHighX / dx));
        my0 = static_cast<int>(std::ceil((box.minY - partBox.minY) / dy));
        my1 = static_cast<int>(std::ceil((partBox.maxY - box.maxY) / dy));
        if (PartUsesRotationAxis())
            my0 = my1 = 0;
        else if (IsRotaryStrategy() || (UsesStrategyAngle() && !unturned))
            mx0 = mx1 = my0 = my1 = 0;
        if (bitmap) {
            mx0 = std::max(mx0, 0);
            mx1 = std::max(mx1, 0);
            my0 = std::max(my0, 0);
            my1 = std::max(my1, 0);
        }
    }
    int a0, b0, a1, b1;
    GetAmbientCells(&a0, &b0, &a1, &b1, unturned);
    *minusX = mx0 <= a0 ? a0 - mx0 : 0;
    *plusX = mx1 <= a1 ? a1 - mx1 : 0;
    *minusY = my0 <= b0 ? b0 - my0 : 0;
    *plusY = my1 <= b1 ? b1 - my1 : 0;
    if (IsRotaryStrategy() || UsesStrategyAngle())
        *minusX = *minusY = *plusX = *plusY = 0;
}

void Operation::GetCutterBorderCells(int* x, int* y)
{
    int cx, cy;
    GetCutterGridSize(&cx, &cy);
    if (IsRotaryStrategy()) {
        *x = cx / 2;
        *y = cy / 2 + 1;
        return;
    }
    *x = (cx + 1) / 2;
    *y = (cy + 1) / 2;
    if (PartUsesRotationAxis()) {
        int a0, b0, a1, b1;
        GetAmbientCells(&a0, &b0, &a1, &b1, false);
        *y = b0 < 0 ? -b0 : 0;
    }
}

void Operation::GetToolCentreOrigin(double* x, double* y)
{
    int cx, cy;
    GetCutterBorderCells(&cx, &cy);
    *x = gridOriginX - GetGridDistanceX() * cx;
    *y = gridOriginY - GetGridDistanceY() * cy;
}

void Operation::PrepareGridBox()
{
    gridMarginLowX = 0.0;
    gridMarginHighX = 0.0;
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    int a0, b0, a1, b1;
    GetAmbientCells(&a0, &b0, &a1, &b1, false);
    int cx, cy;
    GetCutterGridSize(&cx, &cy);
    const bool tilted = GetUsed5thAxis();
    SegmentBox segmentBox;
    GetSegmentBox(segmentBox); // a bitmap operation's already lies relative to the part's translation
    BoundingBox partBox = part ? part->GetPartBox() : BoundingBox();
    BoundingBox& box = gridBox;
    box.SetMinMax(segmentBox.minX, segmentBox.minY, segmentBox.minZ, segmentBox.maxX, segmentBox.maxY,
                  segmentBox.maxZ);
    if (tilted)
        box.maxX = box.minX + GetTiltedSegmentSizeX();

    // A part on the rotation axis keeps a thin slice about the axis in Y.
    const bool onAxis = PartUsesRotationAxis();
    if (onAxis) {
        const double halfWidth = dy * (cy + 0.5) / 2;
        box.minY = -halfWidth;
        box.maxY = halfWidth;
    }
    if (tilted) {
        TiltBox(*this, box);
        TiltBox(*this, partBox);
    }
    gridMarginLowX = box.minX - partBox.minX;
    gridMarginHighX = partBox.maxX - box.maxX;
    if (tilted)
        gridMarginHighX = std::max(gridMarginHighX, 0.0);
    box.minX = std::max(box.minX, partBox.minX);
    box.maxX = std::min(box.maxX, partBox.maxX);
    box.maxZ = std::max(box.maxZ, partBox.maxZ);
    if (onAxis) {
        box.minX -= std::max(a0 * dx, 0.0);
        box.maxX += std::max(a1 * dx, 0.0);
        return;
    }

    box.minY = std::max(box.minY, partBox.minY);
    box.maxY = std::min(box.maxY, partBox.maxY);
    double marginLowX = std::max(a0 * dx, 0.0);
    double marginLowY = std::max(b0 * dy, 0.0);
    double marginHighX = std::max(a1 * dx, 0.0);
    double marginHighY = std::max(b1 * dy, 0.0);
    if (usesStrategyAngle) {
        int method;
        double startX, startY, endX, endY;
        GetBordersize(&method, &startX, &startY, &endX, &endY);
        const double tool = GetToolWidth();
        marginLowX = std::max(startX, 0.0) + tool;
        marginLowY = std::max(startY, 0.0) + tool;
        marginHighX = std::max(endX, 0.0) + tool;
        marginHighY = std::max(endY, 0.0) + tool;
    }
    if (inverseMilling) {
        box.minX -= dx;
        box.maxX += dx;
        box.minY -= dy;
        box.maxY += dy;
    }
    box.minX -= marginLowX;
    box.minY -= marginLowY;
    box.maxX += marginHighX;
    box.maxY += marginHighY;
    if (usesStrategyAngle) {
        const double t = GetStrategyParallelAngle() * kDegToRad;
        const double growX = dx * std::cos(t) + dy * std::sin(t);
        const double growY = dy * std::cos(t) + dx * std::sin(t);
        box.minX -= growX;
        box.maxX += growX;
        box.minY -= growY;
        box.maxY += growY;
    }
}

void Operation::PrepareBorderCells()
{
    borders = BorderRecord();
    const int code = GetStrategy();
    if (code == Strategy_SpiralIn || code == Strategy_SpiralOut || IsRotaryStrategy())
        return;

    int a0, b0, a1, b1;
    GetAmbientCells(&a0, &b0, &a1, &b1, false);
    int gx, gy;
    GetZGridDimensions(&gx, &gy, false);
    SegmentBox box;
    GetSegmentBox(box);
    const double sx = GetSegmentSizeX();
    const double sy = box.maxY - box.minY;
    const BoundingBox partBox = part ? part->GetPartBox() : BoundingBox();
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    int method;
    double startX, startY, endX, endY;
    GetBordersize(&method, &startX, &startY, &endX, &endY);
    borders.sideMode[0] = GetBorderCellState(startX, sx, gx, dx, true, box.minX == partBox.minX);
    borders.sideMode[1] = GetBorderCellState(startY, sy, gy, dy, true, box.minY == partBox.minY);
    borders.sideMode[2] = GetBorderCellState(endX, sx, gx, dx, false, box.maxX == partBox.maxX);
    borders.sideMode[3] = GetBorderCellState(endY, sy, gy, dy, false, box.maxY == partBox.maxY);
    if (UsesStrategyAngle())
        return;
    ComputeBorderWidths(true, true, true, true);
    for (double& width : borders.width)
        if (std::fabs(width) < 1e-6)
            width = 0.0;
    if (PartUsesRotationAxis())
        borders.width[1] = 0.0;
    borders.active = std::any_of(std::begin(borders.width), std::end(borders.width), [](double w) { return w != 0.0; });
}

namespace {

// From v up to the next multiple of d; remainders below 1e-6 count as 0.
double UpToMultiple(double v, double d)
{
    double r = std::fmod(v, d);
    if (std::fabs(r) < 1e-6)
        r = 0.0;
    if (v < 0)
        return -r;
    double w = std::fmod(d - r, d);
    if (std::fabs(w) < 1e-6)
        w = 0.0;
    return w;
}

// The end side's width: how far the last cell boundary lies inside the
// border's outer edge; none below 0.01.
double EndWidth(double size, double border, double d)
{
    const double u = size + 1e-5 + border + d / 2;
    const double rest = d - std::fmod(u, d);
    return rest < 0.01 ? 0.0 : -rest;
}

} // namespace

void Operation::ComputeBorderWidths(bool minusX, bool minusY, bool plusX, bool plusY)
{
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    int method;
    double startX, startY, endX, endY;
    GetBordersize(&method, &startX, &startY, &endX, &endY);
    SegmentBox box;
    GetSegmentBox(box);
    if (minusX)
        borders.width[0] = UpToMultiple(startX + dx / 2, dx);
    if (minusY)
        borders.width[1] = UpToMultiple(startY + dy / 2, dy);
    if (plusX)
        borders.width[2] = EndWidth(GetSegmentSizeX(), endX, dx);
    if (plusY)
        borders.width[3] = EndWidth(box.maxY - box.minY, endY, dy);
}

void Operation::TrimTurnedZGrid()
{
    if (!zGrid || !part)
        return;
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    const double t = GetStrategyParallelAngle() * kDegToRad;
    const double f = std::cos(t) * dx / 2 + std::sin(t) * dy / 2;
    const double g = std::cos(t) * dy / 2 + std::sin(t) * dx / 2;
    BoundingBox box = part->GetPartBox();
    box.minX -= f;
    box.maxX += f;
    box.minY -= g;
    box.maxY += g;
    const double ambient = GetAmbientLevel();
    OperationZGrid& grid = *zGrid;
    for (int i = 0; i < grid.GetRowCount(); ++i) {
        double* row = grid.Row(i);
        for (int j = 0; j < grid.GetColumnCount(); ++j) {
            if (row[j] == ambient)
                continue;
            Point2D p(i * dx - gridOriginX, j * dy - gridOriginY);
            p.Transform(anglePlus);
            if (!box.ContainsXY(p.x, p.y))
                row[j] = ambient;
        }
    }
}

void Operation::ComputeZGridLimits(const OperationZGrid& grid, IntArray& xFirst, IntArray& xLast, IntArray& yFirst,
                                   IntArray& yLast, double originX, double originY)
{
    BoundingBox box = gridBox;
    if (inverseMilling && part) {
        const BoundingBox partBox = part->GetPartBox();
        box.MirrorY((partBox.minY + partBox.maxY) / 2);
    }
    const int nx = grid.GetRowCount();
    const int ny = grid.GetColumnCount();
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    auto inside = [&](int i, int j) {
        Point2D p(i * dx - originX, j * dy - originY);
        p.Transform(anglePlus);
        return box.ContainsXY(p.x, p.y);
    };
    for (int j = 0; j < ny && j < xFirst.GetCount(); ++j) {
        int first = -1;
        for (int i = 0; i < nx && first < 0; ++i)
            if (inside(i, j))
                first = i;
        int last = first;
        for (int i = nx - 1; first >= 0 && i > first; --i)
            if (inside(i, j)) {
                last = i;
                break;
            }
        xFirst.Set(j, std::max(first, 0));
        xLast.Set(j, std::max(last, 0));
    }
    const int rows = std::min(ny, xFirst.GetCount());
    for (int i = 0; i < nx && i < yFirst.GetCount(); ++i) {
        int first = 0;
        int last = rows - 1;
        for (int j = 0; j < rows && xFirst.Get(j) > i; ++j)
            ++first;
        for (int j = rows - 1; j >= first && xFirst.Get(j) > i; --j)
            --last;
        for (int j = 0; j < rows && xLast.Get(j) < i && xLast.Get(j) > xFirst.Get(j); ++j)
            ++first;
        for (int j = rows - 1; j >= first && last > first && xLast.Get(j) < i && xLast.Get(j) > xFirst.Get(j); --j)
            --last;
        yFirst.Set(i, first);
        yLast.Set(i, last);
    }
}

} // namespace kx
