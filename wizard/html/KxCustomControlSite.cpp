/*
 * Ties a WebKitGTK view to the wizard dialog. Signal handlers drop the context menu and certain
 * keys, take over the page's alerts and confirms, and report load progress to the dialog, which
 * calls SetPageScripts for the document about to load. A bridge prompt goes through OnScriptDialog
 * to the dialog, and the answer returns as the prompt's text. RunScript makes WebKit's
 * asynchronous evaluation a blocking call by running the main loop until the callback reports.
 */
#include "wizard/html/KxCustomControlSite.h"

#include <memory>

#include <gdk/gdkkeysyms.h>
#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "wizard/html/KxHtmlWizardDlg.h"

namespace kx::KxScript {

namespace {

// Every frame's own: Backspace outside an editable field does nothing, so
// it never leaves the page; in a field it deletes as usual. Registered
// first, in the capture phase, before any page script can stop it.
constexpr const char* kBackspaceScript = R"JS(
window.addEventListener("keydown", function (event) {
  if (event.key !== "Backspace") return;
  var target = event.target;
  var editable = target && (target.isContentEditable ||
    (target.tagName === "TEXTAREA" && !target.readOnly) ||
    (target.tagName === "INPUT" && !target.readOnly &&
     /^(text|search|url|tel|email|password|number|date|time|datetime-local|month|week)$/i.test(target.type || "text")));
  if (!editable) event.preventDefault();
}, true);
)JS";

constexpr const char* kWizardCaption = "Korvantix Wizard";

WebKitWebView* Native(wxWebView& view)
{
    return WEBKIT_WEB_VIEW(view.GetNativeBackend());
}

void AddScript(WebKitUserContentManager* content, const std::string& text, WebKitUserContentInjectedFrames frames)
{
    // The two null lists set no limit on addresses, so a script meant for certain pages has to
    // test the address itself, as the dialog's page guard does.
    WebKitUserScript* script = webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                      nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The manager holds its own reference; this drops the one from creation.
    webkit_user_script_unref(script);
}

// A page's alert or confirm: always an error box with OK and the wizard's
// caption, whatever the page asked for.
void ShowPageMessage(const char* text)
{
    const std::string& caption = LoadStr(248);
    ShowMessage(text ? text : "", caption.empty() ? kWizardCaption : caption, kMsgOk | kMsgIconError);
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    return TRUE;
}

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer)
{
    // Shift or Caps Lock can make the key value upper case: Ctrl+Shift+P arrives as GDK_KEY_P and
    // is dropped like Ctrl+P.
    const guint key = gdk_keyval_to_lower(event->keyval);
    if (key == GDK_KEY_F5)
        return TRUE;
    const bool control = (event->state & GDK_CONTROL_MASK) != 0;
    return control && (key == GDK_KEY_o || key == GDK_KEY_p || key == GDK_KEY_n);
}

gboolean OnLoadChanged(WebKitWebView* native, WebKitLoadEvent event, gpointer data)
{
    auto* dialog = static_cast<CKxHtmlWizardDlg*>(data);
    // A redirect counts as a new start, so the bridge's page and the scripts are renewed for it
    // too.
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
        dialog->OnPageStarts();
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        // A null address becomes empty, which is no file: address, so the dialog ends the bridge
        // for that page.
        const gchar* uri = webkit_web_view_get_uri(native);
        dialog->OnPageCommitted(uri ? uri : "");
    }
    return FALSE;
}

// The bridge's prompts are answered at once, while the page waits.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
{
    auto& wizard = *static_cast<CKxHtmlWizardDlg*>(data);
    const char* text = webkit_script_dialog_get_message(dialog);
    const std::string message = text ? text : "";
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        ShowPageMessage(text);
        return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        ShowPageMessage(text);
        // TRUE below only marks the dialog as handled; the page's answer is set here.
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return TRUE;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
        // A prompt without the bridge's prefix is left to the default handling.
        if (message.rfind(kPageBridgePrefix, 0) != 0)
            return FALSE;
        const std::string answer = wizard.AnswerPagePrompt(std::string_view(message).substr(kPageBridgePrefix.size()));
        webkit_script_dialog_prompt_set_text(dialog, answer.c_str());
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// One evaluation's outcome, shared with its callback, which may come after
// the caller has gone (the view's end cancels it).
struct Evaluation {
    bool done = false;
    bool ok = false;
    std::string value;
};

void OnEvaluated(GObject* source, GAsyncResult* outcome, gpointer data)
{
    // Takes over the heap copy made in RunScript, so it is freed on success and failure alike.
    std::unique_ptr<std::shared_ptr<Evaluation>> held(static_cast<std::shared_ptr<Evaluation>*>(data));
    Evaluation& evaluation = **held;
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), outcome, &error)) {
        // Undefined leaves value empty yet counts as success, while null comes out as the text
        // "null".
        if (!jsc_value_is_undefined(value)) {
            gchar* text = jsc_value_to_string(value);
            evaluation.value = text ? text : "";
            g_free(text);
        }
        evaluation.ok = true;
        g_object_unref(value);
    } else {
        evaluation.value = error && error->message ? error->message : "";
        g_clear_error(&error);
    }
    // Set on failure too, or RunScript's loop would never end.
    evaluation.done = true;
}

} // namespace

CKxCustomControlSite::CKxCustomControlSite(CKxHtmlWizardDlg& dialog, wxWebView& view) : dialog_(dialog), view_(view)
{
    WebKitWebView* native = Native(view_);
    g_signal_connect(native, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(native, "key-press-event", G_CALLBACK(OnKeyPress), this);
    // Connected after the view's own handlers, ahead of the default ones.
    g_signal_connect(native, "script-dialog", G_CALLBACK(OnScriptDialog), &dialog_);
    g_signal_connect(native, "load-changed", G_CALLBACK(OnLoadChanged), &dialog_);
    SetPageScripts(std::string());
}

CKxCustomControlSite::~CKxCustomControlSite()
{
    // The view must still exist here, so the dialog resets this object before it deletes the
    // window.
    WebKitWebView* native = Native(view_);
    g_signal_handlers_disconnect_by_data(native, this);
    g_signal_handlers_disconnect_by_data(native, &dialog_);
}

void CKxCustomControlSite::SetPageScripts(const std::string& bridgeScript)
{
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(Native(view_));
    // Without this, the bridge scripts of earlier loads would pile up and run again in each new
    // page.
    webkit_user_content_manager_remove_all_scripts(content);
    AddScript(content, kBackspaceScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    if (!bridgeScript.empty())
        AddScript(content, bridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
}

bool CKxCustomControlSite::RunScript(const std::string& script, std::string* result)
{
    auto evaluation = std::make_shared<Evaluation>();
    // The null world name selects the page's own script world, where PageFunctionCall finds the
    // page's functions on window. OnEvaluated owns the new shared_ptr.
    webkit_web_view_evaluate_javascript(Native(view_), script.c_str(), -1, nullptr, nullptr, nullptr, OnEvaluated,
                                        new std::shared_ptr<Evaluation>(evaluation));
    // Handled events can start another RunScript, whose loop must end before this one goes on, or
    // destroy the window and with it this object. Code after the loop must therefore use locals
    // only, not members.
    while (!evaluation->done)
        g_main_context_iteration(nullptr, TRUE);
    if (result)
        *result = evaluation->value;
    return evaluation->ok;
}

std::string CKxCustomControlSite::CurrentAddress() const
{
    const gchar* uri = webkit_web_view_get_uri(Native(view_));
    // Empty when the view has no address, which the dialog's page check refuses.
    return uri ? uri : "";
}

} // namespace kx::KxScript
