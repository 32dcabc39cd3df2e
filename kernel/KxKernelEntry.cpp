// The exported entry points of the kernel library: class-object lookup,
// unload query, self-registration and unregistration, and the attach and
// detach hooks through which the loader starts and stops the kernel.
#include <unistd.h>

#include <array>
#include <climits>
#include <memory>
#include <string>

#include <wx/app.h>

#include "common/AutomationClasses.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/wx/WxUserInterface.h"
#include "dialogs/operation/OperationEditors.h"
#include "kernel/AutomationObject.h"
#include "kernel/ClassFactory.h"
#include "kernel/KxKernelApp.h"
#include "kernel/ProjectHost.h"
#include "platform/InprocServer.h"
#include "wizard/html/KxHtmlWizardDlg.h"
#include "platform/Registry.h"

void KxInitKernelTemplates(); // the embedded dialog templates

namespace kx {

namespace {

// Everything the kernel builds while it is attached.
struct Kernel {
    std::unique_ptr<CKxKernelApp> app;
    ClassFactories factories;
};

Kernel* theKernel = nullptr;

std::string ProcessPath()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

} // namespace kx

using namespace kx;

#define KX_EXPORT extern "C" __attribute__((visibility("default")))

KX_EXPORT int DllProcessAttach()
{
    if (theKernel)
        return 1;
    // The library may have stayed loaded since its last use: nothing of that
    // use may carry over, least of all what the registry store had cached.
    ResetRegistryCache();
    SetLanguageModule(nullptr);
    CalculateInWorkerThread = 1;
    if (wxTheApp) {
        static WxUserInterface ui;
        SetUserInterface(&ui);
        SetProjectMessageTarget(&MainWindowMessageTarget());
        SetProjectDialogs(&WindowProjectDialogs());
        SetOperationEditors(&WindowOperationEditors());
        static const bool templates = (KxInitKernelTemplates(), true);
        (void)templates;
    } else {
        // Without a GUI application nobody can answer (a batch run, a
        // server): texts go to the standard error, questions take their
        // safe answer.
        static BatchUserInterface batch;
        SetUserInterface(&batch);
        SetProjectMessageTarget(nullptr);
        SetProjectDialogs(nullptr);
        SetOperationEditors(nullptr);
    }
    theKernel = new Kernel;
    theKernel->app = std::make_unique<CKxKernelApp>(KernelLibraryFolder(), ProcessPath());
    SetTheKernelApp(theKernel->app.get());
    // On screen the HTML wizards get their window with its web view.
    if (wxTheApp)
        KxScript::InstallHtmlWizardWindow(theKernel->app->GetObjectModelFactory());
    return theKernel->app->InitInstance() ? 1 : 0;
}

KX_EXPORT void DllProcessDetach()
{
    if (!theKernel)
        return;
    theKernel->app->ExitInstance();
    SetTheKernelApp(nullptr);
    delete theKernel;
    theKernel = nullptr;
    SetUserInterface(nullptr);
    SetProjectMessageTarget(nullptr);
    SetProjectDialogs(nullptr);
    SetOperationEditors(nullptr);
}

KX_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!clsid || !iid)
        return E_INVALIDARG;
    CKxClassFactory* factory = theKernel ? theKernel->factories.Find(*clsid) : nullptr;
    if (!factory)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory->QueryInterface(*iid, object);
}

KX_EXPORT HRESULT DllCanUnloadNow()
{
    if (KernelLockCount() > 0 || (theKernel && theKernel->factories.AnyHeld()))
        return S_FALSE;
    return S_OK;
}

KX_EXPORT HRESULT DllRegisterServer()
{
    const std::string path = KernelLibraryFile();
    RegistryBatch batch; // the six classes land in one write
    for (const AutomationClass& cls : AutomationClasses()) {
        const std::string clsid = GuidToString(cls.clsid);
        const std::string classKey = "CLSID\\" + clsid;
        RegKey key;
        if (RegCreateKey(HKEY_CLASSES_ROOT, cls.progId, key) != RegError::Ok ||
            RegSetString(key, "", cls.progId) != RegError::Ok ||
            RegCreateKey(HKEY_CLASSES_ROOT, std::string(cls.progId) + "\\CLSID", key) != RegError::Ok ||
            RegSetString(key, "", clsid) != RegError::Ok ||
            RegCreateKey(HKEY_CLASSES_ROOT, classKey, key) != RegError::Ok ||
            RegSetString(key, "", cls.progId) != RegError::Ok ||
            RegCreateKey(HKEY_CLASSES_ROOT, classKey + "\\ProgID", key) != RegError::Ok ||
            RegSetString(key, "", cls.progId) != RegError::Ok ||
            RegCreateKey(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", key) != RegError::Ok ||
            RegSetString(key, "", path) != RegError::Ok || RegSetString(key, "ThreadingModel", "Apartment") != RegError::Ok)
            return E_FAIL;
    }
    return S_OK;
}

KX_EXPORT HRESULT DllUnregisterServer()
{
    for (const AutomationClass& cls : AutomationClasses()) {
        std::string progId;
        if (const HRESULT hr = ProgIDFromCLSID(cls.clsid, progId); FAILED(hr))
            return hr;
        // The ProgID key goes only when it leads back to this class: a
        // stray value must not delete some other key.
        CLSID named;
        if (SUCCEEDED(CLSIDFromProgID(progId, named)) && named == cls.clsid &&
            RegDeleteTree(HKEY_CLASSES_ROOT, progId) != RegError::Ok)
            return E_FAIL;
        if (RegDeleteTree(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(cls.clsid)) != RegError::Ok)
            return E_FAIL;
    }
    return S_OK;
}
