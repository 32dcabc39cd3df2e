#pragma once

#include "calc/Toolpath3D_Base.h"

namespace kx {

// The strategy of codes 5 and 6: contours at constant Z levels.
class Toolpath_Waterline : public Toolpath3D_Base {
public:
    explicit Toolpath_Waterline(Operation* operation);
    ~Toolpath_Waterline() override;
};

} // namespace kx
