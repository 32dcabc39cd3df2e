// The HTML wizard's window in the real program: a wizard file's pages shown
// in its web view beside the main window, its buttons, its caption, the
// pages' message boxes and keys, a page that cannot be opened, and the Edit
// commands on a page's text.
#include <gtest/gtest.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "RealKernelProgram.h"
#include "WizardWalk.h"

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

#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/settings.h>
#include <wx/uiaction.h>
#include <wx/webview.h>
#include <wx/xrc/xmlres.h>

#include "common/RegistryHelpers.h"
#include "files/Rs274Check.h"
#include "support/RunProcess.h"
#include "support/TestMeshes.h"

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

// The program on the kernel, whose start moves into the data folder: the
// folder the test started in comes back after it.
class HtmlWizardWindow : public kxtest::ProgramWithKernel {
protected:
    void TearDown() override
    {
        ProgramWithKernel::TearDown();
        fs::current_path(cwd);
    }
    // Writes the wizard file name.kxw listing the pages (file name and
    // text, or an address with empty text) and runs it.
    void RunWizard(const std::vector<std::pair<std::string, std::string>>& pages, const std::string& name = "Fixture")
    {
        std::string kxw = "[Korvantix HTML Wizard]\nName=Fixture\nPageCount=" + std::to_string(pages.size()) + "\n";
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (!pages[i].second.empty())
                kxtest::WriteFileBytes(dir / pages[i].first, pages[i].second);
            kxw += "Page" + std::to_string(i) + "=" + pages[i].first + "\n";
        }
        kxtest::WriteFileBytes(dir / (name + ".kxw"), kxw);
        app->project.RunScriptWizard((dir / (name + ".kxw")).string());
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
    // Waits for the caption, then for the page's scripts to have run (the
    // title comes as soon as the parser has read it).
    bool WaitForTitle(wxDialog* wizard, const std::string& title)
    {
        return kxtest::WaitFor([&] { return wizard->GetTitle() == wxString::FromUTF8(title); }) &&
               kxtest::WaitFor([&] { return Eval(View(wizard), "document.readyState") == "complete"; });
    }
    // Waits until the page has enabled Next, then presses it; false when it
    // never was enabled.
    bool PressNext(wxDialog* wizard)
    {
        wxButton* next = Button(wizard, "IDC_WIZARD_NEXT");
        if (!kxtest::WaitFor([&] { return next->IsEnabled(); }))
            return false;
        kxtest::Press(next);
        return true;
    }
    double PartCount()
    {
        double parts = 0;
        app->project.GetProjectValueDouble(0, 0, 2001, &parts);
        return parts;
    }
    std::vector<std::string> NoticeTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& notice : boxes.notices)
            texts.push_back(notice.text);
        return texts;
    }

    fs::path cwd = fs::current_path();
};

// The sample wizard shipped beside the program, walked as a user would: its
// pages load the mesh, set cutter and precision, calculate and write the NC
// program through window.external.
TEST_F(HtmlWizardWindow, TheSampleWizardMachinesAMeshAndWritesAnNCProgram)
{
    app->project.RunScriptWizard(KX_PROGRAM_FOLDER "/Wizard/Sample.kxw");
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    wxWebView* view = View(wizard);
    const auto click = [&](const char* id) { Eval(view, std::string("document.getElementById('") + id + "').click()"); };
    const auto set = [&](const char* id, const std::string& value) {
        Eval(view, std::string("document.getElementById('") + id + "').value = '" + value + "'");
    };
    const auto message = [&] { return Eval(view, "document.getElementById('message').textContent"); };

    ASSERT_TRUE(WaitForTitle(wizard, "Sample wizard - 1. The mesh"));
    // Nothing of the program's folder is proposed: the user chooses a mesh
    // with Browse, and the field names it.
    EXPECT_EQ(Eval(view, "document.getElementById('mesh').value"), "");
    const std::string block = KX_PROGRAM_FOLDER "/Wizard/Sample/block.stl";
    {
        kxtest::FileDialogAnswer answer(block);
        click("browse");
        ASSERT_TRUE(kxtest::WaitFor([&] { return Eval(view, "document.getElementById('mesh').value") == block; }))
            << message();
    }
    ASSERT_TRUE(PressNext(wizard)) << message();

    ASSERT_TRUE(WaitForTitle(wizard, "Sample wizard - 2. Cutter and precision"));
    ASSERT_TRUE(kxtest::WaitFor([&] { return Eval(view, "document.getElementById('cutter').value") != ""; }));
    set("distance", "2");
    set("stepsize", "2");
    click("apply");
    ASSERT_TRUE(PressNext(wizard)) << message();

    ASSERT_TRUE(WaitForTitle(wizard, "Sample wizard - 3. Calculate and write"));
    // The sample's own block lies in the program folder: no NC program is
    // proposed beside it.
    EXPECT_EQ(Eval(view, "document.getElementById('nc').value"), "");
    const fs::path nc = dir / "sample.nc";
    set("nc", nc.string());
    click("write");
    ASSERT_TRUE(kxtest::WaitFor([&] { return Button(wizard, "IDC_WIZARD_NEXT")->IsEnabled(); })) << message();
    EXPECT_EQ(Button(wizard, "IDC_WIZARD_NEXT")->GetLabel(), "Finish");
    kxtest::Press(Button(wizard, "IDC_WIZARD_NEXT"));
    EXPECT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));
    EXPECT_TRUE(boxes.notices.empty()) << boxes.notices.front().text;

    ASSERT_TRUE(fs::exists(nc));
    kxtest::WriteFileBytes(dir / "tools.tbl", "T1 P1 D6.0 Z0 ;flat\nT2 P2 D6.0 Z0 ;ball\nT3 P3 D3.0 Z0 ;ball\n");
    const kxtest::ProcessResult check = kxtest::RunRs274((dir / "tools.tbl").string(), nc.string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("STRAIGHT_FEED("), std::string::npos);
}

// The sample wizard with the preferences in inch.
class HtmlWizardWindowInInch : public HtmlWizardWindow {
protected:
    void SetUp() override
    {
        kx::KernelProfile().WriteInt("Preferences General", "Unit", 1);
        HtmlWizardWindow::SetUp();
    }
};

// Its cutter page shows the distance and the stepsize in inch; the distance
// typed in inch reaches the operation in mm, the stepsize left as shown
// goes back to the bit.
TEST_F(HtmlWizardWindowInInch, TheSampleShowsAndReadsItsLengthsInInch)
{
    app->project.RunScriptWizard(KX_PROGRAM_FOLDER "/Wizard/Sample.kxw");
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    wxWebView* view = View(wizard);
    const auto field = [&](const char* id) { return Eval(view, std::string("document.getElementById('") + id + "').value"); };
    const auto message = [&] { return Eval(view, "document.getElementById('message').textContent"); };
    ASSERT_TRUE(WaitForTitle(wizard, "Sample wizard - 1. The mesh"));
    Eval(view, "document.getElementById('mesh').value = '" KX_PROGRAM_FOLDER "/Wizard/Sample/block.stl'");
    Eval(view, "document.getElementById('load').click()");
    ASSERT_TRUE(PressNext(wizard)) << message();
    ASSERT_TRUE(WaitForTitle(wizard, "Sample wizard - 2. Cutter and precision"));
    ASSERT_TRUE(kxtest::WaitFor([&] { return field("distance") != ""; }));
    double stepsize = 0, distance = 0;
    app->project.GetProjectValueDouble(0, 0, 75, &stepsize);
    app->project.GetProjectValueDouble(0, 0, 76, &distance);
    EXPECT_EQ(Eval(view, "document.querySelector('label[for=distance] .unit').textContent"), "inch");
    EXPECT_NEAR(std::stod(field("distance")), distance / 25.4, 0.00005) << field("distance");
    EXPECT_NEAR(std::stod(field("stepsize")), stepsize / 25.4, 0.00005) << field("stepsize");
    Eval(view, "document.getElementById('distance').value = '0.1'");
    Eval(view, "document.getElementById('apply').click()");
    ASSERT_TRUE(kxtest::WaitFor([&] { return wizard->FindWindow(XRCID("IDC_WIZARD_NEXT"))->IsEnabled(); }))
        << message();
    EXPECT_NE(message().find("0.1000 inch between paths"), std::string::npos) << message();
    double after = 0;
    app->project.GetProjectValueDouble(0, 0, 76, &after);
    EXPECT_NEAR(after, 2.54, 1e-9);
    app->project.GetProjectValueDouble(0, 0, 75, &after);
    EXPECT_EQ(after, stepsize);
    kxtest::Press(wizard->FindWindow(wxID_CANCEL));
}

// The wizards shipped beside the program, also beside the test's own
// program (the kernel lists those beside the running program) while the
// test runs.
class WizardsBesideTheProgram : public HtmlWizardWindow {
protected:
    void SetUp() override
    {
        fs::copy(KX_PROGRAM_FOLDER "/Wizard", folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        HtmlWizardWindow::SetUp();
    }
    void TearDown() override
    {
        HtmlWizardWindow::TearDown();
        fs::remove_all(folder);
    }
    fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "Wizard";
};

// File > Start Wizard: the Welcome page offers the wizards beside the
// program; choosing one opens it in the wizard window once the sheet ends.
TEST_F(WizardsBesideTheProgram, TheWelcomePagesScriptWizardOpensInTheWizardWindow)
{
    constexpr int kStartWizard = 32856;
    ui.answer(kx::kButtonNo); // the new project does not save the old one
    kxtest::WhenModalTitled sheet("Korvantix Wizard - Welcome", [](wxDialog& dialog) {
        kxtest::ChooseWizardJob(dialog, "IDC_WIZARD_SCRIPT");
        auto* list = dynamic_cast<wxChoice*>(kxtest::WizardControl(dialog, "IDC_WIZARD_SCRIPT_LIST"));
        ASSERT_NE(list, nullptr);
        const int sample = list->FindString("Sample: mill a mesh in three steps");
        ASSERT_NE(sample, wxNOT_FOUND);
        list->SetSelection(sample);
        wxCommandEvent choose(wxEVT_CHOICE, list->GetId());
        choose.SetEventObject(list);
        choose.SetInt(sample);
        list->GetEventHandler()->ProcessEvent(choose);
        wxWindow* next = dialog.FindWindow(wxID_FORWARD);
        ASSERT_TRUE(kxtest::WaitFor([&] { return next->IsEnabled(); }));
        kxtest::Press(next);
    });
    main->RunCommand(kStartWizard);
    ASSERT_TRUE(sheet.ran);
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(WaitForTitle(wizard, "Sample wizard - 1. The mesh"));
    EXPECT_EQ(Eval(View(wizard), "window.external.isKxHtmlWizard"), "true");
}

// A script builds and shows a two-page wizard of its own; its handlers run
// at Start, Next and Finish (each adds a part, which the test counts).
TEST_F(HtmlWizardWindow, AScriptsOwnWizardReachesItsHandlers)
{
    const std::string enable = "window.external.wizard.showNext(true);";
    kxtest::WriteFileBytes(dir / "one.html", Page("Script One", enable));
    kxtest::WriteFileBytes(dir / "two.html", Page("Script Two", enable));
    const std::string script = (dir / "wizard.js").string();
    kxtest::WriteFileBytes(script, "function Main() {\n"
                                   "  var d = Korvantix.htmlWizardDialog;\n"
                                   "  if (!d.create()) throw new Error('no window');\n"
                                   "  d.addPage('" + (dir / "one.html").string() + "');\n"
                                   "  d.addPage('" + (dir / "two.html").string() + "');\n"
                                   "  d.onstart = function () { Korvantix.project.addPart(); };\n"
                                   "  d.onnext = function () { Korvantix.project.addPart(); };\n"
                                   "  d.onfinish = function () { Korvantix.project.addPart(); };\n"
                                   "  d.show();\n"
                                   "}\n");
    const double before = PartCount();
    EXPECT_EQ(app->project.RunScriptFile(script, "Main"), 1);
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    wxButton* next = Button(wizard, "IDC_WIZARD_NEXT");
    ASSERT_TRUE(kxtest::WaitFor([&] { return next->GetLabel() == "Start"; })) << next->GetLabel();
    const struct {
        const char* title;
        const char* label;
    } steps[] = {{"Script One", "Next >"}, {"Script Two", "Finish"}};
    for (const auto& step : steps) {
        ASSERT_TRUE(PressNext(wizard));
        ASSERT_TRUE(WaitForTitle(wizard, step.title));
        EXPECT_EQ(next->GetLabel(), step.label);
    }
    ASSERT_TRUE(PressNext(wizard));
    EXPECT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));
    EXPECT_EQ(PartCount(), before + 3) << "start, next and finish";
    EXPECT_TRUE(boxes.notices.empty()) << boxes.notices.front().text;
}

// A wizard without pages offers only OK, Cancel and Help; OK raises the
// close events (the script's handler adds a part).
TEST_F(HtmlWizardWindow, OKOfAWizardWithoutPagesRaisesClose)
{
    const std::string script = (dir / "empty.js").string();
    kxtest::WriteFileBytes(script, "function Main() {\n"
                                   "  var d = Korvantix.htmlWizardDialog;\n"
                                   "  if (!d.create()) throw new Error('no window');\n"
                                   "  d.removeAllPages();\n"
                                   "  d.onclose = function () { Korvantix.project.addPart(); };\n"
                                   "  d.show();\n"
                                   "}\n");
    const double before = PartCount();
    EXPECT_EQ(app->project.RunScriptFile(script, "Main"), 1);
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    wxWindow* ok = wizard->FindWindow(wxID_OK);
    ASSERT_TRUE(kxtest::WaitFor([&] { return ok->IsShown(); }));
    EXPECT_FALSE(Button(wizard, "IDC_WIZARD_NEXT")->IsEnabled());
    EXPECT_FALSE(Button(wizard, "IDC_WIZARD_BACK")->IsEnabled());
    kxtest::Press(ok);
    EXPECT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));
    EXPECT_EQ(PartCount(), before + 1);
    EXPECT_TRUE(boxes.notices.empty()) << boxes.notices.front().text;
}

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
    // A page busy with a call of its own hears the event once that call is
    // answered, which may be after the window has gone.
    EXPECT_TRUE(kxtest::WaitFor([&] { return NoticeTexts().size() >= 1; }));
    EXPECT_EQ(NoticeTexts(), std::vector<std::string>{"cancel"});
    ASSERT_FALSE(boxes.notices.empty());
    EXPECT_EQ(boxes.notices.back().caption, "Korvantix Wizard");

    // The hidden window still shows the page: the next wizard's must come.
    Eval(View(wizard), "document.title = 'ended'");
    app->project.RunScriptWizard((dir / "Fixture.kxw").string());
    ASSERT_EQ(Wizard(), wizard) << "the same window comes back";
    ASSERT_TRUE(WaitForTitle(wizard, "Page One"));
    ASSERT_TRUE(kxtest::WaitFor([&] { return Eval(View(wizard), "typeof Wizard_OnClose") == "function"; }));
    wizard->Close();
    ASSERT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));
    EXPECT_TRUE(kxtest::WaitFor([&] { return NoticeTexts().size() >= 2; }));
    EXPECT_EQ(NoticeTexts(), (std::vector<std::string>{"cancel", "close"})) << "close raises no cancel";

    Eval(View(wizard), "document.title = 'ended'");
    app->project.RunScriptWizard((dir / "Fixture.kxw").string());
    ASSERT_EQ(Wizard(), wizard);
    ASSERT_TRUE(WaitForTitle(wizard, "Page One"));
    ASSERT_TRUE(kxtest::WaitFor([&] { return Eval(View(wizard), "typeof Wizard_OnCancel") == "function"; }));
    kxtest::Press(wizard->FindWindow(wxID_CANCEL));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));
    EXPECT_TRUE(kxtest::WaitFor([&] { return NoticeTexts().size() >= 3; }));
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

// Every page logs the events it sees in a session variable, which lives on
// in the program from page to page.
std::string LoggingPage(const std::string& title, int number)
{
    const std::string n = std::to_string(number);
    return Page(title, "var w = window.external.wizard;\n"
                       "function log(e) { w.setSessionVarString('log', w.getSessionVarString('log') + e + ';'); }\n"
                       "w.onnext = function () { log('next" + n + "'); };\n"
                       "w.onprevious = function () { log('previous" + n + "'); };\n"
                       "w.onfinish = function () { log('finish" + n + "'); };\n"
                       "w.oncancel = function () { log('cancel" + n + "'); };\n"
                       "w.onclose = function () { log('onclose" + n + "'); };\n"
                       "function Wizard_OnClose() { log('Wizard_OnClose" + n + "'); }\n");
}

TEST_F(HtmlWizardWindow, NextBackAndFinishWalkThePagesAsThePagesAllowAndRaiseTheirEvents)
{
    RunWizard({{"p1.html", LoggingPage("Page One", 1)},
               {"p2.html", LoggingPage("Page Two", 2)},
               {"p3.html", LoggingPage("Page Three", 3)}});
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    wxWebView* view = View(wizard);
    wxButton* next = Button(wizard, "IDC_WIZARD_NEXT");
    wxButton* back = Button(wizard, "IDC_WIZARD_BACK");
    ASSERT_TRUE(WaitForTitle(wizard, "Page One"));
    ASSERT_EQ(Eval(view, "w.setSessionVarString('log', '')"), "true");
    EXPECT_FALSE(next->IsEnabled()) << "Next waits for the page";
    Eval(view, "w.showNext(true)");
    ASSERT_TRUE(PressNext(wizard));
    ASSERT_TRUE(WaitForTitle(wizard, "Page Two"));
    EXPECT_TRUE(back->IsEnabled());
    EXPECT_FALSE(next->IsEnabled()) << "each page starts with Next disabled";
    kxtest::Press(back);
    ASSERT_TRUE(WaitForTitle(wizard, "Page One"));
    EXPECT_FALSE(back->IsEnabled());
    for (const char* title : {"Page Two", "Page Three"}) {
        Eval(view, "w.showNext(true)");
        ASSERT_TRUE(PressNext(wizard));
        ASSERT_TRUE(WaitForTitle(wizard, title));
    }
    EXPECT_EQ(next->GetLabel(), "Finish");
    Eval(view, "w.showNext(true)");
    ASSERT_TRUE(PressNext(wizard));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));

    // A page of the next wizard reads what the pages logged.
    RunWizard({{"read.html", Page("reading", "try { document.title = 'log ' + "
                                             "window.external.wizard.getSessionVarString('log'); }"
                                             " catch (e) { document.title = 'error ' + e.description; }")}},
              "Reader");
    ASSERT_EQ(Wizard(), wizard);
    ASSERT_TRUE(kxtest::WaitFor([&] { return wizard->GetTitle().StartsWith("log "); })) << wizard->GetTitle();
    // Finish releases the handlers set through wizard: close reaches only
    // the page's function.
    EXPECT_EQ(wizard->GetTitle(), "log next1;previous2;next1;next2;finish3;Wizard_OnClose3;");
    kxtest::Press(wizard->FindWindow(wxID_CANCEL));
    EXPECT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));
}

// A page's handler that throws: its error shows with the page and the
// line, and the wizard stays on the page.
TEST_F(HtmlWizardWindow, AHandlerThatThrowsShowsItsErrorAndThePageStays)
{
    RunWizard({{"thrower.html", Page("Thrower", "var w = window.external.wizard;\n"
                                                "w.onnext = function () {\n"
                                                "  throw new Error('no cutter chosen');\n"
                                                "};\n"
                                                "w.showNext(true);\n")},
               {"after.html", Page("After", "")}});
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForTitle(wizard, "Thrower"));
    ASSERT_TRUE(PressNext(wizard));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !boxes.notices.empty(); }));
    const std::string text = boxes.notices.front().text;
    EXPECT_NE(text.find("no cutter chosen"), std::string::npos) << text;
    EXPECT_NE(text.find("line 3"), std::string::npos) << text;
    EXPECT_NE(text.find("thrower.html"), std::string::npos) << text;
    EXPECT_EQ(wizard->GetTitle(), "Thrower");
    EXPECT_TRUE(wizard->IsShown());
    kxtest::Press(wizard->FindWindow(wxID_CANCEL));
    EXPECT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));
}

// A file name a page gives is taken from its wizard file's folder, not
// from the folder the program runs in.
TEST_F(HtmlWizardWindow, APagesRelativeFileNamesAreTakenBesideItsWizardFile)
{
    const fs::path folder = dir / "wizards";
    fs::create_directories(folder);
    kxtest::WriteFileBytes(folder / "part.stl", kxtest::BoxStl(40, 30, 10));
    kxtest::WriteFileBytes(folder / "load.html",
                           Page("Load", "document.title = 'loaded ' + "
                                        "window.external.project.loadGeometry(false, 'part.stl');"));
    kxtest::WriteFileBytes(folder / "Relative.kxw", "[Korvantix HTML Wizard]\nName=Relative\nPageCount=1\n"
                                                    "Page0=load.html\n");
    ASSERT_NE(fs::current_path(), folder);
    app->project.RunScriptWizard((folder / "Relative.kxw").string());
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(kxtest::WaitFor([&] { return wizard->GetTitle().StartsWith("loaded "); })) << wizard->GetTitle();
    EXPECT_EQ(wizard->GetTitle(), "loaded true");
    kxtest::Press(wizard->FindWindow(wxID_CANCEL));
    EXPECT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));
}

// A page reads and writes the project through window.external, as the
// members' kinds say: values at once, actions only when called.
TEST_F(HtmlWizardWindow, APageReachesTheProjectThroughWindowExternal)
{
    RunWizard({{"p1.html", Page("Project", "var x = window.external, p = x.project;")}});
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForTitle(wizard, "Project"));
    wxWebView* view = View(wizard);
    const struct {
        const char* expression;
        std::string value;
    } cases[] = {
        {"x.isKxHtmlWizard", "true"},
        {"p.numberOfParts", "1"},
        {"p.getProjectValueInt(0, 0, 2001)", "1"},
        {"(function () { try { x.htmlWizardDialog; return 'read'; } catch (e) { return e.number; } })()",
         "-2147352573"},
        {"typeof p.calculateToolpaths", "function"},
        {"typeof p.parts(0).operations", "function"},
        {"typeof p.parts(0).operations(0)", "object"},
        {"p.parts.length", "1"},
        {"(p.parts(0).name = 'Top', p.parts(0).name)", "Top"},
        {"(function () { p.addPart; return p.numberOfParts; })()", "1"},
        {"(p.addPart(), p.numberOfParts)", "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(view, c.expression), c.value) << c.expression;
    std::string name;
    app->project.GetProjectValueString(0, 0, 1001, &name);
    EXPECT_EQ(name, "Top");
    EXPECT_EQ(PartCount(), 2);
}

TEST_F(HtmlWizardWindow, CloseFromAPageReturnsThenRaisesTheCloseEventsThenHides)
{
    RunWizard({{"p1.html", Page("Closing", "function Wizard_OnClose() { alert('close after ' + document.title); }")},
               {"p2.html", Page("Two", "")}});
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForTitle(wizard, "Closing"));
    Eval(View(wizard), "document.title = 'close() gave ' + window.external.wizard.close()");
    ASSERT_TRUE(kxtest::WaitFor([&] { return !wizard->IsShown(); }));
    EXPECT_EQ(NoticeTexts(), std::vector<std::string>{"close after close() gave true"});
    EXPECT_FALSE(app->project.IsScriptWizardVisible());
}

// Only local pages of the wizard's folder get window.external: a page from
// a web address and a foreign frame inside a wizard page find none, and a
// bridge message they make up changes nothing.
TEST_F(HtmlWizardWindow, PagesFromElsewhereGetNoWindowExternal)
{
    // What a page without the bridge tries: its own window.external, then a
    // message made up to add a part.
    const std::string probe =
        "function probe() {\n"
        "  var forged = prompt('\\u0001kx:' + JSON.stringify({token: 'guess', op: 'get', handle: 0,"
        " name: 'project'}), '');\n"
        "  return typeof window.external + '|' + forged;\n"
        "}\n";
    LocalHttpServer server({{"remote.html", Page("remote", probe + "document.title = 'remote ' + probe();")},
                            {"frame.html", Page("frame", probe + "parent.postMessage(probe(), '*');")}});
    const std::string outer =
        Page("outer", "window.addEventListener('message', function (e) { document.title = 'frame ' + e.data; });",
             "<iframe src='" + server.Address("frame.html") + "'></iframe>");
    RunWizard({{server.Address("remote.html"), ""}, {"outer.html", outer}});
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(kxtest::WaitFor([&] { return wizard->GetTitle().StartsWith("remote "); }));
    EXPECT_EQ(wizard->GetTitle(), "remote undefined|") << "no bridge, no answer";

    // The wizard's own page has the bridge; its foreign frame has not, and
    // the frame's made-up message is refused for its token.
    app->project.RunScriptWizard((dir / "Fixture.kxw").string());
    wxWebView* view = View(wizard);
    view->LoadURL(wxString::FromUTF8("file://" + (dir / "outer.html").string()));
    ASSERT_TRUE(kxtest::WaitFor([&] { return wizard->GetTitle().StartsWith("frame "); })) << wizard->GetTitle();
    EXPECT_EQ(Eval(view, "typeof window.external.project"), "object");
    const std::string frame = wizard->GetTitle().ToStdString(wxConvUTF8);
    EXPECT_EQ(frame.rfind("frame undefined|", 0), 0u) << frame;
    EXPECT_EQ(frame.find(R"("ok":true)"), std::string::npos) << frame;
    EXPECT_EQ(PartCount(), 1);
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

// A right click on a page opens no menu of the browser's (Back, Reload,
// Inspect); the page itself still sees the click.
TEST_F(HtmlWizardWindow, ARightClickOnAPageOpensNoMenu)
{
    RunWizard({{"m1.html", Page("Menu", "var menus = 0;\n"
                                        "document.addEventListener('contextmenu', function () { ++menus; });\n")}});
    wxDialog* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForTitle(wizard, "Menu"));
    wxWebView* view = View(wizard);
    ASSERT_NE(view, nullptr);
    const auto popupShown = [] {
        bool shown = false;
        GList* windows = gtk_window_list_toplevels();
        for (GList* at = windows; at; at = at->next) {
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(at->data));
            shown = shown || (gtk_widget_get_visible(GTK_WIDGET(at->data)) && child && GTK_IS_MENU(child));
        }
        g_list_free(windows);
        return shown;
    };
    ASSERT_FALSE(popupShown());
    // The web view reports no pointer moves to the program, so the click
    // is repeated until the page has seen one.
    ASSERT_TRUE(kxtest::WaitFor([&] {
        kxtest::MoveTo(view, wxPoint(view->GetClientSize().x / 2, view->GetClientSize().y / 2));
        wxUIActionSimulator().MouseClick(wxMOUSE_BTN_RIGHT);
        return kxtest::WaitFor([&] { return Eval(view, "menus") != "0"; }, 2000);
    })) << "the page saw no right click";
    // The browser asks for its menu right after the page's event; give it
    // the time it takes to come up.
    EXPECT_FALSE(kxtest::WaitFor(popupShown, 1500)) << "a context menu came up";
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

class WizardOnTheCommandLine : public kxtest::RealKernelProgram {};

TEST_F(WizardOnTheCommandLine, AWizardFileOnTheCommandLineOpensTheWizardBesideTheMainWindow)
{
    kxtest::KernelBoxes boxes;
    kx::app::CKxApp app(KX_PROGRAM_FOLDER);
    ASSERT_TRUE(app.InitInstance({KX_PROGRAM_FOLDER "/Wizard/Sample.kxw"}));
    ASSERT_NE(app.MainFrame(), nullptr);
    wxDialog* wizard = nullptr;
    ASSERT_TRUE(kxtest::WaitFor([&] {
        for (wxWindow* window : wxTopLevelWindows)
            if (window->GetName() == "IDD_HTML_WIZARD" && window->IsShown())
                wizard = dynamic_cast<wxDialog*>(window);
        return wizard && wizard->GetTitle() == "Sample wizard - 1. The mesh";
    }));
    EXPECT_TRUE(app.MainFrame()->IsShown());
    EXPECT_TRUE(app.project.IsScriptWizardVisible());
    EXPECT_TRUE(boxes.notices.empty());
    Close(app);
}

} // namespace
