// The project object's HTML wizard methods on the kernel's wizard list: a
// wizard file by its path, and the list of another language's folder.
#include <gtest/gtest.h>

#include "HtmlWizardRecorders.h"
#include "ProjectObjectFixture.h"
#include "common/Texts.h"
#include "wizard/html/KxHtmlWizardLoader.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;

class ProjectWizards : public ProjectObject {
protected:
    void SetUp() override
    {
        program = folders.dir.path();
        processPath = (program / "kx").string();
        fs::create_directories(program / "Wizard");
        Write("Wizard/listed.kxw", Kxw("Listed"));
        ProjectObject::SetUp();
        SetTheKernelApp(app.get());
        // Headless the kernel finds no main window: the rig's stands in.
        KxScript::CKxObjectModelFactory& factory = app->GetObjectModelFactory();
        browser = std::make_unique<RecordingBrowser>(log, factory);
        factory.SetMainWindow(&mainWindow);
        factory.SetHtmlWizardDialogMaker([this](KxScript::CKxHtmlWizardNavigator& navigator, IMessageTarget*) {
            auto made = std::make_unique<RecordingDialog>(navigator, log, browser.get());
            dialog = made.get();
            return made;
        });
    }
    void TearDown() override
    {
        app->GetObjectModelFactory().Shutdown();
        SetLanguageModule(nullptr);
        SetTheKernelApp(nullptr);
        ProjectObject::TearDown();
    }
    static std::string Kxw(const std::string& name)
    {
        return "[Korvantix HTML Wizard]\nName=" + name + "\nPageCount=2\nPage0=http://" + name +
               "/0\nPage1=http://" + name + "/1\n";
    }
    std::string Write(const std::string& relative, const std::string& text)
    {
        fs::create_directories((program / relative).parent_path());
        std::ofstream(program / relative, std::ios::binary) << text;
        return (program / relative).string();
    }
    KxScript::CKxHtmlWizardLoader& Loader() { return *app->GetWizardLoader(); }
    void RunScriptWizard(const std::string& path)
    {
        VARIANT r = Call(134, {Str(path)});
        VariantClear(&r);
    }

    fs::path program;
    Log log;
    QuietWindow mainWindow;
    std::unique_ptr<RecordingBrowser> browser;
    RecordingDialog* dialog = nullptr;
};

TEST_F(ProjectWizards, AWizardFileRunsOnceListedAndAMissingOneIsNamed)
{
    ASSERT_EQ(Loader().GetWizardCount(), 1);
    EXPECT_EQ(Loader().Name(0), "Listed");
    // Asking does not make the window (which would show it).
    EXPECT_FALSE(CallBool(135));
    EXPECT_EQ(dialog, nullptr);

    const std::string outside = Write("mine/new.kxw", Kxw("New"));
    for (int run = 0; run < 2; ++run) {
        RunScriptWizard(outside);
        ASSERT_EQ(Loader().GetWizardCount(), 2) << "added once, then found by its path";
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(browser->shown, "http://New/0");
        EXPECT_TRUE(CallBool(135));
        dialog->SendMessage(WM_CLOSE, 0, 0);
        EXPECT_FALSE(CallBool(135));
    }
    // A listed file runs without being added again.
    RunScriptWizard((program / "Wizard/listed.kxw").string());
    EXPECT_EQ(Loader().GetWizardCount(), 2);
    EXPECT_EQ(browser->shown, "http://Listed/0");
    EXPECT_TRUE(ui.shown().empty());

    const std::string missing = (program / "mine/none.kxw").string();
    RunScriptWizard(missing);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, "Cannot find the Korvantix ScriptWizard file: " + missing);
    EXPECT_TRUE(ui.shown()[0].style & kMsgIconWarning);
    // An incomplete file is not run.
    RunScriptWizard(Write("mine/broken.kxw", "[Korvantix HTML Wizard]\nName=Broken\n"));
    EXPECT_EQ(Loader().GetWizardCount(), 2);
    EXPECT_EQ(browser->shown, "http://Listed/0");
}

TEST_F(ProjectWizards, ALanguageSwitchListsTheNewLanguagesWizards)
{
    Write("Wizard Deutsch/deutsch.kxw", Kxw("Deutsch"));
    const fs::path module = program / "lang/resourcekernelDeutsch/strings";
    fs::create_directories(module);
    std::ofstream(module / "texts.txt") << "658\t5.0000\n";
    // A wizard added by path goes with the old list.
    RunScriptWizard(Write("mine/new.kxw", Kxw("New")));
    ASSERT_EQ(Loader().GetWizardCount(), 2);
    // The main program names its folder, where the language modules are.
    VARIANT r = Call(79, {Str(program.string())});
    VariantClear(&r);
    ASSERT_TRUE(CallBool(107, {Str("Deutsch")}));
    ASSERT_EQ(Loader().GetWizardCount(), 1);
    EXPECT_EQ(Loader().Name(0), "Deutsch");
    ASSERT_TRUE(CallBool(107, {Str("English")}));
    EXPECT_EQ(Loader().Name(0), "Listed");
}

} // namespace
} // namespace kxtest
