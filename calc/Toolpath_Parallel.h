#pragma once

#include "calc/Toolpath3D_Base.h"

namespace kx {

// The strategy of codes 0, 1, 10 and 11: passes along X or Y, one way or back and forth.
class Toolpath_Parallel : public Toolpath3D_Base {
public:
    explicit Toolpath_Parallel(Operation* operation);
    ~Toolpath_Parallel() override;
};

} // namespace kx
