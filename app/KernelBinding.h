#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "common/AutomationClasses.h"
#include "platform/Automation.h"

// The main program's side of the automation boundary: the kernel's objects
// held by reference, their typed proxies expanded from the shared method
// tables, the kernel's registration at every start and its binding.
namespace kx::app {

// A failed dispatch call: the result code and the method called.
class DispatchError : public std::runtime_error {
public:
    DispatchError(HRESULT hr, std::string method);
    HRESULT Code() const { return hr_; }
    const std::string& Method() const { return method_; }

private:
    HRESULT hr_;
    std::string method_;
};

// One reference on a kernel object.
class KernelObject {
public:
    KernelObject() = default;
    // Takes over the reference of object (no AddRef).
    explicit KernelObject(IDispatch* object) : object_(object) {}
    KernelObject(const KernelObject& other);
    KernelObject& operator=(const KernelObject& other);
    KernelObject(KernelObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    KernelObject& operator=(KernelObject&& other) noexcept;
    ~KernelObject() { Reset(); }

    IDispatch* Get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Releases the reference.
    void Reset();

protected:
    // One late-bound call of dispatch id: the arguments converted to the
    // table's types R (result) and A (arguments); a failure throws
    // DispatchError, a missing object with E_POINTER.
    template <AutoType R, AutoType... A, class... P>
    auto Call(DISPID id, const char* name, P&&... args) const;

private:
    IDispatch* object_ = nullptr;
};

namespace detail {

// The arguments of one call as variants, last argument first, and what they
// own until the call ends.
class CallArguments {
public:
    explicit CallArguments(std::size_t count);
    ~CallArguments();
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;

    void Bool(std::size_t i, bool value);
    void I2(std::size_t i, std::int16_t value);
    void I4(std::size_t i, std::int32_t value);
    void UI4(std::size_t i, std::uint32_t value);
    void I8(std::size_t i, std::int64_t value);
    void R8(std::size_t i, double value);
    void Bstr(std::size_t i, const std::string& value);
    void Dispatch(std::size_t i, IDispatch* value);
    void I2Ref(std::size_t i, std::int16_t* value);
    void I4Ref(std::size_t i, std::int32_t* value);
    void I8Ref(std::size_t i, std::int64_t* value);
    void R8Ref(std::size_t i, double* value);
    // The text comes back into value after the call.
    void BstrRef(std::size_t i, std::string* value);
    void VariantRef(std::size_t i, VARIANT* value);

    // Invokes and copies the by-reference texts back; the call's result code.
    HRESULT Invoke(IDispatch* object, DISPID id, VARIANT* result);

private:
    VARIANT& At(std::size_t i);
    std::vector<VARIANT> arguments_;
    std::vector<std::pair<BSTR*, std::string*>> texts_;
};

template <AutoType T>
void Put(CallArguments& a, std::size_t i, auto&& value)
{
    if constexpr (T == AutoType::Bool) a.Bool(i, static_cast<bool>(value));
    else if constexpr (T == AutoType::I2) a.I2(i, static_cast<std::int16_t>(value));
    else if constexpr (T == AutoType::I4) a.I4(i, static_cast<std::int32_t>(value));
    else if constexpr (T == AutoType::UI4) a.UI4(i, static_cast<std::uint32_t>(value));
    else if constexpr (T == AutoType::I8) a.I8(i, static_cast<std::int64_t>(value));
    else if constexpr (T == AutoType::R8) a.R8(i, static_cast<double>(value));
    else if constexpr (T == AutoType::Bstr) a.Bstr(i, std::string(value));
    else if constexpr (T == AutoType::Dispatch) a.Dispatch(i, value);
    else if constexpr (T == AutoType::I2Ref) a.I2Ref(i, value);
    else if constexpr (T == AutoType::I4Ref) a.I4Ref(i, value);
    else if constexpr (T == AutoType::I8Ref) a.I8Ref(i, value);
    else if constexpr (T == AutoType::R8Ref) a.R8Ref(i, value);
    else if constexpr (T == AutoType::BstrRef) a.BstrRef(i, value);
    else if constexpr (T == AutoType::VariantRef) a.VariantRef(i, value);
    else static_assert(T == AutoType::Bool, "no argument of this type");
}

// The result of a call as the table's type; the variant is consumed.
bool ResultBool(VARIANT& v, const char* name);
std::int16_t ResultI2(VARIANT& v, const char* name);
std::int32_t ResultI4(VARIANT& v, const char* name);
std::uint32_t ResultUI4(VARIANT& v, const char* name);
std::int64_t ResultI8(VARIANT& v, const char* name);
double ResultR8(VARIANT& v, const char* name);
std::string ResultBstr(VARIANT& v, const char* name);

[[noreturn]] void Fail(HRESULT hr, const char* name);

} // namespace detail

template <AutoType R, AutoType... A, class... P>
auto KernelObject::Call(DISPID id, const char* name, P&&... args) const
{
    static_assert(sizeof...(A) == sizeof...(P), "argument count differs from the method table");
    if (!object_)
        detail::Fail(E_POINTER, name);
    detail::CallArguments arguments(sizeof...(A));
    std::size_t i = 0;
    (detail::Put<A>(arguments, i++, std::forward<P>(args)), ...);
    VARIANT result;
    if (const HRESULT hr = arguments.Invoke(object_, id, &result); FAILED(hr))
        detail::Fail(hr, name);
    if constexpr (R == AutoType::None) { VariantClear(&result); return; }
    else if constexpr (R == AutoType::Bool) return detail::ResultBool(result, name);
    else if constexpr (R == AutoType::I2) return detail::ResultI2(result, name);
    else if constexpr (R == AutoType::I4) return detail::ResultI4(result, name);
    else if constexpr (R == AutoType::UI4) return detail::ResultUI4(result, name);
    else if constexpr (R == AutoType::I8) return detail::ResultI8(result, name);
    else if constexpr (R == AutoType::R8) return detail::ResultR8(result, name);
    else if constexpr (R == AutoType::Bstr) return detail::ResultBstr(result, name);
    else return result; // a VARIANT the caller clears
}

#define KX_PROXY_METHOD(id, name, result, ...)                                                 \
    template <class... P>                                                                      \
    auto name(P&&... args) const                                                               \
    {                                                                                          \
        return this->template Call<result __VA_OPT__(, ) __VA_ARGS__>(id, #name, std::forward<P>(args)...); \
    }
#define KX_PROXY_RESERVED(id)

// The typed proxies: one member per method of the class's table, with its
// dispatch id and types.
#define KX_PROXY_CLASS(cls, progId, clsid, iid, METHODS)                                     \
    class cls##Proxy : public KernelObject, private AutomationTypeTokens {                     \
    public:                                                                                    \
        using KernelObject::KernelObject;                                                      \
        static constexpr const char* kProgId = progId;                                         \
        static constexpr IID kIid = MakeGuid(iid);                                             \
        METHODS(KX_PROXY_METHOD, KX_PROXY_RESERVED)                                            \
    };
KX_AUTOMATION_CLASSES(KX_PROXY_CLASS)
#undef KX_PROXY_CLASS

// Makes a kernel object by ProgID (a text starting with '{' is read as a
// CLSID) and asks it for its dispatch interface iid. Null on failure, with
// hr telling why.
IDispatch* CreateKernelObject(const std::string& progId, const IID& iid, HRESULT* hr = nullptr);

// The kernel library of a program folder.
std::string KernelLibraryPath(const std::string& programFolder);

// Registers the kernel library beside the program again: "bSetupInProcess"
// is 2 while it runs and 0 afterwards, whatever happens. True when the
// library loaded and its registration (or, without one, its unregistration)
// succeeded; registrationCode gets DllRegisterServer's answer. why tells
// what failed.
bool RegisterKernelServer(const std::string& programFolder, HRESULT& registrationCode, std::string* why = nullptr);

// What LoadKernel leaves for the caller to show: a string id of the
// program, or a text, or (for a kernel that cannot be registered) neither,
// but always a line for the standard error.
struct KernelLoadError {
    unsigned stringId = 0;
    std::string text;
    std::string why;
};

// The kernel's two long-lived objects.
struct KernelObjects {
    CProjectProxy project;
    CPreferenceSetProxy preferenceSet;
};

// Registration, "CurrentVersion", the two objects, the program folder handed
// to the kernel and the version check.
bool LoadKernel(const std::string& programFolder, KernelObjects& objects, KernelLoadError& error);

// The message naming a failed call, as shown to the user.
std::string FailedCallMessage(const DispatchError& error);

} // namespace kx::app
