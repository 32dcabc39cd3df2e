#pragma once

// The HTML wizard's window, web view and handlers as recorders: what the
// navigator makes them do lands in one log, in order. A page's functions can
// be given as script text, run by a JScript engine of their own with the
// page root as "external", as a web view runs a wizard page.
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/MessageTarget.h"
#include "wizard/html/KxHtmlWizardHeadless.h"
#include "wizard/html/KxHtmlWizardNavigator.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/script/KxScriptEngine.h"
#include "wizard/script/KxScriptModel.h"

namespace kxtest {

using namespace kx;
using namespace kx::KxScript;

using Log = std::vector<std::string>;

inline std::vector<std::string> Take(Log& log)
{
    Log taken;
    taken.swap(log);
    return taken;
}

// A handler object: its call is logged under its name; a failing one
// raises an exception with the description "boom".
class RecordingHandler final : public IDispatch {
public:
    RecordingHandler(Log& log, std::string name, bool fails = false) : log_(log), name_(std::move(name)), fails_(fails)
    {
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++references; }
    std::uint32_t Release() override { return --references; }
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetIDsOfNames(const IID&, const char* const*, std::uint32_t, LCID, DISPID*) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS*, VARIANT*, EXCEPINFO* exception,
                   std::uint32_t*) override
    {
        log_.push_back(name_ + (id == 0 && flags == DISPATCH_METHOD ? "" : " (not as a method)"));
        if (!fails_)
            return S_OK;
        if (exception)
            exception->bstrDescription = SysAllocString("boom");
        return DISP_E_EXCEPTION;
    }
    // Not counting down to deletion: the test owns the object.
    std::atomic<std::uint32_t> references{0};

private:
    Log& log_;
    std::string name_;
    bool fails_;
};

// The web view: logs navigations and the page functions it runs. A page's
// functions are given by name (page.functions, failing ones in
// page.failing), or as script text that a JScript engine runs once the page
// has loaded (Loaded).
class RecordingBrowser : public IHtmlWizardBrowser {
public:
    struct Page {
        std::set<std::string> functions;
        std::set<std::string> failing;
        std::string script;
    };

    RecordingBrowser(Log& log, CKxObjectModelFactory& factory) : log_(log), factory_(factory) {}

    bool Navigate(const std::string& url) override
    {
        log_.push_back("navigate " + url);
        shown = url;
        engine_.reset();
        if (refuse.count(url))
            return false;
        return true;
    }
    // The document shown has loaded, after the navigator's call returned as
    // with a real view: its script runs now.
    void Loaded()
    {
        const auto page = pages.find(shown);
        if (engine_ || page == pages.end() || page->second.script.empty())
            return;
        engine_ = MakeScriptEngine("JScript", &factory_);
        if (CKxScriptModel* root = factory_.GetPageRoot())
            engine_->AddNamedItem("external", factory_.Dispatch(root));
        if (!engine_->AddCode(page->second.script, shown))
            log_.push_back("page script refused: " + engine_->LastError().description);
    }
    std::string Title() override { return shown == "about:blank" ? std::string() : "Title of " + shown; }
    CallResult RunPageFunction(const std::string& name, std::string& errorLine) override
    {
        const auto page = pages.find(shown);
        if (page == pages.end())
            return CallResult::NotFound;
        if (!page->second.script.empty()) {
            if (!engine_)
                return CallResult::NotFound;
            bool declared = false;
            for (const std::string& procedure : engine_->Procedures())
                declared = declared || procedure == name;
            if (!declared)
                return CallResult::NotFound;
            log_.push_back("page " + name);
            if (engine_->Run(name, {}, nullptr))
                return CallResult::Ran;
            const ScriptError& error = engine_->LastError();
            errorLine = error.description + "; in line " + std::to_string(error.line);
            return CallResult::Failed;
        }
        if (!page->second.functions.count(name))
            return CallResult::NotFound;
        log_.push_back("page " + name);
        if (!page->second.failing.count(name))
            return CallResult::Ran;
        errorLine = "page error in " + name;
        return CallResult::Failed;
    }
    void Copy() override { log_.push_back("copy"); }
    void Cut() override { log_.push_back("cut"); }
    void Paste() override { log_.push_back("paste"); }

    std::map<std::string, Page> pages;
    std::set<std::string> refuse; // urls the view cannot open
    std::string shown;

private:
    Log& log_;
    CKxObjectModelFactory& factory_;
    std::unique_ptr<IScriptEngine> engine_;
};

// The window: the headless one, with its buttons, caption, help and close
// logged and the recording browser as its web view.
class RecordingDialog : public HeadlessHtmlWizardDialog {
public:
    RecordingDialog(CKxHtmlWizardNavigator& navigator, Log& log, RecordingBrowser* browser)
        : HeadlessHtmlWizardDialog(navigator), log_(log), browser_(browser)
    {
    }
    IHtmlWizardBrowser* Browser() override { return browser_; }
    void UpdateButtons(int index, int count, int nextState) override
    {
        HeadlessHtmlWizardDialog::UpdateButtons(index, count, nextState);
        const char* next = nextState == kNextEnabled ? "on" : nextState == kNextDisabled ? "off" : "same";
        log_.push_back("buttons " + std::to_string(index) + "/" + std::to_string(count) + " next " + next);
    }
    void SetCaption(const std::string& text) override
    {
        HeadlessHtmlWizardDialog::SetCaption(text);
        log_.push_back("caption " + text);
    }
    std::int64_t SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        log_.push_back(message == WM_CLOSE ? "WM_CLOSE" : "message " + std::to_string(message));
        return HeadlessHtmlWizardDialog::SendMessage(message, wParam, lParam);
    }
    void PostMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        log_.push_back(message == WM_CLOSE ? "posted WM_CLOSE" : "posted " + std::to_string(message));
        HeadlessHtmlWizardDialog::PostMessage(message, wParam, lParam);
    }
    void ShowHelpTopic(int topic) override { log_.push_back("help " + std::to_string(topic)); }

private:
    Log& log_;
    RecordingBrowser* browser_;
};

// The main window of the object model: nothing to record here.
class QuietWindow : public IMessageTarget {
public:
    std::int64_t SendMessage(std::uint32_t, std::uint64_t, std::int64_t) override { return 0; }
    void PostMessage(std::uint32_t, std::uint64_t, std::int64_t) override {}
};

// An object model of its own with the recording window and browser; the
// navigator is bound to the host and the window as the program binds it.
struct WizardRig {
    WizardRig()
    {
        factory.SetMainWindow(&mainWindow);
        factory.SetHtmlWizardDialogMaker([this](CKxHtmlWizardNavigator& navigator, IMessageTarget*) {
            auto made = std::make_unique<RecordingDialog>(navigator, log, &browser);
            dialog = made.get();
            return made;
        });
        host = factory.GetScriptEnabler();
        navigator = factory.GetNavigator();
        factory.GetHtmlWizardDialog();
        Take(log);
    }
    ~WizardRig() { factory.Shutdown(); }

    Log log;
    QuietWindow mainWindow;
    CKxObjectModelFactory factory;
    RecordingBrowser browser{log, factory};
    RecordingDialog* dialog = nullptr;
    CKxScriptEnabler* host = nullptr;
    CKxHtmlWizardNavigator* navigator = nullptr;
};

} // namespace kxtest
