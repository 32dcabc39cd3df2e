/*
 * Registers and binds the automation kernel, and carries each late-bound call from C++ values to
 * variants and back. A proxy call fills a CallArguments, invokes the kernel object through
 * IDispatch and hands the result variant to a Result function, with failures leaving as
 * DispatchError. LoadKernel runs the start in a fixed order: registration, creation of the two
 * objects, program folder, version check. KernelObject holds the one reference that
 * CreateKernelObject returns, so the raw pointer must be wrapped exactly once.
 */
#include "app/KernelBinding.h"

#include <filesystem>

#include "app/AppTexts.h"
#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "platform/InprocServer.h"
#include "platform/Registry.h"

namespace kx::app {

namespace {

constexpr char kInstallKey[] = "Software\\Morvelle\\Korvantix 5.0\\Install";
constexpr char kKernelGeneralKey[] = "Software\\Morvelle\\KxKernel 5.0\\General";
// The kernel's answer must equal the long form exactly, so a reply of "5.0" is refused. The short
// form goes into the registry and into the message for the user.
constexpr char kVersionLong[] = "5.0000";
constexpr char kVersionShort[] = "5.0";

// The cast makes a negative HRESULT print as its eight hex digits: -2147467263 becomes 0x80004001.
std::string HexCode(HRESULT hr)
{
    return FormatText("0x%08X", {static_cast<unsigned>(hr)});
}

} // namespace

// The base class is initialised first, so method is still intact when the message is built and is
// moved into method_ only afterwards.
DispatchError::DispatchError(HRESULT hr, std::string method)
    : std::runtime_error(method + " failed with " + HexCode(hr)), hr_(hr), method_(std::move(method))
{
}

KernelObject::KernelObject(const KernelObject& other) : object_(other.object_)
{
    if (object_)
        object_->AddRef();
}

KernelObject& KernelObject::operator=(const KernelObject& other)
{
    if (this != &other) {
        // The new reference is taken before the old one is released, so the count cannot dip in
        // between when both holders refer to the same object.
        if (other.object_)
            other.object_->AddRef();
        Reset();
        object_ = other.object_;
    }
    return *this;
}

KernelObject& KernelObject::operator=(KernelObject&& other) noexcept
{
    if (this != &other) {
        Reset();
        object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
}

void KernelObject::Reset()
{
    // The member is emptied before Release runs, so code reached from the release finds no stale
    // pointer, and a second Reset does nothing.
    if (IDispatch* object = std::exchange(object_, nullptr))
        object->Release();
}

namespace detail {

CallArguments::CallArguments(std::size_t count) : arguments_(count) {}

CallArguments::~CallArguments()
{
    // Only the texts are ours; dispatch arguments carry no reference of
    // this call and the by-reference forms point at the caller's storage.
    for (VARIANT& v : arguments_)
        if (v.vt == VT_BSTR)
            SysFreeString(v.bstrVal);
    for (auto& [text, target] : texts_)
        SysFreeString(*text), delete text;
}

// With three arguments, argument 0 lands in slot 2 and argument 2 in slot 0. i must be below the
// count given to the constructor.
VARIANT& CallArguments::At(std::size_t i)
{
    // DISPPARAMS holds the last argument first.
    return arguments_[arguments_.size() - 1 - i];
}

// Each setter writes the type tag together with the matching union member. A position is to be
// filled once, since a second Bstr on it would overwrite the first string without freeing it.
// Pointers given to the Ref forms must stay valid until Invoke returns.
void CallArguments::Bool(std::size_t i, bool value) { At(i).vt = VT_BOOL, At(i).boolVal = value ? 1 : 0; }
void CallArguments::I2(std::size_t i, std::int16_t value) { At(i).vt = VT_I2, At(i).iVal = value; }
void CallArguments::I4(std::size_t i, std::int32_t value) { At(i).vt = VT_I4, At(i).lVal = value; }
void CallArguments::UI4(std::size_t i, std::uint32_t value) { At(i).vt = VT_UI4, At(i).ulVal = value; }
void CallArguments::I8(std::size_t i, std::int64_t value) { At(i).vt = VT_I8, At(i).llVal = value; }
void CallArguments::R8(std::size_t i, double value) { At(i).vt = VT_R8, At(i).dblVal = value; }
void CallArguments::Bstr(std::size_t i, const std::string& value) { At(i).vt = VT_BSTR, At(i).bstrVal = SysAllocString(value); }
void CallArguments::Dispatch(std::size_t i, IDispatch* value) { At(i).vt = VT_DISPATCH, At(i).pdispVal = value; }
void CallArguments::I2Ref(std::size_t i, std::int16_t* value) { At(i).vt = VT_I2 | VT_BYREF, At(i).piVal = value; }
void CallArguments::I4Ref(std::size_t i, std::int32_t* value) { At(i).vt = VT_I4 | VT_BYREF, At(i).plVal = value; }
void CallArguments::I8Ref(std::size_t i, std::int64_t* value) { At(i).vt = VT_I8 | VT_BYREF, At(i).pllVal = value; }
void CallArguments::R8Ref(std::size_t i, double* value) { At(i).vt = VT_R8 | VT_BYREF, At(i).pdblVal = value; }
void CallArguments::VariantRef(std::size_t i, VARIANT* value) { At(i).vt = VT_VARIANT | VT_BYREF, At(i).pvarVal = value; }

void CallArguments::BstrRef(std::size_t i, std::string* value)
{
    // The BSTR gets a heap cell of its own because the variant keeps its address, which must not
    // move when texts_ grows.
    BSTR* text = new BSTR(SysAllocString(*value));
    texts_.emplace_back(text, value);
    At(i).vt = VT_BSTR | VT_BYREF;
    At(i).pbstrVal = text;
}

HRESULT CallArguments::Invoke(IDispatch* object, DISPID id, VARIANT* result)
{
    DISPPARAMS params{arguments_.data(), nullptr, static_cast<std::uint32_t>(arguments_.size()), 0};
    EXCEPINFO exception;
    std::uint32_t argumentError = 0;
    HRESULT hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, &exception, &argumentError);
    // The callee's own code replaces the general DISP_E_EXCEPTION, but only if it is a failure;
    // otherwise the call would pass for a success.
    if (hr == DISP_E_EXCEPTION && FAILED(exception.scode))
        hr = exception.scode;
    ClearExcepInfo(exception);
    // After a failed call the caller's strings keep their old values.
    if (SUCCEEDED(hr))
        for (auto& [text, target] : texts_)
            *target = std::string(BstrView(*text));
    return hr;
}

[[noreturn]] void Fail(HRESULT hr, const char* name)
{
    throw DispatchError(hr, name);
}

namespace {

// Consumes v on success and failure alike. member must be the union field that belongs to type: a
// VT_I2 result of 7 asked for as VT_I4 is read from lVal as 7.
template <class T>
T Convert(VARIANT& v, VARTYPE type, T VARIANT::*member, const char* name)
{
    VARIANT converted;
    const HRESULT hr = VariantChangeType(&converted, &v, type);
    VariantClear(&v);
    if (FAILED(hr))
        Fail(hr, name);
    return converted.*member;
}

} // namespace

bool ResultBool(VARIANT& v, const char* name) { return Convert(v, VT_BOOL, &VARIANT::boolVal, name) != 0; }
std::int16_t ResultI2(VARIANT& v, const char* name) { return Convert(v, VT_I2, &VARIANT::iVal, name); }
std::int32_t ResultI4(VARIANT& v, const char* name) { return Convert(v, VT_I4, &VARIANT::lVal, name); }
std::uint32_t ResultUI4(VARIANT& v, const char* name) { return Convert(v, VT_UI4, &VARIANT::ulVal, name); }
std::int64_t ResultI8(VARIANT& v, const char* name) { return Convert(v, VT_I8, &VARIANT::llVal, name); }
double ResultR8(VARIANT& v, const char* name) { return Convert(v, VT_R8, &VARIANT::dblVal, name); }

std::string ResultBstr(VARIANT& v, const char* name)
{
    // Unlike the numeric results, a text is not converted: any other variant type fails with
    // DISP_E_TYPEMISMATCH.
    if (v.vt != VT_BSTR) {
        VariantClear(&v);
        Fail(DISP_E_TYPEMISMATCH, name);
    }
    // The copy has to be made before VariantClear frees the string.
    std::string text(BstrView(v.bstrVal));
    VariantClear(&v);
    return text;
}

} // namespace detail

IDispatch* CreateKernelObject(const std::string& progId, const IID& iid, HRESULT* hr)
{
    HRESULT result = S_OK;
    CLSID clsid;
    if (!progId.empty() && progId.front() == '{')
        result = GuidFromString(progId, clsid) ? S_OK : CO_E_CLASSSTRING;
    else
        result = CLSIDFromProgID(progId, clsid);
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(result))
        result = CoCreateInstance(clsid, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    IDispatch* object = nullptr;
    if (SUCCEEDED(result)) {
        result = unknown->QueryInterface(iid, reinterpret_cast<void**>(&object));
        // The first reference is dropped whether or not the query succeeded; on success the caller
        // owns the one QueryInterface added.
        unknown->Release();
        if (FAILED(result))
            object = nullptr;
    }
    if (hr)
        *hr = result;
    return object;
}

std::string KernelLibraryPath(const std::string& programFolder)
{
    return programFolder + "/KxKernel.so";
}

bool RegisterKernelServer(const std::string& programFolder, HRESULT& registrationCode, std::string* why)
{
    WriteRegistryDword(HKEY_CURRENT_USER, kInstallKey, "bSetupInProcess", 2);
    bool result = false;
    {
        InprocServer server;
        std::string error;
        const std::string path = KernelLibraryPath(programFolder);
        // When loading fails, registrationCode is left as the caller set it.
        if (const HRESULT hr = InprocServer::Load(path, server, &error); FAILED(hr)) {
            if (why)
                *why = error.empty() ? path + ": the kernel cannot be loaded" : error;
        } else {
            result = SUCCEEDED(server.UnregisterServer());
            registrationCode = server.RegisterServer();
            result = SUCCEEDED(registrationCode);
            if (!result && why)
                *why = path + ": the kernel's registration failed with " + HexCode(registrationCode);
        }
    }
    // The kernel wrote its class keys through a store of its own.
    ResetRegistryCache();
    WriteRegistryDword(HKEY_CURRENT_USER, kInstallKey, "bSetupInProcess", 0);
    return result;
}

bool LoadKernel(const std::string& programFolder, KernelObjects& objects, KernelLoadError& error)
{
    HRESULT registrationCode = 0;
    error = {};
    if (!RegisterKernelServer(programFolder, registrationCode, &error.why))
        return false;
    RegKey key;
    // Loading goes on without this value if the key cannot be created.
    if (RegCreateKey(HKEY_CURRENT_USER, kKernelGeneralKey, key) == RegError::Ok)
        RegSetString(key, "CurrentVersion", kVersionShort);

    HRESULT hr = S_OK;
    objects.project = CProjectProxy(CreateKernelObject(CProjectProxy::kProgId, CProjectProxy::kIid, &hr));
    HRESULT preferencesHr = S_OK;
    objects.preferenceSet =
        CPreferenceSetProxy(CreateKernelObject(CPreferenceSetProxy::kProgId, CPreferenceSetProxy::kIid, &preferencesHr));
    if (!objects.project || !objects.preferenceSet) {
        error.stringId = 277;
        // The project's failure is reported first; the code of the preference set shows only when
        // the project was made.
        error.why = "the kernel's objects cannot be made (" + HexCode(FAILED(hr) ? hr : preferencesHr) + ")";
        return false;
    }
    try {
        objects.project.setLocationExecutable(programFolder);
        const std::string version = objects.project.getVersionNumber();
        if (version != kVersionLong) {
            error.text = FormatText(AppStr(273), {kVersionShort});
            error.why = "the kernel has the version \"" + version + "\", not " + kVersionLong;
            return false;
        }
        return true;
    } catch (const DispatchError& failure) {
        // A failed registration has already returned, so a code other than 0 here is a success
        // code such as S_FALSE, shown as 0x00000001.
        error.text = registrationCode == 0 ? FormatText(AppStr(273), {kVersionShort})
                                           : FormatText(AppStr(108), {HexCode(registrationCode)});
        error.why = failure.what();
        return false;
    }
}

std::string FailedCallMessage(const DispatchError& error)
{
    // A method the kernel has not built yet is no failure a code explains.
    if (error.Code() == E_NOTIMPL)
        return FormatText(AppStr(60009), {error.Method()});
    return FormatText(AppStr(60001), {error.Method(), static_cast<unsigned>(error.Code())});
}

} // namespace kx::app
