// Every strategy and each of its options through save and reopen: the
// reopened operation calculates the toolpath it calculated before.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ProjectFileFixture.h"
#include "calc/CalculationDriver.h"
#include "calc/Toolpath3D_Base.h"

namespace {

using namespace kx;
namespace fs = std::filesystem;

// A pyramid 20 x 20 mm, 5 mm high, on the XY plane, as an ASCII STL.
std::string PyramidStl()
{
    // The corners run counter-clockwise seen from above. A side facet (corner i, corner i + 1,
    // apex) therefore faces outwards: for i = 0 the edges (20, 0, 0) and (10, 10, 5) give the
    // direction (0, -100, 200), away from the body and up.
    const char* corners[4] = {"0 0 0", "20 0 0", "20 20 0", "0 20 0"};
    std::string text = "solid pyramid\n";
    auto facet = [&text](const char* a, const char* b, const char* c) {
        // The normal is written as zero, so the order of the vertices is the one thing that tells
        // a facet's outer side. The first corner is made a std::string because two plain character
        // pointers cannot be joined with +.
        text += " facet normal 0 0 0\n  outer loop\n   vertex " + std::string(a) + "\n   vertex " + b +
                "\n   vertex " + c + "\n  endloop\n endfacet\n";
    };
    for (int i = 0; i < 4; ++i)
        facet(corners[i], corners[(i + 1) % 4], "10 10 5");
    // The base is cut along the diagonal from corner 0 to corner 2, and both halves are wound the
    // other way round, so that they face down.
    facet(corners[0], corners[2], corners[1]);
    facet(corners[0], corners[3], corners[2]);
    return text + "endsolid pyramid\n";
}

// Byte for byte, as the toolpath cache compares them; no movements equals no
// movements.
bool SameMovements(const std::vector<CUTTERMOVEMENT>& a, const std::vector<CUTTERMOVEMENT>& b)
{
    // The sizes are compared first, so memcmp never reads past the shorter vector. The test for
    // empty keeps it from being called with the null pointers that empty vectors may hold.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CUTTERMOVEMENT)) == 0);
}

// Writes the pyramid to disk and gives the tests three steps: build a project on it, reopen the
// saved project, and calculate an operation. A test saves to path itself, between building and
// reopening.
class StrategyRoundTrip : public kxtest::ProjectFileTest {
protected:
    void SetUp() override
    {
        ProjectFileTest::SetUp();
        stl = (kernel / "pyramid.stl").string();
        kxtest::WriteFileBytes(stl, PyramidStl());
        path = (kernel / "job.kxj").string();
        // Set before a project exists, so the whole test body calculates in this mode; TearDown
        // sets it to 1.
        CalculationThreadMode = 0;
    }
    void TearDown() override
    {
        CalculationThreadMode = 1;
        ProjectFileTest::TearDown();
    }

    // The part machined in the given way: every way but three axes needs the
    // machine with a rotation and a 5th axis.
    std::unique_ptr<KxProject> ProjectOnPyramid(int operationsType = OperationsType_ThreeAxes)
    {
        auto project = NewProject();
        // EXPECT and not ASSERT, here and in Reopen: a failing ASSERT returns without a value,
        // which a function that returns a project cannot do.
        EXPECT_EQ(project->LoadGeometry(stl, false, nullptr, false), 0);
        Part& part = *project->GetPart(0);
        if (operationsType != OperationsType_ThreeAxes)
            part.SetMachine(Machine("Mill 45"));
        part.SetOperationsType(operationsType);
        // Confirms that the part took the type. Otherwise a test could run through on three axes
        // while its trace names another way of machining.
        EXPECT_EQ(part.GetOperationsType(), operationsType);
        // Sets the precision of the first operation alone; an operation added later needs its own
        // call.
        Op(*project, 0, 0)->SetPrecision(1.0, 1.0, 1);
        return project;
    }
    std::unique_ptr<KxProject> Reopen()
    {
        auto reopened = NewProject();
        int g = 0, s = 0, t = 0;
        // Only the bits inside kProjectErrorMask fail the test; other bits in the result are let
        // through.
        EXPECT_EQ(reopened->LoadProject(path, kernel.path().string(), false, &g, &s, &t) & kProjectErrorMask, 0);
        EXPECT_EQ(g, 0);
        return reopened;
    }
    // The operation calculated afresh: its movements, none when the
    // calculation refused.
    static std::vector<CUTTERMOVEMENT> Calculated(Operation& op, int* result = nullptr)
    {
        // Drops what the operation holds, so that movements brought along from the file cannot
        // pass for calculated ones.
        op.GetToolpath()->Invalidate(true);
        const int done = op.CalculateToolpaths(false);
        // The pointer decides who judges the result. Without it, anything but kCalculationDone
        // fails the test; with it, a refusal is allowed and the caller compares the two results.
        if (result)
            *result = done;
        else
            EXPECT_EQ(done, kCalculationDone);
        std::vector<CUTTERMOVEMENT> moves;
        // The movements are copied out, so the returned vector stays valid after the project is
        // gone.
        for (std::int64_t i = 0; i < op.GetToolpath()->GetMovementCount(); ++i)
            moves.push_back(op.GetToolpath()->GetMovement(i));
        return moves;
    }

    std::string stl;
    // Written by SaveProject and read by Reopen; each case in a loop overwrites the file of the
    // case before.
    std::string path;
};

// Collects the cases in a table first, then takes each through its own new project, so no option
// carries over from one case to the next.
TEST_F(StrategyRoundTrip, EveryStrategyAndOptionCalculatesTheSameToolpathAfterReopening)
{
    using Setup = std::function<void(Operation&)>;
    const Setup none = [](Operation&) {};
    // One round trip: the strategy code, a function that sets options on the operation, and a text
    // for the failure trace.
    struct Case {
        std::string what;
        int code;
        Setup options;
    };
    std::vector<Case> cases;
    for (int code = 0; code <= 15; ++code)
        if (code != Strategy_Contour)
            cases.push_back({"defaults", code, none});
    // A contour goes round in one direction or the other, never both ways.
    for (int direction : {1, 2})
        cases.push_back({"direction " + std::to_string(direction), Strategy_Contour,
                         [direction](Operation& o) { o.SetDirection(direction); }});
    for (int code : {0, 1, 2, 3, 4, 10, 11})
        cases.push_back({"angle 30", code, [](Operation& o) { o.SetStrategyParallelAngle(30.0); }});
    cases.push_back({"crosswise Y first", 4, [](Operation& o) { o.SetCrosswiseFirstXthenY(false); }});
    for (int code : {5, 6})
        cases.push_back({"waterline distance 2, planes filled", code, [](Operation& o) {
                             o.SetWaterlineDistance(2.0);
                             o.SetFillHorizontalWaterlinePlanes(true);
                         }});
    for (int code : {7, 8, 12, 13, 14, 15})
        cases.push_back({"corners", code, [](Operation& o) { o.SetStrategyMachineCorners(true); }});
    for (int code : {14, 15}) {
        cases.push_back({"spiral", code, [](Operation& o) { o.SetStrategyCircularSpiral(true); }});
        // Three options at once: if the file mixed up the two flags or lost one beside the other,
        // the getters compared below would differ.
        cases.push_back({"spiral, corners, direction 2", code, [](Operation& o) {
                             o.SetStrategyCircularSpiral(true);
                             o.SetStrategyMachineCorners(true);
                             o.SetDirection(2);
                         }});
    }
    for (int code : {12, 13, 14, 15}) {
        cases.push_back({"part centre, direction 1", code, [](Operation& o) {
                             o.SetStrategyCentre(0, 0.0, 0.0);
                             o.SetDirection(1);
                         }});
        // The point (6, 13) lies inside the 20 x 20 base but off the apex at (10, 10), and its
        // coordinates differ, so a centre that is lost or has X and Y swapped is a different
        // point.
        cases.push_back({"custom centre", code, [](Operation& o) { o.SetStrategyCentre(2, 6.0, 13.0); }});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE("strategy " + std::to_string(c.code) + ", " + c.what);
        auto project = ProjectOnPyramid();
        Operation& op = *Op(*project, 0, 0);
        op.SetStrategy(c.code);
        // Applied after SetStrategy, so the options have the last word.
        c.options(op);
        // Saved before the test calculates, so the file carries the settings and not the result
        // compared below. The next test saves after calculating.
        ASSERT_TRUE(project->SaveProject(path, false));
        const std::vector<CUTTERMOVEMENT> before = Calculated(op);
        // SameMovements calls two empty paths equal, so without this check a strategy that gave
        // nothing would pass.
        ASSERT_FALSE(before.empty());

        auto reopened = Reopen();
        Operation& back = *Op(*reopened, 0, 0);
        EXPECT_EQ(back.GetStrategy(), op.GetStrategy());
        EXPECT_EQ(back.GetStrategyCircularSpiral(), op.GetStrategyCircularSpiral());
        EXPECT_EQ(back.MustMachineCorners(), op.MustMachineCorners());
        const std::vector<CUTTERMOVEMENT> after = Calculated(back);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(SameMovements(after, before));
    }
}

// Whatever a strategy gives on a part machined in any way, in the session,
// the reopened project gives too: the same movements, or the same refusal.
TEST_F(StrategyRoundTrip, EveryStrategyOnEveryMachiningTypeCalculatesTheSameAfterReopening)
{
    // Four machining types times sixteen strategies make 64 round trips.
    for (int type : {OperationsType_ThreeAxes, OperationsType_RotationAxis, OperationsType_RotationAnd5thAxis,
                     OperationsType_5thAxis})
        for (int code = 0; code <= 15; ++code) {
            SCOPED_TRACE("machining type " + std::to_string(type) + ", strategy " + std::to_string(code));
            auto project = ProjectOnPyramid(type);
            Operation& op = *Op(*project, 0, 0);
            op.SetStrategy(code);
            // Stops if the strategy was not taken for this machining type; the rest would then
            // compare another one.
            ASSERT_EQ(op.GetStrategy(), code);
            int resultBefore = 0;
            // Passing the result pointer allows a refusal. That is also why there is no check for
            // an empty path here: a refused pair has no movements on either side.
            const std::vector<CUTTERMOVEMENT> before = Calculated(op, &resultBefore);
            ASSERT_TRUE(project->SaveProject(path, false));

            auto reopened = Reopen();
            ASSERT_EQ(reopened->GetPart(0)->GetOperationsType(), type);
            Operation& back = *Op(*reopened, 0, 0);
            EXPECT_EQ(back.GetStrategy(), code);
            int resultAfter = 0;
            const std::vector<CUTTERMOVEMENT> after = Calculated(back, &resultAfter);
            // Compared besides the movements, because a refusal and a calculation that finds
            // nothing to cut both give an empty path.
            EXPECT_EQ(resultAfter, resultBefore);
            EXPECT_EQ(after.size(), before.size());
            EXPECT_TRUE(SameMovements(after, before));
        }
}

// An operation added to a part already on the 5th axis calculates in the
// session what it calculates after a reopen.
TEST_F(StrategyRoundTrip, AnOperationAddedOnThe5thAxisCalculatesTheSameAfterReopening)
{
    for (int type : {OperationsType_RotationAnd5thAxis, OperationsType_5thAxis}) {
        SCOPED_TRACE("machining type " + std::to_string(type));
        auto project = ProjectOnPyramid(type);
        // Added after the part got its machining type, unlike the first operation, which existed
        // before. It uses the first operation's cutter.
        Operation& added = *project->GetPart(0)->AddOperation3D(Op(*project, 0, 0)->GetCutter());
        added.SetPrecision(1.0, 1.0, 1);
        const std::vector<CUTTERMOVEMENT> before = Calculated(added);
        ASSERT_FALSE(before.empty());
        ASSERT_TRUE(project->SaveProject(path, false));
        // The reopened project is a temporary that lives until the end of this statement, long
        // enough for the calculation and the copying of its movements. Index 1 is the added
        // operation.
        const std::vector<CUTTERMOVEMENT> after = Calculated(*Op(*Reopen(), 0, 1));
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(SameMovements(after, before));
    }
}

} // namespace
