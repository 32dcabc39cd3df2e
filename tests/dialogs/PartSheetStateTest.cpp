// What the part sheet's pages do to a part, without windows: their values,
// the checks of an apply and the writes in page order, and the windowless
// bottom level and segment of the project object.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../kernel/ProjectObjectFixture.h"
#include "common/Texts.h"
#include "dialogs/part/PartSheetState.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace {

using namespace kx;

// The dialog interface as the sheet's callers meet it: the part sheet runs
// the test's body on its part; the operation chooser answers chosen.
class PartDialogs : public IProjectDialogs {
public:
    // Construction installs this object as the project's dialogs and destruction takes it out
    // again, so no dialog call can reach a fixture that is gone.
    PartDialogs() { SetProjectDialogs(this); }
    ~PartDialogs() override { SetProjectDialogs(nullptr); }
    bool Run(int) override { return true; }
    // Records its arguments for the test and clears modified before the body runs, so a body that
    // applies nothing reports an unmodified part. The body's return value stands for the way the
    // sheet was closed: true for OK, false for Cancel. Without a body the sheet counts as closed
    // with OK.
    bool EditPart(Part& part, CProject* object, bool editingDefaults, int, bool& modified) override
    {
        ++sheets;
        sheetPart = &part;
        sheetObject = object;
        defaults = editingDefaults;
        modified = false;
        if (body)
            return body(part, object, modified);
        return true;
    }
    // A partChoice of -2 accepts whatever part the caller preselected, -1 plays a cancelled
    // chooser, and an index from 0 picks that part.
    int ChoosePart(const KxProject&, int preselected) override
    {
        ++partChoosers;
        return partChoice == -2 ? preselected : partChoice;
    }
    // Returns the prepared answer, by default -1 for Cancel, and keeps the filter and the add flag
    // so that a test can check what the caller asked for.
    int ChooseOperation(const Part&, int filter, bool add) override
    {
        ++operationChoosers;
        lastFilter = filter;
        lastAdd = add;
        return operationChoice;
    }

    std::function<bool(Part&, CProject*, bool&)> body;
    int sheets = 0, partChoosers = 0, operationChoosers = 0;
    int partChoice = -2, operationChoice = -1, lastFilter = -1;
    // Starts as true so that a later false proves the sheet was really opened for an ordinary
    // part.
    bool lastAdd = false, defaults = true;
    Part* sheetPart = nullptr;
    CProject* sheetObject = nullptr;
};

// Fixture with a project on the ramp geometry and the recording dialogs in place. Tests edit the
// pages of a PartSheetState, apply or write them, and compare the part afterwards with what the
// pages held.
class PartSheet : public kxtest::ProjectObject {
protected:
    // The base set-up must come first, since the project is built on its object. The pointers
    // cached here are borrowed; a test that calls New() on the project has to fetch the part
    // again.
    void SetUp() override
    {
        ProjectObject::SetUp();
        NewProjectOnRamp();
        project = static_cast<CProject*>(object);
        model = project->ModelProject();
        part = model->GetPart(0);
    }

    // Each call builds a new sheet from the part's present state, so changes made to the part
    // before the call show up in its pages. Without a target it opens the first part, not as the
    // defaults.
    std::unique_ptr<PartSheetState> Sheet(Part* target = nullptr)
    {
        return std::make_unique<PartSheetState>(target ? *target : *part, project, false, DisplayUnits());
    }
    // The texts of the boxes shown since the last call.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        // The user interface double keeps a growing list of boxes, and seen marks how far it has
        // been read. A bare call to Shown() therefore discards earlier messages before the step
        // under test.
        const auto all = ui.shown();
        for (std::size_t i = seen; i < all.size(); ++i)
            texts.push_back(all[i].text);
        seen = all.size();
        return texts;
    }
    // Uses up the pending texts through Shown(). A second call for another id would no longer find
    // messages of the same step, so tests that look for several ids keep the vector instead.
    bool WasShown(unsigned id) { return Contains(Shown(), LoadStr(id)); }
    static bool Contains(const std::vector<std::string>& texts, const std::string& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Looks the operation up on each call, so it stays right after operations are added, moved or
    // deleted.
    Operation* First3D() const { return part->GetFirstOperation3D(); }
    // The first 3D operation with a custom segment box.
    void CustomOperationSegment(double minX, double maxX)
    {
        // Y and Z come from the part's segment, so only the X extent can differ from it. A false
        // return is accepted if the operation is on method 1 anyway. A failed assertion here ends
        // only this helper, not the test that called it.
        const SegmentBox s = part->GetSegment();
        ASSERT_TRUE(First3D()->SetSegmentValues(1, minX, s.minY, s.minZ, maxX, s.maxY, s.maxZ, 0, 360) ||
                    First3D()->GetSegmentMethod() == 1);
    }

    // Being a member, it is constructed before SetUp() runs, so the dialogs are already installed
    // when the project is made.
    PartDialogs dialogs;
    CProject* project = nullptr;
    KxProject* model = nullptr;
    Part* part = nullptr;
    std::size_t seen = 0;
};

// ---------------------------------------------------------------- apply

TEST_F(PartSheet, ARefusedRotationWritesNothingOfAnyPage)
{
    // One combination of custom segments and a rotation, with the message that has to refuse it.
    struct Case {
        const char* what;
        int partSegment;     // page method index
        int operationMethod; // 0 none, 1 custom, 2 freeform
        const char* rotation[3];
        unsigned message;    // 0: allowed
    };
    // Turns of 30 or 45 degrees are refused as soon as the part or an operation has a segment of
    // its own, with a different message for each kind. A turn of 90 degrees passes, and with
    // nothing custom even 33 degrees does.
    const Case cases[] = {
        {"custom part segment, 45 about X", 2, 0, {"45", "0", "0"}, 442},
        {"freeform operation segment, 45 about X", 0, 2, {"45", "0", "0"}, 460},
        {"freeform operation segment, 90 about Z", 0, 2, {"0", "0", "90"}, 0},
        {"custom operation segment, 30 about Y", 0, 1, {"0", "30", "0"}, 468},
        {"custom part segment, 90 about X", 2, 0, {"90", "0", "0"}, 0},
        {"nothing custom, 33 about Z", 0, 0, {"0", "0", "33"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An allowed case leaves the part renamed, scaled and rotated, so the next one must not
        // start from its result.
        Restart();
        if (c.operationMethod)
            First3D()->SetSegmentMethod(c.operationMethod);
        // The old values are read before the sheet is edited, as a refused apply has to leave
        // exactly these.
        const std::string name = part->GetName();
        const double scale = part->GetScaleX();
        auto sheet = Sheet();
        sheet->Segment().method = c.partSegment;
        // Changes on the general, transform and ambient pages go along with the rotation. If a
        // page were written before the rotation is checked, one of them would show on the part.
        sheet->General().name = "renamed";
        sheet->Transform().scale[0] = "2";
        sheet->Transform().uniform = 1;
        sheet->Ambient().method = 2;
        sheet->Ambient().level = "-7";
        for (int i = 0; i < 3; ++i)
            sheet->Transform().rotation[i] = c.rotation[i];
        // Drops messages from the set-up so that only those of the apply are searched.
        Shown();
        const bool applied = sheet->Apply();
        const auto texts = Shown();
        if (c.message) {
            EXPECT_FALSE(applied);
            EXPECT_TRUE(Contains(texts, LoadStr(c.message)));
            EXPECT_EQ(ui.shown().back().caption, LoadStr(279));
            EXPECT_EQ(part->GetName(), name);
            EXPECT_EQ(part->GetScaleX(), scale);
            EXPECT_EQ(part->GetRotationX(), 0.0);
            EXPECT_NE(part->GetAmbientLevelMethod(), 2);
        } else {
            EXPECT_TRUE(applied);
            EXPECT_EQ(part->GetName(), "renamed");
            EXPECT_EQ(part->GetScaleX(), 2.0);
            EXPECT_EQ(part->GetAmbientLevelMethod(), 2);
        }
    }
}

TEST_F(PartSheet, WarningsLetTheApplyGoOn)
{
    auto sheet = Sheet();
    // Mistakes on three pages at once: an empty name, a scale factor of 0 and a minimum X of 8
    // above a maximum of 2. Each has to give its own message without stopping the apply.
    sheet->General().name = "";
    // With uniform scaling off, Y is judged by its own text, so the 0 there does not touch the
    // valid 3 for X.
    sheet->Transform().uniform = 0;
    sheet->Transform().scale[1] = "0";
    sheet->Transform().scale[0] = "3";
    sheet->Segment().method = 2;
    sheet->Segment().minX = 8, sheet->Segment().maxX = 2;
    // The page holds its values both as numbers and as texts. After setting numbers directly, the
    // texts must be brought in line, as they are what the user would see and what gets checked.
    sheet->Segment().ValuesToTexts();
    Shown();
    EXPECT_TRUE(sheet->Apply());
    const auto texts = Shown();
    EXPECT_TRUE(Contains(texts, LoadStr(321)));
    EXPECT_TRUE(Contains(texts, LoadStr(346)));
    EXPECT_TRUE(Contains(texts, LoadStr(325)));
    EXPECT_EQ(part->GetScaleX(), 3.0);
    EXPECT_EQ(part->GetScaleY(), 1.0) << "a factor not above 0 keeps the old one";
    // The page's method index is not the part's method number: index 2, custom, is stored as
    // method 1.
    EXPECT_EQ(part->GetSegmentMethod(), 1);
}

TEST_F(PartSheet, EditPartInDialogTellsWhetherAnyPageApplied)
{
    // Apply, then Cancel: the sheet's modified flag.
    dialogs.body = [&](Part& target, CProject* obj, bool& modified) {
        PartSheetState sheet(target, obj, false, DisplayUnits());
        sheet.General().name = "applied";
        modified = sheet.Apply();
        // Returns false as Cancel does, although the apply before it has already changed the part.
        return false;
    };
    // True despite the cancelled sheet, because the modified flag reports the earlier apply.
    EXPECT_TRUE(project->EditPartInDialog(0));
    EXPECT_EQ(dialogs.sheetObject, project);
    EXPECT_FALSE(dialogs.defaults);
    EXPECT_EQ(part->GetName(), "applied");
    const int sheets = dialogs.sheets;
    // An index below 0 or equal to the number of parts is turned down before any sheet opens,
    // which the unchanged count shows.
    EXPECT_FALSE(project->EditPartInDialog(-1));
    EXPECT_FALSE(project->EditPartInDialog(model->GetPartCount()));
    EXPECT_EQ(dialogs.sheets, sheets);
}

TEST_F(PartSheet, EditPartAsksForThePartOnlyWithSeveral)
{
    // With a single part there is nothing to choose, so the sheet opens on it at once.
    EXPECT_TRUE(project->EditPart());
    EXPECT_EQ(dialogs.partChoosers, 0);
    EXPECT_EQ(dialogs.sheetPart, part);
    model->AddPart(part->GetMachine(), First3D()->GetCutter());
    // Makes the first part active explicitly, so that a cancelled chooser can be seen to leave it
    // and a choice of 1 to change it.
    model->SetActivePartIndex(0);
    dialogs.partChoice = -1;
    EXPECT_FALSE(project->EditPart());
    EXPECT_EQ(dialogs.partChoosers, 1);
    EXPECT_EQ(model->GetActivePartIndex(), 0);
    dialogs.partChoice = 1;
    // Choosing a part also makes it the active one before its sheet is done.
    EXPECT_TRUE(project->EditPart());
    EXPECT_EQ(model->GetActivePartIndex(), 1);
    EXPECT_EQ(dialogs.sheetPart, model->GetPart(1));
}

// ---------------------------------------------------------------- general

TEST_F(PartSheet, OperationListButtonsAndMoves)
{
    auto sheet = Sheet();
    PartGeneralState& general = sheet->General();
    general.selected = 0;
    // A part keeps at least one operation: the button is disabled, and the call itself refuses
    // too.
    EXPECT_FALSE(general.ButtonStates().remove) << "the last operation stays";
    EXPECT_FALSE(general.RemoveOperation());
    Operation_Base* first = part->GetOperation(0);
    // The copy lands behind the original and gets its name with a number added.
    ASSERT_TRUE(general.CopyOperation());
    Operation_Base* second = part->GetOperation(1);
    EXPECT_EQ(second->GetName(), first->GetName() + " [#1]");
    general.selected = 0;
    // Moving past either end returns false and leaves the order as it is: index 0 cannot go up,
    // and index 1 of two cannot go down.
    EXPECT_FALSE(general.MoveUp());
    general.selected = 1;
    EXPECT_FALSE(general.MoveDown());
    EXPECT_EQ(part->GetOperation(0), first);
    EXPECT_TRUE(general.MoveUp());
    EXPECT_EQ(part->GetOperation(0), second);
    // The selection travels with the moved operation from index 1 to 0, so up is now disabled and
    // down enabled.
    EXPECT_EQ(general.selected, 0);
    const auto b = general.ButtonStates();
    EXPECT_TRUE(b.remove);
    EXPECT_FALSE(b.up);
    EXPECT_TRUE(b.down);
}

TEST_F(PartSheet, RemoveDeletesTheSelectedItemsOwnOperation)
{
    auto sheet = Sheet();
    PartGeneralState& general = sheet->General();
    general.selected = 0;
    ASSERT_TRUE(general.CopyOperation());
    ASSERT_TRUE(general.CopyOperation());
    Operation_Base* a = part->GetOperation(0);
    Operation_Base* b = part->GetOperation(1);
    Operation_Base* c = part->GetOperation(2);
    // Two of one name, and a chain through the one removed.
    b->SetName(a->GetName().c_str());
    // Builds the chain a to b to c. Removing b has to link a directly to c, or a would point at a
    // deleted operation.
    a->SetChainOperation(b, false);
    b->SetChainOperation(c, false);
    general.selected = 1;
    // Answers are set up before the call that asks; here it is the question whether to delete.
    ui.answer(kButtonYes);
    ASSERT_TRUE(general.RemoveOperation());
    ASSERT_EQ(part->GetNumberOfOperations(), 2);
    EXPECT_EQ(part->GetOperation(0), a);
    EXPECT_EQ(part->GetOperation(1), c);
    EXPECT_EQ(a->GetChainOperation(), c) << "the chain goes on past the removed one";
    // The index stays at 1, which is now the operation that followed the removed one.
    EXPECT_EQ(general.selected, 1);
}

TEST_F(PartSheet, RotationAxisQuestionAndItsEffects)
{
    // Gives the operation a border of its own, method 1 with 3 on each side, so that both the
    // switch to method 0 and the later return can be seen.
    First3D()->SetAmbientSize(1, 3, 3, 3, 3);
    {
        // Cancel: unchecked, no operation changes.
        auto sheet = Sheet();
        ui.answer(kButtonCancel);
        EXPECT_FALSE(sheet->General().RotationAxisClicked(true));
        EXPECT_EQ(sheet->General().rotationAxis, 0);
        EXPECT_TRUE(WasShown(889));
        int method = -1;
        double sx, sy, ex, ey;
        First3D()->GetBordersize(&method, &sx, &sy, &ex, &ey);
        EXPECT_EQ(method, 1);
    }
    // The stored flag stands for a question the user no longer wants to see, so the click goes
    // through without an answer being prepared.
    SetCheckboxFlag("RotationAxis", 1);
    auto sheet = Sheet();
    // Starts from known page settings, so that the change to the upper half and the way back to 0
    // are both visible.
    sheet->Segment().method = 0;
    sheet->Translate().zRow = 0;
    EXPECT_TRUE(sheet->General().RotationAxisClicked(true));
    EXPECT_FALSE(WasShown(889)) << "not asked again";
    int method = -1;
    double sx, sy, ex, ey;
    First3D()->GetBordersize(&method, &sx, &sy, &ex, &ey);
    EXPECT_EQ(method, 0) << "at once, before any apply";
    EXPECT_EQ(sheet->Segment().method, 1) << "upper half";
    // The selected row is not the method number, so it has to go through MethodOfRow() before
    // comparing.
    EXPECT_EQ(PartTranslateState::MethodOfRow(sheet->Translate().zRow), 0);
    EXPECT_TRUE(sheet->General().RotationAxisClicked(false));
    // Unchecking puts back what checking replaced: the page's segment method and, on the
    // operation, the border method with its old size of 3.
    EXPECT_EQ(sheet->Segment().method, 0);
    First3D()->GetBordersize(&method, &sx, &sy, &ex, &ey);
    EXPECT_EQ(method, 1);
    EXPECT_DOUBLE_EQ(sx, 3.0);
}

TEST_F(PartSheet, BitmapBaseLevelWithoutGeometry)
{
    ASSERT_TRUE(project->New());
    // New() gives the project another model without geometry, so the pointers from SetUp() must
    // not be used any longer.
    model = project->ModelProject();
    part = model->GetPart(0);
    OperationBitmap* bitmap = part->AddOperationBitmap(First3D()->GetCutter());
    // Not relative to the part, the bitmap keeps levels of its own, here white at 2 and black at
    // 5, a depth of 3.
    bitmap->SetRelativeToPart(false);
    bitmap->SetBitmapSize(100, 100);
    bitmap->SetZLevels(2, 5);
    SetCheckboxFlag("RotationAxis", 1);
    auto sheet = Sheet();
    ASSERT_TRUE(sheet->General().RotationAxisClicked(true));
    // The bitmap's size of 100 becomes the circumference of a cylinder: 100 / (2 * pi) is 15.9155,
    // rounded to two decimals 15.92. The addend is 0.01 in single precision and has to be written
    // out this way for the comparison to hold. White comes to about 15.93, and black stays 3 above
    // it.
    const double c = std::floor(100 / (2 * M_PI) * 100 + 0.5) / 100 + 0.009999999776482582;
    EXPECT_DOUBLE_EQ(bitmap->GetZLevelWhite(), c);
    EXPECT_DOUBLE_EQ(bitmap->GetZLevelBlack(), c + 3);
    EXPECT_EQ(bitmap->GetSegmentMethod(), 3);
}

TEST_F(PartSheet, MachineWithoutRotationAxisClearsTheBox)
{
    MillingMachine* machine = part->GetMachine();
    ASSERT_TRUE(machine);
    auto sheet = Sheet();
    // Both boxes are checked first, so that a cleared one is the work of MachineChanged().
    sheet->General().rotationAxis = 1;
    sheet->General().fifthAxis = 1;
    sheet->General().MachineChanged(machine->GetName(), false);
    EXPECT_EQ(sheet->General().rotationAxisEnabled, machine->HasRotationAxis());
    // The expectations depend on what the machine can do, so the test holds whichever machine the
    // project starts with.
    if (!machine->HasRotationAxis()) {
        EXPECT_EQ(sheet->General().rotationAxis, 0);
    }
    if (!machine->GetHas5thAxis()) {
        EXPECT_EQ(sheet->General().fifthAxis, 0);
    }
    Shown();
    ASSERT_TRUE(sheet->Apply());
    // The machine was chosen again by its own name, so the apply must not treat it as a change.
    EXPECT_FALSE(Contains(Shown(), LoadStr(443))) << "the same machine resets no speeds";
}

TEST_F(PartSheet, AMachineChangeReachesALoopedChainAndEnds)
{
    auto sheet = Sheet();
    sheet->General().selected = 0;
    ASSERT_TRUE(sheet->General().CopyOperation());
    Operation_Base* a = part->GetOperation(0);
    Operation_Base* b = part->GetOperation(1);
    // The two operations chain to each other. Code that follows the chain until it finds a null
    // would never come back, so reaching the end of this test is part of what it proves.
    a->SetChainOperation(b, false);
    b->SetChainOperation(a, false);
    // Has to be ready before MachineChanged(), which shows its message during the call.
    ui.answer(kButtonOk);
    sheet->General().MachineChanged(part->GetMachine()->GetName(), true);
    EXPECT_TRUE(WasShown(690));
    EXPECT_TRUE(sheet->Apply());
}

TEST_F(PartSheet, AddOperationTakesItsModelFromTheDefaultPart)
{
    // The operations of the default part serve as models for new ones, so the number of them of a
    // given kind decides whether the user is asked.
    Part* defaults = GetDefaultPart(&TheDefaultProject);
    // Exactly one default 2D operation: no chooser, and the only 2D
    // operation of the part keeps its own values.
    Operation2D* model2D = defaults->AddOperation2D(defaults->GetOperation(0)->GetCutter());
    model2D->SetName("model 2D");
    auto sheet = Sheet();
    ASSERT_TRUE(sheet->General().AddOperation(OperationKind_2D));
    EXPECT_EQ(dialogs.operationChoosers, 0);
    // After adding, the selection stands on the new operation, which is how the test finds it.
    Operation_Base* added = part->GetOperation(sheet->General().selected);
    EXPECT_EQ(added->GetKind(), OperationKind_2D);
    EXPECT_NE(added->GetName(), "model 2D");
    // The cutter is taken from the model even where the name is not.
    EXPECT_EQ(added->GetCutter(), model2D->GetCutter());
    // Two default 3D operations: the chooser decides; Cancel adds nothing.
    defaults->AddOperation3D(defaults->GetOperation(0)->GetCutter());
    // Counted after the second model is added and before the cancelled chooser, so that an
    // operation added in spite of Cancel would be noticed.
    const int count = part->GetNumberOfOperations();
    dialogs.operationChoice = -1;
    EXPECT_FALSE(sheet->General().AddOperation(OperationKind_3D));
    EXPECT_EQ(dialogs.operationChoosers, 1);
    // Filter 1 limits the chooser to 3D operations.
    EXPECT_EQ(dialogs.lastFilter, 1);
    EXPECT_TRUE(dialogs.lastAdd);
    EXPECT_EQ(part->GetNumberOfOperations(), count);
    dialogs.operationChoice = 0;
    ASSERT_TRUE(sheet->General().AddOperation(OperationKind_3D));
    // The part already has a 3D operation, so the new one is named after the chosen model with a
    // number added.
    EXPECT_EQ(part->GetOperation(sheet->General().selected)->GetName(), defaults->GetOperation(0)->GetName() + " [#1]");
}

// ---------------------------------------------------------------- transform

TEST_F(PartSheet, UniformScaleFollowsX)
{
    auto sheet = Sheet();
    PartTransformState& t = sheet->Transform();
    t.uniform = 1;
    t.scale[0] = "2";
    // Stands for typing in the X field: with uniform on, the text is copied to Y and Z at once,
    // before any apply.
    t.ScaleXChanged();
    EXPECT_EQ(t.scale[1], "2");
    EXPECT_EQ(t.scale[2], "2");
    ASSERT_TRUE(sheet->Apply());
    EXPECT_EQ(part->GetScaleX(), 2.0);
    EXPECT_EQ(part->GetScaleY(), 2.0);
    EXPECT_EQ(part->GetScaleZ(), 2.0);
}

TEST_F(PartSheet, LeavingTransformRefusesAndBackToTheLastValueIsAllowed)
{
    auto sheet = Sheet();
    // The custom part segment is what makes the 45 degrees below unacceptable.
    sheet->Segment().method = 2;
    sheet->Transform().rotation[0] = "45";
    Shown();
    EXPECT_FALSE(sheet->Transform().Leave());
    EXPECT_TRUE(Contains(Shown(), LoadStr(442)));
    // Written differently but equal in value to the part's rotation, so the comparison has to be
    // between numbers, not texts.
    sheet->Transform().rotation[0] = "0.000";
    EXPECT_EQ(sheet->Transform().CheckRotation(), 0);
    EXPECT_TRUE(sheet->Transform().Leave());
}

TEST_F(PartSheet, ACustomOperationBoxFollowsAQuarterTurn)
{
    // X runs from 1 to 4 while Y keeps the part's extent, so the two sizes can be told apart after
    // the turn.
    CustomOperationSegment(1, 4);
    SegmentBox before;
    First3D()->GetSegmentBox(before);
    auto sheet = Sheet();
    sheet->Transform().rotation[2] = "90";
    ASSERT_TRUE(sheet->Apply());
    SegmentBox after;
    First3D()->GetSegmentBox(after);
    // Turned 90 degrees about Z: X takes the old Y extent and Y the old X.
    EXPECT_NEAR(after.SizeY(), before.SizeX(), 1e-6);
    EXPECT_NEAR(after.SizeX(), before.SizeY(), 1e-6);
    // A quarter turn about Z takes a point (x, y) to (-y, x). The old X range of 1 to 4 thus
    // becomes the Y range with its minimum still at 1.
    EXPECT_NEAR(after.minY, before.minX, 1e-6);
}

TEST_F(PartSheet, TheDefaultPartMovesNoSegment)
{
    Part* defaults = GetDefaultPart(&TheDefaultProject);
    Operation* op = defaults->GetFirstOperation3D();
    ASSERT_TRUE(op);
    op->SetSegmentValues(1, 1, 2, 3, 4, 5, 6, 0, 360);
    SegmentBox before;
    op->GetSegmentBox(before);
    // Opened as the defaults and without a project object. The same quarter turn that moves an
    // operation's box on an ordinary part must leave this one alone.
    PartSheetState sheet(*defaults, nullptr, true, DisplayUnits());
    sheet.Transform().rotation[2] = "90";
    // Writes this one page directly, without the checks that Apply() makes first.
    sheet.Transform().Write();
    SegmentBox after;
    op->GetSegmentBox(after);
    EXPECT_TRUE(after.IsEqual(before));
}

TEST_F(PartSheet, TheWindowlessTransformGivesWhatTheSheetGives)
{
    // The second part gets the same machine and cutter, so any difference afterwards comes from
    // the way the scale was written.
    model->AddPart(part->GetMachine(), First3D()->GetCutter());
    Part* other = model->GetPart(1);
    for (Part* target : {part, other}) {
        auto sheet = Sheet(target);
        for (int i = 0; i < 3; ++i)
            sheet->Transform().scale[i] = FormatText("%f", {1.5});
        sheet->Transform().uniform = 0;
        if (target == part) {
            ASSERT_TRUE(sheet->Apply());
        } else {
            // Same order as an apply: the transform changes the part's size first, and the segment
            // is written to the scaled part.
            sheet->Transform().Write();
            sheet->Segment().Write();
        }
    }
    EXPECT_EQ(other->GetScaleX(), part->GetScaleX());
    EXPECT_EQ(other->GetScaleZ(), part->GetScaleZ());
    EXPECT_TRUE(other->GetSegment().IsEqual(part->GetSegment()));
    EXPECT_EQ(other->GetPartBox().maxX, part->GetPartBox().maxX);
}

// ---------------------------------------------------------------- translate

TEST_F(PartSheet, TranslateRowsFollowTheAxes)
{
    auto sheet = Sheet();
    PartTranslateState& t = sheet->Translate();
    // Only the page's checkbox is set. The translate page follows the general page's state, not
    // the part, so the controls change before any apply.
    sheet->General().rotationAxis = 1;
    t.yRow = 0;
    auto c = t.UpdateControls();
    // With a rotation axis there is no Y translation to choose: the value goes to 0, the radio
    // buttons are disabled and other labels are used.
    EXPECT_EQ(ReadNumber(t.y), 0.0);
    EXPECT_FALSE(c.yRadios);
    EXPECT_EQ(c.labelTop, 634u);
    EXPECT_EQ(c.labelBottom, 635u);
    EXPECT_EQ(c.group, 637u);
    sheet->General().rotationAxis = 0;
    c = t.UpdateControls();
    EXPECT_EQ(c.labelTop, 632u);
    EXPECT_EQ(c.labelBottom, 633u);
    EXPECT_EQ(c.group, 636u);
    // The 5th axis proposes D from the present X translation.
    t.xRow = 4;
    t.savedXRow = 4;
    t.x = "-3";
    t.d = "0";
    sheet->General().FifthAxisClicked(true);
    // The proposal is the custom X translation plus the segment's minimum, here -3 + minX, and
    // replaces the 0 in D.
    EXPECT_DOUBLE_EQ(ReadNumber(t.d), -3 + sheet->Segment().minX);
    EXPECT_EQ(t.xRow, 5);
    sheet->General().FifthAxisClicked(false);
    EXPECT_EQ(t.xRow, 4);
    // Started on the distance row, it comes back as custom.
    t.savedXRow = 5;
    sheet->General().FifthAxisClicked(false);
    EXPECT_EQ(t.xRow, 4);
}

TEST_F(PartSheet, LowestCutterWithoutOperationsIsTheSegmentsMinimum)
{
    auto sheet = Sheet();
    // Only a 2D operation: no 3D cutter positions.
    ASSERT_TRUE(sheet->General().AddOperation(OperationKind_2D));
    part->DeleteOperation(part->IndexOfOperation(First3D()), true);
    PartTranslateState& t = sheet->Translate();
    // Row and method number differ: row 1 is method 2, the lowest cutter position, and row 0 is
    // method 1, the segment's minimum.
    t.xRow = 1; // method 2
    t.savedXRow = 1;
    t.UpdateControls();
    const std::string lowest = t.x;
    t.xRow = t.savedXRow = 0; // method 1
    t.UpdateControls();
    // With no 3D cutter positions to search, the lowest cutter falls back to the segment's
    // minimum, so both rows give the same text.
    EXPECT_EQ(t.x, lowest);
}

// ---------------------------------------------------------------- segment

TEST_F(PartSheet, LeavingTheSegmentPageShowsUntranslatedValues)
{
    auto sheet = Sheet();
    PartSegmentState& s = sheet->Segment();
    // The shift comes from the translate page as it stands, not yet applied to the part.
    sheet->Translate().x = "100";
    sheet->Translate().xRow = 4;
    s.displayTranslated = 1;
    s.DisplayTranslatedToggled();
    // The number stays untranslated while only the text moves by 100. If the shift went into the
    // number, switching the display back and forth would move the segment.
    const double minX = s.minX;
    EXPECT_DOUBLE_EQ(ReadNumber(s.texts.minX), minX + 100);
    s.Leave();
    EXPECT_EQ(s.displayTranslated, 0);
    EXPECT_DOUBLE_EQ(s.minX, minX);
    EXPECT_DOUBLE_EQ(ReadNumber(s.texts.minX), minX);
}

// A part kept with its segment shown translated opens its sheet with the
// segment moved by its custom translation (it crashed: the segment looked
// for a translation not made yet).
TEST_F(PartSheet, APartShowingTranslatedSegmentValuesOpensItsSheet)
{
    // Method 4 is custom on all three axes, with 100 in X, 0 in Y and -5 in Z.
    part->SetTranslation(4, 4, 4, 100.0, 0.0, -5.0, 0.0);
    part->SetDisplayRelativeSegmentValues(true);
    const SegmentBox segment = part->GetSegment();
    auto sheet = Sheet();
    const PartSegmentState& s = sheet->Segment();
    EXPECT_EQ(s.displayTranslated, 1);
    // The shift is already in the texts when the sheet has been built, with no toggle by the test.
    EXPECT_DOUBLE_EQ(ReadNumber(s.texts.minX), segment.minX + 100);
    EXPECT_DOUBLE_EQ(ReadNumber(s.texts.maxZ), segment.maxZ - 5);
}

TEST_F(PartSheet, WholeGeometryWithTheRotationAxis)
{
    auto sheet = Sheet();
    sheet->General().rotationAxis = 1;
    PartSegmentState& s = sheet->Segment();
    // A value that no geometry would give, so that it can be seen whether WholeGeometry() writes
    // Y.
    s.minY = -123;
    s.WholeGeometry();
    const double r = sheet->Transform().PreviewRadius();
    EXPECT_GT(r, 0.0);
    // The part may be turned to any angle, so Z has to reach the preview radius on both sides of
    // the axis and A the full circle.
    EXPECT_DOUBLE_EQ(s.minZ, -r);
    EXPECT_DOUBLE_EQ(s.maxZ, r);
    EXPECT_EQ(s.minAngle, 0.0);
    EXPECT_EQ(s.maxAngle, 360.0);
    EXPECT_EQ(s.minY, -123) << "Y stays";
}

TEST_F(PartSheet, WithoutGeometryTheSegmentIsZero)
{
    ASSERT_TRUE(project->New());
    part = project->ModelProject()->GetPart(0);
    auto sheet = Sheet();
    EXPECT_FALSE(sheet->Segment().HasGeometry());
    // Without this 5, a WholeGeometry() that did nothing could pass for one that sets 0.
    sheet->Segment().minX = 5;
    sheet->Segment().WholeGeometry();
    EXPECT_EQ(sheet->Segment().minX, 0.0);
    EXPECT_EQ(sheet->Segment().maxZ, 0.0);
}

TEST_F(PartSheet, SegmentChecks)
{
    // Values for the page and the code that Check() has to return, 0 meaning no objection.
    struct Case {
        const char* what;
        bool rotary;
        double operationMaxX; // 0: no custom operation segment
        double maxX;
        const char* maxA;
        int code;
    };
    // The page's maximum X is 10. An operation reaching 10.04 exceeds it by 0.04, within the
    // tolerance of 0.05; one reaching 10.2 exceeds it by 0.2 and gives code 2. A maximum of -1
    // lies below the minimum of 0, code 3. On a rotation axis A may cover 360 degrees but not 400,
    // code 4.
    const Case cases[] = {
        {"operation wider by less than 0.05", false, 10.04, 10, "360", 0},
        {"operation wider by more", false, 10.2, 10, "360", 2},
        {"minimum above maximum", false, 0, -1, "360", 3},
        {"A 0 to 400", true, 0, 10, "400", 4},
        {"A 0 to 360", true, 0, 10, "360", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one project, so a custom operation segment from the case before has to
        // be taken off.
        First3D()->SetSegmentMethod(0);
        // The part itself reaches to 10.2, so the operation's box still fits when it is set. Only
        // the page, with its maximum of 10, makes it too wide.
        part->SetSegmentRange(1, 0, 0, 0, 10.2, 10, 1, 0, 360);
        if (c.operationMaxX > 0)
            CustomOperationSegment(0, c.operationMaxX);
        auto sheet = Sheet();
        sheet->General().rotationAxis = c.rotary;
        PartSegmentState& s = sheet->Segment();
        s.method = 2;
        s.minX = 0, s.maxX = c.maxX, s.minY = 0, s.maxY = 10, s.minZ = 0, s.maxZ = 1;
        s.ValuesToTexts();
        // Set after ValuesToTexts(), which could otherwise overwrite them with the texts of the
        // old angles.
        s.texts.minA = "0";
        s.texts.maxA = c.maxA;
        EXPECT_EQ(s.Check(), c.code);
    }
}

TEST_F(PartSheet, TheMachineSizeTableMarksTheAreaThatIsTooSmall)
{
    MillingMachine* machine = part->GetMachine();
    ASSERT_TRUE(machine);
    // Only X is made too small for the ramp; the 500 of the other two axes leaves room enough.
    machine->SetWorkingArea(5, 500, 500);
    auto sheet = Sheet();
    EXPECT_EQ(sheet->Segment().Check(), 5);
    Shown();
    // Check() only returns its code, whereas Validate() shows the message with the table.
    sheet->Segment().Validate();
    const auto shown = ui.shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().caption, LoadStr(755));
    const std::string& text = shown.back().text;
    // The mark follows directly on the size that is too small. "500.00" does not contain "5.00",
    // so the search cannot hit one of the other axes by mistake.
    EXPECT_NE(text.find("5.00 " + LoadStr(753)), std::string::npos) << text;
    EXPECT_EQ(text.find("500.00 " + LoadStr(753)), std::string::npos) << text;
}

// ---------------------------------------------------------------- ambient, support

TEST_F(PartSheet, AmbientFollowsTheSegmentAndMaleToFemale)
{
    auto sheet = Sheet();
    sheet->Ambient().method = 0;
    // Method 0 ties the ambient level to the segment's minimum Z, so a refresh has to bring this
    // number into the level text.
    sheet->Segment().minZ = -2.5;
    sheet->Ambient().RefreshLevel();
    EXPECT_DOUBLE_EQ(ReadNumber(sheet->Ambient().level), -2.5);
    sheet->Transform().inverseMilling = 1;
    sheet->Transform().MaleToFemale();
    // Turning male to female swaps the side the level follows: method 1 takes the segment's
    // maximum Z instead of its minimum.
    EXPECT_EQ(sheet->Ambient().method, 1);
    EXPECT_DOUBLE_EQ(ReadNumber(sheet->Ambient().level), sheet->Segment().maxZ);
    sheet->Ambient().method = 2;
    sheet->Ambient().level = "4";
    sheet->Transform().MaleToFemale();
    EXPECT_EQ(sheet->Ambient().level, "4") << "a custom level stays";
}

TEST_F(PartSheet, SupportEnablingAndTheFirstPart)
{
    auto sheet = Sheet();
    // The first part has no earlier part whose bridges it could use, so the choice is offered only
    // from the second part on.
    EXPECT_FALSE(sheet->Support().ControlStates().firstPartBridges);
    sheet->Support().type = 2;
    sheet->Support().use[0] = 1;
    // A side's edit button needs both the bridge type and that side in use, so only side 0 has
    // one.
    const auto e = sheet->Support().ControlStates();
    EXPECT_TRUE(e.uses);
    EXPECT_TRUE(e.edit[0]);
    EXPECT_FALSE(e.edit[1]);
    EXPECT_FALSE(e.edit[2]);
    EXPECT_FALSE(e.edit[3]);
    model->AddPart(part->GetMachine(), First3D()->GetCutter());
    auto second = Sheet(model->GetPart(1));
    EXPECT_TRUE(second->Support().ControlStates().firstPartBridges);
}

TEST_F(PartSheet, BridgeEditorStartsAutomaticAndCancelKeepsAnEarlierEdit)
{
    auto sheet = Sheet();
    PartSupportState& support = sheet->Support();
    support.type = 2;
    support.use[0] = 1;
    // Positioned tells an edited bridge from an automatic one, whose box is still to be worked out
    // when the editor opens.
    ASSERT_FALSE(support.block.Leftbridge.Positioned);
    SegmentBox offered;
    bool ok = true;
    bool bridgeMode = false;
    // Stands in for the editor window. It notes the box offered, replaces it with one of 2 by 3 by
    // 4 at the same minimum corner, and answers with ok, captured by reference so that the test
    // can turn it into Cancel later.
    sheet->SetSegmentEditor([&](Part&, SegmentBox& segment, const SegmentBox&, bool, const double*, bool, bool bridge,
                                int& shape) {
        offered = segment;
        bridgeMode = bridge;
        segment.Set(segment.minX, segment.minY, segment.minZ, segment.minX + 2, segment.minY + 3, segment.minZ + 4, 0,
                    0, false);
        shape = 1;
        return ok;
    });
    support.EditBridge(0);
    EXPECT_TRUE(bridgeMode);
    EXPECT_TRUE(offered.IsValid()) << "the automatic bridge of the left side";
    const BoxSolid edited = support.block.Leftbridge;
    EXPECT_TRUE(edited.Positioned);
    EXPECT_EQ(edited.type, 1);
    EXPECT_NEAR(edited.size.x, 2, 1e-6);
    EXPECT_NEAR(edited.size.y, 3, 1e-6);
    EXPECT_NEAR(edited.size.z, 4, 1e-6);
    // Placed about the centre of the edited box, in the part's own
    // coordinates (the part is not moved).
    EXPECT_NEAR(edited.centre.x, offered.minX + 1, 1e-6);
    EXPECT_NEAR(edited.centre.y, offered.minY + 1.5, 1e-6);
    EXPECT_NEAR(edited.centre.z, offered.minZ + 2, 1e-6);
    // The editor still changes the box it is given, but with a false result nothing of it may
    // reach the support block.
    ok = false;
    support.EditBridge(0);
    EXPECT_EQ(support.block.Leftbridge.size.x, edited.size.x);
    EXPECT_TRUE(support.block.Leftbridge.Positioned) << "the earlier edit of this sheet stays";
}

TEST_F(PartSheet, RestoreDefaultsKeepsOneOperationOutOfChains)
{
    Part* defaults = GetDefaultPart(&TheDefaultProject);
    PartSheetState sheet(*defaults, nullptr, true, DisplayUnits());
    sheet.General().selected = 0;
    ASSERT_TRUE(sheet.General().CopyOperation());
    ASSERT_GE(defaults->GetNumberOfOperations(), 2);
    // The first operation chains to one that the restore deletes. The link has to go as well, or
    // it would point at a deleted operation.
    defaults->GetOperation(0)->SetChainOperation(defaults->GetOperation(1), false);
    Shown();
    sheet.RestoreDefaults();
    EXPECT_TRUE(Contains(Shown(), LoadStr(650)));
    EXPECT_EQ(defaults->GetNumberOfOperations(), 1);
    EXPECT_EQ(defaults->GetOperation(0)->GetChainOperation(), nullptr);
    // The name and the caption are compared with the loaded texts, so the test holds in whatever
    // language they are.
    EXPECT_EQ(sheet.General().name, LoadStr(553));
    EXPECT_EQ(sheet.Caption(), FormatText(LoadStr(207), {LoadStr(553)}));
}

// ---------------------------------------------------------------- ids 54 and 55

TEST_F(PartSheet, PartSetSegmentChecksOrSets)
{
    const SegmentBox before = part->GetSegment();
    Shown();
    // Type 4 checks only.
    EXPECT_FALSE(project->PartSetSegment(4, 2, 2, 0, 10, 0, 1));
    EXPECT_TRUE(Contains(Shown(), LoadStr(325)));
    EXPECT_TRUE(part->GetSegment().IsEqual(before));
    // Even valid limits are not written with type 4; true only says that they would be accepted.
    EXPECT_TRUE(project->PartSetSegment(4, 0, 10, 0, 10, 0, 1));
    EXPECT_TRUE(part->GetSegment().IsEqual(before));
    // Type 1 sets the values.
    EXPECT_TRUE(project->PartSetSegment(1, 1, 9, 2, 8, 0, 1));
    EXPECT_EQ(part->GetSegmentMethod(), 1);
    EXPECT_DOUBLE_EQ(part->GetSegment().minX, 1);
    EXPECT_DOUBLE_EQ(part->GetSegment().maxY, 8);
}

TEST_F(PartSheet, PartSetBottomlevelByMethod)
{
    // Through the automation, by dispatch id.
    VARIANT r = Call(54, {kxtest::R8(0.25), kxtest::R8(1)});
    EXPECT_DOUBLE_EQ(r.dblVal, 0.25);
    EXPECT_EQ(part->GetSegmentMethod(), 1);
    EXPECT_DOUBLE_EQ(part->GetSegment().minZ, 0.25);
    // Method 2 ignores the 0 passed in and answers with the middle of the part's box in Z.
    r = Call(54, {kxtest::R8(0), kxtest::R8(2)});
    EXPECT_DOUBLE_EQ(r.dblVal, part->GetPartBox().CentreZ());
    r = Call(54, {kxtest::R8(0.1), kxtest::R8(4)});
    EXPECT_EQ(r.dblVal, 1.0);
    EXPECT_EQ(part->GetSegmentMethod(), 1);
    // The arguments are in the order of PartSetSegment(): the type as an integer, then a minimum
    // and maximum for each axis.
    EXPECT_TRUE(CallBool(55, {kxtest::I4(1), kxtest::R8(1), kxtest::R8(9), kxtest::R8(2), kxtest::R8(8),
                              kxtest::R8(0), kxtest::R8(1)}));
    EXPECT_DOUBLE_EQ(part->GetSegment().minX, 1);
}

} // namespace
