#include "drawing/Drawing_ZGrid.h"

#include <algorithm>
#include <cmath>

#include "calc/OperationZGrid.h"
#include "calc/SimulationZGrid.h"
#include "drawing/DrawingBudget.h"
#include "drawing/GLFunctions.h"
#include "drawing/GLState.h"
#include "geometry/Arrays.h"
#include "geometry/TransformationMatrix.h"
#include "model/Drawing.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

void Normal(const Point3D& a, const Point3D& b, const Point3D& c)
{
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 0.0) {
        nx /= length;
        ny /= length;
        nz /= length;
    }
    gl().Normal3d(nx, ny, nz);
}

void Vertex(const Point3D& p) { gl().Vertex3d(p.x, p.y, p.z); }

// A quad with the normal of its corners, counter-clockwise seen from the
// side the normal points to.
void Quad(const Point3D& a, const Point3D& b, const Point3D& c, const Point3D& d)
{
    Normal(a, b, c);
    Vertex(a);
    Vertex(b);
    Vertex(c);
    Vertex(d);
}

void LightsOn()
{
    const auto& g = gl();
    g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    g.Enable(GL_LIGHTING);
    g.Enable(GL_LIGHT0);
}

void LightsOff()
{
    const auto& g = gl();
    g.Disable(GL_LIGHTING);
    g.Disable(GL_LIGHT0);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

} // namespace

Point3D GridPlacement::At(double x, double y, double z) const
{
    if (turned) {
        x -= offsetX;
        y -= offsetY;
        turned->GetStrategyAnglePlus().Transform2D(x, y);
    }
    return Point3D(x - origin.x, y - origin.y, z - origin.z);
}

GridPlacement ZGridPlacementOf(Operation& operation)
{
    GridPlacement at;
    at.dx = operation.GetGridDistanceX();
    at.dy = operation.GetGridDistanceY();
    operation.GetZGridExtent(&at.origin.x, &at.origin.y, &at.origin.z, nullptr, nullptr, nullptr, false);
    const Part* part = operation.GetPart();
    if (part && part->Uses5thAxis()) {
        at.everyNode = true;
    } else if (operation.UsesStrategyAngle()) {
        operation.SetUpStrategyAngleMatrices();
        at.turned = &operation;
        operation.GetZGridOrigin(&at.offsetX, &at.offsetY, false, false);
    }
    return at;
}

void DrawZGridWire(const DoubleArray2D& grid, const GridPlacement& at, int c, bool fast, std::int64_t limit)
{
    if (grid.GetRowCount() == 0 || grid.GetColumnCount() == 0)
        return;
    const Preferences& prefs = *ThePreferences();
    const auto& g = gl();
    SetColor(prefs.GetZGridColors()[c & 3]);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    if (prefs.GetUseFog())
        g.Enable(GL_FOG);
    const GridCut cut = WireGridCut(grid.GetRowCount(), grid.GetColumnCount(), fast, limit);
    const int lastI = static_cast<int>(cut.lastI), lastJ = static_cast<int>(cut.lastJ);
    for (int i = 0; i <= lastI; ++i) {
        g.Begin(GL_LINE_STRIP);
        ForEachBendNode(lastJ, [&](int j) { return grid.Get(i, j); },
                        [&](int j) { Vertex(at.At(i * at.dx, j * at.dy, grid.Get(i, j))); }, at.everyNode);
        g.End();
    }
    for (int j = 0; j <= lastJ; ++j) {
        g.Begin(GL_LINE_STRIP);
        ForEachBendNode(lastI, [&](int i) { return grid.Get(i, j); },
                        [&](int i) { Vertex(at.At(i * at.dx, j * at.dy, grid.Get(i, j))); }, at.everyNode);
        g.End();
    }
    if (prefs.GetUseFog())
        g.Disable(GL_FOG);
}

void DrawZGridRendered(const DoubleArray2D& grid, const GridPlacement& at, int c, bool fast, std::int64_t limit)
{
    const int rows = grid.GetRowCount(), columns = grid.GetColumnCount();
    if (rows == 0 || columns == 0)
        return;
    int lastI = rows - 1, lastJ = columns - 1;
    limit = UsableLimit(limit);
    if (fast && std::int64_t(rows) * columns * 2 >= limit && lastI > 0 && lastJ > 0) {
        lastI = static_cast<int>(std::min<std::int64_t>(lastI, limit / (2 * lastJ) + 1));
        lastJ = static_cast<int>(std::min<std::int64_t>(lastJ, limit / lastI));
    }
    const auto& g = gl();
    float color[4];
    ColorToGL(color, ThePreferences()->GetZGridRenderedColors()[c & 3]);
    g.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, color);
    LightsOn();
    // Each cell is the square of its node, so the corners lie half a cell
    // either side of it.
    const double hx = at.dx / 2, hy = at.dy / 2;
    auto corner = [&](int i, int j, int di, int dj, double z) {
        return at.At(i * at.dx + (di ? hx : -hx), j * at.dy + (dj ? hy : -hy), z);
    };
    g.Begin(GL_QUADS);
    for (int j = 0; j <= lastJ; ++j)
        for (int i = 0; i <= lastI; ++i) {
            const double h = grid.Get(i, j);
            Quad(corner(i, j, 0, 0, h), corner(i, j, 1, 0, h), corner(i, j, 1, 1, h), corner(i, j, 0, 1, h));
            // The lower cell of every step draws its wall, up to the higher
            // neighbour's height, on the shared edge.
            struct Side {
                int di, dj;
                int a[2], b[2]; // the shared edge's corners, from the cell's view
            } sides[4] = {{-1, 0, {0, 1}, {0, 0}}, {1, 0, {1, 0}, {1, 1}}, {0, -1, {0, 0}, {1, 0}},
                          {0, 1, {1, 1}, {0, 1}}};
            for (const Side& s : sides) {
                const int ni = i + s.di, nj = j + s.dj;
                if (ni < 0 || nj < 0 || ni >= rows || nj >= columns)
                    continue;
                const double top = grid.Get(ni, nj);
                if (top <= h)
                    continue;
                Quad(corner(i, j, s.a[0], s.a[1], h), corner(i, j, s.b[0], s.b[1], h),
                     corner(i, j, s.b[0], s.b[1], top), corner(i, j, s.a[0], s.a[1], top));
            }
        }
    g.End();
    LightsOff();
}

namespace {

// The colours of a simulation node by its comparison mark, set only when
// the mark changes.
struct SimulationColours {
    float base[4];
    float rest[4] = {0.1f, 0.7f, 0.1f, 1.0f};
    float removed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const ByteArray2D* marks = nullptr;
    bool useRest = false, useRemoved = false;
    int last = -1;

    void For(int i, int j)
    {
        int code = 0;
        if (marks && i < marks->GetRowCount() && j < marks->GetColumnCount())
            code = marks->Get(i, j);
        if (code == 1 && !useRest)
            code = 0;
        if (code == 2 && !useRemoved)
            code = 0;
        if (code == last)
            return;
        last = code;
        const float* c = code == 1 ? rest : code == 2 ? removed : base;
        gl().Color4f(c[0], c[1], c[2], c[3]);
    }
};

struct SimulationNode {
    Point3D p;
    int i, j;
};

// One triangle of the surface, clipped at the bottom level.
void ClippedTriangle(const SimulationNode (&v)[3], double bottom, SimulationColours& colours)
{
    const auto& g = gl();
    int above = 0;
    for (const SimulationNode& n : v)
        above += n.p.z > bottom;
    if (above == 0)
        return;
    Normal(v[0].p, v[1].p, v[2].p);
    if (above == 3) {
        for (const SimulationNode& n : v) {
            colours.For(n.i, n.j);
            Vertex(n.p);
        }
        return;
    }
    // The points where the edges from a node above to a node below cross
    // the bottom level, kept in the triangle's order.
    SimulationNode out[4];
    int count = 0;
    for (int k = 0; k < 3; ++k) {
        const SimulationNode& a = v[k];
        const SimulationNode& b = v[(k + 1) % 3];
        if (a.p.z > bottom)
            out[count++] = a;
        if ((a.p.z > bottom) != (b.p.z > bottom)) {
            const double t = (bottom - a.p.z) / (b.p.z - a.p.z);
            const SimulationNode& near = a.p.z > bottom ? a : b;
            out[count++] = {Point3D(a.p.x + t * (b.p.x - a.p.x), a.p.y + t * (b.p.y - a.p.y), bottom), near.i,
                            near.j};
        }
    }
    if (count == 3) {
        for (int k = 0; k < 3; ++k) {
            colours.For(out[k].i, out[k].j);
            Vertex(out[k].p);
        }
        return;
    }
    g.End();
    g.Begin(GL_POLYGON);
    for (int k = 0; k < count; ++k) {
        colours.For(out[k].i, out[k].j);
        Vertex(out[k].p);
    }
    g.End();
    g.Begin(GL_TRIANGLES);
}

} // namespace

void DrawSimulation(Drawing& item, Operation& operation, const Point3D& origin, double bottom, int c, bool fast,
                    std::int64_t limit)
{
    const SimulationZGrid* sim = operation.GetSimulationZGrid();
    if (!item.IsVisible() || item.IsInProgress() || !sim || !sim->HasResult())
        return;
    struct InProgress {
        Drawing& item;
        explicit InProgress(Drawing& d) : item(d) { item.SetInProgress(true); }
        ~InProgress() { item.SetInProgress(false); }
    } hold(item);

    SimulationColours colours;
    ColorToGL(colours.base, ThePreferences()->GetSimulationColors()[c & 3]);
    double tolerance = 0.0;
    operation.GetSimulationToleranceRest(&colours.useRest, &tolerance);
    operation.GetSimulationToleranceRemoved(&colours.useRemoved, &tolerance);
    const OperationZGrid* comparison = operation.GetComparisonZGrid();
    if (!comparison || !comparison->IsModified())
        colours.marks = &sim->GetFirstTriangleMarks();

    const auto& g = gl();
    LightsOn();
    g.ShadeModel(GL_SMOOTH);
    g.ColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    g.Enable(GL_COLOR_MATERIAL);

    const SimulationLayout& layout = sim->GetLayout();
    const int s = std::max(layout.subSampling, 1);
    const int rows = sim->GetRowCount(), columns = sim->GetColumnCount();
    int cx = 0, cy = 0;
    operation.GetCutterGridSize(&cx, &cy);
    int method = 0;
    double ignored;
    operation.GetBordersize(&method, &ignored, &ignored, &ignored, &ignored);
    // The cells under the cutter's reach at the grid's border never saw the
    // cutter's centre.
    int firstI = s * ((cx + 1) / 2) + 1, lastI = rows - s * ((cx + 1) / 2) - 2;
    int firstJ = s * ((cy + 1) / 2) + 1, lastJ = columns - s * ((cy + 1) / 2) - 2;
    if (method == 0) {
        firstI -= s;
        firstJ -= s;
    }
    firstI = std::max(firstI, 0);
    firstJ = std::max(firstJ, 0);
    lastI = std::min(lastI, rows - 1);
    lastJ = std::min(lastJ, columns - 1);
    limit = UsableLimit(limit);
    if (fast && lastI > firstI && lastJ > firstJ &&
        std::int64_t(lastI - firstI) * (lastJ - firstJ) * 2 >= limit) {
        const std::int64_t perRow = limit / (lastJ - firstJ);
        if (perRow < rows - 1)
            lastI = std::max<int>(firstI + 1, static_cast<int>(perRow) - s * ((cx + 1) / 2));
        const std::int64_t perColumn = limit / (2 * (lastI - firstI));
        if (perColumn < columns - 1)
            lastJ = std::max<int>(firstJ + 1, static_cast<int>(perColumn) - s * ((cy + 1) / 2) - 1);
    }
    auto node = [&](int i, int j) {
        const double x = double(i - layout.offsetX) * layout.cellSizeX / s - layout.originX;
        const double y = double(j - layout.offsetY) * layout.cellSizeY / s - layout.originY;
        return SimulationNode{Point3D(x - origin.x, y - origin.y, sim->Get(i, j) - origin.z), i, j};
    };

    g.Begin(GL_TRIANGLES);
    for (int i = firstI; i < lastI; ++i)
        for (int j = firstJ; j < lastJ; ++j) {
            const SimulationNode f = node(i, j), e = node(i + 1, j), gq = node(i, j + 1), h = node(i + 1, j + 1);
            const double low = std::min({f.p.z, e.p.z, gq.p.z, h.p.z});
            const double high = std::max({f.p.z, e.p.z, gq.p.z, h.p.z});
            auto reach = [&](double a, double b) {
                const double m = (a + b) / 2;
                return std::min(m - low, high - m);
            };
            // Split along the diagonal whose middle lies nearer the cell's
            // extremes, so that ridges and valleys keep their edges.
            if (reach(f.p.z, h.p.z) > reach(e.p.z, gq.p.z)) {
                ClippedTriangle({f, e, gq}, bottom, colours);
                ClippedTriangle({e, h, gq}, bottom, colours);
            } else {
                ClippedTriangle({f, e, h}, bottom, colours);
                ClippedTriangle({f, h, gq}, bottom, colours);
            }
        }
    g.End();

    // The block's sides, from the surface down to the bottom level.
    struct Wall {
        bool alongJ;
        int fixed;
        double nx, ny;
    } walls[4] = {{true, firstI, -1, 0}, {true, lastI, 1, 0}, {false, firstJ, 0, -1}, {false, lastJ, 0, 1}};
    g.Begin(GL_QUADS);
    for (const Wall& w : walls) {
        const int from = w.alongJ ? firstJ : firstI, to = w.alongJ ? lastJ : lastI;
        for (int k = from; k < to; ++k) {
            const SimulationNode a = w.alongJ ? node(w.fixed, k) : node(k, w.fixed);
            const SimulationNode b = w.alongJ ? node(w.fixed, k + 1) : node(k + 1, w.fixed);
            if (a.p.z <= bottom || b.p.z <= bottom)
                continue;
            g.Normal3d(w.nx, w.ny, 0.0);
            colours.For(a.i, a.j);
            Vertex(a.p);
            Vertex(Point3D(a.p.x, a.p.y, bottom));
            Vertex(Point3D(b.p.x, b.p.y, bottom));
            Vertex(b.p);
        }
    }
    g.End();
    g.Disable(GL_COLOR_MATERIAL);
    g.ShadeModel(GL_FLAT);
    LightsOff();
}

} // namespace kx
