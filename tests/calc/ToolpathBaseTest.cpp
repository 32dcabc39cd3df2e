// The movement list, the clean-up, the 3D base's feed factors and layers,
// the parallel strategy's pass order on synthetic tool-centre grids, and the
// move reduction's links and wall points.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <random>
#include <thread>
#include <vector>

#include "calc/InterZGrid.h"
#include "calc/Toolpath_Parallel.h"
#include "common/Tolerance.h"
#include "ToolpathFixture.h"

namespace kx {
namespace {

static_assert(sizeof(CUTTERMOVEMENT) == 40);
static_assert(offsetof(CUTTERMOVEMENT, feedFactor) == 24 && offsetof(CUTTERMOVEMENT, moveType) == 28);
static_assert(offsetof(CUTTERMOVEMENT, gridRow) == 32 && offsetof(CUTTERMOVEMENT, layer) == 36);

// Opens the bases' protected steps to the tests.
class Probe : public Toolpath_Parallel {
public:
    using Toolpath_Parallel::Toolpath_Parallel;
    using Toolpath3DSquare_Base::AddMoveAt;
    using Toolpath3DSquare_Base::AddRapidAtClearance;
    using Toolpath_Parallel::CalculateParallelPasses;
    using Toolpath3DSquare_Base::BeginEarlyJoins;
    using Toolpath3DSquare_Base::GetJoinedEarly;
    using Toolpath3DSquare_Base::JoinSettledRuns;
    void SetClearance(double h) { clearanceHeight = h; }
    void SetNeedsPassAdjustment() { needsPassAdjustment = true; }
    void SetObserver(kx::IProgressObserver* to) { observer = to; }
    void Add(double x, double y, double z, int type, int row = 0)
    {
        AppendMovement(CUTTERMOVEMENT{x, y, z, 1.0f, type, static_cast<std::uint16_t>(row), 0, 0, 0});
    }
    std::vector<CUTTERMOVEMENT> All() const
    {
        std::vector<CUTTERMOVEMENT> out;
        for (std::int64_t i = 0; i < GetMovementCount(); ++i)
            out.push_back(GetMovement(i));
        return out;
    }
};

class ToolpathBase : public kxtest::ToolpathProject {
protected:
    void SetUp() override
    {
        ToolpathProject::SetUp();
        kxtest::AddBox(*project->GetGeometry(), 0, 0, 0, 10, 10, 10);
        cutter.SetShape(CutterType_Ball, 2.0, 0.0, 45.0);
        Place(1.0);
    }
    // A tool-centre grid of rows x columns cells at height z, and a probe
    // set up on it with top level `top` and the lowest level 0.
    Probe& Prepare(int rows, int columns, double z, double top = 10.0)
    {
        grid = std::make_unique<InterZGrid>(&op(), false);
        grid->Create(rows, columns, z);
        probe = std::make_unique<Probe>(&op());
        probe->SetupOptions(grid.get(), false, false, false, 0.0, top);
        return *probe;
    }
    std::unique_ptr<InterZGrid> grid;
    std::unique_ptr<Probe> probe;
};

// --- the clean-up

struct Move {
    double x, y, z;
    int type;
};

struct PostProcessCase {
    const char* name;
    std::vector<Move> in;
    std::vector<Move> out;
};

TEST_F(ToolpathBase, PostProcessStagesTable)
{
    constexpr double C = 50.0; // clearance
    constexpr double M = DBL_MAX;
    const std::vector<PostProcessCase> cases = {
        {"empty", {}, {}},
        {"three clearance moves of one type keep their ends",
         {{0, 0, 1, 0}, {0, 0, C, 1}, {5, 0, C, 1}, {6, 0, C, 1}, {9, 0, C, 1}, {9, 0, 1, 0}},
         {{0, 0, 1, 0}, {0, 0, C, 1}, {9, 0, C, 1}, {9, 0, 1, 0}}},
        {"two clearance moves stay",
         {{0, 0, 1, 0}, {0, 0, C, 1}, {9, 0, C, 1}, {9, 0, 1, 0}},
         {{0, 0, 1, 0}, {0, 0, C, 1}, {9, 0, C, 1}, {9, 0, 1, 0}}},
        {"a run whose type changes is split",
         {{0, 0, 1, 0}, {0, 0, C, 1}, {3, 0, C, 1}, {5, 0, C, 0}, {7, 0, C, 0}, {9, 0, C, 0}, {9, 0, 1, 0}},
         {{0, 0, 1, 0}, {0, 0, C, 1}, {3, 0, C, 1}, {5, 0, C, 0}, {9, 0, C, 0}, {9, 0, 1, 0}}},
        {"invalid coordinates go, the first movement too",
         {{M, 0, 1, 0}, {1, 0, 1, 0}, {2, -M, 1, 0}, {3, 0, 1, 0}, {4, 0, M, 0}},
         {{1, 0, 1, 0}, {3, 0, 1, 0}}},
        {"duplicates go",
         {{1, 0, 1, 0}, {1, 0, 1, 0}, {2, 0, 1, 0}},
         {{1, 0, 1, 0}, {2, 0, 1, 0}}},
        {"a lift that returns where it started goes with its return",
         {{0, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, C, 1}, {1, 0, 1, 0}, {2, 0, 1, 0}},
         {{0, 0, 1, 0}, {1, 0, 1, 0}, {2, 0, 1, 0}}},
        {"all at clearance keeps the first two",
         {{0, 0, C, 1}, {1, 0, C, 0}, {2, 0, C, 1}, {3, 0, C, 0}},
         {{0, 0, C, 1}, {1, 0, C, 0}}},
        {"three trailing clearance moves keep only the first",
         {{0, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, C, 1}, {4, 0, C, 0}, {6, 0, C, 1}},
         {{0, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, C, 1}}},
    };
    for (const PostProcessCase& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p(&op());
        p.SetClearance(C);
        for (const Move& m : c.in)
            p.Add(m.x, m.y, m.z, m.type, 7); // a row beyond the (empty) row table
        const int before = observer.reports;
        ASSERT_TRUE(p.PostProcess(90, 97));
        EXPECT_EQ(observer.reports - before, 6);
        EXPECT_FALSE(p.IsModified());
        const std::vector<CUTTERMOVEMENT> got = p.All();
        ASSERT_EQ(got.size(), c.out.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.out[i].x) << i;
            EXPECT_EQ(got[i].y, c.out[i].y) << i;
            EXPECT_EQ(got[i].z, c.out[i].z) << i;
            EXPECT_EQ(got[i].moveType, c.out[i].type) << i;
        }
    }
}

// The clean-up walks the list in blocks: a block's first movement is
// judged against the last one kept before it, and a detour may start in one
// block and return in the next.
TEST_F(ToolpathBase, PostProcessDecidesAcrossTheBlocksOfTheList)
{
    constexpr double C = 50.0;               // clearance
    constexpr std::int64_t kBlock = 65536;   // the first movement of the second block
    constexpr std::int64_t kCount = 140000;  // three blocks
    constexpr double B = static_cast<double>(kBlock);
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, Move>> changed; // the rest at (i, 0, 1), type 0
        std::vector<std::int64_t> removed;
    };
    const Case cases[] = {
        {"a repeat first in a block", {{kBlock, {B - 1, 0, 1, 0}}}, {kBlock}},
        {"an invalid movement first in a block", {{kBlock, {DBL_MAX, 0, 1, 0}}}, {kBlock}},
        {"a lift that returns in the next block", {{kBlock - 1, {B - 2, 0, C, 1}}, {kBlock, {B - 2, 0, 1, 0}}},
         {kBlock - 1, kBlock}},
        {"a run at clearance over a block's start",
         {{kBlock - 2, {B - 2, 0, C, 1}}, {kBlock - 1, {B - 1, 0, C, 1}}, {kBlock, {B, 0, C, 1}},
          {kBlock + 1, {B + 1, 0, C, 1}}},
         {kBlock - 1, kBlock}},
        {"a repeat at clearance first in a block, the lift then returning",
         {{kBlock - 1, {B - 2, 0, C, 1}}, {kBlock, {B - 2, 0, C, 1}}, {kBlock + 1, {B - 2, 0, 1, 0}}},
         {kBlock - 1, kBlock, kBlock + 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Move> in(static_cast<std::size_t>(kCount));
        for (std::int64_t i = 0; i < kCount; ++i)
            in[static_cast<std::size_t>(i)] = {static_cast<double>(i), 0, 1, 0};
        for (const auto& [at, m] : c.changed)
            in[static_cast<std::size_t>(at)] = m;
        std::vector<Move> want;
        for (std::int64_t i = 0; i < kCount; ++i)
            if (std::find(c.removed.begin(), c.removed.end(), i) == c.removed.end())
                want.push_back(in[static_cast<std::size_t>(i)]);
        Probe p(&op());
        p.SetClearance(C);
        for (const Move& m : in)
            p.Add(m.x, m.y, m.z, m.type, 7); // a row beyond the (empty) row table
        ASSERT_TRUE(p.PostProcess(90, 97));
        const std::vector<CUTTERMOVEMENT> got = p.All();
        ASSERT_EQ(got.size(), want.size());
        std::int64_t bad = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            bad += got[i].x != want[i].x || got[i].z != want[i].z || got[i].moveType != want[i].type;
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(ToolpathBase, PostProcessCancelledAtOnceEmptiesTheList)
{
    Probe p(&op());
    p.Add(0, 0, 1, 0);
    p.Add(1, 0, 1, 0);
    observer.cancelAt = observer.reports.load();
    EXPECT_FALSE(p.PostProcess(90, 97));
    EXPECT_EQ(p.GetMovementCount(), 0);
    EXPECT_TRUE(p.IsModified());
}

// The clean-up's stages walked literally, removing one movement after
// another from a linked list, as the reference for a long list.
std::vector<CUTTERMOVEMENT> CleanedOneByOne(const std::vector<CUTTERMOVEMENT>& in, double clearance)
{
    std::list<CUTTERMOVEMENT> l(in.begin(), in.end());
    using It = std::list<CUTTERMOVEMENT>::iterator;
    auto at = [clearance](const CUTTERMOVEMENT& m) { return DoubleEqual(m.z, clearance); };
    auto same = [](const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b) {
        return DoubleEqual(a.x, b.x) && DoubleEqual(a.y, b.y) && DoubleEqual(a.z, b.z);
    };
    auto invalid = [](double v) { return v <= -DBL_MAX || v >= DBL_MAX; };
    // Runs at clearance of one type keep their ends.
    for (It i = l.begin(); i != l.end() && std::next(i) != l.end() && std::next(i, 2) != l.end(); ++i) {
        if (!at(*i))
            continue;
        It k = i;
        while (std::next(k) != l.end() && at(*std::next(k)) && std::next(k)->moveType == i->moveType)
            ++k;
        if (std::distance(i, k) >= 2)
            l.erase(std::next(i), k);
    }
    // Duplicates and invalid coordinates, from the end.
    for (It a = l.end(); a != l.begin();) {
        --a;
        const bool duplicate = a != l.begin() && same(*a, *std::prev(a));
        if (duplicate || invalid(a->x) || invalid(a->y) || invalid(a->z))
            a = l.erase(a);
    }
    // A lift to exactly clearance that returns where it started.
    for (It i = std::next(l.begin()); l.size() >= 3 && std::next(i) != l.end();) {
        if (i->z == clearance && same(*std::prev(i), *std::next(i)))
            i = l.erase(i, std::next(i, 2));
        else
            ++i;
        if (i == l.end())
            break;
    }
    // Clearance at the ends.
    while (l.size() > 2 && at(l.back()) && at(*std::prev(l.end(), 2)))
        l.pop_back();
    while (l.size() > 2 && at(l.front()) && at(*std::next(l.begin())))
        l.pop_front();
    return {l.begin(), l.end()};
}

// A list of many blocks with every kind of movement that the clean-up
// removes, also where it crosses a block's end, is cleaned on one and on
// eight threads as the stages walked one removal at a time clean it.
TEST_F(ToolpathBase, PostProcessOfALongListOnOneAndEightThreadsRemovesWhatTheStagesOneByOneDo)
{
    constexpr double C = 50.0;
    std::mt19937 random(7);
    std::vector<CUTTERMOVEMENT> in;
    double x = 0.0;
    auto add = [&](double px, double z, int type) {
        in.push_back(CUTTERMOVEMENT{px, 0.5, z, 1.0f, type, 7, 0, 0, 0});
    };
    add(0.0, C, 1);
    add(0.0, C, 1);
    while (in.size() < 300000) {
        const unsigned kind = random() % 16;
        if (kind < 9) {
            x += 0.1;
            add(x, 1.0 + 0.001 * (random() % 5), 0);
        } else if (kind < 11) {
            // A run at clearance, exact or within the tolerance, its types
            // mixed now and then.
            const unsigned length = 1 + random() % 6;
            for (unsigned i = 0; i < length; ++i)
                add(x += 0.1, random() % 3 == 0 ? C + 4e-7 : C, random() % 5 == 0 ? 0 : 1);
        } else if (kind < 13) {
            in.push_back(in.back());
        } else if (kind < 15) {
            const CUTTERMOVEMENT from = in.back();
            add(from.x, random() % 4 == 0 ? C + 4e-7 : C, 1);
            in.push_back(from);
        } else {
            add(x += 0.1, random() % 2 == 0 ? DBL_MAX : 1.0, 0);
        }
    }
    add(x, C, 1);
    add(x + 1.0, C, 1);
    add(x + 2.0, C, 0);
    const std::vector<CUTTERMOVEMENT> expected = CleanedOneByOne(in, C);
    ASSERT_LT(expected.size(), in.size() * 9 / 10);
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        Probe& p = Prepare(4, 4, 1.0);
        grid->SetThreadCount(threads);
        p.SetClearance(C);
        for (const CUTTERMOVEMENT& m : in)
            p.AppendMovement(m);
        ASSERT_TRUE(p.PostProcess(90, 97));
        const std::vector<CUTTERMOVEMENT> got = p.All();
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(std::memcmp(&got[i], &expected[i], sizeof(CUTTERMOVEMENT)), 0) << i;
    }
}

TEST_F(ToolpathBase, AppendingNothingLeavesTheListCurrentOrNot)
{
    Probe p(&op());
    const CUTTERMOVEMENT m{1, 2, 3, 1.0f, 0, 0, 0, 0, 0};
    p.AppendMovementCopies(&m, 0);
    p.AppendMovementCopies(nullptr, 5);
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(p.GetMovementCount(), 0);
    p.AppendMovementCopies(&m, 1);
    EXPECT_FALSE(p.IsModified());
    EXPECT_EQ(p.GetMovement(0).z, 3);
}

// A middle point off a sloped move is dropped only while its distance from
// the move stays below the fine tolerance: on both sides of the tolerance,
// and of half and twice it, on short and long moves.
TEST(RedundantMiddle, DroppedOnlyWithinTheFineToleranceOfTheMove)
{
    // The move's direction and a unit direction square to it.
    const double ux = 0.6, uy = 0.48, uz = 0.64;
    const double n = std::sqrt(0.8 * 0.8 + 1.0);
    const double nx = 0.8 / n, ny = -1.0 / n;
    const double distances[] = {0.0, 0.3, 0.49, 0.51, 0.99, 1.01, 1.5, 1.99, 2.01, 3.0, 40.0};
    for (const double length : {0.002, 1.0, 500.0}) {
        for (const double d : distances) {
            const CUTTERMOVEMENT a{1.0, 2.0, 3.0, 1.0f, 0, 0, 0, 0, 0};
            const CUTTERMOVEMENT b{a.x + length * ux, a.y + length * uy, a.z + length * uz, 1.0f, 0, 0, 0, 0, 0};
            const double off = d * kFineTolerance;
            const CUTTERMOVEMENT m{a.x + 0.37 * length * ux + off * nx, a.y + 0.37 * length * uy + off * ny,
                                   a.z + 0.37 * length * uz, 1.0f, 0, 0, 0, 0, 0};
            EXPECT_EQ(Toolpath23D_Base::IsRedundantMiddle(a, b, m), d < 1.0) << length << " " << d;
        }
    }
}

// --- the movement list's busy protocol

TEST_F(ToolpathBase, BusyFlagIsOneAtomicStepAndAppendsNeverMoveAWalkedList)
{
    CalculationThreadMode = 1;
    Probe p(&op());
    p.Add(0, 0, 0, 0);
    CCutterMovementAr& list = p.GetMovements();
    // Two takers at once: exactly one wins each round.
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> wins{0};
        std::thread a([&] { wins += list.TryLock() ? 1 : 0; });
        std::thread b([&] { wins += list.TryLock() ? 1 : 0; });
        a.join();
        b.join();
        ASSERT_EQ(wins, 1);
        list.Unlock();
    }
    // A reader walks under the flag while the writer appends far beyond the
    // first storage: every record the reader saw keeps its value.
    std::atomic<bool> stop{false};
    std::atomic<long> walks{0};
    // The reader draws like a view: one walk, then a pause.
    std::thread reader([&] {
        while (!stop) {
            {
                MovementListLock lock(list);
                const std::int64_t n = list.GetCount();
                for (std::int64_t i = 0; i < n; ++i)
                    ASSERT_EQ(list[i].x, static_cast<double>(i));
            }
            ++walks;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The writer goes on until the reader has walked a few times, however
    // late a loaded machine starts it.
    int added = 1;
    for (; added < 200000 || walks < 3; ++added)
        p.Add(added, 0, 0, 0);
    stop = true;
    reader.join();
    EXPECT_EQ(p.GetMovementCount(), added);
}

// With several threads writing ahead into the storage a long list grows
// into, while a reader walks it under the flag, every record keeps what was
// appended, also after the storage shrank to its records and grew again.
TEST_F(ToolpathBase, StorageWrittenAheadOnSeveralThreadsKeepsEveryRecord)
{
    CalculationThreadMode = 1;
    Probe p(&op());
    CCutterMovementAr& list = p.GetMovements();
    list.SetTouchThreads(4);
    std::atomic<bool> stop{false};
    std::atomic<bool> wrong{false};
    std::thread reader([&] {
        while (!stop) {
            {
                MovementListLock lock(list);
                const std::int64_t n = list.GetCount();
                for (std::int64_t i = 0; i < n; i += 997)
                    wrong = wrong || list[i].x != static_cast<double>(i);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Far more than the storage written ahead at one time.
    constexpr int kFirst = 1200000, kMore = 600000;
    for (int i = 0; i < kFirst; ++i)
        p.Add(i, 0, 0, 0);
    list.FreeExtra();
    for (int i = kFirst; i < kFirst + kMore; ++i)
        p.Add(i, 0, 0, 0);
    stop = true;
    reader.join();
    EXPECT_FALSE(wrong.load());
    ASSERT_EQ(p.GetMovementCount(), kFirst + kMore);
    std::int64_t bad = 0;
    for (std::int64_t i = 0; i < kFirst + kMore; ++i)
        bad += list[i].x != static_cast<double>(i);
    EXPECT_EQ(bad, 0);
}

// Insertions grow the list past the storage the appends wrote ahead; the
// next append's writing ahead must start after the last movement, not inside
// the inserted ones.
TEST_F(ToolpathBase, AnAppendAfterInsertionsWritesAheadOnlyPastTheMovements)
{
    CalculationThreadMode = 1;
    Probe p(&op());
    CCutterMovementAr& list = p.GetMovements();
    list.SetTouchThreads(4);
    // Every byte of a record differs from zero, so a zero written into one shows.
    const auto record = [](std::int64_t i) {
        const double v = static_cast<double>(i);
        return CUTTERMOVEMENT{v + 0.1, -(v + 0.3), 1.0 / (v + 3.0), 0.7f, 0x01010101,
                              0x0101, 0x0101, 0x0101, 0x0101};
    };
    constexpr std::int64_t kAppended = 1000, kInserted = 600000;
    for (std::int64_t i = 0; i < kAppended; ++i)
        list.Append(record(i));
    std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>> inserts;
    for (std::int64_t i = kAppended; i < kAppended + kInserted; ++i)
        inserts.emplace_back(kAppended, record(i));
    list.InsertEach(inserts);
    list.Append(record(kAppended + kInserted));
    ASSERT_EQ(list.GetCount(), kAppended + kInserted + 1);
    std::int64_t bad = 0;
    for (std::int64_t i = 0; i < list.GetCount(); ++i) {
        const CUTTERMOVEMENT expected = record(i);
        bad += std::memcmp(&list[i], &expected, sizeof expected) != 0;
    }
    EXPECT_EQ(bad, 0);
}

TEST_F(ToolpathBase, RemovalWithThreadModeOffDoesNotWaitForTheFlag)
{
    CalculationThreadMode = 0;
    Probe p(&op());
    p.Add(0, 0, 0, 0);
    p.Add(1, 0, 0, 0);
    ASSERT_TRUE(p.GetMovements().TryLock());
    p.GetMovements().RemoveLast();
    EXPECT_EQ(p.GetMovementCount(), 1);
    p.GetMovements().Unlock();
}

// Insertions named by indices of the list as it stands land before those
// movements, in order, with every other movement kept.
TEST_F(ToolpathBase, InsertEachPutsEveryMovementBeforeItsIndex)
{
    struct Case {
        const char* name;
        int count;
        std::vector<std::int64_t> at;
        std::vector<double> want; // x of the list after: originals 0.., insertions 100..
    };
    const Case cases[] = {
        {"none", 3, {}, {0, 1, 2}},
        {"front", 3, {0}, {100, 0, 1, 2}},
        {"end", 3, {3}, {0, 1, 2, 100}},
        {"several before one", 3, {1, 1, 1}, {0, 100, 101, 102, 1, 2}},
        {"spread", 5, {1, 3, 3, 5}, {0, 100, 1, 2, 101, 102, 3, 4, 103}},
        {"into an empty list", 0, {0, 0}, {100, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p(&op());
        for (int i = 0; i < c.count; ++i)
            p.Add(i, 0, 0, 0);
        std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>> inserts;
        for (std::size_t k = 0; k < c.at.size(); ++k)
            inserts.emplace_back(c.at[k], CUTTERMOVEMENT{100.0 + static_cast<double>(k), 0, 0, 1.0f, 0, 0, 0, 0, 0});
        p.GetMovements().InsertEach(inserts);
        ASSERT_EQ(p.GetMovementCount(), static_cast<std::int64_t>(c.want.size()));
        for (std::size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(p.GetMovements()[static_cast<std::int64_t>(i)].x, c.want[i]) << "at " << i;
    }
}

// On several threads each stretch of the list moves up past the insertions
// before it, which can outnumber a stretch's movements: the list must come
// out as the one moved in order.
TEST_F(ToolpathBase, InsertEachOnThreadsGivesTheListMovedInOrder)
{
    CalculationThreadMode = 1;
    constexpr std::int64_t kCount = 300000;
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, std::int64_t>> runs; // (before index, how many)
    };
    const Case cases[] = {
        {"spread", {{1, 1}, {70000, 3}, {150000, 1}, {299999, 2}, {kCount, 4}}},
        {"more at the front than a stretch holds", {{0, 200000}, {100, 1}}},
        {"many before a stretch's first", {{75000, 90000}, {150000, 90000}, {225000, 1}}},
        {"at the end only", {{kCount, 5}}},
    };
    const auto record = [](std::int64_t i) {
        const double v = static_cast<double>(i);
        return CUTTERMOVEMENT{v, -v, 0.5 * v, 1.0f, static_cast<std::int32_t>(i), 1, 2, 3, 4};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>> inserts;
        for (const auto& [at, many] : c.runs)
            for (std::int64_t k = 0; k < many; ++k)
                inserts.emplace_back(at, record(-1 - static_cast<std::int64_t>(inserts.size())));
        Probe inOrder(&op()), onThreads(&op());
        for (std::int64_t i = 0; i < kCount; ++i) {
            inOrder.GetMovements().Append(record(i));
            onThreads.GetMovements().Append(record(i));
        }
        inOrder.GetMovements().InsertEach(inserts, 1);
        onThreads.GetMovements().InsertEach(inserts, 4);
        ASSERT_EQ(onThreads.GetMovementCount(), inOrder.GetMovementCount());
        std::int64_t bad = 0;
        for (std::int64_t i = 0; i < inOrder.GetMovementCount(); ++i)
            bad += std::memcmp(&inOrder.GetMovements()[i], &onThreads.GetMovements()[i], sizeof(CUTTERMOVEMENT)) != 0;
        EXPECT_EQ(bad, 0);
    }
}

// Runs of records, long and short and empty, land in order after the list.
TEST_F(ToolpathBase, AppendRangeCopiesEveryRunInOrderAfterTheList)
{
    Probe p(&op());
    CCutterMovementAr& list = p.GetMovements();
    std::vector<std::vector<CUTTERMOVEMENT>> sources;
    double next = 0.0;
    for (const std::int64_t size : {3, 0, 1, 40000, 7, 0, 70001}) {
        sources.emplace_back();
        for (std::int64_t i = 0; i < size; ++i)
            sources.back().push_back(CUTTERMOVEMENT{next++, 0, 0, 1.0f, 0, 0, 0, 0, 0});
    }
    for (const CUTTERMOVEMENT& m : sources[0])
        list.Append(m);
    for (std::size_t k = 1; k < sources.size(); ++k)
        list.AppendRange(sources[k].data(), static_cast<std::int64_t>(sources[k].size()));
    ASSERT_EQ(list.GetCount(), static_cast<std::int64_t>(next));
    std::int64_t bad = 0;
    for (std::int64_t i = 0; i < list.GetCount(); ++i)
        bad += list[i].x != static_cast<double>(i);
    EXPECT_EQ(bad, 0);
}

// Records taken from other lists land in order after the list, their pages
// moved in or copied: runs too short to move, runs that start early in
// their list and move up to the list's phase in its pages or late enough to
// move down, a whole list, one record and none. Every source is left empty
// and usable, and the list, pieced together from several lists' pages,
// keeps every record as it grows past where it stands and shrinks.
TEST_F(ToolpathBase, AppendTakenMovesEveryRunInOrderAfterTheList)
{
    struct Case {
        std::int64_t sourceCount, first, count;
    };
    const Case cases[] = {{1000, 10, 500},        {200000, 3000, 190000}, {330000, 120000, 150000},
                          {60000, 0, 60000},      {2000, 1999, 1},        {5000, 100, 0},
                          {140000, 70001, 69999}, {100003, 57, 99000}};
    Probe p(&op());
    CCutterMovementAr& list = p.GetMovements();
    double next = 0.0;
    auto record = [](double x) { return CUTTERMOVEMENT{x, -x, 0, 1.0f, 0, 0, 0, 0, 0}; };
    for (int i = 0; i < 3; ++i)
        list.Append(record(next++));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.count << " of " << c.sourceCount);
        CCutterMovementAr source;
        for (std::int64_t i = 0; i < c.sourceCount; ++i) {
            const bool taken = i >= c.first && i < c.first + c.count;
            source.Append(record(taken ? next + static_cast<double>(i - c.first) : -1.0));
        }
        list.AppendTaken(source, c.first, c.count);
        next += static_cast<double>(c.count);
        ASSERT_EQ(list.GetCount(), static_cast<std::int64_t>(next));
        EXPECT_EQ(source.GetCount(), 0);
        source.Append(record(7.0));
        EXPECT_EQ(source[0].x, 7.0);
    }
    auto misplaced = [&] {
        std::int64_t bad = 0;
        for (std::int64_t i = 0; i < list.GetCount(); ++i)
            bad += list[i].x != static_cast<double>(i) || list[i].y != -static_cast<double>(i);
        return bad;
    };
    EXPECT_EQ(misplaced(), 0);
    ASSERT_TRUE(list.Reserve(list.GetCapacity() * 3));
    EXPECT_EQ(misplaced(), 0);
    for (int i = 0; i < 100000; ++i)
        list.Append(record(next++));
    EXPECT_EQ(misplaced(), 0);
    list.RemoveAt(list.GetCount() - 200000, 200000);
    list.FreeExtra();
    EXPECT_EQ(list.GetCount(), static_cast<std::int64_t>(next) - 200000);
    EXPECT_EQ(misplaced(), 0);
}

// A compaction keeps the marked movements in order whatever the threads:
// few removed, when the blocks of the list move on the threads, and many,
// when they move in turn, with blocks that lose everything or keep only
// movements that go down into the blocks before them.
TEST_F(ToolpathBase, CompactKeepsTheMarkedMovementsInOrder)
{
    constexpr std::int64_t kCount = 1200000; // many of the compaction's blocks
    struct Case {
        const char* name;
        std::function<bool(std::int64_t)> removed;
    };
    const Case cases[] = {
        {"none", [](std::int64_t) { return false; }},
        {"a few spread", [](std::int64_t i) { return i == 5 || i == 70000 || i == 70001 || i == kCount - 1; }},
        {"in the last block alone", [](std::int64_t i) { return i > kCount - 10000 && i % 3 == 0; }},
        {"the last block keeping fewer than went before it",
         [](std::int64_t i) { return i < 1179648 ? i % 1000 == 0 : i % 300 != 0; }},
        {"every other", [](std::int64_t i) { return i % 2 == 0; }},
        {"a whole block, then a few kept", [](std::int64_t i) { return i < 140000 && i % 20000 != 7; }},
        {"all", [](std::int64_t) { return true; }},
    };
    for (const Case& c : cases)
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            Probe p(&op());
            CCutterMovementAr& list = p.GetMovements();
            std::vector<std::uint8_t> keep(static_cast<std::size_t>(kCount));
            std::vector<double> want;
            for (std::int64_t i = 0; i < kCount; ++i) {
                list.Append(CUTTERMOVEMENT{static_cast<double>(i), 0, 0, 1.0f, 0, 0, 0, 0, 0});
                keep[static_cast<std::size_t>(i)] = c.removed(i) ? 0 : 1;
                if (!c.removed(i))
                    want.push_back(static_cast<double>(i));
            }
            list.Compact(keep, threads);
            ASSERT_EQ(list.GetCount(), static_cast<std::int64_t>(want.size()));
            std::int64_t bad = 0;
            for (std::int64_t i = 0; i < list.GetCount(); ++i)
                bad += list[i].x != want[static_cast<std::size_t>(i)];
            EXPECT_EQ(bad, 0);
        }
}

// --- parameters, feed and layers

TEST_F(ToolpathBase, FeedFactorsFollowTheStartRate)
{
    struct Case {
        int rate;
        float start, shallow, medium;
        bool reduced;
    };
    for (const Case& c : {Case{100, 1.0f, 1.0f, 1.0f, false}, Case{50, 0.5f, 0.75f, 0.625f, true},
                          Case{80, 0.8f, 0.93333334f, 0.8666667f, true}}) {
        SCOPED_TRACE(c.rate);
        op().SetStartRate(c.rate);
        Probe& p = Prepare(3, 3, 1.0);
        EXPECT_EQ(p.GetStartFeed(), c.start);
        EXPECT_FLOAT_EQ(p.GetShallowFeed(), c.shallow);
        EXPECT_FLOAT_EQ(p.GetMediumFeed(), c.medium);
        EXPECT_EQ(p.IsStartFeedReduced(), c.reduced);
        // Diameter 2: full feed up to 0.2 deep, then the steps.
        EXPECT_EQ(p.GetFeedFactorForDepth(0.2), 1.0f);
        EXPECT_EQ(p.GetFeedFactorForDepth(0.2000001), c.shallow);
        EXPECT_EQ(p.GetFeedFactorForDepth(4.0), c.medium);
        EXPECT_EQ(p.GetFeedFactorForDepth(4.0001), c.start);
    }
}

TEST_F(ToolpathBase, LayerCountsAndBounds)
{
    op().SetRoughingSkin(0.0);
    op().SetRoughingLayer(1, 5.0);
    struct Case {
        double depth;
        int layers;
    };
    for (const Case& c : {Case{10.0, 2}, Case{10.1, 3}, Case{5.0, 1}, Case{3.0, 1}}) {
        SCOPED_TRACE(c.depth);
        Probe& p = Prepare(3, 3, 1.0, c.depth);
        EXPECT_EQ(p.GetLayerCount(), c.layers);
    }
    // Three layers of 5 over 10.1 with a skin of 0.5: the skin lies under
    // every layer but the last, which ends at the lowest level.
    op().SetRoughingSkin(0.5);
    Probe& p = Prepare(3, 3, 1.0, 11.1);
    ASSERT_EQ(p.GetLayerCount(), 3);
    p.Calculate(0, 1); // takes the count
    const double expect[3][2] = {{11.1, 11.1 - 5 - 0.5}, {11.1 - 5 - 0.5, 11.1 - 10 - 0.5}, {11.1 - 10 - 0.5, 0.0}};
    for (int layer = 0; layer < 3; ++layer) {
        p.ComputeLayerBounds(layer);
        EXPECT_DOUBLE_EQ(p.GetLayerTop(), expect[layer][0]) << layer;
        EXPECT_DOUBLE_EQ(p.GetLayerBottom(), expect[layer][1]) << layer;
    }
}

TEST_F(ToolpathBase, LayersWithoutThicknessAreRefusedNotDivided)
{
    cutter.SetCuttingLength(0.0);
    Probe& p = Prepare(3, 3, 1.0, 10.0);
    ASSERT_EQ(p.GetLayerThickness(true), 0.0);
    EXPECT_EQ(p.GetLayerCount(), 0);
    EXPECT_EQ(p.Calculate(0, 1), kCalculationNoValidToolpath);
    EXPECT_EQ(p.GetMovementCount(), 0);
}

// --- pass order

// The sequence of pass lines (columns for passes along X, rows for passes
// along Y) with the direction of each, read from the feed movements.
std::vector<std::pair<int, int>> Passes(const std::vector<CUTTERMOVEMENT>& moves, bool alongX)
{
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        const CUTTERMOVEMENT& a = moves[i - 1];
        const CUTTERMOVEMENT& b = moves[i];
        if ((b.moveType & kMoveRapid) || (alongX ? a.gridColumn != b.gridColumn : a.gridRow != b.gridRow))
            continue;
        const int line = alongX ? b.gridColumn : b.gridRow;
        const int step = alongX ? b.gridRow - a.gridRow : b.gridColumn - a.gridColumn;
        if (step != 0 && (out.empty() || out.back().first != line))
            out.push_back({line, step > 0 ? 1 : -1});
    }
    return out;
}

TEST_F(ToolpathBase, PassOrderTable)
{
    struct Case {
        int code;
        int direction;
        int rows, columns;
        std::vector<std::pair<int, int>> passes;
    };
    const std::vector<Case> cases = {
        {Strategy_ParallelX, 0, 4, 3, {{0, 1}, {1, -1}, {2, 1}}},
        {Strategy_ParallelXReverse, 0, 4, 4, {{3, -1}, {2, 1}, {1, -1}, {0, 1}}},
        {Strategy_ParallelX, 1, 4, 3, {{0, 1}, {1, 1}, {2, 1}}},
        {Strategy_ParallelX, 2, 4, 3, {{0, -1}, {1, -1}, {2, -1}}},
        {Strategy_ParallelY, 1, 3, 4, {{0, -1}, {1, -1}, {2, -1}}},
        {Strategy_ParallelY, 2, 3, 4, {{0, 1}, {1, 1}, {2, 1}}},
        {Strategy_ParallelYReverse, 1, 3, 4, {{2, 1}, {1, 1}, {0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " direction " << c.direction);
        op().SetStrategy(c.code);
        op().SetDirection(c.direction);
        Probe& p = Prepare(c.rows, c.columns, 1.0, 5.0);
        ASSERT_EQ(p.Calculate(0, 100), kCalculationDone);
        const bool alongX = c.code == Strategy_ParallelX || c.code == Strategy_ParallelXReverse;
        EXPECT_EQ(Passes(p.All(), alongX), c.passes);
    }
}

TEST_F(ToolpathBase, SinglePassLineReportsFiniteProgress)
{
    kxtest::ProgressRecorder recorder;
    Probe& p = Prepare(5, 1, 1.0, 5.0);
    op().SetStrategy(Strategy_ParallelX);
    // The observer of the snapshot is the operation's; report to the recorder.
    p.SetupOptions(grid.get(), false, false, false, 0.0, 5.0);
    p.SetObserver(&recorder);
    ASSERT_EQ(p.Calculate(20, 90), kCalculationDone);
    recorder.ExpectWithin(20, 90);
}

// --- links and walls

TEST_F(ToolpathBase, ReduceLiftsLinksOnlyWhenStayingLow)
{
    for (const bool stayLow : {false, true}) {
        SCOPED_TRACE(stayLow);
        Probe& p = Prepare(10, 10, 1.0, 5.0);
        p.BeginLayer(0);
        const double clear = p.GetClearanceHeight();
        p.AddMoveAt(0, 0, 1.0, 0, 1.0f);
        p.AddMoveAt(5, 0, 1.0, 0, 1.0f);
        p.AddRapidAtClearance(5, 0);
        p.AddRapidAtClearance(5, 5);
        p.AddMoveAt(5, 5, 1.0, 0, 1.0f);
        p.AddMoveAt(0, 5, 1.0, 0, 1.0f);
        const std::vector<CUTTERMOVEMENT> before = p.All();
        p.SetAlwaysStayLow(stayLow);
        ASSERT_TRUE(p.ReduceLifts(true, false));
        const std::vector<CUTTERMOVEMENT> after = p.All();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(p.GetCleanUpAgain(), stayLow);
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (!stayLow || (i != 2 && i != 3)) {
                EXPECT_EQ(std::memcmp(&after[i], &before[i], sizeof(CUTTERMOVEMENT)), 0) << i;
                continue;
            }
            // The lift pair keeps its positions and goes over the material
            // at the link height instead of the clearance height.
            EXPECT_EQ(after[i].x, before[i].x);
            EXPECT_EQ(after[i].y, before[i].y);
            EXPECT_LT(after[i].z, clear);
            EXPECT_EQ(after[i].moveType, 0);
        }
    }
}

TEST_F(ToolpathBase, VerticalWallGetsACornerAboveTheLowerCell)
{
    op().SetCheckForVerticalPlanes(true);
    op().SetVerticalPlaneRatio(1); // a step above one step size is a wall
    Probe& p = Prepare(10, 3, 1.0, 10.0);
    p.BeginLayer(0);
    p.SetNeedsPassAdjustment();
    // Flat, one flat pass, then a step up of 4 between rows 3 and 4.
    p.AddMoveAt(0, 1, 1.0, 0, 1.0f);
    p.AddMoveAt(3, 1, 1.0, 0, 1.0f);
    p.AddMoveAt(4, 1, 5.0, 0, 1.0f);
    p.AddMoveAt(5, 1, 5.0, 0, 1.0f);
    p.AddVerticalWallPoints();
    const std::vector<CUTTERMOVEMENT> got = p.All();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2].gridRow, 3);
    EXPECT_EQ(got[2].z, 5.0);
    EXPECT_EQ(got[3].gridRow, 4);

    // A pass at one height stays as it is.
    Probe& flat = Prepare(10, 3, 1.0, 10.0);
    flat.BeginLayer(0);
    flat.SetNeedsPassAdjustment();
    for (int r = 0; r < 5; ++r)
        flat.AddMoveAt(r, 1, 1.0, 0, 1.0f);
    flat.AddVerticalWallPoints();
    EXPECT_EQ(flat.GetMovementCount(), 5);
}

// A zig-zag of passes along the rows whose runs the clean-up joins, with
// cuts at the clearance height and, between the passes, what its stages
// before the joining remove or stop at:
// lifts with a traverse at clearance, a repeated point, a lift that comes
// back where it went up, an invalid point, a point off its cell's centre
// and a reduced feed. joinEarly: the sweep's early joins after every
// movement, the finest the sweep could ask for.
void AddJoinablePasses(Probe& p, int rows, int columns, bool joinEarly)
{
    p.BeginLayer(0);
    if (joinEarly) {
        p.SetFlatCleanUpFollows(true);
        p.BeginEarlyJoins();
    }
    auto add = [&](int r, int c, double z, float feed = 1.0f) {
        p.AddMoveAt(r, c, z, 0, feed);
        if (joinEarly)
            p.JoinSettledRuns();
    };
    for (int c = 0; c < columns; ++c) {
        const bool forward = c % 2 == 0;
        int r = 0;
        double z = 0.0;
        for (int k = 0; k < rows; ++k) {
            r = forward ? k : rows - 1 - k;
            // On the grid's own height, a slow climb along every fifth
            // pass, broken by bumps here and there.
            z = (c % 5 == 0 ? 2.0 + 0.002 * k : 2.0) + ((r * 7 + c * 3) % 23 == 0 ? 0.5 : 0.0);
            // Now and then a few cuts at the clearance height.
            if (c % 18 == 6 && k >= 20 && k < 24)
                z = p.GetClearanceHeight();
            add(r, c, z, c % 7 == 3 && k == rows / 2 ? 0.5f : 1.0f);
        }
        // A stretch of passes with each of them, then two without.
        switch ((c / 6) % 3 == 0 ? c % 6 : 0) {
        case 1:
            p.AddRapidAtClearance(r, c);
            p.AddRapidAtClearance(rows / 2, c);
            p.AddRapidAtClearance(r, c + 1);
            break;
        case 2:
            add(r, c, z);
            break;
        case 3:
            p.AddRapidAtClearance(r, c);
            add(r, c, z);
            break;
        case 4:
            p.Add(r, c, DBL_MAX, 0, r);
            break;
        case 5:
            p.Add(r + 0.25, c + 0.5, z, 0, r);
            break;
        default:
            break;
        }
    }
}

TEST_F(ToolpathBase, EarlyJoinsLeaveTheCleanUpsListAsItIs)
{
    // The grids the joining asks for.
    ASSERT_EQ(op().CalculateToolpaths(false), kCalculationDone);
    constexpr int kRows = 60, kColumns = 200;
    grid = std::make_unique<InterZGrid>(&op(), false);
    grid->Create(kRows, kColumns, 2.0);
    Probe early(&op()), late(&op());
    std::int64_t left[2] = {0, 0};
    Probe* const probes[2] = {&early, &late};
    for (int k = 0; k < 2; ++k) {
        Probe& p = *probes[k];
        p.SetupOptions(grid.get(), false, false, false, 0.0, 10.0);
        AddJoinablePasses(p, kRows, kColumns, k == 0);
        ASSERT_TRUE(p.PostProcess(90, 97));
        ASSERT_TRUE(p.ReduceLifts(true, false));
        p.AddVerticalWallPoints();
        if (k == 0) {
            // Most of the joining was done on the way.
            EXPECT_GT(p.GetJoinedEarly(), kRows * kColumns / 3);
        }
        left[k] = p.MergeMovesWithinTolerance();
    }
    EXPECT_EQ(left[0], left[1]);
    const std::vector<CUTTERMOVEMENT> a = early.All(), b = late.All();
    ASSERT_EQ(a.size(), b.size());
    ASSERT_LT(a.size(), static_cast<std::size_t>(kRows * kColumns / 3));
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(CUTTERMOVEMENT)), 0) << i;
}

// --- whole calculations

class ToolpathRuns : public kxtest::ToolpathProject {
protected:
    void SetUp() override
    {
        ToolpathProject::SetUp();
        HemisphereOnBlock();
        cutter.SetShape(CutterType_Ball, 6.0, 0.0, 45.0);
        cutter.SetCuttingLength(8.0);
        Place(0.5);
    }
};

TEST_F(ToolpathRuns, CancelHalfWayLeavesAnEmptyListAndResultOne)
{
    // Count the reports of a whole run, then cancel half-way through it.
    ASSERT_EQ(op().CalculateToolpaths(false), kCalculationDone);
    const int whole = observer.reports;
    op().GetToolpath()->Invalidate(true);
    observer.reports = 0;
    observer.cancelAt = whole / 2;
    EXPECT_EQ(op().CalculateToolpaths(false), kCalculationCancelled);
    EXPECT_EQ(op().GetToolpath()->GetMovementCount(), 0);
    EXPECT_TRUE(op().GetToolpath()->IsModified());
}

TEST_F(ToolpathRuns, WorkerAndInlineGiveIdenticalLists)
{
    ExpectWorkerMatchesInline();
}

} // namespace
} // namespace kx
