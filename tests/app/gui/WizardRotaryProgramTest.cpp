// The wizard's rotation-axis and N-sided jobs from the running program, on
// the shipped machine with a rotary A axis: the model is milled around the
// axis, or from four sides written as one program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/textctrl.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "ScreenInput.h"
#include "WizardWalk.h"
#include "files/Rs274Check.h"

namespace {

using namespace kxtest;

constexpr const char* kRotaryMachine = "Generic 4-axis machine, rotary A axis";

// Presses the button with id once it is on, and waits for the next page.
void PressAndLeave(wxDialog& dialog, int id)
{
    const wxString title = dialog.GetTitle();
    wxWindow* button = dialog.FindWindow(id);
    ASSERT_TRUE(kxtest::WaitFor([&] { return button->IsShown() && button->IsEnabled(); })) << title;
    kxtest::Press(button);
    ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetTitle() != title || !dialog.IsModal(); })) << title;
}

class WizardRotaryProgram : public ProgramWithKernel {
protected:
    void SetUp() override
    {
        // The default part's machine, which new projects and the wizard's
        // copies take, is the one the settings name.
        kx::KernelProfile().WriteString("Part0", "Machine", kRotaryMachine);
        ProgramWithKernel::SetUp();
        std::string machine;
        ASSERT_EQ(app->project.GetProjectValueString(0, 0, 1002, &machine), 0);
        ASSERT_EQ(machine, kRotaryMachine);
    }

    struct Walk {
        std::vector<wxString> titles;
        std::string material; // the size to cut, as the NC page shows it
    };

    // Walks the job chosen by radio from Welcome to Finish, answering the
    // NC file dialog with nc; sides, when given, is typed on the sides page.
    Walk Run(const char* radio, const std::filesystem::path& nc, const wxString& sides = wxString())
    {
        Walk walk;
        const int result = kxtest::RunStepWizard(app->project, [&](wxDialog& dialog) {
            // Offered only as the machine has a rotation axis.
            ChooseWizardJob(dialog, radio);
            if (HasFatalFailure())
                return;
            for (int page = 0; page < 20 && dialog.IsModal(); ++page) {
                const wxString title = dialog.GetTitle();
                walk.titles.push_back(title);
                if (title.EndsWith("Setting the number of sides")) {
                    auto* field = dynamic_cast<wxTextCtrl*>(WizardControl(dialog, "IDC_SIDES"));
                    ASSERT_NE(field, nullptr);
                    field->SetValue(sides);
                } else if (title.EndsWith("Adding Support Blocks")) {
                    WizardStep(dialog, "IDC_SUPPORT_BLOCKS");
                } else if (title.EndsWith("Calculating the toolpaths")) {
                    WizardStep(dialog, "IDC_CALCULATE");
                } else if (title.EndsWith("Writing the NC program file")) {
                    if (auto* material = WizardControl(dialog, "IDC_MATERIAL"))
                        walk.material = material->GetLabel().ToStdString(wxConvUTF8);
                    kxtest::FileDialogAnswer answer(nc.string());
                    WizardStep(dialog, "IDC_WRITE_NC", wxID_OK);
                    PressAndLeave(dialog, wxID_OK);
                    break;
                }
                PressAndLeave(dialog, wxID_FORWARD);
            }
            kxtest::WaitFor([&] { return !dialog.IsModal(); });
        });
        EXPECT_EQ(result, 1);
        for (const auto& notice : boxes.notices)
            ADD_FAILURE() << notice.caption << ": " << notice.text;
        // The N-sided job's parts are chained without asking.
        for (const auto& question : boxes.texts)
            ADD_FAILURE() << "question: " << question;
        for (const auto& asked : ui.shown())
            ADD_FAILURE() << "asked: " << asked.text;
        return walk;
    }

    // The interpreter's positions of the program nc, which it must read
    // without an error.
    std::vector<kxtest::Position> Interpret(const std::filesystem::path& nc)
    {
        EXPECT_TRUE(std::filesystem::exists(nc)) << nc;
        kxtest::WriteFileBytes(dir / "tools.tbl",
                               "T1 P1 D6.0 Z0 ;flat\nT2 P2 D6.0 Z0 ;ball\nT3 P3 D3.0 Z0 ;ball\n");
        const kxtest::ProcessResult check = kxtest::RunRs274((dir / "tools.tbl").string(), nc.string());
        EXPECT_EQ(check.exitCode, 0) << check.output;
        return kxtest::InterpretedPositions(check.output);
    }
};

TEST_F(WizardRotaryProgram, AModelIsMilledAroundTheRotationAxis)
{
    const std::filesystem::path nc = dir / "rotary.nc";
    const Walk walk = Run("IDC_WIZARD_ROTATION_AXIS", nc);
    ASSERT_FALSE(walk.titles.empty());
    EXPECT_EQ(walk.titles[1], "Korvantix Wizard - Enabling the rotation axis");
    EXPECT_NE(std::find(walk.titles.begin(), walk.titles.end(), "Korvantix Wizard - Setting the bottomlevel"),
              walk.titles.end());
    EXPECT_NE(walk.material.find("cylinder of size"), std::string::npos) << walk.material;

    // The block turns while it is milled: the A axis takes many positions.
    std::vector<double> angles;
    for (const kxtest::Position& p : Interpret(nc))
        angles.push_back(p[3]);
    std::sort(angles.begin(), angles.end());
    angles.erase(std::unique(angles.begin(), angles.end()), angles.end());
    EXPECT_GT(angles.size(), 10u);
    EXPECT_NE(ReadWholeFile(nc).find('A'), std::string::npos);
}

TEST_F(WizardRotaryProgram, FourSidesAreWrittenAsOneProgramTurnedAQuarterEachTime)
{
    const std::filesystem::path nc = dir / "sides.nc";
    const Walk walk = Run("IDC_WIZARD_N_SIDED", nc, "4");
    EXPECT_NE(std::find(walk.titles.begin(), walk.titles.end(), "Korvantix Wizard - Setting the number of sides"),
              walk.titles.end());
    EXPECT_NE(walk.material.find("block of size"), std::string::npos) << walk.material;

    // Each side is milled at its own standing angle, in order, and the
    // last part turns the axis back to 0 at its end.
    std::vector<double> standing;
    for (const kxtest::Position& p : Interpret(nc))
        if (standing.empty() || std::fabs(p[3] - standing.back()) > 1e-6)
            standing.push_back(p[3]);
    const std::vector<double> expected{0.0, 90.0, 180.0, 270.0, 0.0};
    EXPECT_EQ(standing, expected);
    // One program for the four parts: a single end.
    const std::string text = ReadWholeFile(nc);
    std::size_t ends = 0;
    for (std::size_t at = text.find("M30"); at != std::string::npos; at = text.find("M30", at + 1))
        ++ends;
    EXPECT_EQ(ends, 1u);
}

} // namespace
