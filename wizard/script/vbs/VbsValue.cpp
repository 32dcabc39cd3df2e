/*
 * Holds the behaviour behind the script's values: checked construction, conversion between kinds,
 * the operators, and exchange with UTF-16 and VARIANT. The operators sort each operand into a
 * numeric kind, compute in double or 32-bit integers, and let the result widen to the narrowest
 * kind that holds it. Texts and array elements are charged against one heap counter before their
 * storage is kept, and the charge is given back on release. Arrays are shared between values, so a
 * writer must go through Unshared first. Failures leave as a ScriptFault thrown by Raise, which is
 * why many functions end in a Raise with no return after it.
 */
#include "wizard/script/vbs/VbsValue.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "wizard/script/KxScriptEngine.h"
#include "wizard/script/vbs/VbsDate.h"

namespace kx::KxScript::vbs {

std::string ErrorDescription(std::int32_t number)
{
    // A linear search is enough here, since the table is short and is read when an error is being
    // reported.
    static const struct {
        std::int32_t number;
        const char* text;
    } kTexts[] = {
        {kErrInvalidCall, "Invalid procedure call or argument"},
        {kErrOverflow, "Overflow"},
        {kErrOutOfMemory, "Out of memory"},
        {kErrSubscript, "Subscript out of range"},
        {kErrFixedArray, "This array is fixed or temporarily locked"},
        {kErrDivisionByZero, "Division by zero"},
        {kErrTypeMismatch, "Type mismatch"},
        {kErrOutOfStack, "Out of stack space"},
        {kErrObjectNotSet, "Object variable not set"},
        {kErrInvalidNull, "Invalid use of Null"},
        {kErrObjectRequired, "Object required"},
        {kErrCannotCreate, "ActiveX component can't create object"},
        {kErrUnsupported, "Object doesn't support this action"},
        {kErrNoSuchMember, "Object doesn't support this property or method"},
        {kErrArgumentCount, "Wrong number of arguments or invalid property assignment"},
        {kErrNotCollection, "Object not a collection"},
        {kErrUnsupportedType, "Variable uses an Automation type not supported in VBScript"},
        {kErrUndefined, "Variable is undefined"},
        {kErrIllegalAssignment, "Illegal assignment"},
        {kErrClassNotDefined, "Class not defined"},
        {kErrRegExpSyntax, "Syntax error in regular expression"},
        {kErrStepBudget, "The script ran longer than allowed"},
        {kErrStopped, "The script was stopped."},
    };
    for (const auto& known : kTexts)
        if (known.number == number)
            return known.text;
    // Numbers outside the table, such as ones a script makes up, still get a text.
    return "Unknown runtime error";
}

// Throws in every case, so callers rely on it not to return: a switch branch that ends in Raise
// needs no break or return.
void Raise(std::int32_t number, const std::string& detail)
{
    throw ScriptFault(number, ErrorDescription(number), detail);
}

Value Value::Null()
{
    Value v;
    v.vt = VT_NULL;
    return v;
}
Value Value::Bool(bool b)
{
    Value v;
    v.vt = VT_BOOL;
    // True is -1, all bits set, so the bitwise operators in Logical work on Booleans too: ~(-1) is
    // 0 and -1 & -1 is -1.
    v.n = b ? -1 : 0;
    return v;
}
// Takes 32 bits but does not check the range, unlike Byte. The caller must have narrowed the
// number to -32768..32767, as NarrowestWhole does by testing and Logical by casting.
Value Value::Integer(std::int32_t i)
{
    Value v;
    v.vt = VT_I2;
    v.n = i;
    return v;
}
Value Value::Long(std::int32_t i)
{
    Value v;
    v.vt = VT_I4;
    v.n = i;
    return v;
}
Value Value::Double(double x)
{
    // Infinity and NaN stop here, so arithmetic can compute freely and have its overflow found
    // when the result is wrapped.
    if (!std::isfinite(x))
        Raise(kErrOverflow);
    Value v;
    v.vt = VT_R8;
    // Negative zero compares equal to 0 and is replaced by plain zero, so that no sign is left on
    // it.
    v.d = x == 0 ? 0.0 : x;
    return v;
}
Value Value::Byte(std::int32_t i)
{
    if (i < 0 || i > 255)
        Raise(kErrOverflow);
    Value v;
    v.vt = VT_UI1;
    v.n = i;
    return v;
}
Value Value::Single(double x)
{
    if (!std::isfinite(x) || std::fabs(x) > 3.402823466e38)
        Raise(kErrOverflow);
    Value v;
    v.vt = VT_R4;
    // The trip through float drops the digits a Single cannot hold, although the field is a
    // double: 0.1 is kept as about 0.100000001490116.
    v.d = x == 0 ? 0.0 : static_cast<double>(static_cast<float>(x));
    return v;
}
Value Value::Currency(double x)
{
    // The range of a 64-bit count of ten-thousandths.
    if (!(std::fabs(x) < 922337203685477.5808))
        Raise(kErrOverflow);
    Value v;
    v.vt = kVtCurrency;
    // Rounds to four decimals, ties to even: 1.00005 is stored as about 1 or 1.0001 depending on
    // how the product falls, while 2.34567 becomes 2.3457.
    v.d = RoundHalfEven(x * 10000) / 10000;
    // A tiny negative amount such as -0.00001 rounds to negative zero; this makes it plain zero.
    if (v.d == 0)
        v.d = 0;
    return v;
}
Value Value::Date(double days)
{
    // 1 January 100 to 31 December 9999.
    if (!(days >= -657434.0 && days < 2958466.0))
        Raise(kErrOverflow);
    Value v;
    v.vt = kVtDate;
    v.d = days;
    return v;
}
namespace {

// The bytes a text of this length takes besides its value: a short text
// lives inside the value, which an array counts already; only a longer one
// takes memory of its own.
std::size_t TextBytes(std::size_t length)
{
    // The capacity of an empty string is the room for text inside the object itself. It is
    // measured once, since it depends on the standard library.
    static const std::size_t inside = std::string().capacity();
    return length > inside ? length : 0;
}

} // namespace

Value Value::String(std::string text)
{
    // The length limit for one text is checked apart from the heap limit, and both report Out of
    // memory.
    if (text.size() > kMaxStringBytes)
        Raise(kErrOutOfMemory);
    Value v;
    v.vt = VT_BSTR;
    // The charge comes before the text is moved in: if it raises, v is dropped and nothing stays
    // counted.
    v.held = HeapCharge(TextBytes(text.size()));
    v.s = std::move(text);
    return v;
}

// Grows the text in place, so building a long text piece by piece need not create a new value for
// each piece.
void Value::Append(std::string_view text)
{
    // Subtracting from the limit, rather than adding the two sizes, keeps the test from wrapping
    // round.
    if (text.size() > kMaxStringBytes - s.size())
        Raise(kErrOutOfMemory);
    // The new total is charged before the text grows. If Resize raises, both the text and its old
    // charge are unchanged.
    held.Resize(TextBytes(s.size() + text.size()));
    s.append(text);
}
Value Value::Object(IDispatch* object)
{
    Value v;
    v.vt = VT_DISPATCH;
    v.object = DispatchRef(object);
    return v;
}
Value Value::OfArray(std::shared_ptr<Array> a)
{
    Value v;
    v.vt = VT_ARRAY | VT_VARIANT;
    v.array = std::move(a);
    return v;
}

namespace {

// One counter for all threads. Whoever charges it must remember the amount and subtract it once,
// as HeapCharge and Array do.
std::atomic<std::size_t> heapHeld{0};
// Until SetHeapLimit is called there is in effect no limit.
std::atomic<std::size_t> heapLimit{SIZE_MAX};

// Adds first and checks afterwards, so two threads cannot both pass the check on the same free
// room. A refused charge is taken back before raising. Relaxed order is enough because the counter
// guards no other data.
void ChargeHeap(std::size_t bytes)
{
    const std::size_t held = heapHeld.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    // A sum smaller than what was added means the counter wrapped round.
    if (held < bytes || held > heapLimit.load(std::memory_order_relaxed)) {
        heapHeld.fetch_sub(bytes, std::memory_order_relaxed);
        Raise(kErrOutOfMemory);
    }
}

// Counts the storage of elements values before array takes them.
void Charge(Array& array, std::size_t elements)
{
    const std::size_t bytes = elements * sizeof(Value);
    if (bytes)
        ChargeHeap(bytes);
    // Noted after ChargeHeap has succeeded, so the destructor of an array whose charge was refused
    // gives back nothing for it.
    array.charged += bytes;
}

} // namespace

// Lowering the limit below what is already held frees nothing; it makes the next charge fail.
void SetHeapLimit(std::size_t bytes)
{
    heapLimit.store(bytes, std::memory_order_relaxed);
}

HeapCharge::HeapCharge(std::size_t bytes)
{
    if (bytes)
        ChargeHeap(bytes);
    // Set last: if ChargeHeap raises, the object never comes into being and its destructor does
    // not run.
    bytes_ = bytes;
}

HeapCharge::~HeapCharge()
{
    if (bytes_)
        heapHeld.fetch_sub(bytes_, std::memory_order_relaxed);
}

// Charges or returns just the difference. From 100 to 250 bytes it charges 150; from 250 to 100 it
// gives 150 back. When the charge raises, bytes_ still holds the old amount, so the destructor
// stays right.
void HeapCharge::Resize(std::size_t bytes)
{
    if (bytes > bytes_)
        ChargeHeap(bytes - bytes_);
    else
        heapHeld.fetch_sub(bytes_ - bytes, std::memory_order_relaxed);
    bytes_ = bytes;
}

// Destroys values without recursion. Destroying an array inside them runs ~Array, which calls back
// here; that inner call queues its elements and returns, and the outermost call's loop destroys
// them. Arrays nested 100,000 deep thus take 100,000 turns of the loop instead of as many nested
// destructor calls, which could exhaust the stack.
void ReleaseLater(std::vector<Value>&& values)
{
    // One queue and one flag per thread, so no lock is needed.
    thread_local std::vector<std::vector<Value>> pending;
    thread_local bool releasing = false;
    if (values.empty())
        return;
    pending.push_back(std::move(values));
    if (releasing)
        return;
    releasing = true;
    while (!pending.empty()) {
        // What these values held lines up behind them.
        std::vector<Value> next = std::move(pending.back());
        // The entry is removed before next dies at the end of this turn, because its destruction
        // may push new entries onto pending.
        pending.pop_back();
    }
    releasing = false;
}

Array::~Array()
{
    if (charged)
        heapHeld.fetch_sub(charged, std::memory_order_relaxed);
    // The elements go to the queue instead of dying with the member, which would nest one
    // destructor call per level of arrays.
    ReleaseLater(std::move(data));
}

// Bounds are the highest index of each dimension: {2, 3} gives counts 3 and 4 and 12 elements. A
// bound of -1 gives a dimension of no elements, and anything lower raises Subscript out of range.
// No bounds at all give an array without dimensions.
std::shared_ptr<Array> MakeArray(const std::vector<std::int32_t>& upperBounds)
{
    if (upperBounds.size() > kMaxDimensions)
        Raise(kErrSubscript);
    auto array = std::make_shared<Array>();
    std::size_t total = 1;
    for (const std::int32_t upper : upperBounds) {
        if (upper < -1)
            Raise(kErrSubscript);
        const std::size_t count = static_cast<std::size_t>(upper) + 1;
        // Dividing the limit by count tests the product before it is formed, so it cannot
        // overflow; the test of count keeps a zero from being the divisor.
        if (count > kMaxElements || (count && total > kMaxElements / count))
            Raise(kErrOutOfMemory);
        total *= count;
        array->counts.push_back(static_cast<std::int32_t>(count));
    }
    // The product over no dimensions would be 1, but such an array has no elements.
    if (upperBounds.empty())
        total = 0;
    // Charged before resize, so a script asking for too much gets its error before the memory is
    // taken.
    Charge(*array, total);
    array->data.resize(total);
    return array;
}

namespace {

// A new array with the elements of another, which it shares.
std::shared_ptr<Array> ShallowCopy(const Array& array)
{
    auto copy = std::make_shared<Array>();
    copy->counts = array.counts;
    Charge(*copy, array.data.size());
    // Elements that are arrays themselves are copied as shared pointers, so inner arrays stay
    // common to both until Unshared parts them.
    copy->data = array.data;
    return copy;
}

} // namespace

// Gives the value to store in another place. A fixed array is copied at once into an array that
// does not take over the fixed mark; anything else, other arrays included, is returned sharing its
// storage.
Value Copied(const Value& value)
{
    if (!value.IsArray() || !value.array || !value.array->fixed)
        return value;
    return Value::OfArray(ShallowCopy(*value.array));
}

// Call before changing an element. If another holder shares the array, this one gets its own copy
// first, so the change stays invisible to the others. The holder must contain an array, and the
// reference is good while the holder keeps that array.
Array& Unshared(Value& holder)
{
    if (holder.array.use_count() > 1) {
        std::shared_ptr<Array> copy = ShallowCopy(*holder.array);
        // ShallowCopy leaves the mark out, but parting from other holders must not turn a fixed
        // array into a resizable one.
        copy->fixed = holder.array->fixed;
        holder.array = std::move(copy);
    }
    return *holder.array;
}

// ------------------------------------------------------------ coercions

namespace {

// Strips spaces and tabs but not line breaks. The result points into the caller's text and must
// not outlive it.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Handles ASCII letters without asking the locale, so names and keywords match the same way
// everywhere; other bytes pass unchanged.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Returns false when the text as a whole is not a number, leaving value untouched, so a caller can
// try another reading. A number too large for a double raises Overflow instead.
bool ParseNumber(std::string_view text, double& value)
{
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.size() > 2 && text[0] == '&' && (Lower(text[1]) == 'h' || Lower(text[1]) == 'o')) {
        const int base = Lower(text[1]) == 'h' ? 16 : 8;
        std::uint32_t bits = 0;
        const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), bits, base);
        // Leftover characters make the text no number, so "&H1G" is refused instead of being read
        // as 1.
        if (ec != std::errc() || end != text.data() + text.size())
            return false;
        // Up to four hex digits make an Integer, more a Long: both wrap.
        const bool shortForm = base == 16 ? text.size() - 2 <= 4 : bits <= 0xFFFF;
        // The cast gives the wrapped sign: "&HFFFF" is -1, while "&H0FFFF" has five digits and is
        // 65535. Octal goes by value, so "&O177777" is -1 as well.
        const double whole = shortForm ? static_cast<std::int16_t>(bits) : static_cast<std::int32_t>(bits);
        value = negative ? -whole : whole;
        return true;
    }
    // from_chars would also accept "inf", "nan" and a second minus sign; requiring a digit or a
    // point first keeps these out.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return false;
    double parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec == std::errc::result_out_of_range)
        Raise(kErrOverflow);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

// The common road from any value to a number. True gives -1 and Empty gives 0; Null has an error
// of its own, and objects and arrays are a mismatch.
double ToDouble(const Value& value)
{
    switch (value.vt) {
    case VT_EMPTY:
        return 0;
    case VT_BOOL:
    case VT_UI1:
    case VT_I2:
    case VT_I4:
        return value.n;
    case VT_R4:
    case VT_R8:
    case kVtCurrency:
    case kVtDate:
        return value.d;
    case VT_BSTR: {
        double x = 0;
        if (ParseNumber(value.s, x))
            return x;
        // A date text is a number in arithmetic, as a date is.
        if (ParseDate(value.s, x))
            return x;
        Raise(kErrTypeMismatch);
    }
    case VT_NULL:
        Raise(kErrInvalidNull);
    default:
        Raise(kErrTypeMismatch);
    }
}

double RoundHalfEven(double x)
{
    return std::nearbyint(x); // the default rounding mode rounds half to even
}

double ToDate(const Value& value)
{
    if (value.vt == VT_BSTR) {
        double date = 0;
        if (ParseDate(value.s, date))
            return date;
        double x = 0;
        if (!ParseNumber(value.s, x))
            Raise(kErrTypeMismatch);
        // Passing through Value::Date applies its range check to a plain number.
        return Value::Date(x).d;
    }
    return Value::Date(ToDouble(value)).d;
}

std::int32_t ToLong(const Value& value)
{
    if (value.vt == VT_I2 || value.vt == VT_I4 || value.vt == VT_BOOL || value.vt == VT_UI1)
        return value.n;
    const double x = RoundHalfEven(ToDouble(value));
    // The range is tested after rounding: 2147483647.4 rounds into it, while 2147483647.5 rounds
    // to 2147483648 and raises Overflow. Ties go to the even neighbour, so 2.5 gives 2 and 3.5
    // gives 4.
    if (!(x >= -2147483648.0 && x <= 2147483647.0))
        Raise(kErrOverflow);
    return static_cast<std::int32_t>(x);
}

std::int16_t ToInteger(const Value& value)
{
    // A Long is whole already and skips the rounding; it may still be out of range.
    const double x = value.vt == VT_I4 ? value.n : RoundHalfEven(ToDouble(value));
    if (!(x >= -32768.0 && x <= 32767.0))
        Raise(kErrOverflow);
    return static_cast<std::int16_t>(x);
}

bool ToBool(const Value& value)
{
    if (value.vt == VT_BSTR) {
        const std::string_view text = Trimmed(value.s);
        if (EqualsNoCase(text, "true"))
            return true;
        if (EqualsNoCase(text, "false"))
            return false;
    }
    return ToDouble(value) != 0;
}

std::string FormatNumber(double x, int digits)
{
    if (x == 0)
        return "0";
    char buffer[64];
    // The general form drops trailing zeros and turns to an exponent for very large or small
    // numbers; the loop below then writes 1e+20 as 1E+20.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, digits);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    for (char& c : text)
        if (c == 'e')
            c = 'E';
    return text;
}

std::string ToString(const Value& value)
{
    switch (value.vt) {
    case VT_EMPTY:
        return {};
    case VT_BOOL:
        return value.n ? "True" : "False";
    case VT_UI1:
    case VT_I2:
    case VT_I4:
        return std::to_string(value.n);
    case VT_R8:
    case kVtCurrency:
        return FormatNumber(value.d);
    case VT_R4:
        // Seven digits hide the error of widening a float: 0.1 kept as 0.100000001490116 prints as
        // 0.1.
        return FormatNumber(value.d, 7);
    case kVtDate:
        return DateText(value.d);
    case VT_BSTR:
        return value.s;
    case VT_NULL:
        Raise(kErrInvalidNull);
    default:
        Raise(kErrTypeMismatch);
    }
}

// Needs a whole x, since the casts would cut off a fraction. The kind can grow but not shrink
// below atLeast: 32768 from Integers becomes a Long, 5 from Longs stays a Long, and 2147483648
// becomes a Double.
Value NarrowestWhole(double x, VARTYPE atLeast)
{
    if (atLeast == VT_I2 && x >= -32768 && x <= 32767)
        return Value::Integer(static_cast<std::int32_t>(x));
    if (atLeast != VT_R8 && x >= -2147483648.0 && x <= 2147483647.0)
        return Value::Long(static_cast<std::int32_t>(x));
    return Value::Double(x);
}

Value OfNumericKind(double r, VARTYPE kind)
{
    switch (kind) {
    case VT_R8:
        return Value::Double(r);
    case kVtCurrency:
        return Value::Currency(r);
    case kVtDate:
        return Value::Date(r);
    case VT_R4:
        // A result too large for a Single becomes a Double instead of an error.
        return std::isfinite(r) && std::fabs(r) <= 3.402823466e38 ? Value::Single(r) : Value::Double(r);
    case VT_UI1:
        // Bytes 200 + 100 give the Integer 300, and 1 - 2 gives the Integer -1.
        return r >= 0 && r <= 255 ? Value::Byte(static_cast<std::int32_t>(r)) : NarrowestWhole(r, VT_I2);
    default:
        return NarrowestWhole(r, kind);
    }
}

// ------------------------------------------------------------ operators

namespace {

// The numeric kind an operand takes part as.
VARTYPE NumericKind(const Value& v)
{
    // Also serves as a type check: Binary calls it without using the result, so that an object or
    // array raises Type mismatch.
    switch (v.vt) {
    case VT_EMPTY:
    case VT_BOOL:
    case VT_I2:
        return VT_I2;
    case VT_UI1:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case kVtCurrency:
    case kVtDate:
        return v.vt;
    case VT_BSTR:
        return VT_R8;
    case VT_NULL:
        return VT_NULL;
    default:
        Raise(kErrTypeMismatch);
    }
}

// The kind of an arithmetic result: a date wins, then Double, Currency,
// Single (which with a Long needs a Double), Long, Integer, Byte.
VARTYPE Wider(VARTYPE a, VARTYPE b)
{
    for (const VARTYPE kind : {kVtDate, VARTYPE(VT_R8), kVtCurrency})
        if (a == kind || b == kind)
            return kind;
    // A Single has 24 bits of precision, too few for every Long, so the pair is computed as
    // Double.
    if (a == VT_R4 || b == VT_R4)
        return a == VT_I4 || b == VT_I4 ? VT_R8 : VT_R4;
    if (a == VT_I4 || b == VT_I4)
        return VT_I4;
    // Null does not get this far, because Binary answers it before calling Arithmetic.
    return a == VT_I2 || b == VT_I2 ? VT_I2 : VT_UI1;
}

Value Arithmetic(Op op, const Value& left, const Value& right)
{
    // The kind is settled from the operands before the sum: Integer 300 * 200 starts as Integer
    // and the result 60000 becomes a Long, while the text "3" times 2 is the Double 6.
    VARTYPE kind = Wider(NumericKind(left), NumericKind(right));
    const double a = ToDouble(left);
    const double b = ToDouble(right);
    double r = 0;
    switch (op) {
    case Op::Add:
        r = a + b;
        break;
    case Op::Subtract:
        r = a - b;
        // The days between two dates are a number.
        if (left.IsDate() && right.IsDate())
            kind = VT_R8;
        break;
    default:
        r = a * b;
        // A multiplied date no longer names a day, so it is a plain number and escapes the date
        // range check.
        if (kind == kVtDate)
            kind = VT_R8;
        break;
    }
    // Whole operands give a whole result, exact in a double: it takes the
    // narrowest kind at least as wide as the operands'.
    return OfNumericKind(r, kind);
}

// The integer kind of a logical or integer-division operation.
VARTYPE IntegerKind(const Value& left, const Value& right)
{
    // Two Bytes give Integer here. Reals and texts count as Long, since ToLong rounds them into
    // that range.
    const auto small = [](VARTYPE kind) { return kind == VT_I2 || kind == VT_UI1; };
    return small(NumericKind(left)) && small(NumericKind(right)) ? VT_I2 : VT_I4;
}

Value OfKind(std::int64_t r, VARTYPE kind)
{
    return NarrowestWhole(static_cast<double>(r), kind);
}

Value Logical(Op op, const Value& left, const Value& right)
{
    // Null stands for unknown bits, so the result is known just where the other operand settles
    // it: False And Null is False, True Or Null is True, Null Imp True and False Imp Null are
    // True. Every other mix gives Null.
    if (left.IsNull() || right.IsNull()) {
        const Value& other = left.IsNull() ? right : left;
        const bool otherNull = other.IsNull();
        // The conversion runs even for Xor and Eqv, whose result is Null anyway, so an operand
        // that is no number still raises its error.
        const std::int32_t bits = otherNull ? 0 : ToLong(other);
        switch (op) {
        case Op::And:
            if (!otherNull && bits == 0)
                return other.vt == VT_BOOL ? Value::Bool(false) : Value::Integer(0);
            return Value::Null();
        case Op::Or:
            if (!otherNull && bits == -1)
                return other.vt == VT_BOOL ? Value::Bool(true) : Value::Integer(-1);
            return Value::Null();
        case Op::Imp:
            if (left.IsNull() && !otherNull && bits == -1)
                return other.vt == VT_BOOL ? Value::Bool(true) : Value::Integer(-1);
            if (right.IsNull() && !otherNull && bits == 0)
                return left.vt == VT_BOOL ? Value::Bool(true) : Value::Integer(-1);
            return Value::Null();
        default:
            return Value::Null();
        }
    }
    const std::int32_t a = ToLong(left);
    const std::int32_t b = ToLong(right);
    std::int32_t r = 0;
    switch (op) {
    case Op::And:
        r = a & b;
        break;
    case Op::Or:
        r = a | b;
        break;
    case Op::Xor:
        r = a ^ b;
        break;
    case Op::Eqv:
        r = ~(a ^ b);
        break;
    default:
        // What remains is Imp: false only where a bit is set on the left and clear on the right.
        r = ~a | b;
        break;
    }
    // Booleans give a Boolean only when both sides are; True And 6 works on bits and gives the
    // Integer 6.
    if (left.vt == VT_BOOL && right.vt == VT_BOOL)
        return Value::Bool(r != 0);
    const VARTYPE kind = IntegerKind(left, right);
    return kind == VT_I2 ? Value::Integer(static_cast<std::int16_t>(r)) : Value::Long(r);
}

// COM promises one IUnknown pointer per object, whichever interface it is asked through, so
// comparing these pointers tells whether two references mean the same object. Nothing gives null,
// which makes Nothing Is Nothing true.
IUnknown* Identity(IDispatch* object)
{
    if (!object)
        return nullptr;
    void* unknown = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, &unknown)) || !unknown)
        return object;
    // The pointer is used just for comparing, and the operands keep the object alive meanwhile, so
    // the reference is given back at once.
    static_cast<IUnknown*>(unknown)->Release();
    return static_cast<IUnknown*>(unknown);
}

std::string LowerText(const std::string& text)
{
    return FromUtf16([&] {
        std::u16string units = ToUtf16(text);
        for (char16_t& c : units)
            if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
                c = static_cast<char16_t>(c + 32);
        return units;
    }());
}

} // namespace

// Sets order to -1, 0 or 1 and returns true. With a Null operand it returns false and leaves order
// alone, which Binary turns into a Null result.
bool Compare(const Value& left, const Value& right, bool textCompare, int& order)
{
    if (left.IsNull() || right.IsNull())
        return false;
    if (left.IsObject() || right.IsObject() || left.IsArray() || right.IsArray())
        Raise(kErrTypeMismatch);
    const bool leftText = left.IsString();
    const bool rightText = right.IsString();
    if (leftText || rightText) {
        if (leftText && rightText) {
            // Texts compare byte by byte, so "10" comes before "9"; for UTF-8 this is the order of
            // the code points.
            const int c = textCompare ? LowerText(left.s).compare(LowerText(right.s)) : left.s.compare(right.s);
            order = c < 0 ? -1 : c > 0 ? 1 : 0;
            return true;
        }
        // Empty is the empty text; a number is less than any text.
        if (left.IsEmpty() || right.IsEmpty()) {
            const std::string a = leftText ? left.s : std::string();
            const std::string b = rightText ? right.s : std::string();
            order = a < b ? -1 : a > b ? 1 : 0;
            return true;
        }
        // No conversion takes place between text and number: "5" = 5 is False, and 5 < "3" is
        // True.
        order = leftText ? 1 : -1;
        return true;
    }
    const double a = ToDouble(left);
    const double b = ToDouble(right);
    order = a < b ? -1 : a > b ? 1 : 0;
    return true;
}

// The order of the two switches matters. Concat, Is, comparisons and logical operators each have
// their own rule for Null and return from the first one; the arithmetic left over shares the rule
// that Null gives Null.
Value Binary(Op op, const Value& left, const Value& right)
{
    switch (op) {
    case Op::Concat:
        if (left.IsNull() && right.IsNull())
            return Value::Null();
        return Value::String((left.IsNull() ? std::string() : ToString(left)) +
                             (right.IsNull() ? std::string() : ToString(right)));
    case Op::Is: {
        if (!left.IsObject() || !right.IsObject())
            Raise(kErrObjectRequired);
        return Value::Bool(Identity(left.object.get()) == Identity(right.object.get()));
    }
    case Op::Equal:
    case Op::NotEqual:
    case Op::Less:
    case Op::Greater:
    case Op::LessEqual:
    case Op::GreaterEqual: {
        int order = 0;
        if (!Compare(left, right, false, order))
            return Value::Null();
        switch (op) {
        case Op::Equal:
            return Value::Bool(order == 0);
        case Op::NotEqual:
            return Value::Bool(order != 0);
        case Op::Less:
            return Value::Bool(order < 0);
        case Op::Greater:
            return Value::Bool(order > 0);
        case Op::LessEqual:
            return Value::Bool(order <= 0);
        default:
            return Value::Bool(order >= 0);
        }
    }
    case Op::And:
    case Op::Or:
    case Op::Xor:
    case Op::Eqv:
    case Op::Imp:
        return Logical(op, left, right);
    default:
        break;
    }
    if (left.IsNull() || right.IsNull()) {
        NumericKind(left.IsNull() ? right : left); // an object or array is still a mismatch
        return Value::Null();
    }
    switch (op) {
    case Op::Add:
        // Two texts are joined, so "1" + "2" is "12", while "1" + 2 goes to Arithmetic and is 3.
        // Empty beside a text counts as the empty text.
        if (left.IsString() && right.IsString())
            return Value::String(left.s + right.s);
        if ((left.IsString() && right.IsEmpty()) || (left.IsEmpty() && right.IsString()))
            return Value::String(left.IsString() ? left.s : right.s);
        return Arithmetic(op, left, right);
    case Op::Subtract:
    case Op::Multiply:
        return Arithmetic(op, left, right);
    case Op::Divide: {
        NumericKind(left);
        NumericKind(right);
        const double a = ToDouble(left);
        const double b = ToDouble(right);
        // 0 / 0 is reported as Overflow, and any other number over zero as Division by zero.
        if (b == 0)
            Raise(a == 0 ? kErrOverflow : kErrDivisionByZero);
        return Value::Double(a / b);
    }
    case Op::IntDivide:
    case Op::Mod: {
        const VARTYPE kind = IntegerKind(left, right);
        const std::int64_t a = ToLong(left);
        const std::int64_t b = ToLong(right);
        if (b == 0)
            Raise(kErrDivisionByZero);
        return OfKind(op == Op::Mod ? a % b : a / b, kind);
    }
    case Op::Power: {
        NumericKind(left);
        NumericKind(right);
        const double a = ToDouble(left);
        const double b = ToDouble(right);
        // A negative base with a fractional exponent has no real result. Results too large for a
        // double are caught by Value::Double.
        if (a < 0 && std::trunc(b) != b)
            Raise(kErrInvalidCall);
        return Value::Double(std::pow(a, b));
    }
    default:
        Raise(kErrTypeMismatch);
    }
}

Value Unary(Op op, const Value& operand)
{
    if (operand.IsNull()) {
        return Value::Null();
    }
    if (op == Op::Not) {
        if (operand.vt == VT_BOOL)
            return Value::Bool(operand.n == 0);
        const VARTYPE kind = NumericKind(operand);
        const std::int32_t r = ~ToLong(operand);
        // Keeps the low eight bits, since ~ works on 32: Not of the Byte 5 is 250, while Not of
        // the Integer 5 is -6.
        if (kind == VT_UI1)
            return Value::Byte(r & 0xFF);
        return kind == VT_I2 ? Value::Integer(static_cast<std::int16_t>(r)) : Value::Long(r);
    }
    // Anything but Not is treated as negation. It is done in double, so the Integer -32768 negates
    // to the Long 32768 instead of wrapping.
    const VARTYPE kind = NumericKind(operand);
    const double x = -ToDouble(operand);
    // A negative Byte is an Integer.
    return OfNumericKind(x, kind == VT_UI1 ? VARTYPE(VT_I2) : kind);
}

// --------------------------------------------------------------- UTF-16

std::u16string ToUtf16(std::string_view text)
{
    std::u16string units;
    // Enough room for any text: a sequence of one to three bytes gives one unit, and four bytes
    // give two.
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::uint32_t code = lead;
        std::size_t length = 1;
        if (lead >= 0xF0 && lead < 0xF8) {
            length = 4;
            code = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xC2) {
            length = 2;
            code = lead & 0x1F;
        }
        if (length > 1) {
            // A sequence cut off by the end of the text is malformed, and this test also keeps the
            // loop from reading past the end.
            bool valid = i + length <= text.size();
            for (std::size_t k = 1; valid && k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                valid = (next & 0xC0) == 0x80;
                code = (code << 6) | (next & 0x3F);
            }
            if (!valid) {
                // A malformed byte stands for itself.
                code = lead;
                // Moves on by one byte only, so the bytes after the bad one are decoded afresh. A
                // stray byte E9 becomes U+00E9.
                length = 1;
            }
        }
        if (code >= 0x10000) {
            // Code points above U+FFFF need a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // whose upper and lower ten bits give D83D and DE00.
            code -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return units;
}

std::string FromUtf16(std::u16string_view units)
{
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t code = units[i];
        // Joins a high surrogate with the low one after it. A surrogate without its partner is
        // written as three bytes like any other unit, and ToUtf16 reads it back as the same unit.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (code >> 6)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (code >> 12)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (code >> 18)));
            text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return text;
}

// -------------------------------------------------------------- VARIANT

void ToVariant(const Value& value, VARIANT& variant)
{
    // Overwrites the target without releasing it, so it must own nothing beforehand. Afterwards
    // the caller owns the result, including the allocated text or the added object reference, and
    // has to clear it.
    VariantInit(&variant);
    switch (value.vt) {
    case VT_EMPTY:
        return;
    case VT_NULL:
        variant.vt = VT_NULL;
        return;
    case VT_BOOL:
        variant.vt = VT_BOOL;
        variant.boolVal = value.n ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    case VT_I2:
        variant.vt = VT_I2;
        variant.iVal = static_cast<std::int16_t>(value.n);
        return;
    case VT_I4:
        variant.vt = VT_I4;
        variant.lVal = value.n;
        return;
    case VT_R8:
    case kVtDate:
        variant.vt = value.vt;
        variant.dblVal = value.d;
        return;
    case VT_UI1:
        variant.vt = VT_UI1;
        variant.bVal = static_cast<std::uint8_t>(value.n);
        return;
    case VT_R4:
        variant.vt = VT_R4;
        variant.fltVal = static_cast<float>(value.d);
        return;
    case kVtCurrency:
        // A count of ten-thousandths.
        variant.vt = kVtCurrency;
        // Rounding removes the error of the double product before the cast, which would otherwise
        // cut 14999.999 down to 14999.
        variant.llVal = static_cast<std::int64_t>(RoundHalfEven(value.d * 10000));
        return;
    case VT_BSTR:
        variant.vt = VT_BSTR;
        variant.bstrVal = SysAllocString(value.s);
        return;
    case VT_DISPATCH:
        variant.vt = VT_DISPATCH;
        variant.pdispVal = value.object.get();
        if (variant.pdispVal)
            variant.pdispVal->AddRef();
        return;
    default:
        // Arrays cannot be passed this way; the target is left empty.
        Raise(kErrTypeMismatch);
    }
}

Value FromVariant(const VARIANT& variant)
{
    switch (variant.vt) {
    case VT_EMPTY:
    case VT_VOID:
        return {};
    case VT_NULL:
        return Value::Null();
    case VT_BOOL:
        return Value::Bool(variant.boolVal != VARIANT_FALSE);
    case VT_I2:
        return Value::Integer(variant.iVal);
    case VT_I4:
    case VT_INT:
        return Value::Long(variant.lVal);
    case VT_R8:
        return Value::Double(variant.dblVal);
    case VT_UI1:
        return Value::Byte(variant.bVal);
    case VT_R4:
        return Value::Single(variant.fltVal);
    case kVtCurrency:
        return Value::Currency(static_cast<double>(variant.llVal) / 10000);
    case kVtDate:
        return Value::Date(variant.dblVal);
    case VT_BSTR:
        return Value::String(std::string(BstrView(variant.bstrVal)));
    case VT_DISPATCH:
        return Value::Object(variant.pdispVal);
    case VT_BYREF | VT_VARIANT:
        // Follows one level of reference. A reference to another reference is refused, which also
        // rules out endless recursion on one that points to itself.
        if (variant.pvarVal && variant.pvarVal->vt != (VT_BYREF | VT_VARIANT))
            return FromVariant(*variant.pvarVal);
        break;
    case VT_ARRAY | VT_R8: {
        const SAFEARRAY* source = variant.parray;
        if (!source)
            return Value::OfArray(MakeArray({}));
        const std::uint32_t count = source->rgsabound[0].cElements;
        // The highest index is one less than the count, so an empty source gives the bound -1,
        // which MakeArray takes as no elements.
        auto array = MakeArray({static_cast<std::int32_t>(count) - 1});
        for (std::uint32_t i = 0; i < count; ++i)
            array->data[i] = Value::Double(source->pvData[i]);
        return Value::OfArray(std::move(array));
    }
    default:
        break;
    }
    // The other whole and real types become the narrowest of the
    // language's own that holds them.
    long double number = 0;
    bool real = false;
    // With VT_BYREF set the union holds a pointer rather than a number, so such a value is
    // refused. Whole numbers start from Long: a 7 becomes a Long, and 3000000000 becomes a Double.
    if (!(variant.vt & VT_BYREF) && VariantNumber(variant, number, real))
        return real ? Value::Double(static_cast<double>(number)) : NarrowestWhole(static_cast<double>(number), VT_I4);
    Raise(kErrUnsupportedType);
}

HRESULT ResultOfNumber(std::int32_t number)
{
    // The language's own numbers are packed into the 0x800A0000 range, so 13 becomes 0x800A000D;
    // FaultOfResult undoes this. Zero, negative and larger numbers pass as they are.
    return number > 0 && number < 0x10000 ? MakeHResult(0x800A0000u | static_cast<std::uint32_t>(number)) : number;
}

// Turns a failed COM call into a script error. An exception filled in by the object comes first,
// then the dispatch errors with a number in the language, and any other result keeps its own code
// as the number. The exception may be null, and its strings are copied, not freed.
ScriptFault FaultOfResult(HRESULT hr, const EXCEPINFO* exception)
{
    std::string source = exception && exception->bstrSource ? std::string(BstrView(exception->bstrSource)) : "";
    if (hr == DISP_E_EXCEPTION && exception) {
        // An object may fill in either scode or the 16-bit wCode; scode is used when it is not
        // zero.
        const HRESULT code = exception->scode ? exception->scode : static_cast<HRESULT>(exception->wCode);
        std::string description =
            exception->bstrDescription ? std::string(BstrView(exception->bstrDescription)) : std::string();
        const auto bits = static_cast<std::uint32_t>(code);
        const std::int32_t number =
            (bits & 0xFFFF0000u) == 0x800A0000u ? static_cast<std::int32_t>(bits & 0xFFFF) : code;
        // The object gave no text, so one is chosen by its number: from the language's table if it
        // is in that range, otherwise by the result code.
        if (description.empty())
            description = number > 0 && number < 0x10000 ? ErrorDescription(number) : DescriptionOfResult(code, nullptr);
        return ScriptFault(number, description, {}, source);
    }
    static const struct {
        HRESULT code;
        std::int32_t number;
    } kMapped[] = {
        {DISP_E_TYPEMISMATCH, kErrTypeMismatch}, {DISP_E_MEMBERNOTFOUND, kErrNoSuchMember},
        {DISP_E_UNKNOWNNAME, kErrNoSuchMember},  {DISP_E_BADPARAMCOUNT, kErrArgumentCount},
        {DISP_E_BADINDEX, kErrSubscript},        {DISP_E_OVERFLOW, kErrOverflow},
    };
    for (const auto& mapped : kMapped)
        if (mapped.code == hr)
            return ScriptFault(mapped.number, ErrorDescription(mapped.number), {}, source);
    return ScriptFault(hr, DescriptionOfResult(hr, exception), {}, source);
}

} // namespace kx::KxScript::vbs
