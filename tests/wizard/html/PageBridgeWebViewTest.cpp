// The page bridge's script in the browser engine the program uses: a page of
// the web view reaches a small model object through window.external, with
// the bridge answering the view's prompts and running page handlers through
// the view, as the wizard window wires it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/webview.h>

#include "harness/GuiTest.h"
#include "support/TempDir.h"
#include "wizard/html/KxPageBridge.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/script/KxScriptModelBase.h"

namespace {

using namespace kx;
using namespace kx::KxScript;

// One object of each member kind: a value (count), an acting member (act),
// a method (twice), a callable collection (items), a failing member, and a
// handler slot (onping) with a member that fires it (pingNow).
class Sample final : public CKxScriptModelBase {
public:
    explicit Sample(CKxObjectModelFactory& factory) : CKxScriptModelBase(factory) {}
    // In the fixture the bridge is declared after the sample, so this release happens when the
    // bridge is already destroyed.
    ~Sample() override
    {
        if (handler)
            handler->Release();
    }

    SCRIPTMEMBERTABLE GetDispatchTable() const override { return {kMembers, CountMembers(kMembers)}; }

    HRESULT getCount(DISPPARAMS*, VARIANT* result) { return ReturnLong(result, count); }
    HRESULT setCount(DISPPARAMS* params, VARIANT*) { return NumberArg(Argument(params, 0), count); }
    // The counter lets a test tell a call from a mere read of the member.
    HRESULT act(DISPPARAMS*, VARIANT* result)
    {
        ++acted;
        return ReturnBool(result, true);
    }
    HRESULT twice(DISPPARAMS* params, VARIANT* result)
    {
        double value = 0;
        const HRESULT hr = NumberArg(Argument(params, 0), value);
        return FAILED(hr) ? hr : ReturnDouble(result, 2 * value);
    }
    // Returns the object itself, so a page can chain from the result. With one argument it stores
    // that as count first: items(7).count reads 7, and a later items.count, which passes nothing,
    // still reads 7.
    HRESULT items(DISPPARAMS* params, VARIANT* result)
    {
        if (ArgumentCount(params) == 1)
            if (const HRESULT hr = NumberArg(Argument(params, 0), count); FAILED(hr))
                return hr;
        return ReturnDispatch(result, this);
    }
    // The failure code reaches the page as a thrown Error whose number is this HRESULT.
    HRESULT fail(DISPPARAMS*, VARIANT*) { return DISP_E_BADINDEX; }
    HRESULT getHandler(DISPPARAMS*, VARIANT* result) { return ReturnDispatch(result, handler); }
    HRESULT setHandler(DISPPARAMS* params, VARIANT*)
    {
        IDispatch* object = nullptr;
        if (const HRESULT hr = ExactDispatch(Argument(params, 0), object); FAILED(hr))
            return hr;
        // The new handler gains its reference before the old one loses its own, so setting the
        // same object again cannot destroy it in between.
        if (object)
            object->AddRef();
        if (handler)
            handler->Release();
        handler = object;
        return S_OK;
    }
    // Fires the handler with no arguments through its default member, id 0, and fails when none is
    // set. Its success says that the handler accepted the call, not that the page's function has
    // run: during a page's call that happens later.
    HRESULT pingNow(DISPPARAMS*, VARIANT* result)
    {
        DISPPARAMS none{};
        VARIANT ignored;
        const HRESULT hr =
            handler ? handler->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, &ignored, nullptr, nullptr) : E_FAIL;
        VariantClear(&ignored);
        return FAILED(hr) ? hr : ReturnBool(result, true);
    }

    std::int32_t count = 0;
    int acted = 0;
    IDispatch* handler = nullptr;

private:
    static const SCRIPTMEMBER kMembers[];
};

// Members without a setter have a null there. kActs marks members that do something when invoked:
// reading x.act gives the page a function and leaves acted at 0, while count is fetched by the
// read itself.
constexpr SCRIPTMEMBER Sample::kMembers[] = {
    {"count", 1, nullptr, VT_I4, Handler<&Sample::getCount>, Handler<&Sample::setCount>, 0},
    {"act", 2, nullptr, VT_BOOL, Handler<&Sample::act>, nullptr, 0, kActs},
    {"twice", 3, "\x05", VT_R8, Handler<&Sample::twice>, nullptr, 0},
    {"items", 4, "\x83", VT_DISPATCH, Handler<&Sample::items>, nullptr, 0},
    {"fail", 5, nullptr, VT_BOOL, Handler<&Sample::fail>, nullptr, 0, kActs},
    {"onping", 6, nullptr, VT_DISPATCH, Handler<&Sample::getHandler>, Handler<&Sample::setHandler>, 0},
    {"pingNow", 7, nullptr, VT_BOOL, Handler<&Sample::pingNow>, nullptr, 0, kActs},
    kEndOfMembers,
};

// The wizard window's part: scripts through the view, waiting for each;
// posted tasks on the application's next turn.
class ViewRunner : public IPageScriptRunner {
public:
    // Makes an asynchronous evaluation look synchronous by running the event loop until the
    // callback reports. It cannot be used while the page waits for a bridge answer, since the
    // script would stay queued behind that very call; such work goes through Post.
    std::string RunScript(const std::string& script) override
    {
        // The callback writes here through a raw pointer, so this frame has to last until done is
        // set.
        struct Evaluation {
            bool done = false;
            std::string text;
        } evaluation;
        webkit_web_view_evaluate_javascript(
            native, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer data) {
                auto* evaluation = static_cast<Evaluation*>(data);
                // A script that fails gives no value, and the text stays empty. A value that does
                // come back is owned here and has to be released.
                if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
                    gchar* text = jsc_value_to_string(value);
                    evaluation->text = text ? text : "";
                    g_free(text);
                    g_object_unref(value);
                }
                // Set after the text is stored and also when the script failed, so a failure ends
                // the wait too.
                evaluation->done = true;
            },
            &evaluation);
        ++scripts;
        EXPECT_TRUE(kxtest::WaitFor([&] { return evaluation.done; })) << script;
        return evaluation.text;
    }
    // The task runs on a later turn of the event loop, after the current prompt has been answered.
    // The count lets a test see that a handler took this way.
    void Post(std::function<void()> task) override
    {
        ++posted;
        wxTheApp->CallAfter(std::move(task));
    }

    WebKitWebView* native = nullptr;
    int scripts = 0;
    int posted = 0;
};

// Answers bridge prompts inside the signal, so the page's window.prompt returns the reply
// synchronously. Returning FALSE leaves every other dialog, including prompts without the prefix,
// to the view's default handling.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
{
    auto& bridge = *static_cast<CKxPageBridge*>(data);
    const std::string message = webkit_script_dialog_get_message(dialog);
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT ||
        message.rfind(kPageBridgePrefix, 0) != 0)
        return FALSE;
    const std::string reply = bridge.Answer(std::string_view(message).substr(kPageBridgePrefix.size()));
    webkit_script_dialog_prompt_set_text(dialog, reply.c_str());
    return TRUE;
}

class PageBridgeView : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "bridge", wxDefaultPosition, wxSize(600, 400));
        view = wxWebView::New(frame, wxID_ANY);
        ASSERT_TRUE(view);
        runner.native = WEBKIT_WEB_VIEW(view->GetNativeBackend());
        g_signal_connect(runner.native, "script-dialog", G_CALLBACK(OnScriptDialog), &bridge);
        frame->Show();
        ASSERT_TRUE(kxtest::WaitFor([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // Destroy only schedules the frame's deletion, so the view may outlive this fixture and
        // its bridge. Without the disconnect, a late dialog would call into a destroyed bridge.
        g_signal_handlers_disconnect_by_data(runner.native, &bridge);
        frame->Destroy();
    }

    // Loads a page with this load's script; true once its title starts
    // with "done".
    bool Load(const std::string& body)
    {
        // Starts the new page in the bridge before its script is requested, so the script injected
        // below belongs to this load.
        bridge.BeginPage();
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(runner.native);
        // Scripts stay with the view across loads, so the previous page's would otherwise be
        // injected again beside the new one.
        webkit_user_content_manager_remove_all_scripts(content);
        // Injection at document start puts window.external in place before the page's own script,
        // which uses it at once.
        WebKitUserScript* script =
            webkit_user_script_new(bridge.InjectedScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        // The content manager keeps its own reference, so the one from creation is given up.
        webkit_user_script_unref(script);
        const std::filesystem::path page = dir.path() / ("page" + std::to_string(++pages) + ".html");
        std::ofstream(page) << "<html><head><script>" << body << "</script></head><body></body></html>";
        view->LoadURL(wxString::FromUTF8("file://" + page.string()));
        // The title is the page's only report. A script that throws before setting it makes this
        // time out, and Load returns false.
        return kxtest::WaitFor([&] { return view->GetCurrentTitle().StartsWith("done"); });
    }
    std::string Title() const { return view->GetCurrentTitle().ToStdString(wxConvUTF8); }

    kxtest::TempDir dir;
    CKxObjectModelFactory factory;
    Sample sample{factory};
    ViewRunner runner;
    // Declared after the sample and the runner it is given, so it is built after them and
    // destroyed before them.
    CKxPageBridge bridge{&sample, runner};
    wxFrame* frame = nullptr;
    wxWebView* view = nullptr;
    int pages = 0;
};

TEST_F(PageBridgeView, APageReachesEveryKindOfMember)
{
    // The page gathers its results in order: count reads 0, then 5 once set; twice(2.5) gives 5;
    // items(7) leaves count at 7. The caught errors carry DISP_E_BADINDEX and DISP_E_UNKNOWNNAME
    // as signed numbers. An unknown name throws when read, yet the in operator just answers false
    // for it.
    ASSERT_TRUE(Load(R"(
        var x = window.external, r = [];
        r.push(typeof x.act, x.count);
        x.count = 5;
        r.push(x.count, x.twice(2.5), typeof x.items, x.items(7).count, x.items.count, x.act());
        try { x.fail(); } catch (e) { r.push(e instanceof Error, e.number, e.description); }
        try { x.nosuch; } catch (e) { r.push(e.number); }
        function ping(a) { document.title = "pinged " + a; }
        x.onping = ping;
        r.push(x.onping === ping, "count" in x, "nosuch" in x);
        document.title = "done|" + r.join("|");
        )"))
        << Title();
    EXPECT_EQ(Title(), "done|function|0|5|5|function|7|7|true|true|-2147352565|Index out of range|-2147352570|"
                       "true|true|false");
    EXPECT_EQ(sample.acted, 1) << "read without a call, act did nothing";
    EXPECT_EQ(sample.count, 7);

    // The program fires the page's handler in the page.
    ASSERT_NE(sample.handler, nullptr);
    VARIANT argument;
    argument.vt = VT_I4;
    argument.lVal = 3;
    DISPPARAMS params{&argument, nullptr, 1, 0};
    VARIANT result;
    EXPECT_EQ(sample.handler->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    // The new title arrives with later events, so it is waited for even though Invoke has already
    // returned. The argument 3 shows up in it.
    EXPECT_TRUE(kxtest::WaitFor([&] { return Title() == "pinged 3"; })) << Title();
}

// A handler fired while the page waits for its call runs after the call
// returned; run inside it, it would never end.
TEST_F(PageBridgeView, AHandlerFiredDuringACallRunsAfterIt)
{
    // The handler sets the title, so the load finishes only once it has run, and the order it
    // reports shows which came first.
    ASSERT_TRUE(Load(R"(
        var order = [];
        window.external.onping = function () { order.push("handler"); document.title = "done|" + order.join(); };
        window.external.pingNow();
        order.push("after the call");
        )"));
    EXPECT_EQ(Title(), "done|after the call,handler");
    EXPECT_EQ(runner.posted, 1);
}

// The page's own prompt, without the token its script keeps hidden, does
// nothing; neither does anything from the page before.
TEST_F(PageBridgeView, ForgedMessagesChangeNothing)
{
    // The first message has no token and gets the number of E_ACCESSDENIED; the second carries an
    // invented token and gets ok false. The last read goes through the real window.external, which
    // still works after both.
    ASSERT_TRUE(Load(R"(
        var reply = prompt("\u0001kx:" + JSON.stringify({op: "set", handle: 0, name: "count", value: 99}), "");
        var forged = prompt("\u0001kx:" + JSON.stringify({token: "0123456789abcdef0123456789abcdef", op: "call",
                                                        handle: 0, name: "act", args: []}), "");
        document.title = "done|" + JSON.parse(reply).number + "|" + JSON.parse(forged).ok + "|" + window.external.count;
        )"));
    EXPECT_EQ(Title(), "done|-2147024891|false|0");
    // Checked on the object itself as well, so the result does not rest on what the page was told.
    EXPECT_EQ(sample.count, 0);
    EXPECT_EQ(sample.acted, 0);
}

} // namespace
