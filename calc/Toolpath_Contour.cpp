#include "calc/Toolpath_Contour.h"

namespace kx {

Toolpath_Contour::Toolpath_Contour(Operation* operation)
    : Toolpath3D_Base(operation)
{
}

Toolpath_Contour::~Toolpath_Contour() = default;

} // namespace kx
