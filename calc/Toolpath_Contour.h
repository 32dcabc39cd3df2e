#pragma once

#include "calc/Toolpath3D_Base.h"

namespace kx {

// The strategy of code 9: contours of the tool-centre grid.
class Toolpath_Contour : public Toolpath3D_Base {
public:
    explicit Toolpath_Contour(Operation* operation);
    ~Toolpath_Contour() override;
};

} // namespace kx
