#pragma once

#include "calc/Toolpath_Parallel.h"

namespace kx {

// The strategy of codes 2 and 3: concentric rectangular rings over a grid at
// the calculation precision, from the outside in (2) or from the inside out
// (3). Each side stops one step short of the next corner, which the next
// side takes as its first cell, and the last side of a ring runs on into
// the next ring's line, so the rings form one rectangular spiral walked by
// the parallel strategy's pass walk and cell rule.
class Toolpath_Block : public Toolpath_Parallel {
public:
    explicit Toolpath_Block(Operation* operation);
    ~Toolpath_Block() override;

    int Calculate(double from, double to) override;
    void CalculateRings(bool outsideIn, double from, double to);
};

} // namespace kx
