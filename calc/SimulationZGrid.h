#pragma once

#include "geometry/Arrays.h"

namespace kx {

class Operation_Base;

// The material-removal simulation of an operation: simulated heights on a
// finer grid and a class per cell for the removed and rest material marks.
class SimulationZGrid : public DoubleArray2D {
public:
    explicit SimulationZGrid(Operation_Base* owner);
    ~SimulationZGrid() override;

    // Empties the grid and its class map and marks both result maps changed.
    void MarkForRecalculation();
    bool IsModified() const { return needsRecalculation; }
    // The removed and rest material marks follow new tolerances; the
    // simulated heights stay.
    void MarkResultMapsChanged()
    {
        removedMapChanged = true;
        restMapChanged = true;
    }
    bool HasResult() const { return rowCount > 0 && !needsRecalculation; }
    // Set when the removed or rest material marks must be drawn anew.
    bool RemovedMapChanged() const { return removedMapChanged; }
    bool RestMapChanged() const { return restMapChanged; }

protected:
    Operation_Base* owner;
    ByteArray2D classes;
    bool needsRecalculation = true;
    bool removedMapChanged = true;
    bool restMapChanged = true;
};

} // namespace kx
