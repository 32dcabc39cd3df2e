#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "geometry/Arrays.h"

namespace kx {

class CutterZGrid;
class IProgressObserver;
class Operation;
class Operation_Base;
class OperationZGrid;
class Toolpath23D_Base;
struct CutterShape;

// Where the fine grid lies and how movements map onto it, as Init derives
// it from the operation (or a test sets it directly).
struct SimulationLayout {
    int cellsX = 0; // fine cells along X (rows)
    int cellsY = 0; // fine cells along Y (columns)
    int subSampling = 1;
    double cellSizeX = 1.0; // the operation's grid distances
    double cellSizeY = 1.0;
    int offsetX = 0; // fine cells of border before the toolpath's origin
    int offsetY = 0;
    double originX = 0.0; // added to a movement's X and Y before it becomes a cell
    double originY = 0.0;
    double top = 0.0;       // the uncut block's height
    double clearance = 0.0; // links at exactly this height cut nothing
};

// The material-removal simulation of an operation: the stock as a fine grid
// of heights, lowered by the cutter's shape stamped along every movement of
// the toolpath, and per fine cell a mark for each of its two triangles where
// the simulated surface leaves rest material or removed too much compared
// with the geometry.
class SimulationZGrid : public DoubleArray2D {
public:
    explicit SimulationZGrid(Operation_Base* owner);
    ~SimulationZGrid() override;

    // Frees the cells and stores the flag; both mark maps change with it.
    void SetModified(bool modified);
    // Empties the grid and marks it and both result maps for recalculation.
    void MarkForRecalculation() { SetModified(true); }
    bool IsModified() const { return needsRecalculation; }
    // The removed and rest material marks follow new tolerances; the
    // simulated heights stay.
    void MarkResultMapsChanged()
    {
        removedMapChanged = true;
        restMapChanged = true;
    }
    bool HasResult() const { return rowCount > 0 && !needsRecalculation; }
    // Set when the removed or rest material marks must be drawn anew.
    bool RemovedMapChanged() const { return removedMapChanged; }
    bool RestMapChanged() const { return restMapChanged; }

    // The marks of each fine cell's first and second triangle: 0 none, 1 rest
    // material above the rest tolerance, 2 removed beyond the removed
    // tolerance. Empty until a comparison ran.
    const ByteArray2D& GetFirstTriangleMarks() const { return firstTriangleMarks; }
    const ByteArray2D& GetSecondTriangleMarks() const { return secondTriangleMarks; }
    // The class of each cell that the Z-level contours sort their meshes by.
    const ByteArray2D& GetClassMap() const { return firstTriangleMarks; }

    // Sets the fine grid up from the owning operation: xCount x yCount
    // operation cells, s fine cells per cell along each axis. Refuses (false)
    // when the memory question is answered no or the cells cannot be had.
    bool Init(int xCount, int yCount, int s, OperationZGrid* comparison);
    // Sets the fine grid up directly: all cells at layout.top, the given
    // cutter sampled on the fine cells. False when out of memory.
    bool SetUp(const SimulationLayout& layout, const CutterShape& shape);

    // Stamps the operation's toolpath; progress runs from `from` to `to`.
    // 0 done, 1 cancelled (the cells are freed).
    int Run(IProgressObserver* observer, bool animate, double from, double to);
    // Stamps the movements of the given toolpath into the grid set up last.
    int Stamp(const Toolpath23D_Base& toolpath, IProgressObserver* observer, bool animate, double from, double to);

    // While a run stands at a pause the user holds, another thread may read
    // the cells as stamped so far, and the operation they belong to: read
    // is called at once and the run does not go on before it has returned.
    // False, without calling read, when no run stands paused.
    bool ReadWhilePaused(const std::function<void()>& read) const;

    // Marks the triangles of every fine cell against the comparison grid
    // (the operation's unless one is given). False: no marks could be made.
    bool Compare();
    bool Compare(const DoubleArray2D& comparison, bool useRemoved, double removed, bool useRest, double rest);

    // The signed distance from the simulated surface to the comparison
    // profile across the segment from fine cell (i, j) to (i + 1, j) (along
    // X) or to (i, j + 1) (along Y); false where there is none.
    bool NormalDistanceAlongX(const DoubleArray2D& comparison, int i, int j, double& distance) const;
    bool NormalDistanceAlongY(const DoubleArray2D& comparison, int i, int j, double& distance) const;

    // Threads that stamp bands of rows at once; 0 (the default) takes one per
    // processor. The result does not depend on it.
    void SetThreadCount(int count) { threadCount = count; }

    const SimulationLayout& GetLayout() const { return layout; }
    int GetCutterCellsX() const { return cutterCellsX; }
    int GetCutterCellsY() const { return cutterCellsY; }

    // The fine cell and height a movement's tip position maps to.
    void GetMoveCell(double x, double y, double z, int& cellX, int& cellY, double& cellZ) const;

private:
    // Cuts a movement to the part whose stamps can reach the grid; false
    // when none can, or when a coordinate is no number or beyond any
    // machine (a damaged toolpath).
    bool ClipToReach(double& x1, double& y1, double& z1, double& x2, double& y2, double& z2) const;

    struct Band;
    struct Pair;
    struct Walk;
    void StampCutter(const Band& band, int cx0, int cy0, double z, bool crossOnly);
    void StampLine(const Band& band, Walk& walk, int a, int b, double z1, int a2, int b2, double z2, bool crossOnly);
    void StampWithin(const Band& band, const int* spans, int cx0, int cy0, double z);
    // The columns [first, end) of each cutter row in [rowFirst, rowEnd) that
    // a stamp must lower when the stamp one step back (direction before,
    // from the stamp's cutter cells) stands beforeRise or more higher, or
    // the one a step on (direction after) afterRise or more higher.
    void FindSpans(int* spans, int rowFirst, int rowEnd, int before, double beforeRise, int after,
                   double afterRise) const;
    double StepDifference(int direction, int i, int j) const;
    void StampPair(const Band& band, Walk& walk, const Pair& pair);
    void StampPairs(const Pair* pairs, std::int64_t count);
    bool PrepareCutter();
    // The fine cells of the layout, all at its top.
    bool CreateCells();
    // The pause, kept while the observer holds the work paused; the main
    // window is made usable on the user-interface thread meanwhile.
    void WaitWhilePaused(IProgressObserver& observer);
    void EnableMainWindow(bool running);

    ByteArray2D firstTriangleMarks;
    ByteArray2D secondTriangleMarks;
    Operation_Base* owner;
    std::unique_ptr<CutterZGrid> cutterGrid;
    OperationZGrid* comparisonGrid = nullptr;
    SimulationLayout layout;
    int cutterCellsX = 0;
    int cutterCellsY = 0;
    int cutterCentreX = 0;
    int cutterCentreY = 0;
    // Per cutter row, the first and one past the last column the cutter
    // reaches: the rest of the row would never lower a cell.
    std::unique_ptr<int[]> cutterSpan;
    // Per step direction (dx, dy) of a walk, per cutter row and block of
    // kBlock columns: the least of cutter(i + dx, j + dy) - cutter(i, j).
    // Where the cutter one step back stands this much higher, the earlier
    // stamp already lowered the cell at least as far.
    std::vector<double> stepMinima;
    int blocksPerRow = 0;
    double cutterMagnitude = 0.0; // the largest size of a cutter value
    int threadCount = 0;
    bool needsRecalculation = true;
    // Set by the run while it stands at a pause; a reader holds the lock
    // for as long as it reads.
    mutable std::mutex pausedReading;
    bool standsPaused = false;
    bool removedMapChanged = true;
    bool restMapChanged = true;
};

} // namespace kx
