/*
 * Stacks the project tree above the file list in a splitter and shares the pane's height between
 * them. Until the sash is moved or SetTreeRowHeight is called, startRows_ is set and each resize
 * computes the rows afresh from the stored height; afterwards the splitter keeps its sash and only
 * enforces the least row height. The sash position is read from the profile at the start and
 * written back at the end. Key commands go to the child that has the focus.
 */
#include "app/LeftPane.h"

#include <algorithm>

#include <wx/accel.h>

#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "app/KxTreeView.h"
#include "app/NCFileListView.h"
#include "common/MessageTarget.h"

namespace kx::app {

namespace {

constexpr char kSettings[] = "Settings";
constexpr char kTreeHeightEntry[] = "SplitterHeightLast";
// 0xE900 is 59648; less 30000 it is 29648, which fits wx's 16-bit window ids.
constexpr int kSplitterId = 0xE900 - 30000;
constexpr int kCommandRemove = 33303;
constexpr int kCommandRename = 33305;
constexpr int kCommandDeleteFiles = 32881;

// The pane itself counts as inside; a null window, as when nothing has the focus, does not.
bool IsInside(const wxWindow* window, const wxWindow* pane)
{
    for (; window; window = window->GetParent())
        if (window == pane)
            return true;
    return false;
}

} // namespace

// ------------------------------------------------------------ splitter

CKxSplitterWnd::CKxSplitterWnd(wxWindow* parent, wxWindowID id)
    : wxSplitterWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_NOBORDER)
{
}

// Taking a least height of 20, a total of 300 and a sash of 5: position 290 leaves the lower row
// 5, a shortfall of 15, so the upper row shrinks to 275 and the lower gets 20. Position 5 is
// raised to 20. When both rows cannot fit, the upper keeps its least height.
int CKxSplitterWnd::RowSashPosition(int position, int total, int sash)
{
    int upper = position;
    int lower = total - sash - position;
    int shortfall = 0;
    if (lower < kMinRowHeight) {
        shortfall = kMinRowHeight - lower;
        lower = kMinRowHeight;
    }
    if (upper < kMinRowHeight) {
        shortfall = kMinRowHeight - upper;
        upper = kMinRowHeight;
    }
    // The first row that is 20 pixels or more gives up the shortfall.
    if (shortfall > 0) {
        if (upper > kMinRowHeight)
            upper = std::max(kMinRowHeight, upper - shortfall);
    }
    return upper;
}

int CKxSplitterWnd::OnSashPositionChanging(int newSashPosition)
{
    if (GetSplitMode() != wxSPLIT_HORIZONTAL)
        return newSashPosition;
    return RowSashPosition(newSashPosition, GetClientSize().GetHeight(), GetSashSize());
}

void CKxSplitterWnd::SizeWindows()
{
    if (IsSplit() && GetSplitMode() == wxSPLIT_HORIZONTAL) {
        const int total = GetClientSize().GetHeight();
        const int wanted = RowSashPosition(GetSashPosition(), total, GetSashSize());
        // Resizes come through here, not only drags. The false keeps SetSashPosition from calling
        // SizeWindows again; the base call below does the sizing.
        if (total > 0 && wanted != GetSashPosition())
            SetSashPosition(wanted, false);
    }
    wxSplitterWindow::SizeWindows();
}

// ------------------------------------------------------------ left pane

CLeftPaneWnd::CLeftPaneWnd(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
{
    // Delete, F2 and Ctrl+Delete go to the tree or the list, whichever has
    // the focus.
    wxAcceleratorEntry keys[] = {
        {wxACCEL_NORMAL, WXK_DELETE, WxIdOf(kCommandRemove)},
        {wxACCEL_NORMAL, WXK_F2, WxIdOf(kCommandRename)},
        {wxACCEL_CTRL, WXK_DELETE, WxIdOf(kCommandDeleteFiles)},
    };
    SetAcceleratorTable(wxAcceleratorTable(3, keys));

    storedTreeHeight_ = AppProfile().GetInt(kSettings, kTreeHeightEntry, -1);
    const int h = GetClientSize().GetHeight();
    const int upper = StartTreeHeight(storedTreeHeight_, h);
    listHeight = h - upper;
    splitter_ = new CKxSplitterWnd(this, kSplitterId);
    // With a minimum of 0 a drag to the edge would unsplit the window; the real least height is
    // kept by RowSashPosition.
    splitter_->SetMinimumPaneSize(1);
    const int width = GetClientSize().GetWidth();
    tree_ = new CKxTreeView;
    // A child that cannot be made is destroyed and its pointer cleared; the splitter then shows
    // the other one alone, and later code must test both pointers.
    if (!tree_->Create(splitter_, wxRect(0, 0, width, upper))) {
        tree_->Destroy();
        tree_ = nullptr;
    }
    list_ = new CKxNCFileListView;
    if (!list_->Create(splitter_, wxRect(0, 0, width, listHeight))) {
        list_->Destroy();
        list_ = nullptr;
    }
    if (tree_ && list_)
        splitter_->SplitHorizontally(tree_, list_, upper);
    else if (tree_ || list_)
        splitter_->Initialize(tree_ ? static_cast<wxWindow*>(tree_) : list_);
    // Once the sash is moved, resizes no longer go back to the start rows.
    splitter_->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [this](wxSplitterEvent& event) {
        startRows_ = false;
        event.Skip();
    });
    Bind(wxEVT_SIZE, &CLeftPaneWnd::OnSize, this);
    Bind(wxEVT_MENU, &CLeftPaneWnd::OnKeyCommand, this);
    Refresh();
}

CLeftPaneWnd::~CLeftPaneWnd()
{
    // Without a split there is no sash to store, and the earlier entry stays.
    if (splitter_ && splitter_->IsSplit())
        AppProfile().WriteInt(kSettings, kTreeHeightEntry, splitter_->GetSashPosition());
}

int CLeftPaneWnd::StartTreeHeight(int stored, int paneHeight)
{
    // A tree row lower than its caption and a few lines of the tree shows
    // nothing of the project.
    constexpr int kTreeContent = CKxSplitterWnd::kMinRowHeight + 60;
    // In a pane 600 high, a missing entry (-1) or a stored 700 gives 400.
    if (stored < kTreeContent || stored > paneHeight)
        return 2 * paneHeight / 3;
    return stored;
}

void CLeftPaneWnd::ApplyStartRows()
{
    if (!splitter_ || !splitter_->IsSplit())
        return;
    const int h = GetClientSize().GetHeight();
    const int upper = StartTreeHeight(storedTreeHeight_, h);
    listHeight = h - upper;
    // wxSplitterWindow takes position 0 as the middle, and a pane 1 pixel high would give 2 * 1 /
    // 3 = 0.
    splitter_->SetSashPosition(std::max(1, upper));
}

void CLeftPaneWnd::SetTreeRowHeight(int height)
{
    // Cleared first, or the next resize would put the start rows back.
    startRows_ = false;
    splitter_->SetSashPosition(height);
}

CKxTreeView* CLeftPaneWnd::GetTreeView() const
{
    return splitter_ ? tree_ : nullptr;
}

void CLeftPaneWnd::RefreshTree()
{
    if (CKxTreeView* tree = GetTreeView())
        tree->RefreshTree();
}

void CLeftPaneWnd::UpdateStatusTexts()
{
    if (CKxTreeView* tree = GetTreeView())
        tree->UpdateStatusTexts();
}

void CLeftPaneWnd::SetRootText(const std::string& text)
{
    if (CKxTreeView* tree = GetTreeView())
        tree->SetRootText(text);
}

CKxNCFileListView* CLeftPaneWnd::GetNCListView() const
{
    return splitter_ ? list_ : nullptr;
}

// Leaves out the sash: a total of 600 with the sash at 400 and 5 thick gives 195.
int CLeftPaneWnd::ListRowHeight() const
{
    const int total = splitter_->GetClientSize().GetHeight();
    return total - splitter_->GetSashPosition() - splitter_->GetSashSize();
}

void CLeftPaneWnd::FillNCFileList()
{
    if (CKxNCFileListView* list = GetNCListView())
        list->FillNCFileList();
}

void CLeftPaneWnd::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    // The splitter takes the new size before the rows are set, so the sash is placed within the
    // new height.
    if (splitter_)
        splitter_->SetSize(size);
    if (startRows_ && size.GetHeight() > 0)
        ApplyStartRows();
    // The "Show Project Tree" button of the drawing area follows the pane.
    auto* target = dynamic_cast<IMessageTarget*>(wxGetTopLevelParent(this));
    if (target && HasApp())
        target->SendMessage(kMsgLeftPaneResized, 0, 0);
    lastClientRect_ = wxRect(size);
    event.Skip();
}

void CLeftPaneWnd::OnKeyCommand(wxCommandEvent& event)
{
    const wxWindow* focus = wxWindow::FindFocus();
    const int command = CommandOfWxId(event.GetId());
    // A refused command is not skipped, so it ends here.
    if (CKxMainFrame* frame = HasApp() ? TheApp().MainFrame() : nullptr; frame && frame->RefusesWhilePaused(command))
        return;
    // The list is offered any command; one it declines goes on to the checks below.
    if (list_ && IsInside(focus, list_) && list_->OnPaneCommand(command))
        return;
    // Only F2 and Delete mean something to the tree.
    if (tree_ && IsInside(focus, tree_) && (command == kCommandRemove || command == kCommandRename) &&
        tree_->OnCommand(command))
        return;
    event.Skip();
}

} // namespace kx::app
