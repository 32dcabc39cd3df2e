#include "calc/CutterZGrid.h"

namespace kx {

CutterZGrid::CutterZGrid(Operation* operation)
    : operation(operation)
{
}

CutterZGrid::~CutterZGrid() = default;

} // namespace kx
