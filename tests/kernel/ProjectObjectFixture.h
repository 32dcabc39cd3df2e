/*
 * Drives the kernel's project object through IDispatch, so that tests see what an automation
 * client sees. SetUp resets the process-wide calculation switches, starts the application and asks
 * the class factory for the object; TearDown releases the object before the application exits. The
 * typed helpers pack their arguments into VARIANTs and end in Call, which invokes by dispatch id
 * and clears the arguments. The Get and Set helpers return the object's error code, 0 for success,
 * and the getters deliver the value through a by-reference argument.
 */
#pragma once

// The project object as an automation client meets it: created through its
// class object and driven only by dispatch ids.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KernelTestSupport.h"
#include "calc/CalculationDriver.h"
#include "common/AutomationClasses.h"
#include "kernel/ClassFactory.h"
#include "kernel/KxKernelApp.h"
#include "support/ScriptedUserInterface.h"

namespace kxtest {

using namespace kx;

inline VARIANT I2(std::int16_t v) { VARIANT r; r.vt = VT_I2; r.iVal = v; return r; }
inline VARIANT I4(std::int32_t v) { VARIANT r; r.vt = VT_I4; r.lVal = v; return r; }
inline VARIANT R8(double v) { VARIANT r; r.vt = VT_R8; r.dblVal = v; return r; }
inline VARIANT Bool(bool b) { VARIANT r; r.vt = VT_BOOL; r.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE; return r; }
// Allocates a BSTR that belongs to the variant; Call releases it when it clears its arguments.
inline VARIANT Str(const std::string& s) { VARIANT r; r.vt = VT_BSTR; r.bstrVal = SysAllocString(s); return r; }

class ProjectObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The switches are the process's own: what one test set (value 3020
        // for inline runs) must not reach the next.
        CalculationThreadMode = 1;
        CalculationSuspended = false;
        app = std::make_unique<CKxKernelApp>(folders.kernelFolder(), processPath);
        ASSERT_TRUE(app->InitInstance());
        factories = std::make_unique<ClassFactories>();
        const AutomationClass* project = nullptr;
        for (const AutomationClass& cls : AutomationClasses())
            if (std::string_view(cls.progId) == "KxKernel.Project")
                project = &cls;
        ASSERT_TRUE(project);
        // The reference handed out here belongs to the fixture and is given back in TearDown.
        ASSERT_EQ(factories->Find(project->clsid)->CreateInstance(nullptr, IID_IDispatch,
                                                                  reinterpret_cast<void**>(&object)),
                  S_OK);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when an ASSERT stopped SetUp, so there may be no object yet.
        if (object)
            object->Release();
        object = nullptr;
        app->ExitInstance();
    }
    // Ends the kernel and starts it again on the same registry and folders,
    // as the next run of the program does.
    void Restart()
    {
        TearDown();
        // The factories go before the application, the reverse of the order in which SetUp makes
        // them.
        factories.reset();
        app.reset();
        SetUp();
    }

    // Calls a method; the result variant, the caller clears it.
    VARIANT Call(DISPID id, std::vector<VARIANT> args = {}, HRESULT* hr = nullptr)
    {
        // DISPPARAMS takes its arguments last first: for part, operation, id, value, the value is
        // at index 0. The copy is shallow and shares its strings with args, so only args is
        // cleared below.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<std::uint32_t>(reversed.size()), 0};
        VARIANT result;
        EXCEPINFO exception;
        std::uint32_t error = 0;
        const HRESULT got = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, &error);
        ClearExcepInfo(exception);
        // Clearing a VT_BYREF variant leaves what it points to alone; GetString and SetArray rely
        // on that to use their own data after the call.
        for (VARIANT& v : args)
            VariantClear(&v);
        // A caller that passes hr judges the outcome itself; otherwise a failed HRESULT fails the
        // test.
        if (hr)
            *hr = got;
        else
            EXPECT_EQ(got, S_OK) << "dispid " << id;
        return result;
    }
    bool CallBool(DISPID id, std::vector<VARIANT> args = {})
    {
        VARIANT r = Call(id, std::move(args));
        // A result of another type counts as false, not only VARIANT_FALSE.
        return r.vt == VT_BOOL && r.boolVal != VARIANT_FALSE;
    }
    int CallInt(DISPID id, std::vector<VARIANT> args = {})
    {
        VARIANT r = Call(id, std::move(args));
        return r.lVal;
    }

    int SetInt(int part, int operation, int id, int value)
    {
        // Codes the tests meet: 0 accepted, 1 no such part, 2 no such operation, 3 id not usable
        // this way, 7 value out of range, 8 id of another kind of operation.
        return CallInt(94, {I2(part), I2(operation), I4(id), I4(value)});
    }
    int GetInt(int part, int operation, int id, std::int32_t& value)
    {
        VARIANT ref;
        ref.vt = VT_I4 | VT_BYREF;
        ref.plVal = &value;
        return CallInt(91, {I2(part), I2(operation), I4(id), ref});
    }
    int GetDouble(int part, int operation, int id, double& value)
    {
        VARIANT ref;
        ref.vt = VT_R8 | VT_BYREF;
        ref.pdblVal = &value;
        return CallInt(92, {I2(part), I2(operation), I4(id), ref});
    }
    int SetDouble(int part, int operation, int id, double value)
    {
        return CallInt(95, {I2(part), I2(operation), I4(id), R8(value)});
    }
    int GetString(int part, int operation, int id, std::string& value)
    {
        // The string goes in and out: it starts as the caller's text, so an id that succeeds
        // without writing gives that text back. Whatever BSTR stands there afterwards is read and
        // then freed here.
        BSTR text = SysAllocString(value);
        VARIANT ref;
        ref.vt = VT_BSTR | VT_BYREF;
        ref.pbstrVal = &text;
        const int error = CallInt(93, {I2(part), I2(operation), I4(id), ref});
        value = std::string(BstrView(text));
        SysFreeString(text);
        return error;
    }
    int SetString(int part, int operation, int id, const std::string& value)
    {
        BSTR text = SysAllocString(value);
        VARIANT ref;
        ref.vt = VT_BSTR | VT_BYREF;
        ref.pbstrVal = &text;
        const int error = CallInt(96, {I2(part), I2(operation), I4(id), ref});
        SysFreeString(text);
        return error;
    }
    int SetArray(int part, int operation, int id, const std::vector<double>& values, int lowerBound = 0)
    {
        SAFEARRAY* array = SafeArrayCreateVector(VT_R8, lowerBound, static_cast<std::uint32_t>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            array->pvData[i] = values[i];
        VARIANT holder;
        // The array travels as a reference to a variant that holds it. Call does not free it
        // through the reference, so clearing holder below does.
        holder.vt = VT_ARRAY | VT_R8;
        holder.parray = array;
        VARIANT ref;
        ref.vt = VT_VARIANT | VT_BYREF;
        ref.pvarVal = &holder;
        const int error = CallInt(145, {I4(part), I4(operation), I4(id), ref});
        VariantClear(&holder);
        return error;
    }
    std::string WriteStl(const std::string& name)
    {
        const std::string path = (folders.dir / name).string();
        // Two triangles over a 10 by 10 square with the corner at 10, 10 raised to 1. The stream
        // is a temporary, closed at the end of the statement, so the file is complete when the
        // path is returned. A subfolder in name must already exist.
        std::ofstream(path) << "solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 10 0 0\n"
                               "   vertex 0 10 0\n  endloop\n endfacet\n facet normal 0 0 1\n  outer loop\n"
                               "   vertex 10 0 0\n   vertex 10 10 1\n   vertex 0 10 0\n  endloop\n endfacet\nendsolid t\n";
        return path;
    }
    // With 3001 at 1 the tests find a refusal's message in value 3002 and no new box in ui. A
    // failing ASSERT here leaves only this helper, not the test.
    void Quiet() { ASSERT_EQ(SetInt(0, 0, 3001, 1), 0); }
    // A new project on the ramp of WriteStl whose calculations run in the
    // calling thread, so that every result is there when a call returns.
    void NewProjectOnRamp()
    {
        ASSERT_TRUE(CallBool(29));
        ASSERT_TRUE(CallBool(33, {Bool(false), Str(WriteStl("part.stl"))}));
        ASSERT_EQ(SetInt(0, 0, 3020, 0), 0);
    }
    // The value as the automation reads it; -1 with a failing code.
    int ReadInt(int part, int operation, int id)
    {
        std::int32_t value = -1;
        return GetInt(part, operation, id, value) == 0 ? value : -1;
    }
    static VARIANT Ref(std::int32_t& value) { VARIANT r; r.vt = VT_I4 | VT_BYREF; r.plVal = &value; return r; }
    static VARIANT Ref(double& value) { VARIANT r; r.vt = VT_R8 | VT_BYREF; r.pdblVal = &value; return r; }

    KernelFolders folders;
    // The executable of the process: its folder is the program folder.
    std::string processPath = "/usr/bin/kx";
    // Declared before app and so destroyed after it; it records the boxes shown and gives the
    // scripted answers.
    kxtest::ScriptedUserInterface ui;
    std::unique_ptr<CKxKernelApp> app;
    std::unique_ptr<ClassFactories> factories;
    IDispatch* object = nullptr;
};

} // namespace kxtest
