#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {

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

// Bits of CUTTERMOVEMENT::moveType.
enum MoveTypeBits : std::int32_t {
    kMoveRapid = 1,       // at the machine's rapid feed
    kMoveRotary = 2,      // y is an angle, written as the rotary axis word
    kMoveNoPlungeRate = 4 // not slowed by the plunge rate when descending
};

// The root of every toolpath: the list of movements a strategy fills and the
// NC writer, the drawing and the toolpath cache read.
class Toolpath23D_Base {
public:
    Toolpath23D_Base() = default;
    Toolpath23D_Base(const Toolpath23D_Base&) = delete;
    Toolpath23D_Base& operator=(const Toolpath23D_Base&) = delete;
    virtual ~Toolpath23D_Base();

    virtual Operation_Base* GetOperation() const = 0;

    // Deletes every movement and stores whether the toolpath must be
    // calculated again.
    void Invalidate(bool needsRecalculation);
    // Read on the user-interface thread while a worker's strategy clears it.
    bool IsModified() const { return needsRecalculation.load(); }

    std::int64_t GetMovementCount() const { return static_cast<std::int64_t>(movements.size()); }
    const CUTTERMOVEMENT& GetMovement(std::int64_t index) const { return movements[static_cast<std::size_t>(index)]; }
    void ClearMovements();
    // Appends a movement with full feed and no grid position.
    void AddMovement(double x, double y, double z, std::int32_t moveType);
    // Appends copies of stored records; a list read back this way is current.
    void AppendMovementCopies(const CUTTERMOVEMENT* records, std::uint32_t count);

protected:
    std::vector<CUTTERMOVEMENT> movements;
    std::atomic<bool> needsRecalculation{true};
};

} // namespace kx
