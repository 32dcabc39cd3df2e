#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Automation.h"

namespace kx::KxScript {

// Prefix of the prompt texts the page-side bridge script sends; a prompt
// without it is an ordinary page dialog.
inline constexpr std::string_view kPageBridgePrefix = "\x01kx:";

// How the bridge reaches the page on display. The window side implements
// it over its web view.
class IPageScriptRunner {
public:
    virtual ~IPageScriptRunner() = default;
    // Runs script in the top frame of the page on display, waits for it and
    // gives its value as text; a script that could not run gives "failed"
    // and why.
    virtual std::string RunScript(const std::string& script) = 0;
    // Runs task once the current event is done (after an answer to the page
    // has gone out).
    virtual void Post(std::function<void()> task) = 0;
};

// A script that runs call (page code) and catches what it throws: its value
// is "ran", or "failed" and the error's text with its line and page.
std::string GuardedPageCall(const std::string& call);
// Whether the value of a guarded call tells a failure; error then holds it.
bool PageCallFailed(const std::string& result, std::string& error);

// The native side of window.external for wizard pages: the page's script
// (InjectedScript, added at document start to the top frame only) makes
// window.external a tree of Proxies whose reads, writes and calls travel as
// prompt texts in JSON; Answer carries each out on the page root's objects
// and returns the reply text the prompt gives back to the page.
//
// Each page load gets a token of its own, known only to the injected script
// of that load; a message without the current token is refused, and after
// EndPage (a page that may not have the bridge) every message is.
class CKxPageBridge {
public:
    // root is window.external's object (a reference is kept); runner is the
    // window's, and outlives the bridge.
    CKxPageBridge(IDispatch* root, IPageScriptRunner& runner);
    ~CKxPageBridge();
    CKxPageBridge(const CKxPageBridge&) = delete;
    CKxPageBridge& operator=(const CKxPageBridge&) = delete;

    // A page that gets the bridge starts loading: the objects and functions
    // of the page before are dropped, and a new token is made.
    void BeginPage();
    // The page on display gets no bridge: every message is refused until
    // the next BeginPage.
    void EndPage();
    // The script to inject at document start for the current page load
    // (it embeds the token); empty after EndPage.
    std::string InjectedScript() const;

    // One prompt text, without kPageBridgePrefix; the reply text. Calls
    // into the page that a member asks for while the answer is being made
    // (a page handler fired by wizard.next(), say) are posted through the
    // runner and run after the reply has gone out.
    std::string Answer(std::string_view message);

    // Whether an answer is being made right now.
    bool IsAnswering() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kx::KxScript
