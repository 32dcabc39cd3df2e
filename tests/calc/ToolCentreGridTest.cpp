#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "CutterOnMesh.h"
#include "ZGridReference.h"
#include "calc/CutterZGrid.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Twister.h"

namespace kx {
namespace {

constexpr double kLowest = std::numeric_limits<double>::lowest();

// A tool-centre grid for the geometry with the cutter's axis over every
// geometry column that leaves the cutter's half width inside.
struct SweepCase {
    DoubleArray2D geometry;
    CutterZGrid cutter{nullptr};
    std::vector<double> rowFloor;
    ToolCentreSweep sweep;

    void Prepare(int ox, int oy, int columnStart, int columnEnd, int threads)
    {
        sweep.geometry = &geometry;
        sweep.cutter = &cutter;
        sweep.rowFloor = rowFloor.data();
        sweep.offsetX = ox;
        sweep.offsetY = oy;
        sweep.columnStart = columnStart;
        sweep.columnEnd = columnEnd;
        sweep.threads = threads;
    }

    int GridRows() const { return geometry.GetRowCount() - 2 * sweep.offsetX; }
    int GridColumns() const { return geometry.GetColumnCount() - 2 * sweep.offsetY; }

    void Run(InterZGrid& out, double& lowest, double& highest)
    {
        ASSERT_TRUE(out.Create(GridRows(), GridColumns(), kLowest, true));
        lowest = std::numeric_limits<double>::max();
        highest = kLowest;
        ASSERT_EQ(out.Sweep(sweep, nullptr, 0, 100, lowest, highest), 0);
    }
};

// The max-plus offset written out: every cutter cell over every geometry cell.
void BruteForce(const SweepCase& s, DoubleArray2D& out)
{
    const DoubleArray2D& g = s.geometry;
    const CutterZGrid& c = s.cutter;
    const int h = c.GetRowCount() / 2;
    const int k = c.GetColumnCount() / 2;
    ASSERT_TRUE(out.Create(s.GridRows(), s.GridColumns(), kLowest, true));
    for (int R = 0; R < out.GetRowCount(); ++R) {
        for (int J = 0; J < out.GetColumnCount(); ++J) {
            const int j = J + s.sweep.offsetY;
            if (j < s.sweep.columnStart || j > s.sweep.columnEnd)
                continue;
            double best = kLowest;
            for (int a = 0; a < c.GetRowCount(); ++a) {
                const int i = R + s.sweep.offsetX + a - h;
                if (i < 0 || i >= g.GetRowCount())
                    continue;
                for (int b = 0; b < c.GetColumnCount(); ++b) {
                    const int col = j + b - k;
                    if (col < 0 || col >= g.GetColumnCount())
                        continue;
                    const double sum = c.Get(a, b) + g.Get(i, col);
                    if (sum > best)
                        best = sum;
                }
            }
            out.Set(R, J, best);
        }
    }
}

void ExpectBitIdentical(const DoubleArray2D& a, const DoubleArray2D& b, const char* what)
{
    ASSERT_EQ(a.GetRowCount(), b.GetRowCount());
    ASSERT_EQ(a.GetColumnCount(), b.GetColumnCount());
    for (int r = 0; r < a.GetRowCount(); ++r)
        for (int c = 0; c < a.GetColumnCount(); ++c)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(a.Get(r, c)), std::bit_cast<std::uint64_t>(b.Get(r, c)))
                << what << " differs at " << r << "," << c << ": " << a.Get(r, c) << " vs " << b.Get(r, c);
}

CutterShape RandomShape(std::mt19937& rng, int type)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    CutterShape s;
    s.type = type;
    s.diameter = 1.0 + 5.0 * unit(rng);
    s.tipDiameter = s.diameter * 0.6 * unit(rng);
    s.angle = 10.0 + 70.0 * unit(rng);
    s.skin = unit(rng) < 0.3 ? 0.0 : (unit(rng) - 0.4) * 0.8;
    s.multipleDiameter = unit(rng) < 0.25;
    s.shaftDiameter = s.diameter * (1.0 + unit(rng));
    s.fluteLength = 2.0 + 10.0 * unit(rng);
    s.slopeAngle = 20.0 + 60.0 * unit(rng);
    s.colletCounts = unit(rng) < 0.25;
    s.colletDiameter = s.diameter * (1.2 + unit(rng));
    s.freeLength = 5.0 + 20.0 * unit(rng);
    return s;
}

// Geometry of several kinds: rough noise, terraces at the floor level with
// exact ties, a smooth relief, and cells without material.
void FillGeometry(std::mt19937& rng, int kind, double floor, DoubleArray2D& g)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int r = 0; r < g.GetRowCount(); ++r) {
        for (int c = 0; c < g.GetColumnCount(); ++c) {
            double z = 0.0;
            switch (kind) {
            case 0:
                z = 10.0 * unit(rng) - 3.0;
                break;
            case 1:
                z = unit(rng) < 0.5 ? floor : std::floor(4.0 * unit(rng)) * 0.5 + floor;
                break;
            case 2:
                z = 3.0 * std::sin(r * 0.21) * std::cos(c * 0.17) + 0.01 * unit(rng);
                break;
            default:
                z = unit(rng) < 0.1 ? kLowest : (unit(rng) < 0.4 ? floor : 5.0 * unit(rng));
                break;
            }
            g.Set(r, c, z);
        }
    }
}

// Case n: a random cutter of type n % 6 on cells of random sizes (cr rows,
// cc columns) over random geometry of kind n / 6 % 4 with at least `least`
// rows and columns, the floor at -1.
void RandomCase(std::mt19937& rng, int n, int least, bool edgeDistances, SweepCase& s, int& cr, int& cc)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const CutterShape shape = RandomShape(rng, n % 6);
    const double cellX = 0.15 + 0.3 * unit(rng);
    const double cellY = n % 4 == 0 ? cellX : 0.15 + 0.3 * unit(rng);
    const double width = std::max(shape.diameter, shape.colletCounts ? shape.colletDiameter : 0.0);
    cr = 2 * static_cast<int>(width / cellX / 2) + 1;
    cc = 2 * static_cast<int>(width / cellY / 2) + 1;
    ASSERT_EQ(s.cutter.BuildShape(cr, cc, cellX, cellY, shape, edgeDistances), 0);
    const int rows = least + static_cast<int>(40 * unit(rng));
    const int columns = least + static_cast<int>(40 * unit(rng));
    ASSERT_TRUE(s.geometry.Create(rows, columns));
    const double floor = -1.0;
    FillGeometry(rng, (n / 6) % 4, floor, s.geometry);
    s.rowFloor.assign(static_cast<std::size_t>(rows), floor);
}

TEST(ToolCentreGrid, EqualsTheBruteForceMaxPlusBitForBit)
{
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 72; ++n) {
        SCOPED_TRACE("case " + std::to_string(n));
        SweepCase s;
        const int type = n % 6;
        int cr = 0, cc = 0;
        RandomCase(rng, n, 20, n % 3 == 0 && (type == 1 || type == 2 || type == 5), s, cr, cc);
        const int columns = s.geometry.GetColumnCount();
        const int ox = (cr + 1) / 2 - static_cast<int>(3 * unit(rng));
        const int oy = (cc + 1) / 2 - static_cast<int>(3 * unit(rng));
        s.Prepare(std::max(0, ox), std::max(0, oy), std::max(0, oy), columns - 1 - std::max(0, oy), 1);
        if (s.GridRows() <= 0 || s.GridColumns() <= 0)
            continue;
        InterZGrid out(nullptr, false);
        double lowest = 0;
        double highest = 0;
        s.Run(out, lowest, highest);
        DoubleArray2D want;
        BruteForce(s, want);
        ExpectBitIdentical(out, want, "tool-centre grid");
        EXPECT_GE(highest, want.GetMinimum());
    }
}

// The sweep with cell planes written out: each tool-centre cell the
// highest, over every cutter cell over the geometry, of the lower of that
// cell's two bounds (under a pointed cutter's axis the apex's too), never
// above the highest first bound; lowest and highest over the highest first
// bound of every cutter half-row over every geometry row visited.
void BruteForceWithPlanes(const ToolCentreSweep& sweep, int rows, int columns, DoubleArray2D& out, double& lowest,
                          double& highest)
{
    const DoubleArray2D& g = *sweep.geometry;
    const CutterZGrid& c = *sweep.cutter;
    const CellPlane* planes = sweep.planes;
    const int h = c.GetRowCount() / 2;
    const int k = c.GetColumnCount() / 2;
    const double halfX = c.GetCellX() / 2.0, halfY = c.GetCellY() / 2.0;
    ASSERT_TRUE(out.Create(rows, columns, kLowest, true));
    lowest = std::numeric_limits<double>::max();
    highest = kLowest;
    for (int j = sweep.columnStart; j <= sweep.columnEnd; ++j) {
        const int J = j - sweep.offsetY;
        if (J < 0 || J >= out.GetColumnCount())
            continue;
        for (int i = 0; i < g.GetRowCount(); ++i)
            for (int hr = 0; hr <= h; ++hr) {
                // Cells the cutter misses take no part, but for the centre
                // column's.
                double v = c.Get(hr, k) + g.Get(i, j);
                for (int b = 0; b < c.GetColumnCount(); ++b)
                    if (j + b - k >= 0 && j + b - k < g.GetColumnCount() && c.Get(hr, b) != kLowest)
                        v = std::max(v, c.Get(hr, b) + g.Get(i, j + b - k));
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
        for (int R = 0; R < out.GetRowCount(); ++R) {
            double loose = kLowest;
            double height = kLowest;
            for (int a = 0; a < c.GetRowCount(); ++a) {
                const int i = R + sweep.offsetX + a - h;
                if (i < 0 || i >= g.GetRowCount())
                    continue;
                for (int b = 0; b < c.GetColumnCount(); ++b) {
                    const int col = j + b - k;
                    if (col < 0 || col >= g.GetColumnCount() || c.Get(a, b) == kLowest)
                        continue;
                    const double ground = g.Get(i, col);
                    const CellPlane& plane = planes[static_cast<std::size_t>(i) * g.GetColumnCount() + col];
                    const CutterTangent& tangent =
                        c.GetTangents()[static_cast<std::size_t>(a) * c.GetColumnCount() + b];
                    const double first = c.Get(a, b) + ground;
                    double second = TangentDemand(ground, plane, tangent);
                    if (a == h && b == k && c.GetApexSlope() > 0.0)
                        second = std::min(second, ApexDemand(ground, plane, tangent, c.GetApexSlope(), halfX, halfY));
                    loose = std::max(loose, first);
                    height = std::max(height, std::min(first, second));
                }
            }
            out.Set(R, J, loose != kLowest ? std::min(loose, height) : loose);
        }
    }
}

// Planes on seven cells in ten, the rest left flat at the cell's own height.
std::vector<CellPlane> RandomPlanes(std::mt19937& rng, int rows, int columns)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<CellPlane> planes(static_cast<std::size_t>(rows) * columns);
    for (CellPlane& p : planes)
        if (unit(rng) > 0.3)
            p = {static_cast<float>(4.0 * unit(rng) - 2.0), static_cast<float>(4.0 * unit(rng) - 2.0),
                 static_cast<float>(0.3 * unit(rng))};
    return planes;
}

// The tight sweep over s's planes on one thread and on three gives the
// brute force's grid and range bit for bit.
void ExpectSweepWithPlanesAsBruteForce(SweepCase& s)
{
    DoubleArray2D want;
    double wantLowest = 0, wantHighest = 0;
    BruteForceWithPlanes(s.sweep, s.GridRows(), s.GridColumns(), want, wantLowest, wantHighest);
    for (int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        s.sweep.threads = threads;
        InterZGrid out(nullptr, false);
        double lowest = 0, highest = 0;
        s.Run(out, lowest, highest);
        ExpectBitIdentical(out, want, "tool-centre grid with planes");
        EXPECT_EQ(lowest, wantLowest);
        EXPECT_EQ(highest, wantHighest);
    }
}

// The tight sweep passes over rows and cells that cannot raise the height
// and starts from the last sample's contact: none of that may change a bit,
// whatever the planes, the shape (apex, shaft and collet cells without a
// tangent), the footprints cut off at the geometry's edges or the threads.
// Planes at random leave the cells' maxima to decide mostly; the meshes'
// own planes below decide near the contacts.
TEST(ToolCentreGrid, PlanesGiveTheLowerBoundOfEveryCellBitForBit)
{
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 36; ++n) {
        SCOPED_TRACE("case " + std::to_string(n));
        SweepCase s;
        int cr = 0, cc = 0;
        RandomCase(rng, n, 30, false, s, cr, cc);
        const int rows = s.geometry.GetRowCount(), columns = s.geometry.GetColumnCount();
        // Rises of up to two cells' slopes either way; a third of the
        // cells flat.
        const std::vector<CellPlane> planes = RandomPlanes(rng, rows, columns);
        // Offsets from none to the cutter's half width and one more: the
        // footprints of the outer tool-centre cells reach past the geometry.
        const int ox = static_cast<int>(((cr + 1) / 2 + 2) * unit(rng));
        const int oy = static_cast<int>(((cc + 1) / 2 + 2) * unit(rng));
        s.Prepare(ox, oy, oy, columns - 1 - oy, 1);
        s.sweep.planes = planes.data();
        if (s.GridRows() <= 0 || s.GridColumns() <= 0)
            continue;
        ExpectSweepWithPlanesAsBruteForce(s);
    }
}

// A column sweep keeps each axis row's bounds in slots that move to the
// front of their table every few dozen rows, and the first of a few columns
// converts the planes their footprints reach as it passes the rows: geometry
// many times taller than the table, wider than a few columns' footprints,
// the grid's outer rows reaching past the geometry's, must still give the
// lower bound of every cell bit for bit, on one thread or several.
TEST(ToolCentreGrid, TallGeometryWithPlanesGivesTheLowerBoundBitForBit)
{
    struct Case {
        int cutterCells;
        int type;
        int rows;
        int columns;
        // Cells between the geometry's edges and the grid's.
        int offset;
    };
    const Case cases[] = {
        {5, 1, 401, 37, 3}, {15, 0, 300, 61, 8}, {31, 2, 257, 90, 0}, {9, 5, 199, 23, 6}, {21, 3, 333, 45, 2},
    };
    std::mt19937 rng(20261218);
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.cutterCells << "-cell cutter over " << t.rows << " rows");
        SweepCase s;
        ASSERT_EQ(s.cutter.BuildShape(t.cutterCells, t.cutterCells, 0.2, 0.2, RandomShape(rng, t.type), false), 0);
        ASSERT_TRUE(s.geometry.Create(t.rows, t.columns));
        FillGeometry(rng, t.type % 4, -1.0, s.geometry);
        s.rowFloor.assign(static_cast<std::size_t>(t.rows), -1.0);
        const std::vector<CellPlane> planes = RandomPlanes(rng, t.rows, t.columns);
        s.Prepare(t.offset, t.offset, t.offset, t.columns - 1 - t.offset, 1);
        s.sweep.planes = planes.data();
        ExpectSweepWithPlanesAsBruteForce(s);
    }
}

// A tool-centre grid whose last sweep used `planes`, the geometry lying
// (ox, oy) cells off it, as Calculate leaves one.
class PlannedGrid : public InterZGrid {
public:
    PlannedGrid(const CellPlane* planes, int ox, int oy) : InterZGrid(nullptr, false)
    {
        usedPlanes = planes;
        geometryOffsetX = ox;
        geometryOffsetY = oy;
    }
};

// DemandAt written out: every cell of the table over the geometry in order,
// each the lower of its bounds where there are planes and tangents, the
// first of equal answers kept.
double BruteDemand(const DoubleArray2D& g, const DoubleArray2D& table, const CutterTangent* tangents,
                   const CellPlane* planes, int gr, int gc)
{
    const int h = table.GetRowCount() / 2, k = table.GetColumnCount() / 2;
    double best = kLowest;
    for (int i = -h; i <= h; ++i)
        for (int j = -k; j <= k; ++j) {
            if (gr + i < 0 || gr + i >= g.GetRowCount() || gc + j < 0 || gc + j >= g.GetColumnCount())
                continue;
            const double ground = g.Get(gr + i, gc + j);
            double value = ground + table.Get(h + i, k + j);
            if (planes != nullptr && tangents != nullptr)
                value = std::min(value, TangentDemand(ground, planes[static_cast<std::size_t>(gr + i) * g.GetColumnCount() + gc + j],
                                                      tangents[static_cast<std::size_t>(h + i) * table.GetColumnCount() + k + j]));
            if (value > best)
                best = value;
        }
    return best;
}

// The most the geometry asks of a shifted cutter at a tool-centre cell
// passes over the cells that cannot give it: not one bit may change, not
// the sign of a zero where zeros of both signs tie, with or without planes
// and tangents, the footprint cut off at the geometry's edges or not.
TEST(ToolCentreGrid, DemandAtEqualsEveryCellInOrderBitForBit)
{
    struct Case {
        const char* what;
        bool signedZeros;
        bool planes;
    };
    const Case cases[] = {{"random cutters over planes", false, true},
                          {"random cutters, first bounds alone", false, false},
                          {"zeros of both signs over flat planes", true, true},
                          {"zeros of both signs, first bounds alone", true, false}};
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Case& c : cases) {
        for (int n = 0; n < 12; ++n) {
            SCOPED_TRACE(testing::Message() << c.what << ", case " << n);
            SweepCase s;
            int cr = 0, cc = 0;
            RandomCase(rng, n, 12, false, s, cr, cc);
            DoubleArray2D& g = s.geometry;
            const int rows = g.GetRowCount(), columns = g.GetColumnCount();
            std::vector<CellPlane> planes(static_cast<std::size_t>(rows) * columns, CellPlane{0.0f, 0.0f, 0.0f});
            DoubleArray2D table;
            std::vector<CutterTangent> tangents;
            ASSERT_TRUE(s.cutter.SampleShifted(unit(rng) - 0.5, unit(rng) - 0.5, 0.25 * unit(rng), table, &tangents));
            if (c.signedZeros) {
                // Ground, cutter and tangents of zeros of either sign and
                // a few cells below: the answer is a zero, of the sign its
                // first cell in order has.
                auto zero = [&] { return unit(rng) < 0.5 ? 0.0 : -0.0; };
                for (int r = 0; r < rows; ++r)
                    for (int col = 0; col < columns; ++col)
                        g.Set(r, col, unit(rng) < 0.2 ? -unit(rng) : zero());
                for (int r = 0; r < table.GetRowCount(); ++r)
                    for (int col = 0; col < table.GetColumnCount(); ++col)
                        table.Set(r, col, zero());
                for (CutterTangent& t : tangents)
                    t = {zero(), 0.0, 0.0};
            } else {
                for (CellPlane& p : planes)
                    if (unit(rng) > 0.3)
                        p = {static_cast<float>(4.0 * unit(rng) - 2.0), static_cast<float>(4.0 * unit(rng) - 2.0),
                             static_cast<float>(0.3 * unit(rng))};
            }
            const int ox = static_cast<int>(3 * unit(rng)), oy = static_cast<int>(3 * unit(rng));
            PlannedGrid grid(c.planes ? planes.data() : nullptr, ox, oy);
            for (int r = -ox; r < rows - ox; ++r)
                for (int col = -oy; col < columns - oy; ++col) {
                    const double got = grid.DemandAt(g, table, r, col, c.planes ? tangents.data() : nullptr);
                    const double want = BruteDemand(g, table, c.planes ? tangents.data() : nullptr,
                                                    c.planes ? planes.data() : nullptr, r + ox, col + oy);
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
                        << "at " << r << "," << col << ": " << got << " vs " << want;
                }
        }
    }
}

// Cutters over 80 cells wide narrow each row's columns with the row-interval
// tree, narrower ones read every cell of it: the wide ones too must give
// the plain max-plus, and with planes the lower bound, bit for bit.
TEST(ToolCentreGrid, WideCuttersGiveTheBruteForceBitForBit)
{
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int type = 0; type < 6; ++type) {
        SCOPED_TRACE("cutter type " + std::to_string(type));
        SweepCase s;
        const CutterShape shape = RandomShape(rng, type);
        const double width = std::max(shape.diameter, shape.colletCounts ? shape.colletDiameter : 0.0);
        const double cell = width / (85.0 + 10.0 * unit(rng));
        const int cells = 2 * static_cast<int>(width / cell / 2) + 1;
        ASSERT_GT(cells, 80);
        ASSERT_EQ(s.cutter.BuildShape(cells, cells, cell, cell, shape, false), 0);
        const int size = cells + 24;
        ASSERT_TRUE(s.geometry.Create(size, size));
        FillGeometry(rng, type % 4, -1.0, s.geometry);
        s.rowFloor.assign(static_cast<std::size_t>(size), -1.0);
        const int offset = (cells + 1) / 2 - 2;
        s.Prepare(offset, offset, offset, size - 1 - offset, 2);

        InterZGrid loose(nullptr, false);
        double lowest = 0, highest = 0;
        s.Run(loose, lowest, highest);
        DoubleArray2D want;
        BruteForce(s, want);
        ExpectBitIdentical(loose, want, "tool-centre grid");

        std::vector<CellPlane> planes(static_cast<std::size_t>(size) * size);
        for (CellPlane& p : planes)
            p = {static_cast<float>(4.0 * unit(rng) - 2.0), static_cast<float>(4.0 * unit(rng) - 2.0),
                 static_cast<float>(0.3 * unit(rng))};
        s.sweep.planes = planes.data();
        InterZGrid tight(nullptr, false);
        s.Run(tight, lowest, highest);
        double wantLowest = 0, wantHighest = 0;
        BruteForceWithPlanes(s.sweep, s.GridRows(), s.GridColumns(), want, wantLowest, wantHighest);
        ExpectBitIdentical(tight, want, "tool-centre grid with planes");
        EXPECT_EQ(lowest, wantLowest);
        EXPECT_EQ(highest, wantHighest);
    }
}

TEST(ToolCentreGrid, ParallelColumnsEqualTheSerialSweep)
{
    std::mt19937 rng(77);
    for (int type = 0; type < 6; ++type) {
        SweepCase s;
        ASSERT_EQ(s.cutter.BuildShape(21, 21, 0.2, 0.2, RandomShape(rng, type), false), 0);
        ASSERT_TRUE(s.geometry.Create(120, 150));
        FillGeometry(rng, type % 4, 0.0, s.geometry);
        s.rowFloor.assign(120, 0.0);
        s.Prepare(11, 11, 11, 150 - 12, 1);
        InterZGrid serial(nullptr, false);
        double lowSerial = 0;
        double highSerial = 0;
        s.Run(serial, lowSerial, highSerial);
        s.sweep.threads = 8;
        InterZGrid parallel(nullptr, false);
        double lowParallel = 0;
        double highParallel = 0;
        s.Run(parallel, lowParallel, highParallel);
        ExpectBitIdentical(parallel, serial, "parallel sweep");
        EXPECT_EQ(lowParallel, lowSerial);
        EXPECT_EQ(highParallel, highSerial);
    }
}

TEST(ToolCentreGrid, FlatGeometryGivesTheHeightPlusTheSkin)
{
    for (int type = 0; type < 6; ++type) {
        SweepCase s;
        CutterShape shape;
        shape.type = type;
        shape.tipDiameter = 2.0;
        shape.angle = 30.0;
        shape.skin = 0.35;
        ASSERT_EQ(s.cutter.BuildShape(31, 31, 0.2, 0.2, shape, false), 0);
        ASSERT_TRUE(s.geometry.Create(60, 70, 4.25));
        s.rowFloor.assign(60, 4.25);
        s.Prepare(16, 16, 16, 70 - 17, 1);
        InterZGrid out(nullptr, false);
        double lowest = 0;
        double highest = 0;
        s.Run(out, lowest, highest);
        for (int r = 0; r < out.GetRowCount(); ++r)
            for (int c = 0; c < out.GetColumnCount(); ++c)
                ASSERT_EQ(out.Get(r, c), 4.25 + 0.35) << type << " at " << r << "," << c;
    }
}

// A ball of radius r over a sphere of radius R, the Z-grid holding the
// sphere's highest point over each cell: the tip never sits lower than the
// true contact height by more than one cell's sampling error, and never
// higher than the surface's slope over one cell.
TEST(ToolCentreGrid, BallOverSphereStaysWithinOneCellOfTheTrueContact)
{
    const double R = 10.0;
    const double r = 1.5;
    const double cell = 0.1;
    const int n = 301; // geometry cells per side, the sphere centred
    const double centre = (n - 1) / 2 * cell;
    SweepCase s;
    CutterShape ball;
    ball.type = 3;
    ball.diameter = 2 * r;
    const int cc = 31;
    ASSERT_EQ(s.cutter.BuildShape(cc, cc, cell, cell, ball, false), 0);
    ASSERT_TRUE(s.geometry.Create(n, n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Nearest point of the closed cell to the sphere's axis.
            const double x = std::clamp(centre, (i - 0.5) * cell, (i + 0.5) * cell) - centre;
            const double y = std::clamp(centre, (j - 0.5) * cell, (j + 0.5) * cell) - centre;
            const double d2 = x * x + y * y;
            s.geometry.Set(i, j, d2 < R * R ? std::sqrt(R * R - d2) : 0.0);
        }
    }
    s.rowFloor.assign(n, 0.0);
    const int o = (cc + 1) / 2;
    s.Prepare(o, o, o, n - 1 - o, 8);
    InterZGrid out(nullptr, false);
    double lowest = 0;
    double highest = 0;
    s.Run(out, lowest, highest);
    int checked = 0;
    for (int R0 = 0; R0 < out.GetRowCount(); ++R0) {
        for (int J = 0; J < out.GetColumnCount(); ++J) {
            const double x = (R0 + o) * cell - centre;
            const double y = (J + o) * cell - centre;
            const double d = std::hypot(x, y);
            const double theta = std::asin(std::min(1.0, d / (R + r)));
            if (theta > 60.0 * 3.141592653589793 / 180.0)
                continue;
            const double exact = std::sqrt((R + r) * (R + r) - d * d) - r;
            // Sampling error: the offset nearest to the contact lies within
            // half a cell diagonal; the sum falls off there with the combined
            // curvature of ball and sphere at the contact angle.
            const double c3 = std::pow(std::cos(theta), 3);
            const double halfDiagonal = cell * std::sqrt(0.5);
            const double chord = 0.5 * (1 / (r * c3) + 1 / (R * c3)) * halfDiagonal * halfDiagonal;
            const double slope = std::tan(theta);
            const double got = out.Get(R0, J);
            ASSERT_GE(got, exact - chord) << "at d = " << d;
            ASSERT_LE(got, exact + slope * cell) << "at d = " << d;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20000);
}

TEST(ToolCentreGrid, NarrowColumnsKeepTheirUncoveredCellsLowest)
{
    SweepCase s;
    CutterShape ball;
    ball.type = 3;
    ball.diameter = 1.0;
    ASSERT_EQ(s.cutter.BuildShape(5, 5, 0.25, 0.25, ball, false), 0);
    ASSERT_TRUE(s.geometry.Create(20, 20, 1.0));
    s.rowFloor.assign(20, 0.0);
    // Only geometry columns 5 .. 9 are swept.
    s.Prepare(3, 3, 5, 9, 1);
    InterZGrid out(nullptr, false);
    double lowest = 0;
    double highest = 0;
    s.Run(out, lowest, highest);
    for (int r = 0; r < out.GetRowCount(); ++r) {
        for (int c = 0; c < out.GetColumnCount(); ++c) {
            const bool swept = c + 3 >= 5 && c + 3 <= 9;
            EXPECT_EQ(out.Get(r, c) != kLowest, swept) << r << "," << c;
        }
    }
}

// Border record: widths (-X, -Y, +X, +Y), clear flags and modes.
struct BorderCase {
    const char* name;
    bool ascending;
    double widthMinusX;
    bool clearMinusX;
    int modeMinusX;
    double top;
    double wantRow0;
};

class BorderHeights : public ::testing::TestWithParam<BorderCase> {};

TEST_P(BorderHeights, EdgeCellsFollowTheSlopeAndAreNeverLowered)
{
    const BorderCase c = GetParam();
    InterZGrid grid(nullptr, false);
    ASSERT_TRUE(grid.Create(6, 5));
    for (int r = 0; r < 6; ++r)
        for (int col = 0; col < 5; ++col)
            grid.Set(r, col, c.ascending ? r : 10.0 - r);
    DoubleArray2D before;
    ASSERT_TRUE(before.Create(6, 5));
    before.CopyFrom(grid);
    ToolCentreBorder border;
    border.width[0] = c.widthMinusX;
    border.sideClear[0] = c.clearMinusX;
    border.sideMode[0] = c.modeMinusX;
    BorderTop top;
    top.top = c.top;
    grid.ApplyRectangularBorder(border, 1.0, 1.0, top);
    for (int col = 0; col < 5; ++col)
        EXPECT_DOUBLE_EQ(grid.Get(0, col), c.wantRow0) << col;
    for (int r = 1; r < 6; ++r)
        for (int col = 0; col < 5; ++col)
            EXPECT_EQ(grid.Get(r, col), before.Get(r, col)) << "only the -X edge has a border";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BorderHeights,
    ::testing::Values(BorderCase{"NoBorder", true, 0.0, true, 1, 100.0, 0.0},
                      BorderCase{"Interpolated", true, 0.25, false, 1, 100.0, 0.25},
                      BorderCase{"InterpolatedUnderTop", true, 0.25, false, 1, 0.1, 0.1},
                      BorderCase{"ClearSideTakesTheNeighbour", true, 0.25, true, 1, 100.0, 1.0},
                      BorderCase{"FullWidthKeepsTheCell", true, 0.25, false, 2, 100.0, 0.0},
                      BorderCase{"FallingEdgeNeverLowered", false, 0.25, false, 1, 100.0, 10.0},
                      BorderCase{"FallingClearEdgeNeverLowered", false, 0.25, true, 1, 100.0, 10.0}),
    [](const ::testing::TestParamInfo<BorderCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kx

namespace kx {
namespace {

// Rays that end between two cells: the end cell of a grid falling outward
// rises by the slope over the part of a cell that the area leaves out.
TEST(PolarBorder, RayEndsBetweenCellsRiseByTheSlopeOverTheRemainder)
{
    Twister layout;
    BoundingBox area;
    area.SetMinMax(0, 0, 0, 10.3, 10.3, 1);
    ASSERT_TRUE(layout.Build(0.5, 0.5, 0.0, area, area, Point2D{5.0, 5.0}, true, true, true, false, false, false));
    ASSERT_TRUE(layout.IsOffGrid());
    const int rows = layout.GetMaxLastCell() - layout.GetMinFirstCell() + 1;
    const int rays = layout.GetRayCount();
    InterZGrid grid(nullptr, false);
    ASSERT_TRUE(grid.Create(rows, rays));
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < rays; ++j)
            grid.Set(r, j, -0.1 * r);
    DoubleArray2D zGrid;
    ASSERT_TRUE(zGrid.Create(rows, rays, 0.0));
    BorderTop top;
    top.top = 100.0;
    grid.ApplyPolarBorder(layout, zGrid, 0.0, 0.5, top);
    int raised = 0;
    for (int j = 0; j < rays; ++j) {
        const int last = layout.GetLastCell(j) - layout.GetMinFirstCell();
        for (int r = 0; r < rows; ++r) {
            double want = -0.1 * r;
            const double e = layout.GetEndRemainder(j);
            if (r == last && e != 0.0 && r >= 2) {
                want += 0.1 * (-e / 0.5);
                ++raised;
            }
            EXPECT_NEAR(grid.Get(r, j), want, 1e-12) << r << "," << j;
        }
    }
    EXPECT_GT(raised, rays / 2);
}


// ---- the sweep with the cells' planes against the exact cutter

namespace tight {

// A scene in grid coordinates (cell (i, j) centred at (i, j) times the cell
// size): the triangles both the grid and the exact cutter read.
struct Scene {
    const char* name;
    void (*build)(kxtest::TriangleList&);
};

void Quad(kxtest::TriangleList& t, Point3D a, Point3D b, Point3D c, Point3D d)
{
    t.Add(a, b, c);
    t.Add(a, c, d);
}

// A box's top and sides, as a part's flat top ends at vertical walls.
void Box(kxtest::TriangleList& t, double x0, double y0, double x1, double y1, double bottom, double top)
{
    Quad(t, {x0, y0, top}, {x1, y0, top}, {x1, y1, top}, {x0, y1, top});
    Quad(t, {x0, y0, bottom}, {x1, y0, bottom}, {x1, y0, top}, {x0, y0, top});
    Quad(t, {x1, y0, bottom}, {x1, y1, bottom}, {x1, y1, top}, {x1, y0, top});
    Quad(t, {x1, y1, bottom}, {x0, y1, bottom}, {x0, y1, top}, {x1, y1, top});
    Quad(t, {x0, y1, bottom}, {x0, y0, bottom}, {x0, y0, top}, {x0, y1, top});
}

// A plane rising along both axes, off the cells' lattice.
void TiltedPlane(kxtest::TriangleList& t)
{
    auto z = [](double x, double y) { return 1.0 + 0.55 * x - 0.3 * y; };
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const double x0 = 1.37 * i - 0.3, x1 = x0 + 1.37, y0 = 1.29 * j - 0.2, y1 = y0 + 1.29;
            Quad(t, {x0, y0, z(x0, y0)}, {x1, y0, z(x1, y0)}, {x1, y1, z(x1, y1)}, {x0, y1, z(x0, y1)});
        }
}

// Rolling ground with a ridge and a box on it: every slope, an open edge and
// vertical walls.
void Relief(kxtest::TriangleList& t)
{
    auto z = [](double x, double y) {
        return 1.0 + 0.8 * std::sin(x / 0.9) * std::cos(y / 1.3) + 0.6 * std::max(0.0, 1.0 - std::fabs(x - y - 1.0));
    };
    constexpr int n = 40;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x0 = 8.0 * i / n, x1 = 8.0 * (i + 1) / n, y0 = 8.0 * j / n, y1 = 8.0 * (j + 1) / n;
            Quad(t, {x0, y0, z(x0, y0)}, {x1, y0, z(x1, y0)}, {x1, y1, z(x1, y1)}, {x0, y1, z(x0, y1)});
        }
    Box(t, 5.03, 1.21, 6.57, 2.74, 0.0, 3.1);
}

struct Tool {
    const char* name;
    CutterShape shape;
    kxtest::CutterProfile profile;
    // The median height above the exact cutter on the relief, as reached.
    double reliefMedian;
};

} // namespace tight

// Every tool-centre cell stands at or above the exact cutter, with or
// without the planes, and with them equals every cell asked alone on every
// thread count; on planar ground the planes give the exact height to within the tangents' curvature over half a cell,
// and elsewhere they never stand higher than the cell maxima alone.
TEST(ToolCentreGrid, PlanesStandAboveTheExactCutterAndCloseToIt)
{
    using namespace tight;
    const Scene scenes[] = {{"tilted plane", TiltedPlane}, {"relief", Relief}};
    const Tool tools[] = {
        {"ball 3", CutterShape{.type = 3, .diameter = 3.0, .tipDiameter = 0.0, .angle = 45.0},
         kxtest::CutterProfile::Ball(1.5), 0.015},
        {"bull-nose 4 r1", CutterShape{.type = 4, .diameter = 4.0, .tipDiameter = 2.0, .angle = 45.0},
         kxtest::CutterProfile::BullNose(2.0, 1.0), 0.017},
        {"V 60", CutterShape{.type = 1, .diameter = 4.0, .tipDiameter = 0.0, .angle = 30.0},
         kxtest::CutterProfile::Vee(2.0, 30.0), 0.003},
        {"flat 2", CutterShape{.type = 0, .diameter = 2.0, .tipDiameter = 0.0, .angle = 45.0},
         kxtest::CutterProfile::Flat(1.0), 0.04},
    };
    const double cell = 0.1;
    for (const Scene& scene : scenes) {
        kxtest::TriangleList triangles;
        scene.build(triangles);
        std::vector<kxtest::Tri> tris;
        for (const Facet& f : triangles.triangles)
            tris.push_back({{{f.vertex[0].x, f.vertex[0].y, f.vertex[0].z},
                             {f.vertex[1].x, f.vertex[1].y, f.vertex[1].z},
                             {f.vertex[2].x, f.vertex[2].y, f.vertex[2].z}}});
        ZGridLayout layout;
        layout.xCount = layout.yCount = 80;
        layout.cellSizeX = layout.cellSizeY = cell;
        layout.ambientLevel = -5.0;
        layout.lowestZ = -4.0;
        layout.partBottom = -4.0;
        layout.partTop = 10.0;
        layout.planes = true;
        OperationZGrid geometry(nullptr, 0);
        geometry.SetUp(layout);
        ASSERT_EQ(geometry.Fill(triangles, 0, 100), 0);
        ASSERT_NE(geometry.GetPlanes(), nullptr);
        for (const Tool& tool : tools) {
            SCOPED_TRACE(testing::Message() << scene.name << ", " << tool.name);
            CutterZGrid cutter(nullptr);
            const int cells = 2 * static_cast<int>(tool.shape.diameter / cell / 2 + 1) + 1;
            ASSERT_EQ(cutter.BuildShape(cells, cells, cell, cell, tool.shape, true), 0);
            const kxtest::CutterOnMesh exact(tool.profile, tris);
            const int o = cells / 2;
            std::vector<double> rowFloor(80, layout.ambientLevel);
            // The axis over the geometry columns from `offset` on; from
            // the cutter's half width on, the footprints are whole.
            auto setUp = [&](const CellPlane* planes, int threads, int offset) {
                ToolCentreSweep s;
                s.geometry = &geometry;
                s.cutter = &cutter;
                s.rowFloor = rowFloor.data();
                s.offsetX = s.offsetY = offset;
                s.columnStart = offset;
                s.columnEnd = 80 - 1 - offset;
                s.threads = threads;
                s.planes = planes;
                return s;
            };
            auto run = [&](const ToolCentreSweep& s, InterZGrid& out, double& lowest, double& highest) {
                ASSERT_TRUE(out.Create(80 - 2 * s.offsetX, 80 - 2 * s.offsetY, kLowest, true));
                lowest = std::numeric_limits<double>::max();
                highest = kLowest;
                ASSERT_EQ(out.Sweep(s, nullptr, 0, 100, lowest, highest), 0);
            };
            InterZGrid loose(nullptr, false), tight(nullptr, false);
            double lowest = 0, highest = 0;
            run(setUp(nullptr, 1, o), loose, lowest, highest);
            run(setUp(geometry.GetPlanes(), 1, o), tight, lowest, highest);
            // Passing over rows and cells that cannot raise a height and
            // starting from the last contact change no bit, on any thread
            // count, with the footprints whole or cut off at the edges.
            for (int offset : {o, 3}) {
                DoubleArray2D want;
                double wantLowest = 0, wantHighest = 0;
                BruteForceWithPlanes(setUp(geometry.GetPlanes(), 1, offset), 80 - 2 * offset, 80 - 2 * offset, want,
                                     wantLowest, wantHighest);
                for (int threads : {1, 4}) {
                    InterZGrid out(nullptr, false);
                    run(setUp(geometry.GetPlanes(), threads, offset), out, lowest, highest);
                    ExpectBitIdentical(out, want, "the sweep with planes against every cell alone");
                    EXPECT_EQ(lowest, wantLowest);
                    EXPECT_EQ(highest, wantHighest);
                }
            }
            std::vector<double> above;
            for (int r = 0; r < tight.GetRowCount(); ++r)
                for (int c = 0; c < tight.GetColumnCount(); ++c) {
                    const double x = (r + o) * cell, y = (c + o) * cell;
                    const double z = exact.TipHeight(x, y);
                    if (!std::isfinite(z))
                        continue;
                    ASSERT_GE(tight.Get(r, c), z - 1e-9) << "at " << x << "," << y;
                    ASSERT_LE(tight.Get(r, c), loose.Get(r, c)) << "at " << x << "," << y;
                    above.push_back(tight.Get(r, c) - z);
                }
            ASSERT_GT(above.size(), 1000u);
            std::sort(above.begin(), above.end());
            const double median = above[above.size() / 2];
            std::printf("%s, %s: median above %.4f, highest above %.4f\n", scene.name, tool.name, median, above.back());
            // The flat end's tangent is its flat: no closer than the cells.
            if (scene.build == TiltedPlane && tool.shape.type != 0) {
                EXPECT_LT(above.back(), 0.005);
            } else if (scene.build == Relief) {
                EXPECT_LT(median, tool.reliefMedian);
            }
        }
    }
}

} // namespace
} // namespace kx
