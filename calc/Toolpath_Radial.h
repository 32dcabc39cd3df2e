#pragma once

#include "calc/Toolpath3DRound_Base.h"

namespace kx {

// The strategy of codes 12 and 13: passes along the rays leaving the
// strategy centre, one ray after the other.
class Toolpath_Radial : public Toolpath3DRound_Base {
public:
    explicit Toolpath_Radial(Operation* operation);
    ~Toolpath_Radial() override;

    void Setup(InterZGrid* grid, double lowestLevel, double topLevel) override;

protected:
    void WalkPasses(double progressStart, double progressEnd) override;
    void CalculateRays(double progressStart, double progressEnd);
    void RadialFeedFactor(int row, int column, double z, int rayDirection, int ray, bool firstStep);

    bool meanderPasses = false;
    bool freshMaterial = false;
};

} // namespace kx
