#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kx {

class IProgressObserver;
class Operation_Base;

// One cutter movement: the position the cutter tip moves to, how it gets
// there and the factor on the feed rate. The toolpath cache stores these 40
// bytes as they are, so the layout is fixed.
struct CUTTERMOVEMENT {
    double x;
    double y; // on a rotary move the angle about the rotary axis, degrees
    double z; // on a rotary move the distance from the rotary axis
    float feedFactor;
    std::int32_t moveType;
    std::uint16_t gridRow;
    std::uint16_t gridColumn;
    std::uint16_t layer; // 0xFFFF before the first roughing layer
    std::uint16_t padding;
};
static_assert(sizeof(CUTTERMOVEMENT) == 40);
static_assert(offsetof(CUTTERMOVEMENT, x) == 0);
static_assert(offsetof(CUTTERMOVEMENT, y) == 8);
static_assert(offsetof(CUTTERMOVEMENT, z) == 16);
static_assert(offsetof(CUTTERMOVEMENT, feedFactor) == 24);
static_assert(offsetof(CUTTERMOVEMENT, moveType) == 28);
static_assert(offsetof(CUTTERMOVEMENT, gridRow) == 32);
static_assert(offsetof(CUTTERMOVEMENT, gridColumn) == 34);
static_assert(offsetof(CUTTERMOVEMENT, layer) == 36);

inline bool SameCell(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b)
{
    return a.gridRow == b.gridRow && a.gridColumn == b.gridColumn;
}

// A corner a move needs: movement `at` at height z (or distance from the
// rotary axis), moved and fed like the move `like` it goes before.
inline CUTTERMOVEMENT CornerAt(const CUTTERMOVEMENT& at, double z, const CUTTERMOVEMENT& like)
{
    CUTTERMOVEMENT m = at;
    m.z = z;
    m.moveType = like.moveType;
    m.feedFactor = like.feedFactor;
    m.layer = like.layer;
    return m;
}

// Bits of CUTTERMOVEMENT::moveType.
enum MoveTypeBits : std::int32_t {
    kMoveRapid = 1,       // at the machine's rapid feed
    kMoveRotary = 2,      // y is an angle, written as the rotary axis word
    kMoveNoPlungeRate = 4 // not slowed by the plunge rate when descending
};

// Thrown inside a strategy when it cannot go on; code is a calculation
// result: 1 cancelled, 2 out of memory.
struct ToolpathCalculationException {
    std::int32_t code;
};

// The movements of one toolpath, stored contiguously. A reader on another
// thread (the toolpath drawing) holds the busy flag while it walks the list;
// whatever moves records that a reader may be walking (a removal, an
// insertion, an append that must grow the storage) first takes the flag,
// waiting while a reader holds it. An append into spare room only publishes
// the new count, so a reader that stays below the count it read at its start
// never sees a record change under it.
class CCutterMovementAr {
public:
    CCutterMovementAr() = default;
    CCutterMovementAr(const CCutterMovementAr&) = delete;
    CCutterMovementAr& operator=(const CCutterMovementAr&) = delete;
    ~CCutterMovementAr();

    std::int64_t GetCount() const { return count.load(std::memory_order_acquire); }
    // The records the storage holds before an append must move it.
    std::int64_t GetCapacity() const { return capacity; }
    const CUTTERMOVEMENT& operator[](std::int64_t index) const { return data[index]; }
    CUTTERMOVEMENT& operator[](std::int64_t index) { return data[index]; }
    // The last movement, or null when the list is empty.
    CUTTERMOVEMENT* GetLast();

    // Appends a copy; throws ToolpathCalculationException 2 when the storage
    // cannot grow. Inline while the record lands in storage already
    // written once: the walks append millions, one at a time.
    void Append(const CUTTERMOVEMENT& movement)
    {
        const std::int64_t n = GetCount();
        if (static_cast<std::size_t>(n + 1) * sizeof(CUTTERMOVEMENT) > touched) {
            AppendGrowing(movement);
            return;
        }
        data[n] = movement;
        count.store(n + 1, std::memory_order_release);
    }
    // Inserts a copy before index; out of memory as Append.
    void InsertAt(std::int64_t index, const CUTTERMOVEMENT& movement);
    void RemoveAt(std::int64_t index, std::int64_t removeCount);
    void RemoveLast() { RemoveAt(GetCount() - 1, 1); }
    // Keeps the movements whose keep entry is non-zero, in order, the
    // movements gathered on up to `threads` threads.
    void Compact(std::span<const std::uint8_t> keep, int threads = 1);
    // The same for the movements from `first` on that keep covers; those
    // after them move down behind the kept ones.
    void CompactFrom(std::int64_t first, const std::vector<std::uint8_t>& keep);
    // Inserts each movement before the index it names in the list as it
    // stands (indices rising), growing the storage once and moving each
    // movement once, in stretches on up to `threads` threads; out of memory
    // as Append, the list then unchanged.
    void InsertEach(const std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>>& inserts, int threads = 1);
    // Appends copies of count records; out of memory as Append, the list
    // then unchanged.
    void AppendRange(const CUTTERMOVEMENT* records, std::int64_t count);
    // Appends source's records first .. first + count and leaves source
    // empty, its storage given back: where both lists stand in blocks of
    // their own, the pages that hold the records move into this list by
    // their page tables, so that records already written once are not
    // written again into fresh pages. Out of memory as Append, both lists
    // then unchanged.
    void AppendTaken(CCutterMovementAr& source, std::int64_t first, std::int64_t count);
    void FreeExtra();
    // The threads that take the first writes to storage the list grows
    // into: on a virtual machine a fresh page's first write costs far more
    // than filling it, and several threads take those faults at once.
    void SetTouchThreads(int threads) { touchThreads = std::max(threads, 1); }

    // One atomic test-and-set: true when this caller now holds the flag.
    bool TryLock() { return !busy.exchange(true, std::memory_order_acquire); }
    // Takes the flag; while calculations run on a worker thread it waits for
    // the holder (checking every 50 ms), otherwise nothing can hold it
    // concurrently and it is taken at once.
    void Lock();
    void Unlock() { busy.store(false, std::memory_order_release); }
    bool IsBusy() const { return busy.load(std::memory_order_acquire); }

    // Room for at least capacity records, grown as appends grow it; false,
    // nothing changed, when memory cannot be had. Storage past the count is
    // only address space until written.
    bool Reserve(std::int64_t capacity);

private:
    // Gives the storage room for newCapacity records, keeping those that
    // fit; false, nothing changed, when memory cannot be had.
    bool MoveTo(std::int64_t newCapacity);
    // Writes to the storage past the touched part ahead of the appends.
    void TouchAhead();
    // AppendTaken's move of the pages that hold bytes of source's records
    // at `from` to `to`, in this list's storage past its records; false,
    // nothing changed, where they stay to be copied.
    bool MovePagesFrom(CCutterMovementAr& source, unsigned char* to, const unsigned char* from, std::size_t bytes);
    // Append where the storage must grow or be touched first.
    void AppendGrowing(const CUTTERMOVEMENT& movement);
    // InsertEach's moves of the movements first to last (before the count
    // grows), with the insertions q0 to q1 among them, the first headCount
    // of the movements read from `head`.
    void InsertInto(const std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>>& inserts, std::int64_t first,
                    std::int64_t last, std::int64_t q0, std::int64_t q1, const CUTTERMOVEMENT* head,
                    std::int64_t headCount);
    // InsertEach in that many stretches on the threads; false, nothing
    // moved, without the room to set their heads aside.
    bool InsertEachOnThreads(const std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>>& inserts,
                             std::int64_t stretches, int threads);

    CUTTERMOVEMENT* data = nullptr;
    std::int64_t capacity = 0;
    int touchThreads = 1;
    // The bytes of storage written at least once; never past the capacity.
    std::size_t touched = 0;
    std::atomic<std::int64_t> count{0};
    std::atomic<bool> busy{false};
};

// Holds a movement list's busy flag for the life of the scope.
class MovementListLock {
public:
    explicit MovementListLock(CCutterMovementAr& list);
    ~MovementListLock();
    MovementListLock(const MovementListLock&) = delete;
    MovementListLock& operator=(const MovementListLock&) = delete;

private:
    CCutterMovementAr& list;
    bool held;
};

// The root of every toolpath: the list of movements a strategy fills and the
// NC writer, the drawing and the toolpath cache read.
class Toolpath23D_Base {
public:
    Toolpath23D_Base() = default;
    Toolpath23D_Base& operator=(const Toolpath23D_Base&) = delete;
    virtual ~Toolpath23D_Base();

    // The five-stage clean-up after a strategy; false when the user
    // cancelled (the list is then empty).
    virtual bool PostProcess(double from, double to);
    virtual Operation_Base* GetOperation() const = 0;

    // Deletes every movement and stores whether the toolpath must be
    // calculated again.
    void Invalidate(bool needsRecalculation);
    // Read on the user-interface thread while a worker's strategy clears it.
    bool IsModified() const { return needsRecalculation.load(); }

    std::int64_t GetMovementCount() const { return movements.GetCount(); }
    const CUTTERMOVEMENT& GetMovement(std::int64_t index) const { return movements[index]; }
    // The list itself, for readers that take its busy flag around a walk.
    CCutterMovementAr& GetMovements() { return movements; }
    void ClearMovements();
    // Appends a movement with full feed and no grid position.
    void AddMovement(double x, double y, double z, std::int32_t moveType);
    // Appends copies of stored records; a list read back this way is current.
    void AppendMovementCopies(const CUTTERMOVEMENT* records, std::uint32_t count);
    void AppendMovement(const CUTTERMOVEMENT& movement) { movements.Append(movement); }
    void InsertMovement(const CUTTERMOVEMENT& movement, std::int64_t index) { movements.InsertAt(index, movement); }
    void SetMovementXY(std::int64_t index, double x, double y);
    void SetLastMovementXY(double x, double y) { SetMovementXY(GetMovementCount() - 1, x, y); }
    // The clearance height of the movement's row, else clearanceHeight.
    // Here, so that the clean-up's walks asking it of every movement take it
    // in line.
    double GetClearanceHeightOf(std::int64_t index) const
    {
        if (index >= 0 && index < movements.GetCount()) {
            const std::size_t row = movements[index].gridRow;
            if (row < rowClearanceHeights.size())
                return rowClearanceHeights[row];
        }
        return clearanceHeight;
    }
    bool GetCleanUpAgain() const { return cleanUpAgain; }
    void SetCleanUpAgain(bool again) { cleanUpAgain = again; }
    double GetClearanceHeight() const { return clearanceHeight; }

    // Whether middle, between first and last in the list, may be dropped.
    static bool IsRedundantMiddle(const CUTTERMOVEMENT& first, const CUTTERMOVEMENT& last,
                                  const CUTTERMOVEMENT& middle);

protected:
    // A copy that works on part of a calculation beside the original: the
    // calculation's settings, an empty list of its own and no observer, so
    // that it never reports from another thread.
    Toolpath23D_Base(const Toolpath23D_Base& other);

    // What the first clean-up stage keeps: a mark per movement of the list
    // as the strategy left it, and per block of kCleanUpBlock the movements
    // it keeps at clearance, from the block's firstDetour on; whether any
    // movement goes.
    struct CleanUpMarks {
        std::vector<std::uint8_t> keep;
        std::vector<std::vector<std::int64_t>> detours;
        std::vector<std::uint8_t> firstDetour;
        bool removed = false;
    };
    // The clean-up stages; the first two mark their removals only, the
    // third keeps the rest.
    void MarkRemovals(CleanUpMarks& marks) const;
    // Marks the movements first to last that runs at clearance pass over.
    void MarkClearanceRuns(CleanUpMarks& marks, std::int64_t first, std::int64_t last) const;
    // Marks the repeated and invalid movements after `kept`, the first one
    // kept, up to last; the last one kept of its runs.
    std::int64_t MarkDuplicateMoves(CleanUpMarks& marks, std::int64_t kept, std::int64_t last) const;
    void MarkClearanceDetours(CleanUpMarks& marks) const;
    void KeepMarked(const CleanUpMarks& marks);
    void ThinRotaryPoints();
    void TrimClearanceEnds();
    bool AtClearance(std::int64_t index, bool exact) const;
    // The threads the clean-up's walks over the whole list may share.
    virtual int CleanUpThreads() const { return 1; }
    // Makes movements index - 1 and index a link at heights h1 and h2.
    void RewriteLink(const CUTTERMOVEMENT& movement, std::int32_t moveType, float feedFactor, std::int64_t index,
                     double height1, double height2, bool keepPositions);

    CCutterMovementAr movements;
    bool cleanUpAgain = false;
    double clearanceHeight = 0.0;
    std::vector<double> rowClearanceHeights;
    std::atomic<bool> needsRecalculation{true};
    IProgressObserver* observer = nullptr;
};

} // namespace kx
