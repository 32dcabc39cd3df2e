#pragma once

#include "calc/Toolpath3D_Base.h"

namespace kx {

// The strategy of codes 7 and 8: a spiral about the strategy centre.
class Toolpath_Spiral : public Toolpath3D_Base {
public:
    explicit Toolpath_Spiral(Operation* operation);
    ~Toolpath_Spiral() override;
};

} // namespace kx
