/*
 * Loads shared libraries as in-process servers, counts the handles on them, and creates their
 * objects from the class keys in the registry. Handles to one library share one heap entry, found
 * through a process-wide loader whose recursive lock guards the map, the counts and the list of
 * libraries held for object creation. A creation request goes from ProgID to CLSID, to library
 * path, to loaded server, to class factory and then to the object. The library stays in the held
 * list afterwards, until CoFreeUnusedLibraries finds that it can go.
 */
#include "platform/InprocServer.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/Registry.h"

namespace kx {

// Shared by all handles to one library and deleted by the Reset that takes references to zero.
// Once the entry is in the loader's map, references changes only under the loader's lock. path
// equals the map key, which Reset relies on to erase the entry.
struct InprocServer::Entry {
    std::filesystem::path path;
    void* handle = nullptr;
    int references = 0;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
    DllRegisterServerFn registerServer = nullptr;
    DllUnregisterServerFn unregisterServer = nullptr;
    DllProcessDetachFn detach = nullptr;
};

namespace {

// Loaded libraries by absolute path, and the references the object creation
// holds on them. The lock is recursive because an attach hook runs under it
// and a server may create objects of another server while it starts.
struct Loader {
    std::recursive_mutex mutex;
    std::map<std::filesystem::path, InprocServer::Entry*> entries;
    // At most one handle per library path; CoGetClassObject checks before it adds one.
    std::vector<InprocServer> inUse;
};

Loader& TheLoader()
{
    // As the loader is never destroyed, handles still in inUse at process exit are not reset and
    // run no detach hook from here.
    static auto* loader = new Loader; // outlives every static destructor
    return *loader;
}

template <class Fn>
Fn Symbol(void* handle, const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(handle, name));
}

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

} // namespace

HRESULT InprocServer::Load(const std::filesystem::path& path, InprocServer& server, std::string* error)
{
    std::error_code ec;
    // Resolving links and relative parts gives different spellings of one file the same map key. A
    // missing file need not be an error here, so the test for a regular file follows.
    const std::filesystem::path absolute = std::filesystem::weakly_canonical(path, ec);
    if (ec || !std::filesystem::is_regular_file(absolute, ec)) {
        SetError(error, "The library " + path.string() + " does not exist.");
        return CO_E_DLLNOTFOUND;
    }
    Loader& loader = TheLoader();
    std::unique_lock lock(loader.mutex);
    if (auto it = loader.entries.find(absolute); it != loader.entries.end()) {
        InprocServer other;
        other.entry_ = it->second;
        ++it->second->references;
        server = std::move(other);
        return S_OK;
    }
    // RTLD_NOW makes unresolved functions fail here instead of at their first call. RTLD_LOCAL
    // keeps the entry points, which have the same names in every server, from resolving symbols of
    // libraries loaded later.
    void* handle = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = ::dlerror();
        SetError(error, "The library " + absolute.string() + " cannot be loaded: " + (why ? why : "unknown error"));
        return CO_E_ERRORINDLL;
    }
    auto entry = std::make_unique<Entry>();
    entry->path = absolute;
    entry->handle = handle;
    entry->getClassObject = Symbol<DllGetClassObjectFn>(handle, "DllGetClassObject");
    entry->canUnloadNow = Symbol<DllCanUnloadNowFn>(handle, "DllCanUnloadNow");
    entry->registerServer = Symbol<DllRegisterServerFn>(handle, "DllRegisterServer");
    entry->unregisterServer = Symbol<DllUnregisterServerFn>(handle, "DllUnregisterServer");
    entry->detach = Symbol<DllProcessDetachFn>(handle, "DllProcessDetach");
    const auto attach = Symbol<DllProcessAttachFn>(handle, "DllProcessAttach");
    if (!entry->getClassObject || !entry->canUnloadNow || !entry->registerServer ||
        !entry->unregisterServer || !attach || !entry->detach) {
        ::dlclose(handle);
        SetError(error, "The library " + absolute.string() + " is no in-process server: an entry point is missing.");
        return CO_E_ERRORINDLL;
    }
    // The hook runs before the entry joins the map, so a failed start leaves nothing there to be
    // found. Other threads calling Load wait at the lock meanwhile.
    if (!attach()) {
        // A server that failed to start has shut down what it began.
        entry->detach();
        ::dlclose(handle);
        SetError(error, "The library " + absolute.string() + " failed to start.");
        return E_FAIL;
    }
    entry->references = 1;
    InprocServer result;
    // Must come before entry.release(), which empties the unique_ptr. The initial count of 1
    // belongs to this handle and moves on to the caller with it.
    result.entry_ = entry.get();
    loader.entries.emplace(absolute, entry.release());
    server = std::move(result);
    return S_OK;
}

InprocServer::InprocServer(const InprocServer& other)
{
    *this = other;
}

InprocServer& InprocServer::operator=(const InprocServer& other)
{
    if (this == &other)
        return *this;
    // The count is raised before Reset, so it cannot touch zero when both handles share an entry:
    // with two such handles it goes 2, 3, 2.
    if (other.entry_) {
        std::lock_guard lock(TheLoader().mutex);
        ++other.entry_->references;
    }
    Reset();
    entry_ = other.entry_;
    return *this;
}

// The reference changes hands, so neither the count nor the lock is touched; the source must be
// nulled or its destructor would drop the same reference again.
InprocServer::InprocServer(InprocServer&& other) noexcept : entry_(other.entry_)
{
    other.entry_ = nullptr;
}

InprocServer& InprocServer::operator=(InprocServer&& other) noexcept
{
    if (this != &other) {
        Reset();
        entry_ = other.entry_;
        other.entry_ = nullptr;
    }
    return *this;
}

void InprocServer::Reset()
{
    Entry* entry = entry_;
    // Cleared first, so that a repeated Reset, or the destructor after it, finds nothing to drop.
    entry_ = nullptr;
    if (!entry)
        return;
    Loader& loader = TheLoader();
    std::unique_lock lock(loader.mutex);
    if (--entry->references > 0)
        return;
    loader.entries.erase(entry->path);
    // Gives back only this call's hold on the recursive lock. A caller that already has it, such
    // as Load when it assigns to a handle in use, keeps it while the detach hook runs. The hook's
    // code lies in the library, so it is called before dlclose.
    lock.unlock();
    entry->detach();
    ::dlclose(entry->handle);
    delete entry;
}

HRESULT InprocServer::GetClassObject(const CLSID& clsid, const IID& iid, void** object) const
{
    return entry_ ? entry_->getClassObject(&clsid, &iid, object) : E_UNEXPECTED;
}

HRESULT InprocServer::CanUnloadNow() const
{
    return entry_ ? entry_->canUnloadNow() : E_UNEXPECTED;
}

HRESULT InprocServer::RegisterServer() const
{
    return entry_ ? entry_->registerServer() : E_UNEXPECTED;
}

HRESULT InprocServer::UnregisterServer() const
{
    return entry_ ? entry_->unregisterServer() : E_UNEXPECTED;
}

// The reference points into the shared entry and is good only while some handle keeps that entry
// alive; an empty handle yields a static empty path.
const std::filesystem::path& InprocServer::Path() const
{
    static const std::filesystem::path none;
    return entry_ ? entry_->path : none;
}

// ------------------------------------------------------------ class keys

HRESULT CLSIDFromProgID(std::string_view progId, CLSID& clsid)
{
    std::string text;
    RegKey key;
    // The tests run left to right and stop at the first failure. Whichever step fails, the caller
    // gets the same code and clsid keeps its old value.
    if (progId.empty() || RegOpenKey(HKEY_CLASSES_ROOT, std::string(progId) + "\\CLSID", key) != RegError::Ok ||
        RegQueryString(key, "", text) != RegError::Ok || !GuidFromString(text, clsid))
        return CO_E_CLASSSTRING;
    return S_OK;
}

namespace {

// Reads the default value below the class key; subKey "ProgID", for example, opens
// CLSID\{...}\ProgID. An empty value counts as not registered.
HRESULT ClassKeyString(const CLSID& clsid, const char* subKey, std::string& text)
{
    RegKey key;
    if (RegOpenKey(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(clsid) + "\\" + subKey, key) != RegError::Ok ||
        RegQueryString(key, "", text) != RegError::Ok || text.empty())
        return REGDB_E_CLASSNOTREG;
    return S_OK;
}

} // namespace

HRESULT ProgIDFromCLSID(const CLSID& clsid, std::string& progId)
{
    return ClassKeyString(clsid, "ProgID", progId);
}

HRESULT InprocServerPathOf(const CLSID& clsid, std::string& path)
{
    return ClassKeyString(clsid, "InprocServer32", path);
}

HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    std::string path;
    if (HRESULT hr = InprocServerPathOf(clsid, path); FAILED(hr))
        return hr;
    InprocServer server;
    if (HRESULT hr = InprocServer::Load(path, server); FAILED(hr))
        return hr;
    const HRESULT hr = server.GetClassObject(clsid, iid, object);
    Loader& loader = TheLoader();
    std::lock_guard lock(loader.mutex);
    // The library is kept even when hr is a failure. On a first request the local handle moves
    // into inUse and the count stays 1. On a second, Load makes it 2, the match is found here, and
    // the local handle's destructor brings it back to 1, after the lock declared later has been
    // released.
    for (const InprocServer& held : loader.inUse)
        if (held.Path() == server.Path())
            return hr;
    loader.inUse.push_back(std::move(server));
    return hr;
}

HRESULT CoCreateInstance(const CLSID& clsid, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    if (HRESULT hr = CoGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)); FAILED(hr))
        return hr;
    const HRESULT hr = factory->CreateInstance(nullptr, iid, object);
    // The factory is needed only for this one call and is released whether or not creation
    // succeeded. The new object's code stays loaded through the handle in inUse.
    factory->Release();
    return hr;
}

HRESULT CreateObjectByProgID(std::string_view progId, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    CLSID clsid;
    if (HRESULT hr = CLSIDFromProgID(progId, clsid); FAILED(hr))
        return hr;
    return CoCreateInstance(clsid, iid, object);
}

void CoFreeUnusedLibraries()
{
    Loader& loader = TheLoader();
    std::vector<InprocServer> unused;
    {
        std::lock_guard lock(loader.mutex);
        for (auto it = loader.inUse.begin(); it != loader.inUse.end();) {
            // Compared with S_OK itself, because S_FALSE is 1 and would pass SUCCEEDED as well.
            if (it->CanUnloadNow() == S_OK) {
                // Moving the handle out leaves a null one behind, so the erase drops no reference
                // while the lock is held.
                unused.push_back(std::move(*it));
                it = loader.inUse.erase(it);
            } else {
                ++it;
            }
        }
    }
    // unused goes here, outside the lock: the detach hooks run now.
}

} // namespace kx
