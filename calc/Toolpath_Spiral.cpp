#include "calc/Toolpath_Spiral.h"

namespace kx {

Toolpath_Spiral::Toolpath_Spiral(Operation* operation)
    : Toolpath3D_Base(operation)
{
}

Toolpath_Spiral::~Toolpath_Spiral() = default;

} // namespace kx
