#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the project sheet's pages edit, apart from any window so that it can
// be checked without a display: the General page's part list and geometry
// file, and the Chaining page's chains. The pages only show this state and
// hand the user's clicks to it.
namespace kx {

class CProject;
class KxProject;
class Operation_Base;
class Part;

// The item to select in a list after the item at index went out of it and
// count items are left: the same index, the new last item when the index is
// now past the end, none (-1) when the list is empty.
int SelectionAfterRemoval(int index, int count);

// The General page: the project's geometry file, the facet flags and the
// part list. The list shows the project's parts in order; each item stands
// for its own part, so two parts of one name are never mixed up.
class ProjectGeneralEditor {
public:
    // object is null while the default project is edited (editingDefaults).
    // inch: the display unit a reload reads the geometry file in.
    ProjectGeneralEditor(KxProject& project, CProject* object, bool editingDefaults, bool inch);

    KxProject& Project() const { return project_; }
    bool EditingDefaults() const { return editingDefaults_; }

    // The check boxes' values, exchanged with the controls.
    bool flipNormals;
    bool skipBackfaces;

    // The project's geometry file name: the file of the loaded mesh, else
    // the one the project file names; empty for none.
    std::string GeometryFileName() const;
    // The name shown on the page; follows the project's once it differs
    // from the name at opening.
    const std::string& ShownGeometryFileName();

    int PartCount() const;
    Part* PartAt(int index) const;
    int Selected() const { return selected_; }
    // A click that selected item index: true when it was selected already,
    // which starts renaming it.
    bool Click(int index);
    void Select(int index) { selected_ = index; }

    struct Controls {
        bool list, browse, reload, add, remove, copy, up, down;
    };
    Controls ControlStates() const;

    // Takes the check boxes and the selected part over into the project:
    // the selected part becomes active.
    void TakeValues();

    // Each returns whether the project changed. Remove asks first.
    bool MoveUp();
    bool MoveDown();
    bool Remove();
    // Add: a part with the default part's settings and operations. Copy: a
    // part with the selected part's. The new part is appended and selected.
    void Add();
    bool Copy();
    void Rename(Part* part, const std::string& name);

    // Browse: the file dialog, then the file chosen replaces the mesh.
    void Browse();
    // Reads the geometry file again; a failure is shown.
    void Reload();

    // The page's check: always passes for the default project.
    bool ValidatePage();
    // After the sheet's apply: a geometry file that moved is looked for, and
    // the part active at opening becomes active again.
    void Apply();
    // Cancel: the geometry file of the opening comes back.
    void Cancel();

private:
    // Loads the mesh through load with every part's support block taken out
    // and set again afterwards (custom bridges as they were).
    template <class Load>
    void KeepingSupportBlocks(Load load);
    void ActivateOpeningPart();
    // A new part appended with the settings and operations of source, named
    // after it and unique, then selected.
    void AppendCopyOf(const Part& source, std::string name);

    KxProject& project_;
    CProject* object_;
    bool editingDefaults_;
    bool inch_;
    // Forgotten when it is removed: a later part may take its address.
    Part* openingPart_;
    std::string openingGeometry_;
    std::string shownGeometry_;
    int selected_ = -1;
    int lastSelected_ = -1;
};

// The Chaining page: the chains being edited, the operations in none, and
// what the user has selected. The model is written only by Apply.
class ProjectChainEditor {
public:
    // Operations are held by their serial numbers: a part removed on the
    // General page frees its operations' addresses, which a part added or
    // copied next may take.
    struct Chain {
        unsigned number = 0;
        std::vector<std::uint64_t> operations;
    };

    explicit ProjectChainEditor(KxProject& project);

    // Reads the chains from the model's links, numbered by their earliest
    // operation (parts in order, operations in order). A loop, which only a
    // damaged file can hold, ends at the first operation met again.
    void Read();

    // "Chain %d".
    static std::string ChainText(const Chain& chain);
    // "(part) -> operation".
    static std::string OperationText(const Operation_Base& operation);

    // The chains in the combo's order: by their text.
    std::vector<Chain*> ComboChains() const;
    int ComboIndexOf(const Chain* chain) const;
    Chain* SelectedChain() const { return selectedChain_; }
    void SelectChain(Chain* chain);
    std::vector<Operation_Base*> Unchained() const { return Resolve(unchained_); }
    // The selected chain's operations; empty without one.
    std::vector<Operation_Base*> Chained() const;
    std::vector<Operation_Base*> OperationsOf(const Chain& chain) const { return Resolve(chain.operations); }
    int ChainedSelection() const { return chainedSelection_; }
    int UnchainedSelection() const { return unchainedSelection_; }
    void SelectChained(int index) { chainedSelection_ = index; }
    void SelectUnchained(int index) { unchainedSelection_ = index; }
    // Whether the combo, Delete chain, ">>", "<<", Up and Down are usable.
    bool ChainControlsEnabled() const { return chainControls_; }

    // Each returns whether the page counts as changed.
    bool NewChain();
    bool AddToChain();
    bool RemoveFromChain();
    bool MoveUp();
    bool MoveDown();
    // Asks first.
    bool DeleteChain();

    // Takes out the operations the project no longer holds (their part was
    // removed on the General page).
    void DropRemovedOperations();
    // Unchains every operation, then links the chains of two or more
    // operations; the others are told about once.
    void Apply();

private:
    void Swap(int a, int b);
    // The operations the project still holds, in the order of serials.
    std::vector<Operation_Base*> Resolve(const std::vector<std::uint64_t>& serials) const;

    KxProject& project_;
    std::vector<std::unique_ptr<Chain>> chains_;
    std::vector<std::uint64_t> unchained_;
    unsigned nextNumber_ = 1;
    Chain* selectedChain_ = nullptr;
    int chainedSelection_ = -1;
    int unchainedSelection_ = -1;
    bool chainControls_ = false;
};

} // namespace kx
