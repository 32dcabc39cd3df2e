// The block, crosswise and spiral strategies: their ring, pass and turn
// layout on synthetic tool-centre grids, their progress and cancel, and
// whole calculations against the brute-force cutter height.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "calc/InterZGrid.h"
#include "calc/Skipper.h"
#include "calc/Toolpath_Block.h"
#include "calc/Toolpath_Crosswise.h"
#include "calc/Toolpath_Spiral.h"
#include "geometry/Point3D.h"
#include "ToolpathFixture.h"

namespace kx {
namespace {

using CellList = std::vector<std::pair<int, int>>;

// Opens the strategy's observer to the tests.
template <class Strategy>
class Probe : public Strategy {
public:
    using Strategy::Strategy;
    void SetObserver(IProgressObserver* to) { this->observer = to; }
    void SetAmbient(int skip, double level)
    {
        this->skipAmbient = skip;
        this->toolAmbientLevel = level;
    }
    std::vector<CUTTERMOVEMENT> All() const
    {
        std::vector<CUTTERMOVEMENT> out;
        for (std::int64_t i = 0; i < this->GetMovementCount(); ++i)
            out.push_back(this->GetMovement(i));
        return out;
    }
};

using Recorder = kxtest::ProgressRecorder;

class SquareStrategies : public kxtest::ToolpathProject {
protected:
    void SetUp() override
    {
        ToolpathProject::SetUp();
        kxtest::AddBox(*project->GetGeometry(), 0, 0, 0, 10, 10, 10);
        // A width of 3 keeps cells of 1 mm as they are.
        cutter.SetShape(CutterType_Ball, 3.0, 0.0, 45.0);
        Place(1.0);
        op().SetRoughingSkin(0.0);
        op().SetRoughingLayer(1, 100.0);
    }
    // A flat tool-centre grid of rows x columns cells at height z under a
    // top level of 5, with distance factor d and step factor s on cells of
    // 1 mm, and a strategy of the given code set up on it.
    template <class Strategy>
    Probe<Strategy>& Prepare(int code, int rows, int columns, int d, int s, double z = 1.0)
    {
        op().SetStrategy(code);
        const int factor = std::min(d, s);
        op().SetPrecision(s, d, factor);
        grid = std::make_unique<InterZGrid>(&op(), false);
        grid->Create(rows, columns, z);
        auto probe = std::make_unique<Probe<Strategy>>(&op());
        Probe<Strategy>& p = *probe;
        p.SetupOptions(grid.get(), false, false, false, 0.0, 5.0);
        held = std::move(probe);
        return p;
    }
    std::unique_ptr<InterZGrid> grid;
    std::unique_ptr<Toolpath23D_Base> held;
};

// The cells where the feed path turns, its first and its last cell.
CellList Corners(const std::vector<CUTTERMOVEMENT>& moves)
{
    CellList cells;
    for (const CUTTERMOVEMENT& m : moves)
        if (!(m.moveType & kMoveRapid) && (cells.empty() || cells.back() != std::make_pair<int, int>(m.gridRow, m.gridColumn)))
            cells.emplace_back(m.gridRow, m.gridColumn);
    CellList out;
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i == 0 || i + 1 == cells.size()) {
            out.push_back(cells[i]);
            continue;
        }
        const auto& [a, b, c] = std::tie(cells[i - 1], cells[i], cells[i + 1]);
        if (sign(b.first - a.first) != sign(c.first - b.first) || sign(b.second - a.second) != sign(c.second - b.second))
            out.push_back(b);
    }
    return out;
}

TEST_F(SquareStrategies, BlockRingsOnTwentyOneByTwentyOneCells)
{
    const CellList outsideInX = {{0, 0},   {20, 0},  {20, 20}, {0, 20},  {0, 2},   {18, 2},  {18, 18}, {2, 18},
                                 {2, 4},   {16, 4},  {16, 16}, {4, 16},  {4, 6},   {14, 6},  {14, 14}, {6, 14},
                                 {6, 8},   {12, 8},  {12, 12}, {8, 12},  {8, 10},  {10, 10}};
    const CellList outsideInY = {{0, 0},   {0, 20},  {20, 20}, {20, 0},  {2, 0},   {2, 18},  {18, 18}, {18, 2},
                                 {4, 2},   {4, 16},  {16, 16}, {16, 4},  {6, 4},   {6, 14},  {14, 14}, {14, 6},
                                 {8, 6},   {8, 12},  {12, 12}, {12, 8},  {10, 8},  {10, 10}};
    // Inside out the side count is rounded up to whole rings, so the sweep
    // ends with the whole outermost ring, back at the corner it started from.
    const CellList insideOutX = {{10, 10}, {10, 8}, {12, 8}, {12, 12}, {8, 12},  {8, 6},  {14, 6},
                                 {14, 14}, {6, 14}, {6, 4},  {16, 4},  {16, 16}, {4, 16}, {4, 2},
                                 {18, 2},  {18, 18}, {2, 18}, {2, 0},  {20, 0},  {20, 20}, {0, 20}, {0, 0}};
    const CellList insideOutY = {{10, 10}, {8, 10}, {8, 12}, {12, 12}, {12, 8},  {6, 8},  {6, 14},
                                 {14, 14}, {14, 6}, {4, 6},  {4, 16},  {16, 16}, {16, 4}, {2, 4},
                                 {2, 18},  {18, 18}, {18, 2}, {0, 2},  {0, 20},  {20, 20}, {20, 0}, {0, 0}};
    struct Case {
        int code;
        int direction;
        const CellList* corners;
        std::size_t sides;
    };
    for (const Case& c : {Case{Strategy_BlockX, 0, &outsideInX, 22}, Case{Strategy_BlockX, 1, &outsideInX, 22},
                          Case{Strategy_BlockX, 2, &outsideInY, 22}, Case{Strategy_BlockY, 0, &insideOutX, 24},
                          Case{Strategy_BlockY, 2, &insideOutX, 24}, Case{Strategy_BlockY, 1, &insideOutY, 24}}) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " direction " << c.direction);
        op().SetDirection(c.direction);
        auto& p = Prepare<Toolpath_Block>(c.code, 21, 21, 2, 1);
        Recorder recorder;
        p.SetObserver(&recorder);
        ASSERT_EQ(p.Calculate(0, 100), kCalculationDone);
        ASSERT_EQ(p.GetLayerCount(), 1);
        EXPECT_EQ(Corners(p.All()), *c.corners);
        // One report per side, skipped sides included.
        EXPECT_EQ(recorder.seen.size(), c.sides);
        EXPECT_EQ(recorder.seen.back(), 100);
    }
}

TEST_F(SquareStrategies, BlockWalksEveryBorderCellInBothSenses)
{
    // Side counts of every remainder by four, odd and even cell counts and
    // grids longer in either direction: whichever sense the rings are walked
    // in, the outermost ring lies on the grid border and is whole.
    struct Case {
        int rows, columns, distance;
    };
    for (const Case& g : {Case{21, 21, 2}, Case{20, 20, 2}, Case{9, 9, 1}, Case{10, 10, 1}, Case{11, 11, 1},
                          Case{12, 12, 1}, Case{21, 11, 3}, Case{8, 17, 2}, Case{13, 6, 4}, Case{15, 15, 5},
                          Case{9, 9, 2}, Case{5, 14, 2}}) {
        for (int code : {Strategy_BlockX, Strategy_BlockY}) {
            for (int direction : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << g.rows << " x " << g.columns << " distance " << g.distance
                                                << " code " << code << " direction " << direction);
                op().SetDirection(direction);
                auto& p = Prepare<Toolpath_Block>(code, g.rows, g.columns, g.distance, 1);
                ASSERT_EQ(p.Calculate(0, 100), kCalculationDone);
                // A flat grid keeps only the turns: a feed move cuts every
                // cell on its line from the previous movement.
                std::vector<char> cut(static_cast<std::size_t>(g.rows * g.columns), 0);
                const std::vector<CUTTERMOVEMENT> moves = p.All();
                for (std::size_t i = 0; i < moves.size(); ++i) {
                    const CUTTERMOVEMENT& m = moves[i];
                    if (m.moveType & kMoveRapid)
                        continue;
                    const CUTTERMOVEMENT& from = i > 0 ? moves[i - 1] : m;
                    ASSERT_TRUE(from.gridRow == m.gridRow || from.gridColumn == m.gridColumn);
                    for (int r = std::min(from.gridRow, m.gridRow); r <= std::max(from.gridRow, m.gridRow); ++r)
                        for (int c = std::min(from.gridColumn, m.gridColumn);
                             c <= std::max(from.gridColumn, m.gridColumn); ++c)
                            if (r >= 0 && r < g.rows && c >= 0 && c < g.columns)
                                cut[static_cast<std::size_t>(r * g.columns + c)] = 1;
                }
                // The d - 1 cells between the ring's first corner and the
                // line the spiral runs on to are left to the neighbouring
                // passes, as between any two rings.
                const auto link = [&](int r, int c) {
                    return (r == 0 && c > 0 && c < g.distance) || (c == 0 && r > 0 && r < g.distance);
                };
                for (int r = 0; r < g.rows; ++r)
                    for (int c = 0; c < g.columns; ++c)
                        if ((r == 0 || c == 0 || r == g.rows - 1 || c == g.columns - 1) && !link(r, c)) {
                            EXPECT_TRUE(cut[static_cast<std::size_t>(r * g.columns + c)])
                                << "border cell " << r << ", " << c << " never cut";
                        }
            }
        }
    }
}

TEST_F(SquareStrategies, BlockStepsSampleEverySthCellAndKeepTheCorners)
{
    // A step of 2 samples every other cell of a side yet ends each side at
    // its corner, so the corners are those of a step of 1. The grid curves
    // so that no sampled cell lies on a line with its neighbours.
    op().SetDirection(0);
    auto& p = Prepare<Toolpath_Block>(Strategy_BlockX, 9, 9, 2, 2);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c)
            grid->Set(r, c, 1.0 + 0.01 * (r * r + c * c));
    ASSERT_EQ(p.Calculate(0, 100), kCalculationDone);
    const CellList expect = {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 4}, {4, 4}};
    EXPECT_EQ(Corners(p.All()), expect);
    int feed = 0;
    for (const CUTTERMOVEMENT& m : p.All()) {
        if (m.moveType != 0)
            continue;
        ++feed;
        EXPECT_EQ(m.gridRow % 2, 0);
        EXPECT_EQ(m.gridColumn % 2, 0);
    }
    // Rings of 16 and 8 sampled cells and the centre.
    EXPECT_EQ(feed, 16 + 8 + 1);
}

// Full passes of a crosswise run in order: (true, column, sense) for a pass
// along X, (false, row, sense) for one along Y.
std::vector<std::tuple<bool, int, int>> FullPasses(const std::vector<CUTTERMOVEMENT>& moves, int lastRow,
                                                   int lastColumn)
{
    std::vector<std::tuple<bool, int, int>> out;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        const CUTTERMOVEMENT& a = moves[i - 1];
        const CUTTERMOVEMENT& b = moves[i];
        if (b.moveType & kMoveRapid)
            continue;
        const int dr = b.gridRow - a.gridRow;
        const int dc = b.gridColumn - a.gridColumn;
        if (dc == 0 && std::abs(dr) == lastRow)
            out.emplace_back(true, b.gridColumn, dr > 0 ? 1 : -1);
        else if (dr == 0 && std::abs(dc) == lastColumn)
            out.emplace_back(false, b.gridRow, dc > 0 ? 1 : -1);
    }
    return out;
}

TEST_F(SquareStrategies, CrosswisePassTable)
{
    using Passes = std::vector<std::tuple<bool, int, int>>;
    struct Case {
        bool firstX;
        int direction;
        Passes passes;
    };
    // 5 x 6 cells with a distance factor of 2: columns 0, 2, 4 and the last,
    // 5; rows 0, 2 and 4.
    const std::vector<Case> cases = {
        {true, 0, {{true, 0, 1}, {true, 2, -1}, {true, 4, 1}, {true, 5, -1}, {false, 0, 1}, {false, 2, -1}, {false, 4, 1}}},
        {true, 1, {{true, 0, 1}, {true, 2, 1}, {true, 4, 1}, {true, 5, 1}, {false, 0, -1}, {false, 2, -1}, {false, 4, -1}}},
        {true, 2, {{true, 0, -1}, {true, 2, -1}, {true, 4, -1}, {true, 5, -1}, {false, 0, 1}, {false, 2, 1}, {false, 4, 1}}},
        {false, 0, {{false, 0, 1}, {false, 2, -1}, {false, 4, 1}, {true, 0, 1}, {true, 2, -1}, {true, 4, 1}, {true, 5, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first X " << c.firstX << " direction " << c.direction);
        op().SetDirection(c.direction);
        op().SetCrosswiseFirstXthenY(c.firstX);
        auto& p = Prepare<Toolpath_Crosswise>(Strategy_Crosswise, 5, 6, 2, 1);
        ASSERT_EQ(p.Calculate(0, 100), kCalculationDone);
        EXPECT_EQ(FullPasses(p.All(), 4, 5), c.passes);
    }
}

TEST_F(SquareStrategies, CrosswiseLayersTheFirstDirectionOnlyAndHalvesTheProgress)
{
    op().SetRoughingSkin(0.0);
    op().SetRoughingLayer(1, 5.0);
    op().SetDirection(1);
    op().SetCrosswiseFirstXthenY(true);
    op().SetStrategy(Strategy_Crosswise);
    op().SetPrecision(1.0, 2.0, 1);
    grid = std::make_unique<InterZGrid>(&op(), false);
    grid->Create(5, 6, 0.0);
    Probe<Toolpath_Crosswise> p(&op());
    p.SetupOptions(grid.get(), false, false, false, 0.0, 15.0);
    ASSERT_EQ(p.GetLayerCount(), 3);
    Recorder recorder;
    p.SetObserver(&recorder);
    ASSERT_EQ(p.Calculate(0, 100), kCalculationDone);
    const std::vector<CUTTERMOVEMENT> moves = p.All();
    // Passes along X in layers 0, 1 and 2, then along Y in one layer down to
    // the lowest level. The second direction starts with the first layer-0
    // movement after layer 2.
    std::size_t second = 0;
    bool layerTwo = false;
    for (; second < moves.size(); ++second) {
        layerTwo = layerTwo || moves[second].layer == 2;
        if (layerTwo && moves[second].layer == 0)
            break;
    }
    int passesX[3] = {0, 0, 0};
    int passesY = 0;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        const CUTTERMOVEMENT& a = moves[i - 1];
        const CUTTERMOVEMENT& b = moves[i];
        if (b.moveType & kMoveRapid)
            continue;
        const bool alongX = b.gridColumn == a.gridColumn && std::abs(b.gridRow - a.gridRow) == 4;
        const bool alongY = b.gridRow == a.gridRow && std::abs(b.gridColumn - a.gridColumn) == 5;
        if (i < second) {
            EXPECT_FALSE(alongY) << i;
            if (alongX)
                ++passesX[b.layer];
        } else if (alongY) {
            ++passesY;
            EXPECT_EQ(b.z, 0.0);
            EXPECT_EQ(b.layer, 0);
        }
    }
    EXPECT_EQ(passesX[0], 4);
    EXPECT_EQ(passesX[1], 4);
    EXPECT_EQ(passesX[2], 4);
    EXPECT_EQ(passesY, 3);
    // 3 layers of columns 0, 2, 4 and 5, then rows 0, 2 and 4: the first
    // direction ends at 50.
    ASSERT_EQ(recorder.seen.size(), 3u * 4u + 3u);
    EXPECT_EQ(recorder.seen[3 * 4 - 1], 50);
    EXPECT_EQ(recorder.seen.back(), 100);
}

TEST_F(SquareStrategies, SpiralTurnCounts)
{
    struct Case {
        int maxRow, maxColumn;
        bool corners;
        int distance;
        double radius;
        int turns;
    };
    for (const Case& c : {Case{40, 40, false, 2, 20.0, 10}, Case{40, 40, true, 2, std::sqrt(800.0), 14},
                          Case{40, 20, false, 2, 10.0, 5}, Case{3, 3, false, 4, 1.5, 0}, Case{40, 40, false, 0, 20.0, 20}}) {
        SCOPED_TRACE(testing::Message() << c.maxRow << " x " << c.maxColumn << " corners " << c.corners);
        EXPECT_DOUBLE_EQ(Toolpath_Spiral::LargestRadius(c.maxRow, c.maxColumn, c.corners), c.radius);
        EXPECT_EQ(Toolpath_Spiral::TurnCount(c.radius, c.distance), c.turns);
    }
    EXPECT_EQ(Toolpath_Spiral::SegmentCount(20.0, true, 2, 1), static_cast<int>(38 * kPi));
    EXPECT_EQ(Toolpath_Spiral::SegmentCount(0.5, true, 2, 1), 1) << "a turn inside one step is one segment";
}

// The turns a path winds about (cx, cy), signed counterclockwise.
double Winding(const std::vector<CUTTERMOVEMENT>& moves, double cx, double cy)
{
    double total = 0.0;
    bool have = false;
    double last = 0.0;
    for (const CUTTERMOVEMENT& m : moves) {
        if (std::hypot(m.x - cx, m.y - cy) < 1e-9)
            continue;
        const double a = std::atan2(m.y - cy, m.x - cx);
        if (have) {
            double d = a - last;
            while (d > kPi)
                d -= kTwoPi;
            while (d < -kPi)
                d += kTwoPi;
            total += d;
        }
        last = a;
        have = true;
    }
    return total / kTwoPi;
}

TEST_F(SquareStrategies, SpiralTurnsAndSenseOnFortyOneByFortyOneCells)
{
    struct Case {
        int code;
        int direction;
        int turns; // counterclockwise positive, seen from above
    };
    for (const Case& c : {Case{Strategy_SpiralIn, 0, 10}, Case{Strategy_SpiralIn, 1, 10}, Case{Strategy_SpiralIn, 2, -10},
                          Case{Strategy_SpiralOut, 0, 10}, Case{Strategy_SpiralOut, 1, -10},
                          Case{Strategy_SpiralOut, 2, 10}}) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " direction " << c.direction);
        op().SetDirection(c.direction);
        auto& p = Prepare<Toolpath_Spiral>(c.code, 41, 41, 2, 1);
        ASSERT_EQ(p.Calculate(0, 100), kCalculationDone);
        std::vector<CUTTERMOVEMENT> feed;
        for (const CUTTERMOVEMENT& m : p.All())
            if (!(m.moveType & kMoveRapid))
                feed.push_back(m);
        ASSERT_GT(feed.size(), 100u);
        // The last turn's closing segment is never cut: up to one segment
        // short of the full count.
        EXPECT_NEAR(Winding(feed, 20.0, 20.0), c.turns, 0.2);
        // Within the inscribed circle, at the grid's height, from the rim to
        // the centre or back.
        for (const CUTTERMOVEMENT& m : feed) {
            EXPECT_LE(std::hypot(m.x - 20.0, m.y - 20.0), 20.0 + 1e-9);
            EXPECT_EQ(m.z, 1.0);
        }
        const double firstRadius = std::hypot(feed.front().x - 20.0, feed.front().y - 20.0);
        EXPECT_NEAR(firstRadius, c.code == Strategy_SpiralIn ? 20.0 : 0.0, 1e-9);
        const double lastRadius = std::hypot(feed.back().x - 20.0, feed.back().y - 20.0);
        if (c.code == Strategy_SpiralIn) {
            EXPECT_LT(lastRadius, 2.0);
        } else {
            EXPECT_GT(lastRadius, 18.0);
        }
        // The cutter comes down from above onto the first point.
        const CUTTERMOVEMENT& first = p.GetMovement(0);
        EXPECT_TRUE(first.moveType & kMoveRapid);
        EXPECT_GE(first.z, p.GetClearanceHeight());
    }
}

TEST_F(SquareStrategies, SpiralToTheCornersIsClippedToTheGridAndComesDownAtItsBorder)
{
    // The option belongs to the spiral codes.
    op().SetStrategy(Strategy_SpiralOut);
    op().SetStrategyMachineCorners(true);
    // Where the spiral leaves the long sides and comes back, the two points
    // lie too far apart for a link over the material.
    auto& p = Prepare<Toolpath_Spiral>(Strategy_SpiralOut, 81, 21, 2, 1);
    ASSERT_EQ(p.Calculate(0, 100), kCalculationDone);
    const std::vector<CUTTERMOVEMENT> moves = p.All();
    int entries = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const CUTTERMOVEMENT& m = moves[i];
        EXPECT_GE(m.x, -1e-9);
        EXPECT_LE(m.x, 80.0 + 1e-9);
        EXPECT_GE(m.y, -1e-9);
        EXPECT_LE(m.y, 20.0 + 1e-9);
        const bool onBorder = m.x < 1e-9 || m.x > 80.0 - 1e-9 || m.y < 1e-9 || m.y > 20.0 - 1e-9;
        if (i > 0 && !(m.moveType & kMoveRapid) && onBorder && (moves[i - 1].moveType & kMoveRapid) &&
            moves[i - 1].x == m.x && moves[i - 1].y == m.y)
            ++entries;
    }
    EXPECT_GT(entries, 4);
}

TEST_F(SquareStrategies, SpiralCutsNothingAtTheAmbientLevel)
{
    // The right third of the grid lies at the ambient level. With the skip
    // of 2 no cut is made at such a cell or beside one; with 1 only where a
    // whole neighbourhood of the spiral lies there; with 0 everywhere.
    struct Case {
        int skip;
        bool cutsAmbient;
    };
    for (const Case& c : {Case{2, false}, Case{1, true}, Case{0, true}}) {
        SCOPED_TRACE(testing::Message() << "skip " << c.skip);
        op().SetDirection(1);
        auto& p = Prepare<Toolpath_Spiral>(Strategy_SpiralIn, 41, 41, 2, 1);
        for (int r = 0; r < 41; ++r)
            for (int col = 28; col < 41; ++col)
                grid->Set(r, col, 0.5);
        p.SetAmbient(c.skip, 0.5);
        ASSERT_EQ(p.Calculate(0, 100), kCalculationDone);
        int ambientCuts = 0;
        int otherCuts = 0;
        for (const CUTTERMOVEMENT& m : p.All()) {
            if (m.moveType != 0)
                continue;
            if (m.z == 0.5)
                ++ambientCuts;
            else
                ++otherCuts;
            if (c.skip == 2) {
                EXPECT_LT(m.gridColumn, 27) << m.x << "," << m.y << " at " << m.z;
            }
        }
        EXPECT_GT(otherCuts, 100);
        EXPECT_EQ(ambientCuts > 0, c.cutsAmbient);
    }
}

TEST_F(SquareStrategies, SpiralLeavesSkippedCellsByTheClearanceHeight)
{
    // The skip map takes the right third of the grid, where the tool centre
    // lies at the ambient level: the spiral cuts none of it and crosses it
    // at the clearance height, from the last cell before to the first after.
    auto& p = Prepare<Toolpath_Spiral>(Strategy_SpiralIn, 41, 41, 2, 1);
    DoubleArray2D zGrid;
    zGrid.Create(41, 41, 1.0);
    for (int r = 0; r < 41; ++r)
        for (int col = 28; col < 41; ++col) {
            grid->Set(r, col, 0.5);
            zGrid.Set(r, col, 0.5);
        }
    const std::vector<double> levels(41, 0.5);
    SkipperSettings settings;
    settings.zGrid = &zGrid;
    settings.toolCentreGrid = grid.get();
    settings.skipAmbient = 1;
    settings.levelTable = levels.data();
    Skipper& skipper = grid->GetSkipper();
    ASSERT_TRUE(skipper.Init(settings));
    skipper.MarkAmbient();
    ASSERT_TRUE(skipper.AnySkipped());
    ASSERT_EQ(p.Calculate(0, 100), kCalculationDone);
    const std::vector<CUTTERMOVEMENT> moves = p.All();
    int crossings = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const CUTTERMOVEMENT& m = moves[i];
        if (m.moveType == 0) {
            EXPECT_FALSE(skipper.IsSkipped(m.gridRow, m.gridColumn)) << m.x << "," << m.y;
        }
        if (i == 0)
            continue;
        // A crossing: from above the cell before the band to above the one
        // after it, on the band's other side of the centre line.
        const CUTTERMOVEMENT& before = moves[i - 1];
        const bool high = m.z >= p.GetClearanceHeight() && before.z >= p.GetClearanceHeight();
        if (high && m.gridColumn <= 28 && before.gridColumn <= 28 && std::fabs(m.x - before.x) > 2.0)
            ++crossings;
    }
    // Every turn beyond a radius of 8 cells crosses the band.
    EXPECT_GE(crossings, 4);
}

// --- progress on grids too small for a ring, a second line or a turn

TEST_F(SquareStrategies, ProgressStaysInItsRangeOnGridsTooSmallForTheLayout)
{
    struct Case {
        int code;
        int rows, columns;
        int distance;
    };
    for (const Case& c : {Case{Strategy_BlockX, 1, 1, 1}, Case{Strategy_BlockY, 2, 9, 5}, Case{Strategy_BlockX, 3, 3, 8},
                          Case{Strategy_Crosswise, 1, 7, 2}, Case{Strategy_Crosswise, 7, 1, 2},
                          Case{Strategy_SpiralIn, 3, 3, 4}, Case{Strategy_SpiralOut, 1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " " << c.rows << " x " << c.columns);
        op().SetStrategy(c.code);
        op().SetPrecision(1.0, c.distance, 1);
        grid = std::make_unique<InterZGrid>(&op(), false);
        grid->Create(c.rows, c.columns, 1.0);
        Recorder recorder;
        auto run = [&](auto probe) {
            probe->SetupOptions(grid.get(), false, false, false, 0.0, 5.0);
            probe->SetObserver(&recorder);
            EXPECT_EQ(probe->Calculate(20, 90), kCalculationDone);
        };
        if (c.code == Strategy_Crosswise)
            run(std::make_unique<Probe<Toolpath_Crosswise>>(&op()));
        else if (c.code == Strategy_BlockX || c.code == Strategy_BlockY)
            run(std::make_unique<Probe<Toolpath_Block>>(&op()));
        else
            run(std::make_unique<Probe<Toolpath_Spiral>>(&op()));
        recorder.ExpectWithin(20, 90);
    }
}

TEST_F(SquareStrategies, CancelGivesResultOneAndAnEmptyList)
{
    for (int code : {Strategy_BlockX, Strategy_BlockY, Strategy_Crosswise, Strategy_SpiralIn, Strategy_SpiralOut}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        Recorder recorder;
        recorder.cancelAt = 3;
        auto check = [&](auto& p) {
            p.SetObserver(&recorder);
            EXPECT_EQ(p.Calculate(0, 100), kCalculationCancelled);
            EXPECT_EQ(p.GetMovementCount(), 0);
            EXPECT_EQ(recorder.seen.size(), 4u);
        };
        if (code == Strategy_Crosswise)
            check(Prepare<Toolpath_Crosswise>(code, 21, 21, 2, 1));
        else if (code == Strategy_SpiralIn || code == Strategy_SpiralOut)
            check(Prepare<Toolpath_Spiral>(code, 21, 21, 2, 1));
        else
            check(Prepare<Toolpath_Block>(code, 21, 21, 2, 1));
    }
}

// --- whole calculations

constexpr double kAllowance = 1e-6;
const int kCodes[] = {Strategy_BlockX, Strategy_BlockY, Strategy_Crosswise, Strategy_SpiralIn, Strategy_SpiralOut};

class SquareStrategiesEndToEnd : public kxtest::ToolpathProject {
protected:
    // A 6 mm ball over the hemisphere in layers of 8 mm, with rings, passes
    // and turns two cells of 0.5 mm apart, sampled every other cell.
    void HemisphereJob()
    {
        HemisphereOnBlock();
        cutter.SetShape(CutterType_Ball, 6.0, 0.0, 45.0);
        cutter.SetCuttingLength(8.0);
        Place(0.5);
        op().SetPrecision(1.0, 1.0, 2);
    }
};

TEST_F(SquareStrategiesEndToEnd, EveryCodeAndDirectionStaysAboveTheHemisphereOnItsBlock)
{
    HemisphereJob();
    for (int code : kCodes) {
        for (int direction : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " direction " << direction);
            op().SetStrategy(code);
            op().SetDirection(direction);
            ASSERT_EQ(Recalculate(), kCalculationDone);
            EXPECT_GE(toolpath().GetLayerCount(), 2);
            EXPECT_GT(ExpectNoGouge(3.0, kAllowance), 100);
            if (HasFailure())
                return;
        }
    }
}

TEST_F(SquareStrategiesEndToEnd, EveryCodeStaysAboveTheRelief)
{
    kxtest::AddRelief(*project->GetGeometry(), 30.0, 24.0, 40, 32);
    cutter.SetShape(CutterType_Ball, 3.0, 0.0, 45.0);
    cutter.SetCuttingLength(30.0);
    Place(0.4);
    op().SetPrecision(0.8, 0.8, 2);
    for (int code : kCodes) {
        for (bool corners : {false, true}) {
            if (corners && code != Strategy_SpiralIn && code != Strategy_SpiralOut)
                continue;
            SCOPED_TRACE(testing::Message() << "code " << code << " corners " << corners);
            op().SetStrategy(code);
            op().SetStrategyMachineCorners(corners);
            ASSERT_EQ(Recalculate(), kCalculationDone);
            EXPECT_GT(ExpectNoGouge(1.5, kAllowance), 100);
            if (HasFailure())
                return;
        }
    }
}

TEST_F(SquareStrategiesEndToEnd, WorkerAndInlineGiveIdenticalLists)
{
    HemisphereJob();
    for (int code : kCodes) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        op().SetStrategy(code);
        ExpectWorkerMatchesInline();
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace kx
