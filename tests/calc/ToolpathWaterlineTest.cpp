// The contour and waterline strategies calculated end to end from a part's
// mesh: levels, rings, jumps and loops on a pyramid, and every feed movement
// against the brute-force cutter height on the hemisphere and on a relief.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <set>
#include <thread>
#include <vector>

#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath_Contour.h"
#include "calc/Toolpath_Waterline.h"
#include "ToolpathFixture.h"

namespace kx {
namespace {

constexpr double kAllowance = 1e-6;

class LevelStrategies : public kxtest::ToolpathProject {
protected:
    // A square pyramid of the given height on [-15, 15] x [-15, 15].
    void Pyramid(double height)
    {
        Geometry& mesh = *project->GetGeometry();
        const Point3D apex(0, 0, height);
        const Point3D base[4] = {{-15, -15, 0}, {15, -15, 0}, {15, 15, 0}, {-15, 15, 0}};
        for (int k = 0; k < 4; ++k)
            mesh.AddFacetByPoints(base[k], base[(k + 1) % 4], apex, 0, 0, 0, true);
        mesh.AddFacetByPoints(base[0], base[2], base[1], 0, 0, 0, true);
        mesh.AddFacetByPoints(base[0], base[3], base[2], 0, 0, 0, true);
    }

    int Calculate(int code, int direction)
    {
        op().SetStrategy(code);
        op().SetDirection(direction);
        op().GetToolpath()->Invalidate(true);
        return op().CalculateToolpaths(false);
    }

    static bool IsFeed(const CUTTERMOVEMENT& m) { return (m.moveType & kMoveRapid) == 0; }

    std::set<double> FeedHeights() const
    {
        std::set<double> heights;
        for (const CUTTERMOVEMENT& m : Movements())
            if (IsFeed(m))
                heights.insert(std::round(m.z * 1e6) / 1e6);
        return heights;
    }

    // A strategy run straight on a hand-made tool-centre grid: a pyramid
    // of 41 x 41 cells, 10 high at its apex, falling 0.5 per cell to the
    // ambient level of the operation, its base.
    struct HandRun {
        std::unique_ptr<InterZGrid> grid;
        std::unique_ptr<Toolpath_Waterline> strategy;
        std::vector<CUTTERMOVEMENT> moves;
        int result = -1;
    };
    HandRun RunOnHandGrid(int code, int direction)
    {
        op().SetStrategy(code);
        op().SetDirection(direction);
        HandRun run;
        run.grid = std::make_unique<InterZGrid>(&op(), false);
        const double base = op().GetAmbientToolCentreZ();
        run.grid->Create(41, 41, 0.0);
        for (int r = 0; r < 41; ++r)
            for (int c = 0; c < 41; ++c)
                run.grid->Set(r, c,
                              base + std::max(0.0, 10.0 - 0.5 * std::max(std::abs(r - 20), std::abs(c - 20))));
        run.strategy = std::make_unique<Toolpath_Waterline>(&op());
        run.strategy->SetupOptions(run.grid.get(), false, false, false, base, base + 10.0);
        run.result = run.strategy->Calculate(0, 100);
        for (std::int64_t i = 0; i < run.strategy->GetMovementCount(); ++i)
            run.moves.push_back(run.strategy->GetMovement(i));
        return run;
    }

    // The mesh and operation that a hand-grid run takes its heights and
    // sizes from.
    void PyramidOperation()
    {
        Pyramid(10.0);
        cutter.SetShape(CutterType_Ball, 4.0, 0.0, 45.0);
        cutter.SetCuttingLength(30.0);
        Place(1.0);
        ASSERT_EQ(Calculate(Strategy_WaterlineDown, 1), kCalculationDone);
    }

    // The heights over the pyramid's base that are multiples of distance.
    std::set<double> LevelsCut(const std::vector<CUTTERMOVEMENT>& moves, double distance) const
    {
        std::set<double> levels;
        for (const CUTTERMOVEMENT& m : moves) {
            const double z = m.z - op().GetAmbientToolCentreZ();
            if (IsFeed(m) && std::abs(z - std::round(z / distance) * distance) < 1e-9)
                levels.insert(std::round(z / distance) * distance);
        }
        return levels;
    }

    // No feed movement lies below the tool-centre height of its cell.
    static void ExpectFeedOnOrAboveGrid(const HandRun& run)
    {
        for (std::size_t i = 0; i < run.moves.size(); ++i) {
            const CUTTERMOVEMENT& m = run.moves[i];
            if (IsFeed(m)) {
                ASSERT_GE(m.z, run.grid->Get(m.gridRow, m.gridColumn) - 1e-9)
                    << "movement " << i << " cell " << m.gridRow << "," << m.gridColumn;
            }
        }
    }
};

TEST_F(LevelStrategies, TopToBottomCutsOneLevelPerDistanceFromTheTop)
{
    PyramidOperation();
    op().SetWaterlineDistance(2.0);
    // Every level a layer deep is cleared, so that even the top level cuts.
    op().SetRoughingLayer(1, 2.0);
    for (int code : {Strategy_WaterlineDown, Strategy_WaterlineUp}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const HandRun run = RunOnHandGrid(code, 1);
        ASSERT_EQ(run.result, kCalculationDone);
        EXPECT_EQ(run.strategy->GetLayerCount(), 5);
        EXPECT_EQ(LevelsCut(run.moves, 2.0), (std::set<double>{0.0, 2.0, 4.0, 6.0, 8.0, 10.0}));
        ExpectFeedOnOrAboveGrid(run);
    }
}

TEST_F(LevelStrategies, ClearedLevelsLeaveNoLowCellFartherThanTheDistanceFromARing)
{
    PyramidOperation();
    op().SetPrecision(1.0, 2.0, 1);
    op().SetWaterlineDistance(2.0);
    op().SetRoughingLayer(1, 2.0);
    ASSERT_GE(op().GetDistanceFactor(), 2);
    for (int code : {Strategy_WaterlineDown, Strategy_WaterlineUp}) {
        for (int direction : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " direction " << direction);
            const HandRun run = RunOnHandGrid(code, direction);
            ASSERT_EQ(run.result, kCalculationDone);
            ExpectFeedOnOrAboveGrid(run);
            const double cell = op().GetGridDistanceX();
            for (double height : {2.0, 4.0, 6.0, 8.0}) {
                const double level = op().GetAmbientToolCentreZ() + height;
                // The cut segments at the level.
                std::vector<std::pair<const CUTTERMOVEMENT*, const CUTTERMOVEMENT*>> cuts;
                for (std::size_t i = 1; i < run.moves.size(); ++i)
                    if (IsFeed(run.moves[i]) && std::abs(run.moves[i].z - level) < 1e-9 &&
                        std::abs(run.moves[i - 1].z - level) < 1e-9)
                        cuts.emplace_back(&run.moves[i - 1], &run.moves[i]);
                ASSERT_FALSE(cuts.empty()) << "level " << level;
                int low = 0;
                for (int r = 0; r < run.grid->GetRowCount(); ++r) {
                    for (int c = 0; c < run.grid->GetColumnCount(); ++c) {
                        if (run.grid->Get(r, c) > level)
                            continue;
                        ++low;
                        double x = 0.0, y = 0.0;
                        run.strategy->GridToXY(r, c, x, y);
                        double nearest = 1e300;
                        for (const auto& [a, b] : cuts) {
                            const double ex = b->x - a->x, ey = b->y - a->y;
                            const double len2 = ex * ex + ey * ey;
                            const double t =
                                len2 > 0.0 ? std::clamp(((x - a->x) * ex + (y - a->y) * ey) / len2, 0.0, 1.0) : 0.0;
                            nearest = std::min(nearest, std::hypot(a->x + t * ex - x, a->y + t * ey - y));
                        }
                        // A ring's cells lie up to a cell's diagonal off its line.
                        ASSERT_LE(nearest, (op().GetDistanceFactor() + std::sqrt(2.0)) * cell)
                            << "level " << level << " cell " << r << "," << c;
                    }
                }
                EXPECT_GT(low, 100);
            }
        }
    }
}

TEST_F(LevelStrategies, AJumpToAnotherHeightFartherThanTheDiagonalGoesOverTheClearance)
{
    PyramidOperation();
    op().SetWaterlineDistance(1.5);
    op().SetFillHorizontalWaterlinePlanes(true);
    // Layers of 3 clear every other level; one layer links the contours of
    // one level to the next.
    for (double layer : {3.0, 30.0})
    for (int code : {Strategy_WaterlineDown, Strategy_WaterlineUp}) {
        for (int direction : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "layer " << layer << " code " << code << " direction " << direction);
            op().SetRoughingLayer(1, layer);
            const HandRun run = RunOnHandGrid(code, direction);
            ASSERT_EQ(run.result, kCalculationDone);
            ASSERT_GT(run.moves.size(), 100u);
            ExpectFeedOnOrAboveGrid(run);
            const double clearance = run.strategy->GetClearanceHeight();
            const double limit = 1.4143 * op().GetToolpathDistance(true);
            int far = 0;
            for (std::size_t i = 1; i < run.moves.size(); ++i) {
                const CUTTERMOVEMENT& a = run.moves[i - 1];
                const CUTTERMOVEMENT& b = run.moves[i];
                const bool apart = std::hypot(a.x - b.x, a.y - b.y) >= limit;
                far += apart ? 1 : 0;
                if (a.z >= clearance - 1e-4 || b.z >= clearance - 1e-4 || std::abs(a.z - b.z) < 1e-4)
                    continue;
                EXPECT_FALSE(apart) << "movement " << i;
            }
            EXPECT_GT(far, 0);
        }
    }
}

// Each run owns its position lists: runs on several threads at once make
// the movements of a run alone.
TEST_F(LevelStrategies, RunsAtTheSameTimeKeepTheirOwnPositionLists)
{
    PyramidOperation();
    op().SetWaterlineDistance(1.5);
    op().SetRoughingLayer(1, 3.0);
    op().SetFillHorizontalWaterlinePlanes(true);
    const HandRun alone = RunOnHandGrid(Strategy_WaterlineDown, 0);
    ASSERT_EQ(alone.result, kCalculationDone);
    constexpr int kRuns = 4;
    std::vector<HandRun> runs(kRuns);
    for (HandRun& run : runs) {
        run.grid = std::make_unique<InterZGrid>(&op(), false);
        run.grid->Create(alone.grid->GetRowCount(), alone.grid->GetColumnCount());
        run.grid->CopyFrom(*alone.grid);
        run.strategy = std::make_unique<Toolpath_Waterline>(&op());
        run.strategy->SetupOptions(run.grid.get(), false, false, false, op().GetAmbientToolCentreZ(),
                                   op().GetAmbientToolCentreZ() + 10.0);
    }
    std::vector<std::thread> threads;
    for (HandRun& run : runs)
        threads.emplace_back([&run]() { run.result = run.strategy->Calculate(0, 100); });
    for (std::thread& t : threads)
        t.join();
    for (HandRun& run : runs) {
        ASSERT_EQ(run.result, kCalculationDone);
        ASSERT_EQ(run.strategy->GetMovementCount(), static_cast<std::int64_t>(alone.moves.size()));
        for (std::size_t i = 0; i < alone.moves.size(); ++i)
            ASSERT_EQ(std::memcmp(&run.strategy->GetMovement(static_cast<std::int64_t>(i)), &alone.moves[i],
                                  sizeof(CUTTERMOVEMENT)),
                      0)
                << "movement " << i;
    }
}

// The move rule itself, on a flat grid below every height used.
class WaterlineMoves : public Toolpath_Waterline {
public:
    using Toolpath_Waterline::Toolpath_Waterline;
    using Toolpath_Waterline::WaterlineMove;
};

TEST_F(LevelStrategies, WaterlineMoveGoesOverTheClearanceOnlyForFarMovesToAnotherHeight)
{
    PyramidOperation();
    const double base = op().GetAmbientToolCentreZ();
    InterZGrid grid(&op(), false);
    grid.Create(60, 60, base);
    const double cell = op().GetGridDistanceX();
    // Cells from the start cell (10, 10) to just inside and just past the
    // diagonal limit.
    const double limit = 1.4143 * op().GetToolpathDistance(true);
    const int inside = static_cast<int>(std::floor(limit / cell - 1e-9));
    const int past = static_cast<int>(std::ceil(limit / cell + 1e-9));
    ASSERT_GE(past, 2);
    struct Case {
        int columns; // from the start cell
        double dz;   // height over the start's
        bool overClearance;
    };
    for (const Case& c : {Case{past, 2.0, true}, Case{past, 0.0, false}, Case{past + 20, 0.0, false},
                          Case{inside, 2.0, false}, Case{past, 5e-5, false}}) {
        SCOPED_TRACE(testing::Message() << "columns " << c.columns << " dz " << c.dz);
        WaterlineMoves strategy(&op());
        strategy.SetupOptions(&grid, false, false, false, base, base + 10.0);
        strategy.BeginLayer(0);
        const double z = base + 1.0;
        strategy.WaterlineMove(10, 10, z, 0, 1.0f);
        const std::int64_t before = strategy.GetMovementCount();
        strategy.WaterlineMove(10, 10 + c.columns, z + c.dz, 0, 1.0f);
        const double clearance = strategy.GetClearanceHeight();
        ASSERT_EQ(strategy.GetMovementCount() - before, c.overClearance ? 3 : 1);
        const CUTTERMOVEMENT& last = strategy.GetMovement(strategy.GetMovementCount() - 1);
        EXPECT_EQ(last.gridColumn, 10 + c.columns);
        EXPECT_DOUBLE_EQ(last.z, z + c.dz);
        EXPECT_EQ(last.moveType, 0);
        if (c.overClearance) {
            const CUTTERMOVEMENT& rise = strategy.GetMovement(before);
            const CUTTERMOVEMENT& across = strategy.GetMovement(before + 1);
            EXPECT_EQ(rise.gridColumn, 10);
            EXPECT_DOUBLE_EQ(rise.z, clearance);
            EXPECT_EQ(across.gridColumn, 10 + c.columns);
            EXPECT_DOUBLE_EQ(across.z, clearance);
            EXPECT_TRUE(rise.moveType & kMoveRapid);
            EXPECT_TRUE(across.moveType & kMoveRapid);
        }
    }
}

TEST_F(LevelStrategies, HeightBelowOneDistanceCutsTheTopLevel)
{
    PyramidOperation();
    op().SetWaterlineDistance(25.0);
    op().SetRoughingLayer(1, 30.0);
    for (int code : {Strategy_WaterlineDown, Strategy_WaterlineUp}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const int before = observer.reports;
        const HandRun run = RunOnHandGrid(code, 1);
        ASSERT_EQ(run.result, kCalculationDone);
        EXPECT_GT(observer.reports, before);
        ExpectFeedOnOrAboveGrid(run);
    }
    // Top to bottom clears the ambient level after its single level.
    EXPECT_EQ(LevelsCut(RunOnHandGrid(Strategy_WaterlineDown, 1).moves, 5.0), (std::set<double>{0.0}));
}

TEST_F(LevelStrategies, CancelWhileTracingEndsCancelledWithNoMovements)
{
    PyramidOperation();
    op().SetWaterlineDistance(2.0);
    // Bottom to top starts at its lowest level, where a contour is traced
    // before any report; contour reports its start first. The tracing looks
    // for a cancel between reports.
    struct Case {
        int code;
        int reportsBeforeTrace;
    };
    for (const Case& c : {Case{Strategy_WaterlineUp, 0}, Case{Strategy_Contour, 1}}) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        op().SetStrategy(c.code);
        const double base = op().GetAmbientToolCentreZ();
        InterZGrid grid(&op(), false);
        grid.Create(41, 41, 0.0);
        // On one thread: while another thread traced, the waiting one would
        // report every so often, as many times as the machine is slow.
        grid.SetThreadCount(1);
        for (int r = 0; r < 41; ++r)
            for (int col = 0; col < 41; ++col)
                grid.Set(r, col, base + (std::abs(r - 20) < 5 && std::abs(col - 20) < 5 ? 5.0 : 0.0));
        std::unique_ptr<Toolpath_Contour> strategy = c.code == Strategy_Contour
                                                         ? std::make_unique<Toolpath_Contour>(&op())
                                                         : std::make_unique<Toolpath_Waterline>(&op());
        op().SetDirection(1);
        strategy->SetupOptions(&grid, false, false, false, base, base + 5.0);
        const int reports = observer.reports;
        const int polls = observer.polls;
        observer.cancelAtNextPoll = true;
        EXPECT_EQ(strategy->Calculate(0, 100), kCalculationCancelled);
        EXPECT_EQ(strategy->GetMovementCount(), 0);
        // The first poll took the cancel and the tracing stopped at once.
        EXPECT_EQ(observer.polls, polls + 1);
        EXPECT_EQ(observer.reports, reports + c.reportsBeforeTrace);
        EXPECT_FALSE(observer.cancelAtNextPoll);
    }
}

TEST_F(LevelStrategies, ContourCutsNothingInMeanderNorOnAPartMilledFromBelow)
{
    Pyramid(10.0);
    cutter.SetShape(CutterType_Ball, 4.0, 0.0, 45.0);
    cutter.SetCuttingLength(30.0);
    Place(1.0);
    ASSERT_EQ(Calculate(Strategy_Contour, 1), kCalculationDone);
    EXPECT_FALSE(FeedHeights().empty());
    // Nothing cut is no valid toolpath for the operation.
    EXPECT_EQ(Calculate(Strategy_Contour, 0), kCalculationNoValidToolpath);
    EXPECT_TRUE(FeedHeights().empty());
    part()->SetInverseMilling(true);
    EXPECT_EQ(Calculate(Strategy_Contour, 2), kCalculationNoValidToolpath);
    EXPECT_TRUE(FeedHeights().empty());
}

TEST_F(LevelStrategies, ContourStopsAtTheLayerThatReachesTheAmbientLevel)
{
    Pyramid(10.0);
    cutter.SetShape(CutterType_Ball, 4.0, 0.0, 45.0);
    cutter.SetCuttingLength(30.0);
    part()->SetAmbientLevel(2, 5.0);
    Place(1.0);
    // Layers of 3 from the top at 10: the second one ends below 5.
    op().SetRoughingLayer(1, 3.0);
    for (int direction : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "direction " << direction);
        ASSERT_EQ(Calculate(Strategy_Contour, direction), kCalculationDone);
        toolpath().ComputeLayerBounds(1);
        const double secondBottom = toolpath().GetLayerBottom();
        toolpath().ComputeLayerBounds(0);
        const double firstBottom = toolpath().GetLayerBottom();
        ASSERT_GE(toolpath().GetLayerCount(), 3);
        ASSERT_LT(secondBottom, 5.0);
        ASSERT_GT(firstBottom, 5.0);
        std::set<int> layers;
        for (const CUTTERMOVEMENT& m : Movements())
            if (IsFeed(m) && m.layer != 0xFFFF)
                layers.insert(m.layer);
        EXPECT_EQ(layers, (std::set<int>{0, 1}));
        EXPECT_EQ(FeedHeights(), (std::set<double>{5.0, firstBottom}));
        EXPECT_GE(ExpectNoGouge(2.0, kAllowance), 8);
    }
}

// Four movements at one height whose first and third segments cross.
TEST_F(LevelStrategies, CrossingLoopBecomesItsCrossingPoint)
{
    Pyramid(10.0);
    cutter.SetShape(CutterType_Ball, 4.0, 0.0, 45.0);
    Place(1.0);
    ASSERT_EQ(Calculate(Strategy_Contour, 1), kCalculationDone);
    auto& contour = dynamic_cast<Toolpath_Contour&>(toolpath());
    struct Case {
        double dz; // height of the third movement over the others
        double cx; // x of the third movement; -4 keeps the segments apart
        std::size_t expected;
    };
    for (const Case& c : {Case{0.0, 4.0, 4}, Case{1.0, 4.0, 5}, Case{0.0, -4.0, 5}}) {
        SCOPED_TRACE(testing::Message() << "dz " << c.dz << " cx " << c.cx);
        contour.ClearMovements();
        // A (0,0) to B (4,4) crosses C (cx,0) to D (0,4) when cx = 4.
        const double points[5][3] = {{0, 0, 1}, {4, 4, 1}, {c.cx, 0, 1 + c.dz}, {0, 4, 1}, {0, 8, 1}};
        for (const auto& p : points)
            contour.AddMovement(p[0], p[1], p[2], 0);
        contour.RemoveContourLoops();
        const std::vector<CUTTERMOVEMENT> moves = Movements();
        ASSERT_EQ(moves.size(), c.expected);
        if (c.expected == 4) {
            EXPECT_DOUBLE_EQ(moves[1].x, 2.0);
            EXPECT_DOUBLE_EQ(moves[1].y, 2.0);
            EXPECT_DOUBLE_EQ(moves[1].z, 1.0);
            EXPECT_EQ(moves[1].gridRow, static_cast<int>(2.0 / op().GetGridDistanceX()));
            EXPECT_DOUBLE_EQ(moves[2].y, 4.0);
        }
    }
}

// A long outline with a loop at every fourth movement loses them all in one
// pass, and the pass tells how far it has got as it goes: at rising shares,
// no further apart than its reporting step.
TEST_F(LevelStrategies, ManyLoopsGoInOnePassThatReportsAsItGoes)
{
    Pyramid(10.0);
    cutter.SetShape(CutterType_Ball, 4.0, 0.0, 45.0);
    Place(1.0);
    ASSERT_EQ(Calculate(Strategy_Contour, 1), kCalculationDone);
    auto& contour = dynamic_cast<Toolpath_Contour&>(toolpath());
    contour.ClearMovements();
    // Per loop k: A (0, 8k) to B (4, 8k + 4) crosses C (4, 8k) to D
    // (0, 8k + 4) at (2, 8k + 2); D leads on to the next loop's A.
    constexpr int kLoops = 100000;
    for (int k = 0; k < kLoops; ++k) {
        const double y = 8.0 * k;
        contour.AddMovement(0, y, 1, 0);
        contour.AddMovement(4, y + 4, 1, 0);
        contour.AddMovement(4, y, 1, 0);
        contour.AddMovement(0, y + 4, 1, 0);
    }
    contour.AddMovement(0, 8.0 * kLoops, 1, 0);
    contour.AddMovement(0, 8.0 * kLoops + 8, 1, 0);
    const double n = 4.0 * kLoops + 2;
    std::vector<double> shares;
    contour.RemoveContourLoops([&](double share) { shares.push_back(share); });

    const std::vector<CUTTERMOVEMENT> moves = Movements();
    ASSERT_EQ(moves.size(), 3u * kLoops + 2);
    for (int k = 0; k < kLoops; k += 997) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(moves[3 * k].x, 0.0);
        EXPECT_DOUBLE_EQ(moves[3 * k].y, 8.0 * k);
        EXPECT_DOUBLE_EQ(moves[3 * k + 1].x, 2.0);
        EXPECT_DOUBLE_EQ(moves[3 * k + 1].y, 8.0 * k + 2);
        EXPECT_DOUBLE_EQ(moves[3 * k + 2].y, 8.0 * k + 4);
    }
    ASSERT_GE(shares.size(), static_cast<std::size_t>(n / Toolpath_Contour::kLoopsReportEvery) - 1);
    const double step = Toolpath_Contour::kLoopsReportEvery / n;
    double last = 0.0;
    for (const double share : shares) {
        EXPECT_GT(share, last);
        EXPECT_LE(share - last, step + 2.0 / n);
        last = share;
    }
    EXPECT_GT(last, 1.0 - step - 2.0 / n) << "the last stretch passed unreported";
    EXPECT_LT(last, 1.0);
}

TEST_F(LevelStrategies, StayAboveTheHemisphereOnItsBlock)
{
    HemisphereOnBlock();
    cutter.SetShape(CutterType_Ball, 6.0, 0.0, 45.0);
    cutter.SetCuttingLength(30.0);
    Place(0.5);
    op().SetWaterlineDistance(1.5);
    op().SetFillHorizontalWaterlinePlanes(true);
    for (int code : {Strategy_Contour, Strategy_WaterlineDown, Strategy_WaterlineUp}) {
        for (int direction : {0, 1, 2}) {
            if (code == Strategy_Contour && direction == 0)
                continue;
            SCOPED_TRACE(testing::Message() << "code " << code << " direction " << direction);
            ASSERT_EQ(Calculate(code, direction), kCalculationDone);
            ASSERT_EQ(toolpath().GetLayerCount(), 1);
            EXPECT_GT(ExpectNoGouge(3.0, kAllowance), code == Strategy_Contour ? 4 : 100);
            if (HasFailure())
                return;
        }
    }
}

TEST_F(LevelStrategies, StayAboveTheHemisphereWhateverTheAmbientArea)
{
    HemisphereOnBlock();
    cutter.SetShape(CutterType_Ball, 6.0, 0.0, 45.0);
    cutter.SetCuttingLength(30.0);
    Place(1.0);
    op().SetWaterlineDistance(2.0);
    op().SetFillHorizontalWaterlinePlanes(true);
    for (int method : {0, 1, 2}) {
        part()->SetAmbientLevel(method, 4.0);
        for (int skip : {0, 1, 2}) {
            op().SetSkipAmbient(skip);
            for (int code : {Strategy_WaterlineDown, Strategy_WaterlineUp}) {
                SCOPED_TRACE(testing::Message() << "ambient method " << method << " skip " << skip << " code " << code);
                ASSERT_EQ(Calculate(code, 1), kCalculationDone);
                EXPECT_GT(ExpectNoGouge(3.0, kAllowance), 20);
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST_F(LevelStrategies, StayAboveTheRelief)
{
    kxtest::AddRelief(*project->GetGeometry(), 30.0, 24.0, 40, 32);
    struct Case {
        int type;
        double diameter;
        double tip;
        double corner;
    };
    for (const Case& c : {Case{CutterType_Flat, 4.0, 0.0, 0.0}, Case{CutterType_Ball, 3.0, 0.0, 1.5}}) {
        cutter.SetShape(c.type, c.diameter, c.tip, 45.0);
        cutter.SetCuttingLength(30.0);
        Place(0.4);
        op().SetWaterlineDistance(0.8);
        op().SetFillHorizontalWaterlinePlanes(true);
        for (int code : {Strategy_Contour, Strategy_WaterlineDown, Strategy_WaterlineUp}) {
            SCOPED_TRACE(testing::Message() << "cutter type " << c.type << " code " << code);
            ASSERT_EQ(Calculate(code, 2), kCalculationDone);
            EXPECT_GT(ExpectNoGouge(c.corner, kAllowance), code == Strategy_Contour ? 4 : 100);
            if (HasFailure())
                return;
        }
    }
}

// A relief standing on its box: its surface meets sides that drop to the
// floor along the box's edges, so that the part fills the box to its rim.
// With the working area reaching a cutter's radius past the box, the
// cells along the area's edge see the part's rim at a radius: the
// contours of the levels that the rim crosses run along the edge.
TEST_F(LevelStrategies, AWaterlineRunningAlongTheBorderStaysWhole)
{
    const double sx = 30.37, sy = 24.13;
    const int nx = 60, ny = 48;
    Geometry& mesh = *project->GetGeometry();
    kxtest::AddRelief(mesh, sx, sy, nx, ny);
    auto rim = [](double x, double y) { return Point3D(x, y, kxtest::ReliefHeight(x, y)); };
    for (int i = 0; i < nx; ++i)
        for (const double y : {0.0, sy}) {
            const double x0 = sx * i / nx, x1 = sx * (i + 1) / nx;
            mesh.AddFacetByPoints(Point3D(x0, y, 0), Point3D(x1, y, 0), rim(x1, y), 0, 0, 0, true);
            mesh.AddFacetByPoints(Point3D(x0, y, 0), rim(x1, y), rim(x0, y), 0, 0, 0, true);
        }
    for (int j = 0; j < ny; ++j)
        for (const double x : {0.0, sx}) {
            const double y0 = sy * j / ny, y1 = sy * (j + 1) / ny;
            mesh.AddFacetByPoints(Point3D(x, y0, 0), Point3D(x, y1, 0), rim(x, y1), 0, 0, 0, true);
            mesh.AddFacetByPoints(Point3D(x, y0, 0), rim(x, y1), rim(x, y0), 0, 0, 0, true);
        }
    cutter.SetShape(CutterType_Ball, 3.0, 0.0, 45.0);
    cutter.SetShaftDiameter(3.0);
    cutter.SetCuttingLength(30.0);
    op().SetWaterlineDistance(0.5);
    const kxtest::CutterProfile ball = kxtest::CutterProfile::Ball(1.5);
    struct Case {
        int borderMethod; // 0 the box, 1 a radius past it
        double cell;
    };
    for (const Case c : {Case{0, 0.1}, Case{1, 0.1}, Case{1, 0.25}}) {
        SCOPED_TRACE(testing::Message() << "border " << c.borderMethod << " cell " << c.cell);
        op().SetAmbientSize(c.borderMethod, 0, 0, 0, 0);
        Place(c.cell);
        ASSERT_EQ(Calculate(Strategy_WaterlineDown, 1), kCalculationDone);
        EXPECT_GT(ExpectNoGouge(ball, kAllowance, 0.05), 1000);
        double ox = 0.0, oy = 0.0;
        MovementOrigin(ox, oy);
        const std::vector<CUTTERMOVEMENT> moves = Movements();
        // The working area's edges: where the moves reach farthest.
        double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
        double clearance = -1e300;
        for (const CUTTERMOVEMENT& m : moves) {
            low[0] = std::min(low[0], m.x);
            low[1] = std::min(low[1], m.y);
            high[0] = std::max(high[0], m.x);
            high[1] = std::max(high[1], m.y);
            clearance = std::max(clearance, m.z);
        }
        const auto onEdge = [&](const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b) {
            const double ends[2][2] = {{a.x, b.x}, {a.y, b.y}};
            for (int axis = 0; axis < 2; ++axis)
                for (const double edge : {low[axis], high[axis]})
                    if (std::abs(ends[axis][0] - edge) < 1e-6 && std::abs(ends[axis][1] - edge) < 1e-6)
                        return true;
            return false;
        };
        // Each retract within a level that leaves the edge and comes back
        // to it a few cells on, between two pieces of one contour: the
        // exact cutter cannot pass between at the level. (Farther apart,
        // two contours are linked over the clearance height anyway.)
        int lastCut = -1;
        for (int i = 0; i < static_cast<int>(moves.size()); ++i) {
            const CUTTERMOVEMENT& m = moves[static_cast<std::size_t>(i)];
            if (!IsFeed(m) || m.z >= clearance - 1e-6)
                continue;
            const CUTTERMOVEMENT& a = moves[static_cast<std::size_t>(std::max(lastCut, 0))];
            if (lastCut >= 0 && i - lastCut > 1 && std::abs(a.z - m.z) < 1e-9 && onEdge(a, m) &&
                std::hypot(m.x - a.x, m.y - a.y) < 3.0) {
                double highest = -1e300;
                for (int k = 0; k <= 100; ++k) {
                    const double t = k / 100.0;
                    highest = std::max(highest, Oracle(ball).TipHeight(a.x + t * (m.x - a.x) - ox,
                                                                       a.y + t * (m.y - a.y) - oy));
                }
                EXPECT_GT(highest, m.z) << "a gap along the edge at level " << m.z << " from " << a.x - ox << ","
                                        << a.y - oy << " to " << m.x - ox << "," << m.y - oy;
            }
            lastCut = i;
        }
    }
}

// The cutters the level tests measure against the exact loops.
struct LevelCutter {
    const char* name;
    int type;
    double diameter;
    double angle;
    kxtest::CutterProfile profile;
};
const LevelCutter kLevelCutters[] = {
    {"ball 3", CutterType_Ball, 3.0, 45.0, kxtest::CutterProfile::Ball(1.5)},
    {"flat 2", CutterType_Flat, 2.0, 45.0, kxtest::CutterProfile::Flat(1.0)},
    {"V 60", CutterType_Conic, 4.0, 30.0, kxtest::CutterProfile::Vee(2.0, 30.0)},
};

// A block 18 x 12 mm and 5 mm high with six round pockets 3 mm deep, one
// per tile of 6 mm: two narrower than the cutter, which dips into them
// without reaching the floor, and four from a few tenths to 1.5 mm wider.
// Each pocket's wall is a polygon of 64 sides, so the exact free area at a
// level is, to a few thousandths, a disc about the pocket's centre.
class PocketBlock : public LevelStrategies {
protected:
    static constexpr double kTop = 5.0;
    static constexpr double kFloor = 2.0;
    static constexpr double kTile = 6.0;
    struct Pocket {
        double x, y, radius;
    };
    std::vector<Pocket> pockets;

    void Build(double cutterDiameter)
    {
        Geometry& mesh = *project->GetGeometry();
        const double widths[6] = {-0.4, -0.1, 0.2, 0.5, 1.0, 1.5};
        constexpr int kSides = 64;
        for (int k = 0; k < 6; ++k) {
            // Centres off the cells' centres and edges.
            const Pocket pocket{kTile * (k % 3 + 0.5) + 0.0137, kTile * (k / 3 + 0.5) + 0.0213,
                                (cutterDiameter + widths[k]) / 2.0};
            pockets.push_back(pocket);
            auto rim = [&](int i, double radius, double z) {
                const double a = 2.0 * std::numbers::pi * i / kSides;
                return Point3D(pocket.x + radius * std::cos(a), pocket.y + radius * std::sin(a), z);
            };
            // The tile's square edge at the same angle: its corners fall on
            // every eighth angle, so its sides stay straight.
            auto edge = [&](int i) {
                const double a = 2.0 * std::numbers::pi * i / kSides;
                const double m = std::max(std::fabs(std::cos(a)), std::fabs(std::sin(a)));
                return Point3D(pocket.x + kTile / 2.0 * std::cos(a) / m, pocket.y + kTile / 2.0 * std::sin(a) / m,
                               kTop);
            };
            const Point3D centre(pocket.x, pocket.y, kFloor);
            for (int i = 0; i < kSides; ++i) {
                const int j = i + 1;
                mesh.AddFacetByPoints(rim(i, pocket.radius, kTop), edge(i), edge(j), 0, 0, 0, true);
                mesh.AddFacetByPoints(rim(i, pocket.radius, kTop), edge(j), rim(j, pocket.radius, kTop), 0, 0, 0, true);
                mesh.AddFacetByPoints(rim(i, pocket.radius, kFloor), rim(j, pocket.radius, kTop),
                                      rim(j, pocket.radius, kFloor), 0, 0, 0, true);
                mesh.AddFacetByPoints(rim(i, pocket.radius, kFloor), rim(i, pocket.radius, kTop),
                                      rim(j, pocket.radius, kTop), 0, 0, 0, true);
                mesh.AddFacetByPoints(centre, rim(j, pocket.radius, kFloor), rim(i, pocket.radius, kFloor), 0, 0, 0,
                                      true);
            }
        }
        // The block's sides, open underneath.
        const Point3D c[4] = {{0, 0, 0}, {3 * kTile, 0, 0}, {3 * kTile, 2 * kTile, 0}, {0, 2 * kTile, 0}};
        for (int k = 0; k < 4; ++k) {
            const Point3D a = c[k], b = c[(k + 1) % 4];
            const Point3D at(a.x, a.y, kTop), bt(b.x, b.y, kTop);
            mesh.AddFacetByPoints(a, b, bt, 0, 0, 0, true);
            mesh.AddFacetByPoints(a, bt, at, 0, 0, 0, true);
        }
    }

    // The pockets for a 3 mm ball, on 0.1 mm cells, levels 0.25 mm apart.
    void BallInPockets()
    {
        Build(3.0);
        cutter.SetShape(CutterType_Ball, 3.0, 0.0, 45.0);
        cutter.SetCuttingLength(40.0);
        Place(0.1);
        op().SetWaterlineDistance(0.25);
    }

    // How far from the pocket's centre the exact cutter stays below the
    // level along the ray through (x, y): the radius of the exact loop
    // there; 0 where it does not go below the level at the centre.
    double ExactLoopRadius(const kxtest::CutterOnMesh& exact, const Pocket& pocket, double x, double y,
                           double level) const
    {
        double dx = x - pocket.x, dy = y - pocket.y;
        const double length = std::hypot(dx, dy);
        if (length > 1e-9) {
            dx /= length;
            dy /= length;
        } else {
            dx = 1.0;
            dy = 0.0;
        }
        if (!(exact.TipHeight(pocket.x, pocket.y) < level))
            return 0.0;
        double inside = 0.0, outside = pocket.radius;
        for (int i = 0; i < 30; ++i) {
            const double middle = (inside + outside) / 2.0;
            (exact.TipHeight(pocket.x + middle * dx, pocket.y + middle * dy) < level ? inside : outside) = middle;
        }
        return inside;
    }
};

// Every pocket the exact cutter enters by more than a cell at a level below
// the top has a contour at that level, with each cutter; the contours stand
// on the exact loops, and no move cuts into the part.
TEST_F(PocketBlock, WaterlineFollowsEveryPocketTheCutterEnters)
{
    constexpr double kCell = 0.1;
    constexpr double kDistance = 0.25;
    constexpr int kLevels = static_cast<int>((kTop - kFloor) / kDistance) + 1;
    // The median and 99th percentile distance inside the exact loops: the
    // contours' positions and the links between them stand on the exact
    // loops, found to within 0.008 mm (the grid's bound alone held them
    // about 0.14 mm inside at the median).
    constexpr double kMedian = 0.01, kP99 = 0.02;
    for (const LevelCutter& c : kLevelCutters) {
        SCOPED_TRACE(c.name);
        // Each cutter on a project of its own.
        SetUp();
        pockets.clear();
        oracle.reset();
        Build(c.diameter);
        cutter.SetShape(c.type, c.diameter, 0.0, c.angle);
        cutter.SetCuttingLength(40.0);
        Place(kCell);
        op().GetZGrid()->SetModified(true);
        op().SetWaterlineDistance(kDistance);
        ASSERT_EQ(Calculate(Strategy_WaterlineDown, 0), kCalculationDone);
        EXPECT_GT(ExpectNoGouge(c.profile, 0.005, 0.1), 500);
        const kxtest::CutterOnMesh& exact = Oracle(c.profile);
        double ox = 0.0, oy = 0.0;
        MovementOrigin(ox, oy);
        // Per pocket and level (from the top down) whether a contour was cut.
        std::vector<std::vector<bool>> followed(pockets.size(), std::vector<bool>(kLevels, false));
        std::vector<double> outside;
        for (const CUTTERMOVEMENT& m : Movements()) {
            const double steps = (kTop - m.z) / kDistance;
            const int level = static_cast<int>(std::lround(steps));
            if (!IsFeed(m) || std::fabs(steps - level) > 1e-6 || level < 0 || level >= kLevels)
                continue;
            const double x = m.x - ox, y = m.y - oy;
            for (std::size_t k = 0; k < pockets.size(); ++k) {
                const Pocket& pocket = pockets[k];
                const double r = std::hypot(x - pocket.x, y - pocket.y);
                if (r >= pocket.radius)
                    continue;
                followed[k][static_cast<std::size_t>(level)] = true;
                outside.push_back(ExactLoopRadius(exact, pocket, x, y, m.z) - r);
            }
        }
        // At the top level the top itself lies at the level: no pocket
        // stands apart there.
        int entered = 0;
        for (std::size_t k = 0; k < pockets.size(); ++k)
            for (int level = 1; level < kLevels; ++level) {
                const Pocket& pocket = pockets[k];
                if (ExactLoopRadius(exact, pocket, pocket.x + 1.0, pocket.y, kTop - level * kDistance) < kCell)
                    continue;
                ++entered;
                EXPECT_TRUE(followed[k][static_cast<std::size_t>(level)])
                    << "pocket " << k << " of radius " << pocket.radius << " at " << kTop - level * kDistance;
            }
        EXPECT_GT(entered, 20);
        ASSERT_GT(outside.size(), 300u);
        std::sort(outside.begin(), outside.end());
        const double median = outside[outside.size() / 2];
        const double p99 = outside[outside.size() * 99 / 100];
        std::printf("%s: pockets entered at %d levels; %zu contour points: median %.4f, p99 %.4f inside the exact "
                    "loop\n",
                    c.name, entered, outside.size(), median, p99);
        EXPECT_LE(median, kMedian);
        EXPECT_LE(p99, kP99);
    }
}

// A V cutter's tip beside the block's convex corners: the grid's heights
// hold at the cells' centres, and a clean-up move between two centres
// passes nearer a corner than either. On cells of 4/43 mm the block's
// corner at the origin falls on a cell's corner, where a diagonal step
// across it cut 0.014 mm into the part at the first level below the top.
TEST_F(PocketBlock, WaterlineStepsClearTheBlocksCornersWithAVCutter)
{
    Build(4.0);
    cutter.SetShape(CutterType_Conic, 4.0, 0.0, 30.0);
    cutter.SetCuttingLength(40.0);
    Place(4.0 / 42.0);
    op().SetWaterlineDistance(0.25);
    ASSERT_EQ(Calculate(Strategy_WaterlineDown, 0), kCalculationDone);
    EXPECT_GT(ExpectNoGouge(kxtest::CutterProfile::Vee(2.0, 30.0), 0.005, 0.05), 500);
}

// A cancel taken while the contours are placed on the exact loops (most of
// the polls: once for each run of positions and each contour placed on the
// calculation's own thread) ends the calculation cancelled with no
// movements. On one thread, where the polls come in a fixed order.
TEST_F(PocketBlock, CancelWhilePlacingEndsCancelledWithNoMovements)
{
    BallInPockets();
    op().GetZGrid()->SetThreadCount(1);
    op().GetInterZGrid()->SetThreadCount(1);
    int polls = observer.polls;
    ASSERT_EQ(Calculate(Strategy_WaterlineDown, 0), kCalculationDone);
    const int all = observer.polls - polls;
    ASSERT_GT(all, 100);
    for (const int at : {all / 3, all / 2, all - 5}) {
        SCOPED_TRACE(at);
        polls = observer.polls;
        observer.cancelAtPoll = polls + at;
        EXPECT_EQ(Calculate(Strategy_WaterlineDown, 0), kCalculationCancelled);
        EXPECT_EQ(op().GetToolpath()->GetMovementCount(), 0);
    }
    observer.cancelAtPoll = -1;
}

// Islands on a plate: a round post, a square post and a cone, 3 mm high.
// Around an island the exact loop is convex, so a straight move between two
// positions on it sinks into it by the chord's sagitta, most of all beside
// a wall that stands vertical and at the square post's corners.
class IslandPlate : public LevelStrategies {
protected:
    static constexpr double kHeight = 3.0;

    void Build()
    {
        Geometry& mesh = *project->GetGeometry();
        kxtest::AddBox(mesh, 0.0, 0.0, -1.0, 20.0, 14.0, 0.0);
        kxtest::AddBox(mesh, 12.03, 3.07, 0.0, 15.03, 6.07, kHeight);
        constexpr int kSides = 64;
        auto around = [](double cx, double cy, double radius, int i, double z) {
            const double a = 2.0 * std::numbers::pi * i / kSides;
            return Point3D(cx + radius * std::cos(a), cy + radius * std::sin(a), z);
        };
        const Point3D postTop(5.013, 4.021, kHeight), apex(6.017, 10.029, kHeight);
        for (int i = 0; i < kSides; ++i) {
            const int j = i + 1;
            const Point3D a0 = around(postTop.x, postTop.y, 1.5, i, 0.0);
            const Point3D a1 = around(postTop.x, postTop.y, 1.5, j, 0.0);
            const Point3D b0 = around(postTop.x, postTop.y, 1.5, i, kHeight);
            const Point3D b1 = around(postTop.x, postTop.y, 1.5, j, kHeight);
            mesh.AddFacetByPoints(a0, a1, b1, 0, 0, 0, true);
            mesh.AddFacetByPoints(a0, b1, b0, 0, 0, 0, true);
            mesh.AddFacetByPoints(postTop, b0, b1, 0, 0, 0, true);
            mesh.AddFacetByPoints(around(apex.x, apex.y, 2.0, i, 0.0), around(apex.x, apex.y, 2.0, j, 0.0), apex, 0, 0,
                                  0, true);
        }
    }

    // How far (x, y) stands from the nearest place where the exact cutter
    // rises above the level, looked for along 16 rays up to `within`; a
    // point no wall comes that near gives `within`.
    static double DistanceToWall(const kxtest::CutterOnMesh& exact, double x, double y, double level, double within)
    {
        double nearest = within;
        for (int k = 0; k < 16; ++k) {
            const double a = 2.0 * std::numbers::pi * k / 16.0;
            const double dx = std::cos(a), dy = std::sin(a);
            auto above = [&](double s) { return exact.TipHeight(x + s * dx, y + s * dy) > level; };
            double free = 0.0;
            for (double s = 0.02; s < nearest; s += 0.02) {
                if (above(s)) {
                    double blocked = s;
                    for (int i = 0; i < 8; ++i) {
                        const double middle = 0.5 * (free + blocked);
                        (above(middle) ? blocked : free) = middle;
                    }
                    nearest = std::min(nearest, blocked);
                    break;
                }
                free = s;
            }
        }
        return nearest;
    }
};

// The contours round convex islands stand on the exact loops, and no move
// between two positions, sampled every 0.01 mm, cuts into an island.
TEST_F(IslandPlate, WaterlineHugsConvexIslandsWithoutCuttingThem)
{
    constexpr double kWithin = 0.4;
    for (const LevelCutter& c : kLevelCutters) {
        SCOPED_TRACE(c.name);
        SetUp();
        oracle.reset();
        Build();
        cutter.SetShape(c.type, c.diameter, 0.0, c.angle);
        cutter.SetCuttingLength(40.0);
        Place(0.1);
        op().GetZGrid()->SetModified(true);
        op().SetWaterlineDistance(0.7);
        ASSERT_EQ(Calculate(Strategy_WaterlineDown, 1), kCalculationDone);
        EXPECT_GT(ExpectNoGouge(c.profile, 0.005, 0.01), 300);
        const kxtest::CutterOnMesh& exact = Oracle(c.profile);
        double ox = 0.0, oy = 0.0;
        MovementOrigin(ox, oy);
        std::vector<double> distances;
        for (const CUTTERMOVEMENT& m : Movements())
            if (IsFeed(m) && m.z > 0.1 && m.z < kHeight - 0.1) {
                const double d = DistanceToWall(exact, m.x - ox, m.y - oy, m.z, kWithin);
                if (d < kWithin)
                    distances.push_back(d);
            }
        ASSERT_GT(distances.size(), 200u);
        std::sort(distances.begin(), distances.end());
        const double median = distances[distances.size() / 2];
        std::printf("%s: %zu contour points beside the islands: median %.4f, p90 %.4f from the exact loop\n", c.name,
                    distances.size(), median, distances[distances.size() * 9 / 10]);
        // A move between two positions on a convex loop takes them back
        // from it by at least 0.01 mm where it sinks in.
        EXPECT_LE(median, 0.02);
    }
}

// The waterline's levels, traced on the grid's threads, give the same
// movements to the bit on one thread and on several, clearings and planes
// and the exact heights of the pockets' bottoms included.
TEST_F(PocketBlock, WaterlineDoesNotDependOnTheThreadCount)
{
    BallInPockets();
    op().SetRoughingLayer(1, 0.75);
    op().SetFillHorizontalWaterlinePlanes(true);
    for (const int code : {Strategy_WaterlineDown, Strategy_WaterlineUp}) {
        SCOPED_TRACE(code);
        std::vector<CUTTERMOVEMENT> lists[2];
        for (const int threads : {1, 4}) {
            op().GetZGrid()->SetThreadCount(threads);
            op().GetInterZGrid()->SetThreadCount(threads);
            op().GetZGrid()->SetModified(true);
            ASSERT_EQ(Calculate(code, 0), kCalculationDone);
            lists[threads == 1 ? 0 : 1] = Movements();
        }
        ASSERT_EQ(lists[0].size(), lists[1].size());
        ASSERT_GT(lists[0].size(), 1000u);
        EXPECT_EQ(std::memcmp(lists[0].data(), lists[1].data(), lists[0].size() * sizeof(CUTTERMOVEMENT)), 0);
    }
}

} // namespace
} // namespace kx
