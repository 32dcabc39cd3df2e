/*
 * Lengths and times are cut to whole numbers here, then either grouped digit by digit or put by
 * FormatText into a text loaded by its id; a value that is not finite counts as 0.
 */
#include "dialogs/operation/MillingTimeTexts.h"

#include <cmath>
#include <cstdint>

#include "common/Texts.h"

namespace kx {

namespace {

constexpr unsigned kIdCorrectionFactor = 655;
constexpr unsigned kIdHoursMinutes = 656;
constexpr unsigned kIdMinutesSeconds = 774;
constexpr unsigned kIdSeconds = 775;

} // namespace

std::string FormatMillingLength(double lengthMm, double unitFactor, const std::string& unitText)
{
    const double shown = lengthMm * unitFactor;
    // A length too large for the counter has no sensible figure either.
    const std::int64_t whole = std::isfinite(shown) && std::fabs(shown) < 9.0e18 ? static_cast<std::int64_t>(shown) : 0;
    const std::string digits = std::to_string(whole < 0 ? -whole : whole);
    // Decided on the cut value, so -0.4 shows as 0 without a sign.
    std::string text = whole < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts from the right: the 7 digits of 1234567 get a comma before i = 1 and i = 4,
        // giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text + " " + unitText;
}

std::string FormatMillingMinutes(double minutes)
{
    const long long whole = std::isfinite(minutes) && std::fabs(minutes) < 9.0e18 ? static_cast<long long>(minutes) : 0;
    if (whole >= 60)
        return FormatText(LoadStr(kIdHoursMinutes), {whole / 60, whole % 60});
    const double fraction = std::isfinite(minutes) ? minutes - std::floor(minutes) : 0.0;
    // For 1.5 minutes whole is 1 and the fraction 0.5, so 30 seconds.
    const int seconds = static_cast<int>(fraction * 60.0);
    if (whole != 0)
        return FormatText(LoadStr(kIdMinutesSeconds), {whole, seconds});
    return FormatText(LoadStr(kIdSeconds), {seconds});
}

std::string FormatCorrectionFactor(double factor)
{
    return FormatText(LoadStr(kIdCorrectionFactor), {factor});
}

} // namespace kx
