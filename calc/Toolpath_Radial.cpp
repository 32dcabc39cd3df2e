#include "calc/Toolpath_Radial.h"

namespace kx {

Toolpath_Radial::Toolpath_Radial(Operation* operation)
    : Toolpath3D_Base(operation)
{
}

Toolpath_Radial::~Toolpath_Radial() = default;

} // namespace kx
