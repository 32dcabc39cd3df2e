/*
 * Supplies the Automation data types in portable C++: length-prefixed strings, one-dimensional
 * arrays of doubles, and variants that can own either of these or a counted object reference.
 * Variant copying and clearing build on the string and array functions. Conversion first follows
 * references to a borrowed value, then turns text or numbers into a long double, rounds and
 * range-checks it for the target type, and replaces the destination last. Callers own the strings,
 * arrays and variants handed back and release them with the matching free, destroy or clear
 * function.
 */
#include "platform/Automation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>

namespace kx {

std::string GuidToString(const GUID& g)
{
    // The braced form has 38 characters, so 39 bytes hold it with its terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// ------------------------------------------------------------------- BSTR

BSTR SysAllocString(std::string_view text)
{
    // The margin keeps the length within its 32-bit prefix and the prefix and terminator from
    // overflowing the allocation size.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() - 8)
        return nullptr;
    // The block holds a four-byte length, the text and a zero byte, and the caller gets a pointer
    // to the text. "abc" takes 4 + 3 + 1 = 8 bytes. The stored length lets a text contain zero
    // bytes, while the final zero serves readers of C strings.
    auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + text.size() + 1));
    if (!block)
        return nullptr;
    const auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(block, &length, sizeof length);
    if (!text.empty())
        std::memcpy(block + sizeof length, text.data(), text.size());
    block[sizeof length + text.size()] = '\0';
    return block + sizeof length;
}

void SysFreeString(BSTR text)
{
    // The allocation starts at the length prefix, so the pointer must be moved back before it is
    // freed; only pointers from SysAllocString qualify.
    if (text)
        std::free(text - sizeof(std::uint32_t));
}

std::uint32_t SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t length;
    std::memcpy(&length, text - sizeof length, sizeof length);
    return length;
}

std::string_view BstrView(BSTR text)
{
    return text ? std::string_view(text, SysStringLen(text)) : std::string_view();
}

void ClearExcepInfo(EXCEPINFO& info)
{
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    // Resetting the whole structure drops the freed pointers, so clearing it twice does not free
    // them twice.
    info = EXCEPINFO{};
}

// --------------------------------------------------------------- SAFEARRAY

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t count)
{
    if (vt != VT_R8)
        return nullptr;
    auto* array = new (std::nothrow) SAFEARRAY;
    if (!array)
        return nullptr;
    array->rgsabound[0] = {count, lowerBound};
    if (count > 0) {
        // The trailing parentheses set every element to zero.
        array->pvData = new (std::nothrow) double[count]();
        if (!array->pvData) {
            delete array;
            return nullptr;
        }
    }
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    delete[] array->pvData;
    delete array;
    return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* source, SAFEARRAY** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    if (!source)
        return S_OK;
    // The copy keeps the lower bound, so the same indexes reach the same elements.
    SAFEARRAY* result =
        SafeArrayCreateVector(VT_R8, source->rgsabound[0].lLbound, source->rgsabound[0].cElements);
    if (!result)
        return E_OUTOFMEMORY;
    if (source->rgsabound[0].cElements > 0)
        std::memcpy(result->pvData, source->pvData, source->rgsabound[0].cElements * sizeof(double));
    *copy = result;
    return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound)
{
    if (!array || !bound || dim != 1)
        return E_INVALIDARG;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound)
{
    // Dimensions count from 1, and these arrays have just one. The bound is inclusive: a lower
    // bound of 1 with three elements gives 3, and an empty array gives one less than its lower
    // bound. The sum is formed in 64 bits before it is narrowed.
    if (!array || !bound || dim != 1)
        return E_INVALIDARG;
    *bound = static_cast<std::int32_t>(array->rgsabound[0].lLbound +
                                       static_cast<std::int64_t>(array->rgsabound[0].cElements) - 1);
    return S_OK;
}

namespace {

// The element offset of index, or -1 outside the bounds.
std::int64_t Offset(const SAFEARRAY* array, const std::int32_t* index)
{
    if (!array || !index)
        return -1;
    // Subtracting in 64 bits keeps extreme indexes from overflowing. With a lower bound of 1 and
    // three elements, index 3 gives offset 2, while 0 and 4 give -1.
    const std::int64_t at = static_cast<std::int64_t>(*index) - array->rgsabound[0].lLbound;
    return at >= 0 && at < array->rgsabound[0].cElements ? at : -1;
}

} // namespace

HRESULT SafeArrayGetElement(const SAFEARRAY* array, const std::int32_t* index, double* value)
{
    const std::int64_t at = Offset(array, index);
    if (at < 0 || !value)
        return E_INVALIDARG;
    *value = array->pvData[at];
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* index, const double* value)
{
    const std::int64_t at = Offset(array, index);
    if (at < 0 || !value)
        return E_INVALIDARG;
    array->pvData[at] = *value;
    return S_OK;
}

// ----------------------------------------------------------------- VARIANT

void VariantInit(VARIANT* v)
{
    // The old content is overwritten, not released, so a variant that owns something must go
    // through VariantClear instead.
    v->vt = VT_EMPTY;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_INVALIDARG;
    // Only the by-value owning types match here. A type with VT_BYREF set falls to the default, so
    // what it points at stays with its owner.
    switch (v->vt) {
    case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
    case VT_DISPATCH:
        if (v->pdispVal)
            v->pdispVal->Release();
        break;
    case VT_ARRAY | VT_R8:
        SafeArrayDestroy(v->parray);
        break;
    default:
        break;
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source)
{
    if (!dest || !source)
        return E_INVALIDARG;
    if (dest == source)
        return S_OK;
    // The bitwise copy is complete for numbers and by-reference variants, which go on pointing at
    // the same storage. The owning types below need their own string or array, or one more
    // reference, or both variants would release the same thing.
    VARIANT copy = *source;
    switch (source->vt) {
    case VT_BSTR:
        if (source->bstrVal) {
            copy.bstrVal = SysAllocString(BstrView(source->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        }
        break;
    case VT_DISPATCH:
        if (source->pdispVal)
            source->pdispVal->AddRef();
        break;
    case VT_ARRAY | VT_R8:
        if (HRESULT hr = SafeArrayCopy(source->parray, &copy.parray); FAILED(hr))
            return hr;
        break;
    default:
        break;
    }
    // The destination is released only once the copy stands, so a failed allocation leaves it as
    // it was, and a source sharing its string or array is still intact while being copied.
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

namespace {

// The number a whole or real variant holds (by value); false for other types.
bool PlainNumber(const VARIANT& v, long double& number)
{
    switch (v.vt) {
    case VT_I1: number = v.cVal; return true;
    case VT_UI1: number = v.bVal; return true;
    case VT_I2: number = v.iVal; return true;
    case VT_UI2: number = v.uiVal; return true;
    case VT_I4: number = v.lVal; return true;
    case VT_UI4: number = v.ulVal; return true;
    case VT_INT: number = v.intVal; return true;
    case VT_UINT: number = v.uintVal; return true;
    case VT_I8: number = static_cast<long double>(v.llVal); return true;
    case VT_UI8: number = static_cast<long double>(v.ullVal); return true;
    case VT_R4: number = v.fltVal; return true;
    case VT_R8: number = v.dblVal; return true;
    default: return false;
    }
}

// The number a numeric or BOOL variant holds; false for other types.
bool NumberOf(const VARIANT& v, long double& number)
{
    // BOOL is handled apart from PlainNumber so that VariantNumber can refuse it while conversions
    // accept it. VARIANT_TRUE is -1, so it converts to -1 as a VT_I4.
    if (v.vt == VT_BOOL) {
        number = v.boolVal;
        return true;
    }
    return PlainNumber(v, number);
}

// The value a by-reference variant points at, as a by-value variant that
// shares (does not own) its BSTR or array.
bool Dereference(const VARIANT& v, VARIANT& out)
{
    if (!(v.vt & VT_BYREF)) {
        out = v;
        return true;
    }
    // The pointer members share one union, so this single test covers a null pointer of whichever
    // type.
    if (!v.plVal)
        return false;
    out.vt = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
    switch (out.vt) {
    case VT_I1: out.cVal = *v.pcVal; return true;
    case VT_UI1: out.bVal = *v.pbVal; return true;
    case VT_I2: out.iVal = *v.piVal; return true;
    case VT_UI2: out.uiVal = *v.puiVal; return true;
    case VT_I4: out.lVal = *v.plVal; return true;
    case VT_UI4: out.ulVal = *v.pulVal; return true;
    case VT_INT: out.intVal = *v.pintVal; return true;
    case VT_UINT: out.uintVal = *v.puintVal; return true;
    case VT_I8: out.llVal = *v.pllVal; return true;
    case VT_UI8: out.ullVal = *v.pullVal; return true;
    case VT_R4: out.fltVal = *v.pfltVal; return true;
    case VT_R8: out.dblVal = *v.pdblVal; return true;
    case VT_BOOL: out.boolVal = *v.pboolVal; return true;
    case VT_BSTR: out.bstrVal = *v.pbstrVal; return true;
    case VT_DISPATCH: out.pdispVal = *v.ppdispVal; return true;
    case VT_ARRAY | VT_R8: out.parray = *v.pparray; return true;
    case VT_VARIANT: return Dereference(*v.pvarVal, out);
    default: return false;
    }
}

template <class T>
bool Fits(long double n)
{
    // Conversions test this before casting, because casting a floating value outside the integer's
    // range is undefined.
    return n >= static_cast<long double>(std::numeric_limits<T>::min()) &&
           n <= static_cast<long double>(std::numeric_limits<T>::max());
}

} // namespace

bool VariantNumber(const VARIANT& v, long double& number, bool& real)
{
    VARIANT value;
    // On failure neither output is written. The dereferenced value is borrowed and must not be
    // cleared.
    if (!Dereference(v, value) || !PlainNumber(value, number))
        return false;
    real = value.vt == VT_R4 || value.vt == VT_R8;
    return true;
}

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The number a text holds: blanks around it, an optional sign, digits with
// an optional fraction and exponent, in the C locale whatever the process's
// locale is. False for any other text.
bool NumberOfText(std::string_view text, long double& number)
{
    // For " -12.5 " the blanks go first, then the sign is noted and removed, and "12.5" is parsed
    // and negated. A second sign, as in "+-5", fails the digit test below.
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars takes no sign of its own and no "inf" or "nan" here.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return false;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::general);
    // The whole rest must be consumed, so "12abc" and "1 2" are refused rather than read as 12 and
    // 1.
    if (end != text.data() + text.size())
        return false;
    if (error == std::errc::result_out_of_range)
        value = HUGE_VAL; // a value beyond a double overflows every target
    else if (error != std::errc())
        return false;
    number = negative ? -static_cast<long double>(value) : value;
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The text form of a number or BOOL; false for other types.
bool TextOf(const VARIANT& v, std::string& text)
{
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // at most 24 characters, so the buffer suffices and the error code needs no check.
    char buffer[64];
    std::to_chars_result written{};
    switch (v.vt) {
    case VT_EMPTY: text.clear(); return true;
    case VT_BOOL: text = v.boolVal != VARIANT_FALSE ? "True" : "False"; return true;
    case VT_I2: written = std::to_chars(buffer, buffer + sizeof buffer, v.iVal); break;
    case VT_I4: written = std::to_chars(buffer, buffer + sizeof buffer, v.lVal); break;
    case VT_UI4: written = std::to_chars(buffer, buffer + sizeof buffer, v.ulVal); break;
    case VT_I8: written = std::to_chars(buffer, buffer + sizeof buffer, v.llVal); break;
    case VT_R8: written = std::to_chars(buffer, buffer + sizeof buffer, v.dblVal); break;
    default: return false;
    }
    text.assign(buffer, written.ptr);
    return true;
}

} // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, VARTYPE vt)
{
    if (!dest || !source)
        return E_INVALIDARG;
    // This may share the source's string, array or object, so no path below clears it; that would
    // release what the source still owns.
    VARIANT value;
    if (!Dereference(*source, value))
        return DISP_E_BADVARTYPE;
    // VariantCopy makes an owned copy, so a by-reference string becomes an independent one in the
    // destination.
    if (value.vt == vt)
        return VariantCopy(dest, &value);
    if (vt == VT_BSTR) {
        std::string text;
        if (!TextOf(value, text))
            return DISP_E_TYPEMISMATCH;
        // The new string is made before the destination is cleared, so running out of memory keeps
        // its old value.
        BSTR converted = SysAllocString(text);
        if (!converted)
            return E_OUTOFMEMORY;
        VariantClear(dest);
        dest->vt = VT_BSTR;
        dest->bstrVal = converted;
        return S_OK;
    }
    long double n = 0;
    // Texts and reals are both rounded to whole numbers.
    bool fromReal = value.vt == VT_R8 || value.vt == VT_R4;
    if (value.vt == VT_BSTR) {
        const std::string_view text = BstrView(value.bstrVal);
        // The words count only for a BOOL target: "true" asked for as VT_I4 is a type mismatch.
        // Numeric text works for BOOL too, and "0.5" becomes true because it is tested unrounded.
        if (vt == VT_BOOL && (EqualsNoCase(text, "true") || EqualsNoCase(text, "false")))
            n = EqualsNoCase(text, "true") ? -1 : 0;
        else if (!NumberOfText(text, n))
            return DISP_E_TYPEMISMATCH;
        fromReal = true;
    } else if (value.vt != VT_EMPTY && !NumberOf(value, n)) {
        // VT_EMPTY skips the number lookup and keeps n at 0, which becomes zero or false in the
        // target type.
        return DISP_E_TYPEMISMATCH;
    }
    // Reals become integers rounded half to even, as the desktop does.
    const long double whole = fromReal ? std::nearbyint(n) : n;
    // Infinity and NaN have no integer form. BOOL is exempt because it only asks whether the value
    // differs from zero.
    if (fromReal && !std::isfinite(n) && vt != VT_BOOL)
        return DISP_E_OVERFLOW;
    VARIANT result;
    result.vt = vt;
    switch (vt) {
    case VT_I2:
        // The range is checked after rounding: 32767.4 becomes 32767 and fits, while 32767.5
        // rounds to the even 32768 and overflows.
        if (!Fits<std::int16_t>(whole))
            return DISP_E_OVERFLOW;
        result.iVal = static_cast<std::int16_t>(whole);
        break;
    case VT_I4:
        if (!Fits<std::int32_t>(whole))
            return DISP_E_OVERFLOW;
        result.lVal = static_cast<std::int32_t>(whole);
        break;
    case VT_UI4:
        if (!Fits<std::uint32_t>(whole))
            return DISP_E_OVERFLOW;
        result.ulVal = static_cast<std::uint32_t>(whole);
        break;
    case VT_I8:
        if (!Fits<std::int64_t>(whole))
            return DISP_E_OVERFLOW;
        result.llVal = static_cast<std::int64_t>(whole);
        break;
    case VT_R8:
        if (!std::isfinite(n) && value.vt == VT_BSTR)
            return DISP_E_OVERFLOW;
        result.dblVal = static_cast<double>(n);
        break;
    case VT_BOOL:
        result.boolVal = n != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    // The destination must already hold a valid variant, since its old content is released here.
    // Failures return earlier and leave it unchanged; converting a variant in place works because
    // the result no longer depends on the source.
    VariantClear(dest);
    *dest = result;
    return S_OK;
}

HRESULT VarI4FromStr(const char* text, std::uint32_t /*lcid*/, std::uint32_t /*flags*/, std::int32_t* value)
{
    // The locale and flags have no effect, as the number is read in the C locale. "2.5" gives 2
    // and "3.5" gives 4. The output is written only on success.
    if (!text || !value)
        return E_INVALIDARG;
    BSTR copy = SysAllocString(text);
    if (!copy)
        return E_OUTOFMEMORY;
    VARIANT source;
    source.vt = VT_BSTR;
    source.bstrVal = copy;
    VARIANT converted;
    const HRESULT hr = VariantChangeType(&converted, &source, VT_I4);
    // The source variant merely borrows this string, so it is freed here once, whether or not the
    // conversion succeeded. The converted integer owns nothing and needs no clearing.
    SysFreeString(copy);
    if (SUCCEEDED(hr))
        *value = converted.lVal;
    return hr;
}

} // namespace kx
