// The ways a user runs a script, headless: the Run Script dialog's rules
// without its window, and the project's script-file and shutdown methods.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ScriptModelFixture.h"
#include "files/File_KxProject.h"
#include "files/File_ToolBase.h"
#include "geometry/File_Geometry.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "dialogs/script/RunScriptState.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "support/TempDir.h"
#include "wizard/script/KxScriptEnabler.h"

namespace kxtest {
namespace {

class RunScript : public ScriptModel {
protected:
    void SetUp() override
    {
        ScriptModel::SetUp();
        // The project's methods reach the object model through the kernel's
        // application object, as in the program.
        SetTheKernelApp(app.get());
        host = factory->GetScriptEnabler();
        NewProjectOnRamp();
        Quiet();
        window.Take();
        shownBefore = ui.shown().size();
    }
    std::string File(const std::string& name, const std::string& code)
    {
        WriteFileBytes(dir / name, code);
        return (dir / name).string();
    }
    void TearDown() override
    {
        ScriptModel::TearDown();
        SetTheKernelApp(nullptr);
    }
    std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (std::size_t i = shownBefore; i < ui.shown().size(); ++i)
            texts.push_back(ui.shown()[i].text);
        return texts;
    }
    std::string PartName() { return Project().ModelProject()->GetPart(0)->GetName(); }
    std::int16_t RunScriptFile(const std::string& file, const std::string& function)
    {
        VARIANT result = Call(139, {Str(file), Str(function)});
        EXPECT_EQ(result.vt, VT_I2);
        return result.iVal;
    }

    TempDir dir;
    KxScript::CKxScriptEnabler* host = nullptr;
    std::size_t shownBefore = 0;
};

// Renames part 0 by appending to its name: what a run leaves behind.
constexpr char kAppend[] = "function Append() { var p = Korvantix.project.parts(0); p.name = p.name + 'r'; }\n";
constexpr char kAppendVbs[] = "Sub Append\n  Set p = Korvantix.project.parts(0)\n  p.name = p.name & \"r\"\nEnd Sub\n";

TEST_F(RunScript, TheDialogLoadsListsAndRunsAFilesFunctions)
{
    RunScriptState state(*host);
    // Capitals in the extension still mean JScript; the global code runs
    // on every load.
    state.LoadScript(File("job.JS", std::string(kAppend) + "function Other() {}\n"
                                                           "Korvantix.project.parts(0).name = 'g';\n"));
    EXPECT_EQ(state.language, RunScriptState::kJScript);
    EXPECT_EQ(state.procedures, (std::vector<std::string>{"Append", "Other"}));
    EXPECT_EQ(state.selected, 0);
    EXPECT_TRUE(state.listEnabled);
    EXPECT_TRUE(state.runEnabled);
    EXPECT_TRUE(state.StaysOpenAfterBrowse());
    EXPECT_EQ(PartName(), "g");

    // Run loads the file again (its global code too), then runs the choice.
    state.RunSelected(state.Reload());
    EXPECT_EQ(PartName(), "gr");
    state.RunSelected(state.Reload());
    EXPECT_EQ(PartName(), "gr") << "the global code ran again before the function";

    // Nothing selected.
    state.selected = -1;
    state.RunSelected(state.Reload());
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Please select a function name."}));
    EXPECT_EQ(ui.shown().back().style & kMsgIconError, kMsgIconError);

    // Another extension keeps the language and adds to the loaded code.
    state.LoadScript(File("more.txt", "function More() {}\n"));
    EXPECT_EQ(state.language, RunScriptState::kJScript);
    EXPECT_EQ(state.procedures, (std::vector<std::string>{"Append", "Other", "More"}));

    // Cancel drops the loaded code.
    state.Cancel();
    EXPECT_FALSE(host->HasProcedure("Append"));
}

TEST_F(RunScript, TheLanguageBoxDecidesTheLanguageOfRun)
{
    RunScriptState state(*host);
    const std::string path = File("really.vbs", kAppend);
    state.LoadScript(path);
    EXPECT_EQ(state.language, RunScriptState::kVBScript);
    ASSERT_EQ(Messages().size(), 1u);
    // JScript text read as VBScript.
    // The line and the message, never the source text.
    EXPECT_EQ(Messages()[0], "Unable to load file " + path + ":\nLine 1: Invalid character");
    EXPECT_EQ(state.path, "");
    EXPECT_FALSE(state.listEnabled);
    EXPECT_FALSE(state.runEnabled);

    // The same file chosen again with JScript in the box runs as JScript.
    state.path = path;
    state.language = RunScriptState::kJScript;
    state.selected = 0;
    state.procedures = {"Append"};
    state.RunSelected(state.Reload());
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(PartName().back(), 'r');
}

TEST_F(RunScript, AFileOfGlobalCodeOnlyOrThatFailsEndsABrowse)
{
    RunScriptState state(*host);
    state.LoadScript(File("global.js", "var x = 1;\n"));
    EXPECT_TRUE(state.procedures.empty());
    EXPECT_TRUE(state.listEnabled);
    EXPECT_FALSE(state.runEnabled);
    EXPECT_FALSE(state.StaysOpenAfterBrowse());

    state.LoadScript(File("broken.js", "function A() {\n  return (;\n}\n"));
    EXPECT_FALSE(state.StaysOpenAfterBrowse());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Unable to load file " + (dir / "broken.js").string() + ":\nLine 2: ", 0), 0u)
        << Messages()[0];
    EXPECT_EQ(Messages()[0].find("return"), std::string::npos) << Messages()[0];

    EXPECT_EQ(RunScriptState::ScriptsFolder("/opt/kx/"), "/opt/kx/Scripts");
    EXPECT_EQ(RunScriptState::ScriptsFolder("/opt/kx"), "/opt/kx/Scripts");
}

TEST_F(RunScript, AScriptFileRunsItsFunctionByTheExtensionsLanguage)
{
    // A file without an extension is VBScript.
    const struct {
        const char* name;
        const char* code;
        bool runs;
    } cases[] = {{"upper.JS", kAppend, true},
                 {"lower.js", kAppend, true},
                 {"basic.VBS", kAppendVbs, true},
                 {"plain", kAppendVbs, true},
                 {"jscript.vbs", kAppend, false},
                 {"other", kAppend, false}};
    for (const auto& row : cases) {
        const std::string before = PartName();
        EXPECT_EQ(RunScriptFile(File(row.name, row.code), "Append"), row.runs ? 1 : 0)
            << row.name << ": " << (Messages().empty() ? "" : Messages().back());
        EXPECT_EQ(PartName(), row.runs ? before + "r" : before) << row.name;
        if (!row.runs) {
            EXPECT_NE(Messages().back().find("Line 1: Invalid character"), std::string::npos) << row.name;
        }
    }

    // A function that fails: its error line, and the result is still 1.
    const std::size_t shown = Messages().size();
    EXPECT_EQ(RunScriptFile(File("fails.js", "function Main() {\n  Korvantix.project.parts(99);\n}\n"), "Main"), 1);
    ASSERT_EQ(Messages().size(), shown + 1);
    // One box: the file, the line and the message.
    EXPECT_EQ(Messages().back(), (dir / "fails.js").string() + ", line 2: Index out of range");

    // No function: the dialog, which headless ends with Cancel.
    EXPECT_EQ(RunScriptFile(File("dialog.js", kAppend), ""), 2);
}

// A script sets the start rate through its value id as every caller does:
// a rate no machine runs is refused by name, and the operation keeps its own.
TEST_F(RunScript, AStartRateNoMachineRunsIsRefusedToAScriptByName)
{
    const std::string file =
        File("rate.js", "function Set(rate) {\n"
                        "  var p = Korvantix.project;\n"
                        "  p.parts(0).name = 'answer ' + p.setProjectValueInt(0, 0, 56, rate);\n"
                        "}\n"
                        "function Huge() { Set(100000); }\n"
                        "function Zero() { Set(0); }\n"
                        "function Negative() { Set(-50); }\n"
                        "function Whole() { Set(100); }\n");
    const auto& operation = static_cast<const Operation&>(*Project().ModelProject()->GetPart(0)->GetOperation(0));
    const int before = operation.GetStartRate();
    for (const char* function : {"Huge", "Zero", "Negative"}) {
        SCOPED_TRACE(function);
        EXPECT_EQ(RunScriptFile(file, function), 1);
        EXPECT_EQ(PartName(), "answer 7");
        EXPECT_EQ(operation.GetStartRate(), before);
        std::string message;
        ASSERT_EQ(ProjectObject::GetString(0, 0, 3002, message), 0);
        EXPECT_NE(message.find("start rate"), std::string::npos) << message;
    }
    EXPECT_EQ(RunScriptFile(file, "Whole"), 1);
    EXPECT_EQ(PartName(), "answer 0");
    EXPECT_EQ(operation.GetStartRate(), 100);
}

// A script's program never replaces the script being run, the project's
// geometry, a cutter file or a postprocessor file, whatever link leads there: the refusal names
// the file kept, and comes before any question whether to replace it, so
// that nobody says yes to a write that is then refused.
TEST_F(RunScript, AScriptsProgramReplacesNeitherItselfNorWhatTheRunReads)
{
    const kx::ProjectFileContext& context = kx::GetProjectFileContext();
    ASSERT_NE(context.cutters, nullptr);
    ASSERT_GT(context.cutters->GetCount(), 0);
    const std::string cutter = context.cutters->GetEntry(0)->GetFilePath();
    ASSERT_NE(context.machines, nullptr);
    ASSERT_GT(context.machines->GetPostProcessors().GetCount(), 0);
    const std::string postProcessor = context.machines->GetPostProcessors().GetEntry(0)->GetFilePath();
    const std::string geometry = Project().ModelProject()->GetGeometryFile()->GetFilePath();
    const std::string script = (dir / "write.js").string();
    std::filesystem::create_symlink(script, dir / "link.nc");
    const std::string code = "function W(path) {\n"
                             "  var p = Korvantix.project;\n"
                             "  p.parts(0).name = 'wrote ' + p.writeNCProgram(path);\n"
                             "}\n"
                             "function Self() { W('" + script + "'); }\n"
                             "function Link() { W('" + (dir / "link.nc").string() + "'); }\n"
                             "function Geometry() { W('" + geometry + "'); }\n"
                             "function Cutter() { W('" + cutter + "'); }\n"
                             "function PostProcessor() { W('" + postProcessor + "'); }\n";
    File("write.js", code);
    const struct {
        const char* function;
        const std::string& kept;
    } cases[] = {
        {"Self", script},     {"Link", script}, {"Geometry", geometry}, {"Cutter", cutter},
        {"PostProcessor", postProcessor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        const std::string bytes = ReadFileBytes(c.kept);
        shownBefore = ui.shown().size();
        EXPECT_EQ(RunScriptFile(script, c.function), 1);
        EXPECT_EQ(PartName(), "wrote false");
        EXPECT_EQ(ReadFileBytes(c.kept), bytes);
        const std::vector<std::string> shown = Messages();
        ASSERT_EQ(shown.size(), 1u) << shown.front();
        EXPECT_NE(shown[0].find("would replace\n\n" + c.kept), std::string::npos) << shown[0];
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.nc"));
}

TEST_F(RunScript, ExitPostsTheCloseAndShutdownEndsTheScriptObjects)
{
    EXPECT_EQ(RunScriptFile(File("exit.js", "function Main() { return Korvantix.exit(); }"), "Main"), 1);
    EXPECT_EQ(window.Take(), (std::vector<std::string>{"posted WM_CLOSE"}));
    EXPECT_GT(factory->HandleCount(), 0u);
    root->AddRef();
    VARIANT none = Call(144);
    VariantClear(&none);
    EXPECT_EQ(factory->HandleCount(), 0u);
    EXPECT_EQ(factory->Resolve(root), nullptr);
    VARIANT result;
    EXPECT_EQ(InvokeId(root, 4, {}, &result), DISP_E_BADCALLEE);
    root->Release();
}

} // namespace
} // namespace kxtest
