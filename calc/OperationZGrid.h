#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "calc/TangentBound.h"
#include "common/HugePages.h"
#include "geometry/Arrays.h"
#include "geometry/Point3D.h"

namespace kx {

class Operation;
class Operation_Base;
class OperationBitmap;
class IProgressObserver;
enum class RasterPass;

// Where the triangles of a Z-grid fill come from, already in grid
// coordinates (cell (i, j) centred at (i x cell size X, j x cell size Y)).
class ZGridTriangleSource {
public:
    virtual ~ZGridTriangleSource() = default;

    virtual std::int64_t GetTriangleCount() = 0;
    // False skips the triangle. covered may be set to the number of
    // following indices this fetch has dealt with as well; the fill then
    // goes on after them.
    virtual bool GetGridTriangle(std::int64_t index, Facet& triangle, bool unturned, int& covered) = 0;
    // True when fetches of different indices only read shared state, so that
    // several threads may fetch at once; such a source never sets covered.
    virtual bool CanFetchConcurrently() const { return false; }
};

// Everything a fill needs besides its triangles, as Init derives it from the
// owning operation.
struct ZGridLayout {
    int xCount = 0;
    int yCount = 0;
    double cellSizeX = 1.0;
    double cellSizeY = 1.0;
    // Border cells on -X, -Y, +X, +Y (in cells of the operation's grid) that
    // lie outside the part and stay free of geometry.
    int clipCells[4] = {0, 0, 0, 0};
    int subCells = 1;
    double ambientLevel = 0.0;
    double lowestZ = 0.0;
    double partBottom = 0.0;
    double partTop = 0.0;
    // The part is milled upside down: one extra cell on every side, then the
    // minimum filter and the turn-over.
    bool borderRing = false;
    // The turn-over reverses the Y order of the cells.
    bool mirrorY = true;
    // The turn-over's first inner row stands in for the ring row before it
    // (a rotary slice whose strategy centre lies inside the mapping).
    bool centreInside = false;
    // A cell with geometry below lowestZ ends at the ambient level rather
    // than at lowestZ (parts on the rotation axis).
    bool belowLowestIsAmbient = false;
    // Heights are taken in the tilted frame: the final pass converts its
    // three limits of row i with tiltedHeight(i x cellSizeX - tiltOriginX, z).
    std::function<double(double x, double z)> tiltedHeight;
    double tiltOriginX = 0.0;
    bool fetchUnturned = false;
    // Each cell also gets an upper plane of its ground (not with the
    // border ring, whose turn-over moves every height).
    bool planes = false;
};

// Whether a strategy's points stand on cell centres, where the tool-centre
// grid may ask each cell through its plane: the parallel, block and
// crosswise strategies. A spiral's points between centres take the highest
// of the cells around them, which only the cells' highest ground makes
// enough; a waterline's level moves between its contour's points would all
// need the clean-up's checks; the contour strategy and the polar ones read
// no such grid.
bool StrategyUsesCellPlanes(int strategy);

// Whether the operation's grids stand in the part's own frame, where a
// cell's ground is the mesh straight below it: no strategy angle turns
// them, and the part is on no rotation or fifth axis.
bool GridsInPartFrame(const Operation& operation);

// Bytes the grids of one calculation take per Z-grid cell: the contour
// strategy (code 9) needs fewer.
std::uint64_t ZGridMemoryEstimate(int xCount, int yCount, int strategy);

// Compares the estimate with the memory the machine has free and, when it
// looks short, asks the user whether to go on (through the user interface,
// which carries a worker thread's question to the user-interface thread).
// False: do not calculate. The two flags (the project's) say whether each
// question may still be asked during this calculate command; a ticked
// "apply to all" box clears the one that allowed the question.
bool ConfirmZGridMemory(std::uint64_t estimate, std::atomic<bool>& askMemorySwap,
                        std::atomic<bool>& askMemoryShortage);

// The geometry Z-grid of an operation: the highest Z of the geometry over
// each cell, the ambient level where there is none. Every later stage of a
// calculation starts from it. Cells are [x][y]: the grid's rows run along X.
class OperationZGrid : public DoubleArray2D {
public:
    // variant 0 is the operation's main grid, 1 the simulation's comparison grid.
    OperationZGrid(Operation_Base* owner, int variant);
    ~OperationZGrid() override;

    // The user-interface thread asks while a worker's fill clears it.
    void SetModified(bool modified) { needsRecalculation.store(modified); }
    bool IsModified() const { return needsRecalculation.load(); }
    Operation_Base* GetOwner() const { return owner; }
    int GetVariant() const { return variant; }

    int GetXCount() const { return xCount; }
    int GetYCount() const { return yCount; }
    // The inclusive X index range the rasterisation may write.
    void SetXWindow(int first, int last);
    int GetClipXMin() const { return clipXMin; }
    int GetClipYMin() const { return clipYMin; }
    int GetClipXMax() const { return clipXMax; }
    int GetClipYMax() const { return clipYMax; }

    // Where a grid without an owning operation reports progress.
    void SetProgressObserver(IProgressObserver* progress) { observer = progress; }
    // Threads that rasterise bands of rows at once; 0 (the default) takes
    // one per processor. The result does not depend on it.
    void SetThreadCount(int count) { threadCount = count; }

    // Sets the grid up from its owning operation for the next Calculate and
    // checks the memory, asking the user when it looks short. False: do not
    // calculate.
    bool Init(int xCount, int yCount, double ambientLevel, double lowestZ, bool borderRing, bool tilted,
              bool rotarySlice, double partBottom, double partTop, int subCells, bool fetchUnturned);
    // Fills the grid from the owner's facets (Fill), after telling the
    // progress display, when both announce flags are set, that the owner's
    // Z-values are being calculated.
    int Calculate(double from, double to, bool announce, bool announceToo);
    // Fills the grid from the pixels of a bitmap operation's picture, each
    // raised to the height of its grey value.
    int CalculateFromBitmap(OperationBitmap& operation, double from, double to);
    // A bitmap operation's relief standing on the part's mesh: the mesh is
    // rasterised first (the first three quarters of the progress), then the
    // relief alone, and the relief's heights are added to the mesh's.
    int CalculateReliefOnMesh(OperationBitmap& operation, double from, double to);
    // Takes this grid as the relief and mesh as the geometry under it, cell
    // for cell: where the mesh has a height and the relief reaches at least
    // reliefLowest, the cell becomes the relief height plus the mesh height,
    // or plus meshBottom where the mesh only holds its ambient fill; every
    // other cell takes the mesh's height.
    void StandOnMesh(const DoubleArray2D& mesh, double reliefLowest, double meshAmbient, double meshBottom);
    const ZGridLayout& GetLayout() const { return layout; }
    // The upper plane of each cell, row by row as the cells, when the last
    // fill made them; nullptr otherwise. A cell changed since has none.
    const CellPlane* GetPlanes() const { return planes.empty() ? nullptr : planes.data(); }
    // For a caller that moves heights after the fill.
    void DropPlanes()
    {
        planes.clear();
        planes.shrink_to_fit();
    }

    // Takes the layout of the next fill; the cells stay as they are.
    void SetUp(const ZGridLayout& layout);
    // Fills the grid from the source's triangles: allocates the cells,
    // rasterises, turns the grid over when milled upside down and gives
    // every cell its final height. Progress runs from `from` to `to`
    // percent. 0 done, 1 cancelled (the cells are freed), 2 out of memory.
    int Fill(ZGridTriangleSource& source, double from, double to);

    // Per row and per column index limits of a grid turned by a strategy
    // angle; zero-filled by every fill.
    IntArray& XFirst() { return xFirst; }
    IntArray& XLast() { return xLast; }
    IntArray& YFirst() { return yFirst; }
    IntArray& YLast() { return yLast; }

private:
    struct GridTriangle;
    struct TriangleBuffer;
    class BandWorkers;
    // Sets the stored row to its starting values for the pass, the first
    // time a band of the pass draws into it.
    void SetRow(int row, RasterPass pass);
    // fetched: the buffer the triangles are fetched into, kept for the next
    // pass.
    int Rasterise(ZGridTriangleSource& source, BandWorkers& workers, TriangleBuffer& fetched, int threads,
                  double from, double mid, RasterPass pass);
    int TurnOver(BandWorkers& workers, double from, double to);
    int FinishCells(BandWorkers& workers, double from, double to);
    // Runs job(first, last) over the rows 0 .. count - 1 in bands on the
    // workers, in rounds between which progress runs from `from` to `to`;
    // 1 (the cells freed) when cancelled.
    int ByRows(BandWorkers& workers, int count, double from, double to,
               const std::function<void(int first, int last)>& job);
    void FreeCells();
    bool Report(int percent);

    Operation_Base* owner;
    int variant;
    std::atomic<bool> needsRecalculation{true};
    IProgressObserver* observer = nullptr;

    IntArray xFirst;
    IntArray xLast;
    IntArray yFirst;
    IntArray yLast;
    // In large pages, as the cells: the tool centres read them down the
    // grid's columns, and a fill in small pages paid a fault for every 4 KB
    // of them on the thread that first drew into its row.
    UnsetHugePageVector<CellPlane> planes;
    // Per stored row of the current fill, what SetRow has set.
    std::vector<std::uint8_t> rowsSet;

    ZGridLayout layout;
    int clipXMin = 0;
    int clipYMin = 0;
    int clipXMax = -1;
    int clipYMax = -1;
    int xCount = 0;
    int yCount = 0;
    int storageOffset = 0;
    double invCellSizeX = 1.0;
    double invCellSizeY = 1.0;
    int threadCount = 0;
    int lastReported = -1;
};

} // namespace kx
