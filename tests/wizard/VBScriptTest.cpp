// The VBScript engine: a corpus of small scripts with what each shows and
// the host's error line, how kernel objects are called and what comes back,
// the host's contract (whole-text check, procedures, exact-case Run) and the
// bounds.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptModelFixture.h"
#include "StackDispatch.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "wizard/script/KxScriptEnabler.h"
#include "wizard/script/vbs/KxVBScriptEngine.h"
#include "wizard/script/vbs/VbsInterpreter.h"

namespace kxtest {
namespace {

// Opened in binary so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string instead of an error, so a missing file shows up in the caller's comparison.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Splits at each line feed. A final line feed adds no empty entry: "a\nb\n" gives {"a", "b"}, and
// an empty text gives no lines. A carriage return would stay at the end of its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// ------------------------------------------------------------------ corpus

const std::filesystem::path kCorpus = std::filesystem::path(KX_SOURCE_DIR) / "tests/data/script/vbs";

// The directory's order is unspecified, so the names are sorted to keep the tests in a stable
// order. The iterator throws when the corpus directory is missing.
std::vector<std::string> CorpusScripts()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus))
        if (entry.path().extension() == ".vbs")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The parameter is a script's file name without its extension; the test adds ".vbs" and ".out" to
// find the pair.
class VBScriptCorpus : public ::testing::TestWithParam<std::string> {};

// Each script beside its .out: the texts of its message boxes, then the
// host's error line when the file fails to load.
TEST_P(VBScriptCorpus, ShowsWhatItsOutputFileSays)
{
    // Declared before the factory, so it is destroyed after it and is there to collect boxes for
    // as long as the host lives.
    ScriptedUserInterface ui;
    CKxObjectModelFactory factory;
    CKxScriptEnabler* host = factory.GetScriptEnabler();
    host->SetLanguage("VBScript");
    const std::filesystem::path script = kCorpus / (GetParam() + ".vbs");
    const bool loaded = host->LoadFile(script.string());
    // Each box becomes one expected line, so a message with a line break in it could not match:
    // the .out file is split at line feeds and the box text is not.
    std::vector<std::string> shown;
    for (const auto& box : ui.shown())
        shown.push_back(box.text);
    // Appended last: boxes shown before the failing statement stay in front of the error line.
    if (!loaded)
        shown.push_back(host->GetErrorText());
    EXPECT_EQ(shown, Lines(ReadText(kCorpus / (GetParam() + ".out"))));
}

// The file stem serves as the test's name, and GoogleTest accepts just letters, digits and
// underscores there, so a corpus file must be named accordingly.
INSTANTIATE_TEST_SUITE_P(Scripts, VBScriptCorpus, ::testing::ValuesIn(CorpusScripts()),
                         [](const auto& info) { return info.param; });

// ------------------------------------------------------------------- probe

// A kernel-like object that records how it was called. Members:
// getPage(n) takes only a Long by value, as the wizard's page lookup does;
// twice(v) doubles a value passed by reference; fail(code) fails with that
// code; value is a property recording how it was put; member 0 answers
// "item <n>".
class Probe final : public StackDispatch {
public:
    HRESULT GetIDsOfNames(const IID&, const char* const* names, std::uint32_t, LCID, DISPID* ids) override
    {
        // The position in this list is the id that Invoke switches on: getPage is 1, callKept is
        // 6. A new name goes at the end, or the cases below must be renumbered. The comparison is
        // case-sensitive, so scripts must spell these names exactly.
        return IdOfName({"getPage", "twice", "fail", "value", "keep", "callKept"}, names[0], ids);
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t*) override
    {
        // Members such as fail and keep give no result, so the caller gets an empty one. It must
        // also come before the read of value, because VariantCopy clears its destination first and
        // would otherwise act on whatever the caller left there.
        if (result)
            VariantInit(result);
        // Recorded before the switch, so failing calls count too, and a later read overwrites what
        // a put recorded.
        lastFlags = flags;
        // Automation passes arguments last first, so this counts from the end: with two arguments,
        // argument(0) is rgvarg[1]. The index is not checked against cArgs.
        const auto argument = [&](std::uint32_t i) -> VARIANT& { return params->rgvarg[params->cArgs - 1 - i]; };
        switch (id) {
        case 0:
            if (params->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            result->vt = VT_BSTR;
            // A script's small whole-number literal arrives as VT_I2, so o(3) answers "item 3"; an
            // argument of another type answers "item -1".
            result->bstrVal = SysAllocString("item " + std::to_string(argument(0).vt == VT_I2 ? argument(0).iVal : -1));
            return S_OK;
        case 1:
            // The type must be exactly VT_I4. An Integer is VT_I2 and a plain variable comes as
            // VT_BYREF | VT_VARIANT, so both are refused here.
            if (params->cArgs != 1 || argument(0).vt != VT_I4)
                return DISP_E_TYPEMISMATCH;
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocString("page " + std::to_string(argument(0).lVal));
            return S_OK;
        case 2: {
            VARIANT& v = argument(0);
            if (v.vt != (VT_BYREF | VT_VARIANT))
                return DISP_E_TYPEMISMATCH;
            VARIANT doubled;
            doubled.vt = VT_I4;
            // The input may be an Integer or a Long, but the answer is a Long either way: 21 as
            // VT_I2 becomes 42 as VT_I4, which is why the script then sees the type name Long.
            doubled.lVal = v.pvarVal->vt == VT_I2 ? v.pvarVal->iVal * 2 : v.pvarVal->lVal * 2;
            // Frees what the caller's variable held before it is overwritten. The plain assignment
            // that follows is enough because a VT_I4 owns nothing.
            VariantClear(v.pvarVal);
            *v.pvarVal = doubled;
            return S_OK;
        }
        case 3:
            // The same code goes out both in the exception record and as the return value; a
            // caller may pass no record.
            if (exception) {
                exception->scode = argument(0).lVal;
            }
            return argument(0).lVal;
        case 4:
            // With the arguments reversed, rgvarg[0] is the last one, which for a put is the new
            // value. VariantCopy takes its own reference or string, so the value outlives the
            // call.
            if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
                VariantClear(&value);
                return VariantCopy(&value, &params->rgvarg[0]);
            }
            return VariantCopy(result, &value);
        case 5:
            // The previous object is let go before the new one is counted. Anything but a plain
            // VT_DISPATCH, a variable passed by reference included, leaves kept null; that is why
            // the scripts write d.keep (h) with parentheses.
            if (kept)
                kept->Release();
            kept = argument(0).vt == VT_DISPATCH ? argument(0).pdispVal : nullptr;
            if (kept)
                kept->AddRef();
            return S_OK;
        case 6: {
            // Calls the kept object's member 0 with one string, as the kernel would fire a
            // handler. A keep with an object must have come first, since kept is used unchecked.
            DISPPARAMS one;
            VARIANT text;
            text.vt = VT_BSTR;
            text.bstrVal = SysAllocString("from the kernel");
            one.rgvarg = &text;
            one.cArgs = 1;
            const HRESULT hr = kept->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &one, result, exception, nullptr);
            // The argument still belongs to this side after the call, so it is freed here whether
            // the call succeeded or not.
            VariantClear(&text);
            return hr;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }
    // In the fixture the engine is declared after the probe and so destroyed before it. Script
    // objects held in value and kept are therefore released when the engine is already gone.
    ~Probe()
    {
        VariantClear(&value);
        if (kept)
            kept->Release();
    }

    std::uint16_t lastFlags = 0;
    VARIANT value;
    // A counted reference, taken by keep and given back on the next keep or in the destructor.
    IDispatch* kept = nullptr;
};

class VBScriptEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = MakeVBScriptEngine(nullptr);
        // Scripts reach the probe under the name d. It is a member of the fixture, and its Release
        // deletes nothing, so the engine's references never decide its lifetime.
        ASSERT_TRUE(engine->AddNamedItem("d", &probe));
    }
    // Runs code as a file; the message texts shown, then the error line
    // when it failed.
    std::vector<std::string> Shown(const std::string& code)
    {
        // The user interface keeps the boxes of the whole test, so only those added after this
        // point belong to this run. The engine is kept between calls as well: variables and
        // procedures of earlier texts remain.
        const std::size_t before = ui.shown().size();
        const bool added = engine->AddCode(code, "test.vbs");
        std::vector<std::string> texts;
        for (std::size_t i = before; i < ui.shown().size(); ++i)
            texts.push_back(ui.shown()[i].text);
        if (!added) {
            const ScriptError& error = engine->LastError();
            texts.push_back(error.description + ", " + error.text + "; in line " + std::to_string(error.line));
        }
        return texts;
    }

    ScriptedUserInterface ui;
    Probe probe;
    std::unique_ptr<IScriptEngine> engine;
};

using Texts = std::vector<std::string>;

// 13 is what a script sees when the probe returns DISP_E_TYPEMISMATCH. Parentheses turn a variable
// into an expression: (i) then arrives as a Long value and getPage takes it, while (n) arrives
// without a reference, so twice refuses it and n stays 42.
TEST_F(VBScriptEngine, PlainVariablesGoByReferenceAndEverythingElseByValue)
{
    // getPage takes a Long by value only: a literal is an Integer, a
    // variable goes by reference, CLng(0) is a Long value.
    EXPECT_EQ(Shown("On Error Resume Next\n"
                    "x = d.getPage(0): MsgBox Err.Number: Err.Clear\n"
                    "i = CLng(0): x = d.getPage(i): MsgBox Err.Number: Err.Clear\n"
                    "MsgBox d.getPage(CLng(0))\n"
                    "MsgBox d.getPage((i))\n"),
              (Texts{"13", "13", "page 0", "page 0"}));
    // A write through the reference comes back; an expression's does not.
    EXPECT_EQ(Shown("n = 21: d.twice n: MsgBox n & \" \" & TypeName(n)\n"
                    "On Error Resume Next\n"
                    "d.twice (n): MsgBox Err.Number & \" \" & n\n"),
              (Texts{"42 Long", "13 42"}));
}

TEST_F(VBScriptEngine, FailedCallsRaiseTheLanguagesNumbers)
{
    // The code is written as the script's hex literal and handed to fail, which returns it
    // unchanged. The last row has no number of its own in the language, so it comes through as the
    // signed Long with the same bits: 0x80020010 is -2147352560.
    const struct {
        const char* code;
        const char* number;
    } cases[] = {
        {"&H80020005", "13"},  {"&H80020003", "438"}, {"&H80020006", "438"},
        {"&H8002000E", "450"}, {"&H8002000B", "9"},   {"&H8002000A", "6"},
        {"&H80020010", "-2147352560"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Shown(std::string("On Error Resume Next\nd.fail ") + row.code + "\nMsgBox Err.Number\n"),
                  Texts{row.number})
            << row.code;
    // Err.Description holds the bare message; the member's name, 'nosuch', is added just in the
    // error line of the uncaught case below.
    EXPECT_EQ(Shown("On Error Resume Next\nx = d.nosuch\nMsgBox Err.Number & \" \" & Err.Description\n"),
              Texts{"438 Object doesn't support this property or method"});
    EXPECT_EQ(Shown("x = d.nosuch\n"),
              Texts{"Object doesn't support this property or method: 'nosuch', x = d.nosuch; in line 1"});
}

TEST_F(VBScriptEngine, PropertiesArePutByValueOrByReferenceAndMemberZeroIndexes)
{
    // The read inside MsgBox is the last call. In an expression a method and a property look
    // alike, so the engine asks for both at once.
    EXPECT_EQ(Shown("d.value = 5: MsgBox d.value\n"), Texts{"5"});
    EXPECT_EQ(probe.lastFlags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    // No read follows, so lastFlags still holds the put.
    EXPECT_EQ(Shown("d.value = 6\n"), Texts{});
    EXPECT_EQ(probe.lastFlags, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(Shown("Set d.value = d\nMsgBox TypeName(d.value) & \" \" & (d.value Is d)\n"), Texts{"Object True"});
    // Set went as a put by reference: the read above was the last call.
    EXPECT_EQ(Shown("Set d.value = d\n"), Texts{});
    EXPECT_EQ(probe.lastFlags, DISPATCH_PROPERTYPUTREF);
    EXPECT_EQ(Shown("Set o = d: MsgBox o(3)\nWith d\n  .value = \"with\"\n  MsgBox .value\nEnd With\n"),
              (Texts{"item 3", "with"}));
    // The four numbers come from a For Each over an object that cannot be enumerated, a member of
    // Nothing, a member of a number, and a default value that cannot be read. In the last, member
    // 0 gets no argument and returns DISP_E_BADPARAMCOUNT, which becomes 450.
    EXPECT_EQ(Shown("On Error Resume Next\nFor Each x In d\nNext\nMsgBox Err.Number\n"
                    "Set n = Nothing: x = n.value: MsgBox Err.Number\n"
                    "Err.Clear: v = 1: x = v.value: MsgBox Err.Number\n"
                    "Err.Clear: v = d: MsgBox Err.Number\n"),
              // The last: the probe's member 0, its default value, wants an argument.
              (Texts{"451", "91", "424", "450"}));
}

// An object of a script's class handed to the kernel answers through its
// dispatch: its default member, its public members by name, nothing private.
TEST_F(VBScriptEngine, ObjectsOfScriptClassesAnswerTheKernelsCalls)
{
    // callKept reaches Fire through member 0, the default member. The final Set stores the same
    // object in the probe's value, from which the C++ below calls it directly.
    EXPECT_EQ(Shown("Class Handler\n"
                    "  Public Name\n"
                    "  Private hidden\n"
                    "  Public Default Sub Fire(text)\n    MsgBox Name & \" got \" & text\n  End Sub\n"
                    "  Property Let Shout(v)\n    Name = UCase(v)\n  End Property\n"
                    "  Function Fail()\n    Err.Raise 5\n  End Function\n"
                    "End Class\n"
                    "Set h = New Handler\nh.Name = \"handler\"\nd.keep (h)\nd.callKept\nSet d.value = h\n"),
              Texts{"handler got from the kernel"});
    ASSERT_EQ(probe.value.vt, VT_DISPATCH);
    IDispatch* object = probe.value.pdispVal;
    // Turns a failed lookup into DISPID_UNKNOWN, so the checks can compare ids alone. Lookup
    // ignores case: NAME, shout and fail are all found though declared in another spelling.
    const auto id = [&](const char* name) {
        DISPID found = 0;
        const char* names[] = {name};
        return SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &found)) ? found : DISPID_UNKNOWN;
    };
    EXPECT_EQ(id("hidden"), DISPID_UNKNOWN);
    ASSERT_NE(id("NAME"), DISPID_UNKNOWN);
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString("loud");
    // Automation passes a property's new value as a named argument with the id -3, so the
    // parameters below count one argument, one of them named.
    DISPID put = -3;
    DISPPARAMS one{&text, &put, 1, 1};
    EXPECT_EQ(object->Invoke(id("shout"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &one, nullptr, nullptr, nullptr), S_OK);
    VariantClear(&text);
    DISPPARAMS none{};
    VARIANT result;
    // Reads back what Shout stored: the put ran UCase on "loud" and assigned it to Name.
    EXPECT_EQ(object->Invoke(id("name"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(BstrView(result.bstrVal), "LOUD");
    VariantClear(&result);
    EXCEPINFO exception;
    // Err.Raise 5 inside the method must not escape as a script error; the caller gets
    // DISP_E_EXCEPTION and the message in the record, whose strings the caller then frees.
    EXPECT_EQ(object->Invoke(id("fail"), IID_NULL, 0, DISPATCH_METHOD, &none, &result, &exception, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(BstrView(exception.bstrDescription), "Invalid procedure call or argument");
    ClearExcepInfo(exception);
    // After a reset the object answers nothing more.
    engine->Reset();
    EXPECT_EQ(object->Invoke(id("name"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              DISP_E_BADCALLEE);
}

TEST_F(VBScriptEngine, TheHostRunsProceduresByTheirExactNameInSourceOrder)
{
    ASSERT_TRUE(engine->AddCode("Sub wizard_onnext\n  MsgBox \"next\"\nEnd Sub\n"
                                "Function Second(a, b)\n  Second = a & b\nEnd Function\n"
                                "Private Sub Third()\nEnd Sub\n",
                                "a.vbs"));
    // The private procedure is listed as well, and the spelling is the declaration's.
    EXPECT_EQ(engine->Procedures(), (std::vector<std::string>{"wizard_onnext", "Second", "Third"}));
    // Within a script case does not matter, but Run compares it. It returns false both for an
    // unknown name and for a failure, so LastError().set tells the two apart.
    EXPECT_FALSE(engine->Run("Wizard_OnNext", {}, nullptr));
    EXPECT_FALSE(engine->LastError().set) << "a name not declared is no error";
    EXPECT_TRUE(engine->Run("wizard_onnext", {}, nullptr));
    VARIANT a, b, result;
    a.vt = VT_I4;
    a.lVal = 1;
    b.vt = VT_BSTR;
    b.bstrVal = SysAllocString("x");
    // Run takes its arguments in script order, unlike rgvarg: a is 1 and b is "x", giving "1x".
    // The test still owns b afterwards and clears it.
    ASSERT_TRUE(engine->Run("Second", {a, b}, &result));
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(BstrView(result.bstrVal), "1x");
    VariantClear(&result);
    VariantClear(&b);
    // Code accumulates: a second text calls the first's procedures.
    EXPECT_EQ(Shown("MsgBox Second(2, 3)\n"), Texts{"23"});
    engine->Reset();
    EXPECT_TRUE(engine->Procedures().empty());
}

TEST_F(VBScriptEngine, TheShippedSampleLoadsAndOffersItsProcedures)
{
    const std::filesystem::path sample = std::filesystem::path(KX_SOURCE_DIR) / "Scripts/Sample.vbs";
    // AddCode also runs the file's top-level statements. If the sample could not be read, the
    // empty text would be caught by the list of procedures below.
    ASSERT_TRUE(engine->AddCode(ReadText(sample), sample.string())) << engine->LastError().description;
    EXPECT_EQ(engine->Procedures(), (std::vector<std::string>{"Main", "MainAndExit"}));
}

TEST_F(VBScriptEngine, ASyntaxErrorRejectsTheWholeTextBeforeAnyOfItRuns)
{
    EXPECT_EQ(Shown("MsgBox \"ran\"\nSub Listed\nEnd Sub\n\nIf x Then\n"),
              Texts{"Expected 'End', ; in line 6"});
    EXPECT_TRUE(engine->Procedures().empty());
    // All rows go through one engine and several reuse the name A, so a rejected text must leave
    // no trace that changes a later row's message. Where a block is left open, the reported line
    // is the one past the last line feed.
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"x = \"open\n", "Unterminated string constant, x = \"open; in line 1"},
        {"f(1, 2)\n", "Cannot use parentheses when calling a Sub, f(1, 2); in line 1"},
        {"Sub A\nEnd Sub\nSub a\nEnd Sub\n", "Name redefined, Sub a; in line 3"},
        {"Exit For\n", "Invalid 'exit' statement, Exit For; in line 1"},
        {"For i = 1 To 2\n", "Expected 'Next', ; in line 2"},
        {"Property Get X\nEnd Property\n", "Must be defined inside a Class, Property Get X; in line 1"},
        {"Class A\n  Public Default Property Let V(x)\n  End Property\nEnd Class\n",
         "Only one default Sub, Function or Property Get in a class, Public Default Property Let V(x); in line 2"},
        {"Class A\n  Property Let V\n  End Property\nEnd Class\n",
         "Property Let and Set need a parameter for the value, Property Let V; in line 2"},
        {"Class A\n  Sub B\n  End Sub\n", "Expected 'End', ; in line 4"},
        {"x = #13/45/2026#\n", "Invalid date literal, x = #13/45/2026#; in line 1"},
        // Found only when the statement runs, as the language does.
        {"x = New Thing\n", "Class not defined: 'Thing', x = New Thing; in line 1"},
        {"Execute \"x = \"\n", "Expected expression: 'Execute', Execute \"x = \"; in line 1"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Shown(row.code), Texts{row.error}) << row.code;
}

TEST_F(VBScriptEngine, GetRefHandsOutAProcedureThatDiesWithReset)
{
    // The result of GetRef is an expression, so it arrives as a plain VT_DISPATCH value and the
    // probe can keep it.
    ASSERT_TRUE(engine->AddCode("Sub OnEvent(text)\n  MsgBox \"got \" & text\nEnd Sub\n"
                                "d.keep GetRef(\"OnEvent\")\n",
                                "a.vbs"));
    ASSERT_NE(probe.kept, nullptr);
    EXPECT_EQ(Shown("d.callKept\n"), Texts{"got from the kernel"});
    // The probe's reference keeps the object alive past the reset, so the call below is answered,
    // with an error, rather than made through a dead pointer.
    engine->Reset();
    VARIANT result;
    DISPPARAMS none;
    EXPECT_EQ(probe.kept->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_BADCALLEE);
}

TEST_F(VBScriptEngine, MessageBoxesAndInputBoxesGoThroughTheKernelsUserInterface)
{
    // The answer is for the inner box, which is shown first because it is the outer one's
    // argument. Its button comes back as 7, the language's vbNo, and the outer box shows that.
    ui.answer(kButtonNo);
    EXPECT_EQ(Shown("MsgBox MsgBox(\"Save?\", vbYesNoCancel + vbQuestion + vbDefaultButton2, \"Title\")\n"),
              (Texts{"Save?", "7"}));
    const auto shown = ui.shown();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Title");
    EXPECT_EQ(shown[0].style, kMsgYesNoCancel | kMsgIconQuestion | kMsgDefaultButton2);
    EXPECT_EQ(shown[1].caption, "VBScript");

    // Cancel gives the empty text.
    class Cancelling : public ScriptedUserInterface {
    public:
        bool AskText(const std::string& prompt, const std::string&, std::string& text) override
        {
            asked = prompt;
            // Text is filled in although the dialog is cancelled, so the empty result proves that
            // the engine goes by the return value and not by what was typed.
            text = "typed";
            return false;
        }
        std::string asked;
    } cancelling;
    // Shown reads the fixture's ui, which gets nothing here: while cancelling exists, the boxes go
    // to it. Hence the empty list and the check on cancelling.shown().
    EXPECT_EQ(Shown("MsgBox \"[\" & InputBox(\"Name?\") & \"]\"\n"), Texts{});
    EXPECT_EQ(cancelling.asked, "Name?");
    EXPECT_EQ(cancelling.shown().back().text, "[]");
}

// ",0" n times: the further indexes of a many-dimensional array.
std::string Zeros(int n)
{
    std::string zeros;
    for (int i = 0; i < n; ++i)
        zeros += ",0";
    return zeros;
}

TEST_F(VBScriptEngine, BoundsEndRunawayScriptsWithAnError)
{
    // One index and 59 more make 60 dimensions, the largest number accepted. UBound of the 60th is
    // 0 and the element holds 7, so the box shows "07".
    EXPECT_EQ(Shown("Dim a(1" + Zeros(59) + ")\na(1" + Zeros(59) + ") = 7\nMsgBox UBound(a, 60) & a(1" + Zeros(59) +
                    ")\n"),
              Texts{"07"});
    // One index and 60 more make 61 dimensions, one too many.
    EXPECT_EQ(Shown("ReDim b(0" + Zeros(60) + ")\n"),
              Texts{"Too many dimensions, ReDim b(0" + Zeros(60) + "); in line 1"});
    // Parser nesting is bounded.
    EXPECT_EQ(Shown("x = " + std::string(300, '(') + "1" + std::string(300, ')') + "\n").back().substr(0, 18),
              "Out of stack space");
    // A statement budget stops a loop that never ends, past its handler.
    auto interpreter = std::make_shared<kx::KxScript::vbs::Interpreter>();
    // The budget is set on the interpreter itself, so this part bypasses the fixture's engine. On
    // Error Resume Next must not swallow this error, or the loop would go on.
    interpreter->SetStepBudget(1000);
    EXPECT_FALSE(interpreter->AddCode("On Error Resume Next\nDo\nLoop\n", "loop.vbs"));
    EXPECT_EQ(interpreter->LastError().description, "The script ran longer than allowed");
    interpreter->Shutdown();
}

// A pattern that backtracks for ever is held to the statement budget and to
// Stop as the script's own loops are, past its error handler.
TEST_F(VBScriptEngine, ACatastrophicPatternEndsAtTheBudgetOrAtStop)
{
    // The 40 letters can be divided among the nested repeats in about 2 to the power of 39 ways,
    // and the final b makes each fail. The last MsgBox would show if the handler swallowed the
    // error.
    const std::string code = "On Error Resume Next\nSet re = New RegExp\nre.Pattern = \"(a+)+$\"\n"
                             "x = re.Test(String(40, \"a\") & \"b\")\nMsgBox \"went on\"\n";
    auto interpreter = std::make_shared<kx::KxScript::vbs::Interpreter>();
    interpreter->SetStepBudget(1000);
    EXPECT_FALSE(interpreter->AddCode(code, "catastrophic.vbs"));
    EXPECT_EQ(interpreter->LastError().description, "The script ran longer than allowed");
    EXPECT_EQ(interpreter->LastError().line, 4);
    interpreter->Shutdown();

    // The engine sets no budget: the user's Stop ends the match.
    int pumped = 0;
    // Asks for the stop at the first call that is not the closing one. The count of 1 checked
    // below shows that the match ended without being pumped again.
    ScriptInterrupt::SetPump([&](bool end) {
        if (!end && ++pumped)
            ScriptInterrupt::RequestStop();
    });
    EXPECT_EQ(Shown(code), Texts{"The script was stopped., x = re.Test(String(40, \"a\") & \"b\"); in line 4"});
    // The callback refers to the local counter, so it must be removed before the test returns, and
    // before the next run, which it would stop too.
    ScriptInterrupt::SetPump({});
    EXPECT_EQ(pumped, 1);
    // Also shows that the pattern still works: "aab" does not end in an a, "aa" does.
    EXPECT_EQ(Shown("Set re = New RegExp\nre.Pattern = \"(a+)+$\"\nMsgBox re.Test(\"aab\") & re.Test(\"aa\")\n"),
              Texts{"FalseTrue"})
        << "the next run is not stopped";
}

// ------------------------------------------------------ the object model

class VBScriptOnTheModel : public ScriptModel {
protected:
    void SetUp() override
    {
        // The base class must be set up first, since the host comes from its factory.
        ScriptModel::SetUp();
        host = factory->GetScriptEnabler();
        host->SetLanguage("VBScript");
    }
    std::vector<std::string> Shown(const std::string& code)
    {
        // Goes through a real file, so the host's LoadFile and its own error text are tested, not
        // the engine's. Each call overwrites the same file.
        WriteFileBytes(dir / "model.vbs", code);
        const std::size_t before = ui.shown().size();
        const bool loaded = host->LoadFile((dir / "model.vbs").string());
        std::vector<std::string> texts;
        for (std::size_t i = before; i < ui.shown().size(); ++i)
            texts.push_back(ui.shown()[i].text);
        if (!loaded)
            texts.push_back(host->GetErrorText());
        return texts;
    }

    TempDir dir;
    CKxScriptEnabler* host = nullptr;
};

TEST_F(VBScriptOnTheModel, ScriptsReadAndCallKernelObjects)
{
    NewProjectOnRamp();
    Quiet();
    Put(Object(ScriptProject(), "parts", {I4(0)}), "name", Str("A"));
    // A call with an index on the property itself, parts(0), works, while the collection held in c
    // has no default member to index, hence 438. The missing part 99 gives 9 and the script goes
    // on. After On Error GoTo 0 a failure would end the file and add an error line to the texts.
    EXPECT_EQ(Shown("MsgBox Korvantix.project.parts.item(0).name\n"
                    "MsgBox korvantix.Project.parts(0).name & \" \" & TypeName(Korvantix.project)\n"
                    "Set c = Korvantix.project.parts\n"
                    "On Error Resume Next\n"
                    "x = c(0)\n"
                    "MsgBox Err.Number\n"
                    "Err.Clear\n"
                    "Set p = Korvantix.project.parts(99)\n"
                    "MsgBox \"went on \" & Err.Number\n"
                    "On Error GoTo 0\n"
                    "Korvantix.project.parts(0).name = \"B\"\n"
                    "Korvantix.sleep 10\n"
                    "MsgBox Korvantix.project.parts(0).name\n"),
              (Texts{"A", "A Object", "438", "went on 9", "B"}));
}

} // namespace
} // namespace kxtest
