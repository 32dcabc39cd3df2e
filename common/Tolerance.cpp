#include "common/Tolerance.h"

#include <cmath>

namespace kx {

bool DoubleEqual(double a, double b) { return std::fabs(a - b) < kFineTolerance; }
bool DoubleEqualCoarse(double a, double b) { return std::fabs(a - b) < kCoarseTolerance; }
bool GreaterOrEqualCoarse(double a, double b) { return DoubleEqualCoarse(a, b) || a > b; }
bool IsZero(double x) { return std::fabs(x) < kFineTolerance; }
bool IsZeroCoarse(double x) { return std::fabs(x) < kCoarseTolerance; }

bool IsBetween(double a, double b, double c)
{
    if (DoubleEqual(a, b) || DoubleEqual(a, c))
        return true;
    return (b < a && a < c) || (c < a && a < b);
}

double Percentage(float a, float b)
{
    if (b == 0.0f)
        return 0.0;
    const float product = a * 100.0f;
    return static_cast<double>(product / b);
}

} // namespace kx
