#pragma once

#include "calc/Toolpath3D_Base.h"

namespace kx {

// The strategy of codes 12 and 13: passes radiating from the strategy centre.
class Toolpath_Radial : public Toolpath3D_Base {
public:
    explicit Toolpath_Radial(Operation* operation);
    ~Toolpath_Radial() override;
};

} // namespace kx
