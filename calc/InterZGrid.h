#pragma once

#include "calc/Skipper.h"
#include "geometry/Arrays.h"

namespace kx {

class Operation;

// The tool-centre grid of a 3D operation: for each cell the lowest height of
// the cutter tip that touches the geometry and does not cut into it.
class InterZGrid : public DoubleArray2D {
public:
    // variant false is the main grid, true the second one.
    InterZGrid(Operation* operation, bool variant);
    ~InterZGrid() override;

    void SetModified(bool modified) { needsRecalculation = modified; }
    bool IsModified() const { return needsRecalculation; }
    const Skipper& GetSkipper() const { return skipper; }
    Skipper& GetSkipper() { return skipper; }

protected:
    Operation* operation;
    bool variant;
    bool needsRecalculation = true;
    Skipper skipper;
};

} // namespace kx
