#pragma once

#include "calc/Toolpath_Parallel.h"

namespace kx {

// The strategy of code 4: passes in one direction over every roughing layer,
// then passes in the other direction over the whole depth at once, on a grid
// at the calculation precision with every distance-factor-th line used.
class Toolpath_Crosswise : public Toolpath_Parallel {
public:
    explicit Toolpath_Crosswise(Operation* operation);
    ~Toolpath_Crosswise() override;

    int Calculate(double from, double to) override;

protected:
    void CalculateCrosswisePasses(bool alongX, double from, double to);
};

} // namespace kx
