// Tools' Import / Export in the program with the kernel built beside it:
// Export writes the settings to the file chosen, Import of that file brings
// them back and says so.
#include <gtest/gtest.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "common/RegistryHelpers.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

namespace {

using kxtest::ProgramWithKernel;

constexpr int kImportExport = 32876;

// Answers the import's own question with Yes and every other question (to
// save the project the import replaces) with No; keeps the notices.
class ImportAnswers : public wxModalDialogHook {
public:
    ImportAnswers() { Register(); }
    ~ImportAnswers() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box)
            return wxID_NONE;
        const std::string text = box->GetMessage().utf8_string();
        if (!(box->GetMessageDialogStyle() & wxYES_NO)) {
            notices.push_back(text);
            return wxID_OK;
        }
        questions.push_back(text);
        return text.rfind("Are you sure?", 0) == 0 ? wxID_YES : wxID_NO;
    }
    void Exit(wxDialog*) override {}
    std::vector<std::string> notices;
    std::vector<std::string> questions;
};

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

void SetMarker(std::uint32_t value)
{
    kx::ResetRegistryCache();
    kx::RegKey key;
    ASSERT_EQ(kx::RegCreateKey(kx::HKEY_CURRENT_USER, std::string(kx::kKernelProfileKey) + "\\Exchange", key),
              kx::RegError::Ok);
    ASSERT_EQ(kx::RegSetDword(key, "Marker", value), kx::RegError::Ok);
}

TEST_F(ProgramWithKernel, ExportWritesTheSettingsAndImportBringsThemBack)
{
    SetMarker(1);
    const std::string file = (dir / "settings.reg").string();
    wxString text;
    bool exported = false;
    ImportAnswers answers;
    kxtest::WhenModalTitled dialog("Import / Export", [&](wxDialog& d) {
        auto* exportText = dynamic_cast<wxStaticText*>(d.FindWindow(XRCID("IDC_EXPORT_TEXT")));
        ASSERT_NE(exportText, nullptr);
        text = exportText->GetLabel();
        {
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
            ASSERT_TRUE(kxtest::WaitFor([&] { return answers.notices.size() == 2; }));
        }
        kxtest::Press(d.FindWindow(wxID_OK));
    });
    main->RunCommand(kImportExport);
    ASSERT_TRUE(dialog.ran);
    EXPECT_TRUE(text.EndsWith("\n\nHKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0")) << text;
    EXPECT_TRUE(exported);
    ASSERT_EQ(answers.notices.size(), 2u);
    EXPECT_EQ(answers.notices[0], "Korvantix registry settings were successfully exported to " + file);
    EXPECT_EQ(answers.notices[1], "Korvantix registry settings were successfully imported from " + file);
    ASSERT_FALSE(answers.questions.empty());
    EXPECT_EQ(answers.questions.back().rfind("Are you sure?", 0), 0u);
    EXPECT_EQ(Marker(), 1u) << "the exported settings are back";
}

} // namespace
