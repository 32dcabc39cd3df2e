#pragma once

#include <string>

#include <wx/panel.h>
#include <wx/splitter.h>

namespace kx::app {

class CKxNCFileListView;
class CKxTreeView;

// The splitter of the main window (two columns) and of the left pane (two
// rows). No row of a two-row splitter is ever shown lower than a pane's
// caption strip.
class CKxSplitterWnd : public wxSplitterWindow {
public:
    static constexpr int kMinRowHeight = 19;

    CKxSplitterWnd(wxWindow* parent, wxWindowID id);

    // The sash position that keeps both rows at least kMinRowHeight high
    // in a splitter of height total: a low lower row takes what it lacks
    // from the upper row, as long as that keeps its minimum.
    static int RowSashPosition(int position, int total, int sash);

protected:
    int OnSashPositionChanging(int newSashPosition) override;
    void SizeWindows() override;
};

// The left pane of the main window: the project tree over the NC file list,
// in two rows of a splitter. The height of the tree row is kept in the
// program's profile from one run to the next.
class CLeftPaneWnd : public wxPanel {
public:
    explicit CLeftPaneWnd(wxWindow* parent);
    ~CLeftPaneWnd() override;

    // The panes of the two rows; null when the splitter is missing.
    CKxTreeView* GetTreeView() const;
    CKxNCFileListView* GetNCListView() const;
    CKxSplitterWnd* Splitter() const { return splitter_; }

    // The height of the tree row at the start in a pane paneHeight high:
    // the height kept from the last run (stored, negative for none), unless
    // it would hide the tree's content or leave the list no room; two
    // thirds of the pane otherwise.
    static int StartTreeHeight(int stored, int paneHeight);
    // The tree row gets its start height; until the rows are set otherwise
    // (the sash dragged, SetTreeRowHeight), it gets it again at every size
    // change, for the desktop gives a new window its size some time after
    // it is shown.
    void ApplyStartRows();
    void SetTreeRowHeight(int height);

    // The remembered height of the NC list row, also for the command that
    // shows and hides the list.
    int listHeight = 0;
    // The height of the NC list row as shown now.
    int ListRowHeight() const;

    void FillNCFileList();

    // What the main window asks of the project tree pane.
    void RefreshTree();
    void UpdateStatusTexts();
    void SetRootText(const std::string& text);

private:
    void OnSize(wxSizeEvent& event);
    void OnKeyCommand(wxCommandEvent& event);

    CKxSplitterWnd* splitter_ = nullptr;
    CKxTreeView* tree_ = nullptr;
    CKxNCFileListView* list_ = nullptr;
    wxRect lastClientRect_;
    int storedTreeHeight_ = -1;
    bool startRows_ = true;
};

} // namespace kx::app
