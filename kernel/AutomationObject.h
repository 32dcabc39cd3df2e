#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "common/AutomationClasses.h"
#include "kernel/Dispatch.h"
#include "platform/Automation.h"

// The base of the kernel's automation objects: reference counting,
// QueryInterface for IUnknown, IDispatch and the class's own dispatch
// interface (all one pointer), and IDispatch over the class's dispatch table
// (Dispatch.h). Every live object holds a lock on the kernel, so the kernel
// is not unloaded under it.
namespace kx {

// Live objects and LockServer locks of the kernel.
void LockKernel();
void UnlockKernel();
long KernelLockCount();

// The kernel's live automation objects, so that an IDispatch a caller hands
// back can be told from any other object.
void RegisterKernelObject(const IDispatch* object);
void UnregisterKernelObject(const IDispatch* object);
bool IsKernelObject(const IDispatch* object);

// The entry of the method tables of a class of KX_AUTOMATION_CLASSES by name.
const AutomationClass& AutomationClassNamed(std::string_view className);

// T derives from CKxAutomationObject<T>, names its class in kClassName (as
// KX_AUTOMATION_CLASSES does) or gives its own static ClassInfo(), has a
// dispatch table (KX_DISPATCH_TABLE) and makes this base its friend.
template <class T>
class CKxAutomationObject : public IDispatch {
public:
    static const AutomationClass& ClassInfo()
    {
        static const AutomationClass& info = AutomationClassNamed(T::kClassName);
        return info;
    }

    // A new object with one reference.
    static IDispatch* Create() { return new T; }

    CKxAutomationObject(const CKxAutomationObject&) = delete;
    CKxAutomationObject& operator=(const CKxAutomationObject&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == T::ClassInfo().iid) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    std::uint32_t AddRef() override { return ++references_; }

    std::uint32_t Release() override
    {
        const std::uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }

    HRESULT GetIDsOfNames(const IID& /*iid*/, const char* const* names, std::uint32_t count, LCID /*lcid*/,
                          DISPID* ids) override
    {
        if (!names || !ids)
            return E_POINTER;
        if (count == 0)
            return S_OK;
        ids[0] = names[0] ? FindDispatchId(T::ClassInfo(), names[0]) : DISPID_UNKNOWN;
        // No method takes named arguments.
        for (std::uint32_t i = 1; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        return ids[0] == DISPID_UNKNOWN || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    }

    HRESULT Invoke(DISPID id, const IID& /*iid*/, LCID /*lcid*/, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError) override
    {
        const auto& handlers = dispatch::Table<T>::handlers;
        if (!(flags & DISPATCH_METHOD) || id < 1 || id > static_cast<DISPID>(std::size(handlers)) ||
            !handlers[id - 1])
            return DISP_E_MEMBERNOTFOUND;
        if (params && params->cArgs > 0 && !params->rgvarg)
            return E_INVALIDARG;
        // A failure the method raises reaches the caller as an exception
        // of the call, never across the boundary as a C++ exception.
        try {
            return handlers[id - 1](static_cast<T&>(*this), params, result, argumentError);
        } catch (const std::invalid_argument& e) {
            return Raise(exception, E_INVALIDARG, e.what());
        } catch (const std::bad_alloc&) {
            return Raise(exception, E_OUTOFMEMORY, "Not enough memory.");
        } catch (const std::exception& e) {
            return Raise(exception, E_FAIL, e.what());
        } catch (...) {
            return Raise(exception, E_FAIL, "Unknown failure.");
        }
    }

protected:
    CKxAutomationObject()
    {
        LockKernel();
        RegisterKernelObject(this);
    }
    virtual ~CKxAutomationObject()
    {
        UnregisterKernelObject(this);
        UnlockKernel();
    }

private:
    static HRESULT Raise(EXCEPINFO* exception, HRESULT code, const char* description)
    {
        if (exception) {
            *exception = EXCEPINFO{};
            exception->scode = code;
            exception->bstrSource = SysAllocString(T::ClassInfo().progId);
            exception->bstrDescription = SysAllocString(description);
        }
        return DISP_E_EXCEPTION;
    }

    std::atomic<std::uint32_t> references_{1};
};

// The kernel object of class T behind object: null for null, for an object
// that is not one of the kernel's live automation objects, and for one of
// another class.
template <class T>
T* FromIDispatch(IDispatch* object)
{
    if (!object || !IsKernelObject(object))
        return nullptr;
    return dynamic_cast<T*>(object);
}

} // namespace kx
