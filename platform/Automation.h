#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The automation core: the few types and interfaces through which the main
// program, scripts and the kernel's in-process server talk, shaped after the
// desktop's component model so that method tables, argument order and result
// codes stay as the system defines them.
//
// Texts are 8-bit (UTF-8). A BSTR is a length-prefixed text allocated and
// freed only by the functions below. VARIANT_BOOL true is -1. DISPPARAMS holds
// its arguments in reverse order: the last argument comes first.
namespace kx {

// ----------------------------------------------------------------- results

using HRESULT = std::int32_t;

constexpr HRESULT MakeHResult(std::uint32_t code) { return static_cast<HRESULT>(code); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);
inline constexpr HRESULT DISP_E_BADCALLEE = MakeHResult(0x80020010);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// ------------------------------------------------------------------- GUIDs

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    constexpr bool operator==(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;

namespace detail {
constexpr int HexDigit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}
} // namespace detail

// Reads the text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits in
// either case; the braces are required). False, and guid untouched, for any
// other text.
constexpr bool GuidFromString(std::string_view text, GUID& guid)
{
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    std::uint8_t bytes[16] = {};
    std::size_t at = 1;
    int n = 0;
    for (const int group : {4, 2, 2, 2, 6}) {
        for (int i = 0; i < group; ++i, at += 2) {
            const int hi = detail::HexDigit(text[at]);
            const int lo = detail::HexDigit(text[at + 1]);
            if (hi < 0 || lo < 0)
                return false;
            bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        if (at < 37 && text[at++] != '-')
            return false;
    }
    GUID g;
    g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
              (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    guid = g;
    return true;
}

// A GUID constant from its text form; a malformed text does not compile.
consteval GUID MakeGuid(std::string_view text)
{
    GUID g;
    if (!GuidFromString(text, g))
        throw "malformed GUID text";
    return g;
}

// The text form, upper-case hex digits, with braces.
std::string GuidToString(const GUID& guid);

inline constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");
inline constexpr IID IID_NULL{};

// ------------------------------------------------------------------- BSTR

// Points at the first character; the 32-bit length lies just before it and a
// zero byte just after the last character. Null is the empty text.
using BSTR = char*;

BSTR SysAllocString(std::string_view text);
void SysFreeString(BSTR text);
// Length in bytes, without the terminating zero; 0 for null.
std::uint32_t SysStringLen(BSTR text);
// The text of a BSTR (empty for null).
std::string_view BstrView(BSTR text);

// --------------------------------------------------------------- SAFEARRAY

struct SAFEARRAYBOUND {
    std::uint32_t cElements = 0;
    std::int32_t lLbound = 0;
};

// A one-dimensional array of doubles.
struct SAFEARRAY {
    std::uint16_t cDims = 1;
    std::uint16_t fFeatures = 0;
    std::uint32_t cbElements = sizeof(double);
    std::uint32_t cLocks = 0;
    double* pvData = nullptr;
    SAFEARRAYBOUND rgsabound[1];
};

// ----------------------------------------------------------------- VARIANT

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

class IUnknown;
class IDispatch;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        std::int8_t cVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        std::int64_t llVal;
        std::uint64_t ullVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        std::int8_t* pcVal;
        std::uint8_t* pbVal;
        std::int16_t* piVal;
        std::uint16_t* puiVal;
        std::int32_t* plVal;
        std::uint32_t* pulVal;
        std::int32_t* pintVal;
        std::uint32_t* puintVal;
        std::int64_t* pllVal;
        std::uint64_t* pullVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
    };
    VARIANT() : llVal(0) {}
};

void VariantInit(VARIANT* v);
// Frees what the variant owns (its BSTR, its array, its reference on a
// dispatch object; nothing for the by-reference forms) and empties it.
HRESULT VariantClear(VARIANT* v);
// dest (cleared first) becomes a deep copy of source.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
// dest (cleared first, may be source) gets source's value as type vt, looking
// through a by-reference source. Numbers, BOOL and texts convert into each
// other (reals round half to even; BOOL is -1 for any non-zero number and
// "True"/"False" as text); EMPTY is 0 or the empty text. A text converts
// when it is a number in the C locale, blanks around it allowed, or, to
// BOOL, "true" or "false" in any case. A value that does not fit gives
// DISP_E_OVERFLOW, any other pairing (NULL, other texts, arrays)
// DISP_E_TYPEMISMATCH.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, VARTYPE vt);
// The number a whole (I1 to UI8, INT, UINT) or real (R4, R8) variant holds,
// by value, by reference or through a by-reference VARIANT; real tells
// which of the two it was. False for any other type.
bool VariantNumber(const VARIANT& v, long double& number, bool& real);
// The 32-bit integer a text holds, as VariantChangeType reads it; the
// locale and the flags are not looked at (texts are read in the C locale).
HRESULT VarI4FromStr(const char* text, std::uint32_t lcid, std::uint32_t flags, std::int32_t* value);

// A vector of count doubles indexed from lowerBound, all 0. Element types
// other than VT_R8 give null.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayCopy(const SAFEARRAY* source, SAFEARRAY** copy);
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound);
// Index outside the bounds: E_INVALIDARG (DISP_E_BADINDEX in the original).
HRESULT SafeArrayGetElement(const SAFEARRAY* array, const std::int32_t* index, double* value);
HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* index, const double* value);

// ------------------------------------------------------------- interfaces

using DISPID = std::int32_t;
inline constexpr DISPID DISPID_UNKNOWN = -1;
using LCID = std::uint32_t;

inline constexpr std::uint16_t DISPATCH_METHOD = 0x1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 0x2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 0x4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

struct DISPPARAMS {
    VARIANT* rgvarg = nullptr; // the arguments, last one first
    DISPID* rgdispidNamedArgs = nullptr;
    std::uint32_t cArgs = 0;
    std::uint32_t cNamedArgs = 0;
};

// What a failed call raised; the caller frees the two texts
// (ClearExcepInfo).
struct EXCEPINFO {
    std::uint16_t wCode = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    HRESULT scode = S_OK;
};
void ClearExcepInfo(EXCEPINFO& info);

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

class IDispatch : public IUnknown {
public:
    // No type information is offered: the count is always 0.
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    // The dispatch ids of names[0] (the member) and of its named arguments.
    virtual HRESULT GetIDsOfNames(const IID& iid, const char* const* names, std::uint32_t count,
                                  LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                           std::uint32_t* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The entry points of an in-process server, exported with C linkage.
extern "C" {
using DllGetClassObjectFn = HRESULT (*)(const CLSID* clsid, const IID* iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
// Start-up and shutdown of a server, called by the loader after the first
// load and before the last release (static constructors and destructors do
// not serve: a library is not reliably unloaded). The attach hook answers
// nonzero when the server is ready; zero makes the load fail.
using DllProcessAttachFn = int (*)();
using DllProcessDetachFn = void (*)();
}

} // namespace kx
