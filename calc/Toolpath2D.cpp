/*
 * Turns the chains of outlines of a 2D operation into cutter movements. Calculate runs
 * CalculatePaths, which copies the chains into shapeGroups, walks each once per depth layer and
 * appends moves either straight at the layer's height or, through ProjectSegment, at heights read
 * from the projection grid. GetLayerCount and GetLayerZ derive the layers from the operation's
 * settings at each call. CalculatePaths sets rotary and cylinderRadius before the first
 * ProjectSegment, which scales Y by them.
 */
#include "calc/Toolpath2D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "calc/OperationZGrid.h"
#include "common/ProgressObserver.h"
#include "common/Tolerance.h"
#include "geometry/Plot_Data.h"
#include "geometry/Point3D.h"
#include "geometry/Shape.h"
#include "model/Operation2D.h"
#include "model/Part.h"

namespace kx {

namespace {


// Index of v in count cells spread over [low, low + size], clamped.
int CellIndex(double v, double low, double size, int count)
{
    if (count <= 0)
        return 0;
    // With 10 cells over a size of 50, a v of 12 above low gives 2.4 and so cell 2, while 50 gives
    // 10 and is held to 9.
    const double cell = size > 0.0 ? (v - low) * count / size : 0.0;
    // Written as a negation so that NaN lands in cell 0 together with values below low.
    if (!(cell > 0.0))
        return 0;
    // The limit comes before the cast, since a double too large for int has no defined conversion.
    return static_cast<int>(std::min<double>(cell, count - 1));
}

} // namespace

// Without an operation or a projection grid, grid stays null and CalculatePaths cuts at plain
// layer heights.
Toolpath2D::Toolpath2D(Operation2D* operation_, IProgressObserver* observer_)
    : operation(operation_), grid(operation_ ? operation_->GetProjectionGrid() : nullptr)
{
    observer = observer_;
    if (grid)
        grid->SetModified(true);
}

Toolpath2D::~Toolpath2D() = default;

Operation_Base* Toolpath2D::GetOperation() const { return operation; }

std::int64_t Toolpath2D::GetLayerCount() const
{
    if (!operation->GetUseRoughingLayers())
        return 1;
    const Part* part = operation->GetPart();
    double tx = 0.0, ty = 0.0, tz = 0.0;
    part->GetTranslation(&tx, &ty, &tz);
    const double top = part->GetSegment().maxZ;
    const double penDown = operation->GetZLevelPenDown();
    const double depth = operation->GetRelativeToPart() || part->UsesRotationAxis() ? std::fabs(penDown)
                                                                                       : tz + top - penDown;
    const double thickness = operation->GetRoughingLayer();
    // A depth below zero also ends here, as the thickness is then the larger. Otherwise the
    // division is rounded up, so a depth of 5 in layers of 2 gives 3.
    if (thickness > depth || thickness <= 0.0)
        return 1;
    return static_cast<std::int64_t>(std::ceil(std::fabs(depth) / thickness));
}

// Layers count from 0 downwards and stop at the pen-down level: with the top at 0, pen-down at -5
// and layers of 2, the heights are -2, -4 and -5, not -6.
double Toolpath2D::GetLayerZ(std::int32_t layer) const
{
    const double penDown = operation->GetZLevelPenDown();
    const Part* part = operation->GetPart();
    double tx = 0.0, ty = 0.0, tz = 0.0;
    part->GetTranslation(&tx, &ty, &tz);
    const double thickness = operation->GetRoughingLayer();
    const bool single = GetLayerCount() == 1;
    double z;
    if (operation->GetRelativeToPart()) {
        z = single ? penDown : std::max(-(layer + 1) * thickness, penDown);
        if (part->UsesRotationAxis())
            z += tz;
    } else {
        z = single ? penDown : std::max(tz + part->GetSegment().maxZ - (layer + 1) * thickness, penDown);
    }
    return z;
}

// Copies pointers, not shapes, and writes the operation's placement into each shape. Empty chains
// are left out, which lets CalculatePaths take the front and back of a group unchecked. The total
// counts points while progress counts segments, so progress does not pass it.
std::int64_t Toolpath2D::BuildShapeGroups()
{
    FreeShapeGroups();
    const Plot_Data* data = operation->GetPlotData();
    std::int64_t points = 0;
    if (data == nullptr)
        return 0;
    TransformSettings placement;
    operation->GetTransformation(placement);
    for (int c = 0; c < data->GetChainCount(); ++c) {
        const std::vector<Shape*>& list = data->GetShapeList(c);
        if (list.empty())
            continue;
        shapeGroups.push_back(list);
        for (Shape* shape : list) {
            shape->placement = placement;
            points += shape->GetCount();
        }
    }
    return points * GetLayerCount();
}

void Toolpath2D::FreeShapeGroups()
{
    // Clearing alone would keep the capacity.
    shapeGroups.clear();
    shapeGroups.shrink_to_fit();
}

// False means that the observer asked to stop; without an observer the calculation runs on.
bool Toolpath2D::Report(std::int64_t count, std::int64_t total)
{
    if (observer == nullptr)
        return true;
    return observer->SetProgress(static_cast<int>(Percentage(static_cast<float>(count), static_cast<float>(total))));
}

int Toolpath2D::Calculate()
{
    if (observer)
        observer->SetOperationMessage(kMessageCreateToolpath2, operation);
    int result;
    try {
        result = CalculatePaths(operation->GetPart()->UsesRotationAxis());
    } catch (const ToolpathCalculationException& e) {
        result = e.code;
    } catch (const std::bad_alloc&) {
        result = 2;
    }
    // Reached after a normal return and after both caught exceptions.
    FreeShapeGroups();
    if (result != 0) {
        // A partial path must not count as current or reach NC output.
        Invalidate(true);
        return result;
    }
    // A false answer here is treated as a cancellation.
    if (!PostProcess(99, 100)) {
        Invalidate(true);
        return 1;
    }
    needsRecalculation = false;
    return 0;
}

int Toolpath2D::CalculatePaths(bool rotaryPart)
{
    ClearMovements();
    rotary = rotaryPart;
    const Part* part = operation->GetPart();
    double tx = 0.0, ty = 0.0, tz = 0.0;
    part->GetTranslation(&tx, &ty, &tz);
    translationZ = tz;
    partTop = part->GetSegment().maxZ;
    cylinderRadius = partTop;
    const std::int64_t total = BuildShapeGroups();
    clearanceHeight = operation->GetFreeMovementHeight() + partTop + tz;
    const bool ownZ = operation->GetValueInterfaceFlag();
    const bool relative = operation->GetRelativeToPart() && grid && grid->GetRowCount() > 0;
    const bool rise = operation->GetRoughingRiseFreeMovement();
    const std::int64_t layers = GetLayerCount();
    const std::int32_t cutType = rotary ? kMoveRotary : 0;
    const std::int32_t liftType = rotary ? (kMoveRotary | kMoveRapid) : kMoveRapid;
    // On a rotary part Y becomes the angle of the outline wound round the
    // cylinder of the part's top.
    const double toDegrees = rotary && cylinderRadius != 0.0 ? 360.0 / (2.0 * kPi * cylinderRadius) : 1.0;
    std::int64_t count = 0;

    for (const std::vector<Shape*>& group : shapeGroups) {
        const Shape& first = *group.front();
        const Shape& last = *group.back();
        // The lifts below need point 0 of the first shape and the final point of the last one.
        if (first.GetCount() == 0 || last.GetCount() == 0)
            continue;
        double sx, sy, sz, ex, ey, ez;
        first.GetTransformedPoint(0, sx, sy, sz);
        last.GetTransformedPoint(last.GetCount() - 1, ex, ey, ez);
        const bool open = !(std::fabs(ex - sx) < 1e-6 && std::fabs(ey - sy) < 1e-6);
        for (std::int64_t k = 0; k < layers; ++k) {
            const double z = GetLayerZ(static_cast<std::int32_t>(k));
            // Without a rise between layers, odd layers run an open chain in reverse, starting
            // where the layer above ended. A closed chain ends at its own start and keeps its
            // direction.
            const bool backward = !rise && (k % 2 == 1) && open;
            if (k == 0 || rise) {
                double x0, y0, z0;
                (backward ? last : first).GetTransformedPoint(backward ? last.GetCount() - 1 : 0, x0, y0, z0);
                AddMovement(x0, y0 * toDegrees, clearanceHeight + (ownZ ? z0 : 0.0), liftType);
            }
            const int shapes = static_cast<int>(group.size());
            for (int si = 0; si < shapes; ++si) {
                // Going backward reverses the order of the shapes as well as the points within
                // each, or the path would jump.
                const Shape& shape = *group[static_cast<std::size_t>(backward ? shapes - 1 - si : si)];
                const int n = shape.GetCount();
                auto point = [&](int i, double& x, double& y, double& pz) {
                    shape.GetTransformedPoint(backward ? n - 1 - i : i, x, y, pz);
                    y *= toDegrees;
                };
                if (!relative) {
                    for (int i = 0; i < n; ++i) {
                        double x, y, pz;
                        point(i, x, y, pz);
                        AddMovement(x, y, z + (ownZ ? pz : 0.0), cutType);
                        if (n == 1)
                            AddMovement(x, y, z + (ownZ ? pz : 0.0), cutType);
                        if (i > 0)
                            ++count;
                    }
                } else if (n == 1) {
                    double x, y, pz;
                    point(0, x, y, pz);
                    // A segment of no length yields a single projected move.
                    ProjectSegment(x, y, x, y, z, *grid);
                } else {
                    double x1, y1, z1;
                    point(0, x1, y1, z1);
                    for (int i = 1; i < n; ++i) {
                        double x2, y2, z2;
                        point(i, x2, y2, z2);
                        ProjectSegment(x1, y1, x2, y2, z, *grid);
                        x1 = x2;
                        y1 = y2;
                        ++count;
                    }
                }
                if (!Report(count, total))
                    return 1;
            }
            // The lift starts from where this layer ended, which is the chain's first point after
            // a backward layer.
            if (k == layers - 1 || rise) {
                double x0, y0, z0;
                (backward ? first : last).GetTransformedPoint(backward ? 0 : last.GetCount() - 1, x0, y0, z0);
                AddMovement(x0, y0 * toDegrees, clearanceHeight + (ownZ ? z0 : 0.0), liftType);
            }
        }
    }
    return 0;
}

// Splits the segment into one move per grid cell passed, each at that cell's height plus zOffset.
// Rows run along X and columns along Y.
void Toolpath2D::ProjectSegment(double x1, double y1, double x2, double y2, double zOffset, const OperationZGrid& g)
{
    const BoundingBox& box = operation->GetContourBox();
    const int rows = g.GetRowCount();
    const int columns = g.GetColumnCount();
    const double toDegrees = rotary && cylinderRadius != 0.0 ? 360.0 / (2.0 * kPi * cylinderRadius) : 1.0;
    // The incoming Y is already in degrees on a rotary part, so the box is scaled alike. With a
    // radius of 10, one unit of Y is about 5.73 degrees.
    const double minY = box.minY * toDegrees;
    const double sizeY = (box.maxY - box.minY) * toDegrees;
    int r = CellIndex(x1, box.minX, box.SizeX(), rows);
    int c = CellIndex(y1, minY, sizeY, columns);
    const int r2 = CellIndex(x2, box.minX, box.SizeX(), rows);
    const int c2 = CellIndex(y2, minY, sizeY, columns);
    const int dr = std::abs(r2 - r);
    const int dc = std::abs(c2 - c);
    const int stepR = r2 >= r ? 1 : -1;
    const int stepC = c2 >= c ? 1 : -1;
    const int steps = std::max(dr, dc);
    const std::int32_t type = rotary ? kMoveRotary : 0;
    auto emit = [&](int step) {
        // X and Y follow the exact line; the cell indexes serve only to read the height.
        const double t = steps > 0 ? double(step) / steps : 1.0;
        const CUTTERMOVEMENT m{x1 + (x2 - x1) * t, y1 + (y2 - y1) * t, zOffset + g.Get(r, c), 1.0f, type, 0, 0, 0, 0};
        const std::int64_t n = movements.GetCount();
        if (n >= 2 && IsRedundantMiddle(movements[n - 2], m, movements[n - 1]))
            movements.RemoveLast();
        movements.Append(m);
    };
    // Bresenham along the axis with more steps; the other follows its error.
    int error = 0;
    for (int step = 0; step <= steps; ++step) {
        emit(step);
        if (step == steps)
            break;
        // With dr = 4 and dc = 2 the error runs 4, 8, 4, 8 against a limit of 4, so the column
        // moves on the second and fourth step and ends at c2.
        if (dr >= dc) {
            r += stepR;
            error += 2 * dc;
            if (error > dr) {
                c += stepC;
                error -= 2 * dr;
            }
        } else {
            c += stepC;
            error += 2 * dr;
            if (error > dc) {
                r += stepR;
                error -= 2 * dc;
            }
        }
    }
}

} // namespace kx
