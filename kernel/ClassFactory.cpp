/*
 * Hands out class objects by CLSID and lets each create instances of its class. The constructor
 * expands the class table into one factory per entry, pairing the class information with its
 * Create function; Find then searches them in order. LockServer changes the lock count that live
 * objects also use, while references to the factories are counted separately and reported by
 * AnyHeld.
 */
#include "kernel/ClassFactory.h"

#include "kernel/AutomationObject.h"
#include "kernel/DefaultSet.h"
#include "kernel/LibraryObjects.h"
#include "kernel/PreferenceSet.h"
#include "kernel/Project.h"

namespace kx {

HRESULT CKxClassFactory::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CKxClassFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    IDispatch* created = create_();
    // The new object starts with one reference and a successful query adds a second, so Release
    // leaves the caller's. If the query fails, Release drops the count to 0 and deletes the
    // object.
    const HRESULT hr = created->QueryInterface(iid, object);
    created->Release();
    return hr;
}

HRESULT CKxClassFactory::LockServer(bool lock)
{
    if (lock)
        LockKernel();
    else
        UnlockKernel();
    return S_OK;
}

ClassFactories::ClassFactories()
    : factories_{
#define KX_CLASS_FACTORY(cls, progId, clsid, iid, METHODS) CKxClassFactory(cls::ClassInfo(), &cls::Create),
          KX_AUTOMATION_CLASSES(KX_CLASS_FACTORY)
#undef KX_CLASS_FACTORY
      }
{
}

CKxClassFactory* ClassFactories::Find(const CLSID& clsid)
{
    for (CKxClassFactory& factory : factories_)
        if (factory.Info().clsid == clsid)
            return &factory;
    return nullptr;
}

bool ClassFactories::AnyHeld() const
{
    for (const CKxClassFactory& factory : factories_)
        if (factory.IsHeld())
            return true;
    return false;
}

} // namespace kx
