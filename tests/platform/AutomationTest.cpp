// The automation types: GUID texts, BSTR, VARIANT conversions and copies,
// vectors of doubles, and the loader's answers for what is not there.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "platform/Automation.h"
#include "platform/InprocServer.h"
#include "platform/Registry.h"
#include "support/ScopedRegistry.h"

namespace {

using namespace kx;

TEST(Guid, TextFormRoundTrip)
{
    // Data1 to Data3 are read as numbers, while Data4 takes the last two groups byte by byte in
    // text order: A4, 8F, then B9 to 6C, so index 0 is A4 and index 7 is 6C.
    const char* text = "{4AD55A42-900D-11D2-A48F-B95BECA9066C}";
    GUID g;
    ASSERT_TRUE(GuidFromString(text, g));
    EXPECT_EQ(g.Data1, 0x4AD55A42u);
    EXPECT_EQ(g.Data2, 0x900D);
    EXPECT_EQ(g.Data3, 0x11D2);
    EXPECT_EQ(g.Data4[0], 0xA4);
    EXPECT_EQ(g.Data4[7], 0x6C);
    EXPECT_EQ(GuidToString(g), text);
    GUID lower;
    // Parsing ignores case but GuidToString writes capitals, so the check compares the two GUIDs
    // and not the texts.
    ASSERT_TRUE(GuidFromString("{4ad55a42-900d-11d2-a48f-b95beca9066c}", lower));
    EXPECT_EQ(lower, g);
    // Evaluated at compile time: the build breaks if MakeGuid or the comparison stops being usable
    // in constant expressions.
    static_assert(MakeGuid("{00020400-0000-0000-C000-000000000046}") == IID_IDispatch);
}

TEST(Guid, MalformedTextsAreRefused)
{
    // Among the faults are missing braces, one digit too few, one too many, a plus sign for a
    // hyphen, the letter G as a digit and round brackets.
    for (const char* text : {"", "4AD55A42-900D-11D2-A48F-B95BECA9066C", "{4AD55A42-900D-11D2-A48F-B95BECA9066}",
                             "{4AD55A42-900D-11D2-A48F-B95BECA9066CC}", "{4AD55A42+900D-11D2-A48F-B95BECA9066C}",
                             "{4AD55A4G-900D-11D2-A48F-B95BECA9066C}", "(4AD55A42-900D-11D2-A48F-B95BECA9066C)"}) {
        GUID g;
        // The 7 is a marker. A refused text must leave the output alone, even when the fault shows
        // only at the end, as with the extra digit in "6CC}".
        g.Data1 = 7;
        EXPECT_FALSE(GuidFromString(text, g)) << text;
        EXPECT_EQ(g.Data1, 7u);
    }
}

TEST(Bstr, LengthPrefixedAndMayHoldZeros)
{
    // The explicit length 3 keeps the zero and the b; built from the bare literal, the string
    // would stop after "a".
    const std::string text("a\0b", 3);
    BSTR b = SysAllocString(text);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(BstrView(b), text);
    // A terminating zero follows the counted characters and is not part of the length: index 3
    // exists although the length is 3.
    EXPECT_EQ(b[3], '\0');
    SysFreeString(b);
    // A null BSTR stands for an empty text in all three calls: length 0, an empty view, and
    // nothing to free.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(BstrView(nullptr), "");
    SysFreeString(nullptr);
}

// Builds a source value of type vt from a double, so that one table column can serve all types.
// The number must fit the type, because an out-of-range cast from double to integer is undefined.
// A type without its own case is stored in dblVal, which suits only VT_R8.
VARIANT Of(VARTYPE vt, double n)
{
    VARIANT v;
    v.vt = vt;
    switch (vt) {
    case VT_I2: v.iVal = static_cast<std::int16_t>(n); break;
    case VT_I4: v.lVal = static_cast<std::int32_t>(n); break;
    case VT_UI4: v.ulVal = static_cast<std::uint32_t>(n); break;
    case VT_I8: v.llVal = static_cast<std::int64_t>(n); break;
    case VT_BOOL: v.boolVal = n != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    default: v.dblVal = n; break;
    }
    return v;
}

TEST(Variant, NumbersConvert)
{
    struct Case {
        VARTYPE from;
        double value;
        VARTYPE to;
        HRESULT hr;
        double expected;
    };
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. 40000 is
    // above the 16-bit maximum of 32767, and -1 has no unsigned form. True counts as -1, so 5
    // becomes -1 by way of VT_BOOL. NAN is reported as an overflow, not as a type mismatch.
    const Case cases[] = {
        {VT_R8, 2.5, VT_I4, S_OK, 2},          {VT_R8, 3.5, VT_I4, S_OK, 4},
        {VT_R8, -2.5, VT_I2, S_OK, -2},        {VT_I4, 40000, VT_I2, DISP_E_OVERFLOW, 0},
        {VT_I4, -1, VT_UI4, DISP_E_OVERFLOW, 0}, {VT_I8, 1e12, VT_R8, S_OK, 1e12},
        {VT_I4, 5, VT_BOOL, S_OK, -1},         {VT_BOOL, 1, VT_I4, S_OK, -1},
        {VT_R8, 1e300, VT_I8, DISP_E_OVERFLOW, 0}, {VT_R8, NAN, VT_I4, DISP_E_OVERFLOW, 0},
    };
    for (const Case& c : cases) {
        VARIANT source = Of(c.from, c.value);
        VARIANT dest;
        EXPECT_EQ(VariantChangeType(&dest, &source, c.to), c.hr) << c.from << "->" << c.to << ' ' << c.value;
        // The expected value 0 in the failing rows is a filler and is not compared.
        if (c.hr != S_OK)
            continue;
        EXPECT_EQ(dest.vt, c.to);
        // Converting the result to VT_R8 lets a single comparison check every target type.
        VARIANT back;
        ASSERT_EQ(VariantChangeType(&back, &dest, VT_R8), S_OK);
        EXPECT_EQ(back.dblVal, c.expected) << c.from << "->" << c.to << ' ' << c.value;
    }
}

TEST(Variant, TextsAndReferences)
{
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString("12");
    VARIANT dest;
    ASSERT_EQ(VariantChangeType(&dest, &text, VT_I4), S_OK);
    EXPECT_EQ(dest.lVal, 12);
    VARIANT copy;
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    // Different pointers show that the copy has its own string, so each VARIANT has to be cleared
    // separately.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(BstrView(copy.bstrVal), "12");
    VariantClear(&copy);
    VariantClear(&text);
    EXPECT_EQ(text.vt, VT_EMPTY);

    std::int16_t target = 7;
    VARIANT ref;
    // With VT_BYREF the VARIANT holds a pointer to the caller's variable, and the conversion reads
    // through it: 7 becomes 7.0.
    ref.vt = VT_I2 | VT_BYREF;
    ref.piVal = &target;
    ASSERT_EQ(VariantChangeType(&dest, &ref, VT_R8), S_OK);
    EXPECT_EQ(dest.dblVal, 7.0);
    VariantClear(&ref); // a reference owns nothing
    EXPECT_EQ(target, 7);
}

// Texts read as numbers in the C locale, whatever locale the process runs
// in; the cases are those a script passes for an index or a count.
TEST(Variant, TextsConvertToAndFromNumbers)
{
    struct Case {
        const char* text;
        VARTYPE to;
        HRESULT hr;
        double expected;
    };
    // Outer spaces, a sign and an exponent are accepted, but "- 1" with a space after the sign is
    // not. Texts round as numbers do: "2.5" gives 2 and "3.5" gives 4. 2147483648 is one above the
    // VT_I4 maximum, so it overflows, whereas text that is no number is a type mismatch. True and
    // false are words for VT_BOOL only.
    const Case cases[] = {
        {" 42 ", VT_I4, S_OK, 42},          {"-7", VT_I4, S_OK, -7},
        {"+7", VT_I2, S_OK, 7},            {"2.5", VT_I4, S_OK, 2},
        {"3.5", VT_I4, S_OK, 4},           {"1e3", VT_I4, S_OK, 1000},
        {"1.5E-1", VT_R8, S_OK, 0.15},     {".5", VT_R8, S_OK, 0.5},
        {"2147483648", VT_I4, DISP_E_OVERFLOW, 0}, {"-1", VT_UI4, DISP_E_OVERFLOW, 0},
        {"4294967295", VT_UI4, S_OK, 4294967295.0}, {"1e999", VT_R8, DISP_E_OVERFLOW, 0},
        {"1,5", VT_R8, DISP_E_TYPEMISMATCH, 0}, {"x", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"", VT_I4, DISP_E_TYPEMISMATCH, 0},  {"12abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"- 1", VT_I4, DISP_E_TYPEMISMATCH, 0}, {"inf", VT_R8, DISP_E_TYPEMISMATCH, 0},
        {"True", VT_BOOL, S_OK, -1},       {"false", VT_BOOL, S_OK, 0},
        {"0", VT_BOOL, S_OK, 0},           {"True", VT_I4, DISP_E_TYPEMISMATCH, 0},
    };
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = before ? before : "C";
    // A locale with a decimal comma, where one is installed.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // If the locale is not installed, setlocale changes nothing and the cases run in the current
    // one. Where it is, "1.5E-1" must still read as 0.15 and "1,5" must still be refused.
    for (const Case& c : cases) {
        VARIANT source;
        source.vt = VT_BSTR;
        source.bstrVal = SysAllocString(c.text);
        VARIANT dest;
        EXPECT_EQ(VariantChangeType(&dest, &source, c.to), c.hr) << '"' << c.text << "\" -> " << c.to;
        if (c.hr == S_OK) {
            VARIANT back;
            ASSERT_EQ(VariantChangeType(&back, &dest, VT_R8), S_OK);
            EXPECT_EQ(back.dblVal, c.expected) << c.text;
        }
        std::int32_t i4 = 99;
        // The direct function must give the same answer as VariantChangeType for the same text.
        if (c.to == VT_I4) {
            EXPECT_EQ(VarI4FromStr(c.text, 0, 0, &i4), c.hr) << c.text;
        }
        VariantClear(&dest);
        VariantClear(&source);
    }
    std::setlocale(LC_NUMERIC, saved.c_str());

    // EMPTY is 0 and NULL converts to nothing.
    VARIANT empty;
    VARIANT dest;
    ASSERT_EQ(VariantChangeType(&dest, &empty, VT_I4), S_OK);
    EXPECT_EQ(dest.vt, VT_I4);
    EXPECT_EQ(dest.lVal, 0);
    VARIANT null;
    null.vt = VT_NULL;
    EXPECT_EQ(VariantChangeType(&dest, &null, VT_I4), DISP_E_TYPEMISMATCH);

    // Back to text: numbers in their shortest exact form, BOOL as words.
    struct Back {
        // None of the values stored here owns a string, so plain copies are enough and need no
        // VariantClear.
        VARIANT value;
        const char* text;
    };
    VARIANT r8;
    r8.vt = VT_R8;
    r8.dblVal = 0.1;
    VARIANT i4;
    i4.vt = VT_I4;
    i4.lVal = -12;
    VARIANT truth;
    truth.vt = VT_BOOL;
    truth.boolVal = VARIANT_TRUE;
    for (const Back& b : {Back{r8, "0.1"}, Back{i4, "-12"}, Back{truth, "True"}, Back{empty, ""}}) {
        VARIANT text;
        ASSERT_EQ(VariantChangeType(&text, &b.value, VT_BSTR), S_OK);
        EXPECT_EQ(text.vt, VT_BSTR);
        EXPECT_EQ(BstrView(text.bstrVal), b.text);
        VariantClear(&text);
    }
}

TEST(SafeArray, VectorOfDoubles)
{
    // VT_I4 elements are refused with null, not with an array of another type.
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 3), nullptr);
    // The arguments are the lower bound and the count, so 1 and 3 give the indexes 1 to 3.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 1, 3);
    ASSERT_NE(array, nullptr);
    std::int32_t lower = 0, upper = 0;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 3);
    // The indexes just outside either end.
    for (std::int32_t i : {0, 4}) {
        double x = 1;
        EXPECT_EQ(SafeArrayPutElement(array, &i, &x), E_INVALIDARG) << i;
    }
    const std::int32_t at = 3;
    const double value = 2.5;
    ASSERT_EQ(SafeArrayPutElement(array, &at, &value), S_OK);
    VARIANT v;
    v.vt = VT_ARRAY | VT_R8;
    // From here v owns the array, and clearing v frees it; array must not be used after that.
    v.parray = array;
    VARIANT copy;
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    // The original goes before the copy is read, so the 2.5 found below can only come from a copy
    // with its own elements.
    VariantClear(&v);
    double read = 0;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &at, &read), S_OK);
    EXPECT_EQ(read, 2.5);
    VariantClear(&copy);
}

TEST(InprocServerLookup, WhatIsNotThereIsReportedNotLoaded)
{
    kxtest::ScopedRegistry registry;
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID("KxKernel.Project", clsid), CO_E_CLASSSTRING);
    // A pointer that is not null at the start proves that a failed creation sets the output to
    // null.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateObjectByProgID("KxKernel.Project", IID_IDispatch, &object), CO_E_CLASSSTRING);
    EXPECT_EQ(object, nullptr);
    const CLSID some = MakeGuid("{FDD6A651-2136-11D2-A40F-8B68A95E066C}");
    EXPECT_EQ(CoCreateInstance(some, IID_IDispatch, &object), REGDB_E_CLASSNOTREG);

    // Once the class is registered with a library path that leads nowhere, the same call fails one
    // step later: CO_E_DLLNOTFOUND instead of REGDB_E_CLASSNOTREG.
    RegKey key;
    RegCreateKey(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(some) + "\\InprocServer32", key);
    RegSetString(key, "", (registry.folder() / "missing.so").string());
    EXPECT_EQ(CoCreateInstance(some, IID_IDispatch, &object), CO_E_DLLNOTFOUND);
    InprocServer server;
    std::string error;
    // A file that is no library has its own error code, and the message must name the file so that
    // the user can tell which one failed.
    EXPECT_EQ(InprocServer::Load(registry.folder() / "HKEY_CLASSES_ROOT.reg", server, &error), CO_E_ERRORINDLL);
    EXPECT_NE(error.find("HKEY_CLASSES_ROOT.reg"), std::string::npos);
    EXPECT_FALSE(server.IsLoaded());
}

} // namespace
