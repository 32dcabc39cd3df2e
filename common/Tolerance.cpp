/*
 * Tests a value against two bounds given in either order and computes percentages, with an exact
 * zero divisor answered first.
 */
#include "common/Tolerance.h"

namespace kx {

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
