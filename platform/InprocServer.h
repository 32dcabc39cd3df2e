#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Automation.h"

// In-process servers: shared libraries that export the entry points of
// Automation.h, loaded with dlopen, and the creation of their objects by
// ProgID or CLSID through the class keys of the registry store:
//   HKEY_CLASSES_ROOT\<ProgID>\CLSID            (default) = "{...}"
//   HKEY_CLASSES_ROOT\CLSID\{...}\ProgID        (default) = ProgID
//   HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 (default) = absolute path
//
// A library is loaded once per process however often it is asked for. Its
// attach hook runs after the first load, its detach hook before the last
// reference goes. The library itself stays mapped (RTLD_NODELETE): code of a
// library that registered itself with shared libraries (wxWidgets, the C++
// runtime) must never vanish under them, so a server starts afresh through
// its hooks alone.
namespace kx {

class InprocServer {
public:
    InprocServer() = default;
    ~InprocServer() { Reset(); }
    InprocServer(const InprocServer& other);
    InprocServer& operator=(const InprocServer& other);
    InprocServer(InprocServer&& other) noexcept;
    InprocServer& operator=(InprocServer&& other) noexcept;

    // Loads the library (or takes one more reference on it). On failure the
    // result is CO_E_DLLNOTFOUND (no such file), CO_E_ERRORINDLL (not
    // loadable, or an entry point is missing) or E_FAIL (the attach hook
    // refused), and error, when given, tells what went wrong.
    static HRESULT Load(const std::filesystem::path& path, InprocServer& server,
                        std::string* error = nullptr);

    bool IsLoaded() const { return entry_ != nullptr; }
    // Drops this reference; the last one runs the detach hook.
    void Reset();

    HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** object) const;
    HRESULT CanUnloadNow() const;
    HRESULT RegisterServer() const;
    HRESULT UnregisterServer() const;

    // The absolute path the library was loaded from.
    const std::filesystem::path& Path() const;

    struct Entry;

private:
    Entry* entry_ = nullptr;
};

// Registry lookups of the class keys.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID& clsid);
HRESULT ProgIDFromCLSID(const CLSID& clsid, std::string& progId);
// The InprocServer32 path of a class; REGDB_E_CLASSNOTREG without one.
HRESULT InprocServerPathOf(const CLSID& clsid, std::string& path);

// The class object of a registered class, from its library, which stays
// loaded for the process until FreeUnusedLibraries finds it unused.
HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** object);
// A new object of the class (no aggregation).
HRESULT CoCreateInstance(const CLSID& clsid, const IID& iid, void** object);
// The same by ProgID.
HRESULT CreateObjectByProgID(std::string_view progId, const IID& iid, void** object);
// Lets go of every library loaded for object creation whose
// DllCanUnloadNow answers S_OK; its detach hook runs when nothing else
// holds it.
void CoFreeUnusedLibraries();

} // namespace kx
