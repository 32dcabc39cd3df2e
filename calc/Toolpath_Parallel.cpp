#include "calc/Toolpath_Parallel.h"

namespace kx {

Toolpath_Parallel::Toolpath_Parallel(Operation* operation)
    : Toolpath3D_Base(operation)
{
}

Toolpath_Parallel::~Toolpath_Parallel() = default;

} // namespace kx
