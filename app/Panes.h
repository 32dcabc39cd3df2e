#pragma once

#include <string>

#include <wx/panel.h>
#include <wx/splitter.h>

// The left pane of the main window. The project tree and the NC file list
// are not here yet: each pane is empty and keeps what the frame last asked
// of it.
namespace kx::app {

// The project tree over the NC file list.
class CLeftPaneWnd : public wxSplitterWindow {
public:
    explicit CLeftPaneWnd(wxWindow* parent);

    void RefreshTree() { ++treeRefills_; }
    void FillNCFileList() { ++listFills_; }
    void UpdateStatusTexts() { ++statusUpdates_; }
    void SetRootText(const std::string& text) { rootText_ = text; }

    wxWindow* Tree() const { return tree_; }
    wxWindow* NCList() const { return list_; }
    int TreeRefills() const { return treeRefills_; }
    int ListFills() const { return listFills_; }
    int StatusUpdates() const { return statusUpdates_; }
    const std::string& RootText() const { return rootText_; }
    // The list height to give back when the list is shown again.
    int rememberedListHeight = 0;

private:
    wxPanel* tree_;
    wxPanel* list_;
    int treeRefills_ = 0;
    int listFills_ = 0;
    int statusUpdates_ = 0;
    std::string rootText_;
};

} // namespace kx::app
