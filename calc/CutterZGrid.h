#pragma once

#include "geometry/Arrays.h"

namespace kx {

class Operation;

// The cutter's own shape sampled on the operation's grid spacing: skin minus
// the height of the cutter surface above its tip, centred on the cutter axis.
class CutterZGrid : public DoubleArray2D {
public:
    explicit CutterZGrid(Operation* operation);
    ~CutterZGrid() override;

    void SetModified(bool modified) { needsRecalculation = modified; }
    bool IsModified() const { return needsRecalculation; }

protected:
    Operation* operation;
    bool needsRecalculation = true;
};

} // namespace kx
