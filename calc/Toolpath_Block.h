#pragma once

#include "calc/Toolpath3D_Base.h"

namespace kx {

// The strategy of codes 2 and 3: the block strategy.
class Toolpath_Block : public Toolpath3D_Base {
public:
    explicit Toolpath_Block(Operation* operation);
    ~Toolpath_Block() override;
};

} // namespace kx
