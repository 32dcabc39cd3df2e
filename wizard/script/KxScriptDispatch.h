#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Automation.h"

namespace kx::KxScript {

// The reference counting and interface lookup of the small dispatch objects
// the script side makes for itself (handles of model objects, script
// functions handed to the kernel): each answers IUnknown, IDispatch and one
// interface id of its own, by which its maker tells its own objects among
// those a script passes back. The last Release deletes the object.
class CKxScriptDispatch : public IDispatch {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override { return ++references_; }
    std::uint32_t Release() override;
    // No type information is offered.
    HRESULT GetTypeInfoCount(std::uint32_t* count) override;

protected:
    explicit CKxScriptDispatch(const IID& own) : own_(own) {}
    virtual ~CKxScriptDispatch() = default;
    std::uint32_t References() const { return references_; }

private:
    IID own_;
    std::atomic<std::uint32_t> references_{0};
};

// The object of class T behind object when it answers the interface id own
// (its class's own id), else null. No reference is added: the caller's
// reference to object keeps it.
template <class T>
T* OwnObject(IDispatch* object, const IID& own)
{
    void* found = nullptr;
    if (!object || FAILED(object->QueryInterface(own, &found)) || !found)
        return nullptr;
    auto* typed = static_cast<T*>(static_cast<IDispatch*>(found));
    typed->Release();
    return typed;
}

} // namespace kx::KxScript
