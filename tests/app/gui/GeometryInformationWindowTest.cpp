// The geometry-information window of the program on the kernel built beside
// it: Geometry Information shows it beside the views, it switches between
// its compact and expanded forms in one place, closes through the menu's
// state, follows the loaded geometry and comes back after a restart where
// and as the user left it.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"
#include "support/WavySheet.h"
#include "ScreenInput.h"

#include <fstream>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <X11/keysym.h>

#include "common/MessageTarget.h"

namespace {

using kxtest::ProgramWithKernel;

constexpr int kGeometryInformation = 32775;

// The shown form of the window: the compact sheet or the expanded dialog.
wxTopLevelWindow* ShownForm()
{
    return kxtest::ShownWindowTitled("Geometry Information");
}

// The shown form once the window manager has placed it, or null.
wxTopLevelWindow* PlacedForm()
{
    wxTopLevelWindow* form = nullptr;
    kxtest::WaitFor([&] { return (form = ShownForm()) != nullptr; });
    return form && kxtest::WaitUntilPlaced(form) ? form : nullptr;
}

// The shown controls of form that the window does not show whole: the
// window sizes to its content. A control shows whole only inside the
// client area of each window it lies in, up to the form (a notebook page
// clips what it holds). A section's frame is drawn round its content, which
// is checked itself.
std::vector<wxString> CutOff(wxTopLevelWindow* form)
{
    std::vector<wxString> cut;
    for (wxWindow* control : kxtest::WindowsOf(form)) {
        if (control == form || !control->IsShownOnScreen() || control->GetLabel().empty() ||
            dynamic_cast<wxStaticBox*>(control))
            continue;
        bool whole = true;
        for (wxWindow* around = control->GetParent(); around && whole; around = around->GetParent()) {
            whole = wxRect(around->ClientToScreen(wxPoint(0, 0)), around->GetClientSize())
                        .Contains(control->GetScreenRect());
            if (around == form)
                break;
        }
        if (!whole)
            cut.push_back(control->GetName() + " '" + control->GetLabel() + "'");
    }
    return cut;
}

bool IsExpanded(wxWindow* form)
{
    return form && form->FindWindow(XRCID("IDC_GEOM_SECTION_PART")) != nullptr;
}

wxString Text(wxWindow* form, const char* name)
{
    auto* text = form ? dynamic_cast<wxStaticText*>(form->FindWindow(XRCID(name))) : nullptr;
    return text ? text->GetLabel() : wxString("<missing>");
}

class GeometryInformationWindow : public ProgramWithKernel {
protected:
    bool Checked()
    {
        main->InitMenu(); // as opening the menu does
        return main->GetMenuBar()->IsChecked(kx::WxIdOf(kGeometryInformation));
    }
};

TEST_F(GeometryInformationWindow, ShowsBesideTheViewsSwitchesInPlaceAndClosesThroughTheMenuState)
{
    ASSERT_EQ(ShownForm(), nullptr);
    EXPECT_FALSE(Checked());
    main->RunCommand(kGeometryInformation);
    wxWeakRef<wxTopLevelWindow> sheet = PlacedForm();
    ASSERT_NE(sheet, nullptr);
    ASSERT_FALSE(IsExpanded(sheet));
    EXPECT_TRUE(Checked());
    const wxRect screen = wxGetClientDisplayRect();
    EXPECT_EQ(sheet->GetPosition(), wxPoint(screen.GetRight() + 1 - sheet->GetSize().GetWidth(), 0))
        << "the top right corner the first time";
    EXPECT_EQ(sheet->GetParent(), main);
    // The part page first, then the file on the general page.
    auto* book = dynamic_cast<wxBookCtrlBase*>(sheet->FindWindow(XRCID("IDC_GEOM_MIN_X"))->GetParent()->GetParent());
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GetSelection(), 3);
    for (std::size_t page = 0; page < book->GetPageCount(); ++page) {
        book->SetSelection(page);
        kxtest::WaitUntilDrawn(sheet);
        EXPECT_EQ(CutOff(sheet), std::vector<wxString>()) << "page " << page;
    }
    book->SetSelection(0);
    EXPECT_EQ(Text(sheet, "IDC_GEOM_FILETYPE"), "STL Binary");
    EXPECT_EQ(Text(sheet, "IDC_GEOM_FACETS"), "1402");
    EXPECT_TRUE(Text(sheet, "IDC_GEOM_FILEPATH").EndsWith("relief.stl"));

    // Its close hides it: the menu check follows.
    kxtest::WaitUntilDrawn(sheet);
    kxtest::Click(sheet->FindWindow(wxID_OK));
    ASSERT_TRUE(kxtest::WaitFor([&] { return ShownForm() == nullptr; }));
    EXPECT_FALSE(Checked());
    main->RunCommand(kGeometryInformation);
    ASSERT_EQ(PlacedForm(), sheet);

    const wxPoint place(200, 150);
    sheet->Move(place);
    ASSERT_TRUE(kxtest::WaitUntilPlaced(sheet));
    const int width = sheet->GetSize().GetWidth();
    kxtest::Click(sheet->FindWindow(XRCID("IDC_GEOM_SWITCH")));
    ASSERT_TRUE(kxtest::WaitFor([&] { return IsExpanded(ShownForm()); }));
    wxWeakRef<wxTopLevelWindow> expanded = PlacedForm();
    ASSERT_NE(expanded, nullptr);
    EXPECT_FALSE(sheet->IsShown());
    EXPECT_EQ(expanded->GetPosition(), place);
    EXPECT_EQ(expanded->GetSize().GetWidth(), width) << "both forms equally wide";
    EXPECT_EQ(Text(expanded, "IDC_GEOM_FACETS"), "1402");
    kxtest::WaitUntilDrawn(expanded);
    EXPECT_EQ(CutOff(expanded), std::vector<wxString>());
    EXPECT_TRUE(Checked());

    // Escape hides the expanded form as the sheet's close does.
    expanded->Raise();
    kxtest::WaitFor([&] { return expanded->IsActive(); }, 3000);
    expanded->FindWindow(wxID_OK)->SetFocus();
    kxtest::PressKey(WXK_ESCAPE);
    ASSERT_TRUE(kxtest::WaitFor([&] { return ShownForm() == nullptr; }));
    EXPECT_FALSE(Checked());
    main->RunCommand(kGeometryInformation);
    ASSERT_EQ(PlacedForm(), expanded) << "the form last chosen";
    kxtest::Click(expanded->FindWindow(XRCID("IDC_GEOM_SWITCH")));
    ASSERT_TRUE(kxtest::WaitFor([&] { return ShownForm() == sheet; }));
    ASSERT_EQ(PlacedForm(), sheet);
    EXPECT_EQ(sheet->GetPosition(), place);
    EXPECT_EQ(sheet->GetSize().GetWidth(), width);
    main->RunCommand(kGeometryInformation);
    ASSERT_TRUE(kxtest::WaitFor([&] { return ShownForm() == nullptr; }));
    EXPECT_FALSE(Checked());
}

TEST_F(GeometryInformationWindow, ComesBackAfterARestartWhereAndOnThePageItWasLeft)
{
    main->RunCommand(kGeometryInformation);
    wxTopLevelWindow* sheet = ShownForm();
    ASSERT_NE(sheet, nullptr);
    sheet->Move(120, 90);
    auto* book = dynamic_cast<wxBookCtrlBase*>(sheet->FindWindow(XRCID("IDC_GEOM_MIN_X"))->GetParent()->GetParent());
    ASSERT_NE(book, nullptr);
    book->SetSelection(2);

    kxtest::StopOnKernel(app);
    app = std::make_unique<kxtest::CKxApp>(KX_PROGRAM_FOLDER);
    ASSERT_TRUE(app->InitInstance({}));
    main = app->MainFrame();
    ASSERT_TRUE(kxtest::WaitFor([&] { return ShownForm() != nullptr; })) << "left open, shown at the start";
    sheet = ShownForm();
    EXPECT_EQ(sheet->GetPosition(), wxPoint(120, 90));
    book = dynamic_cast<wxBookCtrlBase*>(sheet->FindWindow(XRCID("IDC_GEOM_MIN_X"))->GetParent()->GetParent());
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GetCurrentPage()->GetLabel(), book->GetPage(2)->GetLabel());
    EXPECT_EQ(book->GetSelection(), 2) << "the Transformed page";
    EXPECT_TRUE(Checked());
}

TEST_F(GeometryInformationWindow, UnderAWindowManagerEveryRowOfEveryPageShowsAtTheFirstSize)
{
    main->RunCommand(kGeometryInformation);
    wxTopLevelWindow* sheet = nullptr;
    ASSERT_TRUE(kxtest::WaitFor([&] { return (sheet = ShownForm()) != nullptr; }));
    ASSERT_TRUE(kxtest::WaitUntilDrawn(sheet));
    auto* book = dynamic_cast<wxBookCtrlBase*>(sheet->FindWindow(XRCID("IDC_GEOM_MIN_X"))->GetParent()->GetParent());
    ASSERT_NE(book, nullptr);
    for (std::size_t page = 0; page < book->GetPageCount(); ++page) {
        book->SetSelection(page);
        kxtest::WaitUntilDrawn(sheet);
        // The frame arrives after the window shows: the rows must show
        // once it is there too.
        EXPECT_TRUE(kxtest::WaitFor([&] { return CutOff(sheet).empty(); }))
            << "page " << page << ": " << (CutOff(sheet).empty() ? wxString() : CutOff(sheet).front());
    }
    for (const char* last : {"IDC_GEOM_POINTS", "IDC_GEOM_MAX_Z"})
        EXPECT_NE(sheet->FindWindow(XRCID(last)), nullptr) << last;
    kxtest::Click(sheet->FindWindow(XRCID("IDC_GEOM_SWITCH")));
    wxTopLevelWindow* expanded = nullptr;
    ASSERT_TRUE(kxtest::WaitFor([&] { return IsExpanded(expanded = ShownForm()); }));
    kxtest::WaitUntilDrawn(expanded);
    EXPECT_TRUE(kxtest::WaitFor([&] { return CutOff(expanded).empty(); }))
        << (CutOff(expanded).empty() ? wxString() : CutOff(expanded).front());
}

TEST_F(GeometryInformationWindow, FollowsALoadedGeometryAndShortensALongPath)
{
    main->RunCommand(kGeometryInformation);
    wxTopLevelWindow* sheet = ShownForm();
    ASSERT_NE(sheet, nullptr);
    // A file deep in folders, loaded from the menu.
    std::filesystem::path deep = dir.path();
    for (const char* folder : {"a_rather_long_folder_name", "and_another_long_folder_name", "and_yet_one_more"})
        deep /= folder;
    std::filesystem::create_directories(deep);
    const std::filesystem::path file = deep / "relief_again.stl";
    std::filesystem::copy_file(dir / "relief.stl", file);
    ASSERT_TRUE(app->project.New());
    // Typed and Return pressed, again while the dialog was not ready for it.
    const wxFileDialog* answered = nullptr;
    int waits = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* dialog = dynamic_cast<wxFileDialog*>(kxtest::ActiveModalDialog());
        if (dialog && dialog->IsShown() && !answered) {
            answered = dialog;
            dialog->SetPath(wxString::FromUTF8(file.string()));
            kxtest::StrikeKeyIn(dialog, XK_Return);
        } else if (dialog && dialog == answered && dialog->IsShown() && ++waits % 10 == 0) {
            kxtest::StrikeKeyIn(dialog, XK_Return);
        }
        timer.StartOnce(50);
    });
    timer.StartOnce(50);
    main->RunCommand(32772);
    timer.Stop();
    ASSERT_TRUE(app->project.IsGeometryPresent())
        << (ui.shown().empty() ? std::string("no message") : ui.shown().front().text);
    sheet = ShownForm();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(kxtest::WaitFor([&] { return Text(sheet, "IDC_GEOM_FACETS") == "1402"; }))
        << "without a click: " << Text(sheet, "IDC_GEOM_FACETS");
    EXPECT_EQ(Text(sheet, "IDC_GEOM_FILETYPE"), "STL Binary");
    const wxString shown = Text(sheet, "IDC_GEOM_FILEPATH");
    EXPECT_TRUE(shown.EndsWith("relief_again.stl")) << shown;
    EXPECT_TRUE(shown.Contains("..")) << "leading folders replaced: " << shown;
    EXPECT_LT(shown.length(), file.string().length());
    wxWindow* control = sheet->FindWindow(XRCID("IDC_GEOM_FILEPATH"));
    EXPECT_LE(control->GetTextExtent(shown).GetWidth(), control->GetSize().GetWidth());
}

// Opening another project shows its mesh's figures at once, not those of
// the mesh before it.
TEST_F(GeometryInformationWindow, OpeningAnotherProjectShowsItsMeshAtOnce)
{
    const std::filesystem::path relief = dir / "relief.kxj";
    ASSERT_TRUE(app->project.Save(relief.string()));
    const std::filesystem::path sheetMesh = dir / "sheet.stl";
    kxtest::WriteWavySheet(sheetMesh);
    ASSERT_TRUE(app->project.New());
    ASSERT_TRUE(app->project.LoadGeometry(false, sheetMesh.string()));
    const std::filesystem::path sheetProject = dir / "sheet.kxj";
    ASSERT_TRUE(app->project.Save(sheetProject.string()));
    ASSERT_TRUE(app->project.Load(relief.string()));
    main->RunCommand(kGeometryInformation);
    wxTopLevelWindow* form = ShownForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(kxtest::WaitFor([&] { return Text(form, "IDC_GEOM_FACETS") == "1402"; }))
        << Text(form, "IDC_GEOM_FACETS");
    const struct {
        const std::filesystem::path* project;
        const char* facets;
    } opened[] = {{&sheetProject, "20000"}, {&relief, "1402"}};
    for (const auto& o : opened) {
        SCOPED_TRACE(o.project->string());
        ASSERT_TRUE(app->project.Load(o.project->string()));
        EXPECT_EQ(Text(ShownForm(), "IDC_GEOM_FACETS"), o.facets);
    }
}

} // namespace
