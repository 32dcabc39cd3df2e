#include "calc/Toolpath_Waterline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

#include "calc/CalculationDriver.h"
#include "calc/CutterZGrid.h"
#include "calc/ExactToolCentre.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Waterline.h"
#include "common/ParallelBlocks.h"
#include "common/ProgressObserver.h"
#include "common/Tolerance.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr double kHigh = std::numeric_limits<double>::max();
// How near the exact loop a contour's position is placed, on its free side.
constexpr double kClose = 0.008;
// What making a clearing's grid takes (a copy, the ambient cells taken out,
// its cells counted), in passes of one of its rings.
constexpr double kSetUpPasses = 6.0;
// The work of going through one movement for the loops an outline makes at
// an inner corner, in the same cells of a ring's pass, as measured.
constexpr double kLoopsPerMovement = 4.0;
// An exact height along a move between two cells, in cells of a ring's
// pass, as measured on small meshes.
constexpr double kExactQueryWork = 800.0;

// Runs body(item, thread, stop) for each of count items on the threads, an
// item at a time; the first failure stops the items not yet started and is
// thrown again once the others have ended. The calling thread, thread 0,
// calls waiting (where given) every 20 ms once it has no item left, until
// the others end theirs.
void EachOnThreads(int threads, std::int64_t count,
                   const std::function<void(std::int64_t, int, std::atomic<bool>&)>& body,
                   const std::function<void()>& waiting = nullptr)
{
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    ForEachBlockOnThreads(threads, count, 1, [&](std::int64_t item, std::int64_t, int slot) {
        if (stop.load())
            return;
        try {
            body(item, slot, stop);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure)
                failure = std::current_exception();
            stop = true;
        }
    }, waiting, std::chrono::milliseconds(20));
    if (failure)
        std::rethrow_exception(failure);
}

// Whether the level move from (ax, ay) to (bx, by) at height clears the
// mesh: asked as a first contact, which a ball's flutes solve per triangle
// instead of reading its height along the move.
bool LevelMoveClears(const ExactToolCentre& exact, double ax, double ay, double bx, double by, double height,
                     ExactToolCentre::Scratch& scratch)
{
    if (ax == bx && ay == by)
        return exact.Clears(ax, ay, bx, by, height, scratch);
    return exact.FirstContact(ax, ay, bx, by, height, std::numeric_limits<double>::infinity(), scratch) > 0.0;
}

} // namespace

// A move of a level's clean-up off the rows and columns held to the exact
// height of the cutter over the mesh along it; one per thread, for its
// scratch.
class Toolpath_Waterline::ExactChords : public ChordCheck {
public:
    explicit ExactChords(Toolpath_Waterline& owner_) : owner(owner_) {}
    bool Clear(ArrayPosition a, ArrayPosition b, double level) const override
    {
        return owner.ExactHeightAlong(a, b, scratch, level + kWallTolerance) <= level + kWallTolerance;
    }
    ExactToolCentre::Scratch& Scratch() const { return scratch; }

private:
    Toolpath_Waterline& owner;
    mutable ExactToolCentre::Scratch scratch;
};

Toolpath_Waterline::Toolpath_Waterline(Operation* operation)
    : Toolpath_Contour(operation)
{
}

Toolpath_Waterline::~Toolpath_Waterline() = default;

int Toolpath_Waterline::Calculate(double from, double to)
{
    gate = std::make_unique<WorkGate>(observer);
    const int result = RunGuarded([&](PositionAllocRegistry&) {
        BeginCalculation();
        layerCount = GetLayerCount();
        levelDistance = operation->GetWaterlineDistance();
        // Neither can be cut in levels: no layers of any thickness, or no
        // distance between two levels.
        if (layerCount < 1 || !(levelDistance > 0.0))
            throw ToolpathCalculationException{kCalculationNoValidToolpath};
        const int rows = toolCentreGrid->GetRowCount();
        const int columns = toolCentreGrid->GetColumnCount();
        if (!untouched.Create(rows, columns) || !untouched.CopyFrom(*toolCentreGrid))
            throw ToolpathCalculationException{kCalculationFailed};
        if (skipAmbient == 2) {
            if (!ambientMarked.Create(rows, columns) || !ambientMarked.CopyFrom(untouched))
                throw ToolpathCalculationException{kCalculationFailed};
            ambientMarked.Replace(toolAmbientLevel, kAmbientMarker);
        }
        levelCount = std::max(0, static_cast<int>((topLevel - lowestLevel) / levelDistance));
        layerThickness = GetLayerThickness(true);
        BeginLayer(0);
        atClearance = false;
        hasLastCell = false;
        lastPlaced = false;
        lowered = false;
        steps.clear();
        if (operation->GetStrategy() == Strategy_WaterlineUp)
            PlanBottomToTop();
        else
            PlanTopToBottom();
        progressFrom = from;
        progressTo = to;
        ForeseeWork();
        SetUpExactHeights();
        LowerDipsToExactHeights();
        RunSteps();
        RiseAtLastCell();
        RemoveLoops();
        EndCalculation();
    });
    steps.clear();
    contourStarts.reset();
    untouched.Free();
    exactDips.Free();
    ambientMarked.Free();
    exactDipsMarked.Free();
    lowered = false;
    exactHeights.reset();
    flutes.reset();
    gate.reset();
    return result;
}

void Toolpath_Waterline::CheckGate()
{
    if (gate->Stopped())
        throw ToolpathCalculationException{kCalculationCancelled};
}

std::unique_ptr<Waterline> Toolpath_Waterline::MakeTracer(PositionAllocRegistry& registry, std::atomic<bool>& stop,
                                                          std::function<void(std::int64_t)> rings)
{
    WaterlineSettings settings;
    settings.ambientLevel = kAmbientMarker;
    // Rings closer than one cell cannot be made: a distance below half a
    // cell still grows the cleared area by one cell per ring.
    settings.distanceFactor = std::max(1, operation->GetDistanceFactor());
    settings.diameter = cutterDiameter;
    settings.toolpathDistance = operation->GetToolpathDistance(false);
    settings.cellX = gridSpacingX;
    settings.cellY = gridSpacingY;
    settings.skipper = &toolCentreGrid->GetSkipper();
    TracingSettings tracing = MakeTracingSettings(operation->GetStepsizeFactor());
    // Each thread asks, so that a tracing that outlasts the others still
    // sees a cancel or a pause; a cancel one takes stops them all.
    tracing.cancelRequested = [this, &stop]() {
        if (!stop.load() && gate->Stopped())
            stop = true;
        return stop.load();
    };
    tracing.offsetsProgress = std::move(rings);
    return std::make_unique<Waterline>(registry, std::move(tracing), settings);
}

void Toolpath_Waterline::PlanTracing(LevelStep::Kind kind, double level, int levelIndex, bool clampAmbient,
                                     double lowerLevel)
{
    LevelStep step;
    step.kind = kind;
    step.level = level;
    step.levelIndex = levelIndex;
    step.clampAmbient = clampAmbient;
    step.lowerLevel = lowerLevel;
    steps.push_back(std::move(step));
}

void Toolpath_Waterline::ForeseeWork()
{
    const double cells = static_cast<double>(TracedGrid().GetRowCount()) * static_cast<double>(TracedGrid().GetColumnCount());
    // In cells of a ring's pass over the grid, as measured: a level's
    // contours about a third of a pass (the start summary passes over most
    // of the grid), a clearing a pass per ring, and its cut some 40 passes'
    // worth of time per million cells it clears.
    constexpr double kContourPasses = 0.3;
    constexpr double kCutPerCell = 40.0 / 1e6;
    const DoubleArray2D& grid = TracedGrid();
    const int factor = std::max(1, operation->GetDistanceFactor());
    dipsWork = 0.0;
    loopsWork = 0.0;
    const int threads = std::max(1, toolCentreGrid->GetThreadCount());
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::vector<std::int32_t>> distances(static_cast<std::size_t>(threads));
    EachOnThreads(threads, static_cast<std::int64_t>(steps.size()), [&](std::int64_t item, int slot, std::atomic<bool>&) {
        CheckGate();
        LevelStep& step = steps[static_cast<std::size_t>(item)];
        if (step.kind == LevelStep::kContours) {
            step.traceWork = kContourPasses * cells;
            return;
        }
        // The cells the clearing's own grid takes out (see PrepareClearing
        // and the tracer's planes): the ring of ambient cells along the
        // material that a clearing keeps is too thin to count.
        const bool planes = step.kind == LevelStep::kPlanes;
        const double below = planes ? step.lowerLevel
                                    : (step.clampAmbient ? toolAmbientLevel : -std::numeric_limits<double>::infinity());
        const double at = planes ? step.lowerLevel : (skipAmbient != 0 ? toolAmbientLevel : kNone);
        const Waterline::ClearingSize size =
            Waterline::SizeOfClearing(grid, step.level, factor, below, at, distances[static_cast<std::size_t>(slot)]);
        step.rings = size.rings;
        step.traceWork = (kSetUpPasses + static_cast<double>(size.rings)) * cells;
        step.cutWork = kCutPerCell * static_cast<double>(size.cells) * cells;
    });
    foreseenWork = 0.0;
    for (const LevelStep& step : steps)
        foreseenWork += step.traceWork + step.cutWork;
}

double Toolpath_Waterline::ProgressAt(double stepsDone) const
{
    const double total = foreseenWork + dipsWork + loopsWork;
    const double share = total > 0.0 ? std::min((dipsWork + stepsDone) / total, 1.0) : 1.0;
    return progressFrom + (progressTo - progressFrom) * share;
}

void Toolpath_Waterline::RunSteps()
{
    const int threads = std::max(1, toolCentreGrid->GetThreadCount());
    // A stretch holds a few tracings per thread, so that a slow level does
    // not hold the others back, and no more, so that the position lists
    // of only a few levels wait to be cut.
    const std::size_t stretch = static_cast<std::size_t>(4 * threads);
    // The grids that clearings reshape, one per tracing at a time.
    std::vector<DoubleArray2D> scratch(static_cast<std::size_t>(threads));
    const double cells = static_cast<double>(TracedGrid().GetRowCount()) * static_cast<double>(TracedGrid().GetColumnCount());
    // The work of the steps cut, and where the bar stands with the work
    // under way; the calculation's own thread reports each new percentage.
    double done = 0.0;
    auto position = [&](double under) { return ProgressAt(done + under); };
    int shown = -1;
    // Where the mesh gives exact heights, the clean-up's moves off the rows
    // and columns are held to them.
    std::vector<std::unique_ptr<ExactChords>> chordChecks;
    if (flutes)
        for (int k = 0; k < threads; ++k)
            chordChecks.push_back(std::make_unique<ExactChords>(*this));
    // Every level's contours are traced on the one contour grid.
    contourStarts = std::make_unique<StartBlocks>(ContourGrid());
    std::vector<std::size_t> tracingOrder;
    for (std::size_t cut = 0; cut < steps.size();) {
        const std::size_t end = std::min(steps.size(), cut + stretch);
        CheckGate();
        // A clearing traces its grid ring after ring, many times a level's
        // contours: started first, it runs beside them instead of after.
        tracingOrder.clear();
        for (std::size_t k = cut; k < end; ++k)
            tracingOrder.push_back(k);
        std::stable_partition(tracingOrder.begin(), tracingOrder.end(),
                              [&](std::size_t k) { return steps[k].kind != LevelStep::kContours; });
        // The work of the stretch's tracings ended, and per thread that of
        // the clearing it has under way, its rings traced as a share of its
        // rings foreseen.
        std::atomic<double> traced{0.0};
        std::vector<std::atomic<double>> clearing(static_cast<std::size_t>(threads));
        auto tracingReport = [&] {
            double under = traced.load();
            for (const std::atomic<double>& share : clearing)
                under += share.load();
            // A cancel taken here stops the threads at their next look; they
            // look for the user's pause and cancel themselves in between.
            const int percent = static_cast<int>(position(under));
            if (percent != shown && !gate->StopSeen()) {
                shown = percent;
                gate->Report(percent);
            }
        };
        EachOnThreads(
            threads, static_cast<std::int64_t>(tracingOrder.size()),
            [&](std::int64_t item, int slot, std::atomic<bool>& stop) {
                LevelStep& step = steps[tracingOrder[static_cast<std::size_t>(item)]];
                std::atomic<double>& share = clearing[static_cast<std::size_t>(slot)];
                // Thread 0 is the calculation's own, the only one that
                // talks to the observer; each ring is passes over the grid.
                TraceStep(step, scratch[static_cast<std::size_t>(slot)],
                          chordChecks.empty() ? nullptr : chordChecks[static_cast<std::size_t>(slot)].get(), stop,
                          [&](std::int64_t rings) {
                              share = (kSetUpPasses + static_cast<double>(std::min(rings, step.rings))) * cells;
                              if (slot == 0)
                                  tracingReport();
                          });
                share = 0.0;
                traced.fetch_add(step.traceWork);
                if (slot == 0)
                    tracingReport();
            },
            tracingReport);
        CheckGate();
        double stretchTraced = 0.0;
        for (std::size_t k = cut; k < end; ++k)
            stretchTraced += steps[k].traceWork;
        if (!chordChecks.empty())
            PlaceStretch(cut, end, chordChecks);
        double cutDone = 0.0;
        for (; cut < end; ++cut) {
            CutStep(steps[cut]);
            steps[cut].tracer.reset();
            steps[cut].registry.reset();
            cutDone += steps[cut].cutWork;
            loopsWork = kLoopsPerMovement * static_cast<double>(GetMovementCount());
            ReportProgress(position(stretchTraced + cutDone));
        }
        done += stretchTraced + cutDone;
    }
}

void Toolpath_Waterline::RemoveLoops()
{
    loopsWork = kLoopsPerMovement * static_cast<double>(GetMovementCount());
    int shown = static_cast<int>(ProgressAt(foreseenWork));
    RemoveContourLoops([&](double share) {
        CheckGate();
        const int percent = static_cast<int>(ProgressAt(foreseenWork + share * loopsWork));
        if (percent != shown) {
            shown = percent;
            ReportProgress(percent);
        }
    });
}

void Toolpath_Waterline::SetUpExactHeights()
{
    exactHeights.reset();
    flutes.reset();
    exactBuilt = std::make_unique<std::once_flag>();
    const Part* part = operation->GetPart();
    if (part == nullptr || toolCentreGrid != operation->GetInterZGrid() || isTilted || isRotary ||
        !GridsInPartFrame(*operation) || part->GetInverseMilling())
        return;
    auto shape = std::make_unique<CutterFlutes>(CutterZGrid::ShapeOf(*operation));
    if (shape->HasShaftOrCollet() || !(shape->Radius() > 0.0) || operation->GetNumberOfFacets() <= 0)
        return;
    flutes = std::move(shape);
}

const ExactToolCentre& Toolpath_Waterline::ExactHeights()
{
    // Built by the first that asks, whichever thread that is: one of the
    // levels' threads, so its facets are read on that thread alone.
    std::call_once(*exactBuilt, [this]() {
        exactHeights = std::make_unique<ExactToolCentre>(*flutes, ExactToolCentre::PartTriangles(*operation, 1));
    });
    return *exactHeights;
}

double Toolpath_Waterline::ExactHeightAlong(ArrayPosition a, ArrayPosition b, ExactToolCentre::Scratch& scratch,
                                            double enough)
{
    // A cell the border treatment moved onto the working area's edge is
    // asked where it stands.
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    OnBorderSlope(a.row, a.column, &ax, &ay);
    OnBorderSlope(b.row, b.column, &bx, &by);
    ax += a.row * gridSpacingX;
    ay += a.column * gridSpacingY;
    bx += b.row * gridSpacingX;
    by += b.column * gridSpacingY;
    if (std::isnan(enough))
        return ExactHeights().Along(ax, ay, bx, by, scratch);
    return LevelMoveClears(ExactHeights(), ax, ay, bx, by, enough, scratch) ? enough : kHigh;
}

void Toolpath_Waterline::LowerDipsToExactHeights()
{
    if (!flutes)
        return;
    std::vector<double> levels;
    for (const LevelStep& step : steps)
        levels.push_back(step.level);
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    if (levels.empty())
        return;
    const int rows = untouched.GetRowCount();
    const int columns = untouched.GetColumnCount();
    // Whether a level L lies in [low, high): a cell at low is inside the
    // contour of L and its neighbour at high outside.
    auto crosses = [&levels](double low, double high) {
        const auto at = std::lower_bound(levels.begin(), levels.end(), low);
        return at != levels.end() && *at < high;
    };
    // The bottoms of the dips: a cell no higher than any of its eight
    // neighbours and lower than one, with a level below it.
    // Most cells have a lower neighbour, found among the first read.
    std::vector<std::pair<int, int>> bottoms;
    for (int r = 0; r < rows; ++r) {
        const int r0 = std::max(r - 1, 0), r1 = std::min(r + 1, rows - 1);
        const double* here = untouched.Row(r);
        for (int c = 0; c < columns; ++c) {
            const double u = here[c];
            const int c0 = std::max(c - 1, 0), c1 = std::min(c + 1, columns - 1);
            bool lower = false, higher = false;
            for (int nr = r0; nr <= r1 && !lower; ++nr) {
                const double* row = untouched.Row(nr);
                for (int nc = c0; nc <= c1; ++nc) {
                    if (nr == r && nc == c)
                        continue;
                    if (row[nc] < u) {
                        lower = true;
                        break;
                    }
                    higher = higher || row[nc] > u;
                }
            }
            // The cells of the grid's edge too: there the bound over a
            // cell's square reaches in towards the part, and where the part
            // stands near the edge the cells along it fall on either side
            // of a level, which cuts a contour running along it to pieces.
            const bool edge = r == 0 || r == rows - 1 || c == 0 || c == columns - 1;
            if (((!lower && higher) || edge) && crosses(lowestLevel, u))
                bottoms.emplace_back(r, c);
        }
    }
    if (bottoms.empty())
        return;
    enum : std::uint8_t { kOpen = 0, kQueued = 1, kDone = 2 };
    const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    std::vector<std::uint8_t> state(cells, kOpen);
    // Per cell the height of the dip's bottom it was reached from: only the
    // levels below it, which the bound misses there, spread.
    std::vector<double> ceiling(cells, 0.0);
    std::vector<std::int64_t> wave;
    auto queue = [&](int row, int column, double below) {
        const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                              static_cast<std::size_t>(column);
        if (state[k] == kOpen) {
            state[k] = kQueued;
            ceiling[k] = below;
            wave.push_back(static_cast<std::int64_t>(k));
        }
    };
    for (const auto& [r, c] : bottoms)
        queue(r, c, untouched.Get(r, c));
    if (wave.empty())
        return;
    if (!exactDips.Create(rows, columns) || !exactDips.CopyFrom(untouched))
        throw ToolpathCalculationException{kCalculationFailed};
    const int threads = std::max(1, toolCentreGrid->GetThreadCount());
    std::vector<ExactToolCentre::Scratch> scratch(static_cast<std::size_t>(threads));
    std::vector<double> heights;
    // The exact heights along the moves between two cells (a cell alone
    // where both are one), on the grid's threads: each depends on the mesh
    // alone, the same on any number of threads.
    std::vector<std::pair<std::int64_t, std::int64_t>> moves;
    auto heightsAlong = [&]() {
        heights.assign(moves.size(), 0.0);
        ForEachBlockOnThreads(threads, static_cast<std::int64_t>(moves.size()), 64,
                            [&](std::int64_t first, std::int64_t last, int slot) {
                                if (gate->Stopped())
                                    return;
                                for (std::int64_t i = first; i < last; ++i) {
                                    const auto [a, b] = moves[static_cast<std::size_t>(i)];
                                    heights[static_cast<std::size_t>(i)] = ExactHeightAlong(
                                        {static_cast<int>(a / columns), static_cast<int>(a % columns)},
                                        {static_cast<int>(b / columns), static_cast<int>(b % columns)},
                                        scratch[static_cast<std::size_t>(slot)]);
                                }
                            });
        CheckGate();
        // Work no foresight gives, so counted as done: the bar moves on by
        // its share of all the work known so far.
        dipsWork += kExactQueryWork * static_cast<double>(moves.size());
        ReportProgress(ProgressAt(0.0));
    };
    std::vector<std::int64_t> lowerCells;
    std::vector<std::int64_t> allLowered;
    while (!wave.empty()) {
        // A mesh of many dips may take a while.
        CheckGate();
        std::sort(wave.begin(), wave.end());
        moves.clear();
        for (const std::int64_t k : wave)
            moves.emplace_back(k, k);
        heightsAlong();
        lowerCells.clear();
        for (std::size_t i = 0; i < wave.size(); ++i) {
            const std::int64_t k = wave[i];
            const int r = static_cast<int>(k / columns), c = static_cast<int>(k % columns);
            state[static_cast<std::size_t>(k)] = kDone;
            const double height = std::max(heights[i], lowestLevel);
            if (height < exactDips.Get(r, c)) {
                exactDips.Set(r, c, height);
                lowerCells.push_back(k);
            }
        }
        wave.clear();
        lowered = lowered || !lowerCells.empty();
        allLowered.insert(allLowered.end(), lowerCells.begin(), lowerCells.end());
        for (const std::int64_t k : lowerCells) {
            const int r = static_cast<int>(k / columns), c = static_cast<int>(k % columns);
            const double v = exactDips.Get(r, c);
            const double below = ceiling[static_cast<std::size_t>(k)];
            const int near[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
            for (const auto& n : near)
                if (n[0] >= 0 && n[0] < rows && n[1] >= 0 && n[1] < columns &&
                    crosses(v, std::min(below, exactDips.Get(n[0], n[1]))))
                    queue(n[0], n[1], below);
        }
    }
    if (!lowered) {
        exactDips.Free();
        return;
    }
    // A level's contour moves from a cell to a neighbour both at or below
    // it, straight: where the mesh asks more somewhere along that move
    // than the higher of the two, the lowered cell of the two (the higher
    // first) comes up to what the move asks, never above its bound.
    std::sort(allLowered.begin(), allLowered.end());
    auto isLowered = [&](std::int64_t k) {
        const int r = static_cast<int>(k / columns), c = static_cast<int>(k % columns);
        return exactDips.Get(r, c) < untouched.Get(r, c);
    };
    moves.clear();
    for (const std::int64_t k : allLowered) {
        const int r = static_cast<int>(k / columns), c = static_cast<int>(k % columns);
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int nr = r + dr, nc = c + dc;
                if ((dr == 0 && dc == 0) || nr < 0 || nr >= rows || nc < 0 || nc >= columns)
                    continue;
                const std::int64_t n = static_cast<std::int64_t>(nr) * columns + nc;
                // A pair of two lowered cells is met from its first. Only a
                // level that both reach now and not both before moves
                // between them where the bound did not.
                const double now = std::max(exactDips.Get(r, c), exactDips.Get(nr, nc));
                const double before = std::max(untouched.Get(r, c), untouched.Get(nr, nc));
                if (!(n < k && isLowered(n)) && crosses(now, before))
                    moves.emplace_back(k, n);
            }
    }
    heightsAlong();
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const auto [a, b] = moves[i];
        const double need = heights[i];
        auto value = [&](std::int64_t k) { return exactDips.Get(static_cast<int>(k / columns), static_cast<int>(k % columns)); };
        if (need <= std::max(value(a), value(b)))
            continue;
        for (const std::int64_t k : value(a) >= value(b) ? std::array{a, b} : std::array{b, a}) {
            const int r = static_cast<int>(k / columns), c = static_cast<int>(k % columns);
            exactDips.Set(r, c, std::min(untouched.Get(r, c), std::max(exactDips.Get(r, c), need)));
            if (need <= std::max(value(a), value(b)))
                break;
        }
    }
    if (skipAmbient == 2) {
        if (!exactDipsMarked.Create(rows, columns) || !exactDipsMarked.CopyFrom(exactDips))
            throw ToolpathCalculationException{kCalculationFailed};
        exactDipsMarked.Replace(toolAmbientLevel, kAmbientMarker);
    }
}

bool Toolpath_Waterline::OnBorderSlope(int row, int column, double* dx, double* dy) const
{
    double wx = 0.0, wy = 0.0;
    int sx = 0, sy = 0;
    if (!toolCentreGrid->HasActiveBorder() || !toolCentreGrid->GetBorderSlope(row, column, wx, wy, sx, sy))
        return false;
    if (dx != nullptr)
        *dx = wx;
    if (dy != nullptr)
        *dy = wy;
    return true;
}

void Toolpath_Waterline::PlaceStretch(std::size_t first, std::size_t end,
                                      const std::vector<std::unique_ptr<ExactChords>>& checks)
{
    // The searches in runs of a contour's positions, then the moves' checks
    // contour by contour: each writes only its own positions, so the places
    // do not depend on the threads, and a level of long contours does not
    // hold the others back.
    struct Item {
        LevelStep* step;
        std::int64_t contour;
        std::int64_t from;
        std::int64_t to;
    };
    constexpr std::int64_t kRun = 64;
    std::vector<Item> searches;
    std::vector<Item> contours;
    for (std::size_t s = first; s < end; ++s) {
        LevelStep& step = steps[s];
        if (step.kind != LevelStep::kContours)
            continue;
        const Waterline& tracer = *step.tracer;
        const std::int64_t count = tracer.GetContourCount();
        step.placedStart.assign(static_cast<std::size_t>(count) + 1, 0);
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t n = tracer.GetContour(i).GetCount();
            step.placedStart[static_cast<std::size_t>(i) + 1] = step.placedStart[static_cast<std::size_t>(i)] + n;
            for (std::int64_t from = 0; from < n; from += kRun)
                searches.push_back({&step, i, from, std::min(from + kRun, n)});
            contours.push_back({&step, i, 0, n});
        }
        step.placed.resize(2 * static_cast<std::size_t>(step.placedStart.back()));
        step.away.assign(static_cast<std::size_t>(step.placedStart.back()), Away{});
    }
    auto run = [&](const std::vector<Item>& items, bool search) {
        EachOnThreads(static_cast<int>(checks.size()), static_cast<std::int64_t>(items.size()),
                      [&](std::int64_t k, int slot, std::atomic<bool>&) {
                          CheckGate();
                          const Item& item = items[static_cast<std::size_t>(k)];
                          LevelStep& step = *item.step;
                          const std::int64_t at = step.placedStart[static_cast<std::size_t>(item.contour)];
                          const ArrayPositionList& list = step.tracer->GetContour(item.contour);
                          double* xy = step.placed.data() + 2 * at;
                          Away* away = step.away.data() + at;
                          ExactToolCentre::Scratch& scratch = checks[static_cast<std::size_t>(slot)]->Scratch();
                          if (search)
                              PlaceRun(list, step.level, item.from, item.to, xy, away, scratch);
                          else
                              KeepPlacedMovesClear(list, step.level, xy, away, scratch);
                      });
    };
    run(searches, true);
    run(contours, false);
    for (std::size_t s = first; s < end; ++s)
        std::vector<Away>().swap(steps[s].away);
}

void Toolpath_Waterline::PlaceRun(const ArrayPositionList& list, double level, std::int64_t from, std::int64_t to,
                                  double* xy, Away* away, ExactToolCentre::Scratch& scratch)
{
    const ExactToolCentre& exact = ExactHeights();
    const DoubleArray2D& grid = ContourGrid();
    const int rows = grid.GetRowCount();
    const int columns = grid.GetColumnCount();
    const std::int64_t n = list.GetCount();
    const bool closed = list.IsClosed();
    const std::int64_t distinct = closed ? n - 1 : n;
    // Where the movements put the positions: a cell the border treatment
    // moved onto the working area's edge stays there.
    for (std::int64_t j = from; j < to; ++j) {
        double dx = 0.0, dy = 0.0;
        OnBorderSlope(list[j].row, list[j].column, &dx, &dy);
        xy[2 * j] = list[j].row * gridSpacingX + dx;
        xy[2 * j + 1] = list[j].column * gridSpacingY + dy;
    }
    if (n < 2)
        return;
    // Cells off the grid or in the ambient area left out are no wall.
    auto high = [&](int r, int c) {
        if (r < 0 || r >= rows || c < 0 || c >= columns)
            return false;
        const double v = grid.Get(r, c);
        return v > level && v != kAmbientMarker;
    };
    // The loop mostly lies within the cell the bound holds free and the
    // high one beside it; on a slope the bound leaves more, up to four
    // cells out the search follows it. A bound looser than that leaves the
    // position where it is.
    const double cell = std::max(gridSpacingX, gridSpacingY);
    for (std::int64_t j = from; j < std::min(to, distinct); ++j) {
        const ArrayPosition p = list[j];
        const ArrayPosition a =
            closed ? Contourline::GetPositionWrapped(list, j - 1) : list[std::max<std::int64_t>(j - 1, 0)];
        const ArrayPosition b =
            closed ? Contourline::GetPositionWrapped(list, j + 1) : list[std::min(j + 1, n - 1)];
        const double tx = (b.row - a.row) * gridSpacingX, ty = (b.column - a.column) * gridSpacingY;
        const double length = std::hypot(tx, ty);
        if (!(length > 0.0) || OnBorderSlope(p.row, p.column))
            continue;
        double nx = -ty / length, ny = tx / length;
        // The wall stands on the side of the normal its high neighbours
        // lie on, weighed by how squarely.
        double side = 0.0;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc)
                if ((dr != 0 || dc != 0) && high(p.row + dr, p.column + dc))
                    side += (dr * gridSpacingX * nx + dc * gridSpacingY * ny) /
                            std::hypot(dr * gridSpacingX, dc * gridSpacingY);
        if (side == 0.0)
            continue;
        if (side < 0.0) {
            nx = -nx;
            ny = -ny;
        }
        // Where the loop is a wall, the exact height leaps up at it, which
        // no interpolation follows: the place is where the cutter pushed
        // out from the centre at the level first meets the mesh.
        const double px = xy[2 * j], py = xy[2 * j + 1];
        const double reach = 4.0 * cell;
        const double free = exact.FirstContact(px, py, px + reach * nx, py + reach * ny, level, kClose, scratch);
        if (free > 0.0 && free < reach) {
            xy[2 * j] = px + free * nx;
            xy[2 * j + 1] = py + free * ny;
            away[j] = {free, nx, ny, 0};
        }
    }
}

void Toolpath_Waterline::KeepPlacedMovesClear(const ArrayPositionList& list, double level, double* xy, Away* away,
                                              ExactToolCentre::Scratch& scratch)
{
    const ExactToolCentre& exact = ExactHeights();
    const std::int64_t n = list.GetCount();
    if (n < 2)
        return;
    const bool closed = list.IsClosed();
    if (closed) {
        xy[2 * (n - 1)] = xy[0];
        xy[2 * (n - 1) + 1] = xy[1];
        away[n - 1] = away[0];
    }
    auto moved = [&](std::int64_t j) { return away[j].distance > 0.0; };
    // Back along the way out: the first time by what a chord of the
    // failed move's length sinks into a loop as tight as the cutter (a
    // loop round a sharp corner), the second time halfway, then to the
    // centre.
    const double tightest = 8.0 * flutes->Radius();
    // A place taken back stays on the way out from its centre, which the
    // search found clear at the level up to where it stopped: it needs no
    // asking again.
    auto retreat = [&](std::int64_t j, double chord) {
        Away& w = away[j];
        ++w.tries;
        w.distance = w.tries == 1 ? w.distance - std::max(0.01, chord * chord / tightest)
                                  : (w.tries == 2 ? 0.5 * w.distance : 0.0);
        if (!(w.distance >= 0.25 * kClose))
            w.distance = 0.0;
        xy[2 * j] = list[j].row * gridSpacingX + w.distance * w.nx;
        xy[2 * j + 1] = list[j].column * gridSpacingY + w.distance * w.ny;
        if (closed && (j == 0 || j == n - 1)) {
            const std::int64_t k = j == 0 ? n - 1 : 0;
            away[k] = w;
            xy[2 * k] = xy[2 * j];
            xy[2 * k + 1] = xy[2 * j + 1];
        }
    };
    auto revert = [&](std::int64_t j) {
        away[j].tries = 2;
        retreat(j, 0.0);
    };
    // The moves are held to the level itself, with no tolerance: where two
    // cross, the clean-up of loops makes the crossing a place of its own.
    const double clearance = level;
    // A contour's ends are reached and left through their cells' centres
    // where the links go over the grid.
    for (const std::int64_t j : {std::int64_t{0}, n - 1})
        if (moved(j) &&
            !LevelMoveClears(exact, list[j].row * gridSpacingX, list[j].column * gridSpacingY, xy[2 * j],
                             xy[2 * j + 1], clearance, scratch))
            revert(j);
    // The moves between placed positions: a move that does not clear the
    // mesh takes its placed ends back towards their centres, and the moves
    // beside them are checked again, until every move clears (the moves
    // between two centres the clean-up has checked).
    std::vector<std::uint8_t> checked(static_cast<std::size_t>(n - 1), 0);
    for (bool again = true; again;) {
        again = false;
        for (std::int64_t j = 0; j + 1 < n; ++j) {
            if (checked[static_cast<std::size_t>(j)])
                continue;
            checked[static_cast<std::size_t>(j)] = 1;
            if (!moved(j) && !moved(j + 1))
                continue;
            if (LevelMoveClears(exact, xy[2 * j], xy[2 * j + 1], xy[2 * j + 2], xy[2 * j + 3], clearance, scratch))
                continue;
            const double chord = std::hypot(xy[2 * j + 2] - xy[2 * j], xy[2 * j + 3] - xy[2 * j + 1]);
            if (moved(j))
                retreat(j, chord);
            if (moved(j + 1))
                retreat(j + 1, chord);
            // On a closed contour the first and the last move meet too.
            const std::int64_t wrapped = !closed ? -1 : (j == 0 ? n - 2 : (j + 2 == n ? 0 : -1));
            for (const std::int64_t k : {j - 1, j, j + 1, wrapped})
                if (k >= 0 && k + 1 < n)
                    checked[static_cast<std::size_t>(k)] = 0;
            again = true;
        }
    }
}

void Toolpath_Waterline::TraceStep(LevelStep& step, DoubleArray2D& scratch, const ChordCheck* chordCheck,
                                   std::atomic<bool>& stop, std::function<void(std::int64_t)> rings)
{
    step.registry = std::make_unique<PositionAllocRegistry>();
    step.tracer = MakeTracer(*step.registry, stop, rings);
    Waterline& tracer = *step.tracer;
    tracer.SetChordCheck(chordCheck);
    if (step.kind == LevelStep::kContours) {
        tracer.SetChordGrid(lowered ? &LinkGrid() : nullptr);
        tracer.SetStartBlocks(contourStarts.get());
        tracer.Trace(ContourGrid(), step.level, false);
        return;
    }
    PrepareClearing(step, scratch);
    // Its grid made, which takes a few rings' time.
    if (rings)
        rings(0);
    tracer.SetChordGrid(lowered ? &untouched : nullptr);
    if (step.kind == LevelStep::kPlanes)
        tracer.TraceOffsetsWithinAmbient(scratch, untouched, step.level, step.lowerLevel);
    else
        tracer.TraceOffsets(scratch, step.level, skipAmbient == 0);
}

void Toolpath_Waterline::PrepareClearing(const LevelStep& step, DoubleArray2D& scratch) const
{
    if (!scratch.Create(untouched.GetRowCount(), untouched.GetColumnCount()) || !scratch.CopyFrom(TracedGrid()))
        throw std::bad_alloc();
    if (step.kind == LevelStep::kPlanes)
        return;
    if (step.clampAmbient)
        scratch.ClampBelow(toolAmbientLevel, kHigh);
    if (skipAmbient == 1) {
        // The ring of ambient cells along the material is cleared with the
        // level; the rest of the ambient area is left out.
        if (step.level >= toolAmbientLevel)
            scratch.MarkBoundaryCells(toolAmbientLevel, step.level, 4, DoubleArray2D::kAtLevel, false);
        scratch.Replace(toolAmbientLevel, kHigh);
    } else if (skipAmbient == 2) {
        scratch.Replace(toolAmbientLevel, kHigh);
    }
}

void Toolpath_Waterline::CutStep(LevelStep& step)
{
    switch (step.kind) {
    case LevelStep::kContours: {
        const int direction = operation->GetDirection();
        const bool forward = direction == 1 || (direction == 0 && step.levelIndex % 2 == 0);
        const Waterline& tracer = *step.tracer;
        for (std::int64_t i = 0; i < tracer.GetContourCount(); ++i)
            CutPath(tracer.GetContour(i), forward, step.level, LinkGrid(),
                    step.placed.empty() ? nullptr
                                        : step.placed.data() + 2 * step.placedStart[static_cast<std::size_t>(i)]);
        break;
    }
    case LevelStep::kClear:
    case LevelStep::kPlanes:
        CutChains(step.tracer->GetChains(), step.level);
        break;
    }
}

void Toolpath_Waterline::PlanTopToBottom()
{
    const int n = levelCount;
    const double ambient = toolAmbientLevel;
    const int method = operation->GetPart() ? operation->GetPart()->GetAmbientLevelMethod() : 0;
    double depth = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double w = topLevel - i * levelDistance;
        const double previous = w + levelDistance;
        if (method == 1 && i == 0 && skipAmbient == 0)
            PlanTracing(LevelStep::kClear, ambient, 0, true);
        if (method == 2 && w < ambient && ambient < previous)
            PlanTracing(LevelStep::kClear, ambient, 0, true);
        depth += levelDistance;
        const bool clear = layerCount != 1 && layerThickness <= depth;
        PlanLevel(w, i, clear, method);
        if (clear)
            depth = 0.0;
        if (method == 0 && i == n && skipAmbient == 0)
            PlanTracing(LevelStep::kClear, ambient);
    }
}

void Toolpath_Waterline::PlanBottomToTop()
{
    const int n = levelCount;
    const double ambient = toolAmbientLevel;
    const double d = levelDistance;
    const int method = operation->GetPart() ? operation->GetPart()->GetAmbientLevelMethod() : 0;
    // The fewest levels whose depth reaches one layer.
    int k = std::max(1, static_cast<int>(std::ceil(layerThickness / d - 1e-9)));
    const int a = k == 1 && layerCount >= 2 ? 1 : k - 1;
    double groupBottom = topLevel - (k - 1) * d;
    int inGroup = a;
    int remaining = layerCount == 1 ? n : a;
    bool grouped = false;
    double depth = k * d;
    double w = groupBottom;
    double previous = w + d;
    for (;;) {
        depth += d;
        if (method == 0 && remaining + 1 == n && skipAmbient == 0)
            PlanTracing(LevelStep::kClear, ambient);
        if (method == 1 && remaining == 0 && skipAmbient == 0)
            PlanTracing(LevelStep::kClear, ambient, 0, true);
        if (method == 2 && w < ambient && ambient < previous)
            PlanTracing(LevelStep::kClear, ambient, 0, true);
        // Method 0 clears the lowest level of each group of several layers.
        const bool clear = method == 0 ? !(layerCount == 1 || inGroup != a) : layerCount != 1 && layerThickness <= depth;
        PlanLevel(w, remaining, clear, method);
        if (clear)
            depth = 0.0;
        --inGroup;
        --remaining;
        previous = w;
        bool last = false;
        if (layerCount == 1) {
            last = remaining < 0;
            w += d;
        } else if (inGroup <= 0 && grouped) {
            // The next group starts below the one just cut.
            const double oldBottom = groupBottom;
            groupBottom -= a * d;
            w = groupBottom;
            inGroup = a;
            remaining += 2 * a;
            last = lowestLevel > oldBottom;
        } else {
            grouped = grouped || inGroup == 0;
            w += d;
        }
        if (last)
            break;
    }
}

void Toolpath_Waterline::PlanLevel(double level, int levelIndex, bool clear, int method)
{
    if (clear) {
        PlanTracing(LevelStep::kClear, level);
        return;
    }
    PlanTracing(LevelStep::kContours, level, levelIndex);
    const double ambient = toolAmbientLevel;
    const double lower = level - levelDistance;
    const bool planes = method == 0   ? ambient < lower
                        : method == 1 ? level < ambient
                                      : !(ambient > lower && level > ambient);
    if (planes && operation->GetFillHorizontalWaterlinePlanes())
        PlanTracing(LevelStep::kPlanes, level, levelIndex, false, lower);
}

void Toolpath_Waterline::RiseAtLastCell()
{
    if (!hasLastCell)
        return;
    const double last[2] = {lastX, lastY};
    WaterlineMove(lastCell.row, lastCell.column, clearanceHeight, rapidMoveType, 1.0f, lastPlaced ? last : nullptr);
}

void Toolpath_Waterline::CutChains(const LayerPositionList& chains, double level)
{
    // The links of a clearing go over the tool-centre grid as calculated:
    // the grid it traced has been grown over every cell it cleared.
    const bool upward = operation->GetStrategy() == Strategy_WaterlineUp;
    const int direction = operation->GetDirection();
    for (const ContourPositionList& chain : chains) {
        const std::int64_t rings = chain.GetCount();
        for (std::int64_t r = 0; r < rings; ++r) {
            const std::int64_t index = upward ? rings - 1 - r : r;
            CutPath(*chain[index], direction == 1 || (direction == 0 && index % 2 == 0), level, untouched);
        }
        RiseAtLastCell();
    }
}

void Toolpath_Waterline::CutPath(const ArrayPositionList& path, bool forward, double level,
                                 const DoubleArray2D& linkGrid, const double* xy)
{
    const std::int64_t count = path.GetCount();
    if (count == 0)
        return;
    auto index = [&](std::int64_t k) { return forward ? k : count - 1 - k; };
    auto at = [&](std::int64_t k) { return path[index(k)]; };
    // Where position k stands when it left its cell's centre, nullptr
    // where it stands at the centre.
    auto place = [&](std::int64_t k) -> const double* {
        const ArrayPosition p = at(k);
        const double* q = xy == nullptr ? nullptr : xy + 2 * index(k);
        return q != nullptr && (q[0] != p.row * gridSpacingX || q[1] != p.column * gridSpacingY) ? q : nullptr;
    };
    const ArrayPosition first = at(0);
    const double* firstPlace = place(0);
    if (!hasLastCell || atClearance) {
        WaterlineMove(first.row, first.column, clearanceHeight, rapidMoveType, 1.0f, firstPlace);
    } else if (!(lastPlaced || firstPlace != nullptr) || !LinkBetweenPlaces(level, first, firstPlace, linkGrid)) {
        // The links go over the grid between the cells' centres.
        if (lastPlaced)
            WaterlineMove(lastCell.row, lastCell.column, lastCellLevel, feedMoveType, 1.0f);
        LinkToPoint(level, {first.row, first.column}, linkGrid);
        if (firstPlace != nullptr)
            WaterlineMove(first.row, first.column, level, feedMoveType, 1.0f);
    }
    for (std::int64_t k = 0; k < count; ++k) {
        const ArrayPosition p = at(k);
        WaterlineMove(p.row, p.column, level, feedMoveType, 1.0f, place(k));
    }
    const ArrayPosition last = at(count - 1);
    lastCell = {last.row, last.column};
    lastCellLevel = level;
    const CUTTERMOVEMENT& m = movements[GetMovementCount() - 1];
    lastX = m.x;
    lastY = m.y;
    lastPlaced = place(count - 1) != nullptr;
    hasLastCell = true;
}

bool Toolpath_Waterline::LinkBetweenPlaces(double level, ArrayPosition point, const double* to,
                                           const DoubleArray2D& grid)
{
    const double from[2] = {lastX, lastY};
    double toX = 0.0, toY = 0.0;
    if (to != nullptr) {
        toX = to[0];
        toY = to[1];
    } else {
        CUTTERMOVEMENT centre;
        FillMovement(centre, point.row, point.column, level, feedMoveType, 1.0f);
        toX = centre.x;
        toY = centre.y;
    }
    double h1 = 0.0, h2 = 0.0;
    if (!FindLinkHeights(lastCell.row, lastCell.column, lastCellLevel, point.row, point.column, level, level, level,
                         grid, h1, h2, true)) {
        // Over the clearance height, which stands above the part anywhere.
        WaterlineMove(lastCell.row, lastCell.column, clearanceHeight, rapidMoveType, 1.0f, lastPlaced ? from : nullptr);
        WaterlineMove(point.row, point.column, clearanceHeight, rapidMoveType, 1.0f, to);
        return true;
    }
    // The move across leaves at the height the link rises to over the
    // last place and reaches that over the next; the grid checked it
    // between the cells' centres, the mesh checks it between the places.
    const double over = std::max(level, lastCellLevel);
    const double leave = over < h1 ? h1 : lastCellLevel;
    const double reach = over < h2 ? h2 : level;
    if (!ExactHeights().Clears(from[0], from[1], toX, toY, std::min(leave, reach), linkScratch))
        return false;
    if (over < h1)
        WaterlineMove(lastCell.row, lastCell.column, h1, feedMoveType, 1.0f, lastPlaced ? from : nullptr);
    if (over < h2)
        WaterlineMove(point.row, point.column, h2, feedMoveType, 1.0f, to);
    return true;
}

void Toolpath_Waterline::LinkToPoint(double level, Cell point, const DoubleArray2D& grid)
{
    // From the height the cutter is at, over the material between.
    double h1 = 0.0, h2 = 0.0;
    if (FindLinkHeights(lastCell.row, lastCell.column, lastCellLevel, point.row, point.column, level, level, level,
                        grid, h1, h2, true)) {
        const double over = std::max(level, lastCellLevel);
        if (over < h1)
            WaterlineMove(lastCell.row, lastCell.column, h1, feedMoveType, 1.0f);
        if (over < h2)
            WaterlineMove(point.row, point.column, h2, feedMoveType, 1.0f);
    } else {
        WaterlineMove(lastCell.row, lastCell.column, clearanceHeight, rapidMoveType, 1.0f);
        WaterlineMove(point.row, point.column, clearanceHeight, rapidMoveType, 1.0f);
    }
}

void Toolpath_Waterline::WaterlineMove(int row, int column, double z, std::int32_t moveType, float feedFactor,
                                       const double* place)
{
    BeginMove(row, column, z, moveType, feedFactor);
    const std::int64_t count = GetMovementCount();
    if (count > 0) {
        const CUTTERMOVEMENT previous = movements[count - 1];
        const int dr = row - previous.gridRow;
        const int dc = column - previous.gridColumn;
        // A far move to another height goes over the clearance height.
        if ((dr != 0 || dc != 0) && !DoubleEqualCoarse(previous.z, z) &&
            !IsCloserThanDiagonal(std::hypot(dr * gridSpacingX, dc * gridSpacingY))) {
            AddMoveAt(lastRow, lastColumn, clearanceHeight, rapidMoveType, 1.0f);
            AddMoveAt(row, column, clearanceHeight, rapidMoveType, 1.0f);
        }
    }
    CUTTERMOVEMENT m;
    FillMovement(m, row, column, z, moveType, feedFactor);
    // Set before it is appended: the drawing may read the list meanwhile.
    if (place != nullptr) {
        m.x = place[0];
        m.y = place[1];
    }
    AppendAndRemember(m);
    atClearance = std::abs(lastZ - clearanceHeight) < 1e-4;
}

} // namespace kx
