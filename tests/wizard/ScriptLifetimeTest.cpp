// Who owns the script objects and how long what a script holds stays good:
// the factory's getters, its wrapper caches, Shutdown, and handles and
// part objects that outlive what they named.
#include <filesystem>
#include <fstream>

#include "ScriptModelFixture.h"
#include "files/Rs274Check.h"
#include "model/KxProject.h"
#include "model/Part.h"
#include "support/RunProcess.h"
#include "wizard/script/KxScriptCollections.h"
#include "wizard/script/KxScriptOperation.h"
#include "wizard/script/KxScriptPart.h"
#include "wizard/script/KxScriptProject.h"

namespace kxtest {
namespace {

TEST_F(ScriptModel, TheFactoryMakesEachObjectOnceAndOnlyWhenItCan)
{
    CKxObjectModelFactory fresh;
    EXPECT_EQ(fresh.GetScriptRoot(), nullptr);
    fresh.SetProject(&Project());
    EXPECT_EQ(fresh.GetProjectWrapper(), nullptr);
    fresh.SetMainWindow(&window);
    CKxScriptModel* made = fresh.GetScriptRoot();
    ASSERT_NE(made, nullptr);
    fresh.SetMainWindow(nullptr);
    fresh.SetProject(nullptr);
    EXPECT_EQ(fresh.GetMainWindow(), &window);
    EXPECT_EQ(fresh.GetProject(), &Project());
    EXPECT_EQ(fresh.GetScriptRoot(), made);
    EXPECT_NE(fresh.GetPageRoot(), made);

    NewProjectOnRamp();
    Part* part = Project().ModelProject()->GetPart(0);
    EXPECT_EQ(fresh.GetOperationsWrapper(nullptr), nullptr);
    EXPECT_EQ(fresh.GetOperationWrapper(nullptr, part->GetOperation(0)), nullptr);
    EXPECT_EQ(fresh.GetPartWrapper(nullptr), nullptr);
    CKxScriptPart* wrapper = fresh.GetPartWrapper(part);
    EXPECT_EQ(fresh.GetPartWrapper(part), wrapper);
    EXPECT_EQ(fresh.FindPartWrapper(part), wrapper);
    EXPECT_EQ(fresh.GetOperationsWrapper(part), fresh.GetOperationsWrapper(part));
    EXPECT_EQ(fresh.GetOperationWrapper(part, part->GetOperation(0)),
              fresh.GetOperationWrapper(part, part->GetOperation(0)));
    // The same object keeps the same handle.
    EXPECT_EQ(fresh.Dispatch(wrapper), fresh.Dispatch(wrapper));

    // Twice in a row; after it the getters make new objects.
    fresh.Shutdown();
    fresh.Shutdown();
    EXPECT_EQ(fresh.HandleCount(), 0u);
    EXPECT_NE(fresh.GetScriptRoot(), nullptr);
}

TEST_F(ScriptModel, AHandleKeptPastShutdownAnswersBadCallee)
{
    NewProjectOnRamp();
    Quiet();
    IDispatch* project = ScriptProject();
    IDispatch* part = Object(project, "parts", {I4(0)});
    IDispatch* library = Object(root, "libraryCutter");
    for (IDispatch* kept : {root, project, part, library})
        kept->AddRef();
    factory->Shutdown();
    for (IDispatch* kept : {root, project, part, library}) {
        HRESULT hr = S_OK;
        IdOf(kept, "name", &hr);
        EXPECT_EQ(hr, DISP_E_BADCALLEE);
        VARIANT result;
        EXPECT_EQ(InvokeId(kept, 1, {}, &result), DISP_E_BADCALLEE);
    }
    // The getters make fresh objects, reached through fresh handles.
    IDispatch* again = factory->Dispatch(factory->GetScriptRoot());
    EXPECT_NE(factory->Resolve(again), nullptr);
    EXPECT_EQ(factory->Resolve(project), nullptr);
    EXPECT_EQ(GetString(Object(Object(again, "project"), "parts", {I4(0)}), "name"),
              Project().ModelProject()->GetPart(0)->GetName());
    for (IDispatch* kept : {root, project, part, library})
        kept->Release();
}

// An object whose part went stays detached, even when a new part takes the
// old one's place in memory.
TEST_F(ScriptModel, APartObjectNeverComesBackToAnotherPart)
{
    NewProjectOnRamp();
    Quiet();
    IDispatch* project = ScriptProject();
    ASSERT_TRUE(GetBool(project, "addPart"));
    IDispatch* gone = Object(project, "parts", {I4(1)});
    IDispatch* operation = Object(gone, "operations", {I4(0)});
    ASSERT_TRUE(GetBool(project, "removePart", {I4(1)}));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(GetBool(project, "addPart"));
    HRESULT hr = S_OK;
    IdOf(gone, "name", &hr);
    EXPECT_EQ(hr, E_POINTER);
    IdOf(gone, "name", &hr);
    EXPECT_EQ(hr, DISP_E_BADCALLEE);
    VARIANT result;
    EXPECT_EQ(InvokeId(gone, 1001, {}, &result), DISP_E_BADCALLEE);
    IdOf(operation, "name", &hr);
    EXPECT_EQ(hr, E_POINTER);
    EXPECT_EQ(InvokeId(operation, 70, {}, &result), DISP_E_BADCALLEE);
    // Every part now has an object of its own, none of them the old one.
    for (int i = 0; i < 9; ++i)
        EXPECT_NE(Object(project, "parts", {I4(i)}), gone);
}

TEST_F(ScriptModel, AnOperationObjectEndsWithItsOperation)
{
    NewProjectOnRamp();
    Quiet();
    IDispatch* part = Object(ScriptProject(), "parts", {I4(0)});
    ASSERT_TRUE(GetBool(part, "addOperation"));
    IDispatch* second = Object(part, "operations", {I4(1)});
    ASSERT_TRUE(GetBool(part, "removeOperation", {I4(1)}));
    ASSERT_TRUE(GetBool(part, "addOperation"));
    HRESULT hr = S_OK;
    IdOf(second, "name", &hr);
    EXPECT_EQ(hr, E_POINTER);
    IdOf(second, "name", &hr);
    EXPECT_EQ(hr, DISP_E_BADCALLEE);
    EXPECT_NE(Object(part, "operations", {I4(1)}), second);
}

// The kernel on the shipped tool files, whose postprocessor writes G-code.
class ScriptModelOnShippedTools : public ScriptModel {
protected:
    void SetUp() override
    {
        std::filesystem::copy(std::filesystem::path(KX_SOURCE_DIR) / "drivers", folders.drivers(),
                              std::filesystem::copy_options::recursive);
        ScriptModel::SetUp();
    }
};

// A client holding only the root does a whole job: geometry, placement,
// segment, cutter, precision, speeds, a chain of two operations, the
// calculation and an NC program the interpreter reads.
TEST_F(ScriptModelOnShippedTools, AWholeJobThroughTheRootAlone)
{
    ASSERT_TRUE(CallBool(29));
    Quiet();
    ASSERT_EQ(SetInt(0, 0, 3020, 0), 0);
    window.Take();
    IDispatch* project = ScriptProject();
    ASSERT_TRUE(GetBool(project, "loadGeometry", {Bool(false), Str(WriteStl("job.stl"))}));
    EXPECT_EQ(window.Take(), (std::vector<std::string>{"WM_APP+3", "WM_APP"}));
    EXPECT_TRUE(GetBool(project, "isGeometryPresent"));
    EXPECT_EQ(GetString(project, "geometryFilePath"), (folders.dir / "job.stl").string());

    ASSERT_TRUE(GetBool(project, "addPart"));
    IDispatch* part = Object(project, "activePart");
    EXPECT_EQ(part, Object(project, "parts", {I4(1)}));
    ASSERT_TRUE(GetBool(part, "setRotation", {I4(0), I4(0), I4(0)}));
    ASSERT_TRUE(GetBool(part, "setTranslation", {I4(0), I4(0), I4(0)}));
    ASSERT_TRUE(GetBool(part, "setSegment", {I4(0), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0), R8(360)}));
    ASSERT_TRUE(GetBool(part, "addOperation"));
    IDispatch* operations = Object(part, "operations");
    ASSERT_EQ(GetLong(operations, "length"), 2);
    IDispatch* first = Object(operations, "item", {I4(0)});
    IDispatch* second = Object(operations, "item", {I4(1)});
    const std::string cutter = GetString(first, "cutter");
    ASSERT_EQ(Put(second, "cutter", Str(cutter)), S_OK);
    for (IDispatch* operation : {first, second}) {
        ASSERT_TRUE(GetBool(operation, "setToolpathStepsizeDistance", {R8(0.5), R8(1)}));
        // Within what the default machine takes.
        ASSERT_EQ(Code(operation, "setSpeeds", {R8(50.5), I4(GetLong(operation, "spindleSpeed"))}), S_OK);
        EXPECT_EQ(GetDouble(operation, "feedrate"), 50.5);
    }
    ASSERT_EQ(Put(first, "nextChainOperation", Dispatch(second)), S_OK);
    EXPECT_EQ(Object(first, "nextChainOperation"), second);

    ASSERT_TRUE(GetBool(project, "calculateToolpaths")) << GetString(project, "getProjectValueString", {I4(0), I4(0), I4(3002)});
    EXPECT_FALSE(GetBool(project, "isCalculating"));
    const std::string nc = (folders.dir / "job.nc").string();
    window.Take();
    ASSERT_TRUE(GetBool(project, "writeNCProgram", {Str(nc)}));
    EXPECT_EQ(window.Take(), (std::vector<std::string>{"WM_APP+3"}));
    ASSERT_TRUE(std::filesystem::exists(nc));

    std::ofstream(folders.dir / "tools.tbl") << "T1 P1 D6.0 Z0 ;flat\nT2 P2 D6.0 Z0 ;ball\nT3 P3 D3.0 Z0 ;ball\n";
    const ProcessResult run = RunRs274((folders.dir / "tools.tbl").string(), nc);
    ASSERT_EQ(run.exitCode, 0) << run.output << std::ifstream(nc).rdbuf();
    EXPECT_GT(InterpretedPositions(run.output, true).size(), 4u) << run.output;
}

} // namespace
} // namespace kxtest

namespace kxtest {
namespace {

TEST_F(ScriptModel, ExitWithoutAMainWindowIsRefused)
{
    CKxScriptModel orphan(*factory, nullptr, false);
    DISPPARAMS none{};
    VARIANT result;
    EXPECT_EQ(orphan.Invoke(2, IID_NULL, 0, kCall, &none, &result, nullptr, nullptr), DISP_E_BADCALLEE);
}

// A calculation the main program left running on its worker: a script that
// removes the operation waits for it to end first (the thread sanitizer
// build catches a member that does not).
TEST_F(ScriptModel, AMemberThatChangesTheModelWaitsForARunningCalculation)
{
    NewProjectOnRamp();
    Quiet();
    IDispatch* part = Object(ScriptProject(), "parts", {I4(0)});
    ASSERT_TRUE(GetBool(part, "addOperation"));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(GetBool(Object(part, "operations", {I4(i)}), "setToolpathStepsizeDistance", {R8(0.05), R8(0.05)}));
    ASSERT_EQ(SetInt(0, 0, 3020, 1), 0);
    ASSERT_TRUE(Project().CalculateToolpaths(0));
    ASSERT_TRUE(GetBool(part, "removeOperation", {I4(0)}));
    EXPECT_FALSE(Project().IsCalculating());
    EXPECT_EQ(GetLong(part, "numberOfOperations"), 1);
    // The script's own calculation has ended when the member returns.
    ASSERT_TRUE(GetBool(ScriptProject(), "calculateToolpaths"));
    EXPECT_FALSE(GetBool(ScriptProject(), "isCalculating"));
    ASSERT_TRUE(GetBool(part, "removeOperation", {I4(0)}));
}

} // namespace
} // namespace kxtest
