// The script host with the JScript engine on the real object model: what
// scripts see of kernel objects, how values cross, how errors read, which
// procedures are listed and how long what a script holds stays good.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ScriptModelFixture.h"
#include "StackDispatch.h"
#include "common/RegistryHelpers.h"
#include "model/KxProject.h"
#include "model/Part.h"
#include "support/PipeWatchdog.h"
#include "support/TempDir.h"
#include "wizard/script/KxJScriptEngine.h"
#include "wizard/script/KxScriptEnabler.h"

namespace kxtest {
namespace {

// A test-only named object: records what it is given, hands back a value of
// each type, keeps a script function and calls it, counts its calls and
// can shut the object model down under the running script.
class Recorder final : public StackDispatch {
public:
    explicit Recorder(CKxObjectModelFactory* factory) : factory_(factory) {}
    ~Recorder()
    {
        for (VARIANT& v : taken)
            VariantClear(&v);
        if (kept)
            kept->Release();
    }

    HRESULT GetIDsOfNames(const IID&, const char* const* names, std::uint32_t, LCID, DISPID* ids) override
    {
        return IdOfName({"take", "give", "calls", "shutdown", "keep", "callKept", "value"}, names[0], ids);
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t*) override
    {
        if (result)
            VariantInit(result);
        ++calls;
        const auto argument = [&](std::uint32_t i) -> VARIANT& { return params->rgvarg[params->cArgs - 1 - i]; };
        switch (id) {
        case 1: // take(v): records v
            taken.emplace_back();
            VariantCopy(&taken.back(), &argument(0));
            return S_OK;
        case 2: // give(vt): a value of that type
            return Give(static_cast<VARTYPE>(argument(0).lVal), result);
        case 3:
            result->vt = VT_I4;
            result->lVal = calls;
            return S_OK;
        case 4:
            factory_->Shutdown();
            return S_OK;
        case 5:
            if (kept)
                kept->Release();
            kept = argument(0).vt == VT_DISPATCH ? argument(0).pdispVal : nullptr;
            if (kept)
                kept->AddRef();
            return S_OK;
        case 6: {
            DISPPARAMS none;
            lastKeptResult = kept->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, result, exception, nullptr);
            return lastKeptResult;
        }
        case 7:
            if (flags & DISPATCH_PROPERTYPUT) {
                VariantClear(&value);
                return VariantCopy(&value, &argument(0));
            }
            return VariantCopy(result, &value);
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

    HRESULT Give(VARTYPE vt, VARIANT* result)
    {
        result->vt = vt;
        switch (vt) {
        case VT_I2: result->iVal = -7; break;
        case VT_I4: result->lVal = 70000; break;
        case VT_UI4: result->ulVal = 4000000000u; break;
        case VT_R8: result->dblVal = 2.5; break;
        case VT_BOOL: result->boolVal = VARIANT_TRUE; break;
        case VT_BSTR: result->bstrVal = SysAllocString("text"); break;
        case VT_BSTR | 0x100: result->vt = VT_BSTR; result->bstrVal = nullptr; break;
        case VT_DISPATCH: result->pdispVal = this; AddRef(); break;
        case VT_DISPATCH | 0x100: result->vt = VT_DISPATCH; result->pdispVal = nullptr; break;
        case VT_NULL: case VT_EMPTY: case VT_VOID: break;
        default: result->vt = VT_EMPTY; return DISP_E_BADVARTYPE;
        }
        return S_OK;
    }

    CKxObjectModelFactory* factory_;
    std::vector<VARIANT> taken;
    IDispatch* kept = nullptr;
    HRESULT lastKeptResult = S_OK;
    VARIANT value;
    int calls = 0;
};

class ScriptHost : public ScriptModel {
protected:
    void SetUp() override
    {
        ScriptModel::SetUp();
        recorder.factory_ = factory;
        host = factory->GetScriptEnabler();
        host->SetLanguage("JScript");
    }

    // Loads code as a file of its own (name without folder).
    bool Load(const std::string& code, const std::string& name = "test.js")
    {
        WriteFileBytes(dir / name, code);
        return host->LoadFile((dir / name).string());
    }
    // Runs a procedure; its result as text (a string result as it is).
    std::string Run(const std::string& name, std::vector<VARIANT> arguments = {})
    {
        VARIANT result;
        const bool ran = host->RunProcedure(name, arguments, &result);
        for (VARIANT& v : arguments)
            VariantClear(&v);
        std::string text = !ran ? "failed: " + host->GetErrorText()
                           : result.vt == VT_BSTR ? std::string(BstrView(result.bstrVal))
                                                  : "vt " + std::to_string(result.vt);
        VariantClear(&result);
        return text;
    }
    // An engine of the host's kind with the root as "Korvantix" and the
    // recorder as "rec": the host adds nothing but the root.
    void MakeEngine()
    {
        engine = MakeScriptEngine("JScript", factory);
        ASSERT_TRUE(engine);
        ASSERT_TRUE(engine->AddNamedItem("Korvantix", root));
        ASSERT_TRUE(engine->AddNamedItem("rec", &recorder));
    }
    bool Add(const std::string& code) { return engine->AddCode(code, "engine.js"); }
    // Runs a procedure of the engine; its result (the caller clears it).
    VARIANT RunEngine(const std::string& name, std::vector<VARIANT> arguments = {})
    {
        VARIANT result;
        EXPECT_TRUE(engine->Run(name, arguments, &result)) << name << ": " << engine->LastError().description;
        for (VARIANT& v : arguments)
            VariantClear(&v);
        return result;
    }
    std::string RunEngineText(const std::string& name, std::vector<VARIANT> arguments = {})
    {
        VARIANT result = RunEngine(name, std::move(arguments));
        std::string text = result.vt == VT_BSTR ? std::string(BstrView(result.bstrVal)) : "vt " + std::to_string(result.vt);
        VariantClear(&result);
        return text;
    }

    TempDir dir;
    CKxScriptEnabler* host = nullptr;
    Recorder recorder{nullptr};
    std::unique_ptr<IScriptEngine> engine;
};


TEST_F(ScriptHost, KernelObjectsAreReadAndCalledAsScriptsWriteThem)
{
    NewProjectOnRamp();
    Quiet();
    Put(Object(ScriptProject(), "parts", {I4(0)}), "name", Str("A"));
    ASSERT_TRUE(Load(R"(function Main() {
        var p = Korvantix.project;
        var f = p.isGeometryPresent;
        var out = [p.parts.length, p.parts(0).name, p.parts[0].name, p.parts["A"].name, typeof f,
                   "name" in p.parts(0), "nosuch" in p.parts(0)];
        try { p.nosuch; } catch (e) { out.push(e.number, e.description); }
        p.parts(0).name = "B";
        out.push(p.parts(0).name);
        return out.join("|");
    })"));
    EXPECT_EQ(Run("Main"), "1|A|A|A|boolean|true|false|-2147352570|Unknown name|B");
    EXPECT_EQ(Project().ModelProject()->GetPart(0)->GetName(), "B");
}

TEST_F(ScriptHost, AMemberCalledAtACallSiteIsInvokedOnceWithTheCallsArguments)
{
    MakeEngine();
    ASSERT_TRUE(Add("function Once() { rec.take(7, 8); return rec.calls; }"
                    "function Read() { var n = rec.calls; return n; }"));
    VARIANT once = RunEngine("Once");
    // take, then the read of calls: two invocations, not three.
    EXPECT_EQ(once.vt, VT_I4);
    EXPECT_EQ(once.lVal, 2);
    ASSERT_EQ(recorder.taken.size(), 1u);
    EXPECT_EQ(recorder.taken[0].lVal, 7) << "the first argument in script order";
    VARIANT read = RunEngine("Read");
    EXPECT_EQ(read.lVal, 3);
}

TEST_F(ScriptHost, ValuesCrossAsVariantsBothWays)
{
    MakeEngine();
    ASSERT_TRUE(Add("function Give() { rec.take(1); rec.take(-0); rec.take(1.5); rec.take(2147483648);"
                    " rec.take(-2147483648); rec.take(true); rec.take('s'); rec.take(null); rec.take(undefined);"
                    " rec.take(function () { return 'called'; }); rec.take(Korvantix); }"
                    "function Back(vt) { var v = rec.give(vt); return typeof v + ':' + String(v); }"
                    "function Same() { return rec.give(9) === undefined ? 'no' : typeof rec.give(9).calls; }"));
    VARIANT none = RunEngine("Give");
    VariantClear(&none);
    const struct {
        VARTYPE vt;
        double number;
    } expected[] = {{VT_I4, 1}, {VT_R8, -0.0}, {VT_R8, 1.5}, {VT_R8, 2147483648.0}, {VT_I4, -2147483648.0},
                    {VT_BOOL, -1}, {VT_BSTR, 0}, {VT_NULL, 0}, {VT_EMPTY, 0}, {VT_DISPATCH, 0}, {VT_DISPATCH, 0}};
    ASSERT_EQ(recorder.taken.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const VARIANT& got = recorder.taken[i];
        EXPECT_EQ(got.vt, expected[i].vt) << "value " << i;
        if (got.vt == VT_I4)
            EXPECT_EQ(got.lVal, expected[i].number) << i;
        if (got.vt == VT_R8) {
            EXPECT_EQ(got.dblVal, expected[i].number) << i;
            EXPECT_EQ(std::signbit(got.dblVal), std::signbit(expected[i].number)) << i;
        }
        if (got.vt == VT_BOOL)
            EXPECT_EQ(got.boolVal, VARIANT_TRUE);
    }
    EXPECT_EQ(std::string(BstrView(recorder.taken[6].bstrVal)), "s");
    // The function is a dispatch object whose dispid 0 calls it; the proxy
    // gives back the root's own object.
    VARIANT called;
    DISPPARAMS noArguments;
    ASSERT_EQ(recorder.taken[9].pdispVal->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &noArguments, &called, nullptr,
                                                 nullptr),
              S_OK);
    EXPECT_EQ(std::string(BstrView(called.bstrVal)), "called");
    VariantClear(&called);
    EXPECT_EQ(recorder.taken[10].pdispVal, root);

    const struct {
        int vt;
        const char* text;
    } back[] = {{VT_I2, "number:-7"},        {VT_I4, "number:70000"},       {VT_UI4, "number:4000000000"},
                {VT_R8, "number:2.5"},       {VT_BOOL, "boolean:true"},     {VT_BSTR, "string:text"},
                {VT_BSTR | 0x100, "string:"}, {VT_DISPATCH | 0x100, "object:null"}, {VT_NULL, "object:null"},
                {VT_EMPTY, "undefined:undefined"}, {VT_VOID, "undefined:undefined"}};
    for (const auto& row : back)
        EXPECT_EQ(RunEngineText("Back", {I4(row.vt)}), row.text) << "vt " << row.vt;
    EXPECT_EQ(RunEngineText("Same"), "number") << "a dispatch result is an object with members";
}

TEST_F(ScriptHost, ErrorsNameTheFailingLineAndItsText)
{
    // A syntax error on line 3 rejects the file.
    EXPECT_FALSE(Load("function A() {\n  return 1;\n  var = ;\n}\n"));
    const std::string syntax = host->GetErrorText();
    EXPECT_EQ(syntax.rfind("Error: ", 0), 0u) << syntax;
    EXPECT_NE(syntax.find(",   var = ;; in line 3"), std::string::npos) << syntax;
    EXPECT_EQ(host->GetErrorText(), "") << "reading the error clears it";

    NewProjectOnRamp();
    Quiet();
    ASSERT_TRUE(Load("function Bad() {\n"
                     "  var p = Korvantix.project;\n"
                     "  var n = 0;\n"
                     "  n = n + 1;\n"
                     "  return p.parts(99).name;\n"
                     "}\n"
                     "function Caught() {\n"
                     "  try { Korvantix.project.parts(99); } catch (e) { return e.number + '/' + e.description; }\n"
                     "}\n"
                     "function Thrown() {\n"
                     "  throw new TypeError('plain');\n"
                     "}\n"));
    EXPECT_EQ(Run("Bad"), "failed: Error: Index out of range,   return p.parts(99).name;; in line 5");
    EXPECT_EQ(Run("Caught"), "-2147352565/Index out of range");
    EXPECT_EQ(Run("Thrown"), "failed: Error: plain,   throw new TypeError('plain');; in line 11");

    // Whatever a script throws is read safely: a getter that throws again,
    // a plain value.
    ASSERT_TRUE(Load("function Tricky() {\n"
                     "  throw { get description() { throw 1; }, get lineNumber() { throw 2; } };\n"
                     "}\n"
                     "function Plain() { throw 'just text'; }\n"
                     "function Sentence() { throw 'A whole sentence.'; }\n", "tricky.js"));
    EXPECT_EQ(Run("Tricky").rfind("failed: Error: ", 0), 0u);
    EXPECT_EQ(Run("Plain"), "failed: Error: just text, ; in line 0");
    // A message's own full stop gives way to the comma after it.
    EXPECT_EQ(Run("Sentence"), "failed: Error: A whole sentence, ; in line 0");
}

TEST_F(ScriptHost, ALongErrorIsCutBetweenCharacters)
{
    // 255 ASCII characters of prefix and message, then "é" (two bytes, one
    // UTF-16 unit) at the 256th place, then more.
    const std::string prefix = "Error: ";
    const std::string message = std::string(255 - prefix.size(), 'x') + "\xC3\xA9" + std::string(40, 'y');
    ASSERT_TRUE(Load("function Long() { throw new Error('" + message + "'); }"));
    EXPECT_FALSE(host->RunProcedure("Long", {}, nullptr));
    const std::string text = host->GetErrorText();
    EXPECT_EQ(text, prefix + std::string(255 - prefix.size(), 'x') + "\xC3\xA9");

    const struct {
        std::string text;
        std::size_t limit;
        std::string cut;
    } cases[] = {{"abc", 2, "ab"},
                 {"a\xC3\xA9", 2, "a\xC3\xA9"},
                 {"ab\xC3\xA9", 2, "ab"},
                 {"a\xF0\x9F\x98\x80", 2, "a"}, // a character outside the plane is two units
                 {"a\xF0\x9F\x98\x80", 3, "a\xF0\x9F\x98\x80"}};
    for (const auto& row : cases)
        EXPECT_EQ(CutToUtf16Units(row.text, row.limit), row.cut) << row.text;
}

TEST_F(ScriptHost, ProceduresAreTheOuterFunctionsInSourceOrder)
{
    ASSERT_TRUE(Load(R"(// function Commented() {}
var s = "function InString() {}", r = /function InRegExp() {}/;
function b() { function nested() {} return 1; }
var assigned = function notListed() {};
function a() { if (true) { var x = { f: function inner() {} }; } }
var ran = 1;
)"));
    std::vector<std::string> names;
    for (std::string name; host->GetProcedureName(name, static_cast<int>(names.size()) + 1);)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
    std::string none;
    EXPECT_FALSE(host->GetProcedureName(none, 0));
    EXPECT_FALSE(host->GetProcedureName(none, 3));

    // The name counts exactly.
    ASSERT_TRUE(Load("function Main() { return 'second file sees ' + ran; }", "second.js"));
    EXPECT_TRUE(host->HasProcedure("Main"));
    EXPECT_FALSE(host->HasProcedure("main"));
    EXPECT_FALSE(host->RunProcedure("main", {}, nullptr));
    EXPECT_EQ(host->GetErrorText(), "") << "a missing procedure sets no error";
    EXPECT_EQ(Run("Main"), "second file sees 1") << "code accumulates";

    // A new language setting drops both files and adds the root again.
    host->SetLanguage("JScript");
    EXPECT_FALSE(host->HasProcedure("Main"));
    EXPECT_FALSE(host->HasProcedure("b"));
    ASSERT_TRUE(Load("function Root() { return typeof Korvantix.project; }"));
    EXPECT_EQ(Run("Root"), "object");
}

TEST_F(ScriptHost, WithoutAMainWindowScriptsHaveNoRoot)
{
    CKxObjectModelFactory bare;
    CKxScriptEnabler* other = bare.GetScriptEnabler();
    other->SetLanguage("JScript");
    WriteFileBytes(dir / "bare.js", "function Main() { return typeof Korvantix; }");
    ASSERT_TRUE(other->LoadFile((dir / "bare.js").string()));
    VARIANT result;
    ASSERT_TRUE(other->RunProcedure("Main", {}, &result));
    EXPECT_EQ(std::string(BstrView(result.bstrVal)), "undefined");
    VariantClear(&result);
}

TEST_F(ScriptHost, LanguagesWithoutAnEngineAndUnreadableFilesFailWithAnError)
{
    host->SetLanguage("PerlScript");
    EXPECT_EQ(host->GetLanguage(), "PerlScript");
    EXPECT_FALSE(Load("sub Main {}\n", "a.pl"));
    EXPECT_EQ(host->GetErrorText(), "Error: PerlScript is not available yet, ; in line 0");
    EXPECT_FALSE(host->Reset());

    host->SetLanguage("JScript");
    EXPECT_FALSE(host->LoadFile((dir / "missing.js").string()));
    EXPECT_EQ(host->GetErrorText(), "Error: " + (dir / "missing.js").string() + ": No such file or directory, ; in line 0");

    // Global code that fails: the file counts as not loaded.
    EXPECT_FALSE(Load("var a = 1;\nundefinedName();\n"));
    EXPECT_NE(host->GetErrorText().find("undefinedName();; in line 2"), std::string::npos);
    // A byte-order mark is skipped.
    EXPECT_TRUE(Load("\xEF\xBB\xBF" "function Marked() { return 'm'; }"));
    EXPECT_EQ(Run("Marked"), "m");
}

// A script that is a pipe, or links to a device, is refused by name at once
// in both languages: nothing waits for a writer or reads without end.
TEST_F(ScriptHost, AScriptThatIsNoRegularFileIsRefusedByNameAtOnce)
{
    const auto pipeJs = dir / "pipe.js";
    const auto pipeVbs = dir / "pipe.vbs";
    ASSERT_EQ(::mkfifo(pipeJs.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(pipeVbs.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.js");
    std::filesystem::create_symlink("/dev/zero", dir / "zero.vbs");
    const struct {
        const char* language;
        std::filesystem::path file;
    } cases[] = {
        {"JScript", pipeJs}, {"VBScript", pipeVbs}, {"JScript", dir / "zero.js"}, {"VBScript", dir / "zero.vbs"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        host->SetLanguage(c.language);
        EXPECT_FALSE(WithinSeconds(20, c.file, [&] { return host->LoadFile(c.file.string()); }));
        EXPECT_EQ(host->GetErrorText(), "Error: " + c.file.string() +
                                            ": It is not a regular file but a pipe, a device or a socket, which "
                                            "the program does not read, ; in line 0");
    }
}

TEST_F(ScriptHost, ScriptsCreateNoOutsideObject)
{
    ASSERT_TRUE(Load(R"(function Outside() {
        var out = [ScriptEngine(), ScriptEngineMajorVersion() > 0, typeof Duktape, typeof require];
        try { new ActiveXObject("Scripting.FileSystemObject"); } catch (e) { out.push(e.description); }
        try { GetObject("winmgmts:"); } catch (e) { out.push(e.number); }
        return out.join("|");
    })"));
    EXPECT_EQ(Run("Outside"),
              "JScript|true|undefined|undefined|Automation server can't create object|-2146827859");
}

TEST_F(ScriptHost, AHandedOutFunctionAnswersBadCalleeAfterReset)
{
    MakeEngine();
    ASSERT_TRUE(Add("function Keep() { rec.keep(function () { return 'alive'; }); }"
                    "function CallKept() { return rec.callKept(); }"));
    VARIANT none = RunEngine("Keep");
    EXPECT_EQ(RunEngineText("CallKept"), "alive") << "a kept function of this heap comes back as itself";
    VARIANT result;
    DISPPARAMS noArguments;
    EXPECT_EQ(recorder.kept->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &noArguments, &result, nullptr, nullptr), S_OK);
    VariantClear(&result);
    engine->Reset();
    EXPECT_EQ(recorder.kept->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &noArguments, &result, nullptr, nullptr),
              DISP_E_BADCALLEE);
    EXPECT_TRUE(engine->Procedures().empty());
    VariantClear(&none);
}

TEST_F(ScriptHost, AShutdownUnderARunningScriptWaitsForTheScriptToReturn)
{
    NewProjectOnRamp();
    Quiet();
    MakeEngine();
    ASSERT_TRUE(Add("function Main() {\n"
                    "  var p = Korvantix.project;\n"
                    "  rec.shutdown();\n"
                    "  try { p.parts.length; } catch (e) { rec.take(e.number); }\n"
                    "  try { Korvantix.project; } catch (e) { rec.take(e.number); }\n"
                    "  return 'went on';\n"
                    "}\n"));
    {
        // The entry point's call: the host and the objects stay meanwhile.
        ScriptCallScope call(factory);
        EXPECT_EQ(RunEngineText("Main"), "went on");
        EXPECT_TRUE(factory->IsShutdownPending());
    }
    EXPECT_FALSE(factory->IsShutdownPending());
    EXPECT_EQ(factory->HandleCount(), 0u);
    ASSERT_EQ(recorder.taken.size(), 2u);
    for (const VARIANT& code : recorder.taken)
        EXPECT_EQ(code.lVal, DISP_E_BADCALLEE);

    // The same through the host, whose own objects go when the run ends.
    host = factory->GetScriptEnabler();
    host->SetLanguage("JScript");
    ASSERT_TRUE(Load("function Again() { return Korvantix.project.parts.length; }"));
    ScriptCallScope call(factory);
    VARIANT result;
    ASSERT_TRUE(host->RunProcedure("Again", {}, &result));
    factory->Shutdown();
    EXPECT_EQ(host->GetErrorText(), "") << "the host outlives a shutdown inside the entry point's call";
}


// A script that never ends, in either language and whatever handler it has,
// ends when the user stops it; its engine and the object model then serve
// the next call. The pump stands for the window side: it is called while the
// script runs and presses Stop on its first call.
TEST_F(ScriptHost, AnEndlessScriptEndsWhenStoppedAndTheModelStaysUsable)
{
    const struct {
        const char* language;
        const char* file;
        const char* code;
    } cases[] = {
        {"JScript", "loop.js",
         "function Spin() { var i = 0; while (true) { try { i++; } catch (e) {} } }\n"
         "function Handled() { for (;;) { try { for (;;) {} } catch (e) {} } }\n"
         "function Alive() { return Korvantix.project ? 'alive' : 'no project'; }\n"},
        {"VBScript", "loop.vbs",
         "Function Spin()\n  Dim i\n  Do\n    i = i + 1\n  Loop\nEnd Function\n"
         "Function Handled()\n  On Error Resume Next\n  While True\n    Handled = Handled + 1\n  Wend\nEnd Function\n"
         "Function Alive()\n  If IsObject(Korvantix.project) Then Alive = \"alive\"\nEnd Function\n"},
    };
    NewProjectOnRamp();
    Quiet();
    int pumped = 0, ended = 0;
    ScriptInterrupt::SetPump([&](bool end) {
        if (end) {
            ++ended;
            return;
        }
        ++pumped;
        ScriptInterrupt::RequestStop();
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        host->SetLanguage(c.language);
        ASSERT_TRUE(Load(c.code, c.file)) << host->GetErrorText();
        for (const char* procedure : {"Spin", "Handled"}) {
            SCOPED_TRACE(procedure);
            const int before = pumped;
            const std::string text = Run(procedure);
            EXPECT_NE(text.find("failed: "), std::string::npos) << text;
            EXPECT_NE(text.find("Error: The script was stopped, "), std::string::npos) << text;
            EXPECT_EQ(pumped, before + 1);
            EXPECT_FALSE(ScriptInterrupt::Running());
            EXPECT_EQ(Run("Alive"), "alive");
        }
    }
    ScriptInterrupt::SetPump({});
    EXPECT_GE(ended, 8) << "the window side heard of every end";
}

// The engine's built-ins that walk an array by its length, compare a text at
// every place or backtrack a regular expression run in loops of their own,
// never between two statements of the script: Stop ends each of them too.
TEST_F(ScriptHost, StopEndsTheLongWalksOfTheBuiltIns)
{
    const struct {
        const char* shape;
        const char* code;
    } cases[] = {
        {"indexOf", "a.indexOf(1)"},
        {"lastIndexOf", "a.lastIndexOf(1)"},
        {"join", "a.join('')"},
        {"toString of an array-like", "Array.prototype.join.call({length: 4294967295}, '')"},
        {"forEach", "a.forEach(function () {})"},
        {"every", "a.every(function () { return true; })"},
        {"some", "a.some(function () { return false; })"},
        {"reduce", "a.reduce(function (s) { return s; }, 0)"},
        {"reduceRight", "a.reduceRight(function (s) { return s; }, 0)"},
        {"filter", "a.filter(function () { return true; })"},
        {"map", "a.map(function (x) { return x; })"},
        {"sort", "a.sort()"},
        {"reverse", "a.reverse()"},
        {"slice", "a.slice(0)"},
        {"concat", "[].concat(a)"},
        {"splice", "a.splice(1, 1)"},
        {"text search", "s.indexOf(t)"},
        {"split", "s.split(t)"},
        {"replace", "s.replace(t, '')"},
        {"backtracking match", "/(x+x+)+y/.test('xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx')"},
    };
    NewProjectOnRamp();
    Quiet();
    int pumped = 0;
    ScriptInterrupt::SetPump([&](bool end) {
        if (!end) {
            ++pumped;
            ScriptInterrupt::RequestStop();
        }
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        ASSERT_TRUE(Load(std::string("function Walk() {\n"
                                     "  var a = []; a.length = 2147483647;\n"
                                     "  var s = 'a'.repeat(4000000), t = 'a'.repeat(1000000) + 'b';\n"
                                     "  return String(") +
                         c.code + ");\n}\nfunction Alive() { return 'alive'; }\n",
                         "walk.js"))
            << host->GetErrorText();
        const int before = pumped;
        const std::string text = Run("Walk");
        EXPECT_NE(text.find("Error: The script was stopped, "), std::string::npos) << text;
        EXPECT_EQ(pumped, before + 1);
        EXPECT_EQ(Run("Alive"), "alive");
    }
    ScriptInterrupt::SetPump({});
}

// Nobody pressing Stop, a match that backtracks without end fails at the
// engine's step limit, saying so, within seconds rather than most of a
// minute; matches that walk long texts stay well inside the limit.
TEST_F(ScriptHost, ABacktrackingMatchEndsAtTheStepLimitAndLongOrdinaryMatchesDoNot)
{
    const struct {
        const char* shape;
        const char* code;
        const char* result;
    } cases[] = {
        {"backtracking without end", "/(x+x+)+y/.test('x'.repeat(40))", nullptr},
        {"alternatives alike", "/^(x|x)+y$/.test('x'.repeat(40))", nullptr},
        {"groups", "/^(\\d+)\\.(\\d+)$/.exec('12.5')[2]", "5"},
        {"global replace over a megabyte", "'ab'.repeat(500000).replace(/b/g, '').length", "500000"},
        {"no match anywhere in two million characters", "/xy$/.test('x'.repeat(2000000))", "false"},
        {"a long run matched once", "/[a-z]+@[a-z]+\\.com/.exec('to ' + 'a'.repeat(1000000) + '@b.com')[0].length",
         "1000006"},
        {"split on a pattern", "'a, b,c ,d'.repeat(100000).split(/\\s*,\\s*/).length", "300001"},
    };
    NewProjectOnRamp();
    Quiet();
    // The window side is asked now and then, and never stops the script.
    ScriptInterrupt::SetPump([](bool) {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        ASSERT_TRUE(Load(std::string("function Match() { return String(") + c.code + "); }\n", "match.js"))
            << host->GetErrorText();
        const std::string text = Run("Match");
        if (c.result) {
            EXPECT_EQ(text, c.result);
            continue;
        }
        EXPECT_EQ(text.rfind("failed: ", 0), 0u) << text;
        EXPECT_NE(text.find("regular expression too complex"), std::string::npos) << text;
    }
    ScriptInterrupt::SetPump({});
}

// An array grown without end, in either language, ends with "Out of memory"
// once the engine holds the limit the registry sets; the next call runs.
// In VBScript strings count as arrays do: 64 strings of a megabyte, each
// made another way, pass a 16 MB limit though no array or string is large.
TEST_F(ScriptHost, AnArrayGrownWithoutEndEndsOutOfMemoryAtTheHeapLimit)
{
    const std::string alive = "Function Alive()\n  Alive = \"alive\"\nEnd Function\n";
    auto stringsOf = [&](const std::string& made) {
        return "Function Grow()\n  Dim a(63), s, i\n  s = Space(524288)\n  For i = 0 To 63\n    a(i) = " + made +
               "\n  Next\n  Grow = \"held\"\nEnd Function\n" + alive;
    };
    const struct {
        const char* language;
        const char* file;
        std::string code;
    } cases[] = {
        {"JScript", "grow.js",
         "function Grow() { var a = []; for (;;) a.push([1, 2, 3, 4, 5, 6, 7, 8]); }\n"
         "function Alive() { return 'alive'; }\n"},
        {"VBScript", "grow.vbs",
         "Function Grow()\n  Dim a(), i\n  ReDim a(0)\n  Do\n    i = i * 2 + 1\n    ReDim Preserve a(i)\n"
         "    a(i) = Array(1, 2, 3, 4, 5, 6, 7, 8)\n  Loop\nEnd Function\n" + alive},
        {"VBScript", "concatenated.vbs", stringsOf("s & s & i")},
        {"VBScript", "string.vbs", stringsOf("String(1048576, \"x\")")},
        {"VBScript", "space.vbs", stringsOf("Space(1048576)")},
        {"VBScript", "replace.vbs", stringsOf("Replace(s, \" \", \"xy\")")},
    };
    kx::KernelProfile().WriteInt("Preferences General", "ScriptHeapLimitMB", 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The language's new engine reads the limit.
        host->SetLanguage(c.language);
        ASSERT_TRUE(Load(c.code, c.file));
        const std::string text = Run("Grow");
        EXPECT_EQ(text.rfind("failed: ", 0), 0u) << text;
        EXPECT_NE(text.find("Out of memory"), std::string::npos) << text;
        EXPECT_EQ(Run("Alive"), "alive");
    }
    // What the failed scripts held is given back: half the limit in strings
    // still fits, again and again.
    host->SetLanguage("VBScript");
    ASSERT_TRUE(Load("Function Fits()\n  Dim a(7), i\n  For i = 0 To 7\n    a(i) = Space(1048576)\n  Next\n"
                     "  Fits = \"fits\"\nEnd Function\n",
                     "fits.vbs"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Run("Fits"), "fits");
}

} // namespace
} // namespace kxtest
