#pragma once

namespace kx {

class Cutter;
class Operation;

// The step along a toolpath and the distance between toolpaths that the
// calculation makes of a typed step size and distance. The plain parallel
// strategies lay their grid out at the two, fitted to the cutter; the others
// at a precision from the smaller of the two, so that each becomes the
// nearest whole number of its cells (at least one).
struct MachinedSpacing {
    double stepsize = 0.0; // mm
    double distance = 0.0; // mm
};

// What strategy would machine of stepsize and distance with the refinement
// factor on operation (its cutter unless another is given).
MachinedSpacing MachinedSpacingFor(const Operation& operation, int strategy, double stepsize, double distance,
                                   int subSamplingFactor, const Cutter* cutter = nullptr);
// What operation machines as it is set now.
MachinedSpacing MachinedSpacingOf(const Operation& operation);

} // namespace kx
