#include "calc/Toolpath_Waterline.h"

namespace kx {

Toolpath_Waterline::Toolpath_Waterline(Operation* operation)
    : Toolpath3D_Base(operation)
{
}

Toolpath_Waterline::~Toolpath_Waterline() = default;

} // namespace kx
