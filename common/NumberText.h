#pragma once

#include <charconv>
#include <string>
#include <string_view>

// Numbers as text in the "C" locale, whatever the locale of the process:
// files, registry values and NC programs must read the same everywhere.
namespace kx {

// The shortest text that reads back to exactly the same double ("0.1",
// "1e-07", "25"); "inf", "-inf" and "nan" for the special values.
std::string DoubleToText(double value);
// Fixed notation with the number of decimals, like "%.*f" (at most 100).
std::string FormatFixed(double value, int decimals);
// The same text written at [first, last), as std::to_chars writes it (and
// fails when it does not fit), without its general machinery where the
// value times 10^decimals stays within 64 bits: the binary value rounded
// half to even at the last decimal, "-" before a negative value or -0. For
// the numbers of a program written by the hundred thousand.
std::to_chars_result FixedToChars(char* first, char* last, double value, int decimals);
// Like "%f": fixed notation with six decimals.
inline std::string FormatSixDecimals(double value) { return FormatFixed(value, 6); }
// Exponent notation with six decimals and at least three exponent digits,
// as older C libraries print "%e": 2.5 is "2.500000e+000".
std::string FormatExponent3(double value);
// A decimal integer ("%d").
std::string IntToText(long long value);

// The number at the start of text, as the standard C conversion reads it in
// the "C" locale (leading white space, sign, digits, point, exponent, also
// "inf" and "nan"); 0 when the text does not start with a number. consumed
// (when given) receives the number of characters read.
double ParseDouble(std::string_view text, std::size_t* consumed = nullptr);
// The same, with the first comma of text read as a decimal point: "1,5" is
// 1.5 (and "1,234,5" is 1.234).
double ParseDoubleDecimalComma(std::string_view text);
// A decimal integer at the start of text: leading white space, sign, digits
// up to the first other character; 0 without digits; clamped to the int range.
int ParseIntClamped(std::string_view text);

// Whether the whole text is an int in decimal digits with an optional sign
// ("-12", "+3"), nothing before or after it.
bool IsWholeNumberText(std::string_view text);
// Whether the whole text is a decimal number as the "C" locale writes it:
// an optional sign, digits with an optional point (or a point and digits)
// and an optional exponent ("-1.5", ".5", "2e-3"); no comma, no "inf".
bool IsDecimalNumberText(std::string_view text);

} // namespace kx
