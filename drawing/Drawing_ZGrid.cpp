/*
 * Draws height grids in three ways: as a wire net, as flat-topped cells with walls between steps,
 * and as the triangulated stock of a simulation. For the first two, a GridPlacement is built from
 * the operation and then answers where a node or cell corner lies and which cells are valid, so
 * the drawing loops are the same for flat, turned, rotary and polar grids. DrawSimulation places
 * its nodes itself from the simulation's layout. A fast draw cuts the index ranges or node count
 * to a limit, and KeepDrawing can end the loops early. A placement holds pointers into the
 * operation and its grid, so it must not outlive them.
 */
#include "drawing/Drawing_ZGrid.h"

#include <algorithm>
#include <cmath>

#include "calc/OperationZGrid.h"
#include "calc/SimulationZGrid.h"
#include "calc/Twister.h"
#include "drawing/DrawingInterrupt.h"
#include "drawing/DrawingBudget.h"
#include "drawing/GLFunctions.h"
#include "drawing/GLState.h"
#include "geometry/Arrays.h"
#include "geometry/TransformationMatrix.h"
#include "model/Drawing.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// Takes the cross product of b - a and c - a, so corners running counter-clockwise give a normal
// towards the viewer: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1). Corners on one line have length 0
// and skip the division, which would otherwise yield NaN.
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
// side the normal points to; reversed when the placement mirrors.
void Quad(const Point3D& a, const Point3D& b, const Point3D& c, const Point3D& d, bool reversed)
{
    // Both the vertex order and the three points for the normal are turned round; changing just
    // one would make the lit side and the winding disagree.
    if (reversed) {
        Normal(d, c, b);
        Vertex(d);
        Vertex(c);
        Vertex(b);
        Vertex(a);
        return;
    }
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

// Leaves the polygon mode at lines, not at whatever was set before LightsOn.
void LightsOff()
{
    const auto& g = gl();
    g.Disable(GL_LIGHTING);
    g.Disable(GL_LIGHT0);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

// The scalar triple product: positive when a, b and c form a right-handed frame, negative for a
// left-handed one.
double Triple(const Point3D& a, const Point3D& b, const Point3D& c)
{
    return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
}

Point3D Minus(const Point3D& a, const Point3D& b) { return Point3D(a.x - b.x, a.y - b.y, a.z - b.z); }

// Whether the placement turns the grid's frame inside out (the rotary and
// polar forms negate Y), so that the cells' corners must be taken the other
// way round for their faces to look outwards. Measured on a cell at
// height 1, where the rotary form's frame is well defined.
bool PlacementMirrors(const GridPlacement& at, int rows, int columns)
{
    // Looks for the first valid cell, since an invalid one may have no position. The grid must
    // have at least one column, which the caller checks. With no valid cell there is nothing to
    // draw and either answer would do.
    int i = 0, j = 0;
    while (i < rows && !at.Valid(i, j, rows, columns)) {
        if (++j == columns) {
            j = 0;
            ++i;
        }
    }
    if (i == rows)
        return false;
    const Point3D p = at.Corner(i, j, 0, 0, 1.0);
    // On a plain grid the three edges point along X, Y and Z and the product is positive; with Y
    // negated it turns negative. The sign is all that counts, so the cell size does not matter.
    const Point3D alongI = Minus(at.Corner(i, j, 1, 0, 1.0), p);
    const Point3D alongJ = Minus(at.Corner(i, j, 0, 1, 1.0), p);
    const Point3D up = Minus(at.Corner(i, j, 0, 0, 2.0), p);
    return Triple(alongI, alongJ, up) < 0.0;
}

} // namespace

// A turned grid is first shifted by its own grid origin and rotated by the strategy angle, and
// only then moved to the drawing origin. Swapping the steps would rotate about the wrong point.
Point3D GridPlacement::At(double x, double y, double z) const
{
    if (turned) {
        x -= offsetX;
        y -= offsetY;
        turned->GetStrategyAnglePlus().Transform2D(x, y);
    }
    return Point3D(x - origin.x, y - origin.y, z - origin.z);
}

// Corner asks for step j + 1, one past the last column, so running off the list is normal: with
// 360 matrices and 360 steps, step 360 becomes 0. Without the wrap Map would find no matrix and
// leave y at 0.
Point3D GridPlacement::Wrapped(double x, double z, int step) const
{
    // Steps past the matrices wrap round the turn.
    if (step >= rotary.MatrixCount() && rotary.steps > 0)
        step %= rotary.steps;
    const Point3D p = rotary.Map(x, z, step);
    return Point3D(p.x - origin.x, p.y - origin.y, p.z - origin.z);
}

// Starts in the ray's own frame, with distance along it and offset across it, turns the point by
// the ray's matrix and sets it about the polar centre. The centre's y takes the turned y with a
// minus sign, which makes this form mirror the grid.
Point3D GridPlacement::PolarPoint(double along, double across, int ray, double z) const
{
    double px = along + polar->GetMinDistance() + polar->GetSpiralOffset(ray);
    double py = across;
    polar->GetRayMatrix(ray).Transform2D(px, py);
    const double x = polar->GetCentre().x + px;
    double y = polar->GetCentre().y - py;
    // Reflects y within the segment: with a sum of 10, y = 3 becomes 7.
    if (mirrorY)
        y = mirrorSum - y;
    return Point3D(x - origin.x, y - origin.y, z - origin.z);
}

// On a polar grid i counts cells along the ray and j is the ray itself; on a rotary one j is the
// angle step. The height is a radius there, not a Z.
Point3D GridPlacement::Node(int i, int j, double z) const
{
    if (polar)
        return PolarPoint((i - polarShift) * dx, 0.0, j, z);
    if (rotary.active)
        return Wrapped(i * dx, z, j);
    return At(i * dx, j * dy, z);
}

// di and dj are 0 or 1 and pick a corner of the cell. The node lies in the middle, so with dx = 1
// cell 2 reaches from 1.5 to 2.5.
Point3D GridPlacement::Corner(int i, int j, int di, int dj, double z) const
{
    const double x = (i + di - 0.5) * dx;
    // Polar cells are strips of width dy laid across their own ray; the ray index does not change
    // with dj, so neighbouring cells need not share corners.
    if (polar)
        return PolarPoint(x - polarShift * dx, (dj - 0.5) * dy, j, z);
    // Matrices exist for whole steps only, so a rotary cell spans step j to j + 1 instead of half
    // a step to either side.
    if (rotary.active)
        return Wrapped(x, z, j + dj);
    return At(x, (j + dj - 0.5) * dy, z);
}

// Gives the inclusive range of i that column j covers. An empty range comes back as last < first,
// which the loops handle by not running.
void GridPlacement::RowRange(int j, int rows, int& first, int& last) const
{
    first = 0;
    last = rows - 1;
    if (polar) {
        if (j < polar->GetFirstRay() || j > polar->GetLastRay()) {
            last = -1;
            return;
        }
        // The layout counts cells from its own start, the grid from the lowest first cell, and
        // polarTail adds the cutter's width at the far end. With a lowest first cell of 3, a ray
        // from 5 to 9 and a tail of 4, rows 2 to 10 are covered.
        const int minFirst = polar->GetMinFirstCell();
        first = std::max(first, polar->GetFirstCell(j) - minFirst);
        last = std::min(last, polar->GetLastCell(j) - minFirst + polarTail);
    } else if (rowFirst && j < rowFirst->GetCount() && j < rowLast->GetCount()) {
        first = std::max(first, rowFirst->Get(j));
        last = std::min(last, rowLast->Get(j));
    }
}

// The counterpart of RowRange for the j of row i. A row beyond the stored limits, or a grid
// without them, keeps its full width.
void GridPlacement::ColumnRange(int i, int columns, int& first, int& last) const
{
    first = 0;
    last = columns - 1;
    if (columnFirst && i < columnFirst->GetCount() && i < columnLast->GetCount()) {
        first = std::max(first, columnFirst->Get(i));
        last = std::min(last, columnLast->Get(i));
    }
}

// A cell counts only if the limits of its row and of its column both admit it. The bounds test
// comes first, so callers may ask about neighbours off the grid.
bool GridPlacement::Valid(int i, int j, int rows, int columns) const
{
    if (i < 0 || j < 0 || i >= rows || j >= columns)
        return false;
    int first, last;
    RowRange(j, rows, first, last);
    if (i < first || i > last)
        return false;
    ColumnRange(i, columns, first, last);
    return j >= first && j <= last;
}

// Picks the placement by case, and the first that fits wins: polar strategy, rotation axis, 5th
// axis without rotation, strategy angle, plain. Without a part the grid is placed by its step
// sizes and extent alone.
GridPlacement ZGridPlacementOf(Operation& operation)
{
    GridPlacement at;
    at.dx = operation.GetGridDistanceX();
    at.dy = operation.GetGridDistanceY();
    operation.GetZGridExtent(&at.origin.x, &at.origin.y, &at.origin.z, nullptr, nullptr, nullptr, false);
    const Part* part = operation.GetPart();
    if (!part)
        return at;
    Point3D centre;
    part->GetCentre(&centre.x, &centre.y, &centre.z);
    if (operation.IsRotaryStrategy()) {
        // The polar grid's rays are laid out in the part's frame, which the
        // scene draws about the part centre. Without a layout (none has
        // been calculated) no ray is valid and nothing is drawn.
        static const Twister noLayout;
        at.polar = operation.GetTwister() ? operation.GetTwister() : &noLayout;
        // Replaces the grid's extent, set as origin above, because PolarPoint yields part
        // coordinates.
        at.origin = centre;
        int cx, cy;
        operation.GetCutterGridSize(&cx, &cy);
        // Half the cutter's width in cells precedes the ray's start: a cutter 7 cells wide gives a
        // shift of 3 and a tail of 6.
        at.polarShift = cx / 2;
        at.polarTail = std::max(cx - 1, 0);
        if (part->GetInverseMilling()) {
            at.mirrorY = true;
            // Mirroring is sum - y, so the mirror image of 0 is the sum itself.
            double y = 0.0;
            operation.MirrorYInSegment(&y);
            at.mirrorSum = y;
        }
        return at;
    }
    if (part->UsesRotationAxis()) {
        at.rotary = RotaryMappingOf(operation);
        // Out of the tilted frame straight runs bend.
        at.everyNode = part->Uses5thAxis();
        SegmentBox segment;
        operation.GetSegmentBox(segment);
        // Only an exact 360 joins the first and last columns in DrawZGridRendered; a smaller span
        // keeps open ends.
        at.fullCircle = segment.GetAngleSpan() == 360.0;
        return at;
    }
    if (part->Uses5thAxis()) {
        at.everyNode = true;
    } else if (operation.UsesStrategyAngle()) {
        // Set up once here, because At applies the angle's transform to each point it places.
        operation.SetUpStrategyAngleMatrices();
        at.turned = &operation;
        operation.GetZGridOrigin(&at.offsetX, &at.offsetY, false, false);
        // The limits are pointers into the grid's own arrays. With no grid they stay null and the
        // ranges cover whole rows and columns.
        if (OperationZGrid* grid = operation.GetZGrid()) {
            at.rowFirst = &grid->XFirst();
            at.rowLast = &grid->XLast();
            at.columnFirst = &grid->YFirst();
            at.columnLast = &grid->YLast();
        }
    }
    return at;
}

GridPlacement ProjectionGridPlacementOf(Operation2D& operation)
{
    GridPlacement at;
    // Projection cells are square. On the rotation axis only dx is used, since the columns are
    // then angle steps.
    at.dx = at.dy = operation.GetProjectionPrecision();
    operation.GetOrigin(&at.origin.x, &at.origin.y, &at.origin.z);
    const Part* part = operation.GetPart();
    if (!part || !part->UsesRotationAxis())
        return at;
    // Wrapped round the axis the heights are radii about it; the scene
    // draws the part about its centre.
    double cx;
    // Only Y and Z move to the part centre; X keeps the operation's origin, and the centre's X is
    // discarded.
    part->GetCentre(&cx, &at.origin.y, &at.origin.z);
    RotaryMapping& r = at.rotary;
    r.active = true;
    r.angleStep = operation.GetProjectionAngleStep();
    // Rounded to a whole number of steps per turn: 0.7 degrees gives 514.29, hence 514. At least
    // 1, as Wrapped takes a remainder by it.
    r.steps = std::max(static_cast<int>(std::lround(360.0 / r.angleStep)), 1);
    r.matrixValues = &operation.GetProjectionMatrices();
    at.fullCircle = operation.GetContourMaxAngle() - operation.GetContourMinAngle() == 360.0;
    return at;
}

// Draws the net as two sets of strips, first along j for each row, then along i for each column.
// Both share one node counter, so on a polar grid the first set may use up the limit before the
// second begins.
void DrawZGridWire(const DoubleArray2D& grid, const GridPlacement& at, int c, bool fast, std::int64_t limit)
{
    const int rows = grid.GetRowCount(), columns = grid.GetColumnCount();
    if (rows == 0 || columns == 0)
        return;
    const Preferences& prefs = *ThePreferences();
    const auto& g = gl();
    SetColor(prefs.GetZGridColors()[c & 3]);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    if (prefs.GetUseFog())
        g.Enable(GL_FOG);
    int lastI = rows - 1, lastJ = columns - 1;
    // -1 stands for no limit. A polar grid is limited by counting drawn nodes, since its rays
    // differ in length; other grids have their index ranges cut beforehand.
    std::int64_t nodeLimit = -1;
    if (at.polar) {
        if (fast)
            nodeLimit = UsableLimit(limit);
    } else {
        const GridCut cut = WireGridCut(rows, columns, fast, limit);
        lastI = static_cast<int>(cut.lastI);
        lastJ = static_cast<int>(cut.lastJ);
    }
    std::int64_t drawn = 0;
    bool interrupted = false;
    // Asked between strips only, so a strip once begun is completed and the count may pass the
    // limit by part of one strip.
    auto full = [&] { return (nodeLimit >= 0 && drawn >= nodeLimit) || interrupted; };
    auto vertex = [&](int i, int j) {
        Vertex(at.Node(i, j, grid.Get(i, j)));
        ++drawn;
        // Once interrupted, KeepDrawing is not asked again and the flag stays set.
        interrupted = interrupted || !KeepDrawing();
    };
    // Across the columns: on the rotation axis and on a polar grid the nodes
    // of one row lie on a curve, so none is left out.
    const bool curvedRows = at.rotary.active || at.polar;
    for (int i = 0; i <= lastI && !full(); ++i) {
        int first, last;
        at.ColumnRange(i, lastJ + 1, first, last);
        // A polar row runs over the rays that reach it, broken where one
        // does not.
        int j = first;
        while (j <= last && !full()) {
            // Finds the next unbroken stretch j to end. With columns 0 to 2 and 4 to 6 valid, two
            // strips are drawn and column 3 stays open.
            while (j <= last && !at.Valid(i, j, lastI + 1, lastJ + 1))
                ++j;
            int end = j;
            while (end + 1 <= last && at.Valid(i, end + 1, lastI + 1, lastJ + 1))
                ++end;
            if (j > last)
                break;
            g.Begin(GL_LINE_STRIP);
            ForEachBendNode(j, end, [&](int k) { return grid.Get(i, k); }, [&](int k) { vertex(i, k); },
                            at.everyNode || curvedRows);
            g.End();
            j = end + 1;
        }
    }
    // RowRange describes one contiguous stretch, so no search for gaps is needed here. Along i a
    // rotary or polar grid runs straight, and only the tilted frame asks for each node.
    for (int j = 0; j <= lastJ && !full(); ++j) {
        int first, last;
        at.RowRange(j, lastI + 1, first, last);
        if (first > last)
            continue;
        g.Begin(GL_LINE_STRIP);
        ForEachBendNode(first, last, [&](int k) { return grid.Get(k, j); }, [&](int k) { vertex(k, j); },
                        at.everyNode);
        g.End();
    }
    if (prefs.GetUseFog())
        g.Disable(GL_FOG);
}

// Draws each valid cell as a flat quad at its height plus the walls where it meets a higher
// neighbour, which shows the grid as the steps it really holds.
void DrawZGridRendered(const DoubleArray2D& grid, const GridPlacement& at, int c, bool fast, std::int64_t limit)
{
    const int rows = grid.GetRowCount(), columns = grid.GetColumnCount();
    if (rows == 0 || columns == 0)
        return;
    int lastI = rows - 1, lastJ = columns - 1;
    limit = UsableLimit(limit);
    // Reckons two quads per cell and cuts the rows first, then the columns. For 1000 by 1000 cells
    // and a limit of 200000, lastI becomes 200000 / 1998 + 1 = 101 and lastJ stays 999. Testing
    // both for > 0 keeps the divisions off zero.
    if (fast && std::int64_t(rows) * columns * 2 >= limit && lastI > 0 && lastJ > 0) {
        lastI = static_cast<int>(std::min<std::int64_t>(lastI, limit / (2 * lastJ) + 1));
        lastJ = static_cast<int>(std::min<std::int64_t>(lastJ, limit / lastI));
    }
    const auto& g = gl();
    float color[4];
    ColorToGL(color, ThePreferences()->GetZGridRenderedColors()[c & 3]);
    g.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, color);
    LightsOn();
    // One cell decides for the whole grid, as a placement mirrors everywhere or nowhere.
    const bool reversed = PlacementMirrors(at, rows, columns);
    // Across the seam of a full circle the first column's neighbour is the
    // one before the last (the last repeats the first at 360 degrees).
    auto neighbourColumn = [&](int j) {
        if (at.fullCircle && columns > 2) {
            if (j < 0)
                return columns - 2;
            if (j >= columns)
                return 0;
        }
        // Without a full circle an index off the grid is passed on as it is; Valid then refuses it
        // and the outer edge gets no wall.
        return j;
    };
    g.Begin(GL_QUADS);
    for (int j = 0; j <= lastJ && KeepDrawing(); ++j) {
        int firstI, endI;
        at.RowRange(j, lastI + 1, firstI, endI);
        for (int i = firstI; i <= endI && KeepDrawing(); ++i) {
            // RowRange has settled only the limits along i; this adds those along j. It tests
            // against the full grid, not the range cut for a fast draw.
            if (!at.Valid(i, j, rows, columns))
                continue;
            const double h = grid.Get(i, j);
            auto corner = [&](int di, int dj, double z) { return at.Corner(i, j, di, dj, z); };
            // The four corners share the height of the cell's node, so the top is level even where
            // neighbours differ.
            Quad(corner(0, 0, h), corner(1, 0, h), corner(1, 1, h), corner(0, 1, h), reversed);
            // The lower cell of every step draws its wall, up to the higher
            // neighbour's height, on the shared edge.
            struct Side {
                // Step to the neighbour this side faces.
                int di, dj;
                int a[2], b[2]; // the shared edge's corners, from the cell's view
            } sides[4] = {{-1, 0, {0, 1}, {0, 0}}, {1, 0, {1, 0}, {1, 1}}, {0, -1, {0, 0}, {1, 0}},
                          {0, 1, {1, 1}, {0, 1}}};
            for (const Side& s : sides) {
                const int ni = i + s.di, nj = neighbourColumn(j + s.dj);
                if (!at.Valid(ni, nj, rows, columns))
                    continue;
                const double top = grid.Get(ni, nj);
                // Equal heights need no wall, and where they differ only the lower cell gets past
                // this test, so a wall is not drawn twice. Between heights 2 and 5 the cell at 2
                // draws it, from 2 up to 5.
                if (top <= h)
                    continue;
                Quad(corner(s.a[0], s.a[1], h), corner(s.b[0], s.b[1], h), corner(s.b[0], s.b[1], top),
                     corner(s.a[0], s.a[1], top), reversed);
            }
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
    // Null means no comparison is shown, and the nodes then take the base colour.
    const ByteArray2D* marks = nullptr;
    bool useRest = false, useRemoved = false;
    // No mark is -1, so the first node sets a colour in any case.
    int last = -1;

    void For(int i, int j)
    {
        int code = 0;
        // A node outside the mark array counts as unmarked rather than reading past its end.
        if (marks && i < marks->GetRowCount() && j < marks->GetColumnCount())
            code = marks->Get(i, j);
        // A mark whose display is switched off falls back to 0 before the comparison with last, so
        // it causes no needless colour call.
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

// A placed node with its grid indices, which are kept because the colour is looked up by them.
struct SimulationNode {
    Point3D p;
    int i, j;
};

// One triangle of the surface, clipped at the bottom level.
void ClippedTriangle(const SimulationNode (&v)[3], double bottom, SimulationColours& colours)
{
    // Must be called inside glBegin(GL_TRIANGLES) and returns with such a block open. A node
    // exactly at the bottom level counts as below.
    const auto& g = gl();
    int above = 0;
    for (const SimulationNode& n : v)
        above += n.p.z > bottom;
    if (above == 0)
        return;
    // Computed from the uncut triangle: the clipped piece lies in the same plane, and its own
    // points may be too close together for a dependable normal.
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
        // An edge is cut only when its ends lie on different sides, so the heights differ and the
        // division cannot be by zero. From height 4 to 0 with the bottom at 1, t = -3 / -4 = 0.75.
        // The new point takes the indices, and so the colour, of the end above.
        if ((a.p.z > bottom) != (b.p.z > bottom)) {
            const double t = (bottom - a.p.z) / (b.p.z - a.p.z);
            const SimulationNode& near = a.p.z > bottom ? a : b;
            out[count++] = {Point3D(a.p.x + t * (b.p.x - a.p.x), a.p.y + t * (b.p.y - a.p.y), bottom), near.i,
                            near.j};
        }
    }
    // One node above leaves a triangle, two above leave four points; out has room for no more than
    // that.
    if (count == 3) {
        for (int k = 0; k < 3; ++k) {
            colours.For(out[k].i, out[k].j);
            Vertex(out[k].p);
        }
        return;
    }
    // Four corners do not fit a GL_TRIANGLES block, so it is closed, the piece is drawn as a
    // polygon and the block is reopened for the caller. The current normal carries over.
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

// Draws the simulated stock as a closed block: the triangulated surface clipped at the bottom
// level, then four side walls. The bottom is measured in drawn coordinates, that is, after the
// origin has been subtracted. With asFarAsStamped a grid without a finished result is accepted.
void DrawSimulation(Drawing& item, Operation& operation, const Point3D& origin, double bottom, int c, bool fast,
                    std::int64_t limit, bool asFarAsStamped)
{
    const SimulationZGrid* sim = operation.GetSimulationZGrid();
    if (!item.IsVisible() || item.IsInProgress() || !sim || sim->GetRowCount() == 0 ||
        (!asFarAsStamped && !sim->HasResult()))
        return;
    // Marks the item as being drawn for the length of the call; a second call for it meanwhile
    // returns at the test above. The destructor clears the mark, so a later return added here
    // cannot leave it set.
    struct InProgress {
        Drawing& item;
        explicit InProgress(Drawing& d) : item(d) { item.SetInProgress(true); }
        ~InProgress() { item.SetInProgress(false); }
    } hold(item);

    SimulationColours colours;
    ColorToGL(colours.base, ThePreferences()->GetSimulationColors()[c & 3]);
    // Only the two switches matter here; the tolerance values are received and not used.
    double tolerance = 0.0;
    operation.GetSimulationToleranceRest(&colours.useRest, &tolerance);
    operation.GetSimulationToleranceRemoved(&colours.useRemoved, &tolerance);
    // A run under way has compared nothing yet: its stock has one colour.
    const OperationZGrid* comparison = operation.GetComparisonZGrid();
    // Marks are also left out when a comparison grid exists and has been modified, since the stock
    // is then shown in its base colour.
    if (!asFarAsStamped && (!comparison || !comparison->IsModified()))
        colours.marks = &sim->GetFirstTriangleMarks();

    const auto& g = gl();
    LightsOn();
    g.ShadeModel(GL_SMOOTH);
    // Makes glColor set the diffuse material, without which the per-node colours would have no
    // effect under lighting. The mode is chosen before enabling so that the current colour does
    // not reach another material property.
    g.ColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    g.Enable(GL_COLOR_MATERIAL);

    const SimulationLayout& layout = sim->GetLayout();
    // Nodes per grid cell and direction; it divides the cell size below, hence at least 1.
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
    // With 2 nodes per cell, a cutter 5 cells wide and 100 columns, the range is 2 * 3 + 1 = 7 to
    // 100 - 6 - 2 = 92.
    int firstJ = s * ((cy + 1) / 2) + 1, lastJ = columns - s * ((cy + 1) / 2) - 2;
    // This border method starts one whole cell earlier, s nodes: 7 becomes 5 in the example above.
    // The far end stays.
    if (method == 0) {
        firstI -= s;
        firstJ -= s;
    }
    // A cutter wide against the grid can push the range past its edges. If first then reaches
    // last, the loops simply draw nothing.
    firstI = std::max(firstI, 0);
    firstJ = std::max(firstJ, 0);
    lastI = std::min(lastI, rows - 1);
    lastJ = std::min(lastJ, columns - 1);
    limit = UsableLimit(limit);
    if (fast && lastI > firstI && lastJ > firstJ &&
        std::int64_t(lastI - firstI) * (lastJ - firstJ) * 2 >= limit) {
        // Cuts the rows first, then gives the columns what the shortened rows leave. With range 2
        // to 997 both ways, s = 1, a cutter of 1 and a limit of 20000, lastI becomes 20 - 1 = 19
        // and lastJ 588 - 2 = 586: 17 * 584 cells, 19856 triangles. The max keeps at least one
        // cell.
        const std::int64_t perRow = limit / (lastJ - firstJ);
        if (perRow < rows - 1)
            lastI = std::max<int>(firstI + 1, static_cast<int>(perRow) - s * ((cx + 1) / 2));
        const std::int64_t perColumn = limit / (2 * (lastI - firstI));
        if (perColumn < columns - 1)
            lastJ = std::max<int>(firstJ + 1, static_cast<int>(perColumn) - s * ((cy + 1) / 2) - 1);
    }
    auto node = [&](int i, int j) {
        // Offsets are counted in nodes, and s nodes make up one cell: node 10 with offset 4, cell
        // size 0.5 and s = 2 lies at 6 * 0.5 / 2 = 1.5 before the origins are subtracted.
        const double x = double(i - layout.offsetX) * layout.cellSizeX / s - layout.originX;
        const double y = double(j - layout.offsetY) * layout.cellSizeY / s - layout.originY;
        return SimulationNode{Point3D(x - origin.x, y - origin.y, sim->Get(i, j) - origin.z), i, j};
    };

    g.Begin(GL_TRIANGLES);
    for (int i = firstI; i < lastI && KeepDrawing(); ++i)
        for (int j = firstJ; j < lastJ && KeepDrawing(); ++j) {
            // Each cell reaches to i + 1 and j + 1, which is why the loops stop before lastI and
            // lastJ.
            const SimulationNode f = node(i, j), e = node(i + 1, j), gq = node(i, j + 1), h = node(i + 1, j + 1);
            const double low = std::min({f.p.z, e.p.z, gq.p.z, h.p.z});
            const double high = std::max({f.p.z, e.p.z, gq.p.z, h.p.z});
            // Distance of a diagonal's middle from the nearer of the cell's extremes. With f at 0
            // and the rest at 5, f to h gives 2.5 and e to gq gives 0, so the cut runs from e to
            // gq and the low corner gets a triangle of its own.
            auto reach = [&](double a, double b) {
                const double m = (a + b) / 2;
                return std::min(m - low, high - m);
            };
            // Split along the diagonal whose middle lies nearer the cell's
            // extremes, so that ridges and valleys keep their edges.
            if (reach(f.p.z, h.p.z) > reach(e.p.z, gq.p.z)) {
                // Both ways of splitting keep the same turning sense, so the normals point to the
                // same side whichever is taken.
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
        // True for a wall that runs along j at a fixed i, false for the opposite; fixed holds that
        // index.
        bool alongJ;
        int fixed;
        double nx, ny;
    } walls[4] = {{true, firstI, -1, 0}, {true, lastI, 1, 0}, {false, firstJ, 0, -1}, {false, lastJ, 0, 1}};
    g.Begin(GL_QUADS);
    // The walls stand on the range after any cut for a fast draw, so a shortened block is closed
    // at its cut edges too.
    for (const Wall& w : walls) {
        const int from = w.alongJ ? firstJ : firstI, to = w.alongJ ? lastJ : lastI;
        for (int k = from; k < to; ++k) {
            const SimulationNode a = w.alongJ ? node(w.fixed, k) : node(k, w.fixed);
            const SimulationNode b = w.alongJ ? node(w.fixed, k + 1) : node(k + 1, w.fixed);
            // Both ends must rise above the bottom; with one below it the quad's edges would
            // cross.
            if (a.p.z <= bottom || b.p.z <= bottom)
                continue;
            g.Normal3d(w.nx, w.ny, 0.0);
            // The whole quad takes the mark of its first node, so a wall changes colour in steps
            // while the surface blends from node to node.
            colours.For(a.i, a.j);
            Vertex(a.p);
            Vertex(Point3D(a.p.x, a.p.y, bottom));
            Vertex(Point3D(b.p.x, b.p.y, bottom));
            Vertex(b.p);
        }
    }
    g.End();
    // Left enabled, this would let later glColor calls overwrite the diffuse colour that
    // DrawZGridRendered and DrawCutter set through glMaterial.
    g.Disable(GL_COLOR_MATERIAL);
    g.ShadeModel(GL_FLAT);
    LightsOff();
}

} // namespace kx
