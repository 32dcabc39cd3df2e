// The kernel library as the main program meets it: loaded with dlopen,
// registered, its objects created by ProgID and driven by dispatch id, then
// released, unloaded and loaded again.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <vector>

#include "KernelTestSupport.h"
#include "common/AutomationClasses.h"
#include "kernel/KxKernelApp.h"
#include "platform/InprocServer.h"

// These tests drive the kernel through its shared library only, so what they observe has crossed
// the module boundary. A server handle registers the module in a private store, objects are then
// created from the ProgIDs found there, and a small wrapper sends each dispatch call and owns what
// comes back. The kernel and the test exchange settings through the stored profile, so the test
// reloads its own view before it reads what the kernel wrote. Unloading needs every object,
// factory and lock to be given up first.
extern char** environ;

namespace {

using namespace kx;

class KernelModule : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so a kernel that unloads here still finds
    // its store and folders.
    void TearDown() override { CoFreeUnusedLibraries(); }

    // Reads what the kernel wrote into the store.
    void Reload() { folders.registry.reload(); }

    // True if either the ProgID key or the CLSID key opens. Expecting false therefore demands that
    // both are gone, and a half-removed class still counts as registered.
    bool Registered(const AutomationClass& cls)
    {
        RegKey key;
        return RegOpenKey(HKEY_CLASSES_ROOT, std::string(cls.progId), key) == RegError::Ok ||
               RegOpenKey(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(cls.clsid), key) == RegError::Ok;
    }

    KernelFolders folders;
    // The canonical form matters because the path read back from the registry is compared with
    // this string as text. canonical() throws if the module does not exist.
    const std::string module = std::filesystem::canonical(KX_KERNEL_MODULE).string();
};

// One dispatch call and what it returned. The object is borrowed, while the result and the
// exception texts belong to this struct, so a string viewed through result is valid only as long
// as the Call lives. The HRESULT is stored rather than checked, which lets tests expect failures.
struct Call {
    IDispatch* object;
    VARIANT result;
    EXCEPINFO exception;
    HRESULT hr;

    Call(IDispatch* o, DISPID id, std::vector<VARIANT> args = {}) : object(o)
    {
        // DISPPARAMS carries its arguments last first. Callers list them in natural order, so
        // {method, s0, s1, s2, s3} is sent as s3, s2, s1, s0, method.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<std::uint32_t>(reversed.size()), 0};
        std::uint32_t error = 0;
        hr = o->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, &error);
    }
    ~Call()
    {
        VariantClear(&result);
        ClearExcepInfo(exception);
    }
};

VARIANT Bool(bool b)
{
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

TEST_F(KernelModule, UnregisterOnACleanStoreFailsAndChangesNothing)
{
    InprocServer server;
    ASSERT_EQ(InprocServer::Load(module, server), S_OK);
    // With nothing registered the call has to report the missing class instead of succeeding
    // silently.
    EXPECT_EQ(server.UnregisterServer(), REGDB_E_CLASSNOTREG);
    Reload();
    // The absence of the file shows that the failed call did not even write an empty hive.
    EXPECT_FALSE(std::filesystem::exists(folders.registry.folder() / "HKEY_CLASSES_ROOT.reg"));
    for (const AutomationClass& cls : AutomationClasses())
        EXPECT_FALSE(Registered(cls));
}

TEST_F(KernelModule, RegisterWritesBothKeysAndUnregisterRemovesThem)
{
    InprocServer server;
    ASSERT_EQ(InprocServer::Load(module, server), S_OK);
    ASSERT_EQ(server.RegisterServer(), S_OK);
    Reload();
    for (const AutomationClass& cls : AutomationClasses()) {
        CLSID clsid;
        // The chain is followed in both directions, ProgID to CLSID to module path and CLSID back
        // to ProgID, so a wrong link in either key shows up.
        ASSERT_EQ(CLSIDFromProgID(cls.progId, clsid), S_OK) << cls.progId;
        EXPECT_EQ(clsid, cls.clsid);
        std::string path, progId;
        ASSERT_EQ(InprocServerPathOf(cls.clsid, path), S_OK);
        EXPECT_EQ(path, module);
        ASSERT_EQ(ProgIDFromCLSID(cls.clsid, progId), S_OK);
        EXPECT_EQ(progId, cls.progId);
    }
    EXPECT_EQ(server.UnregisterServer(), S_OK);
    Reload();
    for (const AutomationClass& cls : AutomationClasses())
        EXPECT_FALSE(Registered(cls)) << cls.progId;
}

// One long scenario whose stages depend on each other: the objects made first stay alive through
// the dispatch checks, are counted in the unload checks, and must be gone before the module can
// start afresh.
TEST_F(KernelModule, ObjectsByProgIdThenUnloadAndStartAfresh)
{
    {
        InprocServer registration;
        ASSERT_EQ(InprocServer::Load(module, registration), S_OK);
        // The result is ignored on purpose: on a store without the classes this fails with
        // REGDB_E_CLASSNOTREG, and either way the registration that follows starts from nothing.
        registration.UnregisterServer();
        ASSERT_EQ(registration.RegisterServer(), S_OK);
    }
    Reload();
    // Written before the first object exists, so that the kernel starts with it. The same value is
    // looked for again after the unload.
    KernelProfile().WriteString("Preferences General", "NCOutputDevice", "None");

    std::vector<IDispatch*> objects;
    for (const AutomationClass& cls : AutomationClasses()) {
        IDispatch* object = nullptr;
        ASSERT_EQ(CreateObjectByProgID(cls.progId, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK)
            << cls.progId;
        void* unknown = nullptr;
        void* own = nullptr;
        // Each successful QueryInterface adds a reference, which makes three with the one from
        // creation. The two Release calls below leave the single reference that the vector keeps.
        ASSERT_EQ(object->QueryInterface(IID_IUnknown, &unknown), S_OK);
        ASSERT_EQ(object->QueryInterface(cls.iid, &own), S_OK);
        // IUnknown, IDispatch and the class's own interface must all be the same pointer. This is
        // also why releasing through object gives back the references taken as unknown and own.
        EXPECT_EQ(unknown, static_cast<void*>(object));
        EXPECT_EQ(own, static_cast<void*>(object));
        object->Release();
        object->Release();
        objects.push_back(object);
    }
    // Objects are stored in the order of AutomationClasses(), where index 4 is the preference set
    // and index 5 the project.
    IDispatch* preferences = objects[4];

    // By dispatch id.
    {
        Call unit(preferences, 5);
        ASSERT_EQ(unit.hr, S_OK);
        EXPECT_EQ(unit.result.vt, VT_R8);
        // The factor for millimetres. After the restart in inches the same id gives 1 / 25.4.
        EXPECT_EQ(unit.result.dblVal, 1.0);
        Call format(preferences, 10);
        ASSERT_EQ(format.result.vt, VT_BSTR);
        EXPECT_EQ(BstrView(format.result.bstrVal), "%.2f");
        Call none(preferences, 4);
        EXPECT_EQ(none.result.boolVal, VARIANT_TRUE);
        Call set(preferences, 3, {Bool(false)});
        ASSERT_EQ(set.hr, S_OK);
        Reload();
        // The default of -1 keeps a missing value apart from a stored false, which reads as 0.
        EXPECT_EQ(KernelProfile().GetInt("Preferences Advanced", "ShowWizard", -1), 0);
        Call setAgain(preferences, 3, {Bool(true)});
        Reload(); // written at once, while the object lives
        EXPECT_EQ(KernelProfile().GetInt("Preferences Advanced", "ShowWizard", -1), 1);
        Call show(preferences, 2);
        EXPECT_EQ(show.result.vt, VT_BOOL);
        // Automation's true is -1, not 1, so a plain C++ true in the result would fail here.
        EXPECT_EQ(show.result.boolVal, -1);
        std::int16_t method = -1;
        // The outputs start at -1 so that a method code of 0 proves the kernel wrote it.
        double sizes[4] = {-1, -1, -1, -1};
        std::vector<VARIANT> refs(5);
        refs[0].vt = VT_I2 | VT_BYREF;
        refs[0].piVal = &method;
        for (int i = 0; i < 4; ++i) {
            refs[i + 1].vt = VT_R8 | VT_BYREF;
            refs[i + 1].pdblVal = &sizes[i];
        }
        // The by-reference arguments point at the locals above, so the call fills method and sizes
        // directly. Only the last two sizes have expected values here.
        Call block(preferences, 7, refs);
        ASSERT_EQ(block.hr, S_OK);
        EXPECT_EQ(method, 0);
        EXPECT_EQ(sizes[2], 25.0);
        EXPECT_EQ(sizes[3], 10.0);
        // Without a window system nothing is edited, and the caller is not
        // told that the user confirmed.
        Call edit(preferences, 12, {Bool(true)});
        ASSERT_EQ(edit.hr, S_OK);
        EXPECT_EQ(edit.result.boolVal, VARIANT_FALSE);
        // The preference set's ids end at 12, so 13 lies just past its table. Id 50 of the project
        // lies inside the table but is reserved, and it must be refused in the same way.
        EXPECT_EQ(Call(preferences, 13).hr, DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(Call(objects[5], 50).hr, DISP_E_MEMBERNOTFOUND);
    }
    // By name.
    {
        const char* names[] = {"GETLANGUAGE"};
        DISPID id = 0;
        // The name is given in capitals to show that the lookup ignores case.
        ASSERT_EQ(preferences->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, 6);
        Call language(preferences, id);
        EXPECT_EQ(BstrView(language.result.bstrVal), "English");
        const char* unknown[] = {"getNothing"};
        EXPECT_EQ(preferences->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
        // The failed lookup must have overwritten id: had it left the earlier 6 there, this call
        // would reach the language method.
        EXPECT_EQ(Call(preferences, id).hr, DISP_E_MEMBERNOTFOUND);
    }
    // Factories: distinct objects, unknown classes, unload query.
    InprocServer server;
    ASSERT_EQ(InprocServer::Load(module, server), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(server.GetClassObject(AutomationClasses()[0].clsid, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)),
              S_OK);
    // Starts as a non-null value so that the null check below proves the failing call cleared it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(server.GetClassObject(MakeGuid("{12345678-0000-0000-0000-000000000000}"), IID_IClassFactory, &none),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    IDispatch* a = nullptr;
    IDispatch* b = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_NE(a, b);
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE); // the factory held
    factory->Release();
    for (IDispatch* object : objects)
        object->Release();
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE); // two objects alive
    a->Release();
    b->Release();
    EXPECT_EQ(server.CanUnloadNow(), S_OK);
    ASSERT_EQ(server.GetClassObject(AutomationClasses()[1].clsid, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)),
              S_OK);
    // The lock outlives the factory that took it. It is undone further down through another
    // factory object, so the count belongs to the module and not to one factory.
    factory->LockServer(true);
    factory->Release();
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE); // a lock
    ASSERT_EQ(server.GetClassObject(AutomationClasses()[1].clsid, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(false);
    factory->Release();
    EXPECT_EQ(server.CanUnloadNow(), S_OK);
    // This handle has to go as well as the one used for creation by ProgID, because dlopen counts
    // its handles and a library that stays mapped keeps its static state.
    server.Reset();

    // Unload: releasing the preference set saved; the detach hook ran.
    CoFreeUnusedLibraries();
    Reload();
    EXPECT_EQ(KernelProfile().GetString("Preferences General", "NCOutputDevice", ""), "None");

    // Changed behind the kernel's back: a fresh start reads it, and the
    // normal start-up runs again.
    KernelProfile().WriteInt("Preferences General", "Unit", 1);
    // Removes the settings date, so that finding a non-zero one later can only come from the new
    // start.
    RegDeleteTree(HKEY_CURRENT_USER, std::string(kKernelProfileKey) + "\\General");
    IDispatch* again = nullptr;
    ASSERT_EQ(CreateObjectByProgID("KxKernel.PreferenceSet", IID_IDispatch, reinterpret_cast<void**>(&again)), S_OK);
    {
        Call unit(again, 5);
        // One millimetre in inches, about 0.03937. It shows that the Unit of 1 written above was
        // read anew and not kept from the first start.
        EXPECT_DOUBLE_EQ(unit.result.dblVal, 1 / 25.4);
        Call text(again, 11);
        EXPECT_EQ(BstrView(text.result.bstrVal), "inch");
    }
    Reload();
    EXPECT_NE(KernelProfile().GetInt("General", "SettingsDate", 0), 0);
    again->Release();
}

// The module is loaded by a separate host program here, because the kernel's behaviour depends on
// the process that loads it.
TEST_F(KernelModule, RegistrationToolPathMeansSetupMode)
{
    const std::string host = KX_REGSVR32_HOST;
    // The argument list must end with a null pointer. The casts are needed because posix_spawn
    // takes non-const strings.
    char* argv[] = {const_cast<char*>(host.c_str()), const_cast<char*>(module.c_str()), nullptr};
    pid_t pid = 0;
    // Passing environ gives the child this process's environment, including whatever the fixture
    // has set in it.
    ASSERT_EQ(::posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit status has a meaning only if the child ended normally, so a crash must stop the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Reload();
    // No preferences were built: their settings date is missing.
    EXPECT_EQ(KernelProfile().GetInt("General", "SettingsDate", 0), 0);
    // ReadDword answers -1 for a missing value, so 0 means that the flag is present and cleared.
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kx::kMachineInstallKey, "bSetupInProcess"), 0);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kx::kUserInstallKey, "bSetupInProcess"), 0);
}

} // namespace
