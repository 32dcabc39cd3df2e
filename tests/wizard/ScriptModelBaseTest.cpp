// The dispatch base every script object shares: member tables, name lookup,
// Invoke's steps, results, exceptions, and the three ways members take
// their arguments.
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

std::string Codes(const char* parameters)
{
    if (!parameters || !*parameters)
        return "-";
    std::string text;
    char hex[4];
    for (const char* c = parameters; *c; ++c) {
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(*c));
        text += (text.empty() ? "" : " ") + std::string(hex);
    }
    return text;
}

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
    for (const char* cls : {"CKxScriptModel", "CKxScriptProject", "CKxScriptPartsCollection",
                            "CKxScriptOperationsCollection", "CKxScriptPart", "CKxScriptOperation",
                            "CKxScriptHtmlWizard", "CKxScriptWizard"}) {
        const SCRIPTMEMBERTABLE& table = tables.at(cls);
        EXPECT_EQ(table.entries[table.count].endMarker, ~std::uintptr_t{0}) << cls;
        for (int i = 0; i < table.count; ++i) {
            const SCRIPTMEMBER& m = table.entries[i];
            EXPECT_NE(m.getter, nullptr) << cls << ' ' << m.name;
            actual.push_back(std::string(cls) + "," + m.name + "," + std::to_string(m.id) + "," +
                             Codes(m.parameters) + "," + TypeName(m.result) + "," + (m.setter ? "RW" : "R") + "," +
                             (m.action ? "acts" : "-") + "," + PageKindName(PageMemberKindOf(m)));
        }
    }
    std::ifstream golden(std::string(KX_TEST_DATA_DIR) + "/script/member_tables.csv");
    ASSERT_TRUE(golden);
    std::vector<std::string> expected;
    for (std::string line; std::getline(golden, line);)
        if (!line.empty() && line[0] != '#')
            expected.push_back(line);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(CKxScriptPart::MemberTable().count, 66);
}

TEST_F(ScriptModel, NamesResolveWithoutRegardToCaseAndUnknownNamesKeepTheirPlace)
{
    for (const char* name : {"PROJECT", "Project", "project"})
        EXPECT_EQ(IdOf(root, name), 4) << name;
    const char* names[] = {"project", "nosuch", "exit"};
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
        const DISPID id = IdOf(d, member);
        VARIANT result;
        // No default member anywhere.
        EXPECT_EQ(InvokeId(d, 0, {}, &result), DISP_E_MEMBERNOTFOUND) << what;
        DISPPARAMS none{};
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
    window.Take();
    VARIANT result;
    ASSERT_EQ(Invoke(project, "calculateToolpaths", {}, &result, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(window.Take(), (std::vector<std::string>{"WM_APP"}));
}

TEST_F(ScriptModel, ReferenceCountsNeverEndAScriptObject)
{
    CKxScriptModel* model = factory->GetScriptRoot();
    const std::int32_t start = model->ReferenceCount();
    for (int i = 0; i < 3; ++i)
        model->Release();
    EXPECT_EQ(model->ReferenceCount(), start - 3);
    EXPECT_EQ(model->AddRef(), static_cast<std::uint32_t>(start - 2));
    VARIANT result;
    DISPPARAMS none{};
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

    EXCEPINFO info;
    EXPECT_EQ(Invoke(project, "removePart", {I4(9)}, &result, kCall, &info), DISP_E_BADINDEX);
    EXPECT_EQ(BstrView(info.bstrSource), "Korvantix HTML Wizard");
    ClearExcepInfo(info);

    // A part without operations has no last one to take a cutter from: the
    // model throws, the call fails and nothing is added.
    ASSERT_TRUE(GetBool(part, "removeOperation", {I4(1)}));
    ASSERT_TRUE(GetBool(part, "removeOperation", {I4(0)}));
    window.Take();
    for (const char* member : {"addOperation", "add2DOperation", "addBitmapOperation"}) {
        EXPECT_EQ(Invoke(part, member, {}, &result, kCall, &info), E_UNEXPECTED) << member;
        EXPECT_EQ(info.scode, E_UNEXPECTED);
        EXPECT_FALSE(BstrView(info.bstrDescription).empty());
        EXPECT_EQ(BstrView(info.bstrSource), "Korvantix HTML Wizard");
        ClearExcepInfo(info);
        EXPECT_EQ(GetLong(part, "numberOfOperations"), 0);
    }
    EXPECT_EQ(Code(project, "copyPart"), E_UNEXPECTED);
    EXPECT_EQ(Code(project, "addPart"), E_UNEXPECTED);
    EXPECT_EQ(GetLong(project, "numberOfParts"), 1);
    EXPECT_TRUE(window.Take().empty());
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

    VARIANT inner = I4(1);
    VARIANT byRef;
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &inner;
    struct Case {
        const char* what;
        VARIANT value;
        HRESULT chaining; // setChaining (0, value): exact I4
        HRESULT speeds;   // setSpeeds (100, value): number
        HRESULT item;     // item (value): converted
        int itemIndex;    // the part item reaches
    };
    const Case cases[] = {
        {"I2 1", I2(1), DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH, S_OK, 1},
        {"I4 1", I4(1), S_OK, S_OK, S_OK, 1},
        {"R8 1.5", R8(1.5), DISP_E_TYPEMISMATCH, S_OK, S_OK, 2},
        {"R8 2.5", R8(2.5), DISP_E_TYPEMISMATCH, S_OK, S_OK, 2},
        {"BSTR 2", Str("2"), DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH, S_OK, 2},
        {"BSTR x", Str("x"), DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH, -1},
        {"BOOL true", Bool(true), DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH, DISP_E_BADINDEX, -1},
        {"by reference I4 1", byRef, DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH, S_OK, 1},
        {"EMPTY", Empty(), DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH, S_OK, 0},
    };
    for (const Case& c : cases) {
        // Each call gets a copy of its own, which the call clears.
        const auto value = [&] {
            VARIANT copy;
            EXPECT_EQ(VariantCopy(&copy, &c.value), S_OK);
            return copy;
        };
        EXPECT_EQ(Code(operation, "setChaining", {I4(0), value()}), c.chaining) << c.what;
        EXPECT_EQ(Code(operation, "setSpeeds", {I4(100), value()}), c.speeds) << c.what;
        VARIANT result;
        EXPECT_EQ(Invoke(parts, "item", {value()}, &result), c.item) << c.what;
        if (c.item == S_OK) {
            IDispatch* expected = Object(ScriptProject(), "parts", {I4(c.itemIndex)});
            EXPECT_EQ(result.pdispVal, expected) << c.what;
        }
        VariantClear(&result);
    }
    for (const Case& c : cases) {
        VARIANT v = c.value;
        if (v.vt == VT_BSTR)
            VariantClear(&v);
    }
    // An R8 speed is truncated.
    ASSERT_EQ(Code(operation, "setSpeeds", {I4(100), R8(80.7)}), S_OK);
    EXPECT_EQ(GetLong(operation, "spindleSpeed"), 80);
    EXPECT_DOUBLE_EQ(GetDouble(operation, "feedrate"), 100.0);
}

} // namespace
} // namespace kxtest
