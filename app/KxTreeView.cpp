/*
 * Hosts the project tree: the kernel's project object fills the control and changes the project,
 * and the code here turns keys, clicks, menu commands and label edits into calls on it. Create
 * must succeed before the other methods are used, since they work directly on tree_. Keys, state
 * image clicks and double clicks end in OnCommand, which calls the project and then rebuilds the
 * tree, applies the layout or redraws the views as the command needs. A rebuild voids the item
 * ids, so RunWithRefill carries the selection across it as a position among the shown items.
 */
#include "app/KxTreeView.h"

#include <array>
#include <cstdint>
#include <utility>

#include <wx/dcmemory.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/KxApp.h"
#include "app/DrawFrame.h"
#include "app/KxMainFrame.h"
#include "app/ViewCaption.h"
#include "model/TreeItem.h"

// Lets wx create the control by its class name, which needs the default constructor.
// CKxTreeView::Create fails unless the control it finds is of this class.
wxIMPLEMENT_DYNAMIC_CLASS(kx::app::CKxTreeCtrl, wxTreeCtrl);

namespace kx::app {

namespace {

// One more than the highest index drawn, 20, as the image list counts from 0.
constexpr int kImageCount = 21;
constexpr int kStateImageCount = 10;
constexpr int kTreeId = 1000;
constexpr int kCaptionId = 1154;
constexpr int kCommandProjectTree = 32776;
constexpr int kCaptionStyle = CViewCaption::kSunken | CViewCaption::kButtonsRight | CViewCaption::kHideTreeButton;

// The project's calls take addresses as 64-bit integers; going through intptr_t first widens a
// pointer of either size.
std::int64_t Address(const void* p)
{
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

// Our own 16 x 16 pictures on a white mask: a folder-like box for the
// project, blocks for the parts (filled when active), and for operations a
// wave (3D), a line (2D) or a grid (bitmap), drawn in colour when shown and
// in grey when hidden. Indexes the kernel does not use stay blank.
wxBitmap ItemPicture(int index)
{
    wxBitmap bitmap(16, 16, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxColour blue(40, 80, 200), grey(140, 140, 140), brown(160, 110, 40);
    switch (index) {
    case 2:
        dc.SetPen(wxPen(brown));
        dc.SetBrush(wxBrush(wxColour(240, 200, 90)));
        dc.DrawRectangle(1, 4, 14, 10);
        dc.DrawRectangle(1, 2, 6, 3);
        break;
    case 4:
    case 6:
        dc.SetPen(wxPen(blue));
        dc.SetBrush(index == 6 ? wxBrush(blue) : *wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(2, 6, 12, 8);
        dc.DrawLine(2, 6, 5, 3);
        dc.DrawLine(14, 6, 11, 3);
        dc.DrawLine(5, 3, 11, 3);
        break;
    case 8:
    case 10:
        dc.SetPen(wxPen(index == 10 ? blue : grey, 2));
        // Starts at x = 1, 5, 9 and 13, each tooth 4 wide; the last runs to x = 17 and is cut off
        // at the picture's edge.
        for (int x = 1; x < 14; x += 4) {
            dc.DrawLine(x, 10, x + 2, 5);
            dc.DrawLine(x + 2, 5, x + 4, 10);
        }
        break;
    case 16:
    case 17:
        dc.SetPen(wxPen(index == 16 ? blue : grey, 2));
        dc.DrawLine(2, 13, 8, 3);
        dc.DrawLine(8, 3, 14, 13);
        break;
    case 18:
    case 20:
        dc.SetPen(wxPen(index == 20 ? blue : grey));
        // Lines at 2, 6, 10 and 14 both ways. DrawLine leaves out its end point, so a line drawn
        // to 15 ends on pixel 14.
        for (int i = 2; i <= 14; i += 4) {
            dc.DrawLine(i, 2, i, 15);
            dc.DrawLine(2, i, 15, i);
        }
        break;
    default: break;
    }
    // A bitmap must leave the memory DC before it is used elsewhere, here by the image list it is
    // added to.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// States: valid (green) or not (red), filled when shown in the active
// view; 4 marks an invalid project, 9 an item being edited.
wxBitmap StatePicture(int index)
{
    wxBitmap bitmap(16, 16, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxColour green(30, 160, 60), red(200, 40, 40);
    switch (index) {
    case 1:
    case 2:
    case 7:
    case 8: {
        // 1 and 2 are green, 7 and 8 red; the second of each pair is the filled one.
        const wxColour colour = index <= 2 ? green : red;
        dc.SetPen(wxPen(colour, 2));
        dc.SetBrush(index == 2 || index == 8 ? wxBrush(colour) : *wxTRANSPARENT_BRUSH);
        dc.DrawEllipse(3, 3, 10, 10);
        break;
    }
    case 4:
        dc.SetPen(wxPen(red, 2));
        dc.DrawLine(3, 3, 13, 13);
        dc.DrawLine(13, 3, 3, 13);
        break;
    case 9:
        dc.SetPen(wxPen(wxColour(90, 90, 0)));
        dc.SetBrush(wxBrush(wxColour(240, 210, 0)));
        dc.DrawRectangle(4, 2, 8, 12);
        break;
    default: break;
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Adds the pictures in index order, so that a picture's place in the list equals its index; the
// blank ones have to stay in, or the later numbers would shift. White is the mask colour, so white
// pixels come out transparent.
void FillImages(wxImageList& list, int count, wxBitmap (*picture)(int))
{
    list.Create(16, 16, true, count);
    for (int i = 0; i < count; ++i)
        list.Add(picture(i), *wxWHITE);
}

CKxMainFrame* Frame()
{
    return HasApp() ? TheApp().MainFrame() : nullptr;
}

// The tree's menu and names wait while a simulation is paused: their
// commands change the project the run reads.
bool SimulationPaused()
{
    CKxMainFrame* frame = Frame();
    return frame && frame->SimulationPaused();
}

// Without a frame the answer is 0, and the project's calls then get 0 as their view.
int ActiveView()
{
    CKxMainFrame* frame = Frame();
    return frame ? frame->ActiveViewIndex() : 0;
}

// The item shown below item: its first child when expanded, else the next
// sibling of it or of the nearest parent that has one.
wxTreeItemId NextShown(const wxTreeCtrl& tree, wxTreeItemId item)
{
    // With the root, its open child A holding a1 and a2, and A's sibling B, repeated calls from
    // the root give A, a1, a2, B: from a2 the loop below climbs to A and takes its sibling. After
    // B the climb passes the root, which has no parent, and the empty id ends the caller's walk.
    // The item passed in must be valid.
    if (tree.ItemHasChildren(item) && tree.IsExpanded(item)) {
        wxTreeItemIdValue cookie;
        const wxTreeItemId child = tree.GetFirstChild(item, cookie);
        if (child.IsOk())
            return child;
    }
    while (item.IsOk()) {
        const wxTreeItemId sibling = tree.GetNextSibling(item);
        if (sibling.IsOk())
            return sibling;
        item = tree.GetItemParent(item);
    }
    return {};
}

} // namespace

// ------------------------------------------------------------ tree control

CKxTreeCtrl::CKxTreeCtrl()
{
    Bind(wxEVT_KEY_DOWN, &CKxTreeCtrl::OnKeyDown, this);
}

void CKxTreeCtrl::OnKeyDown(wxKeyEvent& event)
{
    // Modifiers are compared exactly, so Ctrl+Delete matches nothing here and is skipped on to
    // further handling.
    int command = 0;
    if (event.GetKeyCode() == WXK_RETURN && event.GetModifiers() == wxMOD_ALT)
        command = kTreeCommandParameters;
    else if (event.GetKeyCode() == WXK_F2 && event.GetModifiers() == wxMOD_NONE)
        command = kTreeCommandRename;
    else if (event.GetKeyCode() == WXK_DELETE && event.GetModifiers() == wxMOD_NONE)
        command = kTreeCommandRemove;
    else if (event.GetKeyCode() == 'C' && event.GetModifiers() == wxMOD_CONTROL)
        command = kTreeCommandCopy;
    if (command == 0 || !GetParent()) {
        event.Skip();
        return;
    }
    // Goes to the parent as a menu event, so CKxTreeView::OnMenu receives it like a menu choice
    // and turns the id back into the command. The key itself is not skipped, which keeps the
    // control from acting on it as well.
    wxCommandEvent menu(wxEVT_MENU, WxIdOf(command));
    menu.SetEventObject(this);
    GetParent()->GetEventHandler()->ProcessEvent(menu);
}

// -------------------------------------------------------------- tree pane

CKxTreeView::CKxTreeView() : CKxFormView("IDD_PROJECTTREE") {}

bool CKxTreeView::Create(wxWindow* parent, const wxRect& rect)
{
    // The base class has to run first: the tree control is looked up among the pane's child
    // windows.
    if (!CKxFormView::Create(parent, rect))
        return false;
    tree_ = dynamic_cast<CKxTreeCtrl*>(FindWindow(XRCID("IDC_PROJECTTREE")));
    if (!tree_)
        return false;
    // Changed only after the lookup, which goes by the XRC id.
    tree_->SetId(kTreeId);
    caption_ = new CViewCaption;
    caption_->SetCaptionStyle(kCaptionStyle);
    if (!caption_->Create(wxString::FromUTF8("Project Tree"), wxBORDER_NONE, GetClientRect(), this, kCaptionId))
        return false;
    FillImages(images_, kImageCount, ItemPicture);
    FillImages(stateImages_, kStateImageCount, StatePicture);
    // SetImageList does not take ownership, which is why both lists are members of the pane and
    // not locals.
    tree_->SetImageList(&images_);
    tree_->SetStateImageList(&stateImages_);
    tree_->SetIndent(9);
    Bind(wxEVT_SIZE, &CKxTreeView::OnSize, this);
    Bind(wxEVT_MENU, &CKxTreeView::OnMenu, this);
    tree_->Bind(wxEVT_TREE_STATE_IMAGE_CLICK, &CKxTreeView::OnStateImageClick, this);
    tree_->Bind(wxEVT_LEFT_DCLICK, &CKxTreeView::OnDoubleClick, this);
    // An activation that is not skipped does not expand or collapse the item. The exchange clears
    // the flag, so one double click takes one activation, and a later one, for example from Enter,
    // passes.
    tree_->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& event) {
        if (!std::exchange(doubleClicked_, false))
            event.Skip();
    });
    tree_->Bind(wxEVT_TREE_ITEM_MENU, &CKxTreeView::OnItemMenu, this);
    tree_->Bind(wxEVT_TREE_ITEM_COLLAPSING, &CKxTreeView::OnCollapsing, this);
    tree_->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CKxTreeView::OnBeginLabelEdit, this);
    tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, &CKxTreeView::OnEndLabelEdit, this);
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) {
        // The selection can change while the tree is being emptied; without items there is nothing
        // to ask the project about.
        if (tree_->GetCount() > 0)
            UpdateStatusTexts();
    });
    Bind(wxEVT_BUTTON, &CKxTreeView::OnButton, this);
    // Lays out the caption and the tree once by hand instead of waiting for the next size event.
    wxSizeEvent size(GetSize());
    OnSize(size);
    return true;
}

void CKxTreeView::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    if (tree_ && caption_)
        PlaceBelowCaption(tree_, caption_, size);
    event.Skip();
}

void CKxTreeView::OnButton(wxCommandEvent& event)
{
    if (event.GetId() == CViewCaption::kHideTreeId) {
        SendCommandToMainFrame(kCommandProjectTree);
        return;
    }
    event.Skip();
}

// The control is emptied first, so without a project it stays empty. The project gets the
// control's address and places the items itself; if that call fails there may be no root, hence
// the check. Only the root and its direct children are opened here. Item ids taken before this
// call must not be used after it.
void CKxTreeView::RefreshTree()
{
    tree_->DeleteAllItems();
    if (!HasApp() || !TheApp().project)
        return;
    TheApp().Guarded([&] { TheApp().project.PlaceInTreeControl(Address(tree_), 0); });
    const wxTreeItemId root = tree_->GetRootItem();
    if (root.IsOk()) {
        tree_->Expand(root);
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree_->GetFirstChild(root, cookie); child.IsOk();
             child = tree_->GetNextChild(root, cookie))
            tree_->Expand(child);
    }
    UpdateStatusTexts();
}

void CKxTreeView::OnUpdate()
{
    // An empty tree has no item states to bring up to date.
    if (tree_->GetCount() > 0 && HasApp())
        TheApp().Guarded([&] { TheApp().project.UpdateTreeItemStates(ActiveView()); });
}

// Counts NextShown steps from the root: with the root, A, a1, a2 and B shown, a2 is 3 and B is 4.
// A selected item hidden under a collapsed parent is not reached and gives 0, the same as no
// selection.
int CKxTreeView::TreeSelectionPosition() const
{
    const wxTreeItemId selected = tree_->GetSelection();
    if (!selected.IsOk())
        return 0;
    int position = 0;
    for (wxTreeItemId item = tree_->GetRootItem(); item.IsOk(); item = NextShown(*tree_, item), ++position)
        if (item == selected)
            return position;
    return 0;
}

void CKxTreeView::RestoreTreeSelection(int position)
{
    wxTreeItemId item = tree_->GetRootItem();
    // A position past the last shown item runs out to an invalid id, and the selection is then
    // left as it is.
    for (int i = 0; i < position && item.IsOk(); ++i)
        item = NextShown(*tree_, item);
    if (item.IsOk())
        tree_->SelectItem(item);
}

void CKxTreeView::SetRootText(const std::string& text)
{
    const wxTreeItemId root = tree_->GetRootItem();
    if (root.IsOk())
        tree_->SetItemText(root, wxString::FromUTF8(text));
}

// EditLabel raises the begin event, so OnBeginLabelEdit can still refuse; the new name reaches the
// project in OnEndLabelEdit.
void CKxTreeView::EditSelectedLabel()
{
    const wxTreeItemId selected = tree_->GetSelection();
    if (selected.IsOk())
        tree_->EditLabel(selected);
}

void CKxTreeView::UpdateStatusTexts()
{
    if (!HasApp() || !TheApp().project)
        return;
    // The project gets these buffers by address, so they must live through the call. They start
    // zeroed, so a text that is not written shows as empty. Only the texts are read afterwards,
    // not the widths.
    std::array<std::array<char, 256>, 4> texts{};
    std::array<std::int32_t, 4> widths{};
    // After a failed call the panes keep their old texts.
    if (!TheApp().Guarded(
            [&] {
                TheApp().project.GetTreeItemInfo(Address(texts[0].data()), Address(&widths[0]),
                                                 Address(texts[1].data()), Address(&widths[1]),
                                                 Address(texts[2].data()), Address(&widths[2]),
                                                 Address(texts[3].data()), Address(&widths[3]));
            },
            true))
        return;
    CKxMainFrame* frame = Frame();
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    if (!bar)
        return;
    // Text i goes to field i + 1 and field 0 is left alone; a bar with 3 fields takes only texts 0
    // and 1.
    for (int i = 0; i < 4 && i + 1 < bar->GetFieldsCount(); ++i)
        bar->SetStatusText(wxString::FromUTF8(texts[i].data()), i + 1);
    frame->UpdateStatusPanes();
}

// ---------------------------------------------------------------- commands

void CKxTreeView::OnMenu(wxCommandEvent& event)
{
    // An id OnCommand does not know is skipped, so that handlers further up get it.
    if (!OnCommand(CommandOfWxId(event.GetId())))
        event.Skip();
}

void CKxTreeView::ApplyLayout()
{
    if (CKxMainFrame* frame = Frame())
        frame->DrawFrame()->SetViewLayout(TheApp().GetActivePartLayout());
}

void CKxTreeView::RunWithRefill(int command)
{
    // Read before the dialog opens: the refill voids the item ids, and a position is what can be
    // found again.
    const int position = TreeSelectionPosition();
    const int view = ActiveView();
    TheApp().Guarded([&] {
        if (command == kTreeCommandBitmapSettings)
            TheApp().project.EditBitmapSettingsFromTree(view);
        else
            TheApp().project.EditTreeItemInDialog(view);
    });
    // Done whatever came of the dialog, as no result of the call is looked at.
    RefreshTree();
    RestoreTreeSelection(position);
    if (CKxMainFrame* frame = Frame())
        frame->RedrawViews();
}

bool CKxTreeView::OnCommand(int command)
{
    if (!HasApp() || !TheApp().project)
        return false;
    // True although nothing ran: the refused command counts as dealt with and does not travel on
    // to other handlers.
    if (CKxMainFrame* frame = Frame(); frame && frame->RefusesWhilePaused(command))
        return true;
    CProjectProxy& project = TheApp().project;
    const int view = ActiveView();
    // Stays false when the guarded call fails, so changed() and the activation branch then leave
    // the tree and the layout alone.
    bool answer = false;
    // A changed item list: the tree anew, the part's layout, and a new
    // item named at once.
    auto changed = [&](bool editLabel) {
        if (!answer)
            return;
        RefreshTree();
        ApplyLayout();
        if (editLabel)
            EditSelectedLabel();
    };
    // Visibility and activity: the layout, and the states of a view that
    // became active meanwhile.
    auto shown = [&] {
        ApplyLayout();
        if (ActiveView() != view)
            TheApp().Guarded([&] { project.UpdateTreeItemStates(ActiveView()); });
    };
    switch (command) {
    case kTreeCommandParameters:
    case kTreeCommandBitmapSettings: RunWithRefill(command); return true;
    case kTreeCommandAdd:
        TheApp().Guarded([&] { answer = project.AddTreeItem(); });
        changed(true);
        return true;
    case kTreeCommandAdd2DOperation:
        TheApp().Guarded([&] { answer = project.Add2DOperation(); });
        changed(true);
        return true;
    case kTreeCommandAddBitmapOperation:
        TheApp().Guarded([&] { answer = project.AddBitmapOperation(); });
        changed(true);
        return true;
    case kTreeCommandCopy:
        TheApp().Guarded([&] { answer = project.CopyTreeItem(); });
        changed(true);
        return true;
    case kTreeCommandMoveUp:
    case kTreeCommandMoveDown:
        // The project takes 0 for up and 1 for down. No label is opened afterwards, since no item
        // is new.
        TheApp().Guarded([&] { answer = project.MoveTreeItem(command == kTreeCommandMoveUp ? 0 : 1); });
        changed(false);
        return true;
    case kTreeCommandRemove:
        TheApp().Guarded([&] { answer = project.RemoveTreeItem(); });
        changed(false);
        return true;
    case kTreeCommandActivate:
        TheApp().Guarded([&] { answer = project.ActivateTreeItem(view); });
        if (answer)
            shown();
        return true;
    case kTreeCommandAllVisible:
    case kTreeCommandOthersInvisible:
        // No answer is taken here, so the layout is applied each time, unlike after an activation.
        TheApp().Guarded([&] { project.MakeAllTreeOperationsVisible(view, command == kTreeCommandAllVisible); });
        shown();
        return true;
    case kTreeCommandRename: EditSelectedLabel(); return true;
    default: return false;
    }
}

// ------------------------------------------------------------------ mouse

void CKxTreeView::OnStateImageClick(wxTreeEvent& event)
{
    if (!event.GetItem().IsOk())
        return;
    // Selected first, since the activation that follows is about the selected item.
    tree_->SelectItem(event.GetItem());
    OnCommand(kTreeCommandActivate);
}

void CKxTreeView::OnDoubleClick(wxMouseEvent& event)
{
    // A double click neither expands nor collapses: off an item it goes no
    // further.
    int flags = 0;
    const wxTreeItemId item = tree_->HitTest(event.GetPosition(), flags);
    // Only the icon and the label count; a double click on the state image, the expand button or
    // the space beside the text ends here.
    if (!item.IsOk() || !(flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL)))
        return;
    tree_->SelectItem(item);
    // The tree is placed anew: only after the control is done with the
    // clicks' events.
    const int command = event.ControlDown() ? kTreeCommandBitmapSettings : kTreeCommandParameters;
    CallAfter([this, command] { OnCommand(command); });
    // The control itself sees the double click too: the rename its first
    // click armed on the selected item is dropped; the activation it sends
    // is taken above.
    doubleClicked_ = true;
    event.Skip();
}

void CKxTreeView::OnItemMenu(wxTreeEvent& event)
{
    // The clicked item is the one the kernel's menu is about.
    if (event.GetItem().IsOk())
        tree_->SelectItem(event.GetItem());
    // The clicked item stays selected even when no menu follows.
    if (!HasApp() || !TheApp().project || SimulationPaused())
        return;
    const int view = ActiveView();
    TheApp().Guarded([&] { TheApp().project.ShowContextMenuForTree(view); });
    // The active view is asked for again, because a choice in the menu may have changed it.
    TheApp().Guarded([&] { TheApp().project.UpdateTreeItemStates(ActiveView()); });
}

void CKxTreeView::OnCollapsing(wxTreeEvent& event)
{
    // The root stays open, so its children cannot be folded away.
    if (event.GetItem() == tree_->GetRootItem())
        event.Veto();
}

// ---------------------------------------------------------- label editing

void CKxTreeView::OnBeginLabelEdit(wxTreeEvent& event)
{
    // The root's text comes from SetRootText, not from the user's typing.
    if (event.GetItem() == tree_->GetRootItem() || SimulationPaused()) {
        event.Veto();
        return;
    }
    // The edit control comes only after this event: limit it then.
    CallAfter([this] {
        // Null when the edit has already ended by the time this runs.
        if (wxTextCtrl* edit = tree_->GetEditControl())
            edit->SetMaxLength(kMaxLabelLength);
    });
}

void CKxTreeView::OnEndLabelEdit(wxTreeEvent& event)
{
    const std::string text = event.GetLabel().ToStdString(wxConvUTF8);
    // An empty name is refused like a cancelled edit; the veto makes the control keep the old
    // text.
    if (event.IsEditCancelled() || text.empty() || !HasApp() || !TheApp().project) {
        event.Veto();
        return;
    }
    // The tree shows a name only when the project took it.
    std::string label = text;
    bool taken = false;
    // The string is passed by address and must outlive the call. If the call fails, taken stays
    // false and the old name remains.
    TheApp().Guarded([&] { taken = TheApp().project.setTreeItemLabel(&label); });
    if (!taken)
        event.Veto();
}

} // namespace kx::app
