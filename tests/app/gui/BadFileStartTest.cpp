// The program started with a broken, missing or misnamed file: the kernel's
// box says which file and why, stays on screen until the user answers it
// (the splash goes meanwhile), and the program runs on without geometry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include "KernelBoxes.h"
#include "RealKernelProgram.h"
#include "app/KernelBinding.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "app/SplashWnd.h"
#include "platform/InprocServer.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kx::app;
namespace fs = std::filesystem;

constexpr const char* kGeometryErrorCaption = "Geometry Error";

// Lets the kernel's geometry error boxes come on screen and keeps their
// texts; the other boxes of the start are answered as KernelBoxes does.
class ShownErrorBoxes : public wxModalDialogHook {
public:
    ShownErrorBoxes() { Register(); }
    ~ShownErrorBoxes() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box)
            return wxID_NONE;
        if (box->GetTitle() != kGeometryErrorCaption)
            return box->GetMessageDialogStyle() & wxYES_NO ? wxID_YES : wxID_OK;
        texts.push_back(box->GetMessage().ToStdString(wxConvUTF8));
        ++onScreen;
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog); box && box->GetTitle() == kGeometryErrorCaption)
            --onScreen;
    }

    std::vector<std::string> texts;
    int onScreen = 0;
};

// Answers a geometry error box with the Return key as a user would, once the
// splash has gone: the moment the program used to fall over.
class AnswerAfterTheSplash {
public:
    explicit AnswerAfterTheSplash(const ShownErrorBoxes& boxes) : boxes_(boxes)
    {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (boxes_.onScreen > 0 && CSplashWnd::Current() == nullptr) {
                ++answered;
                kxtest::PressKey(WXK_RETURN);
            }
        });
        timer_.Start(300);
    }

    int answered = 0;

private:
    const ShownErrorBoxes& boxes_;
    wxTimer timer_;
};

// Cancels the project sheet that a project whose mesh is missing opens, as
// a user who does not look for the file now does, once the splash has gone.
class CancelProjectSheet {
public:
    CancelProjectSheet()
    {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            wxDialog* sheet = kxtest::ActiveModalDialog();
            if (sheet && sheet != answered_ && sheet->IsShown() && CSplashWnd::Current() == nullptr &&
                sheet->GetTitle().StartsWith("Project Parameters")) {
                answered_ = sheet;
                ++cancelled;
                kxtest::WaitUntilDrawn(sheet);
                kxtest::Click(sheet->FindWindow(wxID_CANCEL));
            }
        });
        timer_.Start(300);
    }

    int cancelled = 0;

private:
    const wxDialog* answered_ = nullptr;
    wxTimer timer_;
};

class BadFileStart : public kxtest::RealKernelProgram {
protected:
    // A project beside its mesh, saved by the kernel; the mesh is then moved
    // where the project does not look for it.
    fs::path ProjectWithMovedMesh()
    {
        const fs::path jobs = dir / "jobs";
        fs::create_directories(jobs);
        kxtest::WriteFileBytes(jobs / "part.stl", kxtest::ReadFileBytes(kxtest::DataFile("geometry/written_ascii.stl")));
        {
            kxtest::KernelBoxes boxes;
            KernelObjects objects;
            KernelLoadError error;
            EXPECT_TRUE(LoadKernel(KX_PROGRAM_FOLDER, objects, error)) << error.why;
            CProjectProxy& kernel = objects.project;
            EXPECT_TRUE(kernel.New());
            EXPECT_TRUE(kernel.LoadGeometry(false, (jobs / "part.stl").string()));
            EXPECT_TRUE(kernel.Save((jobs / "job.kxj").string()));
            kernel.Shutdown();
        }
        CoFreeUnusedLibraries();
        fs::create_directories(dir / "elsewhere");
        fs::rename(jobs / "part.stl", dir / "elsewhere" / "part.stl");
        return jobs / "job.kxj";
    }
};

TEST_F(BadFileStart, TheBoxNamesTheFileAndTheProgramRunsOn)
{
    std::string cutBinary = kxtest::ReadFileBytes(kxtest::DataFile("geometry/written_binary.stl"));
    cutBinary.resize(cutBinary.size() - 20);
    const fs::path png = dir / "picture.stl";
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage picture(32, 32);
    picture.SetRGB(wxRect(0, 0, 16, 16), 200, 40, 40);
    ASSERT_TRUE(picture.SaveFile(wxString(png.string()), wxBITMAP_TYPE_PNG));

    const struct {
        const char* label;
        fs::path file;     // what the command line names
        std::string bytes; // written there unless empty
        fs::path named;    // the file the box names
        const char* text;
        int sheets; // project sheets opened to look for the file
    } cases[] = {
        {"missing", dir / "missing.stl", {}, dir / "missing.stl", "Geometry file not found.", 0},
        {"truncated binary", dir / "cut.stl", cutBinary, dir / "cut.stl", "Invalid geometry file format.", 0},
        {"text", dir / "notes.stl", "Meeting on Monday.\n", dir / "notes.stl", "Invalid geometry file format.", 0},
        {"picture", png, {}, png, "Invalid geometry file format.", 0},
        {"truncated text", dir / "cut_ascii.stl",
         kxtest::ReadFileBytes(kxtest::DataFile("geometry/ascii_truncated.stl")), dir / "cut_ascii.stl",
         "Invalid geometry file format.", 0},
        {"project with a moved mesh", ProjectWithMovedMesh(), {}, dir / "jobs" / "part.stl",
         "Geometry file not found.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.bytes.empty())
            kxtest::WriteFileBytes(c.file, c.bytes);
        ShownErrorBoxes boxes;
        AnswerAfterTheSplash user(boxes);
        CancelProjectSheet sheet;
        CKxApp app(KX_PROGRAM_FOLDER);
        ASSERT_TRUE(app.InitInstance({c.file.string()}));
        EXPECT_EQ(sheet.cancelled, c.sheets);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_GE(user.answered, 1) << "the box was answered after the splash had gone";
        const std::string& text = boxes.texts[0];
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        EXPECT_NE(text.find("'" + c.named.string() + "'"), std::string::npos) << text;

        // The program runs on, without geometry.
        ASSERT_NE(app.MainFrame(), nullptr);
        EXPECT_TRUE(app.MainFrame()->IsShown());
        EXPECT_FALSE(app.project.IsGeometryPresent());
        Close(app);
    }
}

} // namespace
