// The start-up against real kernel libraries: the registration and the
// version check of the kernel built beside the program, of kernels that
// answer another version or fail after their registration, of a program
// folder without a kernel, and the language switch to a language whose
// modules are missing.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "KernelFolders.h"
#include "app/AppTexts.h"
#include "app/KernelBinding.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "harness/GuiTest.h"
#include "platform/InprocServer.h"
#include "platform/Registry.h"
#include "files/Rs274Check.h"
#include "support/RunProcess.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "support/TestMeshes.h"

namespace {

using namespace kx;
using namespace kx::app;

// Answers the kernel's message boxes (they are the kernel's own wx boxes)
// and records their texts.
class KernelBoxes : public wxModalDialogHook {
public:
    // The answers are used up from the front, one for each question; notices take none.
    explicit KernelBoxes(std::deque<int> answers) : answers_(std::move(answers)) { Register(); }
    ~KernelBoxes() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box)
            return wxID_NONE;
        // Either of the Yes and No bits makes the box a question.
        const bool question = box->GetMessageDialogStyle() & wxYES_NO;
        if (!question)
            return wxID_OK; // notices of the kernel's start, such as generated tools
        texts.push_back(box->GetMessage().ToStdString(wxConvUTF8));
        // With no answer left a question gets No; front() on an empty deque would be undefined.
        if (answers_.empty())
            return wxID_NO;
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void Exit(wxDialog*) override {}
    std::vector<std::string> texts;

private:
    std::deque<int> answers_;
};

// Each test gets its own registry store and folder. The members are built before SetUp runs and
// destroyed after TearDown, so the profile written in SetUp goes to that store.
class KernelStart : public testing::Test {
protected:
    void SetUp() override
    {
        kxtest::PointKernelAt(dir.path(), KX_PROGRAM_FOLDER);
    }
    void TearDown() override
    {
        // A test's kernel objects have to be gone by now: only libraries that nothing uses any
        // more are let go, so that the next test loads its kernel afresh.
        CoFreeUnusedLibraries();
        // The working directory is put back while the temporary folder still exists, whatever a
        // test or the program did to it.
        std::filesystem::current_path(cwd);
    }

    // Called before reading back what the kernel's registration or a load has written to the
    // store.
    void Reload() { registry.reload(); }
    // Starts from -1 so that a read that sets nothing is not taken for the 0 the tests expect.
    int SetupInProcess()
    {
        int value = -1;
        ReadRegistryDword(HKEY_CURRENT_USER, "Software\\Morvelle\\Korvantix 5.0\\Install", "bSetupInProcess", value);
        return value;
    }

    kxtest::ScopedRegistry registry;
    kxtest::TempDir dir;
    std::filesystem::path cwd = std::filesystem::current_path();
};

TEST_F(KernelStart, TheKernelBesideTheProgramIsRegisteredAndBound)
{
    KernelBoxes boxes({});
    {
        // The block releases the kernel's objects, after their Shutdown, before the registry is
        // looked at.
        KernelObjects objects;
        KernelLoadError error;
        ASSERT_TRUE(LoadKernel(KX_PROGRAM_FOLDER, objects, error)) << error.why;
        EXPECT_EQ(objects.project.getVersionNumber(), "5.0000");
        objects.project.Shutdown();
    }
    Reload();
    std::string version;
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Software\\Morvelle\\KxKernel 5.0\\General", "CurrentVersion", version),
              kRegValueDone);
    EXPECT_EQ(version, "5.0");
    // The mark has to be back at 0 once loading is over; the tests of failed loads below ask for
    // the same.
    EXPECT_EQ(SetupInProcess(), 0);
    std::string path;
    CLSID clsid;
    // Goes the way a client does, from the program id to the class id and from there to the
    // library. The path found has to be the canonical one, with links resolved.
    ASSERT_EQ(CLSIDFromProgID("KxKernel.Project", clsid), S_OK);
    EXPECT_EQ(InprocServerPathOf(clsid, path), S_OK);
    EXPECT_EQ(path, std::filesystem::canonical(std::string(KX_PROGRAM_FOLDER) + "/KxKernel.so").string());
}

TEST_F(KernelStart, AKernelOfAnotherVersionOrAFailingOneIsRefusedWithItsMessage)
{
    // The text is what the user would be shown. The first two kernels share one message, which
    // names the version wanted; the third message carries the result code 1, which is S_FALSE.
    const struct {
        const char* folder;
        std::string text;
    } cases[] = {
        {"fake_newer_kernel", FormatText(AppStr(273), {"5.0"})},
        {"fake_short_kernel", FormatText(AppStr(273), {"5.0"})},
        // Registered with S_FALSE, then its version call fails.
        {"fake_failing_kernel", FormatText(AppStr(108), {"0x00000001"})},
    };
    for (const auto& c : cases) {
        KernelObjects objects;
        KernelLoadError error;
        // EXPECT rather than ASSERT, so that one kernel wrongly accepted does not hide the results
        // of the others.
        EXPECT_FALSE(LoadKernel(std::string(KX_FAKE_KERNELS) + "/" + c.folder, objects, error)) << c.folder;
        EXPECT_EQ(error.text, c.text) << c.folder;
        EXPECT_FALSE(error.why.empty()) << c.folder;
        Reload();
        EXPECT_EQ(SetupInProcess(), 0) << c.folder;
    }
}

TEST_F(KernelStart, AProgramFolderWithoutAKernelEndsTheStartWithAReason)
{
    KernelObjects objects;
    KernelLoadError error;
    // The test's folder has data, temp and drivers below it from SetUp, but no KxKernel.so.
    EXPECT_FALSE(LoadKernel(dir.path().string(), objects, error));
    EXPECT_EQ(error.stringId, 0u);
    EXPECT_TRUE(error.text.empty()) << "no box for a kernel that cannot be loaded";
    EXPECT_NE(error.why.find("KxKernel.so"), std::string::npos) << error.why;
    Reload();
    EXPECT_EQ(SetupInProcess(), 0);

    // The program itself says so on the standard error and ends with a
    // non-zero status.
    const std::filesystem::path program = dir / "Kx";
    // Only the program is copied, so it finds no kernel beside itself.
    std::filesystem::copy_file(std::string(KX_PROGRAM_FOLDER) + "/Kx", program);
    // The child process is pointed at this test's registry folder through its environment, so it
    // works on the same store.
    const kxtest::ProcessResult result =
        kxtest::RunProcess({program.string()}, 120, {"KX_REGISTRY_DIR=" + registry.folder().string()});
    EXPECT_NE(result.exitCode, 0);
    // Checked apart from the exit code, since a process ended for taking too long might also
    // report a non-zero status.
    EXPECT_FALSE(result.timedOut);
    EXPECT_NE(result.output.find("Kx: "), std::string::npos) << result.output;
}

TEST_F(KernelStart, ALanguageWithoutModulesLeavesEnglishInUse)
{
    // A program folder whose kernel has a language folder it cannot read
    // (the kernel keeps a preferred language only when its folder is
    // there), and no language module of the program at all.
    const std::filesystem::path program = dir / "program";
    std::filesystem::create_directories(program / "lang/resourcekernelKlingon/strings");
    std::filesystem::copy_file(std::string(KX_PROGRAM_FOLDER) + "/KxKernel.so", program / "KxKernel.so");
    kxtest::WriteFileBytes(program / "lang/resourcekernelKlingon/strings/bad.txt", "not a string table\n");
    // The kernel asks about its unreadable folder first. Yes leads on to the program's own
    // question about its missing module; No has to end the matter there.
    for (const bool goOn : {true, false}) {
        // Written anew for each run, so that both start from the same choice whatever the first
        // one left in the profile.
        KernelProfile().WriteString("Preferences General", "Language", "Klingon");
        KernelBoxes boxes({goOn ? wxID_YES : wxID_NO});
        kxtest::ScriptedUserInterface ui;
        // Set in both runs, though only the first should use it: in the second no box of the
        // program may appear at all.
        ui.answer(kButtonYes);
        CKxApp app(program.string());
        ASSERT_TRUE(app.InitInstance({})) << goOn;
        ASSERT_FALSE(boxes.texts.empty());
        EXPECT_NE(boxes.texts[0].find("lang/resourcekernelKlingon"), std::string::npos) << boxes.texts[0];
        const auto shown = ui.shown();
        if (goOn) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown[0].text, FormatText(AppStr(267), {"lang/resourceExeKlingon"}));
            EXPECT_EQ(shown[0].caption, "Warning");
            EXPECT_EQ(shown[0].style & kMsgButtonsMask, unsigned{kMsgYesNo});
            EXPECT_EQ(shown[0].style & kMsgDefaultMask, unsigned{kMsgDefaultButton2}) << "No is the default";
        } else {
            EXPECT_TRUE(shown.empty()) << "the kernel refused: the program switches nothing";
        }
        // From here on both runs have to agree: no language module, the default help file, and
        // English menu and title.
        EXPECT_EQ(AppLanguageModule(), nullptr);
        EXPECT_EQ(std::filesystem::path(app.HelpFile()).filename(), "kx.htb");
        EXPECT_FALSE(app.IsLanguageSwitching());
        EXPECT_EQ(app.MainFrame()->GetMenuBar()->GetMenuLabel(0), "&File");
        EXPECT_EQ(app.MainFrame()->GetTitle(), "untitled - Korvantix");
        app.MainFrame()->Destroy();
        // A frame left for later destruction would paint after its program
        // has gone, at the next pumping of events.
        ASSERT_TRUE(kxtest::WaitFor([&] { return app.MainFrame() == nullptr; }));
        // The order counts: the frame has gone, then the program exits, and only then are the
        // unused libraries let go.
        app.ExitInstance();
        CoFreeUnusedLibraries();
    }
}


// First the kernel in this process makes and saves a project of three parts; then the program runs
// as a separate process on that file, and an interpreter reads each NC file it wrote.
TEST_F(KernelStart, TheBatchRunWritesOneProgramPerPartAndEnds)
{
    const std::filesystem::path project = dir / "data" / "job.kxj";
    kxtest::WriteFileBytes(dir / "box.stl", kxtest::BoxStl(40, 30, 10));
    {
        // The objects of this block have to be released before the libraries are freed below and
        // before the other process opens the project.
        KernelBoxes boxes({});
        KernelObjects objects;
        KernelLoadError error;
        ASSERT_TRUE(LoadKernel(KX_PROGRAM_FOLDER, objects, error)) << error.why;
        CProjectProxy& kernel = objects.project;
        ASSERT_TRUE(kernel.New());
        ASSERT_TRUE(kernel.LoadGeometry(false, (dir / "box.stl").string()));
        kernel.AddPart();
        kernel.AddPart();
        double parts = 0;
        kernel.GetProjectValueDouble(0, 0, 2001, &parts);
        // A new project already has one part, so two calls of AddPart make three.
        ASSERT_EQ(parts, 3);
        ASSERT_TRUE(kernel.Save(project.string()));
        kernel.Shutdown();
    }
    CoFreeUnusedLibraries();

    // The name given is kept for the first part. The later ones get their number before the
    // extension: out#2.nc, out#3.nc.
    const std::filesystem::path out = dir / "nc" / "out.nc";
    std::filesystem::create_directories(out.parent_path());
    const kxtest::ProcessResult run = kxtest::RunProcess(
        {std::string(KX_PROGRAM_FOLDER) + "/Kx", project.string(), out.string()}, 120,
        {"KX_REGISTRY_DIR=" + registry.folder().string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The interpreter needs a table with the tools the programs may call; each line gives a tool
    // its number, pocket and diameter.
    kxtest::WriteFileBytes(dir / "tools.tbl", "T1 P1 D6.0 Z0 ;flat\nT2 P2 D6.0 Z0 ;ball\nT3 P3 D3.0 Z0 ;ball\n");
    for (const char* name : {"out.nc", "out#2.nc", "out#3.nc"}) {
        const std::filesystem::path file = out.parent_path() / name;
        ASSERT_TRUE(std::filesystem::exists(file)) << name << "\n" << run.output;
        const kxtest::ProcessResult check =
            kxtest::RunRs274((dir / "tools.tbl").string(), file.string());
        EXPECT_EQ(check.exitCode, 0) << name << "\n" << check.output;
        // A clean exit alone would also suit a program without any motion, so at least one feed
        // move has to be in the output.
        EXPECT_NE(check.output.find("STRAIGHT_FEED("), std::string::npos) << name << " cuts";
    }
}

// Three things have to hold together: a non-zero status reached without running out of time, a
// message from the program, and no output file, not even an empty one.
TEST_F(KernelStart, ABatchOfAProjectThatCannotBeReadFailsAndWritesNothing)
{
    const std::filesystem::path project = dir / "data" / "broken.kxj";
    kxtest::WriteFileBytes(project, "this is no project\n");
    const std::filesystem::path out = dir / "out.nc";
    const kxtest::ProcessResult run = kxtest::RunProcess(
        {std::string(KX_PROGRAM_FOLDER) + "/Kx", project.string(), out.string()}, 120,
        {"KX_REGISTRY_DIR=" + registry.folder().string()});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_FALSE(run.timedOut);
    // Nothing may be left at the path asked for, since a file there could be taken for a finished
    // program.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_NE(run.output.find("Kx: "), std::string::npos) << run.output;
}

} // namespace
