#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "app/KxFormView.h"

namespace kx::app {

class CViewCaption;

// The name and the folder of an NC program's path, split at its last '/'
// or '\'; a path without either is all name.
struct NCProgramPathParts {
    std::string name;
    std::string folder;
};
NCProgramPathParts SplitNCProgramPath(const std::string& path);

// The text of the date column: the local date and time of seconds since
// 1970, empty for 0 or less.
std::string NCProgramDateText(std::int64_t seconds);

// The list of the NC file list pane: a virtual list whose cells the pane
// asks of the kernel, and which takes files dropped on it.
class CNCProgramListCtrl : public wxListCtrl {
public:
    CNCProgramListCtrl() = default;

    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long) const override { return -1; }
    int OnGetItemColumnImage(long, long) const override { return -1; }
    // The row at a point of the control, the header included; -1 for none.
    long RowAt(const wxPoint& point) const;

private:
    wxDECLARE_DYNAMIC_CLASS(CNCProgramListCtrl);
};

// The lower left pane: the NC programs written for the project. The list
// belongs to the kernel; the pane shows it, sorts it through the kernel,
// removes entries, deletes their files and adds dropped files.
class CKxNCFileListView : public CKxFormView {
public:
    static constexpr int kListId = 1158;
    static constexpr int kCaptionId = 1159;
    static constexpr int kColumns = 3;

    CKxNCFileListView();
    ~CKxNCFileListView() override;

    // Makes the pane with its caption "NC Files" and fills the list.
    bool Create(wxWindow* parent, const wxRect& rect);

    // Makes the columns once, then has the kernel count its list, which
    // redraws the list.
    void FillNCFileList();

    // Removes the selected entries from the list; their files stay.
    void RemoveSelected();
    // Asks, then deletes the selected entries' files.
    void DeleteSelectedFiles();
    // Sorts by column c as a click on its header does.
    void SortByColumn(int c);
    // Adds files as if they were dropped on the list.
    void AddDroppedFiles(const std::vector<std::string>& files);
    // Runs a command of the pane (Delete, Ctrl+Delete); false for others.
    bool OnPaneCommand(int command);

    // The text of a cell as the kernel gives it now.
    std::string CellText(long item, long column) const;

    CNCProgramListCtrl* List() const { return list_; }
    CViewCaption* Caption() const { return caption_; }
    int SortColumn() const { return sortColumn_; }
    int SortDescending() const { return sortDescending_; }

private:
    // The three columns with their stored widths, once.
    void CreateColumns();
    int DefaultColumnWidth(int column) const;
    std::vector<long> SelectedItems() const;
    void Deselect(long item);
    void OnSize(wxSizeEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    CNCProgramListCtrl* list_ = nullptr;
    CViewCaption* caption_ = nullptr;
    wxImageList headerImages_;
    int columnCount_ = 0;
    // Columns without a stored width, until the pane has its first size.
    std::array<bool, kColumns> defaultWidth_{};
    int sortColumn_ = -1;
    int sortDescending_ = -1;
};

} // namespace kx::app
