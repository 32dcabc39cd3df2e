// The HTML wizard's window in the real program: a wizard file's pages shown
// in its web view beside the main window, its buttons, its caption, the
// pages' message boxes and keys, a page that cannot be opened, and the Edit
// commands on a page's text.
#include <gtest/gtest.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/settings.h>
#include <wx/uiaction.h>
#include <wx/webview.h>
#include <wx/xrc/xmlres.h>

namespace {

using namespace kx;
namespace fs = std::filesystem;

// A page titled title whose body is body; script goes into its head.
std::string Page(const std::string& title, const std::string& script, const std::string& body = "")
{
    return "<html><head><title>" + title + "</title><script>" + script + "</script></head><body>" + body +
           "</body></html>";
}

// Serves fixed pages over HTTP on a port of the loopback interface, one
// request per connection, until it is destroyed.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::map<std::string, std::string> pages) : pages_(std::move(pages))
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 8) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer()
    {
        stop_ = true;
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        if (thread_.joinable())
            thread_.join();
    }
    std::string Address(const std::string& page) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + page;
    }

private:
    void Serve()
    {
        while (!stop_) {
            const int client = ::accept(socket_, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[4096];
            const ssize_t got = ::recv(client, buffer, sizeof buffer - 1, 0);
            std::string request(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
            std::string path;
            if (request.rfind("GET /", 0) == 0)
                path = request.substr(5, request.find(' ', 5) - 5);
            const auto page = pages_.find(path);
            const std::string body = page == pages_.end() ? "" : page->second;
            const std::string reply = std::string(page == pages_.end() ? "HTTP/1.0 404 Not Found" : "HTTP/1.0 200 OK") +
                                      "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                                      "\r\nConnection: close\r\n\r\n" + body;
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::map<std::string, std::string> pages_;
    int socket_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class HtmlWizardWindow : public kxtest::ProgramWithKernel {
protected:
    // Writes the wizard file Fixture.kxw listing the pages (file name and
    // text, or an address with empty text) and runs it.
    void RunWizard(const std::vector<std::pair<std::string, std::string>>& pages)
    {
        std::string kxw = "[Korvantix HTML Wizard]\nName=Fixture\nPageCount=" + std::to_string(pages.size()) + "\n";
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (!pages[i].second.empty())
                kxtest::WriteFileBytes(dir / pages[i].first, pages[i].second);
            kxw += "Page" + std::to_string(i) + "=" + pages[i].first + "\n";
        }
        kxtest::WriteFileBytes(dir / "Fixture.kxw", kxw);
        app->project.RunScriptWizard((dir / "Fixture.kxw").string());
    }

    // The wizard window, once shown.
    wxDialog* Wizard()
    {
        wxDialog* found = nullptr;
        kxtest::WaitFor([&] {
            for (wxWindow* window : wxTopLevelWindows)
                if (window->GetName() == "IDD_HTML_WIZARD" && window->IsShown())
                    found = dynamic_cast<wxDialog*>(window);
            return found != nullptr;
        });
        return found;
    }
    wxWebView* View(wxDialog* wizard)
    {
        for (wxWindow* window : kxtest::WindowsOf(wizard))
            if (auto* view = dynamic_cast<wxWebView*>(window))
                return view;
        return nullptr;
    }
    wxButton* Button(wxDialog* wizard, const char* name) { return XRCCTRL(*wizard, name, wxButton); }
    // The value of a script expression on the page on display.
    static std::string Eval(wxWebView* view, const std::string& expression)
    {
        wxString out;
        view->RunScript(wxString::FromUTF8("String(" + expression + ")"), &out);
        return out.ToStdString(wxConvUTF8);
    }
    bool WaitForTitle(wxDialog* wizard, const std::string& title)
    {
        return kxtest::WaitFor([&] { return wizard->GetTitle() == wxString::FromUTF8(title); });
    }
    std::vector<std::string> NoticeTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& notice : boxes.notices)
            texts.push_back(notice.text);
        return texts;
    }
};

// The buttons' state, read at once.
struct ButtonState {
    wxString next;
    bool nextEnabled, backEnabled, okShown;
    bool operator==(const ButtonState&) const = default;
};

TEST_F(HtmlWizardWindow, AWizardFileOpensTheWindowBesideTheMainWindowOnItsFirstPage)
{
    RunWizard({{"p1.html", Page("Page One", "")}, {"p2.html", Page("Page Two", "")}, {"p3.html", Page("Page Three", "")}});
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForTitle(wizard, "Page One")) << wizard->GetTitle();
    EXPECT_EQ(wizard->GetPosition(), wxPoint(0, wxSystemSettings::GetMetric(wxSYS_SCREEN_Y) / 4));
    EXPECT_EQ(wizard->GetWindowStyleFlag() & (wxCLOSE_BOX | wxSYSTEM_MENU), 0) << "no close box";
    EXPECT_EQ(wizard->GetParent(), main);
    const ButtonState buttons{Button(wizard, "IDC_WIZARD_NEXT")->GetLabel(),
                              Button(wizard, "IDC_WIZARD_NEXT")->IsEnabled(),
                              Button(wizard, "IDC_WIZARD_BACK")->IsEnabled(), Button(wizard, "wxID_OK")->IsShown()};
    EXPECT_EQ(buttons, (ButtonState{"Next >", false, false, false})) << "Next waits for the page";
    EXPECT_TRUE(app->project.IsScriptWizardVisible());
    EXPECT_TRUE(main->IsEnabled()) << "the main window stays usable";
}

// Cancel raises the cancel events and hides the window; the window's close
// raises the close events, and a Cancel after it in the next wizard raises
// the cancel events again.
TEST_F(HtmlWizardWindow, CancelAndCloseRaiseTheirEventsAndHideTheWindow)
{
    const std::string events = "function Wizard_OnCancel() { alert('cancel'); }\n"
                               "function Wizard_OnClose() { alert('close'); }\n";
    RunWizard({{"p1.html", Page("Page One", events)}, {"p2.html", Page("Page Two", events)}});
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForTitle(wizard, "Page One"));
    kxtest::Press(wizard->FindWindow(wxID_CANCEL));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));
    EXPECT_FALSE(app->project.IsScriptWizardVisible());
    EXPECT_EQ(NoticeTexts(), std::vector<std::string>{"cancel"});
    ASSERT_FALSE(boxes.notices.empty());
    EXPECT_EQ(boxes.notices.back().caption, "Korvantix Wizard");

    app->project.RunScriptWizard((dir / "Fixture.kxw").string());
    ASSERT_EQ(Wizard(), wizard) << "the same window comes back";
    ASSERT_TRUE(WaitForTitle(wizard, "Page One"));
    ASSERT_TRUE(kxtest::WaitFor([&] { return Eval(View(wizard), "typeof Wizard_OnClose") == "function"; }));
    wizard->Close();
    ASSERT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));
    EXPECT_EQ(NoticeTexts(), (std::vector<std::string>{"cancel", "close"})) << "close raises no cancel";

    app->project.RunScriptWizard((dir / "Fixture.kxw").string());
    ASSERT_EQ(Wizard(), wizard);
    ASSERT_TRUE(WaitForTitle(wizard, "Page One"));
    ASSERT_TRUE(kxtest::WaitFor([&] { return Eval(View(wizard), "typeof Wizard_OnCancel") == "function"; }));
    kxtest::Press(wizard->FindWindow(wxID_CANCEL));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));
    EXPECT_EQ(NoticeTexts(), (std::vector<std::string>{"cancel", "close", "cancel"}));
}

TEST_F(HtmlWizardWindow, APagesAlertAndConfirmShowAsWizardErrorBoxesWithOK)
{
    RunWizard({{"p1.html", Page("start", "alert('x');\n"
                                         "var yes = confirm('sure?');\n"
                                         "document.title = 'done ' + yes;\n")}});
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForTitle(wizard, "done false")) << "a confirm answers false";
    ASSERT_EQ(boxes.notices.size(), 2u) << "no question asked";
    EXPECT_EQ(boxes.notices[0].text, "x");
    EXPECT_EQ(boxes.notices[1].text, "sure?");
    for (const auto& notice : boxes.notices)
        EXPECT_EQ(notice.caption, "Korvantix Wizard");
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(HtmlWizardWindow, APageThatCannotBeOpenedStopsTheWizard)
{
    const std::string missing = (dir / "gone.html").string();
    RunWizard({{missing, ""}, {"p2.html", Page("Page Two", "")}});
    ASSERT_TRUE(kxtest::WaitFor([&] { return !boxes.notices.empty(); }));
    EXPECT_EQ(boxes.notices[0].text,
              "Error on wizard page or file:\n\"" + missing + "\"\nUnable to open the page.\n\nThe wizard will stop now.");
    EXPECT_EQ(boxes.notices[0].caption, "Korvantix Wizard");
    EXPECT_TRUE(kxtest::WaitFor([&] { return !app->project.IsScriptWizardVisible(); })) << "the window is hidden";
}

// The keys a browser would take for itself do nothing; Backspace deletes in
// a field and never leaves the page; other keys reach the page.
TEST_F(HtmlWizardWindow, TheBrowsersOwnKeysDoNothingAndBackspaceNeverLeavesThePage)
{
    const std::string keys = "var keys = [], loaded = Math.random();\n"
                             "document.addEventListener('keydown', function (e) { keys.push(e.key); });\n";
    RunWizard({{"k1.html", Page("K1", keys)}, {"k2.html", Page("K2", keys, "<input id='field' value='abc'>")}});
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForTitle(wizard, "K1"));
    wxWebView* view = View(wizard);
    ASSERT_NE(view, nullptr);
    // A page with a page before it, as Backspace would go back to.
    Eval(view, "location.href = 'k2.html'");
    ASSERT_TRUE(WaitForTitle(wizard, "K2"));
    const std::string loaded = Eval(view, "loaded");
    ASSERT_TRUE(kxtest::WaitFor([&] {
        kxtest::ClickAt(view, wxPoint(view->GetClientSize().x / 2, view->GetClientSize().y - 20));
        return kxtest::WaitFor([&] { return Eval(view, "document.hasFocus()") == "true"; }, 2000);
    }));
    const struct {
        int key;
        int modifiers;
    } dropped[] = {{WXK_F5, wxMOD_NONE}, {'O', wxMOD_CONTROL}, {'P', wxMOD_CONTROL}, {'N', wxMOD_CONTROL}};
    for (const auto& key : dropped)
        kxtest::PressKey(key.key, key.modifiers);
    kxtest::PressKey(WXK_BACK);
    // A key the page sees after them: they have all been handled by then.
    kxtest::PressKey('Q');
    ASSERT_TRUE(kxtest::WaitFor([&] { return Eval(view, "keys.indexOf('q') >= 0") == "true"; }));
    EXPECT_EQ(Eval(view, "keys.filter(function (k) { return k !== 'Control'; }).join(',')"), "Backspace,q") << "F5, Ctrl+O, Ctrl+P and Ctrl+N never reach the page";
    EXPECT_EQ(Eval(view, "loaded"), loaded) << "nothing reloaded";
    EXPECT_EQ(wizard->GetTitle(), "K2") << "Backspace stays on the page";

    Eval(view, "(function(){ var f = document.getElementById('field'); f.focus();"
               " f.setSelectionRange(3, 3); keys = []; })()");
    kxtest::PressKey(WXK_BACK);
    kxtest::PressKey(WXK_BACK);
    EXPECT_TRUE(kxtest::WaitFor([&] { return Eval(view, "document.getElementById('field').value") == "a"; }))
        << Eval(view, "document.getElementById('field').value");
    EXPECT_EQ(Eval(view, "loaded"), loaded);
}

// Copy and Paste of the main program's Edit menu go to the page while the
// wizard is on screen.
TEST_F(HtmlWizardWindow, CopyAndPasteWorkOnThePagesText)
{
    RunWizard({{"p1.html", Page("Edit", "", "<input id='a' value='copy me'><input id='b' value=''>")}});
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForTitle(wizard, "Edit"));
    wxWebView* view = View(wizard);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(kxtest::WaitFor([&] {
        view->SetFocus();
        return Eval(view, "(function(){ var a = document.getElementById('a'); a.focus(); a.select();"
                          " return document.activeElement.id; })()") == "a";
    }));
    ASSERT_TRUE(app->project.IsScriptWizardVisible());
    app->project.ScriptWizardCopy();
    const auto clipboard = [] {
        wxString text;
        if (wxTheClipboard->Open()) {
            wxTextDataObject data;
            if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
                text = data.GetText();
            wxTheClipboard->Close();
        }
        return text;
    };
    EXPECT_TRUE(kxtest::WaitFor([&] { return clipboard() == "copy me"; })) << clipboard();
    Eval(view, "document.getElementById('b').focus()");
    app->project.ScriptWizardPaste();
    EXPECT_TRUE(kxtest::WaitFor([&] { return Eval(view, "document.getElementById('b').value") == "copy me"; }));
}

} // namespace
