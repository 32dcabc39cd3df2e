/*
 * Mirrors the project, its parts and their operations as three levels of tree items and carries
 * out the tree's commands on them. A command enters at the project item, which handles it when its
 * own node is selected or offers it to its parts, and they to their operations; for most commands
 * the first item to return true ends the search. Place builds the items and has to come first.
 * Adding, copying and moving change the model and not the items, so MirrorsModel tells when the
 * tree needs building again, while Remove deletes the matching item as well. Questions, menus and
 * sheets go through the host.
 */
#include "model/TreeItem.h"

#include "common/FileBase.h"
#include "common/Texts.h"
#include "geometry/File_Geometry.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/Drawing.h"
#include "model/KxProject.h"
#include "model/MachinedSpacing.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// Text numbers for LoadStr. The two questions are format strings: one takes the part's name, the
// other the operation's name and then the part's.
constexpr unsigned kIdAskRemovePart = 546;
constexpr unsigned kIdAskRemoveOperation = 547;
constexpr unsigned kIdBitmap = 550;
constexpr unsigned kIdGeometry = 574;
constexpr unsigned kIdMachine = 581;
constexpr unsigned kIdRotation = 584;
constexpr unsigned kIdCutter = 595;
constexpr unsigned kIdPrecision = 622;
constexpr unsigned kIdNoGeometry = 771;
constexpr unsigned kIdNo2DGeometry = 1580;
constexpr unsigned kIdNoBitmap = 1593;

// Status-bar widths are a fixed 6 pixels per character.
void SetInfo(TreeItemInfo& info, int index, const std::string& text)
{
    info.texts[index] = text;
    // The size counts bytes: a text of 20 bytes gets 120 pixels.
    info.widths[index] = static_cast<int>(text.size()) * 6;
}

std::string Labelled(unsigned label, const std::string& value)
{
    return FormatText("%s: %s", {LoadStr(label), value});
}

bool IsBitmapWithPicture(const Operation_Base& operation)
{
    // The kind is tested first because the cast is valid for bitmap operations alone.
    return operation.GetKind() == OperationKind_Bitmap &&
           static_cast<const OperationBitmap&>(operation).IsBitmapLoaded();
}


} // namespace

// ------------------------------------------------------------ operation

TreeItem_Operation::TreeItem_Operation(Operation_Base* operation, KxProject* project, ITreeItemHost* host)
    : operation(operation), host(host), project(project)
{
}

// Reaches the part through the operation, so it must not be called after Remove has succeeded and
// cleared the pointer.
Part& TreeItem_Operation::OwnPart() const
{
    return *operation->GetPart();
}

// Looked up on each call rather than stored, since moving and deleting operations change the
// position.
int TreeItem_Operation::Index() const
{
    return OwnPart().IndexOfOperation(operation);
}

// An operation without a drawing in this view counts as hidden.
bool TreeItem_Operation::IsVisibleInView(int view) const
{
    const Drawing_Operation_Base* drawing = OwnPart().GetOperationDrawing(operation, view);
    return drawing && drawing->IsVisible();
}

void TreeItem_Operation::Place(ITreeControl& tree, TreeNode parent)
{
    node = tree.InsertNode(parent, operation->GetName());
    if (operation->IsSelectWhenPlaced()) {
        tree.SelectNode(node);
        // The request is used up here; otherwise the next build of the tree would move the
        // selection again.
        operation->SetSelectWhenPlaced(false);
    }
}

// Toggles the operation's drawing in the given view. Operations of a part that is not active are
// left alone, as UpdateState shows them as hidden anyway.
void TreeItem_Operation::Activate(ITreeControl& tree, int view)
{
    if (!IsSelected(tree) || project->GetActivePart() != &OwnPart())
        return;
    if (Drawing_Operation_Base* drawing = OwnPart().GetOperationDrawing(operation, view))
        drawing->SetVisible(!drawing->IsVisible());
}

void TreeItem_Operation::UpdateState(ITreeControl& tree, int view)
{
    // The picture shows an operation as visible when its part is active and its drawing is
    // switched on in this view.
    const bool shown = project->GetActivePart() == &OwnPart() && IsVisibleInView(view);
    int image = shown ? kImageOperation3D : kImageOperation3DHidden;
    if (operation->GetKind() == OperationKind_2D)
        image = shown ? kImageOperation2D : kImageOperation2DHidden;
    else if (operation->GetKind() == OperationKind_Bitmap)
        image = shown ? kImageOperationBitmap : kImageOperationBitmapHidden;
    tree.SetNodeImage(node, image);
    // While EditInDialog has the sheet open, busy hides whether the operation is valid.
    int state = kStateBusy;
    if (!busy) {
        if (operation->IsValid())
            state = shown ? kStateValidShown : kStateValidHidden;
        else
            state = shown ? kStateInvalidShown : kStateInvalidHidden;
    }
    tree.SetNodeStateImage(node, state);
}

bool TreeItem_Operation::Remove(ITreeControl& tree)
{
    // A part keeps at least one operation, so the last one cannot be removed.
    if (!IsSelected(tree) || OwnPart().GetNumberOfOperations() < 2)
        return false;
    const std::string question =
        FormatText(LoadStr(kIdAskRemoveOperation), {operation->GetName(), OwnPart().GetName()});
    if (!host->AskYesNo(question))
        return false;
    OwnPart().DeleteOperation(Index(), true);
    // The item stays behind without an operation. TreeItem_Part::Remove deletes it as soon as this
    // returns true.
    operation = nullptr;
    return true;
}

bool TreeItem_Operation::ShowContextMenu(ITreeControl& tree, int view)
{
    if (!IsSelected(tree))
        return false;
    const int index = Index();
    const int count = OwnPart().GetNumberOfOperations();
    const bool activePart = project->GetActivePart() == &OwnPart();
    // The conditions beside the move and remove commands match what MoveItem and Remove accept:
    // the first of three operations can go down but not up, and a single one cannot be removed.
    TreeMenu menu{kTreeMenuOperation,
                  {{kTreeCommandParameters},
                   {kTreeCommandBitmapSettings, IsBitmapWithPicture(*operation)},
                   {},
                   {kTreeCommandCopy},
                   {kTreeCommandMoveUp, index > 0},
                   {kTreeCommandMoveDown, index < count - 1},
                   {kTreeCommandRemove, count >= 2},
                   {},
                   {kTreeCommandActivate, activePart, IsVisibleInView(view)},
                   {kTreeCommandAllVisible},
                   {kTreeCommandOthersInvisible},
                   {},
                   {kTreeCommandRename}}};
    host->ShowContextMenu(menu);
    return true;
}

bool TreeItem_Operation::EditInDialog(ITreeControl& tree, int mode, int view)
{
    if (!IsSelected(tree))
        return false;
    // Set before the host updates the tree, so that the item shows as busy while the sheet is
    // open.
    busy = true;
    project->SetActivePart(&OwnPart());
    host->UpdateTreeItemStates(view);
    // The bitmap settings are asked for when the mode has that bit and the operation really has a
    // picture loaded.
    const bool bitmapSettings = (mode & kTreeEditBitmapSettings) && IsBitmapWithPicture(*operation);
    const bool ok = host->EditOperationSheet(*operation, bitmapSettings);
    busy = false;
    // Runs whatever the sheet returned, but not for 3D operations.
    if (operation->GetKind() != OperationKind_3D)
        host->UpdateGeometryInformation();
    return ok;
}

bool TreeItem_Operation::CopyItem(ITreeControl& tree)
{
    if (!IsSelected(tree))
        return false;
    std::string name = operation->GetName();
    // Changes name in place, before the copy joins the part. The copy gets its tree item when the
    // tree is built next, and is selected then.
    OwnPart().MakeUniqueOperationName(name);
    Operation_Base* copy = AddOperationLike(OwnPart(), *operation);
    copy->SetName(name.c_str());
    copy->SetSelectWhenPlaced(true);
    return true;
}

bool TreeItem_Operation::MoveItem(ITreeControl& tree, int direction)
{
    if (!IsSelected(tree))
        return false;
    const int index = Index();
    // Direction 0 moves up and other values move down. At either end the target falls outside the
    // list and nothing happens.
    const int other = direction == 0 ? index - 1 : index + 1;
    if (other < 0 || other >= OwnPart().GetNumberOfOperations())
        return false;
    OwnPart().SwapOperations(index, other);
    return true;
}

bool TreeItem_Operation::RenameItem(ITreeControl& tree, const std::string& text)
{
    if (!IsSelected(tree))
        return false;
    // The operation itself decides whether the text is acceptable; the node's label is not touched
    // here.
    return operation->SetName(text);
}

// Fills slots 2 and 3: the cutter, then what matters for the kind of operation. A missing cutter
// leaves the label with an empty value.
void TreeItem_Operation::GetItemInfo(TreeItemInfo& info) const
{
    SetInfo(info, 2, Labelled(kIdCutter, operation->GetCutter() ? operation->GetCutter()->GetName() : ""));
    switch (operation->GetKind()) {
    case OperationKind_3D: {
        const auto& op3D = static_cast<const Operation&>(*operation);
        const Preferences* preferences = ThePreferences();
        // Lengths are shown in the user's unit and format; without preferences they stay unscaled
        // with two decimals.
        const double factor = preferences ? preferences->GetUnitFactor() : 1.0;
        const std::string format = preferences ? preferences->GetFormatString() : "%.2f";
        // What the calculation machines, as the sheet and the report say.
        const MachinedSpacing machined = MachinedSpacingOf(op3D);
        SetInfo(info, 3,
                FormatText("%s: %s/%s", {LoadStr(kIdPrecision), FormatText(format, {machined.distance * factor}),
                                         FormatText(format, {machined.stepsize * factor})}));
        break;
    }
    case OperationKind_Bitmap: {
        const auto& bitmap = static_cast<const OperationBitmap&>(*operation);
        SetInfo(info, 3, bitmap.IsBitmapLoaded() ? Labelled(kIdBitmap, bitmap.GetBitmapFileName())
                                                 : LoadStr(kIdNoBitmap));
        break;
    }
    default: {
        // Kinds other than 3D and bitmap are taken to be 2D, which the cast relies on.
        const auto& op2D = static_cast<const Operation2D&>(*operation);
        SetInfo(info, 3, op2D.HasGeometry() ? Labelled(kIdGeometry, op2D.GetGeometryFileName())
                                                 : LoadStr(kIdNo2DGeometry));
        break;
    }
    }
}

// ----------------------------------------------------------------- part

TreeItem_Part::TreeItem_Part(Part* part, KxProject* project, ITreeItemHost* host)
    : part(part), host(host), project(project)
{
}

TreeItem_Part::~TreeItem_Part()
{
    // The part item owns the items of its operations, not the operations themselves.
    for (TreeItem_Operation* child : children)
        delete child;
}

int TreeItem_Part::Index() const
{
    return project->IndexOfPart(part);
}

void TreeItem_Part::Place(ITreeControl& tree, TreeNode parent)
{
    node = tree.InsertNode(parent, part->GetName());
    // Children are appended in the order of the operations, which MirrorsModel compares by index.
    // Placing the same item twice would double them.
    for (int i = 0; i < part->GetNumberOfOperations(); ++i) {
        auto* child = new TreeItem_Operation(part->GetOperation(i), project, host);
        children.push_back(child);
        child->Place(tree, node);
    }
    // Comes after the children, so a part that asks for the selection gets it even if one of its
    // operations asked too.
    if (part->IsSelectWhenPlaced()) {
        tree.SelectNode(node);
        part->SetSelectWhenPlaced(false);
    }
}

void TreeItem_Part::Activate(ITreeControl& tree, int view)
{
    // A selected part becomes the active one. Otherwise the call goes to the operations, which
    // check for themselves whether they are selected.
    if (IsSelected(tree)) {
        project->SetActivePart(part);
        return;
    }
    for (TreeItem_Operation* child : children)
        child->Activate(tree, view);
}

void TreeItem_Part::UpdateOwnState(ITreeControl& tree)
{
    const bool active = project->GetActivePart() == part;
    tree.SetNodeImage(node, active ? kImageActivePart : kImagePart);
    int state = kStateBusy;
    // A red part says why it cannot be machined.
    std::string why;
    if (!busy) {
        if (part->IsValid()) {
            state = active ? kStateValidShown : kStateValidHidden;
        } else {
            state = active ? kStateInvalidShown : kStateInvalidHidden;
            why = part->GetValidationMessage(part->GetValidationResult());
        }
    }
    tree.SetNodeStateImage(node, state);
    // Set even when empty, which clears the reason shown earlier once the part is valid or busy.
    tree.SetNodeToolTip(node, why);
}

void TreeItem_Part::UpdateState(ITreeControl& tree, int view)
{
    UpdateOwnState(tree);
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        (*child)->UpdateState(tree, view);
}

bool TreeItem_Part::AddChild(ITreeControl& tree)
{
    // Adding below a part without naming a kind gives a 3D operation.
    return AddOperation(tree, OperationKind_3D);
}

// Adds an operation modelled on one in the host's default part. The switch finds how many of that
// kind it has and the last of them.
bool TreeItem_Part::AddOperation(ITreeControl& tree, int kind)
{
    if (!IsSelected(tree))
        return false;
    const Part* defaults = host->DefaultPart();
    if (!defaults)
        return false;
    const Operation_Base* model = nullptr;
    int count = 0;
    int filter = 0;
    switch (kind) {
    case OperationKind_2D:
        count = defaults->CountOperations2D();
        model = defaults->GetLastOperation2D();
        filter = 2;
        break;
    case OperationKind_Bitmap:
        count = defaults->CountOperationsBitmap();
        model = defaults->GetLastOperationBitmap();
        filter = 3;
        break;
    default:
        count = defaults->CountOperations3D();
        model = defaults->GetLastOperation3D();
        filter = 1;
        break;
    }
    // With two or more candidates the host chooses; with one, that one is taken without asking. If
    // no model results, nothing is added.
    if (count >= 2)
        model = host->ChooseDefaultOperation(filter);
    if (!model)
        return false;
    Operation_Base* added = AddOperationFromModel(*part, *model);
    added->SetSelectWhenPlaced(true);
    return true;
}

bool TreeItem_Part::Remove(ITreeControl& tree)
{
    // The last part of a project cannot be removed; the call then runs on to the operations and
    // ends in false.
    if (IsSelected(tree) && project->GetPartCount() > 1) {
        // Has to come before the removal, while the old first part is still in place. The warning
        // and OnFirstPartChanged follow once the list has changed, as in MoveItem.
        project->RememberFirstPart();
        if (!host->AskYesNo(FormatText(LoadStr(kIdAskRemovePart), {part->GetName()})))
            return false;
        project->RemovePart(Index());
        // The project item deletes this item after the true below, so nothing may use the part
        // through it any more.
        part = nullptr;
        host->WarnFirstPartBridgesChanged();
        project->OnFirstPartChanged();
        return true;
    }
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if ((*child)->Remove(tree)) {
            // The operation is gone: so goes its item.
            delete *child;
            // The base of a reverse iterator lies one place behind its element, so the base of the
            // next one is the element itself: for the last of three children that is index 2.
            // Erasing invalidates the iterator, hence the return straight after.
            children.erase(std::next(child).base());
            return true;
        }
    }
    return false;
}

bool TreeItem_Part::ShowContextMenu(ITreeControl& tree, int view)
{
    // When the part is not selected, the menu comes from whichever of its operations is.
    if (!IsSelected(tree)) {
        for (TreeItem_Operation* child : children)
            if (child->ShowContextMenu(tree, view))
                return true;
        return false;
    }
    const int index = Index();
    const int count = project->GetPartCount();
    const bool active = project->GetActivePart() == part;
    // Activate is offered while the part is not active yet, and the move and remove conditions
    // follow the part's place among the project's parts.
    TreeMenu menu{kTreeMenuPart,
                  {{kTreeCommandParameters},
                   {kTreeCommandAdd},
                   {kTreeCommandAdd2DOperation},
                   {kTreeCommandAddBitmapOperation},
                   {},
                   {kTreeCommandCopy},
                   {kTreeCommandMoveUp, index > 0},
                   {kTreeCommandMoveDown, index < count - 1},
                   {kTreeCommandRemove, count >= 2},
                   {},
                   {kTreeCommandActivate, !active, active},
                   {},
                   {kTreeCommandRename}}};
    host->ShowContextMenu(menu);
    return true;
}

bool TreeItem_Part::EditInDialog(ITreeControl& tree, int mode, int view)
{
    if (!IsSelected(tree)) {
        for (TreeItem_Operation* child : children)
            if (child->EditInDialog(tree, mode, view))
                return true;
        return false;
    }
    // The busy mark and the new active part have to be set before the host updates the tree, or
    // the open sheet would not show in it.
    busy = true;
    project->SetActivePart(part);
    host->UpdateTreeItemStates(view);
    const bool ok = host->EditPartSheet(*part);
    busy = false;
    return ok;
}

bool TreeItem_Part::CopyItem(ITreeControl& tree)
{
    if (!IsSelected(tree)) {
        for (TreeItem_Operation* child : children)
            if (child->CopyItem(tree))
                return true;
        return false;
    }
    const Operation_Base* last = part->GetLastOperation();
    // AddPart needs a machine and a cutter to start with; they come from this part and its last
    // operation, with a null cutter if it has none.
    const int index = project->AddPart(part->GetMachine(), last ? last->GetCutter() : nullptr);
    Part* copy = project->GetPart(index);
    copy->CopyFrom(*part, true);
    std::string name = part->GetName();
    project->MakeUniquePartName(name);
    // The name is set after CopyFrom, so the unique one is what remains.
    copy->SetName(name.c_str());
    copy->UpdateBoundingBox(true, true);
    copy->SetSelectWhenPlaced(true);
    copy->UpdateSupportBlock(true);
    return true;
}

bool TreeItem_Part::MoveItem(ITreeControl& tree, int direction)
{
    if (!IsSelected(tree)) {
        for (TreeItem_Operation* child : children)
            if (child->MoveItem(tree, direction))
                return true;
        return false;
    }
    project->RememberFirstPart();
    const int index = Index();
    bool moved = false;
    // Unlike for operations, a direction other than 0 or 1 moves nothing here.
    if (direction == 0 && index > 0)
        moved = project->MovePart(index, index - 1);
    else if (direction == 1 && index < project->GetPartCount() - 1)
        moved = project->MovePart(index, index + 1);
    // Both calls run even when the part was already at the end and did not move.
    host->WarnFirstPartBridgesChanged();
    project->OnFirstPartChanged();
    return moved;
}

bool TreeItem_Part::RenameItem(ITreeControl& tree, const std::string& text)
{
    if (IsSelected(tree))
        return part->SetName(text);
    for (TreeItem_Operation* child : children)
        if (child->RenameItem(tree, text))
            return true;
    return false;
}

// Shows the drawings of the active part's operations in one view, or hides those of the operations
// other than the selected one. True means that this was the active part, not that a drawing
// changed.
bool TreeItem_Part::SetAllOperationsVisible(ITreeControl& tree, int view, bool show)
{
    if (project->GetActivePart() != part)
        return false;
    for (TreeItem_Operation* child : children) {
        Drawing_Operation_Base* drawing = part->GetOperationDrawing(child->GetOperation(), view);
        if (!drawing)
            continue;
        if (show)
            drawing->SetVisible(true);
        else if (tree.GetCaretNode() != child->GetNode())
            drawing->SetVisible(false);
    }
    return true;
}

bool TreeItem_Part::GetItemInfo(ITreeControl& tree, TreeItemInfo& info) const
{
    if (IsSelected(tree)) {
        SetInfo(info, 2, Labelled(kIdMachine, part->GetMachine() ? part->GetMachine()->GetName() : ""));
        SetInfo(info, 3, Labelled(kIdRotation, FormatText("%.2f/%.2f/%.2f", {part->GetRotationX(),
                                                                             part->GetRotationY(),
                                                                             part->GetRotationZ()})));
        return true;
    }
    for (const TreeItem_Operation* child : children) {
        // A node of 0 does not count as a match, so a child without a node cannot answer for the
        // caret.
        if (tree.GetCaretNode() == child->GetNode() && child->GetNode() != 0) {
            child->GetItemInfo(info);
            return true;
        }
    }
    return false;
}

// -------------------------------------------------------------- project

TreeItem_KxProject::TreeItem_KxProject(KxProject* project, ITreeItemHost* host) : project(project), host(host) {}

TreeItem_KxProject::~TreeItem_KxProject()
{
    for (TreeItem_Part* child : children)
        delete child;
}

void TreeItem_KxProject::Place(ITreeControl& tree, TreeNode parent)
{
    // A project without a path gets an empty title; otherwise the file name without its extension
    // is shown.
    const std::string title = project->GetPath().empty() ? std::string()
                                                         : FileBase(project->GetPath()).GetTitleWithoutExtension();
    node = tree.InsertNode(parent, title);
    // Like the part's Place, this appends, so it expects an item without children. The order must
    // stay that of the project's parts.
    for (int i = 0; i < project->GetPartCount(); ++i) {
        auto* child = new TreeItem_Part(project->GetPart(i), project, host);
        children.push_back(child);
        child->Place(tree, node);
    }
}

void TreeItem_KxProject::Activate(ITreeControl& tree, int view)
{
    // Selecting the project itself activates nothing.
    if (IsSelected(tree))
        return;
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        (*child)->Activate(tree, view);
}

void TreeItem_KxProject::UpdateState(ITreeControl& tree, int view)
{
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        (*child)->UpdateState(tree, view);
    tree.SetNodeImage(node, kImageProject);
    tree.SetNodeStateImage(node, project->IsValid() ? kStateNone : kStateProjectInvalid);
}

// On the project node this adds a part; on a part it adds a 3D operation through the part's
// AddChild.
bool TreeItem_KxProject::AddChild(ITreeControl& tree)
{
    if (!IsSelected(tree)) {
        for (TreeItem_Part* child : children)
            if (child->AddChild(tree))
                return true;
        return false;
    }
    const Part* defaults = host->DefaultPart();
    // The new part borrows its machine and cutter from the last existing one, so a project without
    // parts is refused.
    if (!defaults || project->GetPartCount() == 0)
        return false;
    std::string name = defaults->GetName();
    project->MakeUniquePartName(name);
    const Part* last = project->GetPart(project->GetPartCount() - 1);
    const Operation_Base* lastOperation = last->GetLastOperation();
    const int index = project->AddPart(last->GetMachine(), lastOperation ? lastOperation->GetCutter() : nullptr);
    Part* part = project->GetPart(index);
    // The contents come from the default part, not from the last part, which supplied the machine
    // and cutter for AddPart alone.
    part->CopyFrom(*defaults, true);
    part->SetName(name.c_str());
    part->UpdateBoundingBox(true, true);
    part->SetSelectWhenPlaced(true);
    return true;
}

bool TreeItem_KxProject::Remove(ITreeControl& tree)
{
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        // Tells a removed part from a removed operation: in both cases the part item returns true,
        // but its own item may go only in the first. Read before Remove runs, as the caret may
        // have moved afterwards.
        const bool own = (*child)->GetNode() == tree.GetCaretNode();
        if ((*child)->Remove(tree)) {
            if (own) {
                // The part is gone: so goes its item.
                delete *child;
                // Points at the element itself, as in TreeItem_Part::Remove.
                children.erase(std::next(child).base());
            }
            return true;
        }
    }
    return false;
}

bool TreeItem_KxProject::ShowContextMenu(ITreeControl& tree, int view)
{
    if (IsSelected(tree)) {
        host->ShowContextMenu(TreeMenu{kTreeMenuProject, {{kTreeCommandParameters}, {kTreeCommandAdd}}});
        return true;
    }
    for (TreeItem_Part* child : children)
        if (child->ShowContextMenu(tree, view))
            return true;
    return false;
}

bool TreeItem_KxProject::EditInDialog(ITreeControl& tree, int mode, int view)
{
    if (IsSelected(tree))
        return host->EditProjectSheet();
    for (TreeItem_Part* child : children)
        if (child->EditInDialog(tree, mode, view))
            return true;
    return false;
}

// Takes effect when a part is selected; with the project or an operation selected no part accepts
// it and the result is false.
bool TreeItem_KxProject::Add2DOperation(ITreeControl& tree)
{
    for (TreeItem_Part* child : children)
        if (child->AddOperation(tree, OperationKind_2D))
            return true;
    return false;
}

// Follows the same rule as Add2DOperation: a part has to be selected.
bool TreeItem_KxProject::AddBitmapOperation(ITreeControl& tree)
{
    for (TreeItem_Part* child : children)
        if (child->AddOperation(tree, OperationKind_Bitmap))
            return true;
    return false;
}

bool TreeItem_KxProject::CopyItem(ITreeControl& tree)
{
    // The project node has no copy of its own, so with it selected the search finds nothing and
    // returns false.
    for (TreeItem_Part* child : children)
        if (child->CopyItem(tree))
            return true;
    return false;
}

bool TreeItem_KxProject::MoveItem(ITreeControl& tree, int direction)
{
    for (TreeItem_Part* child : children)
        if (child->MoveItem(tree, direction))
            return true;
    return false;
}

bool TreeItem_KxProject::RenameItem(ITreeControl& tree, const char* text)
{
    // An empty name would leave an item nobody can point at.
    if (!text || !*text || IsSelected(tree))
        return false;
    for (TreeItem_Part* child : children)
        if (child->RenameItem(tree, text))
            return true;
    return false;
}

// The first part to accept is the active one, wherever the selection is, except on the project
// node.
bool TreeItem_KxProject::SetAllOperationsVisible(ITreeControl& tree, int view, bool show)
{
    if (IsSelected(tree))
        return false;
    for (TreeItem_Part* child : children)
        if (child->SetAllOperationsVisible(tree, view, show))
            return true;
    return false;
}

// Compares pointers and order, so a part or operation added, replaced or moved is noticed; a new
// name is not.
bool TreeItem_KxProject::MirrorsModel() const
{
    if (static_cast<int>(children.size()) != project->GetPartCount())
        return false;
    for (int i = 0; i < project->GetPartCount(); ++i) {
        const Part* part = project->GetPart(i);
        const TreeItem_Part& item = *children[i];
        // The sizes are compared before the loop below, which keeps its index j inside the item's
        // children.
        if (item.GetPart() != part ||
            static_cast<int>(item.Children().size()) != part->GetNumberOfOperations())
            return false;
        for (int j = 0; j < part->GetNumberOfOperations(); ++j)
            if (item.Children()[j]->GetOperation() != part->GetOperation(j))
                return false;
    }
    return true;
}

bool TreeItem_KxProject::GetItemInfo(ITreeControl& tree, TreeItemInfo& info) const
{
    // Clears what an earlier selection left, since the items below fill only some of the slots.
    info = TreeItemInfo{};
    if (IsSelected(tree)) {
        const File_Geometry* file = project->GetGeometryFile();
        const Geometry* mesh = project->GetGeometry();
        // A file whose mesh has no facets is reported as no geometry.
        const bool loaded = file && mesh && mesh->GetNumberOfFacets() > 0;
        SetInfo(info, 3, loaded ? Labelled(kIdGeometry, file->GetFilePath()) : LoadStr(kIdNoGeometry));
        return true;
    }
    for (const TreeItem_Part* child : children)
        if (child->GetItemInfo(tree, info))
            return true;
    return false;
}

} // namespace kx
