#include "wizard/html/KxHtmlWizardDlg.h"

#include <filesystem>
#include <system_error>

#include <glib.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/webview.h>
#include <wx/xrc/xmlres.h>

#include "common/Json.h"
#include "common/MessageTarget.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/wx/KXDialog.h"
#include "common/wx/WxUserInterface.h"
#include "kernel/KxKernelApp.h"
#include "wizard/html/KxCustomControlSite.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/script/KxScriptEnabler.h"
#include "wizard/script/KxScriptEngine.h"
#include "wizard/script/KxScriptModel.h"

namespace kx::KxScript {

namespace {

constexpr std::uint32_t kCommandCancel = 2;
// Asks the main window to hook the mouse wheel again; it may ignore it.
constexpr std::uint32_t kWheelHookMessage = WM_APP + 10;

// The local file a page value or an address names; empty for anything else.
std::filesystem::path LocalFile(const std::string& page)
{
    if (page.rfind("file:", 0) == 0) {
        gchar* name = g_filename_from_uri(page.c_str(), nullptr, nullptr);
        if (!name)
            return {};
        std::filesystem::path path(name);
        g_free(name);
        return path;
    }
    if (!page.empty() && page[0] == '/')
        return std::filesystem::path(page);
    return {};
}

std::filesystem::path Canonical(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path result = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : result;
}

// Whether file lies in folder or below it.
bool IsUnder(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    auto at = file.begin();
    for (auto part = folder.begin(); part != folder.end() && !part->empty(); ++part, ++at)
        if (at == file.end() || *at != *part)
            return false;
    return at != file.end();
}

} // namespace

CKxHtmlWizardDlg::CKxHtmlWizardDlg(CKxHtmlWizardNavigator& navigator, CKxObjectModelFactory& factory)
    : navigator_(navigator), factory_(factory)
{
}

CKxHtmlWizardDlg::~CKxHtmlWizardDlg()
{
    *alive_ = false;
    site_.reset();
    if (window_) {
        wxDialog* window = window_;
        window_ = nullptr;
        // At once: the window's code leaves with the kernel.
        delete window;
    }
}

bool CKxHtmlWizardDlg::Create(wxWindow* owner)
{
    auto* window = new CKXDialog();
    if (!window->Create(kTemplateName, owner)) {
        delete window;
        return false;
    }
    wxWebView* view = wxWebView::New(window, XRCID("IDC_BROWSER"));
    if (!view || !wxXmlResource::Get()->AttachUnknownControl("IDC_BROWSER", view, window)) {
        delete window;
        return false;
    }
    window_ = window;
    view_ = view;
    back_ = XRCCTRL(*window, "IDC_WIZARD_BACK", wxButton);
    next_ = XRCCTRL(*window, "IDC_WIZARD_NEXT", wxButton);
    ok_ = XRCCTRL(*window, "wxID_OK", wxButton);
    if (CKxScriptModel* root = factory_.GetPageRoot())
        bridge_ = std::make_unique<CKxPageBridge>(factory_.Dispatch(root), *this);
    site_ = std::make_unique<CKxCustomControlSite>(*this, *view);

    // The parent may take the window with it: from then on there is none.
    window->Bind(wxEVT_DESTROY, [this, window](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == window && window_ == window) {
            site_.reset();
            window_ = nullptr;
            view_ = nullptr;
        }
    });
    window->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); }, XRCID("IDC_WIZARD_NEXT"));
    window->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBack(); }, XRCID("IDC_WIZARD_BACK"));
    window->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, wxID_HELP);
    window->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    window->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    // Without a close box only the window system closes it (Alt+F4).
    window->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { SendMessage(WM_CLOSE, 0, 0); });
    window->Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        OnShowWindow(event.IsShown());
    });
    view->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent&) { OnNavigateComplete(); });
    view->Bind(wxEVT_WEBVIEW_TITLE_CHANGED, [this](wxWebViewEvent&) { OnNavigateComplete(); });
    view->Bind(wxEVT_WEBVIEW_ERROR, [this](wxWebViewEvent& event) {
        // A load the wizard itself replaced by the next one is no error.
        if (event.GetInt() != wxWEBVIEW_NAV_ERR_USER_CANCELLED)
            OnNavigateError();
    });

    // At the left edge, a quarter of the screen down, above the others.
    window->Move(0, wxSystemSettings::GetMetric(wxSYS_SCREEN_Y) / 4);
    UpdateButtons(0, 0, kNextDisabled);
    if (IMessageTarget* main = factory_.GetMainWindow())
        main->PostMessage(kWheelHookMessage, 0, 0);
    window->Show();
    window->Raise();
    return true;
}

std::vector<std::filesystem::path> CKxHtmlWizardDlg::AllowedFolders() const
{
    std::vector<std::filesystem::path> folders;
    if (!wizardFolder_.empty())
        folders.push_back(std::filesystem::path(wizardFolder_));
    for (int i = 0; i < navigator_.GetPageCount(); ++i) {
        const std::filesystem::path listed = LocalFile(*navigator_.GetPage(i));
        if (!listed.empty())
            folders.push_back(listed.parent_path());
    }
    // As written and as the file system resolves them.
    const std::size_t written = folders.size();
    for (std::size_t i = 0; i < written; ++i) {
        folders[i] = folders[i].lexically_normal();
        folders.push_back(Canonical(folders[i]));
    }
    return folders;
}

bool CKxHtmlWizardDlg::IsAllowedPage(const std::string& uri) const
{
    if (uri.rfind("file:", 0) != 0)
        return false;
    const std::filesystem::path file = LocalFile(uri);
    if (file.empty())
        return false;
    const std::filesystem::path page = Canonical(file);
    for (const std::filesystem::path& folder : AllowedFolders())
        if (IsUnder(page, Canonical(folder)))
            return true;
    return false;
}

std::string CKxHtmlWizardDlg::PageGuard() const
{
    std::string folders;
    for (const std::filesystem::path& folder : AllowedFolders()) {
        std::string text = folder.string();
        if (text.empty() || text.back() != '/')
            text += '/';
        folders += (folders.empty() ? "" : ",") + WriteJson(JsonValue::String(text));
    }
    return "(function (folders) {\n"
           "  if (location.protocol !== 'file:') return false;\n"
           "  var path = decodeURIComponent(location.pathname);\n"
           "  for (var i = 0; i < folders.length; ++i)\n"
           "    if (path.indexOf(folders[i]) === 0) return true;\n"
           "  return false;\n"
           "})([" + folders + "])";
}

// ------------------------------------------------------------ messages

std::int64_t CKxHtmlWizardDlg::SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t)
{
    if (message == WM_CLOSE)
        OnClose();
    else if (message == WM_COMMAND && wParam == kCommandCancel)
        OnCancel();
    return 0;
}

void CKxHtmlWizardDlg::PostMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    Post([this, message, wParam, lParam] { SendMessage(message, wParam, lParam); });
}

// ------------------------------------------------------------- dialog

IHtmlWizardBrowser* CKxHtmlWizardDlg::Browser()
{
    return view_ ? this : nullptr;
}

void CKxHtmlWizardDlg::UpdateButtons(int index, int count, int nextState)
{
    onLastPage_ = false;
    beforeFirstPage_ = false;
    if (!window_)
        return;
    if (count <= 0) {
        back_->Disable();
        next_->Disable();
        ok_->Show();
        window_->Layout();
        return;
    }
    back_->Enable(index > 0);
    if (index >= count - 1) {
        next_->SetLabel("Finish");
        onLastPage_ = true;
    } else if (index < 0) {
        next_->SetLabel("Start");
        beforeFirstPage_ = true;
        next_->Enable();
        ok_->Hide();
        window_->Layout();
        return;
    } else {
        next_->SetLabel("Next >");
    }
    if (nextState == kNextEnabled)
        next_->Enable();
    else if (nextState == kNextDisabled)
        next_->Disable();
    ok_->Hide();
    window_->Layout();
}

void CKxHtmlWizardDlg::SetCaption(const std::string& text)
{
    if (window_)
        window_->SetTitle(wxString::FromUTF8(text));
}

bool CKxHtmlWizardDlg::IsVisible() const
{
    return window_ && window_->IsShown();
}

bool CKxHtmlWizardDlg::Show()
{
    if (!window_)
        return false;
    const bool was = window_->IsShown();
    window_->Show();
    window_->Raise();
    return was;
}

void CKxHtmlWizardDlg::ShowHelpTopic(int topic)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(window_, topic);
}

// ------------------------------------------------------------ browser

bool CKxHtmlWizardDlg::Navigate(const std::string& url)
{
    if (!view_)
        return false;
    std::string address = url;
    if (!url.empty() && url[0] == '/') {
        gchar* uri = g_filename_to_uri(url.c_str(), nullptr, nullptr);
        if (!uri)
            return false;
        address = uri;
        g_free(uri);
    }
    RunWhenPageIsFree([this, address] {
        if (view_)
            view_->LoadURL(wxString::FromUTF8(address));
    });
    return true;
}

std::string CKxHtmlWizardDlg::Title()
{
    return view_ ? view_->GetCurrentTitle().ToStdString(wxConvUTF8) : std::string();
}

namespace {

// Calls the page's function of that name when it has one; the result tells
// how it went, then (after a failure) what went wrong and where.
std::string PageFunctionCall(const std::string& name)
{
    return "(function () {\n"
           "  var f = window['" + name + "'];\n"
           "  if (typeof f !== 'function') return 'missing';\n"
           "  return " + GuardedPageCall("f()") + ";\n"
           "})()";
}

} // namespace

// While the page waits for the answer to its own call the function runs
// after it, and a failure is shown then.
IHtmlWizardBrowser::CallResult CKxHtmlWizardDlg::RunPageFunction(const std::string& name, std::string& errorLine)
{
    if (!view_)
        return CallResult::NotFound;
    if (bridge_ && bridge_->IsAnswering()) {
        Post([this, name] {
            std::string error;
            if (CallPageFunction(name, error) == CallResult::Failed)
                ShowScriptError(error);
        });
        return CallResult::Ran;
    }
    return CallPageFunction(name, errorLine);
}

IHtmlWizardBrowser::CallResult CKxHtmlWizardDlg::CallPageFunction(const std::string& name, std::string& errorLine)
{
    if (!site_)
        return CallResult::NotFound;
    std::string result;
    if (!RunPageScript(PageFunctionCall(name), &result)) {
        errorLine = name + ": " + result;
        return CallResult::Failed;
    }
    if (result == "ran")
        return CallResult::Ran;
    if (PageCallFailed(result, errorLine)) {
        errorLine = name + ": " + errorLine;
        return CallResult::Failed;
    }
    return CallResult::NotFound;
}

void CKxHtmlWizardDlg::Copy()
{
    if (view_)
        view_->Copy();
}

void CKxHtmlWizardDlg::Cut()
{
    if (view_)
        view_->Cut();
}

void CKxHtmlWizardDlg::Paste()
{
    if (view_)
        view_->Paste();
}

// -------------------------------------------------------------- events

void CKxHtmlWizardDlg::OnNext()
{
    if (onLastPage_) {
        navigator_.OnFinish();
        SendMessage(WM_CLOSE, 0, 0);
    } else if (beforeFirstPage_) {
        navigator_.OnStart();
    } else {
        navigator_.OnNext();
    }
}

void CKxHtmlWizardDlg::OnBack()
{
    navigator_.OnPrevious();
}

void CKxHtmlWizardDlg::OnHelp()
{
    navigator_.OnHelp();
}

// The close events; then, as for the window system's close of a dialog,
// Cancel, which raises nothing more now that the wizard is closed.
void CKxHtmlWizardDlg::OnClose()
{
    navigator_.OnClose();
    closed_ = true;
    OnCancel();
}

void CKxHtmlWizardDlg::OnOK()
{
    if (!closed_)
        navigator_.OnClose();
    End();
}

void CKxHtmlWizardDlg::OnCancel()
{
    if (!closed_)
        navigator_.OnCancel();
    End();
}

void CKxHtmlWizardDlg::End()
{
    if (window_)
        window_->Hide();
}

void CKxHtmlWizardDlg::OnShowWindow(bool shown)
{
    if (shown)
        closed_ = false;
}

void CKxHtmlWizardDlg::OnNavigateComplete()
{
    navigator_.UpdateCaption();
}

void CKxHtmlWizardDlg::OnNavigateError()
{
    const std::string* page = navigator_.GetPage(navigator_.GetCurrentPage());
    ShowMessage(FormatText(LoadStr(489), {page ? *page : std::string()}), LoadStr(248), kMsgOk | kMsgIconError);
    PostMessage(WM_COMMAND, kCommandCancel, 0);
}

// -------------------------------------------------------- page bridge

// Every load of the top frame gets a new token and the page script, which
// makes window.external only on a page that may have it (the view tells
// the new address only once the load has committed). Once it has, a page
// that may not have the bridge gets every message refused.
void CKxHtmlWizardDlg::OnPageStarts()
{
    if (!site_ || !bridge_)
        return;
    bridge_->BeginPage();
    site_->SetPageScripts("if (" + PageGuard() + ") {\n" + bridge_->InjectedScript() + "}\n");
}

void CKxHtmlWizardDlg::OnPageCommitted(const std::string& uri)
{
    if (!site_ || !bridge_ || IsAllowedPage(uri))
        return;
    bridge_->EndPage();
    site_->SetPageScripts(std::string());
}

std::string CKxHtmlWizardDlg::AnswerPagePrompt(std::string_view message)
{
    if (!bridge_ || !site_ || !IsAllowedPage(site_->CurrentAddress()))
        return std::string();
    // A member that asks for the objects' shutdown (exit) waits until the
    // answer has been made.
    ScriptCallScope call(&factory_);
    return bridge_->Answer(message);
}

std::string CKxHtmlWizardDlg::RunScript(const std::string& script)
{
    std::string result;
    return RunPageScript(script, &result) ? result : "failed" + result;
}

// Events are handled while a script runs in the page; what was posted
// meanwhile waits until it has ended, as it would behind a call that does
// not return before the script's end.
bool CKxHtmlWizardDlg::RunPageScript(const std::string& script, std::string* result)
{
    if (!site_)
        return false;
    ++scriptDepth_;
    const bool ran = site_->RunScript(script, result);
    if (--scriptDepth_ == 0) {
        std::vector<std::function<void()>> waiting;
        waiting.swap(deferred_);
        for (auto& task : waiting)
            Post(std::move(task));
    }
    return ran;
}

void CKxHtmlWizardDlg::Post(std::function<void()> task)
{
    if (!wxTheApp)
        return;
    wxTheApp->CallAfter([alive = std::weak_ptr<bool>(alive_), this, task = std::move(task)]() mutable {
        const auto token = alive.lock();
        if (!token || !*token)
            return;
        if (scriptDepth_ > 0)
            deferred_.push_back(std::move(task));
        else
            task();
    });
}

void CKxHtmlWizardDlg::RunWhenPageIsFree(std::function<void()> task)
{
    if (bridge_ && bridge_->IsAnswering())
        Post(std::move(task));
    else
        task();
}

// ------------------------------------------------------------ install

void InstallHtmlWizardWindow(CKxObjectModelFactory& factory)
{
    factory.SetHtmlWizardDialogMaker(
        [&factory](CKxHtmlWizardNavigator& navigator, IMessageTarget*) -> std::unique_ptr<IHtmlWizardDialog> {
            // Without its window the object does nothing: nothing is shown.
            auto dialog = std::make_unique<CKxHtmlWizardDlg>(navigator, factory);
            dialog->Create(GetMessageOwnerWindow());
            return dialog;
        });
}

} // namespace kx::KxScript
