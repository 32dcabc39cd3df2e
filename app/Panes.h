#pragma once

#include <string>

#include <wx/panel.h>
#include <wx/splitter.h>

// The panes of the main window in their places. The OpenGL views, the
// project tree and the NC file list are not here yet: each pane is empty
// and keeps what the frame last asked of it.
namespace kx::app {

class CKxDrawFrame : public wxPanel {
public:
    explicit CKxDrawFrame(wxWindow* parent);

    int ActiveViewIndex() const { return activeView_; }
    void RedrawViews();
    void SetViewLayout(int code) { layout_ = code; }
    void ApplyViewpoint(int code) { viewpoint_ = code; }
    void LayoutViews(int code) { layout_ = code < 0 ? layout_ : code; }

    int Layout() const { return layout_; }
    int GetViewLayout() const { return layout_; }
    int Viewpoint() const { return viewpoint_; }
    int Redraws() const { return redraws_; }

private:
    int activeView_ = 0;
    int layout_ = 0;
    int viewpoint_ = -1;
    int redraws_ = 0;
};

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
