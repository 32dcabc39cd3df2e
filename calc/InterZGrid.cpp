#include "calc/InterZGrid.h"

namespace kx {

InterZGrid::InterZGrid(Operation* operation, bool variant)
    : operation(operation), variant(variant)
{
}

InterZGrid::~InterZGrid() = default;

} // namespace kx
