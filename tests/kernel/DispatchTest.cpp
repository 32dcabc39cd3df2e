// The dispatch layer of the kernel's automation objects, on a small class
// of its own.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kernel/AutomationObject.h"

// Builds a small automation class from one method list and calls it through IDispatch as a script
// client would. TEST_METHODS is expanded twice, for the descriptions in TestTables and for the
// dispatch table, so ids, types and C++ methods stay in step. An M row gives id, name, result type
// and argument types; the R row keeps id 3 taken without a method behind it. The fixture makes a
// fresh object for each test, and Call leaves the result, exception details and argument index in
// its fields.
#define TEST_METHODS(M, R)                  \
    M(1, Flag, BOOL)                         \
    M(2, Twice, NONE, I4_REF, R8_REF)        \
    R(3)                                     \
    M(4, Check, I4, I4)                      \
    M(5, Join, BSTR, BSTR, I2, BSTR_REF)     \
    M(6, NotYet, BOOL, I4)

namespace {

using namespace kx;

struct TestTables : AutomationTypeTokens {
    static constexpr AutomationMethod methods[] = {
        TEST_METHODS(KX_AUTOMATION_METHOD_INFO, KX_AUTOMATION_RESERVED_INFO)};
};

class TestObject : public CKxAutomationObject<TestObject> {
public:
    // The description is a function-local static, built on the first call, so later callers get a
    // reference to the same object.
    static const AutomationClass& ClassInfo()
    {
        static const AutomationClass info{"TestObject", "Kx.Test", MakeGuid("{00000000-0000-0000-0000-000000000002}"),
                                          MakeGuid("{00000000-0000-0000-0000-000000000001}"), TestTables::methods};
        return info;
    }

    bool Flag() { return true; }
    void Twice(std::int32_t* n, double* x)
    {
        *n *= 2;
        *x *= 2;
    }
    std::int32_t Check(std::int32_t index)
    {
        if (index < 0)
            throw std::invalid_argument("index out of range");
        return index;
    }
    std::string Join(const std::string& a, std::int16_t n, BSTR* b)
    {
        // The incoming text has to be copied into joined before it is freed. The method then owns
        // the replacement: it frees the old BSTR and stores a new one, which the caller must free.
        const std::string joined = a + std::to_string(n) + std::string(BstrView(*b));
        SysFreeString(*b);
        *b = SysAllocString("changed");
        return joined;
    }

private:
    // The constructor is private, so the base needs friendship to construct the object.
    friend class CKxAutomationObject<TestObject>;
    TestObject() = default;
};

} // namespace

KX_DISPATCH_TABLE(TestObject, TEST_METHODS);

namespace {

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override { object = TestObject::Create(); }
    void TearDown() override
    {
        VariantClear(&result);
        ClearExcepInfo(exception);
        object->Release();
    }

    // args in call order; DISPPARAMS gets them reversed.
    HRESULT Call(DISPID id, std::vector<VARIANT> args)
    {
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<std::uint32_t>(reversed.size()), 0};
        return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, &argumentError);
    }

    static VARIANT I4(std::int32_t v)
    {
        VARIANT x;
        x.vt = VT_I4;
        x.lVal = v;
        return x;
    }

    IDispatch* object = nullptr;
    VARIANT result;
    EXCEPINFO exception;
    // Starts at 99 so that a reported index of 0 can be told from a value that was never written.
    std::uint32_t argumentError = 99;
};

TEST_F(Dispatch, BoolResultIsMinusOne)
{
    ASSERT_EQ(Call(1, {}), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    // Automation's true is VARIANT_TRUE, which is -1 with all bits set, not the 1 of a C++ bool.
    EXPECT_EQ(result.boolVal, -1);
}

TEST_F(Dispatch, ByReferenceArgumentsComeBackChanged)
{
    std::int32_t n = 21;
    double x = 1.25;
    VARIANT a, b;
    // With VT_BYREF the variant carries the address of the test's own variable, so Twice changes n
    // and x in place. Its result type is NONE, which leaves the result empty.
    a.vt = VT_I4 | VT_BYREF;
    a.plVal = &n;
    b.vt = VT_R8 | VT_BYREF;
    b.pdblVal = &x;
    ASSERT_EQ(Call(2, {a, b}), S_OK);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(result.vt, VT_EMPTY);
}

TEST_F(Dispatch, ArgumentsArriveInCallOrderAndConvert)
{
    VARIANT a, n, b;
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString("x");
    n.vt = VT_R8; // converted to I2, rounding half to even
    n.dblVal = 2.5;
    BSTR text = SysAllocString("y");
    b.vt = VT_BSTR | VT_BYREF;
    b.pbstrVal = &text;
    ASSERT_EQ(Call(5, {a, n, b}), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    // 2.5 lies halfway and goes to the even 2, so the joined text is "x2y" and not "x3y".
    EXPECT_EQ(BstrView(result.bstrVal), "x2y");
    EXPECT_EQ(BstrView(text), "changed");
    // This frees the string Join put in place of "y", which Join itself has freed.
    SysFreeString(text);
    VariantClear(&a);
}

TEST_F(Dispatch, ReservedUnknownAndUnbuiltMembers)
{
    // Id 3 is reserved, and 0 and 7 lie just outside the list. Id 6 is listed, but TestObject has
    // no NotYet, so that call reports E_NOTIMPL instead.
    EXPECT_EQ(Call(3, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(0, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(7, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(DISPID_UNKNOWN, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(6, {I4(1)}), E_NOTIMPL);

    const char* names[] = {"nosuchmethod"};
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    const char* reserved[] = {"reserved"};
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, reserved, 1, 0, &id), DISP_E_UNKNOWNNAME);
    // Names are matched without regard to case, so "CHECK" finds Check with id 4.
    const char* check[] = {"CHECK"};
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, check, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 4);
}

TEST_F(Dispatch, InvalidArgumentBecomesAnException)
{
    // Check throws std::invalid_argument for -1. The exception must not cross Invoke; its text
    // becomes the description and the class's progId the source.
    EXPECT_EQ(Call(4, {I4(-1)}), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_INVALIDARG);
    EXPECT_EQ(BstrView(exception.bstrDescription), "index out of range");
    EXPECT_EQ(BstrView(exception.bstrSource), "Kx.Test");
}

TEST_F(Dispatch, WrongArgumentsAreRefused)
{
    EXPECT_EQ(Call(4, {}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(4, {I4(1), I4(2)}), DISP_E_BADPARAMCOUNT);
    // A text that is a number is taken for it, as script engines pass
    // numbers read from a page; any other text is refused.
    VARIANT number;
    number.vt = VT_BSTR;
    number.bstrVal = SysAllocString("5");
    EXPECT_EQ(Call(4, {number}), S_OK);
    VariantClear(&number);
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString("x");
    EXPECT_EQ(Call(4, {text}), DISP_E_TYPEMISMATCH);
    // The index counts within the argument array, and the only argument is at 0.
    EXPECT_EQ(argumentError, 0u);
    VariantClear(&text);
    VARIANT big;
    big.vt = VT_I8;
    // 2^40 is 1099511627776, far beyond 32 bits, so the call must be refused rather than the value
    // cut down to its low bits, which are 0.
    big.llVal = 1LL << 40;
    EXPECT_EQ(Call(4, {big}), DISP_E_OVERFLOW);
}

TEST_F(Dispatch, QueryInterfaceGivesOnePointer)
{
    void* unknown = nullptr;
    void* dispatch = nullptr;
    void* own = nullptr;
    // Starts as a non-null pointer to show that a failed query sets it to null.
    void* other = reinterpret_cast<void*>(1);
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, &unknown), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    ASSERT_EQ(object->QueryInterface(TestObject::ClassInfo().iid, &own), S_OK);
    EXPECT_EQ(unknown, dispatch);
    EXPECT_EQ(own, dispatch);
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // Each of the three successful queries added a reference; the fixture's own is released in
    // TearDown.
    for (int i = 0; i < 3; ++i)
        object->Release();
}

TEST_F(Dispatch, LiveObjectsLockTheKernel)
{
    // The fixture's object already holds a lock, so the test compares with this count rather than
    // with zero.
    const long before = KernelLockCount();
    IDispatch* second = TestObject::Create();
    EXPECT_EQ(KernelLockCount(), before + 1);
    second->Release();
    EXPECT_EQ(KernelLockCount(), before);
}

} // namespace
