// The project tree of the main program, filled and answered by the kernel,
// and the methods that open the sheets of the project, a part or an
// operation.
#include <algorithm>
#include <cstring>
#include <map>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include "common/MessageTarget.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/TreeItem.h"

namespace kx {

namespace {

constexpr unsigned kIdWarningCaption = 275;

// The menu texts by submenu and command.
unsigned MenuTextId(int kind, int command)
{
    // The texts that differ by submenu, so the same command has several ids:
    // kTreeCommandParameters reads 31743 for the project, 31745 for a part and 31755 for an
    // operation. A command added to a submenu needs an entry here or in the shared table, or its
    // text id comes out as 0.
    static const std::map<std::pair<int, int>, unsigned> texts = {
        {{kTreeMenuProject, kTreeCommandParameters}, 31743},
        {{kTreeMenuProject, kTreeCommandAdd}, 31744},
        {{kTreeMenuPart, kTreeCommandParameters}, 31745},
        {{kTreeMenuPart, kTreeCommandAdd}, 31746},
        {{kTreeMenuPart, kTreeCommandAdd2DOperation}, 31747},
        {{kTreeMenuPart, kTreeCommandAddBitmapOperation}, 31748},
        {{kTreeMenuPart, kTreeCommandActivate}, 31753},
        {{kTreeMenuOperation, kTreeCommandParameters}, 31755},
        {{kTreeMenuOperation, kTreeCommandBitmapSettings}, 31756},
        {{kTreeMenuOperation, kTreeCommandActivate}, 31757},
        {{kTreeMenuOperation, kTreeCommandAllVisible}, 31758},
        {{kTreeMenuOperation, kTreeCommandOthersInvisible}, 31759},
    };
    // Commands that read the same in whichever submenu they appear; the key is therefore the
    // command alone.
    static const std::map<int, unsigned> shared = {
        {kTreeCommandCopy, 31749},   {kTreeCommandMoveUp, 31750}, {kTreeCommandMoveDown, 31751},
        {kTreeCommandRemove, 31752}, {kTreeCommandRename, 31754},
    };
    // The submenu's own text wins over the shared one, so a shared command can be given a special
    // wording for one submenu by adding it to the first table.
    const auto own = texts.find({kind, command});
    if (own != texts.end())
        return own->second;
    const auto any = shared.find(command);
    return any == shared.end() ? 0 : any->second;
}

TreeNode NodeOf(const wxTreeItemId& item)
{
    // A node is the control's own item id carried as an integer. An invalid item has a null id and
    // so becomes 0, which the items read as "no node".
    return reinterpret_cast<TreeNode>(item.GetID());
}

wxTreeItemId ItemOf(TreeNode node)
{
    return wxTreeItemId(reinterpret_cast<void*>(node));
}

} // namespace

// The main program's tree control as the items see it, and the items'
// host: questions, sheets, choosers and menus through the project object.
// A menu's command reaches the tree's owner only after the items' call has
// returned, since the command may place the tree anew.
class ProjectTreeLink : public ITreeControl, public ITreeItemHost {
public:
    // Keeps the control twice: the plain pointer for the calls, the weak reference for the
    // destructor. The tooltip handler is bound to this object, so the link must be unbound before
    // it goes.
    ProjectTreeLink(CProject& object, wxTreeCtrl* control) : object(object), control(control), watched(control)
    {
        control->Bind(wxEVT_TREE_ITEM_GETTOOLTIP, &ProjectTreeLink::OnToolTip, this);
    }
    ~ProjectTreeLink()
    {
        // The weak reference turns null when the control is destroyed. Unbinding through the plain
        // pointer would then touch a window that is gone; if the control lives on, leaving the
        // handler bound would call into a deleted link.
        if (watched)
            watched->Unbind(wxEVT_TREE_ITEM_GETTOOLTIP, &ProjectTreeLink::OnToolTip, this);
    }

    // --- ITreeControl
    TreeNode InsertNode(TreeNode parent, const std::string& text) override
    {
        const wxString label = wxString::FromUTF8(text);
        if (parent == 0) {
            // A tree control has one root: the project replaces it.
            control->DeleteAllItems();
            // The tooltips are keyed by node, and the nodes have just been deleted. A new item
            // could get the same id and would show an old item's text.
            tips.clear();
            return NodeOf(control->AddRoot(label));
        }
        return NodeOf(control->AppendItem(ItemOf(parent), label));
    }
    void SelectNode(TreeNode node) override { control->SelectItem(ItemOf(node)); }
    TreeNode GetCaretNode() const override
    {
        // An empty control has no selection to ask for, so it answers 0 before GetSelection is
        // called.
        return control->GetCount() == 0 ? 0 : NodeOf(control->GetSelection());
    }
    void SetNodeImage(TreeNode node, int image) override
    {
        // Both icons get the same image, so that an item keeps its picture when it is selected.
        control->SetItemImage(ItemOf(node), image, wxTreeItemIcon_Normal);
        control->SetItemImage(ItemOf(node), image, wxTreeItemIcon_Selected);
    }
    void SetNodeStateImage(TreeNode node, int state) override
    {
        // The items' own "no state" value is translated to the control's constant; other states
        // are passed on as the same number.
        control->SetItemState(ItemOf(node), state == kStateNone ? wxTREE_ITEMSTATE_NONE : state);
    }
    void SetNodeToolTip(TreeNode node, const std::string& text) override
    {
        // An empty text removes the entry rather than storing it, because OnToolTip decides by the
        // presence of an entry whether to show anything.
        if (text.empty())
            tips.erase(node);
        else
            tips[node] = text;
    }
    // The control asks as the pointer moves over an item; an item without
    // a text takes any tooltip away.
    void OnToolTip(wxTreeEvent& event)
    {
        const auto found = tips.find(NodeOf(event.GetItem()));
        if (found == tips.end())
            event.Veto();
        else
            event.SetToolTip(wxString::FromUTF8(found->second));
    }

    // --- ITreeItemHost
    bool AskYesNo(const std::string& text) override
    {
        // Any answer other than Yes counts as no, so a message closed in another way never
        // confirms the question.
        return object.ReportMessage(text, LoadStr(kIdWarningCaption), kMsgYesNo | kMsgIconQuestion) == kButtonYes;
    }
    void WarnFirstPartBridgesChanged() override { object.WarnFirstPartBridgesChanged(); }
    void UpdateTreeItemStates(int view) override
    {
        if (root)
            root->UpdateState(*this, view);
    }
    void UpdateGeometryInformation() override { object.UpdateGeometryInfoDlg(); }
    void ShowContextMenu(const TreeMenu& shown) override
    {
        // The menu pops up on the control's parent, the same window that SendPendingCommand later
        // gives the command to. Without a parent nobody could carry the command out, so no menu is
        // shown.
        wxWindow* owner = control->GetParent();
        if (!owner)
            return;
        wxMenu menu;
        for (const TreeMenuEntry& entry : shown.entries) {
            // Command 0 stands for a separator. It can share the number with "nothing chosen" in
            // pendingCommand because a separator cannot be picked.
            if (entry.command == 0) {
                menu.AppendSeparator();
                continue;
            }
            const wxString text = wxString::FromUTF8(LoadStr(MenuTextId(shown.kind, entry.command)));
            // The command number is mapped to a wx id here and back by CommandOfWxId after the
            // choice; both directions must stay in step.
            const int id = WxIdOf(entry.command);
            // Only the activate entry is made checkable. An entry may carry the checked mark only
            // for this command, since wx lets nothing but checkable items be checked.
            wxMenuItem* item =
                entry.command == kTreeCommandActivate ? menu.AppendCheckItem(id, text) : menu.Append(id, text);
            if (entry.checked)
                item->Check(true);
            item->Enable(entry.enabled);
        }
        // This call waits for the user and returns the chosen id instead of sending a menu event.
        // The command is merely remembered here: the items are still on the call stack, and
        // carrying it out now could delete them.
        const int chosen = owner->GetPopupMenuSelectionFromUser(menu);
        if (chosen != wxID_NONE)
            pendingCommand = CommandOfWxId(chosen);
    }
    const Part* DefaultPart() override { return TheDefaultProject ? GetDefaultPart(&TheDefaultProject) : nullptr; }
    const Operation_Base* ChooseDefaultOperation(int filter) override
    {
        const Part* defaults = DefaultPart();
        if (!defaults)
            return nullptr;
        // The answer is an index into the default part's operations. An index out of range, such
        // as a negative one, gives null, which means that nothing was chosen.
        const int chosen = object.ChooseOperationOf(*defaults, filter, true);
        return chosen >= 0 && chosen < defaults->GetNumberOfOperations() ? defaults->GetOperation(chosen) : nullptr;
    }
    bool EditProjectSheet() override { return object.EditProject(); }
    bool EditPartSheet(Part& part) override { return object.RunPartSheet(part, nullptr); }
    bool EditOperationSheet(Operation_Base& operation, bool bitmapSettings) override
    {
        return object.RunOperationSheet(operation, bitmapSettings, nullptr);
    }

    // Runs fn on the root with this link; the items' calls keep the root
    // alive until they return, and a menu's command is sent afterwards.
    // A mirror left stale by a change made elsewhere is not used: its
    // items may point at parts and operations that are gone.
    template <class Fn>
    bool WithRoot(Fn fn)
    {
        // False therefore has two sources: no usable root, or fn itself answering false. Callers
        // that must tell them apart let fn always return true.
        if (!root || !root->MirrorsModel())
            return false;
        // A plain pointer is taken because Drop may move the root out of the member while fn runs.
        // The item itself stays alive in the retired list, so the reference given to fn remains
        // valid.
        TreeItem_KxProject* current = root.get();
        // A depth above 0 tells Drop to keep the items. Calls may nest: if fn leads to a second
        // call, depth goes 1, 2, 1, 0.
        ++depth;
        const bool answer = fn(*current);
        // Retired roots are freed only when the outermost call has returned; an inner call ending
        // at depth 1 must not delete the items that the outer one is still using.
        if (--depth == 0)
            retired.clear();
        return answer;
    }
    void SendPendingCommand()
    {
        // The command is taken and cleared before it is sent, so a handler that opens another menu
        // or comes back here cannot send it a second time.
        const int command = pendingCommand;
        pendingCommand = 0;
        if (command == 0 || !control->GetParent())
            return;
        wxCommandEvent event(wxEVT_MENU, WxIdOf(command));
        event.SetEventObject(control->GetParent());
        // ProcessEvent runs the handler before it returns, and the handler may place the tree into
        // another control, which deletes this link. No member may be used after this call.
        control->GetParent()->GetEventHandler()->ProcessEvent(event);
    }
    void Drop()
    {
        // While items are on the call stack the root is only moved aside, and WithRoot frees it
        // later. The move leaves the member null, so the reset below then has nothing to do; at
        // depth 0 the reset deletes the items at once.
        if (root && depth > 0)
            retired.push_back(std::move(root));
        root.reset();
    }

    // The project object owns this link through tree_, so the reference holds as long as the link
    // exists.
    CProject& object;
    wxTreeCtrl* control;
    // The control may go before the link.
    wxWeakRef<wxTreeCtrl> watched;
    // The tooltip texts in UTF-8 by node; a node without a tooltip has no entry.
    std::map<TreeNode, std::string> tips;
    // The items that mirror the model, or null while no project is placed in the tree.
    std::unique_ptr<TreeItem_KxProject> root;
    // Roots replaced during a running call, kept until depth is back at 0.
    std::vector<std::unique_ptr<TreeItem_KxProject>> retired;
    // The number of WithRoot calls now on the stack.
    int depth = 0;
    // The command chosen in the last menu and not yet sent, or 0.
    int pendingCommand = 0;
};

// The deleter is defined here because the link's class is complete only in this file; elsewhere a
// unique_ptr could not delete it.
void CProject::ProjectTreeDeleter::operator()(ProjectTreeLink* link) const
{
    delete link;
}

// Must be called before the model objects that the items point at are replaced. The link and its
// control stay, so that the tree can be filled again.
void CProject::DropTreeItems()
{
    if (tree_)
        tree_->Drop();
}

// ------------------------------------------------------------------ tree

bool CProject::PlaceInTreeControl(std::int64_t tree, std::int64_t parent)
{
    // The control arrives as an integer that holds its pointer. Zero takes the items away and
    // leaves the tree without them until the next placing.
    auto* control = reinterpret_cast<wxTreeCtrl*>(tree);
    DropTreeItems();
    if (!control)
        return true;
    // The same control keeps its link, with the bound handler and the depth of calls still
    // running. A new link is made only for another control.
    if (!tree_ || tree_->control != control) {
        // A link whose items are on the call stack stays until they return.
        if (tree_ && tree_->depth > 0)
            throw std::logic_error("The project tree cannot change its control inside a tree command.");
        tree_.reset(new ProjectTreeLink(*this, control));
    }
    if (!project_)
        return true;
    // The root is stored before it is placed, so that a call coming back through the host during
    // Place already finds it. The states follow last, since they need the nodes that Place
    // creates.
    tree_->root = std::make_unique<TreeItem_KxProject>(project_.get(), tree_.get());
    tree_->root->Place(*tree_, static_cast<TreeNode>(parent));
    tree_->root->UpdateState(*tree_, 0);
    return true;
}

bool CProject::UpdateTreeItemStates(std::int32_t view)
{
    // A view outside 0 to 3 is passed over without an error, and the method answers true in every
    // case, unlike the commands below that go through CheckView.
    if (tree_ && tree_->root && view >= 0 && view < 4)
        tree_->WithRoot([&](TreeItem_KxProject& root) {
            root.UpdateState(*tree_, view);
            return true;
        });
    return true;
}

bool CProject::ActivateTreeItem(std::int32_t view)
{
    CheckView(view);
    // fn always answers true, so false means that there is no tree or that its mirror is stale.
    // The states are updated in the same call because the activation changes which item is marked.
    if (!tree_ || !tree_->WithRoot([&](TreeItem_KxProject& root) {
            root.Activate(*tree_, view);
            root.UpdateState(*tree_, view);
            return true;
        }))
        return false;
    UpdateGeometryInfoDlg();
    return true;
}

bool CProject::EditTreeItem(bool flag, int view, bool bitmapSettings)
{
    CheckView(view);
    // The two flags are packed into the one mode number that the items take.
    const int mode = (flag ? kTreeEditFlag : 0) | (bitmapSettings ? kTreeEditBitmapSettings : 0);
    const bool ok =
        tree_ && tree_->WithRoot([&](TreeItem_KxProject& root) { return root.EditInDialog(*tree_, mode, view); });
    // Only a sheet that ended with success refreshes the geometry information.
    if (ok)
        UpdateGeometryInfoDlg();
    return ok;
}

bool CProject::EditTreeItemInDialog(std::int32_t view)
{
    return EditTreeItem(false, view, false);
}

bool CProject::EditBitmapSettingsFromTree(std::int32_t view)
{
    return EditTreeItem(false, view, true);
}

bool CProject::ShowContextMenuForTree(std::int32_t view)
{
    CheckView(view);
    // The items' own answer is dropped by "|| true", so that false from here means just that no
    // usable root was found.
    if (!tree_ ||
        !tree_->WithRoot([&](TreeItem_KxProject& root) { return root.ShowContextMenu(*tree_, view) || true; }))
        return false;
    // Sent only now that WithRoot has returned: its depth is back at 0, and the handler is free to
    // remove items or place the tree in another control.
    tree_->SendPendingCommand();
    return true;
}

namespace {

template <class Fn>
bool OnRoot(ProjectTreeLink* tree, Fn fn)
{
    // A missing link, a missing or stale root and a refusal by the item all come out as false.
    return tree && tree->WithRoot([&](TreeItem_KxProject& root) { return fn(root); });
}

// A command that may change the model: the geometry information follows.
template <class Fn>
bool ModelCommand(CProject& object, ProjectTreeLink* tree, Fn fn)
{
    // fn must finish before the information is refreshed. The refresh runs whether fn succeeded or
    // not, so a command that changed something before refusing is shown as well.
    const bool answer = OnRoot(tree, fn);
    object.UpdateGeometryInfoDlg();
    return answer;
}

} // namespace

bool CProject::AddTreeItem()
{
    return ModelCommand(*this, tree_.get(), [&](TreeItem_KxProject& root) { return root.AddChild(*tree_); });
}

bool CProject::RemoveTreeItem()
{
    // The calculation is stopped first, since it could still be working on the item that is about
    // to be deleted.
    StopCalculation();
    return ModelCommand(*this, tree_.get(), [&](TreeItem_KxProject& root) { return root.Remove(*tree_); });
}

bool CProject::Add2DOperation()
{
    return ModelCommand(*this, tree_.get(), [&](TreeItem_KxProject& root) { return root.Add2DOperation(*tree_); });
}

bool CProject::AddBitmapOperation()
{
    return ModelCommand(*this, tree_.get(), [&](TreeItem_KxProject& root) { return root.AddBitmapOperation(*tree_); });
}

bool CProject::CopyTreeItem()
{
    return ModelCommand(*this, tree_.get(), [&](TreeItem_KxProject& root) { return root.CopyItem(*tree_); });
}

bool CProject::MoveTreeItem(std::int32_t direction)
{
    return ModelCommand(*this, tree_.get(), [&](TreeItem_KxProject& root) { return root.MoveItem(*tree_, direction); });
}

bool CProject::MakeAllTreeOperationsVisible(std::int32_t view, bool visible)
{
    CheckView(view);
    if (!OnRoot(tree_.get(), [&](TreeItem_KxProject& root) {
            // The states are updated in the same call, so that the tree shows the new visibility
            // of the operations for this view.
            root.SetAllOperationsVisible(*tree_, view, visible);
            root.UpdateState(*tree_, view);
            return true;
        }))
        return false;
    UpdateGeometryInfoDlg();
    return true;
}

bool CProject::setTreeItemLabel(BSTR* label)
{
    // Both the pointer and the string behind it may be null; either refuses the new name.
    if (!label || !*label)
        return false;
    const std::string text(BstrView(*label));
    // The project file cannot keep a name holding a zero character.
    if (text.find('\0') != std::string::npos)
        return false;
    return OnRoot(tree_.get(), [&](TreeItem_KxProject& root) { return root.RenameItem(*tree_, text.c_str()); });
}

bool CProject::GetTreeItemInfo(std::int64_t text1, std::int64_t width1, std::int64_t text2, std::int64_t width2,
                               std::int64_t text3, std::int64_t width3, std::int64_t text4, std::int64_t width4)
{
    // The answer is gathered here first, so that the caller's buffers stay untouched when no item
    // can give it.
    TreeItemInfo info;
    if (!OnRoot(tree_.get(), [&](TreeItem_KxProject& root) { return root.GetItemInfo(*tree_, info); }))
        return false;
    const std::int64_t texts[4] = {text1, text2, text3, text4};
    const std::int64_t widths[4] = {width1, width2, width3, width4};
    for (int i = 0; i < 4; ++i) {
        // The caller's buffers hold 256 characters: a longer text (a deep
        // file path) is cut rather than written past them.
        if (auto* buffer = reinterpret_cast<char*>(texts[i])) {
            // 255 bytes at most, plus the closing zero, fill the 256. A text of 300 bytes is
            // copied up to byte 255 and its zero lands in buffer[255]. A null address skips that
            // text, and the widths are handled the same way.
            const std::size_t length = std::min<std::size_t>(info.texts[i].size(), 255);
            std::memcpy(buffer, info.texts[i].data(), length);
            buffer[length] = '\0';
        }
        // The widths are written as 32-bit integers, although their addresses come as 64-bit
        // numbers.
        if (auto* width = reinterpret_cast<std::int32_t*>(widths[i]))
            *width = info.widths[i];
    }
    return true;
}

std::string CProject::GetSelectedTreeItemText()
{
    // Asks the control and not the items, so the text can be read even when the mirror is stale.
    if (!tree_ || tree_->control->GetCount() == 0)
        return {};
    const wxTreeItemId selected = tree_->control->GetSelection();
    return selected.IsOk() ? tree_->control->GetItemText(selected).ToStdString(wxConvUTF8) : std::string();
}

// -------------------------------------------------------------- editing

bool CProject::RunOperationSheet(Operation_Base& operation, bool bitmapSettings, bool* changed)
{
    // These starting values are the answer when no sheet is shown: accepted, and nothing modified.
    bool modified = false;
    bool ok = true;
    switch (operation.GetKind()) {
    case OperationKind_3D:
        // Quiet, nobody answers the sheet: as headless, OK unchanged.
        if (IProjectDialogs* dialogs = GetProjectDialogs(); dialogs && showMessages_)
            ok = dialogs->EditOperation3D(static_cast<Operation&>(operation), this, false, 0, modified);
        break;
    case OperationKind_Bitmap:
        if (IProjectDialogs* dialogs = GetProjectDialogs(); dialogs && showMessages_)
            ok = dialogs->EditOperationBitmap(static_cast<OperationBitmap&>(operation), this, false, bitmapSettings,
                                              modified);
        break;
    case OperationKind_2D:
        if (IProjectDialogs* dialogs = GetProjectDialogs(); dialogs && showMessages_)
            ok = dialogs->EditOperation2D(static_cast<Operation2D&>(operation), this, modified);
        break;
    default: return false;
    }
    // Set whether the sheet was accepted or cancelled, so a caller can learn of a change apart
    // from the answer. An unknown kind returns earlier and leaves it as it was.
    if (changed)
        *changed = modified;
    // A 3D operation's sheet gets no refresh here; callers that need one do it themselves, as
    // EditTreeItem does.
    if (operation.GetKind() != OperationKind_3D)
        UpdateGeometryInfoDlg();
    return ok;
}

int CProject::ChooseOperationOf(const Part& part, int filter, bool add)
{
    // The answer is an index among the part's operations, but it may lie outside them, for
    // instance after a cancel. Callers compare it with the number of operations before using it.
    IProjectDialogs* dialogs = GetProjectDialogs();
    // Quiet, nobody answers: as headless, the first candidate.
    return dialogs && showMessages_ ? dialogs->ChooseOperation(part, filter, add) : FirstOperationOf(part, filter);
}

bool CProject::EditProject()
{
    KxProject& model = Model();
    IProjectDialogs* dialogs = DialogsOrRefusal(kStrDialogHeadless, "EditProject");
    return dialogs && dialogs->EditProject(model, this, false);
}

bool CProject::EditPart()
{
    return DialogsOrRefusal(kStrDialogHeadless, "EditPart") && EditPartWithChooser();
}

bool CProject::EditPartWithChooser()
{
    KxProject& model = Model();
    // The chooser appears only when there is something to choose. The chosen part becomes the
    // active one before its sheet opens, and stays active even if that sheet is cancelled.
    if (model.GetPartCount() >= 2) {
        IProjectDialogs* dialogs = GetProjectDialogs();
        const int chosen = dialogs ? dialogs->ChoosePart(model, model.GetActivePartIndex()) : model.GetActivePartIndex();
        if (chosen < 0 || chosen >= model.GetPartCount())
            return false;
        model.SetActivePartIndex(chosen);
    }
    return RunPartSheet(ActivePart(), nullptr);
}

bool CProject::EditOperation()
{
    return DialogsOrRefusal(kStrDialogHeadless, "EditOperation") && EditOperationWithChooser(nullptr, nullptr);
}

bool CProject::EditOperationWithChooser(Operation_Base* operation, bool* changed)
{
    if (!operation) {
        const Part& part = ActivePart();
        // Below two operations there is no choice to make: the last operation is then the only
        // one.
        if (part.GetNumberOfOperations() < 2) {
            operation = part.GetLastOperation();
        } else {
            const int chosen = ChooseOperationOf(part, 0, false);
            if (chosen >= 0 && chosen < part.GetNumberOfOperations())
                operation = part.GetOperation(chosen);
        }
    }
    if (!operation)
        return false;
    return RunOperationSheet(*operation, false, changed);
}

bool CProject::EditBitmapSettings()
{
    return DialogsOrRefusal(kStrDialogHeadless, "EditBitmapSettings") && EditBitmapOperation(nullptr);
}

bool CProject::EditBitmapOperation(Operation_Base* operation)
{
    if (!operation) {
        const Part& part = ActivePart();
        // A part without a bitmap operation falls back to its template operation, so its settings
        // can still be edited. With two or more, the user chooses.
        if (part.CountOperationsBitmap() < 2) {
            operation = part.GetLastOperationBitmap();
            if (!operation)
                operation = part.GetTemplateOperationBitmap();
        } else {
            const int chosen = ChooseOperationOf(part, 6, false);
            if (chosen >= 0 && chosen < part.GetNumberOfOperations())
                operation = part.GetOperation(chosen);
        }
    }
    // The kind is compared first, because the cast to a bitmap operation is valid only after that.
    // Without a loaded bitmap the sheet is not opened.
    if (!operation || operation->GetKind() != OperationKind_Bitmap ||
        !static_cast<OperationBitmap*>(operation)->IsBitmapLoaded())
        return false;
    return RunOperationSheet(*operation, true, nullptr);
}

bool CProject::EditPartInDialog(std::int32_t part)
{
    if (part < 0 || part >= Model().GetPartCount())
        return false;
    bool modified = false;
    // The sheet's own answer is ignored: the caller learns whether the part was modified, and a
    // sheet accepted without a change gives false.
    RunPartSheet(*Model().GetPart(part), &modified);
    return modified;
}

bool CProject::EditOperationInDialog(std::int32_t part, std::int32_t operation)
{
    if (part < 0 || part >= Model().GetPartCount())
        return false;
    Part* target = Model().GetPart(part);
    if (operation < 0 || operation >= target->GetNumberOfOperations())
        return false;
    bool changed = false;
    // The operation is given, so the chooser is skipped. As with a part, the result tells of a
    // change and not of the OK.
    EditOperationWithChooser(target->GetOperation(operation), &changed);
    return changed;
}

} // namespace kx
