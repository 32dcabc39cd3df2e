// The wizard's basic 2D job without windows: its pages' rules and steps on
// the real project object, from the project's parts to the NC program.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProjectObjectFixture.h"
#include "common/NumberText.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "files/Rs274Check.h"
#include "wizard/Wizard2DCheck.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/Cutter.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/Part.h"
#include "wizard/steps/Wizard2DStates.h"
#include "wizard/steps/WizardSequence.h"

namespace kxtest {
namespace {

// Drives the pages of the 2D job as plain state objects on a live project and checks what they
// leave in the model. StartJob runs the add and remove steps first, because the later pages write
// into the one 2D operation those steps leave; StartJobWithSquare also loads this drawing through
// a file dialog that the test answers. Typed values are compared with the project's numbered
// properties or the model's getters, and messages are counted from the end of the setup. The last
// test chains the pages up to the NC file and has an interpreter trace it.
const std::string kSquare = KX_SOURCE_DIR "/tests/data/wizard/square20.dxf";

TEST(Wizard2DSequence, TheEightStepsFollowTheWelcomePage)
{
    // Vectors compare element by element, so a changed order of pages fails as well as a changed
    // entry. The eight entries plus the Welcome page make the nine steps a 2D job counts.
    const std::vector<WizardPageEntry> want = {{299, 301, 1}, {2057, 301, 1}, {290, 289, 1}, {163, 180, 1},
                                               {298, 292, 1}, {304, 303, 1},  {293, 294, 1}, {297, 296, 1}};
    EXPECT_EQ(WizardPagesForType(1), want);
    EXPECT_TRUE(IsWizardTypeBuilt(1));
}

// The file dialog of the 2D drawings, answered from the test.
class OutlineFileDialog : public IProjectDialogs {
public:
    OutlineFileDialog() { SetProjectDialogs(this); }
    // Takes the registration back, so that the project is not left with a pointer to a destroyed
    // dialog.
    ~OutlineFileDialog() override { SetProjectDialogs(nullptr); }
    bool Run(int) override { return true; }
    // An empty file plays the user's Cancel: the answer is false and path keeps what the caller
    // gave. The request is recorded before that, so a cancelled dialog still shows what was
    // offered.
    bool ChooseFile(bool save, const std::string&, const std::string& filterText, int&, std::string& path) override
    {
        ++asked;
        // A save request leaves a fixed text instead of the filter, so a page that opened the
        // wrong kind of dialog fails the comparison with the drawing filter.
        offered = save ? "a save dialog" : filterText;
        if (file.empty())
            return false;
        path = file;
        return true;
    }
    int asked = 0;
    std::string offered, file;
};

class Wizard2D : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        ASSERT_TRUE(CallBool(29)); // File New: the 2D job starts without a mesh
        // Taken last, so that notes shown while the project was being set up do not count in
        // Shown().
        startNotes = ui.shown().size();
    }
    // The cast is unchecked and relies on the base fixture holding a CProject.
    CProject& Project() { return *static_cast<CProject*>(object); }
    KxProject& Model() { return *Project().ModelProject(); }
    Part& Active() { return *Model().GetActivePart(); }
    // This part belongs to a global project outside the one under test. A test that changes its
    // settings has to put them back before it ends.
    Part& Defaults() { return *GetDefaultPart(&TheDefaultProject); }
    // The messages since the setup, oldest first, each as caption, colon and text, so that one
    // string comparison covers both.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        const auto shown = ui.shown();
        for (std::size_t i = startNotes; i < shown.size(); ++i)
            texts.push_back(shown[i].caption + ": " + shown[i].text);
        return texts;
    }
    double Value(int id)
    {
        // Starts as NaN, which equals nothing: if the read fails and leaves the value alone, the
        // caller's comparison fails too instead of passing on a leftover number.
        double value = NAN;
        EXPECT_EQ(GetDouble(0, 0, id, value), 0) << id;
        return value;
    }
    // What the 2DAdd and 2DRemove buttons leave.
    void StartJob()
    {
        // The order counts: adding leaves one part in the project, and removing then strips that
        // part down to its 2D operation.
        Wizard2DStepState add(Project(), Wizard2DStepState::kAdd);
        add.Press();
        Wizard2DStepState remove(Project(), Wizard2DStepState::kRemove);
        remove.Press();
    }
    void StartJobWithSquare()
    {
        StartJob();
        // The answer has to be in place before Load, which asks the dialog at once.
        dialogs.file = kSquare;
        Wizard2DLoadGeomState load(Project());
        ASSERT_TRUE(load.Load());
    }

    // Passed by reference to the pages that need it, so display units set here reach the states
    // built from it.
    WizardSheetState sheet;
    // As a member it registers itself when the fixture is constructed, before SetUp runs, and
    // stays registered until the fixture is destroyed.
    OutlineFileDialog dialogs;
    std::size_t startNotes = 0;
};

// The kernel on the shipped tool files: several cutters, and a postprocessor
// that writes G-code.
class Wizard2DOnShippedTools : public Wizard2D {
protected:
    void SetUp() override
    {
        // Copied before the base setup, so that the files are already there when the project comes
        // up. No overwrite option is given, so a file of the same name in the target makes the
        // copy throw.
        std::filesystem::copy(std::filesystem::path(KX_SOURCE_DIR) / "drivers", folders.drivers(),
                              std::filesystem::copy_options::recursive);
        Wizard2D::SetUp();
    }
};

// Gives the default 2D operation settings that stand out, runs both steps, and looks for these
// settings in the operation that is left.
TEST_F(Wizard2D, AddAndRemoveLeaveOnePartWithOne2DOperationOfTheDefaultsSettings)
{
    Operation2D* model = Defaults().GetLastOperation2D();
    ASSERT_TRUE(model);
    // A default 2D operation unlike a new one, so that its settings show.
    const double penUp = model->GetFreeMovementHeight();
    const bool layers = model->GetUseRoughingLayers();
    const int layerMethod = model->GetRoughingLayerMethod();
    const double layer = model->GetRoughingLayer();
    const std::string name = model->GetName();
    model->SetFreeMovementHeight(17.5);
    model->SetUseRoughingLayers(true);
    model->SetRoughingLayer(1, 0.75);
    model->SetZLevelPenDown(-0.4);

    // A second part gives the add step something to clear away; with one part from the start, the
    // count of 1 below would prove nothing.
    Project().AddPart();
    ASSERT_EQ(Model().GetPartCount(), 2);
    Wizard2DStepState add(Project(), Wizard2DStepState::kAdd);
    // No button is offered until the step's own button has been pressed, so the user cannot go
    // past the step without doing it.
    EXPECT_EQ(add.Buttons(), 0u);
    add.Press();
    EXPECT_FALSE(add.buttonEnabled);
    EXPECT_EQ(add.Buttons(), kWizNext);
    ASSERT_EQ(Model().GetPartCount(), 1);
    EXPECT_EQ(Active().GetName(), "Part set by wizard");

    Wizard2DStepState remove(Project(), Wizard2DStepState::kRemove);
    EXPECT_EQ(remove.Buttons(), 0u);
    remove.Press();
    EXPECT_EQ(remove.Buttons(), kWizNext);

    // The model goes back before the operation is read. The operation must hold its own copies: a
    // height of 17.5 has to survive the model's return to its old height.
    model->SetFreeMovementHeight(penUp);
    model->SetUseRoughingLayers(layers);
    model->SetRoughingLayer(layerMethod, layer);
    model->SetZLevelPenDown(0.0);

    ASSERT_EQ(Model().GetPartCount(), 1);
    ASSERT_EQ(Active().GetNumberOfOperations(), 1);
    // Must be asserted before the static_cast below, which does not check the kind itself.
    ASSERT_EQ(Active().GetOperation(0)->GetKind(), OperationKind_2D);
    const auto& operation = static_cast<const Operation2D&>(*Active().GetOperation(0));
    EXPECT_EQ(operation.GetName(), "Operation 2D for part set by Wizard.");
    // The settings come from the default operation, but its name must not come along.
    EXPECT_NE(operation.GetName(), name);
    EXPECT_DOUBLE_EQ(operation.GetFreeMovementHeight(), 17.5);
    EXPECT_TRUE(operation.GetUseRoughingLayers());
    EXPECT_EQ(operation.GetRoughingLayerMethod(), 1);
    EXPECT_DOUBLE_EQ(operation.GetRoughingLayer(), 0.75);
    EXPECT_DOUBLE_EQ(operation.GetZLevelPenDown(), -0.4);
    // The outlines are the business of the load page, so a fresh job starts without them.
    EXPECT_FALSE(operation.HasGeometry());
    EXPECT_EQ(Model().GetActivePartIndex(), 0);
}

// Builds links into the operations that are about to go, one from inside the part and one from
// another part, and checks that neither is left behind.
TEST_F(Wizard2D, RemovingTheOperationsBeforeThe2DOneLeavesNoLinkToThem)
{
    Part& part = Active();
    Operation_Base* first = part.GetOperation(0);
    Operation_Base* second = part.AddOperation3D(nullptr);
    Operation_Base* outline = part.AddOperation2D(nullptr);
    Project().AddPart();
    Operation_Base* other = Model().GetPart(1)->GetOperation(0);
    // The chain runs from other in part 1 to first and on to second in part 0. The outline
    // operation is not linked, so removing the two before it cuts the whole chain.
    ASSERT_TRUE(first->SetChainOperation(second, true));
    ASSERT_TRUE(other->SetChainOperation(first, true));
    // The removal works on the active part, so part 0 is chosen explicitly after the second part
    // was added.
    Project().setActivePart(0);

    EXPECT_TRUE(Project().WizardRemoveExtraOperations());
    ASSERT_EQ(Model().GetPart(0)->GetNumberOfOperations(), 1);
    EXPECT_EQ(Model().GetPart(0)->GetOperation(0), outline);
    // The removed operations may be gone by now, so first and second are not used again. Each link
    // is only compared by address with the operations that remain.
    for (int p = 0; p < Model().GetPartCount(); ++p)
        for (int i = 0; i < Model().GetPart(p)->GetNumberOfOperations(); ++i) {
            const Operation_Base* next = Model().GetPart(p)->GetOperation(i)->GetChainOperation();
            EXPECT_TRUE(next == nullptr || next == outline || next == other) << p << " " << i;
        }
    // This link pointed to first. It must be cleared, not moved on to the outline operation.
    EXPECT_EQ(other->GetChainOperation(), nullptr);
}

TEST_F(Wizard2D, LoadGeomAsksForA2DDrawingAndNextComesOnlyWithItsOutlines)
{
    StartJob();
    const std::string garbage = (folders.dir / "garbage.dxf").string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the page reads it.
    std::ofstream(garbage) << "this is no drawing\n";
    // The rows run on one and the same operation. The square comes last, so that the checks after
    // the loop see its outlines.
    struct Case {
        std::string file; // "" cancels the dialog
        bool loaded;
        std::size_t messages;
    } cases[] = {{"", false, 0}, {garbage, false, 1}, {kSquare, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new state for each row, so that a loaded flag cannot carry over from the row before.
        Wizard2DLoadGeomState load(Project());
        EXPECT_EQ(load.Buttons(), 0u);
        dialogs.file = c.file;
        const std::size_t before = Shown().size();
        EXPECT_EQ(load.Load(), c.loaded);
        // Until outlines are loaded even Back is missing; a successful load brings Back and Next
        // together.
        EXPECT_EQ(load.Buttons(), c.loaded ? kWizBack | kWizNext : 0u);
        EXPECT_EQ(Shown().size(), before + c.messages);
        EXPECT_EQ(dialogs.offered, LoadStr(821));
    }
    // rfind with position 0 can match only at the start, so this tests that the first message has
    // the expected caption.
    EXPECT_EQ(Shown().front().rfind(LoadStr(521) + ": ", 0), 0u) << Shown().front();
    const auto& operation = static_cast<const Operation2D&>(*Active().GetOperation(0));
    EXPECT_EQ(operation.GetGeometryFileName(), kSquare);
    EXPECT_TRUE(operation.HasGeometry());
}

TEST_F(Wizard2D, ScaleSetsTheOutlinesTwoFactorsAndLeavesThePartAlone)
{
    StartJob();
    // In the first row the uniform switch makes Y follow X, so the typed 5 is ignored and both
    // factors become 2. In the second row each field counts for itself.
    struct Case {
        int uniform;
        const char *x, *y;
        double wantX, wantY;
    } cases[] = {{1, "2", "5", 2.0, 2.0}, {0, "2", "3", 2.0, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        WizardPlacementState typed(sheet, Project(), true, nullptr);
        // The hidden third field keeps the default part's Z factor.
        EXPECT_EQ(typed.values[2], DoubleToText(Defaults().GetScaleZ()));
        typed.uniform = c.uniform;
        typed.values[0] = c.x;
        typed.values[1] = c.y;
        // The check looks at the scaling values together, so the hidden third field must hold a
        // usable factor or the user would be stopped by a field that is not on the page.
        EXPECT_TRUE(typed.CheckScale());
        Wizard2DScaleState scale(sheet, Project());
        EXPECT_TRUE(scale.Leave(typed));
        EXPECT_DOUBLE_EQ(Value(140), c.wantX);
        EXPECT_DOUBLE_EQ(Value(141), c.wantY);
        // The factors must land in the operation's properties 140 and 141 alone; the part's own
        // scale stays at 1.
        EXPECT_DOUBLE_EQ(Active().GetScaleX(), 1.0);
        EXPECT_DOUBLE_EQ(Active().GetScaleY(), 1.0);
        EXPECT_DOUBLE_EQ(Active().GetScaleZ(), 1.0);
    }
    EXPECT_EQ(Shown(), std::vector<std::string>{});

    WizardPlacementState typed(sheet, Project(), true, nullptr);
    typed.uniform = 1;
    typed.values[0] = "0";
    EXPECT_FALSE(typed.CheckScale());
    EXPECT_EQ(Shown(), std::vector<std::string>{"Error: All scaling-values must be greater than zero"});
    typed.values[0] = "abc";
    Wizard2DScaleState scale(sheet, Project());
    EXPECT_FALSE(scale.Leave(typed));
    // The refused text changed nothing: this is still the X factor of the second row above.
    EXPECT_DOUBLE_EQ(Value(140), 2.0);

    // Typed, the factors reach the outline at once when they can, quietly.
    const std::size_t told = Shown().size();
    typed.values[0] = "3";
    EXPECT_TRUE(scale.Follow(typed));
    EXPECT_DOUBLE_EQ(Value(140), 3.0);
    EXPECT_DOUBLE_EQ(Value(141), 3.0);
    // Stages a user passes through while typing. Each is refused without a message, and the factor
    // of 3 from the last complete number stays.
    for (const char* half : {"", "0", "-", "abc"}) {
        typed.values[0] = half;
        EXPECT_FALSE(scale.Follow(typed)) << half;
        EXPECT_DOUBLE_EQ(Value(140), 3.0) << half;
    }
    EXPECT_EQ(Shown().size(), told);
}

TEST_F(Wizard2D, PenDownLevelIsReadInTheDisplayUnitAndNeverAboveTheTop)
{
    StartJob();
    const DisplayUnits mm;
    // The factor turns stored millimetres into shown inches: -2.54 times 1/25.4 gives -0.1.
    const DisplayUnits inch{1.0 / 25.4, true, "inch"};
    // Zero is the highest level accepted. Infinity counts as above it and is refused, while text
    // without a finite number, minus infinity included, passes and is stored as 0.
    struct Case {
        const DisplayUnits* units;
        const char* text;
        bool passes;
        double stored; // mm
    } cases[] = {
        {&mm, "-1", true, -1.0},      {&inch, "-0.1", true, -2.54}, {&mm, "0", true, 0.0},
        {&mm, "-1.5e0 mm", true, -1.5}, {&mm, "0.5", false, -7.0},  {&mm, "inf", false, -7.0},
        {&mm, "-inf", true, 0.0},     {&mm, "abc", true, 0.0},      {&mm, "nan", true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value that no accepted row stores: reading -7 afterwards proves that a refused
        // level was not written.
        ASSERT_EQ(SetDouble(0, 0, 160, -7.0), 0);
        sheet.units = *c.units;
        Wizard2DPenDownState pen(sheet, Project());
        pen.Init();
        const std::size_t before = Shown().size();
        // Typed after Init, which fills the field with the stored level.
        pen.level = c.text;
        EXPECT_EQ(pen.Next(), c.passes);
        EXPECT_NEAR(Value(160), c.stored, 1e-12);
        ASSERT_EQ(Shown().size(), before + (c.passes ? 0 : 1));
        if (!c.passes) {
            EXPECT_EQ(Shown().back(), "Korvantix Wizard: Please enter a value below or equal to zero");
        }
    }
    ASSERT_EQ(SetDouble(0, 0, 160, -2.54), 0);
    sheet.units = inch;
    Wizard2DPenDownState pen(sheet, Project());
    pen.Init();
    EXPECT_EQ(pen.level, "-0.1000");
    EXPECT_EQ(pen.unit, "inch");
    // A level left as shown is written back bit for bit.
    ASSERT_EQ(SetDouble(0, 0, 160, -2.5400001), 0);
    pen.Init();
    EXPECT_EQ(pen.level, "-0.1000");
    EXPECT_TRUE(pen.Next());
    // Compared exactly on purpose. -2.5400001 mm is shown as -0.1000 inch, and reading that text
    // back would give -2.54, so the page must notice that the field was not edited.
    EXPECT_EQ(Value(160), -2.5400001);
}

TEST_F(Wizard2DOnShippedTools, CutterPreselectsTheDefault2DCutterAndGoesToTheOperationOnLeaving)
{
    StartJob();
    Wizard2DCutterState page(Project());
    page.Init();
    // The test needs a second cutter to switch to, which is why it runs on the shipped tool files.
    ASSERT_GE(page.cutters.size(), 2u);
    ASSERT_GE(page.cutter, 0);
    EXPECT_EQ(page.cutters[page.cutter], Defaults().GetLastOperation2D()->GetCutter()->GetName());
    EXPECT_EQ(page.Buttons(), kWizBack | kWizNext);
    // Takes a cutter other than the preselected one; otherwise Leave could do nothing and still
    // pass.
    page.cutter = page.cutter == 0 ? 1 : 0;
    page.Leave();
    ASSERT_TRUE(Active().GetOperation(0)->GetCutter());
    EXPECT_EQ(Active().GetOperation(0)->GetCutter()->GetName(), page.cutters[page.cutter]);

    Operation2D* model = Defaults().GetLastOperation2D();
    Cutter stranger;
    stranger.SetName("not in the library");
    Cutter* kept = model->GetCutter();
    // The default operation points to a local object from here on, so the old cutter is put back
    // right after Init, before any check.
    model->SetCutter(&stranger);
    Wizard2DCutterState missing(Project());
    missing.Init();
    model->SetCutter(kept);
    // With no match in the library nothing is selected, and without a selection there is no way
    // forward.
    EXPECT_EQ(missing.cutter, -1);
    EXPECT_EQ(missing.Buttons(), kWizBack);
}

TEST_F(Wizard2D, CalculateRunsInlineAndCountsOnlyAToolpathThatIsThere)
{
    StartJobWithSquare();
    // Set to 1 so that the reads below can tell whether a calculation, cancelled or complete,
    // leaves the property as it was.
    ASSERT_EQ(SetInt(0, 0, 3020, 1), 0);
    auto* progress = dynamic_cast<ProgressObserver*>(Model().GetProgressObserver());
    ASSERT_TRUE(progress);
    Wizard2DCalculateState calculate(sheet, Project());
    EXPECT_EQ(calculate.Activate(), kWizBack);

    // Cancel in the progress window: nothing to go on with.
    progress->SetCancelRequested(true);
    EXPECT_FALSE(calculate.Calculate(0));
    progress->SetCancelRequested(false);
    EXPECT_EQ(calculate.Buttons(), kWizBack);
    EXPECT_EQ(ReadInt(0, 0, 3020), 1);

    EXPECT_TRUE(calculate.Calculate(0));
    EXPECT_EQ(calculate.Buttons(), kWizBack | kWizNext);
    EXPECT_EQ(ReadInt(0, 0, 3020), 1);
    EXPECT_EQ(ReadInt(0, 0, 271), 1);
    EXPECT_FALSE(Project().IsCalculating());
    // Coming back to the page asks for the calculation again.
    EXPECT_EQ(calculate.Activate(), kWizBack);
}

// Walks through the pages in the user's order and judges the result by the tool's path, not by the
// text of the program.
TEST_F(Wizard2DOnShippedTools, TheWrittenProgramFollowsTheScaledOutlineAtThePenDownLevel)
{
    StartJobWithSquare();
    WizardPlacementState typed(sheet, Project(), true, nullptr);
    typed.uniform = 1;
    typed.values[0] = "2";
    Wizard2DScaleState scale(sheet, Project());
    ASSERT_TRUE(scale.Leave(typed));
    Wizard2DPenDownState pen(sheet, Project());
    pen.Init();
    pen.level = "-1";
    ASSERT_TRUE(pen.Next());
    Wizard2DCutterState cutter(Project());
    cutter.Init();
    // Init preselects the default cutter and Leave stores it; without Leave the page would hand
    // nothing to the operation.
    cutter.Leave();
    Wizard2DCalculateState calculate(sheet, Project());
    ASSERT_TRUE(calculate.Calculate(0)) << ::testing::PrintToString(Shown());

    Wizard2DWriteNCState write(Project());
    // Finish is visible but greyed until a program has been written.
    EXPECT_EQ(write.Activate(), kWizBack | kWizDisabledFinish);
    EXPECT_FALSE(write.Write(0)); // nobody chose a file
    EXPECT_EQ(write.Buttons(), kWizBack | kWizDisabledFinish);
    const std::string nc = (folders.dir / "square.nc").string();
    // With an output file set the page has a name to write to, which the attempt above lacked.
    Project().SetStandardNCOutputFile(nc);
    ASSERT_TRUE(write.Write(0));
    // Once the program is written Back is gone and only Finish remains.
    EXPECT_EQ(write.Buttons(), kWizFinish);

    // Written and closed within this statement, before the interpreter starts. It gives the
    // interpreter an entry for each of three tool numbers.
    std::ofstream(folders.dir / "tools.tbl") << "T1 P1 D6.0 Z0 ;flat\nT2 P2 D6.0 Z0 ;ball\nT3 P3 D3.0 Z0 ;ball\n";
    const ProcessResult run = RunRs274((folders.dir / "tools.tbl").string(), nc);
    ASSERT_EQ(run.exitCode, 0) << run.output << std::ifstream(nc).rdbuf();
    // The 20 mm square scaled by 2 must come out 40 mm wide and high, cut at -1.
    ExpectSquareAtPenDown(run.output, nc);
}

} // namespace
} // namespace kxtest
