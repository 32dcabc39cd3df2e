#pragma once

// The script object model as a script engine meets it: one root IDispatch,
// names resolved with GetIDsOfNames and members called with Invoke, on the
// real project object, with the main window a target that records what it
// is sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ProjectObjectFixture.h"
#include "common/MessageTarget.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/script/KxScriptModel.h"

namespace kxtest {

using namespace kx;
using namespace kx::KxScript;

// The main window: records every message, answers the active-view question
// with activeView.
class RecordingWindow : public IMessageTarget {
public:
    std::int64_t SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t) override
    {
        if (message != WM_APP + 1)
            log.push_back(Name(message, wParam));
        return message == WM_APP + 1 ? activeView : 0;
    }
    void PostMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t) override
    {
        log.push_back("posted " + Name(message, wParam));
    }
    // What came since the last call, the active-view questions left out.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    static std::string Name(std::uint32_t message, std::uint64_t wParam)
    {
        if (message == WM_CLOSE)
            return "WM_CLOSE";
        std::string name = message == WM_APP ? "WM_APP" : "WM_APP+" + std::to_string(message - WM_APP);
        if (message == WM_APP + 4)
            name += "(" + std::to_string(wParam) + ")";
        return name;
    }

    std::vector<std::string> log;
    int activeView = 0;
};

inline VARIANT Empty() { return VARIANT{}; }
inline VARIANT Null() { VARIANT r; r.vt = VT_NULL; return r; }
inline VARIANT Dispatch(IDispatch* d) { VARIANT r; r.vt = VT_DISPATCH; r.pdispVal = d; if (d) d->AddRef(); return r; }

constexpr std::uint16_t kCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

class ScriptModel : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        factory = &app->GetObjectModelFactory();
        factory->SetMainWindow(&window);
        factory->SetProject(static_cast<CProject*>(object));
        root = factory->Dispatch(factory->GetScriptRoot());
        ASSERT_NE(root, nullptr);
    }

    CProject& Project() { return *static_cast<CProject*>(object); }

    DISPID IdOf(IDispatch* d, const char* name, HRESULT* hr = nullptr)
    {
        DISPID id = 0;
        const HRESULT got = d->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
        if (hr)
            *hr = got;
        return id;
    }

    // Resolves name and invokes it; the result code. args are in script
    // order and are cleared.
    HRESULT Invoke(IDispatch* d, const char* name, std::vector<VARIANT> args, VARIANT* result,
                   std::uint16_t flags = kCall, EXCEPINFO* exception = nullptr)
    {
        HRESULT hr = S_OK;
        const DISPID id = IdOf(d, name, &hr);
        if (SUCCEEDED(hr))
            hr = InvokeId(d, id, args, result, flags, exception);
        for (VARIANT& v : args)
            VariantClear(&v);
        return hr;
    }
    HRESULT InvokeId(IDispatch* d, DISPID id, std::vector<VARIANT> args, VARIANT* result,
                     std::uint16_t flags = kCall, EXCEPINFO* exception = nullptr)
    {
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<std::uint32_t>(reversed.size()), 0};
        DISPID named = -3; // DISPID_PROPERTYPUT
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
        std::uint32_t error = 0;
        return d->Invoke(id, IID_NULL, 0, flags, &params, result, exception, &error);
    }
    // The code of a call whose result is dropped.
    HRESULT Code(IDispatch* d, const char* name, std::vector<VARIANT> args = {}, std::uint16_t flags = kCall)
    {
        VARIANT result;
        const HRESULT hr = Invoke(d, name, std::move(args), &result, flags);
        VariantClear(&result);
        return hr;
    }
    HRESULT Put(IDispatch* d, const char* name, VARIANT value)
    {
        return Code(d, name, {value}, DISPATCH_PROPERTYPUT);
    }
    // A successful call's result; the caller clears it.
    VARIANT Get(IDispatch* d, const char* name, std::vector<VARIANT> args = {})
    {
        VARIANT result;
        EXPECT_EQ(Invoke(d, name, std::move(args), &result), S_OK) << name;
        return result;
    }
    bool GetBool(IDispatch* d, const char* name, std::vector<VARIANT> args = {})
    {
        VARIANT r = Get(d, name, std::move(args));
        EXPECT_EQ(r.vt, VT_BOOL) << name;
        return r.boolVal == VARIANT_TRUE;
    }
    std::int32_t GetLong(IDispatch* d, const char* name, std::vector<VARIANT> args = {})
    {
        VARIANT r = Get(d, name, std::move(args));
        EXPECT_EQ(r.vt, VT_I4) << name;
        return r.lVal;
    }
    double GetDouble(IDispatch* d, const char* name, std::vector<VARIANT> args = {})
    {
        VARIANT r = Get(d, name, std::move(args));
        EXPECT_EQ(r.vt, VT_R8) << name;
        return r.dblVal;
    }
    std::string GetString(IDispatch* d, const char* name, std::vector<VARIANT> args = {})
    {
        VARIANT r = Get(d, name, std::move(args));
        EXPECT_EQ(r.vt, VT_BSTR) << name;
        std::string text(BstrView(r.bstrVal));
        VariantClear(&r);
        return text;
    }
    // An object member's result. The factory keeps a reference on every
    // object it hands out, so the pointer stays good until its shutdown.
    IDispatch* Object(IDispatch* d, const char* name, std::vector<VARIANT> args = {})
    {
        VARIANT r = Get(d, name, std::move(args));
        EXPECT_EQ(r.vt, VT_DISPATCH) << name;
        IDispatch* object = r.vt == VT_DISPATCH ? r.pdispVal : nullptr;
        VariantClear(&r);
        return object;
    }

    IDispatch* ScriptProject() { return Object(root, "project"); }
    // A new project on the ramp; its first part.
    IDispatch* RampPart()
    {
        NewProjectOnRamp();
        Quiet();
        window.Take();
        return Object(ScriptProject(), "parts", {I4(0)});
    }

    RecordingWindow window;
    CKxObjectModelFactory* factory = nullptr;
    IDispatch* root = nullptr;
};

} // namespace kxtest
