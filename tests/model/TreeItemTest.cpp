// The project tree's item mirror against a fake tree control and host:
// placing and selection, images and state images, activation, removal with
// its questions, the context menus' states, moving, copying, renaming,
// visibility of all operations and the status-bar texts.
#include <gtest/gtest.h>

#include <map>

#include "ProjectFixture.h"
#include "model/Drawing.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/TreeItem.h"

namespace {

using namespace kx;

// Node handles are one-based positions in the nodes vector, which leaves 0 free to mean no node:
// it is the parent of the root and the caret when nothing is selected. Nodes are only ever
// appended, so a handle stays valid until the whole tree is replaced.
class FakeTree : public ITreeControl {
public:
    struct Node {
        TreeNode parent = 0;
        std::string text;
        // Starts at -1, a value no test expects, so an item whose image or state was never set
        // shows up as a mismatch.
        int image = -1;
        int state = -1;
        std::string tip;
    };
    TreeNode InsertNode(TreeNode parent, const std::string& text) override
    {
        nodes.push_back({parent, text, -1, -1, {}});
        // The size after the push is the new handle: the first node gets 1 and is stored at index
        // 0, hence the node - 1 in the other methods.
        return nodes.size();
    }
    void SelectNode(TreeNode node) override { caret = node; }
    TreeNode GetCaretNode() const override { return caret; }
    void SetNodeImage(TreeNode node, int image) override { nodes.at(node - 1).image = image; }
    void SetNodeStateImage(TreeNode node, int state) override { nodes.at(node - 1).state = state; }
    void SetNodeToolTip(TreeNode node, const std::string& text) override { nodes.at(node - 1).tip = text; }

    // Handle 0 or a handle from a larger, earlier tree makes vector::at throw instead of reading a
    // wrong node.
    const Node& at(TreeNode node) const { return nodes.at(node - 1); }
    // Gives the labels in insertion order. Since a part's operations are placed before the next
    // part, one flat list is enough to check the order of parts and operations together.
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (const Node& node : nodes)
            labels.push_back(node.text);
        return labels;
    }

    std::vector<Node> nodes;
    TreeNode caret = 0;
};

// Answers from preset fields and records each request, so a test sets the answer first, runs a
// command on the root item and then reads the lists and counters. It owns none of the objects it
// points to.
class FakeHost : public ITreeItemHost {
public:
    bool AskYesNo(const std::string& text) override
    {
        questions.push_back(text);
        return answerYes;
    }
    void WarnFirstPartBridgesChanged() override { ++warnings; }
    // Leads back into the mirror, so a command that asks the host for fresh states changes the
    // same fake tree the test inspects. Without a root or tree the call does nothing.
    void UpdateTreeItemStates(int view) override
    {
        if (root && tree)
            root->UpdateState(*tree, view);
    }
    void UpdateGeometryInformation() override { ++geometryUpdates; }
    void ShowContextMenu(const TreeMenu& shown) override { menus.push_back(shown); }
    const Part* DefaultPart() override { return defaults; }
    const Operation_Base* ChooseDefaultOperation(int filter) override
    {
        chooserFilters.push_back(filter);
        return chosen;
    }
    bool EditProjectSheet() override
    {
        sheets.push_back("project");
        return sheetOk;
    }
    bool EditPartSheet(Part& part) override
    {
        sheets.push_back("part " + part.GetName());
        // The snapshot is taken before the hook and before returning, because the busy state is
        // there only while the sheet is open.
        RecordStates();
        if (onSheet)
            onSheet();
        return sheetOk;
    }
    bool EditOperationSheet(Operation_Base& operation, bool bitmapSettings) override
    {
        sheets.push_back("operation " + operation.GetName() + (bitmapSettings ? " settings" : ""));
        RecordStates();
        return sheetOk;
    }
    // Copies the state of each node in handle order, so the entry for a node is at its handle
    // minus 1. The tree pointer is not checked here: Replace must have set it before a part or
    // operation sheet is opened.
    void RecordStates()
    {
        // Keeps the snapshot to the latest sheet; older states would shift the indices.
        statesDuringSheet.clear();
        for (const FakeTree::Node& node : tree->nodes)
            statesDuringSheet.push_back(node.state);
    }

    TreeItem_KxProject* root = nullptr;
    FakeTree* tree = nullptr;
    // Points into the fixture's defaults project, so what a test changes there is what the mirror
    // gets from DefaultPart.
    const Part* defaults = nullptr;
    // Null plays the user cancelling the chooser.
    const Operation_Base* chosen = nullptr;
    bool answerYes = true;
    bool sheetOk = true;
    int warnings = 0;
    int geometryUpdates = 0;
    std::vector<std::string> questions;
    std::vector<TreeMenu> menus;
    std::vector<int> chooserFilters;
    std::vector<std::string> sheets;
    std::vector<int> statesDuringSheet;
    // Runs in the part sheet only, after the snapshot. A test that captures its own locals here
    // has to clear it before they go out of scope.
    std::function<void()> onSheet;
};

// A project "/data/job.kxj" of two parts: "P1" with operations "A" (3D) and
// "B" (2D), "P2" with one bitmap operation "C"; P1 is active.
class TreeItems : public kxtest::ProjectFixture {
protected:
    // Also called by hand from the table tests to start each row with a new project, so it has to
    // work when a root from an earlier call still exists; Replace deletes that one.
    void SetUp() override
    {
        ProjectFixture::SetUp();
        project = std::make_unique<KxProject>("/data/job.kxj", "P1", "A", &machine, &cutter, false, nullptr);
        Part* p1 = project->GetPart(0);
        p1->AddOperation2D(&cutter)->SetName("B");
        project->GetPart(project->AddPart(&machine, &cutter))->SetName("P2");
        Part* p2 = project->GetPart(1);
        // C is added before operation 0 is deleted, so P2 has an operation at each step and ends
        // with C at index 0.
        p2->AddOperationBitmap(&cutter)->SetName("C");
        p2->DeleteOperation(0, false);
        // Set explicitly because images, states, menus and activation all depend on which part is
        // active.
        project->SetActivePartIndex(0);
        // A separate project with a single part and a single operation serves as the template for
        // new items. Tests add operations to it when they need a choice.
        defaults = std::make_unique<KxProject>("", "Default", "Model", &machine, &cutter, false, nullptr);
        host.defaults = defaults->GetPart(0);
        Replace();
    }
    void TearDown() override
    {
        delete root;
        // Nulling the pointer makes a second TearDown harmless: the table tests call it for each
        // row, and the framework calls it once more at the end.
        root = nullptr;
    }
    // Places the project again in a fresh tree, as after every command.
    void Replace()
    {
        delete root;
        // Starts with the caret at 0 and no nodes, so a selection or handle taken before Replace
        // no longer counts. Tests select again afterwards.
        tree = FakeTree{};
        root = new TreeItem_KxProject(project.get(), &host);
        // The host is pointed at the new root and tree before anything is placed, so a call back
        // during Place or UpdateState reaches the current objects and not the deleted root.
        host.root = root;
        host.tree = &tree;
        // Place has to come first: it creates the nodes whose images and states UpdateState then
        // sets, here for view 0.
        root->Place(tree, 0);
        root->UpdateState(tree, 0);
    }
    // Returns the handle of the first node with this label, so labels must be unique for a test to
    // reach the right node. For a missing label it reports a failure but lets the test go on with
    // 0.
    TreeNode Node(const std::string& label) const
    {
        for (std::size_t i = 0; i < tree.nodes.size(); ++i)
            if (tree.nodes[i].text == label)
                return i + 1;
        ADD_FAILURE() << "no node " << label;
        return 0;
    }
    // Moves the caret directly; the mirror is not told and has to ask the tree for the caret when
    // a command runs.
    void Select(const std::string& label) { tree.caret = Node(label); }
    // Each operation has one drawing per view, with its own visibility. The indices are those of
    // the model, not tree handles, and must exist.
    Drawing_Operation_Base& DrawingOf(int partIndex, int operation, int view)
    {
        Part* p = project->GetPart(partIndex);
        return *p->GetOperationDrawing(p->GetOperation(operation), view);
    }

    std::unique_ptr<KxProject> defaults;
    FakeTree tree;
    FakeHost host;
    TreeItem_KxProject* root = nullptr;
};

TEST_F(TreeItems, PlacesProjectPartsAndOperationsInModelOrder)
{
    // The root label is the file name without folder and extension: "/data/job.kxj" gives "job".
    EXPECT_EQ(tree.Labels(), (std::vector<std::string>{"job", "P1", "A", "B", "P2", "C"}));
    EXPECT_EQ(tree.at(Node("P1")).parent, Node("job"));
    EXPECT_EQ(tree.at(Node("B")).parent, Node("P1"));
    EXPECT_EQ(tree.at(Node("C")).parent, Node("P2"));
    EXPECT_EQ(tree.caret, 0u) << "placing selects nothing unless an item asks for it";
}

TEST_F(TreeItems, TheMirrorKnowsWhenTheModelChangedElsewhere)
{
    EXPECT_TRUE(root->MirrorsModel());
    // Removed and added through the tree: the mirror follows its own removal.
    Select("B");
    // Remove takes the operation out of the model and its item out of the mirror in one step, so
    // both still agree without placing again.
    ASSERT_TRUE(root->Remove(tree));
    EXPECT_TRUE(root->MirrorsModel());
    Select("P1");
    ASSERT_TRUE(root->CopyItem(tree));
    EXPECT_FALSE(root->MirrorsModel()) << "a new part shows only when placed again";
    Replace();
    EXPECT_TRUE(root->MirrorsModel());
    // Changed behind the tree's back.
    project->GetPart(1)->AddOperation3D(&cutter);
    EXPECT_FALSE(root->MirrorsModel());
    Replace();
    // A move leaves the number of parts and operations the same, so comparing counts would not
    // notice it; the order has to be compared too.
    project->MovePart(0, 1);
    EXPECT_FALSE(root->MirrorsModel());
    Replace();
    // Index 2 is the part copied above, since P1 and P2 hold the first two places in either order.
    project->RemovePart(2);
    EXPECT_FALSE(root->MirrorsModel());
}

TEST_F(TreeItems, ImagesAndStatesFollowActivityVisibilityAndValidity)
{
    // Hide B in view 2 only.
    DrawingOf(0, 1, 2).SetVisible(false);
    // The view passed here decides whose visibility the images show, so B counts as hidden
    // although it is visible in the other views.
    root->UpdateState(tree, 2);
    // Picks one of four state numbers from validity and visibility. With 2, 1, 8, 7 a valid hidden
    // item gives 1 and an invalid shown one gives 8. Validity is read from the model, so the test
    // does not depend on the fixture's operations being valid.
    auto state = [&](bool valid, bool shown, int validShown, int validHidden, int invalidShown, int invalidHidden) {
        return valid ? (shown ? validShown : validHidden) : (shown ? invalidShown : invalidHidden);
    };
    const bool projectValid = project->IsValid();
    EXPECT_EQ(tree.at(Node("job")).image, 2);
    EXPECT_EQ(tree.at(Node("job")).state, projectValid ? 0 : 4);
    const bool p1Valid = project->GetPart(0)->IsValid();
    const bool p2Valid = project->GetPart(1)->IsValid();
    EXPECT_EQ(tree.at(Node("P1")).image, 6);
    // For a part, being active takes the place of being shown: P1 uses 2 or 8, and P2, which is
    // not active, uses 1 or 7.
    EXPECT_EQ(tree.at(Node("P1")).state, state(p1Valid, true, 2, 1, 8, 7));
    EXPECT_EQ(tree.at(Node("P2")).image, 4);
    EXPECT_EQ(tree.at(Node("P2")).state, state(p2Valid, false, 2, 1, 8, 7));
    struct Case {
        const char* label;
        int part, operation;
        bool shown;
        int image;
    };
    // C's own drawing is not hidden, yet it is expected as not shown, because its part is not
    // active.
    const Case cases[] = {
        {"A", 0, 0, true, 10},  // 3D of the active part, visible
        {"B", 0, 1, false, 17}, // 2D hidden in this view
        {"C", 1, 0, false, 18}, // bitmap of a part that is not active
    };
    for (const Case& c : cases) {
        const bool valid = project->GetPart(c.part)->GetOperation(c.operation)->IsValid();
        EXPECT_EQ(tree.at(Node(c.label)).image, c.image) << c.label;
        EXPECT_EQ(tree.at(Node(c.label)).state, state(valid, c.shown, 2, 1, 8, 7)) << c.label;
    }
    // The same operation in a view where it is visible.
    root->UpdateState(tree, 0);
    EXPECT_EQ(tree.at(Node("B")).image, 16);
}

// The red dot of a part that cannot be machined tells why; a green one
// tells nothing, nor does a part whose sheet is open.
TEST_F(TreeItems, ARedPartTellsWhyItCannotBeMachined)
{
    Part& p1 = *project->GetPart(0);
    // A copy by value, taken before any change, so that restore can put the original range back.
    const SegmentBox s = p1.GetSegment();
    // Ten more than the working area in X, so a segment from 0 to this value cannot fit.
    const double wide = machine.GetWorkingAreaXSize() + 10.0;
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"no name", [&] { p1.SetName(""); }},
        {"wider than the machine",
         [&] { p1.SetSegmentRange(1, 0.0, s.minY, s.minZ, wide, s.maxY, s.maxZ, s.minAngle, s.maxAngle); }},
    };
    // Undoes both changes whichever case ran, so no case inherits the fault of the one before.
    const auto restore = [&] {
        p1.SetName("P1");
        p1.SetSegmentRange(1, s.minX, s.minY, s.minZ, s.maxX, s.maxY, s.maxZ, s.minAngle, s.maxAngle);
    };
    int operation = -1;
    restore();
    p1.Validate(&operation);
    ASSERT_TRUE(p1.IsValid());
    root->UpdateState(tree, 0);
    EXPECT_EQ(tree.at(Node("P1")).tip, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // Validation is run again after each change, before IsValid, the result code and the tree
        // states are read.
        p1.Validate(&operation);
        ASSERT_FALSE(p1.IsValid());
        const int code = p1.GetValidationResult();
        root->UpdateState(tree, 0);
        EXPECT_EQ(tree.at(Node("P1")).state, kStateInvalidShown);
        EXPECT_FALSE(tree.at(Node("P1")).tip.empty());
        EXPECT_EQ(tree.at(Node("P1")).tip, p1.GetValidationMessage(code));
        // Busy while its sheet is open: the dot is no longer red.
        Select("P1");
        host.sheetOk = false;
        // A start value that is not empty tells a hook that never ran from a tool tip that was
        // really cleared.
        std::string tipDuringSheet = "unset";
        host.onSheet = [&] { tipDuringSheet = tree.at(Node("P1")).tip; };
        EXPECT_FALSE(root->EditInDialog(tree, 0, 0));
        // The hook refers to tipDuringSheet, which ends with this pass of the loop, so it must not
        // stay set.
        host.onSheet = nullptr;
        host.sheetOk = true;
        EXPECT_EQ(tipDuringSheet, "");
        restore();
        p1.Validate(&operation);
        ASSERT_TRUE(p1.IsValid());
        root->UpdateState(tree, 0);
        EXPECT_EQ(tree.at(Node("P1")).tip, "") << "green again";
    }
}

TEST_F(TreeItems, AnItemIsBusyWhileItsSheetIsOpen)
{
    Select("C");
    EXPECT_TRUE(root->EditInDialog(tree, 0, 1));
    EXPECT_EQ(host.sheets, (std::vector<std::string>{"operation C"}));
    // The sheet made P2 active and saw C busy.
    EXPECT_EQ(project->GetActivePartIndex(), 1);
    // C has handle 6 and the snapshot counts from 0, so its state is entry 5.
    EXPECT_EQ(host.statesDuringSheet.at(Node("C") - 1), 9);
    EXPECT_EQ(host.geometryUpdates, 1) << "a bitmap sheet refreshes the geometry information";
    root->UpdateState(tree, 1);
    EXPECT_NE(tree.at(Node("C")).state, 9);

    Select("P1");
    host.sheetOk = false;
    // Cancelling returns false, but opening the sheet has already made P1 active: the active index
    // goes from 1 back to 0.
    EXPECT_FALSE(root->EditInDialog(tree, 0, 0));
    EXPECT_EQ(host.statesDuringSheet.at(Node("P1") - 1), 9);
    EXPECT_EQ(project->GetActivePartIndex(), 0);

    Select("job");
    host.sheetOk = true;
    EXPECT_TRUE(root->EditInDialog(tree, 0, 0));
    EXPECT_EQ(host.sheets.back(), "project");
}

TEST_F(TreeItems, BitmapSettingsOnlyForABitmapWithItsPicture)
{
    Select("C");
    EXPECT_TRUE(root->EditInDialog(tree, kTreeEditBitmapSettings, 0));
    EXPECT_EQ(host.sheets.back(), "operation C") << "no picture loaded: the full sheet";
    Select("A");
    EXPECT_TRUE(root->EditInDialog(tree, kTreeEditBitmapSettings, 0));
    // The request for bitmap settings is no error on a 3D operation; the ordinary sheet opens,
    // without the " settings" suffix the fake would add.
    EXPECT_EQ(host.sheets.back(), "operation A");
}

TEST_F(TreeItems, ActivateActsOnlyOnTheSelectedItem)
{
    struct Case {
        const char* selected;
        int activePart;          // after
        bool aVisible, cVisible; // in view 3, after
    };
    const Case cases[] = {
        {"job", 0, true, true}, // the root does nothing
        {"A", 0, false, true},  // toggles A, its part is active
        {"C", 0, true, true},   // C's part is not active: nothing
        {"P2", 1, true, true},  // makes P2 active
    };
    for (const Case& c : cases) {
        // Each row starts from the same active part and visible drawings, since the row before may
        // have changed them.
        project->SetActivePartIndex(0);
        DrawingOf(0, 0, 3).SetVisible(true);
        DrawingOf(1, 0, 3).SetVisible(true);
        Select(c.selected);
        root->Activate(tree, 3);
        EXPECT_EQ(project->GetActivePartIndex(), c.activePart) << c.selected;
        EXPECT_EQ(DrawingOf(0, 0, 3).IsVisible(), c.aVisible) << c.selected;
        EXPECT_EQ(DrawingOf(1, 0, 3).IsVisible(), c.cVisible) << c.selected;
        EXPECT_TRUE(DrawingOf(0, 0, 0).IsVisible()) << "other views keep theirs";
    }
}

TEST_F(TreeItems, RemoveAsksAndRefusesTheLastPartOrOperation)
{
    // C is the only operation of P2: refused without a question.
    Select("C");
    EXPECT_FALSE(root->Remove(tree));
    EXPECT_TRUE(host.questions.empty());

    // No keeps the operation.
    Select("B");
    host.answerYes = false;
    EXPECT_FALSE(root->Remove(tree));
    // Asserted rather than expected because the next line reads the first entry.
    ASSERT_EQ(host.questions.size(), 1u);
    // The whole text is compared, including the space before the line break, which the question
    // for a part does not have.
    EXPECT_EQ(host.questions[0], "Do you really want to remove this operation \n'B' of part 'P1' ?");
    EXPECT_EQ(project->GetPart(0)->GetNumberOfOperations(), 2);

    host.answerYes = true;
    EXPECT_TRUE(root->Remove(tree));
    EXPECT_EQ(project->GetPart(0)->GetNumberOfOperations(), 1);
    // The mirror lost the item: its states still update safely.
    root->UpdateState(tree, 0);

    Select("P2");
    EXPECT_TRUE(root->Remove(tree));
    EXPECT_EQ(host.questions.back(), "Do you really want to remove this part\n'P2' ?");
    EXPECT_EQ(project->GetPartCount(), 1);
    // The count covers the test so far: removing P2 warned once, removing operation B not at all.
    EXPECT_EQ(host.warnings, 1);
    root->UpdateState(tree, 0);

    Replace();
    Select("P1");
    // Remembered so that the refusal can be shown to come without a new question.
    const std::size_t asked = host.questions.size();
    EXPECT_FALSE(root->Remove(tree)) << "the only part stays";
    EXPECT_EQ(host.questions.size(), asked);
}

std::vector<TreeMenuEntry> Entries(std::initializer_list<TreeMenuEntry> entries) { return entries; }

// In an entry the second value is whether it is enabled and the third whether it is checked. 32890
// is grey for the first item of its list and 32891 for the last; C is both, and as the only
// operation it has 33303 grey too. 33304 is checked for the active part and for a visible
// operation: C keeps its check but is grey because its part is not active.
TEST_F(TreeItems, ContextMenusGreyAndCheckByState)
{
    // Hidden in view 0, the view the menus are asked for below, so B's row expects 33304
    // unchecked.
    DrawingOf(0, 1, 0).SetVisible(false);
    struct Case {
        const char* selected;
        int kind;
        std::vector<TreeMenuEntry> entries;
    };
    const Case cases[] = {
        {"job", 0, Entries({{33301}, {33302}})},
        {"P1", 1,
         Entries({{33301}, {33302}, {33300}, {32306}, {0}, {57634}, {32890, false}, {32891}, {33303}, {0},
                  {33304, false, true}, {0}, {33305}})},
        {"P2", 1,
         Entries({{33301}, {33302}, {33300}, {32306}, {0}, {57634}, {32890}, {32891, false}, {33303}, {0},
                  {33304, true, false}, {0}, {33305}})},
        {"A", 2,
         Entries({{33301}, {32882, false}, {0}, {57634}, {32890, false}, {32891}, {33303}, {0},
                  {33304, true, true}, {32871}, {32872}, {0}, {33305}})},
        {"B", 2,
         Entries({{33301}, {32882, false}, {0}, {57634}, {32890}, {32891, false}, {33303}, {0},
                  {33304, true, false}, {32871}, {32872}, {0}, {33305}})},
        // The only operation of a part that is not active.
        {"C", 2,
         Entries({{33301}, {32882, false}, {0}, {57634}, {32890, false}, {32891, false}, {33303, false}, {0},
                  {33304, false, true}, {32871}, {32872}, {0}, {33305}})},
    };
    for (const Case& c : cases) {
        Select(c.selected);
        host.menus.clear();
        EXPECT_TRUE(root->ShowContextMenu(tree, 0));
        ASSERT_EQ(host.menus.size(), 1u) << c.selected;
        EXPECT_EQ(host.menus[0].kind, c.kind) << c.selected;
        EXPECT_EQ(host.menus[0].entries, c.entries) << c.selected;
    }
    // With nothing selected no item claims the menu, so the call returns false and the host is not
    // asked to show one.
    tree.caret = 0;
    host.menus.clear();
    EXPECT_FALSE(root->ShowContextMenu(tree, 0));
    EXPECT_TRUE(host.menus.empty());
}

// Direction 0 moves towards the front and 1 towards the end. An operation stays within its part: B
// does not pass into P2 nor C into P1. A part takes its operations along, so moving P2 to the
// front gives P2, C, P1, A, B.
TEST_F(TreeItems, MovesOnlyWithinTheList)
{
    struct Case {
        const char* selected;
        int direction;
        bool moved;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"P1", 0, false, {"job", "P1", "A", "B", "P2", "C"}},
        {"P2", 1, false, {"job", "P1", "A", "B", "P2", "C"}},
        {"B", 1, false, {"job", "P1", "A", "B", "P2", "C"}},
        {"A", 0, false, {"job", "P1", "A", "B", "P2", "C"}},
        {"C", 0, false, {"job", "P1", "A", "B", "P2", "C"}},
        {"A", 1, true, {"job", "P1", "B", "A", "P2", "C"}},
        {"P2", 0, true, {"job", "P2", "C", "P1", "A", "B"}},
        {"job", 0, false, {"job", "P1", "A", "B", "P2", "C"}},
    };
    for (const Case& c : cases) {
        // A new project for each row, since a successful move would change the starting order of
        // the next one.
        SetUp();
        Select(c.selected);
        EXPECT_EQ(root->MoveItem(tree, c.direction), c.moved) << c.selected << c.direction;
        // Labels are read after placing again, so they show the order in the model and not just in
        // the old tree.
        Replace();
        EXPECT_EQ(tree.Labels(), c.after) << c.selected << c.direction;
        TearDown();
    }
}

TEST_F(TreeItems, RenameTakesOnlyARealNameForAPartOrOperation)
{
    struct Case {
        const char* selected;
        const char* text;
        bool renamed;
    };
    // The root refuses any name; an operation refuses both a null pointer and an empty text.
    const Case cases[] = {
        {"job", "X", false}, {"A", nullptr, false}, {"A", "", false}, {"A", "Finish", true}, {"P2", "Lid", true},
    };
    for (const Case& c : cases) {
        SetUp();
        Select(c.selected);
        EXPECT_EQ(root->RenameItem(tree, c.text), c.renamed) << c.selected;
        Replace();
        EXPECT_EQ(tree.Labels()[0], "job");
        if (c.renamed)
            EXPECT_EQ(tree.at(Node(c.text)).text, c.text);
        else
            EXPECT_EQ(tree.Labels(), (std::vector<std::string>{"job", "P1", "A", "B", "P2", "C"}));
        TearDown();
    }
}

TEST_F(TreeItems, NewItemsAreNamedUniquelyAndSelectedWhenPlacedAgain)
{
    // Gives the template a name already used in the project, so the new part can keep it only by
    // breaking uniqueness.
    defaults->GetPart(0)->SetName("P1");
    Select("job");
    ASSERT_TRUE(root->AddChild(tree));
    // The new item has no node yet when AddChild returns. The wish to be selected is kept until
    // the next Place, which uses it up; that is why a further Replace leaves the caret at 0.
    Replace();
    ASSERT_EQ(project->GetPartCount(), 3);
    const std::string newPart = project->GetPart(2)->GetName();
    EXPECT_NE(newPart, "P1");
    EXPECT_EQ(tree.caret, Node(newPart));
    // Placed once more, nothing is selected again.
    Replace();
    EXPECT_EQ(tree.caret, 0u);

    // The default part has one 3D operation: no chooser.
    Select("P2");
    ASSERT_TRUE(root->AddChild(tree));
    EXPECT_TRUE(host.chooserFilters.empty());
    Replace();
    const Operation_Base* added = project->GetPart(1)->GetLastOperation();
    EXPECT_EQ(added->GetKind(), OperationKind_3D);
    EXPECT_EQ(tree.caret, Node(added->GetName()));
    EXPECT_EQ(tree.at(tree.caret).parent, Node("P2"));

    // With two 3D operations the user chooses; Cancel adds nothing.
    defaults->GetPart(0)->AddOperation3D(&cutter)->SetName("Second");
    Select("P2");
    host.chosen = nullptr;
    EXPECT_FALSE(root->AddChild(tree));
    // One entry means one question to the user; the earlier add, with a single 3D operation to
    // take, asked nothing.
    EXPECT_EQ(host.chooserFilters, std::vector<int>{1});
    host.chosen = defaults->GetPart(0)->GetLastOperation();
    EXPECT_TRUE(root->AddChild(tree));
    // The name of the chosen operation is kept as it is, since nothing in P2 is called "Second"
    // yet.
    EXPECT_EQ(project->GetPart(1)->GetLastOperation()->GetName(), "Second");

    // An operation item adds no children.
    Select("A");
    EXPECT_FALSE(root->AddChild(tree));
}

TEST_F(TreeItems, AddsTwoDAndBitmapOperationsToTheSelectedPart)
{
    // One template of each kind is enough: the chooser's answer stays null in this test, and both
    // additions still succeed.
    defaults->GetPart(0)->AddOperation2D(&cutter)->SetName("Outline");
    defaults->GetPart(0)->AddOperationBitmap(&cutter)->SetName("Relief");
    Select("P2");
    ASSERT_TRUE(root->Add2DOperation(tree));
    Select("P2");
    ASSERT_TRUE(root->AddBitmapOperation(tree));
    Replace();
    EXPECT_EQ(tree.Labels(), (std::vector<std::string>{"job", "P1", "A", "B", "P2", "C", "Outline", "Relief"}));
    Select("A");
    EXPECT_FALSE(root->Add2DOperation(tree)) << "only a selected part takes one";
}

TEST_F(TreeItems, CopyMakesAUniqueSelectedCopy)
{
    Select("A");
    ASSERT_TRUE(root->CopyItem(tree));
    Replace();
    const Part* p1 = project->GetPart(0);
    // The copy goes to the end of the part, after B, not next to A, so it is operation 2. The
    // assertion guards that index.
    ASSERT_EQ(p1->GetNumberOfOperations(), 3);
    EXPECT_NE(p1->GetOperation(2)->GetName(), "A");
    EXPECT_EQ(tree.caret, Node(p1->GetOperation(2)->GetName()));

    Select("P2");
    ASSERT_TRUE(root->CopyItem(tree));
    Replace();
    ASSERT_EQ(project->GetPartCount(), 3);
    const Part* copy = project->GetPart(2);
    EXPECT_NE(copy->GetName(), "P2");
    ASSERT_EQ(copy->GetNumberOfOperations(), 1);
    // The copied part brings its operation along with its kind, not a default 3D one.
    EXPECT_EQ(copy->GetOperation(0)->GetKind(), OperationKind_Bitmap);
    EXPECT_EQ(tree.caret, Node(copy->GetName()));

    Select("job");
    EXPECT_FALSE(root->CopyItem(tree));
}

TEST_F(TreeItems, AllOtherOperationsInvisibleKeepsTheSelectedOne)
{
    // With D there is an operation on each side of B, so hiding has to skip the selected one in
    // the middle. Placing again gives D its item in the mirror.
    project->GetPart(0)->AddOperation3D(&cutter)->SetName("D");
    Replace();
    Select("B");
    root->SetAllOperationsVisible(tree, 1, false);
    EXPECT_FALSE(DrawingOf(0, 0, 1).IsVisible());
    EXPECT_TRUE(DrawingOf(0, 1, 1).IsVisible());
    EXPECT_FALSE(DrawingOf(0, 2, 1).IsVisible());
    EXPECT_TRUE(DrawingOf(0, 0, 0).IsVisible()) << "only the given view";
    root->SetAllOperationsVisible(tree, 1, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(DrawingOf(0, i, 1).IsVisible());
    // With the root selected nothing changes.
    Select("job");
    // The root belongs to no part, so there is no list of operations to act on, and A stays
    // visible.
    root->SetAllOperationsVisible(tree, 1, false);
    EXPECT_TRUE(DrawingOf(0, 0, 1).IsVisible());
}

TEST_F(TreeItems, StatusTextsOfEachKindOfItem)
{
    // The odd last angle shows the format: each value gets two decimals, so 12.5 reads 12.50.
    project->GetPart(0)->SetRotation(90, 0, 12.5);
    struct Case {
        const char* selected;
        std::array<std::string, 4> texts;
    };
    const std::string machineName = machine.GetName();
    const std::string cutterName = cutter.GetName();
    const Case cases[] = {
        {"job", {"", "", "", "No 3D geometry loaded"}},
        {"P1", {"", "", "Machine: " + machineName, "Rotation: 90.00/0.00/12.50"}},
        {"B", {"", "", "Cutter: " + cutterName, "No 2D geometry loaded"}},
        {"C", {"", "", "Cutter: " + cutterName, "No Bitmap loaded"}},
    };
    for (const Case& c : cases) {
        Select(c.selected);
        TreeItemInfo info;
        // Text left over from an earlier item has to be overwritten even where the new item has
        // nothing to show, as the empty first text of each row checks.
        info.texts[0] = "stale";
        EXPECT_TRUE(root->GetItemInfo(tree, info));
        EXPECT_EQ(info.texts, c.texts) << c.selected;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(info.widths[i], static_cast<int>(c.texts[i].size()) * 6) << c.selected << i;
    }
    Select("A");
    TreeItemInfo info;
    ASSERT_TRUE(root->GetItemInfo(tree, info));
    // Searching backwards from position 0 can match at the very start only, so this tests the
    // prefix. The numbers after it are left open; just the slash between them is checked.
    EXPECT_EQ(info.texts[3].rfind("Precision: ", 0), 0u) << info.texts[3];
    EXPECT_NE(info.texts[3].find('/'), std::string::npos);
}

} // namespace
