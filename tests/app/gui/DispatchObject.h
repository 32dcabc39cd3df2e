#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Automation.h"

namespace kxtest {

// The plumbing of a test's automation object: one interface for every
// asked IID, a reference count, no type information and no names. Released
// runs when the last reference goes, just before the object is deleted.
class DispatchObject : public kx::IDispatch {
public:
    virtual ~DispatchObject() = default;
    kx::HRESULT QueryInterface(const kx::IID&, void** object) override
    {
        *object = static_cast<kx::IDispatch*>(this);
        AddRef();
        return kx::S_OK;
    }
    std::uint32_t AddRef() override { return ++count_; }
    std::uint32_t Release() override
    {
        const std::uint32_t left = --count_;
        if (left == 0) {
            Released();
            delete this;
        }
        return left;
    }
    kx::HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return kx::S_OK;
    }
    kx::HRESULT GetIDsOfNames(const kx::IID&, const char* const*, std::uint32_t, kx::LCID, kx::DISPID*) override
    {
        return kx::DISP_E_UNKNOWNNAME;
    }

protected:
    virtual void Released() {}

private:
    std::atomic<std::uint32_t> count_{0};
};

} // namespace kxtest
