// The start/end and chaining dialog's state: which operations may follow,
// what the step controls store, and what Cancel and another machine leave.
#include <gtest/gtest.h>

#include "calc/CalculationDriver.h"
#include "dialogs/operation/OperationChainState.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "support/ScriptedUserInterface.h"
#include "InchRoundTrip.h"
#include "OperationSheetUnits.h"

namespace {

using namespace kx;
using Steps = OperationChainState::StepControls;

// Drives the chaining dialog's state without a window: a test builds OperationChainState from an
// operation and a link, makes choices or saves step controls, and reads the outcome back through
// GetResult. Every test starts from one part holding the operations a, b and c in that order, so
// they are the entries 0, 1 and 2 of the operation list. Chains between operations are set on the
// model before the state is built from it. Both machines share one post-processor, so a refusal of
// the second machine cannot come from the post-processor. Message boxes end up in ui, where a test
// can read them.
class OperationChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This is a global, so a value left by an earlier test would carry over into this one.
        CalculationSuspended = 0;
        // The X, Y and Z formats are what make the moves available; with a post-processor that
        // lacks them no move is stored.
        post.SetAxisFormat(0, "X", "", 4, 3, 1.0);
        post.SetAxisFormat(1, "Y", "", 4, 3, 1.0);
        post.SetAxisFormat(2, "Z", "", 4, 3, 1.0);
        machine.SetPostProcessor(&post);
        other.SetPostProcessor(&post);
        // The project comes with one part and one operation, which becomes a; b and c are appended
        // behind it.
        first = project.GetPart(0);
        a = first->GetOperation(0);
        a->SetName("a");
        b = first->AddOperation3D(&cutter);
        b->SetName("b");
        c = first->AddOperation3D(&cutter);
        c->SetName("c");
    }
    // Reduces the entries to their enabled flags in list order, so one comparison covers the whole
    // list.
    std::vector<bool> Enabled(const OperationChainState& state)
    {
        std::vector<bool> out;
        for (const auto& entry : state.OperationEntries())
            out.push_back(entry.enabled);
        return out;
    }

    kxtest::ScriptedUserInterface ui;
    PostProcessor post;
    MillingMachine machine, other;
    Cutter cutter;
    // Declared after the machines and the cutter because it holds their addresses; members are
    // destroyed in reverse order, so the project goes first.
    KxProject project{"", "part", "operation", &machine, &cutter, false, nullptr};
    Part* first = nullptr;
    Operation_Base *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(OperationChain, ChainStartAndTargetsOfOtherLinksAreNotSelectable)
{
    // a -> b -> c; editing b: a starts b's chain, c is b's own next.
    ASSERT_TRUE(a->SetChainOperation(b, false));
    ASSERT_TRUE(b->SetChainOperation(c, false));
    OperationChainState state(*b, *b->GetNCSteps(), false, {});
    EXPECT_TRUE(state.useChaining);
    // Entry 0 of the part list is "None", so the part with index 0 is entry 1.
    EXPECT_EQ(state.ShownPartEntry(), 1);
    EXPECT_EQ(state.PartNames(), (std::vector<std::string>{"None", "part"}));
    // Choosing a would close the chain into a ring and b cannot follow itself. c is already a
    // link's target, but the link is b's own, so it stays selectable.
    EXPECT_EQ(Enabled(state), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(state.NextOperationEntry(), 2);
    // Editing c: a starts its chain, b links to c, c is itself: nothing left.
    OperationChainState last(*c, *c->GetNCSteps(), false, {});
    EXPECT_FALSE(last.useChaining);
    last.useChaining = true;
    // With a, b and c all barred, choosing the part finds no operation and the part list falls
    // back to entry 0, "None".
    last.ChoosePart(1);
    EXPECT_EQ(last.GetResult().GetChainedOperation(), nullptr) << "nothing selectable: no next operation";
    EXPECT_EQ(last.ShownPartEntry(), 0);
}

TEST_F(OperationChain, ARefreshKeepsTheChosenNextOperation)
{
    // d becomes entry 3, a choice that differs from the first selectable one; a refresh that
    // simply picked again would return b and be noticed.
    Operation_Base* d = first->AddOperation3D(&cutter);
    OperationChainState state(*a, *a->GetNCSteps(), false, {});
    state.useChaining = true;
    state.ChoosePart(1);
    EXPECT_EQ(state.GetResult().GetChainedOperation(), b) << "the first selectable one";
    state.ChooseOperation(3);
    state.Refresh();
    EXPECT_EQ(state.GetResult().GetChainedOperation(), d);
    state.ChooseOperation(0);
    EXPECT_EQ(state.GetResult().GetChainedOperation(), d) << "the operation itself cannot follow";
    state.ChoosePart(0);
    EXPECT_EQ(state.GetResult().GetChainedOperation(), nullptr);
    state.ChoosePart(1);
    state.useChaining = false;
    // The part is still chosen here, so the null result comes from the unticked box alone.
    state.Refresh();
    EXPECT_EQ(state.GetResult().GetChainedOperation(), nullptr);
}

TEST_F(OperationChain, UseChainingNeedsAnotherOperationOrPart)
{
    // A project of its own is needed, since the fixture's part already has three operations. Its
    // single operation has nothing to chain to until AddPart brings a second part.
    MillingMachine solo;
    KxProject single{"", "part", "operation", &solo, &cutter, false, nullptr};
    Operation_Base* only = single.GetPart(0)->GetOperation(0);
    EXPECT_FALSE(OperationChainState(*only, *only->GetNCSteps(), false, {}).UseChainingEnabled());
    EXPECT_TRUE(OperationChainState(*a, *a->GetNCSteps(), false, {}).UseChainingEnabled());
    single.AddPart(&solo, &cutter);
    EXPECT_TRUE(OperationChainState(*only, *only->GetNCSteps(), false, {}).UseChainingEnabled());
}

TEST_F(OperationChain, TheDefaultOperationEditsOnlyItsSteps)
{
    // The machine gets a rotation axis so that the A control is disabled by the third constructor
    // argument and not by a lack of the axis.
    machine.SetRotationAxis(true, 0.0);
    OperationChainState locked(*a, *a->GetNCSteps(), true, {});
    EXPECT_FALSE(locked.ListsEnabled());
    EXPECT_FALSE(locked.AxisAEnabled());
    OperationChainState open(*a, *a->GetNCSteps(), false, {});
    EXPECT_TRUE(open.ListsEnabled());
    EXPECT_TRUE(open.AxisAEnabled());
}

TEST_F(OperationChain, StepsThroughTheControls)
{
    struct Case {
        const char* name;
        bool rotation;
        Steps pre;
        std::int32_t preFlags;
        // Expected Z movement and angle of the stored step; this a is a number and not the
        // fixture's operation.
        double z, a;
    };
    // The move indexes run Z, Y, X, A with the flag bits 1, 2, 4 and 8. Ticking 0, 1 and 3 while
    // leaving edit 1 empty therefore gives 1 | 8 = 9.
    Steps ticked;
    ticked.moveOn[0] = true;
    ticked.move[0] = "12.5";
    ticked.moveOn[1] = true; // empty edit: not stored
    ticked.moveOn[3] = true;
    ticked.move[3] = "90";
    ticked.userOn = true;
    ticked.user = "M8";
    ticked.user2 = "kept out: box off";
    const Case cases[] = {
        {"with rotation axis", true, ticked, 1 | 8, 12.5, 90.0},
        {"without: A is stored but dropped when loaded again", false, ticked, 1 | 8, 12.5, 90.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        machine.SetRotationAxis(k.rotation, 0.0);
        // Starting from an empty link means that whatever is found afterwards was put there by
        // Save.
        OperationChainState state(*a, OperationChainLink{}, false, {});
        state.Save(k.pre, Steps{});
        const OperationChainLink link = state.GetResult();
        EXPECT_EQ(link.GetPreStep()->Flags, k.preFlags);
        EXPECT_DOUBLE_EQ(link.GetPreStep()->ZMovement, k.z);
        EXPECT_DOUBLE_EQ(link.GetPreStep()->Angle, k.a);
        EXPECT_EQ(link.GetPreStep()->UserDefined, "M8");
        EXPECT_EQ(link.GetPreStep()->UserDefined2, "");
        // A second state built from the saved link plays the part of reopening the dialog. Without
        // a rotation axis the A bit goes, so the flags 9 become 1, while the Z move stays.
        OperationChainState again(*a, link, false, {});
        Steps pre, post2;
        again.Load(pre, post2);
        EXPECT_TRUE(pre.moveOn[0]);
        EXPECT_EQ(pre.move[0], "12.50");
        EXPECT_FALSE(pre.moveOn[1]);
        EXPECT_EQ(pre.moveOn[3], k.rotation);
        EXPECT_EQ(again.GetResult().GetPreStep()->Flags, k.rotation ? 9 : 1);
        EXPECT_TRUE(pre.userOn);
        EXPECT_FALSE(pre.user2On);
    }
}

TEST_F(OperationChain, FlagBitsOfEachMove)
{
    const std::int32_t bits[4] = {1, 2, 4, 8};
    machine.SetRotationAxis(true, 0.0);
    for (int m = 0; m < 4; ++m) {
        Steps post2;
        post2.moveOn[m] = true;
        post2.move[m] = "1";
        // The state is rebuilt for each move so that bits of earlier rounds cannot add up. Filling
        // just the end step also shows that the two steps do not mix.
        OperationChainState state(*a, OperationChainLink{}, false, {});
        state.Save(Steps{}, post2);
        EXPECT_EQ(state.GetResult().GetPostStep()->Flags, bits[m]) << m;
        EXPECT_EQ(state.GetResult().GetPreStep()->Flags, 0);
    }
}

TEST_F(OperationChain, WithoutXYZCommandsNoMoveIsStored)
{
    // A post-processor without any axis format. It is local and dies before the fixture's machine,
    // which must therefore be given back its own one at the end.
    PostProcessor bare;
    machine.SetPostProcessor(&bare);
    Steps pre;
    pre.moveOn[0] = true;
    pre.move[0] = "3";
    OperationChainState state(*a, OperationChainLink{}, false, {});
    EXPECT_FALSE(state.MovesAvailable());
    state.Save(pre, Steps{});
    EXPECT_EQ(state.GetResult().GetPreStep()->Flags, 0);
    // The parts let go of the machine when the project goes, after bare.
    machine.SetPostProcessor(&post);
}

TEST_F(OperationChain, AnotherMachineIsRefusedAndCancelRestores)
{
    const int index = project.AddPart(&other, &cutter);
    Part* second = project.GetPart(index);
    second->SetName("second");
    ASSERT_TRUE(a->SetChainOperation(b, false));
    OperationChainState state(*a, *a->GetNCSteps(), false, {});
    // The second part has index 1 and so is entry 2 after "None"; choosing it selects its first
    // operation.
    state.ChoosePart(2);
    EXPECT_EQ(state.GetResult().GetChainedOperation(), second->GetOperation(0));
    EXPECT_FALSE(state.CheckSameMachine());
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text.substr(0, 28), "The operation you have selec");
    EXPECT_EQ(ui.shown()[0].caption, "Error");
    // Returns to the link the state was built with, a to b, and drops the choice of the other
    // machine's operation.
    state.Cancel();
    EXPECT_EQ(state.GetResult().GetChainedOperation(), b);
    // Once both parts share a machine the same choice passes, so it was the machine that caused
    // the refusal.
    second->SetMachine(&machine);
    state.ChoosePart(2);
    EXPECT_TRUE(state.CheckSameMachine());
}

// In inch the moves of both steps show inch (the A move degrees), and a move
// left as it was shown is written back bit for bit.
TEST_F(OperationChain, InchShowsTheMovesAndAnUntouchedOneWritesBackAsItWas)
{
    machine.SetRotationAxis(true, 50.0);
    OperationChainLink link = *a->GetNCSteps();
    OperationStep& pre = *link.GetPreStep();
    pre.Flags = OperationStep::kZMovement | OperationStep::kYMovement | OperationStep::kXMovement | OperationStep::kAngle;
    // Each value has more digits than the edit shows, and the Y move is so small that it shows as
    // zero. Parsing the shown text again would lose them, which is what the comparison detects.
    pre.ZMovement = 12.3456789, pre.YMovement = -0.0000001, pre.XMovement = 99.9999999, pre.Angle = 12.3456789;
    // Hides the fixture's post-processor of the same name within this test.
    OperationStep& post = *link.GetPostStep();
    post.Flags = OperationStep::kZMovement;
    post.ZMovement = 25.4000001;
    OperationChainState state(*a, link, false, kxtest::Inch());
    Steps preShown, postShown;
    state.Load(preShown, postShown);
    // Gives back a function that reads one move from the state when it is called, not now. The
    // controls can so be listed before Save and still see what Save stored.
    const auto step = [&](bool first, double OperationStep::*move) {
        return [&state, first, move] {
            // The result is kept in a local so that the step pointers remain valid while the move
            // is read.
            OperationChainLink result = state.GetResult();
            return (first ? *result.GetPreStep() : *result.GetPostStep()).*move;
        };
    };
    // Moves in the order Z, Y, X, A.
    const std::vector<kxtest::Control> controls = {
        {"start Z", preShown.move[0], pre.ZMovement, kxtest::kInch, step(true, &OperationStep::ZMovement)},
        {"start Y", preShown.move[1], pre.YMovement, kxtest::kInch, step(true, &OperationStep::YMovement)},
        {"start X", preShown.move[2], pre.XMovement, kxtest::kInch, step(true, &OperationStep::XMovement)},
        {"start A", preShown.move[3], pre.Angle, 1.0, step(true, &OperationStep::Angle)},
        {"end Z", postShown.move[0], post.ZMovement, kxtest::kInch, step(false, &OperationStep::ZMovement)},
    };
    state.Save(preShown, postShown);
    kxtest::ExpectShownAndUntouched(controls);
    EXPECT_EQ(state.GetResult().GetPreStep()->Flags, pre.Flags);
    // A move typed is read in inch.
    postShown.move[0] = "1";
    // The old value 25.4000001 mm lies next to 1 inch, so a result of 25.4 proves that the typed
    // text was used and not the value kept from before.
    state.Save(preShown, postShown);
    EXPECT_DOUBLE_EQ(state.GetResult().GetPostStep()->ZMovement, 25.4);
}

} // namespace
