// The calculation commands of the project object, driven by dispatch ids.
#include "ProjectObjectFixture.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "calc/CalculationDriver.h"
#include "common/Texts.h"
#include "kernel/Project.h"
#include "model/KxProject.h"
#include "model/Library_MillingMachine.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "support/WavySheet.h"

namespace {

using namespace kx;
using namespace kxtest;

class ProjectCalculation : public ProjectObject {
protected:
    struct Estimate {
        bool done = false;
        std::int32_t status = -1;
        double length = -1, time = -1, realTime = -1;
    };
    Estimate MachiningTime(int view, bool chain)
    {
        Estimate e;
        e.done = CallBool(154, {I4(view), Ref(e.status), Ref(e.length), Ref(e.time), Ref(e.realTime), Bool(chain)});
        return e;
    }
};

TEST_F(ProjectCalculation, ToolpathsBecomeUpToDateAndGiveTheMachiningTime)
{
    NewProjectOnRamp();
    EXPECT_NE(ReadInt(0, 0, 271), 1);
    // Nothing is calculated by the estimate itself.
    const Estimate before = MachiningTime(0, false);
    EXPECT_FALSE(before.done);
    EXPECT_EQ(before.status, -1);

    ASSERT_TRUE(CallBool(6, {I4(0)}));
    EXPECT_FALSE(CallBool(109));
    EXPECT_EQ(ReadInt(0, 0, 271), 1);

    const Estimate e = MachiningTime(0, false);
    ASSERT_TRUE(e.done);
    EXPECT_EQ(e.status, 1); // the one operation
    // The cutter at least crosses the 10 mm ramp.
    EXPECT_GT(e.length, 10.0);
    EXPECT_GT(e.time, 0.0);
    const double factor = static_cast<MillingMachine*>(TheMachineLibrary->GetDefault())->GetMillingTimeCorrectionFactor();
    EXPECT_DOUBLE_EQ(e.realTime, factor * e.time);
    // Without a chain the chain flag changes nothing.
    const Estimate chained = MachiningTime(0, true);
    EXPECT_TRUE(chained.done);
    EXPECT_EQ(chained.length, e.length);

    // A reset drops the movements: nothing is left to time.
    Call(62);
    const Estimate reset = MachiningTime(0, false);
    EXPECT_TRUE(reset.done);
    EXPECT_EQ(reset.status, 0);
    EXPECT_EQ(reset.length, 0.0);
}

TEST_F(ProjectCalculation, AllPartsAreCalculatedAndTheActivePartStays)
{
    NewProjectOnRamp();
    ASSERT_EQ(SetInt(0, 0, 2001, 3), 0);
    ASSERT_EQ(SetInt(0, 0, 2010, 1), 0);
    ASSERT_TRUE(CallBool(86, {I4(0)}));
    EXPECT_EQ(ReadInt(0, 0, 2010), 1);
    for (int part = 0; part < 3; ++part)
        EXPECT_EQ(ReadInt(part, 0, 271), 1) << "part " << part;
}

TEST_F(ProjectCalculation, ZGridsAloneLeaveTheToolpathOutdated)
{
    NewProjectOnRamp();
    ASSERT_TRUE(CallBool(5, {I4(1)}));
    EXPECT_NE(ReadInt(0, 0, 271), 1);
}

TEST_F(ProjectCalculation, WithoutGeometryNothingIsCalculatedAndTheReasonIsKept)
{
    ASSERT_TRUE(CallBool(29));
    // The tools the first project generates are reported; nothing after.
    const std::size_t generated = ui.shown().size();
    Quiet();
    struct Case {
        DISPID id;
        const char* name;
    };
    for (const Case c : {Case{5, "CalculateZGrids"}, Case{86, "CalculateAllToolpaths"}}) {
        EXPECT_FALSE(CallBool(c.id, {I4(0)})) << c.name;
        std::string message;
        EXPECT_EQ(GetString(0, 0, 3002, message), 0);
        EXPECT_EQ(message, LoadStr(356)) << c.name;
    }
    EXPECT_EQ(ui.shown().size(), generated);
}

TEST_F(ProjectCalculation, AViewOutsideTheFourIsAnInvalidArgument)
{
    NewProjectOnRamp();
    for (const DISPID id : {5, 6, 7, 78, 86, 97, 118}) {
        for (const int view : {-1, 4}) {
            HRESULT hr = S_OK;
            VARIANT r = Call(id, {I4(view)}, &hr);
            EXPECT_EQ(hr, DISP_E_EXCEPTION) << "dispid " << id << " view " << view;
            VariantClear(&r);
        }
    }
}

TEST_F(ProjectCalculation, MillingTimeWithoutAWindowCalculatesAndShowsNothing)
{
    NewProjectOnRamp();
    const std::size_t generated = ui.shown().size();
    // Toolpaths the user hid in the view stay hidden: the estimate shows
    // figures, not paths.
    Part& part = *static_cast<CProject*>(object)->ModelProject()->GetActivePart();
    part.ShowToolpathDrawings(false, 0);
    EXPECT_TRUE(CallBool(78, {I4(0)}));
    EXPECT_EQ(ReadInt(0, 0, 271), 1);
    EXPECT_FALSE(part.IsAnyToolpathShown(0));
    // The calculation ran in the calling thread and the switch is back.
    EXPECT_EQ(ReadInt(0, 0, 3020), 0);
    EXPECT_EQ(ui.shown().size(), generated);
}

TEST_F(ProjectCalculation, ASimulationInTheCallingThreadRunsAfterTheToolpaths)
{
    NewProjectOnRamp();
    const std::size_t generated = ui.shown().size();
    EXPECT_TRUE(CallBool(97, {I4(2)}));
    EXPECT_EQ(ReadInt(0, 0, 271), 1);
    EXPECT_EQ(ui.shown().size(), generated);
}

} // namespace

namespace {

using namespace kxtest;

TEST_F(ProjectObject, AWorkerCalculationIsUpToDateOnceItHasEnded)
{
    ASSERT_TRUE(CallBool(29));
    ASSERT_TRUE(CallBool(33, {Bool(false), Str(WriteStl("part.stl"))}));
    ASSERT_EQ(ReadInt(0, 0, 3020), 1);
    ASSERT_TRUE(CallBool(6, {I4(0)}));
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
        ended = !CallBool(109);
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(ReadInt(0, 0, 271), 1);
}

} // namespace

namespace {

using namespace kxtest;

// Every command that drops or replaces the project, a part or an operation
// while a calculation runs on its worker cancels it and waits for the
// worker first: nothing is left running and nothing reads what was freed.
TEST_F(ProjectObject, CommandsThatDropWhatACalculationUsesStopItFirst)
{
    const std::string sheet = (folders.dir / "sheet.stl").string();
    WriteWavySheet(sheet);
    const std::string saved = (folders.dir / "data" / "job.kxj").string();
    const std::string other = WriteStl("other.stl");
    const struct {
        const char* command;
        std::function<void()> call;
    } cases[] = {
        {"New", [&] { EXPECT_TRUE(CallBool(29)); }},
        {"Close", [&] { EXPECT_TRUE(CallBool(30)); }},
        {"Load", [&] { EXPECT_TRUE(CallBool(1, {Str(saved)})); }},
        {"Load Geometry", [&] { EXPECT_TRUE(CallBool(33, {Bool(false), Str(other)})); }},
        {"Remove Part", [&] { EXPECT_TRUE(CallBool(149, {I4(1)})); }},
        {"Remove Operation", [&] { EXPECT_TRUE(CallBool(150, {I4(0), I4(0)})); }},
        {"Shutdown", [&] { Call(144); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(CallBool(29));
        ASSERT_TRUE(CallBool(33, {Bool(false), Str(sheet)}));
        CallInt(148, {I4(0), I4(1)}); // a second operation in the first part
        CallInt(147);                 // a second part
        Call(106, {I2(0)});
        // A fine grid: the calculation runs on long after its start returned.
        Call(59, {R8(0.05), R8(0.05)});
        if (!std::filesystem::exists(saved)) {
            ASSERT_TRUE(CallBool(2, {Str(saved)}));
        }
        ASSERT_EQ(ReadInt(0, 0, 3020), 1);
        ASSERT_TRUE(CallBool(6, {I4(0)})) << (ui.shown().empty() ? "" : ui.shown().back().text);
        ASSERT_TRUE(CalculationWorkerRunning()) << "the calculation ended before the command came";
        c.call();
        EXPECT_FALSE(CalculationWorkerRunning());
    }
}

} // namespace
