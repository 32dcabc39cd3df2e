/*
 * Turns calendar dates, clock times and their English texts into one double of days, and back. Two
 * integer conversions between a civil date and a day number carry the rest: DaySerial adds
 * carrying and the range check, and PartsOf splits a date into its fields for DateText. ParseDate
 * cuts a text into tokens, picks a date form by their kinds and digits, and leaves the remaining
 * tokens to ParseTime. Nothing is kept between calls, and the clock is read only for a date text
 * without a year.
 */
#include "wizard/script/vbs/VbsDate.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace kx::KxScript::vbs {

namespace {

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// The day of a date of the proleptic Gregorian calendar, 30 December 1899
// being day 0 (the well-known civil-from-days count and its inverse).
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    // January and February count as the last months of the year before, so a leap day falls at the
    // very end of the shifted year and moves no other month.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // The day within the shifted year: 1 March gives 0, 1 January gives (153 * 10 + 2) / 5 = 306,
    // and 29 February gives 337 + 28 = 365.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Days since 1 January 1970, which is day 25569 here.
    return era * 146097 + doe - 719468 + 25569;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    // Day 0 traced: z is 693899, era 4, doe 109511, yoe 299, doy 304 and mp 9, which gives day 30,
    // month 12 and year 1899.
    const std::int64_t z = days - 25569 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The terms take the leap days out before the division by 365; without them the last days of
    // an era would be counted into a later year.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

char Lower(char c)
{
    // std::tolower is undefined for a negative char, so the character goes through unsigned char
    // first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool SameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// The month a word names (its whole name or first three letters), or 0.
int MonthOfWord(std::string_view word)
{
    for (int m = 0; m < 12; ++m) {
        const std::string_view name = kMonths[m];
        if (SameWord(word, name) || SameWord(word, name.substr(0, 3)))
            return m + 1;
    }
    return 0;
}

// One run of digits or of letters. The digit count is kept beside the value because the date forms
// tell 2026 from 26 by their length.
struct Token {
    bool number = false;
    long value = 0;
    int digits = 0;
    std::string word;
    char separator = 0; // what follows it: '/', '-', ':', ',', '.', ' ' or 0
};

bool Tokenize(std::string_view text, std::vector<Token>& tokens)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            // A space is a weak separator: it is noted only if nothing else is, and a mark that
            // follows replaces it, so "12 / 31" reads as "12/31".
            if (!tokens.empty() && tokens.back().separator == 0)
                tokens.back().separator = ' ';
            ++i;
        } else if (c == '/' || c == '-' || c == ':' || c == ',' || c == '.') {
            // A mark needs a token before it and may not follow another mark, so "-5" and "12//31"
            // fail.
            if (tokens.empty() || (tokens.back().separator != 0 && tokens.back().separator != ' '))
                return false;
            tokens.back().separator = c;
            ++i;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            Token token;
            token.number = true;
            while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
                // Seven digits pass and the eighth fails, which keeps value far from the limits of
                // long.
                if (token.digits++ > 6)
                    return false;
                token.value = token.value * 10 + (text[i++] - '0');
            }
            tokens.push_back(token);
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            Token token;
            while (i < n && std::isalpha(static_cast<unsigned char>(text[i])))
                token.word.push_back(text[i++]);
            tokens.push_back(token);
        } else {
            return false;
        }
    }
    return !tokens.empty();
}

// A two-digit year: 0-29 this century's, 30-99 the last one's.
long FullYear(const Token& token)
{
    // The length decides and not the value: "29" is 2029 and "30" is 1930, but "0029" stays 29 and
    // is later refused by DaySerial.
    if (token.digits <= 2)
        return token.value < 30 ? 2000 + token.value : 1900 + token.value;
    return token.value;
}

// The time at tokens[at..]: h[:mm[:ss]] [AM|PM]; at least one colon or an
// AM/PM mark.
bool ParseTime(const std::vector<Token>& tokens, std::size_t at, double& time)
{
    long part[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = at;
    // Up to three numbers are taken while a colon or a point joins them; the first one without
    // such a mark ends the clock part.
    while (i < tokens.size() && tokens[i].number && count < 3) {
        part[count++] = tokens[i].value;
        const bool more = tokens[i].separator == ':' || tokens[i].separator == '.';
        ++i;
        if (!more)
            break;
    }
    if (count == 0)
        return false;
    bool marked = false;
    bool pm = false;
    if (i < tokens.size() && !tokens[i].number) {
        if (SameWord(tokens[i].word, "am") || SameWord(tokens[i].word, "a"))
            marked = true;
        else if (SameWord(tokens[i].word, "pm") || SameWord(tokens[i].word, "p"))
            marked = pm = true;
        else
            return false;
        ++i;
    }
    // Every token from at on must have been used, and a lone number such as "10" is a time only
    // with its AM or PM.
    if (i != tokens.size() || (count == 1 && !marked))
        return false;
    if (marked) {
        if (part[0] < 1 || part[0] > 12)
            return false;
        // Twelve wraps to 0 before the afternoon is added: 12 AM is hour 0, 12 PM is 12 and 3 PM
        // is 15.
        part[0] = part[0] % 12 + (pm ? 12 : 0);
    }
    if (part[0] > 23 || part[1] > 59 || part[2] > 59)
        return false;
    time = TimeSerial(part[0], part[1], part[2]);
    return true;
}

} // namespace

bool DaySerial(std::int64_t year, std::int64_t month, std::int64_t day, double& serial)
{
    if (std::llabs(year) > 100000 || std::llabs(month) > 1200000 || std::llabs(day) > 100000000)
        return false;
    // Months carry into years first, then days from the month's first.
    const std::int64_t months = year * 12 + (month - 1);
    // This rounds down for negative totals too. Month 0 of 2026 makes months 24311, so y is 2025
    // and m is 12, December of the year before.
    const std::int64_t y = months >= 0 ? months / 12 : (months - 11) / 12;
    const std::int64_t m = months - y * 12 + 1;
    const std::int64_t days = DaysFromCivil(y, m, 1) + (day - 1);
    int checkYear = 0;
    int checkMonth = 0;
    int checkDay = 0;
    CivilFromDays(days, checkYear, checkMonth, checkDay);
    // The range is judged after carrying, so odd parts may still name a good date: day -1 of
    // January 2026 is 30 December 2025. On failure serial is left as it was.
    if (checkYear < kFirstYear || checkYear > kLastYear)
        return false;
    serial = static_cast<double>(days);
    return true;
}

double TimeSerial(double hour, double minute, double second)
{
    return (hour * 3600 + minute * 60 + second) / 86400.0;
}

double Combine(double day, double time)
{
    // Before day 0 the time still counts forward: -1 and 6 hours is -1.25.
    return day < 0 ? day - time : day + time;
}

DateParts PartsOf(double date)
{
    // Cutting toward zero undoes Combine on both sides of day 0: -1.25 gives day -1 and a fraction
    // of 0.25, which is 6:00.
    double day = std::trunc(date);
    double seconds = std::round(std::fabs(date - day) * 86400.0);
    // Rounding may reach a full day, as 0.999999 is 86399.9 seconds, which would otherwise show as
    // hour 24.
    if (seconds >= 86400) {
        seconds -= 86400;
        day += date < 0 ? -1 : 1;
    }
    DateParts parts;
    CivilFromDays(static_cast<std::int64_t>(day), parts.year, parts.month, parts.day);
    const long s = static_cast<long>(seconds);
    parts.hour = static_cast<int>(s / 3600);
    parts.minute = static_cast<int>(s / 60 % 60);
    parts.second = static_cast<int>(s % 60);
    return parts;
}

int WeekdayOf(double date)
{
    // Day 0, 30 December 1899, was a Saturday.
    const std::int64_t day = static_cast<std::int64_t>(std::trunc(date));
    // The remainder is taken twice because it can be negative: day -7 gives -1, then 6, and so 7,
    // a Saturday like day 0.
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

std::string DateText(double date)
{
    const DateParts p = PartsOf(date);
    // Day 0 stands for a time alone, so its date is left out; day 0 at midnight still shows as
    // "12:00:00 AM" and not as an empty text.
    const bool hasDay = std::trunc(date) != 0;
    const bool hasTime = p.hour || p.minute || p.second;
    std::string text;
    if (hasDay)
        text = std::to_string(p.month) + "/" + std::to_string(p.day) + "/" + std::to_string(p.year);
    if (hasTime || !hasDay) {
        char clock[32];
        std::snprintf(clock, sizeof clock, "%d:%02d:%02d %s", p.hour % 12 == 0 ? 12 : p.hour % 12, p.minute,
                      p.second, p.hour < 12 ? "AM" : "PM");
        text += (text.empty() ? "" : " ") + std::string(clock);
    }
    return text;
}

bool ParseDate(std::string_view text, double& date)
{
    std::vector<Token> tokens;
    if (!Tokenize(text, tokens))
        return false;
    double time = 0;
    // A time alone.
    const bool marked = tokens.size() == 2 && !tokens[1].number &&
                        (SameWord(tokens[1].word, "am") || SameWord(tokens[1].word, "pm"));
    if (tokens[0].number && (tokens[0].separator == ':' || marked)) {
        if (!ParseTime(tokens, 0, time))
            return false;
        date = time;
        return true;
    }
    long year = 0;
    long month = 0;
    long day = 0;
    std::size_t used = 0;
    // Tests the kind of a token that may not exist, so the forms below can ask past the end of a
    // short text.
    const auto is = [&](std::size_t i, bool number) { return i < tokens.size() && tokens[i].number == number; };
    // This form must be tried before the next one, which takes the same three numbers and would
    // read 2026 as a month.
    if (is(0, true) && is(1, true) && is(2, true) && tokens[0].digits == 4) {
        year = tokens[0].value; // 2026-12-31
        month = tokens[1].value;
        day = tokens[2].value;
        used = 3;
    } else if (is(0, true) && is(1, true) && is(2, true)) {
        month = tokens[0].value; // 12/31/2026
        day = tokens[1].value;
        year = FullYear(tokens[2]);
        used = 3;
    } else if (is(0, true) && is(1, true) && tokens[1].separator != ':' && tokens[0].separator != ' ') {
        month = tokens[0].value; // 12/31: this year
        day = tokens[1].value;
        used = 2;
    } else if (is(0, false) && MonthOfWord(tokens[0].word) && is(1, true) && is(2, true)) {
        month = MonthOfWord(tokens[0].word); // Dec 31, 2026
        day = tokens[1].value;
        year = FullYear(tokens[2]);
        used = 3;
    } else if (is(0, true) && is(1, false) && MonthOfWord(tokens[1].word) && is(2, true)) {
        day = tokens[0].value; // 31 December 2026
        month = MonthOfWord(tokens[1].word);
        year = FullYear(tokens[2]);
        used = 3;
    } else {
        return false;
    }
    if (used == 2) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        year = local.tm_year + 1900;
    }
    // DaySerial would carry month 13 into the next year, so a month or day out of range must be
    // refused here.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    double serial = 0;
    if (!DaySerial(year, month, day, serial))
        return false;
    // A day past its month's end is no date.
    if (PartsOf(serial).day != day)
        return false;
    // Whatever follows the date must be one whole time; date is not written before that is known.
    if (used < tokens.size() && !ParseTime(tokens, used, time))
        return false;
    date = Combine(serial, time);
    return true;
}

std::string MonthName(int month, bool abbreviate)
{
    // The table is indexed without a check, so month must be 1 to 12.
    const std::string name = kMonths[static_cast<std::size_t>(month - 1)];
    return abbreviate ? name.substr(0, 3) : name;
}

std::string WeekdayName(int weekday, bool abbreviate)
{
    // Counts as WeekdayOf does, 1 being Sunday; other numbers than 1 to 7 lie outside the table.
    const std::string name = kWeekdays[static_cast<std::size_t>(weekday - 1)];
    return abbreviate ? name.substr(0, 3) : name;
}

} // namespace kx::KxScript::vbs
