#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/Automation.h"

namespace kxtest {

// The interface lookup and reference count of a test's own dispatch object
// that lives on the test's stack: the count is kept for checks, and the
// last Release deletes nothing.
class StackDispatch : public kx::IDispatch {
public:
    kx::HRESULT QueryInterface(const kx::IID& iid, void** object) override
    {
        if (iid == kx::IID_IUnknown || iid == kx::IID_IDispatch) {
            *object = static_cast<kx::IDispatch*>(this);
            AddRef();
            return kx::S_OK;
        }
        *object = nullptr;
        return kx::E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++references; }
    std::uint32_t Release() override { return --references; }
    kx::HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return kx::E_NOTIMPL;
    }

    int references = 0;

protected:
    // The id of name among names, counted from 1, as GetIDsOfNames answers.
    static kx::HRESULT IdOfName(std::initializer_list<const char*> names, const char* name, kx::DISPID* id)
    {
        kx::DISPID next = 1;
        for (const char* known : names) {
            if (std::string_view(known) == name) {
                *id = next;
                return kx::S_OK;
            }
            ++next;
        }
        *id = kx::DISPID_UNKNOWN;
        return kx::DISP_E_UNKNOWNNAME;
    }

    ~StackDispatch() = default;
};

} // namespace kxtest
