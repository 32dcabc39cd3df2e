#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/AutomationClasses.h"
#include "platform/Automation.h"

// Expansion of a method table into a dispatch table: one handler per
// dispatch id that takes the arguments out of DISPPARAMS (last argument
// first), converts them to the C++ types of the method, calls it and puts its
// result into the result variant. A method the class does not define yet
// answers E_NOTIMPL through the same table, so its number is fixed already.
//
// C++ types of the table's types: BOOL bool, I2 int16_t, I4 int32_t, UI4
// uint32_t, I8 int64_t, R8 double, BSTR std::string (const std::string& as
// argument), DISPATCH IDispatch*, VARIANT (result) VARIANT, and pointers for
// the by-reference forms (BSTR_REF BSTR*, VARIANT_REF VARIANT*). A method's
// signature must match its entry; a mismatch does not compile.
namespace kx::dispatch {

// ---------------------------------------------------------------- arguments

// Holds one converted argument for the duration of a call.
template <AutoType T>
struct Arg;

template <VARTYPE VT, class C, C VARIANT::*Member>
struct NumberArg {
    using Type = C;
    C value{};
    HRESULT From(const VARIANT& v)
    {
        VARIANT converted;
        const HRESULT hr = VariantChangeType(&converted, &v, VT);
        if (SUCCEEDED(hr))
            value = converted.*Member;
        return hr;
    }
    C Get() const { return value; }
};

template <>
struct Arg<AutoType::Bool> {
    using Type = bool;
    bool value = false;
    HRESULT From(const VARIANT& v)
    {
        VARIANT converted;
        const HRESULT hr = VariantChangeType(&converted, &v, VT_BOOL);
        value = SUCCEEDED(hr) && converted.boolVal != VARIANT_FALSE;
        return hr;
    }
    bool Get() const { return value; }
};
template <> struct Arg<AutoType::I2> : NumberArg<VT_I2, std::int16_t, &VARIANT::iVal> {};
template <> struct Arg<AutoType::I4> : NumberArg<VT_I4, std::int32_t, &VARIANT::lVal> {};
template <> struct Arg<AutoType::UI4> : NumberArg<VT_UI4, std::uint32_t, &VARIANT::ulVal> {};
template <> struct Arg<AutoType::I8> : NumberArg<VT_I8, std::int64_t, &VARIANT::llVal> {};
template <> struct Arg<AutoType::R8> : NumberArg<VT_R8, double, &VARIANT::dblVal> {};

template <>
struct Arg<AutoType::Bstr> {
    using Type = std::string;
    std::string value;
    HRESULT From(const VARIANT& v)
    {
        if (v.vt == VT_BSTR)
            value = BstrView(v.bstrVal);
        else if (v.vt == (VT_BSTR | VT_BYREF) && v.pbstrVal)
            value = BstrView(*v.pbstrVal);
        else
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    const std::string& Get() const { return value; }
};

template <>
struct Arg<AutoType::Dispatch> {
    using Type = IDispatch*;
    IDispatch* value = nullptr;
    HRESULT From(const VARIANT& v)
    {
        if (v.vt == VT_DISPATCH)
            value = v.pdispVal;
        else if (v.vt == (VT_DISPATCH | VT_BYREF) && v.ppdispVal)
            value = *v.ppdispVal;
        else if (v.vt != VT_EMPTY && v.vt != VT_NULL)
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    IDispatch* Get() const { return value; }
};

// A by-reference argument: the caller's own storage when it passed that
// type by reference, else a temporary holding the converted value (whose
// change the caller does not see, as with late binding elsewhere).
template <VARTYPE VT, class C, C VARIANT::*Member, C* VARIANT::*RefMember>
struct RefArg {
    using Type = C*;
    C temporary{};
    C* pointer = nullptr;
    HRESULT From(const VARIANT& v)
    {
        if (v.vt == (VT | VT_BYREF)) {
            pointer = v.*RefMember;
            return pointer ? S_OK : E_POINTER;
        }
        VARIANT converted;
        const HRESULT hr = VariantChangeType(&converted, &v, VT);
        if (FAILED(hr))
            return hr;
        temporary = converted.*Member;
        pointer = &temporary;
        return S_OK;
    }
    C* Get() const { return pointer; }
};

template <> struct Arg<AutoType::I2Ref> : RefArg<VT_I2, std::int16_t, &VARIANT::iVal, &VARIANT::piVal> {};
template <> struct Arg<AutoType::I4Ref> : RefArg<VT_I4, std::int32_t, &VARIANT::lVal, &VARIANT::plVal> {};
template <> struct Arg<AutoType::I8Ref> : RefArg<VT_I8, std::int64_t, &VARIANT::llVal, &VARIANT::pllVal> {};
template <> struct Arg<AutoType::R8Ref> : RefArg<VT_R8, double, &VARIANT::dblVal, &VARIANT::pdblVal> {};

template <>
struct Arg<AutoType::BstrRef> {
    using Type = BSTR*;
    BSTR temporary = nullptr;
    BSTR* pointer = nullptr;
    Arg() = default;
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg() { SysFreeString(temporary); }
    HRESULT From(const VARIANT& v)
    {
        if (v.vt == (VT_BSTR | VT_BYREF)) {
            pointer = v.pbstrVal;
            return pointer ? S_OK : E_POINTER;
        }
        if (v.vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        temporary = SysAllocString(BstrView(v.bstrVal));
        pointer = &temporary;
        return S_OK;
    }
    BSTR* Get() const { return pointer; }
};

template <>
struct Arg<AutoType::VariantRef> {
    using Type = VARIANT*;
    VARIANT temporary;
    VARIANT* pointer = nullptr;
    Arg() = default;
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg() { VariantClear(&temporary); }
    HRESULT From(const VARIANT& v)
    {
        if (v.vt == (VT_VARIANT | VT_BYREF)) {
            pointer = v.pvarVal;
            return pointer ? S_OK : E_POINTER;
        }
        const HRESULT hr = VariantCopy(&temporary, &v);
        pointer = &temporary;
        return hr;
    }
    VARIANT* Get() const { return pointer; }
};

// ------------------------------------------------------------------ results

template <AutoType T>
struct Result;

template <>
struct Result<AutoType::None> {
    using Type = void;
};

template <VARTYPE VT, class C, C VARIANT::*Member>
struct NumberResult {
    using Type = C;
    static void Put(C value, VARIANT* result)
    {
        result->vt = VT;
        result->*Member = value;
    }
};

template <>
struct Result<AutoType::Bool> {
    using Type = bool;
    static void Put(bool value, VARIANT* result)
    {
        result->vt = VT_BOOL;
        result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
};
template <> struct Result<AutoType::I2> : NumberResult<VT_I2, std::int16_t, &VARIANT::iVal> {};
template <> struct Result<AutoType::I4> : NumberResult<VT_I4, std::int32_t, &VARIANT::lVal> {};
template <> struct Result<AutoType::UI4> : NumberResult<VT_UI4, std::uint32_t, &VARIANT::ulVal> {};
template <> struct Result<AutoType::I8> : NumberResult<VT_I8, std::int64_t, &VARIANT::llVal> {};
template <> struct Result<AutoType::R8> : NumberResult<VT_R8, double, &VARIANT::dblVal> {};

template <>
struct Result<AutoType::Bstr> {
    using Type = std::string;
    static void Put(const std::string& value, VARIANT* result)
    {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(value);
    }
};

template <>
struct Result<AutoType::Variant> {
    using Type = VARIANT; // handed over to the caller
    static void Put(VARIANT value, VARIANT* result) { *result = value; }
};

// --------------------------------------------------------------------- call

// Calls fn on obj with the arguments of params, declared in the table as
// Args, and stores its result (declared as R) in result (which may be null).
template <AutoType R, AutoType... Args, class T, class Ret, class... P>
HRESULT Call(T& obj, Ret (T::*fn)(P...), DISPPARAMS* params, VARIANT* result, std::uint32_t* argumentError)
{
    static_assert(sizeof...(Args) == sizeof...(P), "argument count differs from the method table");
    static_assert((std::is_same_v<std::remove_cvref_t<P>, typename Arg<Args>::Type> && ...),
                  "argument type differs from the method table");
    static_assert(std::is_same_v<Ret, typename Result<R>::Type>, "result type differs from the method table");

    const std::uint32_t count = params ? params->cArgs : 0;
    if (params && params->cNamedArgs > 0)
        return DISP_E_NONAMEDARGS;
    if (count != sizeof...(Args))
        return DISP_E_BADPARAMCOUNT;
    [[maybe_unused]] std::tuple<Arg<Args>...> holders;
    HRESULT hr = S_OK;
    // Argument i lies at position count - 1 - i: DISPPARAMS runs backwards.
    auto take = [&](auto& holder, std::uint32_t position) {
        if (FAILED(hr))
            return;
        hr = holder.From(params->rgvarg[position]);
        if (FAILED(hr) && argumentError)
            *argumentError = position;
    };
    (void)take;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (take(std::get<I>(holders), static_cast<std::uint32_t>(count - 1 - I)), ...);
    }(std::index_sequence_for<P...>{});
    if (FAILED(hr))
        return hr;
    if (result)
        VariantClear(result);
    auto invoke = [&]<std::size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
        return (obj.*fn)(std::get<I>(holders).Get()...);
    };
    if constexpr (std::is_void_v<Ret>) {
        invoke(std::index_sequence_for<P...>{});
    } else {
        Ret value = invoke(std::index_sequence_for<P...>{});
        if (result)
            Result<R>::Put(std::move(value), result);
        else if constexpr (std::is_same_v<Ret, VARIANT>)
            VariantClear(&value);
    }
    return S_OK;
}

template <class T>
using Handler = HRESULT (*)(T& obj, DISPPARAMS* params, VARIANT* result, std::uint32_t* argumentError);

// The dispatch table of class T, expanded from METHODS: Table<T>::handlers
// (one per dispatch id, null for a reserved id). Use in a namespace-scope
// context after T is complete:
//   template <> struct kx::dispatch::Table<CPreferenceSet> : ... (see
//   KX_DISPATCH_TABLE).
template <class T>
struct Table;

} // namespace kx::dispatch

#define KX_DISPATCH_HANDLER(id, name, result, ...)                                                       \
    +[](Class& obj, ::kx::DISPPARAMS* params, ::kx::VARIANT* res, std::uint32_t* err) -> ::kx::HRESULT {  \
        if constexpr (requires { &Class::name; })                                                        \
            return ::kx::dispatch::Call<result __VA_OPT__(, ) __VA_ARGS__>(obj, &Class::name, params, res, \
                                                                          err);                          \
        else                                                                                             \
            return ::kx::E_NOTIMPL;                                                                      \
    },
#define KX_DISPATCH_RESERVED(id) nullptr,

// Defines kx::dispatch::Table<CLASS>::handlers from the method table METHODS
// of common/AutomationClasses.h.
#define KX_DISPATCH_TABLE(CLASS, METHODS)                                                    \
    template <>                                                                              \
    struct kx::dispatch::Table<CLASS> : ::kx::AutomationTypeTokens {                         \
        template <class Class>                                                               \
        struct Of : ::kx::AutomationTypeTokens {                                             \
            static constexpr ::kx::dispatch::Handler<Class> handlers[] = {                   \
                METHODS(KX_DISPATCH_HANDLER, KX_DISPATCH_RESERVED)};                         \
        };                                                                                   \
        static constexpr const auto& handlers = Of<CLASS>::handlers;                         \
    }
