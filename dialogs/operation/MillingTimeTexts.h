#pragma once

#include <string>

// The texts of the machining-time dialog, apart from any window so that
// they can be checked without a display.
namespace kx {

// A toolpath length in the display unit: length x unitFactor cut toward
// zero, the English thousands separator "," before every group of three
// digits (a "." would read as a decimal point), a blank and the unit text.
std::string FormatMillingLength(double lengthMm, double unitFactor, const std::string& unitText);

// A time given in minutes: whole hours and minutes from an hour on (the
// seconds dropped), else minutes and seconds, else seconds alone.
std::string FormatMillingMinutes(double minutes);

// The sentence before the real time, with the machine's correction factor.
std::string FormatCorrectionFactor(double factor);

} // namespace kx
