#include "app/NCFileListView.h"

#include <algorithm>
#include <ctime>

#include <wx/datetime.h>
#include <wx/xrc/xmlres.h>

#include "app/AppTexts.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "app/ViewCaption.h"
#include "common/UserInterface.h"
#include "common/wx/DialogTemplates.h"

wxIMPLEMENT_DYNAMIC_CLASS(kx::app::CNCProgramListCtrl, wxListCtrl);

namespace kx::app {

namespace {

constexpr char kSettings[] = "Settings";
constexpr int kCommandRemove = 33303;
constexpr int kCommandDeleteFiles = 32881;
constexpr int kCommandNCFileList = 32909;
constexpr int kMenuRemove = 32874;
constexpr int kMenuDelete = 32875;
constexpr int kMenuAdd = 32876;
constexpr int kMenuSend = 32878;
constexpr unsigned kAskDeleteFiles = 867;
constexpr int kCaptionStyleShowList = CViewCaption::kSunken | CViewCaption::kButtonsRight | CViewCaption::kShowListButton;
constexpr int kCaptionStyleHideList = CViewCaption::kSunken | CViewCaption::kButtonsRight | CViewCaption::kHideListButton;
constexpr int kSortMarkSize = 16;
// Room around a column's text: the header's margins and its divider.
constexpr int kColumnPadding = 16;
const char* const kColumnTitles[] = {"Name", "Folder", "Date"};

std::string ColumnEntry(int column)
{
    return "NCFileListColumn" + std::to_string(column);
}

// The two sort marks of the column headers: 0 ascending (pointing up),
// 1 descending.
wxBitmap SortMark(bool descending)
{
    return DrawnPicture({kSortMarkSize, kSortMarkSize}, [descending](wxDC& dc) {
        dc.SetPen(wxPen(wxColour(0x60, 0x60, 0x60)));
        dc.SetBrush(wxBrush(wxColour(0x60, 0x60, 0x60)));
        const wxPoint up[] = {{4, 10}, {11, 10}, {7, 5}};
        const wxPoint down[] = {{4, 6}, {11, 6}, {7, 11}};
        dc.DrawPolygon(3, descending ? down : up);
    });
}

std::int64_t Address(const void* p)
{
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

} // namespace

NCProgramPathParts SplitNCProgramPath(const std::string& path)
{
    const std::size_t at = path.find_last_of("/\\");
    if (at == std::string::npos)
        return {path, {}};
    return {path.substr(at + 1), path.substr(0, at)};
}

std::string NCProgramDateText(std::int64_t seconds)
{
    if (seconds <= 0)
        return {};
    const wxDateTime time(static_cast<time_t>(seconds));
    return std::string(time.Format("%x %X").utf8_str());
}

wxString CNCProgramListCtrl::OnGetItemText(long item, long column) const
{
    const auto* pane = dynamic_cast<const CKxNCFileListView*>(GetParent());
    return pane ? wxString::FromUTF8(pane->CellText(item, column)) : wxString();
}

long CNCProgramListCtrl::RowAt(const wxPoint& point) const
{
    // The control's own hit test counts from the top of the rows below the
    // header, while the rows' rectangles count from the top of the control:
    // the rectangles of the rows shown answer in the control's coordinates.
    const long first = std::max(GetTopItem(), 0L);
    const long last = std::min<long>(GetItemCount(), first + GetCountPerPage() + 1);
    for (long row = first; row < last; ++row) {
        wxRect rect;
        if (GetItemRect(row, rect) && rect.Contains(point))
            return row;
    }
    return -1;
}

CKxNCFileListView::CKxNCFileListView()
    : CKxFormView("IDD_NCFILELIST"), headerImages_(kSortMarkSize, kSortMarkSize, true, 2)
{
    headerImages_.Add(SortMark(false));
    headerImages_.Add(SortMark(true));
}

CKxNCFileListView::~CKxNCFileListView()
{
    if (!list_ || columnCount_ == 0)
        return;
    const Profile& profile = AppProfile();
    for (int i = 0; i < columnCount_; ++i)
        profile.WriteInt(kSettings, ColumnEntry(i), list_->GetColumnWidth(i));
}

bool CKxNCFileListView::Create(wxWindow* parent, const wxRect& rect)
{
    if (!CKxFormView::Create(parent, rect))
        return false;
    list_ = dynamic_cast<CNCProgramListCtrl*>(FindWindow(XRCID("IDC_NCFILELIST")));
    if (!list_)
        return false;
    list_->SetId(kListId);
    list_->SetFont(GetDialogFont());
    list_->DragAcceptFiles(true);
    caption_ = new CViewCaption;
    caption_->SetCaptionStyle(kCaptionStyleHideList);
    if (!caption_->Create(wxString::FromUTF8("NC Files"), wxBORDER_NONE, GetClientRect(), this, kCaptionId))
        return false;
    Bind(wxEVT_SIZE, &CKxNCFileListView::OnSize, this);
    Bind(wxEVT_BUTTON, &CKxNCFileListView::OnButton, this);
    list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) { SortByColumn(event.GetColumn()); });
    list_->Bind(wxEVT_CONTEXT_MENU, &CKxNCFileListView::OnContextMenu, this);
    list_->Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& event) {
        std::vector<std::string> files;
        for (int i = 0; i < event.GetNumberOfFiles(); ++i)
            files.emplace_back(event.GetFiles()[i].utf8_str());
        AddDroppedFiles(files);
    });
    wxSizeEvent size(GetSize());
    OnSize(size);
    // The rows wait for the document: the kernel has no project to count
    // the programs of while the main window is being made.
    CreateColumns();
    return true;
}

int CKxNCFileListView::DefaultColumnWidth(int column) const
{
    // Half the pane, and never less than the title with its sort mark or,
    // for the date, a date of today.
    int content = list_->GetTextExtent(kColumnTitles[column]).x + kSortMarkSize + kColumnPadding;
    if (column == 2)
        content = std::max(content, list_->GetTextExtent(wxString::FromUTF8(NCProgramDateText(std::time(nullptr)))).x +
                                        kColumnPadding);
    return std::max(GetClientSize().GetWidth() / 2, content);
}

void CKxNCFileListView::CreateColumns()
{
    if (columnCount_ == 0) {
        for (int i = 0; i < kColumns; ++i) {
            const int stored = AppProfile().GetInt(kSettings, ColumnEntry(i), -1);
            defaultWidth_[i] = stored < 0;
            list_->InsertColumn(i, kColumnTitles[i], wxLIST_FORMAT_LEFT, stored < 0 ? DefaultColumnWidth(i) : stored);
        }
        columnCount_ = kColumns;
        list_->SetImageList(&headerImages_, wxIMAGE_LIST_SMALL);
    }
}

void CKxNCFileListView::FillNCFileList()
{
    if (!list_)
        return;
    CreateColumns();
    std::int32_t count = 0;
    TheApp().Guarded([&] { count = TheApp().project.GetNCProgramCount(); });
    list_->SetItemCount(std::max<std::int32_t>(count, 0));
    list_->Refresh();
}

std::string CKxNCFileListView::CellText(long item, long column) const
{
    // Cells are asked for while the list paints: a failed call leaves the
    // cell empty rather than raise a box in the middle of the painting.
    try {
        CProjectProxy& project = TheApp().project;
        if (column == 2)
            return NCProgramDateText(project.GetNCProgramDate(static_cast<std::int32_t>(item)));
        const NCProgramPathParts parts = SplitNCProgramPath(project.GetNCProgram(static_cast<std::int32_t>(item)));
        return column == 0 ? parts.name : column == 1 ? parts.folder : std::string();
    } catch (const DispatchError&) {
        return {};
    }
}

std::vector<long> CKxNCFileListView::SelectedItems() const
{
    // Last first: the kernel drops a removed entry from its list whenever
    // the list is read again, and an entry after it would then move up.
    // Those before it keep their places.
    std::vector<long> items;
    for (long item = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = list_->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        items.insert(items.begin(), item);
    return items;
}

void CKxNCFileListView::Deselect(long item)
{
    list_->SetItemState(item, 0, wxLIST_STATE_SELECTED);
}

void CKxNCFileListView::RemoveSelected()
{
    if (!list_)
        return;
    for (const long item : SelectedItems()) {
        TheApp().Guarded([&] { TheApp().project.RemoveNCProgram(static_cast<std::int32_t>(item)); });
        Deselect(item);
    }
    FillNCFileList();
}

void CKxNCFileListView::DeleteSelectedFiles()
{
    if (!list_)
        return;
    const std::vector<long> items = SelectedItems();
    if (items.empty())
        return;
    if (ShowMessage(AppStr(kAskDeleteFiles), AppStr(60002), kMsgYesNo | kMsgIconQuestion) == kButtonYes) {
        for (const long item : items) {
            TheApp().Guarded([&] { TheApp().project.DeleteNCProgram(static_cast<std::int32_t>(item)); });
            Deselect(item);
        }
    }
    FillNCFileList();
}

void CKxNCFileListView::SortByColumn(int c)
{
    if (!list_ || c < 0 || c >= columnCount_)
        return;
    sortDescending_ = c == sortColumn_ ? 1 - sortDescending_ : 0;
    for (int i = 0; i < columnCount_; ++i) {
        wxListItem header;
        header.SetMask(wxLIST_MASK_IMAGE);
        header.SetImage(i == c ? sortDescending_ : -1);
        list_->SetColumn(i, header);
    }
    sortColumn_ = c;
    TheApp().Guarded([&] { TheApp().project.SortNCProgramList(c, sortDescending_); });
    FillNCFileList();
}

void CKxNCFileListView::AddDroppedFiles(const std::vector<std::string>& files)
{
    for (const std::string& file : files)
        if (!file.empty())
            TheApp().Guarded([&] { TheApp().project.AddNCProgram(file); });
    FillNCFileList();
}

bool CKxNCFileListView::OnPaneCommand(int command)
{
    switch (command) {
    case kCommandRemove:
        RemoveSelected();
        return true;
    case kCommandDeleteFiles:
        DeleteSelectedFiles();
        return true;
    default:
        return false;
    }
}

void CKxNCFileListView::OnSize(wxSizeEvent& event)
{
    const wxSize size = event.GetSize();
    if (caption_)
        caption_->SetCaptionStyle(size.GetHeight() < 20 ? kCaptionStyleShowList : kCaptionStyleHideList);
    if (list_ && caption_)
        PlaceBelowCaption(list_, caption_, size);
    // The pane is made before the window has its size: the first real size
    // gives the columns without a stored width theirs.
    if (columnCount_ == kColumns && size.GetWidth() > kSortMarkSize * 4) {
        for (int i = 0; i < kColumns; ++i)
            if (defaultWidth_[i])
                list_->SetColumnWidth(i, DefaultColumnWidth(i));
        defaultWidth_ = {};
    }
    event.Skip();
}

void CKxNCFileListView::OnButton(wxCommandEvent& event)
{
    if (event.GetId() == CViewCaption::kShowListId || event.GetId() == CViewCaption::kHideListId) {
        SendCommandToMainFrame(kCommandNCFileList);
        return;
    }
    event.Skip();
}

void CKxNCFileListView::OnContextMenu(wxContextMenuEvent& event)
{
    // Its commands wait while a simulation is paused: sending would take the
    // progress window the paused run holds.
    if (CKxMainFrame* frame = TheApp().MainFrame(); frame && frame->SimulationPaused())
        return;
    // A menu from the keyboard has no place and no row.
    const long item =
        event.GetPosition() != wxDefaultPosition ? list_->RowAt(list_->ScreenToClient(event.GetPosition())) : -1;
    std::uint32_t chosen = 0;
    TheApp().Guarded([&] {
        chosen = TheApp().project.ShowContextMenuForNCProgram(static_cast<std::int32_t>(item),
                                                              Address(static_cast<wxWindow*>(this)),
                                                              list_->GetSelectedItemCount());
    });
    switch (static_cast<int>(chosen)) {
    case kMenuRemove:
        RemoveSelected();
        break;
    case kMenuDelete:
        DeleteSelectedFiles();
        break;
    case kMenuAdd:
        TheApp().Guarded([] { TheApp().project.AddNCProgram(std::string()); });
        break;
    case kMenuSend: {
        std::string path;
        TheApp().Guarded([&] { path = TheApp().project.GetNCProgram(static_cast<std::int32_t>(item)); });
        if (!path.empty())
            TheApp().Guarded([&] { TheApp().project.SendNCProgramToOutput(path); });
        break;
    }
    default:
        break;
    }
    FillNCFileList();
}

} // namespace kx::app
