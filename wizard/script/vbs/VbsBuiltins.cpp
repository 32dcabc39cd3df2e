/*
 * The built-in functions and constants of the VBScript interpreter, found by lower-case name.
 * CallBuiltin looks a name up in Table, checks the argument count and calls the entry, which
 * converts its arguments, mostly through DefaultValue first, and returns a Value or leaves through
 * Raise. Text functions that count positions work on UTF-16 units and convert back at the end. The
 * random generator is the one state that changes between calls, and each thread has its own.
 */
#include "wizard/script/vbs/VbsBuiltins.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "common/UserInterface.h"
#include "wizard/script/vbs/VbsDate.h"
#include "wizard/script/vbs/VbsInterpreter.h"

namespace kx::KxScript::vbs {

// Covers A-Z and the accented capitals 0xC0-0xDE, which stand 32 below their small letters: 0xC4
// becomes 0xE4. 0xD7 is the multiplication sign and stays. One unit gives one unit, which Folded
// depends on.
char16_t LowerUnit(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? static_cast<char16_t>(c + 32) : c;
}

// The reverse of LowerUnit, leaving out the division sign 0xF7. 0xDF and 0xFF have no capital in
// this range and stay as they are.
char16_t UpperUnit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? static_cast<char16_t>(c - 32) : c;
}

namespace {

using Args = std::vector<Value>;
using Function = std::function<Value(Interpreter&, Args&)>;

// One table entry. CallBuiltin checks both bounds, inclusive, before the call, so an entry may
// read its first minArgs arguments unchecked but must test args.size() for the optional ones.
struct Builtin {
    std::size_t minArgs;
    std::size_t maxArgs;
    Function call;
};

// Long, Number and Text pass the argument through DefaultValue before converting it, so an object
// argument stands for its default value.
std::int32_t Long(Interpreter& in, const Value& v)
{
    return ToLong(in.DefaultValue(v));
}

double Number(Interpreter& in, const Value& v)
{
    return ToDouble(in.DefaultValue(v));
}

std::string Text(Interpreter& in, const Value& v)
{
    return ToString(in.DefaultValue(v));
}

// A walk over the elements of a large array is a statement's worth of
// work every so many: held to the budget and to Stop.
void CountElement(Interpreter& in, std::size_t index)
{
    // With 4096 the indexes 4095, 8191 and so on count as work; an array of fewer than 4096
    // elements adds none here.
    constexpr std::size_t kElementsPerStep = 4096;
    if (index % kElementsPerStep == kElementsPerStep - 1)
        in.CountWork();
}

std::u16string Units(Interpreter& in, const Value& v)
{
    return ToUtf16(Text(in, v));
}

Value Units(std::u16string_view units)
{
    return Value::String(FromUtf16(units));
}

// A count of characters: a negative one is an invalid argument.
std::size_t Count(Interpreter& in, const Value& v)
{
    // Checked while still signed, since a negative number cast to size_t would become a huge
    // length.
    const std::int32_t n = Long(in, v);
    if (n < 0)
        Raise(kErrInvalidCall);
    return static_cast<std::size_t>(n);
}

// The length does not change, so a position found in the folded text also holds in the original.
// InStr, Replace and Split rely on this.
std::u16string Folded(std::u16string text, bool textCompare)
{
    if (textCompare)
        for (char16_t& c : text)
            c = LowerUnit(c);
    return text;
}

// Just the value 1 asks for a comparison without case; a missing or Empty argument, or another
// number, compares unit by unit.
bool TextCompare(Interpreter& in, const Args& args, std::size_t at)
{
    return args.size() > at && !args[at].IsEmpty() && Long(in, args[at]) == 1;
}

// Looks at the first count arguments at most, and at fewer when fewer were passed.
bool AnyNull(const Args& args, std::size_t count)
{
    for (std::size_t i = 0; i < count && i < args.size(); ++i)
        if (args[i].IsNull())
            return true;
    return false;
}

// Keeps the kind of a number for Int, Fix, Abs: a text becomes a Double.
Value SameKind(const Value& v, double x)
{
    if (v.vt == VT_BSTR)
        return Value::Double(x);
    // Empty and Boolean have no numeric kind of their own to keep, so they ask for an Integer.
    return OfNumericKind(x, v.vt == VT_EMPTY || v.vt == VT_BOOL ? VARTYPE(VT_I2) : v.vt);
}

// Rounds half to even, so 2.5 gives 2 and 3.5 gives 4. With places the value is scaled up, rounded
// and scaled back: 1.25 to one place goes 12.5, 12, 1.2.
Value RoundValue(Interpreter& in, Args& a)
{
    const Value v = in.DefaultValue(a[0]);
    if (v.IsNull())
        return Value::Null();
    const std::int32_t places = a.size() > 1 ? Long(in, a[1]) : 0;
    if (places < 0)
        Raise(kErrInvalidCall);
    const double x = ToDouble(v);
    // Kinds other than these four go back in their own kind with the value as it is; the four come
    // back as a Double.
    if (v.vt != VT_R8 && v.vt != VT_BSTR && v.vt != VT_R4 && v.vt != kVtCurrency)
        return SameKind(v, x);
    if (places == 0)
        return Value::Double(RoundHalfEven(x));
    // 10^22 is the largest power of ten a double holds exactly, so a larger places is treated as
    // 22.
    const double scale = std::pow(10.0, std::min(places, 22));
    const double scaled = x * scale;
    // The scaling overflowed, as for 1e300 with 22 places. A number that large has no decimals to
    // round.
    if (!std::isfinite(scaled))
        return Value::Double(x);
    return Value::Double(RoundHalfEven(scaled) / scale);
}

// Writes a number in base 2^bits, 4 for Hex and 3 for Oct. Negative numbers show their two's
// complement, so -1 gives FFFF as an Integer and FFFFFFFF as a Long.
std::string Radix(Interpreter& in, const Value& arg, int bits)
{
    const Value v = in.DefaultValue(arg);
    // An Integer shows its 16 bits, anything else the 32 of a Long.
    std::uint32_t n = v.vt == VT_I2 || v.vt == VT_BOOL || v.vt == VT_EMPTY
                          ? static_cast<std::uint16_t>(static_cast<std::int16_t>(v.n))
                          : static_cast<std::uint32_t>(ToLong(v));
    std::string text;
    const unsigned mask = (1u << bits) - 1;
    // The lowest digit comes first, so each one goes in at the front. The loop runs at least once,
    // which makes zero read "0" and not an empty text.
    do {
        text.insert(text.begin(), "0123456789ABCDEF"[n & mask]);
        n >>= bits;
    } while (n);
    return text;
}

// The VB-style generator: documented 24-bit linear congruence.
struct RandomState {
    std::uint32_t seed = 0x50000;
    double last = 0;
};
// Interpreters that run on the same thread share this state and so draw from one sequence.
RandomState& Random()
{
    static thread_local RandomState state;
    return state;
}

// Mode 0 repeats the last number (0 before the first draw), a negative mode seeds from the
// argument and then draws, a positive mode draws the next. From the starting seed 0x50000 the
// first draw steps to 11837123 and returns about 0.7055475.
double NextRandom(std::int32_t mode, double argument)
{
    RandomState& state = Random();
    if (mode == 0)
        return state.last;
    if (mode < 0) {
        // A negative argument gives the same number for the same argument.
        float f = static_cast<float>(argument);
        // The seed comes from the bit pattern of the argument as a Single, so two arguments that
        // round to the same Single give the same number.
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof f);
        std::memcpy(&bits, &f, sizeof bits);
        state.seed = (bits + (bits >> 24)) & 0xFFFFFF;
    }
    // The product may wrap at 32 bits without harm, because just the low 24 bits are kept.
    state.seed = (state.seed * 1140671485u + 12820163u) & 0xFFFFFF;
    // Dividing by 2^24 keeps the result at 0 or above and below 1.
    state.last = state.seed / 16777216.0;
    return state.last;
}

// Makes a one-dimensional array from a list. MakeArray takes upper bounds and not counts, so three
// values ask for 2 and an empty list asks for -1.
Value MakeList(std::vector<Value> values)
{
    auto array = MakeArray({static_cast<std::int32_t>(values.size()) - 1});
    for (std::size_t i = 0; i < values.size(); ++i)
        array->data[i] = std::move(values[i]);
    return Value::OfArray(std::move(array));
}

// The reference points into the array the argument holds, so it must not outlive that argument.
const Array& ArrayArgument(const Value& v)
{
    if (!v.IsArray())
        Raise(kErrTypeMismatch);
    return *v.array;
}

std::string TypeNameOf(const Value& v)
{
    switch (v.vt) {
    case VT_EMPTY:
        return "Empty";
    case VT_NULL:
        return "Null";
    case VT_BOOL:
        return "Boolean";
    case VT_I2:
        return "Integer";
    case VT_I4:
        return "Long";
    case VT_R8:
        return "Double";
    case VT_UI1:
        return "Byte";
    case VT_R4:
        return "Single";
    case kVtCurrency:
        return "Currency";
    case kVtDate:
        return "Date";
    case VT_BSTR:
        return "String";
    case VT_DISPATCH:
        // The interpreter's own objects name their type themselves and are asked first; other
        // objects are told apart just by whether the pointer is null.
        if (const ScriptObject* own = AsScriptObject(v))
            return own->TypeName();
        return v.object.get() ? "Object" : "Nothing";
    default:
        return "Variant()";
    }
}

// Local time, with the fraction of the second that tm_sec lacks. Both come from one reading of the
// clock, so the fraction belongs to that second.
double SecondsSinceMidnight()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const double fraction =
        std::chrono::duration<double>(now.time_since_epoch()).count() - static_cast<double>(t);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}


// ----------------------------------------------------------------- dates

// A date argument: a date, a date text or a number of days.
double DateArgument(Interpreter& in, const Value& v)
{
    return ToDate(in.DefaultValue(v));
}

// A date given as days and a forward time of day, as one line of time
// that arithmetic can move along, and back.
double Linear(double date)
{
    // In a date before day zero the time still runs forward: -1.25 is day -1 at 6:00. Here it
    // becomes -0.75, so adding and comparing work across zero.
    const double day = std::trunc(date);
    return day + std::fabs(date - day);
}

Value FromLinear(double x)
{
    // floor and not trunc, to undo Linear: -0.75 gives day -1 and the time 0.25.
    const double day = std::floor(x);
    return Value::Date(Combine(day, x - day));
}

// Day and time are taken from one clock reading, so a call at midnight cannot pair the old day
// with the new time. tm counts years from 1900 and months from 0.
Value Today(bool withTime)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    double day = 0;
    DaySerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, day);
    return Value::Date(withTime ? Combine(day, TimeSerial(local.tm_hour, local.tm_min, local.tm_sec)) : day);
}

Value TimeOfDay()
{
    // Drops the fraction of a second, so Time gives whole seconds; noon is 43200 / 86400 = 0.5.
    const double seconds = std::floor(SecondsSinceMidnight());
    return Value::Date(seconds / 86400.0);
}

// A part of a date argument; Null gives Null.
template <class Part>
Value DatePartOf(Interpreter& in, const Value& arg, Part part)
{
    // The part function gets both the split date and the serial number; Weekday uses the number,
    // the other callers use the split parts.
    const Value v = in.DefaultValue(arg);
    if (v.IsNull())
        return v;
    return Value::Integer(part(PartsOf(ToDate(v)), ToDate(v)));
}

// The first day of the week an argument names: 0 (the system's) is Sunday.
int FirstDayOfWeek(Interpreter& in, const Args& a, std::size_t at)
{
    // A missing or Empty argument gives Sunday, the same as 0.
    if (a.size() <= at || a[at].IsEmpty())
        return 1;
    const std::int32_t first = Long(in, a[at]);
    if (first < 0 || first > 7)
        Raise(kErrInvalidCall);
    return first == 0 ? 1 : first;
}

int WeekdayFrom(double date, int first)
{
    // Adding 7 keeps the remainder from going negative. Sunday is 1, so with Monday (2) as the
    // first day it comes to (1 - 2 + 7) % 7 + 1 = 7.
    return (WeekdayOf(date) - first + 7) % 7 + 1;
}

// Returns the interval in lower case and raises for a name not in the set. The if chains of the
// callers depend on this: their last else stands for the intervals they do not name.
std::string Interval(Interpreter& in, const Value& v)
{
    std::string interval = Text(in, v);
    for (char& c : interval)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::set<std::string> known = {"yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s"};
    if (!known.count(interval))
        Raise(kErrInvalidCall);
    return interval;
}

// A year of DateSerial: 0-29 this century's, 30-99 the last one's.
std::int64_t SerialYear(std::int32_t year)
{
    if (year >= 0 && year < 30)
        return 2000 + year;
    if (year >= 30 && year < 100)
        return 1900 + year;
    // 100 and above, and negative years, pass through as given.
    return year;
}

// Moves a date by whole months and keeps its time of day. One month after 31 January 2023 is 28
// February 2023. The month number handed to DaySerial may lie outside 1 to 12.
Value AddMonths(double date, std::int64_t months)
{
    const DateParts p = PartsOf(date);
    double day = 0;
    // The day stays, cut to the new month's last.
    if (!DaySerial(p.year, p.month + months, 1, day))
        Raise(kErrInvalidCall);
    // From the first of a month, 31 days on is in the next month; going back by that date's day
    // number lands on the last day. 1 February 2023 plus 31 is 4 March, less 4 is 28 February.
    const int last = PartsOf(day + 31 - PartsOf(day + 31).day).day;
    double target = 0;
    DaySerial(p.year, p.month + months, std::min(p.day, last), target);
    // The fraction is taken without its sign, since the time runs forward in negative dates too.
    return Value::Date(Combine(target, std::fabs(date - std::trunc(date))));
}

// Years, quarters and months go through AddMonths, because their length varies; the other
// intervals become a number of days added on the linear scale.
Value DateAdd(Interpreter& in, Args& a)
{
    const std::string interval = Interval(in, a[0]);
    // Parts of an interval are dropped, so 1.9 months adds one month.
    const double number = std::trunc(Number(in, a[1]));
    const Value v = in.DefaultValue(a[2]);
    if (v.IsNull())
        return v;
    const double date = ToDate(v);
    // Written as a negated comparison so that NaN is refused too. The limit also keeps the cast
    // below, and the count times 12, inside 64 bits.
    if (!(std::fabs(number) < 1e10))
        Raise(kErrInvalidCall);
    const auto n = static_cast<std::int64_t>(number);
    if (interval == "yyyy")
        return AddMonths(date, n * 12);
    if (interval == "q")
        return AddMonths(date, n * 3);
    if (interval == "m")
        return AddMonths(date, n);
    // Zero means the interval is not a time unit. 36 with "h" gives 36 * 3600 / 86400 = 1.5 days,
    // "ww" counts sevens, and "y", "d" and "w" each add single days.
    const double seconds = interval == "h" ? 3600 : interval == "n" ? 60 : interval == "s" ? 1 : 0;
    const double days = seconds ? number * seconds / 86400 : interval == "ww" ? number * 7 : number;
    return FromLinear(Linear(date) + days);
}

// The whole count of a unit between two times: the boundaries passed.
std::int64_t Boundaries(double from, double to, double unitSeconds)
{
    // Numbers the units from day zero. Rounding to whole seconds first keeps a time such as 11:00,
    // stored a hair too low, from falling into the hour before. From 10:59:59 to 11:00:00 the hour
    // mark goes from 10 to 11, so one hour is counted.
    const auto mark = [&](double date) {
        return static_cast<std::int64_t>(std::floor(std::round(Linear(date) * 86400.0) / unitSeconds));
    };
    return mark(to) - mark(from);
}

// Counts from the first date to the second, so the result is negative when the second is earlier.
// Null in either date gives Null.
Value DateDiff(Interpreter& in, Args& a)
{
    const std::string interval = Interval(in, a[0]);
    const Value from = in.DefaultValue(a[1]);
    const Value to = in.DefaultValue(a[2]);
    if (from.IsNull() || to.IsNull())
        return Value::Null();
    const double d1 = ToDate(from);
    const double d2 = ToDate(to);
    const DateParts p1 = PartsOf(d1);
    const DateParts p2 = PartsOf(d2);
    std::int64_t result = 0;
    // Years, quarters and months compare calendar numbers and not elapsed time: 31 December to 1
    // January is one year, one quarter and one month.
    if (interval == "yyyy")
        result = p2.year - p1.year;
    else if (interval == "q")
        result = (p2.year * 4 + (p2.month - 1) / 3) - (p1.year * 4 + (p1.month - 1) / 3);
    else if (interval == "m")
        result = (p2.year * 12 + p2.month) - (p1.year * 12 + p1.month);
    else if (interval == "y" || interval == "d")
        result = Boundaries(d1, d2, 86400);
    else if (interval == "w")
        result = Boundaries(d1, d2, 86400) / 7;
    else if (interval == "ww") {
        // "ww" counts the week starts passed, while "w" above counts full spans of seven days.
        // From a Saturday to the next day, with weeks starting on Sunday, "ww" gives 1 and "w"
        // gives 0.
        const int first = FirstDayOfWeek(in, a, 3);
        const auto weekStart = [&](double date) {
            // Goes back to the first day of the date's week: a Tuesday, with Monday first, is
            // weekday 2 and goes back one day.
            return std::floor(Linear(date)) - (WeekdayFrom(date, first) - 1);
        };
        // Two week starts lie a multiple of seven days apart, so the division leaves no remainder.
        result = static_cast<std::int64_t>(weekStart(d2) - weekStart(d1)) / 7;
    } else
        result = Boundaries(d1, d2, interval == "h" ? 3600 : interval == "n" ? 60 : 1);
    return NarrowestWhole(static_cast<double>(result), VT_I4);
}

// 1 January is day 1. Taking the floor on the linear scale drops the time of day, also for dates
// before day zero.
int DayOfYear(const DateParts& p, double date)
{
    double first = 0;
    DaySerial(p.year, 1, 1, first);
    return static_cast<int>(std::floor(Linear(date)) - first) + 1;
}

Value DatePart(Interpreter& in, Args& a)
{
    const std::string interval = Interval(in, a[0]);
    const Value v = in.DefaultValue(a[1]);
    if (v.IsNull())
        return v;
    const double date = ToDate(v);
    const DateParts p = PartsOf(date);
    // Read for each interval, so an invalid first day raises even where the interval makes no use
    // of it.
    const int first = FirstDayOfWeek(in, a, 2);
    int part = 0;
    if (interval == "yyyy")
        part = p.year;
    else if (interval == "q")
        part = (p.month - 1) / 3 + 1;
    else if (interval == "m")
        part = p.month;
    else if (interval == "y")
        part = DayOfYear(p, date);
    else if (interval == "d")
        part = p.day;
    else if (interval == "w")
        part = WeekdayFrom(date, first);
    else if (interval == "ww") {
        // The week holding 1 January is the first.
        double january = 0;
        DaySerial(p.year, 1, 1, january);
        // Counts the days of the first week that fall before 1 January as well. If the year starts
        // on a Wednesday and weeks on Sunday, 4 January gives (3 + 3) / 7 + 1 = 1 and 5 January
        // gives (4 + 3) / 7 + 1 = 2.
        part = (DayOfYear(p, date) - 1 + WeekdayFrom(january, first) - 1) / 7 + 1;
    } else if (interval == "h")
        part = p.hour;
    else if (interval == "n")
        part = p.minute;
    else
        part = p.second;
    return Value::Integer(part);
}

// The format numbers 0 to 4 are the values of vbGeneralDate to vbShortTime in BuiltinConstant. A
// missing or Empty format is 0, and Null as the date gives Null.
Value FormatDateTime(Interpreter& in, Args& a)
{
    const Value v = in.DefaultValue(a[0]);
    if (v.IsNull())
        return v;
    const double date = ToDate(v);
    const std::int32_t format = a.size() > 1 && !a[1].IsEmpty() ? Long(in, a[1]) : 0;
    const DateParts p = PartsOf(date);
    char text[64];
    switch (format) {
    case 0:
        return Value::String(DateText(date));
    case 1:
        std::snprintf(text, sizeof text, "%s, %s %d, %d", WeekdayName(WeekdayOf(date), false).c_str(),
                      MonthName(p.month, false).c_str(), p.day, p.year);
        return Value::String(text);
    case 2:
        std::snprintf(text, sizeof text, "%d/%d/%d", p.month, p.day, p.year);
        return Value::String(text);
    case 3:
        // Only the time of day is handed on, with the day taken out.
        return Value::String(DateText(std::fabs(date - std::trunc(date))));
    case 4:
        std::snprintf(text, sizeof text, "%02d:%02d", p.hour, p.minute);
        return Value::String(text);
    default:
        // Raise must not return here, since the function has no value left to give.
        Raise(kErrInvalidCall);
    }
}

// -------------------------------------------------------- number texts

// The digits of |x| rounded half away from zero to places decimals, read
// from its 15 significant digits so that 1.005 rounds as written.
std::string FixedDigits(double x, int places)
{
    // 14 decimals after the leading digit make 15 significant digits. 1.005 to two places becomes
    // 100500000000000; three digits are kept, the next is 5, and 100 goes up to 101, so the result
    // is 1.01.
    char scientific[64];
    std::snprintf(scientific, sizeof scientific, "%.14e", std::fabs(x));
    // d.dddddddddddddde[+-]xx
    std::string digits;
    for (const char* c = scientific; *c && *c != 'e'; ++c)
        if (*c != '.')
            digits.push_back(*c);
    int exponent = std::atoi(std::strchr(scientific, 'e') + 1);
    // digits[0] stands at 10^exponent; keep those down to 10^-places.
    if (exponent < -places - 1) {
        digits = "0";
        exponent = 0;
    }
    int integerDigits = exponent + 1;
    // A number below 1 gets zeros in front so that one integer digit exists: 0.05 has exponent -2,
    // takes two zeros and reads 005.
    if (integerDigits <= 0) {
        digits.insert(0, static_cast<std::size_t>(-integerDigits + 1), '0');
        integerDigits = 1;
    }
    const std::size_t keep = static_cast<std::size_t>(integerDigits + places);
    // The digit after the last kept one must exist, as it decides the rounding; large numbers and
    // many places run past the 15 digits and are filled with zeros.
    if (digits.size() < keep + 1)
        digits.append(keep + 1 - digits.size(), '0');
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
        // Carries through the nines. 9.995 to two places keeps 999, turns it into 000 and, with no
        // digit left to raise, puts a 1 in front: 1000 with two integer digits, so 10.00.
        std::size_t i = keep;
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            ++integerDigits;
        } else {
            ++digits[i - 1];
        }
    }
    std::string whole = digits.substr(0, static_cast<std::size_t>(integerDigits));
    // Removes zeros in front of the integer part but leaves one when there is nothing else.
    const std::size_t nonZero = whole.find_first_not_of('0');
    whole = nonZero == std::string::npos ? "0" : whole.substr(nonZero);
    const std::string fraction = digits.substr(static_cast<std::size_t>(integerDigits));
    return places > 0 ? whole + "." + fraction : whole;
}

// A tristate argument (-1 true, 0 false, -2 the default).
bool Tristate(Interpreter& in, const Args& a, std::size_t at, bool fallback)
{
    if (a.size() <= at || a[at].IsEmpty())
        return fallback;
    const std::int32_t value = Long(in, a[at]);
    // Numbers other than 0 and -2 count as true, not just -1.
    return value == -2 ? fallback : value != 0;
}

// FormatNumber and its kin: digits after the point (-1: 2), leading zero,
// parentheses for negatives, groups of thousands; arguments from first on.
std::string FormattedNumber(Interpreter& in, Args& a, double x, const std::string& prefix,
                            const std::string& suffix)
{
    // A percentage of a Double near its limit has no digits to show.
    if (!std::isfinite(x))
        Raise(kErrOverflow);
    // A missing or Empty argument acts like -1, which becomes two places below.
    const std::int32_t places = a.size() > 1 && !a[1].IsEmpty() ? Long(in, a[1]) : -1;
    if (places < -1 || places > 255)
        Raise(kErrInvalidCall);
    const bool leadingZero = Tristate(in, a, 2, true);
    const bool parentheses = Tristate(in, a, 3, false);
    const bool group = Tristate(in, a, 4, true);
    // FixedDigits works without the sign; it is added at the end, once the rounded digits are
    // known.
    std::string digits = FixedDigits(x, places == -1 ? 2 : places);
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : digits.substr(point);
    // Works from the right, so an insertion does not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567. Stopping at three digits avoids a comma in front.
    if (group)
        for (std::size_t at = whole.size(); at > 3; at -= 3)
            whole.insert(at - 3, ",");
    // The zero is dropped just when a fraction follows; otherwise 0 with no places would give an
    // empty text.
    if (whole == "0" && !leadingZero && !fraction.empty())
        whole.clear();
    // A number that rounds to zero shows no sign: -0.001 to two places is 0.00.
    const bool negative = x < 0 && digits.find_first_not_of("0.") != std::string::npos;
    const std::string body = prefix + whole + fraction + suffix;
    if (!negative)
        return body;
    // The sign or the parentheses enclose prefix and suffix as well, so -5 as currency reads
    // -$5.00 or ($5.00).
    return parentheses ? "(" + body + ")" : "-" + body;
}

// Shared by FormatNumber, FormatCurrency and FormatPercent. The scale is applied before rounding,
// so 0.256 as a percentage becomes 25.6 and then 25.60%.
Value FormatWith(Interpreter& in, Args& a, double scale, const std::string& prefix, const std::string& suffix)
{
    const Value v = in.DefaultValue(a[0]);
    if (v.IsNull())
        return v;
    return Value::String(FormattedNumber(in, a, ToDouble(v) * scale, prefix, suffix));
}

std::size_t Find(const std::u16string& text, const std::u16string& what, std::size_t from)
{
    return text.find(what, from);
}

// The functions by lower-case name, each with its least and greatest argument count. Built at the
// first use and not changed later. A new entry needs a lower-case key and must check optional
// arguments by a.size().
const std::map<std::string, Builtin>& Table()
{
    static const std::map<std::string, Builtin> table = {
        // Conversions.
        {"cbool", {1, 1, [](Interpreter& in, Args& a) { return Value::Bool(ToBool(in.DefaultValue(a[0]))); }}},
        {"cint", {1, 1, [](Interpreter& in, Args& a) { return Value::Integer(ToInteger(in.DefaultValue(a[0]))); }}},
        {"clng", {1, 1, [](Interpreter& in, Args& a) { return Value::Long(Long(in, a[0])); }}},
        {"cdbl", {1, 1, [](Interpreter& in, Args& a) { return Value::Double(Number(in, a[0])); }}},
        {"cstr", {1, 1, [](Interpreter& in, Args& a) { return Value::String(Text(in, a[0])); }}},
        {"csng", {1, 1, [](Interpreter& in, Args& a) { return Value::Single(Number(in, a[0])); }}},
        {"cbyte", {1, 1, [](Interpreter& in, Args& a) {
             // Rounded before the range check, so 255.4 passes as 255 while 255.5 becomes 256 and
             // overflows. The negated test also refuses NaN.
             const double x = RoundHalfEven(Number(in, a[0]));
             if (!(x >= 0 && x <= 255))
                 Raise(kErrOverflow);
             return Value::Byte(static_cast<std::int32_t>(x));
         }}},
        {"ccur", {1, 1, [](Interpreter& in, Args& a) { return Value::Currency(Number(in, a[0])); }}},
        {"cdate", {1, 1, [](Interpreter& in, Args& a) { return Value::Date(DateArgument(in, a[0])); }}},
        {"isdate", {1, 1, [](Interpreter& in, Args& a) {
             // A date or a text that parses as one gives True; a plain number gives False,
             // although CDate would take it. The parsed date is not used.
             const Value v = in.DefaultValue(a[0]);
             double date = 0;
             return Value::Bool(v.IsDate() || (v.IsString() && ParseDate(v.s, date)));
         }}},
        // Dates and times.
        {"now", {0, 0, [](Interpreter&, Args&) { return Today(true); }}},
        {"date", {0, 0, [](Interpreter&, Args&) { return Today(false); }}},
        {"time", {0, 0, [](Interpreter&, Args&) { return TimeOfDay(); }}},
        {"year", {1, 1, [](Interpreter& in, Args& a) {
             return DatePartOf(in, a[0], [](const DateParts& p, double) { return p.year; });
         }}},
        {"month", {1, 1, [](Interpreter& in, Args& a) {
             return DatePartOf(in, a[0], [](const DateParts& p, double) { return p.month; });
         }}},
        {"day", {1, 1, [](Interpreter& in, Args& a) {
             return DatePartOf(in, a[0], [](const DateParts& p, double) { return p.day; });
         }}},
        {"hour", {1, 1, [](Interpreter& in, Args& a) {
             return DatePartOf(in, a[0], [](const DateParts& p, double) { return p.hour; });
         }}},
        {"minute", {1, 1, [](Interpreter& in, Args& a) {
             return DatePartOf(in, a[0], [](const DateParts& p, double) { return p.minute; });
         }}},
        {"second", {1, 1, [](Interpreter& in, Args& a) {
             return DatePartOf(in, a[0], [](const DateParts& p, double) { return p.second; });
         }}},
        {"weekday", {1, 2, [](Interpreter& in, Args& a) {
             // Read before the date, so an invalid first day raises even when the date is Null.
             const int first = FirstDayOfWeek(in, a, 1);
             return DatePartOf(in, a[0], [first](const DateParts&, double d) { return WeekdayFrom(d, first); });
         }}},
        {"weekdayname", {1, 3, [](Interpreter& in, Args& a) {
             const std::int32_t day = Long(in, a[0]);
             if (day < 1 || day > 7)
                 Raise(kErrInvalidCall);
             const bool abbreviate = a.size() > 1 && !a[1].IsEmpty() && ToBool(in.DefaultValue(a[1]));
             const int first = FirstDayOfWeek(in, a, 2);
             // The day counts from the chosen first day, while WeekdayName counts from Sunday: day
             // 1 with Monday (2) first gives (1 - 1 + 2 - 1) % 7 + 1 = 2, Monday.
             return Value::String(WeekdayName((day - 1 + first - 1) % 7 + 1, abbreviate));
         }}},
        {"monthname", {1, 2, [](Interpreter& in, Args& a) {
             const std::int32_t month = Long(in, a[0]);
             if (month < 1 || month > 12)
                 Raise(kErrInvalidCall);
             const bool abbreviate = a.size() > 1 && !a[1].IsEmpty() && ToBool(in.DefaultValue(a[1]));
             return Value::String(MonthName(month, abbreviate));
         }}},
        {"dateserial", {3, 3, [](Interpreter& in, Args& a) {
             double day = 0;
             // Month and day are handed on unchecked; what DaySerial refuses becomes an invalid
             // call.
             if (!DaySerial(SerialYear(Long(in, a[0])), Long(in, a[1]), Long(in, a[2]), day))
                 Raise(kErrInvalidCall);
             return Value::Date(day);
         }}},
        {"timeserial", {3, 3, [](Interpreter& in, Args& a) {
             // The time of day it comes to, whatever day that is.
             const double time = TimeSerial(Long(in, a[0]), Long(in, a[1]), Long(in, a[2]));
             // floor also brings a negative sum into the day: one hour before midnight comes out
             // as 23:00.
             return Value::Date(time - std::floor(time));
         }}},
        {"datevalue", {1, 1, [](Interpreter& in, Args& a) {
             const Value v = in.DefaultValue(a[0]);
             // trunc and not floor, because the day of -1.25 is -1 and its fraction is the time.
             return v.IsNull() ? v : Value::Date(std::trunc(ToDate(v)));
         }}},
        {"timevalue", {1, 1, [](Interpreter& in, Args& a) {
             const Value v = in.DefaultValue(a[0]);
             if (v.IsNull())
                 return v;
             const double date = ToDate(v);
             // The time counts forward from the day in negative dates too, so -1.25 gives 0.25,
             // which is 6:00.
             return Value::Date(std::fabs(date - std::trunc(date)));
         }}},
        {"dateadd", {3, 3, DateAdd}},
        {"datediff", {3, 5, DateDiff}},
        {"datepart", {2, 4, DatePart}},
        {"formatdatetime", {1, 2, FormatDateTime}},
        // Number texts.
        {"formatnumber", {1, 5, [](Interpreter& in, Args& a) { return FormatWith(in, a, 1, "", ""); }}},
        {"formatcurrency", {1, 5, [](Interpreter& in, Args& a) { return FormatWith(in, a, 1, "$", ""); }}},
        {"formatpercent", {1, 5, [](Interpreter& in, Args& a) { return FormatWith(in, a, 100, "", "%"); }}},

        // Arithmetic.
        {"int", {1, 1, [](Interpreter& in, Args& a) {
             const Value v = in.DefaultValue(a[0]);
             // Int rounds down, so -2.5 gives -3; Fix below cuts toward zero and gives -2. Both
             // keep the kind of the number, except that a text becomes a Double.
             return v.IsNull() ? v : SameKind(v, std::floor(ToDouble(v)));
         }}},
        {"fix", {1, 1, [](Interpreter& in, Args& a) {
             const Value v = in.DefaultValue(a[0]);
             return v.IsNull() ? v : SameKind(v, std::trunc(ToDouble(v)));
         }}},
        {"round", {1, 2, RoundValue}},
        {"abs", {1, 1, [](Interpreter& in, Args& a) {
             const Value v = in.DefaultValue(a[0]);
             return v.IsNull() ? v : SameKind(v, std::fabs(ToDouble(v)));
         }}},
        {"sgn", {1, 1, [](Interpreter& in, Args& a) {
             const Value v = in.DefaultValue(a[0]);
             if (v.IsNull())
                 return v;
             const double x = ToDouble(v);
             return Value::Integer(x > 0 ? 1 : x < 0 ? -1 : 0);
         }}},
        {"sqr", {1, 1, [](Interpreter& in, Args& a) {
             const double x = Number(in, a[0]);
             // Negative input is refused here, since std::sqrt would return NaN and raise no
             // script error.
             if (x < 0)
                 Raise(kErrInvalidCall);
             return Value::Double(std::sqrt(x));
         }}},
        {"exp", {1, 1, [](Interpreter& in, Args& a) { return Value::Double(std::exp(Number(in, a[0]))); }}},
        {"log", {1, 1, [](Interpreter& in, Args& a) {
             const double x = Number(in, a[0]);
             // Zero is refused along with negative numbers, as its logarithm is minus infinity.
             if (x <= 0)
                 Raise(kErrInvalidCall);
             return Value::Double(std::log(x));
         }}},
        {"sin", {1, 1, [](Interpreter& in, Args& a) { return Value::Double(std::sin(Number(in, a[0]))); }}},
        {"cos", {1, 1, [](Interpreter& in, Args& a) { return Value::Double(std::cos(Number(in, a[0]))); }}},
        {"tan", {1, 1, [](Interpreter& in, Args& a) { return Value::Double(std::tan(Number(in, a[0]))); }}},
        {"atn", {1, 1, [](Interpreter& in, Args& a) { return Value::Double(std::atan(Number(in, a[0]))); }}},
        {"rnd", {0, 1, [](Interpreter& in, Args& a) {
             // Without an argument Rnd draws the next number, the same as with a positive one.
             const double x = a.empty() ? 1 : Number(in, a[0]);
             return Value::Double(NextRandom(x < 0 ? -1 : x == 0 ? 0 : 1, x));
         }}},
        {"randomize", {0, 1, [](Interpreter& in, Args& a) {
             const double x = a.empty() ? SecondsSinceMidnight() : Number(in, a[0]);
             float f = static_cast<float>(x);
             std::uint32_t bits = 0;
             std::memcpy(&bits, &f, sizeof bits);
             RandomState& state = Random();
             // Replaces the upper 16 of the 24 seed bits and keeps the low byte, so the sequence
             // after Randomize still depends on the earlier state. To repeat a sequence, call Rnd
             // with a negative argument first, which sets the whole seed.
             state.seed = (state.seed & 0xFF) | (((bits >> 8) ^ (bits & 0xFFFF)) << 8 & 0xFFFF00);
             return Value();
         }}},
        {"hex", {1, 1, [](Interpreter& in, Args& a) {
             return a[0].IsNull() ? a[0] : Value::String(Radix(in, a[0], 4));
         }}},
        {"oct", {1, 1, [](Interpreter& in, Args& a) {
             return a[0].IsNull() ? a[0] : Value::String(Radix(in, a[0], 3));
         }}},
        // Texts.
        {"len", {1, 1, [](Interpreter& in, Args& a) {
             const Value v = in.DefaultValue(a[0]);
             // Counts UTF-16 units of the value's text and not its bytes, so the number 123 has
             // length 3.
             return v.IsNull() ? v : Value::Long(static_cast<std::int32_t>(ToUtf16(ToString(v)).size()));
         }}},
        {"left", {2, 2, [](Interpreter& in, Args& a) {
             if (a[0].IsNull())
                 return Value::Null();
             const std::u16string s = Units(in, a[0]);
             // substr clips a length past the end, so Left("abc", 5) gives "abc". The view stays
             // valid because s lives until Units has made its copy.
             return Units(std::u16string_view(s).substr(0, Count(in, a[1])));
         }}},
        {"right", {2, 2, [](Interpreter& in, Args& a) {
             if (a[0].IsNull())
                 return Value::Null();
             const std::u16string s = Units(in, a[0]);
             // Limited to the length, or the subtraction below would wrap around.
             const std::size_t n = std::min(Count(in, a[1]), s.size());
             return Units(std::u16string_view(s).substr(s.size() - n));
         }}},
        {"mid", {2, 3, [](Interpreter& in, Args& a) {
             if (a[0].IsNull())
                 return Value::Null();
             const std::u16string s = Units(in, a[0]);
             const std::int32_t start = Long(in, a[1]);
             if (start < 1)
                 Raise(kErrInvalidCall);
             // Converted before the start is compared with the length, so a negative length raises
             // even when the start lies past the end.
             const std::size_t length = a.size() > 2 ? Count(in, a[2]) : s.size();
             // substr would throw for a start beyond the end; the script gets an empty text.
             // Mid("hello", 2, 3) takes three units from index 1 and gives "ell".
             if (static_cast<std::size_t>(start) > s.size())
                 return Value::String("");
             return Units(std::u16string_view(s).substr(start - 1, length));
         }}},
        {"instr", {2, 4, [](Interpreter& in, Args& a) {
             std::size_t start = 1;
             std::size_t first = 0;
             // With three or four arguments the first is the start position and the texts move one
             // place on, which first records. A comparison mode can therefore be given just along
             // with a start.
             if (a.size() > 2) {
                 if (a[0].IsNull())
                     Raise(kErrInvalidNull);
                 const std::int32_t s = Long(in, a[0]);
                 if (s < 1)
                     Raise(kErrInvalidCall);
                 start = static_cast<std::size_t>(s);
                 first = 1;
             }
             if (AnyNull({a[first], a[first + 1]}, 2))
                 return Value::Null();
             const bool text = TextCompare(in, a, first + 2);
             const std::u16string s = Folded(Units(in, a[first]), text);
             const std::u16string what = Folded(Units(in, a[first + 1]), text);
             // Also covers an empty text, which gives 0 even for an empty search text. In other
             // texts an empty search text is found at the start position.
             if (start > s.size())
                 return Value::Long(0);
             const std::size_t at = Find(s, what, start - 1);
             // Positions count from 1 and 0 means not found: InStr(3, "abcabc", "b") searches from
             // index 2, finds index 4 and returns 5.
             return Value::Long(at == std::u16string::npos ? 0 : static_cast<std::int32_t>(at + 1));
         }}},
        {"instrrev", {2, 4, [](Interpreter& in, Args& a) {
             if (AnyNull(a, 2))
                 return Value::Null();
             const bool text = TextCompare(in, a, 3);
             const std::u16string s = Folded(Units(in, a[0]), text);
             const std::u16string what = Folded(Units(in, a[1]), text);
             // Unlike InStr, the start comes third here. -1, or leaving it out, means the end of
             // the text.
             const std::int32_t start = a.size() > 2 ? Long(in, a[2]) : -1;
             if (start == 0 || start < -1)
                 Raise(kErrInvalidCall);
             const std::size_t end = start == -1 ? s.size() : static_cast<std::size_t>(start);
             // Keeps the subtraction below from wrapping, and gives 0 for a start past the end.
             if (end > s.size() || what.size() > end)
                 return Value::Long(0);
             // The whole match must lie within the first end units: InStrRev("abcabc", "b", 4) may
             // begin at index 3 at the latest, finds index 1 and returns 2.
             const std::size_t at = s.rfind(what, end - what.size());
             return Value::Long(at == std::u16string::npos ? 0 : static_cast<std::int32_t>(at + 1));
         }}},
        {"lcase", {1, 1, [](Interpreter& in, Args& a) {
             if (a[0].IsNull())
                 return Value::Null();
             // Changes just the letters LowerUnit knows; others pass through as they are.
             return Units(Folded(Units(in, a[0]), true));
         }}},
        {"ucase", {1, 1, [](Interpreter& in, Args& a) {
             if (a[0].IsNull())
                 return Value::Null();
             std::u16string s = Units(in, a[0]);
             for (char16_t& c : s)
                 c = UpperUnit(c);
             return Units(s);
         }}},
        {"trim", {1, 1, [](Interpreter& in, Args& a) {
             if (a[0].IsNull())
                 return Value::Null();
             const std::string s = Text(in, a[0]);
             // The three trims remove spaces and leave tabs and line breaks. A text of nothing but
             // spaces has no first other character and gives an empty text.
             const std::size_t first = s.find_first_not_of(' ');
             return Value::String(first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1));
         }}},
        {"ltrim", {1, 1, [](Interpreter& in, Args& a) {
             if (a[0].IsNull())
                 return Value::Null();
             const std::string s = Text(in, a[0]);
             const std::size_t first = s.find_first_not_of(' ');
             return Value::String(first == std::string::npos ? "" : s.substr(first));
         }}},
        {"rtrim", {1, 1, [](Interpreter& in, Args& a) {
             if (a[0].IsNull())
                 return Value::Null();
             const std::string s = Text(in, a[0]);
             const std::size_t last = s.find_last_not_of(' ');
             return Value::String(last == std::string::npos ? "" : s.substr(0, last + 1));
         }}},
        {"replace", {3, 6, [](Interpreter& in, Args& a) {
             if (a[0].IsNull())
                 return Value::Null();
             // Null as the text gives Null, but Null as the search text or the replacement is an
             // error.
             if (AnyNull(a, 3))
                 Raise(kErrInvalidNull);
             const std::u16string s = Units(in, a[0]);
             const std::u16string what = Units(in, a[1]);
             const std::u16string with = Units(in, a[2]);
             const std::int32_t start = a.size() > 3 ? Long(in, a[3]) : 1;
             // -1 replaces all matches and 0 none; a positive count is used up match by match.
             std::int32_t count = a.size() > 4 ? Long(in, a[4]) : -1;
             if (start < 1 || count < -1)
                 Raise(kErrInvalidCall);
             const bool text = TextCompare(in, a, 5);
             // The result begins at start.
             const std::u16string rest = static_cast<std::size_t>(start) > s.size() ? u"" : s.substr(start - 1);
             // An empty search text would match without moving on, and the loop below would not
             // advance.
             if (what.empty())
                 return Units(rest);
             // The search runs on folded copies while the pieces are cut from rest, so the
             // untouched text keeps its case.
             const std::u16string folded = Folded(rest, text);
             const std::u16string foldedWhat = Folded(what, text);
             std::u16string out;
             std::size_t at = 0;
             while (count != 0) {
                 const std::size_t found = folded.find(foldedWhat, at);
                 if (found == std::u16string::npos)
                     break;
                 out += rest.substr(at, found - at);
                 out += with;
                 // Tested inside the loop, so that a long replacement is stopped while the result
                 // grows.
                 if (out.size() > kMaxStringBytes)
                     Raise(kErrOutOfMemory);
                 // Goes on behind the match in the source, so inserted text is not searched again:
                 // replacing "a" by "aa" in "aa" gives "aaaa" and ends.
                 at = found + what.size();
                 if (count > 0)
                     --count;
             }
             out += rest.substr(at);
             return Units(out);
         }}},
        {"split", {1, 4, [](Interpreter& in, Args& a) {
             const std::u16string s = Units(in, a[0]);
             const std::u16string by = a.size() > 1 ? Units(in, a[1]) : u" ";
             const std::int32_t limit = a.size() > 2 ? Long(in, a[2]) : -1;
             if (limit < -1)
                 Raise(kErrInvalidCall);
             const bool text = TextCompare(in, a, 3);
             std::vector<Value> parts;
             // Gives an array without elements, whose upper bound is -1.
             if (s.empty() || limit == 0)
                 return MakeList({});
             if (by.empty())
                 return MakeList({Value::String(FromUtf16(s))});
             const std::u16string folded = Folded(s, text);
             const std::u16string foldedBy = Folded(by, text);
             std::size_t at = 0;
             for (;;) {
                 // With a limit of n the loop stops after n - 1 cuts and the rest stays whole:
                 // Split("a,b,c", ",", 2) gives "a" and "b,c".
                 if (limit > 0 && static_cast<std::int32_t>(parts.size()) == limit - 1)
                     break;
                 const std::size_t found = folded.find(foldedBy, at);
                 if (found == std::u16string::npos)
                     break;
                 parts.push_back(Units(std::u16string_view(s).substr(at, found - at)));
                 at = found + by.size();
                 if (parts.size() > kMaxElements)
                     Raise(kErrOutOfMemory);
             }
             // The rest is added even when empty, so "a," gives "a" and an empty text.
             parts.push_back(Units(std::u16string_view(s).substr(at)));
             return MakeList(std::move(parts));
         }}},
        {"join", {1, 2, [](Interpreter& in, Args& a) {
             const Array& array = ArrayArgument(a[0]);
             if (array.counts.size() != 1)
                 Raise(kErrInvalidCall);
             const std::string by = a.size() > 1 ? Text(in, a[1]) : " ";
             std::string out;
             for (std::size_t i = 0; i < array.data.size(); ++i) {
                 CountElement(in, i);
                 if (i)
                     out += by;
                 // A Null element adds no text, but its separator stays.
                 if (!array.data[i].IsNull())
                     out += Text(in, array.data[i]);
                 if (out.size() > kMaxStringBytes)
                     Raise(kErrOutOfMemory);
             }
             return Value::String(std::move(out));
         }}},
        {"space", {1, 1, [](Interpreter& in, Args& a) {
             const std::size_t n = Count(in, a[0]);
             // Checked before the string is allocated.
             if (n > kMaxStringBytes)
                 Raise(kErrOutOfMemory);
             return Value::String(std::string(n, ' '));
         }}},
        {"string", {2, 2, [](Interpreter& in, Args& a) {
             if (a[1].IsNull())
                 return Value::Null();
             const std::size_t n = Count(in, a[0]);
             const Value c = in.DefaultValue(a[1]);
             std::u16string unit;
             if (c.IsString()) {
                 // Of a longer text just the first unit counts, so String(3, "ab") gives "aaa". A
                 // number is taken as a character code, cut to its low 8 bits.
                 unit = ToUtf16(c.s).substr(0, 1);
                 if (unit.empty())
                     Raise(kErrInvalidCall);
             } else {
                 unit.push_back(static_cast<char16_t>(ToLong(c) & 0xFF));
             }
             // One UTF-16 unit takes at most three bytes in UTF-8, so the worst case is tested
             // before anything is built.
             if (n * 3 > kMaxStringBytes)
                 Raise(kErrOutOfMemory);
             return Units(std::u16string(n, unit[0]));
         }}},
        {"strcomp", {2, 3, [](Interpreter& in, Args& a) {
             if (AnyNull(a, 2))
                 return Value::Null();
             const bool text = TextCompare(in, a, 2);
             const std::u16string x = Folded(Units(in, a[0]), text);
             const std::u16string y = Folded(Units(in, a[1]), text);
             const int c = x.compare(y);
             // compare promises no more than a sign, so the result is brought to -1, 0 or 1.
             return Value::Integer(c < 0 ? -1 : c > 0 ? 1 : 0);
         }}},
        {"strreverse", {1, 1, [](Interpreter& in, Args& a) {
             // Null raises here, where most text functions hand it back.
             if (a[0].IsNull())
                 Raise(kErrInvalidNull);
             std::u16string s = Units(in, a[0]);
             std::reverse(s.begin(), s.end());
             return Units(s);
         }}},
        {"chr", {1, 1, [](Interpreter& in, Args& a) {
             const std::int32_t n = Long(in, a[0]);
             if (n < 0 || n > 255)
                 Raise(kErrInvalidCall);
             return Units(std::u16string(1, static_cast<char16_t>(n)));
         }}},
        {"chrw", {1, 1, [](Interpreter& in, Args& a) {
             const std::int32_t n = Long(in, a[0]);
             // Negative codes are allowed because AscW returns them for units from 0x8000 up; -1
             // and 65535 both mean 0xFFFF.
             if (n < -32768 || n > 65535)
                 Raise(kErrInvalidCall);
             return Units(std::u16string(1, static_cast<char16_t>(n & 0xFFFF)));
         }}},
        {"asc", {1, 1, [](Interpreter& in, Args& a) {
             const std::u16string s = Units(in, a[0]);
             if (s.empty())
                 Raise(kErrInvalidCall);
             // Units from 256 up do not fit a one-byte code and give that of the question mark,
             // 63.
             return Value::Integer(s[0] < 256 ? s[0] : '?');
         }}},
        {"ascw", {1, 1, [](Interpreter& in, Args& a) {
             const std::u16string s = Units(in, a[0]);
             if (s.empty())
                 Raise(kErrInvalidCall);
             // An Integer has 16 signed bits, so 0xFFFF comes back as -1, which ChrW accepts.
             return Value::Integer(static_cast<std::int16_t>(s[0]));
         }}},
        // Arrays.
        {"array", {0, 1u << 16, [](Interpreter&, Args& a) {
             std::vector<Value> values;
             for (const Value& v : a)
                 values.push_back(Copied(v));
             return MakeList(std::move(values));
         }}},
        {"lbound", {1, 2, [](Interpreter& in, Args& a) {
             const Array& array = ArrayArgument(a[0]);
             const std::int32_t dimension = a.size() > 1 ? Long(in, a[1]) : 1;
             if (dimension < 1 || static_cast<std::size_t>(dimension) > array.counts.size())
                 Raise(kErrSubscript);
             // Arrays start at 0 in each dimension; the argument is still checked, so a missing
             // dimension raises as it does in UBound.
             return Value::Long(0);
         }}},
        {"ubound", {1, 2, [](Interpreter& in, Args& a) {
             const Array& array = ArrayArgument(a[0]);
             const std::int32_t dimension = a.size() > 1 ? Long(in, a[1]) : 1;
             if (dimension < 1 || static_cast<std::size_t>(dimension) > array.counts.size())
                 Raise(kErrSubscript);
             // counts holds the number of elements per dimension, so an empty one gives -1.
             return Value::Long(array.counts[dimension - 1] - 1);
         }}},
        {"filter", {2, 4, [](Interpreter& in, Args& a) {
             const Array& array = ArrayArgument(a[0]);
             if (array.counts.size() != 1)
                 Raise(kErrInvalidCall);
             const bool include = a.size() > 2 ? ToBool(in.DefaultValue(a[2])) : true;
             const bool text = TextCompare(in, a, 3);
             const std::u16string what = Folded(Units(in, a[1]), text);
             std::vector<Value> kept;
             for (std::size_t i = 0; i < array.data.size(); ++i) {
                 CountElement(in, i);
                 const std::string s = Text(in, array.data[i]);
                 // Comparing the two truths serves both modes: with include true the matches stay,
                 // with false the others. What is kept is the element's text in its own case, not
                 // the folded copy.
                 if ((Folded(ToUtf16(s), text).find(what) != std::u16string::npos) == include)
                     kept.push_back(Value::String(s));
             }
             return MakeList(std::move(kept));
         }}},
        // Kinds of values.
        {"isarray", {1, 1, [](Interpreter&, Args& a) { return Value::Bool(a[0].IsArray()); }}},
        {"isempty", {1, 1, [](Interpreter&, Args& a) { return Value::Bool(a[0].IsEmpty()); }}},
        {"isnull", {1, 1, [](Interpreter&, Args& a) { return Value::Bool(a[0].IsNull()); }}},
        {"isobject", {1, 1, [](Interpreter&, Args& a) { return Value::Bool(a[0].IsObject()); }}},
        {"isnumeric", {1, 1, [](Interpreter&, Args& a) {
             const Value& v = a[0];
             double x = 0;
             if (v.IsString()) {
                 try {
                     return Value::Bool(ParseNumber(v.s, x));
                 } catch (const ScriptFault&) {
                     // A fault raised while ParseNumber reads the text still counts as numeric,
                     // and is caught so that IsNumeric does not raise it.
                     return Value::Bool(true);
                 }
             }
             return Value::Bool(v.IsNumber() || v.IsEmpty());
         }}},
        {"typename", {1, 1, [](Interpreter&, Args& a) { return Value::String(TypeNameOf(a[0])); }}},
        {"vartype", {1, 1, [](Interpreter&, Args& a) {
             // An array reports the array bit with the variant type, 8192 + 12 = 8204.
             const VARTYPE vt = a[0].IsArray() ? static_cast<VARTYPE>(VT_ARRAY | VT_VARIANT) : a[0].vt;
             return Value::Integer(vt);
         }}},
        // The user.
        {"msgbox", {1, 5, [](Interpreter& in, Args& a) {
             const std::string prompt = a[0].IsNull() ? std::string() : Text(in, a[0]);
             const std::int32_t buttons = a.size() > 1 && !a[1].IsEmpty() ? Long(in, a[1]) : 0;
             const std::string caption = a.size() > 2 && !a[2].IsEmpty() ? Text(in, a[2]) : "VBScript";
             // Button set, icon and default button pass through; other bits of the script's number
             // are dropped.
             const unsigned style = static_cast<unsigned>(buttons) & (kMsgButtonsMask | kMsgIconMask | kMsgDefaultMask);
             return Value::Integer(ShowMessage(prompt, caption, style));
         }}},
        {"inputbox", {1, 5, [](Interpreter& in, Args& a) {
             const std::string prompt = Text(in, a[0]);
             const std::string caption = a.size() > 1 && !a[1].IsEmpty() ? Text(in, a[1]) : "VBScript";
             // text holds the default going in and the answer coming out. When AskText returns
             // false it is emptied, so the script cannot tell that from an empty answer.
             std::string text = a.size() > 2 && !a[2].IsEmpty() ? Text(in, a[2]) : "";
             if (!AskText(prompt, caption, text))
                 text.clear();
             return Value::String(std::move(text));
         }}},
        // The engine.
        {"getref", {1, 1, [](Interpreter& in, Args& a) { return in.GetRef(Text(in, a[0])); }}},
        {"eval", {1, 1, [](Interpreter& in, Args& a) { return in.EvalText(Text(in, a[0])); }}},
        {"execute", {1, 1, [](Interpreter& in, Args& a) {
             in.ExecuteText(Text(in, a[0]), false);
             return Value();
         }}},
        {"executeglobal", {1, 1, [](Interpreter& in, Args& a) {
             in.ExecuteText(Text(in, a[0]), true);
             return Value();
         }}},
        {"createobject", {1, 2, [](Interpreter&, Args&) -> Value { Raise(kErrCannotCreate); }}},
        {"getobject", {0, 2, [](Interpreter&, Args&) -> Value { Raise(kErrCannotCreate); }}},
        {"scriptengine", {0, 0, [](Interpreter&, Args&) { return Value::String("VBScript"); }}},
        {"scriptenginemajorversion", {0, 0, [](Interpreter&, Args&) { return Value::Long(5); }}},
        {"scriptengineminorversion", {0, 0, [](Interpreter&, Args&) { return Value::Long(8); }}},
        {"scriptenginebuildversion", {0, 0, [](Interpreter&, Args&) { return Value::Long(1); }}},
        {"timer", {0, 0, [](Interpreter&, Args&) { return Value::Double(SecondsSinceMidnight()); }}},
    };
    return table;
}

} // namespace

// The name must be in lower case already, as the map compares exactly: "len" is found and "Len" is
// not.
bool IsBuiltin(const std::string& lower)
{
    return Table().count(lower) != 0;
}

// False means there is no such built-in, and result is untouched. A wrong argument count raises.
// result is assigned after the entry returns, so an error inside it leaves the old value in place.
bool CallBuiltin(Interpreter& interpreter, const std::string& lower, std::vector<Value>& args, Value& result)
{
    const auto found = Table().find(lower);
    if (found == Table().end())
        return false;
    if (args.size() < found->second.minArgs || args.size() > found->second.maxArgs)
        Raise(kErrArgumentCount);
    result = found->second.call(interpreter, args);
    return true;
}

// Gives the value of a built-in constant for a lower-case name. On false, value keeps what it
// held.
bool BuiltinConstant(const std::string& lower, Value& value)
{
    static const std::map<std::string, Value> constants = [] {
        std::map<std::string, Value> c;
        c["vbcrlf"] = Value::String("\r\n");
        c["vbnewline"] = Value::String("\r\n");
        c["vbcr"] = Value::String("\r");
        c["vblf"] = Value::String("\n");
        c["vbtab"] = Value::String("\t");
        c["vbnullstring"] = Value::String("");
        c["vbnullchar"] = Value::String(std::string(1, '\0'));
        c["vbtrue"] = Value::Integer(-1);
        c["vbfalse"] = Value::Integer(0);
        c["vbusedefault"] = Value::Integer(-2);
        c["vbbinarycompare"] = Value::Integer(0);
        c["vbtextcompare"] = Value::Integer(1);
        // 0x80040000 as a signed 32-bit number. It does not fit an Integer, so it is a Long,
        // unlike the numbers in the list below.
        c["vbobjecterror"] = Value::Long(-2147221504);
        const struct {
            const char* name;
            std::int32_t value;
        } integers[] = {
            {"vbokonly", 0},        {"vbokcancel", 1},       {"vbabortretryignore", 2}, {"vbyesnocancel", 3},
            {"vbyesno", 4},         {"vbretrycancel", 5},    {"vbcritical", 16},        {"vbquestion", 32},
            {"vbexclamation", 48},  {"vbinformation", 64},   {"vbdefaultbutton1", 0},   {"vbdefaultbutton2", 256},
            {"vbdefaultbutton3", 512}, {"vbok", 1},          {"vbcancel", 2},           {"vbabort", 3},
            {"vbretry", 4},         {"vbignore", 5},         {"vbyes", 6},              {"vbno", 7},
            {"vbempty", 0},         {"vbnull", 1},           {"vbinteger", 2},          {"vblong", 3},
            {"vbsingle", 4},        {"vbdouble", 5},         {"vbcurrency", 6},         {"vbdate", 7},
            {"vbstring", 8},        {"vbobject", 9},         {"vberror", 10},           {"vbboolean", 11},
            {"vbvariant", 12},      {"vbdataobject", 13},    {"vbbyte", 17},            {"vbarray", 8192},
            {"vbgeneraldate", 0},   {"vblongdate", 1},       {"vbshortdate", 2},        {"vblongtime", 3},
            {"vbshorttime", 4},     {"vbusesystemdayofweek", 0}, {"vbsunday", 1},       {"vbmonday", 2},
            {"vbtuesday", 3},       {"vbwednesday", 4},      {"vbthursday", 5},         {"vbfriday", 6},
            {"vbsaturday", 7},      {"vbusesystem", 0},      {"vbfirstjan1", 1},        {"vbfirstfourdays", 2},
            {"vbfirstfullweek", 3},
        };
        for (const auto& integer : integers)
            c[integer.name] = Value::Integer(integer.value);
        c["vbarray"] = Value::Integer(8192);
        return c;
    }();
    const auto found = constants.find(lower);
    if (found == constants.end())
        return false;
    value = found->second;
    return true;
}

// Names for which Table has no entry, so that a caller can tell them from names that mean nothing.
bool LeftOutFeature(const std::string& lower)
{
    static const std::set<std::string> names = {"loadpicture", "setlocale", "getlocale", "rgb", "escape", "unescape"};
    return names.count(lower) != 0;
}

} // namespace kx::KxScript::vbs
