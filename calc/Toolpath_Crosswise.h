#pragma once

#include "calc/Toolpath3D_Base.h"

namespace kx {

// The strategy of code 4: passes along X and then along Y.
class Toolpath_Crosswise : public Toolpath3D_Base {
public:
    explicit Toolpath_Crosswise(Operation* operation);
    ~Toolpath_Crosswise() override;
};

} // namespace kx
