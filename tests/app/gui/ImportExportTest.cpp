// Tools' Import / Export in the program with the kernel built beside it:
// Export writes the settings to the file chosen, Import of that file brings
// them back and says so; an import that does not happen leaves the open
// project as it was.
#include <gtest/gtest.h>

#include <functional>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include "app/KxDoc.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "common/RegistryHelpers.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

namespace {

using kxtest::ProgramWithKernel;

// Every test here hands this to RunCommand, which runs the dialog modally. The WhenModalTitled
// callback has to be set up before that call, because pressing OK in the callback is what lets
// RunCommand return.
constexpr int kImportExport = 32876;

// Answers the import's own question with Yes and every other question (to
// save the project the import replaces) with No; keeps the notices.
class ImportAnswers : public wxModalDialogHook {
public:
    // wx asks the hook registered last before the others, so while this object lives it answers
    // ahead of any hook registered earlier.
    ImportAnswers() { Register(); }
    ~ImportAnswers() override { Unregister(); }
    // A return of wxID_NONE lets the dialog run as usual; any other value becomes the result of
    // ShowModal and the dialog is never shown.
    int Enter(wxDialog* dialog) override
    {
        // Dialogs that are no message boxes, the Import / Export dialog itself among them, pass
        // through here untouched.
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box)
            return wxID_NONE;
        const std::string text = box->GetMessage().utf8_string();
        if (!(box->GetMessageDialogStyle() & wxYES_NO)) {
            notices.push_back(text);
            return wxID_OK;
        }
        questions.push_back(text);
        // rfind with position 0 can match only at the very start, so this is a starts-with test.
        return text.rfind("Are you sure?", 0) == 0 ? wxID_YES : wxID_NO;
    }
    void Exit(wxDialog*) override {}
    std::vector<std::string> notices;
    std::vector<std::string> questions;
};

// Reads the value the tests use to tell the exported settings from the later ones. The cache is
// reset first so that the answer is not one kept from before an import. A key that does not open
// gives 0, which is neither the 1 nor the 2 the tests write.
std::uint32_t Marker()
{
    kx::ResetRegistryCache();
    kx::RegKey key;
    std::uint32_t value = 0;
    if (kx::RegOpenKey(kx::HKEY_CURRENT_USER, std::string(kx::kKernelProfileKey) + "\\Exchange", key) ==
        kx::RegError::Ok)
        kx::RegQueryDword(key, "Marker", value);
    return value;
}

// An ASSERT that fails here leaves only this function: the failure is recorded, but the calling
// test goes on.
void SetMarker(std::uint32_t value)
{
    kx::ResetRegistryCache();
    kx::RegKey key;
    ASSERT_EQ(kx::RegCreateKey(kx::HKEY_CURRENT_USER, std::string(kx::kKernelProfileKey) + "\\Exchange", key),
              kx::RegError::Ok);
    ASSERT_EQ(kx::RegSetDword(key, "Marker", value), kx::RegError::Ok);
}

// The marker is 1 when the file is written and 2 when it is read back, so a final 1 can only have
// come from the file.
TEST_F(ProgramWithKernel, ExportWritesTheSettingsAndImportBringsThemBack)
{
    SetMarker(1);
    const std::string file = (dir / "settings.reg").string();
    wxString text;
    bool exported = false;
    ImportAnswers answers;
    // The callback runs inside RunCommand below, and an ASSERT in it leaves only the callback.
    // What it sees is therefore copied to the locals outside and checked once the dialog has
    // closed.
    kxtest::WhenModalTitled dialog("Import / Export", [&](wxDialog& d) {
        auto* exportText = dynamic_cast<wxStaticText*>(d.FindWindow(XRCID("IDC_EXPORT_TEXT")));
        ASSERT_NE(exportText, nullptr);
        text = exportText->GetLabel();
        {
            // The inner block ends this answer before the import sets up its own for the second
            // file dialog.
            kxtest::FileDialogAnswer answer(file);
            kxtest::Press(d.FindWindow(XRCID("IDC_EXPORT")));
            ASSERT_TRUE(kxtest::WaitFor([&] { return !answers.notices.empty(); }));
        }
        exported = std::filesystem::exists(file);
        // The settings of another computer, until the import.
        SetMarker(2);
        // The import starts a new project: the loaded one is not saved.
        ui.answer(kx::kButtonNo);
        {
            kxtest::FileDialogAnswer answer(file);
            kxtest::Press(d.FindWindow(XRCID("IDC_IMPORT")));
            // The export has already left one notice in the list, so the import is done at the
            // second one, not at the first.
            ASSERT_TRUE(kxtest::WaitFor([&] { return answers.notices.size() == 2; }));
        }
        kxtest::Press(d.FindWindow(wxID_OK));
    });
    main->RunCommand(kImportExport);
    ASSERT_TRUE(dialog.ran);
    // The key, and the file of this computer that keeps it.
    EXPECT_TRUE(text.Contains("\n\nHKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0\n\n")) << text;
    EXPECT_TRUE(text.EndsWith("keeps these settings in the file " + (kx::RegistryFolder() / "HKEY_CURRENT_USER.reg").string() + "."))
        << text;
    EXPECT_TRUE(exported);
    ASSERT_EQ(answers.notices.size(), 2u);
    EXPECT_EQ(answers.notices[0], "Korvantix registry settings were successfully exported to " + file);
    EXPECT_EQ(answers.notices[1], "Korvantix registry settings were successfully imported from " + file);
    // More than one question may have been recorded by now, so only the last is compared.
    ASSERT_FALSE(answers.questions.empty());
    EXPECT_EQ(answers.questions.back().rfind("Are you sure?", 0), 0u);
    EXPECT_EQ(Marker(), 1u) << "the exported settings are back";
}

// An export chosen over a link: the one question before replacing names the
// file the link leads to, and Yes writes there.
TEST_F(ProgramWithKernel, ExportOverALinkAsksOnceNamingTheFileBehindIt)
{
    const std::filesystem::path target = dir / "kept.reg";
    const std::filesystem::path link = dir / "link.reg";
    kxtest::WriteFileBytes(target, "old settings");
    std::filesystem::create_symlink(target, link);
    // The fixture's boxes may hold texts from before this test, so it counts from what is there
    // now. No ImportAnswers lives here: the question goes to those boxes.
    const std::size_t asked = boxes.texts.size();
    const std::size_t told = boxes.notices.size();
    kxtest::WhenModalTitled dialog("Import / Export", [&](wxDialog& d) {
        {
            kxtest::FileDialogAnswer answer(link.string());
            kxtest::Press(d.FindWindow(XRCID("IDC_EXPORT")));
            ASSERT_TRUE(kxtest::WaitFor([&] { return boxes.notices.size() > told; }));
        }
        kxtest::Press(d.FindWindow(wxID_OK));
    });
    main->RunCommand(kImportExport);
    ASSERT_TRUE(dialog.ran);
    ASSERT_EQ(boxes.texts.size(), asked + 1);
    // canonical resolves the link, so the question has to name kept.reg and not link.reg.
    EXPECT_EQ(boxes.texts.back(), "The file " + std::filesystem::canonical(target).string() +
                                      " already exists. Do you want to replace the existing file?");
    // Together these two show that the export wrote through the link: the target has new bytes and
    // the link has not been replaced by a plain file.
    EXPECT_NE(kxtest::ReadFileBytes(target), "old settings");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// The labels of the project tree, depth first.
std::vector<std::string> TreeLabels(wxTreeCtrl& tree)
{
    std::vector<std::string> labels;
    // A std::function, because the lambda has to call itself by name. The cookie is local to each
    // call, so walking the children of one item does not disturb the walk over its siblings.
    std::function<void(wxTreeItemId)> visit = [&](wxTreeItemId item) {
        labels.push_back(tree.GetItemText(item).utf8_string());
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk();
             child = tree.GetNextChild(item, cookie))
            visit(child);
    };
    if (tree.GetRootItem().IsOk())
        visit(tree.GetRootItem());
    return labels;
}

// Writes a file with marker 1, sets the marker to 2, then stops the import at three successively
// later points. After each, the tree, the geometry and the marker have to be unchanged.
TEST_F(ProgramWithKernel, AnImportThatDoesNotHappenKeepsTheOpenProject)
{
    wxTreeCtrl& tree = *main->LeftPane()->GetTreeView()->Tree();
    // The tree is refreshed before each reading of its labels, here and in the loop, so that like
    // is compared with like.
    main->RefreshTree();
    const std::vector<std::string> before = TreeLabels(tree);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(app->project.IsGeometryPresent());
    ASSERT_TRUE(app->Document()->IsModified()) << "a new project would ask to save it";
    SetMarker(1);
    const std::string file = (dir / "settings.reg").string();
    {
        // The block unregisters these answers before the loop registers its own.
        ImportAnswers answers;
        kxtest::WhenModalTitled dialog("Import / Export", [&](wxDialog& d) {
            kxtest::FileDialogAnswer answer(file);
            kxtest::Press(d.FindWindow(XRCID("IDC_EXPORT")));
            ASSERT_TRUE(kxtest::WaitFor([&] { return !answers.notices.empty(); }));
            kxtest::Press(d.FindWindow(wxID_OK));
        });
        main->RunCommand(kImportExport);
        ASSERT_TRUE(dialog.ran);
    }
    SetMarker(2);

    struct Case {
        const char* name;
        bool chooseFile;   // else Cancel in the file dialog
        int sureAnswer;    // to "Are you sure?", when asked
        int saveAnswer;    // to saving the open project, when asked
    };
    const Case cases[] = {
        {"the file dialog cancelled", false, 0, 0},
        {"No to the import's question", true, wxID_NO, 0},
        {"Cancel to saving the open project", true, wxID_YES, kx::kButtonCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t asked = ui.shown().size();
        if (c.saveAnswer)
            ui.answer(c.saveAnswer);
        // The base class sorts and records the box; then a Yes or No it gave is replaced by the
        // answer of the case. The OK for a notice and wxID_NONE pass unchanged.
        struct Sure : ImportAnswers {
            int answer = wxID_NO;
            int Enter(wxDialog* dialog) override
            {
                const int given = ImportAnswers::Enter(dialog);
                return given == wxID_YES || given == wxID_NO ? answer : given;
            }
        } sure;
        sure.answer = c.sureAnswer;
        kxtest::WhenModalTitled dialog("Import / Export", [&](wxDialog& d) {
            if (c.chooseFile) {
                kxtest::FileDialogAnswer answer(file);
                kxtest::Press(d.FindWindow(XRCID("IDC_IMPORT")));
            } else {
                kxtest::FileDialogCancel cancel;
                kxtest::Press(d.FindWindow(XRCID("IDC_IMPORT")));
                // Shows that the file dialog did open, so the case does not pass merely because
                // the button did nothing.
                EXPECT_TRUE(cancel.seen);
            }
            kxtest::Press(d.FindWindow(wxID_OK));
        });
        main->RunCommand(kImportExport);
        ASSERT_TRUE(dialog.ran);
        EXPECT_EQ(sure.questions.size(), c.chooseFile ? 1u : 0u);
        // shown() keeps growing over the cases, hence the difference. Only the third case, Yes and
        // then Cancel, adds one.
        EXPECT_EQ(ui.shown().size() - asked, c.saveAnswer ? 1u : 0u) << "the save question only after Yes";
        EXPECT_TRUE(app->project.IsGeometryPresent());
        main->RefreshTree();
        EXPECT_EQ(TreeLabels(tree), before);
        EXPECT_EQ(Marker(), 2u) << "nothing was imported";
    }
}

} // namespace
