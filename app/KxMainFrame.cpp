/*
 * Builds the main window from constant tables of menu lines, tool buttons and accelerators, and
 * routes commands and kernel messages to the code that handles them. A menu event goes through
 * RunCommand, which offers it to the frame, then the document, then the application. The kernel's
 * messages enter at SendMessage, directly or later through PostMessage. The width of the left
 * column, the paused state of a simulation and the button size are kept here, and the menu ticks
 * and enabled states are derived from them. Closing passes through OnClose, which may refuse, wait
 * for dialogs or stop running work first.
 */
#include "app/KxMainFrame.h"
#include "app/KxPrintout.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <vector>

#include <gtk/gtk.h>
#include <wx/accel.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "app/AppTexts.h"
#include "app/DlgWindowLayout.h"
#include "app/DrawFrame.h"
#include "app/DrawView.h"
#include "app/KxApp.h"
#include "app/KxDoc.h"
#include "app/KxToolBar.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "app/MenuKeys.h"
#include "app/NCFileListView.h"
#include "app/PausedSimulation.h"
#include "app/ToolPictures.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/wx/ContextHelp.h"
#include "common/wx/MessageTargetLink.h"
#include "common/wx/WindowPlacement.h"
#include "model/TreeItem.h"

namespace kx::app {

namespace {

constexpr char kSettings[] = "Settings";
// Pane 0 takes the messages and prompts. UpdateStatusPanes shares the room among panes 0 to 4 and
// leaves 5 to 8 as they are.
constexpr int kStatusPanes = 9;
// The zoom commands of the active view: a step in or out, or all of it.
constexpr int kZoomStep = 31;
constexpr int kZoomAll = 32;
// The sign gives the direction: command 32800 passes 15 and 32801 passes -15.
constexpr double kZoomStepSize = 15;

// One line of the menu: an item (its text and prompt come from the string
// table by its id), a check item, a separator, or the start or end of a
// popup (a start names the popup's text id).
enum class Line { Item, Check, Radio, Separator, Popup, End };
struct MenuLine {
    Line line;
    int id;
};

// The order matters beyond looks. InitMenuPopup knows popups by their position, and
// TopMenusOpenWhilePaused yields one entry per outermost popup in this order, so moving a popup
// means changing the positions there. Each Popup needs its End, and every other line must stand
// inside a popup, because BuildMenuBar uses the innermost open one unchecked.
constexpr MenuLine kMenu[] = {
    {Line::Popup, 61000},
    {Line::Item, 57600}, {Line::Item, 57601}, {Line::Item, 57603}, {Line::Item, 57604}, {Line::Separator, 0},
    {Line::Item, 32856}, {Line::Item, 32877}, {Line::Separator, 0},
    {Line::Item, 32772}, {Line::Item, 32773}, {Line::Separator, 0},
    {Line::Item, 57606}, {Line::Item, 57609}, {Line::Item, 57607}, {Line::Item, 32774}, {Line::Separator, 0},
    {Line::Item, 57665},
    {Line::End, 0},
    {Line::Popup, 61001},
    {Line::Item, 57634}, {Line::Separator, 0}, {Line::Item, 33301},
    {Line::End, 0},
    {Line::Popup, 61002},
    {Line::Check, 59392}, {Line::Check, 32878}, {Line::Check, 59393}, {Line::Separator, 0},
    {Line::Check, 32775}, {Line::Check, 32776}, {Line::Check, 32909}, {Line::Check, 32901}, {Line::Separator, 0},
    {Line::Item, 32777}, {Line::Item, 32778},
    {Line::Popup, 61008},
    {Line::Item, 32780}, {Line::Item, 32781}, {Line::Item, 32782}, {Line::Item, 32783}, {Line::Item, 32784},
    {Line::Item, 32785}, {Line::Item, 32786}, {Line::Item, 32787}, {Line::Item, 32788}, {Line::Separator, 0},
    {Line::Item, 32779},
    {Line::End, 0},
    {Line::Popup, 61009},
    {Line::Item, 32800}, {Line::Item, 32801}, {Line::Item, 32802}, {Line::Separator, 0}, {Line::Item, 32779},
    {Line::End, 0},
    {Line::Popup, 61010},
    {Line::Radio, 32805}, {Line::Radio, 32806}, {Line::Radio, 32807}, {Line::Radio, 32808},
    {Line::End, 0},
    {Line::End, 0},
    {Line::Popup, 61003},
    {Line::Item, 32810}, {Line::Item, 32811}, {Line::Item, 32812},
    {Line::End, 0},
    {Line::Popup, 61004},
    {Line::Item, 32821}, {Line::Item, 32823}, {Line::Item, 32864}, {Line::Item, 32870}, {Line::Separator, 0},
    {Line::Popup, 61005},
    {Line::Item, 32820}, {Line::Item, 32869}, {Line::Separator, 0}, {Line::Item, 32825}, {Line::Item, 32879},
    {Line::Separator, 0}, {Line::Item, 32899}, {Line::Item, 32900},
    {Line::End, 0},
    {Line::End, 0},
    {Line::Popup, 61006},
    {Line::Item, 32830}, {Line::Item, 32831}, {Line::Item, 32832}, {Line::Separator, 0},
    {Line::Item, 32873}, {Line::Item, 32833}, {Line::Item, 32834}, {Line::Item, 32874}, {Line::Item, 32883},
    {Line::Item, 32835}, {Line::Separator, 0}, {Line::Item, 32876}, {Line::Item, 32836},
    {Line::End, 0},
    {Line::Popup, 61007},
    {Line::Item, 32865}, {Line::Item, 32837}, {Line::Separator, 0}, {Line::Item, 57664},
    {Line::End, 0},
};

// The tool bar: the same 35 entries in the small and the large form; 0 is a
// separator.
constexpr std::array<int, 35> kToolBar = {
    57600, 57601, 57603, 0,     32772, 32821, 32823, 0,     57607, 57609, 0,     32775,
    32777, 32778, 0,     32779, 32780, 32781, 32782, 32783, 32784, 32785, 32786, 32787,
    32788, 0,     32805, 32806, 32807, 32808, 0,     32802, 0,     32865, 57669,
};

// The command is the program's own number; the constructor turns it into a toolkit id through
// WxIdOf.
struct Accelerator {
    int flags;
    int key;
    int command;
};
// Several keys may lead to one command, as Ctrl+C and Ctrl+Insert do for 57634. A command such as
// 57635 is reached from here although neither the menu nor the tool bar has it.
constexpr Accelerator kAccelerators[] = {
    {wxACCEL_SHIFT, WXK_F1, 57669},       {wxACCEL_NORMAL, WXK_F1, 57670},
    {wxACCEL_ALT, WXK_RETURN, 33301},     {wxACCEL_CTRL, 'C', 57634},
    {wxACCEL_CTRL, WXK_INSERT, 57634},    {wxACCEL_CTRL, 'X', 57635},
    {wxACCEL_SHIFT, WXK_DELETE, 57635},   {wxACCEL_CTRL, 'V', 57637},
    {wxACCEL_SHIFT, WXK_INSERT, 57637},   {wxACCEL_CTRL, 'Z', 57643},
    {wxACCEL_ALT, WXK_BACK, 57643},       {wxACCEL_CTRL, 'N', 57600},
    {wxACCEL_CTRL, 'O', 57601},           {wxACCEL_CTRL, 'S', 57603},
    {wxACCEL_CTRL, 'P', 57607},           {wxACCEL_CTRL, 'W', 32856},
    {wxACCEL_NORMAL, WXK_F6, 57680},      {wxACCEL_SHIFT, WXK_F6, 57681},
    {wxACCEL_NORMAL, WXK_DELETE, 33303},  {wxACCEL_NORMAL, WXK_F2, 33305},
    {wxACCEL_CTRL, WXK_DELETE, 32881},    {wxACCEL_CTRL, WXK_NUMPAD_ADD, 32800},
    {wxACCEL_CTRL, WXK_NUMPAD_SUBTRACT, 32801},
};

// Menu texts lie 100000 above the command's id in the string table: command 57600 has its menu
// text at 157600, and its prompt and tool tip together at 57600.
std::string MenuText(int id)
{
    return AppStr(100000u + static_cast<unsigned>(id));
}

// The status bar text of a command: its prompt up to the tool tip.
std::string Prompt(int id)
{
    const std::string& text = AppStr(static_cast<unsigned>(id));
    return text.substr(0, text.find('\n'));
}

// Takes what follows the first line break; a text without one serves as prompt and tool tip alike.
std::string ToolTip(int id)
{
    const std::string& text = AppStr(static_cast<unsigned>(id));
    const std::size_t at = text.find('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

wxString Wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

// Walks the table once with a stack of open popups. Lines go into the popup on top of the stack,
// and a popup is attached when its End is reached: to the bar if it was the outermost, else to the
// popup around it. The caller takes over the returned bar.
wxMenuBar* BuildMenuBar()
{
    auto* bar = new wxMenuBar;
    std::vector<std::pair<wxMenu*, int>> open; // popups being filled, with their text ids
    for (const MenuLine& line : kMenu) {
        wxMenu* menu = open.empty() ? nullptr : open.back().first;
        switch (line.line) {
        case Line::Popup:
            open.emplace_back(new wxMenu, line.id);
            break;
        case Line::End: {
            // The pair is copied out before pop_back, which would leave a reference to it
            // dangling.
            const auto [done, textId] = open.back();
            open.pop_back();
            if (open.empty())
                bar->Append(done, Wx(AppStr(textId)));
            else
                open.back().first->AppendSubMenu(done, Wx(AppStr(textId)));
            break;
        }
        case Line::Separator:
            menu->AppendSeparator();
            break;
        case Line::Item:
            menu->Append(WxIdOf(line.id), Wx(ToolkitMenuText(MenuText(line.id))), Wx(Prompt(line.id)));
            break;
        case Line::Check:
            menu->AppendCheckItem(WxIdOf(line.id), Wx(ToolkitMenuText(MenuText(line.id))), Wx(Prompt(line.id)));
            break;
        case Line::Radio:
            menu->AppendRadioItem(WxIdOf(line.id), Wx(ToolkitMenuText(MenuText(line.id))), Wx(Prompt(line.id)));
            break;
        }
    }
    return bar;
}

// Whether the menu or the tool bar offers the command.
bool IsOffered(int id)
{
    // A popup line is left out because its id names a text, not a command.
    return std::any_of(std::begin(kMenu), std::end(kMenu),
                       [id](const MenuLine& line) { return line.line != Line::Popup && line.id == id; }) ||
           std::find(kToolBar.begin(), kToolBar.end(), id) != kToolBar.end();
}

// The name of a command in a message: its menu text without the mnemonic,
// the keys and the dots, else the tool tip of its button.
std::string CommandName(int id)
{
    std::string text = MenuText(id);
    // The keys go first, since the loop below looks only at the end of the text: "&Open...", a tab
    // and "Ctrl+O" become "&Open...", then "Open...", then "Open".
    text = text.substr(0, text.find('\t'));
    std::erase(text, '&');
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? ToolTip(id) : text;
}

// Whether a popup of the menu bar keeps a command that runs while a
// simulation is paused, one entry per popup of the bar.
std::vector<bool> TopMenusOpenWhilePaused()
{
    std::vector<bool> open;
    int depth = 0;
    for (const MenuLine& line : kMenu) {
        // The depth rises at every popup, but only one met at depth 0 adds an entry. A command in
        // a nested popup therefore counts for the popup of the bar that contains it.
        if (line.line == Line::Popup && depth++ == 0)
            open.push_back(false);
        else if (line.line == Line::End)
            --depth;
        else if (line.line != Line::Separator && RunsWhileSimulationPaused(line.id))
            open.back() = true;
    }
    return open;
}

void SayNotAvailable(int id)
{
    ShowMessage(FormatText(AppStr(60009), {CommandName(id)}), AppStr(60002), kMsgOk | kMsgIconInformation);
}

} // namespace

// The order of creation matters: CreateClient ends with UpdateViewTicks, which reads the menu bar,
// the tool bar and the status bar, so these come before it. The commands and window events are
// bound when all parts exist.
CKxMainFrame::CKxMainFrame() : wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(1000, 700))
{
    SetMenuBar(BuildMenuBar());
    const Profile& profile = AppProfile();
    largeButtons_ = profile.GetInt(kSettings, "LargeToolbarButtons", 0) == 1;
    CreateToolBarWithEntries();
    CreateStatusPanes();
    CreateClient();
    std::vector<wxAcceleratorEntry> entries;
    for (const Accelerator& a : kAccelerators)
        entries.emplace_back(a.flags, a.key, WxIdOf(a.command));
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
    BindCommands();
    Bind(wxEVT_MENU_OPEN, &CKxMainFrame::OnMenuOpen, this);
    Bind(wxEVT_HELP, &CKxMainFrame::OnHelpRequest, this);
    Bind(wxEVT_CLOSE_WINDOW, &CKxMainFrame::OnClose, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Skipped so that the frame's own handling of the size, which lays out its bars and client
        // area, still takes place.
        event.Skip();
        UpdateStatusPanes();
    });
    LinkMessageTarget(this, this);
}

CKxMainFrame::~CKxMainFrame()
{
    // Ends the link made in the constructor, so that it does not outlast the window it points to.
    LinkMessageTarget(this, nullptr);
}

bool CKxMainFrame::Show(bool show)
{
    // Under a window manager the toolkit holds the first showing back until
    // the desktop has told the size of the window's frame, and meanwhile
    // lays the window out at the 1 pixel it has before any size is given: the
    // tool bar and the panes' scroll bars would get a negative inside. The
    // window's own size is what the desktop confirms in the end.
    GtkWidget* window = GetHandle();
    GtkAllocation given;
    gtk_widget_get_allocation(window, &given);
    // Applies only to a first showing, while the window is not realized and its width is still 1
    // or less. With the size given in the constructor, 1000 by 700 is then entered as the
    // allocation; later showings keep what the desktop gave.
    if (show && !gtk_widget_get_realized(window) && given.width <= 1) {
        const wxSize size = GetSize();
        GtkAllocation own{0, 0, size.GetWidth(), size.GetHeight()};
        gtk_widget_set_allocation(window, &own);
    }
    return wxFrame::Show(show);
}

void CKxMainFrame::CreateToolBarWithEntries()
{
    toolBar_ = new CKxToolBar(this, wxID_ANY, wxTB_HORIZONTAL, "toolbar");
    toolBar_->SetToolbarResources(127, 343, 103);
    toolBar_->SetImageSource(ToolPicture);
    // The button size is set before any tool is added, and Realize follows the last one, because
    // the toolkit lays out added tools only then.
    toolBar_->large = largeButtons_;
    toolBar_->ApplyButtonSize();
    for (const int id : kToolBar) {
        if (id == 0) {
            toolBar_->AddSeparator();
            continue;
        }
        // The toolkit joins neighbouring radio tools into one group. 32805 to 32808 stand side by
        // side between two separators in the table, so pressing one releases the others.
        const wxItemKind kind = id >= 32805 && id <= 32808 ? wxITEM_RADIO : wxITEM_NORMAL;
        toolBar_->AddTool(WxIdOf(id), Wx(MenuText(id)), toolBar_->ImageOf(id), Wx(ToolTip(id)), kind);
    }
    toolBar_->Realize();
    SetToolBar(toolBar_);
}

void CKxMainFrame::ApplyToolbarButtonSize()
{
    toolBar_->large = largeButtons_;
    toolBar_->ApplyButtonSize();
}

void CKxMainFrame::CreateStatusPanes()
{
    wxStatusBar* bar = CreateStatusBar(kStatusPanes, wxSTB_DEFAULT_STYLE);
    // The -1 lets pane 0 take whatever room is left. The widths of 1 are placeholders that
    // SetStatusPaneWidths raises to the least usable width until UpdateStatusPanes computes real
    // ones.
    int widths[kStatusPanes] = {-1, 1, 1, 1, 1, 1, 10, 10, 10};
    int styles[kStatusPanes];
    styles[0] = wxSB_NORMAL;
    for (int i = 1; i < kStatusPanes; ++i)
        styles[i] = wxSB_FLAT;
    SetStatusPaneWidths(*bar, kStatusPanes, widths);
    bar->SetStatusStyles(kStatusPanes, styles);
    SetStatusText(Wx(AppStr(57345)), 0);
}

void CKxMainFrame::CreateClient()
{
    const int stored = AppProfile().GetInt(kSettings, "SplitterWidthLast", -1);
    // No stored value reads as -1 and leaves the column free to grow with its labels. Any stored
    // width counts as the user's own and turns FitColumnToLabels off.
    userColumnWidth_ = stored >= 0;
    const int width = userColumnWidth_ ? stored : kDefaultLeftWidth;
    splitter_ = new CKxSplitterWnd(this, wxID_ANY);
    // Only a drag of the sash tells this event.
    splitter_->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [this](wxSplitterEvent& event) {
        // Splitter events travel up to parent windows, and the left pane has a splitter of its
        // own; its sash must not be taken for the width of this column.
        if (event.GetEventObject() == splitter_) {
            userColumnWidth_ = true;
            wantedLeftWidth_ = event.GetSashPosition();
        }
        event.Skip();
    });
    splitter_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        GiveTheViewsRoom();
    });
    drawFrame_ = new CKxDrawFrame(splitter_);
    leftPane_ = new CLeftPaneWnd(splitter_);
    splitter_->SetMinimumPaneSize(kMinLeftWidth);
    // With gravity 0 a change of the window's width goes to the views alone, and the column keeps
    // its width until GiveTheViewsRoom decides otherwise.
    splitter_->SetSashGravity(0.0);
    splitter_->SplitVertically(leftPane_, drawFrame_, width);
    // wantedLeftWidth_ is the width asked for, which the sash may fall short of in a small window.
    // lastLeftWidth_ holds it while the column is hidden.
    lastLeftWidth_ = wantedLeftWidth_ = width;
    drawFrame_->ShowThumbwheels(AppProfile().GetInt(kSettings, "ShowThumbWheels", 1) == 1, false);
    UpdateViewTicks();
}

// Builds the whole bar again so that its texts come from the string table as it is now. The ticks
// have to be set afresh, as a new bar starts without them.
void CKxMainFrame::ReloadMenu()
{
    wxMenuBar* old = GetMenuBar();
    SetMenuBar(BuildMenuBar());
    // Setting another bar only detaches the old one from the frame, so it has to be deleted here,
    // and only after the new one is in place.
    delete old;
    UpdateViewTicks();
    SetStatusText(Wx(AppStr(57345)), 0);
}

void CKxMainFrame::OnUpdateFrameTitle()
{
    const std::string frameTitle = GetDocString(DocString::WindowTitle);
    // The title may be asked for before there is an application or a document; then it is the
    // program's title alone.
    CKxDoc* document = HasApp() ? TheApp().Document() : nullptr;
    SetTitle(Wx(document ? document->GetTitle() + " - " + frameTitle : frameTitle));
}

// Shares the width between pane 0, with a weight of 320, and panes 1 to 4, with the text widths
// the kernel reports as weights. It gives up without a change when the window is too small or the
// project or its tree is not there yet.
void CKxMainFrame::UpdateStatusPanes()
{
    wxStatusBar* bar = GetStatusBar();
    if (!bar || !HasApp() || !TheApp().project)
        return;
    const wxSize client = GetClientSize();
    const int a = client.GetWidth() - 36;
    if (a <= 0 || client.GetHeight() <= 0)
        return;
    // The call fills texts and widths together, so the text buffers are needed although only the
    // widths are used here.
    std::array<std::array<char, 256>, 4> texts{};
    std::array<std::int32_t, 4> w{};
    // The kernel takes its output pointers as 64-bit integers. The arrays they point to are locals
    // that live until after the call.
    auto address = [](const void* p) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)); };
    // Without the tree's information (no tree yet) the panes keep their
    // widths.
    if (!TheApp().Guarded(
            [&] {
                // Each text with its width, as the kernel takes them.
                TheApp().project.GetTreeItemInfo(address(texts[0].data()), address(&w[0]), address(texts[1].data()),
                                                 address(&w[1]), address(texts[2].data()), address(&w[2]),
                                                 address(texts[3].data()), address(&w[3]));
            },
            true))
        return;
    const int f = bar->GetStatusWidth(6), g = bar->GetStatusWidth(7), h = bar->GetStatusWidth(8);
    const int rest = a - f - g - h;
    if (rest <= 0)
        return;
    // 340 is the 320 of pane 0 plus 20 that no pane gets. Client width 1000, panes 6 to 8 at 10
    // each and four text widths of 100 give a rest of 934 and m = 740: pane 0 gets 403 and panes 1
    // to 4 get 126 each.
    const int m = w[0] + w[1] + w[2] + w[3] + 340;
    int widths[kStatusPanes];
    for (int i = 0; i < kStatusPanes; ++i)
        widths[i] = bar->GetStatusWidth(i);
    widths[0] = rest * 320 / m;
    for (int i = 1; i <= 4; ++i)
        widths[i] = rest * w[i - 1] / m;
    SetStatusPaneWidths(*bar, kStatusPanes, widths);
}

void CKxMainFrame::SetStatusPaneWidths(wxStatusBar& bar, int count, const int* widths)
{
    // Both borders and one pixel between them: a border of 2 makes 5 the least width. Negative
    // widths are shares of the free room for the toolkit and pass through unchanged.
    const int narrowest = 2 * bar.GetBorderX() + 1;
    std::vector<int> kept(widths, widths + count);
    for (int& width : kept)
        if (width >= 0)
            width = std::max(width, narrowest);
    bar.SetStatusWidths(count, kept.data());
}

int CKxMainFrame::ActiveViewIndex() const
{
    return drawFrame_->ActiveViewIndex();
}

void CKxMainFrame::RedrawViews()
{
    drawFrame_->RedrawViews();
}

void CKxMainFrame::RefreshTree()
{
    leftPane_->RefreshTree();
    FitColumnToLabels();
}

// Widens the column until the longest visible label fits, up to half of the splitter. It never
// narrows the column, and it does nothing once the width is the user's or while the column is
// hidden.
void CKxMainFrame::FitColumnToLabels()
{
    CKxTreeView* view = leftPane_->GetTreeView();
    if (userColumnWidth_ || !splitter_->IsSplit() || !view)
        return;
    wxTreeCtrl* tree = view->Tree();
    int widest = 0;
    std::function<void(const wxTreeItemId&)> visit = [&](const wxTreeItemId& item) {
        wxRect text;
        // The right edge is converted to unscrolled coordinates, so a tree scrolled sideways gives
        // the same width. An item without a visible rectangle, such as a hidden root, is not
        // measured, but its children still are.
        if (tree->GetBoundingRect(item, text, true))
            widest = std::max(widest, tree->CalcUnscrolledPosition(text.GetBottomRight()).x);
        // The children of a collapsed item are not on screen and do not count.
        if (!tree->IsExpanded(item))
            return;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            visit(child);
    };
    if (tree->GetRootItem().IsOk())
        visit(tree->GetRootItem());
    // What the column holds besides the tree's client area: borders, and
    // a little room after the text.
    constexpr int kRoomAfterText = 4;
    // With the sash at 200 and a client width of 180, 20 pixels lie around the tree. A label
    // ending at 250 then asks for 250 + 4 + 20 = 274, which a splitter 500 wide cuts to 250.
    const int around = splitter_->GetSashPosition() - tree->GetClientSize().x;
    const int wanted = std::min(widest + kRoomAfterText + around, splitter_->GetClientSize().x / 2);
    if (wanted > splitter_->GetSashPosition()) {
        // Recorded as the wanted width too; otherwise the next size event would have
        // GiveTheViewsRoom move the sash back.
        wantedLeftWidth_ = wanted;
        splitter_->SetSashPosition(wanted);
    }
}

// The column gets at most half of the total, but the minimum wins over that limit: 300 wanted out
// of 500 gives 250, or kMinLeftWidth if that is larger.
int CKxMainFrame::LeftColumnWidthWithRoom(int wanted, int total)
{
    return std::max(int{kMinLeftWidth}, std::min(wanted, total / 2));
}

void CKxMainFrame::GiveTheViewsRoom()
{
    if (!splitter_->IsSplit())
        return;
    // Starts from the wanted width, not from the sash. A column squeezed by a small window
    // therefore returns to its width when the window grows again.
    const int width = LeftColumnWidthWithRoom(wantedLeftWidth_, splitter_->GetClientSize().x);
    if (width != splitter_->GetSashPosition())
        splitter_->SetSashPosition(width);
}

void CKxMainFrame::FillNCFileList()
{
    leftPane_->FillNCFileList();
}

void CKxMainFrame::SetTreeRootText(const std::string& text)
{
    leftPane_->SetRootText(text);
}

// Answers the kernel's messages. Everything runs inside Guarded, and the result stays 0 for a
// message that has no answer, for an unknown one and for a handler that throws before setting it.
std::int64_t CKxMainFrame::SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t /*lParam*/)
{
    CKxApp& app = TheApp();
    std::int64_t result = 0;
    app.Guarded([&] {
        switch (message) {
        case kMsgRedrawViews:
            RedrawViews();
            break;
        case kMsgActiveView:
            result = ActiveViewIndex();
            break;
        case kMsgFileNew:
            app.FileNew();
            // FileNew may end without a new project, for instance when the save question is
            // cancelled. A document that is still modified afterwards therefore yields 0.
            result = app.Document() && !app.Document()->IsModified() ? 1 : 0;
            break;
        case kMsgRefillTree:
            RefreshTree();
            FillNCFileList();
            break;
        case kMsgSetLayout:
            drawFrame_->SetViewLayout(static_cast<int>(wParam));
            break;
        case kMsgSetViewpoint:
            drawFrame_->ApplyViewpoint(static_cast<int>(wParam));
            break;
        case kMsgLanguageSwitching:
            result = app.IsLanguageSwitching() ? 1 : 0;
            break;
        case kMsgStatusTexts:
            leftPane_->UpdateStatusTexts();
            break;
        case kMsgWheelHook:
            // wx hands every wheel event to the window under the pointer
            // already: there is no hook to set again.
            break;
        case kMsgSimulationPaused:
            SetSimulationPaused(wParam != 0);
            break;
        case kMsgLeftPaneResized:
            // A column width of 0 means the column is hidden; only then do the views show the
            // button for it.
            drawFrame_->ShowTreeButton(LeftColumnWidth() == 0);
            break;
        case WM_CLOSE:
            // A close a script asked for: an open modal dialog (Run Script)
            // ends first; the window closes as on the user's close, save
            // question included.
            CloseOnceModalDialogsEnded(false);
            break;
        case WM_COMMAND:
            // The command id is in the low 16 bits of wParam. File Save does not go through
            // RunCommand, because that reports only whether a command was taken, while here the
            // sender needs to know whether the file was written.
            if (static_cast<int>(wParam & 0xFFFF) == 57603) {
                // The kernel's File Save: 1 only when the project was saved.
                CKxDoc* document = app.Document();
                result = document && document->DoSave(document->GetPathName()) ? 1 : 0;
            } else {
                RunCommand(static_cast<int>(wParam & 0xFFFF));
            }
            break;
        default:
            break;
        }
    });
    return result;
}

void CKxMainFrame::PostMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    // The values are copied into the closure and the message runs later from the event loop, so
    // its result is lost. Use SendMessage where the answer matters.
    CallAfter([this, message, wParam, lParam] { SendMessage(message, wParam, lParam); });
}

void CKxMainFrame::BindCommands()
{
    // Bound without an id, so one handler serves the menu, the tool bar, the accelerators and the
    // commands sent by the panes. An unhandled event is skipped and goes on to other handlers.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        if (!RunCommand(CommandOfWxId(event.GetId())))
            event.Skip();
    });
}

// Returns true when the command was carried out, failed, was refused or was reported as not
// available. False leaves the event to others.
bool CKxMainFrame::RunCommand(int id)
{
    if (!HasApp())
        return false;
    // A refusal counts as handled, so that the event is not passed on and run elsewhere.
    if (RefusesWhilePaused(id))
        return true;
    CKxApp& app = TheApp();
    // A handler throws only after it took the command: a failed call counts
    // as handled, and one the kernel has not built yet says so by the
    // command's name.
    auto take = [&](const std::function<bool()>& handler) {
        bool handled = true;
        try {
            handled = handler();
        } catch (const DispatchError& error) {
            // Other errors go on to the Guarded call around the chain. E_NOTIMPL ends here with
            // handled still true, so the handlers after this one are not asked.
            if (error.Code() != E_NOTIMPL)
                throw;
            SayNotAvailable(id);
        }
        return handled;
    };
    // Starts as true because a throw inside Guarded skips the assignment below: a command that
    // failed must not be announced as not available as well.
    bool handled = true;
    app.Guarded([&] {
        // The first handler that takes the command stops the chain, so an id handled by the frame
        // never reaches the document or the application.
        handled = take([&] { return OnFrameCommand(id); }) ||
                  take([&] { return app.Document() && app.Document()->OnCommand(id); }) ||
                  take([&] { return app.OnCommand(id); });
    });
    // Reached when no handler knew the id. Only one that the menu or tool bar shows gets the
    // message; any other is returned as unhandled.
    if (!handled && IsOffered(id)) {
        SayNotAvailable(id);
        return true;
    }
    return handled;
}

// Finds the help topic for the place where help was asked. For a menu item or a tool it is 65536
// plus the command: command 57600 gives 123136.
int CKxMainFrame::HelpContextOf(wxObject* source, int id) const
{
    // Commands have their topics above the command help base, areas of the
    // window above the resource help base.
    constexpr int kCommandBase = 0x10000;
    // The source may be a menu, the tool bar or any window: its type is
    // checked before it is cast (wxDynamicCast casts first).
    if (dynamic_cast<wxMenu*>(source) || (source == toolBar_ && toolBar_->FindById(id)))
        return kCommandBase + CommandOfWxId(id);
    // Climbs from the window to the frame, so the innermost known area decides: the tree is found
    // before the splitter around it. Windows outside those areas, such as the tool bar's empty
    // part, end at the general topic below.
    for (auto* window = dynamic_cast<wxWindow*>(source); window && window != this; window = window->GetParent()) {
        if (dynamic_cast<CKxNCFileListView*>(window))
            return 131419;
        if (dynamic_cast<CKxTreeView*>(window))
            return 133127;
        if (dynamic_cast<CKxDrawFrame*>(window))
            return kCommandBase + 32901;
        if (dynamic_cast<CKxSplitterWnd*>(window))
            return 133131;
    }
    return 133132;
}

void CKxMainFrame::OnHelpRequest(wxHelpEvent& event)
{
    if (!HasApp())
        return;
    const int context = HelpContextOf(event.GetEventObject(), event.GetId());
    TheApp().Guarded([&] {
        TheApp().project.ShowHelp(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this)), context);
    });
}

void CKxMainFrame::OnMenuOpen(wxMenuEvent& event)
{
    event.Skip();
    wxMenu* menu = event.GetMenu();
    wxMenuBar* bar = GetMenuBar();
    if (!menu || !bar)
        return;
    // A menu without a parent menu belongs to the bar or is a context menu. Both refresh the
    // ticks, but only one found in the bar goes on to InitMenuPopup.
    if (!menu->GetParent()) {
        InitMenu();
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            if (bar->GetMenu(i) == menu)
                InitMenuPopup(static_cast<int>(i));
        return;
    }
    // A submenu is known by its place among its parent's entries, with separators counted. 61005
    // follows four items and a separator in 61004 and so has position 5.
    const wxMenuItemList& items = menu->GetParent()->GetMenuItems();
    int position = 0;
    for (const wxMenuItem* item : items) {
        if (item->GetSubMenu() == menu)
            InitMenuPopup(position);
        ++position;
    }
}

// Sets the ticks from the real state of the windows rather than from stored flags; only the button
// size comes from a member.
void CKxMainFrame::UpdateViewTicks()
{
    wxMenuBar* bar = GetMenuBar();
    if (!bar)
        return;
    const bool toolBarShown = toolBar_->IsShown();
    bar->Check(WxIdOf(59392), toolBarShown);
    bar->Check(WxIdOf(59393), GetStatusBar() && GetStatusBar()->IsShown());
    bar->Check(WxIdOf(32878), largeButtons_);
    // The button size can be changed only while the tool bar is there to show it.
    bar->Enable(WxIdOf(32878), toolBarShown);
    bar->Check(WxIdOf(32776), LeftColumnWidth() != 0);
    // ToggleNCFileList folds the list to 19 pixels, so a height of 20 or more means it is open.
    bar->Check(WxIdOf(32909), leftPane_->ListRowHeight() >= 20);
    bar->Check(WxIdOf(32901), drawFrame_->AreThumbwheelsShown());
}

void CKxMainFrame::ShowBar(wxWindow* bar, bool show)
{
    if (!bar)
        return;
    bar->Show(show);
    // The frame gives the room of a bar to the client area only on a new
    // layout of its own.
    SendSizeEvent();
    UpdateViewTicks();
}

void CKxMainFrame::InitMenu()
{
    UpdateViewTicks();
    wxMenuBar* bar = GetMenuBar();
    CKxApp& app = TheApp();
    app.Guarded([&] {
        bar->Check(WxIdOf(32775), app.project.IsGeometryInformationVisible());
        // The same command has two texts, chosen by whether the project already holds a geometry.
        bar->SetLabel(WxIdOf(32772), Wx(AppStr(app.project.IsGeometryPresent() ? 202 : 259)));
    });
}

// Position means the place in the bar or, for a submenu, the place in its parent, and the two are
// not told apart. Position 5 is therefore met twice: for the sixth popup of the bar and for
// submenu 61005, which holds the two items set in that case.
void CKxMainFrame::InitMenuPopup(int position)
{
    wxMenuBar* bar = GetMenuBar();
    CKxApp& app = TheApp();
    app.Guarded([&] {
        switch (position) {
        case 0:
            bar->Enable(WxIdOf(32773), app.project.IsGeometryPresent());
            break;
        case 4:
            bar->Enable(WxIdOf(32870), !app.project.UsesRotationAxis());
            break;
        case 5:
            bar->Enable(WxIdOf(32825), !app.preferenceSet.isNcOutputNone());
            bar->Enable(WxIdOf(32879), !app.preferenceSet.isNcOutputNone());
            break;
        default:
            break;
        }
    });
}

// Switches the window between the locked state of a running calculation and the partial use
// allowed during a pause. Menus and tools without a permitted command are greyed; commands that
// still arrive, by a key for instance, are stopped in RefusesWhilePaused.
void CKxMainFrame::SetSimulationPaused(bool paused)
{
    // A repeated message must not enable or disable the window a second time.
    if (paused == simulationPaused_)
        return;
    simulationPaused_ = paused;
    if (wxMenuBar* bar = GetMenuBar()) {
        const std::vector<bool> open = TopMenusOpenWhilePaused();
        // The list comes from the table and the menus from the bar; both bounds are tested so that
        // an index is valid in each.
        for (size_t i = 0; i < open.size() && i < bar->GetMenuCount(); ++i)
            if (!open[i])
                bar->EnableTop(i, !paused);
    }
    for (const int id : kToolBar)
        if (id != 0 && !RunsWhileSimulationPaused(id))
            toolBar_->EnableTool(WxIdOf(id), !paused);
    // The progress window disabled this window for the work; it enables it
    // again when the work ends.
    Enable(paused);
    // The views show the simulation as far as the run has got.
    if (paused)
        drawFrame_->RefreshViews();
}

bool CKxMainFrame::RefusesWhilePaused(int command) const
{
    if (!simulationPaused_ || RunsWhileSimulationPaused(command))
        return false;
    // The bell is the only answer to a refused command; no message box is opened over the paused
    // run.
    wxBell();
    return true;
}

// Ends every open modal dialog with Cancel and closes the frame once they are gone. EndModal only
// asks a dialog's loop to end; its object lives until its caller has returned, so closing at once
// would take the frame away beneath that caller.
void CKxMainFrame::CloseOnceModalDialogsEnded(bool force)
{
    // The dialogs' callers are on the stack until they are gone.
    std::vector<wxWeakRef<wxDialog>> ending;
    // wxDynamicCast casts to the class before it checks the type, and the
    // splash is no dialog: the type is checked first.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
            ending.emplace_back(dialog);
        }
    // With no modal dialog there is nothing to wait for, and the close happens within this call.
    if (ending.empty()) {
        Close(force);
        return;
    }
    // On the heap, since it has to outlive this method. The weak reference lets the handler notice
    // a frame that was destroyed meanwhile.
    auto* wait = new wxTimer();
    wxWeakRef<wxFrame> self(this);
    wait->Bind(wxEVT_TIMER, [self, wait, ending, force](wxTimerEvent&) {
        // Each dialog's weak reference turns null when the dialog is destroyed. As long as one is
        // left and the frame exists, the timer simply fires again.
        if (self && std::any_of(ending.begin(), ending.end(), [](const auto& dialog) { return !!dialog; }))
            return;
        wait->Stop();
        // The timer cannot be deleted inside its own handler, whose closure it owns; the deletion
        // waits until the event has been processed.
        wxTheApp->CallAfter([wait] { delete wait; });
        if (self)
            self->Close(force);
    });
    // The dialogs are looked at every 20 milliseconds.
    wait->Start(20);
}

bool CKxMainFrame::AnyModalDialog() const
{
    return std::any_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), [](wxWindow* window) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        return dialog && dialog->IsModal();
    });
}

// For a close that cannot be refused: cancels a running calculation and waits for its end, but no
// longer than kForcedCloseWaitMs.
void CKxMainFrame::EndWorkForForcedClose()
{
    CKxApp& app = TheApp();
    auto calculating = [&app] {
        // Stays false when the question itself fails, which counts as no calculation and ends the
        // wait.
        bool running = false;
        app.Guarded([&] { running = app.project.IsCalculating(); }, true);
        return running;
    };
    if (!calculating())
        return;
    // The progress window's close is its Cancel; every other window this
    // one owns closes with it anyway.
    for (wxWindow* child : GetChildren())
        if (child->IsTopLevel() && child->IsShown())
            child->Close(true);
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kForcedCloseWaitMs);
    while (calculating() && std::chrono::steady_clock::now() < until) {
        // The work hands this thread its last window changes before it ends.
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        // A short sleep between two looks leaves the processor to the calculation.
        wxMilliSleep(10);
    }
    // The closed progress window gave this window back before the paused
    // run, going on to its end, took it again.
    if (!calculating())
        Enable(true);
}

// A close that can be refused passes two checks, the paused run and then the save question, and
// either may veto it. A forced close skips both, but first has modal dialogs and running work
// ended.
void CKxMainFrame::OnClose(wxCloseEvent& event)
{
    if (!event.CanVeto()) {
        if (AnyModalDialog()) {
            CloseOnceModalDialogsEnded(true);
            // Neither vetoed nor destroyed here: the frame stays until CloseOnceModalDialogsEnded
            // sends a second forced close, which then finds no modal dialog.
            return;
        }
        EndWorkForForcedClose();
    }
    // The paused run holds the project: it ends at its progress window
    // first.
    if (simulationPaused_ && event.CanVeto()) {
        ShowMessage(AppStr(60016), AppStr(60002), kMsgOk | kMsgIconInformation);
        event.Veto();
        return;
    }
    if (HasApp() && TheApp().Document() && event.CanVeto()) {
        bool close = true;
        TheApp().Guarded([&] { close = TheApp().Document()->CanCloseFrame(); });
        if (!close) {
            event.Veto();
            return;
        }
    }
    // The layout is read from the child windows, so it must be stored before the frame is
    // destroyed.
    SaveLayout();
    Destroy();
}

void CKxMainFrame::SaveLayout()
{
    const Profile& profile = AppProfile();
    // Stores the width asked for rather than the sash position, so a column squeezed by a small
    // window is not remembered as narrow. 0 stands for a hidden column.
    profile.WriteInt(kSettings, "SplitterWidthLast", splitter_->IsSplit() ? wantedLeftWidth_ : 0);
    SaveWindowPlacement(this, "KXWindowState", profile);
    profile.WriteInt(kSettings, "DockAnimationToolbar", dockAnimationToolbar_ ? 1 : 0);
    profile.WriteInt(kSettings, "AnimationToolbarX", animationToolbarX_);
    profile.WriteInt(kSettings, "AnimationToolbarY", animationToolbarY_);
}

// 0 is the sign for a hidden column that the menu tick, the tree button and ToggleProjectTree rely
// on.
int CKxMainFrame::LeftColumnWidth() const
{
    return splitter_->IsSplit() ? splitter_->GetSashPosition() : 0;
}

void CKxMainFrame::ToggleProjectTree()
{
    // The column is taken out of the splitter rather than given a width of
    // 0, which the splitter reads as "the middle".
    const int width = LeftColumnWidth();
    if (width != 0) {
        // Kept for the next showing, and taken from the wanted width because the sash may be
        // squeezed at the moment.
        lastLeftWidth_ = wantedLeftWidth_;
        splitter_->Unsplit(leftPane_);
    } else {
        // Unsplit has hidden the pane without deleting it, so it must be shown again before it
        // goes back into the splitter.
        leftPane_->Show();
        wantedLeftWidth_ = std::max(lastLeftWidth_, int{kMinLeftWidth});
        // A splitter not laid out yet has no width to share: its first size
        // gives the views their room.
        const int total = splitter_->GetClientSize().x;
        const bool laidOut = total > 4 * kMinLeftWidth;
        splitter_->SplitVertically(leftPane_, drawFrame_,
                                   laidOut ? LeftColumnWidthWithRoom(wantedLeftWidth_, total) : wantedLeftWidth_);
    }
    const bool shown = splitter_->IsSplit();
    drawFrame_->ShowTreeButton(!shown);
    GetMenuBar()->Check(WxIdOf(32776), shown);
}

// Folds the NC file list to 19 pixels or opens it to its former height; the tree above gets the
// rest. A tree of 400 and a list of 150 become 531 and 19, and the next call makes them 400 and
// 150 again.
void CKxMainFrame::ToggleNCFileList()
{
    CLeftPaneWnd* pane = leftPane_;
    CKxSplitterWnd* rows = pane->Splitter();
    const int total = rows->GetClientSize().GetHeight();
    const int h0 = rows->GetSashPosition();
    const int h1 = pane->ListRowHeight();
    int list = 0;
    if (h1 >= 20) {
        pane->listHeight = h1;
        list = 19;
    } else {
        // A remembered height under 100 is too small to open with, so the list takes a third of
        // the room: 200 of 600.
        if (pane->listHeight < 100)
            pane->listHeight = total / 3;
        list = pane->listHeight;
    }
    // The sum of both rows stays the same, but the tree keeps at least 19 pixels even if the
    // remembered list would take more.
    const int tree = std::max(19, h0 + h1 - list);
    pane->SetTreeRowHeight(tree);
    GetMenuBar()->Check(WxIdOf(32909), list >= 20);
}

// The first handler RunCommand asks. It takes the commands that concern the window, its panes,
// printing and help; false leaves the id to the document.
bool CKxMainFrame::OnFrameCommand(int id)
{
    CKxApp& app = TheApp();
    switch (id) {
    case 32856:
        SetFocus();
        app.project.runWizard(true);
        return true;
    case 32877:
        SetFocus();
        app.project.runScript();
        return true;
    case 32878:
        largeButtons_ = !largeButtons_;
        ApplyToolbarButtonSize();
        // The new button size takes effect in the tool bar first; only then can the frame lay out
        // the rest below its changed height.
        toolBar_->Realize();
        Layout();
        AppProfile().WriteInt(kSettings, "LargeToolbarButtons", largeButtons_ ? 1 : 0);
        GetMenuBar()->Check(WxIdOf(32878), largeButtons_);
        return true;
    case 59392:
        ShowBar(toolBar_, !toolBar_->IsShown());
        return true;
    case 59393:
        ShowBar(GetStatusBar(), GetStatusBar() && !GetStatusBar()->IsShown());
        return true;
    case 32776:
        ToggleProjectTree();
        return true;
    case 32909:
        ToggleNCFileList();
        return true;
    case 32805: case 32806: case 32807: case 32808:
        // Turns the four ids into 0 to 3: 32807 gives 2. Checking one radio item clears the others
        // of its group in the menu.
        mouseFunction_ = id - 32805;
        GetMenuBar()->Check(WxIdOf(id), true);
        return true;
    case 32876:
        app.project.ImportExportRegistry();
        return true;
    case 32865:
        app.project.ShowHelp(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this)), -1);
        return true;
    case 32837:
        app.project.ShowHelp(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this)), 32837);
        return true;
    case 57669:
        BeginContextHelp();
        return true;
    case 57670:
        AskHelpOfFocus(*this);
        return true;
    case 32901: {
        const bool show = !drawFrame_->AreThumbwheelsShown();
        drawFrame_->ShowThumbwheels(show, true);
        // Written at once rather than in SaveLayout, so the choice is kept however the program
        // ends.
        AppProfile().WriteInt(kSettings, "ShowThumbWheels", show ? 1 : 0);
        GetMenuBar()->Check(WxIdOf(32901), show);
        return true;
    }
    case 57634:
        drawFrame_->EditCopy();
        return true;
    case 57606:
        RunPageSetup(this);
        return true;
    case 57607:
        PrintWithDialog(this, KxPrintout::kPicture);
        return true;
    case 57609:
        PreviewPrintout(this, KxPrintout::kPicture);
        return true;
    case 32774:
        PrintWithDialog(this, KxPrintout::kReport);
        return true;
    case 57635:
        drawFrame_->EditCut();
        return true;
    case 57637:
        drawFrame_->EditPaste();
        return true;
    case 32777: {
        CDlgWindowLayout dialog(this, drawFrame_->GetViewLayout());
        if (dialog.DoModal() == wxID_OK) {
            drawFrame_->SetViewLayout(dialog.layoutCode);
            // The layout is already in place here, so the tree states get a guard of their own and
            // a failure there does not undo it.
            app.Guarded([&] { app.project.UpdateTreeItemStates(ActiveViewIndex()); }, true);
        }
        return true;
    }
    case 32780: case 32781: case 32782: case 32783: case 32784: case 32785: case 32786: case 32787: case 32788:
        // The ids are consecutive, so 32780 to 32788 become viewpoints 0 to 8; a new id between
        // them would shift the numbers.
        drawFrame_->ApplyViewpoint(id - 32780);
        return true;
    case 32778:
        if (CKxDrawView* view = drawFrame_->GetActiveDrawView())
            view->EditSubjects();
        return true;
    case 32779:
        if (CKxDrawView* view = drawFrame_->GetActiveDrawView())
            view->EditViewpoint();
        return true;
    case kTreeCommandParameters: {
        // Properties: of the view the user works in, else of the item
        // selected in the tree, as a double click on it opens.
        CKxDrawView* view = drawFrame_->GetActiveDrawView();
        CKxTreeView* tree = leftPane_ ? leftPane_->GetTreeView() : nullptr;
        if (view && view->HasFocus())
            view->EditViewpoint();
        else if (tree && tree->Tree()->GetSelection().IsOk())
            tree->OnCommand(id);
        else if (view)
            view->EditViewpoint();
        return true;
    }
    case 32800: case 32801: case 32802:
        // 32802 shows everything and passes 0 as the step; the other two use the step command with
        // 15 or -15. Without an active view the command still counts as handled.
        if (CKxDrawView* view = drawFrame_->GetActiveDrawView())
            view->ZoomView(id == 32802 ? kZoomAll : kZoomStep, nullptr,
                           id == 32800 ? kZoomStepSize : id == 32801 ? -kZoomStepSize : 0);
        return true;
    default:
        return false;
    }
}

} // namespace kx::app
