#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "calc/ExactToolCentre.h"
#include "calc/InterZGrid.h"
#include "calc/Toolpath3D_Base.h"

namespace kx {

class DoubleArray2D;
class TransformationMatrix;
namespace walls {
class SlopeTiles;
}

// The base of the strategies that walk the cells of the rectangular
// tool-centre grid: turns a cell and a height into a movement, keeps the
// per-row heights of free movements, places the approach to each pass,
// closes the toolpath and lowers lifts between passes into links over the
// material. The move reduction, the vertical wall points and the tilt limits
// clean its list after the strategy.
class Toolpath3DSquare_Base : public Toolpath3D_Base {
public:
    explicit Toolpath3DSquare_Base(Operation* operation);
    ~Toolpath3DSquare_Base() override;

    void EndCalculation() override;
    bool LinkToMove(CUTTERMOVEMENT& movement, std::int32_t moveType, float feedFactor) override;
    virtual void SetupOptions(InterZGrid* grid, bool rotary, bool tilted, bool strategyAngle, double lowestLevel,
                              double topLevel);
    void BeginLayer(int layer) override;

    void GridToXY(int row, int column, double& x, double& y) const;

    // The clean-up passes after PostProcess.
    bool ReduceLifts(bool useStayLow, bool allowLinks);
    void AddVerticalWallPoints();
    // Joins runs of feed moves along a row or a column into one move
    // wherever that move passes every point it leaves out within
    // kMergeTolerance, and never below one that does not stand at its
    // cell's height. AddWallCorners then checks the joined moves cell by
    // cell as any other. The number of points left out.
    std::int64_t MergeMovesWithinTolerance();
    // Set before the strategy when the flat clean-up follows it: the move
    // reduction, the wall points, the joining of runs and the wall corners.
    // The sweep may then join the runs of the settled part of its list as
    // it goes (JoinSettledRuns), so that the whole sweep's movements are
    // never held at once, and the wall corners' slope tiles are built
    // before it (BuildSlopeTiles). One calculation's word: the strategy's
    // Calculate takes it back.
    void SetFlatCleanUpFollows(bool follows) { flatCleanUpFollows = follows; }
    // Where a straight feed move between neighbouring cell centres would
    // pass below what the geometry asks, it becomes a rise and then a move
    // over (towards a higher cell) or a move over and then a descent
    // (towards a lower one). The bar moves from `from` to `to` while the
    // moves are judged; false when the user cancelled, the movements then
    // cleared.
    bool AddWallCorners(double from, double to);
    // The points the last AddWallCorners added.
    std::int64_t GetWallCornerCount() const { return wallCornerCount; }
    // The samples the last calculation lowered to the exact height.
    std::int64_t GetLoweredSampleCount() const { return loweredSampleCount; }
    bool ClipToTiltLimits();
    // The two limit lines of the tilted segment that ClipToTiltLimits keeps
    // the movements between, in the tilted frame: a movement stands on the
    // low line where its x - originX + slope z is low, on the high one
    // where it is high. partTop is the part's top there, which raises
    // the cap on free movements.
    struct TiltLimitLines {
        double low = 0.0, high = 0.0, originX = 0.0, slope = 0.0, partTop = 0.0;
    };
    TiltLimitLines GetTiltLimitLines() const;

    // Replaces the lift to clearance ending at movement index by a link over
    // the material towards movement.
    bool TryLink(std::int64_t index, CUTTERMOVEMENT& movement, std::int32_t moveType, float feedFactor,
                 bool noLiftFallback, bool keepPositions, bool strict, bool force);
    bool FindLinkHeights(int row1, int column1, double z1, int row2, int column2, double z2, double floor1,
                         double floor2, const DoubleArray2D& grid, double& height1, double& height2,
                         bool strict) const;

protected:
    Toolpath3DSquare_Base(const Toolpath3DSquare_Base& other) = default;

    // The frame of a strategy's Calculate: an empty list, the layer count,
    // the sweep and the closing moves; a calculation result. A sweep stopped
    // by a ToolpathCalculationException leaves the list empty and gives the
    // exception's code.
    int CalculateLayers(const std::function<void()>& sweep);
    // Frees what a stopped sweep held.
    virtual void AbandonSweep() {}

    // Whether a run that MergeMovesWithinTolerance joins cannot pass over
    // movement k of the first n (see there).
    bool RunStopsAt(std::int64_t k, std::int64_t n) const;
    // The end of the run that MergeMovesWithinTolerance joins from movement
    // a of the first n; a + 1 when none starts there.
    std::int64_t RunEndFrom(std::int64_t a, std::int64_t n) const;
    // Decides, after LowerWallSamples, whether this sweep joins runs early.
    void BeginEarlyJoins();
    // The sweep's early joining of runs: the stretches of its list that lie
    // far enough behind the end for the sweep never to touch them again are
    // joined as MergeMovesWithinTolerance would join them. Only stretches
    // that the clean-up's stages before the joining leave as they are, with
    // a margin of such movements around them, are joined; their movements
    // are marked, and the clean-up's joining passes over them. From `floor`
    // on (RestartJoinsFrom), the part of the list the sweep's state there
    // decides.
    void JoinSettledRuns();
    void RestartJoinsFrom(std::int64_t floor);
    // Goes on with the early joins where a copy of this sweep left them:
    // the copy's movements from its floor (RestartJoinsFrom) on now lie
    // offset further along this list, after this sweep's own. Those before
    // them are scanned here, their stretch ended before them as the copy
    // began with none open; the copy's own are not scanned again.
    void TakeJoinsOver(const Toolpath3DSquare_Base& copy, std::int64_t floor, std::int64_t offset);
    // The points the early joins left out.
    std::int64_t GetJoinedEarly() const { return joinedEarly; }

    // The exact heights over the part and the samples lowered to them.
    struct ExactWalls;
    // The grid's checks of the moves, set up for one AddWallCorners, and
    // the points each move needs.
    class WallCornerSearch;
    // Beside a wall a cell that the cutter's rim barely reaches asks for
    // the wall's top, and a sample stands up to the wall's height above
    // the cutter resting on the part. Where a sample's height parts from a
    // neighbour's as steeply as a wall's, it takes the exact height of the
    // cutter over the part's facets instead, if that is well below, where
    // exact heights apply (the grid with cell planes, in the part's own
    // frame). triangles: the part's facets in the grid's frame if already
    // read, else empty; read when needed, and taken.
    void LowerWallSamples(ExactToolCentre::TriangleList& triangles);
    // The tiles of the facets' slopes that AddWallCorners judges steps over
    // gentle ground by, where the driver's word says it follows: built
    // before the sweep, when the sweep's movements are not yet held beside
    // the facets, and held until then (slopeTiles). triangles: as for
    // LowerWallSamples; read here when the tiles need them.
    void BuildSlopeTiles(ExactToolCentre::TriangleList& triangles);
    // The exact heights of the cutter over those of the part's facets (in
    // the grid's frame) that reach the listed cells' moves (a cell n at row
    // n / columns, column n % columns; in lists, whose order does not
    // count), on the grid's threads; the facets are read afresh and only
    // those kept.
    void BuildExactHeights(ExactWalls& exact, std::vector<std::vector<std::int64_t>> cells) const;
    // Whether the move from a to b starts, ends or passes at a lowered
    // sample: the grid asks more there than the sample's height, and only
    // the exact heights can judge the move.
    bool MeetsLoweredSample(const ExactWalls& exact, const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b) const;
    // Whether the move climbs or drops as steeply as a wall: where the
    // grid's check finds it cuts, the exact heights judge it whole, as the
    // grid's bound there may stand well above exact.
    static bool ClimbsSteeply(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b);
    // AddWallCorners' judgement of such a move against the exact heights:
    // the point, if any, that it needs first (a rise at its lower end, a
    // move over at its higher end's height, or over a ridge between), or
    // a point of its own where it passes a cell after which it cuts. The
    // thread chooses the scratch. A corner stands only as high as the
    // move on from it needs. Not whole: the cheap checks of a gentle move,
    // level in pieces, false where they clear it, true where it is still
    // to be judged whole; with flutes that end at an edge or a point, only
    // a check together with the next move.
    // restClears: the move from the need found on to b is known to clear.
    // next: the movement after b, if any, which a check along the slope
    // may settle together with this one where nextAsked says the move to
    // it will be asked about too.
    bool ExactWallNeed(const ExactWalls& exact, const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b,
                       CUTTERMOVEMENT& need, int thread, bool whole, bool& restClears,
                       const CUTTERMOVEMENT* next = nullptr, const std::function<bool()>* nextAsked = nullptr) const;

    // Whether movement k (k > 0) is one that the clean-up's stages before
    // the joining neither remove nor let any other removal reach: not
    // joined yet, a valid position away from the previous one, and below
    // its row's clearance height.
    bool QuietForJoin(std::int64_t k) const;
    // Joins the runs from the open stretch's start to the last movement a
    // run cannot pass before the margin that ends at quietEnd (exclusive);
    // the number of movements left out.
    std::int64_t CloseJoinStretch(std::int64_t quietEnd);
    // The early joins' scan up to the movement before settled, the stretch
    // open there ended before it.
    void ScanJoinsTo(std::int64_t settled);
    // MergeMovesWithinTolerance's joining of what the sweep left.
    std::int64_t JoinRemainingRuns();

    void FillMovement(CUTTERMOVEMENT& movement, int row, int column, double z, std::int32_t moveType,
                      float feedFactor) const;
    // Moves a movement made from a border cell onto the border's outer edge.
    void ApplyBorderOffset(CUTTERMOVEMENT& movement, int row, int column) const;
    void AddMoveAt(int row, int column, double z, std::int32_t moveType, float feedFactor);
    void AppendAndRemember(const CUTTERMOVEMENT& movement);
    void InsertMoveAt(std::int64_t index, int row, int column, double z, std::int32_t moveType, float feedFactor);
    void AddRapidAtClearance(int row, int column);
    void AddRapidAtFreeHeight(int row, int column);
    bool MoveToPassStart(int row, int column);
    void RemoveAirPasses();
    void FillRowTable(std::vector<double>& table, double base, double add) const;
    void FillLayerTables();
    // Inline: the strategies read a few cells around every cell they walk.
    double CellHeight(int row, int column) const { return toolCentreGrid->Row(row)[column]; }
    // Asks the memory for a cell that will be read soon: a pass along the
    // grid's rows reads its cells a whole row apart, where neither a cache
    // line nor the processor's own look-ahead holds the next one.
    void PrefetchCell(int row, int column) const { __builtin_prefetch(toolCentreGrid->Row(row) + column); }

    std::vector<double> freeHeights;
    std::int64_t wallCornerCount = 0;
    std::int64_t loweredSampleCount = 0;
    // Set by LowerWallSamples, read and let go by AddWallCorners; shared
    // by the copies that walk parts of the sweep, which hold it without its
    // exact heights: AddWallCorners builds those again.
    std::shared_ptr<ExactWalls> exactWalls;
    // Set by BuildSlopeTiles, let go by AddWallCorners.
    std::shared_ptr<const walls::SlopeTiles> slopeTiles;
    // The driver's word (SetFlatCleanUpFollows).
    bool flatCleanUpFollows = false;
    // The early joins: whether this sweep joins, the movement the scan goes
    // on from, where the stretch of quiet movements being scanned starts,
    // where its joining may start (-1: nowhere yet), the points left out,
    // and the keep flags of the stretch being joined.
    bool joiningEarly = false;
    std::int64_t joinScan = 1;
    std::int64_t quietFrom = 1;
    std::int64_t joinFrom = -1;
    std::int64_t joinedEarly = 0;
    std::vector<std::uint8_t> joinKeep;
    std::vector<double> ambientHeights;
    std::vector<double> layerBottoms;
    std::vector<double> layerTops;
    std::vector<double> segmentTops;
    int maxRow = -1;
    int maxColumn = -1;
    double tiltZOffset = 0.0;
    // On a part on the rotation axis: the angle where the last column's
    // passes end, the span of the segment's angle range.
    double turnEnd = 0.0;
    bool usesStrategyAngle = false;
    double gridOriginX = 0.0;
    double gridOriginY = 0.0;
    double unturnedOriginX = 0.0;
    double unturnedOriginY = 0.0;
    double segmentMinX = 0.0;
    double segmentMinY = 0.0;
    const TransformationMatrix* strategyRotation = nullptr;
};

} // namespace kx
