#include "calc/Toolpath_Circular.h"

namespace kx {

Toolpath_Circular::Toolpath_Circular(Operation* operation)
    : Toolpath3D_Base(operation)
{
}

Toolpath_Circular::~Toolpath_Circular() = default;

} // namespace kx
