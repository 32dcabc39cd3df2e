/*
 * Converts numbers to text and back, and tests whether a text is a number. Fixed notation goes
 * through FixedToChars, which has ScaledMagnitude turn the value into a 64-bit integer and lays
 * out the digits itself, leaving what that path can't hold to std::to_chars; the other writers
 * call std::to_chars directly. The readers of doubles share ParseDouble, which works in its own
 * "C" locale. Readers stop at the first character they can't use, while the two tests at the end
 * judge the whole text.
 */
#include "common/NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <locale.h>

namespace kx {

namespace {

// The "C" locale for strtod_l, made once and never freed.
locale_t CLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// 5^k for the decimals of the exact fixed notation.
constexpr int kMaxExactDecimals = 19;
constexpr auto kPowersOfFive = [] {
    std::array<std::uint64_t, kMaxExactDecimals + 1> powers{};
    powers[0] = 1;
    for (int k = 1; k <= kMaxExactDecimals; ++k)
        powers[static_cast<std::size_t>(k)] = powers[static_cast<std::size_t>(k) - 1] * 5;
    return powers;
}();

// The decimal digits of 00 to 99, two at a time.
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// |value| * 10^decimals rounded half to even, exactly: |value| is m * 2^e,
// so the product is m * 5^decimals * 2^(e + decimals), which 128 bits hold
// whole (m < 2^53, 5^19 < 2^45). False when the result needs more than 64 bits.
bool ScaledMagnitude(std::uint64_t bits, int decimals, std::uint64_t& result)
{
    // A normal number gets its implied top bit, and 1075 is the bias 1023 plus 52 fraction bits:
    // 1.0 has biased 1023 and becomes 2^52 * 2^-52. Zero and subnormals have no implied bit and
    // use the fixed exponent -1074.
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(mantissa) * kPowersOfFive[static_cast<std::size_t>(decimals)];
    const int shift = exponent + decimals;
    if (scaled == 0) {
        result = 0;
        return true;
    }
    if (shift >= 0) {
        // Must come before the shift: a nonzero value moved 64 places or more can't fit, and past
        // 64 the count 64 - shift would be negative.
        if (shift >= 64 || (scaled >> (64 - shift)) != 0)
            return false;
        result = static_cast<std::uint64_t>(scaled << shift);
        return true;
    }
    const int right = -shift;
    // scaled < 2^98: shifted this far it is below one half.
    if (right > 100) {
        result = 0;
        return true;
    }
    unsigned __int128 quotient = scaled >> right;
    // For 0.125 with two decimals the scaled value is 12.5: the remainder equals half and 12 is
    // even, so it stays and gives "0.12". For 0.375 it is 37.5, and the odd 37 goes up to 38.
    const unsigned __int128 remainder = scaled - (quotient << right);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (right - 1);
    if (remainder > half || (remainder == half && (quotient & 1) != 0))
        ++quotient;
    if ((quotient >> 64) != 0)
        return false;
    result = static_cast<std::uint64_t>(quotient);
    return true;
}

} // namespace

std::to_chars_result FixedToChars(char* first, char* last, double value, int decimals)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::uint64_t scaled = 0;
    // An exponent field of all ones means infinity or NaN, which have no digits to scale.
    if (decimals < 0 || decimals > kMaxExactDecimals || ((bits >> 52) & 0x7FF) == 0x7FF ||
        !ScaledMagnitude(bits, decimals, scaled))
        return std::to_chars(first, last, value, std::chars_format::fixed, decimals);

    // The digits from the last one back, at least one before the point.
    char digits[24];
    char* d = digits + sizeof digits;
    // Fills the buffer from its end, two digits per division; a 64-bit number needs at most 20 of
    // the 24 places.
    while (scaled >= 100) {
        const auto pair = static_cast<std::size_t>(scaled % 100) * 2;
        scaled /= 100;
        *--d = kDigitPairs[pair + 1];
        *--d = kDigitPairs[pair];
    }
    if (scaled >= 10) {
        const auto pair = static_cast<std::size_t>(scaled) * 2;
        *--d = kDigitPairs[pair + 1];
        *--d = kDigitPairs[pair];
    } else {
        *--d = static_cast<char>('0' + scaled);
    }
    const auto count = static_cast<std::size_t>(digits + sizeof digits - d);
    const auto fraction = static_cast<std::size_t>(decimals);
    // For 0.0012 with four decimals scaled is 12, so count is 2 and whole is 1 for the lone zero.
    // The length is 1 + 1 + 4 = 6, and two zeros go between the point and "12".
    const std::size_t whole = count > fraction ? count - fraction : 1;
    const bool negative = (bits >> 63) != 0;
    const std::size_t length = (negative ? 1 : 0) + whole + (fraction > 0 ? 1 + fraction : 0);
    if (static_cast<std::size_t>(last - first) < length)
        return {last, std::errc::value_too_large};

    char* out = first;
    if (negative)
        *out++ = '-';
    if (count > fraction) {
        std::memcpy(out, d, whole);
        out += whole;
        d += whole;
    } else {
        *out++ = '0';
    }
    if (fraction > 0) {
        *out++ = '.';
        // Zeros after the point where the value is below one: "0.0012".
        const std::size_t fractionZeros = count > fraction ? 0 : fraction - count;
        std::memset(out, '0', fractionZeros);
        out += fractionZeros;
        const std::size_t rest = fraction - fractionZeros;
        std::memcpy(out, d, rest);
        out += rest;
    }
    return {out, std::errc()};
}

std::string DoubleToText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatFixed(double value, int decimals)
{
    // 309 integer digits, a sign, a point and up to 100 decimals.
    char buffer[420];
    // The clamp keeps the longest text, 411 characters, within the buffer, so the result needs no
    // test for failure.
    const int precision = std::clamp(decimals, 0, 100);
    const auto result = FixedToChars(buffer, buffer + sizeof buffer, value, precision);
    return std::string(buffer, result.ptr);
}

std::string FormatExponent3(double value)
{
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
    std::string text(buffer, result.ptr);
    // The exponent digits begin at e + 2, after the letter and the sign: "2.500000e+00" has two
    // and gets one zero. "inf" and "nan" contain no e and stay as they are.
    const std::size_t e = text.find('e');
    // to_chars writes at least two exponent digits after the sign.
    if (e != std::string::npos && text.size() - (e + 2) < 3)
        text.insert(e + 2, 3 - (text.size() - (e + 2)), '0');
    return text;
}

std::string IntToText(long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

double ParseDouble(std::string_view text, std::size_t* consumed)
{
    // strtod_l needs a terminated string, which a view doesn't promise. A zero byte inside the
    // text therefore ends the number.
    const std::string copy(text);
    char* end = nullptr;
    const double value = ::strtod_l(copy.c_str(), &end, CLocale());
    // Without a conversion end stays at the start, so a consumed of 0 tells a failed read from a
    // real zero.
    if (consumed)
        *consumed = static_cast<std::size_t>(end - copy.c_str());
    return value;
}

double ParseDoubleDecimalComma(std::string_view text)
{
    std::string copy(text);
    // Only the first comma is replaced, so a second one ends the number.
    if (const std::size_t comma = copy.find(','); comma != std::string::npos)
        copy[comma] = '.';
    return ParseDouble(copy);
}

int ParseIntClamped(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Saturating at one above INT_MAX keeps INT_MIN reachable once the sign is applied, and
        // keeps this product far from overflow however many digits follow.
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // saturated; more digits change nothing
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

namespace {

// Like SkipDigits, answers the index after what it skipped, or i itself when nothing matches or
// the text has ended, so calls can be chained without bounds tests.
std::size_t SkipSign(std::string_view text, std::size_t i)
{
    return i < text.size() && (text[i] == '+' || text[i] == '-') ? i + 1 : i;
}

std::size_t SkipDigits(std::string_view text, std::size_t i)
{
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i;
}

} // namespace

bool IsWholeNumberText(std::string_view text)
{
    const std::size_t digits = SkipSign(text, 0);
    // Refuses the empty text and a lone sign as well, so text[0] exists below.
    if (SkipDigits(text, digits) != text.size() || digits == text.size())
        return false;
    // from_chars takes no '+'; the digits alone decide whether it fits.
    int value = 0;
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    // The range is decided here: "2147483647" passes and "2147483648" does not.
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool IsDecimalNumberText(std::string_view text)
{
    std::size_t i = SkipSign(text, 0);
    const std::size_t integer = i;
    i = SkipDigits(text, i);
    // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
    bool digits = i > integer;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fraction = i + 1;
        i = SkipDigits(text, fraction);
        digits = digits || i > fraction;
    }
    if (!digits)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const std::size_t exponent = SkipSign(text, i + 1);
        i = SkipDigits(text, exponent);
        if (i == exponent)
            return false;
    }
    // Only the form is judged: "1e999" passes, though ParseDouble reads it as infinity.
    return i == text.size();
}

} // namespace kx
