#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Dates and times of the VBScript interpreter. A date is a count of days
// since 30 December 1899, its fraction the time of day (for a day before
// then, the fraction still counts forward from midnight). Texts are in the
// program's only form, the English one of the C locale: month/day/year and
// a 12-hour clock.
namespace kx::KxScript::vbs {

struct DateParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The first and last years a date may lie in.
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;

// The day of a year, month and day; months and days past their ends carry
// into the next (month 13 is January of the next year, day 0 the last day
// of the month before). False outside the years a date may lie in.
bool DaySerial(std::int64_t year, std::int64_t month, std::int64_t day, double& serial);
// The time of day of hours, minutes and seconds, which may carry past a
// day either way.
double TimeSerial(double hour, double minute, double second);
// The parts of a date, rounded to the second.
DateParts PartsOf(double date);
// A date built from its day and its time of day (each signed as it comes).
double Combine(double day, double time);
// 1 Sunday .. 7 Saturday.
int WeekdayOf(double date);

// "m/d/yyyy", "h:mm:ss AM" or both, as the language shows a date.
std::string DateText(double date);
// A date or time text in the English forms ("12/31/2026", "2026-12-31",
// "Dec 31, 2026", "31 December 2026", "10:30", "10:30:15 PM", or a date
// then a time). False for anything else.
bool ParseDate(std::string_view text, double& date);

// "January" .. "December" and "Sunday" .. "Saturday", or their first three
// letters.
std::string MonthName(int month, bool abbreviate);
std::string WeekdayName(int weekday, bool abbreviate);

} // namespace kx::KxScript::vbs
