// The passes of a layer walked on several threads with the movement list,
// to the bit, that one thread walking them in order gives.
//
// Each pass depends on the ones before it: its first cells may rewrite the
// end of the list, the feed factors read the visited marks of the lines
// beside it, and a few flags carry from pass to pass. Those ties reach back
// a short way only, and after a pass or two the walk's state is most often
// what it would be from any start. So each chunk of lines is walked from a
// copy of the state at the layer's start, beginning a few lines early; at
// its first line it keeps what it would have to agree with. Joined in order,
// a chunk that agrees with where the walk before it ended is that walk's
// exact continuation; one that does not is walked again from there.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "calc/CalculationDriver.h"
#include "calc/InterZGrid.h"
#include "calc/Toolpath_Parallel.h"
#include "common/ParallelBlocks.h"
#include "common/ProgressObserver.h"
#include "model/Operation.h"

namespace kx {

namespace {

// The movements a chunk must agree on with the walk before it. The walk
// reads or rewrites at most a few movements behind the end of the list; a
// chunk that reached further back is walked again.
constexpr std::int64_t kWindow = 32;
constexpr int kChunksPerThread = 4;
// Below this a chunk's lead-in lines cost too much of its work.
constexpr int kLeastChunkLines = 24;

} // namespace

struct alignas(kCacheLine) Toolpath_Parallel::Chunk {
    int first = 0; // ordinals [first, end)
    int end = 0;
    std::unique_ptr<Toolpath_Parallel> walker;
    // The walker's movement count, state and nearby marks where its own
    // lines begin.
    std::int64_t join = 0;
    PassState atJoin{};
    std::vector<std::uint8_t> marksAtJoin; // ordinals first - reach - 1 .. first + reach
    std::vector<std::uint8_t> marksAtEnd;  // ordinals first - 1 .. end
    bool usable = false;
};

namespace {

// Which chunks have been walked, for the thread that joins them in order
// as soon as each is there.
class WalkedChunks {
public:
    explicit WalkedChunks(std::size_t count) : walked(count, 0) {}
    void Done(std::size_t k)
    {
        {
            std::lock_guard lock(mutex);
            walked[k] = 1;
        }
        changed.notify_all();
    }
    bool IsDone(std::size_t k)
    {
        std::lock_guard lock(mutex);
        return walked[k] != 0;
    }
    // Waits until chunk k is walked, calling waiting() every interval
    // meanwhile.
    void WaitFor(std::size_t k, const std::function<void()>& waiting)
    {
        std::unique_lock lock(mutex);
        while (!changed.wait_for(lock, kInterval, [&] { return walked[k] != 0; })) {
            lock.unlock();
            waiting();
            lock.lock();
        }
    }

private:
    static constexpr std::chrono::milliseconds kInterval{20};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint8_t> walked;
};

} // namespace

// Takes a cost off the thread that joins the chunks in order, whose work
// is what the other threads' walks wait on at the end: freeing the walkers
// of joined chunks.
class Toolpath_Parallel::JoinErrands {
public:
    explicit JoinErrands(std::size_t count)
    {
        walkers.reserve(count);
        try {
            thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // Walkers are then freed where they are handed over.
        }
    }
    ~JoinErrands()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_one();
        if (thread.joinable())
            thread.join();
    }
    JoinErrands(const JoinErrands&) = delete;
    JoinErrands& operator=(const JoinErrands&) = delete;

    // No more than the count given, so that handing one over never
    // allocates.
    void Release(std::unique_ptr<Toolpath_Parallel> walker)
    {
        if (walker == nullptr || !thread.joinable())
            return;
        {
            std::lock_guard lock(mutex);
            walkers.push_back(std::move(walker));
        }
        changed.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || !walkers.empty(); });
            if (walkers.empty())
                return;
            std::unique_ptr<Toolpath_Parallel> walker = std::move(walkers.back());
            walkers.pop_back();
            lock.unlock();
            walker.reset();
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<Toolpath_Parallel>> walkers;
    bool stopping = false;
    std::thread thread;
};

namespace {

// The chunks of a layer's lines, each a share of the lines still left after
// the chunks before it, so that they shrink towards the layer's end: the
// threads' last walks end close together, and the last chunks are joined
// soon after. None is shorter than kLeastChunkLines but the last, which
// takes the rest when less than twice that is left.
std::vector<std::pair<int, int>> ChunkLines(int lines, int threads)
{
    const int share = threads * kChunksPerThread / 2;
    std::vector<std::pair<int, int>> cuts;
    for (int first = 0; first < lines;) {
        const int left = lines - first;
        int size = std::max((left + share - 1) / share, kLeastChunkLines);
        if (left - size < kLeastChunkLines)
            size = left;
        cuts.emplace_back(first, first + size);
        first += size;
    }
    return cuts;
}

} // namespace

bool Toolpath_Parallel::WalkLinesInChunks(const LineWalk& walk, double from, double to, double done, double total)
{
    const int threads = toolCentreGrid != nullptr ? toolCentreGrid->GetThreadCount() : 1;
    const int lines = walk.lastLine + 1;
    if (threads < 2 || lines / kLeastChunkLines < 2)
        return false;
    // The feed factors read the marks this many lines to either side of a
    // cell and of the last movement.
    const int reach = std::max(1, operation->GetDistanceFactor());
    const int warmUp = reach + 3;

    const std::vector<std::pair<int, int>> cuts = ChunkLines(lines, threads);
    const auto count = static_cast<int>(cuts.size());
    std::vector<Chunk> chunks(cuts.size());
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        chunks[k].first = cuts[k].first;
        chunks[k].end = cuts[k].second;
    }
    // The settings and the state at the layer's start, which the walkers
    // copy while this walk's own object walks the first chunk.
    const Toolpath_Parallel prototype(*this);
    // Every walker asks it between lines: a pause holds them all, a cancel
    // stops them all.
    WorkGate gate(observer);
    std::atomic<int> linesWalked{0};
    WalkedChunks walked(chunks.size());
    JoinErrands errands(chunks.size());
    // The other chunks are walked on the other threads while this one walks
    // the first and then joins each next one as soon as it is walked, so
    // that the joining overlaps the walks still running. Each thread takes
    // the next chunk no thread has taken; this one too, while the chunk it
    // is to join next is still being walked.
    std::atomic<int> nextChunk{1};
    auto speculateNext = [&] {
        const int k = nextChunk.fetch_add(1);
        if (k >= count)
            return false;
        Chunk& c = chunks[static_cast<std::size_t>(k)];
        if (!gate.StopSeen())
            prototype.SpeculateChunk(walk, c, warmUp, reach, gate);
        linesWalked += c.end - c.first;
        walked.Done(static_cast<std::size_t>(k));
        return true;
    };
    auto walkOthers = [&] {
        ForEachBlock(threads - 1, threads - 1, 1, [&](std::int64_t, std::int64_t) {
            while (speculateNext()) {
            }
        });
    };
    std::thread others;
    try {
        others = std::thread(walkOthers);
    } catch (const std::system_error&) {
        // Walked after the first chunk, on the threads there are.
    }
    // Only the calculation's own thread reports.
    auto report = [&] {
        if (gate.StopSeen())
            return;
        try {
            ReportProgress(from, to, done + linesWalked.load(), total);
        } catch (const ToolpathCalculationException&) {
            gate.Stop();
        }
    };
    try {
        // Exact: it starts where the layer starts.
        const Chunk& c = chunks.front();
        for (int ordinal = c.first; ordinal < c.end && !gate.Stopped(); ++ordinal) {
            WalkLine(walk, ordinal);
            JoinSettledRuns();
        }
        linesWalked += c.end - c.first;
        report();
        if (!others.joinable())
            walkOthers();
        JoinChunks(
            walk, chunks, gate, reach,
            [&](std::size_t k) {
                while (!walked.IsDone(k) && speculateNext())
                    report();
                walked.WaitFor(k, report);
            },
            errands);
    } catch (...) {
        gate.Stop();
        if (others.joinable())
            others.join();
        throw;
    }
    if (others.joinable())
        others.join();
    ReportProgress(from, to, done + lines, total);
    return true;
}

void Toolpath_Parallel::JoinChunks(const LineWalk& walk, std::vector<Chunk>& chunks, WorkGate& gate, int reach,
                                   const std::function<void(std::size_t)>& waitFor, JoinErrands& errands)
{
    // Joined in order. A taken chunk's movements wait to be copied after
    // the list until the next chunk is joined: they stand in for the last
    // kWindow movements before them, which their own first ones repeat, and
    // the next chunk's may stand in for their last. Their pages move into
    // the list rather than being copied: the movements are held once, not
    // twice, and written once, not again into the list's fresh pages.
    Chunk* pending = nullptr;
    const CUTTERMOVEMENT* span = nullptr;
    std::int64_t spanCount = 0;
    auto flush = [&] {
        if (pending == nullptr)
            return;
        // The span starts kWindow movements before the walker's join.
        const std::int64_t offset = GetMovementCount() - (pending->join - kWindow);
        movements.AppendTaken(pending->walker->movements, pending->join - kWindow, spanCount);
        // The walker has already scanned its own lines' runs for early
        // joins.
        TakeJoinsOver(*pending->walker, pending->join + 1, offset);
        joinedEarly += pending->walker->joinedEarly;
        errands.Release(std::move(pending->walker));
        pending = nullptr;
        JoinSettledRuns();
    };
    for (std::size_t k = 1; k < chunks.size(); ++k) {
        waitFor(k);
        if (gate.StopSeen())
            throw ToolpathCalculationException{kCalculationCancelled};
        Chunk& c = chunks[k];
        const CUTTERMOVEMENT* tail = nullptr;
        std::int64_t tailCount = 0;
        if (pending != nullptr) {
            tail = span;
            tailCount = spanCount;
        } else if (GetMovementCount() > 0) {
            tail = &movements[0];
            tailCount = GetMovementCount();
        }
        if (ChunkFits(walk, c, tail, tailCount, reach)) {
            ++chunkCounts.taken;
            if (pending != nullptr)
                spanCount -= kWindow;
            else
                movements.RemoveAt(GetMovementCount() - kWindow, kWindow);
            flush();
            const CCutterMovementAr& list = c.walker->movements;
            pending = &c;
            span = &list[c.join - kWindow];
            spanCount = c.walker->GetMovementCount() - (c.join - kWindow);
            SetPassState(c.walker->GetPassState());
            needsPassAdjustment = needsPassAdjustment || c.walker->needsPassAdjustment;
            PasteLineMarks(walk, c.first - 1, c.end, c.marksAtEnd);
        } else {
            // The progress already counts these lines: only a cancel is
            // looked for.
            ++chunkCounts.walkedAgain;
            flush();
            errands.Release(std::move(c.walker));
            for (int ordinal = c.first; ordinal < c.end; ++ordinal) {
                if (gate.Stopped())
                    throw ToolpathCalculationException{kCalculationCancelled};
                WalkLine(walk, ordinal);
                JoinSettledRuns();
            }
        }
    }
    flush();
}

void Toolpath_Parallel::SpeculateChunk(const LineWalk& walk, Chunk& c, int warmUp, int reach,
                                       WorkGate& gate) const
{
    c.usable = false;
    try {
        c.walker.reset(new Toolpath_Parallel(*this));
        Toolpath_Parallel& w = *c.walker;
        // The lines walked and those whose marks the walk reads beside them
        // (the previous pass's last movement's too), with a line to spare:
        // a walk that asks for a mark beyond is walked again anyway.
        const int firstOrdinal = std::max(0, c.first - warmUp - reach - 2);
        const int lastOrdinal = std::min(walk.lastLine, c.end + reach);
        const int lowLine = std::min(walk.LineOf(firstOrdinal), walk.LineOf(lastOrdinal));
        const int highLine = std::max(walk.LineOf(firstOrdinal), walk.LineOf(lastOrdinal));
        const std::size_t lineStride = walk.alongX ? columnStride : rowStride;
        const auto lineCells = static_cast<std::size_t>(walk.alongX ? visitedRows : visitedColumns);
        w.markBase = static_cast<std::size_t>(lowLine) * lineStride;
        w.ClearMarks(static_cast<std::size_t>(highLine - lowLine + 1) * lineCells);
        // About a movement a cell, taken at once: grown step by step from
        // small, the list would leave each step's storage behind in its
        // thread's heap.
        const int warmFrom = std::max(0, c.first - warmUp);
        w.movements.Reserve(static_cast<std::int64_t>(c.end - warmFrom) * static_cast<std::int64_t>(lineCells));
        for (int ordinal = warmFrom; ordinal < c.first; ++ordinal)
            w.WalkLine(walk, ordinal);
        c.join = w.GetMovementCount();
        c.atJoin = w.GetPassState();
        w.CopyLineMarks(walk, c.first - reach - 1, c.first + reach, c.marksAtJoin);
        w.lowestReach = c.join - 3;
        // Its own lines' runs only: those before are the walk before it's.
        w.RestartJoinsFrom(c.join + 1);
        for (int ordinal = c.first; ordinal < c.end && !gate.Stopped(); ++ordinal) {
            w.WalkLine(walk, ordinal);
            w.JoinSettledRuns();
        }
        w.CopyLineMarks(walk, c.first - 1, c.end, c.marksAtEnd);
        c.usable = !gate.StopSeen() && c.join >= kWindow && w.lowestReach >= c.join - kWindow && !w.markMissed;
    } catch (...) {
        // Out of memory, most likely: walked again after the chunk before
        // it, where the failure, if it is one, is met as usual.
    }
    if (c.walker != nullptr)
        c.walker->FreeVisitedMap();
    if (!c.usable)
        c.walker.reset();
}

bool Toolpath_Parallel::ChunkFits(const LineWalk& walk, const Chunk& c, const CUTTERMOVEMENT* tail,
                                  std::int64_t tailCount, int reach) const
{
    if (!c.usable || tailCount < kWindow || !(c.atJoin == GetPassState()))
        return false;
    if (std::memcmp(&c.walker->movements[c.join - kWindow], tail + (tailCount - kWindow),
                    static_cast<std::size_t>(kWindow) * sizeof(CUTTERMOVEMENT)) != 0)
        return false;
    std::vector<std::uint8_t> marks;
    CopyLineMarks(walk, c.first - reach - 1, c.first + reach, marks);
    return marks == c.marksAtJoin;
}

namespace {

// Calls f(offset, cells) for the line of each ordinal first..last within
// the layer: the index of its first cell in the visited map and its cell
// count. The layer's map keeps each pass line's marks together
// (CreateVisitedMap(walk.alongX)), so a line is one run of marks.
template <typename F>
void ForLineCells(int first, int last, int lastLine, bool alongX, bool reversed, int rows, int columns,
                  std::size_t rowStride, std::size_t columnStride, F&& f)
{
    for (int ordinal = std::max(first, 0); ordinal <= std::min(last, lastLine); ++ordinal) {
        const auto line = static_cast<std::size_t>(reversed ? lastLine - ordinal : ordinal);
        // Lines along X are columns of the map, the others its rows.
        if (alongX)
            f(line * columnStride, static_cast<std::size_t>(rows));
        else
            f(line * rowStride, static_cast<std::size_t>(columns));
    }
}

// Copies count marks, a bit each (the lowest first), from bit `from` of
// src to bit `to` of dst: a byte of dst at a time between its partial
// bytes, for the joining thread pastes every chunk's lines.
void CopyBits(const std::uint8_t* src, std::size_t from, std::uint8_t* dst, std::size_t to, std::size_t count)
{
    auto copyBit = [&](std::size_t i) {
        const auto bit = static_cast<std::uint8_t>(1u << ((to + i) % 8));
        const bool mark = ((src[(from + i) / 8] >> ((from + i) % 8)) & 1u) != 0;
        std::uint8_t& byte = dst[(to + i) / 8];
        byte = static_cast<std::uint8_t>(mark ? byte | bit : byte & ~bit);
    };
    std::size_t i = 0;
    for (; i < count && (to + i) % 8 != 0; ++i)
        copyBit(i);
    const unsigned shift = static_cast<unsigned>((from + i) % 8);
    for (; i + 8 <= count; i += 8) {
        // With a shift the byte's marks reach into the next source byte,
        // which then holds marks of the range.
        const std::size_t s = (from + i) / 8;
        unsigned byte = static_cast<unsigned>(src[s]) >> shift;
        if (shift != 0)
            byte |= static_cast<unsigned>(src[s + 1]) << (8 - shift);
        dst[(to + i) / 8] = static_cast<std::uint8_t>(byte);
    }
    for (; i < count; ++i)
        copyBit(i);
}

} // namespace

void Toolpath_Parallel::CopyLineMarks(const LineWalk& walk, int first, int last,
                                      std::vector<std::uint8_t>& marks) const
{
    // A bit a mark: every chunk holds those of its own lines until it is
    // joined, all of them at once.
    const int lineCount = std::max(0, std::min(last, walk.lastLine) - std::max(first, 0) + 1);
    const auto total = static_cast<std::size_t>(lineCount) *
                       static_cast<std::size_t>(walk.alongX ? visitedRows : visitedColumns);
    marks.assign((total + 7) / 8, 0);
    std::size_t n = 0;
    ForLineCells(first, last, walk.lastLine, walk.alongX, walk.reversed, visitedRows, visitedColumns, rowStride,
                 columnStride, [&](std::size_t at, std::size_t cells) {
                     // A map holds a line whole or not at all; one it does
                     // not hold reads as clear.
                     if (at < markBase || at - markBase + cells > markCount)
                         markMissed = true;
                     else
                         CopyBits(visited.data(), at - markBase, marks.data(), n, cells);
                     n += cells;
                 });
}

void Toolpath_Parallel::PasteLineMarks(const LineWalk& walk, int first, int last,
                                       const std::vector<std::uint8_t>& marks)
{
    std::size_t n = 0;
    ForLineCells(first, last, walk.lastLine, walk.alongX, walk.reversed, visitedRows, visitedColumns, rowStride,
                 columnStride, [&](std::size_t at, std::size_t cells) {
                     CopyBits(marks.data(), n, visited.data(), at - markBase, cells);
                     n += cells;
                 });
}

} // namespace kx
