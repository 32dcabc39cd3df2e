#include "calc/OperationZGrid.h"

namespace kx {

OperationZGrid::OperationZGrid(Operation_Base* owner, int variant)
    : owner(owner), variant(variant)
{
}

OperationZGrid::~OperationZGrid() = default;

} // namespace kx
