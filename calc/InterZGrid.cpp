#include "calc/InterZGrid.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "calc/CutterZGrid.h"
#include "common/ProgressObserver.h"

namespace kx {

namespace {

constexpr double kLowest = std::numeric_limits<double>::lowest();

// Geometry columns handed to a thread at a time.
constexpr int kColumnBlock = 4;

// The state one thread needs to sweep its own geometry columns.
class ColumnSweeper {
public:
    ColumnSweeper(const ToolCentreSweep& sweep, DoubleArray2D& out)
        : s(sweep), out(out), cutter(*sweep.cutter)
    {
    }

    bool Prepare()
    {
        try {
            column.resize(static_cast<std::size_t>(out.GetRowCount()));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return query.BeginQueries(cutter.GetTree(), cutter.GetColumnCount() / 2);
    }

    void SweepColumn(int j)
    {
        const DoubleArray2D& g = *s.geometry;
        const int gridRows = out.GetRowCount();
        const int target = j - s.offsetY;
        if (target < 0 || target >= out.GetColumnCount())
            return;
        const int geometryRows = g.GetRowCount();
        const int geometryColumns = g.GetColumnCount();
        const int h = cutter.GetRowCount() / 2;
        const int k = cutter.GetColumnCount() / 2;
        const int cutterColumns = cutter.GetColumnCount();

        query.SetGeometryOffset(j - k);
        query.ResetClipRanges(std::max(0, k - j), std::min(cutterColumns - 1, geometryColumns - j + k - 1));
        const int leftFrom = std::max(0, j - k);
        const int rightTo = std::min(j + k, geometryColumns - 1);

        for (int r = 0; r < gridRows; ++r)
            column[static_cast<std::size_t>(r)] = out.Row(r)[target];
        double* col = column.data();

        for (int i = 0; i < geometryRows; ++i) {
            const double* row = g.Row(i);
            const double f = row[j];
            query.BeginCell(s.rowFloor[i]);
            bool leftHigher = false;
            for (int c = leftFrom; c < j && !leftHigher; ++c)
                leftHigher = row[c] > f;
            bool rightHigher = false;
            for (int c = j + 1; c <= rightTo && !rightHigher; ++c)
                rightHigher = row[c] > f;
            if (leftHigher)
                query.NarrowLeft(row, f);
            if (rightHigher)
                query.NarrowRight(row, f);

            const double* under = row + (j - k); // under[c]: geometry below cutter column c
            const int centreRow = i - s.offsetX;
            for (int hr = 0; hr <= h; ++hr) {
                const double* cut = cutter.Row(hr);
                double v = f + cut[k];
                if (leftHigher) {
                    const int last = query.LeftEnd(hr);
                    for (int c = query.LeftStart(hr); c <= last; ++c) {
                        const double sum = cut[c] + under[c];
                        if (sum > v)
                            v = sum;
                    }
                }
                if (rightHigher) {
                    const int last = query.RightEnd(hr);
                    for (int c = query.RightStart(hr); c <= last; ++c) {
                        const double sum = cut[c] + under[c];
                        if (sum > v)
                            v = sum;
                    }
                }
                const int d = h - hr;
                const int below = centreRow - d;
                const int above = centreRow + d;
                if (d != 0 && below >= 0 && below < gridRows && v > col[below])
                    col[below] = v;
                if (above >= 0 && above < gridRows && v > col[above])
                    col[above] = v;
                if (v < lowest)
                    lowest = v;
                if (v > highest)
                    highest = v;
            }
        }
        for (int r = 0; r < gridRows; ++r)
            out.Row(r)[target] = col[r];
    }

    double lowest = std::numeric_limits<double>::max();
    double highest = kLowest;

private:
    const ToolCentreSweep& s;
    DoubleArray2D& out;
    const CutterZGrid& cutter;
    RowIntervalQuery query;
    std::vector<double> column;
};

// Reports the percentage only when it changes: at most one report per
// percent, whatever the grid's size.
class ProgressReporter {
public:
    ProgressReporter(IProgressObserver* observer, double from, double to, double total)
        : observer(observer), from(from), to(to), total(total)
    {
    }

    // False when the user cancelled.
    bool Report(double done)
    {
        if (observer == nullptr)
            return true;
        const int percent = static_cast<int>(done * (to - from) / total + from);
        if (percent == last)
            return true;
        last = percent;
        return observer->SetProgress(percent);
    }

private:
    IProgressObserver* observer;
    double from;
    double to;
    double total;
    int last = std::numeric_limits<int>::min();
};

} // namespace

InterZGrid::InterZGrid(Operation* operation, bool variant)
    : operation(operation), variant(variant)
{
}

InterZGrid::~InterZGrid() = default;

int InterZGrid::Sweep(const ToolCentreSweep& sweep, IProgressObserver* observer, double progressFrom,
                      double progressTo, double& lowest, double& highest)
{
    const int columns = sweep.columnEnd - sweep.columnStart + 1;
    const int geometryRows = sweep.geometry->GetRowCount();
    const double total = std::max(1.0, static_cast<double>(columns) * geometryRows);
    ProgressReporter progress(observer, progressFrom, progressTo, total);
    const int threads = std::max(1, std::min(sweep.threads, (columns + kColumnBlock - 1) / kColumnBlock));

    std::vector<std::unique_ptr<ColumnSweeper>> sweepers;
    for (int t = 0; t < threads; ++t) {
        auto sweeper = std::unique_ptr<ColumnSweeper>(new (std::nothrow) ColumnSweeper(sweep, *this));
        if (!sweeper || !sweeper->Prepare())
            return 2;
        sweepers.push_back(std::move(sweeper));
    }

    bool cancelled = false;
    if (threads == 1) {
        ColumnSweeper& sweeper = *sweepers.front();
        for (int j = sweep.columnStart; j <= sweep.columnEnd && !cancelled; ++j) {
            sweeper.SweepColumn(j);
            cancelled = !progress.Report(static_cast<double>(j - sweep.columnStart + 1) * geometryRows);
        }
    } else {
        // Each geometry column writes its own tool-centre column only, so
        // the blocks may run in any order and the cells come out the same.
        std::atomic<int> nextBlock{0};
        std::atomic<int> columnsDone{0};
        std::atomic<bool> stop{false};
        std::atomic<int> running{threads};
        std::mutex mutex;
        std::condition_variable finished;
        auto work = [&](ColumnSweeper& sweeper) {
            for (;;) {
                if (stop.load(std::memory_order_relaxed))
                    break;
                const int first = sweep.columnStart + nextBlock.fetch_add(1) * kColumnBlock;
                if (first > sweep.columnEnd)
                    break;
                const int last = std::min(first + kColumnBlock - 1, sweep.columnEnd);
                for (int j = first; j <= last; ++j)
                    sweeper.SweepColumn(j);
                columnsDone.fetch_add(last - first + 1);
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (--running == 0)
                finished.notify_all();
        };
        std::vector<std::thread> pool;
        pool.reserve(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(work, std::ref(*sweepers[static_cast<std::size_t>(t)]));
        // The calling thread alone talks to the observer.
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            const bool done = finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return running == 0; });
            lock.unlock();
            if (!cancelled && !progress.Report(static_cast<double>(columnsDone.load()) * geometryRows)) {
                cancelled = true;
                stop = true;
            }
            if (done)
                break;
        }
        for (std::thread& thread : pool)
            thread.join();
    }
    if (cancelled) {
        Free();
        return 1;
    }
    for (const auto& sweeper : sweepers) {
        lowest = std::min(lowest, sweeper->lowest);
        highest = std::max(highest, sweeper->highest);
    }
    return 0;
}

bool InterZGrid::GetBorderSides(const ToolCentreBorder& border, int row, int column, int& sideX, int& sideY,
                                double& widthX, double& widthY) const
{
    sideX = row == 0 ? 1 : (row == rowCount - 1 ? -1 : 0);
    sideY = column == 0 ? 1 : (column == columnCount - 1 ? -1 : 0);
    widthX = sideX == 0 ? 0.0 : border.width[sideX > 0 ? 0 : 2];
    widthY = sideY == 0 ? 0.0 : border.width[sideY > 0 ? 1 : 3];
    if (widthX == 0.0)
        sideX = 0;
    if (widthY == 0.0)
        sideY = 0;
    if (sideX == 0 && sideY == 0)
        return false;
    return std::fabs(widthX) >= 1e-6 || std::fabs(widthY) >= 1e-6;
}

bool InterZGrid::GetBorderHeight(const ToolCentreBorder& border, int row, int column, double cellX, double cellY,
                                 double top, bool tilted, double& height) const
{
    int f = 0;
    int g = 0;
    double wX = 0.0;
    double wY = 0.0;
    if (!GetBorderSides(border, row, column, f, g, wX, wY))
        return false;
    // Neighbours beyond a grid of one or two cells are read at its edge.
    auto V = [this](int r, int c) {
        return rows[std::clamp(r, 0, rowCount - 1)][std::clamp(c, 0, columnCount - 1)];
    };
    const double b = V(row, column);
    const double BX = f * wX / cellX;
    const double BY = g * wY / cellY;
    const double p = V(row + f, column);
    const double u = V(row + f, column + g);
    const int xSide = f > 0 ? 0 : 2;
    const int ySide = g > 0 ? 1 : 3;

    const bool fullWidth = (f != 0 && border.sideMode[xSide] == 2) || (g != 0 && border.sideMode[ySide] == 2);
    double reference = u;
    bool sX = false;
    bool sY = false;
    if (fullWidth) {
        height = b;
        reference = b;
    } else {
        sX = f != 0 && border.sideClear[xSide];
        sY = g != 0 && border.sideClear[ySide];
        if (sX && sY) {
            height = u;
            if (V(row + 2 * f, column) > p)
                height += (1.0 - BX) * (u - V(row + 2 * f, column + g));
            if (V(row, column + 2 * g) > V(row, column + g))
                height += (1.0 - BY) * (u - V(row + f, column + 2 * g));
        } else {
            height = b;
            if (sX) {
                height = p;
                if (V(row + 2 * f, column) > p)
                    height = p + (p - V(row + 2 * f, column)) * (1.0 - BX);
            }
            if (sY) {
                const double beside = V(row, column + g);
                height = beside;
                if (V(row, column + 2 * g) > beside)
                    height = beside + (beside - V(row, column + 2 * g)) * (1.0 - BY);
            }
            if (f != 0 && !sX)
                height += (p - b) * BX;
            if (g != 0 && !sY)
                height += (V(row, column + g) - b) * BY;
        }
    }
    height = std::min(height, top);
    if (!tilted && (fullWidth || sX || sY) && reference > height)
        height = reference;
    return true;
}

void InterZGrid::ApplyRectangularBorder(const ToolCentreBorder& border, double cellX, double cellY, double top,
                                        const double* rowTop, int rowOffset, bool tilted)
{
    if (rowCount == 0 || columnCount == 0)
        return;
    // Copies of the four edge lines take the raised values, so every height
    // is computed from the grid as it was.
    std::vector<double> firstRow(rows[0], rows[0] + columnCount);
    std::vector<double> lastRow(rows[rowCount - 1], rows[rowCount - 1] + columnCount);
    std::vector<double> firstColumn(static_cast<std::size_t>(rowCount));
    std::vector<double> lastColumn(static_cast<std::size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        firstColumn[static_cast<std::size_t>(r)] = rows[r][0];
        lastColumn[static_cast<std::size_t>(r)] = rows[r][columnCount - 1];
    }
    auto raise = [&](int r, int c, double& value) {
        double height = 0.0;
        const double limit = rowTop != nullptr ? rowTop[r + rowOffset] : top;
        // A height that is not a number never wins the comparison.
        if (GetBorderHeight(border, r, c, cellX, cellY, limit, tilted, height) && height > value)
            value = height;
    };
    for (int c = 0; c < columnCount; ++c) {
        raise(0, c, firstRow[static_cast<std::size_t>(c)]);
        raise(rowCount - 1, c, lastRow[static_cast<std::size_t>(c)]);
    }
    for (int r = 0; r < rowCount; ++r) {
        raise(r, 0, firstColumn[static_cast<std::size_t>(r)]);
        raise(r, columnCount - 1, lastColumn[static_cast<std::size_t>(r)]);
    }
    std::copy(firstRow.begin(), firstRow.end(), rows[0]);
    std::copy(lastRow.begin(), lastRow.end(), rows[rowCount - 1]);
    for (int r = 0; r < rowCount; ++r) {
        rows[r][0] = firstColumn[static_cast<std::size_t>(r)];
        rows[r][columnCount - 1] = lastColumn[static_cast<std::size_t>(r)];
    }
}

} // namespace kx
