#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The project as the main program's tree shows it: a mirror of items over
// the model (the project at the root, a node per part, a node per operation
// below its part). The tree control and everything with a window behind it
// (questions, sheets, choosers, the context menu) are reached through the two
// interfaces below, so the items run against a fake tree in tests. Every
// command goes to the root and down the mirror; the item whose node is the
// tree's caret node carries it out.
namespace kx {

class KxProject;
class Operation_Base;
class Part;

// A node of the tree control; 0 is no node.
using TreeNode = std::uint64_t;

// Image indexes of the tree's item image list.
enum TreeImage : int {
    kImageProject = 2,
    kImagePart = 4,
    kImageActivePart = 6,
    kImageOperation3DHidden = 8,
    kImageOperation3D = 10,
    kImageOperation2D = 16,
    kImageOperation2DHidden = 17,
    kImageOperationBitmapHidden = 18,
    kImageOperationBitmap = 20,
};
// Indexes of the state image list; kStateNone shows no state image.
enum TreeStateImage : int {
    kStateNone = 0,
    kStateValidHidden = 1,
    kStateValidShown = 2,
    kStateProjectInvalid = 4,
    kStateInvalidHidden = 7,
    kStateInvalidShown = 8,
    kStateBusy = 9,
};

// The few things the items ask of the tree control.
class ITreeControl {
public:
    virtual ~ITreeControl() = default;
    // A new node, the last child of parent (0: a top-level node).
    virtual TreeNode InsertNode(TreeNode parent, const std::string& text) = 0;
    virtual void SelectNode(TreeNode node) = 0;
    virtual TreeNode GetCaretNode() const = 0;
    // The icon, both normal and selected.
    virtual void SetNodeImage(TreeNode node, int image) = 0;
    virtual void SetNodeStateImage(TreeNode node, int state) = 0;
    // What the pointer resting on the node tells; empty: nothing.
    virtual void SetNodeToolTip(TreeNode node, const std::string& text) = 0;
};

// Commands of the items' context menus.
enum TreeCommand : int {
    kTreeCommandAdd2DOperation = 33300,
    kTreeCommandParameters = 33301,
    kTreeCommandAdd = 33302,
    kTreeCommandRemove = 33303,
    kTreeCommandActivate = 33304,
    kTreeCommandRename = 33305,
    kTreeCommandAddBitmapOperation = 32306,
    kTreeCommandCopy = 57634,
    kTreeCommandMoveUp = 32890,
    kTreeCommandMoveDown = 32891,
    kTreeCommandBitmapSettings = 32882,
    kTreeCommandAllVisible = 32871,
    kTreeCommandOthersInvisible = 32872,
};

// Submenus of the tree's context menu.
enum TreeMenuKind : int { kTreeMenuProject = 0, kTreeMenuPart = 1, kTreeMenuOperation = 2 };

// One entry of a context menu; command 0 is a separator.
struct TreeMenuEntry {
    int command = 0;
    bool enabled = true;
    bool checked = false;
    bool operator==(const TreeMenuEntry&) const = default;
};
struct TreeMenu {
    int kind = kTreeMenuProject;
    std::vector<TreeMenuEntry> entries;
};

// The status-bar texts of the selected item: four texts, each with its width
// (its length times 6); a text not set is empty with width 0.
struct TreeItemInfo {
    std::array<std::string, 4> texts;
    std::array<int, 4> widths{};
};

// Modes of TreeItem::EditInDialog.
inline constexpr int kTreeEditFlag = 1;
inline constexpr int kTreeEditBitmapSettings = 2;

// What the items need beyond the tree: the questions, warnings, sheets,
// choosers and menus of the automation object.
class ITreeItemHost {
public:
    virtual ~ITreeItemHost() = default;
    // A Yes/No question with the caption "Warning"; true on Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // Tells the user when the first part's support bridges went stale.
    virtual void WarnFirstPartBridgesChanged() = 0;
    virtual void UpdateTreeItemStates(int view) = 0;
    virtual void UpdateGeometryInformation() = 0;
    // Shows the menu at the cursor; its command goes to the tree's owner.
    virtual void ShowContextMenu(const TreeMenu& menu) = 0;
    // The part whose defaults new parts and operations copy.
    virtual const Part* DefaultPart() = 0;
    // Lets the user pick one of the default part's operations of a kind
    // (chooser filter 1 3D, 2 2D, 3 bitmap); null on Cancel.
    virtual const Operation_Base* ChooseDefaultOperation(int filter) = 0;
    // The sheets, run modally; true when they ended with OK.
    virtual bool EditProjectSheet() = 0;
    virtual bool EditPartSheet(Part& part) = 0;
    virtual bool EditOperationSheet(Operation_Base& operation, bool bitmapSettings) = 0;
};

class TreeItem {
public:
    TreeItem() = default;
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    virtual void Place(ITreeControl& tree, TreeNode parent) = 0;
    virtual void Activate(ITreeControl& tree, int view) = 0;
    virtual void UpdateState(ITreeControl& tree, int view) = 0;
    virtual bool AddChild(ITreeControl& tree) = 0;
    virtual bool Remove(ITreeControl& tree) = 0;
    virtual bool ShowContextMenu(ITreeControl& tree, int view) = 0;
    virtual bool EditInDialog(ITreeControl& tree, int mode, int view) = 0;

    TreeNode GetNode() const { return node; }
    bool IsBusy() const { return busy; }

protected:
    ~TreeItem() = default;
    bool IsSelected(const ITreeControl& tree) const { return node != 0 && tree.GetCaretNode() == node; }

    TreeNode node = 0;
    bool busy = false;
};

class TreeChildItem : public TreeItem {
protected:
    ~TreeChildItem() = default;
};

class TreeParentItem : public TreeItem {
protected:
    ~TreeParentItem() = default;
};

class TreeItem_Operation final : public TreeChildItem {
public:
    TreeItem_Operation(Operation_Base* operation, KxProject* project, ITreeItemHost* host);

    void Place(ITreeControl& tree, TreeNode parent) override;
    void Activate(ITreeControl& tree, int view) override;
    void UpdateState(ITreeControl& tree, int view) override;
    bool AddChild(ITreeControl&) override { return false; }
    bool Remove(ITreeControl& tree) override;
    bool ShowContextMenu(ITreeControl& tree, int view) override;
    bool EditInDialog(ITreeControl& tree, int mode, int view) override;

    Operation_Base* GetOperation() const { return operation; }
    // Copies the selected operation within its part.
    bool CopyItem(ITreeControl& tree);
    bool MoveItem(ITreeControl& tree, int direction);
    bool RenameItem(ITreeControl& tree, const std::string& text);
    // Whether its drawing in the view's scene is visible.
    bool IsVisibleInView(int view) const;
    void GetItemInfo(TreeItemInfo& info) const;

private:
    Part& OwnPart() const;
    int Index() const;

    Operation_Base* operation;
    ITreeItemHost* host;
    KxProject* project;
};

class TreeItem_Part final : public TreeChildItem {
public:
    TreeItem_Part(Part* part, KxProject* project, ITreeItemHost* host);
    ~TreeItem_Part();

    void Place(ITreeControl& tree, TreeNode parent) override;
    void Activate(ITreeControl& tree, int view) override;
    void UpdateState(ITreeControl& tree, int view) override;
    bool AddChild(ITreeControl& tree) override;
    bool Remove(ITreeControl& tree) override;
    bool ShowContextMenu(ITreeControl& tree, int view) override;
    bool EditInDialog(ITreeControl& tree, int mode, int view) override;

    // Adds an operation of a kind (OperationKind_*) after the default part's
    // operations of that kind when the part is selected.
    bool AddOperation(ITreeControl& tree, int kind);
    bool CopyItem(ITreeControl& tree);
    bool MoveItem(ITreeControl& tree, int direction);
    bool RenameItem(ITreeControl& tree, const std::string& text);
    bool SetAllOperationsVisible(ITreeControl& tree, int view, bool show);
    bool GetItemInfo(ITreeControl& tree, TreeItemInfo& info) const;

    Part* GetPart() const { return part; }
    const std::vector<TreeItem_Operation*>& Children() const { return children; }

private:
    void UpdateOwnState(ITreeControl& tree);
    int Index() const;

    Part* part;
    std::vector<TreeItem_Operation*> children;
    ITreeItemHost* host;
    KxProject* project;
};

class TreeItem_KxProject final : public TreeParentItem {
public:
    TreeItem_KxProject(KxProject* project, ITreeItemHost* host);
    ~TreeItem_KxProject();

    void Place(ITreeControl& tree, TreeNode parent) override;
    void Activate(ITreeControl& tree, int view) override;
    void UpdateState(ITreeControl& tree, int view) override;
    bool AddChild(ITreeControl& tree) override;
    bool Remove(ITreeControl& tree) override;
    bool ShowContextMenu(ITreeControl& tree, int view) override;
    bool EditInDialog(ITreeControl& tree, int mode, int view) override;

    bool Add2DOperation(ITreeControl& tree);
    bool AddBitmapOperation(ITreeControl& tree);
    bool CopyItem(ITreeControl& tree);
    // direction: 0 up, 1 down.
    bool MoveItem(ITreeControl& tree, int direction);
    // A null or empty text names nothing.
    bool RenameItem(ITreeControl& tree, const char* text);
    bool SetAllOperationsVisible(ITreeControl& tree, int view, bool show);
    bool GetItemInfo(ITreeControl& tree, TreeItemInfo& info) const;
    // Whether the items still stand for the model's parts and operations,
    // in order; a change made elsewhere leaves them stale until the tree
    // is placed again.
    bool MirrorsModel() const;

    const std::vector<TreeItem_Part*>& Children() const { return children; }

private:
    KxProject* project;
    ITreeItemHost* host;
    std::vector<TreeItem_Part*> children;
};

} // namespace kx
