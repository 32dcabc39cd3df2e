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

private:
    IID own_;
    std::atomic<std::uint32_t> references_{0};
};

} // namespace kx::KxScript
