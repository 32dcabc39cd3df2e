#pragma once

#include "calc/Toolpath3D_Base.h"

namespace kx {

// The strategy of codes 14 and 15: circles about the strategy centre.
class Toolpath_Circular : public Toolpath3D_Base {
public:
    explicit Toolpath_Circular(Operation* operation);
    ~Toolpath_Circular() override;
};

} // namespace kx
