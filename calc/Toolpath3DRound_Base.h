#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "calc/Toolpath3D_Base.h"
#include "geometry/Arrays.h"

namespace kx {

class CutterZGrid;
class TransformationMatrix;
class Twister;

// What each ray's slice of the geometry tells of the ground between
// neighbouring cells along the ray, and between a cell and the cell of the
// same step on an earlier ray that a ring or a link steps to, gathered while
// the slices pass (they are gone when the moves are known): whether the
// straight move between the two
// cells' tool-centre heights keeps the cutter above what the geometry asks,
// at a quarter, half and three quarters of the way.
class PolarWallSteps {
public:
    PolarWallSteps();
    ~PolarWallSteps();
    PolarWallSteps(const PolarWallSteps&) = delete;
    PolarWallSteps& operator=(const PolarWallSteps&) = delete;

    // Starts over for the layout's rays over `rows` distance steps, with the
    // cutter as its grid was last built, on slices of cells cellX along and
    // cellY across the rays; moves between rays are looked at on every step
    // (`acrossEveryStep`, as rings do) or only at the rays' ends, where
    // passes along the rays link. False when memory runs out: every step is
    // then unknown.
    bool Begin(const CutterZGrid& cutter, const Twister& layout, int rows, double cellX, double cellY,
               bool acrossEveryStep);
    // Takes the slice of `ray` (rows along the ray, every column holding all
    // the ground over it), its rows filled from the geometry, the slice cell
    // under tool-centre row 0, and the ray's tool-centre heights, column
    // `ray` of `toolCentre`. The rays come in order: the ray before is
    // known.
    void TakeRay(int ray, const DoubleArray2D& slice, int firstRow, int lastRow, int offsetRow, int offsetColumn,
                 const DoubleArray2D& toolCentre);
    // Whether the straight feed move from cell 1 at z1 to cell 2 at z2, on
    // the same ray or the same step of rays a ring or a link steps
    // between, keeps the cutter above what the geometry asks; false for any
    // other move, or one not known.
    bool Clears(int row1, int column1, double z1, int row2, int column2, double z2) const;
    void Free();

    // A cell of the cutter's footprint as seen from a point part of the way
    // between two positions: its offset, the cutter's value there and its
    // rises from the two ends (infinite where an end does not reach it).
    struct Cell {
        int i, j;
        double value;
        double fromA, fromB;
        double Low() const { return fromA < fromB ? fromA : fromB; }
    };
    // The cells that can ask for more than the straight move, ordered by
    // their rise from the start, from the end and the smaller of the two.
    struct Cells {
        std::vector<Cell> byA, byB, byLow;
    };

private:
    std::size_t Index(int ray, int row) const
    {
        return static_cast<std::size_t>(ray) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(row);
    }
    // The cells of the cutter seen from any point within half a lattice
    // step of (qx, qy) lattice steps off the axis, with their rises from the
    // axis, in bands of their values: where the ground under the footprint
    // stays below a height, the cells of a band whose highest value added
    // to it keeps within the move need no reading.
    static constexpr int kBands = 4;
    struct Footprint {
        bool usable = false;
        int reach = 0;        // rows either side
        int reachColumns = 0; // columns either side
        Cells bands[kBands];
        double top[kBands] = {};
    };
    // Null when the footprint may leave the sampled cells, or memory runs
    // out.
    const Footprint* Across(int qx, int qy);
    // The ray a ring walking from `ray` at `row` towards `last` (one way or
    // the other) steps to: as far as the cells stay within one cell across
    // of `ray`'s, and single rays once that reaches `last`.
    int RingStep(int ray, int row, int last) const;
    // The rings' steps from ray to ray, walked both ways.
    void FindRingSteps();
    // A ray's slice as TakeRay had it: its cells, the rows filled and the
    // slice cell under tool-centre row 0.
    struct Slice {
        const DoubleArray2D* cells = nullptr;
        const double* rowTop = nullptr; // each row's highest cell
        int firstRow = 0;
        int lastRow = -1;
        int offsetRow = 0;
        int offsetColumn = 0;
    };
    // Whether the move from ray `from`'s cell at `row` to the same step of
    // ray `to`, as `from`'s slice shows it, keeps the cutter above the
    // straight move.
    bool AcrossClears(int from, int to, int row, const Slice& slice);
    // The same for the move between `ray`, whose slice is `current`, and an
    // earlier ray, read from the slice of its lower end where that is kept:
    // there the cells that may ask for more than the move's climb are few.
    bool PairClears(int ray, int other, int row, const Slice& current);

    const Twister* layout = nullptr;
    const CutterZGrid* cutter = nullptr;
    int rows = 0;
    int rays = 0;
    double cellX = 0.0;
    double cellY = 0.0;
    bool everyStep = true;
    bool valid = false;
    // Per ray and distance step: the tool-centre height, whether the
    // straight move between the tool-centre heights to the next distance
    // step clears the geometry, and whether the ones to the same step of
    // earlier rays do (0 where it may not, or where nothing is known): bit
    // kAcrossNext for the ray before, kAcrossDown and kAcrossUp for the rays
    // that rings walking down and up the rays step to from there
    // (`stepDown` and `stepUp` rays back, 0 for none).
    std::vector<double> height;
    std::vector<std::uint8_t> alongClear;
    std::vector<std::uint8_t> acrossClear;
    std::vector<std::uint16_t> stepDown;
    std::vector<std::uint16_t> stepUp;
    static constexpr std::uint8_t kAcrossNext = 1, kAcrossDown = 2, kAcrossUp = 4;
    Cells along[3];
    // The cutter on the ray's own cells, and the footprints of points off
    // the ray built when first needed, by lattice point.
    DoubleArray2D centred;
    std::vector<std::unique_ptr<Footprint>> across;
    // Copies of the last rays' slices, ray q's at q modulo their count.
    struct KeptSlice {
        int ray = -1;
        DoubleArray2D cells;
        std::vector<double> rowTop;
        Slice slice;
    };
    std::vector<double> currentRowTop;
    static constexpr int kKeptSlices = 16;
    KeptSlice kept[kKeptSlices];
};

// The base of the strategies that walk the polar grid of the polar layout:
// one grid column per ray leaving the strategy centre, one grid row per
// distance step along the rays. The strategy hands every cell of a pass to
// HandlePoint, which keeps the cutter within the roughing layer, lifts it
// over material above the layer, cuts vertical walls straight, bridges cells
// that need no machining and places the approaches and retracts. After the
// clean-up, ReduceLifts lowers lifts between passes into links over the
// material.
class Toolpath3DRound_Base : public Toolpath3D_Base {
public:
    explicit Toolpath3DRound_Base(Operation* operation);
    ~Toolpath3DRound_Base() override;

    void Setup(InterZGrid* grid, double lowestLevel, double topLevel) override;
    // The strategy's walk over every layer; a cancel or a shortage of
    // memory empties the list and is returned.
    int Calculate(double progressStart, double progressEnd) override;
    void BeginLayer(int layer) override;
    void EndCalculation() override;
    bool LinkToMove(CUTTERMOVEMENT& movement, std::int32_t moveType, float feedFactor) override;

    // The cell's position in the polar layout's frame (part coordinates).
    void CellToTwisterXY(int row, int column, double& x, double& y) const;
    // The cell's position in the frame of the movements.
    void RoundGridToXY(int row, int column, double& x, double& y) const;
    void DistanceToCells(double distance, int column, int& low, int& high) const;

    // The point logic of one cell of a pass.
    void HandlePoint(int row, int column, double z);
    bool SkipCheck(int row, int column, double z, bool noBridge);
    bool RetractTo(int row, int column, bool toFreeHeight);
    void AddRapidAtClearance(int row, int column);

    // Highest tool-centre heights along a ray and along a straight path
    // between two cells.
    double MaxAlongRay(int column, int fromRow, int toRow, int step) const;
    double MaxAlongPolarPath(int row1, int column1, int row2, int column2, double x1, double y1, double x2,
                             double y2, bool wrapped) const;
    bool FindLinkHeights(int row1, int column1, double z1, int row2, int column2, double z2, double floor,
                         const DoubleArray2D& grid, double& height1, double& height2, bool strict) const;
    bool TryLink(std::int64_t index, CUTTERMOVEMENT& movement, std::int32_t moveType, float feedFactor,
                 bool noLiftFallback, bool keepPositions, bool strict, bool force);
    bool ReduceLifts(bool useStayLow, bool allowLinks);
    // Turns each feed move between two heights into a rise before it or a
    // descent after it, so that no straight ramp passes below the higher
    // end; the number of points added.
    std::int64_t AddWallCorners();
    // The points the last AddWallCorners added.
    std::int64_t GetWallCornerCount() const { return wallCornerCount; }
    // Filled while the slices pass, read and freed by AddWallCorners.
    PolarWallSteps& GetWallSteps() { return wallSteps; }

protected:
    // The passes of the strategy over every layer.
    virtual void WalkPasses(double progressStart, double progressEnd) = 0;
    float FeedFor(double z) const;
    // The feed factor of a cut at z after one at f, beside a neighbouring
    // pass at d and e: from the layer top on fresh material, else from the
    // neighbour's heights.
    float FeedForDepths(double z, double f, double d, double e, bool fresh) const;
    void FillMovement(CUTTERMOVEMENT& movement, int row, int column, double x, double y, double z,
                      std::int32_t moveType, float feedFactor) const;
    void AppendAndRemember(const CUTTERMOVEMENT& movement, int row, int column);
    void AddMoveAt(int row, int column, double z, std::int32_t moveType, float feedFactor);
    bool PlacePassPoint(int row, int column, double z, std::int32_t moveType, bool noLink);
    bool StartPass(int row, int column, double z);
    void WallCrossing(int row, int column, double z, int otherRow, int otherColumn, double otherZ, bool upward,
                      bool allowFreeHeight);
    bool BridgeGap(int row, int column, double z, std::int32_t moveType);
    double Height(int row, int column) const;
    // Moves the progress on by step; a cancel throws.
    void AdvanceProgress(double step);
    // Whether ray column reaches the grid row (rows count from minFirstCell,
    // the layout's cell tables from the centre).
    bool RayReachesRow(int column, int row) const;

    double boxShiftX = 0.0;
    double boxShiftY = 0.0;
    double negSegmentMinX = 0.0;
    double negSegmentMinY = 0.0;
    bool inverseMilling = false;
    double segmentSizeY = 0.0;
    const int* firstCell = nullptr;
    const int* lastCell = nullptr;
    const int* cellFirstRay = nullptr;
    const int* cellLastRay = nullptr;
    const double* spiralOffset = nullptr;
    const double* angles = nullptr;
    const TransformationMatrix* rayMatrices = nullptr;
    bool rayOrderFlag = false;
    bool passOrderFlag = false;
    bool centreInside = false;
    bool spiral = false;
    bool coverCorners = false;
    std::int32_t lastRayIndex = -1;
    double minDistance = 0.0;
    double centreX = 0.0;
    double centreY = 0.0;
    std::int32_t minFirstCell = 0;
    std::int32_t maxLastCell = 0;
    std::int32_t firstRay = 0;
    std::int32_t lastRay = -1;
    float currentFeed = 1.0f;
    std::int64_t wallCornerCount = 0;
    PolarWallSteps wallSteps;
    double lastX = 0.0;
    double lastY = 0.0;

    // The previous and next point of the pass, kept by the strategy.
    int prevRow = 0;
    int prevColumn = 0;
    double prevZ = 0.0;
    bool hasPrevious = false;
    int nextRow = 0;
    int nextColumn = 0;
    double nextZ = 0.0;
    bool hasNext = false;
    bool bridgedGap = false;
};

} // namespace kx
