#include "calc/Toolpath_Block.h"

namespace kx {

Toolpath_Block::Toolpath_Block(Operation* operation)
    : Toolpath3D_Base(operation)
{
}

Toolpath_Block::~Toolpath_Block() = default;

} // namespace kx
