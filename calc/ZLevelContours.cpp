/*
 * Cuts the simulated height grid at a horizontal level and keeps what stands above it as three
 * triangle meshes, one per class of cell. One Compute gathers steps, borders, frame and level from
 * the operation and hands them to the other, which splits the cells into two triangles each, lets
 * SliceTriangle clip them and then closes the border with walls. Facets reach the meshes through
 * AddToMesh, which picks the mesh by currentClass, so the class has to be looked up beforehand.
 * The fields input, level and currentClass serve a single run, while a finished result stays until
 * Clear.
 */
#include "calc/ZLevelContours.h"

#include <algorithm>

#include "calc/SimulationZGrid.h"
#include "common/ProgressObserver.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

ZLevelContours::ZLevelContours(Operation* operation)
    : operation(operation)
{
}

void ZLevelContours::Clear()
{
    if (!computed)
        return;
    for (Geometry& mesh : meshes)
        mesh.FreeAll();
    // Lets the next Compute build again; both overloads return at once while this is set.
    computed = false;
}

void ZLevelContours::Compute(IProgressObserver* observer)
{
    // Without an operation or a simulation grid nothing is built and computed stays false, so a
    // later call can still succeed.
    if (computed || !operation || !operation->GetSimulationZGrid())
        return;
    const SimulationZGrid& grid = *operation->GetSimulationZGrid();
    ZLevelInput in;
    in.grid = &grid;
    in.classMap = &grid.GetClassMap();
    int nx = 0;
    int ny = 0;
    operation->GetCutterGridSize(&nx, &ny);
    const int s = operation->GetSimulationSubSampling();
    in.dx = operation->GetGridDistanceX() / s;
    in.dy = operation->GetGridDistanceY() / s;
    // The cutter's half width, rounded up in whole grid steps and then scaled to sub-sampled
    // cells: nx = 5 and s = 2 give 2 * 3 = 6 rows left out at either end.
    in.borderRows = s * ((nx + 1) / 2);
    in.borderColumns = s * ((ny + 1) / 2);
    operation->GetZGridExtent(&in.x0, &in.y0, &in.z0, nullptr, nullptr, nullptr, false);
    // Heights are compared after z0 has been taken off, so the level must be shifted alike: a
    // floor at -8 with z0 = -10 becomes level 2.
    in.level = operation->GetSegmentBottomZ() - in.z0;
    // Without a part the shifts keep their zeros and the meshes stay in the grid's frame.
    if (const Part* part = operation->GetPart())
        part->GetTranslation(&in.shiftX, &in.shiftY, &in.shiftZ);
    Compute(in, observer);
}

void ZLevelContours::Compute(const ZLevelInput& in, IProgressObserver* observer)
{
    if (computed || !in.grid)
        return;
    if (observer) {
        observer->Begin(kMessageSimulationToGeometry, false);
        observer->SetMessage(kMessageSimulationToGeometry, {}, {});
    }
    // A cancelled computation leaves its part of the meshes behind (computed
    // stays false, so Clear keeps them): start from empty meshes.
    for (Geometry& mesh : meshes)
        mesh.FreeAll();
    // Points at the caller's struct, so both ways out below reset it; LookupClass takes null as
    // having no class map.
    input = &in;
    level = in.level;
    currentClass = 0;
    const DoubleArray2D& g = *in.grid;
    const int rows = g.GetRowCount();
    const int columns = g.GetColumnCount();
    const int r0 = in.borderRows;
    const int c0 = in.borderColumns;
    // The triangles of a cell and the corner offsets of their vertices; the
    // first two cut along o-w, the last two along m-A.
    static constexpr int kMOW[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    static constexpr int kAOW[3][2] = {{1, 1}, {1, 0}, {0, 1}};
    static constexpr int kOMA[3][2] = {{1, 0}, {0, 0}, {1, 1}};
    static constexpr int kWMA[3][2] = {{0, 1}, {0, 0}, {1, 1}};
    // Rows run along x and columns along y. Reads the grid unchecked, so i and j must be valid
    // indices.
    auto corner = [&](int i, int j) { return Point3D(i * in.dx - in.x0, j * in.dy - in.y0, g.Get(i, j) - in.z0); };
    auto triangle = [&](int i, int j, const int (&o)[3][2]) {
        Facet f;
        for (int v = 0; v < 3; ++v)
            f.vertex[v] = corner(i + o[v][0], j + o[v][1]);
        return f;
    };
    // The cell at i also reads row i + 1, hence the extra 1: with 10 rows and a border of 2, i
    // runs from 2 to 6 and the corners reach row 7, leaving rows 8 and 9 out.
    const int rowEnd = rows - r0 - 1;
    bool cancelled = false;
    for (int i = r0; i < rowEnd && !cancelled; ++i) {
        for (int j = c0; j < columns - c0 - 1; ++j) {
            const double m = g.Get(i, j);
            const double o = g.Get(i + 1, j);
            const double w = g.Get(i, j + 1);
            const double A = g.Get(i + 1, j + 1);
            const double lo = std::min(std::min(m, o), std::min(w, A));
            const double hi = std::max(std::max(m, o), std::max(w, A));
            // How far a diagonal's midpoint height lies from the nearer of the cell's extremes;
            // the diagonal with the smaller value becomes the cut. With m = 0 and the other
            // corners 10, m-A gives 5 and o-w gives 0, so the cut runs along o-w and the low
            // corner keeps a triangle of its own. A tie goes to m-A.
            auto deviation = [&](double e) { return std::min(hi - e, e - lo); };
            if (deviation((m + A) / 2.0) <= deviation((o + w) / 2.0)) {
                // The flag follows the turning sense of the offsets seen in the row-column plane:
                // kWMA and kMOW turn from x towards y, kOMA and kAOW the other way. A changed
                // vertex order needs its flag changed too, or the normals of the two halves would
                // oppose each other.
                SliceTriangle(i, j, triangle(i, j, kOMA), kOMA, false);
                SliceTriangle(i, j, triangle(i, j, kWMA), kWMA, true);
            } else {
                SliceTriangle(i, j, triangle(i, j, kMOW), kMOW, true);
                SliceTriangle(i, j, triangle(i, j, kAOW), kAOW, false);
            }
        }
        // Slicing fills the first 95 percent; a false return from the observer is the request to
        // cancel.
        if (observer && !observer->SetProgress(static_cast<int>(95.0 * (i - r0 + 1) / std::max(1, rowEnd - r0))))
            cancelled = true;
    }
    if (cancelled) {
        // The observer cannot be null here, since nothing else sets cancelled. Leaving before the
        // end keeps computed false and skips the move by the part's position.
        observer->End();
        input = nullptr;
        return;
    }

    // Walls down to the level where the sliced area's border stands above it.
    const int lastRow = rowEnd;
    const int lastColumn = columns - c0 - 1;
    auto wall = [&](int i1, int j1, int i2, int j2, double nx, double ny) {
        const Point3D p1 = corner(i1, j1);
        const Point3D p2 = corner(i2, j2);
        // An edge gets a wall when both its ends stand above the level; a height equal to the
        // level does not count.
        if (!(p1.z > level && p2.z > level))
            return;
        Point3D q1 = p1;
        Point3D q2 = p2;
        q1.z = level;
        q2.z = level;
        Facet a;
        a.vertex[0] = p1;
        a.vertex[1] = p2;
        a.vertex[2] = q2;
        // The normal is given outright because the two halves list their vertices in opposite
        // turning senses, so it could not be derived the same way for both.
        a.SetNormal(nx, ny, 0.0);
        Facet b;
        b.vertex[0] = p1;
        b.vertex[1] = q1;
        b.vertex[2] = q2;
        b.SetNormal(nx, ny, 0.0);
        AddToMesh(a);
        AddToMesh(b);
    };
    // Needed for the second loop: with too few rows but enough columns it would still run and read
    // rows r0 and lastRow, which may lie outside the grid.
    if (r0 < lastRow && c0 < lastColumn) {
        for (int i = r0; i < lastRow; ++i) {
            wall(i, lastColumn, i + 1, lastColumn, 0.0, 1.0);
            wall(i, c0, i + 1, c0, 0.0, -1.0);
        }
        for (int j = c0; j < lastColumn; ++j) {
            wall(r0, j, r0, j + 1, -1.0, 0.0);
            wall(lastRow, j, lastRow, j + 1, 1.0, 0.0);
        }
    }
    if (observer)
        observer->End();
    for (Geometry& mesh : meshes)
        mesh.Translate(in.shiftX, in.shiftY, in.shiftZ);
    input = nullptr;
    computed = true;
}

void ZLevelContours::LookupClass(int row, int column)
{
    // Class 0 is the answer whenever the map is absent or empty, both switches are off or the cell
    // lies outside the map. Turning on either switch is enough for the map to be read.
    currentClass = 0;
    const ByteArray2D* map = input ? input->classMap : nullptr;
    if (map && map->GetRowCount() > 0 && (classSwitch[0] || classSwitch[1]) && row >= 0 &&
        row < map->GetRowCount() && column >= 0 && column < map->GetColumnCount())
        currentClass = map->Get(row, column);
}

void ZLevelContours::AddToMesh(const Facet& facet)
{
    // Class 1 goes to mesh 0, class 2 to mesh 1 and every other value, 0 included, to mesh 2.
    meshes[currentClass == 1 ? 0 : currentClass == 2 ? 1 : 2].AddFacet(facet, true);
}

void ZLevelContours::SliceTriangle(int row, int column, Facet f, const int offsets[3][2], bool rightHanded)
{
    // Computed once from the whole triangle; the pieces cut from it lie in the same plane and take
    // over this normal.
    f.ComputeNormal(rightHanded);
    const Point3D* v = f.vertex;
    // One bit per vertex above the level, 1, 2 and 4 for v[0], v[1] and v[2]. A vertex exactly at
    // the level counts as below, so a triangle that merely touches it yields nothing.
    const int h = (v[0].z > level ? 1 : 0) + (v[1].z > level ? 2 : 0) + (v[2].z > level ? 4 : 0);
    if (h == 0)
        return;
    for (int k = 0; k < 3; ++k)
        LookupClass(row + offsets[k][0], column + offsets[k][1]);
    // Point where an edge meets the level: heights 2 and 6 with level 3 give t = 0.25. Use it just
    // for edges with one end above and one not, as the switch does; equal heights would divide by
    // zero. The height is set to the level itself, free of rounding.
    auto cross = [&](const Point3D& a, const Point3D& b) {
        const double t = (level - a.z) / (b.z - a.z);
        return Point3D(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), level);
    };
    auto emit = [&](const Point3D& a, const Point3D& b, const Point3D& c) {
        Facet out;
        out.vertex[0] = a;
        out.vertex[1] = b;
        out.vertex[2] = c;
        out.normal = f.normal;
        AddToMesh(out);
    };
    // One vertex above leaves a triangle, two leave a quadrilateral emitted as two triangles. Each
    // piece keeps the turning sense of v[0], v[1], v[2], so it agrees with the copied normal.
    switch (h) {
    case 7:
        emit(v[0], v[1], v[2]);
        break;
    case 1:
        emit(v[0], cross(v[0], v[1]), cross(v[2], v[0]));
        break;
    case 2:
        emit(cross(v[0], v[1]), v[1], cross(v[1], v[2]));
        break;
    case 4:
        emit(cross(v[2], v[0]), cross(v[1], v[2]), v[2]);
        break;
    case 3:
        emit(v[0], v[1], cross(v[2], v[0]));
        emit(cross(v[2], v[0]), v[1], cross(v[1], v[2]));
        break;
    case 5:
        emit(v[0], cross(v[0], v[1]), v[2]);
        emit(cross(v[0], v[1]), cross(v[1], v[2]), v[2]);
        break;
    case 6:
        emit(cross(v[0], v[1]), v[1], v[2]);
        emit(cross(v[2], v[0]), cross(v[0], v[1]), v[2]);
        break;
    default:
        break;
    }
}

} // namespace kx
