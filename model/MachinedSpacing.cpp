/*
 * Predicts the step and path distance a calculation will really use, either from values under
 * trial or from the operation's present settings. Strategies that lay the grid out at both values
 * only get each fitted to the cutter; for the rest both become whole multiples of one fitted
 * precision.
 */
#include "model/MachinedSpacing.h"

#include <algorithm>
#include <cmath>

#include "model/Operation.h"

namespace kx {

namespace {

bool LaysGridOutAtBoth(int strategy)
{
    return strategy == 0 || strategy == 1 || strategy == 10 || strategy == 11;
}

// As the operation's step and distance factors round.
double WholeCells(double spacing, double precision)
{
    // At precision 0.1 a spacing of 0.27 gives floor(3.2) = 3 cells, so 0.3; a spacing of 0.04
    // gives 0 cells, raised to one.
    return std::max(1.0, std::floor(spacing / precision + 0.5)) * precision;
}

} // namespace

MachinedSpacing MachinedSpacingFor(const Operation& operation, int strategy, double stepsize, double distance,
                                   int subSamplingFactor, const Cutter* cutter)
{
    if (LaysGridOutAtBoth(strategy))
        return {operation.FitDistanceToCutter(stepsize, cutter), operation.FitDistanceToCutter(distance, cutter)};
    // As SetPrecision lays the grid out.
    const double precision =
        operation.FitDistanceToCutter(std::min(stepsize, distance) / std::max(1, subSamplingFactor), cutter);
    return {WholeCells(stepsize, precision), WholeCells(distance, precision)};
}

MachinedSpacing MachinedSpacingOf(const Operation& operation)
{
    if (LaysGridOutAtBoth(operation.GetStrategy()))
        return {operation.GetToolpathStepsize(true), operation.GetToolpathDistance(true)};
    // The calculation's factors on the grid it lays out.
    const double precision = operation.FitDistanceToCutter(operation.GetPrecision());
    return {std::max(1, operation.GetStepsizeFactor()) * precision,
            std::max(1, operation.GetDistanceFactor()) * precision};
}

} // namespace kx
