#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "common/AutomationClasses.h"
#include "platform/Automation.h"

namespace kx {

// The class object of one automation class: serves every creation request
// of its class, each with a new object. It lives while the kernel is
// attached and is never deleted by Release; the kernel holds one reference
// of its own.
class CKxClassFactory : public IClassFactory {
public:
    using Creator = IDispatch* (*)();

    CKxClassFactory(const AutomationClass& info, Creator create) : info_(info), create_(create) {}

    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override { return ++references_; }
    std::uint32_t Release() override { return --references_; }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override;
    HRESULT LockServer(bool lock) override;

    const AutomationClass& Info() const { return info_; }
    // True while someone besides the kernel holds a reference.
    bool IsHeld() const { return references_ > 1; }

private:
    const AutomationClass& info_;
    Creator create_;
    std::atomic<std::uint32_t> references_{1};
};

// The six class objects.
class ClassFactories {
public:
    ClassFactories();
    // The class object of a CLSID, or null.
    CKxClassFactory* Find(const CLSID& clsid);
    bool AnyHeld() const;

private:
    std::array<CKxClassFactory, 6> factories_;
};

} // namespace kx
