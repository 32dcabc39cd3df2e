// window.external of wizard pages: the injected page script run by a plain
// script engine standing in for the browser, whose prompt hands each message
// straight to the bridge, over the real page root on a project.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../ScriptModelFixture.h"
#include "HtmlWizardRecorders.h"
#include "common/Json.h"
#include "common/UserInterface.h"
#include "duktape.h"
#include "support/ScriptedUserInterface.h"
#include "wizard/html/KxHtmlWizardHeadless.h"
#include "wizard/html/KxPageBridge.h"

namespace kxtest {
namespace {

using namespace std::string_literals;

constexpr int kMemberNotFound = -2147352573;
constexpr int kUnknownName = -2147352570;
constexpr int kTypeMismatch = -2147352571;
constexpr int kBadIndex = -2147352565;
constexpr int kBadCallee = -2147352560;
constexpr int kAccessDenied = -2147024891;
constexpr int kInvalidArg = -2147024809;

// A page in a browser without the browser: window is the global object,
// and prompt gives bridge messages to the bridge and the bridge's reply
// back, as the wizard window's prompt handler does.
class TestPage {
public:
    explicit TestPage(CKxPageBridge& bridge) : bridge_(bridge)
    {
        ctx_ = duk_create_heap(nullptr, nullptr, nullptr, this, [](void*, const char* message) {
            std::fprintf(stderr, "test page: %s\n", message);
            std::abort();
        });
        duk_push_global_object(ctx_);
        duk_dup_top(ctx_);
        duk_put_prop_string(ctx_, -2, "window");
        duk_push_c_function(ctx_, Prompt, 2);
        duk_put_prop_string(ctx_, -2, "prompt");
        duk_pop(ctx_);
        Run("var log = [];");
    }
    ~TestPage() { duk_destroy_heap(ctx_); }
    TestPage(const TestPage&) = delete;
    TestPage& operator=(const TestPage&) = delete;

    // Runs code; its value as text, or for a thrown value "throws <number>
    // <description>" (with "Error" first when it is an Error).
    std::string Run(const std::string& code)
    {
        duk_push_global_object(ctx_);
        duk_push_lstring(ctx_, code.data(), code.size());
        duk_put_prop_string(ctx_, -2, "pageCode");
        duk_pop(ctx_);
        static const char wrapper[] =
            "(function () { try { return String((0, eval)(pageCode)); } catch (e) {"
            " return 'throws ' + (e instanceof Error ? 'Error ' : '') + e.number + ' ' + e.description; } })()";
        if (duk_peval_string(ctx_, wrapper) != 0) {
            std::string error = duk_safe_to_string(ctx_, -1);
            duk_pop(ctx_);
            return "engine error " + error;
        }
        std::string text = duk_safe_to_string(ctx_, -1);
        duk_pop(ctx_);
        return text;
    }

    // The bridge messages the page sent (without their prefix).
    std::vector<std::string> messages;

private:
    static duk_ret_t Prompt(duk_context* ctx)
    {
        duk_memory_functions functions;
        duk_get_memory_functions(ctx, &functions);
        auto& page = *static_cast<TestPage*>(functions.udata);
        duk_size_t length = 0;
        const char* text = duk_safe_to_lstring(ctx, 0, &length);
        const std::string_view message(text, length);
        if (message.rfind(kPageBridgePrefix, 0) != 0) {
            duk_push_null(ctx);
            return 1;
        }
        page.messages.emplace_back(message.substr(kPageBridgePrefix.size()));
        const std::string reply = page.bridge_.Answer(page.messages.back());
        duk_push_lstring(ctx, reply.data(), reply.size());
        return 1;
    }

    CKxPageBridge& bridge_;
    duk_context* ctx_ = nullptr;
};

// The window's side of the page: scripts run in the page at once, posted
// tasks wait for RunPosted (the next turn of the window's events).
class RecordingRunner : public IPageScriptRunner {
public:
    explicit RecordingRunner(Log& log) : log_(log) {}
    std::string RunScript(const std::string& script) override
    {
        log_.push_back("run script");
        return page ? page->Run(script) : std::string();
    }
    void Post(std::function<void()> task) override
    {
        log_.push_back("posted");
        tasks_.push_back(std::move(task));
    }
    void RunPosted()
    {
        std::vector<std::function<void()>> tasks;
        tasks.swap(tasks_);
        for (auto& task : tasks)
            task();
    }

    TestPage* page = nullptr;

private:
    Log& log_;
    std::vector<std::function<void()>> tasks_;
};

// A script's pause lets the window's posted messages through, as the event
// loop of a real pause does.
class PausingUserInterface : public HeadlessUserInterface {
public:
    void Wait(std::uint32_t) override
    {
        if (dialog)
            dialog->DeliverPosted();
        if (during)
            during();
    }
    HeadlessHtmlWizardDialog* dialog = nullptr;
    std::function<void()> during;
};

class PageBridge : public ScriptModel {
protected:
    void SetUp() override
    {
        ScriptModel::SetUp();
        factory->SetHtmlWizardDialogMaker([this](CKxHtmlWizardNavigator& navigator, IMessageTarget*) {
            auto made = std::make_unique<HeadlessHtmlWizardDialog>(navigator);
            dialog = made.get();
            return made;
        });
        ASSERT_NE(factory->GetHtmlWizardDialog(), nullptr);
        pageRoot = factory->Dispatch(factory->GetPageRoot());
        runner = std::make_unique<RecordingRunner>(log);
        bridge = std::make_unique<CKxPageBridge>(pageRoot, *runner);
        LoadPage();
    }
    void TearDown() override
    {
        runner->page = nullptr;
        page.reset();
        bridge.reset();
        SetUserInterface(nullptr);
        factory->Shutdown();
        ScriptModel::TearDown();
    }

    // A new page load: the bridge's new token, the script in a new page.
    void LoadPage()
    {
        bridge->BeginPage();
        runner->page = nullptr;
        page = std::make_unique<TestPage>(*bridge);
        runner->page = page.get();
        ASSERT_EQ(page->Run(bridge->InjectedScript()), "undefined");
    }
    // The token the injected script carries: the first argument of its
    // call at the end.
    std::string Token() const
    {
        const std::string script = bridge->InjectedScript();
        const std::size_t at = script.rfind("(\"") + 2;
        return script.substr(at, script.find('"', at) - at);
    }
    std::string Run(const std::string& code) { return page->Run(code); }
    // A reply's member as JSON text, or "-" when missing.
    static std::string Member(const std::string& reply, const char* name)
    {
        std::string error;
        const auto parsed = ParseJson(reply, error);
        const JsonValue* member = parsed ? parsed->Find(name) : nullptr;
        return member ? WriteJson(*member) : "-";
    }

    Log log;
    IDispatch* pageRoot = nullptr;
    HeadlessHtmlWizardDialog* dialog = nullptr;
    std::unique_ptr<RecordingRunner> runner;
    std::unique_ptr<CKxPageBridge> bridge;
    std::unique_ptr<TestPage> page;
};

TEST_F(PageBridge, PagesReadAndWriteTheProjectThroughExternal)
{
    IDispatch* part = RampPart();
    EXPECT_EQ(Run("window.external.isKxHtmlWizard"), "true");
    EXPECT_EQ(Run("external.project.numberOfParts"), "1");
    EXPECT_EQ(Run("external.project.parts(0).name"), GetString(part, "name"));
    EXPECT_EQ(Run("external.project.parts.length"), "1");
    EXPECT_EQ(Run("external.project.parts(0).operations.length"), std::to_string(GetLong(part, "numberOfOperations")));

    EXPECT_EQ(Run("var p = external.project; p.setProjectValueString(0, 0, 1001, 'Named')"), "0");
    EXPECT_EQ(GetString(part, "name"), "Named");
    EXPECT_EQ(Run("p.getProjectValueString(0, 0, 1001)"), "Named");
    EXPECT_EQ(Run("p.setProjectValueDouble(0, 0, 1010, 2.5)"), "0");
    EXPECT_DOUBLE_EQ(GetDouble(part, "xScale"), 2.5);
    EXPECT_EQ(Run("p.parts(0).xScale"), "2.5");

    EXPECT_EQ(Run("p.parts(0).name = 'Other'; p.parts('Other').name"), "Other");
    EXPECT_EQ(GetString(part, "name"), "Other");
    // Members are named without regard to case, as in scripts.
    EXPECT_EQ(Run("p.PARTS(0).Name"), "Other");
    EXPECT_EQ(Run("'numberOfParts' in p") + Run("'nosuch' in p"), "truefalse");
}

// A page cannot tell a call from a read: an acting member waits for its
// call, a value is read at once, a collection is both.
TEST_F(PageBridge, MembersBehaveAsTheirKindSays)
{
    RampPart();
    EXPECT_EQ(Run("var calc = external.project.calculateToolpaths; typeof calc"), "function");
    EXPECT_TRUE(window.Take().empty()) << "a mere read calculates nothing";
    EXPECT_EQ(Run("calc()"), "true");
    EXPECT_EQ(window.Take(), (std::vector<std::string>{"WM_APP"}));
    EXPECT_EQ(Run("typeof external.project.numberOfParts"), "number");
    EXPECT_EQ(Run("typeof external.project.getProjectValueInt"), "function");
    EXPECT_EQ(Run("typeof external.project.parts"), "function");
    EXPECT_EQ(Run("external.project.parts.item(0).name === external.project.parts(0).name"), "true");
    EXPECT_EQ(Run("var w = external.wizard; typeof w.close"), "function");
    EXPECT_EQ(Run("var exit = external.exit; typeof exit"), "function");
    EXPECT_TRUE(window.Take().empty());
    EXPECT_EQ(Run("exit()"), "true");
    EXPECT_EQ(window.Take(), (std::vector<std::string>{"posted WM_CLOSE"}));
    // What each get told the page.
    page->messages.clear();
    Run("external.project.numberOfParts; external.project.calculateToolpaths; external.project.parts; 0");
    std::vector<std::string> kinds;
    for (const std::string& message : page->messages)
        if (Member(message, "op") == "\"get\"")
            kinds.push_back(Member(bridge->Answer(message), "kind"));
    EXPECT_EQ(kinds, (std::vector<std::string>{"\"value\"", "\"value\"", "\"value\"", "\"method\"", "\"value\"",
                                               "\"object\""}));
}

TEST_F(PageBridge, FailuresThrowErrorsWithNumberAndDescription)
{
    RampPart();
    struct Case {
        const char* code;
        int number;
    };
    const Case cases[] = {
        {"external.htmlWizardDialog", kMemberNotFound},
        {"external.nosuch", kUnknownName},
        {"external.project.parts(7)", kBadIndex},
        {"external.project.nosuch = 1", kUnknownName},
        {"external.project.parts.nosuch", kUnknownName},
        {"external.project.parts({})", kTypeMismatch},
        {"external.project.getProjectValueInt('x', 0, 1006)", kTypeMismatch},
    };
    for (const Case& c : cases) {
        const std::string thrown = Run(c.code);
        EXPECT_EQ(thrown.rfind("throws Error " + std::to_string(c.number) + " ", 0), 0u) << c.code << ": " << thrown;
        EXPECT_GT(thrown.size(), std::string("throws Error  ").size() + std::to_string(c.number).size()) << c.code;
    }
    EXPECT_EQ(Run("external.htmlWizardDialog"), "throws Error " + std::to_string(kMemberNotFound) + " Member not found");
}

TEST_F(PageBridge, ValuesKeepTheirTypesBothWays)
{
    // Texts of every kind of character come back unchanged (the test's
    // engine keeps characters beyond U+FFFF in a form of its own, which a
    // browser does not send).
    EXPECT_EQ(Run("var w = external.wizard, s = 'a\"b\\\\c\\n\\t\\u2028\\u00e9\\u20ac\\u0001';"
                  "w.setSessionVarString('k', s); w.getSessionVarString('k') === s"),
              "true");
    EXPECT_EQ(Run("w.getSessionVarString('none')"), "") << "a null text is empty";
    // Whole numbers go as integers, others as reals.
    RampPart();
    EXPECT_EQ(Run("external.project.parts(0.4).name === external.project.parts(0).name"), "true");
    EXPECT_EQ(Run("external.sleep(1.5)"), "undefined");
    EXPECT_EQ(Run("external.wizard.showNext(1)"), "throws Error " + std::to_string(kTypeMismatch) + " Type mismatch");
    EXPECT_EQ(Run("external.wizard.showNext(true)"), "true");
    EXPECT_EQ(dialog->LastButtons().nextState, IHtmlWizardDialog::kNextEnabled);
    // An object handed back reaches the same object.
    EXPECT_EQ(Run("external.project.parts(0).operations.length >= 0 && "
                  "external.project.parts.namedItem(external.project.parts(0).name).name === "
                  "external.project.parts(0).name"),
              "true");
}

// Messages of anything but this page load's script change nothing and are
// refused, whatever they ask.
TEST_F(PageBridge, MessagesWithoutTheCurrentTokenAreRefused)
{
    IDispatch* part = RampPart();
    const std::string original = GetString(part, "name");
    const std::string token = Token();
    ASSERT_EQ(token.size(), 32u);
    const auto rename = [&](const std::string& tokenMember) {
        return "{" + tokenMember + "\"op\":\"call\",\"handle\":0,\"name\":\"exit\",\"args\":[]}";
    };
    // What a forged prompt could try: no token, a wrong one, one of another
    // type, the token of the page before.
    std::string wrong = token;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    const std::string before = token;
    LoadPage();
    ASSERT_NE(Token(), before) << "each page load has its own token";
    const std::vector<std::string> members = {
        "", "\"token\":\"" + wrong + "\",", "\"token\":\"\",", "\"token\":1,", "\"token\":null,",
        "\"token\":\"" + before + "\",", "\"token\":\"" + Token().substr(0, 31) + "\","};
    for (const std::string& member : members) {
        const std::string reply = bridge->Answer(rename(member));
        EXPECT_EQ(Member(reply, "ok"), "false") << member;
        EXPECT_EQ(Member(reply, "number"), std::to_string(kAccessDenied)) << member;
    }
    const std::string set = "\"op\":\"set\",\"handle\":1,\"name\":\"name\",\"value\":\"Forged\"}";
    EXPECT_EQ(Member(bridge->Answer("{\"token\":\"" + wrong + "\"," + set), "number"), std::to_string(kAccessDenied));
    EXPECT_TRUE(window.Take().empty()) << "exit posted nothing";
    EXPECT_EQ(GetString(part, "name"), original);

    // After the end of a bridged page nothing is answered, not even with
    // the last token, and the script is gone.
    const std::string last = Token();
    bridge->EndPage();
    EXPECT_EQ(bridge->InjectedScript(), "");
    EXPECT_EQ(Member(bridge->Answer(rename("\"token\":\"" + last + "\",")), "number"), std::to_string(kAccessDenied));
    EXPECT_EQ(Run("external.isKxHtmlWizard"), "throws Error " + std::to_string(kAccessDenied) +
                                                  " The bridge refused a message not made by this page's bridge");
    EXPECT_TRUE(window.Take().empty());
}

TEST_F(PageBridge, HandlesLastForTheirPageAndUntilReleased)
{
    RampPart();
    const auto ask = [&](const std::string& body) {
        return bridge->Answer("{\"token\":\"" + Token() + "\"," + body + "}");
    };
    const std::string project = ask("\"op\":\"get\",\"handle\":0,\"name\":\"project\"");
    EXPECT_EQ(Member(project, "value"), "{\"object\":1}");
    EXPECT_EQ(Member(ask("\"op\":\"get\",\"handle\":0,\"name\":\"project\""), "value"), "{\"object\":1}")
        << "one object, one handle";
    EXPECT_EQ(Member(ask("\"op\":\"get\",\"handle\":1,\"name\":\"numberOfParts\""), "value"), "1");
    // Handed out twice, released twice.
    EXPECT_EQ(Member(ask("\"op\":\"release\",\"handle\":1"), "ok"), "true");
    EXPECT_EQ(Member(ask("\"op\":\"get\",\"handle\":1,\"name\":\"numberOfParts\""), "value"), "1");
    EXPECT_EQ(Member(ask("\"op\":\"release\",\"handle\":1"), "ok"), "true");
    EXPECT_EQ(Member(ask("\"op\":\"get\",\"handle\":1,\"name\":\"numberOfParts\""), "number"),
              std::to_string(kBadCallee));
    // The root is never released.
    EXPECT_EQ(Member(ask("\"op\":\"release\",\"handle\":0"), "ok"), "true");
    EXPECT_EQ(Member(ask("\"op\":\"get\",\"handle\":0,\"name\":\"isKxHtmlWizard\""), "value"), "true");

    // A new page starts with no handles: an old number reaches nothing,
    // even with the new token.
    EXPECT_EQ(Member(ask("\"op\":\"get\",\"handle\":0,\"name\":\"project\""), "value"), "{\"object\":2}");
    LoadPage();
    EXPECT_EQ(Member(ask("\"op\":\"get\",\"handle\":2,\"name\":\"numberOfParts\""), "number"),
              std::to_string(kBadCallee));
    EXPECT_EQ(Member(ask("\"op\":\"call\",\"handle\":0,\"name\":\"sleep\",\"args\":[{\"object\":2}]"), "number"),
              std::to_string(kBadCallee));
}

// Whatever the text, the bridge answers with a refusal, never a crash, and
// does nothing.
TEST_F(PageBridge, MalformedMessagesAreRefusedCleanly)
{
    IDispatch* part = RampPart();
    const std::string original = GetString(part, "name");
    const std::string t = "\"token\":\"" + Token() + "\"";
    struct Case {
        std::string text;
        int number;
    };
    const Case cases[] = {
        {"", kInvalidArg},
        {"{", kInvalidArg},
        {"[" + t + "]", kInvalidArg},
        {"{" + t + ",}", kInvalidArg},
        {"{" + t + "," + t + "}", kInvalidArg},
        {std::string(100000, '['), kInvalidArg},
        {"{" + t + ",\"op\":\"get\",\"handle\":0,\"name\":\"\xff\"}", kInvalidArg},
        {"{" + t + ",\"op\":\"get\",\"handle\":1e999,\"name\":\"project\"}", kInvalidArg},
        {"{" + t + ",\"op\":\"get\",\"handle\":0,\"name\":\"project\"} x", kInvalidArg},
        {"{" + t + ",\"op\":\"get\",\"handle\":0,\"name\":\"pro\0ject\"}"s, kInvalidArg},
        {"{" + t + ",\"op\":\"get\",\"handle\":0,\"name\":\"pro\\u0000ject\"}", kInvalidArg},
        {"{" + t + ",\"op\":\"get\",\"handle\":-1,\"name\":\"project\"}", kInvalidArg},
        {"{" + t + ",\"op\":\"get\",\"handle\":0.5,\"name\":\"project\"}", kInvalidArg},
        {"{" + t + ",\"op\":\"get\",\"handle\":\"0\",\"name\":\"project\"}", kInvalidArg},
        {"{" + t + ",\"op\":\"get\",\"handle\":0}", kInvalidArg},
        {"{" + t + ",\"op\":\"delete\",\"handle\":0,\"name\":\"project\"}", kInvalidArg},
        {"{" + t + ",\"op\":\"get\",\"handle\":99,\"name\":\"project\"}", kBadCallee},
        {"{" + t + ",\"op\":\"call\",\"handle\":0,\"name\":\"sleep\",\"args\":5}", kInvalidArg},
        {"{" + t + ",\"op\":\"call\",\"handle\":0,\"name\":\"sleep\",\"args\":[[1]]}", kTypeMismatch},
        {"{" + t + ",\"op\":\"call\",\"handle\":0,\"name\":\"sleep\",\"args\":[{\"object\":1,\"x\":2}]}",
         kTypeMismatch},
        {"{" + t + ",\"op\":\"call\",\"handle\":0,\"name\":\"sleep\",\"args\":[{\"function\":0}]}", kTypeMismatch},
        {"{" + t + ",\"op\":\"call\",\"handle\":0,\"name\":\"sleep\",\"args\":[{\"number\":\"1\"}]}",
         kTypeMismatch},
        {"{" + t + ",\"op\":\"set\",\"handle\":0,\"name\":\"project\"}", kInvalidArg},
    };
    for (const Case& c : cases) {
        const std::string reply = bridge->Answer(c.text);
        EXPECT_EQ(Member(reply, "ok"), "false") << c.text.substr(0, 80);
        EXPECT_EQ(Member(reply, "number"), std::to_string(c.number)) << c.text.substr(0, 80);
        EXPECT_NE(Member(reply, "description"), "\"\"") << c.text.substr(0, 80);
    }
    EXPECT_EQ(GetString(part, "name"), original);
    EXPECT_TRUE(window.Take().empty());
    EXPECT_FALSE(bridge->IsAnswering());
}

// wizard.onnext = f: the navigator's slot holds an object that fires f in
// the page; reading the slot back gives f itself.
TEST_F(PageBridge, PageHandlersFireThroughTheRunner)
{
    RampPart();
    CKxHtmlWizardNavigator& navigator = *factory->GetNavigator();
    EXPECT_EQ(Run("var w = external.wizard;"
                  "function f(a) { log.push(a === undefined ? 'next' : 'next ' + a.numberOfParts); }"
                  "w.onnext = f; w.onnext === f"),
              "true");
    IDispatch* handler = navigator.GetPageHandler(Wizard_OnNext);
    ASSERT_NE(handler, nullptr);
    Take(log);
    EXPECT_EQ(navigator.FirePageEvent(Wizard_OnNext), CKxHtmlWizardNavigator::Delivery::Handled);
    EXPECT_EQ(Take(log), (Log{"run script"})) << "no page call waits: it runs at once";
    EXPECT_EQ(Run("log.join()"), "next");

    // Arguments reach the function as page values.
    VARIANT argument = Dispatch(ScriptProject());
    DISPPARAMS params{&argument, nullptr, 1, 0};
    VARIANT result;
    EXPECT_EQ(handler->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    VariantClear(&argument);
    EXPECT_EQ(Run("log[1] === 'next ' + external.project.numberOfParts"), "true");

    // A page after it has functions of its own: the old one fires nothing.
    handler->AddRef();
    LoadPage();
    Take(log);
    EXPECT_EQ(handler->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), DISP_E_BADCALLEE);
    EXPECT_TRUE(Take(log).empty());
    handler->Release();
}

// A handler that throws fails the event: the navigator shows the page's
// error and goes no further, and an outside caller gets the failure.
TEST_F(PageBridge, AHandlerThatThrowsFailsTheEvent)
{
    ScriptedUserInterface ui;
    CKxHtmlWizardNavigator& navigator = *factory->GetNavigator();
    EXPECT_EQ(Run("external.wizard.onnext = function () { throw new Error('no cutter chosen'); }; 'set'"), "set");
    EXPECT_EQ(navigator.FirePageEvent(Wizard_OnNext), CKxHtmlWizardNavigator::Delivery::Failed);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find("no cutter chosen"), std::string::npos) << ui.shown()[0].text;

    IDispatch* handler = navigator.GetPageHandler(Wizard_OnNext);
    ASSERT_NE(handler, nullptr);
    DISPPARAMS none{};
    VARIANT result;
    EXCEPINFO exception;
    EXPECT_EQ(handler->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, &result, &exception, nullptr), DISP_E_EXCEPTION);
    EXPECT_NE(std::string(BstrView(exception.bstrDescription)).find("no cutter chosen"), std::string::npos);
    ClearExcepInfo(exception);
}

// A handler the page's own call brings about (the window closing while the
// page pauses) cannot run inside that call: the page waits for the answer,
// and the handler would wait for the page. It runs after the answer, so it
// comes later than it would nested.
TEST_F(PageBridge, HandlersFiredDuringAnAnswerRunAfterIt)
{
    PausingUserInterface ui;
    ui.dialog = dialog;
    SetUserInterface(&ui);
    EXPECT_EQ(Run("var w = external.wizard;"
                  "w.onclose = function () { log.push('onclose, answering: ' + answering); };"
                  "var answering = true; w.close(); log.push('asked to close');"
                  "external.sleep(1); log.push('pause over'); answering = false; log.join(' / ')"),
              "asked to close / pause over");
    EXPECT_FALSE(dialog->IsVisible()) << "the close events ran during the pause";
    EXPECT_EQ(Take(log), (Log{"posted"}));
    runner->RunPosted();
    EXPECT_EQ(Take(log), (Log{"run script"}));
    EXPECT_EQ(Run("log.join(' / ')"), "asked to close / pause over / onclose, answering: false");

    // A firing posted for a page that has gone by the time it runs is
    // dropped.
    EXPECT_EQ(Run("w.onclose = function () { log.push('late'); }; w.close(); external.sleep(1); 0"), "0");
    EXPECT_EQ(Take(log), (Log{"posted"}));
    LoadPage();
    runner->RunPosted();
    EXPECT_TRUE(Take(log).empty());
    EXPECT_EQ(Run("log.length"), "0");
}

// The model shut down while a page's call runs (the program closing during a
// pause) keeps its objects until the call has returned.
TEST_F(PageBridge, AShutdownDuringACallWaitsForItsEnd)
{
    PausingUserInterface ui;
    bool pending = false;
    ui.during = [&] {
        factory->Shutdown();
        pending = factory->IsShutdownPending();
    };
    SetUserInterface(&ui);
    EXPECT_EQ(Run("external.sleep(1)"), "undefined");
    EXPECT_TRUE(pending);
    EXPECT_FALSE(factory->IsShutdownPending());
    EXPECT_EQ(factory->HandleCount(), 0u) << "done once the call returned";
    EXPECT_EQ(Run("external.isKxHtmlWizard"), "throws Error " + std::to_string(kBadCallee) +
                                                  " The object is no longer available");
}

TEST_F(PageBridge, TheTokenStaysInsideTheInjectedScript)
{
    const std::string token = Token();
    EXPECT_NE(bridge->InjectedScript().find(token), std::string::npos);
    // Nothing the page can reach names it.
    EXPECT_EQ(Run("var seen = []; for (var k in window) seen.push(k + '=' + String(window[k]));"
                  "Object.getOwnPropertyNames(window).join() + seen.join()")
                  .find(token),
              std::string::npos);
    // A setter or toJSON on every object's prototype sees no message.
    const std::string caught =
        Run("var caught = 'seen:';"
            "Object.defineProperty(Object.prototype, 'token', { set: function (v) { caught += v; } });"
            "Object.prototype.toJSON = function (key) {"
            "  for (var k in this) caught += ' ' + key + '.' + k + '=' + this[k]; return this; };"
            "var call = Function.prototype.call;"
            "Function.prototype.call = function (self, text) { caught += ' call ' + text; return call.apply(this, arguments); };"
            "external.wizard.setSessionVarString('k', 'v');"
            "delete Object.prototype.toJSON; Function.prototype.call = call; caught");
    EXPECT_NE(caught.find(" args.0=k"), std::string::npos) << "the hooks ran: " << caught;
    EXPECT_EQ(caught.find(token), std::string::npos) << caught;
    // Replacing the page's JSON or prompt after the load reaches no message.
    EXPECT_EQ(Run("var got = ''; JSON.stringify = function (v) { got += 'x'; return '{}'; };"
                  "window.prompt = function (t) { got += t; return '{}'; };"
                  "external.isKxHtmlWizard + got"),
              "true");
}

} // namespace
} // namespace kxtest
