#pragma once

#include "geometry/Arrays.h"

namespace kx {

// The skip map of the tool-centre grid: one bit per cell that needs no
// machining.
class Skipper {
public:
    Skipper() = default;
    virtual ~Skipper();

    // False when the map was not built: then no cell is skipped.
    bool InUse() const { return inUse; }
    bool IsSkipped(int row, int column) const { return inUse && skipped.Get(row, column); }

protected:
    bool inUse = false;
    BitArray2D skipped;
};

} // namespace kx
