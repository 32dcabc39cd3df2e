#pragma once

#include "calc/Toolpath23D_Base.h"

namespace kx {

class Operation;

// The toolpath of a 3D or bitmap operation: the base of the eight strategies,
// each made for its operation by the operation's strategy code.
class Toolpath3D_Base : public Toolpath23D_Base {
public:
    explicit Toolpath3D_Base(Operation* operation);
    ~Toolpath3D_Base() override;

    Operation_Base* GetOperation() const override;
    Operation* GetOperation3D() const { return operation; }

    // The width of the cutter's tip: 0 for a pointed conic cutter, the tip
    // diameter for the cutters with a flat or ball tip on a cone or a ball,
    // else the diameter.
    double GetCutterTipWidth() const;

protected:
    Operation* operation;
};

} // namespace kx
