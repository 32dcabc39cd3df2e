// The step-by-step wizard's basic 2D job from the running program: a square
// outline scaled, followed at the pen-down level, written as an NC program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "WizardWalk.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "support/RunProcess.h"
#include "wizard/Wizard2DCheck.h"

namespace {

using kxtest::ProgramWithKernel;

template <class T = wxWindow>
T* Control(wxDialog& dialog, const char* name)
{
    return dynamic_cast<T*>(dialog.FindWindow(XRCID(name)));
}

bool NextEnabled(wxDialog& dialog)
{
    wxWindow* next = dialog.FindWindow(wxID_FORWARD);
    return next->IsShown() && next->IsEnabled();
}

// Presses Next once it is on and waits for the page titled title.
void NextTo(wxDialog& dialog, const wxString& title)
{
    ASSERT_TRUE(kxtest::WaitFor([&] { return NextEnabled(dialog); })) << dialog.GetTitle();
    kxtest::Press(dialog.FindWindow(wxID_FORWARD));
    ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetTitle() == title; })) << dialog.GetTitle();
}

// A page's action button: Next stays off until it was pressed; a step done
// once disables its button.
void PressStep(wxDialog& dialog, const char* button, bool once = true)
{
    kxtest::WaitFor([&] { return dialog.FindWindow(wxID_FORWARD)->IsShown(); });
    EXPECT_FALSE(NextEnabled(dialog)) << dialog.GetTitle();
    kxtest::Press(Control(dialog, button));
    ASSERT_TRUE(kxtest::WaitFor([&] { return NextEnabled(dialog); })) << dialog.GetTitle();
    EXPECT_EQ(Control(dialog, button)->IsEnabled(), !once) << button;
}

// Types text into a field in place of what it held. Without a window
// manager nothing keeps the wizard above its owner, the main window, once
// that took the focus (as the geometry information hands it back): the
// wizard comes to the front first, as a desktop keeps it.
void TypeInto(wxTextCtrl* field, const wxString& text)
{
    ASSERT_TRUE(field);
    wxGetTopLevelParent(field)->Raise();
    field->ChangeValue(wxString());
    ASSERT_TRUE(kxtest::ClickAndType(field, text)) << field->GetName() << ": " << field->GetValue();
    EXPECT_EQ(field->GetValue(), text);
}

// The page the geometry information shows: its tab and the X and Y deltas
// on it.
std::string GeometryInformationPage()
{
    wxTopLevelWindow* info = kxtest::ShownWindowTitled("Geometry Information");
    if (!info)
        return "not shown";
    for (wxWindow* window : kxtest::WindowsOf(info))
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(window)) {
            wxWindow* page = book->GetCurrentPage();
            const auto delta = [&](const char* name) {
                auto* text = dynamic_cast<wxStaticText*>(page->FindWindow(XRCID(name)));
                return text ? text->GetLabel().utf8_string() : std::string("?");
            };
            return book->GetPageText(book->GetSelection()).utf8_string() + " " + delta("IDC_GEOM_DELTA_X") +
                   " " + delta("IDC_GEOM_DELTA_Y");
        }
    return "no pages";
}

TEST_F(ProgramWithKernel, TheBasic2DJobFollowsASquareOutlineAtThePenDownLevel)
{
    const std::filesystem::path square = dir / "square.dxf";
    std::filesystem::copy_file(KX_SOURCE_DIR "/tests/data/wizard/square20.dxf", square);
    const std::filesystem::path nc = dir / "square.nc";
    const auto Operations = [&] {
        std::int32_t count = -1;
        EXPECT_EQ(app->project.GetProjectValueInt(0, 0, 1006, &count), 0);
        return count;
    };
    const auto Notices = [&] {
        std::string texts;
        for (const auto& notice : boxes.notices)
            texts += notice.caption + ": " + notice.text + "\n";
        for (const std::string& question : boxes.texts)
            texts += "question: " + question + "\n";
        return texts;
    };
    // The job starts from an empty project, as File New leaves it.
    ASSERT_TRUE(app->project.New());
    const int result = kxtest::RunStepWizard(app->project, [&](wxDialog& dialog) {
        ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetTitle() == "Korvantix Wizard - Welcome"; }));
        auto* radio = Control<wxRadioButton>(dialog, "IDC_WIZARD_2D");
        ASSERT_TRUE(radio && radio->IsEnabled());
        kxtest::Click(radio);
        ASSERT_TRUE(kxtest::WaitFor([&] { return radio->GetValue(); }));
        NextTo(dialog, "Korvantix Wizard - Adding a 2D Operation");
        EXPECT_EQ(kxtest::WizardStepDots(dialog), std::make_pair(2, 9));
        // The project is the old one until the button makes the job's:
        // the default part's operations and the 2D one, then the 2D one
        // alone.
        EXPECT_EQ(Operations(), 1);
        PressStep(dialog, "IDC_ADD_2D_OPERATION");
        EXPECT_GE(Operations(), 2);
        NextTo(dialog, "Korvantix Wizard - Removing 3D Operations");
        EXPECT_EQ(kxtest::WizardStepDots(dialog), std::make_pair(3, 9)) << "the dots move on";
        PressStep(dialog, "IDC_REMOVE_OPERATIONS");
        EXPECT_EQ(Operations(), 1);
        NextTo(dialog, "Korvantix Wizard - Loading your 2D Geometry");
        {
            kxtest::FileDialogAnswer answer(square.string());
            EXPECT_FALSE(NextEnabled(dialog));
            kxtest::Press(Control(dialog, "IDC_BROWSE_2D"));
            ASSERT_TRUE(kxtest::WaitFor([&] { return NextEnabled(dialog); }));
        }
        NextTo(dialog, "Korvantix Wizard - Scaling your geometry");
        EXPECT_TRUE(kxtest::WaitFor([&] { return app->project.IsGeometryInformationVisible(); }));
        // The geometry information shows the outline just loaded, on its
        // 2D page, as it comes.
        EXPECT_EQ(GeometryInformationPage(), "2D 20.00 20.00");
        EXPECT_TRUE(Control(dialog, "IDC_SCALE_Y")->IsShown());
        EXPECT_FALSE(Control(dialog, "IDC_SCALE_Z")->IsShown());
        EXPECT_FALSE(Control(dialog, "IDC_SCALE_Z_LABEL")->IsShown());
        auto* uniform = Control<wxCheckBox>(dialog, "IDC_UNIFORM");
        if (!uniform->GetValue())
            kxtest::Click(uniform);
        ASSERT_TRUE(kxtest::WaitFor([&] { return uniform->GetValue(); }));
        // The outline's figures are on the 2D tab, and the page says so.
        EXPECT_NE(Control(dialog, "IDC_SCALE_TEXT")->GetLabel().Find("2D tab"), wxNOT_FOUND);
        TypeInto(Control<wxTextCtrl>(dialog, "IDC_SCALE_X"), "2");
        // Y follows X as it is typed, and so do the figures.
        EXPECT_EQ(Control<wxTextCtrl>(dialog, "IDC_SCALE_Y")->GetValue(), "2");
        EXPECT_TRUE(kxtest::WaitFor([] { return GeometryInformationPage() == "2D 40.00 40.00"; }))
            << GeometryInformationPage();
        NextTo(dialog, "Korvantix Wizard - Setting the Z-level");
        auto* level = Control<wxTextCtrl>(dialog, "IDC_PEN_DOWN");
        // Above the top of the material: refused, the user stays there.
        const std::size_t shown = boxes.notices.size();
        TypeInto(level, "0.5");
        kxtest::Press(dialog.FindWindow(wxID_FORWARD));
        ASSERT_TRUE(kxtest::WaitFor([&] { return boxes.notices.size() > shown; }));
        EXPECT_EQ(boxes.notices.back().text, "Please enter a value below or equal to zero");
        EXPECT_TRUE(kxtest::WaitFor([&] { return level->HasFocus(); }));
        EXPECT_EQ(dialog.GetTitle(), "Korvantix Wizard - Setting the Z-level");
        TypeInto(level, "-1");
        NextTo(dialog, "Korvantix Wizard - Choosing the cutter");
        EXPECT_NE(Control<wxChoice>(dialog, "IDC_CUTTER")->GetSelection(), wxNOT_FOUND);
        NextTo(dialog, "Korvantix Wizard - Calculating the toolpaths");
        PressStep(dialog, "IDC_CALCULATE", false);
        NextTo(dialog, "Korvantix Wizard - Writing the NC Program File");
        wxWindow* finish = dialog.FindWindow(wxID_OK);
        ASSERT_TRUE(kxtest::WaitFor([&] { return finish->IsShown(); }));
        EXPECT_FALSE(finish->IsEnabled());
        {
            kxtest::FileDialogAnswer answer(nc.string());
            kxtest::Press(Control(dialog, "IDC_WRITE_NC"));
            ASSERT_TRUE(kxtest::WaitFor([&] { return finish->IsEnabled(); })) << Notices();
        }
        kxtest::Press(finish);
        kxtest::WaitFor([&] { return !dialog.IsModal(); });
    });
    EXPECT_EQ(result, 1);

    ASSERT_TRUE(std::filesystem::exists(nc));
    kxtest::WriteFileBytes(dir / "tools.tbl", "T1 P1 D6.0 Z0 ;flat\nT2 P2 D6.0 Z0 ;ball\nT3 P3 D3.0 Z0 ;ball\n");
    const kxtest::ProcessResult run = kxtest::RunRs274((dir / "tools.tbl").string(), nc.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    kxtest::ExpectSquareAtPenDown(run.output, nc.string());

    wxTreeCtrl& tree = *main->LeftPane()->GetTreeView()->Tree();
    std::vector<std::string> labels;
    for (wxTreeItemId item = tree.GetRootItem(); item.IsOk(); item = tree.GetNextVisible(item))
        labels.push_back(tree.GetItemText(item).ToStdString(wxConvUTF8));
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[1], "Part set by wizard");
    EXPECT_EQ(labels[2], "Operation 2D for part set by Wizard.");
}

} // namespace
