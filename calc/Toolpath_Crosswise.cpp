#include "calc/Toolpath_Crosswise.h"

namespace kx {

Toolpath_Crosswise::Toolpath_Crosswise(Operation* operation)
    : Toolpath3D_Base(operation)
{
}

Toolpath_Crosswise::~Toolpath_Crosswise() = default;

} // namespace kx
