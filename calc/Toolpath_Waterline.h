#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "calc/Contourline.h"
#include "calc/ExactToolCentre.h"
#include "calc/Toolpath_Contour.h"
#include "geometry/Arrays.h"
#include "geometry/PositionLists.h"

namespace kx {

class CutterFlutes;
class StartBlocks;
class Waterline;
class WorkGate;

// The strategy of codes 5 (top to bottom) and 6 (bottom to top): the
// outlines of the tool-centre grid at levels one waterline distance apart,
// with whole levels cleared by offset rings at the roughing layers and,
// optionally, the horizontal planes between two levels.
class Toolpath_Waterline : public Toolpath_Contour {
public:
    explicit Toolpath_Waterline(Operation* operation);
    ~Toolpath_Waterline() override;

    int Calculate(double from, double to) override;

    // Tool-centre cells at the ambient level carry this value while a level
    // leaves the ambient area out; every tracer takes it as its ambient level.
    static constexpr double kAmbientMarker = 8.988465674311579e307;

protected:
    // A far move to another height goes over the clearance height; a move
    // at one height stays a cut however long. place: where the cell's
    // position stands when off its centre.
    void WaterlineMove(int row, int column, double z, std::int32_t moveType, float feedFactor,
                       const double* place = nullptr);

private:
    struct Cell {
        int row;
        int column;
    };
    // How far a contour's position went out from its cell's centre onto
    // the exact loop, along which unit direction, and how often it was
    // taken back.
    struct Away {
        double distance = 0.0;
        double nx = 0.0, ny = 0.0;
        int tries = 0;
    };

    // One tracing of the levels' order. The tracings of a stretch of steps
    // run on the grid's threads, each with its own position lists, and are
    // then cut in order: a level's tracing reads only the grid, so the
    // movements do not depend on the threads.
    struct LevelStep {
        enum Kind { kContours, kClear, kPlanes };
        Kind kind = kContours;
        double level = 0.0;
        int levelIndex = 0;
        bool clampAmbient = false;
        double lowerLevel = 0.0;
        // The work foreseen for tracing it and for cutting what it traced,
        // in cells of a ring's pass over the grid, and for a clearing its
        // rings: the progress follows the work, not the count of steps.
        double traceWork = 0.0;
        double cutWork = 0.0;
        std::int64_t rings = 0;
        std::unique_ptr<PositionAllocRegistry> registry;
        std::unique_ptr<Waterline> tracer;
        // kContours where exact heights apply: per contour from position
        // placedStart on, its positions' (x, y), each on the exact loop
        // where one was found beside its cell, its cell's centre elsewhere;
        // and, while they are placed, how they got there.
        std::vector<double> placed;
        std::vector<std::int64_t> placedStart;
        std::vector<Away> away;
    };

    // The tracings planned level by level.
    void PlanTopToBottom();
    void PlanBottomToTop();
    // One level: cleared by rings, or cut along its contours and, where the
    // ambient method asks, over its horizontal planes.
    void PlanLevel(double level, int levelIndex, bool clear, int method);
    void RiseAtLastCell();
    // The loops cut off the outlines (RemoveContourLoops), the bar moving
    // over the movements gone through.
    void RemoveLoops();
    void PlanTracing(LevelStep::Kind kind, double level, int levelIndex = 0, bool clampAmbient = false,
                     double lowerLevel = 0.0);
    // Foresees each step's work, on the grid's threads: a clearing's rings
    // and cells read off the grid it will clear.
    void ForeseeWork();
    // Where the bar stands once the dips are lowered and stepsDone of the
    // steps' work is done.
    double ProgressAt(double stepsDone) const;
    // Traces the planned steps in stretches on the grid's threads and cuts
    // each stretch in order; the bar moves as the work foreseen is done.
    void RunSteps();
    // The grid a clearing or a planes step clears, made in scratch.
    void PrepareClearing(const LevelStep& step, DoubleArray2D& scratch) const;
    // rings hears how many rings of a clearing are traced.
    void TraceStep(LevelStep& step, DoubleArray2D& scratch, const ChordCheck* chordCheck, std::atomic<bool>& stop,
                   std::function<void(std::int64_t)> rings);
    // The grid's contours stand where the grid's bound leaves the cutter
    // free, mostly a cell or more inside the loop the exact cutter leaves
    // free. Each position of the stretch's contours moves out along the
    // contour's normal onto that loop, to within 0.008 mm (a bracketed
    // search from its cell's centre, which the bound holds free, towards
    // the high cells beside it); it stays at its centre where its high
    // neighbours lie on neither side, no loop lies within four cells, or a
    // move to or from it, or from its centre to it at a contour's end,
    // would not clear the mesh even when taken back by steps. On the
    // grid's threads, one scratch each.
    class ExactChords;
    void PlaceStretch(std::size_t first, std::size_t end, const std::vector<std::unique_ptr<ExactChords>>& checks);
    // The search for the positions from..to of a contour.
    void PlaceRun(const ArrayPositionList& list, double level, std::int64_t from, std::int64_t to, double* xy,
                  Away* away, ExactToolCentre::Scratch& scratch);
    // Takes placed positions back until every move of the contour clears.
    void KeepPlacedMovesClear(const ArrayPositionList& list, double level, double* xy, Away* away,
                              ExactToolCentre::Scratch& scratch);
    // Takes the cutter's flutes where the operation's own grid in the
    // mesh's frame allows exact heights; none elsewhere.
    void SetUpExactHeights();
    // The exact heights over the operation's mesh, built on first asking.
    const ExactToolCentre& ExactHeights();
    // The exact tip height along the straight move between two cells; with
    // `enough` given, only whether it stays no higher: `enough` when it
    // does, the highest double when not.
    double ExactHeightAlong(ArrayPosition a, ArrayPosition b, ExactToolCentre::Scratch& scratch,
                            double enough = std::numeric_limits<double>::quiet_NaN());
    // Where the grid's bound keeps the bottom of a dip, or a cell of the
    // grid's edge, above a level that the cutter reaches there (a pocket
    // about as wide as the cutter, a part standing near the edge), lowers
    // the cells to the exact height of the cutter over the operation's
    // mesh: the bottom or edge cell, then the neighbours of each cell that
    // comes down past such a level. Two neighbours both lowered to a level
    // keep the straight move between them clear of the mesh. Only for the
    // operation's own grid in the mesh's frame; no cell comes below the
    // lowest level.
    void LowerDipsToExactHeights();
    // Whether the border treatment moved the cell onto the working area's
    // edge, by dx and dy where given; the exact heights ask it there.
    bool OnBorderSlope(int row, int column, double* dx = nullptr, double* dy = nullptr) const;
    void CutStep(LevelStep& step);
    // Cuts the chains of rings of a clearing at the level.
    void CutChains(const LayerPositionList& chains, double level);
    // Cuts along a contour or ring at the level, reached from the last cell
    // by a link over linkGrid or from the clearance height.
    // xy: the positions' places (two per position) where they left their
    // cells' centres, nullptr where all stand at the centres.
    void CutPath(const ArrayPositionList& path, bool forward, double level, const DoubleArray2D& linkGrid,
                 const double* xy = nullptr);
    void LinkToPoint(double level, Cell point, const DoubleArray2D& grid);
    // The link from the last place to the place `to` of the next contour's
    // first position (nullptr: its cell's centre) where one of the two
    // left its centre: rising at the one and coming down at the other, or
    // straight at one level, where the mesh lets the cutter across between
    // them; false, and nothing added, where it does not.
    bool LinkBetweenPlaces(double level, ArrayPosition point, const double* to, const DoubleArray2D& grid);
    std::unique_ptr<Waterline> MakeTracer(PositionAllocRegistry& registry, std::atomic<bool>& stop,
                                          std::function<void(std::int64_t)> rings);
    // Throws the cancel once the user cancelled; holds the calling thread,
    // whichever of the run's it is, while the user holds the work paused.
    void CheckGate();
    // The grid the levels are traced on: with the dips lowered to the exact
    // heights, or as calculated.
    const DoubleArray2D& TracedGrid() const { return lowered ? exactDips : untouched; }
    // The grids a level's contours are traced on and linked over (the
    // bound over each cell's square, which also checks their straight
    // moves), with the ambient cells marked where the contours leave the
    // ambient area out.
    const DoubleArray2D& ContourGrid() const
    {
        return skipAmbient == 2 ? (lowered ? exactDipsMarked : ambientMarked) : TracedGrid();
    }
    const DoubleArray2D& LinkGrid() const { return skipAmbient == 2 ? ambientMarked : untouched; }

    // The tool-centre grid as calculated, lowered to the exact heights, and
    // both with the ambient cells marked: a level may reshape a copy of the
    // grid it traces, never the operation's.
    DoubleArray2D untouched;
    DoubleArray2D exactDips;
    DoubleArray2D ambientMarked;
    DoubleArray2D exactDipsMarked;
    bool lowered = false;
    std::unique_ptr<CutterFlutes> flutes;
    std::unique_ptr<ExactToolCentre> exactHeights;
    // The contour grid's summary for the levels' tracings.
    std::unique_ptr<StartBlocks> contourStarts;
    std::unique_ptr<std::once_flag> exactBuilt;
    std::vector<LevelStep> steps;
    // The user's Pause and Cancel as the run's threads meet them.
    std::unique_ptr<WorkGate> gate;
    bool atClearance = false;
    bool hasLastCell = false;
    Cell lastCell{0, 0};
    // Where the cutter left the last cell: the last movement's place, off
    // the cell's centre (lastPlaced) where the contour moved it onto the
    // exact loop.
    double lastX = 0.0;
    double lastY = 0.0;
    bool lastPlaced = false;
    // The cutting thread's, for the links between placed positions.
    ExactToolCentre::Scratch linkScratch;
    // The level the last cell was cut at, where a link to the next contour
    // starts.
    double lastCellLevel = 0.0;
    // The progress between progressFrom and progressTo follows the work
    // foreseen for the steps, the work of lowering the dips so far and the
    // work of the loops over the movements cut so far, all in cells of a
    // ring's pass over the grid.
    double progressFrom = 0.0;
    double progressTo = 0.0;
    double foreseenWork = 0.0;
    double dipsWork = 0.0;
    // The loops' work over the movements cut so far.
    double loopsWork = 0.0;
    double levelDistance = 1.0;
    int levelCount = 0;
    double layerThickness = 0.0;
};

} // namespace kx
