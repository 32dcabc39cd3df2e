#pragma once

// Tolerance compares shared by the geometry and the calculation. Every compare
// is strict: a difference equal to the tolerance is not equal.
namespace kx {

inline constexpr double kFineTolerance = 1e-6;
inline constexpr double kCoarseTolerance = 1e-4;

bool DoubleEqual(double a, double b);
bool DoubleEqualCoarse(double a, double b);
bool GreaterOrEqualCoarse(double a, double b);
bool IsZero(double x);
bool IsZeroCoarse(double x);
// True when a equals b or c within the fine tolerance, or lies strictly
// between them; the bounds may come in either order.
bool IsBetween(double a, double b, double c);
// a x 100 / b in single precision, 0 when b is exactly 0.
double Percentage(float a, float b);

} // namespace kx
