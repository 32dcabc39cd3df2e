#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Automation.h"

// The values of the VBScript interpreter and the language's coercions.
// A value is a VARIANT of the kinds the language has (Empty, Null, Boolean,
// Integer, Long, Double, String, Object, arrays of values), held with C++
// ownership; it becomes a real VARIANT only where it crosses into a
// dispatch call.
namespace kx::KxScript::vbs {

// The language's run-time error numbers the interpreter raises.
enum ErrorNumber : std::int32_t {
    kErrInvalidCall = 5,
    kErrOverflow = 6,
    kErrOutOfMemory = 7,
    kErrSubscript = 9,
    kErrFixedArray = 10,
    kErrDivisionByZero = 11,
    kErrTypeMismatch = 13,
    kErrOutOfStack = 28,
    kErrObjectNotSet = 91,
    kErrInvalidNull = 94,
    kErrObjectRequired = 424,
    kErrCannotCreate = 429,
    kErrNoSuchMember = 438,
    kErrArgumentCount = 450,
    kErrNotCollection = 451,
    kErrUnsupported = 445,
    kErrUnsupportedType = 458,
    kErrUndefined = 500,
    kErrIllegalAssignment = 501,
    kErrClassNotDefined = 506,
    kErrRegExpSyntax = 5017,
    // A budget of statements set by a caller ran out.
    kErrStepBudget = 1000000,
    // The user stopped the script.
    kErrStopped = 1000001,
};

// The standard text of a run-time error number ("Unknown runtime error"
// for a number the language does not define).
std::string ErrorDescription(std::int32_t number);

// A run-time error on its way to a handler. number is the language's
// number, or a failed call's result code; detail names what failed
// ("'x'"), shown by the host but not in Err.Description.
struct ScriptFault : std::runtime_error {
    ScriptFault(std::int32_t n, std::string desc, std::string d = {}, std::string s = {})
        : std::runtime_error(desc), number(n), description(std::move(desc)), detail(std::move(d)), source(std::move(s))
    {
    }
    std::int32_t number;
    std::string description;
    std::string detail;
    std::string source;
    int line = 0;   // of the failing statement, set where it is known first
    int chunk = -1; // the added text that statement is in
    // The statement's text, taken along when its added text goes before
    // the error is reported (chunk is then -1).
    std::string lineText;
};

[[noreturn]] void Raise(std::int32_t number, const std::string& detail = {});

// A counted reference to a dispatch object.
class DispatchRef {
public:
    DispatchRef() = default;
    explicit DispatchRef(IDispatch* object, bool addRef = true) : object_(object)
    {
        if (object_ && addRef)
            object_->AddRef();
    }
    DispatchRef(const DispatchRef& other) : DispatchRef(other.object_) {}
    DispatchRef(DispatchRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    DispatchRef& operator=(DispatchRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~DispatchRef()
    {
        if (object_)
            object_->Release();
    }
    IDispatch* get() const { return object_; }

private:
    IDispatch* object_ = nullptr;
};

struct Array;

// The bytes the strings and arrays of every interpreter hold are counted
// against one limit (none until SetHeapLimit): a string or an array that
// would pass it raises "Out of memory". Sizes are counted, not allocations:
// a string too long to live inside its value counts its length for as long
// as a value holds it.
void SetHeapLimit(std::size_t bytes);

// Bytes counted against the limit while their holder lives; a copy counts
// them again.
class HeapCharge {
public:
    HeapCharge() = default;
    // Raises "Out of memory" when the bytes would pass the limit.
    explicit HeapCharge(std::size_t bytes);
    HeapCharge(const HeapCharge& other) : HeapCharge(other.bytes_) {}
    HeapCharge(HeapCharge&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}
    HeapCharge& operator=(HeapCharge other) noexcept
    {
        std::swap(bytes_, other.bytes_);
        return *this;
    }
    ~HeapCharge();
    // Counts bytes in all from now on; raises "Out of memory" as the
    // constructor does, and then counts what it did before.
    void Resize(std::size_t bytes);

private:
    std::size_t bytes_ = 0;
};

// The type tags of Currency and Date, which the automation layer has no
// other use for.
inline constexpr VARTYPE kVtCurrency = 6;
inline constexpr VARTYPE kVtDate = 7;

// One value. vt is VT_EMPTY, VT_NULL, VT_BOOL, VT_UI1 (Byte), VT_I2, VT_I4,
// VT_R4 (Single), VT_R8, kVtCurrency, kVtDate, VT_BSTR, VT_DISPATCH (a null
// object is Nothing) or VT_ARRAY|VT_VARIANT.
struct Value {
    VARTYPE vt = VT_EMPTY;
    std::int32_t n = 0; // Boolean (0 or -1), Byte, Integer and Long
    double d = 0;       // Single, Double, Currency (to 4 places), Date (days)
    HeapCharge held;    // the bytes of s, counted before s takes them
    std::string s;
    DispatchRef object;
    std::shared_ptr<Array> array;

    Value() = default;
    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    ~Value() = default;
    // The old contents go only once the new ones are whole: letting go of an
    // object runs its Class_Terminate, which may read this very variable.
    Value& operator=(Value other) noexcept
    {
        std::swap(vt, other.vt);
        std::swap(n, other.n);
        std::swap(d, other.d);
        std::swap(held, other.held);
        s.swap(other.s);
        std::swap(object, other.object);
        array.swap(other.array);
        return *this;
    }

    static Value Null();
    static Value Bool(bool b);
    static Value Integer(std::int32_t i);
    static Value Long(std::int32_t i);
    static Value Double(double x);
    static Value Byte(std::int32_t i);
    static Value Single(double x);
    static Value Currency(double x);
    static Value Date(double days);
    static Value String(std::string text);
    static Value Object(IDispatch* object);
    static Value OfArray(std::shared_ptr<Array> a);

    bool IsEmpty() const { return vt == VT_EMPTY; }
    bool IsNull() const { return vt == VT_NULL; }
    bool IsObject() const { return vt == VT_DISPATCH; }
    bool IsArray() const { return vt == (VT_ARRAY | VT_VARIANT); }
    bool IsString() const { return vt == VT_BSTR; }
    bool IsNumber() const
    {
        return vt == VT_I2 || vt == VT_I4 || vt == VT_R8 || vt == VT_BOOL || vt == VT_UI1 || vt == VT_R4 ||
               vt == kVtCurrency || vt == kVtDate;
    }
    bool IsDate() const { return vt == kVtDate; }

    // Adds text to a string's end where it lies: a text built piece by piece
    // costs what copying it once does. Raises "Out of memory" past the
    // limits of a string.
    void Append(std::string_view text);
};

// An array of values with lower bounds 0, first index fastest so that a
// ReDim Preserve of the last dimension keeps every element in its place.
// No dimension at all: a dynamic array not yet dimensioned.
struct Array {
    Array() = default;
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    ~Array();
    std::vector<std::int32_t> counts; // elements per dimension
    std::vector<Value> data;
    bool fixed = false; // declared with its bounds: no ReDim
    std::size_t charged = 0; // the bytes counted for data
};

constexpr std::size_t kMaxDimensions = 60;
// Above this, a string or an array is refused as out of memory.
constexpr std::size_t kMaxElements = std::size_t{1} << 24;
constexpr std::size_t kMaxStringBytes = std::size_t{1} << 26;

// An array of the given upper bounds (each at least -1), all Empty.
std::shared_ptr<Array> MakeArray(const std::vector<std::int32_t>& upperBounds);
// A copy of a value as an assignment makes it. Arrays are values in the
// language, yet a copy shares its array (and the arrays in it) until one
// of the holders writes to it through Unshared: a copy costs nothing
// however large or deeply nested the array. The copy of a fixed array is a
// dynamic one.
Value Copied(const Value& value);
// The array of holder, which is an array, made its own first if anything
// else shares it: the one to write an element of.
Array& Unshared(Value& holder);

// Values let go of one after another rather than each inside the one
// that held it: a chain as long as the script made it (a million linked
// objects, arrays in arrays in arrays) needs no deeper stack than one link.
void ReleaseLater(std::vector<Value>&& values);

// Coercions. A Null where a value is needed raises 94, an object 13 (the
// interpreter reads an object's default value before it comes here),
// a text that is no number 13, a number out of range 6.
bool ParseNumber(std::string_view text, double& value);
double ToDouble(const Value& value);
std::int32_t ToLong(const Value& value);
std::int16_t ToInteger(const Value& value);
// A date, or a number or date text as a date; 13 for anything else, 5 for
// a number outside the years a date may lie in.
double ToDate(const Value& value);
bool ToBool(const Value& value);
std::string ToString(const Value& value);
// Whether two ASCII texts are equal when case is ignored.
bool EqualsNoCase(std::string_view a, std::string_view b);
// Round half to even, the rule of every implicit integer conversion.
double RoundHalfEven(double x);
// Up to 15 (a Single: 7) significant digits, C locale, exponent as "1E+20".
std::string FormatNumber(double x, int digits = 15);

// A number as a value of a kind (VT_UI1 ... kVtDate); whole kinds widen as
// far as the number needs, a Single to a Double.
Value OfNumericKind(double x, VARTYPE kind);
// The smallest of Integer, Long and Double that holds a whole number.
Value NarrowestWhole(double x, VARTYPE atLeast);

// The language's operators.
enum class Op {
    Power, Negate, Multiply, Divide, IntDivide, Mod, Add, Subtract, Concat,
    Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Is,
    Not, And, Or, Xor, Eqv, Imp,
};
Value Binary(Op op, const Value& left, const Value& right);
Value Unary(Op op, const Value& operand);
// Comparison of two values by the language's rules: -1, 0, 1, or the
// comparison is Null (returns false). textCompare ignores case.
bool Compare(const Value& left, const Value& right, bool textCompare, int& order);

// UTF-8 texts as the UTF-16 units the string functions count in, and back.
std::u16string ToUtf16(std::string_view text);
std::string FromUtf16(std::u16string_view text);

// Between values and VARIANTs. A value that cannot cross (an array) raises
// 13; a VARIANT of a type the language has no value for raises 458.
void ToVariant(const Value& value, VARIANT& variant);
Value FromVariant(const VARIANT& variant);

// The error a failed dispatch call becomes.
ScriptFault FaultOfResult(HRESULT hr, const EXCEPINFO* exception);
// The result code the host reports for an error number.
HRESULT ResultOfNumber(std::int32_t number);

} // namespace kx::KxScript::vbs
