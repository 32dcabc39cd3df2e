// What the project sheet's pages do to the project, without windows: the
// part list of the General page, its geometry file, and the chains of the
// Chaining page. The sheet is reached as the program reaches it, through
// the project object's EditProject and the dialog interface.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "../kernel/ProjectObjectFixture.h"
#include "common/Texts.h"
#include "dialogs/project/ProjectSheetEditing.h"
#include "geometry/File_Geometry.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/SupportBlock.h"
#include "support/ScriptedUserInterface.h"

namespace {

using namespace kx;

// The dialog interface as the sheet's caller meets it: the sheet runs the
// test's body on the project it was opened on; file dialogs answer from a
// queue (Cancel when it is empty) and are counted.
class SheetDialogs : public IProjectDialogs {
public:
    bool Run(int) override { return true; }
    // Records the call before running the body, so the body already sees the new count. Returning
    // true stands for OK in the sheet.
    bool EditProject(KxProject& project, CProject* object, bool editingDefaults) override
    {
        ++sheets;
        lastEditingDefaults = editingDefaults;
        if (body)
            body(project, object);
        return true;
    }
    bool ChooseFile(bool, const std::string&, const std::string&, int&, std::string& path) override
    {
        // Counted before the queue is looked at, so a cancelled dialog counts as asked too.
        ++fileDialogs;
        if (files.empty())
            return false;
        // path is written only when a file is chosen. On Cancel the caller's text stays as it was.
        path = files.front();
        files.pop_front();
        return true;
    }

    std::function<void(KxProject&, CProject*)> body;
    std::deque<std::string> files;
    int sheets = 0;
    int fileDialogs = 0;
    // Starts as true so that the check for false in InSheet can pass only after EditProject has
    // really set it.
    bool lastEditingDefaults = true;
};

// Opens the sheet through the project object, with SheetDialogs standing in for the windows. A
// test puts its steps into a body for InSheet, which travels through CProject::EditProject into
// SheetDialogs::EditProject and runs there on the live model.
class ProjectSheetEditing : public kxtest::ProjectObject {
protected:
    void SetUp() override
    {
        // The base class has to go first, since object, which is cast below, comes from it.
        ProjectObject::SetUp();
        project = static_cast<CProject*>(object);
        ASSERT_TRUE(project->New());
        SetProjectDialogs(&dialogs);
    }
    void TearDown() override
    {
        // The program keeps only a pointer to the dialogs, and dialogs is a member of this
        // fixture, so it must be withdrawn before the fixture is destroyed.
        SetProjectDialogs(nullptr);
        ProjectObject::TearDown();
    }

    // Runs body inside the project sheet of the project object.
    void InSheet(const std::function<void(KxProject&, CProject*)>& body)
    {
        dialogs.body = body;
        // Without the count, a sheet that never opened would skip the body and the test would pass
        // without checking anything. An ASSERT inside a body leaves only that body, not the test.
        const int before = dialogs.sheets;
        EXPECT_TRUE(project->EditProject());
        ASSERT_EQ(dialogs.sheets, before + 1);
        EXPECT_FALSE(dialogs.lastEditingDefaults);
        // The body usually refers to locals of the test, so it is not kept beyond the call.
        dialogs.body = nullptr;
    }

    // A part on the machine and cutter of part 0.
    static void AddPart(KxProject& model)
    {
        const Part* first = model.GetPart(0);
        model.AddPart(first->GetMachine(), first->GetOperation(0)->GetCutter());
    }

    static std::vector<std::string> Names(const KxProject& model)
    {
        std::vector<std::string> names;
        for (int i = 0; i < model.GetPartCount(); ++i)
            names.push_back(model.GetPart(i)->GetName());
        return names;
    }

    SheetDialogs dialogs;
    CProject* project = nullptr;
};

TEST_F(ProjectSheetEditing, ButtonsFollowThePartCountAndTheSelection)
{
    InSheet([&](KxProject& model, CProject* obj) {
        // The third argument is the flag for editing the defaults, false here as in a sheet opened
        // on a project.
        ProjectGeneralEditor one(model, obj, false, false);
        auto c = one.ControlStates();
        EXPECT_FALSE(c.remove);
        EXPECT_FALSE(c.up);
        EXPECT_FALSE(c.down);
        EXPECT_TRUE(c.add && c.copy && c.browse && c.list);
        EXPECT_FALSE(c.reload) << "no geometry file to read again";

        AddPart(model);
        AddPart(model);
        ProjectGeneralEditor three(model, obj, false, false);
        struct Case {
            int selected;
            bool up, down;
        };
        // Up needs an index above 0 and Down one below the last. By that rule -1, for no
        // selection, still shows Down enabled, while MoveDown itself then returns false.
        for (const Case& s : {Case{0, false, true}, Case{1, true, true}, Case{2, true, false}, Case{-1, false, true}}) {
            three.Select(s.selected);
            c = three.ControlStates();
            EXPECT_TRUE(c.remove) << s.selected;
            EXPECT_EQ(c.up, s.up) << s.selected;
            EXPECT_EQ(c.down, s.down) << s.selected;
        }
    });
}

TEST_F(ProjectSheetEditing, RemoveAsksThenSelectsTheSameIndexOrTheNewLast)
{
    InSheet([&](KxProject& model, CProject* obj) {
        for (const char* name : {"B", "C", "D"}) {
            AddPart(model);
            model.GetPart(model.GetPartCount() - 1)->SetName(std::string(name));
        }
        // The project's own part comes last in the naming but is first in the list, giving A, B,
        // C, D.
        model.GetPart(0)->SetName(std::string("A"));
        ProjectGeneralEditor editor(model, obj, false, false);

        editor.Select(1);
        // Answers are queued ahead of the call that asks, here and in the other tests.
        ui.answer(kButtonNo);
        EXPECT_FALSE(editor.Remove());
        EXPECT_EQ(Names(model), (std::vector<std::string>{"A", "B", "C", "D"}));
        ASSERT_FALSE(ui.shown().empty());
        EXPECT_EQ(ui.shown().back().text, "Do you really want to remove this part\n'B' ?");
        EXPECT_EQ(ui.shown().back().style & kMsgDefaultMask, unsigned(kMsgDefaultButton2)) << "No is the default";

        ui.answer(kButtonYes);
        EXPECT_TRUE(editor.Remove());
        EXPECT_EQ(Names(model), (std::vector<std::string>{"A", "C", "D"}));
        // Index 1 is kept and now stands for C, which moved up into B's place.
        EXPECT_EQ(editor.Selected(), 1);

        // Now the last of three is removed. Index 2 no longer exists afterwards, so the selection
        // falls back to 1.
        editor.Select(2);
        ui.answer(kButtonYes);
        EXPECT_TRUE(editor.Remove());
        EXPECT_EQ(Names(model), (std::vector<std::string>{"A", "C"}));
        EXPECT_EQ(editor.Selected(), 1);
    });
}

TEST_F(ProjectSheetEditing, MovingAPartReordersTheProjectAndFollowsWithTheSelection)
{
    InSheet([&](KxProject& model, CProject* obj) {
        AddPart(model);
        AddPart(model);
        for (int i = 0; i < 3; ++i)
            model.GetPart(i)->SetName(std::string(1, char('A' + i)));
        // Adding and naming the parts counted as changes. Clearing that here lets the checks below
        // tell a refused move, which leaves the project unmodified, from a real one.
        model.SetSaved(true);
        ProjectGeneralEditor editor(model, obj, false, false);
        editor.Select(2);
        EXPECT_FALSE(editor.MoveDown()) << "the last part stays";
        EXPECT_FALSE(model.IsModified());
        ASSERT_TRUE(editor.MoveUp());
        EXPECT_EQ(Names(model), (std::vector<std::string>{"A", "C", "B"}));
        // The selection stays on part C and not on the position: C went from index 2 to 1, and the
        // next MoveUp takes it on to 0.
        EXPECT_EQ(editor.Selected(), 1);
        EXPECT_TRUE(model.IsModified());
        ASSERT_TRUE(editor.MoveUp());
        EXPECT_FALSE(editor.MoveUp()) << "the first part stays";
        ASSERT_TRUE(editor.MoveDown());
        EXPECT_EQ(Names(model), (std::vector<std::string>{"A", "C", "B"}));
        editor.Select(-1);
        EXPECT_FALSE(editor.MoveDown()) << "nothing selected, nothing moves";
    });
}

TEST_F(ProjectSheetEditing, AddTakesTheDefaultPartAndAUniqueName)
{
    Part* defaults = GetDefaultPart(&TheDefaultProject);
    // Three different factors, so the new part can be recognised as a copy of the default part,
    // and a mix-up of the axes in GetScaleY would show.
    defaults->SetScale(2.0, 3.0, 4.0);
    const std::string n = defaults->GetName();
    InSheet([&](KxProject& model, CProject* obj) {
        // Part 0 takes the default part's name, which forces the first new part to evade it with "
        // [#1]" and the second, finding that one taken as well, with " [#2]".
        model.GetPart(0)->SetName(n);
        ProjectGeneralEditor editor(model, obj, false, false);
        editor.Add();
        editor.Add();
        EXPECT_EQ(Names(model), (std::vector<std::string>{n, n + " [#1]", n + " [#2]"}));
        EXPECT_EQ(editor.Selected(), 2);
        const Part* added = model.GetPart(2);
        EXPECT_EQ(added->GetMachine(), defaults->GetMachine());
        EXPECT_EQ(added->GetScaleY(), 3.0);
        EXPECT_EQ(added->GetNumberOfOperations(), defaults->GetNumberOfOperations());
        // Add activates the new part as well as selecting it.
        EXPECT_EQ(model.GetActivePart(), added);
    });
}

TEST_F(ProjectSheetEditing, CopyTakesThePartItsItemStandsFor)
{
    InSheet([&](KxProject& model, CProject* obj) {
        // Two parts of one name: each item stands for its own part.
        AddPart(model);
        Part* first = model.GetPart(0);
        Part* second = model.GetPart(1);
        first->SetName(std::string("A"));
        second->SetName(std::string("A"));
        // The names are equal, so the scale and the second operation are what tells a copy of the
        // first part from a copy of the second.
        first->SetScale(5.0, 5.0, 5.0);
        first->AddOperation3D(model.GetPart(0)->GetOperation(0)->GetCutter())->SetName(std::string("roughing"));
        ASSERT_EQ(first->GetNumberOfOperations(), 2);

        ProjectGeneralEditor editor(model, obj, false, false);
        editor.Select(0);
        ASSERT_TRUE(editor.Copy());
        // The copy goes to the end of the list, not next to its source, and takes the selection
        // with it.
        EXPECT_EQ(editor.Selected(), 2);
        const Part* copy = model.GetPart(2);
        EXPECT_EQ(model.GetActivePart(), copy);
        EXPECT_EQ(copy->GetScaleX(), 5.0);
        EXPECT_EQ(copy->GetMachine(), first->GetMachine());
        ASSERT_EQ(copy->GetNumberOfOperations(), 2);
        EXPECT_EQ(copy->GetOperation(1)->GetName(), "roughing");
        // The operations are copied too and not shared, so a change in the copy leaves the source
        // alone.
        EXPECT_NE(copy->GetOperation(1), first->GetOperation(1));

        // The selection has moved to the copy, so the first part must be selected again. Its name
        // has no suffix, so the next free number is used: "A [#2]" and not "A [#1] [#1]".
        editor.Select(0);
        ASSERT_TRUE(editor.Copy());
        EXPECT_EQ(Names(model), (std::vector<std::string>{"A", "A", "A [#1]", "A [#2]"}));
        EXPECT_EQ(editor.Selected(), 3);
        EXPECT_EQ(model.GetPart(3)->GetScaleX(), 5.0);

        // Selecting either "A" activates that one.
        for (int index : {0, 1}) {
            editor.Select(index);
            // TakeValues is what makes the selected part the active one. Select changes only the
            // editor.
            editor.TakeValues();
            EXPECT_EQ(model.GetActivePart(), index == 0 ? first : second);
        }

        // Removing the first "A" removes the first.
        editor.Select(0);
        ui.answer(kButtonYes);
        ASSERT_TRUE(editor.Remove());
        EXPECT_EQ(model.GetPart(0), second);
        // The list is searched for the part itself. A search by name would still find an "A",
        // namely the second part.
        EXPECT_EQ(model.IndexOfPart(first), -1);
    });
}

TEST_F(ProjectSheetEditing, ASecondClickOnTheSelectedPartStartsRenaming)
{
    InSheet([&](KxProject& model, CProject* obj) {
        AddPart(model);
        ProjectGeneralEditor editor(model, obj, false, false);
        // Click returns true only when the item was selected by an earlier click, so a new editor
        // needs two clicks even on part 0. Moving to another item starts the count again.
        EXPECT_FALSE(editor.Click(0)) << "the first click only selects";
        EXPECT_TRUE(editor.Click(0));
        EXPECT_FALSE(editor.Click(1));
        EXPECT_TRUE(editor.Click(1));
        // Rename is given the part and not an index, so the new name does not depend on what is
        // selected at that moment.
        editor.Rename(model.GetPart(1), "renamed");
        EXPECT_EQ(model.GetPart(1)->GetName(), "renamed");
    });
}

TEST_F(ProjectSheetEditing, ApplyReactivatesTheOpeningPartOrPartZeroOnceItWasRemoved)
{
    InSheet([&](KxProject& model, CProject* obj) {
        AddPart(model);
        AddPart(model);
        // Part 1 is active when the editor opens, and the editor remembers it as the one to return
        // to.
        model.SetActivePartIndex(1);
        ProjectGeneralEditor kept(model, obj, false, false);
        kept.Select(2);
        // Makes part 2 active for as long as the page works on it. Apply then has to undo this and
        // return to part 1.
        kept.TakeValues();
        kept.Apply();
        EXPECT_EQ(model.GetActivePartIndex(), 1);

        // This editor opens with part 1 active again, thanks to the Apply above, and then removes
        // exactly that part.
        ProjectGeneralEditor removing(model, obj, false, false);
        removing.Select(1);
        ui.answer(kButtonYes);
        ASSERT_TRUE(removing.Remove());
        // A new part may well be made where the removed one was.
        removing.Add();
        removing.Apply();
        // The part made by Add is not taken for the one that was removed, even if it has the same
        // address. With the opening part gone, part 0 becomes active.
        EXPECT_EQ(model.GetActivePartIndex(), 0);
    });
}

TEST_F(ProjectSheetEditing, ReloadOfADeletedFileTellsAndKeepsTheSupportBlocks)
{
    const std::string stl = WriteStl("ramp.stl");
    ASSERT_TRUE(project->LoadGeometry(false, stl));
    InSheet([&](KxProject& model, CProject* obj) {
        AddPart(model);
        model.GetPart(1)->UpdateBoundingBox(true, true);
        Part* custom = model.GetPart(0);
        // The automatic block is computed first to get a complete record. The custom block below
        // is that record with one bridge changed.
        custom->SetSupportBlock(SupportBlock_Automatic, nullptr, nullptr, nullptr, nullptr, true);
        // A copy, so the changes below touch the part only once SetSupportBlockFrom hands them
        // over.
        SupportBlock record = custom->GetSupportBlock();
        record.Leftbridge.size.x = 3.25;
        record.Leftbridge.Positioned = true;
        custom->SetSupportBlockFrom(SupportBlock_Custom, record, true);
        // Kept by value, since Reload may rebuild the part's own block and a reference would then
        // follow it.
        const BoxSolid bridge = custom->GetSupportBlock().Leftbridge;
        ASSERT_EQ(bridge.size.x, 3.25);
        model.GetPart(1)->SetSupportBlock(SupportBlock_Automatic, nullptr, nullptr, nullptr, nullptr, true);

        ProjectGeneralEditor editor(model, obj, false, false);
        EXPECT_TRUE(editor.ControlStates().reload);
        // The file goes only after the page has offered Reload: the button depends on the project
        // having a geometry file, and the missing file shows when it is read.
        std::filesystem::remove(stl);
        const std::size_t before = ui.shown().size();
        editor.Reload();
        ASSERT_EQ(ui.shown().size(), before + 1);
        // rfind with position 0 finds the text only at the very start, so the check is "begins
        // with" and whatever follows is left open.
        EXPECT_EQ(ui.shown().back().text.rfind("Geometry file not found.", 0), 0u) << ui.shown().back().text;
        EXPECT_EQ(ui.shown().back().caption, "Geometry Error");
        EXPECT_EQ(custom->GetSupportBlockType(), SupportBlock_Custom);
        EXPECT_EQ(custom->GetSupportBlock().Leftbridge.size.x, bridge.size.x);
        EXPECT_EQ(custom->GetSupportBlock().Leftbridge.centre.y, bridge.centre.y);
        EXPECT_EQ(model.GetPart(1)->GetSupportBlockType(), SupportBlock_Automatic);
        EXPECT_TRUE(model.IsGeometryLoaded()) << "a failed read keeps the mesh";
    });
}

TEST_F(ProjectSheetEditing, EveryReloadFailureHasItsText)
{
    // The codes are load results and the texts only the beginnings of the messages, as the row for
    // 9 shows by ending in a comma. An empty text means that the code has no message.
    const std::pair<int, const char*> texts[] = {
        {2, "Geometry file not found."},
        {3, "Unable to open geometry file."},
        {4, ""},
        {5, "Invalid geometry file format."},
        {6, "Geometry file is empty\n(or the geometry objects in this file are not supported)."},
        {7, "This geometry filetype is not supported."},
        {8, "The version of this filetype is not supported."},
        {9, "Option \"Project 2D contour on 3D part geometry\" has been disabled,"},
        {10, "2D data file not found."},
        {11, "Geometry file larger than 2Gb. Korvantix is unable to process the file."},
        {12, "There is not enough system memory available to load this geometry file."},
    };
    for (const auto& [code, text] : texts) {
        const unsigned id = KxProject::GetLoadResultMessageId(code);
        if (*text == '\0') {
            // Message id 0 stands for no message, so there is no text to load for this code and
            // the row ends here.
            EXPECT_EQ(id, 0u) << code;
            continue;
        }
        EXPECT_EQ(LoadStr(id).rfind(text, 0), 0u) << code << ": " << LoadStr(id);
    }
}

TEST_F(ProjectSheetEditing, CancelAfterBrowseOnAProjectWithoutGeometryAsksAgainAndKeepsTheMesh)
{
    const std::string stl = WriteStl("browsed.stl");
    InSheet([&](KxProject& model, CProject* obj) {
        ProjectGeneralEditor editor(model, obj, false, false);
        EXPECT_EQ(editor.ShownGeometryFileName(), "");
        // Only one file is queued. Browse uses it up, so the dialog that Cancel opens later finds
        // the queue empty and is itself cancelled.
        dialogs.files.push_back(stl);
        editor.Browse();
        EXPECT_EQ(editor.GeometryFileName(), stl);
        EXPECT_EQ(editor.ShownGeometryFileName(), stl);
        ASSERT_TRUE(model.IsGeometryLoaded());

        const int asked = dialogs.fileDialogs;
        editor.Cancel();
        EXPECT_EQ(dialogs.fileDialogs, asked + 1) << "an empty name at opening asks for the file again";
        // The second dialog was cancelled, so the name returns to the empty one from the opening,
        // while the mesh that Browse loaded stays in the model.
        EXPECT_EQ(editor.GeometryFileName(), "");
        EXPECT_TRUE(model.IsGeometryLoaded());
    });
}

TEST_F(ProjectSheetEditing, TheDefaultsFormLeavesThePartsAndTheGeometryAlone)
{
    const std::size_t shown = ui.shown().size();
    // The defaults are edited without a project object, hence the null, and the third argument
    // says that this is the defaults form.
    ProjectGeneralEditor editor(*TheDefaultProject, nullptr, true, false);
    const auto c = editor.ControlStates();
    EXPECT_FALSE(c.list);
    EXPECT_FALSE(c.browse);
    EXPECT_FALSE(c.reload);
    EXPECT_FALSE(c.add);
    EXPECT_FALSE(c.remove);
    EXPECT_FALSE(c.copy);
    // The page has nothing to check in this form: it passes, and the count below shows that it
    // asks and tells nothing.
    EXPECT_TRUE(editor.ValidatePage());
    EXPECT_EQ(ui.shown().size(), shown);
}

// ---------------------------------------------------------------------------
// Chains

class ProjectChains : public ProjectSheetEditing {
protected:
    // Part 0 holds operations 0..2 after its own, part 1 holds 3..5; the
    // new operations are named A..F.
    void MakeOperations(KxProject& model)
    {
        AddPart(model);
        const char* names = "ABCDEF";
        for (int i = 0; i < 6; ++i) {
            // i / 3 sends A, B and C to part 0 and D, E and F to part 1. Each part already has an
            // operation of its own at index 0, so there are eight in all.
            Operation* op = model.GetPart(i / 3)->AddOperation3D(model.GetPart(0)->GetOperation(0)->GetCutter());
            op->SetName(std::string(1, names[i]));
            ops.push_back(op);
        }
    }
    // Hides the Names of the base class, which takes a project. In the chain tests the name stands
    // for a list of operations.
    static std::vector<std::string> Names(const std::vector<Operation_Base*>& list)
    {
        std::vector<std::string> names;
        for (const Operation_Base* op : list)
            names.push_back(op->GetName());
        return names;
    }
    static std::vector<std::string> ComboTexts(const ProjectChainEditor& editor)
    {
        std::vector<std::string> texts;
        for (const ProjectChainEditor::Chain* chain : editor.ComboChains())
            texts.push_back(ProjectChainEditor::ChainText(*chain));
        return texts;
    }

    // Plain pointers to operations that belong to the parts. Once part 1 is removed, entries 3 to
    // 5 are dead, and the tests that remove it use only entries 0 and 1 from then on.
    std::vector<Operation_Base*> ops;
};

TEST_F(ProjectChains, ChainsAreNumberedByTheirEarliestOperation)
{
    InSheet([&](KxProject& model, CProject*) {
        MakeOperations(model);
        // D -> E is made first; A's chain still comes first.
        ops[3]->SetChainOperation(ops[4], true);
        ops[1]->SetChainOperation(ops[2], true);
        ops[0]->SetChainOperation(ops[1], true);
        ProjectChainEditor editor(model);
        editor.Read();
        ASSERT_EQ(ComboTexts(editor), (std::vector<std::string>{"Chain 1", "Chain 2"}));
        // Read selects the first chain by itself, so Chained below shows A's chain without a call
        // to SelectChain.
        EXPECT_EQ(editor.SelectedChain(), editor.ComboChains()[0]);
        EXPECT_EQ(Names(editor.Chained()), (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(Names(editor.OperationsOf(*editor.ComboChains()[1])), (std::vector<std::string>{"D", "E"}));
        const std::string own0 = model.GetPart(0)->GetOperation(0)->GetName();
        const std::string own1 = model.GetPart(1)->GetOperation(0)->GetName();
        // Unchained operations are listed by part, and within a part by their order, so part 1's
        // own operation comes before F.
        EXPECT_EQ(Names(editor.Unchained()), (std::vector<std::string>{own0, own1, "F"}));
        EXPECT_EQ(ProjectChainEditor::OperationText(*ops[5]),
                  "(" + model.GetPart(1)->GetName() + ") -> F");
        EXPECT_TRUE(editor.ChainControlsEnabled());
    });
}

TEST_F(ProjectChains, ALoopReadFromADamagedFileEnds)
{
    InSheet([&](KxProject& model, CProject*) {
        MakeOperations(model);
        // The links are set directly in the NC steps to close the ring A, B, C and back to A, as a
        // file could contain it.
        ops[0]->GetNCSteps()->SetChainedOperation(ops[1]);
        ops[1]->GetNCSteps()->SetChainedOperation(ops[2]);
        ops[2]->GetNCSteps()->SetChainedOperation(ops[0]);
        ProjectChainEditor editor(model);
        editor.Read();
        ASSERT_EQ(editor.ComboChains().size(), 1u);
        // Reading stops at the first operation it meets again, so each of the three is listed
        // once.
        EXPECT_EQ(editor.Chained().size(), 3u);
        editor.Apply();
        // A ring has no natural start. After Apply it begins at the first operation listed, and
        // the last one points nowhere.
        EXPECT_EQ(model.GetChainStart(ops[1]), editor.Chained()[0]);
        EXPECT_EQ(editor.Chained()[2]->GetChainOperation(), nullptr) << "the loop is cut when written";
    });
}

TEST_F(ProjectChains, NewChainsSortByTextAndDeleteTakesTheChainOfItsItem)
{
    InSheet([&](KxProject& model, CProject*) {
        MakeOperations(model);
        ProjectChainEditor editor(model);
        editor.Read();
        EXPECT_FALSE(editor.ChainControlsEnabled()) << "no chain to work on";
        // Eleven chains are the least that show sorting by text with two names in between: "Chain
        // 10" and "Chain 11" come before "Chain 2".
        for (int i = 0; i < 11; ++i)
            EXPECT_TRUE(editor.NewChain());
        EXPECT_TRUE(editor.ChainControlsEnabled());
        const std::vector<std::string> sorted{"Chain 1", "Chain 10", "Chain 11", "Chain 2", "Chain 3", "Chain 4",
                                              "Chain 5", "Chain 6",  "Chain 7",  "Chain 8", "Chain 9"};
        ASSERT_EQ(ComboTexts(editor), sorted);

        // Position 1 holds Chain 10, not the second chain made. Keeping the pointer from the list
        // avoids mixing up position and number.
        ProjectChainEditor::Chain* ten = editor.ComboChains()[1];
        editor.SelectChain(ten);
        editor.SelectUnchained(0);
        ASSERT_TRUE(editor.AddToChain());
        ui.answer(kButtonNo);
        EXPECT_FALSE(editor.DeleteChain());
        EXPECT_EQ(editor.ComboChains().size(), 11u);
        ui.answer(kButtonYes);
        ASSERT_TRUE(editor.DeleteChain());
        EXPECT_EQ(ui.shown().back().text, "Are you sure you want to delete this chain?");
        std::vector<std::string> left = sorted;
        left.erase(left.begin() + 1);
        EXPECT_EQ(ComboTexts(editor), left);
        // The selection stays at position 1 of the combo, where Chain 11 has moved up.
        EXPECT_EQ(ProjectChainEditor::ChainText(*editor.SelectedChain()), "Chain 11") << "the same combo index";
        // A freed operation is added at the end of the unchained list and not put back at its old
        // place at the front.
        EXPECT_EQ(editor.Unchained().back(), model.GetPart(0)->GetOperation(0)) << "its operation went back";
    });
}

TEST_F(ProjectChains, DeletingTheLastChainDisablesTheChainControls)
{
    InSheet([&](KxProject& model, CProject*) {
        MakeOperations(model);
        ProjectChainEditor editor(model);
        editor.Read();
        // The new chain is selected as it is made, so DeleteChain and AddToChain work on it
        // without a call to SelectChain.
        editor.NewChain();
        ui.answer(kButtonYes);
        ASSERT_TRUE(editor.DeleteChain());
        EXPECT_EQ(editor.SelectedChain(), nullptr);
        EXPECT_FALSE(editor.ChainControlsEnabled());
    });
}

TEST_F(ProjectChains, MovingKeepsASelectionWhereThereIsAnItem)
{
    InSheet([&](KxProject& model, CProject*) {
        MakeOperations(model);
        ProjectChainEditor editor(model);
        editor.Read();
        editor.NewChain();
        const std::size_t unchained = editor.Unchained().size();
        // The last of the eight, index 7, is taken. The list then ends at index 6, so the
        // selection must step back to stay on an item.
        editor.SelectUnchained(static_cast<int>(unchained) - 1);
        ASSERT_TRUE(editor.AddToChain());
        EXPECT_EQ(editor.UnchainedSelection(), static_cast<int>(unchained) - 2) << "the new last item";
        editor.SelectChained(0);
        ASSERT_TRUE(editor.RemoveFromChain());
        EXPECT_EQ(editor.ChainedSelection(), -1) << "the only item went back";
        EXPECT_TRUE(editor.Chained().empty());
        editor.SelectChained(-1);
        EXPECT_FALSE(editor.RemoveFromChain());

        // One selection is enough for three additions: after each one the next item moves up to
        // index 0 and stays selected.
        editor.SelectUnchained(0);
        editor.AddToChain();
        editor.AddToChain();
        editor.AddToChain();
        const std::vector<std::string> before = Names(editor.Chained());
        editor.SelectChained(2);
        ASSERT_TRUE(editor.MoveUp());
        EXPECT_EQ(editor.ChainedSelection(), 1);
        // Only the last two names change places, and the selection goes along from 2 to 1.
        EXPECT_EQ(Names(editor.Chained()), (std::vector<std::string>{before[0], before[2], before[1]}));
        ASSERT_TRUE(editor.MoveUp());
        EXPECT_EQ(editor.ChainedSelection(), 0);
        EXPECT_FALSE(editor.MoveUp()) << "the first item stays";
        editor.SelectChained(2);
        EXPECT_FALSE(editor.MoveDown()) << "the last item stays";
    });
}

TEST_F(ProjectChains, ApplyWritesTheLongChainsAndTellsOnceAboutTheShortOnes)
{
    InSheet([&](KxProject& model, CProject*) {
        MakeOperations(model);
        ops[0]->SetChainOperation(ops[1], true);
        ProjectChainEditor editor(model);
        editor.Read();
        // The old chain A -> B becomes F -> D, across the parts.
        ProjectChainEditor::Chain* chain = editor.SelectedChain();
        // A chain keeps the serial numbers of its operations and not pointers to them. Writing the
        // list directly sets up the order F, D without going through the buttons.
        chain->operations = {ops[5]->GetSerial(), ops[3]->GetSerial()};
        editor.NewChain();  // empty
        editor.NewChain();  // one operation
        editor.SelectUnchained(0);
        editor.AddToChain();
        const std::size_t before = ui.shown().size();
        editor.Apply();
        // Two chains are too short, the empty one and the one with a single operation, yet there
        // is one message for both.
        ASSERT_EQ(ui.shown().size(), before + 1);
        EXPECT_EQ(ui.shown().back().text,
                  "At least 1 chain was not created, because there were not enough items in the chain.");
        EXPECT_EQ(ui.shown().back().style & kMsgIconMask, unsigned(kMsgIconInformation));
        EXPECT_EQ(ops[5]->GetChainOperation(), ops[3]);
        for (int p = 0; p < model.GetPartCount(); ++p) {
            for (int i = 0; i < model.GetPart(p)->GetNumberOfOperations(); ++i) {
                Operation_Base* op = model.GetPart(p)->GetOperation(i);
                // F is the only operation that may have a successor. A has to lose its old link to
                // B, D ends the new chain, and the operation in the short chain gets no link.
                if (op != ops[5]) {
                    EXPECT_EQ(op->GetChainOperation(), nullptr) << op->GetName();
                }
            }
        }
    });
}

TEST_F(ProjectChains, OperationsOfAPartRemovedMeanwhileAreLeftOut)
{
    InSheet([&](KxProject& model, CProject* obj) {
        MakeOperations(model);
        // The chain runs A, D, B and so passes through part 1. Removing that part takes out its
        // middle link.
        ops[0]->SetChainOperation(ops[3], true);
        ops[3]->SetChainOperation(ops[1], true);
        ProjectChainEditor chains(model);
        chains.Read();
        ASSERT_EQ(chains.Chained().size(), 3u);

        ProjectGeneralEditor general(model, obj, false, false);
        general.Select(1);
        ui.answer(kButtonYes);
        ASSERT_TRUE(general.Remove());

        // The chain page read its lists before the removal and does not hear of it by itself. It
        // has to drop the missing serials before its lists are used again.
        chains.DropRemovedOperations();
        EXPECT_EQ(Names(chains.Chained()), (std::vector<std::string>{"A", "B"}));
        for (const Operation_Base* op : chains.Unchained())
            EXPECT_EQ(op->GetPart(), model.GetPart(0));
        chains.Apply();
        // The gap is closed on writing: A now leads straight to B.
        EXPECT_EQ(ops[0]->GetChainOperation(), ops[1]);
    });
}

TEST_F(ProjectChains, APartAddedAfterARemovalJoinsNoOldChain)
{
    // The removed part's operations free their addresses; the parts added
    // and copied next are likely to get them back.
    InSheet([&](KxProject& model, CProject* obj) {
        MakeOperations(model);
        // The chain runs A, D, E, B, with two links in the part about to be removed, so two places
        // are open for a wrong match.
        ops[0]->SetChainOperation(ops[3], true);
        ops[3]->SetChainOperation(ops[4], true);
        ops[4]->SetChainOperation(ops[1], true);
        ProjectChainEditor chains(model);
        chains.Read();
        ASSERT_EQ(chains.Chained().size(), 4u);

        ProjectGeneralEditor general(model, obj, false, false);
        general.Select(1);
        ui.answer(kButtonYes);
        ASSERT_TRUE(general.Remove());
        // Each round adds one part and copies one, giving six new parts whose operations may land
        // at the old addresses. Add selects its new part, so part 0 has to be selected again
        // before Copy.
        for (int i = 0; i < 3; ++i) {
            general.Add();
            general.Select(0);
            ASSERT_TRUE(general.Copy());
        }
        // Part 0 is the only one left from before the removal, so the operations of the parts from
        // index 1 on are exactly the new ones.
        std::vector<Operation_Base*> added;
        for (int p = 1; p < model.GetPartCount(); ++p)
            for (int i = 0; i < model.GetPart(p)->GetNumberOfOperations(); ++i)
                added.push_back(model.GetPart(p)->GetOperation(i));

        chains.DropRemovedOperations();
        // The new operations have serials of their own, so none is taken for D or E even at the
        // same address.
        EXPECT_EQ(Names(chains.Chained()), (std::vector<std::string>{"A", "B"}));
        const std::vector<Operation_Base*> unchained = chains.Unchained();
        for (const Operation_Base* op : added)
            EXPECT_EQ(std::count(unchained.begin(), unchained.end(), op), 0) << "not read by the page";
        chains.Apply();
        EXPECT_EQ(ops[0]->GetChainOperation(), ops[1]);
        for (Operation_Base* op : added) {
            EXPECT_EQ(op->GetChainOperation(), nullptr);
            // An operation outside any chain has no chain start, so null here shows that no other
            // operation leads to a new one either.
            EXPECT_EQ(model.GetChainStart(op), nullptr);
        }
    });
}

} // namespace
