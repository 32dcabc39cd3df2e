// The dispatch base every script object shares: member tables, name lookup,
// Invoke's steps, results, exceptions, and the three ways members take
// their arguments.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "ScriptModelFixture.h"
#include "wizard/html/KxScriptHtmlWizard.h"
#include "wizard/script/KxScriptCollections.h"
#include "wizard/script/KxScriptOperation.h"
#include "wizard/script/KxScriptPart.h"
#include "wizard/script/KxScriptProject.h"

namespace kxtest {
namespace {

// Renders a member's parameter string as two-digit hex bytes joined by spaces, so bytes 0x03 0x05
// become "03 05". Null and empty both give "-", which keeps that column of the list filled. The
// text ends at the first zero byte.
std::string Codes(const char* parameters)
{
    if (!parameters || !*parameters)
        return "-";
    std::string text;
    // Two digits and the terminating zero need three bytes. The cast to unsigned char below keeps
    // the value within two digits: where char is signed, a byte of 0x80 or more would otherwise
    // widen to a negative int and print as eight digits, cut off by snprintf.
    char hex[4];
    for (const char* c = parameters; *c; ++c) {
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(*c));
        text += (text.empty() ? "" : " ") + std::string(hex);
    }
    return text;
}

// A type without a name here comes out as its decimal number, so a result type new to the tables
// shows up as a readable difference from the golden list.
std::string TypeName(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_I4: return "I4";
    case VT_R8: return "R8";
    case VT_BSTR: return "BSTR";
    case VT_DISPATCH: return "DISPATCH";
    case VT_BOOL: return "BOOL";
    case VT_VOID: return "VOID";
    default: return std::to_string(vt);
    }
}

// The switch has no default, and the return after it serves a value outside the three kinds, which
// then reads "?" in the comparison.
std::string PageKindName(PageMemberKind kind)
{
    switch (kind) {
    case PageMemberKind::Value: return "value";
    case PageMemberKind::Method: return "method";
    case PageMemberKind::CallableObject: return "object";
    }
    return "?";
}

// The tables as written down by hand from the object model's description.
TEST(ScriptMemberTables, EqualTheGoldenList)
{
    // Both collection names map to the one CKxScriptCollection table, so its members are listed
    // twice, once under each name.
    const std::map<std::string, SCRIPTMEMBERTABLE> tables = {
        {"CKxScriptModel", CKxScriptModel::MemberTable()},
        {"CKxScriptProject", CKxScriptProject::MemberTable()},
        {"CKxScriptPartsCollection", CKxScriptCollection::MemberTable()},
        {"CKxScriptOperationsCollection", CKxScriptCollection::MemberTable()},
        {"CKxScriptPart", CKxScriptPart::MemberTable()},
        {"CKxScriptOperation", CKxScriptOperation::MemberTable()},
        {"CKxScriptHtmlWizard", CKxScriptHtmlWizard::MemberTable()},
        {"CKxScriptWizard", CKxScriptWizard::MemberTable()},
    };
    std::vector<std::string> actual;
    // The order is spelled out because the lists are compared position by position, while walking
    // the map would give the classes in alphabetical order. The rows of the golden file must
    // follow this order.
    for (const char* cls : {"CKxScriptModel", "CKxScriptProject", "CKxScriptPartsCollection",
                            "CKxScriptOperationsCollection", "CKxScriptPart", "CKxScriptOperation",
                            "CKxScriptHtmlWizard", "CKxScriptWizard"}) {
        const SCRIPTMEMBERTABLE& table = tables.at(cls);
        // The entry at index count must exist: it closes the table with an endMarker whose bits
        // are all set and is not itself a member.
        EXPECT_EQ(table.entries[table.count].endMarker, ~std::uintptr_t{0}) << cls;
        for (int i = 0; i < table.count; ++i) {
            const SCRIPTMEMBER& m = table.entries[i];
            // A getter is required of methods as well as properties; only the setter may be null,
            // and that is what makes a member "R" instead of "RW".
            EXPECT_NE(m.getter, nullptr) << cls << ' ' << m.name;
            // Builds one row in the golden file's column order: class, name, id, parameter bytes,
            // result type, access, whether it acts, page kind. The fields are joined with bare
            // commas, so the spacing and spelling in the file have to match exactly.
            actual.push_back(std::string(cls) + "," + m.name + "," + std::to_string(m.id) + "," +
                             Codes(m.parameters) + "," + TypeName(m.result) + "," + (m.setter ? "RW" : "R") + "," +
                             (m.action ? "acts" : "-") + "," + PageKindName(PageMemberKindOf(m)));
        }
    }
    // Blank lines and lines starting with '#' are skipped, so the file can carry notes. Without
    // the assertion, a file that failed to open would appear as a long list of unexpected members.
    std::ifstream golden(std::string(KX_TEST_DATA_DIR) + "/script/member_tables.csv");
    ASSERT_TRUE(golden);
    std::vector<std::string> expected;
    for (std::string line; std::getline(golden, line);)
        if (!line.empty() && line[0] != '#')
            expected.push_back(line);
    EXPECT_EQ(actual, expected);
    // The count is also pinned by itself, so a member added to or dropped from both the table and
    // the golden file still has to be acknowledged here.
    EXPECT_EQ(CKxScriptPart::MemberTable().count, 66);
}

TEST_F(ScriptModel, NamesResolveWithoutRegardToCaseAndUnknownNamesKeepTheirPlace)
{
    for (const char* name : {"PROJECT", "Project", "project"})
        EXPECT_EQ(IdOf(root, name), 4) << name;
    const char* names[] = {"project", "nosuch", "exit"};
    // Starts at zero so that DISPID_UNKNOWN in the middle slot proves the lookup wrote it. The
    // last slot shows that an unknown name does not stop the names after it from being resolved,
    // although the call as a whole fails.
    DISPID ids[3] = {};
    EXPECT_EQ(root->GetIDsOfNames(IID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 4);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    EXPECT_EQ(ids[2], 2);
}

// What Invoke itself decides, on one object of every class.
TEST_F(ScriptModel, InvokeRefusesWhatNoMemberServesOnEveryObject)
{
    IDispatch* part = RampPart();
    ASSERT_TRUE(GetBool(part, "addOperation"));
    IDispatch* project = ScriptProject();
    struct Target {
        const char* what;
        IDispatch* d;
        const char* member;
    };
    // Each member named here has to be readable without arguments, since the loop uses its id for
    // a plain property read.
    const Target objects[] = {
        {"root", root, "project"},
        {"project", project, "parts"},
        {"parts", Object(project, "parts"), "length"},
        {"operations", Object(part, "operations"), "length"},
        {"part", part, "name"},
        {"operation", Object(part, "operations", {I4(0)}), "name"},
    };
    for (const auto& [what, d, member] : objects) {
        ASSERT_NE(d, nullptr) << what;
        // A valid id is used for the next refusals, so that the wrong interface id or the absent
        // result can be the only cause of the error.
        const DISPID id = IdOf(d, member);
        VARIANT result;
        // No default member anywhere.
        EXPECT_EQ(InvokeId(d, 0, {}, &result), DISP_E_MEMBERNOTFOUND) << what;
        DISPPARAMS none{};
        // The interface argument of Invoke is reserved and must be IID_NULL; even the interface's
        // own id is turned down.
        const IID other = IID_IDispatch;
        EXPECT_EQ(d->Invoke(id, other, 0, kCall, &none, &result, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE)
            << what;
        // A read needs somewhere to put the value.
        EXPECT_EQ(InvokeId(d, id, {}, nullptr, DISPATCH_PROPERTYGET), DISP_E_TYPEMISMATCH) << what;
        EXPECT_EQ(InvokeId(d, 4999, {}, &result), DISP_E_MEMBERNOTFOUND) << what;
    }
    // A read-only member refuses a write; a method may be read as a
    // property.
    EXPECT_EQ(Put(project, "activePart", I4(0)), DISP_E_TYPEMISMATCH);
    // Empties the recorded messages, so that the single "WM_APP" expected below can only come from
    // the calculation. It shows that reading the method as a property really ran it.
    window.Take();
    VARIANT result;
    ASSERT_EQ(Invoke(project, "calculateToolpaths", {}, &result, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(window.Take(), (std::vector<std::string>{"WM_APP"}));
}

// Reference counts are kept and reported but do not decide the lifetime: releasing more often than
// adding must leave the object usable.
TEST_F(ScriptModel, ReferenceCountsNeverEndAScriptObject)
{
    CKxScriptModel* model = factory->GetScriptRoot();
    // The count is signed because it may fall below zero. With a start of 1, three releases give
    // -2, and AddRef then returns -1 seen as unsigned, hence the cast in the comparison.
    const std::int32_t start = model->ReferenceCount();
    for (int i = 0; i < 3; ++i)
        model->Release();
    EXPECT_EQ(model->ReferenceCount(), start - 3);
    EXPECT_EQ(model->AddRef(), static_cast<std::uint32_t>(start - 2));
    VARIANT result;
    DISPPARAMS none{};
    // The call after the surplus releases is the real check: an object that had deleted itself
    // could not answer it.
    ASSERT_EQ(model->Invoke(1, IID_NULL, 0, kCall, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
}

TEST_F(ScriptModel, FailuresNameTheWizardAsSourceAndExceptionsBecomeResults)
{
    IDispatch* part = RampPart();
    IDispatch* project = ScriptProject();
    // A void member's result is tagged VOID.
    ASSERT_TRUE(GetBool(part, "addOperation"));
    IDispatch* operation = Object(part, "operations", {I4(0)});
    VARIANT result;
    ASSERT_EQ(Invoke(operation, "setChaining", {I4(0), I4(1)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_VOID);

    // Invoke fills this with strings the caller has to free, so ClearExcepInfo runs after each
    // failing call before the structure is used again.
    EXCEPINFO info;
    // The project has a single part, so index 9 is out of range. The specific code comes back as
    // the return value itself, with the source text filled in beside it.
    EXPECT_EQ(Invoke(project, "removePart", {I4(9)}, &result, kCall, &info), DISP_E_BADINDEX);
    EXPECT_EQ(BstrView(info.bstrSource), "Korvantix HTML Wizard");
    ClearExcepInfo(info);

    // A part without operations has no last one to take a cutter from: the
    // model throws, the call fails and nothing is added.
    ASSERT_TRUE(GetBool(part, "removeOperation", {I4(1)}));
    // The higher index went first, because removing operation 0 would have moved the other one
    // down and left index 1 naming nothing.
    ASSERT_TRUE(GetBool(part, "removeOperation", {I4(0)}));
    // Drops what the setup posted, so that the empty check at the end covers only the failing
    // calls.
    window.Take();
    for (const char* member : {"addOperation", "add2DOperation", "addBitmapOperation"}) {
        EXPECT_EQ(Invoke(part, member, {}, &result, kCall, &info), E_UNEXPECTED) << member;
        // An exception from the model reaches the caller in two places, the return value and
        // scode, and both must agree. The description only has to be non-empty; its wording is
        // left open.
        EXPECT_EQ(info.scode, E_UNEXPECTED);
        EXPECT_FALSE(BstrView(info.bstrDescription).empty());
        EXPECT_EQ(BstrView(info.bstrSource), "Korvantix HTML Wizard");
        ClearExcepInfo(info);
        EXPECT_EQ(GetLong(part, "numberOfOperations"), 0);
    }
    // Adding or copying a part fails in the same way while the only part has no operations, and
    // the part count must stay at 1.
    EXPECT_EQ(Code(project, "copyPart"), E_UNEXPECTED);
    EXPECT_EQ(Code(project, "addPart"), E_UNEXPECTED);
    EXPECT_EQ(GetLong(project, "numberOfParts"), 1);
    EXPECT_TRUE(window.Take().empty());
}

// A variant of a whole or real type the fixture has no maker for.
VARIANT Typed(VARTYPE vt, double value)
{
    // The value travels as a double, which holds 32-bit integers and 2^40 exactly. It has to fit
    // the requested type, since converting an out-of-range real to an integer is undefined in C++.
    VARIANT v;
    v.vt = vt;
    switch (vt) {
    case VT_I1: v.cVal = static_cast<std::int8_t>(value); break;
    case VT_UI1: v.bVal = static_cast<std::uint8_t>(value); break;
    case VT_UI2: v.uiVal = static_cast<std::uint16_t>(value); break;
    case VT_UI4: v.ulVal = static_cast<std::uint32_t>(value); break;
    case VT_INT: v.intVal = static_cast<std::int32_t>(value); break;
    case VT_UINT: v.uintVal = static_cast<std::uint32_t>(value); break;
    case VT_I8: v.llVal = static_cast<std::int64_t>(value); break;
    case VT_UI8: v.ullVal = static_cast<std::uint64_t>(value); break;
    case VT_R4: v.fltVal = static_cast<float>(value); break;
    // Records a failure but carries on, returning a variant whose type is set and whose value is
    // not.
    default: ADD_FAILURE() << "no maker for " << vt;
    }
    return v;
}

// The three argument classes, on a member of each.
TEST_F(ScriptModel, ArgumentsAreTakenExactlyAsNumbersOrConverted)
{
    IDispatch* part = RampPart();
    ASSERT_TRUE(GetBool(part, "addOperation"));
    IDispatch* operation = Object(part, "operations", {I4(0)});
    IDispatch* parts = Object(ScriptProject(), "parts");
    ASSERT_EQ(Code(ScriptProject(), "addPart"), S_OK);
    ASSERT_EQ(Code(ScriptProject(), "addPart"), S_OK); // three parts

    // What script engines pass by reference: a variable (a VARIANT
    // pointing at a VARIANT) and a typed pointer.
    VARIANT inner = I4(1);
    // The by-reference variants point at locals of this test, so those locals have to stay alive
    // and unchanged until the loops below are done.
    VARIANT byRef;
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &inner;
    VARIANT innerI2 = I2(2);
    VARIANT byRefI2;
    byRefI2.vt = VT_BYREF | VT_VARIANT;
    byRefI2.pvarVal = &innerI2;
    std::int16_t shortValue = 3;
    VARIANT pointerI2;
    pointerI2.vt = VT_BYREF | VT_I2;
    pointerI2.piVal = &shortValue;
    float singleValue = 2.75f;
    VARIANT pointerR4;
    pointerR4.vt = VT_BYREF | VT_R4;
    pointerR4.pfltVal = &singleValue;
    // 2^40 is too large for any 32-bit integer yet exact as a double, so the same argument
    // overflows as a spindle speed and is accepted as a feed rate.
    std::uint64_t hugeValue = 1ull << 40;
    VARIANT pointerUI8;
    pointerUI8.vt = VT_BYREF | VT_UI8;
    pointerUI8.pullVal = &hugeValue;
    // One row holds the outcome of the same value in four calls. The exact class takes only a
    // plain I4, the number class any numeric type, and the converted class whatever can be turned
    // into an I4, text included.
    struct Case {
        const char* what;
        VARIANT value;
        HRESULT chaining; // setChaining (0, value): exact I4
        HRESULT speeds;   // setSpeeds (100, value): number into a 32-bit spindle speed
        int spindle;      // the spindle speed it set
        HRESULT feed;     // setSpeeds (value, 7): number into a real feed rate
        double feedrate;  // the feed rate it set
        HRESULT item;     // item (value): converted
        int itemIndex;    // the part item reaches
    };
    constexpr HRESULT kMismatch = DISP_E_TYPEMISMATCH;
    constexpr HRESULT kOverflow = DISP_E_OVERFLOW;
    // Numbers are truncated and conversions rounded half to even: 1.5 sets spindle speed 1 but
    // picks part 2, and 2.75 sets 2 but rounds to 3, past the last of three parts. -2147483648.9
    // truncates to the lowest I4 yet rounds to one below it, so only the conversion fails. A value
    // too large is an overflow as a number but a type mismatch when converted. True converts to
    // -1, a bad index, and EMPTY to 0, the first part.
    const Case cases[] = {
        {"I2 1", I2(1), kMismatch, S_OK, 1, S_OK, 1, S_OK, 1},
        {"I2 -32768", I2(-32768), kMismatch, S_OK, -32768, S_OK, -32768, DISP_E_BADINDEX, -1},
        {"I4 1", I4(1), S_OK, S_OK, 1, S_OK, 1, S_OK, 1},
        {"R8 1.5", R8(1.5), kMismatch, S_OK, 1, S_OK, 1.5, S_OK, 2},
        {"R8 2.5", R8(2.5), kMismatch, S_OK, 2, S_OK, 2.5, S_OK, 2},
        {"R8 -2147483648.9", R8(-2147483648.9), kMismatch, S_OK, -2147483647 - 1, S_OK, -2147483648.9,
         kMismatch, -1},
        {"R8 2147483648", R8(2147483648.0), kMismatch, kOverflow, 0, S_OK, 2147483648.0, kMismatch, -1},
        {"R8 NaN", R8(std::nan("")), kMismatch, kOverflow, 0, S_OK, std::nan(""), kMismatch, -1},
        {"R4 2.75", Typed(VT_R4, 2.75), kMismatch, S_OK, 2, S_OK, 2.75, DISP_E_BADINDEX, -1},
        {"R4 -1.5", Typed(VT_R4, -1.5), kMismatch, S_OK, -1, S_OK, -1.5, DISP_E_BADINDEX, -1},
        {"R4 3e9", Typed(VT_R4, 3e9), kMismatch, kOverflow, 0, S_OK, 3e9, kMismatch, -1},
        {"I1 -5", Typed(VT_I1, -5), kMismatch, S_OK, -5, S_OK, -5, DISP_E_BADINDEX, -1},
        {"UI1 255", Typed(VT_UI1, 255), kMismatch, S_OK, 255, S_OK, 255, DISP_E_BADINDEX, -1},
        {"UI2 65535", Typed(VT_UI2, 65535), kMismatch, S_OK, 65535, S_OK, 65535, DISP_E_BADINDEX, -1},
        {"UI4 2147483647", Typed(VT_UI4, 2147483647.0), kMismatch, S_OK, 2147483647, S_OK, 2147483647.0,
         DISP_E_BADINDEX, -1},
        {"UI4 2147483648", Typed(VT_UI4, 2147483648.0), kMismatch, kOverflow, 0, S_OK, 2147483648.0,
         kMismatch, -1},
        {"INT 2", Typed(VT_INT, 2), kMismatch, S_OK, 2, S_OK, 2, S_OK, 2},
        {"UINT 4294967295", Typed(VT_UINT, 4294967295.0), kMismatch, kOverflow, 0, S_OK, 4294967295.0,
         kMismatch, -1},
        {"I8 -2147483648", Typed(VT_I8, -2147483648.0), kMismatch, S_OK, -2147483647 - 1, S_OK, -2147483648.0,
         DISP_E_BADINDEX, -1},
        {"I8 -2147483649", Typed(VT_I8, -2147483649.0), kMismatch, kOverflow, 0, S_OK, -2147483649.0,
         kMismatch, -1},
        {"UI8 2^40", Typed(VT_UI8, 1099511627776.0), kMismatch, kOverflow, 0, S_OK, 1099511627776.0,
         kMismatch, -1},
        {"BSTR 2", Str("2"), kMismatch, kMismatch, 0, kMismatch, 0, S_OK, 2},
        {"BSTR x", Str("x"), kMismatch, kMismatch, 0, kMismatch, 0, kMismatch, -1},
        {"BOOL true", Bool(true), kMismatch, kMismatch, 0, kMismatch, 0, DISP_E_BADINDEX, -1},
        {"by reference VARIANT I4 1", byRef, kMismatch, S_OK, 1, S_OK, 1, S_OK, 1},
        {"by reference VARIANT I2 2", byRefI2, kMismatch, S_OK, 2, S_OK, 2, S_OK, 2},
        {"by reference I2 3", pointerI2, kMismatch, S_OK, 3, S_OK, 3, DISP_E_BADINDEX, -1},
        {"by reference R4 2.75", pointerR4, kMismatch, S_OK, 2, S_OK, 2.75, DISP_E_BADINDEX, -1},
        {"by reference UI8 2^40", pointerUI8, kMismatch, kOverflow, 0, S_OK, 1099511627776.0, kMismatch, -1},
        {"EMPTY", Empty(), kMismatch, kMismatch, 0, kMismatch, 0, S_OK, 0},
    };
    for (const Case& c : cases) {
        // Each call gets a copy of its own, which the call clears.
        const auto value = [&] {
            VARIANT copy;
            EXPECT_EQ(VariantCopy(&copy, &c.value), S_OK);
            return copy;
        };
        EXPECT_EQ(Code(operation, "setChaining", {I4(0), value()}), c.chaining) << c.what;
        // A known start, so that a refused call shows as no change.
        ASSERT_EQ(Code(operation, "setSpeeds", {I4(11), I4(22)}), S_OK);
        // On success this sets feed 100 and the spindle speed under test; a refusal must leave
        // both at 11 and 22, with no half-applied change.
        EXPECT_EQ(Code(operation, "setSpeeds", {I4(100), value()}), c.speeds) << c.what;
        EXPECT_EQ(GetLong(operation, "spindleSpeed"), c.speeds == S_OK ? c.spindle : 22) << c.what;
        // Runs on whatever the previous call left behind, so when this one is refused the feed
        // rate stays at 100 if that call succeeded and at 11 if it did not. NaN needs its own
        // branch below, because it compares unequal to itself.
        EXPECT_EQ(Code(operation, "setSpeeds", {value(), I4(7)}), c.feed) << c.what;
        const double feedrate = GetDouble(operation, "feedrate");
        if (c.feed != S_OK)
            EXPECT_EQ(feedrate, c.speeds == S_OK ? 100.0 : 11.0) << c.what;
        else if (std::isnan(c.feedrate))
            EXPECT_TRUE(std::isnan(feedrate)) << c.what;
        else
            EXPECT_DOUBLE_EQ(feedrate, c.feedrate) << c.what;
        VARIANT result;
        EXPECT_EQ(Invoke(parts, "item", {value()}, &result), c.item) << c.what;
        if (c.item == S_OK) {
            // Comparing pointers is enough to identify the part, because asking for the same part
            // again yields the same handle.
            IDispatch* expected = Object(ScriptProject(), "parts", {I4(c.itemIndex)});
            EXPECT_EQ(result.pdispVal, expected) << c.what;
        }
        VariantClear(&result);
    }
    // Frees the strings the table owns. The plain assignment shares the string pointer with the
    // row, so the row must not be used afterwards; other types, by-reference ones among them, have
    // nothing to free.
    for (const Case& c : cases) {
        VARIANT v = c.value;
        if (v.vt == VT_BSTR)
            VariantClear(&v);
    }
}

// A member that picks by number (an index, a method, a side) takes what
// converts to I4 and lies within its range: a value that does not convert
// is a type mismatch, one outside the range a bad index.
TEST(ScriptArguments, APickByNumberIsConvertedThenKeptWithinItsRange)
{
    struct Case {
        const char* what;
        VARIANT value;
        HRESULT hr;
        std::int32_t taken; // what the member reads when it converts
    };
    // The range is 1 to 4 with both ends included. A value that converts but falls outside is
    // still stored, as 0 and 5 show; only a failed conversion leaves the output alone. 4.5 rounds
    // to the even 4 and is accepted, while 4.6 rounds to 5 and is refused.
    const Case cases[] = {
        {"the low end", I4(1), S_OK, 1},
        {"the high end", I4(4), S_OK, 4},
        {"below", I4(0), DISP_E_BADINDEX, 0},
        {"above", I4(5), DISP_E_BADINDEX, 5},
        {"a real rounded half to even into the range", R8(4.5), S_OK, 4},
        {"a real rounded out of it", R8(4.6), DISP_E_BADINDEX, 5},
        {"a number in a text", Str("3"), S_OK, 3},
        {"a text that is no number", Str("side"), DISP_E_TYPEMISMATCH, -7},
        {"a number past I4", R8(3e9), DISP_E_TYPEMISMATCH, -7},
    };
    for (const Case& c : cases) {
        // A marker outside the range that no row converts to, so finding -7 afterwards means
        // nothing was written.
        std::int32_t taken = -7;
        EXPECT_EQ(ConvertedI4Within(c.value, 1, 4, taken), c.hr) << c.what;
        EXPECT_EQ(taken, c.taken) << c.what;
    }
    // Releases the text rows' strings through a copy that shares their pointers, so this has to
    // stay the last use of the table.
    for (const Case& c : cases) {
        VARIANT v = c.value;
        VariantClear(&v);
    }
}

} // namespace
} // namespace kxtest
