#include "wizard/script/vbs/VbsBuiltins.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "common/UserInterface.h"
#include "wizard/script/vbs/VbsInterpreter.h"

namespace kx::KxScript::vbs {

namespace {

using Args = std::vector<Value>;
using Function = std::function<Value(Interpreter&, Args&)>;

struct Builtin {
    std::size_t minArgs;
    std::size_t maxArgs;
    Function call;
};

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
    const std::int32_t n = Long(in, v);
    if (n < 0)
        Raise(kErrInvalidCall);
    return static_cast<std::size_t>(n);
}

char16_t LowerUnit(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? static_cast<char16_t>(c + 32) : c;
}

char16_t UpperUnit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? static_cast<char16_t>(c - 32) : c;
}

std::u16string Folded(std::u16string text, bool textCompare)
{
    if (textCompare)
        for (char16_t& c : text)
            c = LowerUnit(c);
    return text;
}

bool TextCompare(Interpreter& in, const Args& args, std::size_t at)
{
    return args.size() > at && !args[at].IsEmpty() && Long(in, args[at]) == 1;
}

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
    if (v.vt == VT_R8 || v.vt == VT_BSTR)
        return Value::Double(x);
    return NarrowestWhole(x, v.vt == VT_I4 ? VT_I4 : VT_I2);
}

Value RoundValue(Interpreter& in, Args& a)
{
    const Value v = in.DefaultValue(a[0]);
    if (v.IsNull())
        return Value::Null();
    const std::int32_t places = a.size() > 1 ? Long(in, a[1]) : 0;
    if (places < 0)
        Raise(kErrInvalidCall);
    const double x = ToDouble(v);
    if (v.vt != VT_R8 && v.vt != VT_BSTR)
        return SameKind(v, x);
    if (places == 0)
        return Value::Double(RoundHalfEven(x));
    const double scale = std::pow(10.0, std::min(places, 22));
    const double scaled = x * scale;
    if (!std::isfinite(scaled))
        return Value::Double(x);
    return Value::Double(RoundHalfEven(scaled) / scale);
}

std::string Radix(Interpreter& in, const Value& arg, int bits)
{
    const Value v = in.DefaultValue(arg);
    // An Integer shows its 16 bits, anything else the 32 of a Long.
    std::uint32_t n = v.vt == VT_I2 || v.vt == VT_BOOL || v.vt == VT_EMPTY
                          ? static_cast<std::uint16_t>(static_cast<std::int16_t>(v.n))
                          : static_cast<std::uint32_t>(ToLong(v));
    std::string text;
    const unsigned mask = (1u << bits) - 1;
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
RandomState& Random()
{
    static thread_local RandomState state;
    return state;
}

double NextRandom(std::int32_t mode, double argument)
{
    RandomState& state = Random();
    if (mode == 0)
        return state.last;
    if (mode < 0) {
        // A negative argument gives the same number for the same argument.
        float f = static_cast<float>(argument);
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof f);
        std::memcpy(&bits, &f, sizeof bits);
        state.seed = (bits + (bits >> 24)) & 0xFFFFFF;
    }
    state.seed = (state.seed * 1140671485u + 12820163u) & 0xFFFFFF;
    state.last = state.seed / 16777216.0;
    return state.last;
}

Value MakeList(std::vector<Value> values)
{
    auto array = MakeArray({static_cast<std::int32_t>(values.size()) - 1});
    for (std::size_t i = 0; i < values.size(); ++i)
        array->data[i] = std::move(values[i]);
    return Value::OfArray(std::move(array));
}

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
    case VT_BSTR:
        return "String";
    case VT_DISPATCH:
        return v.object.get() ? "Object" : "Nothing";
    default:
        return "Variant()";
    }
}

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

std::size_t Find(const std::u16string& text, const std::u16string& what, std::size_t from)
{
    return text.find(what, from);
}

const std::map<std::string, Builtin>& Table()
{
    static const std::map<std::string, Builtin> table = {
        // Conversions.
        {"cbool", {1, 1, [](Interpreter& in, Args& a) { return Value::Bool(ToBool(in.DefaultValue(a[0]))); }}},
        {"cint", {1, 1, [](Interpreter& in, Args& a) { return Value::Integer(ToInteger(in.DefaultValue(a[0]))); }}},
        {"clng", {1, 1, [](Interpreter& in, Args& a) { return Value::Long(Long(in, a[0])); }}},
        {"cdbl", {1, 1, [](Interpreter& in, Args& a) { return Value::Double(Number(in, a[0])); }}},
        {"cstr", {1, 1, [](Interpreter& in, Args& a) { return Value::String(Text(in, a[0])); }}},
        // Arithmetic.
        {"int", {1, 1, [](Interpreter& in, Args& a) {
             const Value v = in.DefaultValue(a[0]);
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
             if (x < 0)
                 Raise(kErrInvalidCall);
             return Value::Double(std::sqrt(x));
         }}},
        {"exp", {1, 1, [](Interpreter& in, Args& a) { return Value::Double(std::exp(Number(in, a[0]))); }}},
        {"log", {1, 1, [](Interpreter& in, Args& a) {
             const double x = Number(in, a[0]);
             if (x <= 0)
                 Raise(kErrInvalidCall);
             return Value::Double(std::log(x));
         }}},
        {"sin", {1, 1, [](Interpreter& in, Args& a) { return Value::Double(std::sin(Number(in, a[0]))); }}},
        {"cos", {1, 1, [](Interpreter& in, Args& a) { return Value::Double(std::cos(Number(in, a[0]))); }}},
        {"tan", {1, 1, [](Interpreter& in, Args& a) { return Value::Double(std::tan(Number(in, a[0]))); }}},
        {"atn", {1, 1, [](Interpreter& in, Args& a) { return Value::Double(std::atan(Number(in, a[0]))); }}},
        {"rnd", {0, 1, [](Interpreter& in, Args& a) {
             const double x = a.empty() ? 1 : Number(in, a[0]);
             return Value::Double(NextRandom(x < 0 ? -1 : x == 0 ? 0 : 1, x));
         }}},
        {"randomize", {0, 1, [](Interpreter& in, Args& a) {
             const double x = a.empty() ? SecondsSinceMidnight() : Number(in, a[0]);
             float f = static_cast<float>(x);
             std::uint32_t bits = 0;
             std::memcpy(&bits, &f, sizeof bits);
             RandomState& state = Random();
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
             return v.IsNull() ? v : Value::Long(static_cast<std::int32_t>(ToUtf16(ToString(v)).size()));
         }}},
        {"left", {2, 2, [](Interpreter& in, Args& a) {
             if (a[0].IsNull())
                 return Value::Null();
             const std::u16string s = Units(in, a[0]);
             return Units(std::u16string_view(s).substr(0, Count(in, a[1])));
         }}},
        {"right", {2, 2, [](Interpreter& in, Args& a) {
             if (a[0].IsNull())
                 return Value::Null();
             const std::u16string s = Units(in, a[0]);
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
             const std::size_t length = a.size() > 2 ? Count(in, a[2]) : s.size();
             if (static_cast<std::size_t>(start) > s.size())
                 return Value::String("");
             return Units(std::u16string_view(s).substr(start - 1, length));
         }}},
        {"instr", {2, 4, [](Interpreter& in, Args& a) {
             std::size_t start = 1;
             std::size_t first = 0;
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
             if (start > s.size())
                 return Value::Long(0);
             const std::size_t at = Find(s, what, start - 1);
             return Value::Long(at == std::u16string::npos ? 0 : static_cast<std::int32_t>(at + 1));
         }}},
        {"instrrev", {2, 4, [](Interpreter& in, Args& a) {
             if (AnyNull(a, 2))
                 return Value::Null();
             const bool text = TextCompare(in, a, 3);
             const std::u16string s = Folded(Units(in, a[0]), text);
             const std::u16string what = Folded(Units(in, a[1]), text);
             const std::int32_t start = a.size() > 2 ? Long(in, a[2]) : -1;
             if (start == 0 || start < -1)
                 Raise(kErrInvalidCall);
             const std::size_t end = start == -1 ? s.size() : static_cast<std::size_t>(start);
             if (end > s.size() || what.size() > end)
                 return Value::Long(0);
             const std::size_t at = s.rfind(what, end - what.size());
             return Value::Long(at == std::u16string::npos ? 0 : static_cast<std::int32_t>(at + 1));
         }}},
        {"lcase", {1, 1, [](Interpreter& in, Args& a) {
             if (a[0].IsNull())
                 return Value::Null();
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
             if (AnyNull(a, 3))
                 Raise(kErrInvalidNull);
             const std::u16string s = Units(in, a[0]);
             const std::u16string what = Units(in, a[1]);
             const std::u16string with = Units(in, a[2]);
             const std::int32_t start = a.size() > 3 ? Long(in, a[3]) : 1;
             std::int32_t count = a.size() > 4 ? Long(in, a[4]) : -1;
             if (start < 1 || count < -1)
                 Raise(kErrInvalidCall);
             const bool text = TextCompare(in, a, 5);
             // The result begins at start.
             const std::u16string rest = static_cast<std::size_t>(start) > s.size() ? u"" : s.substr(start - 1);
             if (what.empty())
                 return Units(rest);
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
                 if (out.size() > kMaxStringBytes)
                     Raise(kErrOutOfMemory);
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
             if (s.empty() || limit == 0)
                 return MakeList({});
             if (by.empty())
                 return MakeList({Value::String(FromUtf16(s))});
             const std::u16string folded = Folded(s, text);
             const std::u16string foldedBy = Folded(by, text);
             std::size_t at = 0;
             for (;;) {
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
                 if (i)
                     out += by;
                 if (!array.data[i].IsNull())
                     out += Text(in, array.data[i]);
                 if (out.size() > kMaxStringBytes)
                     Raise(kErrOutOfMemory);
             }
             return Value::String(std::move(out));
         }}},
        {"space", {1, 1, [](Interpreter& in, Args& a) {
             const std::size_t n = Count(in, a[0]);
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
                 unit = ToUtf16(c.s).substr(0, 1);
                 if (unit.empty())
                     Raise(kErrInvalidCall);
             } else {
                 unit.push_back(static_cast<char16_t>(ToLong(c) & 0xFF));
             }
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
             return Value::Integer(c < 0 ? -1 : c > 0 ? 1 : 0);
         }}},
        {"strreverse", {1, 1, [](Interpreter& in, Args& a) {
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
             if (n < -32768 || n > 65535)
                 Raise(kErrInvalidCall);
             return Units(std::u16string(1, static_cast<char16_t>(n & 0xFFFF)));
         }}},
        {"asc", {1, 1, [](Interpreter& in, Args& a) {
             const std::u16string s = Units(in, a[0]);
             if (s.empty())
                 Raise(kErrInvalidCall);
             return Value::Integer(s[0] < 256 ? s[0] : '?');
         }}},
        {"ascw", {1, 1, [](Interpreter& in, Args& a) {
             const std::u16string s = Units(in, a[0]);
             if (s.empty())
                 Raise(kErrInvalidCall);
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
             return Value::Long(0);
         }}},
        {"ubound", {1, 2, [](Interpreter& in, Args& a) {
             const Array& array = ArrayArgument(a[0]);
             const std::int32_t dimension = a.size() > 1 ? Long(in, a[1]) : 1;
             if (dimension < 1 || static_cast<std::size_t>(dimension) > array.counts.size())
                 Raise(kErrSubscript);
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
             for (const Value& element : array.data) {
                 const std::string s = Text(in, element);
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
                     return Value::Bool(true);
                 }
             }
             return Value::Bool(v.IsNumber() || v.IsEmpty());
         }}},
        {"typename", {1, 1, [](Interpreter&, Args& a) { return Value::String(TypeNameOf(a[0])); }}},
        {"vartype", {1, 1, [](Interpreter&, Args& a) {
             const VARTYPE vt = a[0].IsArray() ? static_cast<VARTYPE>(VT_ARRAY | VT_VARIANT) : a[0].vt;
             return Value::Integer(vt);
         }}},
        // The user.
        {"msgbox", {1, 5, [](Interpreter& in, Args& a) {
             const std::string prompt = a[0].IsNull() ? std::string() : Text(in, a[0]);
             const std::int32_t buttons = a.size() > 1 && !a[1].IsEmpty() ? Long(in, a[1]) : 0;
             const std::string caption = a.size() > 2 && !a[2].IsEmpty() ? Text(in, a[2]) : "VBScript";
             const unsigned style = static_cast<unsigned>(buttons) & (kMsgButtonsMask | kMsgIconMask | kMsgDefaultMask);
             return Value::Integer(ShowMessage(prompt, caption, style));
         }}},
        {"inputbox", {1, 5, [](Interpreter& in, Args& a) {
             const std::string prompt = Text(in, a[0]);
             const std::string caption = a.size() > 1 && !a[1].IsEmpty() ? Text(in, a[1]) : "VBScript";
             std::string text = a.size() > 2 && !a[2].IsEmpty() ? Text(in, a[2]) : "";
             if (!AskText(prompt, caption, text))
                 text.clear();
             return Value::String(std::move(text));
         }}},
        // The engine.
        {"getref", {1, 1, [](Interpreter& in, Args& a) { return in.GetRef(Text(in, a[0])); }}},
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

bool IsBuiltin(const std::string& lower)
{
    return Table().count(lower) != 0;
}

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

bool LeftOutFeature(const std::string& lower)
{
    static const std::set<std::string> names = {
        "eval",     "execute",    "executeglobal", "now",       "date",       "time",       "dateadd",
        "datediff", "datepart",   "dateserial",    "datevalue", "timeserial", "timevalue",  "day",
        "month",    "year",       "weekday",       "weekdayname", "monthname", "hour",      "minute",
        "second",   "isdate",     "cdate",         "ccur",      "cbyte",      "csng",       "formatcurrency",
        "formatdatetime", "formatnumber", "formatpercent", "loadpicture", "setlocale", "getlocale",
        "rgb", "escape", "unescape",
    };
    return names.count(lower) != 0;
}

} // namespace kx::KxScript::vbs
