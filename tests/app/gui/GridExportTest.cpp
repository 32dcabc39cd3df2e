// Export Z-grid and Export Simulation from the program's menu with the
// kernel built beside it: the export dialog, driven by keys and clicks,
// writes the chosen file.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"
#include "ModalAnswers.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <wx/choice.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace {

using kxtest::ProgramWithKernel;

// The file name box: the one text box of the dialog.
wxTextCtrl* NameBox(wxDialog& dialog)
{
    // Returns the first text box found among the dialog's windows, or null when it has none.
    for (wxWindow* w : kxtest::WindowsOf(&dialog))
        if (auto* text = dynamic_cast<wxTextCtrl*>(w))
            return text;
    return nullptr;
}

// Moves the choice down by steps with the keyboard, as a user does.
void StepDown(wxChoice* choice, int steps)
{
    // Simulated keys go to whatever has the focus, so the choice must have it before the first one
    // is sent.
    choice->SetFocus();
    ASSERT_TRUE(kxtest::WaitFor([&] { return choice->HasFocus(); }));
    // The target is fixed before any key moves the selection: from entry 0, two steps must end at
    // 2. Too few entries below the start would make the wait fail.
    const int target = choice->GetSelection() + steps;
    for (int n = 0; n < steps; ++n)
        kxtest::PressKeyAndWait(WXK_DOWN);
    ASSERT_TRUE(kxtest::WaitFor([&] { return choice->GetSelection() == target; })) << choice->GetSelection();
}

TEST_F(ProgramWithKernel, ExportZGridWritesTheChosenOperationsGridAsXYZPoints)
{
    app->project.OperationSetPrecision(1.0, 1.0);
    ASSERT_TRUE(app->project.CalculateToolpaths(0));
    // The calculation can outlast the call that starts it, and the export needs its finished
    // result.
    ASSERT_TRUE(kxtest::WaitFor([&] { return !app->project.IsCalculating(); }));
    const std::string typed = (dir / "zgrid").string();
    bool okBeforeName = true;
    wxString operations;
    kxtest::WhenModalTitled dialog("Export ZGrid As...", [&](wxDialog& d) {
        auto* type = XRCCTRL(d, "IDC_FILE_TYPE", wxChoice);
        auto* list = XRCCTRL(d, "IDC_OPERATION", wxListBox);
        ASSERT_NE(type, nullptr);
        ASSERT_NE(list, nullptr);
        operations = list->GetStringSelection();
        // Read before anything is typed. The flag starts as true, so only a dialog that really has
        // OK disabled passes the check.
        okBeforeName = d.FindWindow(wxID_OK)->IsEnabled();
        // The second entry down is the XYZ format. The name is typed without an extension, so the
        // .xyz file found later also shows which type was used.
        StepDown(type, 2);
        ASSERT_TRUE(kxtest::ClickAndType(NameBox(d), wxString::FromUTF8(typed)));
        // OK is enabled only after the name has been taken in; an earlier click would land on a
        // disabled button.
        ASSERT_TRUE(kxtest::WaitFor([&] { return d.FindWindow(wxID_OK)->IsEnabled(); }));
        kxtest::Click(d.FindWindow(wxID_OK));
    });
    main->RunCommand(32899);
    ASSERT_TRUE(dialog.ran);
    EXPECT_FALSE(okBeforeName) << "no name yet";
    EXPECT_FALSE(operations.empty());
    const std::filesystem::path file = dir / "zgrid.xyz";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file);
    std::string first, point;
    std::getline(in, first);
    std::getline(in, point);
    // getline removes the line feed but keeps the carriage return, so this also checks that the
    // line ends in CR LF.
    EXPECT_EQ(first, "# Korvantix XYZ export\r");
    // An empty second line would leave x and y at -1, so the zeros expected below have to be read
    // from the file's first point.
    double x = -1, y = -1, z = 0;
    std::istringstream(point) >> x >> y >> z;
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
}

TEST_F(ProgramWithKernel, ExportSimulationWritesAPngOfTheSimulatedBlock)
{
    app->project.OperationSetPrecision(1.0, 1.0);
    const std::string typed = (dir / "simulation").string();
    kxtest::WhenModalTitled dialog("Export Simulation As...", [&](wxDialog& d) {
        auto* subtype = XRCCTRL(d, "IDC_SUBTYPE", wxChoice);
        ASSERT_NE(subtype, nullptr);
        // One step down selects the PNG subtype; as with the grid, the extension is left to the
        // dialog.
        StepDown(subtype, 1);
        ASSERT_TRUE(kxtest::ClickAndType(NameBox(d), wxString::FromUTF8(typed)));
        ASSERT_TRUE(kxtest::WaitFor([&] { return d.FindWindow(wxID_OK)->IsEnabled(); }));
        kxtest::Click(d.FindWindow(wxID_OK));
    });
    main->RunCommand(32900);
    ASSERT_TRUE(dialog.ran);
    const std::filesystem::path file = dir / "simulation.png";
    ASSERT_TRUE(std::filesystem::exists(file));
    wxImage image;
    // Naming the type makes the load fail for a file that has the right extension but is not PNG
    // data.
    ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG));
    ASSERT_GT(image.GetWidth(), 10);
    ASSERT_GT(image.GetHeight(), 10);
    // A grey picture of a relief: grey pixels, more than one grey.
    int lowest = 255, highest = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            EXPECT_EQ(image.GetRed(x, y), image.GetGreen(x, y));
            // The range starts inverted, at 255 and 0, so the first pixel sets both ends. Greys of
            // 40 and 200 end as 40 < 200, while a picture of one single grey ends with both equal
            // and fails.
            lowest = std::min<int>(lowest, image.GetRed(x, y));
            highest = std::max<int>(highest, image.GetRed(x, y));
        }
    EXPECT_LT(lowest, highest);
}

} // namespace
