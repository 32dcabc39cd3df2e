// What the wizard window's page bridge stands on, tried on the web view the
// program uses (WebKitGTK behind wxWebView) under the test X server:
// - a script added for the top frame at document start is there before the
//   page's own scripts run, and a frame inside the page does not get it;
// - a handler of the view's script dialogs answers a prompt that carries a
//   bridge message at once, so a page's call into the program returns its
//   answer synchronously, and it sees alerts and confirms too;
// - a script the program starts in the page while a page's call waits for
//   its answer runs only after the answer went out: waiting for its result
//   inside the answer would never end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>
#include <wx/frame.h>
#include <wx/webview.h>

#include "harness/GuiTest.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kBridgeMark = "\x01kx:";

// Defines the page's window.external before any page script runs: a call
// goes out as a prompt and comes back as its answer.
constexpr const char* kBridgeScript = R"JS(
window.external = {
  call: function (text) { return window.prompt("\u0001kx:" + text, ""); }
};
)JS";

// The dialogs the page opened, and what answered them.
struct DialogLog {
    std::vector<std::string> prompts, alerts, confirms;
    // Called while a bridge prompt is being answered; the answer is what it
    // returns.
    std::function<std::string(const std::string&)> answer = [](const std::string& text) { return "re:" + text; };
};

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
{
    auto& log = *static_cast<DialogLog*>(data);
    const std::string message = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        if (message.rfind(kBridgeMark, 0) != 0)
            return FALSE;
        log.prompts.push_back(message.substr(std::char_traits<char>::length(kBridgeMark)));
        webkit_script_dialog_prompt_set_text(dialog, log.answer(log.prompts.back()).c_str());
        return TRUE;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        log.alerts.push_back(message);
        return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        log.confirms.push_back(message);
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return TRUE;
    default:
        return FALSE;
    }
}

class PageBridgeSpike : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "bridge", wxDefaultPosition, wxSize(600, 400));
        view = wxWebView::New(frame, wxID_ANY);
        ASSERT_TRUE(view);
        native = WEBKIT_WEB_VIEW(view->GetNativeBackend());
        ASSERT_TRUE(native);
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(native);
        WebKitUserScript* script =
            webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        // Connected after the view's own handler, ahead of the default one.
        g_signal_connect(native, "script-dialog", G_CALLBACK(OnScriptDialog), &log);
        frame->Show();
        ASSERT_TRUE(kxtest::WaitFor([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override { frame->Destroy(); }

    // Writes a page and loads it; true once it set its title to its result.
    bool Load(const std::string& name, const std::string& html)
    {
        const std::filesystem::path page = dir.path() / name;
        std::ofstream(page) << html;
        view->LoadURL(wxString::FromUTF8("file://" + page.string()));
        return kxtest::WaitFor([&] { return view->GetCurrentTitle().StartsWith("done"); });
    }
    std::string Title() const { return view->GetCurrentTitle().ToStdString(wxConvUTF8); }

    kxtest::TempDir dir;
    wxFrame* frame = nullptr;
    wxWebView* view = nullptr;
    WebKitWebView* native = nullptr;
    DialogLog log;
};

TEST_F(PageBridgeSpike, TheBridgeIsThereBeforeThePageAndAnswersAtOnce)
{
    ASSERT_TRUE(Load("page.html", R"(<html><head><script>
        var kind = typeof window.external.call;
        var answer = window.external.call("numberOfParts");
        document.title = "done|" + kind + "|" + answer;
        </script></head><body></body></html>)"));
    EXPECT_EQ(Title(), "done|function|re:numberOfParts");
    EXPECT_EQ(log.prompts, std::vector<std::string>{"numberOfParts"});
}

TEST_F(PageBridgeSpike, AFrameInsideThePageGetsNoBridge)
{
    // Pages from files are of no common origin: the frame tells by message.
    std::ofstream(dir.path() / "inner.html") << "<html><body><script>parent.postMessage("
                                                "typeof (window.external && window.external.call), '*');"
                                                "</script></body></html>";
    ASSERT_TRUE(Load("outer.html", R"(<html><head><script>
        window.addEventListener("message", function (e) { document.title = "done|" + e.data; });
        </script></head><body><iframe src="inner.html"></iframe></body></html>)"));
    EXPECT_EQ(Title(), "done|undefined");
    EXPECT_TRUE(log.prompts.empty());
}

TEST_F(PageBridgeSpike, AlertsConfirmsAndOtherPromptsReachTheHandler)
{
    ASSERT_TRUE(Load("dialogs.html", R"(<html><head><script>
        alert("x");
        var yes = confirm("sure?");
        document.title = "done|" + yes;
        </script></head><body></body></html>)"));
    EXPECT_EQ(Title(), "done|false");
    EXPECT_EQ(log.alerts, std::vector<std::string>{"x"});
    EXPECT_EQ(log.confirms, std::vector<std::string>{"sure?"});
}

// A thousand calls one after the other: the time of one round trip, told on
// the test's output (a figure, not a limit).
TEST_F(PageBridgeSpike, ARoundTripIsShort)
{
    ASSERT_TRUE(Load("trips.html", R"(<html><head><script>
        var start = performance.now(), last = "";
        for (var i = 0; i < 1000; ++i) last = window.external.call("v" + i);
        document.title = "done|" + last + "|" + ((performance.now() - start) / 1000).toFixed(3);
        </script></head><body></body></html>)"));
    EXPECT_EQ(Title().rfind("done|re:v999|", 0), 0u) << Title();
    std::cout << "[ figure   ] one bridge round trip: " << Title().substr(Title().rfind('|') + 1) << " ms\n";
}

// The page's call waits in the web process for its answer; a script the
// program sends meanwhile is queued behind it. A synchronous wait for that
// script's result inside the answer would wait for itself.
TEST_F(PageBridgeSpike, AScriptSentWhileACallWaitsRunsAfterTheAnswer)
{
    bool finished = false;
    std::string during;
    log.answer = [&](const std::string&) {
        webkit_web_view_evaluate_javascript(
            native, "document.title", -1, nullptr, nullptr, nullptr,
            [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &finished);
        // Half a second of events while the page still waits.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        kxtest::WaitFor([&] { return std::chrono::steady_clock::now() > until; });
        during = finished ? "ran" : "waiting";
        return std::string("answered");
    };
    ASSERT_TRUE(Load("nested.html", R"(<html><head><script>
        document.title = "done|" + window.external.call("x");
        </script></head><body></body></html>)"));
    EXPECT_EQ(during, "waiting");
    EXPECT_TRUE(kxtest::WaitFor([&] { return finished; })) << "it runs once the answer went out";
    EXPECT_EQ(Title(), "done|answered");
}

} // namespace
