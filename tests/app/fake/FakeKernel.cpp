// A kernel library that registers like the real one but answers the
// start-up calls as a broken or older kernel would: its version text and
// the result of its registration are given when it is built.
#include <dlfcn.h>

#include <string>

#include "../gui/DispatchObject.h"
#include "common/AutomationClasses.h"
#include "platform/Automation.h"
#include "platform/InprocServer.h"
#include "platform/Registry.h"

#ifndef FAKE_VERSION
#error "FAKE_VERSION must name the version text, or be empty to fail the call"
#endif
#ifndef FAKE_REGISTER_RESULT
// Zero is S_OK, so a build that sets only FAKE_VERSION registers successfully.
#define FAKE_REGISTER_RESULT 0
#endif

using namespace kx;

namespace {

// Asks the dynamic loader which library holds this very function, so the path is right wherever
// the library was built or copied. It is empty if the loader names no file.
std::string ModulePath()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&ModulePath), &info);
    return info.dli_fname ? info.dli_fname : "";
}

class Object : public kxtest::DispatchObject {
public:
    explicit Object(bool project) : project_(project) {}
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   std::uint32_t*) override
    {
        // Only the project object answers member 83, with the version text or E_FAIL. Other calls
        // succeed and leave result untouched.
        if (project_ && id == 83) {
            const std::string version = FAKE_VERSION;
            if (version.empty())
                return E_FAIL;
            result->vt = VT_BSTR;
            // The caller owns the returned BSTR and frees it, as usual in Automation.
            result->bstrVal = SysAllocString(version);
        }
        return S_OK;
    }

private:
    bool project_;
};

// The two factories are static objects, so AddRef and Release count nothing and never delete.
class Factory : public IClassFactory {
public:
    explicit Factory(bool project) : project_(project) {}
    HRESULT QueryInterface(const IID&, void** object) override
    {
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, const IID& iid, void** object) override
    {
        return (new Object(project_))->QueryInterface(iid, object);
    }
    HRESULT LockServer(bool) override { return S_OK; }

private:
    bool project_;
};

Factory projectFactory(true);
Factory otherFactory(false);

} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT int DllProcessAttach()
{
    ResetRegistryCache();
    return 1;
}

FAKE_EXPORT void DllProcessDetach() {}

FAKE_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object)
{
    const AutomationClass* cls = FindAutomationClass(*clsid);
    if (!cls)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The class name decides whether the created objects answer the version call; all other known
    // classes share otherFactory.
    Factory& factory = std::string(cls->className) == "CProject" ? projectFactory : otherFactory;
    return factory.QueryInterface(*iid, object);
}

FAKE_EXPORT HRESULT DllCanUnloadNow()
{
    // S_FALSE refuses unloading, so the static factories and the code of objects still in use stay
    // in place.
    return S_FALSE;
}

FAKE_EXPORT HRESULT DllRegisterServer()
{
    // Two entries per class lead from the ProgID to the CLSID and from there to this library's
    // path.
    for (const AutomationClass& cls : AutomationClasses()) {
        RegKey key;
        RegCreateKey(HKEY_CLASSES_ROOT, std::string(cls.progId) + "\\CLSID", key);
        RegSetString(key, "", GuidToString(cls.clsid));
        RegCreateKey(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(cls.clsid) + "\\InprocServer32", key);
        RegSetString(key, "", ModulePath());
    }
    // The entries are written even when the chosen result is a failure.
    return FAKE_REGISTER_RESULT;
}

FAKE_EXPORT HRESULT DllUnregisterServer()
{
    return S_OK;
}
