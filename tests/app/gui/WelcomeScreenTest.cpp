// The first start of the program with the kernel built beside it asks for
// the default machine and the unit before the main window is used; a later
// start does not ask again.
#include <gtest/gtest.h>

#include <memory>

#include <wx/choice.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/xrc/xmlres.h>

#include "KernelBoxes.h"
#include "RealKernelProgram.h"
#include "common/RegistryHelpers.h"
#include "support/ScriptedUserInterface.h"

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

} // namespace
