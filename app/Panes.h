#pragma once

#include <wx/panel.h>

// The drawing area of the main window in its place. The OpenGL views are
// not here yet: the pane is empty and keeps what the frame last asked of it.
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
    int Viewpoint() const { return viewpoint_; }
    int Redraws() const { return redraws_; }

private:
    int activeView_ = 0;
    int layout_ = 0;
    int viewpoint_ = -1;
    int redraws_ = 0;
};

} // namespace kx::app
