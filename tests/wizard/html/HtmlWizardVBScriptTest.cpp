// The HTML wizard's script objects called from VBScript: how the language
// passes its values to htmlWizardDialog's members, and handlers set with
// GetRef that the navigator reaches. A pause of its own length (a script's
// sleep), recorded by the test's user interface, marks what ran.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "HtmlWizardRecorders.h"
#include "support/ScriptedUserInterface.h"
#include "wizard/script/KxScriptEnabler.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;
using Marks = std::vector<std::uint32_t>;
using Texts = std::vector<std::string>;

class VBScriptWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("kxvbw" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        rig.host->SetLanguage("VBScript");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs code as a script file: the message texts shown, then the host's
    // error text when it failed.
    Texts Shown(const std::string& code)
    {
        const fs::path path = folder / "wizard.vbs";
        std::ofstream(path, std::ios::binary) << code;
        const std::size_t before = ui.shown().size();
        const bool loaded = rig.host->LoadFile(path.string());
        Texts texts;
        for (std::size_t i = before; i < ui.shown().size(); ++i)
            texts.push_back(ui.shown()[i].text);
        if (!loaded)
            texts.push_back(rig.host->GetErrorText());
        return texts;
    }

    ScriptedUserInterface ui;
    WizardRig rig;
    fs::path folder;
};

const char* const kTwoPages = "Set d = Korvantix.htmlWizardDialog\n"
                              "d.create\n"
                              "d.addPage \"p0\": d.addPage \"p1\"\n";

TEST_F(VBScriptWizard, GetPageTakesALongValueSoLiteralsAndPlainVariablesAreRefused)
{
    // getPage wants a Long by value: the literal 0 is an Integer, a plain
    // variable goes by reference even when it holds a Long; CLng(0), (i)
    // and a Long expression are Long values.
    EXPECT_EQ(Shown(std::string(kTwoPages) +
                    "On Error Resume Next\n"
                    "x = d.getPage(0): MsgBox \"literal \" & Err.Number: Err.Clear\n"
                    "i = CLng(0): x = d.getPage(i): MsgBox \"variable \" & Err.Number: Err.Clear\n"
                    "MsgBox d.getPage(CLng(0)) & \" \" & d.getPage((i)) & \" \" & d.getPage(i + 1)\n"
                    "x = d.getPage(CLng(-1)): MsgBox \"negative \" & Err.Number: Err.Clear\n"
                    "MsgBox \"past the end [\" & d.getPage(CLng(5)) & \"] \" & Err.Number\n"
                    "On Error GoTo 0\n"
                    "Korvantix.sleep 10\n"
                    "MsgBox d.getPage(1)\n"),
              (Texts{"literal 13", "variable 13", "p0 p0 p1", "negative -2147024809", "past the end [] 0",
                     "Error: Type mismatch: 'getPage', MsgBox d.getPage(1); in line 12"}));
    EXPECT_EQ(ui.waits(), Marks{10});
}

TEST_F(VBScriptWizard, AHandlerSetWithGetRefRunsWhenTheNavigatorFiresItsEvent)
{
    EXPECT_EQ(Shown(std::string(kTwoPages) +
                    "d.currentPage = CLng(0)\n"
                    "Set d.onnext = GetRef(\"MyNext\")\n"
                    "Set d.oncancel = GetRef(\"Failing\")\n"
                    "Sub MyNext\n"
                    "  Korvantix.sleep 201\n"
                    "End Sub\n"
                    "Sub Wizard_OnNext\n"
                    "  Korvantix.sleep 101\n"
                    "End Sub\n"
                    "Sub Failing\n"
                    "  x = CInt(\"a\")\n"
                    "End Sub\n"),
              Texts{});
    rig.browser.Loaded();
    ASSERT_NE(rig.navigator->GetScriptHandler(Wizard_OnNext), nullptr);
    // The handler stands in for the procedure of the event's name.
    EXPECT_EQ(rig.navigator->FireScriptEvent(Wizard_OnNext), CKxHtmlWizardNavigator::Delivery::Handled);
    EXPECT_EQ(ui.waits(), Marks{201});
    EXPECT_TRUE(rig.navigator->OnNext());
    EXPECT_EQ(ui.waits(), (Marks{201, 201}));
    EXPECT_EQ(rig.navigator->GetCurrentPage(), 1);

    // A failing handler: the host's error with the failing statement's line.
    EXPECT_EQ(rig.navigator->FireScriptEvent(Wizard_OnCancel), CKxHtmlWizardNavigator::Delivery::Failed);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, "Error: Type mismatch: 'CInt', x = CInt(\"a\"); in line 14");
}

} // namespace
} // namespace kxtest
