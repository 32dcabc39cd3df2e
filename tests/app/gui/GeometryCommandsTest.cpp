// Saving the geometry from the program's menu with the kernel built beside
// it: the options of the saved geometry, then the file dialog, then the file.
#include <gtest/gtest.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"

#include <set>

#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

namespace {

using kxtest::FileDialogAnswer;
using kxtest::ProgramWithKernel;
using kxtest::WhenModalTitled;

// The file dialog opens while RunCommand is still running, so its answer has to be in place before
// the command starts.
TEST_F(ProgramWithKernel, SaveGeometryAsksForTheTransformationsThenForTheFile)
{
    // Typed without its extension, which the format adds.
    FileDialogAnswer answer((dir / "saved").string());
    const std::string file = (dir / "saved.stl").string();
    // Both flags start as the opposite of what is expected, so the checks fail if the options
    // dialog never comes and the second callback is not run.
    bool scaleEnabled = true;
    bool translationEnabled = false;
    wxString caption;
    // The first callback runs the command, which blocks while its dialog is modal; the second
    // works that dialog. The state of the fields is copied into locals here and checked after the
    // dialog has gone.
    kxtest::RunModal(
        [&] {
            main->RunCommand(32773);
            return 0;
        },
        [&](wxDialog& options) {
            caption = options.GetTitle();
            scaleEnabled = options.FindWindow(XRCID("IDC_SAVE_SCALE"))->IsEnabled();
            translationEnabled = options.FindWindow(XRCID("IDC_SAVE_TRANSLATION"))->IsEnabled();
            kxtest::Click(options.FindWindow(wxID_OK));
            kxtest::WaitFor([&] { return !options.IsModal(); });
        });
    EXPECT_EQ(caption, "Save geometry Options");
    EXPECT_FALSE(scaleEnabled) << "the part is not scaled";
    EXPECT_TRUE(translationEnabled) << "the part is placed on the machine";
    EXPECT_EQ(answer.filterIndex, 1) << "binary STL first";
    EXPECT_EQ(answer.title, "Save 3D Geometry As");
    // A missing file has to end the test here, since file_size throws for one. The size expected
    // below is 84 + 70100 = 70184 bytes.
    ASSERT_TRUE(std::filesystem::exists(file));
    // The relief as imported, binary: 84 bytes and 50 for each of its 1402
    // triangles.
    EXPECT_EQ(std::filesystem::file_size(file), 84u + 50u * 1402u);
}

} // namespace

namespace {

// Every modal dialog that opens during the command leaves its title in a set. The options dialog
// would show up there as a second entry beside the file dialog.
TEST_F(ProgramWithKernel, APartWithoutTransformationsGoesStraightToTheFileDialog)
{
    // With these three values at 0 the command has no options to ask for. Each call must return 0,
    // or the test would go on with the part still transformed.
    for (int id : {1136, 1137, 1138})
        ASSERT_EQ(app->project.SetProjectValueInt(0, -1, id, 0), 0);
    // The titles of the modal dialogs that come on screen.
    struct Titles : wxModalDialogHook {
        int Enter(wxDialog* dialog) override
        {
            seen.insert(dialog->GetTitle());
            // wxID_NONE lets the dialog go on as usual. Any other value would be taken as its
            // result, and it would not be shown.
            return wxID_NONE;
        }
        void Exit(wxDialog*) override {}
        std::set<wxString> seen;
    } titles;
    titles.Register();
    FileDialogAnswer answer((dir / "plain").string());
    main->RunCommand(32773);
    titles.Unregister();
    // Comparing the whole set checks two things at once: the file dialog came, and no dialog with
    // another title did.
    EXPECT_EQ(titles.seen, std::set<wxString>{"Save 3D Geometry As"});
    EXPECT_EQ(answer.filterIndex, 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "plain.stl"));
}

} // namespace

namespace {

TEST_F(ProgramWithKernel, LoadGeometryIntoANewProjectTakesTheFileFromTheFileDialog)
{
    // The new project drops the relief the fixture loaded, so geometry present at the end can only
    // come from the command. It also means there is no mesh to place the file beside, so no
    // placement dialog has to be answered.
    ASSERT_TRUE(app->project.New());
    ASSERT_FALSE(app->project.IsGeometryPresent());
    FileDialogAnswer answer((dir / "relief.stl").string());
    main->RunCommand(32772);
    EXPECT_EQ(answer.filterIndex, 0) << "all geometry files first";
    EXPECT_TRUE(app->project.IsGeometryPresent());
}

} // namespace

namespace {

TEST_F(ProgramWithKernel, LoadGeometryOnAMeshPlacesTheAddedFileWithAPreview)
{
    double before = 0;
    ASSERT_EQ(app->project.GetProjectValueDouble(0, -1, 1150, &before), 0);
    FileDialogAnswer answer((dir / "relief.stl").string());
    double previewed = 0;
    // This handler runs inside RunCommand below, once the file dialog has been answered and the
    // placement dialog is up. A failed ASSERT in it leaves only the lambda, not the test.
    WhenModalTitled placement("Add Geometry Transformation", [&](wxDialog& dialog) {
        auto* x = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(XRCID("IDC_TRANSLATION_X")));
        ASSERT_NE(x, nullptr);
        // Without a window manager nobody hands the keyboard on when the file
        // dialog goes; a desktop activates the new dialog.
        dialog.Raise();
        kxtest::WaitFor([&] { return dialog.IsActive(); }, 3000);
        ASSERT_TRUE(kxtest::ClickIntoField(x))
            << "enabled " << x->IsEnabled() << " dialog " << dialog.IsEnabled() << " active " << dialog.IsActive()
            << " shown " << x->IsShownOnScreen() << " rect " << x->GetScreenRect().x << "," << x->GetScreenRect().y
            << " focus " << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName() : wxString("none"));
        // Selecting the whole text first makes the typed 100 replace the old value instead of
        // being added to it.
        kxtest::PressKey('A', wxMOD_CONTROL);
        wxUIActionSimulator().Text("100");
        // The simulated keys arrive through the event loop, so Preview must wait until the field
        // really holds the new text.
        ASSERT_TRUE(kxtest::WaitFor([&] { return x->GetValue() == "100"; })) << x->GetValue();
        kxtest::Click(dialog.FindWindow(XRCID("IDC_PREVIEW")));
        // The limit lies halfway between no shift and the full one: with before at 40, an
        // unchanged 40 fails and 140 passes 90. The last value read stays in previewed for the
        // exact check at the end.
        EXPECT_TRUE(kxtest::WaitFor([&] {
            app->project.GetProjectValueDouble(0, -1, 1150, &previewed);
            return previewed > before + 50;
        }));
        kxtest::Click(dialog.FindWindow(wxID_OK));
        kxtest::WaitFor([&] { return !dialog.IsModal(); });
    });
    main->RunCommand(32772);
    EXPECT_TRUE(placement.ran);
    double after = 0;
    ASSERT_EQ(app->project.GetProjectValueDouble(0, -1, 1150, &after), 0);
    EXPECT_NEAR(previewed, before + 100.0, 1e-6) << "the second relief 100 mm to the right";
    EXPECT_NEAR(after, previewed, 1e-9) << "the preview is the result";
}

} // namespace

namespace {

// A scale of zero is refused where the user typed it: the warning, then the
// cursor back in that field, the dialog still open; Cancel adds nothing.
TEST_F(ProgramWithKernel, AZeroScaleIsRefusedWithTheFocusInItsField)
{
    double before = 0;
    ASSERT_EQ(app->project.GetProjectValueDouble(0, -1, 1150, &before), 0);
    FileDialogAnswer answer((dir / "relief.stl").string());
    wxString focused;
    bool stillOpen = false;
    WhenModalTitled placement("Add Geometry Transformation", [&](wxDialog& dialog) {
        auto* uniform = dynamic_cast<wxCheckBox*>(dialog.FindWindow(XRCID("IDC_UNIFORM")));
        auto* z = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(XRCID("IDC_SCALE_Z")));
        ASSERT_TRUE(uniform && z);
        dialog.Raise();
        kxtest::WaitFor([&] { return dialog.IsActive(); }, 3000);
        // The Z factor can be typed only with uniform scaling off. The box is clicked only when it
        // is set, as a click on a cleared box would turn it on.
        if (uniform->GetValue()) {
            kxtest::Click(uniform);
            ASSERT_TRUE(kxtest::WaitFor([&] { return !uniform->GetValue() && z->IsEnabled(); }));
        }
        ASSERT_TRUE(kxtest::ClickIntoField(z));
        kxtest::PressKey('A', wxMOD_CONTROL);
        wxUIActionSimulator().Text("0");
        ASSERT_TRUE(kxtest::WaitFor([&] { return z->GetValue() == "0"; })) << z->GetValue();
        // This takes the focus away from Z, so finding it there later shows that the dialog put it
        // back.
        kxtest::Click(dialog.FindWindow(XRCID("IDC_SCALE_X")));
        kxtest::Click(dialog.FindWindow(wxID_OK));
        // The warning comes first and the focus returns after it, so the two are awaited in that
        // order.
        ASSERT_TRUE(kxtest::WaitFor([&] { return !boxes.notices.empty(); }));
        ASSERT_TRUE(kxtest::WaitFor([&] { return wxWindow::FindFocus() == z; }));
        // Name and modal state are read before Cancel, while the dialog still exists.
        focused = wxWindow::FindFocus()->GetName();
        stillOpen = dialog.IsModal();
        kxtest::Click(dialog.FindWindow(wxID_CANCEL));
        kxtest::WaitFor([&] { return !dialog.IsModal(); });
    });
    main->RunCommand(32772);
    EXPECT_TRUE(placement.ran);
    ASSERT_EQ(boxes.notices.size(), 1u);
    EXPECT_EQ(boxes.notices[0].text, "The scaling factors should be greater than zero.");
    EXPECT_EQ(boxes.notices[0].caption, "Warning");
    EXPECT_EQ(focused, "IDC_SCALE_Z");
    EXPECT_TRUE(stillOpen);
    double after = 0;
    ASSERT_EQ(app->project.GetProjectValueDouble(0, -1, 1150, &after), 0);
    EXPECT_DOUBLE_EQ(after, before) << "Cancel adds nothing";
}

} // namespace
