#include "calc/OperationZGrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "calc/CalculationDriver.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "platform/MemoryStatus.h"

namespace kx {

// What a pass over the triangles writes.
enum class RasterPass {
    // The highest ground of each cell.
    Heights,
    // The gradient of the highest triangle over each cell's centre and its
    // height there: the plane the cell's lift is taken above.
    Centres,
    // The highest ground of each cell and the most any of its ground
    // points stands above a plane of that gradient through the reference
    // height.
    HeightsAndLifts,
};

namespace {

constexpr double kEmpty = -DBL_MAX;
constexpr std::uint64_t kMegabyte = 1048576;

// Text ids of the memory questions.
constexpr unsigned kSwapQuestion = 169;
constexpr unsigned kShortageQuestion = 549;
constexpr unsigned kMemoryDetails = 30900;
constexpr unsigned kWarningCaption = 275;
constexpr unsigned kApplyToAllOperations = 523;

// Triangles fetched and rasterised per round; bounds the fetch buffer and
// sets how often progress is reported and cancel looked at.
constexpr std::int64_t kChunk = 262144;
// The fewest rows a band of the rasterisation is given.
constexpr int kRowsPerBand = 8;
// A band draws its triangles strip after strip of this many rows, by the
// row each begins in: a mesh stored along X sends triangle after triangle
// to rows a whole row of cells apart, and then almost every write missed
// the cache.
constexpr int kStripRows = 4;

// What a stored row of a fill has been set to before the bands draw into
// it: its planes, for the Centres pass, and its cells (and then its planes'
// lifts), for the heights.
constexpr std::uint8_t kPlanesSet = 1;
constexpr std::uint8_t kCellsSet = 2;

// One cell index and whether the point lies on the cell's lower boundary
// (within 1e-6 of a cell unit), where it belongs to the lower neighbour too.
struct CellOf {
    int index;
    bool onBoundary;
};

inline CellOf Locate(double v, double inv)
{
    // Far outside any grid: kept within int, where every window clamps it.
    const double u = std::clamp(v * inv + 0.5, -1e9, 1e9);
    const int t = static_cast<int>(u);
    const int index = t - (u < static_cast<double>(t));
    return {index, u - index < 1e-6};
}

// The least whole number at or above v and the greatest at or below it,
// kept within int, where every window clamps them.
inline int CeilToInt(double v)
{
    v = std::clamp(v, -1e9, 1e9);
    const int t = static_cast<int>(v);
    return t + (static_cast<double>(t) < v);
}
inline int FloorToInt(double v)
{
    v = std::clamp(v, -1e9, 1e9);
    const int t = static_cast<int>(v);
    return t - (v < static_cast<double>(t));
}

// A float at or above d by at most two float steps: a plane kept in floats
// must not pass below the ground it bounds. d moves up by at least one step
// of the float nearest it, and the conversion to the nearest float then
// takes off at most half a step; the least float covers d near zero.
// Cheaper than finding the float just above d, and without its branch,
// which a coin toss decides.
inline float RoundUp(double d)
{
    return static_cast<float>(d + std::fabs(d) * 0x1p-23 + static_cast<double>(FLT_TRUE_MIN));
}

// The height the lifts are taken above while the cells' heights are not
// known: halfway up the part, so that the floats they are kept in lose the
// least to the ground's distance from it.
inline double LiftReference(const ZGridLayout& layout)
{
    return (layout.partBottom + layout.partTop) / 2;
}

// Where along an edge from a to b the boundary at v lies. A vertex within
// rounding of a boundary can be given the cell beyond it, so the boundary
// between its cell and the next may lie just past the edge's end: the
// crossing is then that end, never a point on the edge's extension (which,
// along an edge almost level with the boundary, lands many cells away).
inline double EdgeFraction(double v, double a, double b)
{
    return std::clamp((v - a) / (b - a), 0.0, 1.0);
}

// Writes into the stored cells of one window of the grid. Every write takes
// the larger of the cell and the value, so triangles may come in any order
// and bands of rows may be written by different threads.
template <RasterPass kPass>
class Raster {
public:
    Raster(double** rows, int offset, int xMin, int xMax, int yMin, int yMax, double cellX, double cellY,
           double invX, double invY, CellPlane* planes, int planeStride, double reference)
        : rows(rows), offset(offset), xMin(xMin), xMax(xMax), yMin(yMin), yMax(yMax), cellX(cellX), cellY(cellY),
          invX(invX), invY(invY), planes(planes), planeStride(planeStride), reference(reference)
    {
    }

    void Draw(const Point3D* v) const
    {
        if constexpr (kPass == RasterPass::Centres)
            Centres(v);
        else
            Triangle(v);
    }

private:
    void Triangle(const Point3D* v) const;
    // The cell centres the triangle covers.
    void Centres(const Point3D* v) const;

    // The cells of one row of the window that a point or a run of points
    // on one X writes; no heights for a row outside the window.
    struct Row {
        double* heights;
        CellPlane* planes;
        // The points' X in half cells from the row's centres.
        double u;
    };
    // u: the points' X in half cells.
    [[gnu::always_inline]] Row RowAt(int i, double u) const
    {
        if (i < xMin || i > xMax)
            return {nullptr, nullptr, 0.0};
        Row row{rows[i + offset] + offset, nullptr, 0.0};
        if constexpr (kPass == RasterPass::HeightsAndLifts) {
            row.planes = planes + static_cast<std::size_t>(i) * static_cast<std::size_t>(planeStride);
            row.u = u - static_cast<double>(2 * i);
        }
        return row;
    }
    // v: the point's Y in half cells from the centres of column j; zr: its
    // height above the reference. Only the lifts read them.
    [[gnu::always_inline]] void Write(const Row& row, int j, double z, double v, double zr) const
    {
        if (row.heights == nullptr || j < yMin || j > yMax)
            return;
        double& cell = row.heights[j];
        cell = std::max(cell, z);
        if constexpr (kPass == RasterPass::HeightsAndLifts) {
            // The cell's height is not known yet: the lift is taken above
            // the reference until FinishCells moves it to the height.
            CellPlane& plane = row.planes[j];
            const double above = zr - plane.riseX * row.u - plane.riseY * v;
            plane.lift = std::max(plane.lift, RoundUp(above));
        }
    }
    // For the lifts, the point's Y in half cells from the centres of
    // columns j and j + dy, and its height above the reference.
    struct Offsets {
        double v, vNext, zr;
    };
    [[gnu::always_inline]] Offsets OffsetsAt(int j, int dy, double y, double z) const
    {
        if constexpr (kPass == RasterPass::HeightsAndLifts) {
            const double v = y * (2.0 * invY);
            return {v - static_cast<double>(2 * j), dy != 0 ? v - static_cast<double>(2 * (j + dy)) : 0.0,
                    z - reference};
        }
        return {};
    }
    // The point at cells j and, for dy of +1 or -1, j + dy of both rows.
    [[gnu::always_inline]] void Put(const Row& near, const Row& far, int j, int dy, double y, double z) const
    {
        const Offsets o = OffsetsAt(j, dy, y, z);
        Write(near, j, z, o.v, o.zr);
        Write(far, j, z, o.v, o.zr);
        if (dy != 0) {
            Write(near, j + dy, z, o.vNext, o.zr);
            Write(far, j + dy, z, o.vNext, o.zr);
        }
    }
    // The point (x, y, z) at cell (i, j) and, for dx / dy of +1 or -1, at
    // its neighbour(s) on that side: the nine write patterns.
    [[gnu::always_inline]] void Put(int i, int j, int dx, int dy, double x, double y, double z) const
    {
        const double u = kPass == RasterPass::HeightsAndLifts ? x * (2.0 * invX) : 0.0;
        const Row near = RowAt(i, u);
        if (dx == 0) {
            const Offsets o = OffsetsAt(j, dy, y, z);
            Write(near, j, z, o.v, o.zr);
            if (dy != 0)
                Write(near, j + dy, z, o.vNext, o.zr);
            return;
        }
        Put(near, RowAt(i + dx, u), j, dy, y, z);
    }
    int ClampX(int i) const { return std::clamp(i, xMin - 1, xMax + 1); }
    int ClampY(int j) const { return std::clamp(j, yMin - 1, yMax + 1); }

    void VerticalLine(double x, int l, const Point3D& a0, const Point3D& a1, const Point3D& b0, const Point3D& b1,
                      int side) const;
    void HorizontalLine(double y, int m, const Point3D& from, const Point3D& a, const Point3D& b, int side) const;

    double** rows;
    int offset;
    int xMin, xMax, yMin, yMax;
    double cellX, cellY, invX, invY;
    CellPlane* planes;
    int planeStride;
    double reference;
};

// The vertical cell boundary x, between cells l and l + side, crossed by
// the long edge a0-a1 and the short edge b0-b1: both crossings and the cell
// corners on the line between them.
template <RasterPass kPass>
void Raster<kPass>::VerticalLine(double x, int l, const Point3D& a0, const Point3D& a1, const Point3D& b0,
                          const Point3D& b1, int side) const
{
    // Every point of the line goes to both rows.
    const double u = kPass == RasterPass::HeightsAndLifts ? x * (2.0 * invX) : 0.0;
    const Row near = RowAt(l, u);
    const Row far = RowAt(l + side, u);
    if (near.heights == nullptr && far.heights == nullptr)
        return;

    const double ta = EdgeFraction(x, a0.x, a1.x);
    const double yLong = a0.y + ta * (a1.y - a0.y);
    const double zLong = a0.z + ta * (a1.z - a0.z);
    const double tb = EdgeFraction(x, b0.x, b1.x);
    const double yShort = b0.y + tb * (b1.y - b0.y);
    const double zShort = b0.z + tb * (b1.z - b0.z);

    const CellOf cLong = Locate(yLong, invY);
    const CellOf cShort = Locate(yShort, invY);
    Put(near, far, cLong.index, cLong.onBoundary ? -1 : 0, yLong, zLong);
    Put(near, far, cShort.index, cShort.onBoundary ? -1 : 0, yShort, zShort);

    const int mShort = ClampY(cShort.index);
    const int mLong = ClampY(cLong.index);
    if (mShort == mLong)
        return;
    const double slope = (zLong - zShort) / (yLong - yShort);
    if (mShort < mLong) {
        for (int m = mShort; m < mLong; ++m) {
            const double y = (m + 0.5) * cellY;
            Put(near, far, m, 1, y, zShort + (y - yShort) * slope);
        }
    } else {
        for (int m = mShort; m > mLong; --m) {
            const double y = (m - 0.5) * cellY;
            Put(near, far, m, -1, y, zShort + (y - yShort) * slope);
        }
    }
}

// The horizontal cell boundary y, between cells m and m + side, crossed by
// the two edges from the vertex `from` to a and to b.
template <RasterPass kPass>
void Raster<kPass>::HorizontalLine(double y, int m, const Point3D& from, const Point3D& a, const Point3D& b,
                            int side) const
{
    for (const Point3D* to : {&a, &b}) {
        const double t = EdgeFraction(y, from.y, to->y);
        const double x = from.x + t * (to->x - from.x);
        const double z = from.z + t * (to->z - from.z);
        const CellOf c = Locate(x, invX);
        Put(c.index, m, c.onBoundary ? -1 : 0, side, x, y, z);
    }
}

template <RasterPass kPass>
void Raster<kPass>::Triangle(const Point3D* v) const
{
    // Order by X: first (lowest), middle, last; ties keep the earlier vertex
    // as the lowest and take the later one as the highest.
    int first = 0;
    int last = 0;
    int bottom = 0;
    int top = 0;
    for (int k = 1; k < 3; ++k) {
        if (v[k].x < v[first].x)
            first = k;
        if (v[k].x >= v[last].x)
            last = k;
        if (v[k].y < v[bottom].y)
            bottom = k;
        if (v[k].y >= v[top].y)
            top = k;
    }
    const int middle = 3 - first - last;
    const int yMiddle = 3 - bottom - top;

    CellOf cx[3];
    CellOf cy[3];
    for (int k = 0; k < 3; ++k) {
        cx[k] = Locate(v[k].x, invX);
        cy[k] = Locate(v[k].y, invY);
    }

    // Every vertex at its own cell with its own height; a vertex on a cell
    // boundary also reaches the neighbour(s) below it.
    for (int k = 0; k < 3; ++k)
        Put(cx[k].index, cy[k].index, cx[k].onBoundary ? -1 : 0, cy[k].onBoundary ? -1 : 0, v[k].x, v[k].y, v[k].z);

    const Point3D& pf = v[first];
    const Point3D& pm = v[middle];
    const Point3D& pl = v[last];
    for (int l = ClampX(cx[first].index), end = ClampX(cx[middle].index); l < end; ++l)
        VerticalLine((l + 0.5) * cellX, l, pf, pl, pf, pm, 1);
    for (int k = ClampX(cx[last].index), end = ClampX(cx[middle].index); k > end; --k)
        VerticalLine((k - 0.5) * cellX, k, pf, pl, pm, pl, -1);

    const Point3D& pb = v[bottom];
    const Point3D& pc = v[yMiddle];
    const Point3D& pt = v[top];
    for (int m = ClampY(cy[bottom].index), end = ClampY(cy[yMiddle].index); m < end; ++m)
        HorizontalLine((m + 0.5) * cellY, m, pb, pt, pc, 1);
    for (int m = ClampY(cy[top].index), end = ClampY(cy[yMiddle].index); m > end; --m)
        HorizontalLine((m - 0.5) * cellY, m, pt, pb, pc, -1);
}

template <RasterPass kPass>
void Raster<kPass>::Centres(const Point3D* v) const
{
    const double x0 = std::min({v[0].x, v[1].x, v[2].x}), x1 = std::max({v[0].x, v[1].x, v[2].x});
    const double y0 = std::min({v[0].y, v[1].y, v[2].y}), y1 = std::max({v[0].y, v[1].y, v[2].y});
    const int i0 = std::max(xMin, CeilToInt(x0 * invX));
    const int i1 = std::min(xMax, FloorToInt(x1 * invX));
    const int j0 = std::max(yMin, CeilToInt(y0 * invY));
    const int j1 = std::min(yMax, FloorToInt(y1 * invY));
    if (i0 > i1 || j0 > j1)
        return;
    const double ax = v[1].x - v[0].x, ay = v[1].y - v[0].y, az = v[1].z - v[0].z;
    const double bx = v[2].x - v[0].x, by = v[2].y - v[0].y, bz = v[2].z - v[0].z;
    const double nz = ax * by - ay * bx;
    if (nz == 0.0)
        return;
    const double gx = -(ay * bz - az * by) / nz;
    const double gy = -(az * bx - ax * bz) / nz;
    // A wall's plane bounds nothing usefully; the cell keeps a flat plane.
    constexpr double kSteepest = 1000.0;
    if (!(std::fabs(gx) <= kSteepest && std::fabs(gy) <= kSteepest))
        return;
    const float riseX = static_cast<float>(gx * cellX / 2.0);
    const float riseY = static_cast<float>(gy * cellY / 2.0);
    // Which side of each edge a centre lies on, as the triangle's inside
    // sees it: the sign of the triangle's turn, taken into the edges'
    // directions, changes no rounding of the cross products.
    const double turn = nz > 0.0 ? 1.0 : -1.0;
    struct Edge {
        double x, y, dx, dy;
    };
    const Edge edges[3] = {{v[0].x, v[0].y, turn * (v[1].x - v[0].x), turn * (v[1].y - v[0].y)},
                           {v[1].x, v[1].y, turn * (v[2].x - v[1].x), turn * (v[2].y - v[1].y)},
                           {v[2].x, v[2].y, turn * (v[0].x - v[2].x), turn * (v[0].y - v[2].y)}};
    for (int i = i0; i <= i1; ++i) {
        const double x = i * cellX;
        double across[3];
        for (int k = 0; k < 3; ++k)
            across[k] = edges[k].dy * (x - edges[k].x);
        for (int j = j0; j <= j1; ++j) {
            const double y = j * cellY;
            if (edges[0].dx * (y - edges[0].y) - across[0] < 0.0 || edges[1].dx * (y - edges[1].y) - across[1] < 0.0 ||
                edges[2].dx * (y - edges[2].y) - across[2] < 0.0)
                continue;
            // The lift holds the height over the centre until the lifts are
            // taken; on equal heights the gentler, then the smaller
            // gradient wins, whatever order the triangles come in.
            const float z = static_cast<float>(v[0].z + gx * (x - v[0].x) + gy * (y - v[0].y));
            CellPlane& plane = planes[static_cast<std::size_t>(i) * static_cast<std::size_t>(planeStride) +
                                      static_cast<std::size_t>(j)];
            const float steep = std::fabs(riseX) + std::fabs(riseY);
            const float was = std::fabs(plane.riseX) + std::fabs(plane.riseY);
            if (z > plane.lift ||
                (z == plane.lift && (steep < was || (steep == was && std::pair(riseX, riseY) <
                                                                          std::pair(plane.riseX, plane.riseY))))) {
                plane.lift = z;
                plane.riseX = riseX;
                plane.riseY = riseY;
            }
        }
    }
}

} // namespace

// A few threads that take tasks by number until none is left; the caller
// works too and Run returns when every task has ended.
class OperationZGrid::BandWorkers {
public:
    explicit BandWorkers(int count)
    {
        for (int k = 1; k < count; ++k)
            threads.emplace_back([this] { Loop(); });
    }
    ~BandWorkers()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : threads)
            t.join();
    }
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    void Run(int count, const std::function<void(int)>& task)
    {
        if (threads.empty()) {
            for (int k = 0; k < count; ++k)
                task(k);
            return;
        }
        {
            std::lock_guard lock(mutex);
            job = &task;
            taskCount = count;
            nextTask = 0;
            busy = static_cast<int>(threads.size());
            ++generation;
        }
        wake.notify_all();
        Work();
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return busy == 0; });
        job = nullptr;
    }

private:
    // Takes tasks until none is left.
    void Work()
    {
        for (;;) {
            int k;
            const std::function<void(int)>* f;
            {
                std::lock_guard lock(mutex);
                if (nextTask >= taskCount)
                    return;
                k = nextTask++;
                f = job;
            }
            (*f)(k);
        }
    }
    void Loop()
    {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || generation != seen; });
                if (stopping)
                    return;
                seen = generation;
            }
            Work();
            {
                std::lock_guard lock(mutex);
                --busy;
            }
            done.notify_all();
        }
    }

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    const std::function<void(int)>* job = nullptr;
    int taskCount = 0;
    int nextTask = 0;
    int busy = 0;
    std::uint64_t generation = 0;
    bool stopping = false;
};

bool StrategyUsesCellPlanes(int strategy)
{
    switch (strategy) {
    case Strategy_ParallelX:
    case Strategy_ParallelY:
    case Strategy_ParallelXReverse:
    case Strategy_ParallelYReverse:
    case Strategy_BlockX:
    case Strategy_BlockY:
    case Strategy_Crosswise:
        return true;
    default:
        return false;
    }
}

bool GridsInPartFrame(const Operation& operation)
{
    const Part* part = operation.GetPart();
    return !operation.UsesStrategyAngle() && !(part != nullptr && (part->UsesRotationAxis() || part->Uses5thAxis()));
}

std::uint64_t ZGridMemoryEstimate(int xCount, int yCount, int strategy)
{
    const std::uint64_t cells = static_cast<std::uint64_t>(std::max(xCount, 0)) * static_cast<std::uint64_t>(std::max(yCount, 0));
    return cells * (strategy == 9 ? 16u : 56u + (StrategyUsesCellPlanes(strategy) ? sizeof(CellPlane) : 0u));
}

bool ConfirmZGridMemory(std::uint64_t estimate, std::atomic<bool>& askMemorySwap,
                        std::atomic<bool>& askMemoryShortage)
{
    const MemoryStatus status = QueryMemoryStatus();
    if (status.availablePhysical >= estimate)
        return true;

    const std::string details =
        FormatText(LoadStr(kMemoryDetails),
                   {static_cast<unsigned long>(estimate / kMegabyte),
                    static_cast<unsigned long>(status.availablePhysical / kMegabyte),
                    static_cast<unsigned long>(status.totalPhysical / kMegabyte),
                    static_cast<unsigned long>(status.availableSwap / kMegabyte),
                    static_cast<unsigned long>(status.totalSwap / kMegabyte)});

    std::atomic<bool>* allowing;
    std::string question;
    if (status.availablePhysical + status.availableSwap >= estimate) {
        if (!askMemorySwap || !askMemoryShortage)
            return true;
        allowing = &askMemorySwap;
        question = FormatText(LoadStr(kSwapQuestion), {details});
    } else {
        if (!askMemoryShortage)
            return true;
        allowing = &askMemoryShortage;
        const auto physicalShort = static_cast<std::int64_t>(estimate - status.availablePhysical);
        const auto virtualShort = physicalShort - static_cast<std::int64_t>(status.availableSwap);
        question = FormatText(LoadStr(kShortageQuestion),
                              {static_cast<long long>(physicalShort / static_cast<std::int64_t>(kMegabyte)),
                               static_cast<long long>(virtualShort / static_cast<std::int64_t>(kMegabyte)),
                               details});
    }
    bool ticked = false;
    const int answer = MessageBoxWithDontShowAgain(question, LoadStr(kWarningCaption),
                                                   kMsgYesNo | kMsgIconInformation, ticked,
                                                   LoadStr(kApplyToAllOperations));
    if (ticked)
        allowing->store(false);
    return answer == kButtonYes;
}

struct OperationZGrid::GridTriangle {
    // Left unset until fetched: a chunk's worth zeroed on one thread costs
    // more than fetching it on all. Only a used triangle's corners and
    // rows are read.
    GridTriangle() {}
    union {
        Point3D v[3];
    };
    int xLow;  // lowest X cell the triangle can write
    int xHigh; // highest
    bool used;
};

struct OperationZGrid::TriangleBuffer {
    MappedVector<GridTriangle> triangles;
    // It holds every triangle of the source, each at its own index.
    bool keepsAll = false;
    // Every triangle is in it already.
    bool full = false;
};

OperationZGrid::OperationZGrid(Operation_Base* owner, int variant)
    : owner(owner), variant(variant)
{
}

OperationZGrid::~OperationZGrid() = default;

void OperationZGrid::SetXWindow(int first, int last)
{
    clipXMin = first;
    clipXMax = last;
}

void OperationZGrid::SetUp(const ZGridLayout& newLayout)
{
    layout = newLayout;
    if (std::fabs(layout.partBottom) < 1e-4)
        layout.partBottom = 0.0;
    if (std::fabs(layout.partTop) < 1e-4)
        layout.partTop = 0.0;
    xCount = layout.xCount;
    yCount = layout.yCount;
    storageOffset = layout.borderRing ? 1 : 0;

    int cells[4];
    for (int k = 0; k < 4; ++k)
        cells[k] = std::max(layout.clipCells[k] * layout.subCells, 0);
    clipXMin = cells[0];
    clipYMin = cells[1];
    clipXMax = xCount - cells[2] - 1;
    clipYMax = yCount - cells[3] - 1;
    if (layout.borderRing) {
        --clipXMin;
        --clipYMin;
        ++clipXMax;
        ++clipYMax;
    }
    invCellSizeX = 1.0 / layout.cellSizeX;
    invCellSizeY = 1.0 / layout.cellSizeY;
}

bool OperationZGrid::Report(int percent)
{
    if (!observer || percent == lastReported)
        return true;
    lastReported = percent;
    return observer->SetProgress(percent);
}

void OperationZGrid::FreeCells()
{
    Free();
    DropPlanes();
}

int OperationZGrid::Fill(ZGridTriangleSource& source, double from, double to)
{
    lastReported = -1;
    const double mid = from + (to - from) * 5 / 10;
    const double late = from + (to - from) * 9 / 10;

    const int storedX = xCount + 2 * storageOffset;
    const int storedY = yCount + 2 * storageOffset;
    if (xCount < 0 || yCount < 0 || !CreateUnfilled(storedX, storedY) || !xFirst.Create(storedY, 0, true) ||
        !xLast.Create(storedY, 0, true) || !yFirst.Create(storedX, 0, true) || !yLast.Create(storedX, 0, true)) {
        FreeCells();
        return 2;
    }

    const int threads =
        std::max(threadCount > 0 ? threadCount : static_cast<int>(std::thread::hardware_concurrency()), 1);
    BandWorkers workers(threads);
    // The planes' gradients come first, so that one pass over the triangles
    // then gives both the heights and how far the ground rises above the
    // planes.
    const bool withPlanes = layout.planes && !layout.borderRing;
    try {
        // A buffer of the size the last fill left is not filled twice.
        planes.resize(withPlanes ? static_cast<std::size_t>(storedX) * static_cast<std::size_t>(storedY) : 0);
    } catch (const std::bad_alloc&) {
        FreeCells();
        return 2;
    }
    // No pass of its own sets the cells and planes to their starting
    // values: a band sets a row's as it first draws into it, on the thread
    // that goes on writing the row, and the final pass sets those of the
    // rows no band drew into.
    try {
        rowsSet.assign(static_cast<std::size_t>(storedX), 0);
    } catch (const std::bad_alloc&) {
        FreeCells();
        return 2;
    }
    int result = 0;
    const double split = withPlanes ? from + (mid - from) / 3 : from;
    // Both passes fetch into one buffer: a fresh one is zeroed by the
    // system page by page. On one thread, when it can hold every triangle
    // in no more room than the planes take, the first pass keeps them all
    // and the second draws them again without fetching; fetched in fixed
    // chunks (a source that fetches concurrently never covers the indices
    // after its own), they come in the same chunks both times. Several
    // threads fetch a chunk faster than the system gives them the larger
    // buffer's fresh pages.
    TriangleBuffer fetched;
    if (withPlanes && threads == 1 && source.CanFetchConcurrently()) {
        const std::int64_t count = source.GetTriangleCount();
        fetched.keepsAll = count > 0 && static_cast<std::uint64_t>(count) * sizeof(GridTriangle) <=
                                            static_cast<std::uint64_t>(planes.size()) * sizeof(CellPlane);
    }
    if (result == 0 && withPlanes)
        result = Rasterise(source, workers, fetched, threads, from, split, RasterPass::Centres);
    if (result == 0)
        result = Rasterise(source, workers, fetched, threads, split, mid,
                           withPlanes ? RasterPass::HeightsAndLifts : RasterPass::Heights);
    if (result == 0 && layout.borderRing)
        result = TurnOver(workers, mid, late);
    if (result == 0)
        result = FinishCells(workers, late, to);
    if (result != 0)
        return result;
    needsRecalculation = false;
    Report(static_cast<int>(to));
    return 0;
}

int OperationZGrid::ByRows(BandWorkers& workers, int count, double from, double to,
                           const std::function<void(int first, int last)>& job)
{
    // Bands of a few rows each, so that the threads stay busy to the end of
    // a round; a round is one step of the progress.
    constexpr int kRounds = 16;
    constexpr int kBandsPerRound = 64;
    const int rounds = std::max(1, std::min(kRounds, count / kBandsPerRound));
    for (int round = 0; round < rounds; ++round) {
        const int r0 = static_cast<int>(static_cast<std::int64_t>(count) * round / rounds);
        const int r1 = static_cast<int>(static_cast<std::int64_t>(count) * (round + 1) / rounds);
        const int bands = std::max(1, std::min(kBandsPerRound, r1 - r0));
        workers.Run(bands, [&](int band) {
            const int first = r0 + static_cast<int>(static_cast<std::int64_t>(r1 - r0) * band / bands);
            const int last = r0 + static_cast<int>(static_cast<std::int64_t>(r1 - r0) * (band + 1) / bands) - 1;
            if (first <= last)
                job(first, last);
        });
        if (!Report(static_cast<int>(from + (to - from) * (round + 1) / rounds))) {
            FreeCells();
            return 1;
        }
    }
    return 0;
}

void OperationZGrid::SetRow(int row, RasterPass pass)
{
    std::uint8_t& set = rowsSet[static_cast<std::size_t>(row)];
    const int stride = yCount + 2 * storageOffset;
    const std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
    const std::span<CellPlane> plane =
        planes.empty() ? std::span<CellPlane>() : std::span(planes).subspan(first, static_cast<std::size_t>(stride));
    constexpr CellPlane kUnreached{0.0f, 0.0f, -FLT_MAX};
    if (pass == RasterPass::Centres) {
        if (!(set & kPlanesSet))
            std::ranges::fill(plane, kUnreached);
        set |= kPlanesSet;
        return;
    }
    if (set & kCellsSet)
        return;
    std::fill_n(rows[row], stride, kEmpty);
    if (set & kPlanesSet) {
        // The lifts still hold the centres' heights of the Centres pass.
        for (CellPlane& p : plane)
            p.lift = -FLT_MAX;
    } else {
        std::ranges::fill(plane, kUnreached);
    }
    set = kPlanesSet | kCellsSet;
}

int OperationZGrid::Rasterise(ZGridTriangleSource& source, BandWorkers& workers,
                              TriangleBuffer& buffer, int threads, double from, double mid,
                              RasterPass pass)
{
    const std::int64_t count = source.GetTriangleCount();
    if (count <= 0)
        return 0;

    // Bands of rows: a thread writes only the rows of its band, so no two
    // threads touch one cell, and each cell still ends at the maximum of
    // every write it receives, whoever writes it.
    const int xLow = std::max(clipXMin, -storageOffset);
    const int xHigh = std::min(clipXMax, xCount - 1 + storageOffset);
    const int rowsInWindow = std::max(xHigh - xLow + 1, 0);
    const int bandCount = threads == 1 ? 1 : std::max(1, std::min(threads * 4, rowsInWindow / kRowsPerBand));
    if (bandCount == 1)
        threads = 1;

    try {
        buffer.triangles.resize(static_cast<std::size_t>(buffer.keepsAll ? count : std::min(count, kChunk)));
    } catch (const std::bad_alloc&) {
        FreeCells();
        return 2;
    }
    const bool concurrentFetch = threads > 1 && source.CanFetchConcurrently();
    const bool unturned = layout.fetchUnturned;
    // The triangles of a chunk split into contiguous parts, each sorted
    // into the bands it reaches, so that a band looks at its own triangles
    // only: a band that looked at every triangle of the chunk read the
    // whole chunk once per band.
    const int parts = threads;
    struct Share {
        int low, high; // the rows its triangles reach
        std::vector<std::vector<std::int32_t>> bands;
    };
    std::vector<Share> shares(static_cast<std::size_t>(parts));
    try {
        for (Share& share : shares)
            share.bands.resize(static_cast<std::size_t>(bandCount));
    } catch (const std::bad_alloc&) {
        FreeCells();
        return 2;
    }
    // Per band, the triangles in the order it draws them and how many
    // begin in each strip; kept from chunk to chunk.
    struct DrawOrder {
        std::vector<std::int32_t> triangles;
        std::vector<std::int32_t> starts;
    };
    std::vector<DrawOrder> orders;
    try {
        orders.resize(static_cast<std::size_t>(bandCount));
    } catch (const std::bad_alloc&) {
        FreeCells();
        return 2;
    }
    const int stride = yCount + 2 * storageOffset;
    std::atomic<bool> outOfMemory{false};

    std::int64_t index = 0;
    while (index < count) {
        const std::int64_t chunkStart = index;
        std::int64_t filled = 0;
        const std::span<GridTriangle> fetched =
            std::span(buffer.triangles).subspan(buffer.keepsAll ? static_cast<std::size_t>(chunkStart) : 0);
        auto fetchOne = [&](GridTriangle& t, std::int64_t i, int& covered) {
            Facet f;
            // A vertex that is not a number has no cell.
            t.used = source.GetGridTriangle(i, f, unturned, covered) && f.HasFiniteVertices();
            if (!t.used)
                return;
            double lo = f.vertex[0].x;
            double hi = lo;
            for (int k = 0; k < 3; ++k) {
                t.v[k] = f.vertex[k];
                lo = std::min(lo, f.vertex[k].x);
                hi = std::max(hi, f.vertex[k].x);
            }
            t.xLow = Locate(lo, invCellSizeX).index - 1;
            t.xHigh = Locate(hi, invCellSizeX).index + 1;
        };
        auto partRange = [&](int part, std::int64_t& a, std::int64_t& b) {
            a = filled * part / parts;
            b = filled * (part + 1) / parts;
        };
        // The rows the part's triangles reach.
        auto spanOf = [&](int part) {
            Share& p = shares[static_cast<std::size_t>(part)];
            p.low = xHigh + 1;
            p.high = xLow - 1;
            std::int64_t a = 0, b = 0;
            partRange(part, a, b);
            for (std::int64_t k = a; k < b; ++k) {
                const GridTriangle& t = fetched[static_cast<std::size_t>(k)];
                if (t.used) {
                    p.low = std::min(p.low, t.xLow);
                    p.high = std::max(p.high, t.xHigh);
                }
            }
        };
        if (buffer.full) {
            filled = std::min(kChunk, count - index);
            index += filled;
            workers.Run(parts, spanOf);
        } else if (concurrentFetch) {
            filled = std::min(kChunk, count - index);
            workers.Run(parts, [&](int part) {
                std::int64_t a = 0, b = 0;
                partRange(part, a, b);
                for (std::int64_t k = a; k < b; ++k) {
                    int covered = 0;
                    fetchOne(fetched[static_cast<std::size_t>(k)], chunkStart + k, covered);
                }
                spanOf(part);
            });
            index += filled;
        } else {
            while (index < count && filled < kChunk) {
                int covered = 0;
                fetchOne(fetched[static_cast<std::size_t>(filled)], index, covered);
                ++filled;
                index += 1 + std::max(covered, 0);
            }
            workers.Run(parts, spanOf);
        }

        // A mesh stored in order along X fills a chunk with triangles of a
        // few rows only: the bands share the rows this chunk writes, so that
        // every thread has some of them.
        int chunkLow = xHigh + 1, chunkHigh = xLow - 1;
        for (const Share& share : shares) {
            chunkLow = std::min(chunkLow, share.low);
            chunkHigh = std::max(chunkHigh, share.high);
        }
        chunkLow = std::max(chunkLow, xLow);
        chunkHigh = std::min(chunkHigh, xHigh);
        const int chunkRows = chunkHigh - chunkLow + 1;
        const int chunkBands = std::min(bandCount, std::max(1, chunkRows / kRowsPerBand));
        const double cellX = layout.cellSizeX;
        const double cellY = layout.cellSizeY;
        auto bandStart = [&](int band) {
            return chunkLow + static_cast<int>(static_cast<std::int64_t>(chunkRows) * band / chunkBands);
        };
        // The band of a row of the chunk: the last whose first row is at or
        // before it.
        auto bandOf = [&](int row) {
            return static_cast<int>(
                (static_cast<std::int64_t>(row - chunkLow + 1) * chunkBands - 1) / chunkRows);
        };
        if (chunkRows > 0 && chunkBands > 1) {
            workers.Run(parts, [&](int part) {
                std::vector<std::vector<std::int32_t>>& bands = shares[static_cast<std::size_t>(part)].bands;
                for (std::vector<std::int32_t>& band : bands)
                    band.clear();
                std::int64_t a = 0, b = 0;
                partRange(part, a, b);
                try {
                    for (std::int64_t k = a; k < b; ++k) {
                        const GridTriangle& t = fetched[static_cast<std::size_t>(k)];
                        if (!t.used)
                            continue;
                        const int lo = std::max(t.xLow, chunkLow);
                        const int hi = std::min(t.xHigh, chunkHigh);
                        if (lo > hi)
                            continue;
                        for (int band = bandOf(lo), last = bandOf(hi); band <= last; ++band)
                            bands[static_cast<std::size_t>(band)].push_back(static_cast<std::int32_t>(k));
                    }
                } catch (const std::bad_alloc&) {
                    outOfMemory = true;
                }
            });
            if (outOfMemory) {
                FreeCells();
                return 2;
            }
        }
        const int strips = chunkRows > 0 ? (chunkRows - 1) / kStripRows + 1 : 0;
        auto stripOf = [&](const GridTriangle& t) { return (std::max(t.xLow, chunkLow) - chunkLow) / kStripRows; };
        workers.Run(chunkRows > 0 ? chunkBands : 0, [&](int band) {
            const int b0 = bandStart(band);
            const int b1 = bandStart(band + 1) - 1;
            // The band's triangles in the order of the chunk, part after
            // part.
            auto forEach = [&](const auto& f) {
                if (chunkBands == 1) {
                    for (std::int64_t k = 0; k < filled; ++k) {
                        const GridTriangle& t = fetched[static_cast<std::size_t>(k)];
                        if (t.used && t.xHigh >= b0 && t.xLow <= b1)
                            f(static_cast<std::int32_t>(k), t);
                    }
                    return;
                }
                for (const Share& share : shares)
                    for (const std::int32_t k : share.bands[static_cast<std::size_t>(band)])
                        f(k, fetched[static_cast<std::size_t>(k)]);
            };
            // Sorted by strip, the chunk's order kept within one: every
            // cell then takes its writes in one order on any number of
            // threads, down to which of two equal values it keeps.
            DrawOrder& order = orders[static_cast<std::size_t>(band)];
            try {
                order.starts.assign(static_cast<std::size_t>(strips) + 1, 0);
                std::int32_t count = 0;
                forEach([&](std::int32_t, const GridTriangle& t) {
                    ++order.starts[static_cast<std::size_t>(stripOf(t)) + 1];
                    ++count;
                });
                order.triangles.resize(static_cast<std::size_t>(count));
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                return;
            }
            for (int s = 1; s < strips; ++s)
                order.starts[static_cast<std::size_t>(s) + 1] += order.starts[static_cast<std::size_t>(s)];
            forEach([&](std::int32_t k, const GridTriangle& t) {
                order.triangles[static_cast<std::size_t>(order.starts[static_cast<std::size_t>(stripOf(t))]++)] = k;
            });
            auto draw = [&](const auto& raster) {
                for (const std::int32_t k : order.triangles)
                    raster.Draw(fetched[static_cast<std::size_t>(k)].v);
            };
            for (int i = b0; i <= b1; ++i)
                SetRow(i + storageOffset, pass);
            switch (pass) {
            case RasterPass::Heights:
                draw(Raster<RasterPass::Heights>(rows, storageOffset, b0, b1, clipYMin, clipYMax, cellX, cellY,
                                                 invCellSizeX, invCellSizeY, nullptr, stride, 0.0));
                break;
            case RasterPass::Centres:
                draw(Raster<RasterPass::Centres>(rows, storageOffset, b0, b1, clipYMin, clipYMax, cellX, cellY,
                                                 invCellSizeX, invCellSizeY, planes.data(), stride, 0.0));
                break;
            case RasterPass::HeightsAndLifts:
                draw(Raster<RasterPass::HeightsAndLifts>(rows, storageOffset, b0, b1, clipYMin, clipYMax, cellX,
                                                         cellY, invCellSizeX, invCellSizeY, planes.data(), stride,
                                                         LiftReference(layout)));
                break;
            }
        });
        if (outOfMemory) {
            FreeCells();
            return 2;
        }

        const double done = static_cast<double>(index - 1);
        const int percent =
            static_cast<int>((mid - from) * done / static_cast<double>(std::max<std::int64_t>(count - 1, 1)) + from);
        if (!Report(percent)) {
            FreeCells();
            return 1;
        }
    }
    buffer.full = buffer.keepsAll;
    return 0;
}

int OperationZGrid::TurnOver(BandWorkers& workers, double from, double to)
{
    const int X = xCount;
    const int Y = yCount;
    // The minimum filter reads the values from before the pass: the plain
    // grid is written anew beside the ringed one, which it then replaces.
    DoubleArray2D plain;
    if (!plain.CreateUnfilled(X, Y)) {
        FreeCells();
        return 2;
    }
    const bool mirror = layout.mirrorY;
    const int result = ByRows(workers, X, from, to, [&](int first, int last) {
        for (int i = first + 1; i <= last + 1; ++i) {
            const int previous = (i == 1 && layout.centreInside) ? 1 : i - 1;
            double* out = plain.Row(i - 1);
            // A row no band drew into holds no ground: the filter takes
            // every cell beside it to empty.
            if (!(rowsSet[static_cast<std::size_t>(previous)] & rowsSet[static_cast<std::size_t>(i)] &
                  rowsSet[static_cast<std::size_t>(i + 1)] & kCellsSet)) {
                std::fill_n(out, Y, kEmpty);
                continue;
            }
            const double* before = rows[previous];
            const double* here = rows[i];
            const double* after = rows[i + 1];
            for (int j = 1; j <= Y; ++j) {
                double z = here[j];
                for (int d = -1; d <= 1; ++d)
                    z = std::min({z, before[j + d], here[j + d], after[j + d]});
                if (z != kEmpty)
                    z = layout.partTop - z + layout.partBottom;
                out[mirror ? Y - j : j - 1] = z;
            }
        }
    });
    if (result != 0)
        return result;
    Swap(plain);
    storageOffset = 0;
    // No larger than before: kept in place.
    rowsSet.assign(static_cast<std::size_t>(X), kCellsSet);
    return 0;
}

int OperationZGrid::FinishCells(BandWorkers& workers, double from, double to)
{
    return ByRows(workers, xCount, from, to, [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
            double top = layout.partTop;
            double lowest = layout.lowestZ;
            double ambient = layout.ambientLevel;
            if (layout.tiltedHeight) {
                const double x = i * layout.cellSizeX - layout.tiltOriginX;
                // A cell holds the highest ground over all of it, and the
                // tilted top rises across it: its top is at the higher side.
                const double half = layout.cellSizeX / 2.0;
                top = std::max(layout.tiltedHeight(x - half, top), layout.tiltedHeight(x + half, top));
                lowest = layout.tiltedHeight(x, lowest);
                ambient = layout.tiltedHeight(x, ambient);
            }
            const double below = layout.belowLowestIsAmbient ? ambient : lowest;
            auto settle = [&](double z) {
                if (z > top)
                    z = top;
                if (z > kEmpty && z < lowest)
                    z = below;
                if (z == kEmpty)
                    z = ambient;
                return z;
            };
            double* row = rows[i];
            if (!(rowsSet[static_cast<std::size_t>(i)] & kCellsSet)) {
                // The row no band drew into is set once, to what its empty
                // cells end at.
                std::fill_n(row, yCount, settle(kEmpty));
                if (!planes.empty())
                    std::fill_n(planes.data() + static_cast<std::size_t>(i) * yCount, yCount, CellPlane{});
                continue;
            }
            if (planes.empty()) {
                for (int j = 0; j < yCount; ++j)
                    row[j] = settle(row[j]);
                continue;
            }
            CellPlane* plane = planes.data() + static_cast<std::size_t>(i) * yCount;
            const double reference = LiftReference(layout);
            for (int j = 0; j < yCount; ++j) {
                const double z = settle(row[j]);
                // A height moved, or a cell the lifts never reached, keeps
                // only a flat plane at its height.
                if (z != row[j] || plane[j].lift == -FLT_MAX)
                    plane[j] = CellPlane{};
                else
                    plane[j].lift = RoundUp(static_cast<double>(plane[j].lift) + (reference - z));
                row[j] = z;
            }
        }
    });
}

namespace {

// The triangles of an operation's placed mesh, in grid coordinates.
class OperationFacets : public ZGridTriangleSource {
public:
    explicit OperationFacets(Operation& operation) : operation(operation) {}
    std::int64_t GetTriangleCount() override { return operation.GetNumberOfFacets(); }
    bool GetGridTriangle(std::int64_t index, Facet& triangle, bool unturned, int&) override
    {
        return operation.GetGridTriangle(index, triangle, unturned);
    }
    bool CanFetchConcurrently() const override { return operation.CanFetchConcurrently(); }

private:
    Operation& operation;
};

// The relief of a bitmap operation, in grid coordinates; a fetch continues
// the run of equal pixels the one before began.
class BitmapFacets : public ZGridTriangleSource {
public:
    explicit BitmapFacets(OperationBitmap& operation) : operation(operation) {}
    std::int64_t GetTriangleCount() override { return operation.GetFacetCount(); }
    bool GetGridTriangle(std::int64_t index, Facet& triangle, bool unturned, int& covered) override
    {
        return operation.GetFacet(index, triangle, covered, unturned);
    }

private:
    OperationBitmap& operation;
};

} // namespace

bool OperationZGrid::Init(int xCount, int yCount, double ambientLevel, double lowestZ, bool borderRing, bool tilted,
                          bool rotarySlice, double partBottom, double partTop, int subCells, bool fetchUnturned)
{
    auto* operation = dynamic_cast<Operation*>(owner);
    if (!operation)
        return false;
    const bool bitmap = owner->GetKind() == OperationKind_Bitmap;
    ZGridLayout next;
    next.xCount = xCount;
    next.yCount = yCount;
    next.ambientLevel = ambientLevel;
    next.lowestZ = lowestZ;
    next.borderRing = borderRing;
    next.partBottom = partBottom;
    next.partTop = partTop;
    next.subCells = std::max(subCells, 1);
    next.fetchUnturned = fetchUnturned;
    // The planes lie in the part's frame: not with a tilt either.
    next.planes = !bitmap && !borderRing && variant == 0 && !tilted && !rotarySlice &&
                  StrategyUsesCellPlanes(operation->GetStrategy()) && GridsInPartFrame(*operation);
    operation->GetGridClipCells(&next.clipCells[0], &next.clipCells[1], &next.clipCells[2], &next.clipCells[3],
                                fetchUnturned);
    next.cellSizeX = operation->GetGridDistanceX() / next.subCells;
    next.cellSizeY = operation->GetGridDistanceY() / next.subCells;
    next.mirrorY = !(rotarySlice || operation->UsesStrategyAngle());
    const Part* part = owner->GetPart();
    next.belowLowestIsAmbient = part && part->UsesRotationAxis();
    if (tilted && (!bitmap || operation->GetGridCalculationFlag())) {
        next.tiltedHeight = [operation](double x, double z) { return operation->TiltedHeight(x, z); };
        double originY;
        operation->GetZGridOrigin(&next.tiltOriginX, &originY, false, fetchUnturned);
    }
    SetUp(next);

    KxProject* project = part ? part->GetProject() : nullptr;
    if (!project)
        return true;
    return ConfirmZGridMemory(ZGridMemoryEstimate(xCount, yCount, operation->GetStrategy()),
                              project->AskMemorySwap(), project->AskMemoryShortage());
}

int OperationZGrid::Calculate(double from, double to, bool announce, bool announceToo)
{
    auto* operation = dynamic_cast<Operation*>(owner);
    const Part* part = owner ? owner->GetPart() : nullptr;
    if (part)
        observer = part->GetProgressObserver();
    if (observer && announce && announceToo)
        observer->SetOperationMessage(kMessageZValues, owner);
    if (!operation)
        return kCalculationFailed;
    if (auto* bitmap = dynamic_cast<OperationBitmap*>(operation))
        return bitmap->GetRelativeToPart() ? CalculateReliefOnMesh(*bitmap, from, to)
                                           : CalculateFromBitmap(*bitmap, from, to);
    OperationFacets facets(*operation);
    return Fill(facets, from, to);
}

int OperationZGrid::CalculateFromBitmap(OperationBitmap& operation, double from, double to)
{
    // The relief, not the part's mesh, bounds the heights of its cells.
    operation.GetPartZRange(&layout.partBottom, &layout.partTop);
    operation.PrepareFacets();
    BitmapFacets facets(operation);
    return Fill(facets, from, to);
}

int OperationZGrid::CalculateReliefOnMesh(OperationBitmap& operation, double from, double to)
{
    const double split = to - (to - from) / 4;
    // The mesh's cells end at the level the 3D operation gives its empty
    // cells; that value tells them apart afterwards.
    OperationZGrid mesh(owner, variant);
    ZGridLayout meshLayout = layout;
    meshLayout.ambientLevel = operation.Operation::GetAmbientLevel();
    mesh.SetUp(meshLayout);
    mesh.SetProgressObserver(observer);
    mesh.SetThreadCount(threadCount);
    OperationFacets facets(operation);
    int result = mesh.Fill(facets, from, split);
    if (result != 0) {
        FreeCells();
        return result;
    }

    // The relief alone: no turn-over, no clamp below, nothing tilted.
    ZGridLayout reliefLayout = layout;
    reliefLayout.lowestZ = kEmpty;
    reliefLayout.borderRing = false;
    reliefLayout.tiltedHeight = nullptr;
    SetUp(reliefLayout);
    result = CalculateFromBitmap(operation, split, to);
    if (result != 0)
        return result;
    const BoundingBox partBox = operation.GetPart() ? operation.GetPart()->GetPartBox() : BoundingBox();
    StandOnMesh(mesh, std::min(operation.GetZLevelWhite(), operation.GetZLevelBlack()), meshLayout.ambientLevel,
                partBox.minZ);
    return 0;
}

void OperationZGrid::StandOnMesh(const DoubleArray2D& mesh, double reliefLowest, double meshAmbient,
                                 double meshBottom)
{
    if (mesh.GetRowCount() != GetRowCount() || mesh.GetColumnCount() != GetColumnCount())
        return;
    for (int i = 0; i < GetRowCount(); ++i) {
        double* relief = rows[i];
        const double* under = mesh.Row(i);
        for (int j = 0; j < GetColumnCount(); ++j) {
            const double m = under[j];
            if (m != kEmpty && relief[j] >= reliefLowest)
                relief[j] += m == meshAmbient ? meshBottom : m;
            else
                relief[j] = m;
        }
    }
}

} // namespace kx
