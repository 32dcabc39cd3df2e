#pragma once

#include "geometry/Arrays.h"

namespace kx {

class Operation_Base;

// The geometry Z-grid of an operation: the highest Z of the geometry over
// each cell, the ambient level where there is none. Every later stage of a
// calculation starts from it.
class OperationZGrid : public DoubleArray2D {
public:
    // variant 0 is the operation's main grid, 1 the simulation's comparison grid.
    OperationZGrid(Operation_Base* owner, int variant);
    ~OperationZGrid() override;

    void SetModified(bool modified) { needsRecalculation = modified; }
    bool IsModified() const { return needsRecalculation; }
    Operation_Base* GetOwner() const { return owner; }
    int GetVariant() const { return variant; }

protected:
    Operation_Base* owner;
    int variant;
    bool needsRecalculation = true;
};

} // namespace kx
