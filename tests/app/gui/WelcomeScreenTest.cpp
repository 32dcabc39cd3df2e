// The first start of the program with the kernel built beside it asks for
// the default machine and the unit before the main window is used; a later
// start does not ask again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <wx/choice.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/xrc/xmlres.h>

#include "KernelBoxes.h"
#include "RealKernelProgram.h"
#include "ScreenInput.h"
#include "WizardWalk.h"
#include "common/RegistryHelpers.h"
#include "support/RunProcess.h"
#include "support/ScriptedUserInterface.h"
#include "support/TestMeshes.h"

namespace {

using namespace kx;
using namespace kx::app;

// Keeps the texts of the message boxes and closes them.
class SaidBoxes : public wxModalDialogHook {
public:
    SaidBoxes() { Register(); }
    ~SaidBoxes() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box)
            return wxID_NONE;
        texts.push_back(box->GetMessage().utf8_string());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
    std::vector<std::string> texts;
};

class WelcomeScreen : public kxtest::RealKernelProgram {
protected:
    kxtest::KernelBoxes boxes;
    kxtest::ScriptedUserInterface ui;
};

TEST_F(WelcomeScreen, TheFirstStartAsksBeforeTheMainWindowIsUsed)
{
    kxtest::FirstRunWelcome::Get().escape = false;
    auto app = std::make_unique<CKxApp>(KX_PROGRAM_FOLDER);
    wxString title, welcome, machine;
    bool mainWindowInUse = true;
    int unitsSetAtFirst = -1;
    kxtest::RunModal([&] { return app->InitInstance({}) ? 0 : -1; },
                     [&](wxDialog& dialog) {
                         title = dialog.GetTitle();
                         mainWindowInUse = app->MainFrame() && app->MainFrame()->IsShown();
                         welcome = dialog.FindWindow(XRCID("IDC_WELCOME"))->GetLabel();
                         auto* mm = dynamic_cast<wxRadioButton*>(dialog.FindWindow(XRCID("IDC_UNIT_MM")));
                         auto* inch = dynamic_cast<wxRadioButton*>(dialog.FindWindow(XRCID("IDC_UNIT_INCH")));
                         auto* list = dynamic_cast<wxChoice*>(dialog.FindWindow(XRCID("IDC_MACHINE")));
                         ASSERT_TRUE(mm && inch && list);
                         unitsSetAtFirst = int(mm->GetValue()) + int(inch->GetValue());
                         EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
                         // OK without a choice says so and keeps the dialog.
                         SaidBoxes said;
                         kxtest::Click(dialog.FindWindow(wxID_OK));
                         EXPECT_TRUE(kxtest::WaitFor([&] { return !said.texts.empty(); }));
                         EXPECT_EQ(said.texts, std::vector<std::string>{"The name of the machine is obligatory."});
                         EXPECT_TRUE(dialog.IsModal());
                         ASSERT_GT(list->GetCount(), 0u);
                         list->SetSelection(static_cast<int>(list->GetCount()) - 1);
                         machine = list->GetStringSelection();
                         kxtest::Click(inch);
                         EXPECT_TRUE(kxtest::WaitFor([&] { return inch->GetValue(); }));
                         kxtest::Click(dialog.FindWindow(wxID_OK));
                         EXPECT_TRUE(kxtest::WaitFor([&] { return !dialog.IsModal(); }));
                     });
    EXPECT_EQ(title, "Korvantix Welcome screen");
    EXPECT_FALSE(mainWindowInUse);
    EXPECT_EQ(welcome, "Congratulations on the successful installation of Korvantix 5.0!");
    EXPECT_EQ(unitsSetAtFirst, 0);
    ASSERT_NE(app->MainFrame(), nullptr);
    EXPECT_DOUBLE_EQ(app->preferenceSet.getUnitFactor(), 1 / 25.4);
    Close(*app);
    app.reset();

    registry.reload();
    EXPECT_EQ(KernelProfile().GetString("Part0", "Machine", ""), machine.utf8_string());
    EXPECT_EQ(KernelProfile().GetInt("Preferences General", "Unit", 0), 1);

    // The next start goes straight to the main window.
    const int entered = kxtest::ModalDialogsEntered();
    app = std::make_unique<CKxApp>(KX_PROGRAM_FOLDER);
    ASSERT_TRUE(app->InitInstance({}));
    EXPECT_EQ(kxtest::ModalDialogsEntered(), entered);
    Close(*app);
}


// Replaces the first from in the file by to.
void Rewrite(const std::filesystem::path& file, const std::string& from, const std::string& to)
{
    std::string text = kxtest::ReadFileBytes(file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << file;
    kxtest::WriteFileBytes(file, text.replace(at, from.size(), to));
}

// The machine chosen on the welcome screen is the machine of every new
// project, at this start and the next: File > New gives it to the part, the
// wizard offers its rotation axis, and a batch run of a project made so
// writes through that machine's postprocessor.
TEST_F(WelcomeScreen, TheMachineChosenAtTheFirstStartIsTheMachineOfEveryNewProject)
{
    const std::string rotary = "Generic 4-axis machine, rotary A axis";
    // The rotary machine gets a postprocessor of its own, known by the first
    // line it writes.
    const std::filesystem::path drivers = dir.path() / "drivers";
    std::filesystem::copy_file(drivers / "Generic G-code.ppr", drivers / "Rotary G-code.ppr");
    Rewrite(drivers / "Rotary G-code.ppr", "Name = Generic G-code (mm)", "Name = Rotary G-code");
    Rewrite(drivers / "Rotary G-code.ppr", "StartCommand0 = ~G21~", "StartCommand0 = ~G21 (rotary post)~");
    Rewrite(drivers / "Generic 4-axis.mch", "PostProcessor = Generic G-code (mm)", "PostProcessor = Rotary G-code");
    kxtest::WriteFileBytes(dir / "box.stl", kxtest::BoxStl(40, 30, 10));

    kxtest::FirstRunWelcome::Get().escape = false;
    auto app = std::make_unique<CKxApp>(KX_PROGRAM_FOLDER);
    kxtest::RunModal([&] { return app->InitInstance({}) ? 0 : -1; },
                     [&](wxDialog& dialog) {
                         auto* mm = dynamic_cast<wxRadioButton*>(dialog.FindWindow(XRCID("IDC_UNIT_MM")));
                         auto* list = dynamic_cast<wxChoice*>(dialog.FindWindow(XRCID("IDC_MACHINE")));
                         ASSERT_TRUE(mm && list);
                         ASSERT_TRUE(list->SetStringSelection(wxString::FromUTF8(rotary)));
                         kxtest::Click(mm);
                         EXPECT_TRUE(kxtest::WaitFor([&] { return mm->GetValue(); }));
                         kxtest::Click(dialog.FindWindow(wxID_OK));
                         EXPECT_TRUE(kxtest::WaitFor([&] { return !dialog.IsModal(); }));
                     });
    ASSERT_NE(app->MainFrame(), nullptr);
    const auto partMachine = [&] {
        std::string machine;
        EXPECT_EQ(app->project.GetProjectValueString(0, 0, 1002, &machine), 0);
        return machine;
    };
    EXPECT_EQ(partMachine(), rotary);
    app->MainFrame()->RunCommand(57600);
    EXPECT_EQ(partMachine(), rotary);
    // The wizard offers the jobs on the rotation axis (or fails here).
    kxtest::RunStepWizard(app->project, [&](wxDialog& wizard) {
        kxtest::ChooseWizardJob(wizard, "IDC_WIZARD_ROTATION_AXIS");
        kxtest::Press(wizard.FindWindow(wxID_CANCEL));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !wizard.IsModal(); }));
    });
    Close(*app);
    app.reset();

    // The next start: File > New, a mesh, and the project saved.
    const std::filesystem::path job = dir / "job.kxj";
    app = std::make_unique<CKxApp>(KX_PROGRAM_FOLDER);
    ASSERT_TRUE(app->InitInstance({}));
    app->MainFrame()->RunCommand(57600);
    EXPECT_EQ(partMachine(), rotary);
    EXPECT_TRUE(app->project.HasRotationAxis());
    ASSERT_TRUE(app->project.LoadGeometry(false, (dir / "box.stl").string()));
    ASSERT_TRUE(app->project.Save(job.string()));
    Close(*app);
    app.reset();

    const std::filesystem::path nc = dir / "job.nc";
    const kxtest::ProcessResult run =
        kxtest::RunProcess({std::string(KX_PROGRAM_FOLDER) + "/Kx", job.string(), nc.string()}, 300,
                           {"KX_REGISTRY_DIR=" + registry.folder().string(), "DISPLAY", "WAYLAND_DISPLAY"},
                           dir.path().string());
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(kxtest::ReadFileBytes(nc).find("G21 (rotary post)"), std::string::npos) << run.output;
}

} // namespace
