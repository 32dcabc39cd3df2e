#include "calc/SimulationZGrid.h"

namespace kx {

SimulationZGrid::SimulationZGrid(Operation_Base* owner)
    : owner(owner)
{
}

SimulationZGrid::~SimulationZGrid() = default;

void SimulationZGrid::MarkForRecalculation()
{
    Free();
    classes.Free();
    needsRecalculation = true;
    removedMapChanged = true;
    restMapChanged = true;
}

} // namespace kx
