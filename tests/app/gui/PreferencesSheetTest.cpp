// Preferences from the program's menu with the kernel built beside it: the
// sheet shows its five pages, a unit chosen there is in effect at once,
// reaches a program started beside it and stays after the program ends, and
// a language chosen there is switched to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/xrc/xmlres.h>

#include "KernelBoxes.h"
#include "RealKernelProgram.h"
#include "common/RegistryHelpers.h"
#include "support/RunProcess.h"
#include "support/ScriptedUserInterface.h"
#include "support/TestMeshes.h"

namespace {

using namespace kx;
using namespace kx::app;
namespace fs = std::filesystem;

using kxtest::BookOf;
using kxtest::ClickTab;

// On the General page shown: the unit inch, then OK.
void ChooseInchAndOk(wxDialog& sheet)
{
    auto* inch = dynamic_cast<wxRadioButton*>(sheet.FindWindow(XRCID("IDC_UNIT_INCH")));
    ASSERT_NE(inch, nullptr);
    kxtest::Click(inch);
    EXPECT_TRUE(kxtest::WaitFor([&] { return inch->GetValue(); }));
    kxtest::Click(sheet.FindWindow(wxID_OK));
    EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
}

class PreferencesFromTheMenu : public kxtest::RealKernelProgram {
protected:
    void Start()
    {
        app = std::make_unique<CKxApp>(KX_PROGRAM_FOLDER);
        ASSERT_TRUE(app->InitInstance({}));
        ASSERT_NE(app->MainFrame(), nullptr);
        // The splash goes first: it lies above every window while it is there.
        ASSERT_TRUE(kxtest::WaitFor([&] {
            return app->MainFrame()->IsShownOnScreen() && wxTheApp->GetTopWindow() == app->MainFrame();
        }));
    }
    void TearDown() override
    {
        if (app)
            Close(*app);
        RealKernelProgram::TearDown();
    }

    kxtest::KernelBoxes boxes;
    kxtest::ScriptedUserInterface ui;
    std::unique_ptr<CKxApp> app;
};

TEST_F(PreferencesFromTheMenu, FivePagesAndTheUnitStaysAfterTheProgramEnds)
{
    Start();
    std::vector<wxString> tabs;
    const int result = kxtest::RunModal(
        [&] {
            app->MainFrame()->RunCommand(32836);
            return 0;
        },
        [&](wxDialog& sheet) {
            EXPECT_EQ(sheet.GetTitle(), "Preferences");
            wxBookCtrlBase* book = BookOf(&sheet);
            ASSERT_NE(book, nullptr);
            ASSERT_EQ(book->GetPageCount(), 5u);
            for (int page = 1; page < 5; ++page) {
                ClickTab(book, page);
                EXPECT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == page; })) << page;
            }
            for (std::size_t page = 0; page < book->GetPageCount(); ++page)
                tabs.push_back(book->GetPageText(page));
            ClickTab(book, 0);
            ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == 0; }));
            ChooseInchAndOk(sheet);
        });
    EXPECT_NE(result, kxtest::kLeftRunning);
    EXPECT_EQ(tabs, (std::vector<wxString>{"General", "Colors", "NC Output", "Wizard", "Advanced"}));
    EXPECT_DOUBLE_EQ(app->preferenceSet.getUnitFactor(), 1 / 25.4);

    Close(*app);
    app.reset();
    registry.reload();
    EXPECT_EQ(KernelProfile().GetInt("Preferences General", "Unit", 0), 1);
}

TEST_F(PreferencesFromTheMenu, OkReachesABatchRunStartedBesideTheProgram)
{
    Start();
    kxtest::WriteFileBytes(dir.path() / "box.stl", kxtest::BoxStl(40, 30, 10));
    // The geometry file alone: it is read in the unit of the preferences,
    // which the run says when it is inch.
    const std::string inchNote = "were read as inches";
    const auto batch = [&] {
        return kxtest::RunProcess({std::string(KX_PROGRAM_FOLDER) + "/Kx", "box.stl", "out.nc"}, 300,
                                  {"KX_REGISTRY_DIR=" + registry.folder().string(), "DISPLAY", "WAYLAND_DISPLAY"},
                                  dir.path().string());
    };
    const kxtest::ProcessResult before = batch();
    EXPECT_EQ(before.exitCode, 0) << before.output;
    EXPECT_EQ(before.output.find(inchNote), std::string::npos) << before.output;
    const int result = kxtest::RunModal(
        [&] {
            app->MainFrame()->RunCommand(32836);
            return 0;
        },
        [&](wxDialog& sheet) { ChooseInchAndOk(sheet); });
    EXPECT_NE(result, kxtest::kLeftRunning);
    // The program is still open: the batch run reads the unit just chosen.
    const kxtest::ProcessResult after = batch();
    EXPECT_NE(after.output.find(inchNote), std::string::npos) << after.output;
}

TEST_F(PreferencesFromTheMenu, AChosenLanguageIsSwitchedTo)
{
    Start();
    const fs::path program = dir.path() / "program";
    const fs::path module = program / "lang" / "resourcekernelTestlang" / "strings";
    fs::create_directories(module);
    std::ofstream(module / "test.txt") << "658\t" << app->project.getVersionNumber() << "\n515\tVoorkeuren\n";
    app->project.setLocationExecutable(program.string() + "/");
    // The program has no module of its own for it: go on without one.
    ui.answer(kButtonYes);

    std::vector<wxString> offered;
    kxtest::RunModal(
        [&] {
            app->MainFrame()->RunCommand(32836);
            return 0;
        },
        [&](wxDialog& sheet) {
            auto* list = dynamic_cast<wxChoice*>(sheet.FindWindow(XRCID("IDC_LANGUAGE")));
            ASSERT_NE(list, nullptr);
            for (unsigned i = 0; i < list->GetCount(); ++i)
                offered.push_back(list->GetString(i));
            list->SetFocus();
            EXPECT_TRUE(kxtest::WaitFor([&] { return list->HasFocus(); }));
            // The list reports the pick of the second entry as a user makes it.
            list->SetSelection(1);
            wxCommandEvent picked(wxEVT_CHOICE, list->GetId());
            picked.SetEventObject(list);
            picked.SetInt(1);
            list->GetEventHandler()->ProcessEvent(picked);
            kxtest::Click(sheet.FindWindow(wxID_OK));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
        });
    EXPECT_EQ(offered, (std::vector<wxString>{"English", "Testlang"}));
    EXPECT_EQ(app->preferenceSet.GetLanguage(), "Testlang");
    // The program looked for its own module of that name, which it lacks.
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find("lang/resourceExeTestlang"), std::string::npos) << ui.shown()[0].text;
    // The kernel speaks the new language.
    wxString title;
    kxtest::RunModal(
        [&] {
            app->MainFrame()->RunCommand(32836);
            return 0;
        },
        [&](wxDialog& sheet) {
            title = sheet.GetTitle();
            kxtest::Click(sheet.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
        });
    EXPECT_EQ(title, "Voorkeuren");
}

} // namespace
