// The program Kx: the wx application around the main program's application
// object.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/log.h>

#include "app/KxApp.h"
#include "common/UserInterface.h"
#include "common/wx/WxUserInterface.h"

namespace {

int exitCode = 0;
bool initFailed = false;

// The folder of the running executable, empty when it cannot be read.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string file(path, static_cast<std::size_t>(n));
    const std::size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

class KxWxApp : public wxApp {
public:
    bool OnInit() override
    {
        // The toolkit is up: its messages are shown in windows again.
        delete wxLog::SetActiveTarget(nullptr);
        kx::SetUserInterface(&ui_);
        app_ = std::make_unique<kx::app::CKxApp>(ProgramFolder());
        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i].ToStdString(wxConvUTF8));
        if (app_->InitInstance(arguments))
            return true;
        exitCode = app_->ExitCode();
        initFailed = true;
        app_.reset();
        return false;
    }

    // A toolkit assertion is a fault of the program, not something a user
    // can answer: it goes to the standard error and the program goes on.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* function, const wxChar* condition,
                         const wxChar* message) override
    {
        std::fprintf(stderr, "Kx: toolkit assertion failed in %s at %s:%d: %s %s\n",
                     static_cast<const char*>(wxString(function).utf8_str()),
                     static_cast<const char*>(wxString(file).utf8_str()), line,
                     static_cast<const char*>(wxString(condition).utf8_str()),
                     static_cast<const char*>(wxString(message).utf8_str()));
    }

    int OnExit() override
    {
        if (app_) {
            app_->ExitInstance();
            exitCode = app_->ExitCode();
            app_.reset();
        }
        kx::SetUserInterface(nullptr);
        return wxApp::OnExit();
    }

private:
    kx::WxUserInterface ui_;
    std::unique_ptr<kx::app::CKxApp> app_;
};

// A batch run opens no window: it runs without the toolkit's windowing,
// so it needs no display (a server runs it from cron).
int RunBatch(const std::vector<std::string>& arguments)
{
    kx::BatchUserInterface ui;
    kx::SetUserInterface(&ui);
    int code = 0;
    {
        kx::app::CKxApp app(ProgramFolder());
        app.InitInstance(arguments);
        code = app.ExitCode();
    }
    kx::SetUserInterface(nullptr);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (kx::app::IsBatchRun(kx::app::ParseCommandLine(arguments)))
        return RunBatch(arguments);
    // Until the toolkit has a display its messages go to the standard
    // error: a message window cannot open without one, and the reason the
    // start failed ("is DISPLAY set properly?") would be lost in the
    // toolkit's complaint that it cannot show it.
    wxLog::SetActiveTarget(new wxLogStderr);
    wxApp::SetInstance(new KxWxApp);
    const int result = wxEntry(argc, argv);
    return initFailed ? exitCode : result;
}
