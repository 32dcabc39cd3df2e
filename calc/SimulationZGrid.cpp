#include "calc/SimulationZGrid.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calc/CutterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "calc/CalculationDriver.h"
#include "common/ParallelBlocks.h"
#include "common/ProgressObserver.h"
#include "common/UserInterface.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr double kLowest = std::numeric_limits<double>::lowest();
// Movement pairs stamped between two looks at progress, cancel and pause:
// at most so many keeps the reports at a bounded rate and gives every band
// enough work. A fine grid makes each pair costly: the chunk then shrinks
// until one lasts about a tenth of a second, so that the progress still
// moves, and Cancel and Pause still answer, several times a second.
constexpr std::int64_t kPairsPerChunk = 2048;
constexpr std::int64_t kFirstChunk = 16;
constexpr auto kShortChunk = std::chrono::milliseconds(50);
constexpr auto kLongChunk = std::chrono::milliseconds(200);
constexpr int kPausePollMs = 250;

int ThreadsFor(int asked)
{
    if (asked > 0)
        return asked;
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// cell = min(cell, z - cutter) over [first, end): the stamp's inner loop,
// two cells at a time; minpd and the scalar tail pick alike.
inline void LowerRow(double* row, const double* cutter, double z, int first, int end)
{
    int j = first;
#if defined(__SSE2__)
    const __m128d tip = _mm_set1_pd(z);
    for (; j + 2 <= end; j += 2) {
        const __m128d cell = _mm_loadu_pd(row + j);
        const __m128d v = _mm_sub_pd(tip, _mm_loadu_pd(cutter + j));
        _mm_storeu_pd(row + j, _mm_min_pd(cell, v));
    }
#endif
    for (; j < end; ++j) {
        const double v = z - cutter[j];
        row[j] = row[j] < v ? row[j] : v;
    }
}

// Columns per block of the step minima: a search for the columns a stamp
// must lower passes over a block whose least difference already decides it.
constexpr int kBlock = 16;
// A step (dx, dy) of a walk, each of -1, 0 or 1, as one index; the step the
// other way is 8 minus it.
constexpr int kDirections = 9;
constexpr int kNoDirection = -1;
inline int DirectionOf(int dx, int dy) { return (dx + 1) * 3 + (dy + 1); }

// Runs work(first, last) on `threads` bands of the rows [0, rowCount) at
// once, this thread among them.
template <typename Work>
void InBands(int rowCount, int threads, Work work)
{
    ForEachBlock(threads, threads, 1, [&](std::int64_t index, std::int64_t) {
        work(static_cast<int>(rowCount * index / threads), static_cast<int>(rowCount * (index + 1) / threads) - 1);
    });
}

} // namespace

// The fine rows one thread may write. Stamping takes the minimum, so the
// bands stamped apart end exactly as one serial pass would.
struct SimulationZGrid::Band {
    int first = 0;
    int last = -1;
};

// A band's scratch for the walks it stamps: the cells and tip heights of
// the walk, and per kind of neighbour before and after a stamp (none, a
// straight step, a diagonal step) the columns of each cutter row that the
// stamp must lower.
struct SimulationZGrid::Walk {
    static constexpr int kKinds = 3;
    std::vector<int> x;
    std::vector<int> y;
    std::vector<double> z;
    double dz = 0.0;
    std::vector<int> spans; // [kind before * kKinds + kind after][cutter row][first, end)
    bool found[kKinds * kKinds] = {};

    // The cells from (a, b) to (a2, b2) and their tip heights: the longer
    // index difference steps every time (X when both are equal), the other
    // as the line nears its next cell; Z advances by equal steps.
    void Trace(int a, int b, double z1, int a2, int b2, double z2)
    {
        const int dx = std::abs(a2 - a);
        const int dy = std::abs(b2 - b);
        const int sx = a2 > a ? 1 : -1;
        const int sy = b2 > b ? 1 : -1;
        const bool alongX = dx >= dy;
        const int longer = alongX ? dx : dy;
        const int shorter = alongX ? dy : dx;
        dz = longer > 0 ? (z2 - z1) / longer : 0.0;
        const std::size_t count = static_cast<std::size_t>(longer) + 1;
        x.resize(count);
        y.resize(count);
        z.resize(count);
        std::int64_t error = 0;
        int cx = a;
        int cy = b;
        double cz = z1;
        for (std::size_t step = 0;; ++step) {
            x[step] = cx;
            y[step] = cy;
            z[step] = cz;
            if (step + 1 == count)
                break;
            cz += dz;
            error += 2 * static_cast<std::int64_t>(shorter);
            if (alongX) {
                cx += sx;
                if (error > longer) {
                    cy += sy;
                    error -= 2 * static_cast<std::int64_t>(longer);
                }
            } else {
                cy += sy;
                if (error > longer) {
                    cx += sx;
                    error -= 2 * static_cast<std::int64_t>(longer);
                }
            }
        }
    }
};

// One consecutive pair of movements as fine cells and how it cuts.
struct SimulationZGrid::Pair {
    enum Kind : int { kSkip, kPlunge, kFlat, kLine };
    int a, b, a2, b2;
    double z1, z2;
    Kind kind;
};

SimulationZGrid::SimulationZGrid(Operation_Base* owner)
    : owner(owner)
{
}

SimulationZGrid::~SimulationZGrid() = default;

void SimulationZGrid::SetModified(bool modified)
{
    Free();
    needsRecalculation = modified;
    removedMapChanged = modified;
    restMapChanged = modified;
    if (modified) {
        firstTriangleMarks.Free();
        secondTriangleMarks.Free();
    }
}

bool SimulationZGrid::Init(int xCount, int yCount, int s, OperationZGrid* comparison)
{
    auto* operation = dynamic_cast<Operation*>(owner);
    if (!operation || xCount <= 0 || yCount <= 0 || s <= 0)
        return false;
    Part* part = operation->GetPart();
    IProgressObserver* observer = operation->GetProgressObserver();
    if (observer) {
        observer->Begin(kProgressSimulation, true);
        observer->SetOperationMessage(kMessageSimulation, operation);
    }
    int borders[4];
    operation->GetAmbientCells(&borders[0], &borders[1], &borders[2], &borders[3], true);
    int cx = 0;
    int cy = 0;
    operation->GetCutterGridSize(&cx, &cy);

    SimulationLayout next;
    next.subSampling = s;
    next.cellSizeX = operation->GetGridDistanceX();
    next.cellSizeY = operation->GetGridDistanceY();
    next.offsetX = s * ((cx + 1) / 2);
    next.offsetY = s * ((cy + 1) / 2);
    operation->GetPolarGridShift(&next.originX, &next.originY);
    const std::int64_t cellsX = static_cast<std::int64_t>(xCount) * s;
    const std::int64_t cellsY = static_cast<std::int64_t>(yCount) * s;
    if (cellsX > std::numeric_limits<int>::max() || cellsY > std::numeric_limits<int>::max())
        return false;
    next.cellsX = static_cast<int>(cellsX);
    next.cellsY = static_cast<int>(cellsY);
    next.top = operation->GetSegmentTopZ();
    next.clearance = operation->GetSafeHeight();

    // The stamp leaves out the skin: the simulation cuts with the bare cutter.
    const double skin = operation->GetRoughingSkin();
    int stampX = cx - static_cast<int>(2.0 * skin / next.cellSizeX + 1e-4);
    int stampY = cy - static_cast<int>(2.0 * skin / next.cellSizeY + 1e-4);
    if (stampX % 2 == 0)
        ++stampX;
    if (stampY % 2 == 0)
        ++stampY;

    // The fine grid, its two mark maps and the stamp must fit before any of
    // them is allocated.
    const std::uint64_t estimate = static_cast<std::uint64_t>(cellsX) * static_cast<std::uint64_t>(cellsY) *
                                   (sizeof(double) + 2 * sizeof(std::uint8_t));
    KxProject* project = part ? part->GetProject() : nullptr;
    if (project && !ConfirmZGridMemory(estimate, project->AskMemorySwap(), project->AskMemoryShortage()))
        return false;

    layout = next;
    comparisonGrid = comparison;
    if (!CreateCells())
        return false;
    cutterGrid = std::make_unique<CutterZGrid>(operation);
    if (cutterGrid->Build(stampX * s, stampY * s, false) != 0 || !PrepareCutter()) {
        cutterGrid.reset();
        Free();
        return false;
    }
    return true;
}

bool SimulationZGrid::SetUp(const SimulationLayout& newLayout, const CutterShape& shape)
{
    layout = newLayout;
    if (!CreateCells())
        return false;
    // The stamp spans the cutter's diameter on the fine cells.
    const double fineX = layout.cellSizeX / layout.subSampling;
    const double fineY = layout.cellSizeY / layout.subSampling;
    const int rows = static_cast<int>(std::ceil(shape.diameter / fineX)) | 1;
    const int columns = static_cast<int>(std::ceil(shape.diameter / fineY)) | 1;
    cutterGrid = std::make_unique<CutterZGrid>(nullptr);
    if (cutterGrid->BuildShape(rows, columns, fineX, fineY, shape, false) != 0 || !PrepareCutter()) {
        cutterGrid.reset();
        Free();
        return false;
    }
    return true;
}

bool SimulationZGrid::PrepareCutter()
{
    cutterCellsX = cutterGrid->GetRowCount();
    cutterCellsY = cutterGrid->GetColumnCount();
    cutterCentreX = cutterCellsX / 2;
    cutterCentreY = cutterCellsY / 2;
    cutterSpan.reset(new (std::nothrow) int[2 * static_cast<std::size_t>(cutterCellsX)]);
    if (!cutterSpan)
        return false;
    for (int i = 0; i < cutterCellsX; ++i) {
        const double* row = cutterGrid->Row(i);
        int first = 0;
        int end = cutterCellsY;
        while (first < end && row[first] == kLowest)
            ++first;
        while (end > first && row[end - 1] == kLowest)
            --end;
        cutterSpan[2 * i] = first;
        cutterSpan[2 * i + 1] = end;
    }
    blocksPerRow = (cutterCellsY + kBlock - 1) / kBlock;
    cutterMagnitude = 0.0;
    try {
        stepMinima.assign(static_cast<std::size_t>(kDirections) * cutterCellsX * blocksPerRow,
                          std::numeric_limits<double>::infinity());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < cutterCellsX; ++i)
        for (int j = 0; j < cutterCellsY; ++j)
            if (cutterGrid->Row(i)[j] != kLowest)
                cutterMagnitude = std::max(cutterMagnitude, std::fabs(cutterGrid->Row(i)[j]));
    for (int direction = 0; direction < kDirections; ++direction) {
        if (direction == DirectionOf(0, 0))
            continue;
        for (int i = 0; i < cutterCellsX; ++i) {
            double* minima = &stepMinima[(static_cast<std::size_t>(direction) * cutterCellsX + i) * blocksPerRow];
            for (int j = 0; j < cutterCellsY; ++j) {
                double& m = minima[j / kBlock];
                m = std::min(m, StepDifference(direction, i, j));
            }
        }
    }
    return true;
}

double SimulationZGrid::StepDifference(int direction, int i, int j) const
{
    const double c = cutterGrid->Row(i)[j];
    // A cell the cutter does not reach needs no stamp at all.
    if (c == kLowest)
        return std::numeric_limits<double>::infinity();
    const int ni = i + direction / 3 - 1;
    const int nj = j + direction % 3 - 1;
    if (ni < 0 || nj < 0 || ni >= cutterCellsX || nj >= cutterCellsY)
        return -std::numeric_limits<double>::infinity();
    return cutterGrid->Row(ni)[nj] - c;
}

namespace {

// A fine cell index of a position, held where the int range has room for
// the offsets added to it: such a cell lies far outside every grid.
int CellIndex(double cells, int offset)
{
    constexpr double kFar = 1 << 30;
    const double cell = std::floor(cells);
    return static_cast<int>(cell >= -kFar ? std::min(cell, kFar) : -kFar) + offset;
}

} // namespace

void SimulationZGrid::GetMoveCell(double x, double y, double z, int& cellX, int& cellY, double& cellZ) const
{
    cellX = CellIndex((layout.originX + x) / layout.cellSizeX * layout.subSampling, layout.offsetX);
    cellY = CellIndex((layout.originY + y) / layout.cellSizeY * layout.subSampling, layout.offsetY);
    cellZ = z;
}

bool SimulationZGrid::ClipToReach(double& x1, double& y1, double& z1, double& x2, double& y2, double& z2) const
{
    // Beyond any machine, or no number: a movement of a damaged toolpath.
    constexpr double kBeyond = 1e15;
    for (const double v : {x1, y1, z1, x2, y2, z2})
        if (!(std::fabs(v) <= kBeyond))
            return false;
    // The positions whose cells a stamp can still reach the grid from, with
    // a cell to spare on each side.
    const auto position = [](int cell, int offset, double origin, double size, int subSampling) {
        return static_cast<double>(cell - offset) * size / subSampling - origin;
    };
    const double xLow = position(-cutterCellsX - 2, layout.offsetX, layout.originX, layout.cellSizeX, layout.subSampling);
    const double xHigh =
        position(rowCount + cutterCellsX + 2, layout.offsetX, layout.originX, layout.cellSizeX, layout.subSampling);
    const double yLow = position(-cutterCellsY - 2, layout.offsetY, layout.originY, layout.cellSizeY, layout.subSampling);
    const double yHigh =
        position(columnCount + cutterCellsY + 2, layout.offsetY, layout.originY, layout.cellSizeY, layout.subSampling);
    if (x1 >= xLow && x1 <= xHigh && y1 >= yLow && y1 <= yHigh && x2 >= xLow && x2 <= xHigh && y2 >= yLow &&
        y2 <= yHigh)
        return true;
    // The part of the line within the box (parameters t0 to t1).
    const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    double t0 = 0.0, t1 = 1.0;
    const auto within = [&](double p, double q) {
        if (p == 0.0)
            return q >= 0.0;
        const double r = q / p;
        if (p < 0.0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!within(-dx, x1 - xLow) || !within(dx, xHigh - x1) || !within(-dy, y1 - yLow) || !within(dy, yHigh - y1))
        return false;
    const double startX = x1, startY = y1, startZ = z1;
    if (t1 < 1.0) {
        x2 = startX + t1 * dx;
        y2 = startY + t1 * dy;
        z2 = startZ + t1 * dz;
    }
    if (t0 > 0.0) {
        x1 = startX + t0 * dx;
        y1 = startY + t0 * dy;
        z1 = startZ + t0 * dz;
    }
    return true;
}

void SimulationZGrid::StampCutter(const Band& band, int cx0, int cy0, double z, bool crossOnly)
{
    const int x0 = cx0 - cutterCentreX;
    const int y0 = cy0 - cutterCentreY;
    const int iFirst = std::max(0, std::max(band.first, 0) - x0);
    const int iEnd = std::min(cutterCellsX, std::min(band.last, rowCount - 1) - x0 + 1);
    if (iFirst >= iEnd)
        return;
    if (crossOnly) {
        // The centre column, then the centre row.
        const int y = cy0;
        if (y >= 0 && y < columnCount) {
            for (int i = iFirst; i < iEnd; ++i) {
                const double c = cutterGrid->Row(i)[cutterCentreY];
                double& cell = rows[x0 + i][y];
                cell = std::min(cell, z - c);
            }
        }
        if (cutterCentreX < iFirst || cutterCentreX >= iEnd)
            return;
        const double* c = cutterGrid->Row(cutterCentreX);
        double* row = rows[cx0];
        const int jFirst = std::max(0, -y0);
        const int jEnd = std::min(cutterCellsY, columnCount - y0);
        for (int j = jFirst; j < jEnd; ++j)
            row[y0 + j] = std::min(row[y0 + j], z - c[j]);
        return;
    }
    StampWithin(band, cutterSpan.get(), cx0, cy0, z);
}

void SimulationZGrid::StampWithin(const Band& band, const int* spans, int cx0, int cy0, double z)
{
    const int x0 = cx0 - cutterCentreX;
    const int y0 = cy0 - cutterCentreY;
    const int iFirst = std::max(0, std::max(band.first, 0) - x0);
    const int iEnd = std::min(cutterCellsX, std::min(band.last, rowCount - 1) - x0 + 1);
    for (int i = iFirst; i < iEnd; ++i) {
        const int jFirst = std::max(spans[2 * i], -y0);
        const int jEnd = std::min(spans[2 * i + 1], columnCount - y0);
        if (jFirst < jEnd)
            LowerRow(rows[x0 + i] + y0, cutterGrid->Row(i), z, jFirst, jEnd);
    }
}

void SimulationZGrid::FindSpans(int* spans, int rowFirst, int rowEnd, int before, double beforeRise, int after,
                                double afterRise) const
{
    // StepDifference, with the steps taken apart once.
    const int beforeX = before / 3 - 1;
    const int beforeY = before % 3 - 1;
    const int afterX = after / 3 - 1;
    const int afterY = after % 3 - 1;
    const auto higherBy = [&](int i, int j, double c, int dx, int dy, double rise) {
        const int ni = i + dx;
        const int nj = j + dy;
        return ni >= 0 && nj >= 0 && ni < cutterCellsX && nj < cutterCellsY && cutterGrid->Row(ni)[nj] - c >= rise;
    };
    const auto covered = [&](int i, int j) {
        const double c = cutterGrid->Row(i)[j];
        return c == kLowest || (before != kNoDirection && higherBy(i, j, c, beforeX, beforeY, beforeRise)) ||
               (after != kNoDirection && higherBy(i, j, c, afterX, afterY, afterRise));
    };
    const auto blockCovered = [&](int i, int block) {
        const auto least = [&](int direction) {
            return stepMinima[(static_cast<std::size_t>(direction) * cutterCellsX + i) * blocksPerRow + block];
        };
        return (before != kNoDirection && least(before) >= beforeRise) ||
               (after != kNoDirection && least(after) >= afterRise);
    };
    for (int i = rowFirst; i < rowEnd; ++i) {
        int first = cutterSpan[2 * i];
        int end = cutterSpan[2 * i + 1];
        while (first < end) {
            const int blockEnd = std::min(end, (first / kBlock + 1) * kBlock);
            if (!blockCovered(i, first / kBlock)) {
                while (first < blockEnd && covered(i, first))
                    ++first;
                if (first < blockEnd)
                    break;
            }
            first = blockEnd;
        }
        while (end > first) {
            const int blockFirst = std::max(first, (end - 1) / kBlock * kBlock);
            if (!blockCovered(i, (end - 1) / kBlock)) {
                while (end > blockFirst && covered(i, end - 1))
                    --end;
                if (end > blockFirst)
                    break;
            }
            end = blockFirst;
        }
        spans[2 * i] = first;
        spans[2 * i + 1] = end;
    }
}

void SimulationZGrid::StampLine(const Band& band, Walk& walk, int a, int b, double z1, int a2, int b2, double z2,
                                bool crossOnly)
{
    // The cutter rows that can reach the band anywhere on the walk.
    const int rowFirst = std::max(0, std::max(band.first, 0) - std::max(a, a2) + cutterCentreX);
    const int rowEnd = std::min(cutterCellsX, std::min(band.last, rowCount - 1) - std::min(a, a2) + cutterCentreX + 1);
    if (rowFirst >= rowEnd)
        return;
    walk.Trace(a, b, z1, a2, b2, z2);
    // The cells a stamp can reach.
    const int reachLow = band.first - cutterCellsX;
    const int reachHigh = band.last + cutterCellsX;
    const std::size_t count = walk.x.size();
    if (crossOnly || !std::isfinite(walk.dz) || count < 2) {
        for (std::size_t step = 0; step < count; ++step)
            if (walk.x[step] >= reachLow && walk.x[step] <= reachHigh)
                StampCutter(band, walk.x[step], walk.y[step], walk.z[step], crossOnly);
        return;
    }
    // Stamping takes the least height, so a stamp may leave out every cell
    // that its neighbour on the walk lowers at least as far: the one a step
    // back (ties go to the earlier stamp) or the one a step on (only where
    // strictly lower, so that one of the lowest stamps always stays). The
    // neighbour's tip stands dz lower or higher; the margin outweighs every
    // rounding of the heights and differences, so that a cell is left out
    // only where the exact values order the stamps.
    const double margin = 1e-12 * (1.0 + std::fabs(z1) + std::fabs(z2) + cutterMagnitude);
    const int sx = a2 > a ? 1 : -1;
    const int sy = b2 > b ? 1 : -1;
    const int straight = std::abs(a2 - a) >= std::abs(b2 - b) ? DirectionOf(sx, 0) : DirectionOf(0, sy);
    const int diagonal = DirectionOf(sx, sy);
    // Kind of the step from `from` on: 1 straight, 2 diagonal.
    const auto kindOf = [&](std::size_t from) {
        const int dx = walk.x[from + 1] - walk.x[from];
        const int dy = walk.y[from + 1] - walk.y[from];
        return dx != 0 && dy != 0 ? 2 : 1;
    };
    const std::size_t perKinds = 2 * static_cast<std::size_t>(cutterCellsX);
    walk.spans.resize(Walk::kKinds * Walk::kKinds * perKinds);
    std::fill(std::begin(walk.found), std::end(walk.found), false);
    for (std::size_t step = 0; step < count; ++step) {
        if (walk.x[step] < reachLow || walk.x[step] > reachHigh)
            continue;
        const int before = step > 0 ? kindOf(step - 1) : 0;
        const int after = step + 1 < count ? kindOf(step) : 0;
        const int kinds = before * Walk::kKinds + after;
        int* spans = walk.spans.data() + static_cast<std::size_t>(kinds) * perKinds;
        if (!walk.found[kinds]) {
            // The stamp a step back stands where this one's cutter cell
            // moved along the step lies; the one a step on, against it.
            const int back = before == 0 ? kNoDirection : before == 1 ? straight : diagonal;
            const int on = after == 0 ? kNoDirection : 8 - (after == 1 ? straight : diagonal);
            FindSpans(spans, rowFirst, rowEnd, back, -walk.dz + margin, on, walk.dz + margin);
            walk.found[kinds] = true;
        }
        StampWithin(band, spans, walk.x[step], walk.y[step], walk.z[step]);
    }
}

void SimulationZGrid::StampPair(const Band& band, Walk& walk, const Pair& p)
{
    switch (p.kind) {
    case Pair::kSkip:
        return;
    case Pair::kPlunge:
        StampCutter(band, p.a, p.b, std::min(p.z1, p.z2), false);
        return;
    case Pair::kFlat:
        StampCutter(band, p.a, p.b, p.z1, false);
        StampCutter(band, p.a2, p.b2, p.z2, false);
        StampLine(band, walk, p.a, p.b, p.z1, p.a2, p.b2, p.z2, true);
        return;
    case Pair::kLine:
        StampLine(band, walk, p.a, p.b, p.z1, p.a2, p.b2, p.z2, false);
        return;
    }
}

void SimulationZGrid::StampPairs(const Pair* pairs, std::int64_t count)
{
    const int threads = std::max(1, std::min(ThreadsFor(threadCount), rowCount / std::max(1, cutterCellsX)));
    InBands(rowCount, threads, [&](int first, int last) {
        Band band;
        band.first = first;
        band.last = last;
        Walk walk;
        for (std::int64_t k = 0; k < count; ++k)
            StampPair(band, walk, pairs[k]);
    });
}

bool SimulationZGrid::CreateCells()
{
    // Each band's thread fills its own rows: the first writes to the pages
    // of a large grid cost more than the filling.
    if (!Allocate(layout.cellsX, layout.cellsY, true, false))
        return false;
    const double top = layout.top;
    InBands(rowCount, std::max(1, std::min(ThreadsFor(threadCount), rowCount / 64)), [&](int first, int last) {
        for (int i = first; i <= last; ++i)
            std::fill(rows[i], rows[i] + columnCount, top);
    });
    return true;
}

int SimulationZGrid::Run(IProgressObserver* observer, bool animate, double from, double to)
{
    auto* operation = dynamic_cast<Operation*>(owner);
    Toolpath3D_Base* toolpath = operation ? operation->GetToolpath() : nullptr;
    int result = kCalculationDone;
    if (toolpath)
        result = Stamp(*toolpath, observer, animate, from, to);
    cutterGrid.reset();
    needsRecalculation = result != kCalculationDone;
    return result;
}

int SimulationZGrid::Stamp(const Toolpath23D_Base& toolpath, IProgressObserver* observer, bool animate,
                           double from, double to)
{
    const std::int64_t n = toolpath.GetMovementCount();
    if (n < 2 || rowCount == 0 || !cutterGrid)
        return kCalculationDone;
    auto* operation = dynamic_cast<Operation*>(owner);
    Part* part = operation ? operation->GetPart() : nullptr;
    std::vector<Pair> pairs(static_cast<std::size_t>(std::min<std::int64_t>(n - 1, kPairsPerChunk)));
    std::int64_t chunk = kFirstChunk;
    for (std::int64_t k = 1; k < n;) {
        const auto started = std::chrono::steady_clock::now();
        const std::int64_t end = std::min(n, k + chunk);
        std::int64_t count = 0;
        for (std::int64_t m = k; m < end; ++m) {
            const CUTTERMOVEMENT& p = toolpath.GetMovement(m - 1);
            const CUTTERMOVEMENT& q = toolpath.GetMovement(m);
            Pair& pair = pairs[static_cast<std::size_t>(count++)];
            double x1 = p.x, y1 = p.y, z1 = p.z, x2 = q.x, y2 = q.y, z2 = q.z;
            const bool reaches = ClipToReach(x1, y1, z1, x2, y2, z2);
            GetMoveCell(x1, y1, z1, pair.a, pair.b, pair.z1);
            GetMoveCell(x2, y2, z2, pair.a2, pair.b2, pair.z2);
            if (!reaches || (pair.z1 == layout.clearance && pair.z2 == layout.clearance))
                pair.kind = Pair::kSkip;
            else if (pair.a == pair.a2 && pair.b == pair.b2)
                pair.kind = Pair::kPlunge;
            else if (std::fabs(pair.z1 - pair.z2) <= 1e-6 && (pair.a == pair.a2 || pair.b == pair.b2))
                pair.kind = Pair::kFlat;
            else
                pair.kind = Pair::kLine;
        }
        StampPairs(pairs.data(), count);
        k = end;
        const auto took = std::chrono::steady_clock::now() - started;
        if (took < kShortChunk)
            chunk = std::min(chunk * 2, kPairsPerChunk);
        else if (took > kLongChunk)
            chunk = std::max<std::int64_t>(chunk / 2, 1);
        if (!observer)
            continue;
        // Held with its drawings shown, so that the user sees where it stands.
        if (observer->IsPaused())
            WaitWhilePaused(*observer);
        if (animate && part)
            part->ShowSimulationDrawings(false);
        const bool goOn =
            observer->SetProgress(static_cast<int>((to - from) / static_cast<double>(n) * static_cast<double>(k - 1) + from));
        if (animate && part)
            part->RestoreSimulationDrawings();
        if (!goOn) {
            Free();
            return kCalculationCancelled;
        }
    }
    return kCalculationDone;
}

void SimulationZGrid::WaitWhilePaused(IProgressObserver& observer)
{
    {
        std::lock_guard lock(pausedReading);
        standsPaused = true;
    }
    EnableMainWindow(false);
    while (observer.IsPaused())
        observer.WaitWhilePaused(std::chrono::milliseconds(kPausePollMs));
    {
        // A reader of the cells finishes before the stamping, or a cancel
        // that frees them, goes on.
        std::lock_guard lock(pausedReading);
        standsPaused = false;
    }
    EnableMainWindow(true);
}

bool SimulationZGrid::ReadWhilePaused(const std::function<void()>& read) const
{
    std::lock_guard lock(pausedReading);
    if (!standsPaused)
        return false;
    read();
    return true;
}

void SimulationZGrid::EnableMainWindow(bool running)
{
    // The user interface carries this to its own thread: windows and menus
    // belong to it, never to the worker that stamps.
    CurrentUserInterface().EnableMainWindow(running);
}

namespace {

// The signed distance from the centre of the simulated segment s0 -> s1
// (over one fine cell of length h at index i of a profile) to the comparison
// profile c, searching outwards from i; false where none is found.
template <typename SimAt, typename CmpAt>
bool NormalDistance(SimAt sim, CmpAt cmp, int i, int last, double h, double& distance)
{
    if (i >= last)
        return false;
    const double s0 = sim(i);
    const double s1 = sim(i + 1);
    const double k = (s1 - s0) / h;
    if (std::fabs(k) <= 1e-6) {
        distance = s0 - (cmp(i) + cmp(i + 1)) / 2.0;
        return true;
    }
    const double px = (i + 0.5) * h;
    const double pz = (s0 + s1) / 2.0;
    const double normalSlope = -1.0 / k;
    auto crossing = [&](int m) {
        if (m < 0 || m >= last)
            return false;
        const double c0 = cmp(m);
        const double c1 = cmp(m + 1);
        const double kc = (c1 - c0) / h;
        if (kc == normalSlope)
            return false;
        // c0 + kc (x - m h) = pz + normalSlope (x - px)
        const double x = (pz - normalSlope * px - c0 + kc * m * h) / (kc - normalSlope);
        if (!(x >= m * h && x <= (m + 1) * h))
            return false;
        const double z = pz + normalSlope * (x - px);
        const double length = std::hypot(x - px, z - pz);
        // Above the simulated surface the geometry stands over the material:
        // too much was removed.
        const bool above = z > pz + k * (x - px);
        distance = above ? -length : length;
        return true;
    };
    for (int r = 0;; ++r) {
        if (i + r >= last - 1 || i - r < 1)
            return false;
        if (crossing(i + r) || crossing(i - r))
            return true;
    }
}

// The deviation of a triangle from its two edges: the one that exists, or
// the one of smaller magnitude (the X edge's when equal).
bool Deviation(bool hasY, double y, bool hasX, double x, double& d)
{
    if (!hasY && !hasX)
        return false;
    if (hasY && hasX)
        d = std::fabs(y) < std::fabs(x) ? y : x;
    else
        d = hasY ? y : x;
    return true;
}

} // namespace

bool SimulationZGrid::NormalDistanceAlongX(const DoubleArray2D& c, int i, int j, double& distance) const
{
    const double h = layout.cellSizeX / layout.subSampling;
    return NormalDistance([&](int m) { return rows[m][j]; }, [&](int m) { return c.Get(m, j); }, i, rowCount - 1, h,
                          distance);
}

bool SimulationZGrid::NormalDistanceAlongY(const DoubleArray2D& c, int i, int j, double& distance) const
{
    const double h = layout.cellSizeY / layout.subSampling;
    return NormalDistance([&](int m) { return rows[i][m]; }, [&](int m) { return c.Get(i, m); }, j, columnCount - 1,
                          h, distance);
}

bool SimulationZGrid::Compare()
{
    auto* operation = dynamic_cast<Operation*>(owner);
    if (!operation || !comparisonGrid)
        return false;
    bool useRemoved = false;
    bool useRest = false;
    double removed = 0.0;
    double rest = 0.0;
    operation->GetSimulationToleranceRemoved(&useRemoved, &removed);
    operation->GetSimulationToleranceRest(&useRest, &rest);
    return Compare(*comparisonGrid, useRemoved, removed, useRest, rest);
}

bool SimulationZGrid::Compare(const DoubleArray2D& c, bool useRemoved, double removed, bool useRest, double rest)
{
    if (c.GetRowCount() != rowCount || c.GetColumnCount() != columnCount)
        return false;
    if (useRemoved || useRest) {
        if (!firstTriangleMarks.Create(rowCount, columnCount, 0, true) ||
            !secondTriangleMarks.Create(rowCount, columnCount, 0, true)) {
            firstTriangleMarks.Free();
            secondTriangleMarks.Free();
            return false;
        }
        auto mark = [&](ByteArray2D& marks, int i, int j, bool has, double d) {
            if (!has)
                return;
            if (d > rest)
                marks.Set(i, j, 1);
            else if (d < -removed)
                marks.Set(i, j, 2);
        };
        const int lastX = rowCount - 1;
        const int lastY = columnCount - 1;
        for (int i = 0; i < lastX; ++i) {
            for (int j = 0; j < lastY; ++j) {
                const double b = rows[i][j];
                const double cc = rows[i + 1][j];
                const double e = rows[i][j + 1];
                const double f = rows[i + 1][j + 1];
                const double lo = std::min(std::min(b, cc), std::min(e, f));
                const double hi = std::max(std::max(b, cc), std::max(e, f));
                const double g = (b + f) / 2.0;
                const double h = (cc + e) / 2.0;
                // The Y edge of row r and the X edge of column k.
                auto edges = [&](int r, int k, double& d) {
                    double y = 0.0;
                    double x = 0.0;
                    const bool hasY = NormalDistanceAlongY(c, r, j, y);
                    const bool hasX = NormalDistanceAlongX(c, i, k, x);
                    return Deviation(hasY, y, hasX, x, d);
                };
                double d1 = 0.0;
                double d2 = 0.0;
                bool has1 = false;
                bool has2 = false;
                if (std::min(hi - g, g - lo) > std::min(hi - h, h - lo)) {
                    has1 = edges(i, j, d1);
                    has2 = edges(i + 1, j + 1, d2);
                } else {
                    has1 = edges(i + 1, j, d1);
                    has2 = edges(i, j + 1, d2);
                }
                mark(firstTriangleMarks, i, j, has1, d1);
                mark(secondTriangleMarks, i, j, has2, d2);
            }
        }
    }
    removedMapChanged = false;
    restMapChanged = false;
    return true;
}

} // namespace kx
