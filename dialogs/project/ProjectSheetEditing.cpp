/*
 * Holds the editing state behind the project sheet: the part list with the geometry file, and the
 * chains of operations. The two editors treat the model differently. The general editor changes
 * the project at once, remembers the part and geometry name found at opening, and goes back to
 * that part on Apply and Cancel and to that name on Cancel. The chain editor copies the model's
 * links into lists of serial numbers in Read, works on those lists alone, and writes them back in
 * Apply. It looks serials up again for each query, as parts can go meanwhile.
 */
#include "dialogs/project/ProjectSheetEditing.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "geometry/File_Geometry.h"
#include "files/File_KxProject.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "model/SupportBlock.h"

namespace kx {

namespace {

constexpr unsigned kIdRemovePart = 546;
constexpr unsigned kIdWarning = 275;
constexpr unsigned kIdGeometryError = 281;
constexpr unsigned kIdShortChains = 163;
constexpr unsigned kIdDeleteChain = 164;
// What a project file writes for a project without geometry.
constexpr const char* kNoGeometry = "<none>";

} // namespace

// With two items left after a removal, index 1 stays 1 and shows the item that moved up, while
// index 2 is past the end and gives 1.
int SelectionAfterRemoval(int index, int count)
{
    if (count <= 0 || index < 0)
        return -1;
    return std::min(index, count - 1);
}

// ---------------------------------------------------------------------------
// ProjectGeneralEditor

ProjectGeneralEditor::ProjectGeneralEditor(KxProject& project, CProject* object, bool editingDefaults, bool inch)
    : flipNormals(project.GetFlipNormals()),
      skipBackfaces(project.GetSkipBackfaces()),
      project_(project),
      object_(object),
      editingDefaults_(editingDefaults),
      inch_(inch),
      openingPart_(project.GetPartCount() > 0 ? project.GetActivePart() : nullptr)
{
    // Apply warns when the first part, whose bridges others may share,
    // has changed since now.
    project_.RememberFirstPart();
    openingGeometry_ = GeometryFileName();
    shownGeometry_ = openingGeometry_;
    if (openingPart_)
        selected_ = project_.IndexOfPart(openingPart_);
}

std::string ProjectGeneralEditor::GeometryFileName() const
{
    if (const File_Geometry* file = project_.GetGeometryFile())
        return file->GetFilePath();
    const File_KxProject* projectFile = project_.GetProjectFile();
    if (!projectFile || projectFile->GetCadFileName() == kNoGeometry)
        return {};
    return projectFile->GetCadFileName();
}

const std::string& ProjectGeneralEditor::ShownGeometryFileName()
{
    const std::string current = GeometryFileName();
    if (current != openingGeometry_)
        shownGeometry_ = current;
    return shownGeometry_;
}

int ProjectGeneralEditor::PartCount() const
{
    return project_.GetPartCount();
}

Part* ProjectGeneralEditor::PartAt(int index) const
{
    return index >= 0 && index < project_.GetPartCount() ? project_.GetPart(index) : nullptr;
}

bool ProjectGeneralEditor::Click(int index)
{
    selected_ = index;
    // A first click on item 2 returns false and remembers 2; the next click on it returns true. A
    // click that gives -1 in between resets the memory, so the click after that only selects.
    if (index >= 0 && index == lastSelected_)
        return true;
    lastSelected_ = index;
    return false;
}

ProjectGeneralEditor::Controls ProjectGeneralEditor::ControlStates() const
{
    const int n = PartCount();
    const int s = selected_;
    Controls c{};
    c.list = c.browse = c.add = c.copy = !editingDefaults_;
    c.reload = !editingDefaults_ && project_.GetGeometryFile() != nullptr;
    // The last part stays: AppendCopyOf takes its machine from an existing part and would have
    // none to start from.
    c.remove = !editingDefaults_ && n > 1;
    c.up = n >= 2 && s > 0;
    c.down = n >= 2 && s < n - 1;
    return c;
}

void ProjectGeneralEditor::TakeValues()
{
    // FlipNormals takes no value and switches the state, so it may run only when the check box and
    // the project differ; an unconditional call would undo the setting every second time.
    if (flipNormals != project_.GetFlipNormals())
        project_.FlipNormals();
    project_.SetSkipBackfaces(skipBackfaces);
    // With nothing selected the first part becomes active; in a project without parts PartAt gives
    // null and nothing is set.
    if (Part* part = PartAt(selected_ >= 0 ? selected_ : 0))
        project_.SetActivePart(part);
}

bool ProjectGeneralEditor::MoveUp()
{
    if (selected_ <= 0 || selected_ >= PartCount())
        return false;
    project_.MovePart(selected_, selected_ - 1);
    --selected_;
    project_.SetSaved(false);
    return true;
}

bool ProjectGeneralEditor::MoveDown()
{
    if (selected_ < 0 || selected_ + 1 >= PartCount())
        return false;
    project_.MovePart(selected_, selected_ + 1);
    ++selected_;
    project_.SetSaved(false);
    return true;
}

// Asks, takes over the page's values, then removes the part and selects the one that took its
// place. openingPart_ is cleared when it names the removed part, so Apply and Cancel fall back to
// the first part instead of activating one that is gone.
bool ProjectGeneralEditor::Remove()
{
    Part* part = PartAt(selected_);
    if (!part)
        return false;
    const std::string text = FormatText(LoadStr(kIdRemovePart), {part->GetName()});
    if (ShowMessage(text, LoadStr(kIdWarning), kMsgYesNo | kMsgIconQuestion | kMsgDefaultButton2) != kButtonYes)
        return false;
    TakeValues();
    if (part == openingPart_)
        openingPart_ = nullptr;
    const int index = project_.IndexOfPart(part);
    project_.RemovePart(index);
    selected_ = SelectionAfterRemoval(index, PartCount());
    lastSelected_ = selected_;
    return true;
}

// Appends a part built on the last part's machine and cutter, then overwrites it with source. The
// project must hold at least one part, as the last one is read without a check. The name comes by
// value because it is made unique in place before it is set.
void ProjectGeneralEditor::AppendCopyOf(const Part& source, std::string name)
{
    const Part* last = project_.GetPart(project_.GetPartCount() - 1);
    const Operation_Base* lastOperation = last->GetLastOperation();
    const int index = project_.AddPart(last->GetMachine(), lastOperation ? lastOperation->GetCutter() : nullptr);
    Part* part = project_.GetPart(index);
    project_.SetActivePart(part);
    part->CopyFrom(source, true);
    project_.MakeUniquePartName(name);
    part->SetName(name);
    part->UpdateBoundingBox(true, true);
    selected_ = index;
    lastSelected_ = index;
}

void ProjectGeneralEditor::Add()
{
    TakeValues();
    const Part* defaults = GetDefaultPart(&TheDefaultProject);
    AppendCopyOf(*defaults, defaults->GetName());
}

bool ProjectGeneralEditor::Copy()
{
    const Part* source = PartAt(selected_);
    if (!source)
        return false;
    TakeValues();
    AppendCopyOf(*source, source->GetName());
    return true;
}

void ProjectGeneralEditor::Rename(Part* part, const std::string& name)
{
    // The pointer is looked up by address before it is used, since the part may have been removed
    // while its name was being edited.
    if (part && project_.IndexOfPart(part) >= 0)
        part->SetName(name);
}

// Saves each part's block type and record, takes the block out, runs load and sets the blocks
// again. Blocks are matched by part position, so load must leave the parts in their order.
template <class Load>
void ProjectGeneralEditor::KeepingSupportBlocks(Load load)
{
    std::vector<int> types;
    std::vector<SupportBlock> records;
    for (int i = 0; i < PartCount(); ++i) {
        Part* part = project_.GetPart(i);
        types.push_back(part->GetSupportBlockType());
        records.push_back(part->GetSupportBlock());
        part->RemoveSupportBlock();
    }
    load();
    // Both bounds count: load may leave fewer parts than were saved, or more, and the extra ones
    // have no saved block.
    for (int i = 0; i < PartCount() && i < static_cast<int>(types.size()); ++i) {
        Part* part = project_.GetPart(i);
        // A custom block can't be rebuilt from its type alone and needs the saved record; the
        // others are set anew by type, with null for the four values.
        if (types[i] == SupportBlock_Custom)
            part->SetSupportBlockFrom(SupportBlock_Custom, records[i], true);
        else
            part->SetSupportBlock(types[i], nullptr, nullptr, nullptr, nullptr, true);
    }
}

void ProjectGeneralEditor::Browse()
{
    TakeValues();
    KeepingSupportBlocks([this] {
        if (object_)
            object_->LoadGeometry(false, {});
    });
}

void ProjectGeneralEditor::Reload()
{
    const File_Geometry* file = project_.GetGeometryFile();
    if (!file)
        return;
    // A copy of the path, so that the load does not depend on a string held by the file object it
    // may replace.
    const std::string path = file->GetFilePath();
    KeepingSupportBlocks([&] {
        const int result = project_.LoadGeometry(path, false, nullptr, inch_);
        if (const unsigned id = KxProject::GetLoadResultMessageId(result))
            ShowMessage(LoadStr(id) + project_.GetLoadMessage(), LoadStr(kIdGeometryError), kMsgOk | kMsgIconWarning);
    });
    if (object_)
        object_->UpdateGeometryInfoDlg();
}

bool ProjectGeneralEditor::ValidatePage()
{
    if (!object_)
        return true;
    // The answer is kept instead of returned at once, so OnFirstPartChanged runs on either answer;
    // Validate is reached only when it was true.
    const bool warned = object_->WarnFirstPartBridgesChanged();
    project_.OnFirstPartChanged();
    return warned && object_->Validate();
}

void ProjectGeneralEditor::Apply()
{
    if (object_ && project_.IsGeometryLoaded() && project_.GetProjectFile()) {
        std::string path = GeometryFileName();
        if (!path.empty()) {
            const int located = project_.GetProjectFile()->LocateMissingFile(path, File_KxProject::kMissingGeometry);
            if (located == 15)
                object_->LoadGeometry(false, path);
            else if (located == 2)
                object_->ShowGeometryFileError(2, KxProject::FileNamedMessage(path));
        }
    }
    ActivateOpeningPart();
}

void ProjectGeneralEditor::Cancel()
{
    if (object_ && GeometryFileName() != openingGeometry_) {
        // If the load fails or leaves another name, the path alone is put back on the file object,
        // when there is one.
        if (!object_->LoadGeometry(false, openingGeometry_) || GeometryFileName() != openingGeometry_)
            if (File_Geometry* file = project_.GetGeometryFile())
                file->SetFilePath(openingGeometry_);
    }
    ActivateOpeningPart();
}

void ProjectGeneralEditor::ActivateOpeningPart()
{
    if (PartCount() == 0)
        return;
    project_.SetActivePart(openingPart_ ? openingPart_ : project_.GetPart(0));
}

// ---------------------------------------------------------------------------
// ProjectChainEditor

ProjectChainEditor::ProjectChainEditor(KxProject& project) : project_(project) {}

namespace {

// Every operation of the project: parts in order, operations in order.
std::vector<Operation_Base*> AllOperations(const KxProject& project)
{
    std::vector<Operation_Base*> all;
    for (int p = 0; p < project.GetPartCount(); ++p) {
        const Part* part = project.GetPart(p);
        for (int i = 0; i < part->GetNumberOfOperations(); ++i)
            all.push_back(part->GetOperation(i));
    }
    return all;
}

} // namespace

// Walks the operations in project order and follows each one's chain from its start. With A to D
// in the project and A linked to C, A gives the chain A, C; C is then skipped as taken, and B and
// D end up in unchained_ if GetChainStart finds no start for them.
void ProjectChainEditor::Read()
{
    chains_.clear();
    const std::vector<Operation_Base*> all = AllOperations(project_);
    std::unordered_set<const Operation_Base*> taken;
    for (Operation_Base* candidate : all) {
        Operation_Base* start = taken.count(candidate) ? nullptr : project_.GetChainStart(candidate);
        if (!start || taken.count(start))
            continue;
        auto chain = std::make_unique<Chain>();
        chain->number = nextNumber_++;
        // insert reports false for an operation already taken, which ends a loop and also stops
        // where two chains run together, so no operation gets into two lists.
        for (Operation_Base* op = start; op && taken.insert(op).second; op = op->GetChainOperation())
            chain->operations.push_back(op->GetSerial());
        chains_.push_back(std::move(chain));
    }
    unchained_.clear();
    for (const Operation_Base* op : all)
        if (!taken.count(op))
            unchained_.push_back(op->GetSerial());
    const std::vector<Chain*> combo = ComboChains();
    SelectChain(combo.empty() ? nullptr : combo.front());
    unchainedSelection_ = -1;
    chainControls_ = !chains_.empty();
}

std::vector<Operation_Base*> ProjectChainEditor::Resolve(const std::vector<std::uint64_t>& serials) const
{
    // Built anew on each call, because pointers kept between calls could outlive a removed part.
    // Serials without an operation are dropped, so the result can be shorter than the input, and
    // its indexes then differ from those of the stored list until DropRemovedOperations runs.
    std::unordered_map<std::uint64_t, Operation_Base*> present;
    for (Operation_Base* op : AllOperations(project_))
        present.emplace(op->GetSerial(), op);
    std::vector<Operation_Base*> resolved;
    for (const std::uint64_t serial : serials)
        if (const auto found = present.find(serial); found != present.end())
            resolved.push_back(found->second);
    return resolved;
}

std::string ProjectChainEditor::ChainText(const Chain& chain)
{
    return FormatText("Chain %d", {static_cast<int>(chain.number)});
}

std::string ProjectChainEditor::OperationText(const Operation_Base& operation)
{
    const Part* part = operation.GetPart();
    return FormatText("(%s) -> %s", {part ? part->GetName() : std::string(), operation.GetName()});
}

std::vector<ProjectChainEditor::Chain*> ProjectChainEditor::ComboChains() const
{
    std::vector<Chain*> combo;
    for (const auto& chain : chains_)
        combo.push_back(chain.get());
    // Compares text, not numbers: Chain 10 comes before Chain 2. Indexes in the combo can
    // therefore differ from those in chains_.
    std::stable_sort(combo.begin(), combo.end(),
                     [](const Chain* a, const Chain* b) { return ChainText(*a) < ChainText(*b); });
    return combo;
}

int ProjectChainEditor::ComboIndexOf(const Chain* chain) const
{
    const std::vector<Chain*> combo = ComboChains();
    const auto found = std::find(combo.begin(), combo.end(), chain);
    return found == combo.end() ? -1 : static_cast<int>(found - combo.begin());
}

void ProjectChainEditor::SelectChain(Chain* chain)
{
    selectedChain_ = chain;
    // The old index belongs to the previous chain's list and would point at an unrelated operation
    // in the new one.
    chainedSelection_ = -1;
}

std::vector<Operation_Base*> ProjectChainEditor::Chained() const
{
    return selectedChain_ ? OperationsOf(*selectedChain_) : std::vector<Operation_Base*>{};
}

bool ProjectChainEditor::NewChain()
{
    auto chain = std::make_unique<Chain>();
    chain->number = nextNumber_++;
    // Stays valid when chains_ grows, since the vector moves the owning pointers and not the
    // chains.
    Chain* made = chain.get();
    chains_.push_back(std::move(chain));
    SelectChain(made);
    chainControls_ = true;
    return true;
}

bool ProjectChainEditor::AddToChain()
{
    if (!selectedChain_ || unchainedSelection_ < 0 || unchainedSelection_ >= static_cast<int>(unchained_.size()))
        return false;
    selectedChain_->operations.push_back(unchained_[unchainedSelection_]);
    unchained_.erase(unchained_.begin() + unchainedSelection_);
    unchainedSelection_ = SelectionAfterRemoval(unchainedSelection_, static_cast<int>(unchained_.size()));
    return true;
}

bool ProjectChainEditor::RemoveFromChain()
{
    if (!selectedChain_ || chainedSelection_ < 0 ||
        chainedSelection_ >= static_cast<int>(selectedChain_->operations.size()))
        return false;
    std::vector<std::uint64_t>& ops = selectedChain_->operations;
    unchained_.push_back(ops[chainedSelection_]);
    ops.erase(ops.begin() + chainedSelection_);
    chainedSelection_ = SelectionAfterRemoval(chainedSelection_, static_cast<int>(ops.size()));
    return true;
}

void ProjectChainEditor::Swap(int a, int b)
{
    if (!selectedChain_ || a < 0 || b < 0)
        return;
    std::swap(selectedChain_->operations[a], selectedChain_->operations[b]);
}

bool ProjectChainEditor::MoveUp()
{
    const int n = static_cast<int>(Chained().size());
    const int s = chainedSelection_;
    if (s <= 0 || n <= 1 || s >= n)
        return false;
    Swap(s, s - 1);
    chainedSelection_ = s - 1;
    return true;
}

bool ProjectChainEditor::MoveDown()
{
    const int n = static_cast<int>(Chained().size());
    const int s = chainedSelection_;
    if (n <= 1 || s + 1 == n)
        return false;
    if (s >= 0 && s + 1 < n) {
        Swap(s, s + 1);
        chainedSelection_ = s + 1;
    }
    // With nothing selected nothing moves; the page still counts as changed.
    return true;
}

bool ProjectChainEditor::DeleteChain()
{
    if (!selectedChain_)
        return false;
    if (ShowMessage(LoadStr(kIdDeleteChain), {}, kMsgYesNo | kMsgIconQuestion) != kButtonYes)
        return false;
    // Taken before the erase, when the chain still has a place in the combo. Deleting Chain 2 of
    // 1, 2 and 3 gives index 1, and with two left that selects Chain 3.
    const int comboIndex = ComboIndexOf(selectedChain_);
    unchained_.insert(unchained_.end(), selectedChain_->operations.begin(), selectedChain_->operations.end());
    std::erase_if(chains_, [&](const std::unique_ptr<Chain>& chain) { return chain.get() == selectedChain_; });
    const std::vector<Chain*> combo = ComboChains();
    const int next = SelectionAfterRemoval(comboIndex, static_cast<int>(combo.size()));
    SelectChain(next >= 0 ? combo[next] : nullptr);
    if (chains_.empty())
        chainControls_ = false;
    return true;
}

void ProjectChainEditor::DropRemovedOperations()
{
    std::unordered_set<std::uint64_t> present;
    for (const Operation_Base* op : AllOperations(project_))
        present.insert(op->GetSerial());
    auto gone = [&](std::uint64_t serial) { return present.count(serial) == 0; };
    for (const auto& chain : chains_)
        std::erase_if(chain->operations, gone);
    std::erase_if(unchained_, gone);
    // Pulls a selection past the end back to the last item: index 3 with two left becomes 1, and
    // an empty list gives -1. A selection of -1 stays.
    chainedSelection_ = std::min(chainedSelection_, static_cast<int>(Chained().size()) - 1);
    unchainedSelection_ = std::min(unchainedSelection_, static_cast<int>(unchained_.size()) - 1);
}

void ProjectChainEditor::Apply()
{
    DropRemovedOperations();
    // All old links go first, chained in this editor or not; otherwise an operation taken out of a
    // chain would keep its link.
    for (Operation_Base* op : AllOperations(project_))
        op->RemoveFromChain();
    bool shortChain = false;
    for (const Chain* chain : ComboChains()) {
        const std::vector<Operation_Base*> ops = OperationsOf(*chain);
        if (ops.size() < 2) {
            shortChain = true;
            continue;
        }
        for (std::size_t i = 0; i + 1 < ops.size(); ++i)
            ops[i]->SetChainOperation(ops[i + 1], true);
    }
    if (shortChain)
        ShowMessage(LoadStr(kIdShortChains), {}, kMsgOk | kMsgIconInformation);
}

} // namespace kx
