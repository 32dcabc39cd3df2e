#pragma once

// Tolerance compares shared by the geometry and the calculation. Every compare
// is strict: a difference equal to the tolerance is not equal. The plain
// compares are inline: the strategies make several for every point.

#include <cmath>

namespace kx {

inline constexpr double kFineTolerance = 1e-6;
inline constexpr double kCoarseTolerance = 1e-4;

inline bool DoubleEqual(double a, double b) { return std::fabs(a - b) < kFineTolerance; }
inline bool DoubleEqualCoarse(double a, double b) { return std::fabs(a - b) < kCoarseTolerance; }
inline bool GreaterOrEqualCoarse(double a, double b) { return DoubleEqualCoarse(a, b) || a > b; }
inline bool IsZero(double x) { return std::fabs(x) < kFineTolerance; }
inline bool IsZeroCoarse(double x) { return std::fabs(x) < kCoarseTolerance; }

// True when a equals b or c within the fine tolerance, or lies strictly
// between them; the bounds may come in either order.
bool IsBetween(double a, double b, double c);
// a x 100 / b in single precision, 0 when b is exactly 0.
double Percentage(float a, float b);

} // namespace kx
