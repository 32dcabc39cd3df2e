#include "calc/Toolpath23D_Base.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

#include "calc/CalculationDriver.h"
#include "common/HugePages.h"
#include "common/ParallelBlocks.h"
#include "common/ProgressObserver.h"
#include "common/Tolerance.h"
#include "model/Operation_Base.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr std::int64_t kFirstCapacity = 4096;
// Movements a thread of the clean-up takes at a time.
constexpr std::int64_t kCleanUpBlock = std::int64_t{1} << 16;
constexpr double kLargest = std::numeric_limits<double>::max();

bool SamePosition(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b)
{
    return DoubleEqual(a.x, b.x) && DoubleEqual(a.y, b.y) && DoubleEqual(a.z, b.z);
}

bool InvalidCoordinate(double v)
{
    return v <= -kLargest || v >= kLargest;
}

} // namespace

// --- the movement list

namespace {

// The storage of a movement list: millions of records that a strategy
// writes once each, in large pages (see HugePages.h).
std::size_t BytesOf(std::int64_t n)
{
    return static_cast<std::size_t>(n) * sizeof(CUTTERMOVEMENT);
}

// Appends touch this much storage ahead of them per thread at a time, or
// leave it to their own writes when less than kTouchAtLeast is free.
constexpr std::size_t kTouchAhead = std::size_t{4} << 20;
constexpr std::size_t kTouchAtLeast = std::size_t{8} << 20;
// One write in each small page touches every page, large or small.
constexpr std::size_t kTouchPage = 4096;
constexpr std::int64_t kTouchPagesPerBlock = 512;
// Movements a thread of a compaction gathers at a time.
constexpr std::int64_t kCompactBlock = std::int64_t{1} << 16;
// Fewer bytes taken from another list are copied: moving its pages costs a
// call to the system and a page table flush on the other cores.
constexpr std::size_t kMoveAtLeast = std::size_t{64} << 10;

} // namespace

CCutterMovementAr::~CCutterMovementAr()
{
    hugepages::Release(data, BytesOf(capacity));
}

bool CCutterMovementAr::MoveTo(std::int64_t newCapacity)
{
    // In large pages, as HugePages.h explains for movement lists.
    try {
        data = static_cast<CUTTERMOVEMENT*>(hugepages::Resize(data, BytesOf(capacity), BytesOf(newCapacity), true));
    } catch (const std::bad_alloc&) {
        return false;
    }
    capacity = newCapacity;
    touched = std::min(touched, BytesOf(capacity));
    return true;
}

void CCutterMovementAr::TouchAhead()
{
    // Past every movement, so nothing reads it yet: insertions grow the list
    // without writing ahead, so the movements may reach past the touched part.
    const std::size_t from = std::max(touched, BytesOf(GetCount()));
    const std::size_t to = std::min(BytesOf(capacity), from + kTouchAhead * static_cast<std::size_t>(touchThreads));
    if (touchThreads > 1 && to - from >= kTouchAtLeast) {
        auto* bytes = reinterpret_cast<unsigned char*>(data);
        const auto pages = static_cast<std::int64_t>((to - from + kTouchPage - 1) / kTouchPage);
        ForEachBlock(touchThreads, pages, kTouchPagesPerBlock, [bytes, from](std::int64_t first, std::int64_t last) {
            for (std::int64_t p = first; p < last; ++p)
                bytes[from + static_cast<std::size_t>(p) * kTouchPage] = 0;
        });
    }
    touched = to;
}

CUTTERMOVEMENT* CCutterMovementAr::GetLast()
{
    const std::int64_t n = GetCount();
    return n > 0 ? &data[n - 1] : nullptr;
}

void CCutterMovementAr::Lock()
{
    while (!TryLock()) {
        if (CalculationThreadMode.load() == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool CCutterMovementAr::Reserve(std::int64_t wanted)
{
    if (wanted <= capacity)
        return true;
    std::int64_t grown = std::max(kFirstCapacity, capacity);
    while (grown < wanted)
        grown *= 2;
    // The old storage may be under a reader's walk: move only while holding
    // the flag.
    MovementListLock lock(*this);
    return MoveTo(grown);
}

void CCutterMovementAr::AppendGrowing(const CUTTERMOVEMENT& movement)
{
    const std::int64_t n = GetCount();
    if (!Reserve(n + 1))
        throw ToolpathCalculationException{2};
    if (BytesOf(n + 1) > touched)
        TouchAhead();
    data[n] = movement;
    count.store(n + 1, std::memory_order_release);
}

void CCutterMovementAr::InsertAt(std::int64_t index, const CUTTERMOVEMENT& movement)
{
    const std::int64_t n = GetCount();
    if (!Reserve(n + 1))
        throw ToolpathCalculationException{2};
    MovementListLock lock(*this);
    std::memmove(&data[index + 1], &data[index], static_cast<std::size_t>(n - index) * sizeof(CUTTERMOVEMENT));
    data[index] = movement;
    count.store(n + 1, std::memory_order_release);
}

void CCutterMovementAr::RemoveAt(std::int64_t index, std::int64_t removeCount)
{
    const std::int64_t n = GetCount();
    if (removeCount <= 0 || index < 0 || index >= n)
        return;
    removeCount = std::min(removeCount, n - index);
    MovementListLock lock(*this);
    std::memmove(&data[index], &data[index + removeCount],
                 static_cast<std::size_t>(n - index - removeCount) * sizeof(CUTTERMOVEMENT));
    count.store(n - removeCount, std::memory_order_release);
}

void CCutterMovementAr::Compact(std::span<const std::uint8_t> keep, int threads)
{
    const std::int64_t n = GetCount();
    MovementListLock lock(*this);
    const std::int64_t blocks = (n + kCompactBlock - 1) / kCompactBlock;
    if (threads <= 1 || blocks <= 1) {
        // One walk moves each movement once.
        std::int64_t w = 0;
        for (std::int64_t r = 0; r < n; ++r)
            if (keep[static_cast<std::size_t>(r)] != 0)
                data[w++] = data[r];
        count.store(w, std::memory_order_release);
        return;
    }
    // Each block first gathers its kept movements at its own start, on the
    // threads.
    std::vector<std::int64_t> kept(static_cast<std::size_t>(blocks));
    ForEachBlock(threads, blocks, 1, [&](std::int64_t block, std::int64_t) {
        const std::int64_t first = block * kCompactBlock;
        const std::int64_t last = std::min(n, first + kCompactBlock);
        // The movements before the block's first removed one stay.
        std::int64_t w = first;
        while (w < last && keep[static_cast<std::size_t>(w)] != 0)
            ++w;
        for (std::int64_t r = w; r < last; ++r)
            if (keep[static_cast<std::size_t>(r)] != 0)
                data[w++] = data[r];
        kept[static_cast<std::size_t>(block)] = w - first;
    });
    // Each block's movements go down to after those of the blocks before
    // it, into its own place and, for the first of them (its head), into
    // the places of the blocks before, as many as were removed before it.
    std::vector<std::int64_t> to(static_cast<std::size_t>(blocks) + 1, 0);
    std::vector<std::int64_t> headAt(static_cast<std::size_t>(blocks) + 1, 0);
    for (std::int64_t block = 0; block < blocks; ++block) {
        const auto b = static_cast<std::size_t>(block);
        to[b + 1] = to[b] + kept[b];
        headAt[b + 1] = headAt[b] + std::min(kept[b], block * kCompactBlock - to[b]);
    }
    const std::int64_t heads = headAt.back();
    std::vector<CUTTERMOVEMENT> aside;
    if (heads <= kCompactBlock) {
        // Few removed: the heads are set aside and each block's rest moves
        // within its own place, all on the threads; the heads then go down
        // into the places the other blocks have left.
        try {
            aside.resize(static_cast<std::size_t>(heads));
        } catch (const std::bad_alloc&) {
            // Moved in order below, which needs no room.
        }
    }
    if (heads > 0 && aside.size() == static_cast<std::size_t>(heads)) {
        ForEachBlock(threads, blocks, 1, [&](std::int64_t block, std::int64_t) {
            const auto b = static_cast<std::size_t>(block);
            const std::int64_t first = block * kCompactBlock;
            const std::int64_t head = headAt[b + 1] - headAt[b];
            std::copy(data + first, data + first + head, aside.data() + headAt[b]);
            if (kept[b] > head && to[b] != first)
                std::memmove(&data[to[b] + head], &data[first + head], BytesOf(kept[b] - head));
        });
        ForEachBlock(threads, blocks, 1, [&](std::int64_t block, std::int64_t) {
            const auto b = static_cast<std::size_t>(block);
            std::copy(aside.data() + headAt[b], aside.data() + headAt[b + 1], data + to[b]);
        });
    } else {
        // In order, each block's movements only ever lie lower than those
        // of the blocks after it.
        for (std::int64_t block = 0; block < blocks; ++block) {
            const auto b = static_cast<std::size_t>(block);
            const std::int64_t first = block * kCompactBlock;
            if (to[b] != first)
                std::memmove(&data[to[b]], &data[first], BytesOf(kept[b]));
        }
    }
    count.store(to.back(), std::memory_order_release);
}

void CCutterMovementAr::CompactFrom(std::int64_t first, const std::vector<std::uint8_t>& keep)
{
    const std::int64_t n = GetCount();
    const std::int64_t last = first + static_cast<std::int64_t>(keep.size());
    MovementListLock lock(*this);
    std::int64_t w = first;
    for (std::int64_t r = first; r < last; ++r)
        if (keep[static_cast<std::size_t>(r - first)] != 0)
            data[w++] = data[r];
    std::memmove(&data[w], &data[last], static_cast<std::size_t>(n - last) * sizeof(CUTTERMOVEMENT));
    count.store(w + n - last, std::memory_order_release);
}

void CCutterMovementAr::InsertEach(const std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>>& inserts, int threads)
{
    const std::int64_t n = GetCount();
    const auto k = static_cast<std::int64_t>(inserts.size());
    if (k == 0)
        return;
    if (!Reserve(n + k))
        throw ToolpathCalculationException{2};
    MovementListLock lock(*this);
    // A stretch of the list a thread moves: no more stretches than each
    // fills a compaction's block.
    const std::int64_t stretches = std::clamp<std::int64_t>(n / kCompactBlock, 1, std::max(threads, 1));
    if (stretches <= 1 || !InsertEachOnThreads(inserts, stretches, threads))
        InsertInto(inserts, 0, n, 0, k, nullptr, 0);
    count.store(n + k, std::memory_order_release);
}

void CCutterMovementAr::InsertInto(const std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>>& inserts,
                                   std::int64_t first, std::int64_t last, std::int64_t q0, std::int64_t q1,
                                   const CUTTERMOVEMENT* head, std::int64_t headCount)
{
    // The first headCount movements are read from `head`: the stretch
    // before may have written over them.
    const std::int64_t headEnd = first + headCount;
    auto moveUp = [&](std::int64_t from, std::int64_t moved, std::int64_t to) {
        const std::int64_t split = std::clamp(headEnd, from, from + moved);
        if (from + moved > split)
            std::memmove(&data[to + (split - from)], &data[split], BytesOf(from + moved - split));
        if (split > from)
            std::memcpy(&data[to], head + (from - first), BytesOf(split - from));
    };
    // From the back: every movement moves up by the insertions before it,
    // those between two insertions together.
    std::int64_t r = last, w = last + q1;
    for (std::int64_t q = q1 - 1; q >= q0; --q) {
        const std::int64_t at = inserts[static_cast<std::size_t>(q)].first;
        w -= r - at;
        moveUp(at, r - at, w);
        r = at;
        data[--w] = inserts[static_cast<std::size_t>(q)].second;
    }
    moveUp(first, r - first, first + q0);
}

bool CCutterMovementAr::InsertEachOnThreads(const std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>>& inserts,
                                            std::int64_t stretches, int threads)
{
    const std::int64_t n = GetCount();
    const std::int64_t length = (n + stretches - 1) / stretches;
    // Each stretch moves up by the insertions before it, and its own go in
    // among its movements: the first insertion of each stretch, the last
    // stretch taking those at the list's end too.
    std::vector<std::int64_t> firstInsert(static_cast<std::size_t>(stretches) + 1);
    for (std::int64_t s = 0; s < stretches; ++s)
        firstInsert[static_cast<std::size_t>(s)] =
            std::lower_bound(inserts.begin(), inserts.end(), std::min(n, s * length),
                             [](const auto& insert, std::int64_t at) { return insert.first < at; }) -
            inserts.begin();
    firstInsert.back() = static_cast<std::int64_t>(inserts.size());
    // The stretch before writes at most as many places into this one's (and
    // on) as the insertions before this one: those of its movements are set
    // aside first, every stretch's on the threads before any moves.
    std::vector<std::int64_t> headAt(static_cast<std::size_t>(stretches) + 1, 0);
    for (std::int64_t s = 0; s < stretches; ++s) {
        const std::int64_t own = std::max<std::int64_t>(0, std::min(n, (s + 1) * length) - s * length);
        headAt[static_cast<std::size_t>(s) + 1] =
            headAt[static_cast<std::size_t>(s)] + std::min(firstInsert[static_cast<std::size_t>(s)], own);
    }
    std::vector<CUTTERMOVEMENT> aside;
    try {
        aside.resize(static_cast<std::size_t>(headAt.back()));
    } catch (const std::bad_alloc&) {
        // Moved in order, which needs no room.
        return false;
    }
    ForEachBlock(threads, stretches, 1, [&](std::int64_t s, std::int64_t) {
        const auto i = static_cast<std::size_t>(s);
        std::copy(data + s * length, data + s * length + (headAt[i + 1] - headAt[i]), aside.data() + headAt[i]);
    });
    ForEachBlock(threads, stretches, 1, [&](std::int64_t s, std::int64_t) {
        const auto i = static_cast<std::size_t>(s);
        const std::int64_t first = std::min(n, s * length), last = std::min(n, (s + 1) * length);
        InsertInto(inserts, first, last, firstInsert[i], firstInsert[i + 1], aside.data() + headAt[i],
                   headAt[i + 1] - headAt[i]);
    });
    return true;
}

void CCutterMovementAr::AppendRange(const CUTTERMOVEMENT* records, std::int64_t n)
{
    if (n <= 0)
        return;
    const std::int64_t first = GetCount();
    if (!Reserve(first + n))
        throw ToolpathCalculationException{2};
    // Past the count, where no reader looks: the copy need not hold the flag.
    std::memcpy(&data[first], records, BytesOf(n));
    touched = std::max(touched, BytesOf(first + n));
    count.store(first + n, std::memory_order_release);
}

void CCutterMovementAr::AppendTaken(CCutterMovementAr& source, std::int64_t first, std::int64_t n)
{
    if (n > 0) {
        const std::int64_t at = GetCount();
        if (!Reserve(at + n))
            throw ToolpathCalculationException{2};
        auto* to = reinterpret_cast<unsigned char*>(data + at);
        const auto* from = reinterpret_cast<const unsigned char*>(source.data + first);
        // The moved pages take the place of the block that holds the last
        // records, as the storage moves.
        MovementListLock lock(*this);
        if (!MovePagesFrom(source, to, from, BytesOf(n)))
            std::memcpy(to, from, BytesOf(n));
        touched = std::max(touched, BytesOf(at + n));
        count.store(at + n, std::memory_order_release);
    }
    // Its moved pages are gone from its block.
    MovementListLock lock(source);
    source.count.store(0, std::memory_order_release);
    hugepages::Release(source.data, BytesOf(source.capacity));
    source.data = nullptr;
    source.capacity = 0;
    source.touched = 0;
}

bool CCutterMovementAr::MovePagesFrom(CCutterMovementAr& source, unsigned char* to, const unsigned char* from,
                                      std::size_t bytes)
{
    constexpr std::size_t kBlock = hugepages::kPageSize;
    if (bytes < kMoveAtLeast || !hugepages::FreshlyMapped(BytesOf(capacity)) ||
        !hugepages::FreshlyMapped(BytesOf(source.capacity)))
        return false;
    // Whole blocks of pages move: the records first move within the source
    // to where they stand as far into a block as they are to stand here,
    // down where the source's records before them leave room, and the
    // list's last records in the block they join are copied in before them.
    // Both copies stay within pages written once already, but for the
    // fresh pages that records moved up reach: they move only when fewer
    // than the records themselves.
    auto* base = reinterpret_cast<unsigned char*>(source.data);
    const std::size_t end = (BytesOf(source.capacity) + kBlock - 1) / kBlock * kBlock;
    const std::size_t phase = static_cast<std::size_t>(to - reinterpret_cast<unsigned char*>(data)) % kBlock;
    const auto offset = static_cast<std::size_t>(from - base);
    std::size_t moved = offset / kBlock * kBlock + phase;
    if (moved > offset && offset >= kBlock)
        moved -= kBlock;
    if (moved + bytes > end || (moved > offset && moved - offset >= bytes))
        return false;
    std::memmove(base + moved, from, bytes);
    std::memcpy(base + moved - phase, to - phase, phase);
    const std::size_t length = (phase + bytes + kBlock - 1) / kBlock * kBlock;
    if (hugepages::MovePages(to - phase, base + moved - phase, length))
        return true;
    // The records now stand where they moved to.
    std::memcpy(to, base + moved, bytes);
    return true;
}

void CCutterMovementAr::FreeExtra()
{
    const std::int64_t n = GetCount();
    if (n == capacity)
        return;
    MovementListLock lock(*this);
    if (n == 0) {
        hugepages::Release(data, BytesOf(capacity));
        data = nullptr;
        capacity = 0;
        touched = 0;
        return;
    }
    MoveTo(n);
}

MovementListLock::MovementListLock(CCutterMovementAr& owner)
    : list(owner)
{
    // Nested use on the holding thread (a removal inside a locked clean-up)
    // finds the flag already held by this scope's caller.
    held = list.TryLock();
    if (!held && CalculationThreadMode.load() != 0) {
        list.Lock();
        held = true;
    }
}

MovementListLock::~MovementListLock()
{
    if (held)
        list.Unlock();
}

// --- the toolpath root

Toolpath23D_Base::Toolpath23D_Base(const Toolpath23D_Base& other)
    : cleanUpAgain(other.cleanUpAgain),
      clearanceHeight(other.clearanceHeight),
      rowClearanceHeights(other.rowClearanceHeights),
      needsRecalculation(other.needsRecalculation.load())
{
}

Toolpath23D_Base::~Toolpath23D_Base() = default;

void Toolpath23D_Base::Invalidate(bool recalculate)
{
    ClearMovements();
    needsRecalculation = recalculate;
}

void Toolpath23D_Base::ClearMovements()
{
    movements.RemoveAt(0, movements.GetCount());
    movements.FreeExtra();
}

void Toolpath23D_Base::AddMovement(double x, double y, double z, std::int32_t moveType)
{
    movements.Append(CUTTERMOVEMENT{x, y, z, 1.0f, moveType, 0, 0, 0, 0});
}

void Toolpath23D_Base::AppendMovementCopies(const CUTTERMOVEMENT* records, std::uint32_t count)
{
    if (records == nullptr || count == 0)
        return;
    needsRecalculation = false;
    movements.AppendRange(records, count);
}

void Toolpath23D_Base::SetMovementXY(std::int64_t index, double x, double y)
{
    movements[index].x = x;
    movements[index].y = y;
}

bool Toolpath23D_Base::AtClearance(std::int64_t index, bool exact) const
{
    const double h = GetClearanceHeightOf(index);
    return exact ? movements[index].z == h : DoubleEqual(movements[index].z, h);
}

bool Toolpath23D_Base::IsRedundantMiddle(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b, const CUTTERMOVEMENT& m)
{
    if (m.moveType != b.moveType || m.feedFactor != b.feedFactor)
        return false;
    auto near = [](double p, double q) { return std::fabs(p - q) < 0.001; };
    auto within = [](double v, double p, double q) {
        return (p - 1e-4 <= v && v <= q + 1e-4) || (q - 1e-4 <= v && v <= p + 1e-4);
    };
    const bool flatZ = near(a.z, b.z) && near(a.z, m.z);
    if (DoubleEqual(a.y, b.y) && DoubleEqual(a.y, m.y) && flatZ)
        return true;
    if (DoubleEqual(a.x, b.x) && DoubleEqual(a.x, m.x) && flatZ)
        return true;
    const bool inX = within(m.x, a.x, b.x);
    const bool inY = within(m.y, a.y, b.y);
    const bool inZ = within(m.z, a.z, b.z);
    if (!(near(a.x, b.x) ? inY : inX) || !(near(a.y, b.y) ? inZ : inY) || !(near(a.z, b.z) ? inX : inZ))
        return false;
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double wx = a.x - m.x, wy = a.y - m.y, wz = a.z - m.z;
    const double cx = wy * uz - wz * uy, cy = wz * ux - wx * uz, cz = wx * uy - wy * ux;
    const double lengthSquared = ux * ux + uy * uy + uz * uz;
    const double crossSquared = cx * cx + cy * cy + cz * cz;
    // The square of the middle's distance from the line, crossSquared over
    // lengthSquared, most often stands far from the tolerance's square: a
    // factor of four either way leaves room for every rounding of the
    // roots and the quotient below, which are taken only near it.
    if (lengthSquared > 1e-200) {
        if (crossSquared > 4.0 * kFineTolerance * kFineTolerance * lengthSquared)
            return false;
        if (crossSquared < 0.25 * kFineTolerance * kFineTolerance * lengthSquared)
            return true;
    }
    const double length = std::sqrt(lengthSquared);
    if (length == 0.0)
        return false;
    return IsZero(std::sqrt(crossSquared) / length);
}

bool Toolpath23D_Base::PostProcess(double from, double to)
{
    const double step = (to - from) / 5.0;
    if (observer)
        observer->SetOperationMessage(kMessageOptimizeToolpath, GetOperation());
    // The first two stages only mark what they remove; the third then keeps
    // the rest at once.
    CleanUpMarks marks;
    for (int stage = 0; stage < 5; ++stage) {
        if (observer && !observer->SetProgress(static_cast<int>(from + stage * step))) {
            ClearMovements();
            return false;
        }
        switch (stage) {
        case 0: MarkRemovals(marks); break;
        case 1: MarkClearanceDetours(marks); break;
        case 2: KeepMarked(marks); break;
        case 3: ThinRotaryPoints(); break;
        default: TrimClearanceEnds(); break;
        }
    }
    // A cancel this report takes must stop the work, or it is lost.
    if (observer && !observer->SetProgress(static_cast<int>(to))) {
        ClearMovements();
        return false;
    }
    needsRecalculation = false;
    cleanUpAgain = false;
    return true;
}

void Toolpath23D_Base::MarkRemovals(CleanUpMarks& marks) const
{
    const std::int64_t n = movements.GetCount();
    const std::int64_t blocks = (n + kCleanUpBlock - 1) / kCleanUpBlock;
    marks.keep.assign(static_cast<std::size_t>(n), 1);
    marks.detours.assign(static_cast<std::size_t>(blocks), {});
    marks.firstDetour.assign(static_cast<std::size_t>(blocks), 0);
    // The first and last movement each block keeps of its runs (-1: none).
    std::vector<std::int64_t> firstKept(static_cast<std::size_t>(blocks), -1);
    std::vector<std::int64_t> lastKept(static_cast<std::size_t>(blocks), -1);
    std::atomic<bool> noMemory{false};
    // One walk per block marks the runs at clearance, then the repeated
    // movements, then lists the movements kept at clearance, which may
    // start a detour. Only the block's first movement kept of its runs
    // waits: it is compared with the last kept before the block.
    ForEachBlock(CleanUpThreads(), blocks, 1, [&](std::int64_t block, std::int64_t) {
        const std::int64_t first = block * kCleanUpBlock;
        const std::int64_t last = std::min(n, first + kCleanUpBlock);
        MarkClearanceRuns(marks, first, last);
        const auto b = static_cast<std::size_t>(block);
        std::int64_t kept = first;
        while (kept < last && marks.keep[static_cast<std::size_t>(kept)] == 0)
            ++kept;
        if (kept == last)
            return;
        firstKept[b] = kept;
        lastKept[b] = MarkDuplicateMoves(marks, kept, last);
        try {
            for (std::int64_t r = kept; r < last; ++r)
                if (marks.keep[static_cast<std::size_t>(r)] != 0 && AtClearance(r, true))
                    marks.detours[b].push_back(r);
        } catch (const std::bad_alloc&) {
            noMemory.store(true);
        }
    });
    // Met on the calculation's own thread, as a walk there would meet it.
    if (noMemory.load())
        throw std::bad_alloc();
    std::int64_t keptBefore = -1;
    for (std::size_t b = 0; b < static_cast<std::size_t>(blocks); ++b) {
        const std::int64_t f = firstKept[b];
        if (f < 0)
            continue;
        const CUTTERMOVEMENT& m = movements[f];
        // The first movement too: a missing-value marker must not reach the
        // NC writer as a coordinate.
        if ((keptBefore >= 0 && SamePosition(m, movements[keptBefore])) || InvalidCoordinate(m.x) ||
            InvalidCoordinate(m.y) || InvalidCoordinate(m.z)) {
            marks.keep[static_cast<std::size_t>(f)] = 0;
            if (!marks.detours[b].empty() && marks.detours[b].front() == f)
                marks.firstDetour[b] = 1;
        }
        keptBefore = lastKept[b];
    }
}

void Toolpath23D_Base::MarkClearanceRuns(CleanUpMarks& marks, std::int64_t first, std::int64_t last) const
{
    // A run is a longest stretch of movements at clearance of one move
    // type; each run of three or more keeps its ends only. So a movement
    // goes exactly when it and both its neighbours lie in one run.
    const std::int64_t n = movements.GetCount();
    const std::int64_t from = std::max<std::int64_t>(first, 1);
    const std::int64_t to = std::min(last, n - 1);
    if (from >= to)
        return;
    // Whether the movements before, at and after m are at clearance,
    // carried along the block.
    bool before = AtClearance(from - 1, false);
    bool here = AtClearance(from, false);
    for (std::int64_t m = from; m < to; ++m) {
        const bool after = AtClearance(m + 1, false);
        if (before && here && after && movements[m - 1].moveType == movements[m].moveType &&
            movements[m + 1].moveType == movements[m].moveType)
            marks.keep[static_cast<std::size_t>(m)] = 0;
        before = here;
        here = after;
    }
}

std::int64_t Toolpath23D_Base::MarkDuplicateMoves(CleanUpMarks& marks, std::int64_t kept, std::int64_t last) const
{
    // A movement is compared with its predecessor in the list as it stands,
    // which a walk from the end removes only after it: each movement's mark
    // depends on it and its predecessor alone.
    std::int64_t previous = kept;
    for (std::int64_t a = kept + 1; a < last; ++a) {
        std::uint8_t& keep = marks.keep[static_cast<std::size_t>(a)];
        if (keep == 0)
            continue;
        const CUTTERMOVEMENT& m = movements[a];
        if (SamePosition(m, movements[previous]) || InvalidCoordinate(m.x) || InvalidCoordinate(m.y) ||
            InvalidCoordinate(m.z))
            keep = 0;
        previous = a;
    }
    return previous;
}

void Toolpath23D_Base::MarkClearanceDetours(CleanUpMarks& marks) const
{
    const std::int64_t n = movements.GetCount();
    std::vector<std::uint8_t>& keep = marks.keep;
    auto kept = [&](std::int64_t i) { return keep[static_cast<std::size_t>(i)] != 0; };
    // Only a movement at clearance can start a detour: one walk in order
    // over those alone decides as the walk over every movement kept so far
    // would, the movements between two of them each merely becoming the one
    // kept before the next.
    // The kept movement after and before i, or -1.
    auto after = [&](std::int64_t i) {
        for (++i; i < n; ++i)
            if (kept(i))
                return i;
        return std::int64_t{-1};
    };
    auto before = [&](std::int64_t i) {
        for (--i; i >= 0; --i)
            if (kept(i))
                return i;
        return std::int64_t{-1};
    };
    bool& removed = marks.removed;
    removed = std::find(keep.begin(), keep.end(), 0) != keep.end();
    std::int64_t previous = after(-1);                          // the movement kept before the next one visited
    std::int64_t next = previous >= 0 ? after(previous) : -1; // the next movement the walk visits
    for (std::size_t b = 0; b < marks.detours.size(); ++b)
        for (std::size_t c = marks.firstDetour[b]; c < marks.detours[b].size(); ++c) {
            const std::int64_t r = marks.detours[b][c];
            if (next < 0)
                break;
            if (r < next)
                continue; // the first movement, or the return of a detour just removed
            const std::int64_t back = after(r);
            if (back < 0)
                break; // the last movement
            if (r > next)
                previous = before(r);
            if (SamePosition(movements[previous], movements[back])) {
                keep[static_cast<std::size_t>(r)] = 0;
                keep[static_cast<std::size_t>(back)] = 0;
                removed = true;
                next = after(back);
            } else {
                previous = r;
                next = back;
            }
        }
}

void Toolpath23D_Base::KeepMarked(const CleanUpMarks& marks)
{
    if (marks.removed)
        movements.Compact(marks.keep, CleanUpThreads());
    movements.FreeExtra();
}

void Toolpath23D_Base::ThinRotaryPoints()
{
    const Operation_Base* operation = GetOperation();
    const Part* part = operation ? operation->GetPart() : nullptr;
    if (part == nullptr || !part->UsesRotationAxis())
        return;
    const std::int64_t n = movements.GetCount();
    if (n < 3)
        return;
    auto distance = [this](std::int64_t i, std::int64_t j) {
        const CUTTERMOVEMENT& a = movements[i];
        const CUTTERMOVEMENT& b = movements[j];
        const double dx = a.x - b.x;
        const double dy = a.y * M_PI / 180.0 * a.z - b.y * M_PI / 180.0 * b.z;
        const double dz = a.z - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    std::vector<std::uint8_t> keep(static_cast<std::size_t>(n), 1);
    std::int64_t last = n - 1;
    for (std::int64_t q = n - 3; q >= 0; --q) {
        const std::int64_t p = q + 1;
        if (distance(p, q) < 0.05 && distance(p, last) < 0.05)
            keep[static_cast<std::size_t>(p)] = 0;
        else
            last = p;
    }
    movements.Compact(keep, CleanUpThreads());
    movements.FreeExtra();
}

void Toolpath23D_Base::TrimClearanceEnds()
{
    std::int64_t k = movements.GetCount() - 1;
    while (k > 0 && AtClearance(k, false))
        --k;
    if (k + 2 < movements.GetCount())
        movements.RemoveAt(k + 2, movements.GetCount() - k - 2);
    std::int64_t j = 0;
    while (j < movements.GetCount() - 1 && AtClearance(j, false))
        ++j;
    if (j >= 2)
        movements.RemoveAt(0, j - 1);
}

void Toolpath23D_Base::RewriteLink(const CUTTERMOVEMENT& m, std::int32_t moveType, float feedFactor,
                                   std::int64_t index, double height1, double height2, bool keepPositions)
{
    CUTTERMOVEMENT& rise = movements[index - 1];
    rise.moveType = moveType;
    rise.feedFactor = feedFactor;
    if (!keepPositions) {
        const CUTTERMOVEMENT& from = movements[index - 2];
        rise.gridRow = from.gridRow;
        rise.gridColumn = from.gridColumn;
        rise.x = from.x;
        rise.y = from.y;
    }
    rise.z = height1;
    CUTTERMOVEMENT& over = movements[index];
    over.moveType = moveType;
    over.feedFactor = feedFactor;
    if (!keepPositions) {
        over.gridRow = m.gridRow;
        over.gridColumn = m.gridColumn;
        over.x = m.x;
        over.y = m.y;
    }
    over.z = height2;
}

} // namespace kx
